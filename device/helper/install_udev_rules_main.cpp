// slabkit-install-udev-rules: started by the program through pkexec to install the
// tablet udev rules shipped in Drivers/ next to it. It reads no arguments and no
// environment: the rules file is found beside this program, udevadm in the system
// folders, and every command is a fixed argument list (no shell).
#include <cstdio>
#include <string>

#include "device/udev_rules_install.h"
#include "foundation/UGlobal.h"
#include "foundation/command_runner.h"

int main() {
    using namespace slabkit;
    const std::string rules = GetProgramFolder() + "Drivers/" + kUdevRulesFileName;
    if (!InstallUdevRulesFile(rules, kSystemUdevRulesFolder)) {
        std::fprintf(stderr, "slabkit-install-udev-rules: cannot install %s into %s\n", rules.c_str(),
                     kSystemUdevRulesFolder);
        return 1;
    }
    const std::string udevadm = FindUdevadm();
    if (udevadm.empty()) return 0;  // udev picks the file up by itself at the next plug
    for (const auto& args : UdevApplyCommands(udevadm)) RunCommand(Command(args), true);
    return 0;
}
