/*
 * Asks adb about the attached Android tablet through an injectable command runner and parses the
 * output with pure string functions. Each property query first resolves a serial with
 * GetDeviceSerial, which runs "adb devices" and enumerates USB devices only when adb lists
 * several; it then runs "adb -s SERIAL ..." and trims the result. ChooseTabletSerial decides which
 * adb serial is the tablet by comparing adb's list against USB records of tablets in Android.
 * Tests can replace both the runner and the USB lister.
 */
#include "device/adb_lib.h"

#include "device/regex_match.h"
#include "foundation/UGlobal.h"
#include "foundation/command_runner.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

// Matches lines whose first word consists only of letters and digits followed by "device". The
// group may be empty, for example on a line that is just "device".
const char* const kDeviceLinePattern = "(?i)^([a-z\\d]*)\\s*device";
// The first 19 characters of cpuinfo are never searched.
constexpr size_t kCpuInfoSearchStart = 19;

}  // namespace

AdbCommandRunner DefaultAdbRunner() {
    // The second RunCommand argument selects waiting for the command's end; omitting it gives the
    // non-waiting run.
    return [](const std::string& commandLine) { return RunCommand(commandLine); };
}

AdbCommandRunner AdbRunnerWaitingForEnd() {
    return [](const std::string& commandLine) { return RunCommand(commandLine, true); };
}

// CR LF counts as one line end, but consecutive ends keep empty lines: "a\r\n\nb" gives "a", "",
// "b".
std::vector<std::string> SplitAdbLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string SerialOfDeviceList(const std::string& output) {
    const std::vector<std::string> lines = SplitAdbLines(output);
    std::string serial;
    // Starts at index 1 to skip the heading line.
    for (size_t i = 1; i < lines.size(); ++i) {
        // Returns the first match even when its serial is empty. SerialsOfDeviceList drops such
        // matches.
        if (MatchFirstGroup(kDeviceLinePattern, lines[i], serial)) return serial;
    }
    return std::string();
}

int CountOfDeviceList(const std::string& output) {
    return static_cast<int>(SerialsOfDeviceList(output).size());
}

std::vector<std::string> SerialsOfDeviceList(const std::string& output) {
    const std::vector<std::string> lines = SplitAdbLines(output);
    std::vector<std::string> serials;
    std::string serial;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (MatchFirstGroup(kDeviceLinePattern, lines[i], serial) && !Trim(serial).empty()) {
            serials.push_back(serial);
        }
    }
    return serials;
}

FTabletSerial ChooseTabletSerial(const std::string& adbDevicesOutput, const TUSBDeviceList& usb) {
    const std::vector<std::string> listed = SerialsOfDeviceList(adbDevicesOutput);
    // Only devices in state "device" take part.
    if (listed.empty()) return {"", "adb lists no device"};
    std::vector<std::string> tablets;  // USB serial numbers of tablets in Android
    bool outOfAndroid = false;         // the tablet is on USB in its loader or boot ROM
    for (const TUSBDeviceInfoData& record : usb) {
        if (IsAndroidTablet(record) && !record.SerialNumber.empty())
            tablets.push_back(record.SerialNumber);
        // A known tablet that is not in Android means it is on USB in its loader or boot ROM.
        if (IsKnownTablet(record) && !IsAndroidTablet(record)) outOfAndroid = true;
    }
    std::vector<std::string> matches;
    for (const std::string& serial : listed)
        for (const std::string& tablet : tablets)
            if (serial == tablet) matches.push_back(serial);
    // Cases are tried in order. With adb listing {A, B} and the USB tablet reporting B, the result
    // is B. With {A}, no Android tablet and no tablet outside Android, the result is A.
    if (matches.size() == 1) return {matches[0], ""};
    if (matches.size() > 1) return {"", "adb lists " + std::to_string(matches.size()) + " tablets"};
    std::string names;
    for (const std::string& serial : listed) names += (names.empty() ? "" : ", ") + serial;
    if (listed.size() > 1)
        return {"", "adb lists " + std::to_string(listed.size()) + " devices (" + names +
                        ") and none is known to be the tablet"};
    if (!tablets.empty())
        return {"", "the device adb lists (" + names + ") is not the tablet on USB (" + tablets[0] +
                        ")"};
    if (outOfAndroid)
        return {"", "the tablet is on USB outside Android; the device adb lists (" + names +
                        ") is another"};
    return {listed[0], ""};
}

UsbDeviceLister CurrentUsbDeviceLister() {
    return [] {
        TUSBDeviceList list;
        EnumerateUsbDevices(list);
        return list;
    };
}

bool FindCpuInfoValue(const std::string& text, const std::string& key, std::string& value) {
    // Text of 19 characters or fewer cannot hold a key at or after index 19.
    if (text.size() <= kCpuInfoSearchStart) return false;
    const size_t keyAt = text.find(key, kCpuInfoSearchStart);
    if (keyAt == std::string::npos) return false;
    const size_t colon = text.find(':', keyAt);
    if (colon == std::string::npos) return false;
    const size_t start = colon + 1;
    // Only CR ends the value. For "Hardware\t: X\r\n" the value is "X"; text with LF endings alone
    // yields false.
    const size_t lineEnd = text.find('\r', start);
    if (lineEnd == std::string::npos || lineEnd == start) return false;
    value = Trim(text.substr(start, lineEnd - start));
    return true;
}

FUnusableDevice UnusableDeviceOfList(const std::string& output) {
    const std::vector<std::string> lines = SplitAdbLines(output);
    for (const std::string& text : lines) {
        // The heading, the server's "* daemon ..." notes and "error: ..." name no device.
        const std::string line = Trim(text);
        const size_t blank = line.find_first_of(" \t");
        // The npos test comes first, so an empty line never reaches line[0]. Lines whose first
        // word ends in ':' are "error: ..." notes.
        if (blank == std::string::npos || line[0] == '*' || line[blank - 1] == ':' ||
            line.rfind("List of devices", 0) == 0) {
            continue;
        }
        const std::string serial = line.substr(0, blank);
        std::string state = Trim(line.substr(blank));
        // "no permissions (user in plugdev group; ...); see [...]"
        if (state.rfind("no permissions", 0) == 0) return {serial, "no permissions"};
        // Keeps the first word, so "device product:x" (from "adb devices -l") counts as usable.
        state = state.substr(0, state.find_first_of(" \t"));
        if (state != "device") return {serial, state};
    }
    return {};
}

TADBLib::TADBLib(AdbCommandRunner runner, UsbDeviceLister usb)
    : runner_(std::move(runner)), usb_(usb ? std::move(usb) : CurrentUsbDeviceLister()) {}

std::string TADBLib::GetDeviceSerial() {
    const std::string list = runner_("adb devices");
    const std::vector<std::string> listed = SerialsOfDeviceList(list);
    // With fewer than two usable serials, no USB enumeration runs.
    if (listed.size() < 2) return SerialOfDeviceList(list);
    const FTabletSerial tablet = ChooseTabletSerial(list, usb_());
    // Falls back to the first listed serial when ChooseTabletSerial gives none.
    return tablet.serial.empty() ? listed[0] : tablet.serial;
}

std::string TADBLib::GetTabletSerial() {
    const std::string list = runner_("adb devices");
    // With no device listed, this returns empty without tracing a reason.
    if (SerialsOfDeviceList(list).empty()) return std::string();
    const FTabletSerial tablet = ChooseTabletSerial(list, usb_());
    if (tablet.serial.empty()) Trace("adb: no tablet serial: " + tablet.why);
    return tablet.serial;
}

bool TADBLib::IsDeviceConnected() { return !GetDeviceSerial().empty(); }

int TADBLib::CountDevices(const AdbCommandRunner& runner) {
    return CountOfDeviceList(runner("adb devices"));
}

std::string TADBLib::QueryProperty(const std::string& commandTail) {
    const std::string serial = GetDeviceSerial();
    if (serial.empty()) return std::string();
    // Each query resolves the serial anew, so it runs "adb devices" again before its own command.
    return Trim(runner_("adb -s " + serial + commandTail));
}

std::string TADBLib::GetBuildDisplayId() {
    return QueryProperty(" shell getprop ro.build.display.id");
}

std::string TADBLib::GetAndroidVersion() {
    return QueryProperty(" shell getprop ro.build.version.release");
}

std::string TADBLib::GetKernelVersion() { return QueryProperty(" shell cat /proc/version"); }

std::string TADBLib::GetProductModel() { return QueryProperty(" shell getprop ro.product.model"); }

std::string TADBLib::GetProductVersion() {
    return QueryProperty(" shell getprop ro.product.version");
}

std::string TADBLib::GetBuildDateUtc() { return QueryProperty(" shell getprop ro.build.date.utc"); }

void TADBLib::GetCpuInfo(std::string& hardware, std::string& bogoMips) {
    const std::string serial = GetDeviceSerial();
    if (serial.empty()) return;
    const std::string text = runner_("adb -s " + serial + " shell cat /proc/cpuinfo");
    // Both keys are searched independently from index 19; a key that is not found leaves its
    // output unchanged.
    FindCpuInfoValue(text, "BogoMIPS", bogoMips);
    FindCpuInfoValue(text, "Hardware", hardware);
}

}  // namespace slabkit
