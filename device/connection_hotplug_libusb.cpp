#include <libusb.h>

#include <atomic>
#include <thread>

#include "device/connection_hotplug.h"
#include "foundation/trace.h"

namespace slabkit {

struct TDeviceChangeListener::Impl {
    libusb_context* context = nullptr;
    libusb_hotplug_callback_handle handle = 0;
    std::function<void()> onChange;
    std::jthread thread;

    static int LIBUSB_CALL Callback(libusb_context*, libusb_device*, libusb_hotplug_event,
                                    void* data) {
        auto* self = static_cast<Impl*>(data);
        if (self->onChange) self->onChange();
        return 0;  // stay registered
    }
};

TDeviceChangeListener::TDeviceChangeListener() : impl_(std::make_unique<Impl>()) {}

TDeviceChangeListener::~TDeviceChangeListener() { Stop(); }

bool TDeviceChangeListener::Start(std::function<void()> onChange) {
    Stop();
    if (libusb_init(&impl_->context) != 0) {
        impl_->context = nullptr;
        return false;
    }
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        Trace("device changes: libusb offers no hot-plug events");
        libusb_exit(impl_->context);
        impl_->context = nullptr;
        return false;
    }
    impl_->onChange = std::move(onChange);
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    if (libusb_hotplug_register_callback(impl_->context, events, LIBUSB_HOTPLUG_NO_FLAGS,
                                         LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                         LIBUSB_HOTPLUG_MATCH_ANY, &Impl::Callback, impl_.get(),
                                         &impl_->handle) != LIBUSB_SUCCESS) {
        Trace("device changes: hot-plug registration failed");
        libusb_exit(impl_->context);
        impl_->context = nullptr;
        return false;
    }
    libusb_context* context = impl_->context;
    impl_->thread = std::jthread([context](std::stop_token stop) {
        while (!stop.stop_requested()) {
            timeval timeout{0, 250 * 1000};
            libusb_handle_events_timeout_completed(context, &timeout, nullptr);
        }
    });
    return true;
}

void TDeviceChangeListener::Stop() {
    if (!impl_->context) return;
    impl_->thread.request_stop();
    libusb_hotplug_deregister_callback(impl_->context, impl_->handle);  // wakes the event loop
    if (impl_->thread.joinable()) impl_->thread.join();
    libusb_exit(impl_->context);
    impl_->context = nullptr;
    impl_->onChange = nullptr;
}

}  // namespace slabkit
