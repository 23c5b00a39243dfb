// Source of "device nodes changed" events: libusb hot-plug callbacks on a small
// event thread, or, where libusb offers none or their registration fails, a poll of
// the USB id list every 2 s (TUsbIdPoller). Either only signals; the window debounces
// and scans.
//
// Thread rules: Start/Stop on one thread; `onChange` runs on the listener's own
// thread and must only post (the window passes a queueing function).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace slabkit {

class TDeviceChangeListener {
  public:
    TDeviceChangeListener();
    ~TDeviceChangeListener();
    TDeviceChangeListener(const TDeviceChangeListener&) = delete;
    TDeviceChangeListener& operator=(const TDeviceChangeListener&) = delete;

    struct Options {
        bool hotplug = true;  // false: poll even where hot-plug events exist (tests)
        // Lists the devices' "vvvv:pppp" ids for the poll; the current bus's when empty.
        std::function<std::vector<std::string>()> listIds;
        int pollIntervalMs = 2000;
    };

    // Starts listening; true when hot-plug events are used, false when the id list is
    // polled instead.
    bool Start(std::function<void()> onChange, Options options);
    bool Start(std::function<void()> onChange) { return Start(std::move(onChange), Options()); }
    bool Polling() const;
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace slabkit
