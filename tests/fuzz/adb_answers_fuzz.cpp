// What adb prints back: the device list, property and kernel answers, /proc/cpuinfo,
// and the answers to a package install and a pull. The input holds the answers
// separated by NUL bytes; a scripted runner gives each command line its answer.
#include <cctype>
#include <string>

#include "apk/adb_answers.h"
#include "device/adb_lib.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::string devices = input.Until('\0');
    const std::string property = input.Until('\0');
    const std::string cpuinfo = input.Until('\0');
    const std::string install = input.Rest();

    // The USB side is not what is fuzzed: no device shows a serial.
    TADBLib adb(
        [&](const std::string& commandLine) -> std::string {
            if (commandLine == "adb devices") return devices;
            if (commandLine.find("/proc/cpuinfo") != std::string::npos) return cpuinfo;
            return property;
        },
        [] { return TUSBDeviceList{}; });
    // The serial goes into every later command line: letters and digits only.
    const std::string serial = adb.GetDeviceSerial();
    for (char c : serial) FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)));
    // The tablet's serial is one adb listed, or there is a reason why there is none.
    const FTabletSerial tablet = ChooseTabletSerial(devices, {});
    FUZZ_CHECK(tablet.serial.empty() != tablet.why.empty());
    if (!tablet.serial.empty()) FUZZ_CHECK(tablet.serial == SerialsOfDeviceList(devices).at(0));
    FUZZ_CHECK(TADBLib::CountDevices([&](const std::string&) { return devices; }) >= 0);
    (void)adb.GetBuildDisplayId();
    (void)adb.GetKernelVersion();
    std::string hardware;
    std::string bogoMips;
    adb.GetCpuInfo(hardware, bogoMips);
    (void)SplitAdbLines(property);
    std::string value;
    (void)FindCpuInfoValue(cpuinfo, "Hardware", value);

    const TAdbAnswer installed = ReadInstallAnswer(install);
    FUZZ_CHECK(installed.ok == installed.reason.empty());
    const TAdbAnswer pulled = ReadPullAnswer(install, true);
    FUZZ_CHECK(pulled.ok == pulled.reason.empty());
    FUZZ_CHECK(!ReadPullAnswer(install, false).ok);
    return 0;
}
