/*
 * Holds the window-free decisions of the connection monitor: classifying a USB device list,
 * stepping the connecting-page counter, and turning a build time in seconds into display text. The
 * program-wide DeviceConnected flag is stored here too.
 */
#include "device/connection_monitor.h"

#include <charconv>
#include <cstdio>

#include "device/connection_texts.h"
#include "foundation/UGlobal.h"

namespace slabkit {

std::atomic<bool> DeviceConnected{false};

TScanResult ScanForTablet(const std::vector<TUsbPresence>& devices) {
    TScanResult result;
    bool driverNeeded = false, seen = false;
    for (const TUsbPresence& device : devices) {
        if (!IsTabletVendorId(device.vendorId)) continue;
        seen = true;
        if (device.needsDriver) driverNeeded = true;
        result.lastVendorId = device.vendorId;
    }
    // Any tablet-vendor device needing a driver gives DriverNeeded, even when others are fine.
    // lastVendorId is that of the last tablet-vendor entry in list order.
    result.outcome = driverNeeded ? TScanOutcome::DriverNeeded
                     : seen       ? TScanOutcome::TabletSeen
                                  : TScanOutcome::NoTablet;
    return result;
}

std::optional<TSecondsCounter::Tick> TSecondsCounter::OnTick() {
    // After a Reset, ticks one to 45 return the elapsed text with the new value. The 46th tick
    // returns the timeout text, and later ticks return nothing.
    if (value_ < 45) {
        ++value_;
        return Tick{
            texts::kConnectingElapsedHead + std::to_string(value_) + texts::kConnectingElapsedTail,
            false};
    }
    if (value_ == 45) {
        value_ = 46;
        return Tick{texts::kConnectingTimeout, true};
    }
    return std::nullopt;
}

std::string FormatBuildDate(const std::string& utcSeconds) {
    const std::string text = Trim(utcSeconds);
    if (text.empty()) return texts::kUnknownDate;
    int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars must consume the whole trimmed text, so "12a" or "1.5" gives the unknown text. A
    // leading minus sign is accepted.
    if (error != std::errc() || end != text.data() + text.size()) return texts::kUnknownDate;
    // Outside the years 1 to 9999 no calendar date exists to show (and the system's
    // conversion would leave a zeroed, plainly wrong date).
    constexpr int64_t kFirstSecond = -62135596800;  // 0001-01-01 00:00:00
    constexpr int64_t kLastSecond = 253402300799;   // 9999-12-31 23:59:59
    if (seconds < kFirstSecond || seconds > kLastSecond) return texts::kUnknownDate;
    const std::tm tm = UnixTimeToDateTime(seconds);
    char buffer[64];
    if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0)
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday);
    else
        std::snprintf(buffer, sizeof buffer, "%d/%d/%d %d:%02d:%02d", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

}  // namespace slabkit
