/*
 * Tests how command lines are split and run, using a helper program built beside the tests whose
 * first argument picks a behaviour: echo its arguments, print odd line ends or a NUL, sleep then
 * print, flood its output, keep working after the runner returns, or leave a grandchild holding
 * the pipe. RunCommand hands back text with CRLF line ends, stops at a NUL, and waits only briefly
 * unless asked to wait. RunCommandToEnd keeps the bytes as printed and throws CommandStartError
 * when the program cannot start. A fixture points the program folder at a temporary folder to test
 * which adb is picked.
 */
#include "foundation/command_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "foundation/UGlobal.h"
#include "support/eventually.h"
#include "support/read_file.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

using Clock = std::chrono::steady_clock;
// SLABKIT_BIN_DIR comes from the build; string-literal concatenation joins it to the helper's
// name.
const std::string kChild = SLABKIT_BIN_DIR "/runner_child";

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ends a grandchild the helper left behind, named in its first output line.
void KillGrandchild(const std::string& output) {
    const size_t at = output.find("grandchild ");
    if (at == std::string::npos) return;
    // The 11 skips the length of "grandchild " so atoi reads the pid. atoi gives 0 when no digits
    // follow, and kill(0, ...) would signal the test's own process group, so only pids above 1 are
    // killed.
    const int pid = std::atoi(output.c_str() + at + 11);
    if (pid > 1) kill(pid, SIGKILL);
}

TEST(CommandParse, BlanksSeparateDoubleQuotesGroup) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"adb devices", {"adb", "devices"}},
        {"  adb   -s  X  shell ", {"adb", "-s", "X", "shell"}},
        {R"(adb push "/tmp/my file.txt" "/mnt/sdcard/照片.jpg")",
         {"adb", "push", "/tmp/my file.txt", "/mnt/sdcard/照片.jpg"}},
        {R"(adb shell rm '/a b')", {"adb", "shell", "rm", "'/a", "b'"}},
        {R"(x "" y)", {"x", "", "y"}},
        {R"(x a"b c"d)", {"x", "ab cd"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Command::Parse(c.line).args, c.args) << c.line;
    // Text quotes each argument that holds a blank or is empty, so Parse on its result gives back
    // the same arguments.
    EXPECT_EQ((Command{"adb", "push", "/a b", ""}).Text(), R"(adb push "/a b" "")");
}

TEST(RunCommand, ArgumentsReachTheProgramUnchanged) {
    const Command command{kChild, "argv", "a b", "$(id)", "it's", "\"q\"", ";", "照片"};
    // No shell sits between runner and child: "$(id)", ";" and the quotes arrive literally. The
    // helper echoes each argument on its own CRLF-ended line.
    EXPECT_EQ(RunCommand(command, true), "a b\r\n$(id)\r\nit's\r\n\"q\"\r\n;\r\n照片\r\n");
    EXPECT_EQ(RunCommand(kChild + " argv \"a b\" c", true), "a b\r\nc\r\n");
}

TEST(RunCommand, NormalisesLineEndsAndStopsAtNul) {
    EXPECT_EQ(RunCommand(Command{kChild, "crcrlf"}, true), "a\r\n\r\nb\r\n");
    EXPECT_EQ(RunCommand(Command{kChild, "nul"}, true), "abc\r\n");
    // A child that prints nothing yields an empty string, not a lone line end.
    EXPECT_EQ(RunCommand(Command{kChild, "argv"}, true), "");
}

TEST(RunCommandToEnd, KeepsBytesAsPrintedAndCutsOnlyTheChunkWithNul) {
    // Unlike RunCommand above, the CR stays and no CRLF is made. In "nul", only the text after the
    // NUL in its own chunk is lost; the later "tail" arrives.
    EXPECT_EQ(RunCommandToEnd(Command{kChild, "crcrlf"}), " a\r\r\nb");
    EXPECT_EQ(RunCommandToEnd(Command{kChild, "nul"}), " abctail");
    EXPECT_EQ(RunCommandToEnd(kChild + " argv \"x y\""), " x y\n");
    const std::string big = RunCommandToEnd(Command{kChild, "big", "300000"});
    EXPECT_EQ(big.size(), 300001u);
}

TEST(RunCommand, ShortWaitReturnsWhatCameWithinHalfASecond) {
    auto start = Clock::now();
    // Without the wait flag the runner returns after its short wait, long before the child's 3000
    // ms sleep ends, so "late" is never seen; 2.5 s bounds that wait.
    EXPECT_EQ(RunCommand(Command{kChild, "sleep", "3000", "late"}), "");
    EXPECT_LT(SecondsSince(start), 2.5);
    EXPECT_EQ(RunCommand(Command{kChild, "sleep", "0", "early"}), "early\r\n");
    EXPECT_EQ(RunCommand(Command{kChild, "sleep", "50", "late"}, true), "late\r\n");
}

TEST(RunCommand, DrainsLargeOutputWhileWaiting) {
    const std::string out = RunCommand(Command{kChild, "big", "1048576"}, true);
    // The output is read while the runner waits for the child. Otherwise a child writing 1 MiB
    // would block on a full pipe and never exit.
    EXPECT_EQ(out.size(), 1048576u + 2);
}

TEST(RunCommand, ChildStillRunningAfterTheShortWaitFinishesItsWork) {
    // adb remount, adb kill-server and the reboot tiles are not waited for; a child
    // that writes more than a pipe holds after the runner has returned must neither
    // stall on the pipe nor die of SIGPIPE on it.
    testing::TempFolder dir;
    const std::string marker = dir.Path() + "finished";
    // The child outlives the short wait, so the result is empty; the marker file it writes at the
    // end proves it finished.
    EXPECT_EQ(RunCommand(Command{kChild, "work", "700", "300000", marker}), "");
    EXPECT_TRUE(testing::Eventually([&] { return testing::ReadFile(marker) == "done"; }));
}

TEST(RunCommand, WaitEndsEarlyOnStopRequest) {
    std::stop_source source;
    // The stop is requested at once from another thread, so the 8000 ms child must not be waited
    // for in full.
    std::jthread stopper([&] { source.request_stop(); });
    auto start = Clock::now();
    EXPECT_EQ(RunCommand(Command{kChild, "sleep", "8000", "x"}, true, source.get_token()), "");
    EXPECT_LT(SecondsSince(start), 6.0);
}

TEST(MissingProgram, EmptyUnderRunCommandErrorUnderRunCommandToEnd) {
    // RunCommand turns a program that cannot start, or an empty command, into an empty result,
    // never an error.
    EXPECT_EQ(RunCommand("/nonexistent/prog x"), "");
    EXPECT_EQ(RunCommand(Command{"no-such-program-slabkit"}, true), "");
    EXPECT_EQ(RunCommand(Command{}), "");
    try {
        RunCommandToEnd("/nonexistent/prog \"a b\"");
        FAIL() << "no error raised";
    } catch (const CommandStartError& error) {
        // The message is matched exactly, runs of blanks and the bare CR included, followed by the
        // command line as given.
        EXPECT_STREQ(error.what(),
                     "Could   not   execute   command   line! \r/nonexistent/prog \"a b\"");
    }
    EXPECT_THROW(RunCommandToEnd(Command{"no-such-program-slabkit", "x"}), CommandStartError);
}

TEST(GrandchildHoldingThePipe, BothRunnersReturnOnceTheChildHasEnded) {
    // The grandchild inherits the output pipe, so end of file never comes while it lives. Each
    // runner must return once the child itself has ended, within the 20 s bound.
    auto start = Clock::now();
    const std::string toEnd = RunCommandToEnd(Command{kChild, "grandchild"});
    KillGrandchild(toEnd);
    EXPECT_LT(SecondsSince(start), 20.0);
    // The same helper output starts with a blank under RunCommandToEnd but not under RunCommand,
    // as in the earlier results.
    EXPECT_EQ(toEnd.rfind(" grandchild ", 0), 0u) << toEnd;

    start = Clock::now();
    const std::string waited = RunCommand(Command{kChild, "grandchild"}, true);
    KillGrandchild(waited);
    EXPECT_LT(SecondsSince(start), 20.0);
    EXPECT_EQ(waited.rfind("grandchild ", 0), 0u) << waited;

    // A grandchild that never stops printing still cannot keep the read going.
    start = Clock::now();
    const std::string streaming = RunCommandToEnd(Command{kChild, "stream", "20"});
    KillGrandchild(streaming);
    EXPECT_LT(SecondsSince(start), 20.0);
}

class ResolveTest : public ::testing::Test {
  protected:
    // Setting the program folder override and clearing SLABKIT_SIMULATOR keeps the caller's
    // environment out of program lookup; TearDown puts both back.
    void SetUp() override {
        SetProgramFolderOverride(dir_.Path());
        const char* sim = std::getenv("SLABKIT_SIMULATOR");
        savedSimulator_ = sim != nullptr ? sim : "";
        unsetenv("SLABKIT_SIMULATOR");
    }
    void TearDown() override {
        SetProgramFolderOverride("");
        if (!savedSimulator_.empty()) setenv("SLABKIT_SIMULATOR", savedSimulator_.c_str(), 1);
    }
    testing::TempFolder dir_;
    std::string savedSimulator_;
};

TEST_F(ResolveTest, AdbBesideTheProgramFirstThenSimulatorOrPath) {
    EXPECT_EQ(ResolveProgram("/opt/x/adb"), "/opt/x/adb");
    const std::string onPath = ResolveProgram("adb");
    // With no adb in the program folder, lookup does not answer with the program folder's path.
    EXPECT_NE(onPath, dir_.Path() + "adb");

    dir_.Write("adb", "#!/bin/sh\necho beside\n");
    // Only an executable file is taken: owner_all makes the script runnable, and after that it
    // wins over any adb on PATH.
    std::filesystem::permissions(dir_.Path() + "adb", std::filesystem::perms::owner_all);
    EXPECT_EQ(ResolveProgram("adb"), dir_.Path() + "adb");
    EXPECT_EQ(AdbProgram(), dir_.Path() + "adb");
    // RunCommand resolves "adb" by the same rule, so the script beside the program is what runs.
    EXPECT_EQ(RunCommand("adb devices", true), "beside\r\n");

    setenv("SLABKIT_SIMULATOR", "/some/state", 1);
    // With the simulator variable set, the program folder's simulator/adb is chosen instead of the
    // adb beside the program.
    EXPECT_EQ(ResolveProgram("adb"), dir_.Path() + "simulator/adb");
    unsetenv("SLABKIT_SIMULATOR");
}

}  // namespace
}  // namespace slabkit
