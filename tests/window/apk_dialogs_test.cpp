// The APK dialogs on the offscreen platform: the three states of each member, the
// inputs and pickers, progress and result texts, closing mid-run, and the tools tiles
// and InstallApkFile that open them. adb is a scripted runner here; the simulated
// tablet drives the same dialogs in tools/screenshots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "controls/gui/skin_painter.h"
#include "foundation/UGlobal.h"
#include "shell/gui/backup_form.h"
#include "shell/gui/install_form.h"
#include "shell/gui/install_form2.h"
#include "shell/gui/ui_text.h"
#include "support/read_file.h"
#include "window_fixture.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// adb stand-in: answers each install by the file's name and holds every command until
// the test allows it, so each step of a run can be watched.
class StepRunner {
  public:
    // Returns the adb runner the dialogs call from their worker: each call records the last
    // argument as the file path, with that file's bytes read at call time, wakes any waiter, then
    // blocks until Allow has granted a step, for up to ten seconds.
    ApkCommandRunner Runner() {
        return [this](const Command& command, std::stop_token) {
            std::unique_lock lock(mutex_);
            const std::string path = command.args.back();
            seen_.push_back({path, testing::ReadFile(path)});
            changed_.notify_all();
            changed_.wait_for(lock, 10s, [this] { return allowed_ > 0; });
            --allowed_;
            // A test's onRun hook replaces the answer-by-file-name lookup entirely.
            if (onRun) return onRun(command);
            return AnswerFor(path);
        };
    }
    // Grants are counted, so steps can be allowed before the commands that use them arrive.
    void Allow(int count) {
        std::lock_guard lock(mutex_);
        allowed_ += count;
        changed_.notify_all();
    }
    int Seen() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(seen_.size());
    }
    // Returns a copy taken under the lock, so the caller can read it while the worker keeps
    // appending.
    std::vector<std::pair<std::string, std::string>> SeenPathsAndBytes() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // What adb prints for a file, by the file name (default "Success").
    std::map<std::string, std::string> answers;
    std::function<std::string(const Command&)> onRun;

  private:
    // Looks up by file name only; the folder part of the path plays no part.
    std::string AnswerFor(const std::string& path) const {
        const auto it = answers.find(fs::path(path).filename().string());
        return it == answers.end() ? std::string("Success\r\n") : it->second;
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
    std::vector<std::pair<std::string, std::string>> seen_;
};

// Each test gets pc and tmp folders, one gated runner shared by all the dialogs it makes, and
// pickers that record their arguments and return what the test set beforehand.
class ApkDialogTest : public testing::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directories(folder_ / "pc");
        fs::create_directories(folder_ / "tmp");
    }
    void TearDown() override {
        // Granting many steps first lets any worker still blocked in the runner finish, so
        // StopAndJoin does not sit out the ten-second wait.
        runner.Allow(1000);
        threads.StopAndJoin();
        WindowTest::TearDown();
    }
    TApkDialogServices DialogServices() {
        TApkDialogServices services;
        services.threads = &threads;
        services.run = runner.Runner();
        services.serial = [] { return std::string("SER1"); };
        services.tempFolder = (folder_ / "tmp").string() + "/";
        // Records the title and start folder; an empty pickedFolder plays the part of a cancelled
        // choice.
        services.chooseFolder = [this](QWidget*, const QString& title, const QString& start) {
            pickerCalls.push_back({title, start});
            return pickedFolder;
        };
        // This picker records the filter, not the title, as the first value of its pair.
        services.chooseFiles = [this](QWidget*, const QString&, const QString& filter,
                                      const QString& start) {
            pickerCalls.push_back({filter, start});
            return pickedFiles;
        };
        return services;
    }
    // Writes a file under pc, creating any subfolders in its name, and returns its full path.
    std::string Pc(const std::string& name, const std::string& bytes = "PK\x03\x04 apk") {
        const fs::path path = folder_ / "pc" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    static void Click(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    }
    // Visibility relative to the dialog's own window, so a control counts as shown once the dialog
    // shows it.
    static bool Visible(QWidget* w) { return w->isVisibleTo(w->window()); }
    // The state the controls show: 0 choose, 1 working, 2 done, -1 a mixture.
    static int ShownState(TApkDialogForm& d) {
        const bool choose = Visible(d.Label1) && Visible(d.TovixBrowseButton2) && Visible(d.BtnOK);
        const bool working =
            Visible(d.WorkingLabel) && Visible(d.BackupProgress) && Visible(d.Image12);
        const bool done = Visible(d.Label32) && Visible(d.Image16);
        const bool anyChoose = Visible(d.Label1) || Visible(d.BtnOK);
        const bool anyWorking = Visible(d.WorkingLabel) || Visible(d.BackupProgress);
        // Each of the three states shows Cancel, so a hidden Cancel reads as a mixture.
        if (!Visible(d.BtnCancel)) return -1;
        // A state needs all of its own markers and none of the other states', so a half-switched
        // layout reads as -1.
        if (choose && !anyWorking && !done) return 0;
        if (working && !anyChoose && !done) return 1;
        if (done && !anyChoose && !anyWorking) return 2;
        return -1;
    }
    bool WaitState(TApkDialogForm& d, int state) {
        return WaitFor([&] { return ShownState(d) == state; });
    }
    QStringList FailedLines(TApkDialogForm& d) {
        // Gives an empty list while the failure list has no string-list model.
        auto* model = qobject_cast<QStringListModel*>(d.FailedFilesList->model());
        return model ? model->stringList() : QStringList();
    }

    StepRunner runner;
    TThreadOwner threads;
    QString pickedFolder;
    QStringList pickedFiles;
    std::vector<std::pair<QString, QString>> pickerCalls;
};

TEST_F(ApkDialogTest, EachMemberGoesThroughItsThreeStates) {
    struct Member {
        std::function<std::unique_ptr<TApkDialogForm>()> make;
        const char *title, *choose, *note, *working, *done;
    };
    const std::string backups = (folder_ / "pc").string();
    // Backup pulls with adb -s SERIAL pull REMOTE LOCAL; writing LOCAL (argument 5) makes the
    // pulled file exist, and every command answers Success.
    runner.onRun = [](const Command& command) {
        if (command.args[3] == "pull") std::ofstream(command.args[5]) << "PK";
        return std::string("Success\r\n");
    };
    const Member members[] = {
        {[&] { return std::make_unique<TInstallForm>(DialogServices()); }, "一键还原",
         "请选择APK文件存放的目录", "注意：安装过程中，请保持平板电量充足，保持USB数据线连接畅通",
         "正在还原……", "恢复安卓应用完成！"},
        {[&] {
             auto services = DialogServices();
             // One listed package makes the backup run exactly one adb call.
             services.listApks = [] { return std::vector<std::string>{"a-1.apk"}; };
             return std::make_unique<TBackupForm>(services);
         },
         "一键备份", "请选择备份APK文件存放的目录",
         "注意：备份过程中，请保持平板电量充足，保持USB数据线连接畅通", "正在备份……",
         "备份安卓应用完成！"},
        {[&] { return std::make_unique<TInstallForm2>(DialogServices()); }, "安装游戏及应用",
         "请选择要安装的游戏及应用（支持多选）",
         "注意：安装过程中，请保持平板电量充足，保持USB数据线连接畅通", "正在安装……",
         "安装安卓应用完成！"},
    };
    // One apk in restore gives the restore dialog exactly one install.
    Pc("restore/a.apk");
    for (const Member& member : members) {
        std::unique_ptr<TApkDialogForm> d = member.make();
        d->show();
        EXPECT_EQ(d->size(), QSize(600, 400));
        EXPECT_EQ(d->TovixSubTopPanel1->Caption(), U(member.title));
        EXPECT_EQ(d->Label1->text(), U(member.choose));
        EXPECT_EQ(d->Label2->text(), U(member.note));
        EXPECT_EQ(ShownState(*d), 0) << member.title;
        EXPECT_EQ(d->BtnOK->Caption(), U("开始"));
        EXPECT_EQ(d->BtnCancel->Caption(), U("取消"));
        EXPECT_EQ(d->Image12->pixmap().size(), QSize(128, 96));  // "APKBackuping"
        EXPECT_FALSE(d->mask().isEmpty());
        EXPECT_FALSE(d->mask().contains(QPoint(0, 0)));  // cut corners
        EXPECT_TRUE(d->mask().contains(QPoint(300, 200)));

        // The install dialog takes a file selection; backup takes the pc folder itself and restore
        // its restore subfolder.
        if (auto* form2 = dynamic_cast<TInstallForm2*>(d.get())) {
            form2->Model().SetSelection({Pc("one.apk")});
        } else {
            d->Model().SetChosenFolder(
                (folder_ / "pc" / (dynamic_cast<TBackupForm*>(d.get()) ? "" : "restore")).string());
        }
        // Counting from the runner's total so far lets one runner serve all three members in turn.
        const int before = runner.Seen();
        Click(d->BtnOK);
        ASSERT_TRUE(WaitState(*d, 1)) << member.title;
        EXPECT_EQ(d->WorkingLabel->text(), U(member.working));
        // The worker is now blocked inside the runner, so the working state holds until Allow
        // releases it.
        ASSERT_TRUE(WaitFor([&] { return runner.Seen() == before + 1; }));
        runner.Allow(1);
        ASSERT_TRUE(WaitState(*d, 2)) << member.title;
        EXPECT_EQ(d->Label32->text(), U(member.done));
        // When done, the result label spans the full 600-pixel width and the image is centred
        // horizontally.
        EXPECT_EQ(d->Label32->geometry().left(), 0);
        EXPECT_EQ(d->Label32->width(), 600);
        EXPECT_EQ(d->Image16->x(), (600 - d->Image16->width()) / 2);
        EXPECT_FALSE(Visible(d->FailedFilesList));
        EXPECT_EQ(d->BtnCancel->Caption(), U("完成"));
        EXPECT_EQ(d->BackupProgress->ProgressPos(), 100);
        QSignalSpy rejected(d.get(), &QDialog::rejected);
        Click(d->BtnCancel);
        // The same Cancel button, now captioned for completion, rejects the dialog.
        EXPECT_EQ(rejected.count(), 1);
    }
}

TEST_F(ApkDialogTest, RestoreInstallsTwoOfThreeEntriesAndNamesTheRefusedOne) {
    Pc("restore/a.apk");
    Pc("restore/notes.txt", "text");
    // A sub-folder of the chosen folder must be neither installed nor entered.
    fs::create_directories(folder_ / "pc" / "restore" / "sub");
    // The text file is answered with a failure line; the bracketed reason is what the failed list
    // shows.
    runner.answers["notes.txt"] =
        "\tpkg: /data/local/tmp/notes.txt\r\nFailure [INSTALL_FAILED_INVALID_APK]\r\n";
    TInstallForm d(DialogServices());
    d.show();
    d.Model().SetChosenFolder((folder_ / "pc" / "restore").string());
    Click(d.BtnOK);
    ASSERT_TRUE(WaitFor([&] { return runner.Seen() == 1; }));
    runner.Allow(1);
    // After one of two installs the bar stands at 50, and the dialog is still working.
    ASSERT_TRUE(WaitFor([&] { return d.BackupProgress->ProgressPos() == 50; }));
    EXPECT_EQ(ShownState(d), 1);
    runner.Allow(1);
    ASSERT_TRUE(WaitState(d, 2));
    EXPECT_EQ(d.BackupProgress->ProgressPos(), 100);
    EXPECT_EQ(runner.Seen(), 2);  // the sub-folder is not entered
    EXPECT_EQ(d.Label32->text(), U("1 个应用安装成功，1 个失败："));
    EXPECT_EQ(FailedLines(d), QStringList{U("notes.txt — INSTALL_FAILED_INVALID_APK")});
    EXPECT_TRUE(Visible(d.FailedFilesList));
}

TEST_F(ApkDialogTest, EightFilesMoveTheBarAndFiveFilesCountInTheStatus) {
    // Eight files check the bar positions, five files the status text.
    for (int count : {8, 5}) {
        std::vector<std::string> files;
        for (int i = 1; i <= count; ++i) files.push_back(Pc("p" + std::to_string(i) + ".apk"));
        TInstallForm2 d(DialogServices());
        d.show();
        d.Model().SetSelection(files);
        const int before = runner.Seen();
        Click(d.BtnOK);
        ASSERT_TRUE(WaitState(d, 1));
        EXPECT_EQ(d.lbl_Install_Status->text(), U("正在安装……"));
        std::vector<int> positions;
        QStringList statuses;
        for (int i = 1; i <= count; ++i) {
            ASSERT_TRUE(WaitFor([&] { return runner.Seen() == before + i; }));
            runner.Allow(1);
            const QString status = U("已完成安装(%1/%2)…").arg(i).arg(count);
            // After the last step the dialog may reach done before the status is seen, so either
            // ends the wait.
            ASSERT_TRUE(WaitFor(
                [&] { return d.lbl_Install_Status->text() == status || ShownState(d) == 2; }));
            positions.push_back(d.BackupProgress->ProgressPos());
            statuses << d.lbl_Install_Status->text();
        }
        ASSERT_TRUE(WaitState(d, 2));
        if (count == 8) {
            // Each position is i × 100 / 8 with halves going to the even neighbour: 12.5 gives 12,
            // 37.5 gives 38, 62.5 gives 62 and 87.5 gives 88.
            EXPECT_EQ(positions, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}));
        } else {
            EXPECT_EQ(statuses.front(), U("已完成安装(1/5)…"));
            EXPECT_EQ(statuses.back(), U("已完成安装(5/5)…"));
            EXPECT_EQ(d.BtnCancel->Caption(), U("完成"));
        }
    }
}

TEST_F(ApkDialogTest, AChineseNameIsInstalledThroughItsPrivateEscapedCopy) {
    // The non-ASCII name is installed through a copy under tmp; the ASCII name is installed in
    // place.
    const std::string game = Pc("游戏.apk", "PK\x03\x04 game bytes");
    const std::string plain = Pc("game.apk");
    TInstallForm2 d(DialogServices());
    d.show();
    d.Model().SetSelection({game, plain});
    Click(d.BtnOK);
    // Both steps are granted at once; the runner holds each command only until a grant is there.
    runner.Allow(2);
    ASSERT_TRUE(WaitState(d, 2));
    const auto seen = runner.SeenPathsAndBytes();
    ASSERT_EQ(seen.size(), 2u);
    // The expected name writes each byte of the original name as an underscore and two hex digits,
    // keeping the extension.
    EXPECT_EQ(fs::path(seen[0].first).filename(), "_E6_B8_B8_E6_88_8F.apk");
    // The copy lies under a slabkit-install- path inside the services' temporary folder.
    EXPECT_EQ(seen[0].first.rfind((folder_ / "tmp").string() + "/slabkit-install-", 0), 0u)
        << seen[0].first;
    // The runner read these bytes while the copy still existed, and they match the original.
    EXPECT_EQ(seen[0].second, "PK\x03\x04 game bytes");
    EXPECT_EQ(seen[1].first, plain);             // installed from where it lies
    EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));  // the copy went after its install
    EXPECT_EQ(d.Label32->text(), U("安装安卓应用完成！"));
}

TEST_F(ApkDialogTest, ResultsAreReadFromAdbsAnswers) {
    // One answer per way adb reports: success after a pkg line, a bracketed failure with and
    // without the pkg line, a failure inside an adb error message, an error: line, and no output
    // at all.
    runner.answers = {
        {"ok.apk", "\tpkg: /data/local/tmp/ok.apk\r\nSuccess\r\n"},
        {"broken.apk",
         "\tpkg: /data/local/tmp/broken.apk\r\nFailure [INSTALL_FAILED_INVALID_APK]\r\n"},
        {"full.apk", "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\r\n"},
        {"newer.apk",
         "adb: failed to install newer.apk: Failure [INSTALL_FAILED_OLDER_SDK: Requires newer "
         "sdk]\n"},
        {"gone.apk", "error: device not found\r\n"},
        {"silent.apk", ""},
    };
    std::vector<std::string> files;
    for (const char* name :
         {"ok.apk", "broken.apk", "full.apk", "newer.apk", "gone.apk", "silent.apk"})
        files.push_back(Pc(name));
    TInstallForm2 d(DialogServices());
    d.show();
    d.Model().SetSelection(files);
    Click(d.BtnOK);
    runner.Allow(6);
    ASSERT_TRUE(WaitState(d, 2));
    EXPECT_EQ(d.Label32->text(), U("1 个应用安装成功，5 个失败："));
    // Each reason is the bracket contents, the text after "error:", or a fixed no-answer text when
    // adb printed nothing.
    EXPECT_EQ(FailedLines(d),
              (QStringList{U("broken.apk — INSTALL_FAILED_INVALID_APK"),
                           U("full.apk — INSTALL_FAILED_INSUFFICIENT_STORAGE"),
                           U("newer.apk — INSTALL_FAILED_OLDER_SDK: Requires newer sdk"),
                           U("gone.apk — device not found"), U("silent.apk — adb 没有应答")}));
    EXPECT_TRUE(Visible(d.FailedFilesList));
    // With any failure, the done image is the failed variant.
    EXPECT_EQ(d.Image16->pixmap().toImage(), LoadSkinImage("APKDoneFailed").toImage());
}

TEST_F(ApkDialogTest, ClosingMidRunSavesTheFolderAndStartsNoFurtherInstall) {
    WriteSetting("general", "InstallFolder", (folder_ / "pc").string());
    {
        TInstallForm2 d(DialogServices());
        d.show();
        d.Model().SetSelection({Pc("1.apk"), Pc("2.apk"), Pc("3.apk")});
        Click(d.BtnOK);
        ASSERT_TRUE(WaitFor([&] { return runner.Seen() == 1; }));
        QSignalSpy rejected(&d, &QDialog::rejected);
        Click(d.TovixCloseButton21);  // the close button ends the dialog in every state
        EXPECT_EQ(rejected.count(), 1);
        // Overwritten while the dialog is still open, so the check after the block shows that
        // destroying it writes the folder back.
        WriteSetting("general", "InstallFolder", "/elsewhere");
    }  // the caller frees it: the folder is saved, the worker detached and stopped
    EXPECT_EQ(ReadSetting("general", "InstallFolder", ""), (folder_ / "pc").string());
    // The worker was stopped while adb was blocked; once released, it must not start either of the
    // other two installs.
    runner.Allow(1);  // the running adb finishes on its own
    threads.StopAndJoin();
    Drain();
    EXPECT_EQ(runner.Seen(), 1);
}

TEST_F(ApkDialogTest, StartWithNothingChosenDoesNothing) {
    TInstallForm2 d(DialogServices());
    d.show();
    EXPECT_EQ(d.lbl_Install_Path_2->Caption(), U("请选择要安装的安卓应用"));
    EXPECT_TRUE(d.Label3->text().isEmpty());
    // With no files chosen, Start leaves the dialog where it is.
    Click(d.BtnOK);
    TInstallForm restore(DialogServices());
    // A folder that does not exist keeps restore in its choose state too.
    restore.Model().SetChosenFolder((folder_ / "missing").string());
    restore.show();
    Click(restore.BtnOK);
    Drain();
    EXPECT_EQ(ShownState(d), 0);
    EXPECT_EQ(ShownState(restore), 0);
    EXPECT_EQ(runner.Seen(), 0);
    // Neither dialog started a worker thread.
    EXPECT_EQ(threads.Running(), 0);
}

TEST_F(ApkDialogTest, BrowseButtonsOpenThePickersWhereTheFolderIs) {
    const QString pc = QString::fromStdString((folder_ / "pc").string());
    WriteSetting("general", "InstallFolder", pc.toStdString());
    {
        TInstallForm restore(DialogServices());
        restore.show();
        // The restore dialog shows the saved InstallFolder and opens its picker there.
        EXPECT_EQ(restore.BackupPathLabel->Caption(), pc);
        pickedFolder = pc + "/chosen";
        Click(restore.TovixBrowseButton2);
        ASSERT_EQ(pickerCalls.size(), 1u);
        EXPECT_EQ(pickerCalls[0], std::make_pair(U("请选择将要安装的安卓应用的位置"), pc));
        EXPECT_EQ(restore.BackupPathLabel->Caption(), pc + "/chosen");
        EXPECT_EQ(restore.Model().ChosenFolder(), (pc + "/chosen").toStdString());
        pickedFolder.clear();  // cancelled: nothing changes
        Click(restore.TovixBrowseButton2);
        EXPECT_EQ(restore.BackupPathLabel->Caption(), pc + "/chosen");
    }
    // Once the dialog is gone, InstallFolder holds the folder chosen in it.
    EXPECT_EQ(ReadSetting("general", "InstallFolder", ""), (pc + "/chosen").toStdString());

    pickerCalls.clear();
    WriteSetting("general", "InstallFolder", pc.toStdString());
    TInstallForm2 install(DialogServices());
    install.show();
    pickedFiles = {pc + "/a.apk", pc + "/b.apk", pc + "/c.apk"};
    Click(install.TovixBrowseButton2);
    ASSERT_EQ(pickerCalls.size(), 1u);
    EXPECT_EQ(pickerCalls[0], std::make_pair(U("安卓应用(*.apk)"), pc));
    // The path label shows the first chosen file, and Label3 counts all three.
    EXPECT_EQ(install.lbl_Install_Path_2->Caption(), pc + "/a.apk");
    EXPECT_EQ(install.Label3->text(), U("您一共选择了3个安卓应用，请点击开始按钮进行安装！"));
    // An empty pick keeps the earlier selection of three files.
    pickedFiles.clear();
    Click(install.TovixBrowseButton2);
    EXPECT_EQ(install.Model().Selection().size(), 3u);

    pickerCalls.clear();
    // The backup dialog starts its picker from its own BackupFolder setting.
    WriteSetting("general", "BackupFolder", pc.toStdString());
    TBackupForm backup(DialogServices());
    backup.show();
    Click(backup.TovixBrowseButton2);
    ASSERT_EQ(pickerCalls.size(), 1u);
    EXPECT_EQ(pickerCalls[0], std::make_pair(U("请选择安卓应用备份的文件夹"), pc));
}

TEST_F(ApkDialogTest, BackupFillsTheDatedFolderAndNamesAPullThatFailed) {
    auto services = DialogServices();
    services.listApks = [] { return std::vector<std::string>{"a-1.apk", "b-1.apk", "c-1.apk"}; };
    runner.onRun = [](const Command& command) {
        // adb -s SERIAL pull REMOTE LOCAL
        if (command.args[4] == "/data/app/b-1.apk")
            return std::string("remote object '/data/app/b-1.apk' does not exist\r\n");
        // A successful pull writes its remote path into the local file, so the content shows which
        // file it came from.
        std::ofstream(command.args[5]) << "PK " << command.args[4];
        return std::string("3 KB/s (40 bytes in 0.010s)\r\n");
    };
    TBackupForm d(services);
    d.show();
    d.Model().SetChosenFolder((folder_ / "pc").string());
    Click(d.BtnOK);
    runner.Allow(3);
    ASSERT_TRUE(WaitState(d, 2));
    // BackupTarget is a new folder directly inside the chosen one.
    const std::string dated = d.Model().BackupTarget();
    EXPECT_EQ(fs::path(dated).parent_path(), folder_ / "pc");
    EXPECT_EQ(testing::ReadFile(dated + "/c-1.apk"), "PK /data/app/c-1.apk");
    EXPECT_EQ(d.Label32->text(), U("2 个应用备份成功，1 个失败："));
    EXPECT_EQ(FailedLines(d),
              QStringList{U("b-1.apk — remote object '/data/app/b-1.apk' does not exist")});
}

// Answers the next modal dialog: records its type and title, lets `act` drive it, then closes it.
template <class Act>
void WhenModal(std::vector<std::string>& opened, Act act) {
    // The zero-delay timer fires inside the modal dialog's own event loop, so the active modal
    // widget is the dialog just opened; `opened` is captured by reference and must outlive that
    // dialog.
    QTimer::singleShot(0, [&opened, act] {
        auto* dialog = qobject_cast<TApkDialogForm*>(QApplication::activeModalWidget());
        // A missing modal dialog is recorded as "none", so the comparison of opened shows the
        // miss.
        if (!dialog) {
            opened.push_back("none");
            return;
        }
        opened.push_back(dialog->metaObject()->className() + std::string(" ") +
                         dialog->windowTitle().toStdString());
        act(*dialog);
    });
}

TEST_F(ApkDialogTest, ToolsTilesOpenTheirDialogsAndInstallApkFileStartsAtOnce) {
    DriversInstalled();
    tablet.usb = {{"2207", false}};  // a tablet in normal mode stays attached
    tablet.adb = true;
    TMainFormServices services = Services();
    services.apkDialogs = DialogServices();
    TMainForm& w = Open(services);
    // The tiles act only with a tablet connected in normal mode, so the test waits for that state
    // first.
    ASSERT_TRUE(WaitFor([&] { return w.FDeviceState == dsConnectedNormal; }));
    ASSERT_TRUE(DeviceConnected);
    w.ClickGroupButton(4);
    std::vector<std::string> opened;
    // Each click runs a modal dialog; WhenModal is armed before the click, so its timer runs
    // inside that dialog.
    for (int tile : {1, 2, 3}) {
        WhenModal(opened, [](TApkDialogForm& d) {
            EXPECT_EQ(d.Model().DialogState(), TApkDialogModel::kChoose);
            d.reject();
        });
        QTest::mouseClick(w.TovixX1Buttons[tile - 1], Qt::LeftButton, {}, QPoint(10, 10));
    }
    // Tiles 1, 2 and 3 open backup, restore and install, in that order.
    EXPECT_EQ(opened, (std::vector<std::string>{"slabkit::TBackupForm 一键备份",
                                                "slabkit::TInstallForm 一键还原",
                                                "slabkit::TInstallForm2 安装游戏及应用"}));
    // No message box was shown while the tiles were clicked.
    EXPECT_TRUE(boxes.empty());

    // A finished download: the dialog opens already working and reaches its end.
    const std::string apk = Pc("download.apk");
    bool reachedDone = false;
    // This dialog opens already working, so the handler grants the one install and waits for done
    // inside the modal loop.
    WhenModal(opened, [&](TApkDialogForm& d) {
        EXPECT_EQ(ShownState(d), 1);
        EXPECT_EQ(static_cast<TInstallForm2&>(d).lbl_Install_Path_2->Caption(),
                  QString::fromStdString(apk));
        runner.Allow(1);
        reachedDone = WaitState(d, 2);
        d.reject();
    });
    // InstallApkFile returns only after its modal dialog has closed, so reachedDone is set by now.
    w.InstallApkFile(apk);
    EXPECT_TRUE(reachedDone);
    EXPECT_EQ(opened.back(), "slabkit::TInstallForm2 安装游戏及应用");
    // The downloaded file is installed from where it lies.
    EXPECT_EQ(runner.SeenPathsAndBytes().back().first, apk);

    DeviceConnected = false;  // as after the tablet left
    w.InstallApkFile(apk);
    // Without a device, a message box appears and no dialog opens.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, U("未找到任何设备，请重试！"));
}

}  // namespace
}  // namespace slabkit
