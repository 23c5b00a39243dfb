// The download manager page in the main window, on the offscreen platform: the window
// opens download.db and lists what it holds after a restart, downloads queued through
// the window run against a loopback server, and the rows' buttons pause, resume,
// delete and install.
#include "shell/gui/download_page.h"

#include <QTimer>

#include "controls/gui/skin_painter.h"
#include "download/local_file_name.h"
#include "download/test_server.h"
#include "shell/gui/ui_text.h"
#include "support/read_file.h"
#include "window_fixture.h"

namespace slabkit::testing {
namespace {

namespace fs = std::filesystem;

// Fixture for the download page. Every message box the window raises is recorded in `boxes` and
// answered with `answer`, so a test sets `answer` before the click that raises a box and reads the
// request afterwards.
class DownloadPageTest : public WindowTest {
  protected:
    // The answerer is installed before any test calls Open, so boxes raised while the window opens
    // (such as a store that cannot be opened) are recorded too.
    void SetUp() override {
        WindowTest::SetUp();
        DriversInstalled();
        SetMessageBoxAnswerer([this](const TMessageBoxRequest& request) {
            boxes.push_back(request);
            return answer;
        });
    }

    // Ends with a slash, so a task's relative local file such as "APK/2-2_b.apk" is appended
    // directly to give the path the window uses.
    std::string Work() const { return folder_.string() + "/docs/Tovix/"; }
    std::string Database() const { return folder_.string() + "/download.db"; }
    // Only valid after Open: `form` is empty until then and again after `form.reset()`.
    TDownloadManagePage& Page() { return *form->ManagePage; }

    // Stores a task as an earlier run left it; `file` (when given) is written under
    // the work folder at its local name.
    void StoreTask(int64_t id, const std::string& title, int category, const std::string& localFile,
                   int status, int64_t size = 0, int64_t start = 0, const char* file = nullptr) {
        // Writes to the same database file the window opens, so tasks stored before Open are what
        // the window loads at start-up.
        TFileDownLoadHelper store(Database());
        ASSERT_TRUE(store.AddTask(title, "", static_cast<uint8_t>(category), localFile,
                                  "http://127.0.0.1:9/" + title, id));
        // Size, start range and status are set after AddTask by id. For example, size 2000 with
        // start 500 is shown as "25.0%". In these tests status 0 is paused or new, 1 is running
        // and 2 is finished.
        store.SetFileSize(size, id);
        store.SetStartRange(start, id);
        store.SetDownLoadStatus(status, id);
        // Without `file`, a finished task has nothing on disk, and the page marks it FileMissing.
        if (file) {
            fs::create_directories(fs::path(Work() + localFile).parent_path());
            std::ofstream(Work() + localFile, std::ios::binary) << file;
        }
    }

    // One caption per side row, in row order, each with its count in brackets, e.g. "下载中(2)".
    std::vector<QString> SideCaptions() {
        std::vector<QString> captions;
        for (int row = 0; row < Page().SideModel().rowCount(); ++row)
            captions.push_back(Page().SideModel().Caption(row));
        return captions;
    }
    std::vector<std::string> ShownTitles() {
        std::vector<std::string> titles;
        // Only the rows of the currently selected side row, in the order the page lists them.
        for (const TTaskListData* record : Page().ShownRows())
            titles.push_back(record->Task->Title);
        return titles;
    }
    // `at` throws for a row that is not shown, so the test fails instead of reading past the end.
    TTaskListData& Shown(int row) { return *Page().ShownRows().at(static_cast<size_t>(row)); }

    // Clicks a side row with the mouse.
    void ClickSideRow(int row) {
        // Item views take mouse input on their viewport, so clicks go there, at the centre of the
        // row's visual rectangle.
        QWidget* viewport = Page().Manage_Side_ListView->viewport();
        const QRect r = Page().Manage_Side_ListView->visualRect(Page().SideModel().index(row));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, r.center());
    }
    // Moves the pointer onto a button of a task row and clicks it.
    enum class Button { Install, StartStop, Delete };
    QPoint ButtonCentre(int row, Button button) {
        // The rectangles come from the page's own row layout, the same ones hit-testing uses. The
        // centre is an integer average: Left 465 and Right 545 give x 505.
        const TTaskRowLayout layout = Page().RowLayout(row);
        const TRowRect& r = button == Button::Install     ? layout.Install
                            : button == Button::StartStop ? layout.StartStop
                                                          : layout.Delete;
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void Click(int row, Button button) {
        QWidget* viewport = Page().Manage_Main_ListView->viewport();
        const QPoint at = ButtonCentre(row, button);
        // The pointer is moved onto the button before the press, as a real pointer would be; hover
        // flags on the row are set by moves (see the hover test).
        QTest::mouseMove(viewport, at);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    }

    // What the next message box returns; tests change it before a click.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

// With no tasks the database file is still created. The first side row is selected, and only that
// row is ticked.
TEST_F(DownloadPageTest, WithoutTasksTheFourCategoriesCountZero) {
    TMainForm& w = Open();
    EXPECT_TRUE(fs::exists(Database()));
    ASSERT_TRUE(w.FDownLoadHelper && w.FDownLoadManager);
    EXPECT_EQ(SideCaptions(),
              (std::vector<QString>{U("下载中(0)"), U("固件(0)"), U("软件(0)"), U("游戏(0)")}));
    EXPECT_EQ(Page().SelectedSideRow(), 0);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(Page().SideModel().Ticked(row), row == 0);
    EXPECT_EQ(Page().TaskModel().rowCount(), 0);
    // Group button 3 shows page 40, the download manager.
    w.ClickGroupButton(3);
    EXPECT_EQ(VisiblePage(), 40);
    EXPECT_TRUE(Page().isVisible());
}

// "下载中" counts every unfinished task, whatever its category. Each other side row counts its
// finished tasks. The category 0 task is listed and counted under software, so 软件 shows 2.
TEST_F(DownloadPageTest, AfterARestartEachTaskIsUnderItsCategoryAndUnfinishedOnesArePaused) {
    StoreTask(1000001, "固件半程", 1, "ROM/1-1_a.zip.td", 0, 2000, 500);
    StoreTask(1000002, "固件完成", 1, "ROM/1-2_b.zip", 2, 3000, 0, "PK\3\4");
    StoreTask(2000003, "软件完成", 2, "APK/2-3_c.apk", 2, 1536, 0, "PK\3\4");
    StoreTask(3000004, "游戏新任务", 3, "APK/3-4_d.apk.td", 0);
    StoreTask(3000005, "游戏完成", 3, "APK/3-5_e.apk", 2, 1024, 0, "PK\3\4");
    StoreTask(6, "无类别完成", 0, "APK/0-6_f.bin", 2, 10, 0, "text");
    TMainForm& w = Open();
    w.ClickGroupButton(3);
    EXPECT_EQ(SideCaptions(),
              (std::vector<QString>{U("下载中(2)"), U("固件(1)"), U("软件(2)"), U("游戏(1)")}));
    // Side 0 comes last so that the checks after the loop read the two downloading rows.
    const struct {
        int side;
        std::vector<std::string> titles;
    } cases[] = {{1, {"固件完成"}},
                 {2, {"无类别完成", "软件完成"}},  // in the store's order (by ID)
                 {3, {"游戏完成"}},
                 {0, {"固件半程", "游戏新任务"}}};
    // Each click must move both the selection and the tick to the clicked row alone.
    for (const auto& c : cases) {
        ClickSideRow(c.side);
        EXPECT_EQ(Page().SelectedSideRow(), c.side);
        for (int row = 0; row < 4; ++row) EXPECT_EQ(Page().SideModel().Ticked(row), row == c.side);
        EXPECT_EQ(ShownTitles(), c.titles) << c.side;
    }
    // 500 of 2000 bytes gives 25.0%, and 2000 / 1024 = 1.953 gives "1.95K". A task of size 0 has
    // no percentage and an unknown size.
    EXPECT_EQ(TaskStatusText(Shown(0)), "暂停中");
    EXPECT_EQ(TaskPercentText(Shown(0)), "25.0%");
    EXPECT_EQ(TaskSizeText(Shown(0)), "大小: 1.95K");
    EXPECT_EQ(TaskStatusText(Shown(1)), "暂停中");
    EXPECT_EQ(TaskPercentText(Shown(1)), "");
    EXPECT_EQ(TaskSizeText(Shown(1)), "大小: 未知");
    // The rows' buttons as drawn: start for paused rows, nothing to install.
    ASSERT_TRUE(WaitFor([&] { return !Shown(0).StartStopRect.Empty(); }));
    EXPECT_TRUE(Shown(0).InstallRect.Empty());
}

// Rows are painted straight through the delegate into an image that starts black. Any pixel the
// delegate paints therefore differs from the background, and the white at x 602 shows the row
// background is painted.
TEST_F(DownloadPageTest, RowsDrawTheProgressBarAndTheInstallImageOfTheirCategory) {
    StoreTask(1000001, "固件", 1, "ROM/1-1_a.zip", 2, 3000, 0, "PK\3\4");
    StoreTask(2000002, "软件", 2, "APK/2-2_b.apk", 2, 3000, 0, "PK\3\4");
    StoreTask(3, "进行中", 3, "APK/3-3_c.apk.td", 0, 3000);
    Open();
    const TDownloadPageImages& images = Page().Images();
    const QRect item(0, 0, 685, 50);
    const auto paint = [&](TTaskListData& record) {
        QImage image(item.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        Page().TaskDelegate().PaintRow(painter, item, record);
        return image;
    };
    // The bar lies from x 450 to 601 and y 16 to 23; its fill starts at 451.
    TTaskListData& running = *Page().DisplayList().Find(3);
    // Row y 20 lies inside the bar's y 16 to 23.
    const int y = 20;
    running.Percent = 0;
    const QImage empty = paint(running);
    running.Percent = 100;
    const QImage full = paint(running);
    running.Percent = 50;
    const QImage half = paint(running);
    // The track colour is read from the 0% image and the fill colour from the 100% image, both at
    // the first fill column.
    const QRgb track = empty.pixel(451, y), fill = full.pixel(451, y);
    ASSERT_NE(track, fill);
    EXPECT_NE(full.pixel(450, y), fill);  // the left edge
    for (int x = 451; x <= 600; ++x) {
        EXPECT_EQ(full.pixel(x, y), fill) << x;
        EXPECT_EQ(empty.pixel(x, y), track) << x;
        // The fill spans x 451 to 600, 150 pixels. At 50% the first 75 are filled (451 to 525) and
        // the rest show the track.
        EXPECT_EQ(half.pixel(x, y), x <= 525 ? fill : track) << x;
    }
    EXPECT_NE(full.pixel(601, y), fill);  // the right edge
    EXPECT_EQ(full.pixel(602, y), qRgb(255, 255, 255));

    // A finished firmware draws the firmware install image, others the other one.
    const QRect install(465, 10, 80, 28);
    // The finished firmware task (category 1) must draw installFirmware; the finished software
    // task (category 2) must draw installOther.
    for (auto [id, image] : {std::pair{int64_t(1000001), &images.installFirmware},
                             std::pair{int64_t(2000002), &images.installOther}}) {
        QImage expected(item.size(), QImage::Format_ARGB32);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        // The expected image is frame 0 of the strip drawn into the install rectangle over white.
        DrawStripFrame(painter, *image, 0, install);
        painter.end();
        const QImage drawn = paint(*Page().DisplayList().Find(id));
        // Only the install rectangle is compared, so the rest of the row's drawing does not affect
        // this check.
        EXPECT_EQ(drawn.copy(install), expected.copy(install)) << id;
    }
}

// The loopback server serves a generated file of the given size and seed. Its rate setting keeps
// the transfer running long enough for the pause below to land midway.
TEST_F(DownloadPageTest, ADownloadQueuedInTheWindowPausesResumesWithARangeAndFinishes) {
    test::TestServer server;
    ASSERT_TRUE(server.Running());
    const int size = 600000;
    server.Set("game.apk", "size=" + std::to_string(size) + "&seed=3&rate=100000");
    TMainForm& w = Open();
    TQueuedDownload item;
    item.ID = CatalogTaskId(3, 57);
    item.Title = "小游戏";
    item.Category = 3;
    item.URL = server.Url("/data/game.apk");
    item.LocalFile = TaskLocalFileName(3, 57, item.URL);
    // Queueing adds the task, starts it, and switches to page 40 with the downloading row
    // selected.
    const TQueueResult queued = w.QueueDownloadTask(item);
    EXPECT_TRUE(queued.Added);
    EXPECT_EQ(queued.Error, "");
    EXPECT_EQ(VisiblePage(), 40);
    EXPECT_EQ(Page().SelectedSideRow(), 0);
    ASSERT_EQ(ShownTitles(), (std::vector<std::string>{"小游戏"}));
    TTaskListData& row = Shown(0);
    EXPECT_EQ(row.Task->DownLoadStatus, 1);
    EXPECT_EQ(SideCaptions()[0], U("下载中(1)"));

    // The row moves: speed with the time left, and the percentage.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.Speed > 1.0 && row.Percent > 0; }, 15000));
    EXPECT_NE(TaskStatusText(row).find("/S 剩余 "), std::string::npos) << TaskStatusText(row);
    // 600000 / 1024 = 585.9375, shown as "585.94K".
    EXPECT_EQ(TaskSizeText(row), "大小: 585.94K");

    // Pause with the row's button: the download stops where its file ends.
    Click(0, Button::StartStop);
    EXPECT_EQ(row.Task->DownLoadStatus, 0);
    EXPECT_FALSE(w.FDownLoadManager->IsRunning(item.ID));
    const std::string td = Work() + item.LocalFile + ".td";
    const auto paused = fs::file_size(td);
    EXPECT_GT(paused, 0u);
    EXPECT_LT(paused, static_cast<uintmax_t>(size));
    // After pending events run, the file size is unchanged, so nothing is written once the task is
    // paused.
    Drain();
    EXPECT_EQ(TaskStatusText(row), "暂停中");
    EXPECT_EQ(fs::file_size(td), paused);

    // Resume: the next request asks for the rest only.
    Click(0, Button::StartStop);
    EXPECT_EQ(row.Task->DownLoadStatus, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Page().ShownRows().empty(); }, 20000));
    EXPECT_NE(server.Log("game.apk").find("Range: bytes=" + std::to_string(paused) + "-"),
              std::string::npos);
    EXPECT_EQ(SideCaptions(),
              (std::vector<QString>{U("下载中(0)"), U("固件(0)"), U("软件(0)"), U("游戏(1)")}));
    // The finished file must equal the server's generated content for seed 3 byte for byte, and
    // the ".td" file must be gone.
    EXPECT_EQ(ReadFile(Work() + item.LocalFile), test::Content(0, size, 3));
    EXPECT_FALSE(fs::exists(td));

    // After a restart the finished task is listed under games, ready to install.
    form.reset();
    Open();
    ClickSideRow(3);
    ASSERT_EQ(ShownTitles(), (std::vector<std::string>{"小游戏"}));
    EXPECT_EQ(Shown(0).Task->DownLoadStatus, 2);
    EXPECT_EQ(Shown(0).Task->LocalFile, item.LocalFile);
    EXPECT_FALSE(Shown(0).FileMissing);

    // Queueing it again only starts it again: no new task, the same row.
    const TQueueResult again = form->QueueDownloadTask(item);
    EXPECT_FALSE(again.Added);
    EXPECT_EQ(Page().DisplayList().Size(), 1u);
    EXPECT_EQ(ShownTitles(), (std::vector<std::string>{"小游戏"}));
}

// The first delete is answered No: one box with these fields is raised and the row stays.
TEST_F(DownloadPageTest, DeletingAsksFirstAndLeavesTheFileOnDisk) {
    StoreTask(2000001, "半程", 2, "APK/2-1_a.apk.td", 0, 100, 40, "partial");
    StoreTask(2000002, "完成", 2, "APK/2-2_b.apk", 2, 100, 0, "PK\3\4");
    TMainForm& w = Open();
    w.ClickGroupButton(3);
    answer = QMessageBox::No;
    Click(0, Button::Delete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, U("你确定要删除该任务？"));
    EXPECT_EQ(boxes[0].caption, U("系统提示"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(boxes[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(ShownTitles(), (std::vector<std::string>{"半程"}));

    // Answered Yes, the partial task is deleted from the downloading row and the finished one from
    // the software row, which leaves both the display list and the store empty.
    answer = QMessageBox::Yes;
    for (const int side : {0, 2}) {
        ClickSideRow(side);
        Click(0, Button::Delete);
        EXPECT_TRUE(Page().ShownRows().empty()) << side;
    }
    EXPECT_EQ(SideCaptions(),
              (std::vector<QString>{U("下载中(0)"), U("固件(0)"), U("软件(0)"), U("游戏(0)")}));
    EXPECT_TRUE(Page().DisplayList().Empty());
    TFileDownLoadHelper store(Database());
    std::vector<TFileDownLoadData> left;
    store.LoadTasks(left);
    EXPECT_TRUE(left.empty());
    // Deleting a task leaves both its partial and its finished file untouched.
    EXPECT_EQ(ReadFile(Work() + "APK/2-1_a.apk.td"), "partial");
    EXPECT_EQ(ReadFile(Work() + "APK/2-2_b.apk"), "PK\3\4");
}

// The installer's commands are replaced: `run` records the last argument, the file path, and
// reports "Success\r\n" without touching a device.
TEST_F(DownloadPageTest, InstallGoesToTheFlashPageOrTheInstallerAndRefusesWhenItCannot) {
    StoreTask(1000001, "固件", 1, "ROM/1-1_fw.zip", 2, 4, 0, "PK\3\4");
    StoreTask(2000002, "应用", 2, "APK/2-2_app.apk", 2, 4, 0, "PK\3\4");
    StoreTask(2000003, "已删除", 2, "APK/2-3_gone.apk", 2, 4);
    StoreTask(4, "说明", 0, "APK/0-4_notes.bin", 2, 4, 0, "text");
    std::vector<std::string> installed;
    TMainFormServices services = Services();
    services.apkDialogs.serial = [] { return std::string("SER1"); };
    services.apkDialogs.run = [&](const Command& command, std::stop_token) {
        installed.push_back(command.args.back());
        return std::string("Success\r\n");
    };
    TMainForm& w = Open(services);
    QSignalSpy flashes(&w, &TMainForm::FlashStartRequested);
    w.ClickGroupButton(3);
    ClickSideRow(1);

    // With FFlashState 2 the install is refused as "flashing". With state 1 and no device it is
    // refused as "no device". Neither starts a flash.
    w.FlashPage->FFlashState = 2;
    DeviceConnected = true;
    Click(0, Button::Install);
    w.FlashPage->FFlashState = 1;
    DeviceConnected = false;
    Click(0, Button::Install);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, U("正在刷机中，请稍候！"));
    EXPECT_EQ(boxes[1].text, U("未找到任何设备，请重试！"));
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, U("错误"));
        EXPECT_EQ(box.icon, QMessageBox::Information);
    }
    EXPECT_EQ(flashes.count(), 0);

    // With a device and FFlashState 1, installing firmware emits FlashStartRequested with the full
    // path, stores it as FRomFile and shows the flash page.
    DeviceConnected = true;
    Click(0, Button::Install);
    ASSERT_EQ(flashes.count(), 1);
    EXPECT_EQ(flashes[0][0].toString().toStdString(), Work() + "ROM/1-1_fw.zip");
    EXPECT_EQ(w.FlashPage->FRomFile, Work() + "ROM/1-1_fw.zip");
    EXPECT_EQ(VisiblePage(), 20);
    // The flash started: its check reads the fixture's file, a ZIP cut short, and refuses
    // it before the tablet is touched, with the fixed text and then why.
    ASSERT_TRUE(WaitFor([&] { return w.FlashPage->FFlashState == 1 && boxes.size() == 3; }));
    EXPECT_TRUE(boxes[2].text.startsWith(U("解压失败，请检查\n\n原因：")))
        << boxes[2].text.toStdString();
    EXPECT_TRUE(boxes[2].text.contains("Truncated ZIP")) << boxes[2].text.toStdString();

    // A package opens the installer window, already working on the file.
    w.ClickGroupButton(3);
    ClickSideRow(2);
    // The software row also lists the category 0 task, and rows are ordered by ID: 4, 2000002,
    // 2000003.
    ASSERT_EQ(ShownTitles(), (std::vector<std::string>{"说明", "应用", "已删除"}));
    // Closes the installer window once it shows and has installed the file.
    std::string dialog;
    // Click blocks while the installer runs modally. This timer fires inside that modal loop every
    // 10 ms and closes the window only once `installed` shows the install ran.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || installed.empty()) return;
        closer.stop();
        dialog = modal->metaObject()->className();
        modal->close();
    });
    closer.start();
    // A fallback closes any modal window after 10 s, so a failing install cannot block the test.
    QTimer::singleShot(10000, &closer, [&] {  // never hang: close whatever is open
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    // Row 1 is "应用", the package with a file on disk.
    Click(1, Button::Install);
    closer.stop();
    EXPECT_EQ(dialog, "slabkit::TInstallForm2");
    EXPECT_EQ(installed, (std::vector<std::string>{Work() + "APK/2-2_app.apk"}));

    // A file that is gone is said to be gone; a file of no known kind is refused.
    boxes.clear();
    // Row 2 was stored finished without a file, so it is marked missing.
    EXPECT_TRUE(Shown(2).FileMissing);
    Click(2, Button::Install);
    // Row 0 is the ".bin" task, whose file kind the page does not recognise.
    Click(0, Button::Install);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, U("文件已删除，无法安装。请重新下载该文件。"));
    EXPECT_EQ(boxes[1].text, U("未知文件类型！"));
    EXPECT_EQ(installed.size(), 1u);
}

// Moves set Hot and the hover flag of the button under the pointer, clearing the others.
TEST_F(DownloadPageTest, ThePointerMarksTheButtonItIsOver) {
    StoreTask(1000001, "固件", 1, "ROM/1-1_fw.zip", 2, 4, 0, "PK\3\4");
    StoreTask(2, "进行中", 2, "APK/2-2_b.apk.td", 0, 4);
    TMainForm& w = Open();
    w.ClickGroupButton(3);
    QWidget* viewport = Page().Manage_Main_ListView->viewport();
    TTaskListData& running = Shown(0);
    QTest::mouseMove(viewport, ButtonCentre(0, Button::StartStop));
    EXPECT_TRUE(running.Hot && running.StartStopHover && !running.DeleteHover);
    QTest::mouseMove(viewport, ButtonCentre(0, Button::Delete));
    EXPECT_TRUE(!running.StartStopHover && running.DeleteHover);

    ClickSideRow(1);
    TTaskListData& done = Shown(0);
    QTest::mouseMove(viewport, ButtonCentre(0, Button::Install));
    // A press on the install button marks the row pressed; moving off it clears both the press and
    // the install hover.
    QTest::mousePress(viewport, Qt::LeftButton, {}, ButtonCentre(0, Button::Install));
    EXPECT_TRUE(done.InstallHover && done.RowPressed);
    QTest::mouseMove(viewport, ButtonCentre(0, Button::Delete));
    EXPECT_TRUE(!done.InstallHover && !done.RowPressed && done.DeleteHover);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, ButtonCentre(0, Button::Delete));
    // QTest cannot move the pointer out of the widget, so a Leave event is sent by hand; it must
    // clear every hover and press flag.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(done.Hot || done.InstallHover || done.DeleteHover || done.RowPressed);
}

// A second manager on the same store downloads the task from a slow server, standing for another
// program.
TEST_F(DownloadPageTest, ATaskAnotherProgramDownloadsIsShownAndNotStartedTwice) {
    test::TestServer server;
    ASSERT_TRUE(server.Running());
    server.Set("held.apk", "size=100000&slow=1");
    const int64_t id = CatalogTaskId(2, 8);
    const std::string localFile = TaskLocalFileName(2, 8, "held.apk");
    TFileDownLoadHelper store(Database());
    ASSERT_TRUE(
        store.AddTask("别处下载", "", 2, localFile + ".td", server.Url("/data/held.apk"), id));
    auto other = std::make_unique<TFileDownLoadManager>(store, Work(), InlineExecutor());
    other->StartTask(id);

    TMainForm& w = Open();
    w.ClickGroupButton(3);
    ASSERT_EQ(ShownTitles(), (std::vector<std::string>{"别处下载"}));
    // The window notices the other download and shows it as running elsewhere. A start click is
    // refused with a box, the status stays 0, and its own manager does not run the task.
    ASSERT_TRUE(WaitFor([&] { return Shown(0).RunningElsewhere; }));
    EXPECT_EQ(TaskStatusText(Shown(0)), "其他程序下载中");
    Click(0, Button::StartStop);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, U("该任务正在由其他程序下载，请等它结束后再试。"));
    EXPECT_EQ(Shown(0).Task->DownLoadStatus, 0);
    EXPECT_FALSE(w.FDownLoadManager->IsRunning(id));
    // Its progress follows the other program's file.
    ASSERT_TRUE(WaitFor([&] { return store.ReadTask(id)->FileSize == 100000; }));
    // Progress follows the other program's ".td" file: 50000 of 100000 bytes gives "50.0%".
    // RefreshVisibleRows reads the file at once instead of waiting for the next refresh.
    fs::resize_file(Work() + localFile + ".td", 50000);
    Page().RefreshVisibleRows();
    EXPECT_EQ(Shown(0).Task->FileSize, 100000);
    EXPECT_EQ(TaskPercentText(Shown(0)), "50.0%");

    // The other program finishes the task: the page takes it over as finished.
    std::ofstream(Work() + localFile, std::ios::binary) << "PK\3\4";
    store.SetLocalFile(localFile, id);
    store.SetDownLoadStatus(2, id);
    other.reset();
    Page().RefreshVisibleRows();
    EXPECT_TRUE(Page().ShownRows().empty());
    EXPECT_EQ(SideCaptions()[2], U("软件(1)"));
    ClickSideRow(2);
    EXPECT_EQ(Shown(0).Task->LocalFile, localFile);
    EXPECT_FALSE(Shown(0).FileMissing);
}

// Five downloading rows are painted once. An engine event for ID 3 must then repaint exactly one
// row without resetting the model; Shown(2) is ID 3 because rows are ordered by ID.
TEST_F(DownloadPageTest, AnEngineEventRepaintsOnlyItsRow) {
    for (int id = 1; id <= 5; ++id)
        StoreTask(id, "任务" + std::to_string(id), 2, "APK/" + std::to_string(id) + ".td", 0, 1000);
    TMainForm& w = Open();
    w.ClickGroupButton(3);
    TDownloadTaskDelegate& delegate = Page().TaskDelegate();
    ASSERT_TRUE(WaitFor([&] { return delegate.PaintedRows() >= 5; }));
    Drain();
    QSignalSpy resets(&Page().TaskModel(), &QAbstractItemModel::modelReset);
    const long before = delegate.PaintedRows();
    TFileDownLoadEvent event;
    event.ID = 3;
    event.Speed = 5000;
    event.Percent = 42;
    event.PercentText = "42.0";
    event.FileSize = 1000;
    event.Downloaded = 420;
    event.LocalFile = "APK/3.td";
    Page().HandleEvent(event);
    ASSERT_TRUE(WaitFor([&] { return delegate.PaintedRows() > before; }));
    Drain();
    EXPECT_EQ(delegate.PaintedRows() - before, 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(Shown(2).Percent, 42);
}

// "APK" is made a plain file, so no package folder can be created. A folder stands at the path the
// firmware's finished file would take.
TEST_F(DownloadPageTest, TasksThatCannotBeWrittenStayListedPausedWithTheReason) {
    test::TestServer server;
    ASSERT_TRUE(server.Running());
    server.Set("fw.zip", "size=5000&prefix=504b0304");
    // Where packages go is a file, and a folder stands where the firmware's name goes.
    fs::create_directories(Work() + "ROM/1-2_fw.zip");
    std::ofstream(Work() + "APK") << "not a folder";
    TMainForm& w = Open();
    TQueuedDownload app;
    app.ID = CatalogTaskId(2, 1);
    app.Title = "应用";
    app.Category = 2;
    app.URL = server.Url("/data/app.apk");
    app.LocalFile = TaskLocalFileName(2, 1, app.URL);
    // The package task is still added, but it stays paused, and the reason why it could not start
    // is both the queue error and the row's status text.
    const TQueueResult refused = w.QueueDownloadTask(app);
    EXPECT_TRUE(refused.Added);
    EXPECT_EQ(refused.Error.rfind("无法开始下载：", 0), 0u) << refused.Error;
    TTaskListData& appRow = *Page().DisplayList().Find(app.ID);
    EXPECT_EQ(appRow.Task->DownLoadStatus, 0);
    EXPECT_EQ(TaskStatusText(appRow), appRow.FailureText);
    EXPECT_FALSE(appRow.FailureText.empty());

    TQueuedDownload firmware = app;
    firmware.ID = CatalogTaskId(1, 2);
    firmware.Title = "固件";
    firmware.Category = 1;
    firmware.URL = server.Url("/data/fw.zip");
    firmware.LocalFile = TaskLocalFileName(1, 2, firmware.URL);
    // The firmware download itself runs into its ".td" file. It then returns to paused, its status
    // text names the blocked path, and all 5000 bytes are kept.
    EXPECT_EQ(w.QueueDownloadTask(firmware).Error, "");
    TTaskListData& firmwareRow = *Page().DisplayList().Find(firmware.ID);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firmwareRow.Task->DownLoadStatus == 0; }, 10000));
    EXPECT_NE(TaskStatusText(firmwareRow).find(Work() + "ROM/1-2_fw.zip: "), std::string::npos)
        << TaskStatusText(firmwareRow);
    EXPECT_EQ(ShownTitles(), (std::vector<std::string>{"应用", "固件"}));
    EXPECT_EQ(fs::file_size(Work() + firmware.LocalFile + ".td"), 5000u);  // the bytes are kept
}

TEST_F(DownloadPageTest, AStoreThatCannotBeOpenedIsReportedAndQueueingSaysWhy) {
    // A directory given as the database path cannot be opened as a store.
    fs::create_directories(folder_ / "not-a-database");
    TMainFormServices services = Services();
    services.downloadDatabase = (folder_ / "not-a-database").string();
    TMainForm& w = Open(services);
    // Opening reports the failure in exactly one box and leaves FDownLoadHelper null, while the
    // side row captions are still shown.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(U("无法打开下载任务数据库：")));
    EXPECT_EQ(w.FDownLoadHelper, nullptr);
    EXPECT_EQ(SideCaptions()[0], U("下载中(0)"));
    TQueuedDownload item;
    item.ID = 1000001;
    item.Title = "固件";
    item.Category = 1;
    item.LocalFile = "ROM/1-1_a.zip";
    item.URL = "http://127.0.0.1:9/a.zip";
    // Without a store nothing can be queued; the error carries the same text as the opening box,
    // and no row appears.
    const TQueueResult result = w.QueueDownloadTask(item);
    EXPECT_FALSE(result.Added);
    EXPECT_NE(result.Error.find("无法打开下载任务数据库："), std::string::npos);
    EXPECT_TRUE(Page().ShownRows().empty());
}

}  // namespace
}  // namespace slabkit::testing
