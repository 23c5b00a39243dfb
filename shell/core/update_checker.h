// TUpdateChecker: the once-per-run update check. Its worker fetches the update
// description (up to three attempts at the update server's "/update.cab" with one
// TWinHTTPLib), evaluates it against the program's version and, when there is
// something to offer, raises OnResult through the executor: code 0 with an empty
// text (run the updater) or code 1 with the download page address. Network failure,
// an empty answer or a description without a newer version raise nothing.
//
// Ownership and threads: the owner creates the checker, sets OnResult, calls Start
// once and keeps the object. Destroying it (on the owner's thread) asks the worker to
// stop, aborts a running request and waits for the worker, which the abort makes
// prompt. Once destruction has begun OnResult is not raised any more, and a result
// already handed to the executor but not yet run is dropped.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "foundation/executor.h"

namespace slabkit {

class TWinHTTPLib;

class TUpdateChecker {
  public:
    using TResultHandler = std::function<void(int code, const std::string& text)>;

    static constexpr int kAttempts = 3;

    // updateAddress: the description's full address; currentVersion: the program's
    // version text; executor: where OnResult runs.
    TUpdateChecker(std::string updateAddress, std::string currentVersion, Executor executor);
    ~TUpdateChecker();
    TUpdateChecker(const TUpdateChecker&) = delete;
    TUpdateChecker& operator=(const TUpdateChecker&) = delete;

    TResultHandler OnResult;  // set before Start

    // Starts the worker; later calls do nothing.
    void Start();
    // True once the worker has ended (with or without a result).
    bool Finished() const { return finished_.load(); }

  private:
    void Run(std::stop_token token);
    std::string FetchDescription(std::stop_token token);

    const std::string address_;
    const std::string version_;
    const Executor executor_;
    const std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> finished_{false};
    std::mutex lock_;                // guards client_
    TWinHTTPLib* client_ = nullptr;  // set while a fetch runs
    std::jthread thread_;            // last: stopped and joined first
};

}  // namespace slabkit
