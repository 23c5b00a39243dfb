// TFileDownLoader: one started task. It owns the ".td" file and the worker, turns the
// worker's chunks into speed and progress figures and, on success, gives the file
// its final name.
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
#include <string>

#include "download/file_download_helper.h"
#include "download/file_download_thread.h"
#include "download/http/download_stream.h"
#include "foundation/sleeper.h"

namespace slabkit {

// The figures of a loader at one moment, as the download page shows them.
struct TFileDownLoadEvent {
    int64_t ID = 0;
    double Speed = 0;          // bytes per second
    int32_t Percent = 0;
    std::string PercentText;   // "%0.1f"
    uint64_t FileSize = 0;
    uint64_t Downloaded = 0;
    std::string LocalFile;     // relative to the work folder
    bool Done = false;
};

class TFileDownLoader {
public:
    static constexpr size_t kMaxSamples = 5000;
    static constexpr size_t kMinSamplesForSpeed = 6;

    TFileDownLoader(int64_t id, uint64_t startRange, uint64_t fileSize, std::string workFolder,
                    TFileDownLoadHelper& store, Sleeper& sleeper,
                    std::function<void(TFileDownLoader&)> onChange);
    ~TFileDownLoader();  // cancels

    // Opens or creates workFolder + localFile (which must be a safe relative name)
    // and starts the worker from the file's real size. Throws std::system_error when
    // the file cannot be created or opened, std::invalid_argument for an unsafe name.
    void StartLoader(const std::string& url, const std::string& localFile);
    // Cuts the worker's links, stops it, waits for it and closes the file.
    void Cancel();

    int64_t ID() const { return id_; }
    bool Done() const;
    TFileDownLoadEvent Snapshot() const;

    // Worker handlers.
    void HandleFileSize(uint64_t size);
    void HandleRestart();
    void HandleData(size_t count, uint64_t tick);
    void HandleDone(bool success);

private:
    void FinalNaming();  // under lock_

    const int64_t id_;
    const std::string workFolder_;
    TFileDownLoadHelper& store_;
    Sleeper& sleeper_;
    std::function<void(TFileDownLoader&)> onChange_;

    mutable std::mutex lock_;
    std::deque<std::pair<uint64_t, uint64_t>> samples_;  // (tick, count)
    uint64_t sampleSum_ = 0;
    uint64_t downloaded_ = 0;
    double speed_ = 0;
    int32_t percent_ = 0;
    std::string percentText_;
    uint64_t fileSize_ = 0;
    bool done_ = false;
    uint64_t startRange_ = 0;
    std::string localFile_;
    std::string url_;

    TFileStream file_;
    std::unique_ptr<TFileDownLoadThread> worker_;
};

}  // namespace slabkit
