// The USB hot-plug listener starts, stops and restarts promptly, whether or not
// this system offers hot-plug events (a build machine may have no USB at all).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "device/connection_hotplug.h"

namespace slabkit {
namespace {

TEST(MonitorHotplug, StartsStopsAndRestartsWithinItsPollInterval) {
    std::atomic<int> changes{0};
    TDeviceChangeListener listener;
    for (int round = 0; round < 3; ++round) {
        const auto begin = std::chrono::steady_clock::now();
        const bool started = listener.Start([&] { ++changes; });
        listener.Stop();
        listener.Stop();  // a second stop is harmless
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)) << "started=" << started;
    }
    // Destruction of a running listener stops it too.
    TDeviceChangeListener running;
    running.Start([&] { ++changes; });
}

}  // namespace
}  // namespace slabkit
