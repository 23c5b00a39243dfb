/*
 * Real sleeps wait on a private condition variable that only the stop token can wake.
 */
#include "foundation/sleeper.h"

#include <condition_variable>
#include <mutex>

namespace slabkit {

bool RealSleeper::Sleep(int ms, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is always false, so only the timeout or a stop request ends the wait.
    wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    return !stop.stop_requested();
}

Sleeper& DefaultSleeper() {
    static RealSleeper sleeper;
    return sleeper;
}

}  // namespace slabkit
