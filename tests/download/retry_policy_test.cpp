// What the engine does after a failed attempt, in either retry mode.
#include "download/retry_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace slabkit {
namespace {

// Builds a failure of the HttpStatus kind with the given code.
TDownloadFailure Status(int code) {
    TDownloadFailure failure;
    failure.Kind = TDownloadFailureKind::HttpStatus;
    failure.Status = code;
    return failure;
}

TDownloadFailure Of(TDownloadFailureKind kind) {
    TDownloadFailure failure;
    failure.Kind = kind;
    return failure;
}

struct Step {
    TDownloadFailure failure;
    bool progressed;
    // Dividing the expected pause by -1 as a sentinel keeps each step on one line.
    int delayMs;  // -1: gives up
};

// One policy serves every step, so its state (rows of client errors, the current pause) carries
// from attempt to attempt; DelayMs is checked only when a retry is expected.
void Expect(TRetryMode mode, const std::vector<Step>& steps, const char* name) {
    TRetryPolicy policy(mode);
    for (size_t i = 0; i < steps.size(); ++i) {
        TRetryDecision decision = policy.AfterFailure(steps[i].failure, steps[i].progressed);
        EXPECT_EQ(decision.Retry, steps[i].delayMs >= 0) << name << ", attempt " << i + 1;
        if (decision.Retry) {
            EXPECT_EQ(decision.DelayMs, steps[i].delayMs) << name << ", attempt " << i + 1;
        }
    }
}

TEST(RetryPolicy, CommandLineGivesUpOnlyOnWhatWillNotMend) {
    using K = TDownloadFailureKind;
    const TDownloadFailure transport = Of(K::Transport);
    // The third 404 in a row gives up.
    Expect(TRetryMode::GiveUpOnPermanent,
           {{Status(404), false, 1000}, {Status(404), false, 2000}, {Status(404), false, -1}},
           "three client errors in a row");
    // The 503 resets the row of client errors, so 403 and 410 still retry, while the pause keeps
    // doubling through all four.
    Expect(TRetryMode::GiveUpOnPermanent,
           {{Status(404), false, 1000},
            {Status(503), false, 2000},
            {Status(403), false, 4000},
            {Status(410), false, 8000}},
           "a server error breaks the row");
    // 408 and 429 never count toward the row, so these four keep retrying.
    Expect(TRetryMode::GiveUpOnPermanent,
           {{Status(408), false, 1000},
            {Status(429), false, 2000},
            {Status(408), false, 4000},
            {Status(429), false, 8000}},
           "408 and 429 are worth waiting for");
    Expect(TRetryMode::GiveUpOnPermanent,
           {{Of(K::Encoding), false, 1000},
            {Of(K::Encoding), false, 2000},
            {Of(K::Encoding), false, -1}},
           "an encoding we did not ask for counts as a client error");
    // Doubling from 1000 would give 32000 on the sixth try; the cap holds it at 30000.
    Expect(TRetryMode::GiveUpOnPermanent,
           {{transport, false, 1000},
            {transport, false, 2000},
            {transport, false, 4000},
            {transport, false, 8000},
            {transport, false, 16000},
            {transport, false, 30000},
            {transport, false, 30000}},
           "the pause doubles up to 30 s");
    // After the attempt that progressed, the pauses run 1000 and then 2000 again, as if counting
    // began anew.
    Expect(TRetryMode::GiveUpOnPermanent,
           {{transport, false, 1000},
            {transport, false, 2000},
            {transport, true, 1000},
            {Of(K::Changed), false, 1000},
            {transport, false, 2000}},
           "progress brings the pause back to 1 s");
    // Each of these kinds gives up on its first failure.
    for (K kind : {K::Certificate, K::Redirects, K::LocalWrite, K::Stopped}) {
        Expect(TRetryMode::GiveUpOnPermanent, {{Of(kind), false, -1}}, "gives up at once");
    }
}

TEST(RetryPolicy, WindowRetriesEverySecondUntilALocalWriteError) {
    using K = TDownloadFailureKind;
    std::vector<Step> steps;
    // In quiet mode repeated 404s never give up and the pause stays at 1000.
    for (int i = 0; i < 6; ++i) steps.push_back({Status(404), false, 1000});
    // Kinds that the other mode gives up on at once, Certificate and Redirects, are retried here
    // too.
    for (K kind : {K::Certificate, K::Redirects, K::Transport, K::Encoding, K::Changed}) {
        steps.push_back({Of(kind), false, 1000});
    }
    steps.push_back({Of(K::LocalWrite), false, -1});
    Expect(TRetryMode::Quiet, steps, "quiet");
}

}  // namespace
}  // namespace slabkit
