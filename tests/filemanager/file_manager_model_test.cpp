/*
 * Tests TFileManagerModel. It builds the folder index from the root listing and serves navigation
 * requests either through Poll or through the two-step StartPolledListing/FinishListing pair. The
 * tests also cover what happens when no tablet answers and how an OperationGuard holds off
 * listings. Free functions sort the rows, pick icons and build the info text. ModelTest scripts a
 * root listing, du output, realpath and a storage card listing on the fake adb. ListingsRun counts
 * how many `ls -l -a` runs were recorded.
 */
#include "filemanager/file_manager_model.h"

#include <gtest/gtest.h>

#include <optional>

#include "scripted_adb.h"

namespace slabkit {
namespace {

// The root listing holds ".", "..", one plain file and the sdcard link along with real folders.
// The expected index leaves out "/proc".
const char* const kRootListing =
    "drwxr-xr-x root     root              2012-06-11 03:06 .\r\n"
    "drwxr-xr-x root     root              2012-06-11 03:06 ..\r\n"
    "drwxr-xr-x root     root              2012-06-11 03:06 cache\r\n"
    "drwxrwxr-x root     system            2012-06-11 03:06 mnt\r\n"
    "drwxr-xr-x root     root              2012-06-11 03:06 system\r\n"
    "dr-xr-xr-x root     root              2012-06-11 03:06 proc\r\n"
    "drwxrwx--x system   system            2012-06-11 03:06 data\r\n"
    "drwxr-xr-x root     root              2012-06-11 03:06 etc\r\n"
    "-rw-r--r-- root     root          118 2012-06-11 03:06 default.prop\r\n"
    "lrwxrwxrwx root     root              2012-06-11 03:06 sdcard -> /mnt/sdcard\r\n";

// Each test gets a fresh fake with the same scripted answers.
class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Answers are keyed by argument fragments, so each `ls` of a folder and each `du` gets its
        // own text.
        fake.Answer({"ls", "/"}, kRootListing);
        // du prints size, a TAB, then the path, with the folder itself as the last line.
        fake.Answer({"du", "/mnt"},
                    "4.0K\t/mnt/sdcard/DCIM\r\n8.0K\t/mnt/sdcard\r\n12.0K\t/mnt\r\n");
        fake.Answer({"du", "/system"}, "4.0K\t/system/app\r\n8.0K\t/system\r\n");
        // realpath resolves the sdcard link to /mnt/sdcard, which is where index loading leaves
        // the selection.
        fake.Answer({"realpath"}, "/mnt/sdcard\r\n");
        // Three folders and five files; FolderInfoText later shows exactly these counts.
        fake.Answer({"ls", "/mnt/sdcard"},
                    "drwxrwxr-x system   sdcard_rw          2012-06-11 03:06 DCIM\r\n"
                    "drwxrwxr-x system   sdcard_rw          2012-06-11 03:06 Music\r\n"
                    "drwxrwxr-x system   sdcard_rw          2012-06-11 03:06 alarms\r\n"
                    "-rwxrwxr-x system   sdcard_rw     1536 2012-06-11 03:06 b.txt\r\n"
                    "-rwxrwxr-x system   sdcard_rw        1 2012-06-11 03:06 A.apk\r\n"
                    "-rwxrwxr-x system   sdcard_rw        1 2012-06-11 03:06 c\r\n"
                    "-rwxrwxr-x system   sdcard_rw        1 2012-06-11 03:06 d.mp4\r\n"
                    "-rwxrwxr-x system   sdcard_rw        1 2012-06-11 03:06 e.jpg\r\n");
    }

    // Only lines containing "|ls|-l|-a|" are counted, so the `ls -l -d` runs of link resolution do
    // not raise the count.
    int ListingsRun() const {
        int count = 0;
        for (const std::string& line : fake.Lines()) {
            count += line.find("|ls|-l|-a|") != std::string::npos;
        }
        return count;
    }

    test::ScriptedAdb fake;
};

// IndexPaths is filled at construction. LoadIndex reports each path as 1-based i of n and then
// selects the resolved storage card.
TEST_F(ModelTest, IndexLoadingBuildsTheTreeAndGoesToTheStorageCard) {
    TFileManagerModel model(fake.Adb());
    EXPECT_EQ(model.IndexPaths(),
              (std::vector<std::string>{"/cache", "/etc", "/mnt", "/data", "/system"}));
    std::vector<std::string> progress;
    model.LoadIndex([&](int i, int n, const std::string& path) {
        progress.push_back(std::to_string(i) + "/" + std::to_string(n) + " " + path);
    });
    EXPECT_EQ(progress.front(), "1/5 /cache");
    EXPECT_EQ(progress.back(), "5/5 /system");
    ASSERT_NE(model.SelectedNode(), nullptr);
    EXPECT_EQ(model.SelectedNode()->Path(), "/mnt/sdcard");
    // LoadIndex only records the request; the card is listed at the next Poll.
    EXPECT_EQ(model.RequestedPath(), "/mnt/sdcard");

    // Poll lists the requested folder and reports Listed. The folder info text then carries the 3
    // folder and 5 file counts.
    EXPECT_EQ(model.Poll(), TFileManagerModel::OpenResult::Listed);
    EXPECT_EQ(model.CurrentPath(), "/mnt/sdcard");
    EXPECT_EQ(model.CurrentDirText(), "/mnt/sdcard");
    EXPECT_EQ(model.FolderInfoText(), "当前目录（文件夹：3    文件：5）");
    // Nothing new requested: the next ticks list nothing.
    EXPECT_EQ(model.Poll(), TFileManagerModel::OpenResult::NothingToDo);
    EXPECT_EQ(ListingsRun(), 3);  // the root twice (above and for the index), then the card
}

TEST_F(ModelTest, NavigationRequestsAndReloads) {
    TFileManagerModel model(fake.Adb());
    model.LoadIndex(nullptr);
    model.Poll();

    // Back up: /mnt is known to the tree, its node becomes selected.
    model.OpenAndrParentFolder();
    // Going up moves the selection to the /mnt node, because that path is in the tree.
    EXPECT_EQ(model.SelectedNode()->Path(), "/mnt");
    model.Poll();
    EXPECT_EQ(model.CurrentPath(), "/mnt");

    // A folder the tree does not know is requested directly; the selection stays.
    model.ActiveTreeNode("/proc");
    // The path is requested directly and the selected node is left as it was.
    EXPECT_EQ(model.RequestedPath(), "/proc");
    model.Poll();
    EXPECT_EQ(model.CurrentPath(), "/proc");
    EXPECT_EQ(model.SelectedNode()->Path(), "/mnt");
    // Both counts are zero for /proc.
    EXPECT_EQ(model.FolderInfoText(), "当前目录（文件夹：0    文件：0）");

    // Its parent is the root; the root node is not selected yet, so it is listed.
    model.OpenAndrParentFolder();
    EXPECT_EQ(model.SelectedNode(), model.Tree().Root());
    model.Poll();
    // The root is held as an empty CurrentPath but shown as "/".
    EXPECT_EQ(model.CurrentPath(), "");
    EXPECT_EQ(model.CurrentDirText(), "/");

    // Left at the root does nothing; refresh lists the same folder again.
    const int before = ListingsRun();
    model.LeftKeyPressed();
    EXPECT_EQ(model.Poll(), TFileManagerModel::OpenResult::NothingToDo);
    // A refresh re-lists the current folder; ListingsRun grows by exactly one.
    model.RefreshAndrFolder();
    EXPECT_EQ(model.Poll(), TFileManagerModel::OpenResult::Listed);
    EXPECT_EQ(ListingsRun(), before + 1);

    // Pressing on the selected node reloads it.
    model.TreeMousePressed();
    // Pressing on the selected node only marks a reload; the listing happens at Poll.
    EXPECT_TRUE(model.ReloadPending());
    EXPECT_EQ(model.Poll(), TFileManagerModel::OpenResult::Listed);
}

// NoDevice keeps RequestedPath so the folder can be tried again. While an OperationGuard lives,
// Poll returns Deferred. Once the guard is gone, the same request is listed.
TEST_F(ModelTest, NoDeviceKeepsTheRequestAndOperationsHoldThePoll) {
    TFileManagerModel model(fake.Adb());
    model.ActiveTreeNode("/mnt/sdcard");
    // An empty serial makes the fake report no tablet.
    fake.serial = "";
    EXPECT_EQ(model.Poll(), TFileManagerModel::OpenResult::NoDevice);
    EXPECT_EQ(model.RequestedPath(), "/mnt/sdcard");
    fake.serial = "0123456789ABCDEF";
    {
        // The guard holds polling only for this block; its destructor releases it.
        TFileManagerModel::OperationGuard guard(model);
        EXPECT_EQ(model.Poll(), TFileManagerModel::OpenResult::Deferred);
    }
    EXPECT_EQ(model.Poll(), TFileManagerModel::OpenResult::Listed);
    // All 8 lines of the card listing became entries.
    EXPECT_EQ(model.Entries().size(), 8u);
}

// The model asks for the serial more than once per poll. If the tablet answers first and is gone
// on the next query, Poll returns NoDevice. No listing is left under way, and both the request and
// the reload flag remain.
TEST_F(ModelTest, TabletGoneBetweenTheTwoSerialQueriesKeepsTheOldContent) {
    TFileManagerModel model(fake.Adb());
    model.ActiveTreeNode("/mnt/sdcard");
    ASSERT_EQ(model.Poll(), TFileManagerModel::OpenResult::Listed);
    int queries = 0;
    // A copy of the fake's adb, with only the serial query replaced.
    TabletAdb flaky = fake.Adb();
    // Returns "S1" on the first call and "" on every later one.
    flaky.getSerial = [&] { return ++queries == 1 ? std::string("S1") : std::string(); };
    TFileManagerModel other(flaky);
    other.ActiveTreeNode("/mnt/sdcard");
    EXPECT_EQ(other.Poll(), TFileManagerModel::OpenResult::NoDevice);
    EXPECT_FALSE(other.ListingUnderWay());
    EXPECT_EQ(other.RequestedPath(), "/mnt/sdcard");
    EXPECT_TRUE(other.ReloadPending());
}

// ChmodAllowed is true for "/system" and paths under "/system/" only. "/systemx" shares the prefix
// but is refused, as are the card and the root ("").
TEST_F(ModelTest, ChmodOnlyInsideSystem) {
    // A fake with nothing scripted; ChmodAllowed depends only on the current path.
    test::ScriptedAdb other;
    TFileManagerModel model(other.Adb());
    const std::pair<const char*, bool> cases[] = {{"/system/app", true},
                                                  {"/system", true},
                                                  {"/systemx", false},
                                                  {"/mnt/sdcard", false},
                                                  {"", false}};
    for (const auto& [path, allowed] : cases) {
        // Each path is requested and polled so that it becomes CurrentPath before the check.
        model.ActiveTreeNode(path);
        model.Poll();
        EXPECT_EQ(model.ChmodAllowed(), allowed) << path;
    }
}

// The window lists on another thread: the poll starts a listing, and everything asked
// for until it ends waits; the latest request is served next.
TEST_F(ModelTest, TwoStepListingServesTheLatestRequestAfterTheRunningOne) {
    using End = TFileManagerModel::ListingEnd;
    // Here the model never runs adb itself. StartPolledListing hands out the path to list, and the
    // caller reports the result through FinishListing.
    TFileManagerModel model(fake.Adb());
    model.ActiveTreeNode("/mnt/sdcard");
    // It returns the requested folder and marks a listing under way until FinishListing.
    ASSERT_EQ(model.StartPolledListing(), std::optional<std::string>("/mnt/sdcard"));
    EXPECT_TRUE(model.ListingUnderWay());

    // Two requests arrive while the card is being listed. Only the latest, /data, is kept; /system
    // is never handed out.
    model.ActiveTreeNode("/system");
    model.ActiveTreeNode("/data");
    EXPECT_EQ(model.StartPolledListing(), std::nullopt);  // still under way

    // These entries become the folder's content: one "d" and one "-" count as 1 folder and 1 file.
    TEntryList card(2);
    card[0].FileType = "d";
    card[1].FileType = "-";
    EXPECT_EQ(model.FinishListing("/mnt/sdcard", End::Listed, card),
              TFileManagerModel::OpenResult::Listed);
    EXPECT_EQ(model.CurrentPath(), "/mnt/sdcard");
    EXPECT_EQ(model.FolderInfoText(), "当前目录（文件夹：1    文件：1）");

    // The waiting request is handed out once the running listing has finished.
    EXPECT_EQ(model.StartPolledListing(), std::optional<std::string>("/data"));
    model.FinishListing("/data", End::Listed, {});
    EXPECT_EQ(model.StartPolledListing(), std::nullopt);  // nothing new
    EXPECT_TRUE(fake.commands.empty());                   // the model itself ran nothing

    // An operation holds the poll; the refresh it asks for runs afterwards.
    {
        // While the guard lives, the refresh is recorded but not handed out.
        TFileManagerModel::OperationGuard guard(model);
        model.RefreshAndrFolder();
        EXPECT_EQ(model.StartPolledListing(), std::nullopt);
    }
    // After the guard ends, the refresh hands out the folder already shown.
    EXPECT_EQ(model.StartPolledListing(), std::optional<std::string>("/data"));
    // That reload of the folder shown is a listing too: a request made meanwhile waits
    // for it, so the reload's result cannot replace the newer folder afterwards.
    EXPECT_TRUE(model.ListingUnderWay());
    model.ActiveTreeNode("/system");
    // /system waits behind the running reload of /data.
    EXPECT_EQ(model.StartPolledListing(), std::nullopt);
    model.FinishListing("/data", End::Listed, {});
    EXPECT_EQ(model.StartPolledListing(), std::optional<std::string>("/system"));
    model.FinishListing("/system", End::Listed, {});
    EXPECT_EQ(model.CurrentPath(), "/system");
    model.ActiveTreeNode("/data");
    EXPECT_EQ(model.StartPolledListing(), std::optional<std::string>("/data"));

    // No tablet: the old content stays and the folder is tried again at the next tick.
    EXPECT_EQ(model.FinishListing("/data", End::NoDevice, {}),
              TFileManagerModel::OpenResult::NoDevice);
    // NoDevice ends the running listing but keeps the request.
    EXPECT_FALSE(model.ListingUnderWay());
    // The same folder is offered again at the next start.
    EXPECT_EQ(model.StartPolledListing(), std::optional<std::string>("/data"));

    // adb could not be started: the listing is over and the folder shows empty.
    model.FinishListing("/data", End::StartFailed, {});
    EXPECT_FALSE(model.ListingUnderWay());
    EXPECT_TRUE(model.Entries().empty());
    // StartFailed drops the request, so nothing is offered again.
    EXPECT_EQ(model.StartPolledListing(), std::nullopt);
}

// In every column and direction, folders stay ahead of files, and the direction applies within
// each group.
TEST(FileRows, ColumnSortKeepsFoldersFirst) {
    struct Row {
        const char* type;
        const char* name;
        int32_t size;
        const char* date;
        const char* permissions;
    };
    // Two folders and three files with distinct dates and permissions; A.apk and c share size 20.
    const Row rows[] = {
        {"-", "b.txt", 300, "2012-06-11 03:06", "rw-r--r--"},
        {"d", "Zeta", 0, "2011-01-01 00:00", "rwxr-xr-x"},
        {"-", "A.apk", 20, "2013-02-02 10:00", "rwxrwxrwx"},
        {"d", "alpha", 0, "2014-03-03 12:00", "rwx------"},
        {"-", "c", 20, "2010-05-05 05:05", "r--r--r--"},
    };
    TEntryList entries;
    for (const Row& row : rows) {
        TAndrFileInfo entry;
        entry.FileType = row.type;
        entry.DisplayName = row.name;
        entry.Size = row.size;
        entry.DateTime = row.date;
        entry.Permissions = row.permissions;
        entries.push_back(entry);
    }
    // Name order ignores case ("alpha" before "Zeta", "A.apk" before "b.txt"). For Size, A.apk and
    // c keep their name order both ways: ascending gives A.apk, c, b.txt and descending gives
    // b.txt, A.apk, c. Dates have a fixed width, so text order matches time order: c (2010), b.txt
    // (2012), A.apk (2013).
    const struct {
        FileColumn column;
        bool descending;
        std::vector<std::string> order;
    } cases[] = {
        {FileColumn::Name, false, {"alpha", "Zeta", "A.apk", "b.txt", "c"}},
        {FileColumn::Name, true, {"Zeta", "alpha", "c", "b.txt", "A.apk"}},
        // Equal sizes keep the name order in both directions.
        {FileColumn::Size, false, {"alpha", "Zeta", "A.apk", "c", "b.txt"}},
        {FileColumn::Size, true, {"alpha", "Zeta", "b.txt", "A.apk", "c"}},
        {FileColumn::DateTime, false, {"Zeta", "alpha", "c", "b.txt", "A.apk"}},
        {FileColumn::Permissions, true, {"Zeta", "alpha", "A.apk", "b.txt", "c"}},
    };
    for (const auto& c : cases) {
        // SortForDisplay gives pointers in folder-first name order, and SortRows reorders those
        // pointers in place; entries itself is never moved.
        std::vector<const TAndrFileInfo*> sorted = SortForDisplay(entries);
        SortRows(sorted, c.column, c.descending);
        std::vector<std::string> order;
        for (const TAndrFileInfo* row : sorted) order.push_back(row->DisplayName);
        EXPECT_EQ(order, c.order) << int(c.column) << " " << c.descending;
    }
}

// The default order puts folders first, then names compared without regard to case.
TEST(FileRows, FoldersFirstThenNameIgnoringCase) {
    TEntryList entries(5);
    const char* names[] = {"b.txt", "Zeta", "A.apk", "alpha", "c"};
    const char* types[] = {"-", "d", "-", "d", "-"};
    for (int i = 0; i < 5; ++i) {
        entries[i].DisplayName = names[i];
        entries[i].FileType = types[i];
    }
    std::vector<std::string> order;
    for (const TAndrFileInfo* row : SortForDisplay(entries)) order.push_back(row->DisplayName);
    EXPECT_EQ(order, (std::vector<std::string>{"alpha", "Zeta", "A.apk", "b.txt", "c"}));
}

// The icon is chosen by an exact, case-sensitive extension: ".JPG" and the unknown ".zip" give 0,
// and a missing extension gives 4. Folders give 1 whatever their extension, and their size column
// is empty.
TEST(FileRows, IconByTypeAndExactExtension) {
    const std::pair<const char*, int> cases[] = {
        {".apk", 2}, {".png", 5}, {".jpg", 5},  {".gif", 5}, {".bmp", 5},
        {".JPG", 0}, {".txt", 8}, {".mp3", 6},  {".mp4", 6}, {".rmvb", 7},
        {".xml", 9}, {".htm", 9}, {".html", 9}, {"", 4},     {".zip", 0}};
    for (const auto& [ext, icon] : cases) {
        TAndrFileInfo file;
        file.FileType = "-";
        file.Extension = ext;
        EXPECT_EQ(FileIconIndex(file), icon) << ext;
    }
    TAndrFileInfo folder;
    folder.FileType = "d";
    EXPECT_EQ(FileIconIndex(folder), 1);
    EXPECT_EQ(SizeColumnText(folder), "");
}

// path is DisplayName. info joins the date and the permissions as octal digits ("rwxr-xr-x" gives
// 755). For files only, it adds the size text SizeColumnText gives.
TEST(FileRows, DetailsLineForFileAndFolder) {
    TAndrFileInfo file;
    file.FileType = "-";
    file.Permissions = "rwxr-xr-x";
    file.DateTime = "2012-06-11 03:06";
    file.Size = 1536;
    file.DisplayName = "b.txt";
    const FileInfoTexts texts = ViewFileInfo(file);
    EXPECT_EQ(texts.path, "b.txt");
    EXPECT_EQ(texts.info,
              "修改日期：2012-06-11 03:06    权限：755   大小：" + SizeColumnText(file));

    // A copy that differs only in type, so only the size part can change.
    TAndrFileInfo folder = file;
    folder.FileType = "d";
    EXPECT_EQ(ViewFileInfo(folder).info, "修改日期：2012-06-11 03:06    权限：755");
}

}  // namespace
}  // namespace slabkit
