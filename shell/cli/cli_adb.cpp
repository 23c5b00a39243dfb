/*
 * Checks that adb can be found and started, and turns adb's start errors and device list into
 * one-line messages for the user.
 */
#include "shell/cli/cli_adb.h"

#include <unistd.h>

#include "device/adb_lib.h"
#include "shell/cli/cli_texts.h"

namespace slabkit::cli {

std::string StartAdb() {
    const std::string program = ResolveProgram("adb");
    // A resolved name without a slash is treated as not found, and so is a file that cannot be
    // executed.
    if (program.find('/') == std::string::npos || ::access(program.c_str(), X_OK) != 0) {
        return texts::kAdbNotFound;
    }
    try {
        (void)RunCommandToEnd(Command{"adb", "start-server"});
    } catch (const CommandStartError& error) {
        return AdbStartFailure(error);
    }
    return std::string();
}

std::string AdbStartFailure(const CommandStartError& error) {
    const std::string program = ResolveProgram("adb");
    if (program.find('/') == std::string::npos) return texts::kAdbNotFound;
    std::string text = error.what();
    // Line breaks are flattened so the message stays on one line.
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text + " (" + program + ")";
}

std::string AdbDeviceProblem(const std::string& devicesOutput) {
    const FUnusableDevice device = UnusableDeviceOfList(devicesOutput);
    // An empty state means the list named no unusable tablet, so there is nothing to add.
    if (device.state.empty()) return std::string();
    const std::string tablet = "the tablet " + device.serial;
    if (device.state == "offline") {
        return tablet +
               " is offline to adb: unplug and reconnect it, or restart adb with 'adb kill-server'";
    }
    if (device.state == "unauthorized") {
        return tablet +
               " is unauthorized: allow USB debugging from this computer on the tablet's screen";
    }
    // Permission problems share one fixed text rather than naming the tablet.
    if (device.state == "no permissions") return texts::kNeedsAccess;
    return tablet + " is in adb state '" + device.state + "', not in Android";
}

std::string NoTabletMessage(const std::string& absentText) {
    std::string devices;
    try {
        devices = RunCommandToEnd(Command{"adb", "devices"});
    } catch (const CommandStartError& error) {
        return AdbStartFailure(error);
    }
    const std::string problem = AdbDeviceProblem(devices);
    // Example: absentText "no tablet" with an offline tablet gives "no tablet (the tablet X is
    // offline to adb: ...)".
    return problem.empty() ? absentText : absentText + " (" + problem + ")";
}

}  // namespace slabkit::cli
