// USB device discovery: one TUSBDeviceInfoData per present USB device, read from the
// current USB bus (libusb, or the simulated tablet's bus), and the choice of the
// device path through which the loader protocol is spoken.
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

// The device path of the tablet to talk to: the last tablet-vendor device with a
// non-empty path; empty when there is none or any tablet-vendor device needs a driver.
std::string SelectDevicePath(const TUSBDeviceList& list);

}  // namespace slabkit
