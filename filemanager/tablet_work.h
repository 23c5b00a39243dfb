// Runs the file manager's adb work off the window's thread, and lets that work reach
// the window only while the window is open.
//
// Each piece of work runs on its own detached thread with copies of what it needs (the
// adb road, paths, entries). Its result, its progress and its questions reach the
// owner through the owner's executor (a window's: a queued call on the UI thread that
// drops the call once the window is gone). Close() is called when the window closes:
// from then on commands not yet started are refused (WorkClosed is thrown into the
// work, which ends there), a command already running is left to finish (adb is never
// killed half-way), waits for the owner end, and nothing more reaches the owner.
//
// A TTabletWork is a handle: copies share one state, so work threads keep it alive
// after the owner is gone. The threads themselves are started by a launcher: the
// program's thread owner, which joins them before the program ends, or by default
// detached threads. Thread rules: Run and Close on the owner's thread; Post,
// CallOwner and the Guarded road from work threads (or the owner's thread).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "filemanager/tablet_adb.h"
#include "foundation/executor.h"

namespace slabkit {

// Thrown into work that tries to start an adb command after its owner closed.
class WorkClosed : public std::runtime_error {
  public:
    WorkClosed() : std::runtime_error("the window was closed") {}
};

// Starts `body` on a new thread.
using ThreadLauncher = std::function<void(std::function<void()> body)>;

class TTabletWork {
  public:
    explicit TTabletWork(Executor executor, ThreadLauncher launch = {});

    // `adb` for work threads: every command and serial query first checks Close().
    TabletAdb Guarded(const TabletAdb& adb) const;

    // Runs `work` on a new thread. `done` runs on the owner's thread with the result,
    // or with nothing and the text of the error the work raised (CommandStartError);
    // work ended by Close() reports nothing.
    template <class Result>
    void Run(std::function<Result()> work,
             std::function<void(std::optional<Result>, const std::string&)> done) const;

    // Hands `task` to the owner's thread without waiting; dropped after Close().
    void Post(Task task) const;
    // Runs `call` on the owner's thread and waits until it has run (a message box, a
    // question); nothing once the owner has closed.
    template <class Result>
    std::optional<Result> CallOwner(std::function<Result()> call) const;

    void Close() const;
    bool Closed() const;
    // Work threads that have not ended yet.
    int Running() const;
    // Waits until no work thread runs, at most `budget`; true when none does.
    bool WaitIdle(std::chrono::milliseconds budget) const;

  private:
    struct Shared;
    void Launch(std::function<void()> body) const;
    // Queues `task` for the owner's thread, where it runs unless closed by then.
    static void Deliver(const std::shared_ptr<Shared>& shared, Task task);
    // Runs `call` on the owner's thread; false when the owner closed first.
    bool WaitForOwner(Task call) const;

    ThreadLauncher launch_;
    std::shared_ptr<Shared> shared_;
};

// ---- Templates ----------------------------------------------------------------------

template <class Result>
void TTabletWork::Run(std::function<Result()> work,
                      std::function<void(std::optional<Result>, const std::string&)> done) const {
    Launch([shared = shared_, work = std::move(work), done = std::move(done)] {
        // Held by pointer: results such as a folder tree cannot be copied.
        auto result = std::make_shared<std::optional<Result>>();
        std::string error;
        try {
            *result = work();
        } catch (const WorkClosed&) {
            return;
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        Deliver(shared, [done, result, error] { done(std::move(*result), error); });
    });
}

template <class Result>
std::optional<Result> TTabletWork::CallOwner(std::function<Result()> call) const {
    auto answer = std::make_shared<std::optional<Result>>();
    if (!WaitForOwner([answer, call = std::move(call)] { *answer = call(); })) return std::nullopt;
    return std::move(*answer);
}

}  // namespace slabkit
