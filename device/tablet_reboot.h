// Restarting an Android tablet over adb, as the tools page's restart tiles do:
// "adb -s " + serial + " shell reboot bootloader" / " reboot" / " reboot recovery",
// output ignored. Safe from any thread.
#pragma once

#include "device/adb_lib.h"

namespace slabkit {

enum class RebootTarget { Normal, Loader, Recovery };

// False (and nothing run) when it is not certain which of adb's devices is the tablet
// (TADBLib::GetTabletSerial): none listed, or a phone beside it that cannot be told
// apart. `usb` lists the USB devices (empty: the current bus's).
bool RebootTablet(RebootTarget target, const AdbCommandRunner& runner = DefaultAdbRunner(),
                  UsbDeviceLister usb = {});

}  // namespace slabkit
