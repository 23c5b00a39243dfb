#include "device/loader/usb_lib.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "device/adb_lib.h"
#include "device/boot_rom_protocol.h"
#include "device/loader/loader_protocol.h"
#include "foundation/UGlobal.h"
#include "foundation/byte_order.h"
#include "foundation/command_runner.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

// Every transfer has a bound, so a silent or vanished device never holds a thread.
constexpr int kCommandTimeoutMs = 5000;      // CBW and data on bulk OUT
constexpr int kReadyTimeoutMs = 1000;        // status of test unit ready
constexpr int kWriteStatusTimeoutMs = 1000;  // status of a write, per attempt (then 3000 ms apart)
constexpr int kFormatStartTimeoutMs = 500;   // status of the format start
constexpr int kPollTimeoutMs = 1000;         // status of a format poll
constexpr int kResetTimeoutMs = 1000;        // status of the reset
constexpr int kBootRomTimeoutMs = 5000;      // each control transfer to the boot ROM
constexpr int kInfoTimeoutMs = 1000;         // data and status of read flash / chip info
constexpr int kReadStatusTimeoutMs = 1000;   // status of a read, after its data
// Statuses of earlier commands still waiting on bulk IN are dropped, up to this many.
constexpr int kMaxStaleStatuses = 4;

constexpr int kWriteStatusAttempts = 100;
constexpr int kWriteRetryMs = 3000;
constexpr int kFormatPollMs = 100;
// A format never seen busy is over after this many idle answers in a row (3 s).
constexpr int kFormatIdlePolls = 30;
// A format whose progress has not moved for this many polls (a minute) is stuck.
constexpr int kFormatStallPolls = 600;
// A loader that leaves this many polls in a row without a status stopped answering.
constexpr int kFormatSilentPolls = 30;
constexpr int kFirstSearchTries = 5;
constexpr int kSecondSearchTries = 61;
constexpr int kSearchRetryMs = 500;
constexpr int kAfterRebootRequestMs = 200;

thread_local std::string lastTransferError;

void NoteError(const std::string& what) {
    lastTransferError = what;
    Trace("loader: " + what);
}

void NoteTransfer(const char* stage, const UsbIoResult& result) {
    NoteError(std::string(stage) + ": " +
              (result.error != nullptr ? result.error : "transfer failed"));
}

bool Gone(UsbIoStatus status) {
    return status == UsbIoStatus::NoDevice || status == UsbIoStatus::Error;
}

// After a transfer failed for want of a device: true when the device is really gone,
// that is it cannot be opened again (the lease then holds a fresh connection otherwise).
bool DeviceLeft(UsbBus::Lease& lease) {
    lease.Drop();
    return lease.Connection() == nullptr;
}

struct Sent {
    UsbConnection* connection = nullptr;  // the command went out on it
    bool gone = false;                    // it did not, for want of a device
};

// Sends a command on the lease's connection. A kept connection whose device went away
// (re-plugged, restarted) is reopened once; the command that failed never reached a
// device.
Sent SendCommand(UsbBus::Lease& lease, const Cbw& cbw) {
    for (int round = 0; round < 2; ++round) {
        UsbConnection* connection = lease.Connection();
        if (connection == nullptr) {
            NoteError("the device cannot be opened");
            return {nullptr, true};
        }
        const UsbIoResult result = connection->BulkOut(cbw.data(), cbw.size(), kCommandTimeoutMs);
        if (result.status == UsbIoStatus::Ok) return {connection, false};
        NoteTransfer("command", result);
        lease.Drop();
        if (!Gone(result.status) || result.transferred != 0) return {nullptr, Gone(result.status)};
    }
    return {nullptr, true};
}

uint32_t TagOf(const std::vector<uint8_t>& status) { return ReadLe32(&status[4]); }

// The status that answers the command tagged `tag`: one another command read and kept
// for it, or the next ones on the connection. A status with another tag belongs to
// another command and is kept for it; a short one answers nothing.
std::optional<Csw> ReadStatusFor(UsbBus::Lease& lease, UsbConnection& connection, uint32_t tag,
                                 int timeoutMs, UsbIoStatus* lastStatus = nullptr) {
    if (lastStatus != nullptr) *lastStatus = UsbIoStatus::Ok;
    std::vector<uint8_t> kept;
    if (lease.TakeStray(
            [tag](const std::vector<uint8_t>& t) {
                return IsCswTransfer(t.data(), t.size()) && TagOf(t) == tag;
            },
            kept)) {
        CswBytes bytes{};
        std::copy_n(kept.begin(), kCswSize, bytes.begin());
        return ParseCsw(bytes);
    }
    for (int i = 0; i <= kMaxStaleStatuses; ++i) {
        CswBytes bytes{};
        const UsbIoResult result = connection.BulkIn(bytes.data(), bytes.size(), timeoutMs);
        if (lastStatus != nullptr) *lastStatus = result.status;
        if (result.status != UsbIoStatus::Ok) {
            if (Gone(result.status)) NoteTransfer("status", result);
            return std::nullopt;
        }
        if (result.transferred != kCswSize) {
            Trace("loader: short status of " + std::to_string(result.transferred) + " bytes");
            return std::nullopt;
        }
        const Csw csw = ParseCsw(bytes);
        if (csw.tag == tag) return csw;
        Trace("loader: kept a status with tag " + std::to_string(csw.tag) +
              " for its command, waiting for " + std::to_string(tag));
        lease.KeepStray(bytes.data(), bytes.size());
    }
    return std::nullopt;
}

std::string Hex32(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// A command answered with a little data, then its status (read flash info, read chip
// info): the data when it came and a passed status confirmed it. A loader that does
// not know the command answers with its status alone; statuses left behind by earlier
// commands are kept for their commands.
std::optional<std::vector<uint8_t>> ReadInfo(UsbBus& bus, const std::string& devicePath,
                                             uint8_t opcode, const std::string& what) {
    if (devicePath.empty()) return std::nullopt;
    UsbBus::Lease lease(bus, devicePath);
    const uint32_t tag = DrawCbwTag();
    UsbConnection* connection = SendCommand(lease, BuildCbw(opcode, tag)).connection;
    if (connection == nullptr) return std::nullopt;
    std::array<uint8_t, kSectorSize> data{};
    std::optional<std::vector<uint8_t>> info;
    for (int i = 0; i <= kMaxStaleStatuses && !info; ++i) {
        const UsbIoResult result = connection->BulkIn(data.data(), data.size(), kInfoTimeoutMs);
        if (result.status != UsbIoStatus::Ok) {
            if (Gone(result.status)) lease.Drop();
            Trace("loader: no answer to " + what);
            return std::nullopt;
        }
        if (IsCswTransfer(data.data(), result.transferred)) {
            CswBytes bytes{};
            std::copy_n(data.begin(), kCswSize, bytes.begin());
            const Csw csw = ParseCsw(bytes);
            if (csw.tag != tag) {  // another command's
                lease.KeepStray(data.data(), kCswSize);
                continue;
            }
            Trace("loader: " + what + " answered status " + std::to_string(csw.status) +
                  " without data");
            return std::nullopt;
        }
        info.emplace(data.begin(), data.begin() + static_cast<long>(result.transferred));
    }
    if (!info) return std::nullopt;
    const std::optional<Csw> csw = ReadStatusFor(lease, *connection, tag, kInfoTimeoutMs);
    if (!csw || csw->status != 0) {
        Trace("loader: " + what + " not confirmed by its status");
        return std::nullopt;
    }
    return info;
}

}  // namespace

TUSBLib::TUSBLib(Sleeper& sleeper) : sleeper_(sleeper) {}

TUSBLib::TUSBLib(UsbBus& bus, Sleeper& sleeper) : sleeper_(sleeper), bus_(&bus) {}

TUSBLib::~TUSBLib() = default;

UsbBus& TUSBLib::Bus() { return bus_ != nullptr ? *bus_ : CurrentUsbBus(); }

void TUSBLib::EnumerateUsbDevices(TUSBDeviceList& list) {
    slabkit::EnumerateUsbDevices(list, Bus());
}

std::string TUSBLib::GetDevicePath() {
    TUSBDeviceList list;
    EnumerateUsbDevices(list);
    return SelectDevicePath(list);
}

bool TUSBLib::MaskRomTabletPresent() {
    TUSBDeviceList list;
    EnumerateUsbDevices(list);
    return FindMaskRomTablet(list) != nullptr;
}

std::string TUSBLib::GetMaskRomPath() {
    TUSBDeviceList list;
    EnumerateUsbDevices(list);
    const TUSBDeviceInfoData* tablet = FindMaskRomTablet(list);
    if (tablet == nullptr || tablet->NeedsDriver) return std::string();
    return tablet->DevicePath;
}

LoaderReply TUSBLib::SendBootRomEntry(const std::string& devicePath, uint16_t request,
                                      const uint8_t* data, size_t size, std::stop_token stop) {
    if (devicePath.empty()) return LoaderReply::NoAnswer;
    const std::vector<std::vector<uint8_t>> transfers = BootRomTransfers(data, size);
    UsbBus::Lease lease(Bus(), devicePath);
    bool reopened = false;
    for (size_t i = 0; i < transfers.size();) {
        if (stop.stop_requested()) {
            NoteError("stopped while sending boot ROM request " + Hex32(request));
            return LoaderReply::NoAnswer;
        }
        UsbConnection* connection = lease.Connection();
        if (connection == nullptr) {
            NoteError("the boot ROM cannot be opened for request " + Hex32(request));
            // Gone, when it was there a moment ago.
            return i == 0 && !reopened ? LoaderReply::NoAnswer : LoaderReply::Disconnected;
        }
        const std::vector<uint8_t>& transfer = transfers[i];
        const UsbIoResult result =
            connection->ControlOut(kBootRomRequestType, kBootRomRequest, 0, request,
                                   transfer.data(), transfer.size(), kBootRomTimeoutMs);
        if (result.status == UsbIoStatus::Ok) {
            ++i;
            continue;
        }
        // A connection kept from before may be to a device that has since left and come
        // back (a tablet plugged in again): the entry starts once more on a fresh one.
        if (i == 0 && !reopened && result.status == UsbIoStatus::NoDevice) {
            reopened = true;
            lease.Drop();
            continue;
        }
        NoteTransfer(("boot ROM request " + Hex32(request) + ", transfer " + std::to_string(i + 1) +
                      " of " + std::to_string(transfers.size()))
                         .c_str(),
                     result);
        lease.Drop();
        if (result.status == UsbIoStatus::NoDevice) return LoaderReply::Disconnected;
        return result.status == UsbIoStatus::Timeout ? LoaderReply::NoAnswer : LoaderReply::Failed;
    }
    return LoaderReply::Passed;
}

bool TUSBLib::AndroidTabletPresent() {
    TUSBDeviceList list;
    EnumerateUsbDevices(list);
    bool seen = false;
    for (const TUSBDeviceInfoData& record : list) {
        if (!IsTabletVendorId(record.VID)) continue;
        if (record.NeedsDriver) return false;
        if (IsLoaderDevice(record) || record.MaskRom) continue;
        seen = true;
    }
    return seen;
}

bool TUSBLib::TestUnitReady(const std::string& devicePath) {
    if (devicePath.empty()) return false;
    UsbBus::Lease lease(Bus(), devicePath);
    const uint32_t tag = DrawCbwTag();
    UsbConnection* connection = SendCommand(lease, BuildCbw(kOpTestUnitReady, tag)).connection;
    if (connection == nullptr) return false;
    UsbIoStatus status = UsbIoStatus::Ok;
    const bool answered =
        ReadStatusFor(lease, *connection, tag, kReadyTimeoutMs, &status).has_value();
    if (Gone(status)) lease.Drop();
    return answered;
}

LoaderReply TUSBLib::WriteSectors(const std::string& devicePath, uint32_t lba, uint32_t byteCount,
                                  const uint8_t* buffer, uint8_t sectorCount,
                                  std::stop_token stop) {
    if (devicePath.empty()) return LoaderReply::NoAnswer;
    const uint32_t tag = DrawCbwTag();
    for (int attempt = 0; attempt < kWriteStatusAttempts; ++attempt) {
        {
            // The device is leased for the command and each look for its status, never
            // across the wait between two looks.
            UsbBus::Lease lease(Bus(), devicePath);
            UsbConnection* connection = nullptr;
            if (attempt == 0) {
                const Sent sent =
                    SendCommand(lease, BuildCbw(kOpWriteSectors, tag, lba, sectorCount));
                if (sent.connection == nullptr)
                    return sent.gone ? LoaderReply::Disconnected : LoaderReply::NoAnswer;
                connection = sent.connection;
                if (byteCount > 0) {
                    const UsbIoResult data =
                        connection->BulkOut(buffer, byteCount, kCommandTimeoutMs);
                    if (data.status != UsbIoStatus::Ok) {
                        // The loader did not get the whole block, so no status can confirm it.
                        NoteTransfer("data", data);
                        Trace("loader: write at LBA " + Hex32(lba) + " did not go out whole");
                        if (Gone(data.status) && DeviceLeft(lease))
                            return LoaderReply::Disconnected;
                        lease.Drop();
                        return LoaderReply::NoAnswer;
                    }
                }
            } else {
                connection = lease.Connection();
                if (connection == nullptr) {
                    NoteError("the device cannot be opened while its write at LBA " + Hex32(lba) +
                              " waits");
                    return LoaderReply::Disconnected;
                }
            }
            UsbIoStatus status = UsbIoStatus::Ok;
            if (const std::optional<Csw> csw =
                    ReadStatusFor(lease, *connection, tag, kWriteStatusTimeoutMs, &status)) {
                if (csw->status == 0) return LoaderReply::Passed;
                NoteError("write at LBA " + Hex32(lba) + " answered status " +
                          std::to_string(csw->status));
                return LoaderReply::Failed;
            }
            if (Gone(status) && DeviceLeft(lease)) return LoaderReply::Disconnected;
        }
        // Only a missing status is waited for again; a status that came is the answer.
        if (!sleeper_.Sleep(kWriteRetryMs, stop)) {
            NoteError("stopped while the write at LBA " + Hex32(lba) + " waited for its status");
            return LoaderReply::NoAnswer;
        }
    }
    NoteError("no status for the write at LBA " + Hex32(lba));
    return LoaderReply::NoAnswer;
}

LoaderReply TUSBLib::ReadSectors(const std::string& devicePath, uint32_t lba, uint32_t byteCount,
                                 uint8_t* buffer, uint8_t sectorCount, std::stop_token stop) {
    if (devicePath.empty() || stop.stop_requested()) return LoaderReply::NoAnswer;
    UsbBus::Lease lease(Bus(), devicePath);
    const uint32_t tag = DrawCbwTag();
    const Sent sent = SendCommand(lease, BuildCbw(kOpReadSectors, tag, lba, sectorCount));
    if (sent.connection == nullptr)
        return sent.gone ? LoaderReply::Disconnected : LoaderReply::NoAnswer;
    UsbConnection& connection = *sent.connection;
    // The data comes first, then the status; a loader that refuses sends its status alone.
    uint32_t got = 0;
    for (int transfers = 0; got < byteCount; ++transfers) {
        if (transfers > int(byteCount / kSectorSize) + kMaxStaleStatuses) {
            NoteError("read at LBA " + Hex32(lba) + ": the data does not end");
            lease.Drop();
            return LoaderReply::NoAnswer;
        }
        const UsbIoResult data =
            connection.BulkIn(buffer + got, byteCount - got, kCommandTimeoutMs);
        if (data.status != UsbIoStatus::Ok) {
            NoteTransfer("read data", data);
            if (Gone(data.status) && DeviceLeft(lease)) return LoaderReply::Disconnected;
            lease.Drop();  // what is left of the data would be taken for the next answer
            return LoaderReply::NoAnswer;
        }
        if (got == 0 && IsCswTransfer(buffer, data.transferred)) {
            CswBytes bytes{};
            std::copy_n(buffer, kCswSize, bytes.begin());
            const Csw csw = ParseCsw(bytes);
            if (csw.tag != tag) {
                lease.KeepStray(buffer, kCswSize);
                continue;
            }
            NoteError("read at LBA " + Hex32(lba) + " answered status " +
                      std::to_string(csw.status) + " without data");
            return LoaderReply::Failed;
        }
        got += uint32_t(data.transferred);
    }
    UsbIoStatus status = UsbIoStatus::Ok;
    const std::optional<Csw> csw =
        ReadStatusFor(lease, connection, tag, kReadStatusTimeoutMs, &status);
    if (!csw) {
        if (Gone(status) && DeviceLeft(lease)) return LoaderReply::Disconnected;
        NoteError("no status for the read at LBA " + Hex32(lba));
        return LoaderReply::NoAnswer;
    }
    if (csw->status != 0) {
        NoteError("read at LBA " + Hex32(lba) + " answered status " + std::to_string(csw->status));
        return LoaderReply::Failed;
    }
    return LoaderReply::Passed;
}

std::optional<uint32_t> TUSBLib::ReadStorageSectors(const std::string& devicePath) {
    const std::optional<std::vector<uint8_t>> info =
        ReadInfo(Bus(), devicePath, kOpReadFlashInfo, "read flash info");
    if (!info) return std::nullopt;
    const std::optional<uint32_t> sectors = ParseFlashInfoSectors(info->data(), info->size());
    if (!sectors) {
        Trace("loader: flash info of " + std::to_string(info->size()) + " bytes is too short");
    }
    return sectors;
}

std::optional<std::array<uint8_t, 16>> TUSBLib::ReadChipInfo(const std::string& devicePath) {
    const std::optional<std::vector<uint8_t>> info =
        ReadInfo(Bus(), devicePath, kOpReadChipInfo, "read chip info");
    if (!info) return std::nullopt;
    if (info->size() < kChipInfoSize) {
        Trace("loader: chip info of " + std::to_string(info->size()) + " bytes is too short");
        return std::nullopt;
    }
    ChipInfo chip{};
    std::copy_n(info->begin(), kChipInfoSize, chip.begin());
    return chip;
}

RkChipFamily TUSBLib::ReadLoaderChip(const std::string& devicePath) {
    if (devicePath.empty()) return RkChipFamily::Unknown;
    if (const std::optional<ChipInfo> info = ReadChipInfo(devicePath)) {
        const RkChipFamily family = ChipFamilyOfChipInfo(info->data());
        if (family != RkChipFamily::Unknown) return family;
        Trace("loader: chip info " + Hex32(ReadLe32(info->data())) + " names no chip family");
    }
    TUSBDeviceList list;
    EnumerateUsbDevices(list);
    for (const TUSBDeviceInfoData& device : list) {
        if (device.DevicePath != devicePath) continue;
        unsigned vendor = 0;
        unsigned product = 0;
        if (std::sscanf(device.VID.c_str(), "%x", &vendor) != 1 ||
            std::sscanf(device.PID.c_str(), "%x", &product) != 1 || vendor != kRockchipVendorId ||
            product > 0xFFFF) {
            return RkChipFamily::Unknown;
        }
        return ChipFamilyOfLoaderPid(static_cast<uint16_t>(product));
    }
    return RkChipFamily::Unknown;
}

LoaderReply TUSBLib::ResetDevice(const std::string& devicePath) {
    if (devicePath.empty()) return LoaderReply::NoAnswer;
    UsbBus::Lease lease(Bus(), devicePath);
    const uint32_t tag = DrawCbwTag();
    UsbConnection* connection = SendCommand(lease, BuildCbw(kOpResetDevice, tag)).connection;
    std::optional<Csw> csw;
    if (connection != nullptr) csw = ReadStatusFor(lease, *connection, tag, kResetTimeoutMs);
    // The tablet restarts: this connection has no device any more.
    lease.Drop();
    if (!csw) return LoaderReply::NoAnswer;
    return csw->status == 0 ? LoaderReply::Passed : LoaderReply::Failed;
}

LoaderReply TUSBLib::FormatDevice(const std::string& devicePath, std::stop_token stop,
                                  FormatProgressEvent onProgress) {
    if (devicePath.empty()) return LoaderReply::NoAnswer;
    const uint32_t tag = DrawCbwTag();
    Cbw cbw = BuildCbw(kOpTestUnitReady, tag, 0, 0, kFormatSubCode);
    bool answered = false;
    {
        UsbBus::Lease lease(Bus(), devicePath);
        const Sent sent = SendCommand(lease, cbw);
        if (sent.connection == nullptr)
            return sent.gone ? LoaderReply::Disconnected : LoaderReply::NoAnswer;
        // The loader answers the request as well (status 1, the erase's total, block
        // 0), with the tag the polls use. Read it now, or the first poll would take it
        // for its own answer; it says nothing of the erase, which has not started.
        UsbIoStatus status = UsbIoStatus::Ok;
        answered =
            ReadStatusFor(lease, *sent.connection, tag, kFormatStartTimeoutMs, &status).has_value();
        if (Gone(status) && DeviceLeft(lease)) return LoaderReply::Disconnected;
    }
    cbw[16] = 0;
    bool seenBusy = false;
    std::optional<FormatProgress> progress;  // the last one the loader reported
    int idleRun = 0;                         // idle answers in a row
    int silentRun = 0;                       // polls in a row without a status
    int sinceMove = 0;  // polls since the progress last moved (or since the start)
    for (;;) {
        std::optional<Csw> csw;
        {
            // Each poll is a command of its own: other threads may talk in between.
            UsbBus::Lease lease(Bus(), devicePath);
            const Sent sent = SendCommand(lease, cbw);
            if (sent.connection == nullptr && sent.gone) return LoaderReply::Disconnected;
            if (sent.connection != nullptr) {
                UsbIoStatus status = UsbIoStatus::Ok;
                csw = ReadStatusFor(lease, *sent.connection, tag, kPollTimeoutMs, &status);
                if (Gone(status) && DeviceLeft(lease)) return LoaderReply::Disconnected;
            }
        }
        ++sinceMove;
        silentRun = csw ? 0 : silentRun + 1;
        answered = answered || csw.has_value();
        const std::optional<FormatProgress> busy =
            csw ? FormatProgressOf(*csw) : std::optional<FormatProgress>();
        const bool idle = csw && IsIdleAnswer(*csw);
        idleRun = idle ? idleRun + 1 : 0;
        if (idle && seenBusy) return LoaderReply::Passed;
        if (idleRun >= kFormatIdlePolls) {
            Trace("loader: the format was never seen under way; taken as done after " +
                  std::to_string(idleRun) + " idle answers");
            return LoaderReply::Passed;
        }
        if (busy) {
            seenBusy = true;
            if (busy != progress) {
                progress = busy;
                sinceMove = 0;
                if (onProgress) onProgress(busy->total, busy->current);
            }
        }
        if (silentRun >= kFormatSilentPolls) {
            NoteError("the loader stopped answering during the format");
            return LoaderReply::NoAnswer;
        }
        if (sinceMove >= kFormatStallPolls) {
            NoteError(progress
                          ? "the format stopped at block " + std::to_string(progress->current) +
                                " of " + std::to_string(progress->total)
                          : std::string("the format did not get under way"));
            return answered ? LoaderReply::Failed : LoaderReply::NoAnswer;
        }
        if (!sleeper_.Sleep(kFormatPollMs, stop)) {
            NoteError("stopped while the format was under way");
            return answered ? LoaderReply::Failed : LoaderReply::NoAnswer;
        }
    }
}

void TUSBLib::EnterLoaderMode(std::stop_token stop) {
    auto loaderAnswers = [this] {
        const std::string path = GetDevicePath();
        return !path.empty() && TestUnitReady(path);
    };
    for (int attempt = 1; attempt <= kFirstSearchTries; ++attempt) {
        if (loaderAnswers()) return;
        if (!sleeper_.Sleep(kSearchRetryMs, stop)) return;
    }
    TUSBDeviceList list;
    EnumerateUsbDevices(list);
    if (FindMaskRomTablet(list) != nullptr) {
        Trace("loader: the tablet is in mask ROM mode; adb cannot reach it, nothing sent");
        return;
    }
    // The serial is chosen once: after the first request the tablet may have left adb's
    // list, and the device left in it then would pass for the tablet.
    const FTabletSerial tablet = ChooseTabletSerial(ListAdbDevices(stop), list);
    if (tablet.serial.empty()) {
        Trace("loader: no reboot into the loader requested: " + tablet.why);
        return;
    }
    LaunchAdbHidden({"-s", tablet.serial, "shell", "reboot", "bootloader"});
    if (!sleeper_.Sleep(kAfterRebootRequestMs, stop)) return;
    for (int attempt = 0; attempt < kSecondSearchTries; ++attempt) {
        if (loaderAnswers()) return;
        if (!sleeper_.Sleep(kSearchRetryMs, stop)) return;
    }
    LaunchAdbHidden({"-s", tablet.serial, "reboot", "bootloader"});
}

std::string TUSBLib::LastTransferError() { return lastTransferError; }

std::string TUSBLib::ListAdbDevices(std::stop_token stop) {
    return RunCommand(Command{"adb", "devices"}, true, stop);
}

void TUSBLib::LaunchAdbHidden(const std::vector<std::string>& params) {
    std::string line = "loader: adb";
    for (const std::string& param : params) line += " " + param;
    Trace(line);
    LaunchProgramHidden(ResolveProgram("adb"), params);
}

}  // namespace slabkit
