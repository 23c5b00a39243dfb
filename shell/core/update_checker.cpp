/*
 * Runs the update check on one worker thread and hands its result back through the executor. Start
 * launches Run, which fetches with FetchDescription, evaluates the text and posts OnResult; the
 * destructor stops and joins the worker. The client pointer is shared under lock_ so the
 * destructor can abort a running request, and the shared alive flag lets a posted callback outlive
 * the checker without calling into it.
 */
#include "shell/core/update_checker.h"

#include "download/http/win_http_lib.h"
#include "foundation/trace.h"
#include "shell/core/update_description.h"

namespace slabkit {

namespace {

// Publishes the client for Stop from another thread while it exists.
class TClientRegistration {
  public:
    // Sets the slot under the lock and clears it again on destruction, so the destructor never
    // reaches a client that has gone out of scope.
    TClientRegistration(std::mutex& lock, TWinHTTPLib*& slot, TWinHTTPLib& client)
        : lock_(lock), slot_(slot) {
        std::lock_guard<std::mutex> guard(lock_);
        slot_ = &client;
    }
    ~TClientRegistration() {
        std::lock_guard<std::mutex> guard(lock_);
        slot_ = nullptr;
    }

  private:
    std::mutex& lock_;
    TWinHTTPLib*& slot_;
};

}  // namespace

TUpdateChecker::TUpdateChecker(std::string updateAddress, std::string currentVersion,
                               Executor executor)
    : address_(std::move(updateAddress)),
      version_(std::move(currentVersion)),
      executor_(std::move(executor)) {}

TUpdateChecker::~TUpdateChecker() {
    // The alive flag is cleared first, so callbacks already queued on the executor drop their
    // result; the stop request and Stop on the live client then end the request, so join does not
    // wait on the network.
    alive_->store(false);
    thread_.request_stop();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (client_ != nullptr) {
            client_->Stop();
        }
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TUpdateChecker::Start() {
    // finished_ keeps a Start made after the worker ended from running the check a second time.
    if (!thread_.joinable() && !finished_) {
        thread_ = std::jthread([this](std::stop_token token) { Run(token); });
    }
}

std::string TUpdateChecker::FetchDescription(std::stop_token token) {
    std::string text;
    try {
        TWinHTTPLib client;
        client.SetStopToken(token);  // a stop before a request begins is not lost
        TClientRegistration registration(lock_, client_, client);
        // The loop stops at the first non-empty answer, after kAttempts tries, or on a stop; an
        // exception leaves the text empty.
        for (int attempt = 0; attempt < kAttempts && text.empty() && !token.stop_requested();
             ++attempt) {
            if (client.Request(address_)) {
                text = client.ResponseText();
            }
        }
    } catch (...) {
        text.clear();
    }
    return text;
}

void TUpdateChecker::Run(std::stop_token token) {
    std::string description = FetchDescription(token);
    std::optional<FUpdateResult> result;
    if (!token.stop_requested()) {
        result = EvaluateUpdateDescription(description, version_);
        Trace("update check: " +
              std::string(result ? "offer " + std::to_string(result->code) : "nothing to offer"));
    }
    if (result && OnResult && !token.stop_requested()) {
        executor_([alive = alive_, handler = OnResult, result = *result] {
            if (alive->load()) {
                handler(result.code, result.url);
            }
        });
    }
    finished_ = true;
}

}  // namespace slabkit
