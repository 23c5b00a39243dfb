// The loader transport reading what a loader sends back: statuses (CSW) that are
// short, long, late, of another command, of a vanished device, and flash info data in
// their place. Each bulk IN read takes a control byte (result, and whether the reply
// carries the tag of the command just sent, which a loader would echo), a length and
// that many bytes; each bulk OUT takes a control byte for its result. Every command
// of the transport runs once per input, the waits between tries skipped.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/loader/usb_lib.h"
#include "device/usb_bus.h"
#include "foundation/byte_order.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

namespace {

constexpr char kPath[] = "fuzz:1";

class NoSleep final : public Sleeper {
  public:
    bool Sleep(int, std::stop_token stop) override { return !stop.stop_requested(); }
};

UsbIoStatus StatusOf(uint8_t control) {
    switch (control & 3) {
        case 0:
            return UsbIoStatus::Ok;
        case 1:
            return UsbIoStatus::Timeout;
        case 2:
            return UsbIoStatus::NoDevice;
        default:
            return UsbIoStatus::Error;
    }
}

class FuzzedBus final : public UsbBus {
  public:
    explicit FuzzedBus(fuzz::FuzzInput& input) : input_(input) {}
    ~FuzzedBus() override { DropKeptConnections(); }

    std::vector<UsbBusDevice> Enumerate() override {
        UsbBusDevice device;
        device.hardwareId = "USB\\VID_2207&PID_290A&REV_0100";
        device.path = kPath;
        return {device};
    }
    std::unique_ptr<UsbConnection> Open(const std::string& path) override {
        if (path != kPath) return nullptr;
        return std::make_unique<Connection>(*this);
    }

  private:
    class Connection final : public UsbConnection {
      public:
        explicit Connection(FuzzedBus& bus) : bus_(bus) {}
        UsbIoResult BulkOut(const uint8_t* data, size_t size, int) override {
            FUZZ_CHECK(data != nullptr || size == 0);
            if (size == 31) bus_.lastTag_ = ReadLe32(data + 4);
            const UsbIoStatus status = StatusOf(bus_.input_.Byte());
            return {status, status == UsbIoStatus::Ok ? size : 0};
        }
        UsbIoResult BulkIn(uint8_t* data, size_t size, int) override {
            if (bus_.input_.Empty()) return {UsbIoStatus::Timeout, 0};
            const uint8_t control = bus_.input_.Byte();
            const UsbIoStatus status = StatusOf(control);
            if (status != UsbIoStatus::Ok) return {status, 0};
            std::string bytes = bus_.input_.Bytes(bus_.input_.Byte());
            if ((control & 4) && bytes.size() >= 8) {
                for (int i = 0; i < 4; ++i) bytes[4 + i] = char(bus_.lastTag_ >> (8 * i));
            }
            // A transfer never holds more than was asked for.
            const size_t n = std::min(bytes.size(), size);
            std::copy_n(bytes.data(), n, data);
            return {UsbIoStatus::Ok, n};
        }

      private:
        FuzzedBus& bus_;
    };

    fuzz::FuzzInput& input_;
    uint32_t lastTag_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    FuzzedBus bus(input);
    NoSleep sleeper;
    TUSBLib usb(bus, sleeper);
    const std::string path = usb.GetDevicePath();
    FUZZ_CHECK(path == kPath);

    usb.TestUnitReady(path);
    usb.ReadStorageSectors(path);
    std::vector<uint8_t> block(kBlockSize, 0xA5);
    usb.WriteSectors(path, 0x4000, uint32_t(block.size()), block.data(), kBlockSectors);
    usb.ResetDevice(path);
    usb.FormatDevice(path);
    return 0;
}
