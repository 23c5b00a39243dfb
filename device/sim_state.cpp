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

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Upper(std::string text) {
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
    return TabletMode::Absent;
}

void WriteMode(const std::string& folder, TabletMode mode) {
    const char* word = mode == TabletMode::Normal     ? "normal"
                       : mode == TabletMode::Loader   ? "loader"
                       : mode == TabletMode::NoAccess ? "noaccess"
                                                      : "absent";
    // Replace the file whole, so a reader never sees it half written.
    const std::string path = folder + "/mode";
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << word << "\n";
    }
    std::rename(temporary.c_str(), path.c_str());
}

UsbSettings ReadUsbSettings(const std::string& folder) {
    UsbSettings settings;
    std::istringstream lines(ReadFile(folder + "/usb"));
    std::string line;
    while (std::getline(lines, line)) {
        line = Trim(line);
        const size_t equals = line.find('=');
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
            settings.fault = value == "silent"   ? LoaderFault::Silent
                             : value == "short"  ? LoaderFault::ShortStatus
                             : value == "badtag" ? LoaderFault::WrongTag
                                                 : LoaderFault::None;
        } else if (key == "device") {
            ExtraDevice device;
            const size_t blank = value.find_first_of(" \t");
            device.hardwareId = value.substr(0, blank);
            device.noAccess = blank != std::string::npos && Trim(value.substr(blank)) == "noaccess";
            settings.extraDevices.push_back(device);
        }
    }
    return settings;
}

std::string HardwareIdFromIds(const std::string& ids, const std::string& revision) {
    const size_t colon = ids.find(':');
    const std::string vid = ids.substr(0, colon);
    const std::string pid = colon == std::string::npos ? "" : ids.substr(colon + 1);
    return "USB\\VID_" + Upper(vid) + "&PID_" + Upper(pid) + "&REV_" + Upper(revision);
}

std::string StoragePath(const std::string& folder) { return folder + "/storage.img"; }

std::string LoaderLogPath(const std::string& folder) { return folder + "/loader.log"; }

}  // namespace slabkit::sim
