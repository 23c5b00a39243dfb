// The counted waits of the workers (21 x 500 ms, 181 x 1000 ms, ...) go through a
// Sleeper, so tests can run them instantly and count them.
#pragma once

#include <chrono>
#include <stop_token>

namespace slabkit {

class Sleeper {
  public:
    virtual ~Sleeper() = default;
    // Sleeps `ms` milliseconds or until `stop` is requested; returns false when stopped.
    virtual bool Sleep(int ms, std::stop_token stop = {}) = 0;
};

// Real time; wakes early on a stop request.
class RealSleeper final : public Sleeper {
  public:
    bool Sleep(int ms, std::stop_token stop = {}) override;
};

// The process-wide real sleeper.
Sleeper& DefaultSleeper();

}  // namespace slabkit
