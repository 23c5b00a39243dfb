// The download page's display list without a window: where each task is listed and
// counted, the progress read back after a restart, the row texts, the row geometry,
// pointer tracking, engine events and the install routes.
#include "shell/core/download_list.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace slabkit {
namespace {

// Builds a task whose title and LocalFile come from the id. LocalFile uses a ".td" name under
// APK/, like the names of unfinished downloads in the store test below.
TFileDownLoadData Task(int64_t id, int category, int status, int64_t size = 0, int64_t start = 0) {
    TFileDownLoadData task;
    task.ID = id;
    task.Title = "task " + std::to_string(id);
    task.Category = category;
    task.DownLoadStatus = status;
    task.FileSize = size;
    task.StartRange = start;
    task.LocalFile = "APK/" + std::to_string(id) + ".td";
    return task;
}

// Collects the IDs of the shown rows in display order, so one case can compare a whole listing as
// a single vector.
std::vector<int64_t> Ids(const TCategoryRows& shown) {
    std::vector<int64_t> ids;
    for (const TTaskListData* record : shown.rows) ids.push_back(record->Task->ID);
    return ids;
}

// A task with status 0 or 1 is listed under category 0 whatever its own category is. A task with
// status 2 is listed under its own category 1 to 3, and category 0 or an unknown category goes to
// 2. Each shown row gets Row 0, 1, 2 and so on in order.
TEST(DownloadList, TasksAreListedAndCountedUnderOneCategoryEach) {
    TDownloadList list;
    list.Add(Task(1, 1, 0));  // unfinished firmware: downloading
    list.Add(Task(2, 1, 2));  // finished firmware
    list.Add(Task(3, 2, 1));  // running software: downloading
    list.Add(Task(4, 2, 2));
    list.Add(Task(5, 3, 2));
    list.Add(Task(6, 0, 2));  // finished without a category: under software, where its file is
    list.Add(Task(7, 9, 2));  // an unknown category likewise
    list.Add(Task(8, 3, 0));
    const struct {
        int category;
        std::vector<int64_t> ids;
    } cases[] = {{0, {1, 3, 8}}, {1, {2}}, {2, {4, 6, 7}}, {3, {5}}};
    for (const auto& c : cases) {
        const TCategoryRows shown = list.Category(c.category);
        EXPECT_EQ(Ids(shown), c.ids) << c.category;
        // counts always holds the totals of all four categories, whichever category is being
        // shown.
        EXPECT_EQ(shown.counts, (std::array<int, 4>{3, 1, 3, 1})) << c.category;
        for (size_t row = 0; row < shown.rows.size(); ++row)
            EXPECT_EQ(shown.rows[row]->Row, static_cast<int>(row));
    }
    // Rows of other categories are not shown.
    list.Category(1);
    EXPECT_EQ(list.Find(1)->Row, -1);
    EXPECT_EQ(list.Find(2)->Row, 0);

    list.Remove(4);
    EXPECT_EQ(list.Find(4), nullptr);
    // With task 4 removed, the software count drops from 3 to 2.
    EXPECT_EQ(list.Category(2).counts, (std::array<int, 4>{3, 1, 2, 1}));
    // A task queued again is not listed twice.
    list.Add(Task(1, 1, 1));
    // Eight tasks were added and one removed. The re-added id 1 is counted once, so the size stays
    // 7.
    EXPECT_EQ(list.Size(), 7u);
}

TEST(DownloadList, LoadReadsTheStoreAndComputesTheProgress) {
    testing::TempFolder folder;
    {
        TFileDownLoadHelper store(folder.Path() + "download.db");
        store.AddTask("半程", "", 1, "ROM/1-1_a.zip.td", "http://h/a.zip", 1000001);
        store.SetFileSize(2000, 1000001);
        // 1001 of 2000 bytes is 50.05 percent: Percent holds the whole part, 50, and PercentText
        // has one decimal, "50.0".
        store.SetStartRange(1001, 1000001);  // 50.05 %
        // This task gets no SetFileSize, so its size stays unknown. Its Percent stays 0 and its
        // texts stay empty even though 300 bytes are counted.
        store.AddTask("未知大小", "", 2, "APK/2-2_b.apk.td", "http://h/b.apk", 2000002);
        store.SetStartRange(300, 2000002);
        store.AddTask("完成", "", 3, "APK/3-3_c.apk", "http://h/c.apk", 3000003);
        store.SetFileSize(10, 3000003);
        store.SetDownLoadStatus(2, 3000003);
    }
    TFileDownLoadHelper store(folder.Path() + "download.db");
    TDownloadList list;
    // Task 99 is gone after Load, which shows that Load replaces the list's contents with the
    // store's tasks instead of adding to them.
    list.Add(Task(99, 1, 1));  // replaced by what the store holds
    list.Load(store);
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.Find(99), nullptr);
    const TTaskListData& half = *list.Find(1000001);
    EXPECT_EQ(half.Task->Title, "半程");
    EXPECT_EQ(half.Percent, 50);
    EXPECT_EQ(half.PercentText, "50.0");
    EXPECT_EQ(half.Downloaded, 1001u);
    EXPECT_EQ(half.Speed, 0);
    const TTaskListData& unknown = *list.Find(2000002);
    EXPECT_EQ(unknown.Percent, 0);
    EXPECT_EQ(unknown.PercentText, "");
    EXPECT_EQ(TaskPercentText(unknown), "");
    EXPECT_EQ(list.Find(3000003)->Task->DownLoadStatus, 2);
    // Every unfinished task reads back paused.
    EXPECT_EQ(TaskStatusText(half), "暂停中");
}

TEST(DownloadList, RowTexts) {
    // Builds a separate record for each call, with the given status, size, speed and downloaded
    // count.
    const auto record = [](int status, int64_t size, double speed, uint64_t downloaded = 0) {
        auto data = std::make_unique<TTaskListData>();
        data->Task = std::make_unique<TFileDownLoadData>(Task(1, 2, status, size));
        data->Speed = speed;
        data->Downloaded = downloaded;
        return data;
    };
    // A size of 0 reads as unknown. 1536 is shown as 1.50 with unit K, while exactly 1024 stays in
    // bytes, so K starts only above 1024.
    EXPECT_EQ(TaskSizeText(*record(0, 0, 0)), "大小: 未知");
    EXPECT_EQ(TaskSizeText(*record(0, 1536, 0)), "大小: 1.50K");
    EXPECT_EQ(TaskSizeText(*record(0, 1024, 0)), "大小: 1024字节");

    const struct {
        int status;
        int64_t size;
        double speed;
        uint64_t downloaded;
        const char* text;
    } cases[] = {
        {1, 0, 1.0, 0, "未知"},  // exactly 1.0 is no speed yet
        {1, 0, 0.0, 0, "未知"},
        {1, 0, 1.5, 0, "2字节/S"},  // halves go to even
        {1, 0, 2.5, 0, "2字节/S"},
        {1, 0, 1258291.2, 0, "1.20M/S"},  // size unknown: no time left
        {1, 44040192, 1258291.2, 0, "1.20M/S 剩余 00:35"},
        {1, 44040192, 1258291.2, 44040192, "1.20M/S"},  // nothing left
        {1, 10000000, 1000.0, 0, "1000字节/S 剩余 2:46:40"},
        {0, 10000, 5000.0, 0, "暂停中"},  // a paused task keeps its speed, unshown
    };
    // The worked numbers behind the cases: 1258291.2 is 1.2 times 1048576, shown as 1.20M/S.
    // 44040192 bytes at that speed take exactly 35 seconds, shown as 00:35. 10000000 bytes at 1000
    // per second take 10000 seconds, which is 2:46:40, so hours appear only when needed.
    for (const auto& c : cases)
        EXPECT_EQ(TaskStatusText(*record(c.status, c.size, c.speed, c.downloaded)), c.text)
            << c.speed;

    auto failed = record(0, 100, 0);
    // RunningElsewhere changes the status text of a task that is not running. A non-empty
    // FailureText takes precedence over it.
    failed->RunningElsewhere = true;
    EXPECT_EQ(TaskStatusText(*failed), "其他程序下载中");
    failed->FailureText = "磁盘空间不足";
    EXPECT_EQ(TaskStatusText(*failed), "磁盘空间不足");

    // 59 bytes at 1.5 per second is 39.33 seconds, shown as 00:40, so leftover seconds are rounded
    // up. Zero bytes left gives no text.
    EXPECT_EQ(TimeLeftText(59, 1.5), "剩余 00:40");
    EXPECT_EQ(TimeLeftText(3600, 1.0), "");                     // no speed
    EXPECT_EQ(TimeLeftText(100ull * 3600 * 1000, 1000.0), "");  // 100 hours and more
    EXPECT_EQ(TimeLeftText(0, 1000.0), "");
    // Category indexes 0 to 3 each map to a caption name, followed by the count in parentheses.
    EXPECT_EQ(CategoryCaption(0, 0), "下载中(0)");
    EXPECT_EQ(CategoryCaption(1, 12), "固件(12)");
    EXPECT_EQ(CategoryCaption(2, 3), "软件(3)");
    EXPECT_EQ(CategoryCaption(3, 0), "游戏(0)");
}

// Worked geometry for a 49-pixel row, whose bottom is one pixel above the item's. A finished row
// gets two 80 by 28 buttons, centred vertically at top 110: (49 - 28) / 2 is 10.5. Delete ends 20
// pixels from the right edge. A running row gets a 152-pixel progress bar and two 25 by 25 buttons
// at top 112: (49 - 25) / 2 is 12. The rectangles a row does not use stay empty.
TEST(DownloadList, RowGeometry) {
    TTaskRowImages images;
    images.InstallWidth = 80;
    images.InstallHeight = 28;
    images.FinishedDeleteHeight = 28;
    images.StartStopHeight = 25;
    images.DeleteHeight = 25;
    // The third row of a list 685 pixels wide.
    const TRowRect item{0, 100, 685, 150};
    const TTaskRowLayout done = LayoutTaskRow(item, true, images);
    EXPECT_EQ(done.Row, (TRowRect{0, 100, 685, 149}));
    EXPECT_EQ(done.Title, (TRowRect{30, 100, 445, 124}));
    EXPECT_EQ(done.Size, (TRowRect{30, 124, 465, 149}));
    EXPECT_EQ(done.Install, (TRowRect{465, 110, 545, 138}));
    EXPECT_EQ(done.Delete, (TRowRect{585, 110, 665, 138}));
    EXPECT_TRUE(done.StartStop.Empty());
    EXPECT_TRUE(done.Progress.Empty());

    const TTaskRowLayout running = LayoutTaskRow(item, false, images);
    EXPECT_EQ(running.Progress, (TRowRect{450, 116, 602, 124}));
    EXPECT_EQ(running.Progress.Width(), 152);
    EXPECT_EQ(running.Status, (TRowRect{450, 130, 602, 149}));
    EXPECT_EQ(running.StartStop, (TRowRect{615, 112, 640, 137}));
    EXPECT_EQ(running.Delete, (TRowRect{645, 112, 670, 137}));
    EXPECT_TRUE(running.Install.Empty());

    TTaskListData record;
    // SetHitAreas copies the layout's button rectangles into the record. A running row's install
    // area stays empty, so the pointer can never hit it.
    SetHitAreas(record, running);
    EXPECT_TRUE(record.InstallRect.Empty());
    EXPECT_EQ(record.StartStopRect, running.StartStop);
}

// Thirty rows, each 50 pixels high. Even rows are finished, with install and delete buttons; odd
// rows are running, with start/stop and delete buttons.
class DownloadPointer : public ::testing::Test {
  protected:
    void SetUp() override {
        TTaskRowImages images{80, 28, 28, 25, 25};
        for (int i = 0; i < 30; ++i) {
            auto& record = list.Add(Task(i, 1, i % 2 == 0 ? 2 : 0));
            SetHitAreas(record, LayoutTaskRow({0, i * 50, 685, i * 50 + 50}, i % 2 == 0, images));
        }
        // The tests rely on rows[i] being the i-th task added, matching row i's geometry.
        for (const auto& record : list.Records()) rows.push_back(record.get());
    }
    // The centre of a hit area.
    static std::pair<int, int> Centre(const TRowRect& r) {
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    // Puts the pointer at the centre of an area in the given row. The result is TrackPointer's,
    // which is false when nothing changed.
    bool Move(int row, const TRowRect& area) {
        auto [x, y] = Centre(area);
        return TrackPointer(rows, row, x, y);
    }
    TDownloadList list;
    std::vector<TTaskListData*> rows;
};

// ClickAction follows whichever hover flag is set. Moving onto another button clears RowPressed
// along with the old hover. A point in the row that misses every button keeps the row Hot but
// gives no action.
TEST_F(DownloadPointer, HoverFollowsTheButtonsAndActionsFollowTheHover) {
    TTaskListData& done = *rows[2];
    EXPECT_TRUE(Move(2, done.InstallRect));
    EXPECT_TRUE(done.Hot && done.InstallHover && !done.DeleteHover);
    EXPECT_EQ(ClickAction(done), TRowAction::Install);
    EXPECT_FALSE(Move(2, done.InstallRect));  // nothing changed, nothing repaints
    done.RowPressed = true;
    EXPECT_TRUE(Move(2, done.DeleteRect));
    EXPECT_TRUE(!done.InstallHover && done.DeleteHover && !done.RowPressed);
    EXPECT_EQ(ClickAction(done), TRowAction::Delete);
    EXPECT_TRUE(TrackPointer(rows, 2, 5, 125));  // on the title
    EXPECT_EQ(ClickAction(done), TRowAction::None);
    EXPECT_TRUE(done.Hot);

    TTaskListData& running = *rows[3];
    Move(3, running.StartStopRect);
    EXPECT_EQ(ClickAction(running), TRowAction::StartStop);
    EXPECT_FALSE(done.Hot);  // the row left behind
    Move(3, running.DeleteRect);
    EXPECT_EQ(ClickAction(running), TRowAction::Delete);
    EXPECT_FALSE(running.StartStopHover);
}

// Every mark is set on every row, then the pointer goes to row 15 at a point off every button.
// Rows 4 to 26, within eleven of row 15, lose all their marks. Row 15 keeps Hot but loses its
// button marks. Rows 0 to 3 and 27 to 29 are left untouched.
TEST_F(DownloadPointer, RowsUpToElevenAwayLoseTheirMarks) {
    for (TTaskListData* record : rows) {
        record->Hot = record->InstallHover = record->RowPressed = true;
        record->StartStopHover = record->DeleteHover = true;
    }
    TrackPointer(rows, 15, 5, 15 * 50 + 10);
    for (int row = 0; row < 30; ++row) {
        const TTaskListData& r = *rows[static_cast<size_t>(row)];
        const bool cleared = row != 15 && row >= 4 && row <= 26;
        EXPECT_EQ(r.Hot, !cleared) << row;
        EXPECT_EQ(r.InstallHover, !cleared && row != 15) << row;
        EXPECT_EQ(r.RowPressed, !cleared && row != 15) << row;
        EXPECT_EQ(r.DeleteHover, !cleared && row != 15) << row;
    }
    // ClearPointer clears the marks on every row, far ones included. It returns true only when
    // something was set, so a second call returns false. A row index past the end changes nothing.
    EXPECT_TRUE(ClearPointer(rows));
    for (const TTaskListData* r : rows) EXPECT_FALSE(r->Hot || r->InstallHover || r->DeleteHover);
    EXPECT_FALSE(ClearPointer(rows));
    EXPECT_FALSE(TrackPointer(rows, 30, 0, 0));  // no such row
}

TEST(DownloadList, EngineEventsUpdateTheRecord) {
    TDownloadList list;
    list.Add(Task(7, 2, 1));
    TFileDownLoadEvent event;
    event.ID = 7;
    event.Speed = 2048;
    event.Percent = 45;
    event.PercentText = "45.3";
    event.FileSize = 1000;
    event.Downloaded = 453;
    event.LocalFile = "APK/7.bin.td";
    event.LastFailure.Kind = TDownloadFailureKind::Transport;
    event.LastFailure.Text = "connection\x1b[31m reset";
    // ApplyEvent finds the record by ID and copies speed, percent, size and downloaded count. The
    // status stays 1 while the event is neither Failed nor Done.
    TTaskListData* record = list.ApplyEvent(event);
    ASSERT_EQ(record, list.Find(7));
    EXPECT_EQ(record->Task->DownLoadStatus, 1);
    EXPECT_EQ(record->Speed, 2048);
    EXPECT_EQ(record->Percent, 45);
    EXPECT_EQ(TaskPercentText(*record), "45.3%");
    EXPECT_EQ(record->Task->FileSize, 1000);
    EXPECT_EQ(record->Downloaded, 453u);
    // Only the escape byte is dropped; the printable characters after it stay.
    EXPECT_EQ(record->AttemptFailureText, "connection[31m reset");  // no escape reaches the screen

    event.Failed = true;
    event.LastFailure = {TDownloadFailureKind::LocalWrite, 0, 28, "磁盘空间不足"};
    // A failed event sets the status to 0 and makes the failure text the one shown.
    list.ApplyEvent(event);
    EXPECT_EQ(record->Task->DownLoadStatus, 0);
    EXPECT_EQ(TaskStatusText(*record), "磁盘空间不足");

    event.Failed = false;
    event.Done = true;
    event.LastFailure = {};
    event.LocalFile = "APK/7.bin.zip";
    // Done sets the status to 2, takes the event's final LocalFile and clears the failure text,
    // which moves the task into the software list.
    list.ApplyEvent(event);
    EXPECT_EQ(record->Task->DownLoadStatus, 2);
    EXPECT_EQ(record->Task->LocalFile, "APK/7.bin.zip");
    EXPECT_EQ(record->FailureText, "");
    EXPECT_EQ(list.Category(2).rows.size(), 1u);

    event.ID = 8;
    // An event for an ID not in the list changes nothing and returns null.
    EXPECT_EQ(list.ApplyEvent(event), nullptr);
}

TEST(DownloadList, InstallRoutes) {
    testing::TempFolder folder;
    folder.Write("image.bin", "RKFW and the rest");
    folder.Write("notes.bin", "plain text");
    const struct {
        int category;
        std::string name;
        TInstallRoute route;
    } cases[] = {
        {1, "notes.bin", TInstallRoute::Flash},     {2, "notes.bin", TInstallRoute::InstallApk},
        {3, "game.apk", TInstallRoute::InstallApk}, {0, "App.APK", TInstallRoute::InstallApk},
        {0, "firmware.zip", TInstallRoute::Flash},  {0, "update.img", TInstallRoute::Flash},
        {-1, "image.bin", TInstallRoute::Flash},  // by content
        {0, "notes.bin", TInstallRoute::Unknown},   {7, "notes.bin", TInstallRoute::Unknown},
    };
    // Category 1 always flashes, and categories 2 and 3 always install as an APK, whatever the
    // file name. Category 0 decides by extension, in any letter case. image.bin has no telling
    // extension, so it is judged by its content, which begins with "RKFW". Other files and unknown
    // categories give Unknown.
    for (const auto& c : cases)
        EXPECT_EQ(InstallRouteOf(c.category, folder.Path() + c.name), c.route) << c.name;
}

}  // namespace
}  // namespace slabkit
