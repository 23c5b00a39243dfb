// The download engine against the loopback test server: resume, restart, naming,
// stop, and interrupted downloads that must end byte-identical to the source.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <thread>

#include "download/file_download_manager.h"
#include "foundation/UGlobal.h"
#include "support/temp_folder.h"
#include "support/counting_sleeper.h"
#include "support/read_file.h"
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
        Server().Set(resource, std::string("size=150000&seed=21&etag=%22a%22&prefix=") + c.prefix);
        store->AddTask("title", "", 2, std::string(c.name) + ".td", Server().Url("/data/" + resource), id);
        manager->StartTask(id);
        ASSERT_TRUE(WaitDone(id)) << c.name;
        std::string expected = Content(0, 150000, 21);
        std::string prefix = std::string(c.prefix).empty() ? "" : test::FromHex(c.prefix);
        expected.replace(0, prefix.size(), prefix);
        EXPECT_EQ(ReadFile(folder.Path() + c.expected), expected) << c.name;
        EXPECT_FALSE(Exists(folder.Path() + c.name + std::string(".td"))) << c.name;
        TFileDownLoadData row = Row(id);
        EXPECT_EQ(row.LocalFile, c.expected);
        EXPECT_EQ(row.DownLoadStatus, 2);
        EXPECT_EQ(row.StartRange, 0);
        EXPECT_EQ(row.FileSize, 150000);
        const TFileDownLoadEvent& last = events.back();
        EXPECT_EQ(last.Percent, 100);
        EXPECT_EQ(last.PercentText, "100.0");
        EXPECT_EQ(last.LocalFile, c.expected);
    }
    EXPECT_EQ(sleeper.count, 0);
}

TEST_F(DownloadEngine, ResumesFromTheFilesRealSize) {
    Server().Set("resume", "size=50000&seed=22&etag=%22r%22");
    store->AddTask("t", "", 2, "APK/r.bin.td", Server().Url("/data/resume"), 7);
    store->SetStartRange(2500, 7);
    store->SetFileSize(50000, 7);
    store->SetValidator("\"r\"", 7);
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
    Server().Set("whole", "size=30000&seed=29&etag=%22w%22");
    store->AddTask("t", "", 2, "whole.bin.td", Server().Url("/data/whole"), 16);
    store->SetFileSize(30000, 16);
    store->SetStartRange(29000, 16);
    store->SetValidator("\"w\"", 16);
    folder.Write("whole.bin.td", Content(0, 30000, 29));
    manager->StartTask(16);
    ASSERT_TRUE(WaitDone(16));
    EXPECT_EQ(ReadFile(folder.Path() + "whole.bin"), Content(0, 30000, 29));
    EXPECT_EQ(sleeper.count, 0);
    EXPECT_EQ(Row(16).DownLoadStatus, 2);
}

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
    EXPECT_EQ(Row(8).FileSize, 40000);
    EXPECT_EQ(sleeper.count, 0);  // a stale size never costs a retry from 0
}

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
    EXPECT_EQ(log.find("GET"), log.rfind("GET"));  // one request only

    Server().Set("again", "size=20000&seed=26");
    store->AddTask("t", "", 2, "again.bin.td", Server().Url("/data/again"), 11);
    manager->StartTask(11);
    ASSERT_TRUE(WaitDone(11));
    store->SetLocalFile("again.bin.td", 11);  // the page re-queues under the ".td" name
    events.clear();
    manager->StartTask(11);
    ASSERT_TRUE(WaitDone(11));
    log = Server().Log("again");
    EXPECT_NE(log.find("GET"), log.rfind("GET"));
    EXPECT_EQ(log.find("Range:"), std::string::npos);  // a fresh file, from 0
}

TEST_F(DownloadEngine, StopDuringABlockedReadReturnsAtOnceAndWritesNothingMore) {
    Server().Set("stall", "size=100000&seed=27&slow=1");
    store->AddTask("t", "", 2, "stall.bin.td", Server().Url("/data/stall"), 12);
    manager->StartTask(12);
    ASSERT_TRUE(WaitFor([](const auto& list) { return !list.empty(); }));
    auto begin = std::chrono::steady_clock::now();
    manager->StopTask(12);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    size_t seen = events.size();
    EXPECT_EQ(ReadFile(folder.Path() + "stall.bin.td"), Content(0, 10, 27));
    EXPECT_EQ(events.size(), seen);  // no event follows a stop
    EXPECT_NE(Row(12).DownLoadStatus, 2);
}

TEST_F(DownloadEngine, UnsafeLocalNamesNeverLeaveTheWorkFolder) {
    for (const char* name : {"../escape.td", "/tmp/abs.td", "a/../../b.td", "", "ROM//x.td"}) {
        store->AddTask("t", "", 2, name, Server().Url("/data/none"), 13);
        EXPECT_THROW(manager->StartTask(13), std::invalid_argument) << name;
        EXPECT_FALSE(manager->IsRunning(13));
        store->DeleteTask(13);
    }
}

TEST_F(DownloadEngine, UncreatableFileFailsTheStart) {
    store->AddTask("t", "", 2, "blocked/file.td", Server().Url("/data/none"), 14);
    folder.Write("blocked", "a file where a folder should be");
    EXPECT_THROW(manager->StartTask(14), std::system_error);
    EXPECT_FALSE(manager->IsRunning(14));
}

TEST_F(DownloadEngine, TwentyDropsEndByteIdentical) {
    std::mt19937 random(5);
    std::string drops;
    for (int i = 0; i < 20; ++i) {
        drops += (i ? "," : "") + std::to_string(std::uniform_int_distribution<int>(1, 60000)(random));
    }
    Server().Set("flaky", "size=900000&seed=28&etag=%22f%22&drops=" + drops);
    store->AddTask("t", "", 2, "flaky.bin.td", Server().Url("/data/flaky"), 15);
    manager->StartTask(15);
    ASSERT_TRUE(WaitDone(15));
    EXPECT_EQ(ReadFile(folder.Path() + "flaky.bin"), Content(0, 900000, 28));
    EXPECT_EQ(sleeper.count, 20);
    EXPECT_EQ(Row(15).DownLoadStatus, 2);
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
        {"size=300000&seed=31&lastmod=Mon,%2001%20Jan%202024", "size=300000&seed=32&lastmod=Tue,%2002%20Jan%202024"},
        {"size=300000&seed=31", "size=310000&seed=32"},  // no validator at all, new length
    };
    int64_t id = 40;
    for (const Case& c : cases) {
        ++id;
        std::string resource = "replaced" + std::to_string(id);
        Server().Set(resource, std::string(c.first) + "&rate=100000");
        store->AddTask("t", "", 2, resource + ".td", Server().Url("/data/" + resource), id);
        // Stop once the first version is partly on disk, then replace it.
        events.clear();
        manager->StartTask(id);
        ASSERT_TRUE(WaitFor([&](const auto& list) { return !list.empty(); }));
        manager->StopTask(id);
        ASSERT_GT(ReadFile(folder.Path() + resource + ".td").size(), 0u) << c.first;
        Server().Set(resource, c.second);
        events.clear();
        manager->StartTask(id);
        ASSERT_TRUE(WaitDone(id)) << c.second;
        std::string second = c.second;
        uint64_t size = second.find("size=310000") == 0 ? 310000 : 300000;
        EXPECT_EQ(ReadFile(folder.Path() + resource), Content(0, size, 32)) << c.second;
    }
}

}  // namespace
}  // namespace slabkit
