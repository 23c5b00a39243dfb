// Source of "device nodes changed" events: libusb hot-plug callbacks on a small
// event thread. The callback only signals; the window debounces and scans.
//
// Thread rules: Start/Stop on one thread; `onChange` runs on the listener's own
// thread and must only post (the window passes a queueing function).
#pragma once

#include <functional>
#include <memory>

namespace slabkit {

class TDeviceChangeListener {
  public:
    TDeviceChangeListener();
    ~TDeviceChangeListener();
    TDeviceChangeListener(const TDeviceChangeListener&) = delete;
    TDeviceChangeListener& operator=(const TDeviceChangeListener&) = delete;

    // False when the platform offers no hot-plug events (nothing is started then).
    bool Start(std::function<void()> onChange);
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace slabkit
