#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "apk/apk_backup_thread.h"
#include "apk/apk_install_thread.h"
#include "apk/apk_progress.h"
#include "apk/escape_non_ascii_names.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records the commands a worker runs (from the worker's thread).
class RecordingRunner {
public:
    ApkCommandRunner Runner() {
        return [this](const Command& command, std::stop_token) {
            std::lock_guard lock(mutex_);
            commands_.push_back(command.args);
            return std::string("Success\r\n");
        };
    }
    std::vector<std::vector<std::string>> Commands() {
        std::lock_guard lock(mutex_);
        return commands_;
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<std::string>> commands_;
};

class TempDir {
public:
    TempDir() {
        path = fs::temp_directory_path() /
               ("slabkit_apk_" + std::to_string(getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()
                                                 ->current_test_info()->name()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string Touch(const std::string& name) {
        std::ofstream(path / name) << "apk";
        return (path / name).string();
    }
    fs::path path;
};

TEST(ProgressPercent, RoundsHalvesToEven) {
    std::vector<int> eight;
    for (int i = 1; i <= 8; ++i) eight.push_back(ProgressPercent(i, 8));
    EXPECT_EQ(eight, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}));
    EXPECT_EQ(ProgressPercent(1, 3), 33);
    EXPECT_EQ(ProgressPercent(2, 3), 67);
    EXPECT_EQ(ProgressPercent(1, 200), 0);   // 0.5 -> 0
    EXPECT_EQ(ProgressPercent(3, 200), 2);   // 1.5 -> 2
    EXPECT_EQ(ProgressPercent(0, 0), 0);
}

TEST(EscapeNonAsciiNames, EscapesEveryHighByteOfTheNameOnly) {
    EXPECT_EQ(EscapeNonAsciiName("\xD3\xCE\xCF\xB7.apk"), "_D3_CE_CF_B7.apk");
    EXPECT_EQ(EscapeNonAsciiName("游戏.apk"), "_E6_B8_B8_E6_88_8F.apk");
    EXPECT_EQ(EscapeNonAsciiName("game_1.apk"), "game_1.apk");

    TempDir dir;
    fs::create_directories(dir.path / "中文");
    const std::string chinese = (dir.path / "中文").string() + "/";
    std::ofstream(chinese + "game.apk") << "g";
    std::ofstream(chinese + "\xD3\xCE\xCF\xB7.apk") << "y";
    fs::create_directories(dir.path / "tmp");
    const std::string temp = (dir.path / "tmp").string() + "/";
    std::vector<std::string> paths = {chinese + "game.apk", chinese + "\xD3\xCE\xCF\xB7.apk",
                                      chinese + "missing\xFF.apk"};
    EscapeNonAsciiNames(paths, temp);
    EXPECT_EQ(paths[0], chinese + "game.apk");  // the folder part is never escaped
    EXPECT_EQ(paths[1], temp + "_D3_CE_CF_B7.apk");
    EXPECT_TRUE(fs::exists(paths[1]));
    EXPECT_EQ(paths[2], temp + "missing_FF.apk");  // the failed copy goes unnoticed
    EXPECT_FALSE(fs::exists(paths[2]));
}

TEST(TAPKInstallThread, InstallsTheFolderFilesThenTheListedFiles) {
    TempDir dir;
    dir.Touch("a.apk");
    dir.Touch("notes.txt");
    fs::create_directories(dir.path / "sub");
    RecordingRunner runner;
    std::vector<std::string> events;
    TAPKInstallThread::Options options;
    options.Folder = dir.path.string() + "/";
    options.Files = {"/x/one.apk", "/x/two.apk", "/x/three.apk"};
    options.OnProgress = [&](int percent, int done, int total) {
        events.push_back(std::to_string(percent) + " " + std::to_string(done) + "/" +
                         std::to_string(total));
    };
    options.OnFinish = [&] { events.push_back("finish"); };
    options.run = runner.Runner();
    auto worker = TAPKInstallThread::Start(std::move(options));
    ASSERT_TRUE(worker->WaitFinished(10s));

    EXPECT_EQ(events, (std::vector<std::string>{"50 1/2", "100 2/2", "33 1/3", "67 2/3",
                                                "100 3/3", "finish"}));
    const auto commands = runner.Commands();
    ASSERT_EQ(commands.size(), 5u);
    std::vector<std::string> folderFiles = {commands[0][3], commands[1][3]};
    std::sort(folderFiles.begin(), folderFiles.end());
    EXPECT_EQ(folderFiles, (std::vector<std::string>{(dir.path / "a.apk").string(),
                                                     (dir.path / "notes.txt").string()}));
    EXPECT_EQ(commands[2], (std::vector<std::string>{"adb", "install", "-r", "/x/one.apk"}));
}

// Holds the first command until released, to stop a worker in the middle.
class GateRunner {
public:
    ApkCommandRunner Runner() {
        return [this](const Command&, std::stop_token) {
            std::unique_lock lock(mutex_);
            ++started_;
            changed_.notify_all();
            changed_.wait_for(lock, 10s, [this] { return open_; });
            return std::string();
        };
    }
    bool WaitStarted(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return started_ >= count; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int Started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool open_ = false;
};

TEST(TAPKInstallThread, StopsBetweenFilesAndReportsNothingOnceDetached) {
    GateRunner gate;
    std::atomic<int> events{0};
    TAPKInstallThread::Options options;
    options.Files = {"/x/1.apk", "/x/2.apk", "/x/3.apk"};
    options.OnProgress = [&](int, int, int) { ++events; };
    options.OnFinish = [&] { ++events; };
    options.run = gate.Runner();
    auto worker = TAPKInstallThread::Start(std::move(options));
    ASSERT_TRUE(gate.WaitStarted(1));
    worker->DetachCallbacks();
    worker->Stop();
    std::weak_ptr<TAPKInstallThread> weak = worker;
    worker.reset();  // the owner forgets it; the thread keeps itself alive
    gate.Open();     // the running adb ends on its own
    for (int i = 0; i < 1000 && !weak.expired(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(gate.Started(), 1);
    EXPECT_EQ(events.load(), 0);
}

TEST(TAPKInstallThread, QueuedEventsAreDroppedAfterDetach) {
    // The UI thread's queue: events wait there until the test runs them.
    std::mutex mutex;
    std::deque<Task> queue;
    Executor queued = [&](Task task) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(task));
    };
    RecordingRunner runner;
    int events = 0;
    TAPKInstallThread::Options options;
    options.Files = {"/x/1.apk", "/x/2.apk"};
    options.OnProgress = [&](int, int, int) { ++events; };
    options.OnFinish = [&] { ++events; };
    options.executor = queued;
    options.run = runner.Runner();
    auto worker = TAPKInstallThread::Start(std::move(options));
    ASSERT_TRUE(worker->WaitFinished(10s));
    ASSERT_EQ(queue.size(), 3u);
    queue.front()();  // one progress event reaches the owner
    queue.pop_front();
    worker->DetachCallbacks();
    for (Task& task : queue) task();
    EXPECT_EQ(events, 1);
}

TEST(TAPKBackupThread, PullsEachPackageIntoTheDatedFolder) {
    TempDir dir;
    RecordingRunner runner;
    std::vector<int> percents;
    bool finished = false;
    TAPKBackupThread::Options options;
    options.Folder = (dir.path / "2012-06-11 15-04-05").string();
    options.listApks = [] {
        return std::vector<std::string>{"com.a-1.apk", "", "com.b-2.apk", "com.a-1.apk"};
    };
    options.OnProgress = [&](int percent) { percents.push_back(percent); };
    options.OnFinish = [&] { finished = true; };
    options.run = runner.Runner();
    auto worker = TAPKBackupThread::Start(std::move(options));
    ASSERT_TRUE(worker->WaitFinished(10s));
    EXPECT_EQ(percents, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(fs::is_directory(dir.path / "2012-06-11 15-04-05"));
    const std::string target = (dir.path / "2012-06-11 15-04-05").string();
    const auto commands = runner.Commands();
    ASSERT_EQ(commands.size(), 3u);  // the empty name is counted, not pulled
    EXPECT_EQ(commands[0], (std::vector<std::string>{"adb", "pull", "/data/app/com.a-1.apk",
                                                     target + "/com.a-1.apk"}));
    EXPECT_EQ(commands[2], commands[0]);  // duplicates are pulled twice
}

TEST(TAPKBackupThread, NothingFoundGivesAnEmptyFolderAndAnImmediateFinish) {
    TempDir dir;
    RecordingRunner runner;
    std::vector<std::string> events;
    TAPKBackupThread::Options options;
    options.Folder = (dir.path / "a" / "2012-06-11 15-04-05").string();
    options.listApks = [] { return std::vector<std::string>{}; };
    options.OnProgress = [&](int percent) { events.push_back(std::to_string(percent)); };
    options.OnFinish = [&] { events.push_back("finish"); };
    options.run = runner.Runner();
    ASSERT_TRUE(TAPKBackupThread::Start(std::move(options))->WaitFinished(10s));
    EXPECT_EQ(events, std::vector<std::string>{"finish"});
    EXPECT_TRUE(fs::is_directory(dir.path / "a" / "2012-06-11 15-04-05"));
    EXPECT_TRUE(runner.Commands().empty());
}

TEST(TAPKBackupThread, NamesThatWouldLeaveTheFolderAreNotPulled) {
    EXPECT_TRUE(TAPKBackupThread::IsSafePackageName("com.x-1.apk"));
    for (const char* name : {"", ".", "..", "../x.apk", "a/b.apk"}) {
        EXPECT_FALSE(TAPKBackupThread::IsSafePackageName(name)) << name;
    }
}

TEST(BackupFolderName, DatedWithLeadingZeros) {
    std::tm t{};
    t.tm_year = 112;
    t.tm_mon = 5;
    t.tm_mday = 11;
    t.tm_hour = 15;
    t.tm_min = 4;
    t.tm_sec = 5;
    EXPECT_EQ(BackupFolderName(t), "2012-06-11 15-04-05");
    EXPECT_EQ(BackupTargetFolder("/home/u/APK", t), "/home/u/APK/2012-06-11 15-04-05");
    EXPECT_EQ(BackupTargetFolder("/home/u/APK/", t), "/home/u/APK/2012-06-11 15-04-05");
}

}  // namespace
}  // namespace slabkit
