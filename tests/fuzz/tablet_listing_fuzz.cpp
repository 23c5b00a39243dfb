// What a tablet prints for the file manager: "ls -l -a" listings, "busybox du" lines of
// the folder index, and the answers that resolve /sdcard. The input holds the four
// answers separated by NUL bytes; a scripted adb gives each command its answer. The
// model builds the index, browses into folders and back, and sorts the rows by every
// column.
#include <string>

#include "filemanager/android_file.h"
#include "filemanager/file_manager_model.h"
#include "filemanager/folder_tree.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

namespace {

bool Holds(const Command& command, const std::string& word) {
    for (const std::string& arg : command.args) {
        if (arg == word) return true;
    }
    return false;
}

// Levels follow the links between nodes and stay within du's depth limit; every
// node's path can be looked up again.
void VisitTree(const TFolderTree& tree, const TFolderNode* node, int depth) {
    FUZZ_CHECK(depth == node->Level());
    FUZZ_CHECK(depth <= 30);
    (void)tree.FindPath(node->Path());
    for (const TFolderNode* child : node->Children()) {
        FUZZ_CHECK(child->Parent() == node);
        VisitTree(tree, child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::string listing = input.Until('\0');
    const std::string du = input.Until('\0');
    const std::string realpath = input.Until('\0');
    const std::string linkListing = input.Rest();

    TabletAdb adb;
    adb.getSerial = [] { return std::string("0123456789ABCDEF"); };
    adb.runToEnd = [&](const Command& command) -> std::string {
        if (Holds(command, "du")) return " " + du;
        if (Holds(command, "realpath")) return " " + realpath;
        if (Holds(command, "-d")) return " " + linkListing;
        if (Holds(command, "ls")) return " " + listing;
        return " ";
    };
    adb.runNoWait = [](const Command&) { return std::string(); };

    TEntryList entries;
    ParseListing(listing, entries);
    for (const TAndrFileInfo& entry : entries) {
        FUZZ_CHECK(entry.IsFile() || entry.IsFolder());
        FUZZ_CHECK(entry.DisplayName == entry.BaseName + entry.Extension);
        if (entry.IsFolder()) FUZZ_CHECK(entry.Size == 0);
    }

    TFileManagerModel model(adb);
    model.LoadIndex(nullptr);
    if (const TFolderNode* root = model.Tree().Root()) VisitTree(model.Tree(), root, 0);
    model.Poll();
    for (int round = 0; round < 3; ++round) {
        std::vector<const TAndrFileInfo*> rows = SortForDisplay(model.Entries());
        for (FileColumn column :
             {FileColumn::Name, FileColumn::Size, FileColumn::DateTime, FileColumn::Permissions}) {
            SortRows(rows, column, false);
            SortRows(rows, column, true);
        }
        const TAndrFileInfo* folder = nullptr;
        for (const TAndrFileInfo* row : rows) {
            (void)FileIconIndex(*row);
            (void)SizeColumnText(*row);
            (void)ViewFileInfo(*row);
            if (folder == nullptr && row->IsFolder()) folder = row;
        }
        (void)model.FolderInfoText();
        if (folder == nullptr) break;
        model.EnterFolder(*folder);
        model.Poll();
    }
    model.OpenAndrParentFolder();
    model.Poll();
    model.GoToStorageCard();
    model.Poll();
    (void)model.CurrentDirText();
    return 0;
}
