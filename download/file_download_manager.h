// TFileDownLoadManager: runs the download tasks of the task store, one loader (and
// worker thread, and HTTP client) per started task, without a limit on how many.
//
// Events: every change of a loader (each chunk, each failed attempt, the end of a
// download) is handed to the injected Executor as a snapshot; the executor decides
// where OnEvent runs (the window's executor queues onto the UI thread, in order).
// Events of a task that was stopped, or restarted, after they were raised are
// dropped on delivery.
//
// Failures: the retry mode decides what a failed attempt leads to (retry_policy.h).
// The window's mode (Quiet) retries once a second; an event with Failed set means
// the task stopped by itself (a local write error such as a full disk, or a final
// rename that failed) and is paused, LastFailure.Text saying why.
//
// One process per task: a started task holds an advisory lock on its ".td" file
// until its loader ends. StartTask of a task locked elsewhere throws TTaskBusyError;
// IsRunningElsewhere() asks without starting.
//
// Thread rules: StartTask, StopTask, IsRunningElsewhere and destruction run on the
// owner's thread (the executor's thread when events are queued); IsRunning may be
// asked from any thread. With an inline executor OnEvent runs on a worker thread and
// must not call StartTask/StopTask itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/file_download_helper.h"
#include "download/file_downloader.h"
#include "foundation/executor.h"
#include "foundation/sleeper.h"

namespace slabkit {

class TFileDownLoadManager {
  public:
    // `workFolder` ends in "/" (GetWorkFolder() in the program).
    TFileDownLoadManager(TFileDownLoadHelper& store, std::string workFolder, Executor executor,
                         Sleeper& sleeper = DefaultSleeper(),
                         TRetryMode retryMode = TRetryMode::Quiet);
    ~TFileDownLoadManager();  // stops and frees every loader

    // Starts or resumes the task; nothing happens while it is running. A completed
    // (or failed) loader is replaced; a completed task downloads again into a fresh
    // ".td" file.
    // Throws TTaskBusyError when another process holds the task's ".td" file,
    // TSqliteError when the store cannot be read, std::invalid_argument when there
    // is no such task or its file name would leave the work folder, and
    // std::system_error when the ".td" file cannot be created or opened.
    void StartTask(int64_t id);
    // Stops the task's download at once; no event follows.
    void StopTask(int64_t id);
    // True while a loader of the task exists and has not finished (done or failed).
    bool IsRunning(int64_t id) const;
    // True when the task is not running here and another process (or manager)
    // holds its ".td" file: the window shows it as running elsewhere. False when
    // the task, its file or the store cannot be read.
    bool IsRunningElsewhere(int64_t id) const;

    std::function<void(const TFileDownLoadEvent&)> OnEvent;

  private:
    struct Entry {
        std::unique_ptr<TFileDownLoader> loader;
        std::shared_ptr<std::atomic<bool>> alive;  // false once removed
    };
    void Relay(const TFileDownLoadEvent& event, const std::shared_ptr<std::atomic<bool>>& alive);
    // Removes and cancels the entry at `index`.
    void Remove(size_t index);

    TFileDownLoadHelper& store_;
    std::string workFolder_;
    Executor executor_;
    Sleeper& sleeper_;
    const TRetryMode retryMode_;
    mutable std::mutex lock_;  // guards Loaders against IsRunning from other threads
    std::vector<Entry> Loaders;
};

}  // namespace slabkit
