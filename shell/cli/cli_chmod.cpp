// slabkit-cli chmod MODE PATH: the file manager's permission setting.
#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunChmod(const Args& args) {
    std::string folder, name;
    if (args.size() != 2 || !SplitTabletPath(args[1], folder, name)) {
        return Fail("chmod: expected MODE and one tablet path");
    }
    const std::string& mode = args[0];
    if (mode.size() != 3 || mode.find_first_not_of("01234567") != std::string::npos) {
        return Fail("chmod: MODE is three octal digits, e.g. 644");
    }
    auto model = OpenTabletFolder(folder);
    if (!model) return 1;
    const TAndrFileInfo* entry = FindEntry(*model, name);
    if (!entry) return Fail("chmod: not found: " + args[1]);
    ConsoleFileOpsUi ui;
    return ChmodEntries(*model, ui, {entry}, mode) && ui.messages == 0 ? 0 : 1;
}

}  // namespace slabkit::cli
