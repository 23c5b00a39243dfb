// slabkit-cli tree PATH: the folder tree the file manager builds from du.
#include <cstdio>

#include "filemanager/filemanager_texts.h"
#include "filemanager/folder_tree.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

namespace {

void Print(const TFolderNode* node) {
    std::printf("%*s%s\n", node->Level() * 2, "", node->Text().c_str());
    for (const TFolderNode* child : node->Children()) Print(child);
}

}  // namespace

int RunTree(const Args& args) {
    if (args.size() != 1) return Fail("tree: expected one tablet folder");
    const TabletAdb adb = TabletAdb::Real(WaitForTabletSerial);
    if (adb.getSerial().empty()) return Fail(filemanager_texts::kNoDevice);
    TFolderTree tree;
    CreateFolderTree(adb, tree, args[0]);
    if (tree.Empty()) return Fail("tree: du printed nothing for " + args[0]);
    Print(tree.Root());
    std::fprintf(stderr, "%zu folders\n", tree.NodeCount() - 1);
    return 0;
}

}  // namespace slabkit::cli
