// Work off the window's thread: results, questions and progress reach the owner only
// through its executor and only while it is open; closing never kills a running adb.
#include "filemanager/tablet_work.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "filemanager/posted_file_ops_ui.h"

namespace slabkit {
namespace {

using namespace std::chrono_literals;

// The owner's thread, played by the test: tasks queue up until the test runs them.
class OwnerQueue {
  public:
    Executor Run() {
        return [this](Task task) {
            {
                std::lock_guard lock(mutex_);
                tasks_.push_back(std::move(task));
            }
            changed_.notify_all();
        };
    }
    // Runs queued tasks until `predicate` holds; false after 5 s.
    template <class Predicate>
    bool RunUntil(Predicate predicate) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!predicate()) {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
                return predicate();
            }
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
        }
        return true;
    }
    // Runs what is queued now, without waiting for more.
    void RunQueued() {
        std::deque<Task> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (Task& task : tasks) task();
    }
    // Waits, without running anything, until `count` tasks are queued; false after 5 s.
    bool WaitQueued(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return tasks_.size() >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
};

// An adb whose commands wait at a gate, so a test can hold one "running".
class GatedAdb {
  public:
    TabletAdb Adb() {
        TabletAdb adb;
        adb.getSerial = [] { return std::string("SERIAL"); };
        adb.runToEnd = [this](const Command& command) {
            std::unique_lock lock(mutex_);
            started_.push_back(command.Text());
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
            ++finished_;
            return std::string(" done");
        };
        adb.runNoWait = adb.runToEnd;
        return adb;
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool WaitStarted(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return started_.size() >= count; });
    }
    std::vector<std::string> Started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int Finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<std::string> started_;
    int finished_ = 0;
};

TEST(TabletWork, ResultsAndErrorsReachTheOwnerThroughItsExecutor) {
    OwnerQueue owner;
    TTabletWork work(owner.Run());
    std::vector<std::string> seen;
    const auto ownerThread = std::this_thread::get_id();
    auto record = [&](std::optional<int> value, const std::string& error) {
        EXPECT_EQ(std::this_thread::get_id(), ownerThread);
        seen.push_back(value ? std::to_string(*value) : "error: " + error);
    };
    work.Run<int>([] { return 42; }, record);
    ASSERT_TRUE(owner.RunUntil([&] { return seen.size() == 1; }));
    work.Run<int>([]() -> int { throw CommandStartError("cannot start adb"); }, record);
    ASSERT_TRUE(owner.RunUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"42", "error: cannot start adb"}));
    EXPECT_TRUE(work.WaitIdle(5s));
}

TEST(TabletWork, ClosingLetsTheRunningCommandFinishAndRefusesTheNext) {
    OwnerQueue owner;
    TTabletWork work(owner.Run());
    GatedAdb gate;
    const TabletAdb adb = work.Guarded(gate.Adb());
    bool delivered = false;
    work.Run<int>(
        [adb] {
            adb.runToEnd(Command{"adb", "shell", "ls"});
            adb.runToEnd(Command{"adb", "shell", "du"});  // after closing: refused
            return 1;
        },
        [&](std::optional<int>, const std::string&) { delivered = true; });
    ASSERT_TRUE(gate.WaitStarted(1));
    work.Close();
    gate.Open();
    ASSERT_TRUE(work.WaitIdle(5s));
    EXPECT_EQ(gate.Finished(), 1);  // the running ls was not cut short
    EXPECT_EQ(gate.Started(), std::vector<std::string>{"adb shell ls"});
    owner.RunQueued();
    EXPECT_FALSE(delivered);
    // A result already queued before closing is dropped too.
    TTabletWork second(owner.Run());
    second.Run<int>([] { return 1; },
                    [&](std::optional<int>, const std::string&) { delivered = true; });
    ASSERT_TRUE(second.WaitIdle(5s));
    second.Close();
    owner.RunQueued();
    EXPECT_FALSE(delivered);
}

// An operation's questions and messages wait for the owner, as a message box does; once
// the owner closes, a pending question is answered No and the operation goes on alone.
TEST(TabletWork, PostedUiWaitsForTheOwnerAndAnswersNoOnceClosed) {
    class WindowUi : public FileOpsUi {
      public:
        std::vector<std::string> calls;
        void ShowMessage(const std::string& text) override { calls.push_back("message " + text); }
        bool Ask(const std::string& text) override {
            calls.push_back("ask " + text);
            return true;
        }
        void SetStatus(const std::string& text) override { calls.push_back("status " + text); }
    } windowUi;
    OwnerQueue owner;
    TTabletWork work(owner.Run());
    std::vector<bool> answers;
    std::mutex answersMutex;
    work.Run<int>(
        [&, work] {
            TPostedFileOpsUi ui(work, &windowUi);
            ui.SetStatus("1/2");
            const bool first = ui.Ask("delete?");
            ui.ShowMessage("rm failed");
            const bool second = ui.Ask("again?");  // the owner closes before answering
            std::lock_guard lock(answersMutex);
            answers = {first, second};
            return 0;
        },
        [](std::optional<int>, const std::string&) {});
    ASSERT_TRUE(owner.RunUntil([&] { return windowUi.calls.size() == 3; }));
    EXPECT_EQ(windowUi.calls,
              (std::vector<std::string>{"status 1/2", "ask delete?", "message rm failed"}));
    ASSERT_TRUE(owner.WaitQueued(1));  // the second question
    work.Close();
    ASSERT_TRUE(work.WaitIdle(5s));
    owner.RunQueued();
    EXPECT_EQ(windowUi.calls.size(), 3u);
    std::lock_guard lock(answersMutex);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace slabkit
