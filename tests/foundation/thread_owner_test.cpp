#include "foundation/thread_owner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace slabkit {
namespace {

using namespace std::chrono_literals;

TEST(TThreadOwner, StopAndJoinEndsEveryThreadItKeeps) {
    std::atomic<int> ended{0};
    std::mutex mutex;
    std::condition_variable_any wake;
    {
        TThreadOwner threads;
        for (int i = 0; i < 3; ++i) {
            threads.Start([&](std::stop_token stop) {
                std::unique_lock lock(mutex);
                // Waits for its stop request only (the budget keeps a broken owner from hanging).
                wake.wait_for(lock, stop, 10s, [] { return false; });
                ++ended;
            });
        }
        EXPECT_EQ(threads.Running(), 3);
        threads.StopAndJoin();
        EXPECT_EQ(ended.load(), 3);
        EXPECT_EQ(threads.Running(), 0);

        // A thread that ends on its own is collected; the destructor joins the rest.
        std::stop_source source = threads.Start([&](std::stop_token) { ++ended; });
        threads.Start([&](std::stop_token stop) {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, 10s, [] { return false; });
            ++ended;
        });
        EXPECT_TRUE(source.stop_possible());
    }
    EXPECT_EQ(ended.load(), 5);
}

}  // namespace
}  // namespace slabkit
