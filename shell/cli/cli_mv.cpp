// slabkit-cli mv PATH NEWNAME: the file manager's rename within a folder.
#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunMv(const Args& args) {
    std::string folder, name;
    if (args.size() != 2 || !SplitTabletPath(args[0], folder, name)) {
        return Fail("mv: expected a tablet path and a new name");
    }
    if (args[1].empty() || args[1].find('/') != std::string::npos) {
        return Fail("mv: the new name must be a plain name");
    }
    auto model = OpenTabletFolder(folder);
    if (!model) return 1;
    const TAndrFileInfo* entry = FindEntry(*model, name);
    if (!entry) return Fail("mv: not found: " + args[0]);
    ConsoleFileOpsUi ui;
    return RenameEntry(*model, ui, *entry, args[1]) && ui.messages == 0 ? 0 : 1;
}

}  // namespace slabkit::cli
