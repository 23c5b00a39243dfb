#include "shell/cli/cli.h"

namespace slabkit::cli {

int RunVersion(const Args& args);
int RunFlash(const Args& args);
int RunImage(const Args& args);

const std::vector<CliCommand>& Commands() {
    static const std::vector<CliCommand> commands = {
        {"version", "", "print the program's version", RunVersion},
        {"flash", "PACKAGE", "flash a firmware package (.img, .zip, .rar) onto the tablet", RunFlash},
        {"image", "PACKAGE", "show a firmware image's partitions and parameter text", RunImage},
    };
    return commands;
}

}  // namespace slabkit::cli
