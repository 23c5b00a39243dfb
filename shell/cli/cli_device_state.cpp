/*
 * Turns the USB device list and adb's serial into one tablet state. The conditions are checked in
 * a fixed priority and the first match decides. StateName maps each state to the word that is
 * printed.
 */
#include "shell/cli/cli_device_state.h"

#include "foundation/UGlobal.h"

namespace slabkit::cli {

DeviceState ProbeDeviceState(TUSBLib& usb, const TUSBDeviceList& list,
                             const std::string& adbSerial) {
    DeviceState state;
    for (const TUSBDeviceInfoData& record : list) {
        // A tablet-vendor device that still needs a driver decides alone, ahead of mask ROM,
        // loader and adb.
        if (IsTabletVendorId(record.VID) && record.NeedsDriver) {
            state.kind = StateKind::NeedsAccess;
            return state;
        }
    }
    if (FindMaskRomTablet(list) != nullptr) {
        state.kind = StateKind::MaskRom;
        return state;
    }
    const std::string path = SelectDevicePath(list);
    // TestUnitReady is tried only when SelectDevicePath found a path. An empty path skips it.
    if (!path.empty() && usb.TestUnitReady(path)) {
        state.kind = StateKind::Loader;
        state.devicePath = path;
        return state;
    }
    // An adb serial counts only when nothing on USB matched above. Without one, the default Absent
    // is returned.
    if (!adbSerial.empty()) state.kind = StateKind::Normal;
    return state;
}

const char* StateName(StateKind kind) {
    switch (kind) {
        case StateKind::Normal:
            return "normal";
        case StateKind::Loader:
            return "loader";
        case StateKind::NeedsAccess:
            return "needs access";
        case StateKind::MaskRom:
            return "mask rom";
        // Absent falls through to the return after the switch, which also covers any value outside
        // the enum.
        case StateKind::Absent:
            break;
    }
    return "absent";
}

}  // namespace slabkit::cli
