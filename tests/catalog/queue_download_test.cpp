// Queueing decisions: task ID, local name, the redownload question, the counter
// notice, and what happens in which order.
#include "catalog/queue_download.h"

#include <gtest/gtest.h>

#include <set>

namespace slabkit {
namespace {

// A download list that records every call, in order; it holds what it was given.
struct FakeTarget {
    // Full paths that fileExists reports as present; a path must match exactly, so a partial ".td"
    // name is a different entry.
    std::set<std::string> files;
    // Task IDs the list already holds. set::insert reports whether the ID was new, and that
    // becomes attempt.added, which decides between Added and Restarted.
    std::set<int64_t> listed;
    bool answerYes = false;
    // storeError fails the queue call before the ID is listed. startError is reported after
    // listing, so the task stays listed.
    std::string storeError, startError;
    std::vector<std::string> calls;
    std::vector<TQueuedTask> queued;

    // The lambdas capture this, so the FakeTarget must outlive every QueueDownload call that uses
    // the returned target.
    TQueueTarget Target() {
        TQueueTarget t;
        t.workFolder = "/home/ann/Documents/Tovix/";
        t.fileExists = [this](const std::string& path) { return files.count(path) > 0; };
        t.askRedownload = [this] {
            calls.push_back("ask");
            return answerYes;
        };
        // The call is recorded first, so "queue N" appears in calls even when storing fails.
        t.queue = [this](const TQueuedTask& task) {
            calls.push_back("queue " + std::to_string(task.id));
            queued.push_back(task);
            TQueueAttempt attempt;
            if (!storeError.empty()) {
                attempt.error = storeError;
                return attempt;
            }
            attempt.added = listed.insert(task.id).second;
            attempt.error = startError;
            return attempt;
        };
        t.sendCounter = [this](int64_t pageId, int category) {
            calls.push_back("count " + std::to_string(pageId) + " " + std::to_string(category));
        };
        return t;
    }
};

using Calls = std::vector<std::string>;

TEST(QueueDownloadTest, ANewItemIsQueuedThenCounted) {
    FakeTarget f;
    // The request fields are title, description, page ID, URL and category, in that order.
    const TQueueRequest request{"标题", "适用于T9", 57, "http://h/dl/x.apk", 2};
    EXPECT_EQ(QueueDownload(request, f.Target()), TQueueOutcome::Added);
    // The counter notice comes only after the queue call has reported the task as newly added.
    EXPECT_EQ(f.calls, (Calls{"queue 2000057", "count 57 2"}));
    ASSERT_EQ(f.queued.size(), 1u);
    const TQueuedTask& task = f.queued[0];
    EXPECT_EQ(task.title, "标题");
    EXPECT_EQ(task.description, "适用于T9");
    EXPECT_EQ(task.url, "http://h/dl/x.apk");
    EXPECT_EQ(task.category, 2);
    // The local name is the folder ("ROM" for category 1, "APK" otherwise, per the next test),
    // then category, "-", page ID, "_" and the last URL segment.
    EXPECT_EQ(task.localFile, "APK/2-57_x.apk");
}

TEST(QueueDownloadTest, TaskIdsAndNamesFollowPageIdAndCategory) {
    struct Case {
        int64_t pageId;
        int8_t category;
        const char* url;
        int64_t taskId;
        const char* localFile;
    };
    // The task ID is category times 1000000 plus the page ID. For example, 3*1000000+57 = 3000057
    // and -2*1000000+(-1) = -2000001. Category 0 leaves the page ID as it is, and a 64-bit page ID
    // gives 5002000000. The query is dropped from the name, and the scheme matches in any case.
    const Case cases[] = {
        {57, 1, "https://h/rom/t9.zip", 1000057, "ROM/1-57_t9.zip"},
        {57, 3, "http://h/g.apk?from=page", 3000057, "APK/3-57_g.apk"},
        {57, 0, "http://h/a.apk", 57, "APK/0-57_a.apk"},
        {-1, -2, "HTTP://h/n.apk", -2000001, "APK/-2--1_n.apk"},
        {5000000000, 2, "http://h/big.apk", 5002000000, "APK/2-5000000000_big.apk"},
    };
    for (const Case& c : cases) {
        FakeTarget f;
        QueueDownload({"t", "", c.pageId, c.url, c.category}, f.Target());
        ASSERT_EQ(f.queued.size(), 1u) << c.url;
        EXPECT_EQ(f.queued[0].id, c.taskId) << c.url;
        EXPECT_EQ(f.queued[0].localFile, c.localFile) << c.url;
    }
}

// A second request with the same ID finds it listed, so it is Restarted with no counter notice.
// The new title and URL do not change the ID.
TEST(QueueDownloadTest, ATaskTheListHoldsIsQueuedAgainWithoutACounterNotice) {
    FakeTarget f;
    QueueDownload({"t", "", 57, "http://h/x.apk", 2}, f.Target());
    f.calls.clear();
    EXPECT_EQ(QueueDownload({"new title", "", 57, "http://other/y.apk", 2}, f.Target()),
              TQueueOutcome::Restarted);
    EXPECT_EQ(f.calls, (Calls{"queue 2000057"}));
    // The same page ID in another category is another task.
    f.calls.clear();
    EXPECT_EQ(QueueDownload({"t", "", 57, "http://h/x.apk", 3}, f.Target()), TQueueOutcome::Added);
    EXPECT_EQ(f.calls, (Calls{"queue 3000057", "count 57 3"}));
}

// The question is asked only when workFolder plus the local name exists. A "no" returns Declined
// before anything is queued.
TEST(QueueDownloadTest, AFinishedFileAsksFirstAndOnlyYesGoesOn) {
    FakeTarget f;
    f.files = {"/home/ann/Documents/Tovix/APK/2-57_x.apk"};
    EXPECT_EQ(QueueDownload({"t", "", 57, "http://h/x.apk", 2}, f.Target()),
              TQueueOutcome::Declined);
    EXPECT_EQ(f.calls, (Calls{"ask"}));
    f.calls.clear();
    f.answerYes = true;
    EXPECT_EQ(QueueDownload({"t", "", 57, "http://h/x.apk", 2}, f.Target()), TQueueOutcome::Added);
    EXPECT_EQ(f.calls, (Calls{"ask", "queue 2000057", "count 57 2"}));
    // A partial ".td" file is no finished file: no question.
    FakeTarget partial;
    partial.files = {"/home/ann/Documents/Tovix/APK/2-57_x.apk.td"};
    QueueDownload({"t", "", 57, "http://h/x.apk", 2}, partial.Target());
    // This checks only that the first call is the queue, meaning no question was asked.
    EXPECT_EQ(partial.calls.front(), "queue 2000057");
}

// Only http and https addresses with a host pass. Refusal throws before the target is touched at
// all, so not even the question is recorded.
TEST(QueueDownloadTest, OnlyWebAddressesAreQueued) {
    for (const char* url : {"file:///etc/passwd", "ftp://h/x.apk", "javascript:alert(1)",
                            "slabkit://100/abc", "/x.apk", "", "http://", "http:///x"}) {
        FakeTarget f;
        EXPECT_THROW(QueueDownload({"t", "", 57, url, 2}, f.Target()), TQueueRefused) << url;
        EXPECT_TRUE(f.calls.empty()) << url;
    }
}

// A store failure throws TQueueFailed carrying the target's error text, and no counter notice is
// sent.
TEST(QueueDownloadTest, ATaskThatCannotBeStoredOrStartedIsAFailureAndUncounted) {
    FakeTarget store;
    store.storeError = "database is locked";
    try {
        QueueDownload({"t", "", 57, "http://h/x.apk", 2}, store.Target());
        ADD_FAILURE();
    } catch (const TQueueFailed& failure) {
        EXPECT_STREQ(failure.what(), "database is locked");
    }
    EXPECT_EQ(store.calls, (Calls{"queue 2000057"}));
    // Stored and listed, but its file cannot be created: no counter notice either.
    FakeTarget start;
    start.startError = "cannot create APK/2-57_x.apk.td";
    EXPECT_THROW(QueueDownload({"t", "", 57, "http://h/x.apk", 2}, start.Target()), TQueueFailed);
    EXPECT_EQ(start.calls, (Calls{"queue 2000057"}));
    // Even though the start failed, the task remains in the list, which a later request would see
    // as Restarted.
    EXPECT_TRUE(start.listed.count(2000057));
}

}  // namespace
}  // namespace slabkit
