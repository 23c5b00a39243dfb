/*
 * Runs one download on its own std::jthread. Run loops over attempts: it stores StartRange before
 * and after each DownloadToStream call and, after a failure, asks the retry policy whether to
 * sleep and try again. Every handler call goes through Raise, which holds linksMutex_, so Cancel,
 * which empties links_ under the same mutex, waits for a handler in progress to finish. OnDone is
 * raised once after the loop, after the client has been destroyed.
 */
#include "download/file_download_thread.h"

#include "download/http/win_http_lib.h"

namespace slabkit {

TFileDownLoadThread::TFileDownLoadThread(Params params, TFileDownLoadHelper& store,
                                         Sleeper& sleeper, TFileDownLoadLinks links)
    : params_(std::move(params)), store_(store), sleeper_(sleeper), links_(std::move(links)) {}

// Cancel comes first, so the stop is requested and the links cut before Join waits.
TFileDownLoadThread::~TFileDownLoadThread() {
    Cancel();
    Join();
}

void TFileDownLoadThread::Start() {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void TFileDownLoadThread::Cancel() {
    {
        std::lock_guard lock(linksMutex_);
        // Emptying links_ under the mutex means a handler already running finishes before this
        // returns and none starts afterwards.
        links_ = {};
    }
    thread_.request_stop();  // the client's stop callback wakes a blocked transfer
}

void TFileDownLoadThread::Join() {
    // The worker's own thread cannot join itself, so the call is skipped there.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

template <typename Call>
bool TFileDownLoadThread::Raise(Call call) {
    std::lock_guard lock(linksMutex_);
    return call(links_);
}

void TFileDownLoadThread::Run(std::stop_token stop) {
    const int64_t id = params_.ID;
    bool success = false;
    {
        TWinHTTPLib client;
        client.SetStopToken(stop);
        // Declared after the client, the callback is unregistered before the client is destroyed.
        std::stop_callback wake(stop, [&client] { client.Stop(); });
        client.Validators = params_.Validators;
        // Reset after every attempt, so FileSize only takes a size that the latest attempt's
        // server reported.
        uint64_t reportedSize = 0;
        client.OnFileSize = [this, &reportedSize](uint64_t size) {
            reportedSize = size;
            Raise([&](TFileDownLoadLinks& l) {
                if (l.OnFileSize) l.OnFileSize(size);
                return true;
            });
        };
        client.OnData = [this](size_t count, uint64_t tick) {
            Raise([&](TFileDownLoadLinks& l) {
                if (l.OnData) l.OnData(count, tick);
                return true;
            });
        };
        // Validators go straight to the store, not through the links.
        client.OnValidators = [this, id](const TResourceValidators& validators) {
            store_.SetValidators(validators, id);
        };
        // Created once, outside the loop, so every AfterFailure call of this run goes to the same
        // policy object.
        TRetryPolicy policy(params_.RetryMode);
        while (!stop.stop_requested()) {
            // A StartRange of 0 is a fresh download: the expected size is dropped and the loader
            // clears its figures and stored size.
            if (params_.StartRange == 0) {
                // Nothing to protect from a size change when starting from 0.
                params_.FileSize = 0;
                Raise([](TFileDownLoadLinks& l) {
                    if (l.OnRestart) l.OnRestart();
                    return true;
                });
            }
            // The range is stored before and after each attempt; DownloadToStream moves
            // params_.StartRange on as it writes, which is what before is compared with.
            store_.SetStartRange(static_cast<int64_t>(params_.StartRange), id);
            const uint64_t before = params_.StartRange;
            try {
                success = client.DownloadToStream(params_.URL, params_.StartRange, params_.FileSize,
                                                  params_.Stream);
            } catch (...) {
                // Any exception from the client counts as a failed attempt.
                success = false;
            }
            store_.SetStartRange(static_cast<int64_t>(params_.StartRange), id);
            // The next resume checks the size against what this server said.
            if (reportedSize > 0) params_.FileSize = reportedSize;
            reportedSize = 0;
            // A stop request or a success leaves the loop without asking the policy.
            if (stop.stop_requested() || success) break;
            TRetryDecision decision =
                policy.AfterFailure(client.LastFailure, params_.StartRange > before);
            Raise([&](TFileDownLoadLinks& l) {
                if (l.OnAttemptFailed) l.OnAttemptFailed(client.LastFailure, decision);
                return true;
            });
            // A decision without Retry ends the loop, and OnDone(false) follows.
            if (!decision.Retry) break;
            sleeper_.Sleep(decision.DelayMs, stop);
        }
    }
    // Raised after the client's block has closed; when the links were cut, OnDone is empty and
    // nothing is called.
    Raise([&](TFileDownLoadLinks& l) {
        if (!l.OnDone) return false;
        l.OnDone(success);
        return true;
    });
}

}  // namespace slabkit
