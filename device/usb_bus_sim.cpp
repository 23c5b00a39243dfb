// The USB bus of a simulator state folder: the devices of SimBusDevices (the other
// devices of the `usb` file, the tablet unless absent, the phone), each with the path
// "sim:1-" + its position. Open() takes the interface ChooseLoaderInterface picks from
// the device's interfaces, as the libusb bus does; a device without one cannot be opened
// (the tablet in Android, the phone, the others). Behind the loader interface of the
// tablet in loader mode the SimLoader speaks; behind the boot ROM's (mask ROM) nothing
// answers bulk commands, and the SimBootRom takes control requests. Every control
// transfer is logged in the state folder's control.log, as the libusb stand-in logs it.
// Connections read the state folder's `usb` settings again at each test unit ready,
// which is how the host looks for the loader; every transfer also notices a change of
// the `mode` file (one stat), so a tablet unplugged in the middle of a job is gone at
// once. A per-command latency (`latency_us`) stands in for the wire.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "device/sim_boot_rom.h"
#include "device/sim_loader.h"
#include "device/sim_state.h"
#include "device/usb_bus.h"
#include "device/usb_descriptors.h"

namespace slabkit {

namespace {

using namespace slabkit::sim;

constexpr const char* kPathPrefix = "sim:1-";
constexpr size_t kCbwSize = 31;

constexpr size_t kCswSize = 13;
constexpr size_t kDataUnit = 0x4000;
constexpr const char* kGone = "no device (the simulated tablet left the bus)";

class SimConnection final : public UsbConnection {
  public:
    SimConnection(SimLoader& loader, UsbSettings settings, std::string folder)
        : loader_(loader),
          settings_(std::move(settings)),
          folder_(std::move(folder)),
          generation_(loader.Generation()) {
        ModeFileChanged();
    }

    UsbIoResult BulkOut(const uint8_t* data, size_t size, int) override {
        const bool command = size == kCbwSize && data[0] == 'U' && data[1] == 'S' &&
                             data[2] == 'B' && data[3] == 'C';
        if (command && data[15] == 0x00) {
            if (ReadMode(folder_) != TabletMode::Loader) loader_.PowerOff();
            settings_ = ReadUsbSettings(folder_);
        } else {
            NoticeUnplug();
        }
        if (loader_.Generation() != generation_) return {UsbIoStatus::NoDevice, 0, kGone};
        if (!command) Wire(size);
        loader_.Receive(data, size, settings_);
        return {UsbIoStatus::Ok, size};
    }

    // A missing status is a time-out at once: tests need no real waiting.
    UsbIoResult BulkIn(uint8_t* data, size_t size, int) override {
        NoticeUnplug();
        if (loader_.Generation() != generation_) return {UsbIoStatus::NoDevice, 0, kGone};
        std::vector<uint8_t> status;
        if (!loader_.NextStatus(status))
            return {UsbIoStatus::Timeout, 0, "time-out (no answer queued)"};
        const size_t count = std::min(size, status.size());
        if (count > kCswSize) Wire(count);
        std::copy(status.begin(), status.begin() + static_cast<long>(count), data);
        return {UsbIoStatus::Ok, count};
    }

    // The loader takes no control request with data (the boot ROM's ones included): it
    // stalls them, as the stand-in's does.
    UsbIoResult ControlOut(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                           const uint8_t* data, size_t size, int) override {
        LogControlTransfer(folder_, requestType, request, value, index, data, uint16_t(size));
        NoticeUnplug();
        if (loader_.Generation() != generation_) return {UsbIoStatus::NoDevice, 0, kGone};
        return {UsbIoStatus::Error, 0, "stall (the loader takes no control request)"};
    }

  private:
    // The mode file changed since last looked at (written in place or replaced).
    bool ModeFileChanged() {
        struct stat now {};
        if (stat((folder_ + "/mode").c_str(), &now) != 0) now = {};
        const bool changed = now.st_ino != mode_.st_ino || now.st_size != mode_.st_size ||
                             now.st_mtim.tv_sec != mode_.st_mtim.tv_sec ||
                             now.st_mtim.tv_nsec != mode_.st_mtim.tv_nsec;
        mode_ = now;
        return changed;
    }
    void NoticeUnplug() {
        if (ModeFileChanged() && !loader_.Leaving() && ReadMode(folder_) != TabletMode::Loader)
            loader_.PowerOff();
    }
    // The time `bytes` of data spend on the wire.
    void Wire(size_t bytes) const {
        if (settings_.latencyUs == 0) return;
        const size_t units = (bytes + kDataUnit - 1) / kDataUnit;
        std::this_thread::sleep_for(
            std::chrono::microseconds(uint64_t(settings_.latencyUs) * units));
    }

    SimLoader& loader_;
    UsbSettings settings_;
    const std::string folder_;
    const uint64_t generation_;
    struct stat mode_ {};
};

// The boot ROM: its bulk endpoints take what is sent and never answer; its control
// requests go to the SimBootRom. Once the tablet leaves mask ROM (its loader comes up,
// it is unplugged) the device is gone.
class BootRomConnection final : public UsbConnection {
  public:
    BootRomConnection(SimBootRom& rom, std::string folder)
        : rom_(rom), folder_(std::move(folder)) {}
    UsbIoResult BulkOut(const uint8_t*, size_t size, int) override {
        if (ReadMode(folder_) != TabletMode::MaskRom) return {UsbIoStatus::NoDevice, 0, kGone};
        return {UsbIoStatus::Ok, size};
    }
    UsbIoResult BulkIn(uint8_t*, size_t, int) override {
        if (ReadMode(folder_) != TabletMode::MaskRom) return {UsbIoStatus::NoDevice, 0, kGone};
        return {UsbIoStatus::Timeout, 0, "time-out (the boot ROM answers no bulk command)"};
    }
    UsbIoResult ControlOut(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                           const uint8_t* data, size_t size, int) override {
        LogControlTransfer(folder_, requestType, request, value, index, data, uint16_t(size));
        switch (rom_.ControlOut(requestType, request, value, index, data, size)) {
            case SimBootRom::Answer::Taken:
                return {UsbIoStatus::Ok, size};
            case SimBootRom::Answer::Stall:
                return {UsbIoStatus::Error, 0, "stall (the boot ROM refuses the request)"};
            case SimBootRom::Answer::NoDevice:
                break;
        }
        return {UsbIoStatus::NoDevice, 0, kGone};
    }

  private:
    SimBootRom& rom_;
    const std::string folder_;
};

class SimUsbBus final : public UsbBus {
  public:
    explicit SimUsbBus(std::string folder)
        : folder_(std::move(folder)), loader_(folder_), bootRom_(folder_) {}
    ~SimUsbBus() override { DropKeptConnections(); }

    std::vector<UsbBusDevice> Enumerate() override {
        if (ReadMode(folder_) != TabletMode::Loader) loader_.PowerOff();
        std::vector<UsbBusDevice> devices;
        for (const SimUsbDevice& device : SimBusDevices(folder_))
            devices.push_back(Entry(devices.size(), device));
        return devices;
    }

    std::unique_ptr<UsbConnection> Open(const std::string& path) override {
        const TabletMode mode = ReadMode(folder_);
        if (mode != TabletMode::Loader) loader_.PowerOff();
        const std::vector<SimUsbDevice> devices = SimBusDevices(folder_);
        for (size_t i = 0; i < devices.size(); ++i) {
            if (path != kPathPrefix + std::to_string(i + 1)) continue;
            const SimUsbDevice& device = devices[i];
            if (device.noAccess || !ChooseLoaderInterface(device.interfaces)) return nullptr;
            if (device.role != SimDeviceRole::Tablet) return nullptr;
            if (mode == TabletMode::MaskRom)
                return std::make_unique<BootRomConnection>(bootRom_, folder_);
            return std::make_unique<SimConnection>(loader_, ReadUsbSettings(folder_), folder_);
        }
        return nullptr;
    }

  private:
    static UsbBusDevice Entry(size_t index, const SimUsbDevice& sim) {
        UsbBusDevice device;
        const std::string port = std::to_string(index + 1);
        device.nodeId = static_cast<uint32_t>(0x100 + index + 1);
        device.hardwareId = sim.hardwareId;
        const size_t rev = sim.hardwareId.rfind('&');
        device.instanceId = sim.hardwareId.substr(0, rev) + "\\1-" + port;
        device.enumerator = "USB";
        device.description = sim.product;
        device.deviceClass = sim.deviceClass;
        device.path = kPathPrefix + port;
        device.needsDriver = sim.noAccess;
        device.bcdUSB = sim.bcdUSB;
        device.maskRom = IsMaskRomDescriptor(sim.idVendor, sim.idProduct, sim.bcdUSB);
        device.serial = sim.serial;
        return device;
    }

    const std::string folder_;
    SimLoader loader_;
    SimBootRom bootRom_;
};

}  // namespace

std::unique_ptr<UsbBus> MakeSimulatedUsbBus(const std::string& stateFolder) {
    return std::make_unique<SimUsbBus>(stateFolder);
}

}  // namespace slabkit
