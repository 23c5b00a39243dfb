// The pieces behind the command lines: slabkit-cli's one parser, its progress line (on
// an injected clock) and the window program's command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell/cli/cli_arguments.h"
#include "shell/cli/cli_progress.h"
#include "shell/core/window_command_line.h"
#include "support/read_file.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

using cli::ParseCommandLine;
using cli::ParsedLine;

// Edges of the parser the command-line table does not reach through a command.
TEST(CliParser, SplitsOptionsValuesAndOperands) {
    struct Case {
        std::vector<std::string> words;
        std::string command;  // "" when none was named
        std::vector<std::string> operands;
        std::string options;  // "NAME=VALUE;..." in name order
        std::string error;    // a piece of the error, "" for none
        bool help = false;
    };
    // clang-format off
    const Case cases[] = {
        // Values by "=" or by the next word; the last one given wins; an empty value stays empty.
        {{"download", "u", "--title=", "--id", "5", "--id=7"}, "download", {"u"}, "--id=7;--title=;", ""},
        // A value may itself start with "-".
        {{"download", "--title", "-x-", "u"}, "download", {"u"}, "--title=-x-;", ""},
        // After "--" nothing is an option, not even --help; a lone "-" is an operand.
        {{"push", "--", "--help", "-", "/d"}, "push", {"--help", "-", "/d"}, "", ""},
        {{"ls", "/", "-h"}, "ls", {"/"}, "", "", true},
        {{"--simulator=/s", "ls", "/"}, "ls", {"/"}, "", ""},
        {{"download", "u", "--db"}, "download", {"u"}, "", "option '--db' needs a value (FILE)"},
        {{"ls", "--help=yes"}, "ls", {}, "", "option '--help' takes no value"},
        {{"--simulator", "", "ls"}, "", {}, "", "needs a state folder"},
        {{"ls", "-x"}, "ls", {}, "", "ls: unknown option '-x'"},
        {{"-q"}, "", {}, "", "unknown option '-q'"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ParsedLine line = ParseCommandLine(c.words);
        std::string shown;
        for (const std::string& word : c.words) shown += "[" + word + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(line.call.command ? std::string(line.call.command->name) : "", c.command);
        if (!c.error.empty()) {
            EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
            continue;
        }
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.call.operands, c.operands);
        std::string options;
        for (const auto& [name, value] : line.call.options) options += name + "=" + value + ";";
        EXPECT_EQ(options, c.options);
        EXPECT_EQ(line.help, c.help);
    }
    EXPECT_EQ(ParseCommandLine({"--simulator=/s", "ls", "/"}).simulator, "/s");
}

TEST(CliParser, OperandCountsFollowTheTable) {
    EXPECT_EQ(ParseCommandLine({"install", "a", "b", "c"}).CountError(), "");
    EXPECT_EQ(ParseCommandLine({"install"}).CountError(),
              "install: missing argument (expected APK...)");
    EXPECT_EQ(ParseCommandLine({"mv", "a", "b", "c"}).CountError(), "mv: unexpected argument 'c'");
    EXPECT_EQ(ParseCommandLine({"reboot"}).CountError(), "");
}

// A progress line on a fake clock: `step` of time passes before each update.
class ProgressLineTest : public ::testing::Test {
  protected:
    ~ProgressLineTest() override { std::fclose(file); }
    std::string Written() {
        std::fflush(file);
        return testing::ReadFile(folder.Path() + "progress");
    }
    cli::TProgressLine Line(bool redraws) {
        return cli::TProgressLine(file, redraws, [this] { return now; });
    }
    void Advance(std::chrono::milliseconds step) { now += step; }

    testing::TempFolder folder;
    std::FILE* file = std::fopen((folder.Path() + "progress").c_str(), "w+");
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
};

TEST_F(ProgressLineTest, ATerminalIsRedrawnAtMostTenTimesASecond) {
    {
        cli::TProgressLine line = Line(true);
        // 64 MiB in 4096 blocks of 16 KiB, one block every millisecond: 4.1 seconds.
        const uint64_t total = 64ull << 20;
        for (uint64_t block = 1; block <= 4096; ++block) {
            Advance(std::chrono::milliseconds(1));
            line.Update("正在写入system分区", block * 16384, total);
        }
        line.End();
        EXPECT_LE(line.Writes(), 43);  // 4.1 s at 10 a second, the first and the last
        EXPECT_GE(line.Writes(), 40);
    }
    const std::string written = Written();
    // The last redraw shows the end, then the line is closed.
    EXPECT_NE(written.find("\r\033[K[####################] 100%  64.00M / 64.00M"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.back(), '\n');
}

TEST_F(ProgressLineTest, AFileGetsALinePerStageAndTenthWithSpeedAndTimeLeft) {
    {
        cli::TProgressLine line = Line(false);
        line.Stage("开始格式化设备");
        const uint64_t total = 100ull << 20;    // 100 MiB at 10 MiB a second
        for (int wait = 0; wait < 5; ++wait) {  // the first blocks round to nothing done
            line.Update("正在写入system分区", 0, total);
            Advance(std::chrono::milliseconds(300));
        }
        for (int step = 0; step <= 1000; ++step) {
            line.Update(step < 500 ? "正在写入system分区" : "正在写入userdata分区",
                        total * step / 1000, total);
            Advance(std::chrono::milliseconds(10));
        }
        line.Note("a note");
        EXPECT_LE(line.Writes(), 1 + 11 + 1 + 1);  // stage, tenths, the second partition, the note
    }
    const std::string written = Written();
    EXPECT_EQ(written.find('\r'), std::string::npos);
    EXPECT_NE(written.find("开始格式化设备\n"), std::string::npos);
    // Half way: 50 MiB done in 5 s, 50 MiB left at 10 MiB/s.
    EXPECT_NE(written.find("[##########..........]  50%  50.00M / 100.00M  10.00M/S  0:05 left  "
                           "正在写入userdata分区\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("a note\n"), std::string::npos);
}

TEST(ProgressTimes, ReadLikeAClock) {
    EXPECT_EQ(cli::DurationText(7), "0:07");
    EXPECT_EQ(cli::DurationText(723), "12:03");
    EXPECT_EQ(cli::DurationText(3723), "1:02:03");
}

TEST(WindowCommandLine, HelpVersionAndNoOptionAsALink) {
    using Action = FWindowCommandLine::Action;
    struct Case {
        std::vector<std::string> words;
        Action action;
        std::string link;
    };
    // clang-format off
    const Case cases[] = {
        {{}, Action::Run, ""},
        {{"tovix://100/aGVsbG8="}, Action::Run, "tovix://100/aGVsbG8="},
        {{"--help"}, Action::Help, ""},
        {{"x", "-V"}, Action::Version, ""},
        {{"--version", "-h"}, Action::Help, ""},
        {{"--register-everything"}, Action::UsageError, ""},
        {{"--", "-odd-but-a-link"}, Action::Run, "-odd-but-a-link"},
        {{"--", "--help"}, Action::Run, "--help"},
        {{"a://1", "b://2"}, Action::UsageError, ""},
        {{"--register-handler"}, Action::RegisterHandler, ""},
        {{"--register-handler", "slabkit://x"}, Action::UsageError, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        const FWindowCommandLine line = ParseWindowCommandLine(c.words);
        EXPECT_EQ(line.action, c.action) << (c.words.empty() ? "" : c.words[0]);
        EXPECT_EQ(line.link, c.link);
    }
    // Before Qt has taken its options out only help and version are looked for.
    EXPECT_EQ(EarlyWindowCommandLine({"-platform", "offscreen", "--help"}).action, Action::Help);
    EXPECT_EQ(EarlyWindowCommandLine({"-platform", "offscreen"}).action, Action::Run);
}

}  // namespace
}  // namespace slabkit
