/*
 * Keeps the file manager's folder tree: a root node whose children sit in maps keyed by name, so
 * they stay in byte order. The tree is filled from the output of "busybox du -h" run over adb.
 * CreateFolderTree runs du and hands the whole answer to AddDuOutputToTree. It then collects every
 * line without a tab as a complaint. AddDuOutputToTree reads the lines from the last to the first
 * with a cursor node, climbing or descending by each line's piece count. EnsureRoot and
 * InsertChildSorted both keep nodeCount_ in step with the nodes they create. FindPath and Path
 * convert between tablet paths and nodes.
 */
#include "filemanager/folder_tree.h"

#include <string_view>

#include "filemanager/android_file.h"
#include "filemanager/tablet_adb.h"
#include "filemanager/tablet_shell_quote.h"
#include "foundation/UGlobal.h"

namespace slabkit {

namespace {

// Lines whose relative path splits into more than this many pieces are skipped, not added.
constexpr size_t kMaxDepth = 30;

}  // namespace

std::vector<const TFolderNode*> TFolderNode::Children() const {
    std::vector<const TFolderNode*> children;
    children.reserve(children_.size());
    // A std::map iterates in ascending key order, so the result follows the byte order of the
    // texts. The pointers stay owned by this node's map.
    for (const auto& [text, child] : children_) children.push_back(child.get());
    return children;
}

const TFolderNode* TFolderNode::FindChild(const std::string& text) const {
    auto found = children_.find(text);
    return found == children_.end() ? nullptr : found->second.get();
}

std::string TFolderNode::Path() const {
    std::vector<const TFolderNode*> chain;
    // The loop stops before the root, because the root has no parent. So the root's text never
    // enters a path, and the root itself yields "". Example: "b" under "a" under the root gives
    // the chain [b, a] and the path "/a/b".
    for (const TFolderNode* node = this; node && node->parent_; node = node->parent_) {
        chain.push_back(node);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += "/" + (*it)->text_;
    return path;
}

TFolderNode* TFolderTree::EnsureRoot() {
    if (!root_) {
        root_ = std::make_unique<TFolderNode>();
        root_->text_ = "Android设备";
        // A fresh root starts a new tree, so the count restarts at 1 rather than growing.
        nodeCount_ = 1;
    }
    return root_.get();
}

TFolderNode* TFolderTree::InsertChildSorted(TFolderNode* parent, const std::string& name) {
    // std::string compares with memcmp, i.e. byte-wise as unsigned bytes.
    auto [it, inserted] = parent->children_.try_emplace(name);
    // try_emplace leaves an existing entry untouched. A duplicate name returns the existing node,
    // and the count does not change.
    if (inserted) {
        it->second = std::make_unique<TFolderNode>();
        it->second->text_ = name;
        it->second->parent_ = parent;
        // FindPath and AddDuOutputToTree compare this level with piece counts, so it must stay one
        // more than the parent's level.
        it->second->level_ = parent->level_ + 1;
        ++nodeCount_;
    }
    return it->second.get();
}

const TFolderNode* TFolderTree::FindPath(const std::string& path) const {
    if (!root_) return nullptr;
    const TFolderNode* node = root_.get();
    if (path.empty() || path == "/") return node;
    std::vector<std::string> pieces;
    SplitText(path, "/", pieces);
    // pieces[0] is skipped. The final check expects Level() + 1 pieces, so the first piece is
    // taken as the part before the leading slash.
    for (size_t i = 1; i < pieces.size(); ++i) {
        // Node texts hold decoded names (AddDuOutputToTree decodes each piece), so the path's
        // pieces are decoded the same way before lookup.
        const TFolderNode* child = node->FindChild(DecodeTabletName(pieces[i]));
        // A partial match stops here, and the level check below then returns null for it.
        if (!child) break;
        node = child;
    }
    // Found only when the whole path was matched.
    return static_cast<size_t>(node->Level()) + 1 == pieces.size() ? node : nullptr;
}

void TFolderTree::Clear() {
    // Every node is owned through root_, so this frees the whole tree. Node pointers taken earlier
    // must not be used afterwards.
    root_.reset();
    nodeCount_ = 0;
}

void AddDuOutputToTree(TFolderTree& tree, const std::string& duOutput) {
    std::vector<std::string> lines;
    SplitText(duOutput, "\r\n", lines);
    // The root is created before the error check, so even a "No such file" answer leaves a tree
    // with its root.
    TFolderNode* cursor = tree.EnsureRoot();
    if (!lines.empty() && lines.front().find("No such file or directory") != std::string::npos) {
        return;
    }
    std::vector<std::string> pieces;
    // du prints a folder after its sub-folders, so reading from the end meets each parent before
    // its children.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::string trimmed = Trim(*line);
        // Example: "4.0K\t/sdcard/DCIM" has its slash at 5, so relative is "sdcard/DCIM". Blank
        // lines, including the empty ones between "\r" and "\n", find no slash and are skipped.
        const size_t slash = trimmed.size() > 1 ? trimmed.find('/', 1) : std::string::npos;
        if (slash == std::string::npos) continue;
        const std::string relative = Trim(trimmed.substr(slash + 1));
        if (relative.empty()) return;  // du's own root: everything above is outside it
        if (relative.rfind("du:", 0) == 0 || relative.find("can't open", 1) != std::string::npos ||
            relative.find("Permission denied", 1) != std::string::npos) {
            continue;
        }
        pieces.clear();
        SplitText(relative, "/", pieces);
        const size_t k = pieces.size();
        // k is 0 only when SplitText yields no piece. Paths deeper than kMaxDepth are dropped
        // instead of built.
        if (k < 1 || k > kMaxDepth) continue;
        for (std::string& piece : pieces) piece = DecodeTabletName(Trim(piece));

        // du lists a folder after everything below it; in reversed order the cursor's
        // ancestors are the folders of the line's leading pieces.
        size_t level = static_cast<size_t>(cursor->Level());
        // Example: the cursor is "sdcard/DCIM/Camera" (level 3) and the next line is
        // "sdcard/Music" (k = 2). The cursor climbs to DCIM at level 2, and the next branch adds
        // Music beside it.
        while (level > k) {
            cursor = cursor->Parent();
            --level;
        }
        if (level == k) {
            // Here level equals k and k is at least 1, so the cursor is never the root and has a
            // parent. The last piece becomes a sibling of the cursor.
            cursor = tree.InsertChildSorted(cursor->Parent(), pieces[k - 1]);
        } else {
            // Each missing folder below the cursor is created from pieces[level]. The pieces
            // before that index are taken to be the cursor's ancestors, which is not checked
            // against their names.
            while (level < k) {
                cursor = tree.InsertChildSorted(cursor, pieces[level]);
                ++level;
            }
        }
    }
}

std::string CreateFolderTree(const TabletAdb& adb, TFolderTree& tree, const std::string& path) {
    const std::string serial = adb.getSerial ? adb.getSerial() : std::string();
    // Without a serial nothing runs, the tree is not touched and no complaint is returned.
    if (serial.empty()) return std::string();
    // The path is first guarded against a leading "-" and then quoted, so the tablet's shell
    // passes it to du as one word.
    const std::string output = adb.runToEnd(AdbShellCommand(
        serial, {"busybox", "du", "-h", QuoteForTabletShell(TabletPathArgument(path))}));
    // RunCommandToEnd puts one space before the output; only a blank text is empty.
    if (output.find_first_not_of(" \r\n") == std::string::npos) return std::string();
    AddDuOutputToTree(tree, output);
    // du's own lines are "SIZE<TAB>PATH"; anything else is a complaint.
    std::string complaints;
    size_t begin = 0;
    while (begin < output.size()) {
        size_t end = output.find_first_of("\r\n", begin);
        if (end == std::string::npos) end = output.size();
        const std::string line = Trim(output.substr(begin, end - begin));
        // Example: "du: can't open 'x': Permission denied" has no tab and is collected.
        // "4.0K\t/sdcard" is a folder line and is not.
        if (!line.empty() && line.find('\t') == std::string::npos) {
            complaints += (complaints.empty() ? "" : "\n") + line;
        }
        // Skips the single "\r" or "\n" found. A "\r\n" pair leaves an empty line, which Trim
        // empties and the check above ignores.
        begin = end + 1;
    }
    return complaints;
}

}  // namespace slabkit
