// TPingrel: the statistics library's sender. Each report is requested by its own
// worker (TWinHTTPThread) with its own TWinHTTPLib, so the caller never waits for
// the network; the answer is never read and every failure is swallowed.
//
// Ownership: the sender owns the set of running sends. A send frees its own record
// (client, address copy) when it ends; its finished thread handle is joined by the
// next Send or by the destructor, so no thread of the library outlives the sender
// (the library's code must stay mapped while a send runs).
//
// Thread rules: Send may be called from any thread. The destructor stops every
// running send (Stop on its client plus a stop request) and returns once they have
// ended, which Stop makes prompt; Send during or after destruction does nothing.
#pragma once

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace slabkit {

class TWinHTTPLib;

class TPingrel {
  public:
    TPingrel() = default;
    ~TPingrel();
    TPingrel(const TPingrel&) = delete;
    TPingrel& operator=(const TPingrel&) = delete;

    // Starts one send of `address` (already copied by the caller's side) and returns
    // at once. Does nothing once the sender is stopping.
    void Send(std::string address);

  private:
    // One report in flight.
    struct TWinHTTPThread {
        std::jthread thread;
        TWinHTTPLib* client = nullptr;  // set only while the request runs
        std::string address;
    };

    void Run(TWinHTTPThread* send, std::stop_token token);

    std::mutex lock_;  // guards everything below
    std::condition_variable ended_;
    bool stopping_ = false;
    std::list<std::unique_ptr<TWinHTTPThread>> running_;
    std::vector<std::jthread> finished_;  // ended threads waiting to be joined
};

}  // namespace slabkit
