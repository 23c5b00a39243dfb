// Queueing decisions: task ID, local name, the redownload question, restarting a
// listed task, and what happens in which order.
#include "catalog/queue_download.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace slabkit {
namespace {

// Records every call the queueing makes, in order.
struct FakeTarget {
    std::set<std::string> files;
    std::set<int64_t> listed;
    bool answerYes = false;
    bool storeFails = false, startFails = false;
    std::vector<std::string> calls;
    std::vector<TFileDownLoadData> stored;

    TQueueTarget Target() {
        TQueueTarget t;
        t.workFolder = "/work/";
        t.fileExists = [this](const std::string& path) { return files.count(path) > 0; };
        t.askRedownload = [this] {
            calls.push_back("ask");
            return answerYes;
        };
        t.isListed = [this](int64_t id) { return listed.count(id) > 0; };
        t.markListedRunning = [this](int64_t id) {
            calls.push_back("running " + std::to_string(id));
        };
        t.store = [this](const TFileDownLoadData& task) {
            calls.push_back("store " + std::to_string(task.ID));
            if (storeFails) throw std::runtime_error("database is locked");
            stored.push_back(task);
        };
        t.list = [this](const TFileDownLoadData& task) {
            calls.push_back("list " + std::to_string(task.ID));
            listed.insert(task.ID);
        };
        t.startTask = [this](int64_t id) {
            calls.push_back("start " + std::to_string(id));
            if (startFails) throw std::runtime_error("cannot create the file");
        };
        t.sendCounter = [this](int64_t pageId, int category) {
            calls.push_back("count " + std::to_string(pageId) + " " + std::to_string(category));
        };
        t.showManager = [this] { calls.push_back("manager"); };
        return t;
    }
};

using Calls = std::vector<std::string>;

TEST(QueueDownloadTest, ANewItemIsStoredListedStartedCountedAndShown) {
    FakeTarget f;
    const TQueueRequest request{"标题", "适用于T9", 57, "http://h/dl/x.apk", 2};
    EXPECT_EQ(QueueDownload(request, f.Target()), TQueueOutcome::Added);
    EXPECT_EQ(f.calls,
              (Calls{"store 2000057", "list 2000057", "start 2000057", "count 57 2", "manager"}));
    ASSERT_EQ(f.stored.size(), 1u);
    const TFileDownLoadData& task = f.stored[0];
    EXPECT_EQ(task.Title, "标题");
    EXPECT_EQ(task.CompatibleInfo, "适用于T9");
    EXPECT_EQ(task.URL, "http://h/dl/x.apk");
    EXPECT_EQ(task.Category, 2);
    EXPECT_EQ(task.LocalFile, "APK/2-57_x.apk.td");
    EXPECT_EQ(task.StartRange, 0);
    EXPECT_EQ(task.DownLoadStatus, 1);
}

TEST(QueueDownloadTest, TaskIdsAndNamesFollowPageIdAndCategory) {
    struct Case {
        int64_t pageId;
        int8_t category;
        const char* url;
        int64_t taskId;
        const char* localFile;
    };
    const Case cases[] = {
        {57, 1, "https://h/rom/t9.zip", 1000057, "ROM/1-57_t9.zip.td"},
        {57, 3, "http://h/g.apk?from=page", 3000057, "APK/3-57_g.apk.td"},
        {57, 0, "http://h/a.apk", 57, "APK/0-57_a.apk.td"},
        {-1, -2, "HTTP://h/n.apk", -2000001, "APK/-2--1_n.apk.td"},
        {5000000000, 2, "http://h/big.apk", 5002000000, "APK/2-5000000000_big.apk.td"},
    };
    for (const Case& c : cases) {
        FakeTarget f;
        QueueDownload({"t", "", c.pageId, c.url, c.category}, f.Target());
        ASSERT_EQ(f.stored.size(), 1u) << c.url;
        EXPECT_EQ(f.stored[0].ID, c.taskId) << c.url;
        EXPECT_EQ(f.stored[0].LocalFile, c.localFile) << c.url;
    }
}

TEST(QueueDownloadTest, AListedTaskIsOnlyRestartedWithoutACounterNotice) {
    FakeTarget f;
    QueueDownload({"t", "", 57, "http://h/x.apk", 2}, f.Target());
    f.calls.clear();
    EXPECT_EQ(QueueDownload({"new title", "", 57, "http://other/y.apk", 2}, f.Target()),
              TQueueOutcome::Restarted);
    EXPECT_EQ(f.calls, (Calls{"running 2000057", "start 2000057", "manager"}));
    EXPECT_EQ(f.stored.size(), 1u);
    // The same page ID in another category is another task.
    f.calls.clear();
    EXPECT_EQ(QueueDownload({"t", "", 57, "http://h/x.apk", 3}, f.Target()), TQueueOutcome::Added);
    EXPECT_EQ(f.calls.front(), "store 3000057");
}

TEST(QueueDownloadTest, AFinishedFileAsksFirstAndOnlyYesGoesOn) {
    FakeTarget f;
    f.files = {"/work/APK/2-57_x.apk"};
    EXPECT_EQ(QueueDownload({"t", "", 57, "http://h/x.apk", 2}, f.Target()),
              TQueueOutcome::Declined);
    EXPECT_EQ(f.calls, (Calls{"ask"}));
    f.calls.clear();
    f.answerYes = true;
    EXPECT_EQ(QueueDownload({"t", "", 57, "http://h/x.apk", 2}, f.Target()), TQueueOutcome::Added);
    EXPECT_EQ(f.calls.front(), "ask");
    EXPECT_EQ(f.calls.size(), 6u);
    // A partial ".td" file is no finished file: no question.
    FakeTarget partial;
    partial.files = {"/work/APK/2-57_x.apk.td"};
    QueueDownload({"t", "", 57, "http://h/x.apk", 2}, partial.Target());
    EXPECT_EQ(partial.calls.front(), "store 2000057");
}

TEST(QueueDownloadTest, OnlyWebAddressesAreQueued) {
    for (const char* url : {"file:///etc/passwd", "ftp://h/x.apk", "javascript:alert(1)",
                            "slabkit://100/abc", "/x.apk", "", "http://", "http:///x"}) {
        FakeTarget f;
        EXPECT_THROW(QueueDownload({"t", "", 57, url, 2}, f.Target()), TQueueRefused) << url;
        EXPECT_TRUE(f.calls.empty()) << url;
    }
}

TEST(QueueDownloadTest, FailuresEndTheQueueingWhereTheyHappen) {
    FakeTarget store;
    store.storeFails = true;
    EXPECT_THROW(QueueDownload({"t", "", 57, "http://h/x.apk", 2}, store.Target()),
                 std::runtime_error);
    EXPECT_EQ(store.calls, (Calls{"store 2000057"}));
    // A start that fails leaves the task stored and listed, uncounted.
    FakeTarget start;
    start.startFails = true;
    EXPECT_THROW(QueueDownload({"t", "", 57, "http://h/x.apk", 2}, start.Target()),
                 std::runtime_error);
    EXPECT_EQ(start.calls, (Calls{"store 2000057", "list 2000057", "start 2000057"}));
}

}  // namespace
}  // namespace slabkit
