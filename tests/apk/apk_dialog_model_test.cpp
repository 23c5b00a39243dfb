/*
 * Tests the APK dialog model's move from choosing through working to done, for installs, restore
 * and backup, with adb replaced by hooks. `run` stands in for each adb command, `serial` gives a
 * fixed serial and `listApks` a package list. `executor` hands worker events to UiQueue, which
 * holds them until the test pumps, so events reach the model only on the test thread and at
 * moments the test picks. The fixture sends documents and the program folder to a per-process
 * scratch folder and stops worker threads before deleting it.
 */
#include "apk/apk_dialog_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "foundation/UGlobal.h"
#include "foundation/thread_owner.h"
#include "support/eventually.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in for the UI thread: events queue up until the test pumps them.
class UiQueue {
  public:
    // Only queues the task, under the lock, because workers call it from their own threads.
    Executor executor() {
        return [this](Task task) {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        };
    }
    // Runs queued events one by one until `done` holds, within a hard budget.
    bool PumpUntil(const std::function<bool()>& done) {
        // The inner check returns false as soon as the queue runs dry, leaving the retry to
        // Eventually while the worker catches up.
        return testing::Eventually([&] {
            while (!done())
                if (!RunOne()) return false;
            return true;
        });
    }
    // Waits (hard budget) until at least one event is queued.
    bool WaitPending() {
        return testing::Eventually([this] {
            std::lock_guard lock(mutex_);
            return !queue_.empty();
        });
    }
    // Runs the oldest queued event; false when none is queued.
    bool RunOne() {
        // The task is moved out under the lock but run outside it, so a task that queues another
        // cannot deadlock on the mutex.
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return false;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
        return true;
    }
    void RunAll() {
        std::deque<Task> tasks;
        {
            std::lock_guard lock(mutex_);
            // Swapping takes a snapshot: tasks queued while these run wait for a later call.
            tasks.swap(queue_);
        }
        for (Task& task : tasks) task();
    }

  private:
    std::mutex mutex_;
    std::deque<Task> queue_;
};

// Settings and the APK folder go to a scratch folder, not the user's documents.
class TApkDialogModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("slabkit_apk_dialog_env_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "docs");
        setenv("XDG_DOCUMENTS_DIR", (folder_ / "docs").c_str(), 1);
        // TearDown clears this override again with an empty string.
        SetProgramFolderOverride(folder_.string() + "/");
    }
    void TearDown() override {
        // Workers are stopped and joined first, so none can still write into the folder removed
        // below.
        threads.StopAndJoin();
        SetProgramFolderOverride("");
        unsetenv("XDG_DOCUMENTS_DIR");
        fs::remove_all(folder_);
    }

    // Hooks with the test's thread owner.
    TApkDialogModel::Hooks Hooks() {
        TApkDialogModel::Hooks hooks;
        hooks.threads = &threads;
        // The fixed serial makes each command's arguments predictable; the backup test indexes
        // them as adb, -s, serial, pull, remote, local.
        hooks.serial = [] { return std::string("SER1"); };
        return hooks;
    }

    fs::path folder_;
    TThreadOwner threads;
};

// The inner block ends the first model's life, which is when the chosen folder is written; the
// second model then reads it back at construction.
TEST_F(TApkDialogModelTest, SettingsAreReadAtCreationAndWrittenAtClose) {
    WriteSetting("general", "BackupFolder", "/srv/first");
    {
        TApkDialogModel model(ApkDialogKind::Backup, Hooks());
        EXPECT_EQ(model.ChosenFolder(), "/srv/first");
        // Constructing the model creates the APK folder.
        EXPECT_TRUE(fs::is_directory(GetApkFolder()));
        model.SetChosenFolder("/srv/backups");
    }
    EXPECT_EQ(ReadSetting("general", "BackupFolder", ""), "/srv/backups");
    TApkDialogModel again(ApkDialogKind::Backup, Hooks());
    EXPECT_EQ(again.ChosenFolder(), "/srv/backups");
}

TEST_F(TApkDialogModelTest, InstallFilesShowsDoneOfTotalThenTheDoneState) {
    UiQueue ui;
    std::atomic<int> installs{0};
    TApkDialogModel::Hooks hooks = Hooks();
    hooks.executor = ui.executor();
    hooks.run = [&](const Command&, std::stop_token) {
        ++installs;
        return std::string("Success\r\n");
    };
    TApkDialogModel model(ApkDialogKind::InstallFiles, hooks);
    std::vector<std::string> labels;
    // onChanged fires once when work starts and once per finished install, so five files give six
    // labels, the last with 5/5.
    model.onChanged = [&] { labels.push_back(model.WorkingText()); };

    // Start with an empty selection refuses and leaves the dialog choosing.
    EXPECT_FALSE(model.Start(LocalNow()));  // nothing chosen: nothing happens
    EXPECT_EQ(model.DialogState(), TApkDialogModel::kChoose);

    model.SetSelection({"/a/1.apk", "/a/2.apk", "/a/3.apk", "/a/4.apk", "/a/5.apk"});
    EXPECT_EQ(model.ChosenCountText(), "您一共选择了5个安卓应用，请点击开始按钮进行安装！");
    ASSERT_TRUE(model.Start(LocalNow()));
    EXPECT_EQ(model.DialogState(), TApkDialogModel::kWorking);
    // Worker events reach the model only through these pumps, so the state can change only inside
    // this call.
    ASSERT_TRUE(ui.PumpUntil([&] { return model.DialogState() == TApkDialogModel::kDone; }));
    EXPECT_EQ(labels.front(), "正在安装……");
    EXPECT_EQ(labels[1], "已完成安装(1/5)…");
    EXPECT_EQ(labels[5], "已完成安装(5/5)…");
    EXPECT_EQ(model.Percent(), 100);
    EXPECT_EQ(model.CancelCaption(), "完成");
    EXPECT_EQ(model.DoneText(), "安装安卓应用完成！");
    EXPECT_EQ(installs.load(), 5);
}

// Both an empty path and a missing folder are refused before any command runs; the empty-output
// run hook is never reached.
TEST_F(TApkDialogModelTest, RestoreNeedsAnExistingFolder) {
    TApkDialogModel::Hooks hooks = Hooks();
    hooks.run = [](const Command&, std::stop_token) { return std::string(); };
    TApkDialogModel model(ApkDialogKind::Restore, hooks);
    model.SetChosenFolder("");
    EXPECT_FALSE(model.Start(LocalNow()));
    model.SetChosenFolder("/nonexistent/folder/for/slabkit");
    EXPECT_FALSE(model.Start(LocalNow()));
    EXPECT_EQ(model.DialogState(), TApkDialogModel::kChoose);
    EXPECT_EQ(model.Title(), "一键还原");
}

// The model is destroyed while the first install is blocked in run. The worker must stop between
// files: started stays 1. Its finish event, still queued afterwards, must not reach the destroyed
// model: changes stays 0.
TEST_F(TApkDialogModelTest, ClosingDuringARunStopsTheWorkerAndReportsNothing) {
    UiQueue ui;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool release = false;
    TApkDialogModel::Hooks hooks = Hooks();
    hooks.executor = ui.executor();
    hooks.run = [&](const Command&, std::stop_token) {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        // The hook ignores the stop token and returns only on release or after 10 s, so stopping
        // rests on the model never calling run again.
        changed.wait_for(lock, 10s, [&] { return release; });
        return std::string();
    };
    int changes = 0;
    {
        TApkDialogModel model(ApkDialogKind::InstallFiles, hooks);
        model.SetSelection({"/a/1.apk", "/a/2.apk", "/a/3.apk"});
        ASSERT_TRUE(model.Start(LocalNow()));
        // Set after Start, so only events that would arrive after the dialog closes are counted.
        model.onChanged = [&] { ++changes; };
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return started == 1; }));
    }  // the dialog closes while the first install runs
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    // The stopped worker still raises its finish; it never reaches the closed dialog.
    ASSERT_TRUE(ui.WaitPending());
    ui.RunAll();
    EXPECT_EQ(changes, 0);
    std::lock_guard lock(mutex);
    EXPECT_EQ(started, 1);
}

TEST_F(TApkDialogModelTest, BackupWritesIntoTheDatedFolderAndNamesWhatFailed) {
    const fs::path root = folder_ / "backups";
    fs::create_directories(root);
    UiQueue ui;
    std::vector<std::vector<std::string>> pulls;
    std::mutex mutex;
    TApkDialogModel::Hooks hooks = Hooks();
    hooks.executor = ui.executor();
    hooks.run = [&](const Command& command, std::stop_token) {
        std::lock_guard lock(mutex);
        pulls.push_back(command.args);
        // adb -s SERIAL pull REMOTE LOCAL
        if (command.args[4] == "/data/app/c.apk") return std::string("error: device not found\r\n");
        // Writes the pulled file at args[5], the local path, so the model sees it as saved.
        std::ofstream(command.args[5]) << "PK";
        return std::string("1 KB/s (2 bytes in 0.001s)\r\n");
    };
    hooks.listApks = [] { return std::vector<std::string>{"a.apk", "b.apk", "c.apk", "d.apk"}; };
    TApkDialogModel model(ApkDialogKind::Backup, hooks);
    std::vector<int> percents;
    model.onChanged = [&] { percents.push_back(model.Percent()); };
    model.SetChosenFolder(root.string());
    // tm_year counts from 1900 and tm_mon from zero; the expected folder name prints these fields
    // as year-month-day hour-minute-second.
    std::tm t{};
    t.tm_year = 112;
    t.tm_mon = 5;
    t.tm_mday = 11;
    t.tm_hour = 15;
    t.tm_min = 4;
    t.tm_sec = 5;
    ASSERT_TRUE(model.Start(t));
    ASSERT_TRUE(ui.PumpUntil([&] { return model.DialogState() == TApkDialogModel::kDone; }));
    // Traced: 0 at start, then done*100/4 after each of the four packages (failed c.apk included)
    // gives 25, 50, 75 and 100, and a last 100 comes with the done state.
    EXPECT_EQ(percents, (std::vector<int>{0, 25, 50, 75, 100, 100}));
    EXPECT_EQ(model.BackupTarget(), (root / "2012-06-11 15-04-05").string());
    EXPECT_TRUE(fs::is_regular_file(model.BackupTarget() + "/d.apk"));
    EXPECT_EQ(model.DoneText(), "3 个应用备份成功，1 个失败：");
    // A failure line is the package name, a dash and the reason with the "error: " prefix removed.
    EXPECT_EQ(model.FailureLines(), std::vector<std::string>{"c.apk — device not found"});
    std::lock_guard lock(mutex);
    EXPECT_EQ(pulls.size(), 4u);
    EXPECT_EQ(pulls[3].back(), model.BackupTarget() + "/d.apk");
}

TEST_F(TApkDialogModelTest, InstallDoneTextKeepsTheDialogsWordsOnlyWhenAllInstalled) {
    UiQueue ui;
    TApkDialogModel::Hooks hooks = Hooks();
    hooks.executor = ui.executor();
    std::string answer = "Success\r\n";
    // Only a command whose last argument contains "broken" fails; every other one returns
    // `answer`.
    hooks.run = [&](const Command& command, std::stop_token) {
        return command.args.back().find("broken") != std::string::npos
                   ? std::string("Failure [INSTALL_FAILED_INVALID_APK]\r\n")
                   : answer;
    };
    TApkDialogModel model(ApkDialogKind::InstallFiles, hooks);
    model.SetSelection({"/p/a.apk", "/p/b.apk", "/p/broken.apk", "/p/c.apk"});
    ASSERT_TRUE(model.Start(LocalNow()));
    ASSERT_TRUE(ui.PumpUntil([&] { return model.DialogState() == TApkDialogModel::kDone; }));
    // With any failure the done text switches to success and failure counts; the second model
    // shows the fixed text returns when all installed.
    EXPECT_EQ(model.DoneText(), "3 个应用安装成功，1 个失败：");
    EXPECT_EQ(model.FailureLines(),
              std::vector<std::string>{"broken.apk — INSTALL_FAILED_INVALID_APK"});
    EXPECT_EQ(model.CancelCaption(), "完成");

    TApkDialogModel clean(ApkDialogKind::InstallFiles, hooks);
    clean.SetSelection({"/p/a.apk"});
    ASSERT_TRUE(clean.Start(LocalNow()));
    ASSERT_TRUE(ui.PumpUntil([&] { return clean.DialogState() == TApkDialogModel::kDone; }));
    EXPECT_EQ(clean.DoneText(), "安装安卓应用完成！");
    EXPECT_TRUE(clean.FailureLines().empty());
}

}  // namespace
}  // namespace slabkit
