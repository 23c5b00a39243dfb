// slabkit-cli and the window program as a person scripting them meets them: per row a
// command line, the simulated tablet's mode, the exit code and a piece of what the
// program printed (on stdout or on stderr). Rows marked `fault` are behaviours the
// programs once got wrong (a failure that exited 0, a crash, a swallowed or misread
// option, a lost reason, output on the wrong stream); the others are each command's
// ordinary path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "download/cli_process.h"
#include "download/test_server.h"
#include "flash/flash_texts.h"
#include "foundation/command_runner.h"
#include "foundation/version.h"
#include "shell/cli/cli.h"
#include "support/demo_tablet.h"
#include "support/eventually.h"
#include "support/program_run.h"
#include "support/read_file.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// Both programs come from the build folder; the window program may be absent, and its test then
// skips.
const std::string kCli = SLABKIT_BIN_DIR "/slabkit-cli";
const std::string kWindow = SLABKIT_BIN_DIR "/slabkit";

// Selects which captured stream a row's fragment is searched in.
enum class Stream { Out, Err };
// How adb is found: the simulator's (--simulator STATE put first on the line), as the
// row's line says itself, none at all, or one that cannot be started.
enum class Adb { Simulated, AsWritten, Missing, Unstartable };

// Per-row view of a run: state and pc locate the tablet's and the computer's side, and run holds
// the exit code and output once Run returns.
struct Context {
    std::string state;  // the simulator state folder
    std::string pc;     // the computer's side, with a trailing "/"
    testing::ProgramRun run;
    // Maps a path under /mnt/sdcard on the tablet to its file in the simulator's root folder; for
    // example, Card("note.txt") is state + "/root/mnt/sdcard/note.txt".
    std::string Card(const std::string& name) const { return state + "/root/mnt/sdcard/" + name; }
    // Reads the first word of the mode file, which a reboot or loader reset in the simulator
    // rewrites, so after checks can see the mode a command left.
    std::string Mode() const {
        std::string mode;
        std::ifstream(state + "/mode") >> mode;
        return mode;
    }
};

struct Row {
    std::vector<std::string> line;  // "{state}", "{pc}" and "{http}" are filled in
    const char* mode;               // the tablet's mode when the command starts
    // Expected exit status as the rows use it: 0 for success, 1 for a failed command, 2 for a
    // usage error.
    int exitCode;
    Stream stream;
    // A piece of the chosen stream. An empty fragment is always found, so such rows check only the
    // status and after.
    std::string fragment;
    // Only labels the trace; it changes no check.
    bool fault = false;
    Adb adb = Adb::Simulated;
    std::function<void(const Context&)> after = nullptr;  // further checks
    bool asNobody = false;  // run as an unprivileged user (files root may read anyway)
};

// Replaces every occurrence of each placeholder, in the order state, pc, http. Searching again
// after the inserted value keeps a value that contains a key from being expanded twice. For
// example, with pc "/t/", "{pc}export" becomes "/t/export".
std::string Fill(std::string word, const Context& context, const std::string& http) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{state}", context.state},
                                     {"{pc}", context.pc},
                                     {"{http}", http}}) {
        for (size_t at = word.find(key); at != std::string::npos;
             at = word.find(key, at + value.size())) {
            word.replace(at, key.size(), value);
        }
    }
    return word;
}

// Names the row in failure traces from its words as written, placeholders included and without the
// --simulator prefix that Run adds.
std::string Shown(const std::vector<std::string>& line) {
    std::string text = "slabkit-cli";
    for (const std::string& word : line) text += " " + word;
    return text;
}

class CliCommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        // Files the rows work on, on the computer's side; shared by the rows of a test.
        fs::create_directories(pc + "tmp");
        // no-adb stays empty, so a PATH naming only it finds no adb.
        fs::create_directories(pc + "no-adb");
        fs::create_directories(pc + "bad-adb");
        fs::create_directories(pc + "a folder");
        fs::create_directories(pc + "apks");
        fs::create_directories(pc + "backups");
        // Names that begin with a dash test that "--" makes them paths rather than options.
        folder.Write("-dash.txt", "dash\n");
        folder.Write("note.txt", "note\n");
        folder.Write("regular", "a file, not a folder\n");
        folder.Write("empty.img", "");
        folder.Write("text.img", "not firmware\n");
        folder.Write("secret.img", "RKFW secret\n");
        folder.Write("app.apk", std::string("PK\x03\x04 app", 8));
        folder.Write("apks/game.apk", std::string("PK\x03\x04 game", 9));
        // A script whose interpreter does not exist gives an adb that is found and executable but
        // cannot start.
        folder.Write("bad-adb/adb", "#!/nonexistent/interpreter\n");
        fs::permissions(pc + "bad-adb/adb", fs::perms::owner_all);
        // With no permission bits the file is unreadable to every user but root, which is why its
        // row runs as nobody.
        fs::permissions(pc + "secret.img", fs::perms::none);
        // A firmware image built by slabkit-mkfirmware, used by the flash and image rows.
        RunCommandToEnd(Command{SLABKIT_BIN_DIR "/slabkit-mkfirmware", "--system-size", "2000000",
                                pc + "rom.img"});
    }

    testing::ProgramRun Run(const Row& row, Context& context) {
        std::vector<std::string> line;
        // Simulated rows get --simulator STATE in front. AsWritten rows carry their own, and
        // Missing and Unstartable rows run without one.
        if (row.adb == Adb::Simulated) line = {"--simulator", context.state};
        for (const std::string& word : row.line) line.push_back(Fill(word, context, http));
        testing::ProgramOptions options;
        options.workFolder = context.pc;
        // SLABKIT_SIMULATOR and SLABKIT_TRACE are given without a value, the form the window
        // test's Case comment uses for none. TMPDIR points at pc/tmp.
        options.environment = {"SLABKIT_SIMULATOR", "SLABKIT_TRACE",
                               "TMPDIR=" + context.pc + "tmp"};
        // PATH is replaced by one folder, so adb is looked up only there.
        if (row.adb == Adb::Missing) options.environment.push_back("PATH=" + context.pc + "no-adb");
        if (row.adb == Adb::Unstartable)
            options.environment.push_back("PATH=" + context.pc + "bad-adb");
        // A line ending in "> FILE" loses those two words and sends stdout to FILE; for example,
        // "version > /dev/full" makes every write fail with no space left.
        if (line.size() >= 2 && line[line.size() - 2] == ">") {  // "version > /dev/full"
            options.stdoutPath = line.back();
            line.resize(line.size() - 2);
        }
        // Only root needs the switch. setpriv drops to user and group 65534 with no extra groups,
        // so a file without read permission is refused as it would be for an ordinary user.
        if (row.asNobody && ::geteuid() == 0) {
            // The folders on the way must let the user through.
            for (fs::path path = context.pc; path != path.root_path(); path = path.parent_path()) {
                std::error_code ignored;
                fs::permissions(path, fs::perms::others_exec, fs::perm_options::add, ignored);
            }
            line.insert(line.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", kCli});
            // setpriv gets its options, then the CLI path and its words, and runs the CLI after
            // switching user.
            return testing::RunProgram("/usr/bin/setpriv", line, context.pc, options);
        }
        return testing::RunProgram(kCli, line, context.pc, options);
    }

    void RunRows(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            // Each row gets a fresh simulated tablet, so one row's changes on the tablet do not
            // reach the next. pc is shared, so files one row writes there stay for later rows.
            testing::DemoTablet tablet{testing::DemoTablet::Environment::Leave};
            std::ofstream(tablet.State() + "/mode") << row.mode << "\n";
            // Run fills placeholders from this context, so the context is built before the run and
            // given the result afterwards.
            Context context{tablet.State(), pc, {}};
            context.run = Run(row, context);
            const char* adb = row.adb == Adb::Missing       ? ", no adb"
                              : row.adb == Adb::Unstartable ? ", adb cannot start"
                                                            : "";
            // The trace adds the line, the mode, the adb kind and both outputs to every failure of
            // this row.
            SCOPED_TRACE(Shown(row.line) + "  [mode " + row.mode + adb +
                         (row.fault ? ", once a fault]" : "]") + "\n--- stdout:\n" +
                         context.run.out + "--- stderr:\n" + context.run.err);
            EXPECT_EQ(context.run.exitCode, row.exitCode);
            const std::string& printed =
                row.stream == Stream::Out ? context.run.out : context.run.err;
            // The fragment is filled too, so expected texts can name {pc} or {http} paths.
            EXPECT_NE(printed.find(Fill(row.fragment, context, http)), std::string::npos)
                << "expected on " << (row.stream == Stream::Out ? "stdout" : "stderr") << ": "
                << row.fragment;
            // Failures never go to stdout alone, and a crash is never an answer.
            if (row.exitCode != 0) {
                EXPECT_FALSE(context.run.err.empty());
            }
            // "terminate called" is what the GNU C++ runtime prints when an uncaught exception
            // ends the program, so its absence rules out that kind of exit whatever the status.
            EXPECT_EQ(context.run.err.find("terminate called"), std::string::npos);
            // after runs last, once the status and text checks are recorded.
            if (row.after) row.after(context);
        }
    }

    testing::TempFolder folder;
    const std::string pc = folder.Path();
    // Stays empty unless a test sets it before RunRows, in which case {http} fills in as nothing.
    std::string http;
};

// Rows run in order on a shared pc folder. "--" ends the options, so -l is a tablet path resolved
// against the current folder, hence ./-l; without "--" a dashed word is an unknown option with
// status 2. Pulling into {pc}regular, which is a file, must fail and leave its text unchanged.
TEST_F(CliCommandLine, TabletFileCommands) {
    using S = Stream;
    // clang-format off
    const std::vector<Row> rows = {
        // ls
        {{"ls", "/mnt/sdcard"}, "normal", 0, S::Out, "当前目录（文件夹：4    文件：2）"},
        {{"ls", "/nonexistent"}, "normal", 1, S::Err, "/nonexistent: No such file or directory", true},
        {{"ls", "/data"}, "normal", 1, S::Err, "opendir failed, Permission denied", true},
        {{"ls", "/sdcard"}, "normal", 0, S::Out, "  Download\n", true},
        // A tablet path that starts with "-" is a path, not ls's options.
        {{"ls", "--", "-l"}, "normal", 1, S::Err, "./-l: No such file or directory", true},
        {{"ls", "/"}, "absent", 1, S::Err, "设备未连接"},
        {{"ls", "/"}, "offline", 1, S::Err, "is offline to adb", true},
        {{"ls", "/"}, "unauthorized", 1, S::Err, "is unauthorized", true},
        {{"ls", "/"}, "noaccess", 1, S::Err, "USB access rule missing", true},
        // tree
        {{"tree", "/mnt"}, "normal", 0, S::Out, "      DCIM\n        Camera\n"},
        {{"tree", "/nonexistent"}, "normal", 1, S::Err, "/nonexistent: No such file or directory", true},
        {{"tree", "/mnt/sdcard/Download/readme.txt"}, "normal", 1, S::Err, "not a folder", true},
        // pull
        {{"pull", "/sdcard/Download/readme.txt", "{pc}export"}, "normal", 0, S::Out, "下载备份完成！", false,
         Adb::Simulated, [](const Context& c) { EXPECT_EQ(ReadFile(c.pc + "export/readme.txt"), "hello\n"); }},
        {{"pull", "/mnt/sdcard/Download/readme.txt", "{pc}regular"}, "normal", 1, S::Err, "not a folder: ", true,
         Adb::Simulated, [](const Context& c) { EXPECT_EQ(ReadFile(c.pc + "regular"), "a file, not a folder\n"); }},
        {{"pull", "/mnt/sdcard/Download/readme.txt", "/proc/nope"}, "normal", 1, S::Err,
         "cannot create the folder /proc/nope", true},
        {{"pull", "/mnt/sdcard/Download/readme.txt", "-dashdir"}, "normal", 2, S::Err, "unknown option '-dashdir'",
         true},
        {{"pull", "--", "/mnt/sdcard/Download/readme.txt", "-dashdir"}, "normal", 0, S::Out, "下载备份完成！", true,
         Adb::Simulated, [](const Context& c) { EXPECT_EQ(ReadFile(c.pc + "-dashdir/readme.txt"), "hello\n"); }},
        {{"pull", "/mnt/sdcard/missing.txt", "{pc}export"}, "normal", 1, S::Err, "not found"},
        // push
        {{"push", "{pc}note.txt", "/sdcard"}, "normal", 0, S::Out, "", false,
         Adb::Simulated, [](const Context& c) { EXPECT_EQ(ReadFile(c.Card("note.txt")), "note\n"); }},
        {{"push", "-dash.txt", "/mnt/sdcard"}, "normal", 2, S::Err, "unknown option '-dash.txt'", true},
        {{"push", "--", "-dash.txt", "/mnt/sdcard"}, "normal", 0, S::Out, "uploaded", true, Adb::Simulated,
         [](const Context& c) { EXPECT_EQ(ReadFile(c.Card("-dash.txt")), "dash\n"); }},
        {{"push", "{pc}note.txt", "/proc"}, "normal", 1, S::Err, "Read-only file system", true},
        {{"push", "{pc}missing.txt", "/mnt/sdcard"}, "normal", 1, S::Err, "找不到文件: {pc}missing.txt", true},
        // rm, mv, chmod
        {{"rm", "/mnt/sdcard/Download/readme.txt"}, "normal", 0, S::Err, "", false, Adb::Simulated,
         [](const Context& c) { EXPECT_FALSE(fs::exists(c.Card("Download/readme.txt"))); }},
        {{"rm", "/mnt/sdcard/nothing"}, "normal", 1, S::Err, "not found"},
        {{"rm", "/proc"}, "normal", 1, S::Err, "rm failed for /proc, Read-only file system", true},
        {{"mv", "/mnt/sdcard/Download", "Downloads"}, "normal", 0, S::Err, "", false, Adb::Simulated,
         [](const Context& c) { EXPECT_TRUE(fs::is_directory(c.Card("Downloads"))); }},
        {{"mv", "/mnt/sdcard/Download", "a/b"}, "normal", 2, S::Err, "the new name must be a plain name", true},
        {{"chmod", "600", "/mnt/sdcard/Download/readme.txt"}, "normal", 0, S::Err, "", false, Adb::Simulated,
         [](const Context& c) {
             // Masking with all keeps only permission bits; 600 must give owner read and write and
             // nothing else.
             EXPECT_EQ(fs::status(c.Card("Download/readme.txt")).permissions() & fs::perms::all,
                       fs::perms::owner_read | fs::perms::owner_write);
         }},
        {{"chmod", "9z9", "/mnt/sdcard/Download/readme.txt"}, "normal", 2, S::Err, "three octal digits", true},
        // packages
        {{"install", "{pc}app.apk"}, "normal", 0, S::Out, "1 installed, 0 failed", false, Adb::Simulated,
         [](const Context& c) { EXPECT_TRUE(fs::exists(c.state + "/root/data/app/app-1.apk")); }},
        {{"install", "{pc}missing.apk"}, "normal", 1, S::Err, "找不到文件: {pc}missing.apk", true},
        {{"install-folder", "{pc}apks"}, "normal", 0, S::Out, "1 installed, 0 failed"},
        {{"backup", "{pc}backups"}, "normal", 0, S::Out, "3 backed up, 0 failed"},
    };
    // clang-format on
    RunRows(rows);
}

// Usage errors give 2 on stderr; help and version give 0 on stdout. Global options such as --db
// must come after the command name. The --simulator row is AsWritten, so Run adds no second one,
// and its after check reads the mode the reboot left.
TEST_F(CliCommandLine, OptionsHelpAndUsage) {
    using S = Stream;
    // clang-format off
    const std::vector<Row> rows = {
        {{"--help"}, "normal", 0, S::Out, "exit status:", true},
        {{"help", "flash"}, "normal", 0, S::Out, "usage: slabkit-cli flash [OPTIONS] PACKAGE", true},
        {{"flash", "--help"}, "normal", 0, S::Out, "usage: slabkit-cli flash [OPTIONS] PACKAGE", true},
        {{"ls", "--help"}, "normal", 0, S::Out, "usage: slabkit-cli ls [OPTIONS] PATH", true},
        {{"tree", "-h"}, "normal", 0, S::Out, "usage: slabkit-cli tree [OPTIONS] PATH", true},
        {{"version"}, "normal", 0, S::Out, std::string("Slabkit ") + kProgramVersion + "\n"},
        {{"--version"}, "normal", 0, S::Out, std::string("Slabkit ") + kProgramVersion + "\n", true},
        {{"-V"}, "normal", 0, S::Out, std::string("Slabkit ") + kProgramVersion + "\n", true},
        {{}, "normal", 2, S::Err, "usage: slabkit-cli"},
        {{"bogus"}, "normal", 2, S::Err, "unknown command 'bogus'"},
        {{"--bogus"}, "normal", 2, S::Err, "unknown option '--bogus'", true},
        {{"ls", "--bogus", "/"}, "normal", 2, S::Err, "ls: unknown option '--bogus'", true},
        {{"tasks", "--title", "x"}, "normal", 2, S::Err, "tasks: unknown option '--title'", true},
        {{"--db", "x", "tasks"}, "normal", 2, S::Err, "option '--db' goes after the command name", true},
        {{"ls"}, "normal", 2, S::Err, "usage: slabkit-cli ls [OPTIONS] PATH", true},
        {{"push", "{pc}note.txt"}, "normal", 2, S::Err, "push: missing argument", true},
        {{"reboot", "normal", "extra"}, "normal", 2, S::Err, "reboot: unexpected argument 'extra'", true},
        {{"reboot", "sideways"}, "normal", 2, S::Err, "expected normal, loader or recovery", true},
        {{"services", "1"}, "normal", 2, S::Err, "give both PAGE_ID and CATEGORY", true},
        {{"services"}, "normal", 0, S::Out, "firmware catalog"},
        {{"tasks", "--db={pc}options.db", "--dir={pc}options"}, "normal", 0, S::Out, "FILE / TITLE / URL", true},
        {{"download", "--category=300", "http://127.0.0.1:9/x"}, "normal", 2, S::Err, "bad value for --category",
         true},
        // The global option after the command still points at the simulator.
        {{"reboot", "loader", "--simulator", "{state}"}, "normal", 0, S::Out, "reboot (loader) requested", true,
         Adb::AsWritten, [](const Context& c) { EXPECT_EQ(c.Mode(), "loader"); }},
        {{"version", ">", "/dev/full"}, "normal", 1, S::Err, "cannot write the output: No space left on device", true},
    };
    // clang-format on
    RunRows(rows);
}

// The same commands across simulator modes. devices reports an offline tablet with status 0, while
// info fails with 1. loader-reset works only from loader mode and returns the tablet to normal.
TEST_F(CliCommandLine, DeviceCommandsInEveryMode) {
    using S = Stream;
    // clang-format off
    const std::vector<Row> rows = {
        {{"info"}, "normal", 0, S::Out, "model: 晴川 T9 平板\n"},
        {{"info"}, "noaccess", 1, S::Err, "USB access rule missing"},
        {{"info"}, "offline", 1, S::Err, "未找到任何设备，请重试！ (the tablet 20120611RK29A0B1 is offline to adb", true},
        {{"info"}, "unauthorized", 1, S::Err, "is unauthorized: allow USB debugging", true},
        {{"devices"}, "normal", 0, S::Out, "state: normal\n"},
        {{"devices"}, "offline", 0, S::Out, "adb: the tablet 20120611RK29A0B1 is offline to adb", true},
        {{"reboot"}, "normal", 0, S::Out, "reboot (normal) requested"},
        {{"reboot", "loader"}, "normal", 0, S::Out, "reboot (loader) requested", false, Adb::Simulated,
         [](const Context& c) { EXPECT_EQ(c.Mode(), "loader"); }},
        {{"reboot"}, "absent", 1, S::Err, "未找到任何设备，请重试！"},
        {{"loader-reset"}, "loader", 0, S::Out, "reset sent to the loader", false, Adb::Simulated,
         [](const Context& c) { EXPECT_EQ(c.Mode(), "normal"); }},
        {{"loader-reset"}, "normal", 1, S::Err, "未找到任何设备，请重试！"},
    };
    // clang-format on
    RunRows(rows);
}

TEST_F(CliCommandLine, FlashAndImage) {
    using S = Stream;
    namespace texts = flash_texts;
    // clang-format off
    const std::vector<Row> rows = {
        {{"flash", "{pc}rom.img"}, "loader", 0, S::Out, texts::kFlashSucceeded, true, Adb::Simulated,
         [](const Context& c) {
             // Progress is on stderr, one line per stage and tenth, never redrawn into a file.
             EXPECT_NE(c.run.err.find(std::string(texts::kWritingPrefix) + "system"), std::string::npos);
             // No carriage return means progress lines are never redrawn in place.
             EXPECT_EQ(c.run.err.find('\r'), std::string::npos);
             // Fewer than 40 newlines bounds the output to about one line per stage and tenth.
             EXPECT_LT(std::count(c.run.err.begin(), c.run.err.end(), '\n'), 40);
             // A finished flash leaves the simulated tablet in normal mode.
             EXPECT_EQ(c.Mode(), "normal");
         }},
        {{"flash", "{pc}missing.img"}, "loader", 1, S::Err, "找不到文件: {pc}missing.img", true},
        {{"flash", "{pc}a folder"}, "loader", 1, S::Err, std::string(texts::kNotAFile) + " ({pc}a folder is a folder)"},
        {{"flash", "{pc}empty.img"}, "loader", 1, S::Err, "{pc}empty.img: the file is empty", true},
        {{"flash", "{pc}secret.img"}, "loader", 1, S::Err,
         std::string(texts::kFlashImageUnreadable) + " ({pc}secret.img: Permission denied)", true, Adb::Simulated,
         nullptr, true},
        {{"flash", "{pc}text.img"}, "loader", 1, S::Err, "neither a firmware image (RKFW) nor a ZIP or RAR package",
         true},
        {{"flash", "{pc}rom.img"}, "noaccess", 1, S::Err,
         "the tablet is attached, but this user may not open it (USB access rule missing)", true, Adb::Simulated,
         [](const Context& c) { EXPECT_EQ(ReadFile(c.state + "/loader.log"), ""); }},
        {{"flash", "{pc}rom.img"}, "absent", 1, S::Err, texts::kNoDevice, true},
        {{"image", "{pc}rom.img"}, "absent", 0, S::Out, "check: passed"},
        {{"image", "{pc}missing.img"}, "absent", 1, S::Err, "找不到文件: {pc}missing.img", true},
    };
    // clang-format on
    RunRows(rows);
}

// Ctrl-C while a flash waits for a loader that never answers stops it with 130, SIGTERM
// with 143; nothing reaches the tablet's storage.
TEST_F(CliCommandLine, AStoppedFlashEndsWithTheSignalsCode) {
    // The codes are 128 plus the signal number: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        testing::DemoTablet tablet{testing::DemoTablet::Environment::Leave};
        std::ofstream(tablet.State() + "/usb") << "fault=silent\n";
        test::CliProcess process({"--simulator", tablet.State(), "flash", pc + "rom.img"}, pc,
                                 "stopped-flash-" + std::to_string(signal));
        // Sending the signal only after the scanning text appears makes it land while the flash
        // waits for the loader.
        ASSERT_TRUE(testing::Eventually(
            [&] { return process.Err().find(flash_texts::kScanningDevice) != std::string::npos; },
            std::chrono::seconds(30)))
            << process.Err();
        process.Signal(signal);
        EXPECT_EQ(process.Wait(std::chrono::seconds(20)), code) << process.Err();
        EXPECT_NE(process.Err().find(flash_texts::kCheckStopped), std::string::npos)
            << process.Err();
        // Nothing on stdout: a stopped flash reports only on stderr.
        EXPECT_EQ(process.Out(), "");
        // No FORMAT in the loader log means the storage was never touched.
        EXPECT_EQ(ReadFile(tablet.State() + "/loader.log").find("FORMAT"), std::string::npos);
    }
}

// A signal that comes after the last block (the tablet is being restarted) does not turn
// the finished flash into a stopped one: the command reports the job's result.
TEST_F(CliCommandLine, ASignalAfterTheLastBlockLeavesTheFinishedFlashFinished) {
    testing::DemoTablet tablet{testing::DemoTablet::Environment::Leave};
    std::ofstream(tablet.State() + "/usb") << "format_polls=1\n";
    test::CliProcess process({"--simulator", tablet.State(), "flash", pc + "rom.img"}, pc,
                             "signal-after-last-block");
    const std::string log = tablet.State() + "/loader.log";
    // The restart that follows the last block read back (not one from before the flash).
    ASSERT_TRUE(testing::Eventually(
        [&] {
            const std::string text = ReadFile(log);
            // The last READ_LBA is the final read-back, and a RESET after it is the restart that
            // ends the flash; a RESET before it does not count.
            const size_t lastRead = text.rfind("READ_LBA");
            return lastRead != std::string::npos &&
                   text.find("RESET", lastRead) != std::string::npos;
        },
        std::chrono::seconds(60), std::chrono::milliseconds(1)))
        << process.Err();
    // Held still while the signal is queued, so it lands before the command ends.
    process.Signal(SIGSTOP);
    process.Signal(SIGINT);
    process.Signal(SIGCONT);
    // Status 0 and the success text on stdout show that the late SIGINT did not turn the result
    // into a stop.
    EXPECT_EQ(process.Wait(std::chrono::seconds(20)), 0) << process.Err();
    EXPECT_NE(process.Out().find(flash_texts::kFlashSucceeded), std::string::npos)
        << process.Out() << process.Err();
}

TEST_F(CliCommandLine, DownloadsAndTasks) {
    using S = Stream;
    // A local HTTP test server; http is set from its URL before the rows run, so {http} fills in.
    test::TestServer server;
    ASSERT_TRUE(server.Running());
    server.Set("note", "size=5000&seed=3");
    // The rows share pc, so dl.db holds the first row's task for the tasks and resume rows, and
    // their order matters.
    http = server.Url("");
    // clang-format off
    const std::vector<Row> rows = {
        {{"download", "{http}/data/note", "--db", "{pc}dl.db", "--dir", "{pc}dl"}, "absent", 0, S::Out,
         "{pc}dl/APK/0-999999_note\n"},
        {{"tasks", "--db", "{pc}dl.db"}, "absent", 0, S::Out, "{http}/data/note"},
        {{"resume", "999999", "--db={pc}dl.db", "--dir={pc}dl"}, "absent", 0, S::Err, "already downloaded", true},
        {{"resume", "12", "--db", "{pc}dl.db"}, "absent", 1, S::Err, "no task 12"},
        {{"download", "{http}/status/404", "--db", "{pc}dl.db", "--dir", "{pc}dl"}, "absent", 1, S::Err, "404"},
    };
    // clang-format on
    RunRows(rows);
}

// Each tablet command is tried with PATH naming only the empty no-adb folder and must fail with
// status 1 and the adb-not-found message. version needs no adb and still succeeds.
TEST_F(CliCommandLine, WithoutAUsableAdb) {
    using S = Stream;
    std::vector<Row> rows;
    for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
             {"ls", "/"},
             {"tree", "/"},
             {"push", "{pc}note.txt", "/mnt/sdcard"},
             {"pull", "/mnt/sdcard/Download/readme.txt", "{pc}export"},
             {"rm", "/mnt/sdcard/x"},
             {"mv", "/mnt/sdcard/x", "y"},
             {"chmod", "644", "/mnt/sdcard/x"},
             {"info"},
             {"flash", "{pc}rom.img"}}) {
        rows.push_back({line, "normal", 1, S::Err, "adb 未找到", true, Adb::Missing});
    }
    // With the script that cannot start as adb, ls reports that the command line could not be
    // executed.
    rows.push_back({{"ls", "/"},
                    "normal",
                    1,
                    S::Err,
                    "Could   not   execute   command   line!",
                    true,
                    Adb::Unstartable});
    // version is the one row here that must succeed, on stdout with status 0, since it needs no
    // adb.
    rows.push_back({{"version"}, "normal", 0, S::Out, "Slabkit", false, Adb::Missing});
    RunRows(rows);
}

// The window program: help and version without a display, never an option as a link,
// and no display is a clear failure rather than an abort.
TEST(WindowProgramCommandLine, AnswersWithoutADisplay) {
    // Skipped rather than failed when the build has no window program.
    if (!fs::exists(kWindow)) GTEST_SKIP() << "the window program is not built";
    testing::TempFolder folder;
    struct Case {
        std::vector<std::string> line;
        const char* platform;  // QT_QPA_PLATFORM, or nullptr for none (and no display)
        int exitCode;
        Stream stream;
        std::string fragment;
    };
    // clang-format off
    const Case cases[] = {
        {{"--help"}, nullptr, 0, Stream::Out, "usage: slabkit [OPTIONS] [LINK]"},
        {{"-h"}, nullptr, 0, Stream::Out, "exit status:"},
        {{"--version"}, nullptr, 0, Stream::Out, std::string("Slabkit ") + kProgramVersion + "\n"},
        {{}, nullptr, 1, Stream::Err, "slabkit: cannot open the window: no display"},
        {{"--bogus-option-longer-than-ten"}, "offscreen", 2, Stream::Err,
         "unknown option '--bogus-option-longer-than-ten'"},
        {{"link://one", "link://two"}, "offscreen", 2, Stream::Err, "unexpected argument 'link://two'"},
    };
    // clang-format on
    for (const Case& c : cases) {
        testing::ProgramOptions options;
        // DISPLAY and WAYLAND_DISPLAY are given bare, the form that stands for none per the Case
        // comment, so no display is reachable; offscreen gives Qt a platform that needs none.
        options.environment = {
            "DISPLAY", "WAYLAND_DISPLAY", "SLABKIT_SIMULATOR",
            c.platform ? std::string("QT_QPA_PLATFORM=") + c.platform : "QT_QPA_PLATFORM"};
        // Each run may take up to 30 seconds.
        options.budget = std::chrono::seconds(30);
        const testing::ProgramRun run =
            testing::RunProgram(kWindow, c.line, folder.Path(), options);
        // The trace names only the first word of the line.
        SCOPED_TRACE((c.line.empty() ? std::string("(no arguments)") : c.line[0]) +
                     "\n--- stdout:\n" + run.out + "--- stderr:\n" + run.err);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE((c.stream == Stream::Out ? run.out : run.err).find(c.fragment), std::string::npos)
            << c.fragment;
    }
}

// The help and the man page are written for every command and option the parser
// knows: a command or option added to the table without them fails here.
TEST(CliHelp, HelpAndManPageNameEveryCommandAndOption) {
    testing::TempFolder folder;
    // --help is run once, and its stdout is searched for every name gathered below.
    const testing::ProgramRun help = testing::RunProgram(kCli, {"--help"}, folder.Path());
    ASSERT_EQ(help.exitCode, 0) << help.err;
    // The man page is read from a man folder beside the binary folder.
    const std::string page =
        ReadFile(fs::path(SLABKIT_BIN_DIR).parent_path() / "man" / "slabkit-cli.1");
    ASSERT_FALSE(page.empty()) << "build/man/slabkit-cli.1 was not generated";
    // In the man page's troff, names are set in bold: "\fBNAME\fR".
    auto inPage = [&page](const std::string& word) {
        // Only a bold mention counts, so a name that appears only in running text does not pass.
        return page.find("\\fB" + word + "\\fR") != std::string::npos;
    };
    std::vector<std::string> words;
    // The names come from the parser's own tables: command names, each command's options, then the
    // global options.
    for (const cli::CliCommand& command : cli::Commands()) {
        words.push_back(command.name);
        for (const cli::CliOption& option : command.options) words.push_back(option.name);
    }
    for (const cli::CliOption& option : cli::GlobalOptions()) words.push_back(option.name);
    for (const std::string& word : words) {
        // A plain substring search, so a name contained in a longer one passes on the longer one's
        // mention.
        EXPECT_NE(help.out.find(word), std::string::npos) << word << " missing from --help";
        EXPECT_TRUE(inPage(word)) << word << " missing from the man page";
    }
    // The window program's page only has to exist and be non-empty.
    EXPECT_FALSE(ReadFile(fs::path(SLABKIT_BIN_DIR).parent_path() / "man" / "slabkit.1").empty());
}

}  // namespace
}  // namespace slabkit
