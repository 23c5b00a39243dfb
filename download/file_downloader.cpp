/*
 * Runs one task's download. StartLoader opens and locks the ".td" file, resumes from its real size
 * and starts a worker whose links call the Handle methods on the worker thread. Those handlers
 * update the figures under lock_, write to the store, and call onChange_ after releasing the lock.
 * HandleDone either renames the file, adding the detected package extension, and marks the task
 * completed, or marks the loader failed and the task not running. Cancel detaches the worker,
 * joins it outside lock_ and closes the file.
 */
#include "download/file_downloader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "download/local_file_name.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"

namespace slabkit {

TFileDownLoader::TFileDownLoader(int64_t id, uint64_t startRange, uint64_t fileSize,
                                 std::string workFolder, TFileDownLoadHelper& store,
                                 Sleeper& sleeper, std::function<void(TFileDownLoader&)> onChange,
                                 TRetryMode retryMode)
    : id_(id),
      workFolder_(std::move(workFolder)),
      store_(store),
      sleeper_(sleeper),
      onChange_(std::move(onChange)),
      retryMode_(retryMode),
      fileSize_(fileSize),
      startRange_(startRange) {}

TFileDownLoader::~TFileDownLoader() { Cancel(); }

void TFileDownLoader::StartLoader(const std::string& url, const std::string& localFile) {
    // An empty result marks a name that would leave the work folder.
    std::string safe = SafeLocalFileName(localFile);
    // With no slash, npos + 1 wraps to 0 and the whole name is taken.
    std::string stem = safe.substr(safe.find_last_of('/') + 1);
    // The stem is the last component without ".td": "fw/image.bin.td" gives "image.bin", while
    // "fw/.td" gives an empty stem and is refused.
    if (GetFileExt(stem) == ".td") stem.resize(stem.size() - 3);
    if (safe.empty() || stem.empty())
        throw std::invalid_argument("unsafe local file name: " + localFile);
    std::string path = workFolder_ + safe;
    size_t slash = path.find_last_of('/');
    // Missing parent folders are created before the open.
    if (slash != std::string::npos) ForceDirectories(path.substr(0, slash));

    // The lock is held through the worker's start, so a handler that fires at once waits until the
    // fields below are set.
    std::lock_guard lock(lock_);
    localFile_ = safe;
    // Never truncate on open: another process may be writing this file. The lock
    // decides who may touch it.
    std::string error;
    if (!file_.Open(path, false, error)) {
        throw std::system_error(file_.LastError(), std::generic_category(), path);
    }
    // On Busy or Failed the file is closed before throwing, so no unlocked handle stays open.
    switch (file_.TryLock()) {
        case TFileStream::TLock::Held:
            break;
        case TFileStream::TLock::Busy:
            file_.Close();
            throw TTaskBusyError(id_);
        case TFileStream::TLock::Failed:
            file_.Close();
            throw std::system_error(file_.LastError(), std::generic_category(), "lock " + path);
    }
    // Resume from what the file really holds, whatever the store remembered.
    startRange_ = file_.Size();
    url_ = url;
    // Downloaded starts at the resumed size, so the figures count bytes from earlier runs: 4,000
    // bytes already on disk make the first event show at least 4,000.
    downloaded_ = startRange_;

    TFileDownLoadThread::Params params;
    params.URL = url_;
    params.ID = id_;
    params.Stream = &file_;
    params.StartRange = startRange_;
    params.FileSize = fileSize_;
    params.RetryMode = retryMode_;
    // Validators are read only for a resume; from 0 there is no partial file to match.
    if (startRange_ > 0) params.Validators = store_.GetValidators(id_);
    TFileDownLoadLinks links;
    links.OnFileSize = [this](uint64_t size) { HandleFileSize(size); };
    links.OnData = [this](size_t count, uint64_t tick) { HandleData(count, tick); };
    links.OnDone = [this](bool success) { HandleDone(success); };
    links.OnRestart = [this] { HandleRestart(); };
    links.OnAttemptFailed = [this](const TDownloadFailure& failure,
                                   const TRetryDecision& decision) {
        HandleAttemptFailed(failure, decision);
    };
    worker_ = std::make_unique<TFileDownLoadThread>(std::move(params), store_, sleeper_,
                                                    std::move(links));
    worker_->Start();
}

void TFileDownLoader::Cancel() {
    // The worker is moved out under lock_ but cancelled and joined outside it: its handlers take
    // lock_, so joining while holding it could wait forever.
    std::unique_ptr<TFileDownLoadThread> worker;
    {
        std::lock_guard lock(lock_);
        worker = std::move(worker_);
    }
    if (worker) {
        worker->Cancel();
        worker->Join();  // the file and the client outlive every use by the worker
    }
    std::lock_guard lock(lock_);
    // Closing releases the file's lock, so another process may then start the task.
    file_.Close();
}

bool TFileDownLoader::Done() const {
    std::lock_guard lock(lock_);
    return done_;
}

bool TFileDownLoader::Finished() const {
    std::lock_guard lock(lock_);
    return done_ || failed_;
}

TFileDownLoadEvent TFileDownLoader::Snapshot() const {
    std::lock_guard lock(lock_);
    TFileDownLoadEvent event;
    event.ID = id_;
    event.Speed = speed_;
    event.Percent = percent_;
    event.PercentText = percentText_;
    event.FileSize = fileSize_;
    event.Downloaded = downloaded_;
    event.LocalFile = localFile_;
    event.Done = done_;
    event.Failed = failed_;
    event.LastFailure = lastFailure_;
    event.FailedAttempts = failedAttempts_;
    event.RetryInMs = retryInMs_;
    return event;
}

void TFileDownLoader::HandleFileSize(uint64_t size) {
    {
        std::lock_guard lock(lock_);
        // The store is written after lock_ is released.
        fileSize_ = size;
    }
    store_.SetFileSize(static_cast<int64_t>(size), id_);
}

void TFileDownLoader::HandleRestart() {
    {
        std::lock_guard lock(lock_);
        // A restart drops every figure based on the old bytes; no change event is raised here.
        samples_.clear();
        sampleSum_ = 0;
        downloaded_ = 0;
        fileSize_ = 0;
    }
    store_.SetFileSize(0, id_);
}

void TFileDownLoader::HandleData(size_t count, uint64_t tick) {
    {
        std::lock_guard lock(lock_);
        samples_.emplace_back(tick, count);
        sampleSum_ += count;
        downloaded_ += count;
        // Arriving bytes clear the last failure and the pending retry delay.
        lastFailure_ = {};
        retryInMs_ = 0;
        // The window keeps at most kMaxSamples entries; the oldest is dropped and its bytes taken
        // off sampleSum_.
        if (samples_.size() > kMaxSamples) {
            sampleSum_ -= samples_.front().second;
            samples_.pop_front();
        }
        // Speed needs kMinSamplesForSpeed samples; below that, or when the ticks are equal, speed_
        // keeps its previous value. Ticks are milliseconds: six samples of 1,000 bytes over ticks
        // 0 to 500 give 6,000 / 0.5 = 12,000 bytes per second.
        uint64_t span = samples_.size() >= kMinSamplesForSpeed
                            ? samples_.back().first - samples_.front().first
                            : 0;
        if (sampleSum_ > 0 && span > 0) {
            speed_ = static_cast<double>(sampleSum_) / (static_cast<double>(span) / 1000.0);
        }
        if (sampleSum_ > 0 && fileSize_ > 0) {
            // Example: 3,000 of 8,000 bytes give 37.5, so Percent 38 and text "37.5"; 36.5 would
            // round to 36. Percent is capped at 100 when downloaded_ exceeds the size.
            double percent =
                static_cast<double>(downloaded_) / static_cast<double>(fileSize_) * 100.0;
            percent = std::min(percent, 100.0);
            percent_ = static_cast<int32_t>(std::nearbyint(percent));  // halves to even
            char text[32];
            std::snprintf(text, sizeof text, "%0.1f", percent);
            percentText_ = text;
        }
    }
    // Called after the lock is released, since the manager's change handler reads Snapshot, which
    // takes lock_.
    if (onChange_) onChange_(*this);
}

void TFileDownLoader::HandleAttemptFailed(const TDownloadFailure& failure,
                                          const TRetryDecision& decision) {
    {
        std::lock_guard lock(lock_);
        lastFailure_ = failure;
        ++failedAttempts_;
        // A pause is shown only when another attempt follows.
        retryInMs_ = decision.Retry ? decision.DelayMs : 0;
    }
    if (onChange_) onChange_(*this);
}

void TFileDownLoader::HandleDone(bool success) {
    {
        std::lock_guard lock(lock_);
        // The worker has finished with the file: its loop is over. The file stays
        // open (and locked) through the rename, so no other process starts on it
        // in between.
        if (success && FinalNaming()) {
            done_ = true;
            store_.SetStartRange(0, id_);
            // Status 2 is written only after the rename succeeded, and the start range is reset so
            // the row no longer describes a partial file.
            store_.SetDownLoadStatus(2, id_);
        } else {
            // failed_ makes Finished() true, so StartTask replaces this loader; status 0 marks the
            // task not running in the store.
            failed_ = true;
            retryInMs_ = 0;
            store_.SetDownLoadStatus(0, id_);
        }
        // Closing here releases the file's lock only after the rename.
        file_.Close();
    }
    if (onChange_) onChange_(*this);
}

bool TFileDownLoader::FinalNaming() {
    std::string tdPath = workFolder_ + localFile_;
    struct stat st {};
    // An empty name, or a ".td" file that is not there, counts as success with nothing to rename.
    if (localFile_.empty() || ::stat(tdPath.c_str(), &st) != 0) return true;
    // The probed extension decides the final name: "fw/image.bin.td" probed as ".zip" becomes
    // "fw/image.bin.zip", while "app.apk.td" stays "app.apk".
    std::string probed = DetectPackageType(tdPath);
    std::string name = localFile_;
    std::string ext = GetFileExt(name);
    if (ext == ".td") {
        name.resize(name.size() - 3);
        ext = GetFileExt(name);
    }
    // An ".apk" is a ZIP inside but keeps its name.
    if (ext != probed && ext != ".apk") name += probed;
    std::string finalPath = workFolder_ + name;
    // rename() replaces an existing file at once; a folder (or a read-only folder)
    // in the way makes it fail, and then the bytes stay in the ".td" file.
    if (std::rename(tdPath.c_str(), finalPath.c_str()) != 0) {
        // errno is saved at once, before the string building and Trace below can change it.
        int error = errno;
        lastFailure_ = {};
        lastFailure_.Kind = TDownloadFailureKind::LocalWrite;
        lastFailure_.ErrorNumber = error;
        lastFailure_.Text = finalPath + ": " + LocalWriteErrorText(error);
        Trace("cannot rename " + tdPath + " to " + lastFailure_.Text);
        return false;
    }
    // The name in memory and in the store changes only after the rename succeeded, so a failure
    // keeps pointing at the ".td" file.
    localFile_ = name;
    store_.SetLocalFile(name, id_);
    return true;
}

}  // namespace slabkit
