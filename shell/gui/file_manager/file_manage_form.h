// TFileManageForm, "文件管理": the tablet's file system in a folder tree and a file
// list, with import (dialog or files dropped from the desktop), export, delete,
// permissions, in-place rename and opening a tablet file on the PC. A frameless
// 896 x 603 window the tools page opens modally and frees when it closes.
//
// Browsing follows TFileManagerModel: clicks and keys only request a folder, and the
// 250 ms poll (tmrControler) starts the latest request's listing once nothing else is
// listed. Every adb command runs on a work thread (TTabletWork); results come back
// through the window's executor. Operations run one at a time through the shared
// operations of filemanager/file_operations.h, with TFileOpsWindowUi as their
// FileOpsUi; while one runs the poll lists nothing.
//
// Thread rules: user-interface thread only. Closing ends the work's link to the
// window: a running adb command finishes on its own, nothing reaches the window.
//
// The components are public fields named as in the window's design, so tests reach
// them by name.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/gui/tovix_buttons.h"
#include "controls/gui/tovix_panels.h"
#include "filemanager/file_manager_model.h"
#include "filemanager/file_operations.h"
#include "filemanager/tablet_work.h"
#include "foundation/executor.h"
#include "foundation/sleeper.h"
#include "shell/gui/file_manager/file_list_model.h"
#include "shell/gui/file_manager/file_ops_window_ui.h"
#include "shell/gui/file_manager/folder_tree_model.h"

class QMimeData;

namespace slabkit {

// A blue label that acts as a link (the quick links, "更改目录").
class TFileManagerLink : public QLabel {
    Q_OBJECT
  public:
    explicit TFileManagerLink(const QString& text, QWidget* parent = nullptr);

  signals:
    void Clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// What the window uses from outside; tests replace any of it.
struct TFileManageServices {
    // The road to the tablet (serial and runner); called on work threads.
    TabletAdb adb;
    // The window's executor: queues a task onto the UI thread. Null: a queued call on
    // the application object.
    Executor executor;
    // Starts the window's work threads; null: detached threads.
    ThreadLauncher startThread;
    // The pauses between commands; null: real time.
    Sleeper* sleeper = nullptr;
    FileOpener opener = FileOpener::Desktop();
    // Where tablet files are fetched to be opened; empty: GetOpenFileFolder().
    std::string openFileFolder;
    // The index loading starts this long after the first show.
    int indexDelayMs = 1000;
    // "导入": the files chosen in the open dialog (empty when cancelled).
    std::function<std::vector<std::string>(QWidget* owner)> chooseUploadFiles;
    // The folder dialog: `title`, starting at `start` (may be empty); when `root` is not
    // empty only it or a folder inside it may be chosen. Empty when cancelled.
    std::function<std::string(QWidget* owner, const QString& title, const std::string& start,
                              const std::string& root)>
        chooseFolder;
};

class TFileManageForm : public QWidget {
    Q_OBJECT
  public:
    explicit TFileManageForm(TFileManageServices services, QWidget* parent = nullptr);
    ~TFileManageForm() override;

    // ---- Browsing (requests; the poll lists) ----
    void RefreshAndrFolder();
    void ActiveTreeNode(const std::string& path);
    void OpenAndrParentFolder();
    // A folder entry is entered; a file entry is fetched and opened on the PC.
    void OpenAndrFile(const TAndrFileInfo& entry);
    void ViewFileInfo(const TAndrFileInfo& entry);
    // The poll's tick: starts the requested folder's listing when nothing is listed.
    void tmrControlerTimer();

    // ---- Operations ----
    void ShowUploadForm(const std::vector<std::string>& localPaths);
    // "delete", "chmod", "download", "download.preview"; other texts do nothing.
    void ProcSelectedAndrFiles(const std::string& action);
    // Files dropped on the window: the local files of a URI list.
    void DropFiles(const QMimeData& data);

    // ---- Handlers bound to the components ----
    void btnCloseWinClick();
    void btn_Upload_AndrFileClick();
    void btn_StartUpload_AndrFileClick();
    void btn_Backup_AndrFileClick();
    void Label10Click();
    void btn_Chmod_AndrFileClick();
    void ModeBoxClick();
    void lv_Tablet_FilesDblClick();
    void mnRenameFileClick();
    // Enables the menu's items for the current selection (before it pops up).
    void pmRtClickAndrFilePopup();

    // ---- State ----
    TFileManagerModel& Model() { return model_; }
    TFileListModel& FileList() { return *fileList_; }
    TFolderTreeModel& FolderTree() { return *folderTree_; }
    // Copies of the selected rows' entries, in list order.
    std::vector<TAndrFileInfo> SelectedEntries() const;
    bool OperationRunning() const { return operationGuard_.has_value(); }
    bool IndexLoaded() const { return indexLoaded_; }
    // Listings started by the poll (diagnostics and tests).
    int ListingsStarted() const { return listingsStarted_; }
    // The work threads' link; tests wait on it.
    const TTabletWork& Work() const { return work_; }
    std::string BackupDir;

    // ---- Components ----
    TTovixSubTopPanel* pnlTitleBar = nullptr;
    TTovixCloseButton2* btnCloseWin = nullptr;
    QWidget* pnlBTop = nullptr;
    QLabel* lbl_Val_CurrDir = nullptr;
    TTovixNormalButton* btn_PDir_AndrFile = nullptr;
    TFileManagerLink* lbl_Btn_System = nullptr;
    TFileManagerLink* lbl_Btn_DirApp = nullptr;
    TFileManagerLink* lbl_Btn_Data = nullptr;
    TFileManagerLink* lbl_Btn_SDCard = nullptr;
    QTreeView* tv_AndrFolders = nullptr;
    QTreeView* lv_Tablet_Files = nullptr;
    QLabel* lbl_Val_FolderInfo = nullptr;
    QWidget* pnlButtons = nullptr;
    TTovixNormalButton* btn_Upload_AndrFile = nullptr;
    QWidget* pnl_Btns4Chosen = nullptr;
    TTovixNormalButton* btn_Backup_AndrFile = nullptr;
    TTovixNormalButton* btn_Del_AndrFile = nullptr;
    TTovixNormalButton* btn_Chmod_AndrFile = nullptr;
    QWidget* pnlLoadingBox = nullptr;
    QLabel* lblLoadingMsg = nullptr;
    QWidget* pnlLoadingDir = nullptr;
    QWidget* pnlMsgNoFile = nullptr;
    TTovixSubBottomPanel* pnlFooter = nullptr;
    QWidget* pnl_FileInfo = nullptr;
    QLabel* lbl_Val_Path = nullptr;
    QLabel* lbl_Val_Info = nullptr;
    QMenu* pmRtClickAndrFile = nullptr;
    QAction* mnOpenFile = nullptr;
    QAction* mnRenameFile = nullptr;
    QAction* mnDownloadFile = nullptr;
    QAction* mnDeleteFile = nullptr;
    // Upload panel.
    QWidget* pnl_Upload_File = nullptr;
    QTreeView* lv_UploadFiles = nullptr;
    QLabel* lbl_Msg_Upload = nullptr;
    QLabel* lbl_Val_Dir4Upload = nullptr;
    TTovixNormalButton* btn_StartUpload_AndrFile = nullptr;
    TTovixNormalButton* TovixNormalButton1 = nullptr;
    // Export panel.
    QWidget* pnl_Download_File = nullptr;
    QLabel* lbl_Msg_Download = nullptr;
    QLabel* lbl_Val_Download_LocalDir = nullptr;
    TFileManagerLink* Label10 = nullptr;
    QTreeView* lv_Download_File = nullptr;
    TTovixNormalButton* btn_Download_Start = nullptr;
    TTovixNormalButton* TovixNormalButton2 = nullptr;
    // Permission panel: owner, group, other, each read, write, execute.
    QWidget* pnl_SetMode = nullptr;
    std::array<QCheckBox*, 9> ModeBoxes{};
    QLabel* lbl_Val_ModeSet = nullptr;
    TTovixNormalButton* btn_SaveMode = nullptr;
    TTovixNormalButton* TovixNormalButton3 = nullptr;
    QTimer* tmrControler = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Construction of the designed components (file_manage_form_design.cpp).
    void BuildDesign();
    void BuildPathBar();
    void BuildBody();
    void BuildFooter();
    void BuildOverlays();
    void BuildUploadPanel();
    void BuildExportPanel();
    void BuildModePanel();
    void WireEvents();
    QWidget* MakeOperationPanel(const char* title);
    // Browsing (file_manage_form.cpp).
    void LoadIndex();
    void IndexLoadedHandler(std::optional<TFolderIndex> index, const std::string& error);
    void ListingDone(const std::string& path, TFileManagerModel::ListingEnd end, TEntryList entries,
                     const std::string& error);
    void ShowFolder();
    void SyncTreeSelection();
    void TreeSelectionChanged();
    void ListSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void GoToStorageCard();
    void ShowNoDevice();
    void ShowError(const std::string& error);
    bool ListKeyPressed(int key);
    // Operations (file_manage_form_operations.cpp).
    using Operation = std::function<bool(const TOperationPlace&, FileOpsUi&)>;
    // Runs `operation` on a work thread unless one runs; `after` gets whether it ran
    // (false also when adb could not be started) on the window's thread.
    bool RunOperation(Operation operation, std::function<void(bool ran)> after);
    void ShowOperationPanel(QWidget* panel);
    void EnableOperationButtons(bool enabled);
    void ShowExportPreview(const std::vector<TAndrFileInfo>& selection);
    void ChooseDownloadFolder();
    std::string ChooseFolder(const std::string& start, const std::string& root);
    void RenameRequested(const TAndrFileInfo& entry, const QString& newName);
    void FillModePanel();

    TFileManageServices services_;
    TTabletWork work_;
    TFileManagerModel model_;
    TFileOpsWindowUi opsUi_;
    std::optional<TFileManagerModel::OperationGuard> operationGuard_;
    TFileListModel* fileList_ = nullptr;
    TFolderTreeModel* folderTree_ = nullptr;
    QStandardItemModel* uploadList_ = nullptr;
    QStandardItemModel* downloadList_ = nullptr;
    std::vector<std::string> uploadPaths_;
    bool firstShow_ = true;
    bool indexLoaded_ = false;
    bool syncingTree_ = false;
    bool noDeviceBoxOpen_ = false;
    int listingsStarted_ = 0;
    QPoint dragOffset_;
    bool dragging_ = false;
};

}  // namespace slabkit
