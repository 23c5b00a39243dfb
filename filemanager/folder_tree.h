// The file manager's folder tree as plain data: one root node "Android设备" standing for
// the tablet's root folder, folder names below it, each node's children kept in
// ascending byte order. Built from "busybox du" output; a window mirrors it into its
// tree control. Not thread-safe: one thread (the window's) builds and reads it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filemanager/tablet_adb.h"

namespace slabkit {

class TFolderNode {
  public:
    const std::string& Text() const { return text_; }
    TFolderNode* Parent() const { return parent_; }
    int Level() const { return level_; }  // root 0
    int ImageIndex() const { return level_ == 0 ? 1 : 0; }
    // Children in ascending byte order of their texts.
    std::vector<const TFolderNode*> Children() const;
    size_t ChildCount() const { return children_.size(); }
    const TFolderNode* FindChild(const std::string& text) const;
    // Tablet path: "/" + texts from the first level down to this node; "" for the root.
    std::string Path() const;

  private:
    friend class TFolderTree;
    std::string text_;
    TFolderNode* parent_ = nullptr;
    int level_ = 0;
    // Keyed by text: lookup and ordered insertion stay logarithmic however many
    // sub-folders a folder has.
    std::map<std::string, std::unique_ptr<TFolderNode>> children_;
};

class TFolderTree {
  public:
    bool Empty() const { return !root_; }
    const TFolderNode* Root() const { return root_.get(); }
    // Adds the root node when the tree is empty; returns it.
    TFolderNode* EnsureRoot();
    // The child of `parent` whose text equals `name` byte for byte, else a new child
    // placed in byte order.
    TFolderNode* InsertChildSorted(TFolderNode* parent, const std::string& name);
    // The node of a tablet path ("" or "/" is the root), or null when the tree does
    // not know the whole path.
    const TFolderNode* FindPath(const std::string& path) const;
    size_t NodeCount() const { return nodeCount_; }
    void Clear();

  private:
    std::unique_ptr<TFolderNode> root_;
    size_t nodeCount_ = 0;
};

// Adds the folders named by "busybox du -h" output to the tree (Created when empty),
// reading the lines from the last to the first so every folder comes before its
// sub-folders. Error lines and lines without a "/" past the first character are
// skipped; a line that names the du root itself ends the build.
void AddDuOutputToTree(TFolderTree& tree, const std::string& duOutput);

// Runs "adb -s SERIAL shell busybox du -h PATH" (the serial from adb.getSerial) and adds
// its folders to the tree. Nothing happens when du prints nothing, or when there is no
// tablet serial (nothing is run). Returns the lines of the answer that name no folder
// (du's and adb's complaints, joined with "\n"); empty when there were none.
// CommandStartError reaches the caller.
std::string CreateFolderTree(const TabletAdb& adb, TFolderTree& tree, const std::string& path);

}  // namespace slabkit
