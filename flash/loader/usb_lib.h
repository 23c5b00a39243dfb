// TUSBLib: the loader's bulk command transport (CBW out, data out, CSW in) addressed
// by a device path from GetDevicePath, and the step that brings a tablet from Android
// into its loader through adb.
//
// Thread rules: one TUSBLib may be used from several threads; commands to one device
// are serialised (one command and its status at a time per device path).
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "device/usb_bus.h"
#include "device/usb_device_info.h"
#include "flash/loader/loader_protocol.h"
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
    // `sectorCount` sectors. Passed or Failed as the loader's status says; NoAnswer when
    // the data could not be sent or no status came (the status is waited for 100 times,
    // 3000 ms apart; a status that came is never waited for again).
    virtual LoaderReply WriteSectors(const std::string& devicePath, uint32_t lba, uint32_t byteCount,
                                     const uint8_t* buffer, uint8_t sectorCount);
    // The size of the loader's storage in sectors (read flash info); nothing when the
    // loader does not tell it (no answer, a failed status, an unknown command).
    virtual std::optional<uint32_t> ReadStorageSectors(const std::string& devicePath);
    // The loader restarts the tablet. Passed or Failed as its status says.
    virtual LoaderReply ResetDevice(const std::string& devicePath);
    // Formats the loader's storage and polls until the loader reports it done: Passed.
    // While it formats the loader answers the polls with status 1; Failed when it still
    // has not reported the end after 1001 polls (about 100 s); NoAnswer when it never
    // answered at all.
    virtual LoaderReply FormatDevice(const std::string& devicePath);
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
