// TUsbIdPoller: the source of device changes where libusb offers no hot-plug events
// (or their registration fails). Every 2 s it lists the vendor:product ids of the USB
// devices (nothing is opened) and calls `onChange` when the list differs from the one
// before; the window treats that as "device nodes changed", through its usual debounce.
// Between two looks the thread sleeps on a condition variable: idle, it costs nothing.
//
// Thread rules: construct and destroy on one thread; `onChange` runs on the poller's own
// thread and must only post. Destruction (or Stop) wakes the thread and joins it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace slabkit {

class TUsbIdPoller {
  public:
    static constexpr int kIntervalMs = 2000;
    using IdLister = std::function<std::vector<std::string>()>;

    // Takes the first list at once; changes are looked for from then on.
    TUsbIdPoller(IdLister listIds, std::function<void()> onChange, int intervalMs = kIntervalMs);
    ~TUsbIdPoller();
    TUsbIdPoller(const TUsbIdPoller&) = delete;
    TUsbIdPoller& operator=(const TUsbIdPoller&) = delete;

    void Stop();

    // The same devices, in any order.
    static bool SameDevices(std::vector<std::string> a, std::vector<std::string> b);

  private:
    void Run(std::stop_token stop, std::vector<std::string> last);

    IdLister listIds_;
    std::function<void()> onChange_;
    const int intervalMs_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace slabkit
