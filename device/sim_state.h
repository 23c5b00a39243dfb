// Reading the USB side of a simulator state folder: the tablet's `mode` and the `usb`
// settings (ids per mode, other devices on the bus, loader behaviour), and the devices on
// the simulated bus as plain descriptor data (SimBusDevices). See docs/simulator.md for
// the file formats. Every call reads the files afresh, so a mode change made by the fake
// adb or the simulated loader shows at once.
//
// Plain code over files; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/usb_descriptors.h"

namespace slabkit::sim {

// MaskRom: the tablet's boot ROM without a loader (mode word `maskrom`): on the bus with
// the loader's ids but the boot ROM's bcdUSB; nothing answers bulk commands.
enum class TabletMode { Absent, Normal, Loader, NoAccess, MaskRom };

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
    // `mtp=1`: the tablet in Android offers an MTP interface (ff/ff/00 with bulk
    // endpoints) before adb's, as many tablets do.
    bool mtp = false;
    // `phone=VVVV:PPPP SERIAL`: a phone on the bus after the tablet, which the fake adb
    // lists (first) under SERIAL. Empty ids: no phone.
    std::string phoneIds;
    std::string phoneSerial;
    // `bootrom_corrupt=0x471` (or 0x472): the boot ROM receives that entry with one byte
    // changed, so its CRC does not match (device/sim_boot_rom.h). 0: never.
    uint16_t bootRomCorrupt = 0;
};

// Who a device of the simulated bus is.
enum class SimDeviceRole { Other, Tablet, Phone };

// One device of the simulated bus as a libusb-level view sees it: the device
// descriptor's fields, its string descriptors and its interfaces. The in-process bus
// (device/usb_bus_sim.cpp) lists these and opens what ChooseLoaderInterface picks from
// `interfaces`; a program that shows the simulated bus through libusb describes the same.
struct SimUsbDevice {
    SimDeviceRole role = SimDeviceRole::Other;
    std::string hardwareId;  // as the bus names it; `device` entries keep their spelling
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint16_t bcdUSB = 0x0200;  // the tablet's loader 0x0201 (low bit set), all else 0x0200
    uint16_t bcdDevice = 0;    // `rev`, or the REV_ of a `device` entry
    uint8_t deviceClass = 0;
    std::string product;  // iProduct's text; empty: none
    std::string serial;   // iSerialNumber's text; empty: none
    // Interfaces of the one configuration, in order:
    //   tablet in loader or mask ROM  0: ff/06/05, bulk IN 0x81, bulk OUT 0x02
    //   tablet in Android (normal, offline, unauthorized, noaccess), and the phone
    //                                 [MTP ff/ff/00: bulk IN 0x81, bulk OUT 0x01,
    //                                  interrupt IN 0x82 (the tablet with mtp=1; the
    //                                  phone always)], then adb ff/42/01 with the next
    //                                 bulk IN and OUT (0x81 and 0x01 when alone)
    //   `device` entries              0: HID (class 3), interrupt IN 0x81
    std::vector<UsbInterfaceDescriptor> interfaces;
    bool noAccess = false;  // this user may not open it
};

// The devices on the simulated bus, in bus order: the `device` entries in file order,
// then the tablet (nothing when absent), then the phone. The device at index i has the
// path "sim:1-" + (i + 1).
std::vector<SimUsbDevice> SimBusDevices(const std::string& folder);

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
