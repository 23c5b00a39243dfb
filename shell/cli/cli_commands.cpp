#include "shell/cli/cli.h"

namespace slabkit::cli {

int RunVersion(const Args& args);
int RunDevices(const Args& args);
int RunInfo(const Args& args);
int RunServices(const Args& args);
int RunReboot(const Args& args);
int RunLoaderReset(const Args& args);

const std::vector<CliCommand>& Commands() {
    static const std::vector<CliCommand> commands = {
        {"version", "", "print the program's version", RunVersion},
        {"devices", "", "list USB devices, adb's devices and the tablet's state", RunDevices},
        {"info", "", "show the attached tablet's model, versions and CPU", RunInfo},
        {"services", "[PAGE_ID CATEGORY]", "print the server addresses the program composes", RunServices},
        {"reboot", "[normal|loader|recovery]", "restart the tablet over adb", RunReboot},
        {"loader-reset", "", "restart a tablet that is in its loader", RunLoaderReset},
    };
    return commands;
}

}  // namespace slabkit::cli
