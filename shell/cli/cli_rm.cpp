// slabkit-cli rm PATH: the file manager's delete (folders with everything inside).
#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunRm(const Invocation& call) {
    const std::string& path = call.operands[0];
    std::string folder, name;
    // A path with no name left after trailing slashes are dropped, such as "/", is a usage error,
    // so the root itself cannot be passed to delete.
    if (!SplitTabletPath(path, folder, name))
        return UsageError(*call.command, "rm: no name in " + path);
    auto model = OpenTabletFolder(folder);
    if (!model) return kExitFailed;
    const TAndrFileInfo* entry = FindEntryOrFail(*model, name, "rm", path);
    if (!entry) return kExitFailed;
    ConsoleFileOpsUi ui;
    // Only the one found entry is deleted; success needs DeleteEntries to return true and the
    // console UI to count no failure.
    return DeleteEntries(*model, ui, {entry}, DefaultSleeper()) && ui.failures == 0 ? 0
                                                                                    : kExitFailed;
}

}  // namespace slabkit::cli
