// The download engine against the loopback test server: resume, restart, naming,
// stop, and interrupted downloads that must end byte-identical to the source.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "download/file_download_manager.h"
#include "foundation/UGlobal.h"
#include "support/counting_sleeper.h"
#include "support/read_file.h"
#include "support/temp_folder.h"
#include "test_server.h"

namespace slabkit {
namespace {

using namespace std::chrono_literals;
using test::Content;

// The one-second retry runs at once; the count shows how many retries happened.
using testing::CountingSleeper;

using testing::ReadFile;

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class DownloadEngine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new test::TestServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_->Running());
        store = std::make_unique<TFileDownLoadHelper>(folder.Path() + "download.db");
        manager = std::make_unique<TFileDownLoadManager>(
            *store, folder.Path(), [this](Task task) { Record(std::move(task)); }, sleeper);
        manager->OnEvent = [this](const TFileDownLoadEvent& event) {
            std::lock_guard lock(mutex);
            events.push_back(event);
            changed.notify_all();
        };
    }
    void TearDown() override { manager.reset(); }

    // Events are delivered at once on the worker thread, as slabkit-cli does.
    void Record(Task task) { task(); }

    bool WaitFor(const std::function<bool(const std::vector<TFileDownLoadEvent>&)>& done,
                 std::chrono::seconds budget = 60s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, budget, [&] { return done(events); });
    }
    bool WaitDone(int64_t id) {
        return WaitFor([id](const auto& list) {
            for (const auto& e : list) {
                if (e.ID == id && e.Done) return true;
            }
            return false;
        });
    }
    TFileDownLoadData Row(int64_t id) {
        std::vector<TFileDownLoadData> tasks;
        store->LoadTasks(tasks);
        for (const auto& task : tasks) {
            if (task.ID == id) return task;
        }
        return {};
    }
    const test::TestServer& Server() { return *server_; }

    testing::TempFolder folder;
    CountingSleeper sleeper;
    std::unique_ptr<TFileDownLoadHelper> store;
    std::unique_ptr<TFileDownLoadManager> manager;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TFileDownLoadEvent> events;

  private:
    static test::TestServer* server_;
};

test::TestServer* DownloadEngine::server_ = nullptr;

// Each case gets its own id, from 101 to 105, and a resource name made from that id. This keeps
// server logs, rows and files from mixing across cases. The expected name shows whether the engine
// appends an extension after reading the first bytes of the content.
TEST_F(DownloadEngine, CompletesAndNamesTheFileByItsContent) {
    struct Case {
        const char* name;
        const char* prefix;  // package signature at the start of the content
        const char* expected;
    } cases[] = {
        {"ROM/1-1_fw.zip", "504b0304", "ROM/1-1_fw.zip"},    // already right
        {"APK/2-2_x.bin", "52617221", "APK/2-2_x.bin.rar"},  // RAR content gets ".rar"
        {"APK/2-3_x.apk", "504b0304", "APK/2-3_x.apk"},      // ".apk" is never extended
        {"APK/2-4_x.ZIP", "504b0304", "APK/2-4_x.ZIP.zip"},  // case-sensitive comparison
        {"APK/2-5_plain", "", "APK/2-5_plain"},              // nothing recognised
    };
    int64_t id = 100;
    for (const Case& c : cases) {
        ++id;
        std::string resource = "named" + std::to_string(id);
        // The server builds the content from the size and the seed, then overwrites its first
        // bytes with the hex-decoded prefix. An empty prefix leaves the generated bytes as they
        // are.
        Server().Set(resource, std::string("size=150000&seed=21&etag=%22a%22&prefix=") + c.prefix);
        // The stored local name is the wanted name plus ".td". On completion the engine renames
        // that working file to the final name, which may gain an extension.
        store->AddTask("title", "", 2, std::string(c.name) + ".td",
                       Server().Url("/data/" + resource), id);
        manager->StartTask(id);
        ASSERT_TRUE(WaitDone(id)) << c.name;
        std::string expected = Content(0, 150000, 21);
        // The expected bytes repeat the server's overwrite. For an 8-digit hex prefix, FromHex
        // gives 4 bytes, which replace bytes 0 to 3 of the 150000 generated bytes. The length
        // stays 150000.
        std::string prefix = std::string(c.prefix).empty() ? "" : test::FromHex(c.prefix);
        expected.replace(0, prefix.size(), prefix);
        EXPECT_EQ(ReadFile(folder.Path() + c.expected), expected) << c.name;
        // After the rename the ".td" working file must no longer exist. Exists is false for any
        // path that stat cannot reach.
        EXPECT_FALSE(Exists(folder.Path() + c.name + std::string(".td"))) << c.name;
        TFileDownLoadData row = Row(id);
        // The row must record the final name and status 2. StartRange must be reset to 0 and
        // FileSize must hold the full 150000.
        EXPECT_EQ(row.LocalFile, c.expected);
        EXPECT_EQ(row.DownLoadStatus, 2);
        EXPECT_EQ(row.StartRange, 0);
        EXPECT_EQ(row.FileSize, 150000);
        // The last recorded event must carry the finished state: 100 percent, the text "100.0" and
        // the final name.
        const TFileDownLoadEvent& last = events.back();
        EXPECT_EQ(last.Percent, 100);
        EXPECT_EQ(last.PercentText, "100.0");
        EXPECT_EQ(last.LocalFile, c.expected);
    }
    // None of the five downloads may need a retry.
    EXPECT_EQ(sleeper.count, 0);
}

// The stored StartRange of 2500 is lower than the 3000 bytes already in the file. The request must
// start at 3000, so the file's own size wins over the stored value.
TEST_F(DownloadEngine, ResumesFromTheFilesRealSize) {
    Server().Set("resume", "size=50000&seed=22&etag=%22r%22");
    store->AddTask("t", "", 2, "APK/r.bin.td", Server().Url("/data/resume"), 7);
    store->SetStartRange(2500, 7);
    store->SetFileSize(50000, 7);
    // The first member of the validator pair is the stored ETag and the second is left empty. Only
    // the ETag can go into If-Range here.
    store->SetValidators({"\"r\"", ""}, 7);
    // The "APK" folder is created first so that folder.Write can place the partial file inside it.
    ForceDirectories(folder.Path() + "APK");
    folder.Write("APK/r.bin.td", Content(0, 3000, 22));
    manager->StartTask(7);
    ASSERT_TRUE(WaitDone(7));
    EXPECT_EQ(ReadFile(folder.Path() + "APK/r.bin"), Content(0, 50000, 22));
    std::string log = Server().Log("resume");
    EXPECT_NE(log.find("Range: bytes=3000-"), std::string::npos);
    EXPECT_NE(log.find("If-Range: \"r\""), std::string::npos);
}

// Killed after the last byte was written but before the rename: the server answers
// 416 to the range beyond the end, and the task completes without fetching again.
TEST_F(DownloadEngine, CompleteFileAwaitingItsRenameCompletes) {
    // The file already holds all 30000 bytes while StartRange says 29000. Sizing from the file,
    // the engine asks for bytes from 30000, gets 416, and finishes with no retry.
    Server().Set("whole", "size=30000&seed=29&etag=%22w%22");
    store->AddTask("t", "", 2, "whole.bin.td", Server().Url("/data/whole"), 16);
    store->SetFileSize(30000, 16);
    store->SetStartRange(29000, 16);
    store->SetValidators({"\"w\"", ""}, 16);
    folder.Write("whole.bin.td", Content(0, 30000, 29));
    manager->StartTask(16);
    ASSERT_TRUE(WaitDone(16));
    EXPECT_EQ(ReadFile(folder.Path() + "whole.bin"), Content(0, 30000, 29));
    EXPECT_EQ(sleeper.count, 0);
    EXPECT_EQ(Row(16).DownLoadStatus, 2);
}

// The stored StartRange of 2500 and FileSize of 777 describe a file that does not exist. With no
// file the attempt begins at 0, which is why the log must hold no Range line.
TEST_F(DownloadEngine, MissingFileStartsFromZeroAndResetsTheStoredSize) {
    Server().Set("fresh", "size=40000&seed=23&rate=400000");
    store->AddTask("t", "", 2, "fresh.bin.td", Server().Url("/data/fresh"), 8);
    store->SetStartRange(2500, 8);
    store->SetFileSize(777, 8);
    manager->StartTask(8);
    // The first event arrives after the attempt began at 0: the stale size is gone.
    ASSERT_TRUE(WaitFor([](const auto& list) { return !list.empty(); }));
    ASSERT_TRUE(WaitDone(8));
    EXPECT_EQ(Server().Log("fresh").find("Range:"), std::string::npos);
    EXPECT_EQ(ReadFile(folder.Path() + "fresh.bin"), Content(0, 40000, 23));
    // The stale FileSize of 777 is replaced by the real 40000 from the server.
    EXPECT_EQ(Row(8).FileSize, 40000);
    EXPECT_EQ(sleeper.count, 0);  // a stale size never costs a retry from 0
}

// The stored size of 3000 disagrees with the server's 5000. The first attempt truncates the 1000
// old-seed bytes and fails. The single retry, counted by the sleeper, then fetches the new 5000
// bytes from 0.
TEST_F(DownloadEngine, ServerSizeChangeTruncatesAndRestartsOneRetryLater) {
    Server().Set("changed", "size=5000&seed=24");
    store->AddTask("t", "", 2, "changed.bin.td", Server().Url("/data/changed"), 9);
    store->SetFileSize(3000, 9);
    folder.Write("changed.bin.td", Content(0, 1000, 99));  // part of the old version
    manager->StartTask(9);
    ASSERT_TRUE(WaitDone(9));
    EXPECT_EQ(ReadFile(folder.Path() + "changed.bin"), Content(0, 5000, 24));
    EXPECT_EQ(sleeper.count, 1);
}

// With slow=1 the server sends 10 bytes and then holds the connection, so the task is still
// running when StartTask is called a second time.
TEST_F(DownloadEngine, StartingARunningTaskDoesNothingACompletedOneDownloadsAgain) {
    Server().Set("twice", "size=100000&seed=25&slow=1");
    store->AddTask("t", "", 2, "twice.bin.td", Server().Url("/data/twice"), 10);
    manager->StartTask(10);
    ASSERT_TRUE(WaitFor([](const auto& list) { return !list.empty(); }));
    manager->StartTask(10);
    EXPECT_TRUE(manager->IsRunning(10));
    manager->StopTask(10);
    EXPECT_FALSE(manager->IsRunning(10));
    std::string log = Server().Log("twice");
    // find equals rfind only when "GET" occurs at most once. The second StartTask must not have
    // sent a request.
    EXPECT_EQ(log.find("GET"), log.rfind("GET"));  // one request only

    Server().Set("again", "size=20000&seed=26");
    store->AddTask("t", "", 2, "again.bin.td", Server().Url("/data/again"), 11);
    manager->StartTask(11);
    ASSERT_TRUE(WaitDone(11));
    // Completion set the row's name to "again.bin". Putting the ".td" name back makes the task
    // startable again.
    store->SetLocalFile("again.bin.td", 11);  // the page re-queues under the ".td" name
    // Old events are cleared so that the earlier Done event cannot satisfy the next WaitDone at
    // once.
    events.clear();
    manager->StartTask(11);
    ASSERT_TRUE(WaitDone(11));
    log = Server().Log("again");
    // Two different positions of "GET" mean a second request was made.
    EXPECT_NE(log.find("GET"), log.rfind("GET"));
    EXPECT_EQ(log.find("Range:"), std::string::npos);  // a fresh file, from 0
}

// The slow server delivers 10 bytes and then blocks. StopTask must end the blocked read well
// inside two seconds.
TEST_F(DownloadEngine, StopDuringABlockedReadReturnsAtOnceAndWritesNothingMore) {
    Server().Set("stall", "size=100000&seed=27&slow=1");
    store->AddTask("t", "", 2, "stall.bin.td", Server().Url("/data/stall"), 12);
    manager->StartTask(12);
    ASSERT_TRUE(WaitFor([](const auto& list) { return !list.empty(); }));
    auto begin = std::chrono::steady_clock::now();
    manager->StopTask(12);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    // The event count is taken right after StopTask returns. Any event delivered later would
    // change it.
    size_t seen = events.size();
    // Only the 10 bytes sent before the stall may be in the working file.
    EXPECT_EQ(ReadFile(folder.Path() + "stall.bin.td"), Content(0, 10, 27));
    EXPECT_EQ(events.size(), seen);  // no event follows a stop
    EXPECT_NE(Row(12).DownLoadStatus, 2);
}

// Each name is rejected by StartTask itself with invalid_argument: a parent step, an absolute
// path, an empty name and a doubled slash. The same id 13 is reused, so the row is deleted after
// each case.
TEST_F(DownloadEngine, UnsafeLocalNamesNeverLeaveTheWorkFolder) {
    for (const char* name : {"../escape.td", "/tmp/abs.td", "a/../../b.td", "", "ROM//x.td"}) {
        store->AddTask("t", "", 2, name, Server().Url("/data/none"), 13);
        EXPECT_THROW(manager->StartTask(13), std::invalid_argument) << name;
        EXPECT_FALSE(manager->IsRunning(13));
        store->DeleteTask(13);
    }
}

// A regular file named "blocked" sits where a folder is needed. StartTask must throw system_error
// at once and leave nothing running.
TEST_F(DownloadEngine, UncreatableFileFailsTheStart) {
    store->AddTask("t", "", 2, "blocked/file.td", Server().Url("/data/none"), 14);
    folder.Write("blocked", "a file where a folder should be");
    EXPECT_THROW(manager->StartTask(14), std::system_error);
    EXPECT_FALSE(manager->IsRunning(14));
}

// mt19937 with the fixed seed 5 yields the same 20 drop offsets on every run. Each offset is in
// [1, 60000] and the offsets are joined by commas.
TEST_F(DownloadEngine, TwentyDropsEndByteIdentical) {
    std::mt19937 random(5);
    std::string drops;
    for (int i = 0; i < 20; ++i) {
        drops +=
            (i ? "," : "") + std::to_string(std::uniform_int_distribution<int>(1, 60000)(random));
    }
    Server().Set("flaky", "size=900000&seed=28&etag=%22f%22&drops=" + drops);
    store->AddTask("t", "", 2, "flaky.bin.td", Server().Url("/data/flaky"), 15);
    manager->StartTask(15);
    ASSERT_TRUE(WaitDone(15));
    EXPECT_EQ(ReadFile(folder.Path() + "flaky.bin"), Content(0, 900000, 28));
    // Each of the 20 drops costs exactly one retry and one call to the sleeper.
    EXPECT_EQ(sleeper.count, 20);
    EXPECT_EQ(Row(15).DownLoadStatus, 2);
}

// A server that closes the connection after every 10,000 bytes: each attempt must
// continue where the file ends, and progress must count every byte once.
TEST_F(DownloadEngine, DropsAfterEveryPieceStillMoveForward) {
    // 300000 bytes cut every 10000 bytes gives 30 pieces. The first 29 end in a drop, so 29
    // retries are expected, and the 30th piece completes.
    Server().Set("pieces", "size=300000&seed=33&etag=%22p%22&drop_every=10000");
    store->AddTask("t", "", 2, "pieces.bin.td", Server().Url("/data/pieces"), 17);
    manager->StartTask(17);
    ASSERT_TRUE(WaitFor(
        [](const auto& list) {
            // The wait also ends once more than 300000 bytes are reported, so a double count fails
            // quickly instead of using the whole 30-second budget.
            return !list.empty() && (list.back().Done || list.back().Downloaded > 300000);
        },
        30s));
    // EXPECT_TRUE on the comparison keeps gtest from printing both 300000-byte strings on a
    // mismatch.
    EXPECT_TRUE(ReadFile(folder.Path() + "pieces.bin") == Content(0, 300000, 33));
    EXPECT_EQ(sleeper.count, 29);
    // Downloaded must never exceed the size and must never fall between consecutive events.
    uint64_t previous = 0;
    for (const TFileDownLoadEvent& event : events) {
        EXPECT_LE(event.Downloaded, 300000u);
        EXPECT_LE(event.Percent, 100);
        EXPECT_GE(event.Downloaded, previous);  // never counted twice, never back
        previous = event.Downloaded;
    }
    EXPECT_EQ(events.back().PercentText, "100.0");
}

// The resource is replaced on the server between two attempts; the file must be
// the new version entirely, never a splice of both.
TEST_F(DownloadEngine, ReplacedResourceIsNeverSpliced) {
    struct Case {
        const char* first;
        const char* second;
    } cases[] = {
        {"size=300000&seed=31&etag=%22v1%22", "size=300000&seed=32&etag=%22v2%22"},  // same length
        {"size=300000&seed=31&etag=%22v1%22", "size=310000&seed=32&etag=%22v2%22"},  // new length
        {"size=300000&seed=31&lastmod=Mon,%2001%20Jan%202024",
         "size=300000&seed=32&lastmod=Tue,%2002%20Jan%202024"},
        {"size=300000&seed=31", "size=310000&seed=32"},  // no validator at all, new length
        // Weak ETags only, and a server that ignores If-Range.
        {"size=300000&seed=31&etag=W/%22v1%22&ignore_if_range=1",
         "size=300000&seed=32&etag=W/%22v2%22&ignore_if_range=1"},
    };
    // The ids run from 41 to 45, one per case, each with its own resource and ".td" file.
    int64_t id = 40;
    for (const Case& c : cases) {
        ++id;
        std::string resource = "replaced" + std::to_string(id);
        // rate=100000 slows the first version so the stop lands after some bytes are on disk but
        // before the end.
        Server().Set(resource, std::string(c.first) + "&rate=100000");
        store->AddTask("t", "", 2, resource + ".td", Server().Url("/data/" + resource), id);
        // Stop once the first version is partly on disk, then replace it.
        events.clear();
        manager->StartTask(id);
        // The first event shows that the first version has started writing, and the stop follows
        // at once.
        ASSERT_TRUE(WaitFor([&](const auto& list) { return !list.empty(); }));
        manager->StopTask(id);
        ASSERT_GT(ReadFile(folder.Path() + resource + ".td").size(), 0u) << c.first;
        // The second configuration has no rate limit, so the restarted download runs at full
        // speed.
        Server().Set(resource, c.second);
        events.clear();
        manager->StartTask(id);
        ASSERT_TRUE(WaitDone(id)) << c.second;
        std::string second = c.second;
        // The expected length comes from the second configuration: 310000 when it starts with
        // "size=310000", otherwise 300000. The bytes are always those of seed 32, so any bytes of
        // seed 31 left in the file fail the check.
        uint64_t size = second.find("size=310000") == 0 ? 310000 : 300000;
        EXPECT_TRUE(ReadFile(folder.Path() + resource) == Content(0, size, 32)) << c.second;
    }
}

// AnyFailed is true once any recorded event has Failed set. It is used as a WaitFor predicate.
bool AnyFailed(const std::vector<TFileDownLoadEvent>& list) {
    for (const auto& e : list) {
        if (e.Failed) return true;
    }
    return false;
}

// A local file that cannot be written (here a ".td" that leads to /dev/full) stops
// the task with its reason instead of retrying for ever.
TEST_F(DownloadEngine, ALocalWriteErrorPausesTheTaskWithItsReason) {
    Server().Set("full", "size=50000&seed=34");
    store->AddTask("t", "", 2, "full.bin.td", Server().Url("/data/full"), 18);
    // The working file is a symlink to /dev/full, on which every write fails with ENOSPC. The link
    // must exist before StartTask so that the engine opens it.
    ASSERT_EQ(::symlink("/dev/full", (folder.Path() + "full.bin.td").c_str()), 0);
    manager->StartTask(18);
    ASSERT_TRUE(WaitFor(AnyFailed));
    const TFileDownLoadEvent& last = events.back();
    EXPECT_TRUE(last.Failed);
    EXPECT_FALSE(last.Done);
    EXPECT_EQ(last.LastFailure.Kind, TDownloadFailureKind::LocalWrite);
    EXPECT_EQ(last.LastFailure.Text, "磁盘空间不足");
    // One failed attempt, no retry delay, and no sleep mean the local write error stops the task
    // instead of scheduling a retry.
    EXPECT_EQ(last.FailedAttempts, 1u);
    EXPECT_EQ(last.RetryInMs, 0);
    EXPECT_EQ(sleeper.count, 0);
    EXPECT_FALSE(manager->IsRunning(18));
    EXPECT_EQ(Row(18).DownLoadStatus, 0);
    // Starting it again tries again.
    events.clear();
    manager->StartTask(18);
    ASSERT_TRUE(WaitFor(AnyFailed));
    // A new start counts its failures from 1 again.
    EXPECT_EQ(events.back().FailedAttempts, 1u);
}

// A folder where the finished file should go: the task stays unfinished with every
// byte kept in its ".td" file, and completes without fetching again once the way is
// clear.
TEST_F(DownloadEngine, AFailedFinalRenameKeepsTheDataAndPausesTheTask) {
    Server().Set("inway", "size=40000&seed=35&etag=%22i%22");
    store->AddTask("t", "", 2, "inway.bin.td", Server().Url("/data/inway"), 19);
    // A non-empty folder holds the final name, so renaming the finished ".td" file onto it fails.
    ForceDirectories(folder.Path() + "inway.bin");
    folder.Write("inway.bin/keep", "x");
    manager->StartTask(19);
    ASSERT_TRUE(WaitFor(AnyFailed));
    const TFileDownLoadEvent& last = events.back();
    EXPECT_FALSE(last.Done);
    EXPECT_EQ(last.LastFailure.Kind, TDownloadFailureKind::LocalWrite);
    EXPECT_EQ(last.LastFailure.Text, folder.Path() + "inway.bin: Is a directory");
    EXPECT_EQ(last.LocalFile, "inway.bin.td");
    EXPECT_TRUE(ReadFile(folder.Path() + "inway.bin.td") == Content(0, 40000, 35));
    EXPECT_EQ(Row(19).DownLoadStatus, 0);
    EXPECT_EQ(Row(19).LocalFile, "inway.bin.td");

    std::filesystem::remove_all(folder.Path() + "inway.bin");
    // The log's current length marks where the second run's requests begin, so the substr below
    // holds only the new requests.
    std::string log = Server().Log("inway");
    events.clear();
    manager->StartTask(19);
    ASSERT_TRUE(WaitDone(19));
    EXPECT_TRUE(ReadFile(folder.Path() + "inway.bin") == Content(0, 40000, 35));
    EXPECT_EQ(Row(19).DownLoadStatus, 2);
    std::string again = Server().Log("inway").substr(log.size());
    // The request starts at 40000, the full size held in the ".td" file, so nothing is downloaded
    // a second time.
    EXPECT_NE(again.find("Range: bytes=40000-"), std::string::npos);  // nothing re-fetched
}

TEST_F(DownloadEngine, OnlyTheCommandLineModeGivesUpOnAClientError) {
    store->AddTask("t", "", 2, "gone.bin.td", Server().Url("/status/404"), 20);
    CountingSleeper patient;
    // The same store and executor are used, but with a separate sleeper so that the delays of this
    // manager alone are counted.
    TFileDownLoadManager cli(
        *store, folder.Path(), [this](Task task) { Record(std::move(task)); }, patient,
        TRetryMode::GiveUpOnPermanent);
    cli.OnEvent = manager->OnEvent;
    cli.StartTask(20);
    ASSERT_TRUE(WaitFor(AnyFailed));
    // Three attempts need two sleeps, of 1000 ms and then 2000 ms, for a total of 3000.
    EXPECT_EQ(events.back().FailedAttempts, 3u);
    EXPECT_EQ(events.back().LastFailure.Text, "HTTP 404 Not Found");
    EXPECT_EQ(patient.count.load(), 2);
    EXPECT_EQ(patient.totalMs.load(), 1000 + 2000);

    // The window's manager keeps retrying once a second and never reports Failed.
    events.clear();
    manager->StartTask(20);
    // Five events are enough to see several retries before the task is stopped.
    ASSERT_TRUE(WaitFor([](const auto& list) { return list.size() >= 5; }));
    manager->StopTask(20);
    for (const TFileDownLoadEvent& event : events) {
        EXPECT_FALSE(event.Failed);
        EXPECT_EQ(event.RetryInMs, 1000);
        EXPECT_EQ(event.LastFailure.Status, 404);
    }
}

// Two managers stand for two processes: the second never touches the first one's
// file, and tells the task is running elsewhere.
TEST_F(DownloadEngine, ATaskHeldElsewhereIsRefusedAndReportedAsSuch) {
    Server().Set("held", "size=100000&seed=36&slow=1");
    store->AddTask("t", "", 2, "held.bin.td", Server().Url("/data/held"), 21);
    manager->StartTask(21);
    ASSERT_TRUE(WaitFor([](const auto& list) { return !list.empty(); }));

    // The second store opens the same database file, and the second manager runs tasks inline.
    TFileDownLoadHelper otherStore(folder.Path() + "download.db");
    TFileDownLoadManager other(otherStore, folder.Path(), InlineExecutor(), sleeper);
    EXPECT_TRUE(other.IsRunningElsewhere(21));
    EXPECT_FALSE(manager->IsRunningElsewhere(21));  // it runs right here
    try {
        other.StartTask(21);
        FAIL() << "started twice";
    } catch (const TTaskBusyError& error) {
        // The refusal is reported as TTaskBusyError, and its message names the task id.
        EXPECT_STREQ(error.what(), "task 21 is being downloaded by another process");
    }
    EXPECT_FALSE(other.IsRunning(21));
    // The refused start wrote nothing, so the file still holds only the 10 bytes from the first
    // manager.
    EXPECT_EQ(ReadFile(folder.Path() + "held.bin.td"), Content(0, 10, 36));

    manager->StopTask(21);
    EXPECT_FALSE(other.IsRunningElsewhere(21));
    // After the stop the task is free. The slow setting is dropped before the second manager
    // starts it.
    Server().Set("held", "size=100000&seed=36");
    other.StartTask(21);
    EXPECT_TRUE(other.IsRunning(21));
    other.StopTask(21);
}

}  // namespace
}  // namespace slabkit
