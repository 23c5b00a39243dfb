#include "flash/loader/usb_lib.h"

#include <optional>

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

bool TUSBLib::WriteSectors(const std::string& devicePath, uint32_t lba, uint32_t byteCount,
                           const uint8_t* buffer, uint8_t sectorCount) {
    if (devicePath.empty()) return false;
    // The device stays leased until the write's status is read: a status read by
    // another thread's command would be lost to this one.
    UsbBus::Lease lease(Bus(), devicePath);
    const uint32_t tag = DrawCbwTag();
    UsbConnection* connection = SendCommand(lease, BuildCbw(kOpWriteSectors, tag, lba, sectorCount));
    const bool complete = connection != nullptr &&
                          (byteCount == 0 || SendBytes(*connection, buffer, byteCount));
    if (!complete) {
        // The loader did not get the whole block, so no status can confirm it.
        Trace("loader: write at LBA " + std::to_string(lba) + " did not go out whole");
        lease.Drop();
        return false;
    }
    for (int attempt = 0; attempt < kWriteStatusAttempts; ++attempt) {
        connection = lease.Connection();
        if (connection != nullptr) {
            UsbIoStatus status = UsbIoStatus::Ok;
            if (ReadStatusFor(*connection, tag, kWriteStatusTimeoutMs, &status)) return true;
            if (Gone(status)) lease.Drop();
        }
        sleeper_.Sleep(kWriteRetryMs);
    }
    Trace("loader: no status for the write at LBA " + std::to_string(lba));
    return false;
}

void TUSBLib::ResetDevice(const std::string& devicePath) {
    if (devicePath.empty()) return;
    UsbBus::Lease lease(Bus(), devicePath);
    const uint32_t tag = DrawCbwTag();
    UsbConnection* connection = SendCommand(lease, BuildCbw(kOpResetDevice, tag));
    if (connection != nullptr) ReadStatusFor(*connection, tag, kResetTimeoutMs);
    // The tablet restarts: this connection has no device any more.
    lease.Drop();
}

void TUSBLib::FormatDevice(const std::string& devicePath) {
    if (devicePath.empty()) return;
    const uint32_t tag = DrawCbwTag();
    Cbw cbw = BuildCbw(kOpTestUnitReady, tag, 0, 0, kFormatSubCode);
    {
        UsbBus::Lease lease(Bus(), devicePath);
        UsbConnection* connection = SendCommand(lease, cbw);
        if (connection == nullptr) return;
        // The loader answers the start as well, with the tag the polls use. Read it
        // now, or the first poll would take it for its own answer.
        UsbIoStatus status = UsbIoStatus::Ok;
        ReadStatusFor(*connection, tag, kFormatStartTimeoutMs, &status);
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
                if (csw && IsFormatDone(*csw)) return;
                if (Gone(status)) lease.Drop();
            }
        }
        sleeper_.Sleep(kFormatPollMs);
    }
    Trace("loader: the format did not report its end");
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
