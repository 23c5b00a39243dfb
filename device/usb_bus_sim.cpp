// The USB bus of a simulator state folder. The other devices of the `usb` file come
// first, then the tablet (unless absent): in normal and noaccess mode with its Android
// ids, in loader mode with the loader's ids. A device path is "sim:1-" + its position.
// Only the tablet in loader mode can be opened; it speaks through SimLoader.
// Connections read the state folder again at each test unit ready, which is how the
// host looks for the loader; the other commands only notice what happened in this
// process (a reset), so a kept connection writes blocks without touching the folder.
#include <algorithm>
#include <string>

#include "device/sim_loader.h"
#include "device/sim_state.h"
#include "device/usb_bus.h"

namespace slabkit {

namespace {

using namespace slabkit::sim;

constexpr const char* kPathPrefix = "sim:1-";
constexpr size_t kCbwSize = 31;

class SimConnection final : public UsbConnection {
public:
    SimConnection(SimLoader& loader, UsbSettings settings, std::string folder)
        : loader_(loader), settings_(std::move(settings)), folder_(std::move(folder)),
          generation_(loader.Generation()) {}

    UsbIoResult BulkOut(const uint8_t* data, size_t size, int) override {
        if (size == kCbwSize && data[15] == 0x00) {
            if (ReadMode(folder_) != TabletMode::Loader) loader_.PowerOff();
            settings_ = ReadUsbSettings(folder_);
        }
        if (loader_.Generation() != generation_) return {UsbIoStatus::NoDevice, 0};
        loader_.Receive(data, size, settings_);
        return {UsbIoStatus::Ok, size};
    }

    // A missing status is a time-out at once: tests need no real waiting.
    UsbIoResult BulkIn(uint8_t* data, size_t size, int) override {
        if (loader_.Generation() != generation_) return {UsbIoStatus::NoDevice, 0};
        std::vector<uint8_t> status;
        if (!loader_.NextStatus(status)) return {UsbIoStatus::Timeout, 0};
        const size_t count = std::min(size, status.size());
        std::copy(status.begin(), status.begin() + static_cast<long>(count), data);
        return {UsbIoStatus::Ok, count};
    }

private:
    SimLoader& loader_;
    UsbSettings settings_;
    const std::string folder_;
    const uint64_t generation_;
};

class SimUsbBus final : public UsbBus {
public:
    explicit SimUsbBus(std::string folder) : folder_(std::move(folder)), loader_(folder_) {}
    ~SimUsbBus() override { DropKeptConnections(); }

    std::vector<UsbBusDevice> Enumerate() override {
        const UsbSettings settings = ReadUsbSettings(folder_);
        const TabletMode mode = ReadMode(folder_);
        if (mode != TabletMode::Loader) loader_.PowerOff();
        std::vector<UsbBusDevice> devices;
        for (const ExtraDevice& extra : settings.extraDevices) {
            devices.push_back(Entry(devices.size(), extra.hardwareId, extra.noAccess));
        }
        if (mode == TabletMode::Absent) return devices;
        const std::string& ids = mode == TabletMode::Loader     ? settings.loaderIds
                                 : mode == TabletMode::NoAccess ? settings.noAccessIds
                                                                : settings.normalIds;
        UsbBusDevice tablet = Entry(devices.size(), HardwareIdFromIds(ids, settings.revision),
                                    mode == TabletMode::NoAccess);
        tablet.description = mode == TabletMode::Loader ? "Simulated tablet loader" : "Simulated tablet";
        devices.push_back(tablet);
        return devices;
    }

    std::unique_ptr<UsbConnection> Open(const std::string& path) override {
        const UsbSettings settings = ReadUsbSettings(folder_);
        if (ReadMode(folder_) != TabletMode::Loader) {
            loader_.PowerOff();
            return nullptr;
        }
        // The tablet is the last device on the simulated bus.
        if (path != kPathPrefix + std::to_string(settings.extraDevices.size() + 1)) return nullptr;
        return std::make_unique<SimConnection>(loader_, settings, folder_);
    }

private:
    static UsbBusDevice Entry(size_t index, const std::string& hardwareId, bool noAccess) {
        UsbBusDevice device;
        const std::string port = std::to_string(index + 1);
        device.nodeId = static_cast<uint32_t>(0x100 + index + 1);
        device.hardwareId = hardwareId;
        const size_t rev = hardwareId.rfind('&');
        device.instanceId = hardwareId.substr(0, rev) + "\\1-" + port;
        device.enumerator = "USB";
        device.path = kPathPrefix + port;
        device.needsDriver = noAccess;
        return device;
    }

    const std::string folder_;
    SimLoader loader_;
};

}  // namespace

std::unique_ptr<UsbBus> MakeSimulatedUsbBus(const std::string& stateFolder) {
    return std::make_unique<SimUsbBus>(stateFolder);
}

}  // namespace slabkit
