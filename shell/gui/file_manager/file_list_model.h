// The file list of the file manager window: the entries of the folder shown, one row
// each, in four columns (名称, 大小, 修改日期, 权限). Rows point into the browsing
// model's Entries, so the window resets this model around every listing. Sorting by a
// column keeps folders first; the name column is edited in place, and an edit asks for
// a rename instead of changing the row (the row shows the tablet's name until the
// folder is listed again).
//
// Thread rules: user-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

#include "filemanager/file_manager_model.h"

namespace slabkit {

class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TFileListModel(QObject* parent = nullptr);

    // Shows `entries` (null: nothing) in the current sort order. The entries must stay
    // unchanged until the next call.
    void SetEntries(const TEntryList* entries);
    const TAndrFileInfo* EntryAt(int row) const;
    int RowOf(const TAndrFileInfo* entry) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

    // The ten file icons, by FileIconIndex.
    static QIcon FileIcon(int index);

  signals:
    // An in-place edit of the name ended with `newName`.
    void RenameRequested(const TAndrFileInfo& entry, const QString& newName);

  private:
    void SortRows();

    std::vector<const TAndrFileInfo*> rows_;
    FileColumn sortColumn_ = FileColumn::Name;
    bool descending_ = false;
};

}  // namespace slabkit
