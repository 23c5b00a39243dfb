// TThreadOwner: keeps the background threads that their starters do not wait for (a
// dialog forgets its worker when it closes), so that every one of them is stopped and
// joined before the program ends. No thread started here is ever detached.
//
// Ownership: the owner holds each std::jthread until it has been joined; a thread that
// has ended is joined (at once) on the next Start or by StopAndJoin. The destructor
// stops and joins whatever still runs.
//
// Thread rules: Start and Running from any thread; StopAndJoin and the destructor never
// from a thread this owner started (it would wait for itself). A thread's body must
// honour its stop token within a bounded time, since StopAndJoin waits for it.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace slabkit {

class TThreadOwner {
  public:
    TThreadOwner() = default;
    ~TThreadOwner();
    TThreadOwner(const TThreadOwner&) = delete;
    TThreadOwner& operator=(const TThreadOwner&) = delete;

    // Runs `body` on a new thread kept by this owner; returns the thread's stop source.
    std::stop_source Start(std::function<void(std::stop_token)> body);
    // Asks every thread to stop, then waits for each of them to end.
    void StopAndJoin();
    // Threads started and not yet ended.
    int Running() const;

  private:
    struct Entry {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void JoinEnded();

    mutable std::mutex mutex_;
    std::list<Entry> threads_;
};

}  // namespace slabkit
