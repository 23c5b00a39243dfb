/*
 * Looks up the tablet's adb serial, then runs one adb reboot command addressed to that serial.
 */
#include "device/tablet_reboot.h"

namespace slabkit {

bool RebootTablet(RebootTarget target, const AdbCommandRunner& runner, UsbDeviceLister usb) {
    const std::string serial = TADBLib(runner, std::move(usb)).GetTabletSerial();
    if (serial.empty()) return false;
    // Any target other than Loader or Recovery gets the plain reboot.
    const char* tail = target == RebootTarget::Loader     ? " shell reboot bootloader"
                       : target == RebootTarget::Recovery ? " reboot recovery"
                                                          : " reboot";
    runner("adb -s " + serial + tail);
    return true;
}

}  // namespace slabkit
