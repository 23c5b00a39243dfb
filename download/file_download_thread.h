// TFileDownLoadThread: the worker of one download. It owns its HTTP client, fetches
// the resource from StartRange on into the loader's stream, stores the progress
// after every attempt and, after a failed one, asks its retry policy whether to wait
// (through the Sleeper) and try again or to give up. Its handlers are links back to
// the loader; OnDone(false) means it gave up (OnAttemptFailed said why).
//
// Thread rules: constructed, started, cancelled and joined by the loader's owner
// thread; handlers run on the worker thread, each under the links lock, so once
// Cancel() has returned no handler runs any more.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "download/file_download_helper.h"
#include "download/http/download_failure.h"
#include "download/http/download_stream.h"
#include "download/retry_policy.h"
#include "foundation/sleeper.h"

namespace slabkit {

struct TFileDownLoadLinks {
    std::function<void(uint64_t size)> OnFileSize;
    std::function<void(size_t count, uint64_t tick)> OnData;
    std::function<void(bool success)> OnDone;
    std::function<void()> OnRestart;
    // After each failed attempt, before the pause (decision.Retry) or the end.
    std::function<void(const TDownloadFailure& failure, const TRetryDecision& decision)>
        OnAttemptFailed;
};

class TFileDownLoadThread {
  public:
    struct Params {
        std::string URL;
        int64_t ID = 0;
        TDownloadStream* Stream = nullptr;  // the loader's file, not owned
        uint64_t StartRange = 0;
        uint64_t FileSize = 0;
        TResourceValidators Validators;  // of the partial file, may be empty
        TRetryMode RetryMode = TRetryMode::Quiet;
    };

    TFileDownLoadThread(Params params, TFileDownLoadHelper& store, Sleeper& sleeper,
                        TFileDownLoadLinks links);
    ~TFileDownLoadThread();  // cancels and joins

    void Start();
    // Cuts the links, tells the worker to terminate and wakes a blocked transfer.
    void Cancel();
    // Waits for the worker to end (no-op on the worker's own thread).
    void Join();

  private:
    void Run(std::stop_token stop);
    // Calls a linked handler under the links lock; false when it was cut.
    template <typename Call>
    bool Raise(Call call);

    Params params_;
    TFileDownLoadHelper& store_;
    Sleeper& sleeper_;
    std::mutex linksMutex_;
    TFileDownLoadLinks links_;
    std::jthread thread_;
};

}  // namespace slabkit
