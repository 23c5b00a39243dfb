// TUSBLib: the loader's bulk command transport (CBW out, data out, CSW in) addressed
// by a device path from GetDevicePath, and the step that brings a tablet from Android
// into its loader through adb.
//
// Thread rules: one TUSBLib may be used from several threads; commands to one device
// are serialised (one command and its status at a time per device path).
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "device/usb_bus.h"
#include "device/usb_device_info.h"
#include "foundation/sleeper.h"

namespace slabkit {

class TUSBLib {
public:
    // Talks to the current USB bus (libusb, or the simulator's when SLABKIT_SIMULATOR
    // is set), looked up at every call.
    explicit TUSBLib(Sleeper& sleeper = DefaultSleeper());
    // Talks to `bus`, which must outlive this object.
    TUSBLib(UsbBus& bus, Sleeper& sleeper);
    virtual ~TUSBLib();

    // Appends one record per present USB device, VID and PID set.
    void EnumerateUsbDevices(TUSBDeviceList& list);

    // Path of the tablet's loader interface: the last tablet-vendor device that has
    // one; empty when none, or when a tablet-vendor device lacks access.
    virtual std::string GetDevicePath();

    // True when the loader answered with a status carrying the command's tag.
    virtual bool TestUnitReady(const std::string& devicePath);
    // Writes `byteCount` bytes of `buffer` at `lba` (512-byte sectors) announcing
    // `sectorCount` sectors. False when the data could not be written or no status came.
    virtual bool WriteSectors(const std::string& devicePath, uint32_t lba, uint32_t byteCount,
                              const uint8_t* buffer, uint8_t sectorCount);
    // The loader restarts the tablet.
    virtual void ResetDevice(const std::string& devicePath);
    // Formats the loader's storage; returns when the loader reports it done or after
    // about 100 s of polling.
    virtual void FormatDevice(const std::string& devicePath);
    // Brings the tablet into its loader (asks adb when the loader does not answer).
    virtual void EnterLoaderMode(std::stop_token stop = {});

protected:
    // Starts adb with `params`, hidden and without waiting (EnterLoaderMode's requests).
    virtual void LaunchAdbHidden(const std::vector<std::string>& params);
    UsbBus& Bus();

    Sleeper& sleeper_;
    UsbBus* bus_ = nullptr;  // null: the current bus
};

}  // namespace slabkit
