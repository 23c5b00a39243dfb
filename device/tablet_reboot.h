// Restarting an Android tablet over adb, as the tools page's restart tiles do:
// "adb -s " + serial + " shell reboot bootloader" / " reboot" / " reboot recovery",
// output ignored. Safe from any thread.
#pragma once

#include "device/adb_lib.h"

namespace slabkit {

enum class RebootTarget { Normal, Loader, Recovery };

// False (and nothing run) when adb lists no tablet.
bool RebootTablet(RebootTarget target, const AdbCommandRunner& runner = DefaultAdbRunner());

}  // namespace slabkit
