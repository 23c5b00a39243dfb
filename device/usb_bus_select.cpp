#include <cstdlib>
#include <map>
#include <mutex>

#include "device/usb_bus.h"

namespace slabkit {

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
