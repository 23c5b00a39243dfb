// A Sleeper that waits for nothing: it counts the waits and adds up their lengths, so a
// test runs counted waits instantly and checks how many there were.
// Thread rules: count and totalMs may be read while a worker sleeps; onSleep runs on the
// sleeping thread with the running count.
#pragma once

#include <atomic>
#include <functional>
#include <stop_token>

#include "foundation/sleeper.h"

namespace slabkit::testing {

class CountingSleeper final : public Sleeper {
  public:
    bool Sleep(int ms, std::stop_token stop = {}) override {
        const int now = ++count;
        totalMs += ms;
        if (onSleep) onSleep(now);
        return !stop.stop_requested();
    }
    std::atomic<int> count{0};
    std::atomic<long long> totalMs{0};
    std::function<void(int count)> onSleep;
};

}  // namespace slabkit::testing
