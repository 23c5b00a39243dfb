// slabkit-cli reboot [normal|loader|recovery] and loader-reset.
#include <cstdio>

#include "device/device_texts.h"
#include "device/loader/usb_lib.h"
#include "device/tablet_reboot.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_adb.h"

namespace slabkit::cli {

int RunReboot(const Invocation& call) {
    // No operand means a normal reboot.
    const std::string target = call.operands.empty() ? "normal" : call.operands[0];
    RebootTarget reboot;
    if (target == "normal")
        reboot = RebootTarget::Normal;
    else if (target == "loader")
        reboot = RebootTarget::Loader;
    else if (target == "recovery")
        reboot = RebootTarget::Recovery;
    else
        return UsageError(*call.command,
                          "reboot: expected normal, loader or recovery, not '" + target + "'");
    // Any false result from RebootTablet is reported as no tablet found.
    if (!RebootTablet(reboot, AdbRunnerWaitingForEnd()))
        return Fail(NoTabletMessage(texts::kNoDeviceFound));
    std::printf("reboot (%s) requested\n", target.c_str());
    return 0;
}

int RunLoaderReset(const Invocation&) {
    TUSBLib usb;
    const std::string path = usb.GetDevicePath();
    // The loader is reached over USB, not adb; an empty device path or a unit that is not ready is
    // reported as no device found.
    if (path.empty() || !usb.TestUnitReady(path)) return Fail(texts::kNoDeviceFound);
    // The reset's own result is not checked: the message is printed once the request was sent.
    usb.ResetDevice(path);
    std::printf("reset sent to the loader at %s\n", path.c_str());
    return 0;
}

}  // namespace slabkit::cli
