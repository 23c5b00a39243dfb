#include "shell/cli/cli.h"

namespace slabkit::cli {

int RunVersion(const Args& args);
int RunInfo(const Args& args);

const std::vector<CliCommand>& Commands() {
    static const std::vector<CliCommand> commands = {
        {"version", "", "print the program's version", RunVersion},
        {"info", "", "print the attached tablet's adb serial and model", RunInfo},
    };
    return commands;
}

}  // namespace slabkit::cli
