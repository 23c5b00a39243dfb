// TUSBLib: the loader's bulk command transport (CBW out, data out, CSW in) addressed
// by a device path from GetDevicePath, and the step that brings a tablet from Android
// into its loader through adb.
//
// Every wait takes a stop token and no device is held across a wait: between the tries
// of a write that waits for its status, other threads' commands (the connection check)
// and a shutdown get through; a status another command read meanwhile is kept for the
// write (UsbBus::Lease strays). A device that went away (a transfer failed for want of
// a device and it cannot be opened again) ends the command at once: Disconnected; only
// a missing status is waited for.
//
// Thread rules: one TUSBLib may be used from several threads; commands to one device
// are serialised (one command and its status at a time per device path).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "device/loader/loader_protocol.h"
#include "device/loader/rk_chip.h"
#include "device/usb_bus.h"
#include "device/usb_device_info.h"
#include "foundation/sleeper.h"

namespace slabkit {

// A format's progress as the loader reports it while it erases: `current` of `total`
// blocks (the loader's own units). Raised on the thread that runs FormatDevice, with no
// device held.
using FormatProgressEvent = std::function<void(uint16_t total, uint16_t current)>;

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

    // Path of the tablet's loader (SelectDevicePath): only the served tablet in its
    // loader (2207:290a, not in mask ROM); empty when there is none. A tablet in Android
    // or in mask ROM, a phone, any other device: never.
    virtual std::string GetDevicePath();
    // True when the served tablet is on the bus in mask ROM (FindMaskRomTablet): its boot
    // ROM without a loader, which neither loader commands nor adb can reach.
    virtual bool MaskRomTabletPresent();
    // Path of the served tablet in mask ROM (FindMaskRomTablet); empty when there is none
    // or it cannot be opened (no access).
    virtual std::string GetMaskRomPath();
    // Sends one entry of a loader file to the boot ROM at `devicePath` as control
    // requests with wIndex `request` (0x471 or 0x472), framed by BootRomTransfers
    // (device/boot_rom_protocol.h). Passed when every transfer went through; Failed when
    // the boot ROM refused one (a stall) or one went out short; Disconnected when the
    // device went away; NoAnswer when it cannot be opened, a transfer timed out, or `stop`
    // came between two transfers. The boot ROM tells nothing of the CRC: whether the
    // entry ran shows only in what the tablet does next.
    virtual LoaderReply SendBootRomEntry(const std::string& devicePath, uint16_t request,
                                         const uint8_t* data, size_t size,
                                         std::stop_token stop = {});
    // True when a device that may be the tablet in Android is on the bus: a tablet vendor
    // id (IsTabletVendorId) that is not a loader or boot ROM, none such lacking access.
    // What the pre-flash check needs before it asks for the loader over adb.
    virtual bool AndroidTabletPresent();

    // True when the loader answered with a status carrying the command's tag.
    virtual bool TestUnitReady(const std::string& devicePath);
    // Writes `byteCount` bytes of `buffer` at `lba` (512-byte sectors) announcing
    // `sectorCount` sectors. Passed or Failed as the loader's status says; Disconnected
    // when the device went away; NoAnswer when the data could not be sent, no status came
    // (it is waited for 100 times, 3000 ms apart; a status that came is never waited for
    // again) or `stop` was requested while waiting.
    virtual LoaderReply WriteSectors(const std::string& devicePath, uint32_t lba,
                                     uint32_t byteCount, const uint8_t* buffer, uint8_t sectorCount,
                                     std::stop_token stop = {});
    // Reads `byteCount` bytes at `lba` into `buffer` (read sectors, 0x14: the data, then
    // the status). Passed only when all the data and a passed status came; Failed when
    // the loader refused (a failed status, with or without data); Disconnected, NoAnswer
    // as for a write. Nothing is waited for again: a caller reads once more if it wants.
    virtual LoaderReply ReadSectors(const std::string& devicePath, uint32_t lba, uint32_t byteCount,
                                    uint8_t* buffer, uint8_t sectorCount,
                                    std::stop_token stop = {});
    // The size of the loader's storage in sectors (read flash info); nothing when the
    // loader does not tell it (no answer, a failed status, an unknown command).
    virtual std::optional<uint32_t> ReadStorageSectors(const std::string& devicePath);
    // The loader's chip info (read chip info, 0x1B: 16 bytes, then the status); nothing
    // when the loader does not tell it (no answer, a failed status, an unknown command,
    // fewer than 16 bytes).
    virtual std::optional<std::array<uint8_t, 16>> ReadChipInfo(const std::string& devicePath);
    // The chip family of the loader at `devicePath`: named by its chip info when it
    // answers with one the table knows, else by the product id (vendor 2207) of the
    // enumerated device with that path; Unknown when neither names one.
    virtual RkChipFamily ReadLoaderChip(const std::string& devicePath);
    // The loader restarts the tablet. Passed or Failed as its status says.
    virtual LoaderReply ResetDevice(const std::string& devicePath);
    // Formats the loader's storage and polls (test unit ready, 100 ms apart) until the
    // erase is over: Passed. The loader only flags the format and starts the erase
    // later, answering idle meanwhile as it does once the erase is over; while it
    // erases it answers busy with its progress. So the format is done at the first idle
    // answer after a busy one, or, for a loader never seen busy (an erase too quick to
    // catch), after 30 idle answers in a row (3 s). Busy, it is polled for as long as
    // its progress moves, each change raised through `onProgress`: Failed when it has
    // not moved for 600 polls (a minute), or `stop` ended a wait after an answer;
    // NoAnswer when it never answered, or stopped answering (30 polls in a row without
    // a status); Disconnected when the device went away. docs/loader-protocol.md has
    // the reasons.
    virtual LoaderReply FormatDevice(const std::string& devicePath, std::stop_token stop = {},
                                     FormatProgressEvent onProgress = {});
    // Brings the tablet into its loader: when its loader does not answer, asks adb, with
    // "-s SERIAL" of the tablet (ChooseTabletSerial over "adb devices" and the USB list),
    // for "shell reboot bootloader" and, should the loader still not come, "reboot
    // bootloader". Sends nothing to adb (and traces why) when adb lists no device or
    // several of which not exactly one is known to be the tablet, or when the tablet is
    // in mask ROM.
    virtual void EnterLoaderMode(std::stop_token stop = {});

    // What went wrong in the last failed transfer on the calling thread ("bulk IN:
    // LIBUSB_ERROR_NO_DEVICE"), for the flash log; empty when nothing failed yet.
    static std::string LastTransferError();

  protected:
    // Starts adb with `params`, hidden and without waiting (EnterLoaderMode's requests).
    virtual void LaunchAdbHidden(const std::vector<std::string>& params);
    // What "adb devices" prints, waited for to its end (EnterLoaderMode's serial).
    virtual std::string ListAdbDevices(std::stop_token stop);
    UsbBus& Bus();

    Sleeper& sleeper_;
    UsbBus* bus_ = nullptr;  // null: the current bus
};

}  // namespace slabkit
