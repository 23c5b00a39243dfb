// Device connection monitor, the parts that need no window: the decision after a
// device change, the seconds counter texts, the build-date text and the property
// reads after a normal-mode connection. The window (shell/gui) owns the timers and
// the state and calls these on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slabkit {

// Device state of the main window (FDeviceState).
enum TDeviceState {
    dsUnConnected = 0,
    dsConnecting = 1,
    dsConnectedNormal = 2,
    dsConnectedBootLoader = 3,
    // The tablet sits in its boot ROM (mask ROM): found, but nothing can be done with it.
    dsMaskRom = 4
};

// Program-wide flag: the last connection check found a tablet (any mode); cleared
// when a device change leaves no tablet. Written on the user-interface thread only.
extern std::atomic<bool> DeviceConnected;

// What the monitor needs to know of one USB device.
struct TUsbPresence {
    std::string vendorId;  // four hex digits
    bool needsDriver = false;
};

enum class TScanOutcome { NoTablet, TabletSeen, DriverNeeded };
struct TScanResult {
    TScanOutcome outcome = TScanOutcome::NoTablet;
    std::string lastVendorId;  // VID of the last tablet-vendor device (diagnostic label)
};
// Driver-needed beats tablet-seen; only tablet vendor ids count.
TScanResult ScanForTablet(const std::vector<TUsbPresence>& devices);

// Seconds since the last connection result, counted to 45, then the timeout text once.
class TSecondsCounter {
  public:
    struct Tick {
        std::string text;  // new text of the connecting page's StatusLabel2
        bool timedOut;     // the 45th second: a running pre-flash check is to stop
    };
    // One 1000 ms tick; nullopt once the counter is past 45 (nothing changes).
    std::optional<Tick> OnTick();
    void Reset() { value_ = 0; }
    // Stops counting as after the 45th second, so the page keeps the text it shows.
    void Finish() { value_ = 46; }
    int Value() const { return value_; }

  private:
    int value_ = 0;
};

// Text of lbl_BuildDate for ro.build.date.utc: "未知" when empty, not a number or
// outside the years 1 to 9999,
// else the date "yyyy/M/d" followed by " H:mm:ss" unless the time is exactly midnight
// (seconds after 1970-01-01 00:00, no time-zone shift).
std::string FormatBuildDate(const std::string& utcSeconds);

// The property rows of the normal-mode page.
struct TDeviceProperties {
    std::string model;
    std::string androidVersion;
    std::string romVersion;
    std::string cpuBoard;
    std::string bogoMips;
    std::string displayId;
    std::string buildDate;  // already formatted
    std::string kernel;
};

// Reads the rows in the fixed order through any adb query object with the methods
// of TADBLib; an empty ROM version takes the build display id.
template <class Adb>
TDeviceProperties ReadNormalModeProperties(Adb& adb) {
    TDeviceProperties p;
    p.model = adb.GetProductModel();
    p.androidVersion = adb.GetAndroidVersion();
    p.romVersion = adb.GetProductVersion();
    adb.GetCpuInfo(p.cpuBoard, p.bogoMips);
    p.displayId = adb.GetBuildDisplayId();
    p.buildDate = FormatBuildDate(adb.GetBuildDateUtc());
    p.kernel = adb.GetKernelVersion();
    if (p.romVersion.empty()) p.romVersion = p.displayId;
    return p;
}

}  // namespace slabkit
