/*
 * Runs the download-manager page: a side list of categories with task counts and a task list whose
 * rows are painted by hand from TTaskListData records. The task model and delegate share the
 * page's list_ records by pointer, and every record keeps its Row so that RepaintRecord can
 * repaint one rectangle without a model change. Engine events come in through HandleEvent and are
 * batched by a single-shot timer, and a one-second timer rechecks the visible rows for deleted
 * files and for tasks another program runs. Pointer handling goes through an event filter on the
 * task view's viewport, which lays out each row's hit areas before tracking the pointer. At
 * shutdown, ClearLists empties the task model before FreeRecords frees the records it points to.
 */
#include "shell/gui/download_page.h"

#include <sys/stat.h>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "controls/gui/skin_painter.h"
#include "controls/gui/ui_thread.h"
#include "device/connection_monitor.h"
#include "download/http/download_failure.h"
#include "download/local_file_name.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"
#include "shell/core/download_texts.h"
#include "shell/core/window_texts.h"
#include "shell/gui/message_box.h"
#include "shell/gui/ui_font.h"
#include "shell/gui/ui_text.h"

namespace slabkit {

namespace {

// ToRowRect gives an exclusive right and bottom: QRect(10, 20, 100, 30) becomes {10, 20, 110, 50}.
// QRect::right() would give 109, which is why the width is added instead.
QRect ToQRect(const TRowRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
TRowRect ToRowRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The side colours fill the side list's background and its rows, with kSideSelected used for a row
// that is selected or ticked.
const QColor kSideBackground(214, 234, 245);
const QColor kSideSelected(58, 156, 221);
const QColor kSideNormal(213, 233, 244);
const QColor kGridLine(0xE1, 0xE8, 0xEE);
// Task-row inks: warning for a stopped task that has a failure reason, elsewhere for a stopped
// task that another program runs, and deleted for the text shown in place of a missing file's
// install button.
const QColor kTitleInk(0x33, 0x37, 0x3A);
const QColor kDetailInk(0x66, 0x6B, 0x6F);
const QColor kWarningInk(0xC2, 0x45, 0x3A);
const QColor kElsewhereInk(0x1B, 0x68, 0xB0);
const QColor kDeletedInk(0x99, 0x9E, 0xA3);

// Each drawText call adds its own horizontal alignment to these flags.
constexpr int kTextFlags = Qt::AlignVCenter | Qt::TextSingleLine;

}  // namespace

// ---- Images ---------------------------------------------------------------------------------

TDownloadPageImages TDownloadPageImages::FromSkin(const std::map<std::string, QPixmap>& loaded) {
    // A name the skin did not load gives a null QPixmap, so the side delegate checks the icon with
    // isNull before drawing it.
    const auto get = [&](const char* name) {
        const auto found = loaded.find(name);
        return found == loaded.end() ? QPixmap() : found->second;
    };
    TDownloadPageImages images;
    images.icon = get("ICON1");
    images.installFirmware = get("ico_install_1");
    images.installOther = get("ico_install_2");
    images.deleteFinished = get("Ico_Del_2");
    images.start = get("StartDownLoad");
    images.stop = get("StopDownLoad");
    images.deleteRunning = get("DeleteDownLoad");
    images.progress = get("DownLoadStatusProgress");
    return images;
}

// The install width comes from the firmware image only, so both install images are laid out alike.
// The heights are taken from the strip images through StripFrameHeight.
TTaskRowImages TDownloadPageImages::Sizes() const {
    TTaskRowImages sizes;
    sizes.InstallWidth = installFirmware.width();
    sizes.InstallHeight = StripFrameHeight(installFirmware);
    sizes.FinishedDeleteHeight = StripFrameHeight(deleteFinished);
    sizes.StartStopHeight = StripFrameHeight(start);
    sizes.DeleteHeight = StripFrameHeight(deleteRunning);
    return sizes;
}

// ---- Models --------------------------------------------------------------------------------

int TDownloadSideModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
}

// captions_ and ticked_ always have the same length, because SetCaptions sizes both.
QVariant TDownloadSideModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const size_t row = static_cast<size_t>(index.row());
    if (role == Qt::DisplayRole) return captions_[row];
    if (role == Qt::CheckStateRole) return ticked_[row] ? Qt::Checked : Qt::Unchecked;
    return {};
}

// A reset leaves every row unticked. SideSelectionChanged ticks the selected row again.
void TDownloadSideModel::SetCaptions(const std::vector<QString>& captions) {
    beginResetModel();
    captions_ = captions;
    ticked_.assign(captions.size(), false);
    endResetModel();
}

// Rows out of range and unchanged captions are ignored, so UpdateCounts can run on every change
// (or with the side list empty) without redundant repaints.
void TDownloadSideModel::SetCaption(int row, const QString& caption) {
    if (row < 0 || row >= rowCount() || captions_[static_cast<size_t>(row)] == caption) return;
    captions_[static_cast<size_t>(row)] = caption;
    emit dataChanged(index(row), index(row));
}

// dataChanged is emitted only when the tick actually changes.
void TDownloadSideModel::SetTicked(int row, bool ticked) {
    if (row < 0 || row >= rowCount() || ticked_[static_cast<size_t>(row)] == ticked) return;
    ticked_[static_cast<size_t>(row)] = ticked;
    emit dataChanged(index(row), index(row));
}

bool TDownloadSideModel::Ticked(int row) const {
    return row >= 0 && row < rowCount() && ticked_[static_cast<size_t>(row)];
}

QString TDownloadSideModel::Caption(int row) const {
    return row >= 0 && row < rowCount() ? captions_[static_cast<size_t>(row)] : QString();
}

int TDownloadTaskModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Record range-checks the row first, so an invalid index or a stale row yields an empty QVariant.
QVariant TDownloadTaskModel::data(const QModelIndex& index, int role) const {
    const TTaskListData* record = Record(index.row());
    if (!index.isValid() || !record) return {};
    if (role == Qt::DisplayRole) return U(record->Task->Title);
    if (role == Qt::ToolTipRole) {
        // Why a task stopped or why its attempts fail, in full; else its description.
        if (!record->FailureText.empty()) return U(record->FailureText);
        // A running task (status 1) shows why its attempts fail before its description does.
        if (record->Task->DownLoadStatus == 1 && !record->AttemptFailureText.empty())
            return U(record->AttemptFailureText);
        if (!record->Task->CompatibleInfo.empty()) return U(record->Task->CompatibleInfo);
        return U(record->Task->Title);
    }
    return {};
}

// The model stores pointers and does not own the records, which live in list_ and are freed there.
void TDownloadTaskModel::SetRows(std::vector<TTaskListData*> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The removed record's Row becomes -1 so that RepaintRecord ignores it. The rows after it are
// renumbered: removing row 1 of four makes the old rows 2 and 3 into rows 1 and 2.
void TDownloadTaskModel::RemoveRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    rows_[static_cast<size_t>(row)]->Row = -1;
    rows_.erase(rows_.begin() + row);
    for (size_t i = static_cast<size_t>(row); i < rows_.size(); ++i)
        rows_[i]->Row = static_cast<int>(i);
    endRemoveRows();
}

TTaskListData* TDownloadTaskModel::Record(int row) const {
    return row >= 0 && row < rowCount() ? rows_[static_cast<size_t>(row)] : nullptr;
}

// ---- Delegates --------------------------------------------------------------------------------

TDownloadSideDelegate::TDownloadSideDelegate(const TDownloadPageImages& images, QObject* parent)
    : QStyledItemDelegate(parent), images_(images) {}

// Every side row has the same fixed size, matching the fixed-width side column.
QSize TDownloadSideDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(TDownloadManagePage::kSideWidth, TDownloadManagePage::kSideRowHeight);
}

// A row is marked when it is selected or ticked, so the shown category stays highlighted even when
// the selection is momentarily cleared.
void TDownloadSideDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QRect r = option.rect;
    const bool marked = (option.state & QStyle::State_Selected) ||
                        index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    painter->save();
    painter->fillRect(r, marked ? kSideSelected : kSideNormal);
    // The icon sits 6 pixels in and is centred vertically. The caption starts 30 pixels in, past
    // the icon.
    if (!images_.icon.isNull())
        painter->drawPixmap(r.left() + 6, r.top() + (r.height() - images_.icon.height()) / 2,
                            images_.icon);
    QFont font = option.font;
    font.setBold(marked);
    painter->setFont(font);
    painter->setPen(marked ? QColor(Qt::white) : QColor(Qt::black));
    painter->drawText(QRect(r.left() + 30, r.top(), r.width() - 30, r.height()),
                      Qt::AlignLeft | kTextFlags, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

TDownloadTaskDelegate::TDownloadTaskDelegate(const TDownloadPageImages& images,
                                             const TDownloadTaskModel& model, QObject* parent)
    : QStyledItemDelegate(parent), images_(images), model_(model) {}

// The height must stay kTaskRowHeight, because RefreshVisibleRows works out the visible rows by
// dividing pixel offsets by it.
QSize TDownloadTaskDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // One auto-sized column: the view gives every row its whole width.
    return QSize(1, TDownloadManagePage::kTaskRowHeight);
}

void TDownloadTaskDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // A row index with no record paints nothing.
    if (TTaskListData* record = model_.Record(index.row())) {
        painter->save();
        painter->setFont(option.font);
        PaintRow(*painter, option.rect, *record);
        painter->restore();
    }
}

void TDownloadTaskDelegate::PaintRow(QPainter& painter, const QRect& item,
                                     TTaskListData& record) const {
    // Counts every painted row.
    ++painted_;
    // Status 2 is treated as completed, 1 as running (it shows the stop button) and 0 as stopped.
    const bool completed = record.Task->DownLoadStatus == 2;
    const TTaskRowLayout layout = LayoutTaskRow(ToRowRect(item), completed, images_.Sizes());
    painter.fillRect(ToQRect(layout.Row), Qt::white);
    // A 1-pixel grid line is drawn at the row's exclusive bottom.
    painter.fillRect(QRect(item.left(), layout.Row.Bottom, item.width(), 1), kGridLine);
    // Hit areas are taken from the same layout that is painted. The event filter lays them out
    // again on pointer events, using the row's current rectangle.
    SetHitAreas(record, layout);

    const QFont normal = painter.font();
    QFont bold = normal;
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(kTitleInk);
    const QRect title = ToQRect(layout.Title);
    painter.drawText(
        title, Qt::AlignLeft | kTextFlags,
        painter.fontMetrics().elidedText(U(record.Task->Title), Qt::ElideRight, title.width()));
    painter.setFont(normal);
    painter.setPen(kDetailInk);
    painter.drawText(ToQRect(layout.Size), Qt::AlignLeft | kTextFlags, U(TaskSizeText(record)));

    if (completed) {
        // Firmware tasks get their own install image; every other category shares the second one.
        const QPixmap& install = record.Task->Category == kCategoryFirmware
                                     ? images_.installFirmware
                                     : images_.installOther;
        // Once the finished file has gone, the install button is replaced by a text and cannot be
        // pressed.
        if (record.FileMissing) {
            painter.setPen(kDeletedInk);
            painter.drawText(ToQRect(layout.Install), Qt::AlignCenter | Qt::TextSingleLine,
                             U(texts::kFileDeleted));
        } else {
            // Frame 2 is drawn while the row is pressed and the pointer is on the install button,
            // frame 1 on hover alone, and frame 0 otherwise.
            const int frame = record.RowPressed && record.InstallHover ? 2
                              : record.InstallHover                    ? 1
                                                                       : 0;
            DrawStripFrame(painter, install, frame, ToQRect(layout.Install));
        }
        DrawStripFrame(painter, images_.deleteFinished, record.DeleteHover ? 1 : 0,
                       ToQRect(layout.Delete));
        return;
    }

    const QRect status = ToQRect(layout.Status);
    const QString percent = U(TaskPercentText(record));
    // The percentage and a 6-pixel gap are taken off the status text: with a 200-pixel status area
    // and a 30-pixel percentage, the text gets 164 pixels.
    const int percentWidth =
        percent.isEmpty() ? 0 : painter.fontMetrics().horizontalAdvance(percent) + 6;
    painter.drawText(status, Qt::AlignRight | kTextFlags, percent);
    // Both special inks apply only to stopped tasks (status 0). A running task keeps the detail
    // ink even if an old reason lingers.
    painter.setPen(!record.FailureText.empty() && record.Task->DownLoadStatus == 0 ? kWarningInk
                   : record.RunningElsewhere && record.Task->DownLoadStatus == 0   ? kElsewhereInk
                                                                                   : kDetailInk);
    // A reason that names a path keeps its end (the file and the error) in view.
    const bool failed = !record.FailureText.empty() && record.Task->DownLoadStatus == 0;
    painter.drawText(status.adjusted(0, 0, -percentWidth, 0), Qt::AlignLeft | kTextFlags,
                     painter.fontMetrics().elidedText(U(TaskStatusText(record)),
                                                      failed ? Qt::ElideLeft : Qt::ElideRight,
                                                      status.width() - percentWidth));
    PaintProgressBar(painter, ToQRect(layout.Progress), images_.progress, record.Percent);
    // A running task shows the stop image and any other status shows the start image.
    DrawStripFrame(painter, record.Task->DownLoadStatus == 1 ? images_.stop : images_.start,
                   record.StartStopHover ? 1 : 0, ToQRect(layout.StartStop));
    DrawStripFrame(painter, images_.deleteRunning, record.DeleteHover ? 1 : 0,
                   ToQRect(layout.Delete));
}

// ---- The page -----------------------------------------------------------------------------------

TDownloadManagePage::TDownloadManagePage(QWidget* parent) : QWidget(parent) {
    // The delegates are given images_ at construction, so SetImages updates images_ and then
    // repaints both viewports.
    sideModel_ = new TDownloadSideModel(this);
    taskModel_ = new TDownloadTaskModel(this);
    sideDelegate_ = new TDownloadSideDelegate(images_, this);
    taskDelegate_ = new TDownloadTaskDelegate(images_, *taskModel_, this);

    Manage_Side_ListView = new QListView(this);
    Manage_Side_ListView->setModel(sideModel_);
    Manage_Side_ListView->setItemDelegate(sideDelegate_);
    Manage_Main_ListView = new QListView(this);
    Manage_Main_ListView->setModel(taskModel_);
    Manage_Main_ListView->setItemDelegate(taskDelegate_);
    // Both views are display-only: no editing and no keyboard focus. Selection is single so the
    // side list always has at most one category.
    for (QListView* view : {Manage_Side_ListView, Manage_Main_ListView}) {
        view->setFrameShape(QFrame::NoFrame);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setUniformItemSizes(true);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setFocusPolicy(Qt::NoFocus);
    }
    QPalette side = Manage_Side_ListView->palette();
    side.setColor(QPalette::Base, kSideBackground);
    Manage_Side_ListView->setPalette(side);
    Manage_Side_ListView->setFont(UiFont(13));
    Manage_Side_ListView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    QPalette main = Manage_Main_ListView->palette();
    main.setColor(QPalette::Base, Qt::white);
    Manage_Main_ListView->setPalette(main);
    Manage_Main_ListView->setFont(NamedFont("MS Sans Serif", 11));
    // Per-pixel scrolling with a half-row step lets the wheel move rows partway.
    Manage_Main_ListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    Manage_Main_ListView->verticalScrollBar()->setSingleStep(kTaskRowHeight / 2);
    // Adjust lays the items out again when the view is resized, so each row spans the new width.
    Manage_Main_ListView->setResizeMode(QListView::Adjust);
    // Tracking on the viewport delivers MouseMove without a button held, which hover highlighting
    // needs.
    Manage_Main_ListView->setMouseTracking(true);
    Manage_Main_ListView->viewport()->setMouseTracking(true);
    Manage_Main_ListView->viewport()->installEventFilter(this);

    connect(Manage_Side_ListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TDownloadManagePage::SideSelectionChanged);
    connect(Manage_Main_ListView, &QListView::clicked, this,
            [this](const QModelIndex& index) { ClickRow(index.row()); });

    // A single-shot timer bounds how often engine events cause repaints (see HandleEvent).
    repaintTimer_ = new QTimer(this);
    repaintTimer_->setSingleShot(true);
    repaintTimer_->setInterval(kEventRepaintMs);
    connect(repaintTimer_, &QTimer::timeout, this, &TDownloadManagePage::RepaintPending);

    // Repeats each second while the page is shown; RefreshVisibleRows returns at once when the
    // page is hidden.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(1000);
    connect(refreshTimer_, &QTimer::timeout, this, &TDownloadManagePage::RefreshVisibleRows);
}

TDownloadManagePage::~TDownloadManagePage() = default;

void TDownloadManagePage::SetImages(const TDownloadPageImages& images) {
    images_ = images;
    Manage_Main_ListView->viewport()->update();
    Manage_Side_ListView->viewport()->update();
}

// store and manager may be null. Queue and StartTask then report kStoreUnavailable followed by
// storeError_.
void TDownloadManagePage::Attach(TFileDownLoadHelper* store, TFileDownLoadManager* manager,
                                 const std::string& workFolder, const std::string& storeError) {
    store_ = store;
    manager_ = manager;
    workFolder_ = workFolder;
    storeError_ = storeError;
}

// The side list keeps a fixed width on the left and the task list takes the rest.
void TDownloadManagePage::resizeEvent(QResizeEvent*) {
    Manage_Side_ListView->setGeometry(0, 0, kSideWidth, height());
    Manage_Main_ListView->setGeometry(kSideWidth, 0, width() - kSideWidth, height());
}

// Refreshes at once rather than waiting for the first timer tick.
void TDownloadManagePage::showEvent(QShowEvent*) {
    RefreshVisibleRows();
    refreshTimer_->start();
}

// building_ stops the model reset from reloading or re-showing rows. Selecting row 0 afterwards
// triggers a single SideSelectionChanged, which loads and shows the first category.
void TDownloadManagePage::Build() {
    building_ = true;
    sideModel_->SetCaptions({U(texts::kSideDownloadingDesigned), U(texts::kSideFirmwareDesigned),
                             U(texts::kSideSoftware), U(texts::kSideGame)});
    building_ = false;
    SelectSideRow(0);
}

// setCurrentIndex with NoUpdate moves the current index without emitting another selection change.
void TDownloadManagePage::SelectSideRow(int row) {
    Manage_Side_ListView->selectionModel()->select(sideModel_->index(row),
                                                   QItemSelectionModel::ClearAndSelect);
    Manage_Side_ListView->selectionModel()->setCurrentIndex(sideModel_->index(row),
                                                            QItemSelectionModel::NoUpdate);
}

// Clearing first makes the selection change even when row 0 is already selected, so the
// downloading rows are rebuilt from list_.
void TDownloadManagePage::ShowDownloading() {
    Manage_Side_ListView->selectionModel()->clearSelection();
    SelectSideRow(0);
}

int TDownloadManagePage::SelectedSideRow() const {
    const QModelIndexList selected = Manage_Side_ListView->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Skipped while building_ is set, during resets made by Build and ClearLists.
void TDownloadManagePage::SideSelectionChanged() {
    if (building_) return;
    // The store is read only while list_ is empty. Later changes reach list_ through events, Queue
    // and deletions.
    if (list_.Empty() && store_) {
        try {
            list_.Load(*store_);
        } catch (const std::exception& error) {
            // A row the store cannot read (a category that is no number) lists nothing.
            Trace(std::string("cannot load the download tasks: ") + error.what());
        }
    }
    // The tick follows the selection. With nothing selected, no row is ticked and the task list
    // stays as it was.
    const int selected = SelectedSideRow();
    for (int row = 0; row < sideModel_->rowCount(); ++row)
        sideModel_->SetTicked(row, row == selected);
    if (selected >= 0) ShowCategory(selected);
}

void TDownloadManagePage::ShowCategory(int n) {
    // A negative n re-shows the selected category, or category 0 when nothing is selected;
    // HandleEvent and RefreshVisibleRows use this.
    if (n < 0) n = std::max(SelectedSideRow(), 0);
    shownCategory_ = n;
    TCategoryRows shown = list_.Category(n);
    // Completed rows check their files on disk once here, so a file deleted outside the program
    // shows as deleted.
    for (TTaskListData* record : shown.rows)
        if (record->Task->DownLoadStatus == 2)
            record->FileMissing = !FileExists(record->Task->LocalFile);
    // The hovered row index would point into the old rows, so it is dropped.
    hotRow_ = -1;
    taskModel_->SetRows(std::move(shown.rows));
    UpdateCounts(shown.counts);
    RefreshVisibleRows();
}

// Writes counts into the first kCategoryCount side rows. SetCaption skips rows the side model does
// not have.
void TDownloadManagePage::UpdateCounts(const std::array<int, kCategoryCount>& counts) {
    for (int row = 0; row < kCategoryCount; ++row)
        sideModel_->SetCaption(row, U(CategoryCaption(row, counts[static_cast<size_t>(row)])));
}

void TDownloadManagePage::RepaintRecord(const TTaskListData& record) {
    // Only the row's rectangle: QListView answers dataChanged by repainting the whole
    // list, which would cost every running download a full repaint per chunk.
    if (record.Row >= 0 && record.Row < taskModel_->rowCount())
        Manage_Main_ListView->update(taskModel_->index(record.Row));
}

// ---- Engine events and queueing ---------------------------------------------------------------

void TDownloadManagePage::HandleEvent(const TFileDownLoadEvent& event) {
    // Records and views may only be touched on the user-interface thread.
    AssertOnUiThread("TDownloadManagePage::HandleEvent");
    TTaskListData* record = list_.ApplyEvent(event);
    // An event for a task list_ does not know about is ignored.
    if (!record) return;
    // A finished task is marked status 2 in the store and the category is rebuilt, so the row
    // changes form and the counts change.
    if (event.Done) {
        if (store_) store_->SetDownLoadStatus(2, event.ID);
        ShowCategory(-1);
        return;
    }
    // Chunks arrive far more often than a person can read: the row repaints at most
    // once per frame interval, showing the latest figures.
    pendingRepaints_.insert(record->Task->ID);
    // Only an idle timer is started, so a burst of events repaints once per interval after the
    // first event, not once per chunk.
    if (!repaintTimer_->isActive()) repaintTimer_->start();
}

void TDownloadManagePage::RepaintPending() {
    // A task deleted since its event arrived is no longer found and is skipped.
    for (const int64_t id : pendingRepaints_)
        if (const TTaskListData* record = list_.Find(id)) RepaintRecord(*record);
    pendingRepaints_.clear();
}

TQueueResult TDownloadManagePage::Queue(const TQueuedDownload& item) {
    TQueueResult result;
    // Both the store and the engine are needed to queue a task.
    if (!store_ || !manager_) {
        result.Error = texts::kStoreUnavailable + storeError_;
        return result;
    }
    // A task already in the list is only restarted; no second store row is added.
    TTaskListData* record = list_.Find(item.ID);
    if (!record) {
        // The download goes to a ".td" name: "rom.zip" is stored as "rom.zip.td".
        const std::string localFile = item.LocalFile + ".td";
        if (!store_->AddTask(item.Title, item.Description, static_cast<uint8_t>(item.Category),
                             localFile, item.URL, item.ID)) {
            // On failure Added stays false and the store's reason is returned.
            result.Error = store_->LastError();
            return result;
        }
        // Added stays true even if the start below fails; that failure comes back in Error.
        result.Added = true;
        TFileDownLoadData task;
        task.ID = item.ID;
        task.Title = item.Title;
        task.CompatibleInfo = item.Description;
        task.URL = item.URL;
        task.Category = item.Category;
        task.LocalFile = localFile;
        // A row that was stored already (by another program) is what will download.
        try {
            if (std::optional<TFileDownLoadData> stored = store_->ReadTask(item.ID)) task = *stored;
        } catch (const std::exception& error) {
            Trace(std::string("cannot read a queued task back: ") + error.what());
        }
        // The stored copy may have any status, but a queued task is always listed as running
        // before it starts.
        task.DownLoadStatus = 1;
        record = &list_.Add(task);
    }
    record->Task->DownLoadStatus = 1;
    // StartTask puts the status back to 0 on failure, and the repaint shows that.
    result.Error = StartTask(*record);
    RepaintRecord(*record);
    return result;
}

// Returns an empty string on success, or a message to show. On failure the task is left stopped
// (status 0).
std::string TDownloadManagePage::StartTask(TTaskListData& record) {
    // Old reasons are cleared so a fresh attempt does not show a stale warning.
    record.FailureText.clear();
    record.AttemptFailureText.clear();
    if (!manager_) {
        record.Task->DownLoadStatus = 0;
        return texts::kStoreUnavailable + storeError_;
    }
    try {
        manager_->StartTask(record.Task->ID);
        record.RunningElsewhere = false;
        return {};
    } catch (const TTaskBusyError&) {
        record.Task->DownLoadStatus = 0;
        record.RunningElsewhere = true;
        return texts::kBusyElsewhere;
    } catch (const std::exception& error) {
        record.Task->DownLoadStatus = 0;
        // The reason is kept on the record for the tooltip and the status text, where it is elided
        // from the left.
        record.FailureText = PrintableText(error.what());
        return texts::kCannotStart + record.FailureText;
    }
}

// ---- Clicks
// -----------------------------------------------------------------------------------------

void TDownloadManagePage::ClickRow(int row) {
    TTaskListData* record = taskModel_->Record(row);
    if (!record) return;
    // ClickAction picks the action from the record's state.
    switch (ClickAction(*record)) {
        case TRowAction::Install:
            // An unset flashRunning counts as no flash running.
            if (host_.flashRunning && host_.flashRunning()) {
                Explain(texts::kFlashRunning, texts::kErrorCaption);
                return;
            }
            InstallDownLoadFile(record->Task->Category, record->Task->LocalFile);
            return;
        case TRowAction::StartStop:
            StartStop(*record);
            return;
        case TRowAction::Delete:
            AskAndDelete(*record);
            return;
        case TRowAction::None:
            return;
    }
}

void TDownloadManagePage::StartStop(TTaskListData& record) {
    if (record.Task->DownLoadStatus == 2) return;
    // The stopped status is painted before the engine is told, so the button changes at once.
    if (record.Task->DownLoadStatus == 1) {
        record.Task->DownLoadStatus = 0;
        RepaintRecord(record);
        if (manager_) manager_->StopTask(record.Task->ID);
        return;
    }
    record.Task->DownLoadStatus = 1;
    RepaintRecord(record);
    // The row is painted as running first, then again after StartTask in case the start failed and
    // reverted it to stopped.
    const std::string error = StartTask(record);
    RepaintRecord(record);
    if (!error.empty()) Explain(error, texts::kErrorCaption);
}

void TDownloadManagePage::AskAndDelete(TTaskListData& record) {
    // No is the default button, so a stray Enter keeps the task.
    const auto answer = ShowMessageBox({this, U(texts::kDeleteQuestion), U(texts::kSystemCaption),
                                        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::No});
    if (answer != QMessageBox::Yes) return;
    // The id is copied because list_.Remove frees the record.
    const int64_t id = record.Task->ID;
    if (manager_) manager_->StopTask(id);
    // The model row is removed while the record still exists (it reads record.Row), and before the
    // free leaves the model with a dangling pointer.
    taskModel_->RemoveRow(record.Row);
    list_.Remove(id);  // frees the record
    if (store_) store_->DeleteTask(id);
    hotRow_ = -1;
    // The counts follow at once (the rows shown stay as they are).
    UpdateCounts(list_.Category(shownCategory_).counts);
}

// A name that SafeLocalFileName rejects is treated like a missing file. Every shown row naming the
// same file is marked deleted, not only the clicked one.
void TDownloadManagePage::InstallDownLoadFile(int category, const std::string& localFile) {
    const std::string safe = SafeLocalFileName(localFile);
    if (safe.empty() || !FileExists(safe)) {
        for (TTaskListData* record : taskModel_->Rows()) {
            if (record->Task->LocalFile == localFile && !record->FileMissing) {
                record->FileMissing = true;
                RepaintRecord(*record);
            }
        }
        Explain(texts::kFileDeletedExplained, texts::kSystemCaption);
        return;
    }
    // The file is checked before the device, so a deleted file is reported even with no tablet
    // connected.
    if (!DeviceConnected) {
        Explain(texts::kNoDevice, texts::kErrorCaption);
        return;
    }
    const std::string path = workFolder_ + safe;
    // Category and path choose between flashing and APK install. An unset host callback does
    // nothing.
    switch (InstallRouteOf(category, path)) {
        case TInstallRoute::Flash:
            if (host_.flashRom) host_.flashRom(path);
            return;
        case TInstallRoute::InstallApk:
            if (host_.installApk) host_.installApk(path);
            return;
        case TInstallRoute::Unknown:
            Explain(texts::kUnknownFileType, texts::kErrorCaption);
            return;
    }
}

void TDownloadManagePage::Explain(const std::string& text, const char* caption) {
    ShowMessageBox({this, U(text), U(caption), QMessageBox::Information, QMessageBox::Ok});
}

// Only a regular file counts: a directory of the same name, or a name SafeLocalFileName rejects,
// counts as missing.
bool TDownloadManagePage::FileExists(const std::string& localFile) const {
    const std::string safe = SafeLocalFileName(localFile);
    struct stat st {};
    return !safe.empty() && ::stat((workFolder_ + safe).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Checks only the rows on screen, to keep the one-second poll cheap. With rows 50 pixels high,
// scroll value 120 and a 300-pixel viewport, rows 2 through 8 are checked (capped at the last
// row).
void TDownloadManagePage::RefreshVisibleRows() {
    if (!isVisible() || taskModel_->rowCount() == 0) return;
    const int top = Manage_Main_ListView->verticalScrollBar()->value();
    const int first = top / kTaskRowHeight;
    const int last = std::min(taskModel_->rowCount() - 1,
                              (top + Manage_Main_ListView->viewport()->height()) / kTaskRowHeight);
    bool finishedElsewhere = false;
    for (int row = first; row <= last; ++row) {
        TTaskListData& record = *taskModel_->Record(row);
        // For completed rows only file presence matters, and a repaint happens only when it
        // changes.
        if (record.Task->DownLoadStatus == 2) {
            const bool missing = !FileExists(record.Task->LocalFile);
            if (missing != record.FileMissing) {
                record.FileMissing = missing;
                RepaintRecord(record);
            }
            continue;
        }
        // Running tasks are left alone: the engine reports on them through HandleEvent.
        if (record.Task->DownLoadStatus != 0 || !manager_) continue;
        const bool elsewhere = manager_->IsRunningElsewhere(record.Task->ID);
        // While another program has the task, its progress is read from the store and from the
        // partial file.
        if (elsewhere) {
            FollowOtherProgram(record);
            record.RunningElsewhere = true;
            RepaintRecord(record);
            continue;
        }
        // Stopped tasks that were never running elsewhere need nothing more.
        if (!record.RunningElsewhere) continue;
        if (store_) {
            // The other program let the task go: take over what it stored.
            try {
                if (std::optional<TFileDownLoadData> stored = store_->ReadTask(record.Task->ID)) {
                    // The stored row replaces the task, but its status becomes 2 only when stored
                    // as finished and 0 otherwise, so it is never left marked as running here.
                    const int status = stored->DownLoadStatus == 2 ? 2 : 0;
                    *record.Task = *stored;
                    record.Task->DownLoadStatus = status;
                    finishedElsewhere |= status == 2;
                }
            } catch (const std::exception& error) {
                Trace(std::string("cannot re-read a task: ") + error.what());
            }
        }
        record.RunningElsewhere = false;
        RepaintRecord(record);
    }
    // A task finished elsewhere changes form and counts, so the category is rebuilt once after the
    // loop.
    if (finishedElsewhere) ShowCategory(-1);
}

void TDownloadManagePage::FollowOtherProgram(TTaskListData& record) {
    if (!store_) return;
    try {
        // If the store read fails, progress is left as it was.
        if (std::optional<TFileDownLoadData> stored = store_->ReadTask(record.Task->ID))
            record.Task->FileSize = stored->FileSize;
    } catch (const std::exception& error) {
        Trace(std::string("cannot re-read a task: ") + error.what());
        return;
    }
    std::string localFile = SafeLocalFileName(record.Task->LocalFile);
    if (localFile.empty()) return;
    // The partial file has the ".td" ending, which is added when the stored name lacks it.
    if (GetFileExt(localFile) != ".td") localFile += ".td";
    struct stat st {};
    // A missing partial file leaves the progress as it was.
    if (::stat((workFolder_ + localFile).c_str(), &st) == 0)
        SetProgressFromBytes(record, static_cast<uint64_t>(st.st_size));
}

// ---- Pointer
// --------------------------------------------------------------------------------------

int TDownloadManagePage::RowAt(const QPoint& point) const {
    // Returns -1 for a point below the last row or outside the list.
    const QModelIndex index = Manage_Main_ListView->indexAt(point);
    return index.isValid() ? index.row() : -1;
}

TTaskRowLayout TDownloadManagePage::RowLayout(int row) const {
    const TTaskListData* record = taskModel_->Record(row);
    if (!record) return {};
    // visualRect reflects the current scroll offset, so the areas match what is on screen.
    const QRect item = Manage_Main_ListView->visualRect(taskModel_->index(row));
    return LayoutTaskRow(ToRowRect(item), record->Task->DownLoadStatus == 2, images_.Sizes());
}

void TDownloadManagePage::LayOutRowHitAreas(int row) {
    if (TTaskListData* record = taskModel_->Record(row)) SetHitAreas(*record, RowLayout(row));
}

bool TDownloadManagePage::eventFilter(QObject* watched, QEvent* event) {
    // Only the task viewport is handled. Events are always passed on, so the view still emits
    // clicked.
    if (watched != Manage_Main_ListView->viewport()) return QWidget::eventFilter(watched, event);
    const std::vector<TTaskListData*>& rows = taskModel_->Rows();
    bool changed = false;
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
            const int row = RowAt(point);
            // The row the pointer left may lie beyond the rows cleared around the new one.
            if (hotRow_ >= 0 && hotRow_ != row && hotRow_ < static_cast<int>(rows.size()))
                changed |= ClearPointer({rows[static_cast<size_t>(hotRow_)]});
            hotRow_ = row;
            if (row < 0) break;
            // The hit areas are laid out again before tracking, since scrolling moves rows without
            // repainting their records first.
            LayOutRowHitAreas(row);
            changed |= TrackPointer(rows, row, point.x(), point.y());
            TTaskListData& record = *rows[static_cast<size_t>(row)];
            // RowPressed selects the pressed install frame and is cleared again on release.
            if (event->type() == QEvent::MouseButtonPress) {
                changed |= !record.RowPressed;
                record.RowPressed = true;
            } else if (event->type() == QEvent::MouseButtonRelease) {
                changed |= record.RowPressed;
                record.RowPressed = false;
            }
            // The hand cursor shows over any of the row's three buttons.
            const bool onButton =
                record.InstallHover || record.StartStopHover || record.DeleteHover;
            Manage_Main_ListView->viewport()->setCursor(onButton ? Qt::PointingHandCursor
                                                                 : Qt::ArrowCursor);
            break;
        }
        // Leaving the viewport clears hover on every row.
        case QEvent::Leave:
            changed = ClearPointer(rows);
            hotRow_ = -1;
            break;
        default:
            break;
    }
    // One viewport update covers every row whose hover or press changed.
    if (changed) Manage_Main_ListView->viewport()->update();
    return QWidget::eventFilter(watched, event);
}

// ---- Shutdown -----------------------------------------------------------------------------------

void TDownloadManagePage::ClearLists() {
    refreshTimer_->stop();
    repaintTimer_->stop();
    pendingRepaints_.clear();
    taskModel_->SetRows({});
    // Clearing the side rows would otherwise run SideSelectionChanged, which could reload list_
    // from the store.
    building_ = true;  // no reload while the side rows go
    sideModel_->SetCaptions({});
    building_ = false;
}

void TDownloadManagePage::FreeRecords() { list_.Clear(); }

}  // namespace slabkit
