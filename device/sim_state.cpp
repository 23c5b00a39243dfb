/*
 * Reads and writes a simulator state folder's USB side. Each public call reads its files anew, so
 * changes made by another process show at once. ReadUsbSettings parses key=value lines into
 * UsbSettings, starting from the struct's defaults. SimBusDevices combines those settings with the
 * mode word into the ordered device list: extra devices, then the tablet shaped by its mode, then
 * an optional phone. WriteMode replaces the mode file through a rename.
 */
#include "device/sim_state.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/UGlobal.h"

namespace slabkit::sim {

namespace {

// A missing file reads as an empty string, which ReadMode counts as absent and ReadUsbSettings as
// all defaults.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Upper(std::string text) {
    // The unsigned char cast keeps toupper defined for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

TabletMode ReadMode(const std::string& folder) {
    const std::string word = Trim(ReadFile(folder + "/mode"));
    // Offline and unauthorised tablets are in Android on the bus; only adb tells them apart.
    if (word == "normal" || word == "offline" || word == "unauthorized") return TabletMode::Normal;
    if (word == "loader") return TabletMode::Loader;
    if (word == "noaccess") return TabletMode::NoAccess;
    if (word == "maskrom") return TabletMode::MaskRom;
    // Any other word, including an empty or missing file, counts as no tablet on the bus.
    return TabletMode::Absent;
}

void WriteMode(const std::string& folder, TabletMode mode) {
    const char* word = mode == TabletMode::Normal     ? "normal"
                       : mode == TabletMode::Loader   ? "loader"
                       : mode == TabletMode::NoAccess ? "noaccess"
                       : mode == TabletMode::MaskRom  ? "maskrom"
                                                      : "absent";
    // Replace the file whole, so a reader never sees it half written.
    const std::string path = folder + "/mode";
    const std::string temporary = path + ".new";
    {
        // The inner scope closes the stream, flushing the word, before the rename publishes it.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << word << "\n";
    }
    std::rename(temporary.c_str(), path.c_str());
}

UsbSettings ReadUsbSettings(const std::string& folder) {
    UsbSettings settings;
    std::istringstream lines(ReadFile(folder + "/usb"));
    std::string line;
    // Later lines override earlier ones for the same key, except device, which appends.
    while (std::getline(lines, line)) {
        line = Trim(line);
        const size_t equals = line.find('=');
        // Blank lines, lines starting with '#' and lines without '=' are skipped. The split is at
        // the first '=', so a value may itself contain '='.
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "normal")
            settings.normalIds = value;
        else if (key == "loader")
            settings.loaderIds = value;
        else if (key == "noaccess")
            settings.noAccessIds = value;
        else if (key == "rev")
            settings.revision = value;
        else if (key == "format_start_polls")
            settings.formatStartPolls = std::max(0, std::atoi(value.c_str()));
        else if (key == "format_polls")
            settings.formatPolls = std::max(0, std::atoi(value.c_str()));
        else if (key == "format_blocks")
            settings.formatBlocks = static_cast<uint16_t>(
                std::clamp<unsigned long>(std::strtoul(value.c_str(), nullptr, 0), 1, 0xFFFF));
        else if (key == "format_stall")
            settings.formatStall = std::max(0, std::atoi(value.c_str()));
        else if (key == "storage_sectors")
            settings.storageSectors = std::strtoull(value.c_str(), nullptr, 0);
        else if (key == "flash_info")
            settings.flashInfo = value != "0";
        else if (key == "latency_us")
            settings.latencyUs = uint32_t(std::strtoul(value.c_str(), nullptr, 0));
        else if (key == "unplug_at_write")
            settings.unplugAtWrite = std::max(0, std::atoi(value.c_str()));
        else if (key == "mute_at_write")
            settings.muteAtWrite = std::max(0, std::atoi(value.c_str()));
        else if (key == "corrupt_lba")
            settings.corruptLba = std::strtoll(value.c_str(), nullptr, 0);
        else if (key == "corrupt_times")
            settings.corruptTimes = std::max(0, std::atoi(value.c_str()));
        else if (key == "program_fail_lba")
            settings.programFailLba = std::strtoll(value.c_str(), nullptr, 0);
        else if (key == "program_fail_times")
            settings.programFailTimes = std::max(0, std::atoi(value.c_str()));
        else if (key == "chip_info")
            settings.chipInfo = uint32_t(std::strtoul(value.c_str(), nullptr, 0));
        else if (key == "fault") {
            // An unrecognised fault word silently means no fault.
            settings.fault = value == "silent"   ? LoaderFault::Silent
                             : value == "short"  ? LoaderFault::ShortStatus
                             : value == "badtag" ? LoaderFault::WrongTag
                                                 : LoaderFault::None;
        } else if (key == "device") {
            ExtraDevice device;
            // "USB\VID_1234&PID_5678 noaccess" gives that id with noAccess set; without a blank
            // the whole value is the id. Any trailing word except noaccess is ignored.
            const size_t blank = value.find_first_of(" \t");
            device.hardwareId = value.substr(0, blank);
            device.noAccess = blank != std::string::npos && Trim(value.substr(blank)) == "noaccess";
            settings.extraDevices.push_back(device);
        } else if (key == "bootrom_corrupt") {
            settings.bootRomCorrupt = uint16_t(std::strtoul(value.c_str(), nullptr, 0));
        } else if (key == "mtp") {
            settings.mtp = value == "1";
        } else if (key == "phone") {
            // "1234:5678 S1" gives ids 1234:5678 and serial S1; without a blank the serial is
            // empty.
            const size_t blank = value.find_first_of(" \t");
            settings.phoneIds = value.substr(0, blank);
            settings.phoneSerial = blank == std::string::npos ? "" : Trim(value.substr(blank));
        }
    }
    return settings;
}

std::string HardwareIdFromIds(const std::string& ids, const std::string& revision) {
    const size_t colon = ids.find(':');
    const std::string vid = ids.substr(0, colon);
    // Ids without a colon give an empty PID, e.g. "2207" becomes "USB\VID_2207&PID_&REV_" plus the
    // revision.
    const std::string pid = colon == std::string::npos ? "" : ids.substr(colon + 1);
    return "USB\\VID_" + Upper(vid) + "&PID_" + Upper(pid) + "&REV_" + Upper(revision);
}

namespace {

uint16_t Hex16(const std::string& text) {
    // Parsing stops at the first non-hex character, so "2207&PID_..." gives 0x2207; larger values
    // are cut to 16 bits.
    return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The hexadecimal number after `key` ("VID_") in a hardware id, any letter case.
uint16_t HardwareIdField(const std::string& hardwareId, const char* key) {
    const std::string upper = Upper(hardwareId);
    const size_t at = upper.find(key);
    // Only the first occurrence counts; a missing key gives 0.
    return at == std::string::npos ? 0 : Hex16(upper.substr(at + std::string(key).size()));
}

constexpr uint8_t kBulk = kUsbTransferBulk;
constexpr uint8_t kInterrupt = kUsbTransferInterrupt;

// MTP's interface (when `withMtp`), then adb's, as an Android device offers them.
std::vector<UsbInterfaceDescriptor> AndroidInterfaces(bool withMtp) {
    std::vector<UsbInterfaceDescriptor> interfaces;
    if (withMtp)
        interfaces.push_back(
            {0, 0xff, 0xff, 0x00, {{0x81, kBulk}, {0x01, kBulk}, {0x82, kInterrupt}}});
    // adb's interface number is the count before it: 1 after MTP, else 0. Its endpoints then shift
    // past MTP's to 0x83 and 0x02.
    const uint8_t number = static_cast<uint8_t>(interfaces.size());
    const uint8_t in = withMtp ? 0x83 : 0x81;
    const uint8_t out = withMtp ? 0x02 : 0x01;
    interfaces.push_back({number, 0xff, 0x42, 0x01, {{in, kBulk}, {out, kBulk}}});
    return interfaces;
}

SimUsbDevice DeviceOfIds(SimDeviceRole role, const std::string& ids, const std::string& revision) {
    SimUsbDevice device;
    device.role = role;
    device.hardwareId = HardwareIdFromIds(ids, revision);
    const size_t colon = ids.find(':');
    device.idVendor = Hex16(ids.substr(0, colon));
    device.idProduct = colon == std::string::npos ? 0 : Hex16(ids.substr(colon + 1));
    // The revision is read as hex, so "0100" becomes bcdDevice 0x0100.
    device.bcdDevice = Hex16(revision);
    return device;
}

}  // namespace

std::vector<SimUsbDevice> SimBusDevices(const std::string& folder) {
    const UsbSettings settings = ReadUsbSettings(folder);
    const TabletMode mode = ReadMode(folder);
    std::vector<SimUsbDevice> devices;
    for (const ExtraDevice& extra : settings.extraDevices) {
        SimUsbDevice device;
        device.hardwareId = extra.hardwareId;
        device.idVendor = HardwareIdField(extra.hardwareId, "VID_");
        device.idProduct = HardwareIdField(extra.hardwareId, "PID_");
        device.bcdDevice = HardwareIdField(extra.hardwareId, "REV_");
        device.interfaces = {{0, 0x03, 0x00, 0x00, {{0x81, kInterrupt}}}};
        device.noAccess = extra.noAccess;
        devices.push_back(std::move(device));
    }
    if (mode != TabletMode::Absent) {
        // Loader and mask ROM share the loader ids; only bcdUSB and the product text tell them
        // apart.
        const bool rom = mode == TabletMode::Loader || mode == TabletMode::MaskRom;
        const std::string& ids = rom                            ? settings.loaderIds
                                 : mode == TabletMode::NoAccess ? settings.noAccessIds
                                                                : settings.normalIds;
        SimUsbDevice tablet = DeviceOfIds(SimDeviceRole::Tablet, ids, settings.revision);
        tablet.noAccess = mode == TabletMode::NoAccess;
        if (rom) {
            tablet.bcdUSB = mode == TabletMode::Loader ? 0x0201 : 0x0200;
            tablet.product = mode == TabletMode::Loader ? "Simulated tablet loader"
                                                        : "Simulated tablet boot ROM";
            tablet.interfaces = {{0, 0xff, 0x06, 0x05, {{0x81, kBulk}, {0x02, kBulk}}}};
        } else {
            tablet.product = "Simulated tablet";
            // Only Android modes carry a serial, read from the folder's serial file; an absent
            // file leaves it empty.
            tablet.serial = Trim(ReadFile(folder + "/serial"));
            tablet.interfaces = AndroidInterfaces(settings.mtp);
        }
        devices.push_back(std::move(tablet));
    }
    if (!settings.phoneIds.empty()) {
        // The phone's revision is fixed, and it always offers MTP before adb.
        SimUsbDevice phone = DeviceOfIds(SimDeviceRole::Phone, settings.phoneIds, "0100");
        phone.product = "Simulated phone";
        phone.serial = settings.phoneSerial;
        phone.interfaces = AndroidInterfaces(true);
        devices.push_back(std::move(phone));
    }
    return devices;
}

std::string StoragePath(const std::string& folder) { return folder + "/storage.img"; }

std::string LoaderLogPath(const std::string& folder) { return folder + "/loader.log"; }

}  // namespace slabkit::sim
