#include "shell/cli/cli.h"

namespace slabkit::cli {

int RunVersion(const Args& args);
int RunInfo(const Args& args);
int RunServices(const Args& args);

const std::vector<CliCommand>& Commands() {
    static const std::vector<CliCommand> commands = {
        {"version", "", "print the program's version", RunVersion},
        {"info", "", "print the attached tablet's adb serial and model", RunInfo},
        {"services", "[PAGE_ID CATEGORY]", "print the server addresses the program composes", RunServices},
    };
    return commands;
}

}  // namespace slabkit::cli
