/*
 * Backs the file manager's four-column list with a vector of pointers to the browsing model's
 * entries, ordered by the free SortRows helper for the remembered column and direction. SetEntries
 * rebuilds that vector inside a model reset. data and headerData turn an entry into text, a
 * name-column icon and an alignment. sort reorders the pointers and moves every persistent index
 * with its entry. An edit of the name column is only passed on as RenameRequested and never
 * changes a row.
 */
#include "shell/gui/file_manager/file_list_model.h"

#include <algorithm>
#include <unordered_map>

#include "controls/gui/skin_painter.h"
#include "filemanager/filemanager_texts.h"
#include "shell/gui/ui_text.h"

namespace slabkit {

namespace fmtexts = filemanager_texts;

namespace {

// Cut once from the skin strip: ten 16 x 16 pictures side by side.
const std::vector<QIcon>& FileIcons() {
    // Built on the first call only, as a function-local static. If the skin strip fails to load,
    // all ten slots hold an empty QIcon; otherwise picture i is cut at x = i * 16, so icon 3
    // starts at x = 48.
    static const std::vector<QIcon> icons = [] {
        std::vector<QIcon> list;
        const QPixmap strip = LoadSkinImage("FileIcons");
        for (int i = 0; i < 10; ++i) {
            list.push_back(strip.isNull() ? QIcon() : QIcon(strip.copy(i * 16, 0, 16, 16)));
        }
        return list;
    }();
    return icons;
}

}  // namespace

TFileListModel::TFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

QIcon TFileListModel::FileIcon(int index) {
    const auto& icons = FileIcons();
    // Any index outside 0..9 gives an empty icon instead of reading past the table.
    return index >= 0 && index < int(icons.size()) ? icons[index] : QIcon();
}

void TFileListModel::SetEntries(const TEntryList* entries) {
    // The clear must sit inside the reset so that views drop their indexes to the old rows before
    // those pointers become invalid.
    beginResetModel();
    rows_.clear();
    if (entries) {
        rows_.reserve(entries->size());
        for (const TAndrFileInfo& entry : *entries) rows_.push_back(&entry);
        // Sorted at once, so a new listing comes up in the column and direction last chosen
        // through sort().
        SortRows();
    }
    endResetModel();
}

const TAndrFileInfo* TFileListModel::EntryAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[row] : nullptr;
}

int TFileListModel::RowOf(const TAndrFileInfo* entry) const {
    const auto found = std::find(rows_.begin(), rows_.end(), entry);
    return found == rows_.end() ? -1 : int(found - rows_.begin());
}

int TFileListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows, and each row's children count is zero.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TFileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
    const TAndrFileInfo* entry = EntryAt(index.row());
    if (!entry) return {};
    // The column number maps straight onto FileColumn, so its order must match the header titles
    // below.
    const auto column = FileColumn(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (column) {
                case FileColumn::Name:
                    return U(entry->DisplayName);
                case FileColumn::Size:
                    return U(SizeColumnText(*entry));
                case FileColumn::DateTime:
                    return U(entry->DateTime);
                case FileColumn::Permissions:
                    return U(entry->Permissions);
            }
            return {};
        case Qt::DecorationRole:
            // Only the name column carries a picture; FileIconIndex chooses one of the ten.
            return column == FileColumn::Name ? QVariant(FileIcon(FileIconIndex(*entry)))
                                              : QVariant();
        case Qt::TextAlignmentRole:
            return column == FileColumn::Name ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                              : QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        static const char* const titles[] = {fmtexts::kColumnName, fmtexts::kColumnSize,
                                             fmtexts::kColumnDate, fmtexts::kColumnPermissions};
        // A section outside 0..3 gets an empty title.
        return section >= 0 && section < 4 ? QString::fromUtf8(titles[section]) : QString();
    }
    if (role == Qt::TextAlignmentRole) {
        return section == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                            : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only the name column is editable, which matches the column check in setData.
    if (index.isValid() && index.column() == 0) flags |= Qt::ItemIsEditable;
    return flags;
}

bool TFileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const TAndrFileInfo* entry = EntryAt(index.row());
    if (!entry || role != Qt::EditRole || index.column() != 0) return false;
    // The receiver gets the entry unchanged, so it still knows the old name for the rename.
    emit RenameRequested(*entry, value.toString());
    return false;  // the row keeps the tablet's name until the folder is listed again
}

void TFileListModel::sort(int column, Qt::SortOrder order) {
    // A column outside the four leaves both the order and the stored sort settings untouched.
    if (column < 0 || column > 3) return;
    sortColumn_ = FileColumn(column);
    descending_ = order == Qt::DescendingOrder;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Captured before SortRows, while the row numbers still name the right entries; afterwards
    // they are stale.
    const QModelIndexList before = persistentIndexList();
    std::vector<const TAndrFileInfo*> held;
    held.reserve(before.size());
    for (const QModelIndex& index : before) held.push_back(EntryAt(index.row()));
    SortRows();
    // Selection and current row follow their entries to the new places.
    if (!before.isEmpty()) {
        std::unordered_map<const TAndrFileInfo*, int> places;
        places.reserve(rows_.size());
        // Maps each entry pointer to its new row. The pointers are distinct because each row was
        // taken from a different entry.
        for (int row = 0; row < int(rows_.size()); ++row) places[rows_[row]] = row;
        QModelIndexList after;
        after.reserve(before.size());
        for (int i = 0; i < before.size(); ++i) {
            // The column stays the same and only the row moves: an index at (0, 2) whose entry
            // sorts to row 5 becomes (5, 2).
            after.push_back(index(places[held[i]], before[i].column()));
        }
        changePersistentIndexList(before, after);
    }
    // Sent after the persistent indexes have moved, so views redraw with selection and current row
    // on their entries.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The qualified name calls the free sorting function rather than this member.
void TFileListModel::SortRows() { slabkit::SortRows(rows_, sortColumn_, descending_); }

}  // namespace slabkit
