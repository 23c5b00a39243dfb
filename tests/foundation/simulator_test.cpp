// The tablet simulator's fake adb, driven through the runner as the program drives adb.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "foundation/UGlobal.h"
#include "foundation/command_line.h"
#include "foundation/command_runner.h"
#include "foundation/tablet_shell_text.h"
#include "support/counting_sleeper.h"
#include "support/demo_tablet.h"
#include "support/eventually.h"
#include "support/read_file.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
// This serial is the only device the demo tablet reports, and every shell call below addresses it.
const char kSerial[] = "20120611RK29A0B1";
const std::string kGbkName = "\xd5\xd5\xc6\xac.jpg";  // not valid UTF-8

class SimulatorTest : public ::testing::Test {
  protected:
    // Fails early if DemoTablet did not lay out its state folder, because every test reads and
    // writes files under state_.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(state_ + "/root/mnt/sdcard")) << "demo state not written";
    }

    // adb -s SERIAL shell WORDS...
    std::string Shell(std::vector<std::string> words) {
        // The arguments are handed over one by one, so no local shell splits or expands them.
        // RunCommandToEnd collects all output until the command ends.
        std::vector<std::string> args{"adb", "-s", kSerial, "shell"};
        args.insert(args.end(), words.begin(), words.end());
        return RunCommandToEnd(Command(args));
    }
    // The simulator takes its current mode from the first word of this file, for example normal,
    // loader, absent or noaccess.
    void SetMode(const std::string& mode) { std::ofstream(state_ + "/mode") << mode << "\n"; }
    std::string Mode() {
        std::ifstream in(state_ + "/mode");
        std::string mode;
        in >> mode;
        return mode;
    }
    // Maps a tablet path onto the host folder that holds the simulated file system.
    std::string Root(const std::string& path) { return state_ + "/root" + path; }
    std::string ReadState(const std::string& name) {
        std::ifstream in(state_ + "/" + name, std::ios::binary);
        // Reads the whole file as bytes. A file that does not exist reads as empty text.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are initialised in declaration order, so tablet_ exists before dir_ and state_ are
    // taken from it.
    testing::DemoTablet tablet_;
    // dir_ is a reference, so the folder stays owned by tablet_ and lives exactly as long as it.
    const testing::TempFolder& dir_ = tablet_.Folder();
    const std::string state_ = tablet_.State();
};

TEST_F(SimulatorTest, DevicesFollowsTheMode) {
    // The listing copies adb's shape: a header with a trailing blank, one tab-separated line per
    // device, CR LF ends and a final empty line.
    EXPECT_EQ(RunCommand("adb devices", true),
              "List of devices attached \r\n" + std::string(kSerial) + "\tdevice\r\n\r\n");
    // In both modes no device is visible, so the list is empty and a shell command reports that
    // none was found.
    for (const char* mode : {"loader", "absent"}) {
        SetMode(mode);
        EXPECT_EQ(RunCommand("adb devices", true), "List of devices attached \r\n\r\n") << mode;
        EXPECT_EQ(
            RunCommand("adb -s " + std::string(kSerial) + " shell getprop ro.product.model", true),
            "error: no devices/emulators found\r\n");
    }
    // In noaccess mode the serial is still listed but without permission, and shell commands fail
    // with a permissions message.
    SetMode("noaccess");
    const std::string listing = RunCommand("adb devices", true);
    EXPECT_NE(listing.find(std::string(kSerial) + "\tno permissions ("), std::string::npos)
        << listing;
    EXPECT_NE(RunCommand("adb shell ls", true).find("insufficient permissions"), std::string::npos);
}

TEST_F(SimulatorTest, QueriesAnswerWithCrLfLines) {
    EXPECT_EQ(
        RunCommand("adb -s " + std::string(kSerial) + " shell getprop ro.product.model", true),
        "晴川 T9 平板\r\n");
    // An unknown property prints just an empty CR LF line.
    EXPECT_EQ(RunCommand("adb -s " + std::string(kSerial) + " shell getprop no.such.key", true),
              "\r\n");
    EXPECT_EQ(RunCommand("adb -s OTHER shell getprop ro.product.model", true),
              "error: device 'OTHER' not found\r\n");
    const std::string cpu = Shell({"cat", "/proc/cpuinfo"});
    EXPECT_NE(cpu.find("\r\nHardware\t: RK29board\r\n"), std::string::npos);
    EXPECT_EQ(cpu.find("\n\n"), std::string::npos);  // raw output already CR LF
    // Shell output through this adb begins with a blank, as the expected values below show. rfind
    // at position 0 checks the text as a prefix.
    EXPECT_EQ(Shell({"cat", "/proc/version"}).rfind(" Linux version 2.6.32", 0), 0u);
}

TEST_F(SimulatorTest, ListingsUseTheToolboxFormatAndExactNames) {
    // The inner double quotes reach the tablet shell, which keeps the path as one word.
    const std::string listing = Shell({"ls", "-l", "-a", "\"/mnt/sdcard\""});
    EXPECT_NE(listing.find("drwxr-xr-x system   sdcard_rw          2012-06-11 03:06 DCIM\r\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(" 2012-06-11 03:06 my files\r\n"), std::string::npos);
    EXPECT_NE(listing.find(" 2012-06-11 03:06 音乐\r\n"), std::string::npos);
    // The file whose name is not valid UTF-8 is listed with its exact bytes and its size of 4.
    EXPECT_NE(listing.find("        4 2012-06-11 03:06 " + kGbkName + "\r\n"), std::string::npos);
    EXPECT_NE(listing.find(".hidden"), std::string::npos);

    // ls -d on the symlink shows the link with its target, and realpath resolves to that same
    // target.
    EXPECT_EQ(Shell({"ls", "-l", "-d", "/sdcard"}),
              " lrwxrwxrwx root     root              2012-06-11 03:06 /sdcard -> /mnt/sdcard\r\n");
    EXPECT_EQ(Shell({"busybox", "realpath", "/sdcard"}), " /mnt/sdcard\r\n");
    EXPECT_EQ(Shell({"ls", "-l", "-a", "\"/nope\""}), " /nope: No such file or directory\r\n");
    const std::string du = Shell({"busybox", "du", "-h", "/mnt/sdcard/DCIM"});
    // du -h prints the inner folder first and the folder itself last. Only the first line carries
    // the leading blank.
    EXPECT_EQ(du, " 8.0K\t/mnt/sdcard/DCIM/Camera\r\n12K\t/mnt/sdcard/DCIM\r\n");
    // Turning busybox off in state_/flags makes busybox commands fail as on a tablet without it.
    std::ofstream(state_ + "/flags") << "busybox=0\n";
    EXPECT_EQ(Shell({"busybox", "realpath", "/sdcard"}), " /system/bin/sh: busybox: not found\r\n");
}

TEST_F(SimulatorTest, ShellWordsAreParsedOnTheTabletLikeSh) {
    // adb joins the words with blanks: a name with a blank needs the tablet's quoting.
    EXPECT_NE(Shell({"ls", "-l", "/mnt/sdcard/my files"}).find("/mnt/sdcard/my: No such file"),
              std::string::npos);
    // Single quotes keep the blank inside the name, so the folder is found and its file is listed.
    EXPECT_NE(Shell({"ls", "-l", "'/mnt/sdcard/my files'"}).find(" my file.txt\r\n"),
              std::string::npos);
    // Command substitution runs on the tablet unless single-quoted.
    Shell({"ls", "\"/mnt/sdcard/$(touch /mnt/sdcard/pwned)\""});
    // The substituted command changed the simulated tree and was recorded in shell.log as its own
    // call.
    EXPECT_TRUE(fs::exists(Root("/mnt/sdcard/pwned")));
    EXPECT_NE(ReadState("shell.log").find("[\"touch\", \"/mnt/sdcard/pwned\"]"), std::string::npos);
    // The file is removed so the single-quoted case below starts from an empty slate.
    fs::remove(Root("/mnt/sdcard/pwned"));
    // Inside single quotes neither $(...) nor backticks run, so no file may appear.
    Shell({"ls", "'/mnt/sdcard/$(touch /mnt/sdcard/pwned)`touch /mnt/sdcard/pwned`'"});
    EXPECT_FALSE(fs::exists(Root("/mnt/sdcard/pwned")));
    // ';' separates two commands, double quotes keep both blanks of "b  c", and the backslash
    // makes $d literal text.
    EXPECT_EQ(Shell({"echo", "a;", "echo", "\"b  c\"", "\\$d"}), " a\r\nb  c $d\r\n");
}

TEST_F(SimulatorTest, QuotedNamesReachTheTabletUnchanged) {
    // The name packs quotes, command substitutions, a separator, a backslash, Chinese text and
    // bytes that are not UTF-8 into one word.
    const std::string nasty =
        "/mnt/sdcard/it's $(reboot bootloader); `reboot` \"x\" \\ 照片 " + kGbkName;
    // TabletShellQuote wraps the text in single quotes and writes an embedded quote as '\''
    // (close, escaped quote, reopen).
    EXPECT_EQ(TabletShellQuote("it's"), "'it'\\''s'");
    std::ofstream(Root(nasty)) << "x";
    const std::string listing = Shell({"ls", "-l", TabletShellQuote(nasty)});
    EXPECT_NE(listing.find(" " + nasty + "\r\n"), std::string::npos) << listing;
    // A successful rm prints nothing but the leading blank.
    EXPECT_EQ(Shell({"rm", TabletShellQuote(nasty)}), " ");
    EXPECT_FALSE(fs::exists(Root(nasty)));
    // Neither reboot inside the name ran: the mode is still normal and shell.log holds no reboot
    // call.
    EXPECT_EQ(Mode(), "normal");
    EXPECT_EQ(ReadState("shell.log").find("[\"reboot\""), std::string::npos);
}

TEST_F(SimulatorTest, FileOperationsChangeTheTabletAndReportLikeTheRealTools) {
    EXPECT_EQ(
        Shell({"mv", "\"/mnt/sdcard/Download/readme.txt\"", "\"/mnt/sdcard/Download/读我.txt\""}),
        " ");
    EXPECT_TRUE(fs::exists(Root("/mnt/sdcard/Download/读我.txt")));
    EXPECT_EQ(Shell({"chmod", "600", "\"/mnt/sdcard/Download/读我.txt\""}), " ");
    // Masking with perms::all drops the type bits, so only the permission bits are compared with
    // 600.
    EXPECT_EQ(fs::status(Root("/mnt/sdcard/Download/读我.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Shell({"rm", "'/mnt/sdcard/" + kGbkName + "'"}), " ");
    EXPECT_FALSE(fs::exists(Root("/mnt/sdcard/" + kGbkName)));
    // As with the real rm, removing a folder needs -r.
    EXPECT_EQ(Shell({"rm", "\"/mnt/sdcard/DCIM\""}),
              " rm failed for /mnt/sdcard/DCIM, Is a directory\r\n");
    EXPECT_EQ(Shell({"rm", "-r", "\"/mnt/sdcard/DCIM\""}), " ");
    EXPECT_FALSE(fs::exists(Root("/mnt/sdcard/DCIM")));
    // /system stays read-only until adb remount, after which the same rm succeeds.
    EXPECT_EQ(Shell({"rm", "/system/build.prop"}),
              " rm failed for /system/build.prop, Read-only file system\r\n");
    EXPECT_EQ(RunCommandToEnd("adb remount"), " remount succeeded\r\n");
    EXPECT_EQ(Shell({"rm", "/system/build.prop"}), " ");
}

TEST_F(SimulatorTest, PushPullAndInstallKeepBytes) {
    const std::string local = dir_.Path() + "照片 " + kGbkName;
    // Binary mode and the explicit length keep the embedded NUL, so the file has 8 bytes.
    std::ofstream(local, std::ios::binary) << std::string("pic\0ture", 8);
    const std::string target = "/mnt/sdcard/" + std::string("照片 ") + kGbkName;
    EXPECT_NE(
        RunCommandToEnd(Command{"adb", "-s", kSerial, "push", local, target}).find("bytes in"),
        std::string::npos);
    EXPECT_EQ(fs::file_size(Root(target)), 8u);
    // A push to the tablet root hits a read-only file system, and a push of a missing local file
    // cannot stat it.
    EXPECT_NE(
        RunCommandToEnd(Command{"adb", "push", local, "/photo.jpg"}).find("Read-only file system"),
        std::string::npos);
    EXPECT_NE(
        RunCommandToEnd(Command{"adb", "push", local + "x", "/mnt/sdcard"}).find("cannot stat"),
        std::string::npos);

    const std::string back = dir_.Path() + "back";
    fs::create_directory(back);
    // Pulling a folder copies it recursively. A name with a blank is one argument and needs no
    // quoting here.
    RunCommandToEnd(
        Command{"adb", "-s", kSerial, "pull", "/mnt/sdcard/my files", back + "/my files"});
    EXPECT_TRUE(fs::exists(back + "/my files/my file.txt"));
    RunCommandToEnd(Command{"adb", "pull", target, back + "/copy"});
    EXPECT_EQ(fs::file_size(back + "/copy"), 8u);
    // A missing tablet path is reported in the output text.
    EXPECT_NE(RunCommandToEnd(Command{"adb", "pull", "/mnt/nope", back}).find("does not exist"),
              std::string::npos);

    const std::string apk = dir_.Path() + "my app.apk";
    std::ofstream(apk, std::ios::binary) << "PK\x03\x04 package";
    // Installing copies the APK into /data/app and inserts "-1" before the extension.
    EXPECT_NE(RunCommand("adb install -r \"" + apk + "\"", true).find("Success\r\n"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(Root("/data/app/my app-1.apk")));
}

TEST_F(SimulatorTest, RebootBootloaderSwitchesToTheLoaderAndCallsAreLogged) {
    // A plain reboot leaves the mode at normal. Only the bootloader target switches to loader,
    // whether it is asked through the shell or through adb reboot.
    RunCommand(Command{"adb", "-s", kSerial, "reboot"}, true);
    EXPECT_EQ(Mode(), "normal");
    RunCommand(Command{"adb", "-s", kSerial, "shell", "reboot", "bootloader"}, true);
    EXPECT_EQ(Mode(), "loader");
    // Resetting to normal makes the switch by the second route visible.
    SetMode("normal");
    RunCommand(Command{"adb", "reboot", "bootloader"}, true);
    EXPECT_EQ(Mode(), "loader");
    RunCommand("adb kill-server", true);
    // adb.log records each call's arguments as a quoted list, one call per line.
    const std::string log = ReadState("adb.log");
    EXPECT_NE(log.find("[\"-s\", \"" + std::string(kSerial) +
                       "\", \"shell\", \"reboot\", \"bootloader\"]\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[\"kill-server\"]\n"), std::string::npos);
}

TEST_F(SimulatorTest, InteractiveShellListsTheInstalledPackages) {
    // Start opens an interactive adb shell to the device. The log check below shows it was started
    // as "-s SERIAL shell".
    TCommandLine shell;
    shell.Start(kSerial);
    std::vector<std::string> names;
    shell.ListApkFiles(names);
    std::sort(names.begin(), names.end());  // file-system order differs between machines
    EXPECT_EQ(names, (std::vector<std::string>{"com.example.reader-1.apk", "com.tovix.market-2.apk",
                                               "org.demo.game-1.apk"}));
    EXPECT_NE(ReadState("adb.log").find("[\"-s\", \"20120611RK29A0B1\", \"shell\"]\n"),
              std::string::npos);
}

// MatchDatedApkNames needs a date and time right before the name. MatchApkNames needs only a name
// ending in .apk, with the extension in any case.
TEST(ApkPatterns, DatedListingAndPlainNames) {
    const std::string dated =
        "-rw-r--r-- system   system     123456 2012-06-11 03:06 com.example.reader-1.apk\r\n"
        "-rw-r--r-- system   system       99 2012-06-11 03:06 my_app-1.apk\r\n";
    // A name with "_" right after the time does not match the dated pattern at all...
    EXPECT_EQ(TCommandLine::MatchDatedApkNames(dated),
              (std::vector<std::string>{"com.example.reader-1.apk"}));
    // ...and only its tail matches the plain one.
    EXPECT_EQ(TCommandLine::MatchApkNames("my_app-1.apk\r\n"),
              (std::vector<std::string>{"app-1.apk"}));
    // Lines without a date never match the dated pattern.
    EXPECT_TRUE(TCommandLine::MatchDatedApkNames("a.apk\r\nb.APK\r\n").empty());
    EXPECT_EQ(TCommandLine::MatchApkNames("a.apk\r\nB-2.APK\r\n"),
              (std::vector<std::string>{"a.apk", "B-2.APK"}));
}

// Counts the pauses instead of sleeping.
TEST(TCommandLineWithoutAdb, SendsIntoNothingAndReadsNothing) {
    testing::TempFolder dir;
    // With an empty program folder and an empty simulator folder there is no adb to start, so the
    // shell has no child to talk to.
    SetProgramFolderOverride(dir.Path());  // no simulator/adb there
    setenv("SLABKIT_SIMULATOR", dir.Path().c_str(), 1);
    // CountingSleeper adds up the requested pauses instead of waiting, so the test runs at once.
    testing::CountingSleeper sleeper;
    {
        TCommandLine shell(sleeper);
        shell.Start(kSerial);
        shell.SendLine("su");
        EXPECT_EQ(shell.ReadAvailable(), "");
        // ListApkFiles empties the list first, so the stale entry is gone even though nothing was
        // read.
        std::vector<std::string> names{"stale"};
        shell.ListApkFiles(names);
        EXPECT_TRUE(names.empty());
    }
    EXPECT_EQ(sleeper.totalMs, 1500);  // su, cd and the fallback ls
    // Both overrides are undone so later tests see the environment as before.
    unsetenv("SLABKIT_SIMULATOR");
    SetProgramFolderOverride("");
}

// What /proc tells of a child of this test: its state letter and, once it has ended
// (a zombie until its owner reaps it), its wait status.
struct ChildState {
    char state = 0;
    int waitStatus = -1;
};

// Returns nothing when the stat file is missing, has too few fields, or belongs to a process whose
// parent is not this test.
std::optional<ChildState> ReadChildState(pid_t pid) {
    const std::string stat = testing::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name sits in parentheses and may itself hold blanks or ')'. Counting fields from
    // the last ')' keeps them aligned.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(nameEnd + 1));
    const std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
    // fields[0] is the state (field 3 of the file), fields[1] the parent, fields[49]
    // the exit code (field 52).
    if (fields.size() < 50 || std::stoi(fields[1]) != ::getpid()) return std::nullopt;
    // The first character of the state field is the state letter. The exit-code field gives a wait
    // status that WIFEXITED can decode.
    return ChildState{fields[0][0], std::stoi(fields[49])};
}

// The running child of this test started as "... adb shell".
pid_t InteractiveShellChild() {
    // Scans every all-digit /proc entry for a child of this test whose command line ends in
    // "shell".
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (!ReadChildState(pid)) continue;
        // cmdline separates arguments with NULs and ends with one, so a last argument of "shell"
        // shows up as the six bytes "shell\0".
        const std::string cmdline = testing::ReadFile(entry.path() / "cmdline");
        if (cmdline.size() > 6 &&
            cmdline.compare(cmdline.size() - 6, 6, std::string("shell\0", 6)) == 0)
            return pid;
    }
    // -1 when no running child matches.
    return -1;
}

TEST_F(SimulatorTest, WritingToAnEndedShellDoesNotKillTheProgram) {
    TCommandLine shell;
    shell.Start(kSerial);
    // The child is looked up right after Start, while the shell is still running.
    const pid_t child = InteractiveShellChild();
    ASSERT_GT(child, 0);
    shell.SendLine("exit");
    // The shell ends of its own accord, with status 0; the command line reaps it only
    // when it is destroyed.
    std::optional<ChildState> ended;
    // Eventually retries until the child is a zombie ('Z'). Nothing reaps it, so its exit status
    // stays readable in /proc.
    ASSERT_TRUE(testing::Eventually([&] {
        ended = ReadChildState(child);
        return ended && ended->state == 'Z';
    }));
    EXPECT_TRUE(WIFEXITED(ended->waitStatus));
    EXPECT_EQ(WEXITSTATUS(ended->waitStatus), 0);
    // The writes now fail with a broken pipe; the test process lives on to compare.
    for (int i = 0; i < 3; ++i) shell.SendLine("echo still here");
    const std::string log = ReadState("adb.log");
    // The simulator logged the exit line it read from stdin, and none of the later writes reached
    // it.
    EXPECT_NE(log.find("[\"<stdin>\", \"exit\"]"), std::string::npos) << log;
    EXPECT_EQ(log.find("still here"), std::string::npos) << log;
}

}  // namespace
}  // namespace slabkit
