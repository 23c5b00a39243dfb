#include "flash/loader/usb_lib.h"

#include <algorithm>
#include <array>
#include <optional>

#include <cstdio>

#include "flash/loader/loader_protocol.h"
#include "foundation/command_runner.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

// Every transfer has a bound, so a silent or vanished device never holds a thread.
constexpr int kCommandTimeoutMs = 5000;       // CBW and data on bulk OUT
constexpr int kReadyTimeoutMs = 1000;         // status of test unit ready
constexpr int kWriteStatusTimeoutMs = 1000;   // status of a write, per attempt (then 3000 ms apart)
constexpr int kFormatStartTimeoutMs = 500;    // status of the format start
constexpr int kPollTimeoutMs = 1000;          // status of a format poll
constexpr int kResetTimeoutMs = 1000;         // status of the reset
constexpr int kInfoTimeoutMs = 1000;          // data and status of read flash info
// Statuses of earlier commands still waiting on bulk IN are dropped, up to this many.
constexpr int kMaxStaleStatuses = 4;

constexpr int kWriteStatusAttempts = 100;
constexpr int kWriteRetryMs = 3000;
constexpr int kFormatPolls = 1001;
constexpr int kFormatPollMs = 100;
constexpr int kFirstSearchTries = 5;
constexpr int kSecondSearchTries = 61;
constexpr int kSearchRetryMs = 500;
constexpr int kAfterRebootRequestMs = 200;

bool SendBytes(UsbConnection& connection, const uint8_t* data, size_t size) {
    return connection.BulkOut(data, size, kCommandTimeoutMs).status == UsbIoStatus::Ok;
}

bool Gone(UsbIoStatus status) {
    return status == UsbIoStatus::NoDevice || status == UsbIoStatus::Error;
}

// Sends a command on the lease's connection and returns the connection, or null. A
// kept connection whose device went away (re-plugged, restarted) is reopened once;
// the command that failed never reached a device.
UsbConnection* SendCommand(UsbBus::Lease& lease, const Cbw& cbw) {
    for (int round = 0; round < 2; ++round) {
        UsbConnection* connection = lease.Connection();
        if (connection == nullptr) return nullptr;
        const UsbIoResult result = connection->BulkOut(cbw.data(), cbw.size(), kCommandTimeoutMs);
        if (result.status == UsbIoStatus::Ok) return connection;
        lease.Drop();
        if (!Gone(result.status) || result.transferred != 0) return nullptr;
    }
    return nullptr;
}

// The status that answers the command tagged `tag`. A status with another tag was
// left behind by an earlier command and is dropped; a short one answers nothing.
std::optional<Csw> ReadStatusFor(UsbConnection& connection, uint32_t tag, int timeoutMs,
                                 UsbIoStatus* lastStatus = nullptr) {
    for (int i = 0; i <= kMaxStaleStatuses; ++i) {
        CswBytes bytes{};
        const UsbIoResult result = connection.BulkIn(bytes.data(), bytes.size(), timeoutMs);
        if (lastStatus != nullptr) *lastStatus = result.status;
        if (result.status != UsbIoStatus::Ok) return std::nullopt;
        if (result.transferred != kCswSize) {
            Trace("loader: short status of " + std::to_string(result.transferred) + " bytes");
            return std::nullopt;
        }
        const Csw csw = ParseCsw(bytes);
        if (csw.tag == tag) return csw;
        Trace("loader: dropped a status with tag " + std::to_string(csw.tag) + ", waiting for " +
              std::to_string(tag));
    }
    return std::nullopt;
}

// A 13-byte transfer that starts with "USBS" is a status, not command data.
bool IsStatusTransfer(const uint8_t* data, size_t size) {
    return size == kCswSize && data[0] == 'U' && data[1] == 'S' && data[2] == 'B' && data[3] == 'S';
}

std::string Hex32(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

TUSBLib::TUSBLib(Sleeper& sleeper) : sleeper_(sleeper) {}

TUSBLib::TUSBLib(UsbBus& bus, Sleeper& sleeper) : sleeper_(sleeper), bus_(&bus) {}

TUSBLib::~TUSBLib() = default;

UsbBus& TUSBLib::Bus() {
    return bus_ != nullptr ? *bus_ : CurrentUsbBus();
}

void TUSBLib::EnumerateUsbDevices(TUSBDeviceList& list) {
    slabkit::EnumerateUsbDevices(list, Bus());
}

std::string TUSBLib::GetDevicePath() {
    TUSBDeviceList list;
    EnumerateUsbDevices(list);
    return SelectDevicePath(list);
}

bool TUSBLib::TestUnitReady(const std::string& devicePath) {
    if (devicePath.empty()) return false;
    UsbBus::Lease lease(Bus(), devicePath);
    const uint32_t tag = DrawCbwTag();
    UsbConnection* connection = SendCommand(lease, BuildCbw(kOpTestUnitReady, tag));
    if (connection == nullptr) return false;
    UsbIoStatus status = UsbIoStatus::Ok;
    const bool answered = ReadStatusFor(*connection, tag, kReadyTimeoutMs, &status).has_value();
    if (Gone(status)) lease.Drop();
    return answered;
}

LoaderReply TUSBLib::WriteSectors(const std::string& devicePath, uint32_t lba, uint32_t byteCount,
                                  const uint8_t* buffer, uint8_t sectorCount) {
    if (devicePath.empty()) return LoaderReply::NoAnswer;
    // The device stays leased until the write's status is read: a status read by
    // another thread's command would be lost to this one.
    UsbBus::Lease lease(Bus(), devicePath);
    const uint32_t tag = DrawCbwTag();
    UsbConnection* connection = SendCommand(lease, BuildCbw(kOpWriteSectors, tag, lba, sectorCount));
    const bool complete = connection != nullptr &&
                          (byteCount == 0 || SendBytes(*connection, buffer, byteCount));
    if (!complete) {
        // The loader did not get the whole block, so no status can confirm it.
        Trace("loader: write at LBA " + Hex32(lba) + " did not go out whole");
        lease.Drop();
        return LoaderReply::NoAnswer;
    }
    // Only a missing status is waited for again; a status that came is the answer.
    for (int attempt = 0; attempt < kWriteStatusAttempts; ++attempt) {
        connection = lease.Connection();
        if (connection != nullptr) {
            UsbIoStatus status = UsbIoStatus::Ok;
            if (const std::optional<Csw> csw = ReadStatusFor(*connection, tag, kWriteStatusTimeoutMs, &status)) {
                if (csw->status == 0) return LoaderReply::Passed;
                Trace("loader: write at LBA " + Hex32(lba) + " answered status " + std::to_string(csw->status));
                return LoaderReply::Failed;
            }
            if (Gone(status)) lease.Drop();
        }
        sleeper_.Sleep(kWriteRetryMs);
    }
    Trace("loader: no status for the write at LBA " + Hex32(lba));
    return LoaderReply::NoAnswer;
}

std::optional<uint32_t> TUSBLib::ReadStorageSectors(const std::string& devicePath) {
    if (devicePath.empty()) return std::nullopt;
    UsbBus::Lease lease(Bus(), devicePath);
    const uint32_t tag = DrawCbwTag();
    UsbConnection* connection = SendCommand(lease, BuildCbw(kOpReadFlashInfo, tag));
    if (connection == nullptr) return std::nullopt;
    // The data comes first, then the status. A loader that does not know the command
    // answers with its status alone; statuses left behind by earlier commands are dropped.
    std::array<uint8_t, kSectorSize> data{};
    std::optional<uint32_t> sectors;
    for (int i = 0; i <= kMaxStaleStatuses && !sectors; ++i) {
        const UsbIoResult result = connection->BulkIn(data.data(), data.size(), kInfoTimeoutMs);
        if (result.status != UsbIoStatus::Ok) {
            if (Gone(result.status)) lease.Drop();
            Trace("loader: no answer to read flash info");
            return std::nullopt;
        }
        if (IsStatusTransfer(data.data(), result.transferred)) {
            CswBytes bytes{};
            std::copy_n(data.begin(), kCswSize, bytes.begin());
            const Csw csw = ParseCsw(bytes);
            if (csw.tag != tag) continue;  // an earlier command's
            Trace("loader: read flash info answered status " + std::to_string(csw.status) + " without data");
            return std::nullopt;
        }
        sectors = ParseFlashInfoSectors(data.data(), result.transferred);
        if (!sectors) {
            Trace("loader: flash info of " + std::to_string(result.transferred) + " bytes is too short");
            return std::nullopt;
        }
    }
    const std::optional<Csw> csw = ReadStatusFor(*connection, tag, kInfoTimeoutMs);
    if (!csw || csw->status != 0) {
        Trace("loader: read flash info not confirmed by its status");
        return std::nullopt;
    }
    return sectors;
}

LoaderReply TUSBLib::ResetDevice(const std::string& devicePath) {
    if (devicePath.empty()) return LoaderReply::NoAnswer;
    UsbBus::Lease lease(Bus(), devicePath);
    const uint32_t tag = DrawCbwTag();
    UsbConnection* connection = SendCommand(lease, BuildCbw(kOpResetDevice, tag));
    std::optional<Csw> csw;
    if (connection != nullptr) csw = ReadStatusFor(*connection, tag, kResetTimeoutMs);
    // The tablet restarts: this connection has no device any more.
    lease.Drop();
    if (!csw) return LoaderReply::NoAnswer;
    return csw->status == 0 ? LoaderReply::Passed : LoaderReply::Failed;
}

LoaderReply TUSBLib::FormatDevice(const std::string& devicePath) {
    if (devicePath.empty()) return LoaderReply::NoAnswer;
    const uint32_t tag = DrawCbwTag();
    Cbw cbw = BuildCbw(kOpTestUnitReady, tag, 0, 0, kFormatSubCode);
    bool answered = false;
    {
        UsbBus::Lease lease(Bus(), devicePath);
        UsbConnection* connection = SendCommand(lease, cbw);
        if (connection == nullptr) return LoaderReply::NoAnswer;
        // The loader answers the start as well, with the tag the polls use. Read it
        // now, or the first poll would take it for its own answer.
        UsbIoStatus status = UsbIoStatus::Ok;
        answered = ReadStatusFor(*connection, tag, kFormatStartTimeoutMs, &status).has_value();
        if (Gone(status)) lease.Drop();
    }
    cbw[16] = 0;
    for (int poll = 0; poll < kFormatPolls; ++poll) {
        {
            // Each poll is a command of its own: other threads may talk in between.
            UsbBus::Lease lease(Bus(), devicePath);
            if (UsbConnection* connection = SendCommand(lease, cbw)) {
                UsbIoStatus status = UsbIoStatus::Ok;
                const std::optional<Csw> csw = ReadStatusFor(*connection, tag, kPollTimeoutMs, &status);
                if (csw && IsFormatDone(*csw)) return LoaderReply::Passed;
                answered = answered || csw.has_value();
                if (Gone(status)) lease.Drop();
            }
        }
        sleeper_.Sleep(kFormatPollMs);
    }
    Trace("loader: the format did not report its end");
    return answered ? LoaderReply::Failed : LoaderReply::NoAnswer;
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
    LaunchAdbHidden({"shell", "reboot", "bootloader"});
    if (!sleeper_.Sleep(kAfterRebootRequestMs, stop)) return;
    for (int attempt = 0; attempt < kSecondSearchTries; ++attempt) {
        if (loaderAnswers()) return;
        if (!sleeper_.Sleep(kSearchRetryMs, stop)) return;
    }
    LaunchAdbHidden({"reboot", "bootloader"});
}

void TUSBLib::LaunchAdbHidden(const std::vector<std::string>& params) {
    std::string line = "loader: adb";
    for (const std::string& param : params) line += " " + param;
    Trace(line);
    LaunchProgramHidden(ResolveProgram("adb"), params);
}

}  // namespace slabkit
