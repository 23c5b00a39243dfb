// TADBLib: the questions the program asks a tablet running Android with USB debugging
// on. Every answer comes from adb command lines run through RunCommand without waiting
// for the end (at most 500 ms each); nothing is cached and nothing is raised: an empty
// text means no answer.
//
// Thread rules: no shared state; give each thread its own instance.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device/usb_device_info.h"

namespace slabkit {

// Runs one adb command line ("adb devices", "adb -s SERIAL shell ...") and returns
// what it printed.
using AdbCommandRunner = std::function<std::string(const std::string& commandLine)>;

// RunCommand without waiting for the command's end.
AdbCommandRunner DefaultAdbRunner();
// RunCommand waiting for the command's end: for headless front-ends and tests, where
// a slow adb must not pass for a missing tablet.
AdbCommandRunner AdbRunnerWaitingForEnd();

// The present USB devices, for telling which of adb's devices is the tablet.
using UsbDeviceLister = std::function<TUSBDeviceList()>;
// Every device of the current USB bus (EnumerateUsbDevices).
UsbDeviceLister CurrentUsbDeviceLister();

class TADBLib {
  public:
    // `usb` lists the USB devices (empty: the current bus's).
    explicit TADBLib(AdbCommandRunner runner = DefaultAdbRunner(), UsbDeviceLister usb = {});

    // The serial of the tablet among adb's devices (ChooseTabletSerial); when adb lists
    // several and none is known to be the tablet, the first in state "device" (property
    // reads then show what adb would pick); empty when none. For reads only: a command
    // that changes the tablet takes GetTabletSerial.
    std::string GetDeviceSerial();
    // The tablet's serial by ChooseTabletSerial alone; empty (and the reason traced) when
    // it is not certain which device is the tablet.
    std::string GetTabletSerial();
    bool IsDeviceConnected();
    // The number of devices in state "device".
    static int CountDevices(const AdbCommandRunner& runner = DefaultAdbRunner());

    // Property queries: "adb devices", then "adb -s " + serial + the query; the output
    // trimmed. Empty when no device is attached.
    std::string GetBuildDisplayId();
    std::string GetAndroidVersion();
    std::string GetKernelVersion();
    std::string GetProductModel();
    std::string GetProductVersion();
    std::string GetBuildDateUtc();
    // Hardware name and BogoMIPS value from /proc/cpuinfo. An output whose line is not
    // found keeps its value.
    void GetCpuInfo(std::string& hardware, std::string& bogoMips);

  private:
    std::string QueryProperty(const std::string& commandTail);

    AdbCommandRunner runner_;
    UsbDeviceLister usb_;
};

// ---- Parsers of adb's output (pure) --------------------------------------------

// Lines of a text; CR LF, LF and CR each end a line; no empty line after a final end.
std::vector<std::string> SplitAdbLines(const std::string& text);
// The serial of the first line after the heading that matches
// "(?i)^([a-z\d]*)\s*device"; empty when none.
std::string SerialOfDeviceList(const std::string& output);
// Lines after the heading that match with a non-empty serial.
int CountOfDeviceList(const std::string& output);
// The serials of those lines, in list order.
std::vector<std::string> SerialsOfDeviceList(const std::string& output);

// Which of the devices "adb devices" lists in state "device" is the tablet, given the USB
// devices present: the one whose serial is the USB serial number of a device with the
// ids of a tablet in Android (IsAndroidTablet); when no such device shows a serial, the
// only one adb lists. Empty `serial` when adb lists none, when the one it lists is not
// the tablet the USB bus shows (a tablet in Android with another serial, or the tablet
// in its loader or boot ROM), or when it lists several and not exactly one of them is
// known to be the tablet; `why` then says which, for the log.
struct FTabletSerial {
    std::string serial;
    std::string why;
};
FTabletSerial ChooseTabletSerial(const std::string& adbDevicesOutput, const TUSBDeviceList& usb);
// The first device of the list that adb cannot use, with the state adb gives it
// ("offline", "unauthorized", "no permissions", "recovery"...); an empty state when
// every listed device is usable (or none is listed).
struct FUnusableDevice {
    std::string serial;
    std::string state;
};
FUnusableDevice UnusableDeviceOfList(const std::string& output);
// The value of "key : value" in cpuinfo text, searching for `key` from character 20
// on (the first 19 characters are never searched); false when key, colon or a
// non-empty line up to a CR is missing.
bool FindCpuInfoValue(const std::string& text, const std::string& key, std::string& value);

}  // namespace slabkit
