// The update check end to end: the description is served by a local server.
#include "shell/core/update_checker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "pingrel/report_server.h"
#include "shell/core/update_description.h"
#include "support/eventually.h"

namespace slabkit {
namespace {

using namespace std::chrono_literals;

// The version descriptions are compared against. The table's "equal" cases use this same value.
constexpr char kProgramVersionUnderTest[] = "1.0.17.5";

// Collects what the checker delivers.
struct Delivery {
    // The lock lets Add and Get be called from different threads.
    std::mutex lock;
    std::vector<FUpdateResult> results;

    void Add(int code, const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        results.push_back({code, text});
    }
    // Returns a copy, so the caller's vector is unaffected by later deliveries.
    std::vector<FUpdateResult> Get() {
        std::lock_guard<std::mutex> guard(lock);
        return results;
    }
};

class UpdateCheckerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server_.Running()); }
    // Releases any request a test left held, so the server can stop.
    void TearDown() override { server_.Release(); }

    // Runs one check to its end against the served description; nullopt when the
    // checker delivered nothing.
    std::optional<FUpdateResult> Check(const std::string& description) {
        server_.SetBody("/update.cab", description);
        Delivery delivery;
        {
            // InlineExecutor delivers the result without queueing. The checker is destroyed when
            // this block ends, so no delivery can arrive once the results are read.
            TUpdateChecker checker(server_.Url("/update.cab"), kProgramVersionUnderTest,
                                   InlineExecutor());
            checker.OnResult = [&](int code, const std::string& text) { delivery.Add(code, text); };
            checker.Start();
            EXPECT_TRUE(testing::Eventually([&] { return checker.Finished(); }));
        }
        std::vector<FUpdateResult> results = delivery.Get();
        // A check delivers at most one result.
        EXPECT_LE(results.size(), 1u);
        if (results.empty()) return std::nullopt;
        return results.front();
    }

    test::ReportServer server_;
};

struct EvaluationCase {
    const char* what;
    const char* description;
    std::optional<FUpdateResult> expected;
};

// A newer Version leads to the updater only when the server section has at least one entry. A
// permitversion above the program's 1.0 sends to the download page instead, with downsite trimmed.
// A permitversion that is not a number, or is 0, is ignored. fromsite=1 picks the page even
// without servers and over the updater, but only for a newer version. updatemode=0 accepts any
// different version, even an older one. Malformed updatemode or fromsite values act as the plain
// rules. downsite must be a web address, and Version must be present.
TEST_F(UpdateCheckerTest, EvaluationTable) {
    const FUpdateResult updater{kUpdateByUpdater, ""};
    const EvaluationCase cases[] = {
        {"equal version", "[General]\nVersion=1.0.17.5\n[server]\ns1=a\n", std::nullopt},
        {"newer, server section empty", "[General]\nVersion=1.0.18.0\n[server]\n", std::nullopt},
        {"newer, no server section", "[General]\nVersion=1.0.18.0\n", std::nullopt},
        {"newer, one server entry", "[General]\nVersion=1.0.18.0\n[server]\ns1=a\n", updater},
        {"permitversion 1.1 against 1.0.17.5: download page, trimmed",
         "[General]\nVersion=1.0.18.0\npermitversion=1.1\ndownsite=  http://dl.test/new.html \t\n"
         "[server]\ns1=a\n",
         FUpdateResult{kUpdateBySite, "http://dl.test/new.html"}},
        {"permitversion equal to the program's major.minor keeps the updater",
         "[General]\nVersion=1.0.18.0\npermitversion=1.0\ndownsite=http://dl.test/"
         "\n[server]\ns1=a\n",
         updater},
        {"permitversion not a number: comparison skipped",
         "[General]\nVersion=1.0.18.0\npermitversion=one\ndownsite=http://dl.test/"
         "\n[server]\ns1=a\n",
         updater},
        {"permitversion 0: comparison skipped",
         "[General]\nVersion=1.0.18.0\npermitversion=0\ndownsite=http://dl.test/\n[server]\ns1=a\n",
         updater},
        {"fromsite=1 without a server section",
         "[General]\nVersion=1.0.18.0\nfromsite=1\ndownsite=http://dl.test/p\n",
         FUpdateResult{kUpdateBySite, "http://dl.test/p"}},
        {"fromsite=1 wins over the updater",
         "[General]\nVersion=1.0.18.0\nfromsite=1\ndownsite=http://dl.test/p\n[server]\ns1=a\n",
         FUpdateResult{kUpdateBySite, "http://dl.test/p"}},
        {"fromsite=1 but not newer",
         "[General]\nVersion=1.0.17.5\nfromsite=1\ndownsite=http://dl.test/p\n", std::nullopt},
        {"updatemode=0 with an older but different version",
         "[General]\nVersion=1.0.16.0\nupdatemode=0\n[server]\ns1=a\n", updater},
        {"updatemode=0 with the same version",
         "[General]\nVersion=1.0.17.5\nupdatemode=0\n[server]\ns1=a\n", std::nullopt},
        {"updatemode malformed: numeric comparison",
         "[General]\nVersion=1.0.16.0\nupdatemode=zero\n[server]\ns1=a\n", std::nullopt},
        {"fromsite malformed: treated as 0",
         "[General]\nVersion=1.0.18.0\nfromsite=yes\ndownsite=http://dl.test/p\n", std::nullopt},
        {"download page that is not a web address is refused",
         "[General]\nVersion=1.0.18.0\nfromsite=1\ndownsite=file:///etc/passwd\n", std::nullopt},
        {"no Version", "[General]\nfromsite=1\ndownsite=http://dl.test/p\n[server]\ns1=a\n",
         std::nullopt},
        {"names in any letter case, comments and stray lines",
         "Version=9.0.0.0\n; note\n[GENERAL]\nVERSION = 1.0.18.0\n[Server]\nS1 = a\n", updater},
    };
    for (const EvaluationCase& c : cases) {
        EXPECT_EQ(Check(c.description), c.expected) << c.what;
    }
}

// An empty description counts as a failed attempt. The checker asks three times in total, then
// delivers nothing.
TEST_F(UpdateCheckerTest, AnEmptyAnswerIsTriedThreeTimesThenGivesNothing) {
    EXPECT_EQ(Check(""), std::nullopt);
    std::vector<std::string> requests = server_.Requests();
    EXPECT_EQ(requests, (std::vector<std::string>(3, "/update.cab")));
}

TEST_F(UpdateCheckerTest, AnUnreachableServerGivesNothing) {
    Delivery delivery;
    {
        // Port 1 on loopback: connection refused at once.
        TUpdateChecker checker("http://127.0.0.1:1/update.cab", kProgramVersionUnderTest,
                               InlineExecutor());
        checker.OnResult = [&](int code, const std::string& text) { delivery.Add(code, text); };
        checker.Start();
        EXPECT_TRUE(testing::Eventually([&] { return checker.Finished(); }));
    }
    EXPECT_TRUE(delivery.Get().empty());
}

TEST_F(UpdateCheckerTest, ACheckWhoseOwnerGoesAwayDeliversNothing) {
    server_.SetBody("/update.cab", "[General]\nVersion=1.0.18.0\n[server]\ns1=a\n");
    // Hold keeps the request open without an answer, so the checker is still waiting when it is
    // destroyed.
    server_.Hold();
    Delivery delivery;
    auto checker = std::make_unique<TUpdateChecker>(server_.Url("/update.cab"),
                                                    kProgramVersionUnderTest, InlineExecutor());
    checker->OnResult = [&](int code, const std::string& text) { delivery.Add(code, text); };
    checker->Start();
    ASSERT_TRUE(server_.WaitForRequests(1));
    auto start = std::chrono::steady_clock::now();
    checker.reset();  // aborts the held request instead of waiting it out
    // Destruction must finish within five seconds. The server sees no second request, so stopping
    // also ends the retries.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    server_.Release();
    EXPECT_TRUE(delivery.Get().empty());
    EXPECT_EQ(server_.Requests().size(), 1u) << "no further attempt after the stop";
}

TEST_F(UpdateCheckerTest, AResultQueuedForTheOwnerIsDroppedOnceTheCheckerIsGone) {
    server_.SetBody("/update.cab", "[General]\nVersion=1.0.18.0\n[server]\ns1=a\n");
    std::mutex lock;
    std::vector<Task> queue;  // stands for the window's event queue
    // This executor only queues tasks, so a result waits until runQueue is called, after the
    // checker may already be gone.
    Executor queued = [&](Task task) {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(std::move(task));
    };
    auto runQueue = [&] {
        std::vector<Task> tasks;
        {
            std::lock_guard<std::mutex> guard(lock);
            // The tasks are taken out under the lock and run after it is released. A task that
            // queued another task would otherwise block on the same lock.
            tasks.swap(queue);
        }
        for (Task& task : tasks) task();
        return tasks.size();
    };
    Delivery delivery;
    auto checker = std::make_unique<TUpdateChecker>(server_.Url("/update.cab"),
                                                    kProgramVersionUnderTest, queued);
    checker->OnResult = [&](int code, const std::string& text) { delivery.Add(code, text); };
    checker->Start();
    ASSERT_TRUE(testing::Eventually([&] { return checker->Finished(); }));
    checker.reset();
    // The queued task still runs, which is why the count is 1, but it delivers nothing because its
    // checker has been destroyed.
    EXPECT_EQ(runQueue(), 1u);
    EXPECT_TRUE(delivery.Get().empty());

    // The same with the checker still alive: the queued result arrives.
    checker = std::make_unique<TUpdateChecker>(server_.Url("/update.cab"), kProgramVersionUnderTest,
                                               queued);
    checker->OnResult = [&](int code, const std::string& text) { delivery.Add(code, text); };
    checker->Start();
    ASSERT_TRUE(testing::Eventually([&] { return checker->Finished(); }));
    EXPECT_EQ(runQueue(), 1u);
    // The same queue and delivery are reused. Exactly one result arrives, of the updater kind.
    EXPECT_EQ(delivery.Get(), (std::vector<FUpdateResult>{{kUpdateByUpdater, ""}}));
}

}  // namespace
}  // namespace slabkit
