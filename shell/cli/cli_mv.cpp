// slabkit-cli mv PATH NEWNAME: the file manager's rename within a folder.
#include "foundation/path_names.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunMv(const Invocation& call) {
    const std::string& path = call.operands[0];
    const std::string& newName = call.operands[1];
    std::string folder, name;
    // SplitTabletPath fails only when no name is left after trailing slashes are dropped, as for
    // "/" or "".
    if (!SplitTabletPath(path, folder, name))
        return UsageError(*call.command, "mv: no name in " + path);
    // The entry stays in its folder, so NEWNAME is checked with IsPlainName before the tablet is
    // contacted.
    if (!IsPlainName(newName)) {
        return UsageError(*call.command,
                          "mv: the new name must be a plain name, not '" + newName + "'");
    }
    auto model = OpenTabletFolder(folder);
    if (!model) return kExitFailed;
    const TAndrFileInfo* entry = FindEntryOrFail(*model, name, "mv", path);
    if (!entry) return kExitFailed;
    ConsoleFileOpsUi ui;
    // Success needs RenameEntry to return true and the console UI to count no failure; either one
    // alone gives kExitFailed.
    return RenameEntry(*model, ui, *entry, newName) && ui.failures == 0 ? 0 : kExitFailed;
}

}  // namespace slabkit::cli
