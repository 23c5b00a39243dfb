// slabkit-cli rm PATH: the file manager's delete (folders with everything inside).
#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunRm(const Args& args) {
    std::string folder, name;
    if (args.size() != 1 || !SplitTabletPath(args[0], folder, name)) {
        return Fail("rm: expected one tablet path");
    }
    auto model = OpenTabletFolder(folder);
    if (!model) return 1;
    const TAndrFileInfo* entry = FindEntry(*model, name);
    if (!entry) return Fail("rm: not found: " + args[0]);
    ConsoleFileOpsUi ui;
    return DeleteEntries(*model, ui, {entry}, DefaultSleeper()) && ui.messages == 0 ? 0 : 1;
}

}  // namespace slabkit::cli
