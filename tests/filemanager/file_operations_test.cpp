/*
 * Tests the operations run against the tablet: upload by push, export by pull, delete, chmod,
 * rename and open. It also tests the helpers behind the warnings, previews, the chmod panel and
 * the file menu. Each TEST_F gets a fresh temporary folder and a ScriptedAdb fake. A RecordingUi
 * records every message, failure, question and status, and answers every Ask with its answer
 * field. A CountingSleeper counts the waits. GoTo lists a folder through the model, then clears
 * the recorded commands so that expectations start at the operation itself.
 */
#include "filemanager/file_operations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "scripted_adb.h"
#include "support/counting_sleeper.h"
#include "support/eventually.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using testing::CountingSleeper;

// Keeps every UI call in its own vector so tests can compare texts and counts.
class RecordingUi : public FileOpsUi {
  public:
    std::vector<std::string> messages, failures, questions, statuses;
    // Every question is answered with this value; it is true unless a test sets it false.
    bool answer = true;
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowFailure(const std::string& text) override { failures.push_back(text); }
    bool Ask(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
};

// DisplayName comes from DecodeTabletName, so a non-UTF-8 name shows as "". Commands use RawName,
// which keeps the bytes.
TAndrFileInfo Entry(const char* type, const std::string& raw, int32_t size = 0) {
    TAndrFileInfo entry;
    entry.FileType = type;
    entry.RawName = raw;
    entry.DisplayName = DecodeTabletName(raw);
    entry.Permissions = "rwxr-xr-x";
    entry.Size = size;
    return entry;
}

class OperationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep separate runs and tests apart, and remove_all clears
        // anything a crashed run left behind.
        dir = fs::temp_directory_path() /
              ("slabkit_ops_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Puts the model into `path` (listing through the fake).
    void GoTo(TFileManagerModel& model, const std::string& path) {
        model.ActiveTreeNode(path);
        model.Poll();
        // Clears the listing commands run by Poll, so the expected lines hold only the operation's
        // own commands.
        fake.commands.clear();
    }

    fs::path dir;
    test::ScriptedAdb fake;
    RecordingUi ui;
    CountingSleeper sleeper;
};

// What adb of that era prints for a file it pushed or pulled.
constexpr char kRateLine[] = "1234 KB/s (5678 bytes in 0.004s)\r\n";

// A remount runs first, then one push per file into the current folder under its local file name.
// Paths are passed as separate arguments, unquoted. Each status shows a 0-based index of the
// total, there are two waits for two files, and a reload of the folder is requested at the end.
TEST_F(OperationsTest, UploadPushesIntoTheCurrentFolderAndRefreshes) {
    TFileManagerModel model(fake.Adb());
    GoTo(model, "/mnt/sdcard");
    fake.Answer({"push"}, kRateLine);
    ASSERT_TRUE(
        UploadAndrFiles(model, ui, {"/home/u/photo.jpg", "/home/u/a'b $(touch x).txt"}, sleeper));
    const std::vector<std::string> expected = {
        "adb|-s|0123456789ABCDEF|remount",
        "adb|-s|0123456789ABCDEF|push|/home/u/photo.jpg|/mnt/sdcard/photo.jpg",
        "adb|-s|0123456789ABCDEF|push|/home/u/a'b $(touch x).txt|/mnt/sdcard/a'b $(touch x).txt",
    };
    EXPECT_EQ(fake.Lines(), expected);
    EXPECT_EQ(ui.statuses, (std::vector<std::string>{"正在上传(0/2):photo.jpg",
                                                     "正在上传(1/2):a'b $(touch x).txt"}));
    EXPECT_EQ(sleeper.count, 2);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.failures.empty());
    EXPECT_TRUE(model.ReloadPending());
    EXPECT_EQ(model.RequestedPath(), "/mnt/sdcard");
}

TEST_F(OperationsTest, UploadIntoRootRetriesInvalidArgumentAndStopsOnReadOnly) {
    TFileManagerModel model(fake.Adb());
    GoTo(model, "/");
    fake.Answer({"/photo.jpg"}, "failed to copy 'photo.jpg' to '/photo.jpg': Invalid argument");
    fake.Answer({"/photo_.jpg"}, "failed to copy 'photo.jpg' to '/photo_.jpg': Invalid argument");
    fake.Answer({"/ro.txt"}, "failed to copy 'ro.txt' to '/ro.txt': Read-only file system");
    UploadAndrFiles(model, ui, {"/h/photo.jpg", "/h/ro.txt", "/h/never.txt"}, sleeper);
    const std::vector<std::string> expected = {
        "adb|-s|0123456789ABCDEF|remount",
        "adb|-s|0123456789ABCDEF|push|/h/photo.jpg|/photo.jpg",
        "adb|-s|0123456789ABCDEF|push|/h/photo.jpg|/photo_.jpg",
        "adb|-s|0123456789ABCDEF|push|/h/ro.txt|/ro.txt",
    };
    EXPECT_EQ(fake.Lines(), expected);
    ASSERT_EQ(ui.failures.size(), 2u);
    EXPECT_NE(ui.failures[0].find("photo_.jpg"), std::string::npos);
    EXPECT_NE(ui.failures[1].find("Read-only file system"), std::string::npos);
}

// A push adb refused (however it says so) is a failure, and names that start with "-"
// reach adb as paths.
TEST_F(OperationsTest, UploadReportsWhatAdbRefusedAndPassesDashNamesAsPaths) {
    // A current folder starting with "-" becomes "./-odd". A local name starting with "-" becomes
    // "./-notes.txt", while other names pass unchanged. Both adb's error text and output with no
    // rate line at all count as failures.
    TFileManagerModel model(fake.Adb());
    GoTo(model, "-odd");
    fake.Answer({"./-notes.txt"}, kRateLine);
    fake.Answer({"gone.txt"}, "adb: error: cannot stat 'gone.txt': No such file or directory\r\n");
    // Empty output is reported as a failure, just as an explicit error is.
    fake.Answer({"quiet.txt"}, "");
    UploadAndrFiles(model, ui, {"-notes.txt", "gone.txt", "quiet.txt"}, sleeper);
    const std::vector<std::string> expected = {
        "adb|-s|0123456789ABCDEF|remount",
        "adb|-s|0123456789ABCDEF|push|./-notes.txt|./-odd/-notes.txt",
        "adb|-s|0123456789ABCDEF|push|gone.txt|./-odd/gone.txt",
        "adb|-s|0123456789ABCDEF|push|quiet.txt|./-odd/quiet.txt",
    };
    EXPECT_EQ(fake.Lines(), expected);
    ASSERT_EQ(ui.failures.size(), 2u);
    EXPECT_NE(ui.failures[0].find("cannot stat 'gone.txt'"), std::string::npos);
    EXPECT_TRUE(ui.messages.empty());
}

// With no serial the upload returns false and shows the no-device message. An empty file list also
// returns false.
TEST_F(OperationsTest, UploadWithoutTabletAndWarnings) {
    TFileManagerModel model(fake.Adb());
    fake.serial = "";
    EXPECT_FALSE(UploadAndrFiles(model, ui, {"/h/a.txt"}, sleeper));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"设备未连接！"});
    EXPECT_FALSE(UploadAndrFiles(model, ui, {}, sleeper));

    // The warning appears when a file's own name has full-width characters. A folder in the path
    // with them ("/中文/a.txt") gives no warning.
    EXPECT_EQ(UploadWarning({"/h/a.txt", "/h/照片.jpg"}),
              "待文件（夹）名含有全角字符!\r可能无法上传，建议改成英文/拼音命名格式！");
    EXPECT_EQ(UploadWarning({"/中文/a.txt"}), "");

    fs::create_directories(dir / "folder");
    std::ofstream(dir / "one.txt") << "1";
    std::ofstream(dir / "two.txt") << "2";
    const std::vector<std::string> dropped = {(dir / "folder").string(), (dir / "one.txt").string(),
                                              (dir / "two.txt").string(), (dir / "gone").string()};
    // Only existing regular files are kept, in their given order; the folder and the missing path
    // are dropped.
    EXPECT_EQ(FilesToUpload(dropped),
              (std::vector<std::string>{(dir / "one.txt").string(), (dir / "two.txt").string()}));
}

// The destination "dir//bak//" is cleaned to "dir/bak". Each entry is pulled from the current
// folder by RawName to the same name there, and ".." is skipped, so four entries give three pulls.
// The statuses still count all four.
TEST_F(OperationsTest, ExportPullsIntoTheCleanedFolderOnly) {
    TFileManagerModel model(fake.Adb());
    GoTo(model, "/mnt/sdcard");
    const TAndrFileInfo dcim = Entry("d", "DCIM");
    const TAndrFileInfo odd = Entry("-", "a'b $(touch x).txt");
    const TAndrFileInfo gbk = Entry("-", "\xD5\xD5.jpg");
    const TAndrFileInfo parent = Entry("d", "..");
    // What the pulls leave behind, as adb would.
    const std::string bak = dir.string() + "/bak";
    fs::create_directories(bak + "/DCIM");
    std::ofstream(bak + "/a'b $(touch x).txt") << "odd";
    std::ofstream(bak + "/\xD5\xD5.jpg") << "gbk";
    fake.Answer({"pull"}, kRateLine);
    ASSERT_TRUE(ExportEntries(model, ui, {&dcim, &odd, &gbk, &parent}, dir.string() + "//bak//"));
    const std::vector<std::string> expected = {
        "adb|-s|0123456789ABCDEF|pull|/mnt/sdcard/DCIM|" + bak + "/DCIM",
        "adb|-s|0123456789ABCDEF|pull|/mnt/sdcard/a'b $(touch x).txt|" + bak +
            "/a'b $(touch x).txt",
        "adb|-s|0123456789ABCDEF|pull|/mnt/sdcard/\xD5\xD5.jpg|" + bak + "/\xD5\xD5.jpg",
    };
    EXPECT_EQ(fake.Lines(), expected);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"下载备份完成！\r" + bak});
    EXPECT_TRUE(ui.failures.empty());
    EXPECT_EQ(ui.statuses.front(), "正在下载(0/4)：DCIM");

    // It returns the folder when it exists, and "" otherwise.
    EXPECT_EQ(DownloadFolderToPreselect(dir.string()), dir.string());
    EXPECT_EQ(DownloadFolderToPreselect((dir / "gone").string()), "");
    // A root made only of slashes is kept as a single "/".
    EXPECT_EQ(CleanLocalFolder("/"), "/");
    EXPECT_EQ(CleanLocalFolder("//"), "/");
    // "." has no local name, like "..", which export skips.
    EXPECT_EQ(LocalNameFor(Entry("-", ".")), "");

    // Each row's caption is the full tablet path and its icon is FileIconIndex's, so the folder
    // gets 1.
    const ExportPreview preview = MakeExportPreview(model, {&dcim, &odd});
    EXPECT_EQ(preview.rows[0].caption, "/mnt/sdcard/DCIM");
    EXPECT_EQ(preview.rows[0].icon, 1);
    EXPECT_EQ(preview.countText, "下载任务数：2");
}

// An export that did not bring everything over is never reported as done: each entry
// that failed is named with adb's reason. A local folder that starts with "-" reaches
// adb as a path.
TEST_F(OperationsTest, ExportNamesWhatDidNotComeOver) {
    // The export runs with dir as the working folder, so "-out" is relative and reaches adb as
    // "./-out/...". gone.txt fails with adb's text. silent.txt gets a rate line but leaves no
    // local file, so it fails with a fixed text. One failure message names the folder, then each
    // failed path with its reason, joined by CR. No "done" message is shown.
    TFileManagerModel model(fake.Adb());
    GoTo(model, "/mnt/sdcard");
    const TAndrFileInfo here = Entry("-", "here.txt");
    const TAndrFileInfo gone = Entry("-", "gone.txt");
    const TAndrFileInfo silent = Entry("-", "silent.txt");
    fs::create_directories(dir / "-out");
    std::ofstream(dir / "-out" / "here.txt") << "here";
    fake.Answer({"/mnt/sdcard/here.txt"}, kRateLine);
    fake.Answer({"/mnt/sdcard/gone.txt"},
                "remote object '/mnt/sdcard/gone.txt' does not exist\r\n");
    fake.Answer({"/mnt/sdcard/silent.txt"}, kRateLine);  // said nothing wrong, saved nothing
    // The working folder is restored right after, before any check can stop the test.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    ExportEntries(model, ui, {&here, &gone, &silent}, "-out");
    fs::current_path(before);
    EXPECT_EQ(fake.Lines()[0], "adb|-s|0123456789ABCDEF|pull|/mnt/sdcard/here.txt|./-out/here.txt");
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(ui.failures.size(), 1u);
    EXPECT_EQ(ui.failures[0],
              "-out\r/mnt/sdcard/gone.txt: remote object '/mnt/sdcard/gone.txt' does not exist"
              "\r/mnt/sdcard/silent.txt: 没有得到文件");
}

// One question gives the item count when several items are selected. The remount runs only after a
// yes. Folders get `rm -r` and files get `rm`, each path quoted as one shell argument. rm's output
// is shown trimmed as a failure, yet the call still returns true.
TEST_F(OperationsTest, DeleteAsksThenRemovesWithQuotedPaths) {
    TFileManagerModel model(fake.Adb());
    GoTo(model, "/mnt/sdcard");
    const TAndrFileInfo folder = Entry("d", "my dir");
    const TAndrFileInfo file = Entry("-", "a'b $(touch x).txt");
    const TAndrFileInfo gbk = Entry("-", "\xD5\xD5.jpg");
    // The key holds the GBK name exactly as quoted, showing that the raw bytes reach rm.
    fake.Answer({"rm", "'/mnt/sdcard/\xD5\xD5.jpg'"}, "rm failed for x\r\n");
    ASSERT_TRUE(DeleteEntries(model, ui, {&folder, &file, &gbk}, sleeper));
    const std::vector<std::string> expected = {
        "adb|-s|0123456789ABCDEF|remount",
        "adb|-s|0123456789ABCDEF|shell|rm|-r|'/mnt/sdcard/my dir'",
        "adb|-s|0123456789ABCDEF|shell|rm|'/mnt/sdcard/a'\\''b $(touch x).txt'",
        "adb|-s|0123456789ABCDEF|shell|rm|'/mnt/sdcard/\xD5\xD5.jpg'",
    };
    EXPECT_EQ(fake.Lines(), expected);
    EXPECT_EQ(ui.questions, std::vector<std::string>{"你确定要删除选中的内容？\r共(3) 项"});
    EXPECT_EQ(ui.failures, std::vector<std::string>{"rm failed for x"});
    // One wait for the whole batch.
    EXPECT_EQ(sleeper.count, 1);

    // With a single item, the question names it instead of giving a count.
    EXPECT_EQ(DeleteQuestion({&file}), "你确定要删除选中的内容？\ra'b $(touch x).txt");
    ui.answer = false;
    fake.commands.clear();
    // A "no" answer returns false before any command, the remount included.
    EXPECT_FALSE(DeleteEntries(model, ui, {&file}, sleeper));
    EXPECT_TRUE(fake.commands.empty());
}

TEST_F(OperationsTest, ChmodPanelAndCommands) {
    TAndrFileInfo one = Entry("-", "busybox");
    one.Permissions = "rwxr-xr-x";
    // One entry gives its mode digits and nine checks in owner, group, other order of r, w, x.
    const ChmodPanelState state = FillChmodPanel({&one});
    EXPECT_EQ(state.mode, "755");
    EXPECT_EQ(state.checks,
              (PermissionChecks{true, true, true, true, false, true, true, false, true}));
    PermissionChecks checks = state.checks;
    // Clearing owner execute (checks[2]) turns 755 into 655.
    checks[2] = false;
    EXPECT_EQ(ModeFromChecks(checks), "655");
    // With more than one entry the mode is "000"; with none, every check is false.
    EXPECT_EQ(FillChmodPanel({&one, &one}).mode, "000");
    EXPECT_EQ(FillChmodPanel({}).checks, PermissionChecks{});

    TFileManagerModel model(fake.Adb());
    GoTo(model, "/system/bin");
    const TAndrFileInfo odd = Entry("-", "a'b $(touch x).txt");
    fake.Answer({"chmod"}, "chmod: Operation not permitted\r\n");
    // A remount runs first, then `chmod MODE path` per entry, quoted only where needed. Both runs
    // print the error, so both fail. Each failure is chmod's output, then CR, then the adb command
    // that was run.
    ASSERT_TRUE(ChmodEntries(model, ui, {&one, &odd}, "644"));
    const std::vector<std::string> expected = {
        "adb|-s|0123456789ABCDEF|remount",
        "adb|-s|0123456789ABCDEF|shell|chmod|644|/system/bin/busybox",
        "adb|-s|0123456789ABCDEF|shell|chmod|644|'/system/bin/a'\\''b $(touch x).txt'",
    };
    EXPECT_EQ(fake.Lines(), expected);
    ASSERT_EQ(ui.failures.size(), 2u);
    EXPECT_EQ(ui.failures[0].substr(0, ui.failures[0].find('\r')),
              "chmod: Operation not permitted");
    EXPECT_NE(ui.failures[0].find("\radb -s"), std::string::npos);
}

// A single `mv` within the current folder, with both names quoted as needed and no remount.
// Success shows nothing. With no serial it returns false and shows the no-device message.
TEST_F(OperationsTest, RenameMovesWithinTheFolder) {
    TFileManagerModel model(fake.Adb());
    GoTo(model, "/mnt/sdcard");
    const TAndrFileInfo odd = Entry("-", "a'b $(touch x).txt");
    ASSERT_TRUE(RenameEntry(model, ui, odd, "c d.txt"));
    EXPECT_EQ(fake.Lines(), std::vector<std::string>{
                                "adb|-s|0123456789ABCDEF|shell|mv|'/mnt/sdcard/a'\\''b $(touch "
                                "x).txt'|'/mnt/sdcard/c d.txt'"});
    EXPECT_TRUE(ui.messages.empty());
    fake.serial = "";
    EXPECT_FALSE(RenameEntry(model, ui, odd, "x"));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"设备未连接"});
}

// Export, delete and chmod each return false with the no-device message before asking anything.
TEST_F(OperationsTest, SelectionActionsNeedATablet) {
    TFileManagerModel model(fake.Adb());
    const TAndrFileInfo file = Entry("-", "a.txt");
    fake.serial = "";
    EXPECT_FALSE(ExportEntries(model, ui, {&file}, "/tmp"));
    EXPECT_FALSE(DeleteEntries(model, ui, {&file}, sleeper));
    EXPECT_FALSE(ChmodEntries(model, ui, {&file}, "777"));
    EXPECT_EQ(ui.messages, std::vector<std::string>(3, "设备未连接"));
    EXPECT_TRUE(ui.questions.empty());
}

// OpenAndrFile pulls RawName into openFolder and hands the local path to the opener. 10 MiB opens
// without a question. 40 MiB asks first, and "no" returns "" without opening.
TEST_F(OperationsTest, OpenFileFetchesAsksForLargeFilesAndReportsMissingCopies) {
    TFileManagerModel model(fake.Adb());
    GoTo(model, "/mnt/sdcard");
    const std::string openFolder = (dir / "open").string();
    std::vector<std::string> opened;
    FileOpener opener;
    opener.open = [&](const std::string& path) {
        opened.push_back(path);
        return OpenOutcome::Opened;
    };
    // The fake "pull" writes the local file the way adb would.
    TabletAdb adb = fake.Adb();
    // Taken by value and captured, so the wrapper calls the fake's own runToEnd and not itself.
    auto inner = adb.runToEnd;
    adb.runToEnd = [&, inner](const Command& command) {
        // A pull is "adb -s SERIAL pull SRC DST", so args[5] is the local target.
        if (command.args.size() == 6 && command.args[3] == "pull") {
            std::ofstream(command.args[5]) << "data";
        }
        return inner(command);
    };
    // This model pulls through the writing wrapper; `model` uses the plain fake, whose pull writes
    // nothing.
    TFileManagerModel fetching(adb);
    GoTo(fetching, "/mnt/sdcard");

    const TAndrFileInfo small = Entry("-", "notes.txt", 10 * 1024 * 1024);
    EXPECT_EQ(OpenAndrFile(fetching, ui, small, openFolder, opener), openFolder + "/notes.txt");
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(opened, std::vector<std::string>{openFolder + "/notes.txt"});
    EXPECT_EQ(fake.Lines().back(),
              "adb|-s|0123456789ABCDEF|pull|/mnt/sdcard/notes.txt|" + openFolder + "/notes.txt");

    const TAndrFileInfo large = Entry("-", "movie.mp4", 40 * 1024 * 1024);
    ui.answer = false;
    EXPECT_EQ(OpenAndrFile(fetching, ui, large, openFolder, opener), "");
    EXPECT_EQ(ui.questions,
              std::vector<std::string>{"该文件比较大，打开过程中可能出现假死，是否继续？"});

    // A fetch that fails does not open an older copy of the same name.
    EXPECT_EQ(OpenAndrFile(model, ui, small, openFolder, opener), openFolder + "/notes.txt");
    // The path is still returned, but a missing copy is reported and nothing is opened.
    EXPECT_EQ(ui.messages.back(), "Not Exists:" + openFolder + "/notes.txt");
    EXPECT_EQ(opened.size(), 1u);

    // NoAssociation hands the path to chooseProgram; Failed shows a message instead.
    opener.open = [](const std::string&) { return OpenOutcome::NoAssociation; };
    std::string chosen;
    opener.chooseProgram = [&](const std::string& path) { chosen = path; };
    OpenAndrFile(fetching, ui, small, openFolder, opener);
    EXPECT_EQ(chosen, openFolder + "/notes.txt");
    opener.open = [](const std::string&) { return OpenOutcome::Failed; };
    OpenAndrFile(fetching, ui, small, openFolder, opener);
    EXPECT_EQ(ui.messages.back(), "无法打开该文件！");
}

// The desktop opener tells whether a program could be started for the file at all.
TEST_F(OperationsTest, DesktopOpenerFailsWhenXdgOpenCannotStart) {
    // PATH is saved and then pointed at an empty folder, so xdg-open cannot be found and open
    // reports Failed.
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    fs::create_directories(dir / "bin");
    setenv("PATH", (dir / "bin").c_str(), 1);
    const std::string file = (dir / "photo.jpg").string();
    std::ofstream(file) << "x";
    EXPECT_EQ(FileOpener::Desktop().open(file), OpenOutcome::Failed);

    // A stand-in xdg-open that notes what it was asked to open.
    const fs::path script = dir / "bin" / "xdg-open";
    // The script writes the argument to a temporary file and then moves it, so the reader never
    // sees a half-written file.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (dir / "asked.tmp").string()
                          << "\"\n/bin/mv \"" << (dir / "asked.tmp").string() << "\" \""
                          << (dir / "asked").string() << "\"\n";
    // Gives the owner execute permission so the script can run.
    fs::permissions(script, fs::perms::owner_all);
    const OpenOutcome outcome = FileOpener::Desktop().open(file);
    // PATH is restored before the checks, so later tests run with the usual PATH.
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(outcome, OpenOutcome::Opened);
    // The program may still be running when open returns, so the test polls for the file.
    ASSERT_TRUE(testing::Eventually([&] { return fs::exists(dir / "asked"); }));
    std::ifstream asked(dir / "asked");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(asked), {}), file);
}

// With no selection every item is off; one file turns every item on; more than one entry turns
// rename off. While an operation runs, everything is off except open when the first selected entry
// is a folder.
TEST(FileMenu, ItemsFollowTheSelectionAndARunningOperation) {
    TAndrFileInfo folder, file;
    folder.FileType = "d";
    file.FileType = "-";
    const struct {
        Selection selection;
        bool running;
        bool open, rename, exportEntries, remove;
    } cases[] = {
        {{}, false, false, false, false, false},
        {{&file}, false, true, true, true, true},
        {{&file, &folder}, false, true, false, true, true},
        {{&file}, true, false, false, false, false},
        {{&folder, &file}, true, true, false, false, false},  // entering a folder is navigation
    };
    for (const auto& c : cases) {
        const FileMenuState state = FileMenuStateFor(c.selection, c.running);
        EXPECT_EQ(state.open, c.open) << c.selection.size() << c.running;
        EXPECT_EQ(state.rename, c.rename) << c.selection.size() << c.running;
        EXPECT_EQ(state.exportEntries, c.exportEntries) << c.selection.size() << c.running;
        EXPECT_EQ(state.remove, c.remove) << c.selection.size() << c.running;
    }
}

}  // namespace
}  // namespace slabkit
