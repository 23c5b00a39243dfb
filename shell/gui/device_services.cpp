#include "shell/gui/device_services.h"

#include "device/adb_lib.h"
#include "device/usb_device_info.h"
#include "flash/loader/usb_lib.h"

namespace slabkit {

namespace {
class TabletProbe : public TConnectionProbe {
public:
    bool IsDeviceConnected() override { return adb_.IsDeviceConnected(); }
    std::string GetDevicePath() override { return usb_.GetDevicePath(); }
    bool TestUnitReady(const std::string& path) override { return usb_.TestUnitReady(path); }

private:
    TADBLib adb_;
    TUSBLib usb_;
};
}  // namespace

TDeviceServices DefaultDeviceServices() {
    TDeviceServices services;
    services.enumerateUsb = [] {
        TUSBDeviceList list;
        EnumerateUsbDevices(list);
        std::vector<TUsbPresence> presence;
        for (const TUSBDeviceInfoData& device : list) presence.push_back({device.VID, device.NeedsDriver});
        return presence;
    };
    services.probeFactory = [] { return std::make_unique<TabletProbe>(); };
    services.readProperties = [] {
        TADBLib adb;
        return ReadNormalModeProperties(adb);
    };
    services.getDeviceSerial = [] { return TADBLib().GetDeviceSerial(); };
    return services;
}

}  // namespace slabkit
