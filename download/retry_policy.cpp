/*
 * Decides after each failed download attempt whether to retry and how long to wait. It keeps a
 * count of client errors in a row and a delay that doubles.
 */
#include "download/retry_policy.h"

#include <algorithm>

namespace slabkit {

bool IsPermanentClientStatus(int status) {
    // 408 and 429 may pass on a retry, so they are not permanent; 404 is.
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

TRetryDecision TRetryPolicy::AfterFailure(const TDownloadFailure& failure, bool progressed) {
    using Kind = TDownloadFailureKind;
    if (failure.Kind == Kind::Stopped || failure.Kind == Kind::LocalWrite) return {false, 0};
    // Quiet mode retries everything but a stop or a write failure, always at the first delay.
    if (mode_ == TRetryMode::Quiet) return {true, kFirstDelayMs};

    bool clientError = failure.Kind == Kind::Encoding || (failure.Kind == Kind::HttpStatus &&
                                                          IsPermanentClientStatus(failure.Status));
    clientErrorsInARow_ = clientError ? clientErrorsInARow_ + 1 : 0;
    if (clientErrorsInARow_ >= kClientErrorsToGiveUp) return {false, 0};
    if (failure.Kind == Kind::Redirects || failure.Kind == Kind::Certificate) return {false, 0};

    // Progress or a restart resets the wait to the first delay; otherwise each retry waits twice
    // the last, capped at kLongestDelayMs.
    if (progressed || failure.Kind == Kind::Changed) nextDelayMs_ = kFirstDelayMs;
    TRetryDecision decision{true, nextDelayMs_};
    nextDelayMs_ = std::min(nextDelayMs_ * 2, kLongestDelayMs);
    return decision;
}

}  // namespace slabkit
