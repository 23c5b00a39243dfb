/*
 * Gives the connection monitor its real device access: the probe of one connection-check pass, the
 * list of USB devices present, and the property reads of a tablet in Android. Each call builds its
 * own TADBLib or TUSBLib, so nothing lasts between calls.
 */
#include "device/monitor/tablet_access.h"

#include "device/loader/usb_lib.h"
#include "device/usb_device_info.h"

namespace slabkit {

namespace {

// One pass of the connection check: adb first, then the loader on the device path.
class DeviceConnectionProbe final : public TConnectionProbe {
  public:
    // When a bus is given, adb's device lister enumerates that same bus, so adb serials are
    // matched against the devices the loader sees. The lambda keeps only the pointer, so the bus
    // must outlive the probe. Null leaves both adb and the loader on the current bus.
    DeviceConnectionProbe(AdbCommandRunner runner, UsbBus* bus, Sleeper& sleeper)
        : adb_(std::move(runner), bus ? UsbDeviceLister([bus] {
                   TUSBDeviceList list;
                   EnumerateUsbDevices(list, *bus);
                   return list;
               })
                                      : UsbDeviceLister()),
          usb_(bus ? std::make_unique<TUSBLib>(*bus, sleeper)
                   : std::make_unique<TUSBLib>(sleeper)) {}

    bool MaskRomTabletPresent() override { return usb_->MaskRomTabletPresent(); }
    bool IsDeviceConnected() override { return adb_.IsDeviceConnected(); }
    std::string GetDevicePath() override { return usb_->GetDevicePath(); }
    bool TestUnitReady(const std::string& devicePath) override {
        return usb_->TestUnitReady(devicePath);
    }

  private:
    TADBLib adb_;
    std::unique_ptr<TUSBLib> usb_;
};

}  // namespace

std::vector<TUsbPresence> PresentUsbDevices(UsbBus* bus) {
    TUSBDeviceList list;
    if (bus)
        EnumerateUsbDevices(list, *bus);
    else
        EnumerateUsbDevices(list);
    std::vector<TUsbPresence> present;
    present.reserve(list.size());
    // Gives one entry per enumerated record, in list order, keeping only the vendor id and whether
    // it needs a driver. A bus with no devices gives an empty vector.
    for (const TUSBDeviceInfoData& device : list)
        present.push_back({device.VID, device.NeedsDriver});
    return present;
}

std::unique_ptr<TConnectionProbe> MakeDeviceConnectionProbe(AdbCommandRunner runner, UsbBus* bus,
                                                            Sleeper& sleeper) {
    return std::make_unique<DeviceConnectionProbe>(std::move(runner), bus, sleeper);
}

TDeviceProperties ReadDeviceProperties(AdbCommandRunner runner) {
    TADBLib adb(std::move(runner));
    return ReadNormalModeProperties(adb);
}

}  // namespace slabkit
