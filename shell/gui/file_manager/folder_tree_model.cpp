/*
 * Presents a TFolderTree as a one-column Qt item model whose single top row is the tree's root,
 * each index carrying its TFolderNode pointer. Child lists and their row numbers are built in
 * ChildrenOf on first request and kept in two caches that SetTree clears inside a model reset;
 * RowOf lists a node's parent when its row is not cached yet.
 */
#include "shell/gui/file_manager/folder_tree_model.h"

#include "controls/gui/skin_painter.h"

namespace slabkit {

TFolderTreeModel::TFolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {
    const QPixmap strip = LoadSkinImage("FolderTreeIcons");
    // With no strip image both icons stay null.
    if (!strip.isNull()) {
        // Two 16-by-16 pieces of the strip, at x 0 and x 16.
        icons_[0] = QIcon(strip.copy(0, 0, 16, 16));
        icons_[1] = QIcon(strip.copy(16, 0, 16, 16));
    }
}

void TFolderTreeModel::SetTree(const TFolderTree* tree) {
    beginResetModel();
    tree_ = tree;
    children_.clear();
    rows_.clear();
    endResetModel();
}

const TFolderNode* TFolderTreeModel::NodeAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<const TFolderNode*>(index.internalPointer()) : nullptr;
}

const std::vector<const TFolderNode*>& TFolderTreeModel::ChildrenOf(const TFolderNode* node) const {
    auto found = children_.find(node);
    if (found != children_.end()) return found->second;
    // References into an unordered_map survive rehashing, so the returned list stays valid until
    // SetTree clears the cache.
    auto& list = children_[node];
    list = node->Children();
    // A child's row is its position: the third child gets row 2.
    for (int row = 0; row < int(list.size()); ++row) rows_[list[row]] = row;
    return list;
}

int TFolderTreeModel::RowOf(const TFolderNode* node) const {
    // The root is the only top-level row, so its row is 0.
    if (!node->Parent()) return 0;
    auto found = rows_.find(node);
    if (found != rows_.end()) return found->second;
    // Listing the parent numbers all its children, this node among them.
    ChildrenOf(node->Parent());
    return rows_[node];
}

QModelIndex TFolderTreeModel::IndexOf(const TFolderNode* node) const {
    if (!node || !tree_ || tree_->Empty()) return {};
    return createIndex(RowOf(node), 0, const_cast<TFolderNode*>(node));
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!tree_ || tree_->Empty() || column != 0 || row < 0) return {};
    if (!parent.isValid()) {
        // Only row 0 exists at the top level.
        return row == 0 ? createIndex(0, 0, const_cast<TFolderNode*>(tree_->Root()))
                        : QModelIndex();
    }
    const auto& children = ChildrenOf(NodeAt(parent));
    return row < int(children.size()) ? createIndex(row, 0, const_cast<TFolderNode*>(children[row]))
                                      : QModelIndex();
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
    const TFolderNode* node = NodeAt(child);
    if (!node || !node->Parent()) return {};
    return IndexOf(node->Parent());
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (!tree_ || tree_->Empty()) return 0;
    if (!parent.isValid()) return 1;
    if (parent.column() != 0) return 0;
    return int(ChildrenOf(NodeAt(parent)).size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!tree_ || tree_->Empty()) return false;
    if (!parent.isValid()) return true;
    // ChildCount answers without listing the children, so the view can draw expand marks without
    // filling the caches.
    return NodeAt(parent)->ChildCount() > 0;
}

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const {
    const TFolderNode* node = NodeAt(index);
    if (!node) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(node->Text());
    // ImageIndex picks one of the two icons, so it must be 0 or 1.
    if (role == Qt::DecorationRole) return icons_[node->ImageIndex()];
    return {};
}

}  // namespace slabkit
