#include "filemanager/file_manager_model.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "filemanager/filemanager_texts.h"
#include "foundation/UGlobal.h"
#include "foundation/command_runner.h"

namespace slabkit {

namespace texts = filemanager_texts;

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
    const std::string path = requested == "/" ? std::string() : requested;
    if (ListingUnderWay()) {
        requestedPath_ = path;
        return OpenResult::Deferred;
    }
    if (path == openingPath_ && !reloadPending_) return OpenResult::NothingToDo;
    if (adb_.getSerial().empty()) return OpenResult::NoDevice;

    reloadPending_ = false;
    openingPath_ = path;
    TEntryList fresh;
    bool listed = false;
    std::string errors;
    try {
        listed = ListRemoteFolder(adb_, path, fresh, &errors);
    } catch (...) {
        // The listing is over even when adb could not be started; otherwise every
        // later request would wait for it forever.
        ClearEntryList(entries_);
        currentPath_ = path;
        throw;
    }
    if (!listed) {
        // The tablet went away between the two serial queries: nothing was listed,
        // the old content stays and the request stays pending.
        openingPath_ = currentPath_;
        requestedPath_ = path;
        reloadPending_ = true;
        return OpenResult::NoDevice;
    }
    entries_.swap(fresh);
    listingError_ = std::move(errors);
    currentPath_ = path;
    return OpenResult::Listed;
}

TFileManagerModel::OpenResult TFileManagerModel::Poll() {
    if (operations_ > 0) return OpenResult::Deferred;
    return OpenAndrFolder(requestedPath_);
}

void TFileManagerModel::RefreshAndrFolder() {
    reloadPending_ = true;
    requestedPath_ = currentPath_;
}

void TFileManagerModel::TreeSelectionChanged(const TFolderNode* node) {
    selectedNode_ = node;
    if (!node) return;
    requestedPath_ = node->Path();
    reloadPending_ = true;
}

void TFileManagerModel::TreeMousePressed() {
    if (!selectedNode_) return;
    const std::string path = selectedNode_->Path();
    if (path != openingPath_) {
        requestedPath_ = path;
    } else {
        reloadPending_ = true;
    }
}

void TFileManagerModel::ActiveTreeNode(const std::string& path) {
    const TFolderNode* node = tree_.FindPath(path);
    if (!node) {
        requestedPath_ = path;
        reloadPending_ = true;
        return;
    }
    // Selecting the node requests its folder; an already selected node requests nothing.
    if (node != selectedNode_) TreeSelectionChanged(node);
}

void TFileManagerModel::OpenAndrParentFolder() {
    const size_t slash = currentPath_.rfind('/');
    ActiveTreeNode(slash == std::string::npos ? std::string() : currentPath_.substr(0, slash));
}

void TFileManagerModel::LeftKeyPressed() {
    if (currentPath_.empty() || currentPath_ == "/") return;
    OpenAndrParentFolder();
}

void TFileManagerModel::EnterFolder(const TAndrFileInfo& folder) {
    ActiveTreeNode(currentPath_ + "/" + folder.RawName);
}

void TFileManagerModel::GoToStorageCard() {
    ActiveTreeNode(ResolveRemoteLink(adb_, "/sdcard"));
}

std::vector<std::string> TFileManagerModel::IndexPaths() {
    std::vector<std::string> paths;
    TEntryList root;
    if (!ListRemoteFolder(adb_, "/", root)) return paths;
    for (const TAndrFileInfo& entry : root) {
        if (!entry.IsFolder()) continue;
        const std::string& name = entry.BaseName;
        // "." and ".." would make du walk the root itself (and everything under it).
        if (name.empty() || name == "." || name == ".." || name == "mnt" || name == "system" ||
            name == "proc" || name == "data") {
            continue;
        }
        paths.push_back("/" + name);
    }
    paths.insert(paths.end(), {"/mnt", "/data", "/system"});
    return paths;
}

void TFileManagerModel::LoadIndex(
    const std::function<void(int, int, const std::string&)>& progress) {
    const std::vector<std::string> paths = IndexPaths();
    const int count = static_cast<int>(paths.size());
    for (int i = 0; i < count; ++i) {
        if (progress) progress(i + 1, count, paths[i]);
        CreateFolderTree(adb_, tree_, paths[i]);
    }
    GoToStorageCard();
}

std::string TFileManagerModel::CurrentDirText() const {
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
    return (currentPath_ + "/").rfind("/system/", 0) == 0;
}

// ---- Rows --------------------------------------------------------------------------

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool LessIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) {
                                            return static_cast<unsigned char>(AsciiLower(x)) <
                                                   static_cast<unsigned char>(AsciiLower(y));
                                        });
}

}  // namespace

std::vector<const TAndrFileInfo*> SortForDisplay(const TEntryList& entries) {
    std::vector<const TAndrFileInfo*> rows;
    rows.reserve(entries.size());
    for (const TAndrFileInfo& entry : entries) rows.push_back(&entry);
    std::stable_sort(rows.begin(), rows.end(), [](const TAndrFileInfo* a, const TAndrFileInfo* b) {
        if (a->IsFolder() != b->IsFolder()) return a->IsFolder();
        return LessIgnoringAsciiCase(a->DisplayName, b->DisplayName);
    });
    return rows;
}

int FileIconIndex(const TAndrFileInfo& entry) {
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
        result.info = FormatText(texts::kFileInfoFormat, entry.DateTime.c_str(), mode.c_str(),
                                 FormatSize(entry.Size).c_str());
    } else {
        result.info =
            FormatText(texts::kFolderInfoLineFormat, entry.DateTime.c_str(), mode.c_str());
    }
    return result;
}

}  // namespace slabkit
