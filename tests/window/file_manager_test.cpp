// The file manager window driven headless against a scripted tablet: layout, index and
// listings through the poll, navigation while a listing runs, the pop-up menu, files
// dropped from the desktop, in-place rename, the permission panel, the operations'
// panels, opening a file on the PC, and closing in the middle of a listing.
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "shell/gui/file_manager/file_manage_form.h"
#include "shell/gui/ui_text.h"
#include "tablet_script.h"
#include "window_fixture.h"

namespace slabkit::testing {
namespace {

const char* const kRoot =
    "drwxr-xr-x root     root              2012-06-11 03:06 cache\r\n"
    "drwxrwxr-x root     system            2012-06-11 03:06 mnt\r\n"
    "drwxr-xr-x root     root              2012-06-11 03:06 system\r\n"
    "drwxrwx--x system   system            2012-06-11 03:06 data\r\n"
    "lrwxrwxrwx root     root              2012-06-11 03:06 sdcard -> /mnt/sdcard\r\n";
const char* const kCard =
    "drwxrwxr-x system   sdcard_rw          2012-06-11 03:06 DCIM\r\n"
    "drwxrwxr-x system   sdcard_rw          2012-06-11 03:06 Music\r\n"
    "-rwxrwxr-x system   sdcard_rw     1536 2012-06-11 03:06 b.txt\r\n"
    "-rwxrwxr-x system   sdcard_rw 41943040 2012-06-10 03:06 movie.mp4\r\n"
    "-rw-r--r-- system   sdcard_rw        9 2012-06-12 03:06 A.apk\r\n";
const char* const kApps =
    "-rwxr-xr-x root     root           100 2012-06-11 03:06 Settings.apk\r\n"
    "-rw-r--r-- root     root           200 2012-06-11 03:06 Gallery.apk\r\n";

class FileManagerTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        script.Answer({"ls", "/"}, kRoot);
        script.Answer({"du", "/mnt"},
                      "4.0K\t/mnt/sdcard/DCIM\r\n8.0K\t/mnt/sdcard\r\n12.0K\t/mnt\r\n");
        script.Answer({"du", "/system"}, "4.0K\t/system/app\r\n8.0K\t/system\r\n");
        script.Answer({"realpath"}, "/mnt/sdcard\r\n");
        script.Answer({"ls", "/mnt/sdcard"}, kCard);
        script.Answer({"ls", "/system/app"}, kApps);
    }
    // Capture the work handle before the window is destroyed, release anything a test left held so
    // that command can finish, and only then wait, or WaitIdle would run out its five seconds on a
    // held command. This runs only when the test built its own window; the tools-tile test's
    // window belongs to the main window.
    void TearDown() override {
        if (manager) {
            const TTabletWork work = manager->Work();
            manager.reset();
            script.Release();
            EXPECT_TRUE(work.WaitIdle(std::chrono::seconds(5)));
        }
        QCoreApplication::processEvents();
        WindowTest::TearDown();
    }

    // Builds the window's services from the scripted adb, with every dialog, the opener and the
    // sleeper routed to fixture fields so each test can set answers beforehand and read back what
    // was asked.
    TFileManageServices ManagerServices() {
        TFileManageServices services;
        services.adb = script.Adb();
        // A pull leaves the local file where adb would.
        services.adb.runToEnd = [run = services.adb.runToEnd](const Command& command) {
            // A pull's arguments look like adb, -s, serial, pull, remote, local, so six of them
            // with the local path last; writing that file lets the opening and export paths find a
            // real file afterwards.
            if (command.args.size() == 6 && command.args[3] == "pull")
                std::ofstream(command.args[5]) << "fetched";
            return run(command);
        };
        services.sleeper = &sleeper;
        services.indexDelayMs = 0;
        // Files fetched for opening land under this folder; the opening test expects
        // folder_/open/b.txt to reach the opener.
        services.openFileFolder = (folder_ / "open").string();
        services.opener.open = [this](const std::string& path) {
            openedFiles.push_back(path);
            return openOutcome;
        };
        services.chooseUploadFiles = [this](QWidget*) { return chosenFiles; };
        services.chooseFolder = [this](QWidget*, const QString& title, const std::string& start,
                                       const std::string& root) {
            // Each folder dialog is recorded as title|start|root, so an empty start and root show
            // up as two bare separators.
            folderDialogs.push_back(title.toStdString() + "|" + start + "|" + root);
            return chosenFolder;
        };
        return services;
    }

    // Opens the window and waits for the index and the storage card's listing.
    TFileManageForm& OpenManager() {
        manager = std::make_unique<TFileManageForm>(ManagerServices());
        manager->show();
        manager->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(manager.get()));
        // The first listing is done only when the storage card is the current path and neither an
        // operation nor a listing is still running; the path alone can change before the rows are
        // in.
        EXPECT_TRUE(WaitFor([&] {
            return manager->Model().CurrentPath() == "/mnt/sdcard" &&
                   !manager->OperationRunning() && !manager->Model().ListingUnderWay();
        }));
        return *manager;
    }

    // Goes to `path` and waits until the list shows it.
    void GoTo(const std::string& path) {
        manager->ActiveTreeNode(path);
        ASSERT_TRUE(WaitFor([&] {
            return manager->Model().CurrentPath() == path && !manager->Model().ListingUnderWay();
        })) << path;
    }

    // Selects the rows showing these names (others unselected).
    void Select(std::initializer_list<const char*> names) {
        // Each matching row is added with Select|Rows on top of the cleared selection, so an empty
        // list leaves nothing selected and several names give a multi-row selection.
        QItemSelectionModel* selection = manager->lv_Tablet_Files->selectionModel();
        selection->clearSelection();
        for (const char* name : names) {
            for (int row = 0; row < manager->FileList().rowCount(); ++row) {
                if (manager->FileList().EntryAt(row)->DisplayName == name) {
                    selection->setCurrentIndex(
                        manager->FileList().index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
                }
            }
        }
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int row = 0; row < manager->FileList().rowCount(); ++row)
            names.push_back(manager->FileList().EntryAt(row)->DisplayName);
        return names;
    }

    // Waits, handling the window's events, until `count` commands holding `words` came.
    bool Arrived(const std::vector<std::string>& words, int count = 1) {
        // Counts commands whose words contain all of `words`, so {"ls", "/mnt/sdcard"} also
        // matches any later listing of the same folder.
        return WaitFor([&] { return script.Count(words) >= count; });
    }

    bool Idle() {
        // ReloadPending is part of the check because an operation schedules a fresh listing after
        // it finishes; waiting only for the operation would return before that listing.
        return WaitFor([&] {
            return !manager->OperationRunning() && !manager->Model().ListingUnderWay() &&
                   !manager->Model().ReloadPending();
        });
    }

    TabletScript script;
    std::unique_ptr<TFileManageForm> manager;
    // Folder dialogs and opened paths recorded by the services, and the upload files the chooser
    // hands back, empty unless a test fills it.
    std::vector<std::string> openedFiles, chosenFiles, folderDialogs;
    std::string chosenFolder;
    OpenOutcome openOutcome = OpenOutcome::Opened;
};

TEST_F(FileManagerTest, LayoutAndTheFirstListing) {
    manager = std::make_unique<TFileManageForm>(ManagerServices());
    TFileManageForm& w = *manager;
    // Size, flags and widgets are checked before show, so they hold for the window as built.
    EXPECT_EQ(w.size(), QSize(896, 603));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.windowTitle(), U("文件管理"));
    EXPECT_EQ(w.pnlTitleBar->Caption(), U("文件管理"));
    EXPECT_EQ(w.pnlTitleBar->height(), 40);
    EXPECT_EQ(w.pnlBTop->height(), 41);
    EXPECT_EQ(w.tv_AndrFolders->size(), QSize(225, 411));
    EXPECT_EQ(w.lv_Tablet_Files->size(), QSize(633, 410));
    EXPECT_EQ(w.lv_Tablet_Files->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.lv_Tablet_Files->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(w.btn_PDir_AndrFile->Caption(), U("返回上级"));
    std::vector<QString> links;
    for (QLabel* link : {w.lbl_Btn_System, w.lbl_Btn_DirApp, w.lbl_Btn_Data, w.lbl_Btn_SDCard})
        links.push_back(link->text());
    EXPECT_EQ(links,
              (std::vector<QString>{U("系统文件"), U("应用程序"), U("数据文件"), U("存储卡")}));
    EXPECT_EQ(w.lbl_Btn_SDCard->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(w.btn_Upload_AndrFile->Caption(), U("导入"));
    EXPECT_EQ(w.btn_Chmod_AndrFile->Caption(), U("设置权限"));
    std::vector<QString> menu;
    for (QAction* action : w.pmRtClickAndrFile->actions()) menu.push_back(action->text());
    EXPECT_EQ(menu, (std::vector<QString>{U("打开"), U("重命名"), U("导出"), U("删除")}));
    EXPECT_EQ(w.lbl_Val_ModeSet->text(), "777");
    for (QWidget* hidden :
         {w.pnl_Upload_File, w.pnl_Download_File, w.pnl_SetMode, w.pnl_Btns4Chosen, w.pnl_FileInfo})
        EXPECT_TRUE(hidden->isHidden());

    w.show();
    // Once shown, the loading panel covers the window until the index and the first listing are
    // in.
    EXPECT_TRUE(w.pnlLoadingBox->isVisible());
    EXPECT_EQ(w.lblLoadingMsg->text(), U("正在加载数据，请稍候 ..."));
    // Columns, their widths and alignment.
    const int widths[] = {350, 60, 115, 70};
    const char* titles[] = {"名称", "大小", "修改日期", "权限"};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(w.lv_Tablet_Files->columnWidth(column), widths[column]);
        EXPECT_EQ(w.FileList().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  U(titles[column]));
        const auto align = Qt::Alignment(
            w.FileList().headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        // The name column stays left-aligned; size, date and permission headers are right-aligned.
        EXPECT_EQ(bool(align & Qt::AlignRight), column > 0) << column;
    }

    // The storage card becomes current because the root listing's sdcard link resolves through the
    // scripted realpath to /mnt/sdcard.
    ASSERT_TRUE(WaitFor([&] { return w.Model().CurrentPath() == "/mnt/sdcard"; }));
    EXPECT_FALSE(w.pnlLoadingBox->isVisible());
    EXPECT_TRUE(w.IndexLoaded());
    // The tree: the root expanded, the storage card selected.
    const QModelIndex root = w.FolderTree().index(0, 0);
    EXPECT_EQ(w.FolderTree().data(root, Qt::DisplayRole).toString(), U("Android设备"));
    EXPECT_TRUE(w.tv_AndrFolders->isExpanded(root));
    EXPECT_EQ(w.FolderTree().NodeAt(w.tv_AndrFolders->currentIndex())->Path(), "/mnt/sdcard");
    // The list: folders first, then names ignoring case; sizes and alignment.
    EXPECT_EQ(Names(), (std::vector<std::string>{"DCIM", "Music", "A.apk", "b.txt", "movie.mp4"}));
    // b.txt is 1536 bytes, and 1536 / 1024 = 1.5 shows as "1.50K"; folder rows leave the size
    // blank.
    EXPECT_EQ(w.FileList().index(3, 1).data().toString(), "1.50K");
    EXPECT_EQ(w.FileList().index(0, 1).data().toString(), "");
    EXPECT_TRUE(Qt::Alignment(w.FileList().index(3, 1).data(Qt::TextAlignmentRole).toInt()) &
                Qt::AlignRight);
    EXPECT_EQ(w.lbl_Val_CurrDir->text(), "/mnt/sdcard");
    // Two folders (DCIM, Music) and three files in the storage card's listing.
    EXPECT_EQ(w.lbl_Val_FolderInfo->text(), U("当前目录（文件夹：2    文件：3）"));
    EXPECT_TRUE(w.pnlMsgNoFile->isHidden());

    // A click on a column's header sorts by it, folders still first.
    const QHeaderView* header = w.lv_Tablet_Files->header();
    // Clicks 20 pixels into the date column's header section.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 20, 5));
    // By date ascending: movie.mp4 (06-10), b.txt (06-11), A.apk (06-12), with both folders kept
    // on top.
    EXPECT_EQ(Names(), (std::vector<std::string>{"DCIM", "Music", "movie.mp4", "b.txt", "A.apk"}));

    // An empty folder shows its overlay and zero counts.
    GoTo("/mnt/sdcard/DCIM");
    EXPECT_TRUE(w.pnlMsgNoFile->isVisible());
    EXPECT_EQ(w.lbl_Val_FolderInfo->text(), U("当前目录（文件夹：0    文件：0）"));
    // An empty folder is shown without any message box.
    EXPECT_TRUE(boxes.empty());
}

// One listing at a time: requests made while one runs wait, and only the latest is
// served after it.
TEST_F(FileManagerTest, RequestsDuringAListingWaitAndTheLatestWins) {
    TFileManageForm& w = OpenManager();
    // Holding the DCIM listing keeps one listing running so the next requests must queue behind
    // it.
    script.Hold({"ls", "/mnt/sdcard/DCIM"});
    w.ActiveTreeNode("/mnt/sdcard/DCIM");
    ASSERT_TRUE(Arrived({"ls", "/mnt/sdcard/DCIM"}));
    EXPECT_TRUE(w.pnlLoadingDir->isVisible());
    // The upload target already names the requested folder while the list still shows the old one.
    EXPECT_EQ(w.lbl_Val_Dir4Upload->text(), "/mnt/sdcard/DCIM");

    QTest::mouseClick(w.lbl_Btn_System, Qt::LeftButton);
    QTest::mouseClick(w.lbl_Btn_Data, Qt::LeftButton);
    const int started = w.ListingsStarted();
    // Three timer ticks while the DCIM listing is held start nothing new.
    for (int tick = 0; tick < 3; ++tick) w.tmrControlerTimer();
    EXPECT_EQ(w.ListingsStarted(), started);
    // Of the System and Data clicks, only the last requested path is kept.
    EXPECT_EQ(w.Model().RequestedPath(), "/data");
    // The window answers meanwhile: the list is still the storage card's.
    EXPECT_EQ(w.lbl_Val_CurrDir->text(), "/mnt/sdcard");

    script.Release();
    ASSERT_TRUE(WaitFor([&] { return w.Model().CurrentPath() == "/data"; }));
    // After release, /data is listed exactly once and /system is never listed, since the System
    // request was replaced before it could start.
    EXPECT_EQ(script.Count({"ls", "/data"}), 1);
    EXPECT_EQ(script.Count({"ls", "/system"}), 0);
    EXPECT_FALSE(w.pnlLoadingDir->isVisible());
}

TEST_F(FileManagerTest, PopupMenuFollowsTheSelectionAndARunningOperation) {
    TFileManageForm& w = OpenManager();
    auto enabled = [&] {
        // The flags are read after the menu's popup handler runs, in the menu's order: open,
        // rename, export, delete.
        w.pmRtClickAndrFilePopup();
        std::string flags;
        for (QAction* action : w.pmRtClickAndrFile->actions())
            flags += action->isEnabled() ? "1" : "0";
        return flags;
    };
    Select({});
    EXPECT_EQ(enabled(), "0000");
    Select({"b.txt"});
    EXPECT_EQ(enabled(), "1111");
    EXPECT_TRUE(w.pnl_Btns4Chosen->isVisible());
    EXPECT_TRUE(w.btn_Chmod_AndrFile->isHidden());  // only inside /system
    EXPECT_EQ(w.lbl_Val_Path->text(), "b.txt");
    // b.txt is rwxrwxr-x, which is 775; its size is shown as in the list.
    EXPECT_EQ(w.lbl_Val_Info->text(), U("修改日期：2012-06-11 03:06    权限：775   大小：1.50K"));
    Select({"DCIM", "b.txt"});
    // With a folder and a file selected, rename is off because it needs one entry.
    EXPECT_EQ(enabled(), "1011");

    // While an operation waits for adb, only entering a folder is offered.
    script.Hold({"rm"});
    boxes.clear();
    SetMessageBoxAnswerer([this](const TMessageBoxRequest& request) {
        boxes.push_back(request);
        return QMessageBox::Yes;
    });
    Select({"b.txt"});
    w.ProcSelectedAndrFiles("delete");
    ASSERT_TRUE(Arrived({"rm"}));
    // With the operation under way a selected file gets no item at all, while a folder below gets
    // only open.
    EXPECT_EQ(enabled(), "0000");
    EXPECT_FALSE(w.btn_Del_AndrFile->isEnabled());
    EXPECT_FALSE(w.btn_StartUpload_AndrFile->isEnabled());
    Select({"DCIM"});
    EXPECT_EQ(enabled(), "1000");
    script.Release();
    ASSERT_TRUE(Idle());
    Select({"A.apk"});  // the folder was read again: a fresh selection
    EXPECT_EQ(enabled(), "1111");
    EXPECT_TRUE(w.btn_Del_AndrFile->isEnabled());
}

// Five URLs are dropped: a local file, a local folder, a web address, a missing file and a file
// with a full-width name; only the two existing local files are offered.
TEST_F(FileManagerTest, DroppedUriListOffersItsLocalFilesOnly) {
    TFileManageForm& w = OpenManager();
    WriteFile("pc/photo.jpg", "jpg");
    WriteFile("pc/照片.jpg", "jpg");
    WriteFile("pc/album/inside.jpg", "jpg");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder_ / "pc/photo.jpg").string())),
                  QUrl::fromLocalFile(QString::fromStdString((folder_ / "pc/album").string())),
                  QUrl("http://example.invalid/photo.jpg"),
                  QUrl::fromLocalFile(QString::fromStdString((folder_ / "pc/gone.jpg").string())),
                  QUrl::fromLocalFile(QString::fromStdString((folder_ / "pc/照片.jpg").string()))});
    // The drag is welcome over the list (the drop goes to the window).
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &drop);

    ASSERT_TRUE(w.pnl_Upload_File->isVisible());
    QAbstractItemModel* rows = w.lv_UploadFiles->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0, 0).data().toString().toStdString(),
              (folder_ / "pc/photo.jpg").string());
    EXPECT_EQ(rows->index(1, 0).data().toString().toStdString(),
              (folder_ / "pc/照片.jpg").string());
    // The full-width characters in 照片.jpg bring up the warning that such names may fail to upload.
    EXPECT_EQ(w.lbl_Msg_Upload->text(),
              U("待文件（夹）名含有全角字符!\n可能无法上传，建议改成英文/拼音命名格式！"));

    // A drag of remote addresses only is refused.
    QMimeData remote;
    remote.setUrls({QUrl("https://example.invalid/a.apk")});
    QDragEnterEvent refused(QPoint(400, 300), Qt::CopyAction, &remote, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &refused);
    // With no local file among its URLs the drag is not accepted at all.
    EXPECT_FALSE(refused.isAccepted());

    // "开始导入" pushes both into the folder shown, then reads it again.
    QTest::mouseClick(w.btn_StartUpload_AndrFile, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.pnl_Upload_File->isHidden(); }));
    ASSERT_TRUE(Idle());
    const std::vector<std::string> lines = script.Lines();
    // The push sends the local path to the shown folder under the same file name.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "adb|-s|SERIAL1|push|" + (folder_ / "pc/photo.jpg").string() +
                            "|/mnt/sdcard/photo.jpg"),
              lines.end());
    // Two listings of the storage card: the first one and the one read after the upload.
    EXPECT_EQ(script.Count({"ls", "/mnt/sdcard"}), 2);
}

TEST_F(FileManagerTest, InPlaceRenameMovesWithQuotedNames) {
    TFileManageForm& w = OpenManager();
    Select({"b.txt"});
    w.lv_Tablet_Files->setFocus();
    w.mnRenameFileClick();
    // The rename opens an editor inside the list's viewport, prefilled with the current name.
    auto* editor = w.lv_Tablet_Files->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "b.txt");
    editor->selectAll();
    QTest::keyClicks(editor, "it's $(reboot);x.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(Arrived({"mv"}));
    ASSERT_TRUE(Idle());
    // The last line is the listing read afterwards, so the move is the one before it; the new path
    // is single-quoted, with the embedded quote written as '\'' so $(reboot) and ; stay literal.
    EXPECT_EQ(script.Lines()[script.Lines().size() - 2],
              "adb|-s|SERIAL1|shell|mv|/mnt/sdcard/b.txt|'/mnt/sdcard/it'\\''s $(reboot);x.txt'");
    // Return ended the edit only: nothing was fetched to be opened.
    EXPECT_TRUE(openedFiles.empty());
    EXPECT_EQ(script.Count({"pull"}), 0);
    EXPECT_EQ(script.Count({"ls", "/mnt/sdcard"}), 2);

    // An edit that keeps the name renames nothing.
    Select({"A.apk"});
    w.mnRenameFileClick();
    editor = w.lv_Tablet_Files->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Idle());
    // Pressing Return without changing the name adds no move, so the count stays at the earlier
    // one.
    EXPECT_EQ(script.Count({"mv"}), 1);
}

// The nine boxes show an entry's permissions and make the mode text that chmod gets.
TEST_F(FileManagerTest, PermissionPanelBoxesMakeTheMode) {
    TFileManageForm& w = OpenManager();
    GoTo("/system/app");
    Select({"Settings.apk"});
    ASSERT_TRUE(w.btn_Chmod_AndrFile->isVisible());
    QTest::mouseClick(w.btn_Chmod_AndrFile, Qt::LeftButton);
    ASSERT_TRUE(w.pnl_SetMode->isVisible());
    std::string checks;
    for (QCheckBox* box : w.ModeBoxes) checks += box->isChecked() ? "1" : "0";
    // Settings.apk is rwxr-xr-x: the boxes run owner, group, other, each as read, write, execute.
    EXPECT_EQ(checks, "111101101");
    EXPECT_EQ(w.lbl_Val_ModeSet->text(), "755");
    const struct {
        int box;
        const char* mode;
    } clicks[] = {{2, "655"}, {4, "675"}, {8, "674"}, {2, "774"}};
    for (const auto& click : clicks) {
        w.ModeBoxes[click.box]->click();
        EXPECT_EQ(w.lbl_Val_ModeSet->text(), click.mode) << click.box;
    }
    QTest::mouseClick(w.btn_SaveMode, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.pnl_SetMode->isHidden(); }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(script.Count({"chmod", "774", "/system/app/Settings.apk"}), 1);
    // Two listings of /system/app: the one from GoTo and the one read after chmod.
    EXPECT_EQ(script.Count({"ls", "/system/app"}), 2);

    // Several entries: all boxes clear and "000".
    Select({"Settings.apk"});
    // With every row selected the panel starts from no permission at all instead of one entry's
    // mode.
    w.lv_Tablet_Files->selectAll();
    w.btn_Chmod_AndrFileClick();
    checks.clear();
    for (QCheckBox* box : w.ModeBoxes) checks += box->isChecked() ? "1" : "0";
    EXPECT_EQ(checks, "000000000");
    EXPECT_EQ(w.lbl_Val_ModeSet->text(), "000");
}

TEST_F(FileManagerTest, ExportAndDeleteAskAndReport) {
    TFileManageForm& w = OpenManager();
    const std::string backup = (folder_ / "backup").string();
    std::filesystem::create_directories(backup);
    chosenFolder = backup;
    SetMessageBoxAnswerer([this](const TMessageBoxRequest& request) {
        boxes.push_back(request);
        return QMessageBox::Yes;
    });
    Select({"DCIM", "b.txt"});
    QTest::mouseClick(w.btn_Backup_AndrFile, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.pnl_Download_File->isVisible(); }));
    // The dialog starts with empty start and root folders here, and the chosen folder is then
    // stored as BackupDir.
    EXPECT_EQ(folderDialogs, std::vector<std::string>{"请选择安卓应用备份的文件夹||"});
    EXPECT_EQ(ReadSetting("general", "BackupDir", ""), backup);
    EXPECT_EQ(w.lbl_Msg_Download->text(), U("下载任务数：2"));
    // The first task listed is the folder's full device path.
    EXPECT_EQ(w.lv_Download_File->model()->index(0, 0).data().toString(), "/mnt/sdcard/DCIM");

    QTest::mouseClick(w.btn_Download_Start, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.pnl_Download_File->isHidden(); }));
    // Each entry is pulled into the chosen folder under its own name.
    EXPECT_EQ(script.Count({"pull", "/mnt/sdcard/b.txt", backup + "/b.txt"}), 1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, U("下载备份完成！\n") + QString::fromStdString(backup));

    boxes.clear();
    QTest::mouseClick(w.btn_Del_AndrFile, Qt::LeftButton);
    ASSERT_TRUE(Arrived({"rm", "/mnt/sdcard/b.txt"}));
    ASSERT_TRUE(Idle());
    ASSERT_EQ(boxes.size(), 1u);
    // The question counts both selected entries and defaults to No; the answerer here says Yes.
    EXPECT_EQ(boxes[0].text, U("你确定要删除选中的内容？\n共(2) 项"));
    EXPECT_EQ(boxes[0].caption, U("系统提示"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes[0].defaultButton, QMessageBox::No);
    // The folder is removed with rm -r.
    EXPECT_EQ(script.Count({"rm", "-r", "/mnt/sdcard/DCIM"}), 1);
    // Two storage card listings in all: the first one and one more after these operations.
    EXPECT_EQ(script.Count({"ls", "/mnt/sdcard"}), 2);
}

TEST_F(FileManagerTest, OpeningAFileTellsWhenNoProgramStarts) {
    TFileManageForm& w = OpenManager();
    openOutcome = OpenOutcome::Failed;
    Select({"b.txt"});
    w.lv_Tablet_Files->setFocus();
    // Return on a selected file fetches it into the open folder and hands that local path to the
    // opener.
    QTest::keyClick(w.lv_Tablet_Files, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
    // The opener was set to fail, so the window reports that the file could not be opened.
    EXPECT_EQ(boxes.back().text, U("无法打开该文件！"));
    EXPECT_EQ(openedFiles, std::vector<std::string>{(folder_ / "open/b.txt").string()});

    // A file over 30 MiB is asked about first; No (the default answer here) stops.
    boxes.clear();
    ASSERT_TRUE(Idle());
    SetMessageBoxAnswerer([this](const TMessageBoxRequest& request) {
        boxes.push_back(request);
        return QMessageBox::No;
    });
    Select({"movie.mp4"});
    // movie.mp4 is 41943040 bytes, which is 40 MiB and over the 30 MiB limit, so the question
    // comes before any pull.
    w.lv_Tablet_FilesDblClick();
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].text, U("该文件比较大，打开过程中可能出现假死，是否继续？"));
    ASSERT_TRUE(Idle());
    // The No answer stops it: the file is never pulled.
    EXPECT_EQ(script.Count({"pull", "/mnt/sdcard/movie.mp4"}), 0);

    // A folder row is entered instead.
    Select({"Music"});
    w.lv_Tablet_FilesDblClick();
    // A double click on a folder row requests that folder instead of opening a file.
    EXPECT_EQ(w.Model().RequestedPath(), "/mnt/sdcard/Music");
}

// Closing while adb lists: the command finishes on its own and nothing reaches the
// window that is gone.
TEST_F(FileManagerTest, ClosingDuringAListingEndsCleanly) {
    TFileManageForm& w = OpenManager();
    // Holding the /system listing keeps adb busy while the window is closed.
    script.Hold({"ls", "/system"});
    QTest::mouseClick(w.lbl_Btn_System, Qt::LeftButton);
    ASSERT_TRUE(Arrived({"ls", "/system"}));
    const TTabletWork work = w.Work();
    const int finishedBefore = script.Finished();
    QTest::mouseClick(w.btnCloseWin, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(w.isVisible());
    // The window is destroyed before the held command is released, so the command ends with no
    // window left to receive its result.
    manager.reset();
    script.Release();
    ASSERT_TRUE(work.WaitIdle(std::chrono::seconds(5)));
    Drain();
    // Drain handles what remains queued; the held listing still ran to its end and showed no
    // message box.
    EXPECT_EQ(script.Finished(), finishedBefore + 1);  // the held ls ran to its end
    EXPECT_TRUE(boxes.empty());
}

// The tools page's tile opens the window modally over the main window.
TEST_F(FileManagerTest, ToolsTileOpensTheFileManager) {
    DriversInstalled();
    TMainFormServices services = Services();
    services.fileManager = ManagerServices();
    TMainForm& main = Open(std::move(services));
    DeviceConnected = true;
    // Group button 4 shows the tools page, where tile 3 is the file manager.
    main.ClickGroupButton(4);
    QTest::mouseClick(main.TovixX1Buttons[3], Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(main.FFileManageForm);
    TFileManageForm* opened = main.FFileManageForm;
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(opened->parentWidget(), &main);
    ASSERT_TRUE(WaitFor([&] { return opened->Model().CurrentPath() == "/mnt/sdcard"; }));
    // Its work threads belong to the main window, which joins them before it goes.
    script.Hold({"ls", "/system"});
    QTest::mouseClick(opened->lbl_Btn_System, Qt::LeftButton);
    ASSERT_TRUE(Arrived({"ls", "/system"}));
    // While its listing is held, one of the main window's file manager threads is running.
    EXPECT_EQ(main.FFileManagerThreads.Running(), 1);
    script.Release();
    ASSERT_TRUE(WaitFor([&] { return main.FFileManagerThreads.Running() == 0; }));
    const TTabletWork work = opened->Work();
    opened->btnCloseWinClick();
    // Closing the window clears the main window's pointer to it, and its work then goes idle.
    ASSERT_TRUE(WaitFor([&] { return !main.FFileManageForm; }));
    EXPECT_TRUE(work.WaitIdle(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace slabkit::testing
