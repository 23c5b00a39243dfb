// slabkit-cli devices: the USB device list, what adb lists, and the tablet's state.
#include <cstdio>

#include "device/adb_lib.h"
#include "device/connection_texts.h"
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
        // "*" marks the tablet by its ids (loader, mask ROM or Android), not any device of
        // a tablet vendor: a phone beside it stays unmarked.
        std::printf("  %s %-4s %-4s NeedsDriver=%s DevInst=%08x path=%s\n",
                    IsKnownTablet(record) ? "*" : " ", record.VID.c_str(), record.PID.c_str(),
                    record.NeedsDriver ? "yes" : "no", record.DevInst,
                    record.DevicePath.empty() ? "-" : record.DevicePath.c_str());
        std::printf("      HardwareId=%s InstanceId=%s Enumerator=%s DevType=%u Description=%s\n",
                    record.HardwareId.c_str(), record.InstanceId.c_str(), record.Enumerator.c_str(),
                    record.DevType, record.Description.empty() ? "-" : record.Description.c_str());
        std::printf("      bcdUSB=%04x MaskRom=%s Serial=%s\n", record.BcdUsb,
                    record.MaskRom ? "yes" : "no",
                    record.SerialNumber.empty() ? "-" : Printable(record.SerialNumber).c_str());
    }
    const std::string adbList = AdbRunnerWaitingForEnd()("adb devices");
    // The tablet's serial among adb's devices (a phone may be listed beside it).
    const FTabletSerial tablet = ChooseTabletSerial(adbList, list);
    const std::string& serial = tablet.serial;
    const int listed = CountOfDeviceList(adbList);
    std::printf("adb devices: %d, serial: %s\n", listed, serial.empty() ? "-" : serial.c_str());
    if (const std::string problem = AdbDeviceProblem(adbList); !problem.empty()) {
        std::printf("adb: %s\n", problem.c_str());
    } else if (listed > 0 && serial.empty()) {
        std::printf("adb: %s\n", Printable(tablet.why).c_str());
    }
    const DeviceState state = ProbeDeviceState(usb, list, serial);
    std::printf("state: %s\n", StateName(state.kind));
    if (state.kind == StateKind::MaskRom) std::printf("note: %s\n", slabkit::texts::kMaskRomPage);
    if (!state.devicePath.empty()) std::printf("device path: %s\n", state.devicePath.c_str());
    return 0;
}

}  // namespace slabkit::cli
