/*
 * Runs a worker body on an owned thread, records its end for Finished and WaitFinished, and
 * forwards events through the executor only while the shared Link is attached.
 */
#include "apk/apk_worker.h"

namespace slabkit {

ApkCommandRunner DefaultApkCommandRunner() {
    return [](const Command& command, std::stop_token stop) {
        return RunCommand(command, true, stop);
    };
}

ApkWorker::ApkWorker(Executor executor) : executor_(std::move(executor)) {
    // An empty executor becomes InlineExecutor, so Raise can always call executor_.
    if (!executor_) executor_ = InlineExecutor();
}

void ApkWorker::DetachCallbacks() {
    std::lock_guard lock(link_->mutex);
    link_->attached = false;
}

void ApkWorker::Stop() {
    // stop_ has no state until Launch assigns it, so Stop before Launch does nothing.
    if (stop_.stop_possible()) stop_.request_stop();
}

bool ApkWorker::Finished() const {
    std::lock_guard lock(finishedMutex_);
    return finished_;
}

bool ApkWorker::WaitFinished(std::chrono::milliseconds budget) const {
    std::unique_lock lock(finishedMutex_);
    return finishedChanged_.wait_for(lock, budget, [this] { return finished_; });
}

void ApkWorker::Launch(std::shared_ptr<ApkWorker> self, std::function<void(std::stop_token)> body,
                       TThreadOwner& threads) {
    // Taken before self is moved into the lambda, which leaves self empty.
    ApkWorker* worker = self.get();
    worker->stop_ = threads.Start(
        [self = std::move(self), body = std::move(body)](std::stop_token stop) mutable {
            body(stop);
            {
                std::lock_guard lock(self->finishedMutex_);
                self->finished_ = true;
            }
            self->finishedChanged_.notify_all();
            self.reset();  // the last reference may go here, on the worker's own thread
        });
}

void ApkWorker::Raise(std::function<void()> event) {
    // The copied link_ keeps the Link alive even if the worker is destroyed before the queued
    // event runs.
    executor_([link = link_, event = std::move(event)] {
        // Holding the lock while the event runs serialises it with DetachCallbacks.
        std::lock_guard lock(link->mutex);
        if (link->attached) event();
    });
}

}  // namespace slabkit
