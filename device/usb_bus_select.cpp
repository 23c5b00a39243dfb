#include <cstdlib>
#include <map>
#include <mutex>

#include "device/usb_bus.h"

namespace slabkit {

UsbBus::Slot& UsbBus::SlotOf(const std::string& path) {
    std::lock_guard lock(slotsMutex_);
    return slots_[path];  // map nodes stay where they are
}

void UsbBus::DropKeptConnections() {
    std::lock_guard lock(slotsMutex_);
    for (auto& [path, slot] : slots_) {
        std::lock_guard slotLock(slot.mutex);
        slot.kept.reset();
    }
}

UsbBus::Lease::Lease(UsbBus& bus, const std::string& path)
    : bus_(bus), path_(path), slot_(bus.SlotOf(path)) {
    lock_ = std::unique_lock(slot_.mutex);
}

UsbConnection* UsbBus::Lease::Connection() {
    if (!slot_.kept) slot_.kept = bus_.Open(path_);
    return slot_.kept.get();
}

void UsbBus::Lease::Drop() {
    slot_.kept.reset();
}

UsbBus& CurrentUsbBus() {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<UsbBus>> simulated;
    static std::unique_ptr<UsbBus> libusb;

    const char* folder = std::getenv("SLABKIT_SIMULATOR");
    std::lock_guard lock(mutex);
    if (folder != nullptr && *folder != '\0') {
        // One bus per folder: the simulated loader keeps its state (a status not yet
        // read, a format under way) between commands, like a real device.
        std::unique_ptr<UsbBus>& bus = simulated[folder];
        if (!bus) bus = MakeSimulatedUsbBus(folder);
        return *bus;
    }
    if (!libusb) libusb = MakeLibusbBus();
    return *libusb;
}

}  // namespace slabkit
