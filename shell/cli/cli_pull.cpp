// slabkit-cli pull REMOTE... LOCAL_DIR: the file manager's export.
#include <filesystem>

#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunPull(const Invocation& call) {
    const std::string& local = call.operands.back();
    // The local folder first: nothing is asked of the tablet for a folder that cannot be.
    std::error_code error;
    // A path that exists as a plain file is refused before create_directories, which could not
    // make a folder there.
    if (std::filesystem::exists(local, error) && !std::filesystem::is_directory(local, error)) {
        return Fail("pull: not a folder: " + local);
    }
    std::filesystem::create_directories(local, error);
    // create_directories sets no error when the folder already exists, so is_directory confirms
    // that a folder is really there.
    if (error || !std::filesystem::is_directory(local, error)) {
        return Fail("pull: cannot create the folder " + local + ": " + error.message());
    }
    std::string firstFolder, folder, name;
    std::unique_ptr<TFileManagerModel> model;
    Selection selection;
    // Every operand but the last is a remote path; the model is opened once, at the first one's
    // folder, and each name is looked up in that one listing.
    for (size_t i = 0; i + 1 < call.operands.size(); ++i) {
        const std::string& remote = call.operands[i];
        if (!SplitTabletPath(remote, folder, name))
            return UsageError(*call.command, "pull: no name in " + remote);
        if (!model) {
            firstFolder = folder;
            model = OpenTabletFolder(folder);
            if (!model) return kExitFailed;
        }
        // All entries of one export come from the single opened listing, so a second folder is a
        // usage error.
        if (folder != firstFolder)
            return UsageError(*call.command, "pull: every REMOTE must be in one folder");
        const TAndrFileInfo* entry = FindEntryOrFail(*model, name, "pull", remote);
        if (!entry) return kExitFailed;
        selection.push_back(entry);
    }
    ConsoleFileOpsUi ui;
    ExportEntries(*model, ui, selection, local);
    // ExportEntries' result is not read; the exit code rests only on the failures the console UI
    // counted.
    return ui.failures > 0 ? kExitFailed : 0;
}

}  // namespace slabkit::cli
