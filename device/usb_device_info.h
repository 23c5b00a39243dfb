// USB device discovery: one TUSBDeviceInfoData per present USB device, read from the
// current USB bus (libusb, or the simulated tablet's bus), and which of them is the
// tablet:
//   - in its loader: vendor 2207, a product id of the served family's loader table
//     (2207:290a, device/loader/rk_chip.h), bcdUSB with its low bit set. The only
//     device loader commands ever go to (SelectDevicePath).
//   - in its boot ROM (mask ROM): the same ids, bcdUSB with the low bit clear. No loader
//     answers it and adb cannot reach it: it is named, never commanded
//     (FindMaskRomTablet).
//   - in Android: ids of the Android tablet table (IsAndroidTabletId in
//     device/usb_descriptors.h); its serial number is the one adb lists it under.
// Any device of a tablet vendor id (IsTabletVendorId) may still be a tablet the tables do
// not know; the connection monitor checks those too, but sends them no loader command.
//
// Thread rules: every call builds its own list from a fresh enumeration; call from
// any thread. Records belong to the list that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/usb_bus.h"

namespace slabkit {

struct TUSBDeviceInfoData {
    uint32_t DevInst = 0;      // stable node identity (bus and port)
    std::string HardwareId;    // "USB\VID_xxxx&PID_xxxx&REV_xxxx", trimmed
    std::string InstanceId;    // trimmed
    std::string VID;           // group 1 of "(?i)vid_([a-z\d]*)" in HardwareId, else empty
    std::string PID;           // group 1 of "(?i)pid_([a-z\d]*)" in HardwareId, else empty
    std::string Enumerator;    // "USB"
    std::string Description;   // product text when readable, else empty
    uint32_t DevType = 0;      // device class, 0 when unknown
    std::string DevicePath;    // names the device for the loader transport; may be empty
    bool NeedsDriver = false;  // present but not openable for want of access
    uint16_t BcdUsb = 0;       // bcdUSB of the device descriptor
    bool MaskRom = false;      // a Rockchip boot ROM without a loader (UsbBusDevice::maskRom)
    std::string SerialNumber;  // the USB serial number string; empty when unknown
};

using TUSBDeviceList = std::vector<TUSBDeviceInfoData>;

// Thin wrapper over the bus: fills a caller's list with one record per present device
// (VID and PID still empty). The bus must outlive the wrapper.
class TGetDeviceWrapper {
  public:
    explicit TGetDeviceWrapper(UsbBus& bus = CurrentUsbBus()) : bus_(bus) {}
    // Appends the present devices to `list`; nothing when the bus cannot be read.
    void Enumerate(TUSBDeviceList& list);

  private:
    UsbBus& bus_;
};

// VID and PID of a hardware id text, by the two patterns above.
std::string VidOfHardwareId(const std::string& hardwareId);
std::string PidOfHardwareId(const std::string& hardwareId);

// Fills `list` (appended to) with every present USB device, VID and PID set.
void EnumerateUsbDevices(TUSBDeviceList& list, UsbBus& bus = CurrentUsbBus());

// True for the served tablet in its loader: 2207 and a served loader id
// (IsServedLoaderId), not in mask ROM.
bool IsLoaderDevice(const TUSBDeviceInfoData& record);
// True for a device with the ids of an RK29xx tablet in Android (IsAndroidTabletId).
bool IsAndroidTablet(const TUSBDeviceInfoData& record);
// True for a device that is the tablet by its ids in any of its modes: loader, mask ROM
// of the served family, Android.
bool IsKnownTablet(const TUSBDeviceInfoData& record);

// The device path of the tablet's loader: the last device of `list` in loader mode
// (IsLoaderDevice) that has a non-blank path and does not need a driver; empty when there
// is none. A tablet in Android or in mask ROM, a phone, any other device: never.
std::string SelectDevicePath(const TUSBDeviceList& list);

// The served tablet in mask ROM mode (2207:290a, bcdUSB low bit clear); null when none.
// The pointer is into `list`.
const TUSBDeviceInfoData* FindMaskRomTablet(const TUSBDeviceList& list);

}  // namespace slabkit
