// slabkit-cli devices: the USB device list, what adb lists, and the tablet's state.
#include <cstdio>

#include "device/adb_lib.h"
#include "device/loader/usb_lib.h"
#include "foundation/UGlobal.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_adb.h"
#include "shell/cli/cli_device_state.h"

namespace slabkit::cli {

int RunDevices(const Invocation&) {
    TUSBLib usb;
    TUSBDeviceList list;
    usb.EnumerateUsbDevices(list);
    std::printf("USB devices: %zu\n", list.size());
    for (const TUSBDeviceInfoData& record : list) {
        std::printf("  %s %-4s %-4s NeedsDriver=%s DevInst=%08x path=%s\n",
                    IsTabletVendorId(record.VID) ? "*" : " ", record.VID.c_str(),
                    record.PID.c_str(), record.NeedsDriver ? "yes" : "no", record.DevInst,
                    record.DevicePath.empty() ? "-" : record.DevicePath.c_str());
        std::printf("      HardwareId=%s InstanceId=%s Enumerator=%s DevType=%u Description=%s\n",
                    record.HardwareId.c_str(), record.InstanceId.c_str(), record.Enumerator.c_str(),
                    record.DevType, record.Description.empty() ? "-" : record.Description.c_str());
    }
    const std::string adbList = AdbRunnerWaitingForEnd()("adb devices");
    const std::string serial = SerialOfDeviceList(adbList);
    std::printf("adb devices: %d, serial: %s\n", CountOfDeviceList(adbList),
                serial.empty() ? "-" : serial.c_str());
    if (const std::string problem = AdbDeviceProblem(adbList); !problem.empty()) {
        std::printf("adb: %s\n", problem.c_str());
    }
    const DeviceState state = ProbeDeviceState(usb, list, serial);
    std::printf("state: %s\n", StateName(state.kind));
    if (!state.devicePath.empty()) std::printf("device path: %s\n", state.devicePath.c_str());
    return 0;
}

}  // namespace slabkit::cli
