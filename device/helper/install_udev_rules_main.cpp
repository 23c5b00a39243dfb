// slabkit-install-udev-rules: started by the program through pkexec to install the
// tablet udev rules. It refuses every argument and reads no file: the rules text is
// compiled into it, the only file it writes is
// /etc/udev/rules.d/51-slabkit-tablets.rules, and udevadm (found in the system
// folders) runs from fixed argument lists, no shell.
#include <cstdio>
#include <string>

#include "device/helper/tablet_udev_rules.h"
#include "device/udev_rules_install.h"
#include "foundation/command_runner.h"

int main(int argc, char**) {
    using namespace slabkit;
    if (argc != 1) {
        std::fprintf(stderr, "slabkit-install-udev-rules: takes no arguments\n");
        return 2;
    }
    if (!InstallUdevRules(std::string(TabletUdevRules()), kSystemUdevRulesFolder)) {
        std::fprintf(stderr, "slabkit-install-udev-rules: cannot write %s%s\n",
                     kSystemUdevRulesFolder, kUdevRulesFileName);
        return 1;
    }
    const std::string udevadm = FindUdevadm();
    if (udevadm.empty()) return 0;  // udev picks the file up by itself at the next plug
    for (const auto& args : UdevApplyCommands(udevadm)) RunCommand(Command(args), true);
    return 0;
}
