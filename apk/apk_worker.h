// What the APK workers share: a thread kept by a TThreadOwner that the worker's user
// can ask to stop without waiting, and events that reach the user through its Executor
// only while the user is attached.
//
// Ownership and threads: Start() returns a shared handle; the thread holds its own
// reference, so the user may drop the handle at any time ("forget" the worker) and
// the thread still ends cleanly. The thread itself belongs to the TThreadOwner given
// at the start (the main window, the command line), which joins it before the program
// ends. Events run wherever the user's Executor puts them (the UI thread for a
// window). DetachCallbacks() and the running of an event are serialised: once
// DetachCallbacks() returns, no event of this worker runs, also none queued earlier.
// Stopping never kills a running adb: the wait for it ends (RunCommand checks the
// stop token), the adb goes on by itself, and the worker ends before the next file.
// The executor itself is called from the worker's thread until the worker ends, also
// after the user has gone: give it one bound to the application (for example a
// queued call on the application object), never one bound to the dialog.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "foundation/command_runner.h"
#include "foundation/executor.h"
#include "foundation/thread_owner.h"

namespace slabkit {

// Runs one adb command to its end (the worker's stop token ends the wait early);
// returns its output. The default is RunCommand with waitForExit.
using ApkCommandRunner = std::function<std::string(const Command&, std::stop_token)>;
ApkCommandRunner DefaultApkCommandRunner();
// The tablet's adb serial, which every adb command of a worker names ("adb -s SERIAL
// ..."): asked once, on the worker's thread, before its first command. Empty (or no
// source): no tablet can be told apart, and the worker runs no adb command.
using TabletSerialSource = std::function<std::string()>;

class ApkWorker {
  public:
    virtual ~ApkWorker() = default;
    ApkWorker(const ApkWorker&) = delete;
    ApkWorker& operator=(const ApkWorker&) = delete;

    // No event reaches the owner after this returns.
    void DetachCallbacks();
    // Asks the worker to stop after the file in progress; does not wait.
    void Stop();
    bool Finished() const;
    // Waits until the thread's work has ended, at most `budget`; true when it has.
    bool WaitFinished(std::chrono::milliseconds budget) const;

  protected:
    explicit ApkWorker(Executor executor);

    // Starts `body` on a thread of `threads`; `self` keeps this object alive for it.
    static void Launch(std::shared_ptr<ApkWorker> self, std::function<void(std::stop_token)> body,
                       TThreadOwner& threads);

    // Hands an event to the executor; it runs only if still attached when it runs.
    void Raise(std::function<void()> event);

  private:
    struct Link {
        std::recursive_mutex mutex;
        bool attached = true;
    };
    Executor executor_;
    std::shared_ptr<Link> link_ = std::make_shared<Link>();
    std::stop_source stop_{std::nostopstate};
    mutable std::mutex finishedMutex_;
    mutable std::condition_variable finishedChanged_;
    bool finished_ = false;
};

}  // namespace slabkit
