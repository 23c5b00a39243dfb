// The file manager against the simulated tablet: real runner, real adb command lines,
// the fake adb answering from a demo state folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/adb_lib.h"
#include "filemanager/file_operations.h"
#include "foundation/UGlobal.h"
#include "foundation/command_runner.h"
#include "support/counting_sleeper.h"
#include "support/demo_tablet.h"
#include "support/read_file.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;

// The quote, the space and $(...) make any quoting slip in a tablet command run touch x, which
// ExpectNoInjection then detects.
const char* const kOddName = "a'b $(touch x).txt";

// Records every message text, answers yes to every question and drops status text, so operations
// run unattended and their messages can be counted.
class RecordingUi : public FileOpsUi {
  public:
    std::vector<std::string> messages;
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool Ask(const std::string&) override { return true; }
    void SetStatus(const std::string&) override {}
};

using testing::ReadFile;

class SimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(base / "pc");
        // The demo tablet state must already hold the root folder that mirrors the tablet's file
        // system.
        ASSERT_TRUE(fs::is_directory(state / "root"));
    }

    // Maps an absolute tablet path onto the state's root folder by dropping its first character,
    // so the path must start with "/".
    fs::path Tablet(const std::string& path) const { return state / "root" / path.substr(1); }

    // Nothing but the program's own commands ran on the tablet's shell.
    void ExpectNoInjection() const {
        const std::string log = ReadFile(state / "shell.log");
        // If a name had run as shell code, the shell log would hold a touch command and a file
        // named x would appear in / or on the storage card.
        EXPECT_EQ(log.find("[\"touch\""), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(Tablet("/x")));
        EXPECT_FALSE(fs::exists(Tablet("/mnt/sdcard/x")));
    }

    // Looks entries up by RawName, the bytes stored on the tablet, because DisplayName can be
    // empty for names that do not decode.
    const TAndrFileInfo* Find(const TFileManagerModel& model, const std::string& raw) const {
        for (const TAndrFileInfo& entry : model.Entries()) {
            if (entry.RawName == raw) return &entry;
        }
        return nullptr;
    }

    // Only NoDevice fails the test here; any other result is accepted as a completed reload.
    void Reload(TFileManagerModel& model) {
        ASSERT_NE(model.Poll(), TFileManagerModel::OpenResult::NoDevice);
    }

    // The tablet is declared first because state and base are initialised from it, and members are
    // initialised in declaration order.
    testing::DemoTablet tablet;
    const fs::path state = tablet.State();
    const fs::path base = state.parent_path();
    RecordingUi ui;
    testing::CountingSleeper sleeper;
};

// The serial as the tablet tells it, waiting for adb's answer: the device query's
// 500 ms limit is for the window, and a loaded test machine must not turn it into a
// missing tablet half-way through an operation.
std::string SimulatorSerial() {
    // The trimmed reply counts as a serial only if it is non-empty, is made only of ASCII letters
    // and digits, and is not "unknown"; otherwise the result is empty.
    const std::string serial = Trim(RunCommandToEnd(Command{"adb", "get-serialno"}));
    const bool plain =
        !serial.empty() &&
        serial.find_first_not_of(
            "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == std::string::npos;
    return plain && serial != "unknown" ? serial : std::string();
}

// Real adb commands, with the serial coming from SimulatorSerial rather than from the window's
// device query.
TabletAdb RealAdb() { return TabletAdb::Real(SimulatorSerial); }

TEST_F(SimulatorTest, IndexLoadingOpensTheStorageCard) {
    TFileManagerModel model(RealAdb());
    model.LoadIndex(nullptr);
    // After LoadIndex the storage card is selected, and the tree reaches nested, non-ASCII and
    // system folders.
    ASSERT_NE(model.SelectedNode(), nullptr);
    EXPECT_EQ(model.SelectedNode()->Path(), "/mnt/sdcard");
    EXPECT_NE(model.Tree().FindPath("/mnt/sdcard/DCIM/Camera"), nullptr);
    EXPECT_NE(model.Tree().FindPath("/mnt/sdcard/音乐"), nullptr);
    EXPECT_NE(model.Tree().FindPath("/system/app"), nullptr);
    ASSERT_EQ(model.Poll(), TFileManagerModel::OpenResult::Listed);
    EXPECT_NE(Find(model, "my files"), nullptr);
    EXPECT_NE(Find(model, "\xD5\xD5\xC6\xAC.jpg"), nullptr);
    // The entry whose raw name does not decode keeps an empty DisplayName, so it can be found only
    // by RawName.
    EXPECT_EQ(Find(model, "\xD5\xD5\xC6\xAC.jpg")->DisplayName, "");
}

TEST_F(SimulatorTest, StorageCardLinkResolvesWithAndWithoutBusybox) {
    EXPECT_EQ(ResolveRemoteLink(RealAdb(), "/sdcard"), "/mnt/sdcard");
    // The flags file is rewritten without busybox, and the link must still resolve to the same
    // folder.
    std::ofstream(state / "flags") << "su=1\nremount=1\n";  // no busybox
    EXPECT_EQ(ResolveRemoteLink(RealAdb(), "/sdcard"), "/mnt/sdcard");
    EXPECT_EQ(ResolveRemoteLink(RealAdb(), "/mnt/sdcard"), "/mnt/sdcard");  // a real folder
}

TEST_F(SimulatorTest, AnAwkwardNameRoundTripsWithoutRunningAnything) {
    const fs::path local = base / "pc" / kOddName;
    std::ofstream(local) << "odd content";

    TFileManagerModel model(RealAdb());
    model.ActiveTreeNode("/mnt/sdcard");
    // The storage card is listed before any operation runs on it.
    Reload(model);

    ASSERT_TRUE(UploadAndrFiles(model, ui, {local.string()}, sleeper));
    EXPECT_EQ(ReadFile(Tablet("/mnt/sdcard/") / kOddName), "odd content");
    Reload(model);
    const TAndrFileInfo* uploaded = Find(model, kOddName);
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(uploaded->DisplayName, kOddName);

    // Backticks, $(...) and ";" add further shell forms to the target name.
    const std::string renamed = "c'd $(touch x) `touch x`; e.txt";
    ASSERT_TRUE(RenameEntry(model, ui, *uploaded, renamed));
    EXPECT_FALSE(fs::exists(Tablet("/mnt/sdcard/") / kOddName));
    EXPECT_TRUE(fs::exists(Tablet("/mnt/sdcard/") / renamed));
    Reload(model);
    const TAndrFileInfo* moved = Find(model, renamed);
    ASSERT_NE(moved, nullptr);

    // Mode 600 must leave only owner read and write on the tablet file, and the next listing must
    // show rw-------.
    ASSERT_TRUE(ChmodEntries(model, ui, {moved}, "600"));
    EXPECT_EQ(fs::status(Tablet("/mnt/sdcard/") / renamed).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    Reload(model);
    moved = Find(model, renamed);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Permissions, "rw-------");

    const fs::path exportFolder = base / "pc" / "export";
    fs::create_directories(exportFolder);
    // Here the export folder has a trailing slash; the next test passes one without it.
    ASSERT_TRUE(ExportEntries(model, ui, {moved}, exportFolder.string() + "/"));
    EXPECT_EQ(ReadFile(exportFolder / renamed), "odd content");

    ASSERT_TRUE(DeleteEntries(model, ui, {moved}, sleeper));
    EXPECT_FALSE(fs::exists(Tablet("/mnt/sdcard/") / renamed));
    Reload(model);
    EXPECT_EQ(Find(model, renamed), nullptr);

    ExpectNoInjection();
    // Exactly one message is expected for the whole run, and it must start with the export
    // completion text, checked with rfind(..., 0) as a prefix test.
    EXPECT_TRUE(ui.messages.size() == 1 && ui.messages[0].rfind("下载备份完成！", 0) == 0)
        << ui.messages.size();
}

TEST_F(SimulatorTest, FoldersAndUndecodableNamesAreReachedByTheirRawNames) {
    TFileManagerModel model(RealAdb());
    model.ActiveTreeNode("/mnt/sdcard");
    Reload(model);
    const TAndrFileInfo* gbk = Find(model, "\xD5\xD5\xC6\xAC.jpg");
    const TAndrFileInfo* folder = Find(model, "my files");
    ASSERT_NE(gbk, nullptr);
    ASSERT_NE(folder, nullptr);

    const fs::path exportFolder = base / "pc" / "out";
    fs::create_directories(exportFolder);
    // Exporting a folder copies its contents, so "my files/my file.txt" arrives under the export
    // folder.
    ASSERT_TRUE(ExportEntries(model, ui, {gbk, folder}, exportFolder.string()));
    EXPECT_EQ(ReadFile(exportFolder / "\xD5\xD5\xC6\xAC.jpg"), "gbk\n");
    EXPECT_EQ(ReadFile(exportFolder / "my files" / "my file.txt"), "notes\n");

    const std::string openFolder = (base / "pc" / "open").string();
    std::string opened;
    FileOpener opener;
    // Records the path instead of launching anything and reports Opened, so the copied file can be
    // checked.
    opener.open = [&](const std::string& path) {
        opened = path;
        return OpenOutcome::Opened;
    };
    model.EnterFolder(*folder);
    Reload(model);
    ASSERT_EQ(model.CurrentPath(), "/mnt/sdcard/my files");
    const TAndrFileInfo* note = Find(model, "my file.txt");
    ASSERT_NE(note, nullptr);
    // OpenAndrFile copies the tablet file into the open folder and returns the local path it
    // passed to the opener.
    EXPECT_EQ(OpenAndrFile(model, ui, *note, openFolder, opener), openFolder + "/my file.txt");
    EXPECT_EQ(opened, openFolder + "/my file.txt");
    EXPECT_EQ(ReadFile(opened), "notes\n");

    model.OpenAndrParentFolder();
    // After going back up, the entries are looked up again rather than reusing the pointers from
    // before.
    Reload(model);
    gbk = Find(model, "\xD5\xD5\xC6\xAC.jpg");
    folder = Find(model, "my files");
    ASSERT_TRUE(gbk && folder);
    // Deletes a file and a non-empty folder in one call; across export, open and delete, only one
    // message may appear.
    ASSERT_TRUE(DeleteEntries(model, ui, {gbk, folder}, sleeper));
    EXPECT_FALSE(fs::exists(Tablet("/mnt/sdcard/\xD5\xD5\xC6\xAC.jpg")));
    EXPECT_FALSE(fs::exists(Tablet("/mnt/sdcard/my files")));
    EXPECT_TRUE(ui.messages.size() == 1) << (ui.messages.empty() ? "" : ui.messages.back());
}

TEST_F(SimulatorTest, UploadRetriesAnInvalidNameAndStopsOnReadOnly) {
    // With ascii_names_only set, the simulated tablet answers a non-ASCII name with Invalid
    // argument.
    std::ofstream(state / "flags", std::ios::app) << "ascii_names_only=1\n";
    const fs::path photo = base / "pc" / "照片.jpg";
    std::ofstream(photo) << "jpg";
    TFileManagerModel model(RealAdb());
    model.ActiveTreeNode("/mnt/sdcard");
    Reload(model);
    // One upload of the non-ASCII name must end in a single message that carries the tablet's
    // Invalid argument error.
    UploadAndrFiles(model, ui, {photo.string()}, sleeper);
    ASSERT_EQ(ui.messages.size(), 1u);  // "_" does not help a non-ASCII base name
    EXPECT_NE(ui.messages[0].find("Invalid argument"), std::string::npos);

    ui.messages.clear();
    const fs::path plain = base / "pc" / "plain.txt";
    std::ofstream(plain) << "p";
    // The listing moves to /proc, where writes get Read-only file system, and the same file is
    // queued twice.
    model.ActiveTreeNode("/proc");
    Reload(model);
    UploadAndrFiles(model, ui, {plain.string(), plain.string()}, sleeper);
    ASSERT_EQ(ui.messages.size(), 1u);  // the run ends at the first read-only answer
    EXPECT_NE(ui.messages[0].find("Read-only file system"), std::string::npos);
}

TEST_F(SimulatorTest, WithoutTabletNothingIsListed) {
    // Mode absent makes the simulated adb report no device, and Poll, link resolving and the
    // window's serial lookup must all see that.
    std::ofstream(state / "mode") << "absent\n";
    TFileManagerModel model(RealAdb());
    model.ActiveTreeNode("/mnt/sdcard");
    EXPECT_EQ(model.Poll(), TFileManagerModel::OpenResult::NoDevice);
    EXPECT_EQ(ResolveRemoteLink(model.Adb(), "/sdcard"), "");
    EXPECT_EQ(TADBLib().GetDeviceSerial(), "");  // the window's serial source agrees
}

}  // namespace
}  // namespace slabkit
