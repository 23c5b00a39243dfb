#include "flash/loader/usb_lib.h"

#include <map>
#include <mutex>
#include <optional>

#include "flash/loader/loader_protocol.h"
#include "foundation/command_runner.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

// Every transfer has a bound, so a silent or vanished device never holds a thread.
constexpr int kCommandTimeoutMs = 5000;       // CBW and data on bulk OUT
constexpr int kReadyTimeoutMs = 1000;         // status of test unit ready
constexpr int kWriteStatusTimeoutMs = 3000;   // status of a write, per attempt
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

// One command and its status at a time per device.
std::mutex& DeviceMutex(const std::string& devicePath) {
    static std::mutex registryMutex;
    static std::map<std::string, std::mutex> mutexes;
    std::lock_guard lock(registryMutex);
    return mutexes[devicePath];
}

bool SendBytes(UsbConnection& connection, const uint8_t* data, size_t size) {
    return connection.BulkOut(data, size, kCommandTimeoutMs).status == UsbIoStatus::Ok;
}

bool SendCbw(UsbConnection& connection, const Cbw& cbw) {
    return SendBytes(connection, cbw.data(), cbw.size());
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
    std::lock_guard lock(DeviceMutex(devicePath));
    std::unique_ptr<UsbConnection> connection = Bus().Open(devicePath);
    if (!connection) return false;
    const uint32_t tag = DrawCbwTag();
    if (!SendCbw(*connection, BuildCbw(kOpTestUnitReady, tag))) return false;
    return ReadStatusFor(*connection, tag, kReadyTimeoutMs).has_value();
}

bool TUSBLib::WriteSectors(const std::string& devicePath, uint32_t lba, uint32_t byteCount,
                           const uint8_t* buffer, uint8_t sectorCount) {
    if (devicePath.empty()) return false;
    std::lock_guard lock(DeviceMutex(devicePath));
    std::unique_ptr<UsbConnection> connection = Bus().Open(devicePath);
    if (!connection) return false;
    const uint32_t tag = DrawCbwTag();
    const bool complete = SendCbw(*connection, BuildCbw(kOpWriteSectors, tag, lba, sectorCount)) &&
                          (byteCount == 0 || SendBytes(*connection, buffer, byteCount));
    if (!complete) {
        // The loader did not get the whole block, so no status can confirm it.
        Trace("loader: write at LBA " + std::to_string(lba) + " did not go out whole");
        return false;
    }
    for (int attempt = 0; attempt < kWriteStatusAttempts; ++attempt) {
        if (!connection) connection = Bus().Open(devicePath);
        if (connection) {
            UsbIoStatus status = UsbIoStatus::Ok;
            if (ReadStatusFor(*connection, tag, kWriteStatusTimeoutMs, &status)) return true;
            if (status == UsbIoStatus::NoDevice) connection.reset();
        }
        sleeper_.Sleep(kWriteRetryMs);
    }
    Trace("loader: no status for the write at LBA " + std::to_string(lba));
    return false;
}

void TUSBLib::ResetDevice(const std::string& devicePath) {
    if (devicePath.empty()) return;
    std::lock_guard lock(DeviceMutex(devicePath));
    std::unique_ptr<UsbConnection> connection = Bus().Open(devicePath);
    if (!connection) return;
    const uint32_t tag = DrawCbwTag();
    if (!SendCbw(*connection, BuildCbw(kOpResetDevice, tag))) return;
    ReadStatusFor(*connection, tag, kResetTimeoutMs);
}

void TUSBLib::FormatDevice(const std::string& devicePath) {
    if (devicePath.empty()) return;
    const uint32_t tag = DrawCbwTag();
    Cbw cbw = BuildCbw(kOpTestUnitReady, tag, 0, 0, kFormatSubCode);
    {
        std::lock_guard lock(DeviceMutex(devicePath));
        std::unique_ptr<UsbConnection> connection = Bus().Open(devicePath);
        if (!connection || !SendCbw(*connection, cbw)) return;
        // The loader answers the start as well, with the tag the polls use. Read it
        // now, or the first poll would take it for its own answer.
        ReadStatusFor(*connection, tag, kFormatStartTimeoutMs);
    }
    cbw[16] = 0;
    for (int poll = 0; poll < kFormatPolls; ++poll) {
        {
            // Each poll is a command of its own: other threads may talk in between.
            std::lock_guard lock(DeviceMutex(devicePath));
            std::unique_ptr<UsbConnection> connection = Bus().Open(devicePath);
            if (connection && SendCbw(*connection, cbw)) {
                const std::optional<Csw> csw = ReadStatusFor(*connection, tag, kPollTimeoutMs);
                if (csw && IsFormatDone(*csw)) return;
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
