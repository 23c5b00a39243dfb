// slabkit-cli tree PATH: the folder tree the file manager builds from du.
#include <cstdio>

#include "filemanager/android_file.h"
#include "filemanager/folder_tree.h"
#include "filemanager/tablet_shell_quote.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

namespace {

void Print(const TFolderNode* node) {
    // Indents two spaces per level, then recurses depth-first so each folder's children follow it.
    std::printf("%*s%s\n", node->Level() * 2, "", node->Text().c_str());
    for (const TFolderNode* child : node->Children()) Print(child);
}

// The model's folder is a folder (ls lists a file by itself without complaint).
bool IsFolder(const TFileManagerModel& model) {
    // An empty current path stands for the root.
    const std::string path = model.CurrentPath().empty() ? "/" : model.CurrentPath();
    TEntryList self;
    // ls -d lists the entry itself rather than its contents; the path is quoted for the tablet
    // shell.
    ParseListing(model.Adb().runToEnd(AdbShellCommand(
                     model.Adb().getSerial(),
                     {"ls", "-l", "-d", QuoteForTabletShell(TabletPathArgument(path))})),
                 self);
    // Only exactly one parsed entry that is a folder counts; an empty or failed listing counts as
    // not a folder.
    return self.size() == 1 && self.front().IsFolder();
}

}  // namespace

int RunTree(const Invocation& call) {
    const std::string& path = call.operands[0];
    auto model = OpenTabletFolder(path);
    if (!model) return kExitFailed;
    if (!IsFolder(*model)) return Fail("tree: not a folder: " + path);
    TFolderTree tree;
    const std::string complaints = CreateFolderTree(
        model->Adb(), tree, model->CurrentPath().empty() ? "/" : model->CurrentPath());
    // An empty tree is a failure, with du's complaints added when there are any.
    if (tree.Empty()) {
        return Fail("tree: du listed nothing for " + path +
                    (complaints.empty() ? "" : ": " + TabletText(complaints)));
    }
    Print(tree.Root());
    // The count leaves out the root node.
    std::fprintf(stderr, "%zu folders\n", tree.NodeCount() - 1);
    // A tree that printed but came with complaints still exits as failed.
    if (!complaints.empty()) return Fail("tree: " + TabletText(complaints));
    return 0;
}

}  // namespace slabkit::cli
