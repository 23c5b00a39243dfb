// The file manager's browsing state without widgets: which folder is requested, being
// listed and shown, its entries, the folder tree and the tree's selected node. The
// window drives it (tree events, keys, the 250 ms poll) and draws what it holds.
//
// Thread rules: one thread (the window's). Listing runs adb and may let the window
// handle events meanwhile; the listing-under-way test and the operation guard keep a
// second listing from starting then, and keep Entries valid while an operation uses it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filemanager/android_file.h"
#include "filemanager/folder_tree.h"
#include "filemanager/tablet_adb.h"

namespace slabkit {

struct TFolderIndex;

class TFileManagerModel {
  public:
    explicit TFileManagerModel(TabletAdb adb);

    const TabletAdb& Adb() const { return adb_; }

    // Navigation state (tablet paths; "" is the root).
    const std::string& RequestedPath() const { return requestedPath_; }
    const std::string& OpeningPath() const { return openingPath_; }
    const std::string& CurrentPath() const { return currentPath_; }
    bool ReloadPending() const { return reloadPending_; }
    // From the start of a listing to its end. Also a reload of the folder shown counts,
    // though OpeningPath and CurrentPath are the same then: a second listing must not
    // start beside it, or its late result would replace a newer folder.
    bool ListingUnderWay() const { return listing_; }

    const TEntryList& Entries() const { return entries_; }
    // What the tablet said went wrong with the last listing (ListingErrors); empty
    // when it listed cleanly.
    const std::string& ListingError() const { return listingError_; }
    const TFolderTree& Tree() const { return tree_; }
    TFolderTree& Tree() { return tree_; }
    const TFolderNode* SelectedNode() const { return selectedNode_; }

    enum class OpenResult { Deferred, NothingToDo, NoDevice, Listed };
    // Carries out a request: lists the folder into Entries unless a listing is under
    // way (the request is kept) or the folder is the one started last and no reload
    // is pending. NoDevice: the caller shows "设备未连接"; the request stays pending.
    OpenResult OpenAndrFolder(const std::string& path);
    // The poll tick: OpenAndrFolder(RequestedPath) unless an operation is running.
    OpenResult Poll();

    // The poll tick in two steps, for a window that lists on another thread.
    // StartPolledListing decides like Poll (without asking for the serial: the listing
    // itself does) and, when a folder is to be listed, marks that listing as under way
    // and returns the folder; nothing when an operation runs, a listing is under way
    // or nothing new is requested. FinishListing takes what that listing gave; until
    // then every request waits, and the latest one is served next. `errors` are the
    // listing's complaints (ListingErrors), kept as ListingError().
    std::optional<std::string> StartPolledListing();
    enum class ListingEnd {
        Listed,       // `entries` is the folder's content
        NoDevice,     // no tablet: the old content stays, the request is tried again
        StartFailed,  // adb could not be started: the folder shows empty
    };
    OpenResult FinishListing(const std::string& path, ListingEnd end, TEntryList entries,
                             std::string errors = {});

    // Requests the current folder again.
    void RefreshAndrFolder();
    // The tree's selection changed (click or keyboard) to `node`.
    void TreeSelectionChanged(const TFolderNode* node);
    // The mouse was pressed over a tree item; the selection is still the old one.
    void TreeMousePressed();
    // Goes to a path: selects its node when the tree knows it, else requests it.
    void ActiveTreeNode(const std::string& path);
    // Goes to the parent of CurrentPath.
    void OpenAndrParentFolder();
    // Left key in the list: the parent, unless at the root.
    void LeftKeyPressed();
    // Enters a folder entry (a file entry is opened by the operations instead).
    void EnterFolder(const TAndrFileInfo& folder);
    // "存储卡": where /sdcard leads.
    void GoToStorageCard();

    // The top-level folders to index: the root's folders other than mnt, system, proc
    // and data, then "/mnt", "/data", "/system". Empty when no tablet is attached.
    std::vector<std::string> IndexPaths();
    // Builds the tree from du for each index path (progress(i, n, path) before each,
    // i from 1), then goes to the storage card.
    void LoadIndex(const std::function<void(int, int, const std::string&)>& progress);
    // The second half of LoadIndex for an index built elsewhere (BuildFolderIndex on
    // another thread): takes its tree and goes to the storage card.
    void AdoptIndex(TFolderIndex index);

    // While an operation runs the poll lists nothing.
    class OperationGuard {
      public:
        explicit OperationGuard(TFileManagerModel& model) : model_(model) { ++model_.operations_; }
        ~OperationGuard() { --model_.operations_; }
        OperationGuard(const OperationGuard&) = delete;
        OperationGuard& operator=(const OperationGuard&) = delete;

      private:
        TFileManagerModel& model_;
    };

    // Texts of the window.
    std::string CurrentDirText() const;  // the current path, "/" for the root
    std::string FolderInfoText() const;  // "当前目录（文件夹：%d    文件：%d）"
    int FolderCount() const;
    int FileCount() const;
    // "设置权限" is offered only inside /system.
    bool ChmodAllowed() const;

  private:
    // Marks the listing of `path` as started.
    void StartListing(const std::string& path);

    TabletAdb adb_;
    std::string requestedPath_;
    std::string openingPath_;
    std::string currentPath_;
    bool reloadPending_ = false;
    bool listing_ = false;
    int operations_ = 0;
    TEntryList entries_;
    std::string listingError_;
    TFolderTree tree_;
    const TFolderNode* selectedNode_ = nullptr;
};

// The index loading's work without the model, so that it can run on another thread:
// the folder tree from du for each index path, and where "/sdcard" leads.
using IndexProgress = std::function<void(int, int, const std::string&)>;
std::vector<std::string> IndexPaths(const TabletAdb& adb);
struct TFolderIndex {
    TFolderTree tree;
    std::string storageCard;  // ResolveRemoteLink("/sdcard")
};
TFolderIndex BuildFolderIndex(const TabletAdb& adb, const IndexProgress& progress);

// ---- The file list's rows ------------------------------------------------------

// Entries in display order: folders first, then by DisplayName ignoring ASCII case.
std::vector<const TAndrFileInfo*> SortForDisplay(const TEntryList& entries);
// The list's columns; a click on a column's header sorts by it.
enum class FileColumn { Name = 0, Size = 1, DateTime = 2, Permissions = 3 };
// Sorts rows by a column, folders always before files; rows equal in that column
// keep the name order. Name ascending is SortForDisplay's order.
void SortRows(std::vector<const TAndrFileInfo*>& rows, FileColumn column, bool descending);
// Index into the ten file icons (type and exact extension).
int FileIconIndex(const TAndrFileInfo& entry);
// Column "大小": FormatSize for files, empty for folders.
std::string SizeColumnText(const TAndrFileInfo& entry);

// The details line of a selected entry.
struct FileInfoTexts {
    std::string path;  // lbl_Val_Path: the DisplayName
    std::string info;  // lbl_Val_Info
};
FileInfoTexts ViewFileInfo(const TAndrFileInfo& entry);

// printf-style formatting of the fixed texts.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace slabkit
