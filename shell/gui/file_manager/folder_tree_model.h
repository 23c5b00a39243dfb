// The folder tree of the file manager window: one root row "Android设备" and the
// folders below it, read from the browsing model's TFolderTree. A node's children are
// listed (and their rows numbered) only when the view first asks for them, so a tree
// from a large index shows at once and a folder with tens of thousands of sub-folders
// opens in one pass over them.
//
// Thread rules: user-interface thread only. The tree must stay unchanged until the
// next SetTree.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <unordered_map>
#include <vector>

#include "filemanager/folder_tree.h"

namespace slabkit {

class TFolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit TFolderTreeModel(QObject* parent = nullptr);

    void SetTree(const TFolderTree* tree);
    const TFolderNode* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const TFolderNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    const std::vector<const TFolderNode*>& ChildrenOf(const TFolderNode* node) const;
    int RowOf(const TFolderNode* node) const;

    const TFolderTree* tree_ = nullptr;
    QIcon icons_[2];  // folder, device
    mutable std::unordered_map<const TFolderNode*, std::vector<const TFolderNode*>> children_;
    mutable std::unordered_map<const TFolderNode*, int> rows_;
};

}  // namespace slabkit
