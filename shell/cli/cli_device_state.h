// How slabkit-cli tells the tablet's state from the USB list, the loader and adb.
#pragma once

#include <string>

#include "device/loader/usb_lib.h"

namespace slabkit::cli {

enum class StateKind { Absent, Normal, Loader, NeedsAccess, MaskRom };

struct DeviceState {
    StateKind kind = StateKind::Absent;
    std::string devicePath;  // set when the loader answered
};

// A tablet-vendor device without access wins; then the tablet in mask ROM
// (FindMaskRomTablet; nothing is sent to it); then a loader that answers test unit
// ready; then a serial from adb; otherwise absent.
DeviceState ProbeDeviceState(TUSBLib& usb, const TUSBDeviceList& list,
                             const std::string& adbSerial);

// "absent", "normal", "loader", "needs access", "mask rom".
const char* StateName(StateKind kind);

}  // namespace slabkit::cli
