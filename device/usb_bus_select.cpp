#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

#include "device/usb_bus.h"
#include "foundation/ascii_text.h"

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
    slot_.stray.clear();
}

void UsbBus::Lease::KeepStray(const uint8_t* data, size_t size) {
    slot_.stray.emplace_back(data, data + size);
    while (slot_.stray.size() > kMaxStray) slot_.stray.pop_front();
}

bool UsbBus::Lease::TakeStray(const std::function<bool(const std::vector<uint8_t>&)>& matches,
                              std::vector<uint8_t>& out) {
    for (auto it = slot_.stray.begin(); it != slot_.stray.end(); ++it) {
        if (!matches(*it)) continue;
        out = std::move(*it);
        slot_.stray.erase(it);
        return true;
    }
    return false;
}

UsbIoResult UsbConnection::ControlOut(uint8_t, uint8_t, uint16_t, uint16_t, const uint8_t*,
                                      std::size_t, int) {
    return {UsbIoStatus::Error, 0, "no control requests on this connection"};
}

std::vector<std::string> UsbBus::ListIds() {
    std::vector<std::string> ids;
    for (const UsbBusDevice& device : Enumerate()) {
        // "USB\VID_xxxx&PID_xxxx&REV_xxxx"
        const size_t vid = device.hardwareId.find("VID_");
        const size_t pid = device.hardwareId.find("PID_");
        std::string id = vid == std::string::npos ? "" : device.hardwareId.substr(vid + 4, 4);
        id += ":";
        if (pid != std::string::npos) id += device.hardwareId.substr(pid + 4, 4);
        ids.push_back(AsciiLower(id));
    }
    return ids;
}

UsbBus& CurrentUsbBus() {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<UsbBus>> simulated;
    static std::unique_ptr<UsbBus> libusb;

    // Asked for every command of a flash: the folder of the call before is kept with
    // its bus, so the common case costs a comparison rather than a map lookup.
    thread_local std::string lastFolder;
    thread_local UsbBus* lastBus = nullptr;
    const char* folder = std::getenv("SLABKIT_SIMULATOR");
    if (folder != nullptr && *folder != '\0') {
        if (lastBus != nullptr && lastFolder == folder) return *lastBus;
        std::lock_guard lock(mutex);
        // One bus per folder: the simulated loader keeps its state (a status not yet
        // read, a format under way) between commands, like a real device.
        std::unique_ptr<UsbBus>& bus = simulated[folder];
        if (!bus) bus = MakeSimulatedUsbBus(folder);
        lastFolder = folder;
        lastBus = bus.get();
        return *bus;
    }
    std::lock_guard lock(mutex);
    if (!libusb) libusb = MakeLibusbBus();
    return *libusb;
}

}  // namespace slabkit
