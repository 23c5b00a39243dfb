/*
 * Implements the device change listener with libusb hot-plug callbacks, falling back to
 * TUsbIdPoller. Start first tears down any earlier listener, then tries HotPlug. HotPlug opens a
 * libusb context, registers Callback for arrivals and departures, and runs an event thread that
 * pumps that context. If any step fails the context is closed, and a poller over the given lister,
 * or the current bus's, takes over. Stop undoes whichever path is active.
 */
#include <libusb.h>

#include <atomic>
#include <thread>

#include "device/connection_hotplug.h"
#include "device/usb_bus.h"
#include "device/usb_id_poller.h"
#include "foundation/trace.h"

namespace slabkit {

struct TDeviceChangeListener::Impl {
    libusb_context* context = nullptr;
    libusb_hotplug_callback_handle handle = 0;
    std::function<void()> onChange;
    std::jthread thread;
    std::unique_ptr<TUsbIdPoller> poller;

    bool HotPlug(const std::function<void()>& changed);

    static int LIBUSB_CALL Callback(libusb_context*, libusb_device*, libusb_hotplug_event,
                                    void* data) {
        // data is the Impl registered in HotPlug. The call runs on the event thread, inside
        // libusb's event handling.
        auto* self = static_cast<Impl*>(data);
        if (self->onChange) self->onChange();
        return 0;  // stay registered
    }
};

TDeviceChangeListener::TDeviceChangeListener() : impl_(std::make_unique<Impl>()) {}

TDeviceChangeListener::~TDeviceChangeListener() { Stop(); }

bool TDeviceChangeListener::Start(std::function<void()> onChange, Options options) {
    Stop();
    if (options.hotplug && impl_->HotPlug(onChange)) return true;
    Trace("device changes: polling the USB device list every " +
          std::to_string(options.pollIntervalMs) + " ms");
    TUsbIdPoller::IdLister list = options.listIds;
    if (!list) list = [] { return CurrentUsbBus().ListIds(); };
    impl_->poller = std::make_unique<TUsbIdPoller>(std::move(list), std::move(onChange),
                                                   options.pollIntervalMs);
    return false;
}

// This is true only between a falling-back Start and the next Stop, since only that path creates
// the poller.
bool TDeviceChangeListener::Polling() const { return impl_->poller != nullptr; }

bool TDeviceChangeListener::Impl::HotPlug(const std::function<void()>& changed) {
    if (libusb_init(&context) != 0) {
        context = nullptr;
        return false;
    }
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        Trace("device changes: libusb offers no hot-plug events");
        libusb_exit(context);
        context = nullptr;
        return false;
    }
    // onChange is set before registering because Callback reads it, and it is cleared again if
    // registration fails.
    onChange = changed;
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    if (libusb_hotplug_register_callback(context, events, LIBUSB_HOTPLUG_NO_FLAGS,
                                         LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                         LIBUSB_HOTPLUG_MATCH_ANY, &Impl::Callback, this,
                                         &handle) != LIBUSB_SUCCESS) {
        Trace("device changes: hot-plug registration failed");
        libusb_exit(context);
        context = nullptr;
        onChange = nullptr;
        return false;
    }
    libusb_context* loop = context;
    // The thread captures the context, not Impl, and returns from event handling at least every
    // 250 ms to see a stop request.
    thread = std::jthread([loop](std::stop_token stop) {
        while (!stop.stop_requested()) {
            timeval timeout{0, 250 * 1000};
            libusb_handle_events_timeout_completed(loop, &timeout, nullptr);
        }
    });
    return true;
}

void TDeviceChangeListener::Stop() {
    impl_->poller.reset();
    if (!impl_->context) return;
    // Order matters here: the event thread uses the context, so it is stopped and joined before
    // libusb_exit frees the context.
    impl_->thread.request_stop();
    libusb_hotplug_deregister_callback(impl_->context, impl_->handle);  // wakes the event loop
    if (impl_->thread.joinable()) impl_->thread.join();
    libusb_exit(impl_->context);
    impl_->context = nullptr;
    impl_->onChange = nullptr;
}

}  // namespace slabkit
