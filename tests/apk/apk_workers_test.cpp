/*
 * Tests the APK install and backup workers against fake adb runners that record, hold or answer
 * each command, along with the name-escaping, package-name and dated-folder helpers. Each test
 * fills an Options struct with a serial source, a command runner and callbacks, starts the worker
 * under a TThreadOwner, and waits for WaitFinished before checking the recorded events and
 * commands. The runners are called on the worker's thread, so every one guards its state with a
 * mutex. Stop and DetachCallbacks are checked by gating a command mid-run or by queueing events
 * through an executor.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "apk/apk_backup_thread.h"
#include "apk/apk_install_thread.h"
#include "apk/apk_texts.h"
#include "apk/escape_non_ascii_names.h"
#include "foundation/thread_owner.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records the commands a worker runs (from the worker's thread).
class RecordingRunner {
  public:
    // Every command succeeds with adb's install answer; only its argument vector is kept.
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

// A scratch folder with a path member, for the workers' local side.
class TempDir {
  public:
    // The file's content is irrelevant; the returned path is what the worker will see for it.
    std::string Touch(const std::string& name) {
        folder_.Write(name, "apk");
        return (path / name).string();
    }
    testing::TempFolder folder_;
    // Declared after folder_ so that folder_ is built first; the install test's expectations
    // require this to be the scratch folder itself.
    fs::path path = fs::path(folder_.Path()).parent_path();
};

TEST(EscapeNonAsciiName, EscapesEveryHighByte) {
    // Each byte at or above 0x80 becomes an underscore and two uppercase hex digits, UTF-8
    // multibyte characters included, while ASCII passes unchanged.
    EXPECT_EQ(EscapeNonAsciiName("\xD3\xCE\xCF\xB7.apk"), "_D3_CE_CF_B7.apk");
    EXPECT_EQ(EscapeNonAsciiName("游戏.apk"), "_E6_B8_B8_E6_88_8F.apk");
    EXPECT_EQ(EscapeNonAsciiName("game_1.apk"), "game_1.apk");
}

// Every regular file in Folder is installed whatever its extension, and the subfolder is skipped;
// then Files follow in order, each with its own progress count.
TEST(TAPKInstallThread, InstallsTheFolderFilesThenTheListedFiles) {
    TempDir dir;
    dir.Touch("a.apk");
    dir.Touch("notes.txt");
    fs::create_directories(dir.path / "sub");
    RecordingRunner runner;
    std::vector<std::string> events;
    TAPKInstallThread::Options options;
    options.serial = [] { return std::string("SER1"); };
    options.Folder = dir.path.string() + "/";
    options.Files = {"/x/one.apk", "/x/two.apk", "/x/three.apk"};
    options.OnProgress = [&](int percent, int done, int total) {
        events.push_back(std::to_string(percent) + " " + std::to_string(done) + "/" +
                         std::to_string(total));
    };
    options.OnFinish = [&] { events.push_back("finish"); };
    options.run = runner.Runner();
    TThreadOwner threads;
    auto worker = TAPKInstallThread::Start(std::move(options), threads);
    ASSERT_TRUE(worker->WaitFinished(10s));

    // The folder pass counts 1/2 and 2/2, then the list restarts at 1/3; 2/3 gives 67, so percent
    // is rounded, not truncated.
    EXPECT_EQ(events, (std::vector<std::string>{"50 1/2", "100 2/2", "33 1/3", "67 2/3", "100 3/3",
                                                "finish"}));
    const auto commands = runner.Commands();
    ASSERT_EQ(commands.size(), 5u);
    // Argument 5 is the file path in "adb -s SER1 install -r PATH"; directory order is
    // unspecified, hence the sort.
    std::vector<std::string> folderFiles = {commands[0][5], commands[1][5]};
    std::sort(folderFiles.begin(), folderFiles.end());
    EXPECT_EQ(folderFiles, (std::vector<std::string>{(dir.path / "a.apk").string(),
                                                     (dir.path / "notes.txt").string()}));
    EXPECT_EQ(commands[2],
              (std::vector<std::string>{"adb", "-s", "SER1", "install", "-r", "/x/one.apk"}));
}

// Without the tablet's serial no adb command is run: adb would pick a device itself, and
// beside a phone that may not be the tablet.
TEST(ApkWorkers, NoTabletSerialRunsNoAdbCommand) {
    TempDir dir;
    RecordingRunner runner;
    std::vector<std::string> reasons;
    TAPKInstallThread::Options install;
    // An empty serial still reports every listed file, each with the no-tablet reason, rather than
    // skipping silently.
    install.serial = [] { return std::string(); };
    install.Files = {"/x/one.apk", "/x/two.apk"};
    install.OnFileDone = [&](const TApkFileResult& result) { reasons.push_back(result.reason); };
    install.run = runner.Runner();
    TThreadOwner threads;
    ASSERT_TRUE(TAPKInstallThread::Start(std::move(install), threads)->WaitFinished(10s));
    EXPECT_EQ(reasons, (std::vector<std::string>(2, apk_texts::kReasonNoTablet)));

    bool listed = false;
    // With no serial source the backup never even asks for the package list.
    TAPKBackupThread::Options backup;  // no serial source at all
    backup.Folder = (dir.path / "bak").string();
    backup.listApks = [&] {
        listed = true;
        return std::vector<std::string>{"a.apk"};
    };
    backup.run = runner.Runner();
    ASSERT_TRUE(TAPKBackupThread::Start(std::move(backup), threads)->WaitFinished(10s));
    // Joining before reading `listed` ensures both workers' threads are done with the captured
    // locals.
    threads.StopAndJoin();
    EXPECT_FALSE(listed);
    EXPECT_TRUE(runner.Commands().empty());
}

// Holds the first command until released, to stop a worker in the middle.
class GateRunner {
  public:
    // Each call counts itself as started, then blocks until Open or ten seconds pass, returning an
    // empty answer.
    ApkCommandRunner Runner() {
        return [this](const Command&, std::stop_token) {
            std::unique_lock lock(mutex_);
            ++started_;
            changed_.notify_all();
            // The notify before waiting lets WaitStarted see the count rise while this call is
            // still held.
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
    TThreadOwner threads;
    std::atomic<int> events{0};
    TAPKInstallThread::Options options;
    options.serial = [] { return std::string("SER1"); };
    options.Files = {"/x/1.apk", "/x/2.apk", "/x/3.apk"};
    options.OnProgress = [&](int, int, int) { ++events; };
    options.OnFileDone = [&](const TApkFileResult&) { ++events; };
    options.OnFinish = [&] { ++events; };
    options.run = gate.Runner();
    auto worker = TAPKInstallThread::Start(std::move(options), threads);
    ASSERT_TRUE(gate.WaitStarted(1));
    // Detaching before Stop means no callback may fire, not even for the file whose command is
    // still running.
    worker->DetachCallbacks();
    worker->Stop();
    std::weak_ptr<TAPKInstallThread> weak = worker;
    // The owner still counts the thread after the last outside reference is dropped.
    worker.reset();  // the user forgets it; the thread keeps itself alive
    EXPECT_EQ(threads.Running(), 1);
    gate.Open();            // the running adb ends on its own
    threads.StopAndJoin();  // the owner collects the thread before the program ends
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(threads.Running(), 0);
    // Only the held first command ran: the stop is seen between files, so files 2 and 3 never
    // start.
    EXPECT_EQ(gate.Started(), 1);
    EXPECT_EQ(events.load(), 0);
}

TEST(TAPKInstallThread, EachFileGetsAdbsVerdictAndEveryAttemptCountsForProgress) {
    // Each answer picks a verdict: "Success" is ok, a bracketed Failure code becomes the reason,
    // an "error: " line gives its text, and an empty answer gets the no-answer reason.
    const std::map<std::string, std::string> answers = {
        {"/x/good.apk", "\tpkg: /data/local/tmp/good.apk\r\nSuccess\r\n"},
        {"/x/broken.apk",
         "\tpkg: /data/local/tmp/broken.apk\r\nFailure [INSTALL_FAILED_INVALID_APK]\r\n"},
        {"/x/gone.apk", "error: device not found\r\n"},
        {"/x/silent.apk", ""},
    };
    std::vector<std::string> events;
    TAPKInstallThread::Options options;
    options.serial = [] { return std::string("SER1"); };
    options.Files = {"/x/good.apk", "/x/broken.apk", "/x/gone.apk", "/x/silent.apk"};
    options.OnFileDone = [&](const TApkFileResult& result) {
        events.push_back(result.file + (result.ok ? " ok" : " failed: " + result.reason));
    };
    options.OnProgress = [&](int percent, int done, int total) {
        events.push_back(std::to_string(percent) + " " + std::to_string(done) + "/" +
                         std::to_string(total));
    };
    options.run = [&](const Command& command, std::stop_token) {
        // Keyed by the last argument, the file path; at() would throw on an unexpected path.
        return answers.at(command.args.back());
    };
    {
        // The owner's destructor joins the thread before events is read.
        TThreadOwner threads;
        ASSERT_TRUE(TAPKInstallThread::Start(std::move(options), threads)->WaitFinished(10s));
    }
    // Each file's result comes before its progress step, and failed attempts advance progress like
    // successes.
    EXPECT_EQ(events,
              (std::vector<std::string>{"/x/good.apk ok", "25 1/4",
                                        "/x/broken.apk failed: INSTALL_FAILED_INVALID_APK",
                                        "50 2/4", "/x/gone.apk failed: device not found", "75 3/4",
                                        "/x/silent.apk failed: adb 没有应答", "100 4/4"}));
}

TEST(TAPKInstallThread, QueuedEventsAreDroppedAfterDetach) {
    // The UI thread's queue: events wait there until the test runs them.
    std::mutex mutex;
    std::deque<Task> queue;
    // Callbacks go to the executor instead of running on the worker thread, so the test decides
    // when each runs.
    Executor queued = [&](Task task) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(task));
    };
    RecordingRunner runner;
    int events = 0;
    TAPKInstallThread::Options options;
    options.serial = [] { return std::string("SER1"); };
    options.Files = {"/x/1.apk", "/x/2.apk"};
    options.OnProgress = [&](int, int, int) { ++events; };
    options.OnFinish = [&] { ++events; };
    options.executor = queued;
    options.run = runner.Runner();
    TThreadOwner threads;
    auto worker = TAPKInstallThread::Start(std::move(options), threads);
    ASSERT_TRUE(worker->WaitFinished(10s));
    // Two progress events and the finish; OnFileDone is unset, so nothing is queued for it.
    ASSERT_EQ(queue.size(), 3u);
    queue.front()();  // one progress event reaches the owner
    queue.pop_front();
    worker->DetachCallbacks();
    // Tasks queued before the detach still run here but must do nothing.
    for (Task& task : queue) task();
    EXPECT_EQ(events, 1);
}

// Answers pulls like adb: saves the package into the target unless the tablet lacks it.
class PullRunner {
  public:
    explicit PullRunner(std::vector<std::string> missing = {}) : missing_(std::move(missing)) {}
    ApkCommandRunner Runner() {
        return [this](const Command& command, std::stop_token) {
            std::lock_guard lock(mutex_);
            commands_.push_back(command.args);
            // Index 4 is the remote path and 5 the local target, per the argument layout in the
            // trailing comment.
            const std::string& remote = command.args[4];  // adb -s SERIAL pull REMOTE LOCAL
            if (std::find(missing_.begin(), missing_.end(), remote) != missing_.end())
                return "remote object '" + remote + "' does not exist\r\n";
            // Writes a zip-like header and the remote path so that the pulled file exists and
            // differs per package.
            std::ofstream(command.args[5], std::ios::binary) << "PK\x03\x04 " << remote;
            return std::string("12 KB/s (30 bytes in 0.002s)\r\n");
        };
    }
    std::vector<std::vector<std::string>> Commands() {
        std::lock_guard lock(mutex_);
        return commands_;
    }

  private:
    std::vector<std::string> missing_;
    std::mutex mutex_;
    std::vector<std::vector<std::string>> commands_;
};

// Runs a backup of `names` into `folder` with `runner`; events as texts.
std::vector<std::string> RunBackup(const std::string& folder, std::vector<std::string> names,
                                   PullRunner& runner) {
    std::vector<std::string> events;
    TAPKBackupThread::Options options;
    options.serial = [] { return std::string("SER1"); };
    options.Folder = folder;
    options.listApks = [names] { return names; };
    options.OnFileDone = [&](const TApkFileResult& result) {
        events.push_back(result.file + (result.ok ? " ok" : " failed: " + result.reason));
    };
    // The backup's progress callback carries only a percent, unlike the install worker's.
    options.OnProgress = [&](int percent) { events.push_back(std::to_string(percent)); };
    options.OnFinish = [&] { events.push_back("finish"); };
    options.run = runner.Runner();
    TThreadOwner threads;
    EXPECT_TRUE(TAPKBackupThread::Start(std::move(options), threads)->WaitFinished(10s));
    // Joining before returning keeps the worker from touching events or runner after this frame
    // ends.
    threads.StopAndJoin();
    return events;
}

TEST(TAPKBackupThread, PullsEachPackageIntoTheDatedFolder) {
    TempDir dir;
    PullRunner runner({"/data/app/com.gone-1.apk"});
    const std::string target = (dir.path / "2012-06-11 15-04-05").string();
    const auto events = RunBackup(
        target, {"com.a-1.apk", "", "com.b-2.apk", "com.a-1.apk", "com.gone-1.apk"}, runner);
    EXPECT_EQ(events,
              (std::vector<std::string>{
                  "com.a-1.apk ok", "20", "40", "com.b-2.apk ok", "60", "com.a-1.apk ok", "80",
                  "com.gone-1.apk failed: remote object '/data/app/com.gone-1.apk' does not exist",
                  "100", "finish"}));
    EXPECT_TRUE(fs::is_regular_file(target + "/com.b-2.apk"));
    const auto commands = runner.Commands();
    ASSERT_EQ(commands.size(), 4u);  // the empty name is counted, not pulled
    EXPECT_EQ(commands[0],
              (std::vector<std::string>{"adb", "-s", "SER1", "pull", "/data/app/com.a-1.apk",
                                        target + "/com.a-1.apk"}));
    EXPECT_EQ(commands[2], commands[0]);  // duplicates are pulled twice
}

TEST(TAPKBackupThread, AFolderThatGotNothingIsRemovedButAnEmptyListingKeepsIt) {
    TempDir dir;
    PullRunner runner({"/data/app/a-1.apk", "/data/app/b-1.apk"});
    const std::string failed = (dir.path / "2012-06-11 15-04-05").string();
    RunBackup(failed, {"a-1.apk", "b-1.apk"}, runner);
    // When every pull fails, the dated folder created for the run is removed again.
    EXPECT_FALSE(fs::exists(failed));

    // Nothing listed: the empty dated folder stays and the end comes at once.
    const std::string empty = (dir.path / "a" / "2012-06-11 15-04-06").string();
    // An empty listing sends no progress at all, only finish.
    EXPECT_EQ(RunBackup(empty, {}, runner), std::vector<std::string>{"finish"});
    // The missing parent "a" was created along with the dated folder.
    EXPECT_TRUE(fs::is_directory(empty));
    // Both commands come from the first run; the empty listing pulls nothing.
    EXPECT_EQ(runner.Commands().size(), 2u);
}

TEST(TAPKBackupThread, NamesThatWouldLeaveTheFolderAreNotPulled) {
    EXPECT_TRUE(TAPKBackupThread::IsSafePackageName("com.x-1.apk"));
    // Empty names, dot names and anything with a slash could point outside the target folder, so
    // each is rejected.
    for (const char* name : {"", ".", "..", "../x.apk", "a/b.apk"}) {
        EXPECT_FALSE(TAPKBackupThread::IsSafePackageName(name)) << name;
    }
}

TEST(BackupFolderName, DatedWithLeadingZeros) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from zero, so these give 2012 and June.
    t.tm_year = 112;
    t.tm_mon = 5;
    t.tm_mday = 11;
    t.tm_hour = 15;
    t.tm_min = 4;
    t.tm_sec = 5;
    EXPECT_EQ(BackupFolderName(t), "2012-06-11 15-04-05");
    EXPECT_EQ(BackupTargetFolder("/home/u/APK", t), "/home/u/APK/2012-06-11 15-04-05");
    // A trailing slash on the base is not doubled.
    EXPECT_EQ(BackupTargetFolder("/home/u/APK/", t), "/home/u/APK/2012-06-11 15-04-05");
}

}  // namespace
}  // namespace slabkit
