/*
 * Each started thread is kept with a shared ended flag that its wrapper sets once the body
 * returns, so finished threads can be told from running ones without blocking. Start reaps
 * finished threads before adding a new one, and StopAndJoin takes the whole list, then stops and
 * joins it. All list access goes through one mutex, while the joins happen outside it.
 */
#include "foundation/thread_owner.h"

#include <atomic>

namespace slabkit {

TThreadOwner::~TThreadOwner() { StopAndJoin(); }

std::stop_source TThreadOwner::Start(std::function<void(std::stop_token)> body) {
    JoinEnded();
    // Shared because the thread sets it while JoinEnded and Running read it.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([body = std::move(body), ended](std::stop_token stop) {
        body(stop);
        ended->store(true);
    });
    std::stop_source source = thread.get_stop_source();
    std::lock_guard lock(mutex_);
    threads_.push_back(Entry{std::move(thread), std::move(ended)});
    return source;
}

void TThreadOwner::JoinEnded() {
    std::list<Entry> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            auto next = std::next(it);
            if (it->ended->load()) ended.splice(ended.end(), threads_, it);
            it = next;
        }
    }
    // Their bodies have returned: each join only collects the thread.
    for (Entry& entry : ended) entry.thread.join();
}

void TThreadOwner::StopAndJoin() {
    std::list<Entry> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(threads_);
    }
    for (Entry& entry : all) entry.thread.request_stop();
    for (Entry& entry : all) entry.thread.join();
}

int TThreadOwner::Running() const {
    std::lock_guard lock(mutex_);
    int running = 0;
    for (const Entry& entry : threads_) running += entry.ended->load() ? 0 : 1;
    return running;
}

}  // namespace slabkit
