// TFileDownLoader: one started task. It owns the ".td" file, holding its lock for as
// long as the file is open, and the worker; it turns the worker's chunks into speed
// and progress figures, records why attempts failed and, on success, gives the file
// its final name (and only then marks the task completed in the store).
//
// Thread rules: created, started, cancelled and destroyed on the manager's thread;
// its handlers run on the worker thread. Figures are guarded by one lock, and
// Snapshot() reads them as a consistent set from any thread. OnChange runs on the
// worker thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "download/file_download_helper.h"
#include "download/file_download_thread.h"
#include "download/http/download_stream.h"
#include "foundation/sleeper.h"

namespace slabkit {

// The figures of a loader at one moment, as the download page shows them.
struct TFileDownLoadEvent {
    int64_t ID = 0;
    double Speed = 0;         // bytes per second
    int32_t Percent = 0;      // never above 100
    std::string PercentText;  // "%0.1f"
    uint64_t FileSize = 0;
    uint64_t Downloaded = 0;  // bytes in the file, each counted once
    std::string LocalFile;    // relative to the work folder
    bool Done = false;        // the file is complete under its final name
    // The download ended without its file and will not try again by itself: the
    // retry policy gave up, the local file could not be written (a full disk), or
    // the final rename failed. LastFailure says why; the task is paused, its bytes
    // kept in the ".td" file, and StartTask tries again.
    bool Failed = false;
    // The latest failed attempt (Kind None once bytes arrive again); a failed final
    // rename is a LocalWrite failure naming the final path.
    TDownloadFailure LastFailure;
    uint32_t FailedAttempts = 0;  // failed attempts since the start
    int RetryInMs = 0;            // pause before the next attempt; 0 when none follows
};

// StartTask of a task whose ".td" file another process (or another manager) holds.
class TTaskBusyError : public std::runtime_error {
  public:
    explicit TTaskBusyError(int64_t id)
        : std::runtime_error("task " + std::to_string(id) +
                             " is being downloaded by another process") {}
};

class TFileDownLoader {
  public:
    static constexpr size_t kMaxSamples = 5000;
    static constexpr size_t kMinSamplesForSpeed = 6;

    TFileDownLoader(int64_t id, uint64_t startRange, uint64_t fileSize, std::string workFolder,
                    TFileDownLoadHelper& store, Sleeper& sleeper,
                    std::function<void(TFileDownLoader&)> onChange,
                    TRetryMode retryMode = TRetryMode::Quiet);
    ~TFileDownLoader();  // cancels

    // Opens or creates workFolder + localFile (which must be a safe relative name),
    // locks it, and starts the worker from the file's real size. Throws
    // TTaskBusyError when another open file holds the lock, std::system_error when
    // the file cannot be created, opened or locked, std::invalid_argument for an
    // unsafe name. Nothing is written to the file before the lock is held.
    void StartLoader(const std::string& url, const std::string& localFile);
    // Cuts the worker's links, stops it, waits for it and closes the file.
    void Cancel();

    int64_t ID() const { return id_; }
    bool Done() const;
    // Done, or ended without its file (Failed): no worker runs any more.
    bool Finished() const;
    TFileDownLoadEvent Snapshot() const;

    // Worker handlers.
    void HandleFileSize(uint64_t size);
    void HandleRestart();
    void HandleData(size_t count, uint64_t tick);
    void HandleAttemptFailed(const TDownloadFailure& failure, const TRetryDecision& decision);
    void HandleDone(bool success);

  private:
    // Renames the ".td" file to its final name; false (with lastFailure_ set) when
    // the rename failed. Under lock_.
    bool FinalNaming();

    const int64_t id_;
    const std::string workFolder_;
    TFileDownLoadHelper& store_;
    Sleeper& sleeper_;
    std::function<void(TFileDownLoader&)> onChange_;
    const TRetryMode retryMode_;

    mutable std::mutex lock_;
    std::deque<std::pair<uint64_t, uint64_t>> samples_;  // (tick, count)
    uint64_t sampleSum_ = 0;
    uint64_t downloaded_ = 0;
    double speed_ = 0;
    int32_t percent_ = 0;
    std::string percentText_;
    uint64_t fileSize_ = 0;
    bool done_ = false;
    bool failed_ = false;
    TDownloadFailure lastFailure_;
    uint32_t failedAttempts_ = 0;
    int retryInMs_ = 0;
    uint64_t startRange_ = 0;
    std::string localFile_;
    std::string url_;

    TFileStream file_;
    std::unique_ptr<TFileDownLoadThread> worker_;
};

}  // namespace slabkit
