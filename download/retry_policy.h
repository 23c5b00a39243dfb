// How the download engine answers a failed attempt: retry after a pause, or give up.
//
// Quiet (the window): every failure is retried once a second until the user stops
// the task; only a local write error (a full disk, a read-only folder), which no
// retry mends, ends the attempts and leaves the task paused.
//
// GiveUpOnPermanent (slabkit-cli): besides local write errors, it gives up after 3
// attempts in a row answered with a client error (4xx other than 408 and 429, or a
// body in an encoding we did not ask for), on a redirect loop or a chain too long,
// and on a certificate the server's TLS could not prove. Server errors (5xx), 408,
// 429 and connection trouble are retried with a pause that starts at 1 s and doubles
// up to 30 s; an attempt that stored new bytes (or found the file changed) brings
// the pause back to 1 s.
//
// Pure state machine; one instance per worker, used by that worker's thread.
#pragma once

#include "download/http/download_failure.h"

namespace slabkit {

enum class TRetryMode { Quiet, GiveUpOnPermanent };

struct TRetryDecision {
    bool Retry = true;
    int DelayMs = 0;  // pause before the next attempt (when Retry)
};

class TRetryPolicy {
  public:
    static constexpr int kFirstDelayMs = 1000;
    static constexpr int kLongestDelayMs = 30000;
    static constexpr int kClientErrorsToGiveUp = 3;

    explicit TRetryPolicy(TRetryMode mode) : mode_(mode) {}

    // `progressed`: the attempt stored bytes the file did not hold before.
    TRetryDecision AfterFailure(const TDownloadFailure& failure, bool progressed);

  private:
    TRetryMode mode_;
    int clientErrorsInARow_ = 0;
    int nextDelayMs_ = kFirstDelayMs;
};

// A 4xx answer that repeating the same request will not change (not 408, 429).
bool IsPermanentClientStatus(int status);

}  // namespace slabkit
