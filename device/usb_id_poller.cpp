/*
 * Polls an id lister on its own thread and calls onChange whenever the set of ids differs from the
 * previous look.
 */
#include "device/usb_id_poller.h"

#include <algorithm>
#include <chrono>

namespace slabkit {

TUsbIdPoller::TUsbIdPoller(IdLister listIds, std::function<void()> onChange, int intervalMs)
    : listIds_(std::move(listIds)), onChange_(std::move(onChange)), intervalMs_(intervalMs) {
    // The first list is taken here, on the constructing thread, as the lambda's capture. thread_
    // is assigned only in the body, after every other member is set.
    thread_ = std::jthread([this, first = listIds_()](std::stop_token stop) { Run(stop, first); });
}

TUsbIdPoller::~TUsbIdPoller() { Stop(); }

void TUsbIdPoller::Stop() {
    thread_.request_stop();  // wakes the wait below through its stop token
    if (thread_.joinable()) thread_.join();
}

bool TUsbIdPoller::SameDevices(std::vector<std::string> a, std::vector<std::string> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

void TUsbIdPoller::Run(std::stop_token stop, std::vector<std::string> last) {
    while (true) {
        {
            std::unique_lock lock(mutex_);
            // Because the predicate is always false, wait_for returns false both on timeout and on
            // a stop request. The stop_requested check is therefore what ends the loop.
            if (wake_.wait_for(lock, stop, std::chrono::milliseconds(intervalMs_),
                               [] { return false; }) ||
                stop.stop_requested()) {
                return;
            }
        }
        std::vector<std::string> now = listIds_();
        if (!SameDevices(last, now) && onChange_) onChange_();
        last = std::move(now);
    }
}

}  // namespace slabkit
