// slabkit-cli reboot [normal|loader|recovery] and loader-reset.
#include <cstdio>

#include "device/device_texts.h"
#include "device/tablet_reboot.h"
#include "flash/loader/usb_lib.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_device_state.h"

namespace slabkit::cli {

int RunReboot(const Args& args) {
    const std::string target = args.empty() ? "normal" : args[0];
    RebootTarget reboot;
    if (target == "normal") reboot = RebootTarget::Normal;
    else if (target == "loader") reboot = RebootTarget::Loader;
    else if (target == "recovery") reboot = RebootTarget::Recovery;
    else return Fail("reboot: expected normal, loader or recovery, not '" + target + "'");
    StartAdbServer();
    if (!RebootTablet(reboot, AdbRunnerWaitingForEnd())) return Fail(texts::kNoDeviceFound);
    std::printf("reboot (%s) requested\n", target.c_str());
    return 0;
}

int RunLoaderReset(const Args&) {
    TUSBLib usb;
    const std::string path = usb.GetDevicePath();
    if (path.empty() || !usb.TestUnitReady(path)) return Fail(texts::kNoDeviceFound);
    usb.ResetDevice(path);
    std::printf("reset sent to the loader at %s\n", path.c_str());
    return 0;
}

}  // namespace slabkit::cli
