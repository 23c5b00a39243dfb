// TFileManageForm: life cycle, the index loading, the poll and its listings, the tree
// and the list, the selection and the details line.
#include "shell/gui/file_manager/file_manage_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include "filemanager/filemanager_texts.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"
#include "shell/core/window_texts.h"
#include "shell/gui/message_box.h"
#include "shell/gui/ui_text.h"

namespace slabkit {

namespace fmtexts = filemanager_texts;

namespace {

// The window's executor: the owner's (or a queued call on the application object),
// and the task runs only while this window exists.
Executor BoundTo(QWidget* window, Executor owner) {
    // Without an owner executor, tasks are queued on the application object's event loop. With no
    // application instance, the task is dropped.
    if (!owner) {
        owner = [](Task task) {
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
        };
    }
    // The QPointer becomes null when the window is destroyed. A task queued before then but run
    // afterwards checks it and does nothing.
    QPointer<QWidget> alive(window);
    return [alive, owner](Task task) {
        owner([alive, task = std::move(task)] {
            if (alive) task();
        });
    };
}

}  // namespace

// work_ sends results back through the bound executor, so any callback that captures this runs
// only while the form exists.
TFileManageForm::TFileManageForm(TFileManageServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      services_(std::move(services)),
      work_(BoundTo(this, services_.executor), services_.startThread),
      model_(services_.adb),
      opsUi_(this) {
    // Defaults fill in whatever the caller left empty, so later code never has to test these two
    // services.
    if (!services_.sleeper) services_.sleeper = &DefaultSleeper();
    if (services_.openFileFolder.empty()) services_.openFileFolder = GetOpenFileFolder();
    BuildDesign();
    WireEvents();
    // Creation: files may be dropped on the window, the download folder is read.
    setAcceptDrops(true);
    BackupDir = ReadDownloadFolderSetting();
}

TFileManageForm::~TFileManageForm() {
    // Work still running keeps its own copies; from now on it reaches nothing here.
    work_.Close();
    tmrControler->stop();
    // The list's rows point into model_'s entries. Emptying it here means no view reads them once
    // model_ is destroyed.
    fileList_->SetEntries(nullptr);
}

// Must run after BuildDesign, since each sender is one of its widgets. The views' selectionModel()
// exists only once their models are set.
void TFileManageForm::WireEvents() {
    connect(btnCloseWin, &TTovixStandardButton2::Clicked, this, &TFileManageForm::btnCloseWinClick);
    connect(tmrControler, &QTimer::timeout, this, &TFileManageForm::tmrControlerTimer);
    connect(btn_PDir_AndrFile, &TTovixNormalButton::Clicked, this,
            &TFileManageForm::OpenAndrParentFolder);
    connect(lbl_Btn_System, &TFileManagerLink::Clicked, this,
            [this] { ActiveTreeNode("/system"); });
    connect(lbl_Btn_DirApp, &TFileManagerLink::Clicked, this,
            [this] { ActiveTreeNode("/system/app"); });
    connect(lbl_Btn_Data, &TFileManagerLink::Clicked, this, [this] { ActiveTreeNode("/data"); });
    connect(lbl_Btn_SDCard, &TFileManagerLink::Clicked, this, &TFileManageForm::GoToStorageCard);
    connect(tv_AndrFolders->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFileManageForm::TreeSelectionChanged);
    connect(lv_Tablet_Files->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFileManageForm::ListSelectionChanged);
    connect(lv_Tablet_Files, &QAbstractItemView::doubleClicked, this,
            &TFileManageForm::lv_Tablet_FilesDblClick);
    // The menu items are enabled for the current selection first. The click point is mapped from
    // viewport to screen coordinates for the popup.
    connect(lv_Tablet_Files, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        pmRtClickAndrFilePopup();
        pmRtClickAndrFile->popup(lv_Tablet_Files->viewport()->mapToGlobal(at));
    });
    connect(fileList_, &TFileListModel::RenameRequested, this, &TFileManageForm::RenameRequested);
    connect(mnOpenFile, &QAction::triggered, this, &TFileManageForm::lv_Tablet_FilesDblClick);
    connect(mnRenameFile, &QAction::triggered, this, &TFileManageForm::mnRenameFileClick);
    connect(mnDownloadFile, &QAction::triggered, this, &TFileManageForm::btn_Backup_AndrFileClick);
    connect(mnDeleteFile, &QAction::triggered, this, [this] { ProcSelectedAndrFiles("delete"); });
    connect(btn_Upload_AndrFile, &TTovixNormalButton::Clicked, this,
            &TFileManageForm::btn_Upload_AndrFileClick);
    connect(btn_Backup_AndrFile, &TTovixNormalButton::Clicked, this,
            &TFileManageForm::btn_Backup_AndrFileClick);
    connect(btn_Del_AndrFile, &TTovixNormalButton::Clicked, this,
            [this] { ProcSelectedAndrFiles("delete"); });
    connect(btn_Chmod_AndrFile, &TTovixNormalButton::Clicked, this,
            &TFileManageForm::btn_Chmod_AndrFileClick);
    connect(btn_StartUpload_AndrFile, &TTovixNormalButton::Clicked, this,
            &TFileManageForm::btn_StartUpload_AndrFileClick);
    connect(TovixNormalButton1, &TTovixNormalButton::Clicked, pnl_Upload_File, &QWidget::hide);
    connect(Label10, &TFileManagerLink::Clicked, this, &TFileManageForm::Label10Click);
    connect(btn_Download_Start, &TTovixNormalButton::Clicked, this,
            [this] { ProcSelectedAndrFiles("download"); });
    connect(TovixNormalButton2, &TTovixNormalButton::Clicked, pnl_Download_File, &QWidget::hide);
    // All mode boxes share one handler.
    for (QCheckBox* box : ModeBoxes)
        connect(box, &QCheckBox::clicked, this, &TFileManageForm::ModeBoxClick);
    connect(btn_SaveMode, &TTovixNormalButton::Clicked, this,
            [this] { ProcSelectedAndrFiles("chmod"); });
    connect(TovixNormalButton3, &TTovixNormalButton::Clicked, pnl_SetMode, &QWidget::hide);
}

// ---- Life cycle -------------------------------------------------------------------------

void TFileManageForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show sets the columns and schedules the index load; showing the window again
    // after a hide does neither.
    if (!firstShow_) return;
    firstShow_ = false;
    // The list's columns, then the index loading a moment after the window appears.
    QHeaderView* header = lv_Tablet_Files->header();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // In column order: name, size, date, permissions.
    const int widths[] = {350, 60, 115, 70};
    for (int column = 0; column < 4; ++column)
        lv_Tablet_Files->setColumnWidth(column, widths[column]);
    header->setStretchLastSection(false);
    QTimer::singleShot(services_.indexDelayMs, this, &TFileManageForm::LoadIndex);
}

// Stops the poll and closes the work before the window goes, so no listing starts or reports back
// after closing.
void TFileManageForm::closeEvent(QCloseEvent* event) {
    tmrControler->stop();
    work_.Close();
    event->accept();
}

void TFileManageForm::btnCloseWinClick() { close(); }

bool TFileManageForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == pnlTitleBar) {
        // A press on the title panel moves the window. The panel gets other events too
        // (children added, paint): only mouse events are read as such.
        const bool mouseEvent = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                                type == QEvent::MouseButtonRelease;
        // Stays null for non-mouse events. Every branch below checks the type before using it.
        auto* mouse = mouseEvent ? static_cast<QMouseEvent*>(event) : nullptr;
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            // The platform's own move is tried first. Only when it is refused does the manual drag
            // below track the offset itself.
            if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return true;
            dragging_ = true;
            // The offset from the window's corner to the cursor. With the window at (100, 100) and
            // a press at (130, 110), the offset is (30, 10), so a move to (200, 150) places the
            // window at (170, 140).
            dragOffset_ = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        if (type == QEvent::MouseMove && dragging_) {
            move(mouse->globalPosition().toPoint() - dragOffset_);
            return true;
        }
        if (type == QEvent::MouseButtonRelease && dragging_) {
            dragging_ = false;
            return true;
        }
    } else if (watched == tv_AndrFolders->viewport() && type == QEvent::MouseButtonPress) {
        // Before the press changes the selection: pressing on the selected node reloads it.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a press on a node tells the model; a press on empty space leaves it alone.
        if (tv_AndrFolders->indexAt(mouse->position().toPoint()).isValid())
            model_.TreeMousePressed();
    } else if (watched == lv_Tablet_Files && type == QEvent::KeyPress) {
        // A handled key is consumed so the view does not act on it a second time.
        if (ListKeyPressed(static_cast<QKeyEvent*>(event)->key())) return true;
    } else if (watched == lbl_Val_Download_LocalDir && type == QEvent::MouseButtonRelease) {
        // A release on the folder label acts as a click on the link. The event is not consumed.
        Label10Click();
    }
    return QWidget::eventFilter(watched, event);
}

bool TFileManageForm::ListKeyPressed(int key) {
    // Keys an in-place editor leaves (Return ends the edit) reach the list too.
    if (!lv_Tablet_Files->hasFocus()) return false;
    // Return, Enter and Right open the entry as a double-click would. Left goes up through the
    // model, then the tree follows.
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Right:
            lv_Tablet_FilesDblClick();
            return true;
        case Qt::Key_Left:
            model_.LeftKeyPressed();
            SyncTreeSelection();
            return true;
        case Qt::Key_Delete:
            ProcSelectedAndrFiles("delete");
            return true;
        default:
            return false;
    }
}

// ---- Index loading ----------------------------------------------------------------------

void TFileManageForm::LoadIndex() {
    // The job holds copies only: an adb handle from work_, work_ itself and a QPointer to the
    // label. Nothing in it reaches into the form.
    const TabletAdb adb = work_.Guarded(services_.adb);
    work_.Run<TFolderIndex>(
        [adb, work = work_, label = QPointer<QLabel>(lblLoadingMsg)] {
            // Each progress step is posted back to the form's thread. The label pointer is checked
            // there, since the label may be gone by then.
            return BuildFolderIndex(adb, [&](int i, int n, const std::string& path) {
                work.Post(
                    [label, text = FormatText(fmtexts::kLoadingIndexFormat, i, n, path.c_str())] {
                        if (label) label->setText(U(text));
                    });
            });
        },
        [this](std::optional<TFolderIndex> index, const std::string& error) {
            IndexLoadedHandler(std::move(index), error);
        });
}

void TFileManageForm::IndexLoadedHandler(std::optional<TFolderIndex> index,
                                         const std::string& error) {
    // An error is shown but does not stop the rest: the form goes on with an empty index.
    if (!error.empty()) ShowError(error);
    // Without an index the tree stays empty and the list still browses from the root.
    model_.AdoptIndex(index ? std::move(*index) : TFolderIndex{});
    folderTree_->SetTree(&model_.Tree());
    // The root is expanded only when the tree has nodes; an empty tree has no root index.
    if (!model_.Tree().Empty()) tv_AndrFolders->expand(folderTree_->IndexOf(model_.Tree().Root()));
    SyncTreeSelection();
    indexLoaded_ = true;
    pnlLoadingBox->hide();
    // The poll is started here only, so listings begin after the tree is in place.
    tmrControler->start();
}

// ---- The poll and its listings ----------------------------------------------------------

void TFileManageForm::tmrControlerTimer() {
    // A nullopt means the model has no listing to start on this tick.
    const std::optional<std::string> path = model_.StartPolledListing();
    if (!path) return;
    ++listingsStarted_;
    // An empty path is the root and shows as "/". Any other path is decoded from the tablet's name
    // form for display.
    lbl_Val_Dir4Upload->setText(path->empty() ? QString("/") : U(DecodeTabletName(*path)));
    pnlLoadingDir->show();
    pnlLoadingDir->raise();
    using End = TFileManagerModel::ListingEnd;
    struct Listing {
        End end = End::NoDevice;
        TEntryList entries;
    };
    const TabletAdb adb = work_.Guarded(services_.adb);
    work_.Run<Listing>(
        [adb, path = *path] {
            Listing listing;
            // The end stays NoDevice unless the listing succeeded.
            if (ListRemoteFolder(adb, path, listing.entries)) listing.end = End::Listed;
            return listing;
        },
        [this, path = *path](std::optional<Listing> listing, const std::string& error) {
            // No result at all means the job itself failed. This is reported as StartFailed
            // together with the error text.
            if (!listing) {
                ListingDone(path, End::StartFailed, {}, error);
            } else {
                ListingDone(path, listing->end, std::move(listing->entries), error);
            }
        });
}

void TFileManageForm::ListingDone(const std::string& path, TFileManagerModel::ListingEnd end,
                                  TEntryList entries, const std::string& error) {
    pnlLoadingDir->hide();
    // The rows point into the entries about to be replaced.
    fileList_->SetEntries(nullptr);
    const auto result = model_.FinishListing(path, end, std::move(entries));
    // Pointed at the entries again only after FinishListing has taken the new ones into model_.
    fileList_->SetEntries(&model_.Entries());
    // When there is no device, the folder lines are updated and the device message shown. The
    // error text is then not shown.
    if (result == TFileManagerModel::OpenResult::NoDevice) {
        ShowFolder();
        ShowNoDevice();
        return;
    }
    ShowFolder();
    if (!error.empty()) ShowError(error);
}

// The list, its overlay and the lines about the folder shown.
void TFileManageForm::ShowFolder() {
    pnlMsgNoFile->setVisible(model_.Entries().empty());
    lbl_Val_CurrDir->setText(U(model_.CurrentDirText()));
    lbl_Val_FolderInfo->setText(U(model_.FolderInfoText()));
    // The info line and the action buttons appear only while rows are selected.
    pnl_FileInfo->setVisible(!lv_Tablet_Files->selectionModel()->selectedRows().isEmpty());
    pnl_Btns4Chosen->setVisible(!lv_Tablet_Files->selectionModel()->selectedRows().isEmpty());
}

void TFileManageForm::ShowNoDevice() {
    // The poll retries at every tick; one message at a time.
    if (noDeviceBoxOpen_) return;
    noDeviceBoxOpen_ = true;
    // The flag is set while the message call runs, so a tick arriving during it does not open a
    // second one.
    opsUi_.ShowMessage(fmtexts::kNoDevice);
    noDeviceBoxOpen_ = false;
}

void TFileManageForm::ShowError(const std::string& error) {
    // Traced first, then shown as a critical box with the application title.
    Trace("file manager: " + error);
    ShowMessageBox({this, TFileOpsWindowUi::BoxText(error), U(slabkit::texts::kAppTitle),
                    QMessageBox::Critical, QMessageBox::Ok});
}

// ---- Going to a folder ----------------------------------------------------------------------

void TFileManageForm::RefreshAndrFolder() { model_.RefreshAndrFolder(); }

void TFileManageForm::ActiveTreeNode(const std::string& path) {
    // The model chooses the node. The tree then mirrors that choice instead of driving it.
    model_.ActiveTreeNode(path);
    SyncTreeSelection();
}

void TFileManageForm::OpenAndrParentFolder() {
    model_.OpenAndrParentFolder();
    SyncTreeSelection();
}

void TFileManageForm::GoToStorageCard() {
    const TabletAdb adb = work_.Guarded(services_.adb);
    // Resolving the /sdcard link takes a device call, so it runs as background work. On success,
    // navigation goes to the resolved folder rather than the link itself.
    work_.Run<std::string>([adb] { return ResolveRemoteLink(adb, "/sdcard"); },
                           [this](std::optional<std::string> target, const std::string& error) {
                               if (!error.empty()) {
                                   ShowError(error);
                                   return;
                               }
                               ActiveTreeNode(*target);
                           });
}

// The tree shows the model's selected node (the model decides what a selection asks).
void TFileManageForm::SyncTreeSelection() {
    const QModelIndex wanted = folderTree_->IndexOf(model_.SelectedNode());
    // Nothing happens if the node is not in the tree or is already current.
    if (!wanted.isValid() || tv_AndrFolders->currentIndex() == wanted) return;
    // Set while the tree is moved, so TreeSelectionChanged ignores the change this causes and the
    // model is not asked again for its own choice.
    syncingTree_ = true;
    tv_AndrFolders->setCurrentIndex(wanted);
    tv_AndrFolders->scrollTo(wanted);
    syncingTree_ = false;
}

void TFileManageForm::TreeSelectionChanged() {
    if (syncingTree_) return;
    const QModelIndexList selected = tv_AndrFolders->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    // Only the first selected index counts, since the tree selects one node at a time.
    model_.TreeSelectionChanged(folderTree_->NodeAt(selected.front()));
}

// ---- The list ---------------------------------------------------------------------------

std::vector<TAndrFileInfo> TFileManageForm::SelectedEntries() const {
    // selectedRows comes in selection order. Sorting by row gives entries from top to bottom.
    // Copies are returned, so they stay valid if a listing resets the list.
    QModelIndexList rows = lv_Tablet_Files->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<TAndrFileInfo> entries;
    for (const QModelIndex& row : rows) {
        if (const TAndrFileInfo* entry = fileList_->EntryAt(row.row())) entries.push_back(*entry);
    }
    return entries;
}

void TFileManageForm::lv_Tablet_FilesDblClick() {
    const std::vector<TAndrFileInfo> selection = SelectedEntries();
    if (selection.empty()) return;
    // With several rows selected, only the topmost is opened.
    OpenAndrFile(selection.front());
}

void TFileManageForm::ListSelectionChanged(const QItemSelection& selected,
                                           const QItemSelection& deselected) {
    QItemSelectionModel* selection = lv_Tablet_Files->selectionModel();
    if (!selected.isEmpty()) {
        // The row that became selected; with several, the one the user acted on.
        QModelIndex row = selection->currentIndex();
        // The current index may not be selected, for example after a ctrl-click deselects it. In
        // that case the first newly selected index is used.
        if (!row.isValid() || !selection->isRowSelected(row.row()))
            row = selected.indexes().front();
        if (const TAndrFileInfo* entry = fileList_->EntryAt(row.row())) ViewFileInfo(*entry);
        pnl_FileInfo->show();
    } else if (!deselected.isEmpty()) {
        // The info line hides only when something was deselected and nothing new was selected.
        pnl_FileInfo->hide();
    }
    if (!selection->hasSelection()) {
        pnl_Btns4Chosen->hide();
    } else if (pnl_Btns4Chosen->isHidden()) {
        btn_Chmod_AndrFile->setVisible(model_.ChmodAllowed());
        pnl_Btns4Chosen->show();
    }
}

void TFileManageForm::ViewFileInfo(const TAndrFileInfo& entry) {
    const FileInfoTexts info = slabkit::ViewFileInfo(entry);
    lbl_Val_Path->setText(U(info.path));
    lbl_Val_Info->setText(U(info.info));
}

void TFileManageForm::pmRtClickAndrFilePopup() {
    const std::vector<TAndrFileInfo> copies = SelectedEntries();
    Selection selection;
    // These pointers point into copies, which lives until this function returns, longer than the
    // state check needs them.
    for (const TAndrFileInfo& entry : copies) selection.push_back(&entry);
    const FileMenuState state = FileMenuStateFor(selection, OperationRunning());
    mnOpenFile->setEnabled(state.open);
    mnRenameFile->setEnabled(state.rename);
    mnDownloadFile->setEnabled(state.exportEntries);
    mnDeleteFile->setEnabled(state.remove);
}

void TFileManageForm::mnRenameFileClick() {
    const QModelIndex current = lv_Tablet_Files->currentIndex();
    // No rename starts while an operation runs or without a current row.
    if (!current.isValid() || OperationRunning()) return;
    lv_Tablet_Files->setFocus();
    // The editor always opens on the name column, whichever column the current index is in.
    lv_Tablet_Files->edit(current.siblingAtColumn(0));
}

// ---- Files dropped from the desktop ---------------------------------------------------------

void TFileManageForm::dragEnterEvent(QDragEnterEvent* event) {
    // The drag is accepted if at least one item is a local file; otherwise it is left unaccepted
    // and the drop is refused.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void TFileManageForm::dropEvent(QDropEvent* event) {
    DropFiles(*event->mimeData());
    // Accepted even when nothing ends up uploaded.
    event->acceptProposedAction();
}

void TFileManageForm::DropFiles(const QMimeData& data) {
    // A URI list; only files of this computer can be pushed.
    std::vector<std::string> items;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) items.push_back(url.toLocalFile().toStdString());
    }
    // FilesToUpload picks what can be pushed from the dropped items. When it returns nothing, no
    // upload form opens.
    const std::vector<std::string> files = FilesToUpload(items);
    if (!files.empty()) ShowUploadForm(files);
}

}  // namespace slabkit
