#include "device/usb_device_info.h"

#include "device/regex_match.h"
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
        list.push_back(std::move(record));
    }
}

std::string VidOfHardwareId(const std::string& hardwareId) {
    std::string vid;
    MatchFirstGroup("(?i)vid_([a-z\\d]*)", hardwareId, vid);
    return vid;
}

std::string PidOfHardwareId(const std::string& hardwareId) {
    std::string pid;
    MatchFirstGroup("(?i)pid_([a-z\\d]*)", hardwareId, pid);
    return pid;
}

void EnumerateUsbDevices(TUSBDeviceList& list, UsbBus& bus) {
    const size_t first = list.size();
    TGetDeviceWrapper(bus).Enumerate(list);
    for (size_t i = first; i < list.size(); ++i) {
        list[i].VID = VidOfHardwareId(list[i].HardwareId);
        list[i].PID = PidOfHardwareId(list[i].HardwareId);
    }
}

std::string SelectDevicePath(const TUSBDeviceList& list) {
    std::string candidate;
    bool tabletFound = false;
    bool tabletLacksDriver = false;
    for (const TUSBDeviceInfoData& record : list) {
        if (!IsTabletVendorId(record.VID)) continue;
        if (record.NeedsDriver) tabletLacksDriver = true;
        tabletFound = true;
        const std::string path = Trim(record.DevicePath);
        if (!path.empty()) candidate = path;
    }
    return tabletFound && !tabletLacksDriver ? candidate : std::string();
}

}  // namespace slabkit
