// slabkit-cli info: what the device page shows about the attached tablet.
#include <cstdio>
#include <cstdlib>

#include "device/adb_lib.h"
#include "device/connection_texts.h"
#include "device/device_texts.h"
#include "device/loader/usb_lib.h"
#include "foundation/UGlobal.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_adb.h"
#include "shell/cli/cli_device_state.h"
#include "shell/cli/cli_texts.h"

namespace slabkit::cli {

namespace {

void PrintField(const char* name, const std::string& value) {
    std::printf("%s: %s\n", name, value.c_str());
}

// "1325376000" -> "2012-01-01 00:00:00 UTC"; other texts as they are.
std::string BuildDateText(const std::string& seconds) {
    // Only a non-empty, all-digit text is converted; anything else, including "" or a leading
    // minus sign, is returned unchanged.
    if (seconds.empty() || seconds.find_first_not_of("0123456789") != std::string::npos) {
        return seconds;
    }
    const std::tm time = UnixTimeToDateTime(std::strtoll(seconds.c_str(), nullptr, 10));
    char text[64];
    // The raw seconds are kept in parentheses after the formatted date.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC (%s)", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                  seconds.c_str());
    return text;
}

}  // namespace

int RunInfo(const Invocation&) {
    TUSBLib usb;
    TUSBDeviceList list;
    // USB devices are enumerated first so that ProbeDeviceState can weigh that list together with
    // the serial that adb reports.
    usb.EnumerateUsbDevices(list);
    // The command line waits for adb's answers instead of giving each 500 ms.
    TADBLib adb(AdbRunnerWaitingForEnd());
    const std::string serial = adb.GetDeviceSerial();
    const DeviceState state = ProbeDeviceState(usb, list, serial);
    // Only the Loader and Normal states end with exit 0. NeedsAccess and MaskRom print the state
    // and then fail; Absent fails without printing a state.
    switch (state.kind) {
        case StateKind::Absent:
            return Fail(NoTabletMessage(slabkit::texts::kNoDeviceFound));
        case StateKind::NeedsAccess:
            PrintField("state", StateName(state.kind));
            return Fail(texts::kNeedsAccess);
        case StateKind::MaskRom:
            PrintField("state", StateName(state.kind));
            return Fail(slabkit::texts::kMaskRomPage);
        case StateKind::Loader:
            PrintField("state", StateName(state.kind));
            PrintField("device path", state.devicePath);
            return 0;
        case StateKind::Normal:
            break;
    }
    // The remaining fields come from adb and are each printed even when the answer is empty.
    PrintField("state", StateName(state.kind));
    PrintField("serial", serial);
    PrintField("model", adb.GetProductModel());
    PrintField("android", adb.GetAndroidVersion());
    PrintField("display id", adb.GetBuildDisplayId());
    PrintField("product version", adb.GetProductVersion());
    PrintField("build date", BuildDateText(adb.GetBuildDateUtc()));
    PrintField("kernel", adb.GetKernelVersion());
    std::string hardware, bogoMips;
    // Fills both strings through references.
    adb.GetCpuInfo(hardware, bogoMips);
    PrintField("cpu", hardware);
    PrintField("bogomips", bogoMips);
    return 0;
}

}  // namespace slabkit::cli
