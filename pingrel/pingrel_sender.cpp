#include "pingrel/pingrel_sender.h"

#include <algorithm>

#include "download/http/win_http_lib.h"

namespace slabkit {

TPingrel::~TPingrel() {
    std::vector<std::jthread> toJoin;
    {
        std::unique_lock<std::mutex> guard(lock_);
        stopping_ = true;
        for (const auto& send : running_) {
            send->thread.request_stop();
            if (send->client != nullptr) {
                send->client->Stop();
            }
        }
        // A stopped client ends its call promptly; each send then moves its thread
        // handle to finished_ and leaves the set.
        ended_.wait(guard, [this] { return running_.empty(); });
        toJoin.swap(finished_);
    }
    // toJoin's destructors join the ended threads outside the lock.
}

void TPingrel::Send(std::string address) {
    auto send = std::make_unique<TWinHTTPThread>();
    send->address = std::move(address);
    TWinHTTPThread* raw = send.get();
    std::vector<std::jthread> toJoin;  // joined after the lock is released
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) {
        return;
    }
    toJoin.swap(finished_);
    running_.push_back(std::move(send));
    try {
        // The worker takes the lock first thing, so it cannot run ahead of this
        // assignment.
        raw->thread = std::jthread([this, raw](std::stop_token token) { Run(raw, token); });
    } catch (...) {
        running_.pop_back();  // no thread could be started: the report is dropped
    }
}

void TPingrel::Run(TWinHTTPThread* send, std::stop_token token) {
    {
        std::lock_guard<std::mutex> guard(lock_);  // see Send
    }
    try {
        TWinHTTPLib client;
        // The token covers a stop that lands before the request begins.
        client.SetStopToken(token);
        {
            std::lock_guard<std::mutex> guard(lock_);
            send->client = &client;
        }
        if (!token.stop_requested()) {
            client.Request(send->address);  // never throws; the outcome is not used
        }
        std::lock_guard<std::mutex> guard(lock_);
        send->client = nullptr;
    } catch (...) {
        // A report that fails in any way is dropped quietly.
    }
    std::lock_guard<std::mutex> guard(lock_);
    auto it = std::find_if(running_.begin(), running_.end(),
                           [send](const auto& item) { return item.get() == send; });
    finished_.push_back(std::move(send->thread));
    running_.erase(it);  // frees the record; `send` is gone from here on
    ended_.notify_all();
}

}  // namespace slabkit
