// The USB hot-plug listener starts, stops and restarts promptly, whether or not
// this system offers hot-plug events (a build machine may have no USB at all).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/connection_hotplug.h"
#include "support/eventually.h"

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
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5))
            << "started=" << started;
    }
    // Destruction of a running listener stops it too.
    TDeviceChangeListener running;
    running.Start([&] { ++changes; });
}

// Without hot-plug events the id list is polled: a device plugged in or pulled out is a
// change, the same devices listed in another order are not.
TEST(MonitorHotplug, WithoutHotPlugEventsTheIdListIsPolled) {
    std::mutex mutex;
    std::vector<std::string> ids = {"046d:c52b"};
    std::atomic<int> looks{0}, changes{0};
    TDeviceChangeListener listener;
    TDeviceChangeListener::Options options;
    options.hotplug = false;
    options.pollIntervalMs = 10;
    options.listIds = [&] {
        ++looks;
        std::lock_guard lock(mutex);
        return ids;
    };
    EXPECT_FALSE(listener.Start([&] { ++changes; }, options));
    EXPECT_TRUE(listener.Polling());
    auto setIds = [&](std::vector<std::string> now) {
        std::lock_guard lock(mutex);
        ids = std::move(now);
    };
    setIds({"046d:c52b", "2207:0010"});  // a tablet plugged in
    ASSERT_TRUE(testing::Eventually([&] { return changes == 1; }));
    setIds({"2207:0010", "046d:c52b"});  // reordered: nothing changed
    const int seen = looks;
    ASSERT_TRUE(testing::Eventually([&] { return looks >= seen + 3; }));
    EXPECT_EQ(changes, 1);
    setIds({"046d:c52b"});  // and pulled out
    ASSERT_TRUE(testing::Eventually([&] { return changes == 2; }));
    listener.Stop();
    EXPECT_FALSE(listener.Polling());
}

}  // namespace
}  // namespace slabkit
