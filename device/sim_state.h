// Reading the USB side of a simulator state folder: the tablet's `mode` and the `usb`
// settings (ids per mode, other devices on the bus, loader behaviour). See
// docs/simulator.md for the file formats. Every call reads the files afresh, so a
// mode change made by the fake adb or the simulated loader shows at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace slabkit::sim {

enum class TabletMode { Absent, Normal, Loader, NoAccess };

struct ExtraDevice {
    std::string hardwareId;  // as written in the file, any letter case
    bool noAccess = false;
};

// How the simulated loader misbehaves, for fault tests.
enum class LoaderFault { None, Silent, ShortStatus, WrongTag };

struct UsbSettings {
    std::string normalIds = "2207:0010";
    std::string loaderIds = "2207:290a";
    std::string noAccessIds = "2207:0010";
    std::string revision = "0100";
    std::vector<ExtraDevice> extraDevices;  // on the bus before the tablet, in file order
    // A format (test unit ready with sub-code 0xFD) is only flagged; the loader starts
    // the erase after this many more test-unit-ready polls, which answer idle.
    int formatStartPolls = 1;
    // Polls the erase answers busy (status 1, progress); 0: over before any poll sees it.
    int formatPolls = 3;
    uint16_t formatBlocks = 0x0400;  // the erase's total in its progress answers
    // The erase's progress stops after this many busy polls and it stays busy for
    // ever, as a loader stuck in its erase. 0: never.
    int formatStall = 0;
    LoaderFault fault = LoaderFault::None;
    uint64_t storageSectors = 0x1000000;  // the storage's size (8 GiB); writes past it fail
    bool flashInfo = true;                // the loader answers read flash info
    // Time the loader takes to move each 16 KiB of data (either way), in microseconds:
    // a stand-in for the wire, so benchmarks see a device's turnaround.
    uint32_t latencyUs = 0;
    // The tablet is pulled out during this write (1 = the first of this loader's life):
    // its data goes nowhere and the tablet leaves the bus (mode becomes absent). 0: never.
    int unplugAtWrite = 0;
    // This write is stored but never answered (a loader that hangs). 0: never.
    int muteAtWrite = 0;
    // Writes at this LBA land with their first byte inverted, the first `corruptTimes`
    // times (0: every time); as a loader with a failing block would.
    int64_t corruptLba = -1;
    int corruptTimes = 1;
    // Writes at this LBA are acknowledged (status 0, before they are programmed, as the
    // loader does) but never land: the storage keeps what it held. The first
    // `programFailTimes` times (0: every time); only reading back shows it.
    int64_t programFailLba = -1;
    int programFailTimes = 1;
    // The first four bytes of read chip info (0x1B), little-endian: the chip's name
    // ("X092" for RK29xx). 0: the loader does not know the command.
    uint32_t chipInfo = 0x32393058;
};

// The mode file's word ("offline" and "unauthorized" are Normal on the bus); a missing
// or unknown word counts as absent.
TabletMode ReadMode(const std::string& folder);
void WriteMode(const std::string& folder, TabletMode mode);
UsbSettings ReadUsbSettings(const std::string& folder);

// "2207:290a" -> "USB\VID_2207&PID_290A&REV_" + revision.
std::string HardwareIdFromIds(const std::string& ids, const std::string& revision);

std::string StoragePath(const std::string& folder);
// One line per command the simulated loader received (docs/simulator.md).
std::string LoaderLogPath(const std::string& folder);

}  // namespace slabkit::sim
