// slabkit-cli pull REMOTE... LOCAL_DIR: the file manager's export.
#include "foundation/UGlobal.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunPull(const Args& args) {
    if (args.size() < 2) return Fail("pull: expected REMOTE... LOCAL_DIR");
    std::string folder, name;
    std::unique_ptr<TFileManagerModel> model;
    Selection selection;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (!SplitTabletPath(args[i], folder, name)) return Fail("pull: no name in " + args[i]);
        if (!model) model = OpenTabletFolder(folder);
        if (!model) return 1;
        if (model->CurrentPath() != folder) return Fail("pull: all REMOTE must share one folder");
        const TAndrFileInfo* entry = FindEntry(*model, name);
        if (!entry) return Fail("pull: not found: " + args[i]);
        selection.push_back(entry);
    }
    ForceDirectories(args.back());
    ConsoleFileOpsUi ui;
    return ExportEntries(*model, ui, selection, args.back()) ? 0 : 1;
}

}  // namespace slabkit::cli
