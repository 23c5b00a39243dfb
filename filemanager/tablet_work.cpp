/*
 * Implements TTabletWork around one Shared block, held by every copy of the handle and by every
 * work thread. The block carries the closed flag, the count of running threads and one condition
 * variable that Close, thread ends and owner calls all notify. Launch counts a thread before
 * starting it. Deliver queues tasks on the owner's executor and checks closed again when they run.
 * WaitForOwner blocks a work thread until its call has run or the owner has closed. Guarded wraps
 * each adb function in a closed check that throws WorkClosed.
 */
#include "filemanager/tablet_work.h"

#include <thread>

namespace slabkit {

struct TTabletWork::Shared {
    explicit Shared(Executor run) : executor(std::move(run)) {}

    const Executor executor;
    mutable std::mutex mutex;
    std::condition_variable changed;  // closed, running or an owner call changed
    bool closed = false;
    int running = 0;
};

TTabletWork::TTabletWork(Executor executor, ThreadLauncher launch)
    : launch_(std::move(launch)),
      shared_(std::make_shared<Shared>(executor ? std::move(executor) : InlineExecutor())) {
    if (!launch_) {
        // Nobody waits for a running adb command.
        launch_ = [](std::function<void()> body) { std::thread(std::move(body)).detach(); };
    }
}

TabletAdb TTabletWork::Guarded(const TabletAdb& adb) const {
    auto check = [shared = shared_] {
        std::lock_guard lock(shared->mutex);
        // The check holds the lock only while reading the flag. A command that passed it runs to
        // its end even if Close follows at once.
        if (shared->closed) throw WorkClosed();
    };
    TabletAdb guarded;
    guarded.getSerial = [check, run = adb.getSerial] {
        check();
        return run();
    };
    guarded.runToEnd = [check, run = adb.runToEnd](const Command& command) {
        check();
        return run(command);
    };
    guarded.runNoWait = [check, run = adb.runNoWait](const Command& command) {
        check();
        return run(command);
    };
    return guarded;
}

void TTabletWork::Post(Task task) const { Deliver(shared_, std::move(task)); }

void TTabletWork::Close() const {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
    }
    // Notifying wakes threads blocked in WaitForOwner, whose predicate now sees closed and returns
    // false.
    shared_->changed.notify_all();
}

bool TTabletWork::Closed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->closed;
}

int TTabletWork::Running() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

bool TTabletWork::WaitIdle(std::chrono::milliseconds budget) const {
    std::unique_lock lock(shared_->mutex);
    // The predicate form survives spurious wakeups. The result is false when the budget ran out
    // with threads still running.
    return shared_->changed.wait_for(lock, budget, [this] { return shared_->running == 0; });
}

void TTabletWork::Launch(std::function<void()> body) const {
    {
        std::lock_guard lock(shared_->mutex);
        // The count rises before the thread starts, so Running and WaitIdle never miss a thread
        // that is launched but not yet running.
        ++shared_->running;
    }
    launch_([shared = shared_, body = std::move(body)] {
        body();
        {
            std::lock_guard lock(shared->mutex);
            --shared->running;
        }
        shared->changed.notify_all();
    });
}

void TTabletWork::Deliver(const std::shared_ptr<Shared>& shared, Task task) {
    shared->executor([shared, task = std::move(task)] {
        {
            std::lock_guard lock(shared->mutex);
            // Closed is read when the task runs on the owner's thread, not when it was queued. A
            // task queued just before Close is therefore still dropped.
            if (shared->closed) return;
        }
        task();
    });
}

bool TTabletWork::WaitForOwner(Task call) const {
    auto ran = std::make_shared<bool>(false);
    Deliver(shared_, [shared = shared_, ran, call = std::move(call)] {
        call();
        {
            std::lock_guard lock(shared->mutex);
            *ran = true;
        }
        shared->changed.notify_all();
    });
    std::unique_lock lock(shared_->mutex);
    // With an executor that runs tasks at once, the call has already run inside Deliver, and this
    // wait returns immediately.
    shared_->changed.wait(lock, [&] { return *ran || shared_->closed; });
    return *ran;
}

}  // namespace slabkit
