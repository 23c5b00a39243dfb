/*
 * Keeps the browsing state as three paths. requestedPath_ is where the user wants to go,
 * openingPath_ is the folder whose listing started last, and currentPath_ is what entries_ shows;
 * reloadPending_ forces a new listing of a path already opened. Tree and key events only change
 * the request, and Poll or OpenAndrFolder carries it out. StartPolledListing and FinishListing
 * split that into a start and an end, with listing_ set in between. The rest builds the folder
 * index from the tablet and the sorted rows and texts of the file list.
 */
#include "filemanager/file_manager_model.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "filemanager/filemanager_texts.h"
#include "foundation/UGlobal.h"
#include "foundation/ascii_text.h"
#include "foundation/command_runner.h"
#include "foundation/tablet_shell_text.h"

namespace slabkit {

namespace texts = filemanager_texts;

// One va_list cannot be read twice, so a copy measures the length first; the text is then
// formatted into a string of that size. The +1 counts the NUL that vsnprintf writes after the
// text. A negative length (a format error) or an empty result gives "".
std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

TFileManagerModel::TFileManagerModel(TabletAdb adb) : adb_(std::move(adb)) {}

TFileManagerModel::OpenResult TFileManagerModel::OpenAndrFolder(const std::string& requested) {
    // "/" and "" both mean the root. Mapping one onto the other lets the test against openingPath_
    // below treat them as one folder.
    const std::string path = requested == "/" ? std::string() : requested;
    // While a listing runs, only the newest request is kept, for a later poll.
    if (ListingUnderWay()) {
        requestedPath_ = path;
        return OpenResult::Deferred;
    }
    // Example: with openingPath_ "/sdcard", a request for "/sdcard" and no reload pending gives
    // NothingToDo, so the poll does not list an unchanged folder again.
    if (path == openingPath_ && !reloadPending_) return OpenResult::NothingToDo;
    if (adb_.getSerial().empty()) return OpenResult::NoDevice;

    // listing_ is set and reloadPending_ cleared before adb runs, so events handled while the
    // command waits see a listing under way.
    StartListing(path);
    TEntryList fresh;
    bool listed = false;
    std::string errors;
    try {
        listed = ListRemoteFolder(adb_, path, fresh, &errors);
    } catch (...) {
        FinishListing(path, ListingEnd::StartFailed, {});
        throw;
    }
    if (!listed) {
        // The tablet went away between the two serial queries.
        requestedPath_ = path;
        // FinishListing puts openingPath_ back to the shown folder and sets reloadPending_, so the
        // next poll tries this path again.
        return FinishListing(path, ListingEnd::NoDevice, {});
    }
    return FinishListing(path, ListingEnd::Listed, std::move(fresh), std::move(errors));
}

TFileManagerModel::OpenResult TFileManagerModel::Poll() {
    // While an operation runs, the poll only defers; the request stays for a later tick.
    if (operations_ > 0) return OpenResult::Deferred;
    return OpenAndrFolder(requestedPath_);
}

std::optional<std::string> TFileManagerModel::StartPolledListing() {
    if (operations_ > 0 || ListingUnderWay()) return std::nullopt;
    // Uses the same root mapping and same-folder test as OpenAndrFolder but never checks the
    // serial. A missing tablet comes back to FinishListing as NoDevice.
    const std::string path = requestedPath_ == "/" ? std::string() : requestedPath_;
    if (path == openingPath_ && !reloadPending_) return std::nullopt;
    StartListing(path);
    return path;
}

void TFileManagerModel::StartListing(const std::string& path) {
    reloadPending_ = false;
    openingPath_ = path;
    listing_ = true;
}

TFileManagerModel::OpenResult TFileManagerModel::FinishListing(const std::string& path,
                                                               ListingEnd end, TEntryList entries,
                                                               std::string errors) {
    // listing_ is cleared on every end, so the next request can always start.
    listing_ = false;
    switch (end) {
        case ListingEnd::Listed:
            // The swap moves the new entries in without copying; the old ones leave with the
            // parameter.
            entries_.swap(entries);
            listingError_ = std::move(errors);
            currentPath_ = path;
            return OpenResult::Listed;
        case ListingEnd::NoDevice:
            // Nothing was listed: the old content stays and the folder is tried again
            // (unless a newer request has replaced it meanwhile).
            openingPath_ = currentPath_;
            reloadPending_ = true;
            return OpenResult::NoDevice;
        case ListingEnd::StartFailed:
            // The listing is over even when adb could not be started; otherwise every
            // later request would wait for it forever.
            ClearEntryList(entries_);
            listingError_.clear();
            currentPath_ = path;
            return OpenResult::Listed;
    }
    // Reached only for a value outside the three named cases.
    return OpenResult::Listed;
}

void TFileManagerModel::RefreshAndrFolder() {
    // Requests the shown folder with a forced reload, so the same-path test in OpenAndrFolder does
    // not skip it.
    reloadPending_ = true;
    requestedPath_ = currentPath_;
}

void TFileManagerModel::TreeSelectionChanged(const TFolderNode* node) {
    selectedNode_ = node;
    // A null node only clears the selection and requests nothing.
    if (!node) return;
    requestedPath_ = node->Path();
    reloadPending_ = true;
}

void TFileManagerModel::TreeMousePressed() {
    if (!selectedNode_) return;
    const std::string path = selectedNode_->Path();
    // The press comes before any selection change, and pressing the node already selected raises
    // none. A press on the node whose folder was opened last therefore becomes a reload here.
    if (path != openingPath_) {
        requestedPath_ = path;
    } else {
        reloadPending_ = true;
    }
}

void TFileManagerModel::ActiveTreeNode(const std::string& path) {
    const TFolderNode* node = tree_.FindPath(path);
    // A path the tree does not know is requested directly, with a reload.
    if (!node) {
        requestedPath_ = path;
        reloadPending_ = true;
        return;
    }
    // Selecting the node requests its folder; an already selected node requests nothing.
    if (node != selectedNode_) TreeSelectionChanged(node);
}

void TFileManagerModel::OpenAndrParentFolder() {
    // Example: "/sdcard/DCIM" leads to "/sdcard", and "/sdcard" leads to "", the root, because the
    // slash at index 0 leaves an empty prefix.
    const size_t slash = currentPath_.rfind('/');
    ActiveTreeNode(slash == std::string::npos ? std::string() : currentPath_.substr(0, slash));
}

void TFileManagerModel::LeftKeyPressed() {
    // Both "" and "/" are the root, which has no parent.
    if (currentPath_.empty() || currentPath_ == "/") return;
    OpenAndrParentFolder();
}

void TFileManagerModel::EnterFolder(const TAndrFileInfo& folder) {
    // The path is built from the raw name, so a name that is not valid UTF-8 still reaches its
    // folder. At the root, "" + "/" + name gives "/name".
    ActiveTreeNode(currentPath_ + "/" + folder.RawName);
}

// With no tablet the resolved path is empty, and ActiveTreeNode receives it as the root path.
void TFileManagerModel::GoToStorageCard() { ActiveTreeNode(ResolveRemoteLink(adb_, "/sdcard")); }

std::vector<std::string> TFileManagerModel::IndexPaths() { return slabkit::IndexPaths(adb_); }

void TFileManagerModel::LoadIndex(const IndexProgress& progress) {
    AdoptIndex(BuildFolderIndex(adb_, progress));
}

void TFileManagerModel::AdoptIndex(TFolderIndex index) {
    // The old selection points into the tree about to be replaced, so it is cleared before the
    // move. ActiveTreeNode then sees no selection and selects the storage card's node afresh.
    selectedNode_ = nullptr;
    tree_ = std::move(index.tree);
    ActiveTreeNode(index.storageCard);
}

std::vector<std::string> IndexPaths(const TabletAdb& adb) {
    std::vector<std::string> paths;
    TEntryList root;
    // The root is listed once; with no tablet the list of paths is empty.
    if (!ListRemoteFolder(adb, "/", root)) return paths;
    for (const TAndrFileInfo& entry : root) {
        if (!entry.IsFolder()) continue;
        // BaseName is the decoded name, so a folder whose name is not valid UTF-8 is empty here
        // and skipped.
        const std::string& name = entry.BaseName;
        // "." and ".." would make du walk the root itself (and everything under it).
        if (name.empty() || name == "." || name == ".." || name == "mnt" || name == "system" ||
            name == "proc" || name == "data") {
            continue;
        }
        paths.push_back("/" + name);
    }
    // mnt, data and system are skipped above and added here, so they are indexed after every other
    // top-level folder; proc is never indexed.
    paths.insert(paths.end(), {"/mnt", "/data", "/system"});
    return paths;
}

TFolderIndex BuildFolderIndex(const TabletAdb& adb, const IndexProgress& progress) {
    TFolderIndex index;
    const std::vector<std::string> paths = IndexPaths(adb);
    const int count = static_cast<int>(paths.size());
    for (int i = 0; i < count; ++i) {
        // Progress is reported before each folder is walked, counting from 1. With three paths the
        // calls are (1, 3), (2, 3) and (3, 3).
        if (progress) progress(i + 1, count, paths[i]);
        CreateFolderTree(adb, index.tree, paths[i]);
    }
    index.storageCard = ResolveRemoteLink(adb, "/sdcard");
    return index;
}

std::string TFileManagerModel::CurrentDirText() const {
    // A current path that is not valid UTF-8 shows as an empty text.
    return currentPath_.empty() ? std::string("/") : DecodeTabletName(currentPath_);
}

int TFileManagerModel::FolderCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const TAndrFileInfo& e) { return e.IsFolder(); }));
}

int TFileManagerModel::FileCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const TAndrFileInfo& e) { return e.IsFile(); }));
}

std::string TFileManagerModel::FolderInfoText() const {
    return FormatText(texts::kFolderInfoFormat, FolderCount(), FileCount());
}

bool TFileManagerModel::ChmodAllowed() const {
    // The appended "/" makes "/system" itself match, while "/systemx" does not.
    return (currentPath_ + "/").rfind("/system/", 0) == 0;
}

// ---- Rows --------------------------------------------------------------------------

namespace {

bool LessIgnoringAsciiCase(const std::string& a, const std::string& b) {
    // Characters are compared as unsigned char after AsciiLower, so bytes of 0x80 and above are
    // not taken as negative.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(AsciiLower(x)) <
               static_cast<unsigned char>(AsciiLower(y));
    });
}

}  // namespace

std::vector<const TAndrFileInfo*> SortForDisplay(const TEntryList& entries) {
    std::vector<const TAndrFileInfo*> rows;
    rows.reserve(entries.size());
    for (const TAndrFileInfo& entry : entries) rows.push_back(&entry);
    SortRows(rows, FileColumn::Name, false);
    return rows;
}

void SortRows(std::vector<const TAndrFileInfo*>& rows, FileColumn column, bool descending) {
    // Compares a and b in the column only: <0, 0, >0.
    auto compare = [column](const TAndrFileInfo& a, const TAndrFileInfo& b) -> int {
        switch (column) {
            case FileColumn::Name:
                // Names that differ only in ASCII case compare as 0 and keep their listing order
                // under the stable sort.
                return LessIgnoringAsciiCase(a.DisplayName, b.DisplayName)   ? -1
                       : LessIgnoringAsciiCase(b.DisplayName, a.DisplayName) ? 1
                                                                             : 0;
            case FileColumn::Size:
                return a.Size < b.Size ? -1 : (b.Size < a.Size ? 1 : 0);
            case FileColumn::DateTime:
                // "yyyy-mm-dd HH:MM" sorts by time as text.
                return a.DateTime.compare(b.DateTime);
            case FileColumn::Permissions:
                return a.Permissions.compare(b.Permissions);
        }
        return 0;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const TAndrFileInfo* a, const TAndrFileInfo* b) {
        // Folders come before files in both directions; descending reverses the order only within
        // each group.
        if (a->IsFolder() != b->IsFolder()) return a->IsFolder();
        const int order = compare(*a, *b);
        if (order != 0) return descending ? order > 0 : order < 0;
        // A tie in another column falls back to ascending name order, whatever the direction. A
        // tie on Name stays as it is.
        return column != FileColumn::Name && LessIgnoringAsciiCase(a->DisplayName, b->DisplayName);
    });
}

int FileIconIndex(const TAndrFileInfo& entry) {
    // Extensions are matched exactly and with case, so ".JPG" gets 0 like an unknown extension. A
    // file with no extension gets 4.
    if (entry.IsFolder()) return 1;
    const std::string& ext = entry.Extension;
    if (ext == ".apk") return 2;
    if (ext == ".png" || ext == ".jpg" || ext == ".gif" || ext == ".bmp") return 5;
    if (ext == ".txt") return 8;
    if (ext == ".mp3" || ext == ".mp4") return 6;
    if (ext == ".rmvb") return 7;
    if (ext == ".xml" || ext == ".htm" || ext == ".html") return 9;
    if (ext.empty()) return 4;
    return 0;
}

std::string SizeColumnText(const TAndrFileInfo& entry) {
    return entry.IsFile() ? FormatSize(entry.Size) : std::string();
}

FileInfoTexts ViewFileInfo(const TAndrFileInfo& entry) {
    FileInfoTexts result;
    result.path = entry.DisplayName;
    const std::string mode = PermissionsToMode(entry.Permissions);
    if (entry.IsFile()) {
        // Files get the date, mode and size; folders get only the date and mode, through their own
        // format.
        result.info = FormatText(texts::kFileInfoFormat, entry.DateTime.c_str(), mode.c_str(),
                                 FormatSize(entry.Size).c_str());
    } else {
        result.info =
            FormatText(texts::kFolderInfoLineFormat, entry.DateTime.c_str(), mode.c_str());
    }
    return result;
}

}  // namespace slabkit
