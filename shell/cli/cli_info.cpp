// slabkit-cli info: the adb serial and model name of the attached tablet, read
// through adb (the simulator's fake adb with --simulator DIR).
#include <cstdio>

#include "foundation/UGlobal.h"
#include "foundation/command_runner.h"
#include "shell/cli/cli.h"

namespace slabkit::cli {
namespace {

// First device adb lists as ready ("SERIAL<TAB>device"); empty when none.
std::string FirstReadySerial(const std::string& listing) {
    std::vector<std::string> lines;
    SplitText(listing, "\r\n", lines);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        const size_t tab = line.find_first_of(" \t");
        if (tab != std::string::npos && tab > 0 && Trim(line.substr(tab)) == "device") {
            return line.substr(0, tab);
        }
    }
    return {};
}

}  // namespace

int RunInfo(const Args&) {
    // Waits for adb's end: a first call may have to start the adb server.
    const std::string serial = FirstReadySerial(RunCommand(Command{"adb", "devices"}, true));
    if (serial.empty()) return Fail("no tablet found (adb lists no device ready for use)");
    const std::string model =
        Trim(RunCommand(Command{"adb", "-s", serial, "shell", "getprop", "ro.product.model"}, true));
    std::printf("serial: %s\nmodel: %s\n", serial.c_str(), model.c_str());
    return 0;
}

}  // namespace slabkit::cli
