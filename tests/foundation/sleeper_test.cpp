/*
 * Checks DefaultSleeper. A long sleep returns false soon after another thread requests a stop, and
 * a short uninterrupted sleep returns true.
 */
#include "foundation/sleeper.h"

#include <gtest/gtest.h>

#include <thread>

namespace slabkit {
namespace {

TEST(RealSleeper, WakesEarlyOnStopRequest) {
    std::stop_source source;
    std::jthread stopper([&] { source.request_stop(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(DefaultSleeper().Sleep(60000, source.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(RealSleeper, FullSleepReportsNotStopped) { EXPECT_TRUE(DefaultSleeper().Sleep(1)); }

}  // namespace
}  // namespace slabkit
