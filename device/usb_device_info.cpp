/*
 * Turns the bus's device list into TUSBDeviceInfoData records and classifies them.
 * EnumerateUsbDevices has TGetDeviceWrapper append trimmed records, then derives VID and PID text
 * from each new record's hardware id. The predicates parse that text back to numbers and ask the
 * id tables of usb_descriptors, so a record whose VID or PID is not four hex digits matches none
 * of them. SelectDevicePath and FindMaskRomTablet scan a filled list with those predicates.
 */
#include "device/usb_device_info.h"

#include <cstdlib>
#include <optional>

#include "device/regex_match.h"
#include "device/usb_descriptors.h"
#include "foundation/UGlobal.h"

namespace slabkit {

void TGetDeviceWrapper::Enumerate(TUSBDeviceList& list) {
    for (const UsbBusDevice& device : bus_.Enumerate()) {
        TUSBDeviceInfoData record;
        record.DevInst = device.nodeId;
        record.HardwareId = Trim(device.hardwareId);
        record.InstanceId = Trim(device.instanceId);
        record.Enumerator = Trim(device.enumerator);
        record.Description = Trim(device.description);
        record.DevType = device.deviceClass;
        record.DevicePath = device.path;
        record.NeedsDriver = device.needsDriver;
        record.BcdUsb = device.bcdUSB;
        record.MaskRom = device.maskRom;
        record.SerialNumber = Trim(device.serial);
        list.push_back(std::move(record));
    }
}

std::string VidOfHardwareId(const std::string& hardwareId) {
    std::string vid;
    // The match ignores case and stops at the first character that is not a letter or digit:
    // "USB\VID_2207&PID_290A&REV_0100" gives "2207". No match leaves the text empty.
    MatchFirstGroup("(?i)vid_([a-z\\d]*)", hardwareId, vid);
    return vid;
}

std::string PidOfHardwareId(const std::string& hardwareId) {
    std::string pid;
    MatchFirstGroup("(?i)pid_([a-z\\d]*)", hardwareId, pid);
    return pid;
}

void EnumerateUsbDevices(TUSBDeviceList& list, UsbBus& bus) {
    // Only records from index first on were appended by this call, so VID and PID are set for
    // those alone and earlier records keep theirs.
    const size_t first = list.size();
    TGetDeviceWrapper(bus).Enumerate(list);
    for (size_t i = first; i < list.size(); ++i) {
        list[i].VID = VidOfHardwareId(list[i].HardwareId);
        list[i].PID = PidOfHardwareId(list[i].HardwareId);
    }
}

namespace {

// A four-digit hexadecimal id; nothing for any other text.
std::optional<uint16_t> HexId(const std::string& text) {
    // Exactly four characters must all be consumed by strtoul in base 16: "2207" gives 0x2207 and
    // "290A" gives 0x290a, while "220" or "22g7" give nothing.
    if (text.size() != 4) return std::nullopt;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool HasIds(const TUSBDeviceInfoData& record, bool (*matches)(uint16_t, uint16_t)) {
    const std::optional<uint16_t> vid = HexId(record.VID);
    const std::optional<uint16_t> pid = HexId(record.PID);
    return vid && pid && matches(*vid, *pid);
}

}  // namespace

bool IsLoaderDevice(const TUSBDeviceInfoData& record) {
    return !record.MaskRom && HasIds(record, IsServedLoaderId);
}

bool IsAndroidTablet(const TUSBDeviceInfoData& record) { return HasIds(record, IsAndroidTabletId); }

bool IsKnownTablet(const TUSBDeviceInfoData& record) {
    // Unlike IsLoaderDevice, this ignores MaskRom, so a served loader id also counts while the
    // device is in mask ROM.
    return HasIds(record, IsServedLoaderId) || IsAndroidTablet(record);
}

std::string SelectDevicePath(const TUSBDeviceList& list) {
    std::string candidate;
    for (const TUSBDeviceInfoData& record : list) {
        if (!IsLoaderDevice(record) || record.NeedsDriver) continue;
        const std::string path = Trim(record.DevicePath);
        // Later matches overwrite candidate, so with several loader devices the last in list order
        // wins. A blank path is skipped without clearing an earlier candidate.
        if (!path.empty()) candidate = path;
    }
    return candidate;
}

const TUSBDeviceInfoData* FindMaskRomTablet(const TUSBDeviceList& list) {
    for (const TUSBDeviceInfoData& record : list) {
        if (record.MaskRom && HasIds(record, IsServedLoaderId)) return &record;
    }
    return nullptr;
}

}  // namespace slabkit
