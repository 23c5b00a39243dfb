// TFileManageForm: the operations of the buttons, the pop-up menu, dropped files and
// in-place rename, with their panels. The command sequences are the shared ones of
// filemanager/file_operations.h; this file only starts them on a work thread with
// copies of the selection and shows what they report.
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>

#include "controls/gui/skin_painter.h"
#include "filemanager/filemanager_texts.h"
#include "filemanager/posted_file_ops_ui.h"
#include "foundation/UGlobal.h"
#include "shell/gui/file_manager/file_manage_form.h"
#include "shell/gui/ui_text.h"

namespace slabkit {

namespace fmtexts = filemanager_texts;

namespace {

// The pointers point into entries, so they hold only while that vector lives; each caller builds
// them from its own copy of the selection at the moment of use.
Selection PointersTo(const std::vector<TAndrFileInfo>& entries) {
    Selection selection;
    for (const TAndrFileInfo& entry : entries) selection.push_back(&entry);
    return selection;
}

// A cancelled dialog gives an empty list, which the caller takes as no choice.
std::vector<std::string> ChooseFilesDialog(QWidget* owner) {
    std::vector<std::string> files;
    for (const QString& file : QFileDialog::getOpenFileNames(owner))
        files.push_back(file.toStdString());
    return files;
}

// The folder dialog; with a root, the dialog does not leave it and only it or a folder
// inside it is taken.
std::string ChooseFolderDialog(QWidget* owner, const QString& title, const std::string& start,
                               const std::string& root) {
    QFileDialog dialog(owner, title, U(start));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // An empty root means no limit; otherwise it is made absolute so it compares with the absolute
    // paths the dialog reports.
    const QString top = root.empty() ? QString() : QDir(U(root)).absolutePath();
    auto inside = [top](const QString& folder) {
        const QString path = QDir(folder).absolutePath();
        // The "/" after top keeps a sibling with a longer name out: with top "/sdcard",
        // "/sdcard/DCIM" is inside but "/sdcardx" is not.
        return top.isEmpty() || top == "/" || path == top || path.startsWith(top + "/");
    };
    if (!top.isEmpty()) {
        // With a root the Qt widget dialog is used, and every folder entered outside the root
        // sends the dialog back to the root.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, top, inside](const QString& folder) {
                             if (!inside(folder)) dialog.setDirectory(top);
                         });
    }
    // A cancel or an empty selection returns an empty string, which every caller treats as no
    // choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().front();
    // The choice is checked again because the directory check only acts on folders entered; a
    // folder outside the root returns empty, as a cancel does.
    return inside(chosen) ? chosen.toStdString() : std::string();
}

}  // namespace

// Returns false and starts nothing while another operation runs; otherwise the operation runs on a
// work thread and after always gets called, with false when the work ended in an error.
bool TFileManageForm::RunOperation(Operation operation, std::function<void(bool ran)> after) {
    // One operation at a time; the poll lists nothing while it runs.
    if (OperationRunning()) return false;
    // The guard lives until the completion resets it, so the poll stays quiet for the whole
    // operation.
    operationGuard_.emplace(model_);
    EnableOperationButtons(false);
    // The place is fixed now: the operation acts in the folder current at the start, even if the
    // user browses elsewhere meanwhile.
    const TOperationPlace place{work_.Guarded(services_.adb), model_.CurrentPath()};
    // TPostedFileOpsUi on the work thread reports through this window object.
    FileOpsUi* windowUi = &opsUi_;
    work_.Run<bool>(
        [work = work_, place, windowUi, operation = std::move(operation)] {
            TPostedFileOpsUi ui(work, windowUi);
            return operation(place, ui);
        },
        [this, after = std::move(after)](std::optional<bool> ran, const std::string& error) {
            // The guard is released and the buttons enabled before after runs, so after may start
            // the next operation or refresh the folder.
            operationGuard_.reset();
            EnableOperationButtons(true);
            if (!error.empty()) ShowError(error);
            // An error leaves ran empty, which after sees as false.
            after(ran.value_or(false));
        });
    return true;
}

// The buttons that start an operation wait while one runs.
void TFileManageForm::EnableOperationButtons(bool enabled) {
    for (TTovixNormalButton* button :
         {btn_Backup_AndrFile, btn_Del_AndrFile, btn_StartUpload_AndrFile, btn_Download_Start,
          btn_SaveMode}) {
        button->setEnabled(enabled);
    }
}

void TFileManageForm::ShowOperationPanel(QWidget* panel) {
    // Only one of the three operation panels is shown at a time; raise puts the chosen one above
    // its siblings.
    for (QWidget* other : {pnl_Upload_File, pnl_Download_File, pnl_SetMode}) {
        if (other != panel) other->hide();
    }
    panel->show();
    panel->raise();
}

// ---- Upload ----------------------------------------------------------------------------------

void TFileManageForm::btn_Upload_AndrFileClick() {
    // A second click on the button closes the open panel instead of choosing files again.
    if (pnl_Upload_File->isVisible()) {
        pnl_Upload_File->hide();
        return;
    }
    // An injected chooser is used when set, else the Qt file dialog.
    const std::vector<std::string> files =
        services_.chooseUploadFiles ? services_.chooseUploadFiles(this) : ChooseFilesDialog(this);
    if (!files.empty()) ShowUploadForm(files);
}

void TFileManageForm::ShowUploadForm(const std::vector<std::string>& localPaths) {
    if (localPaths.empty()) return;
    ShowOperationPanel(pnl_Upload_File);
    // The start button uploads these stored paths, not the rows of the list.
    uploadPaths_ = localPaths;
    uploadList_->clear();
    uploadList_->setColumnCount(2);
    lv_UploadFiles->setColumnWidth(0, 400);
    lv_UploadFiles->setColumnWidth(1, 50);
    lbl_Msg_Upload->clear();
    // Static: the skin image is loaded on the first call and kept for every later one.
    static const QIcon icon(LoadSkinImage("UploadFileIcon"));
    for (const std::string& path : localPaths) {
        auto* item = new QStandardItem(icon, U(path));
        item->setEditable(false);
        // An empty, read-only second cell fills the narrow column.
        auto* spare = new QStandardItem();
        spare->setEditable(false);
        uploadList_->appendRow({item, spare});
    }
    lbl_Msg_Upload->setText(TFileOpsWindowUi::BoxText(UploadWarning(localPaths)));
}

void TFileManageForm::btn_StartUpload_AndrFileClick() {
    // Nothing is stored before the first ShowUploadForm, so the start button alone only tells the
    // user.
    if (uploadPaths_.empty()) {
        opsUi_.ShowMessage(fmtexts::kUploadNothingChosen);
        return;
    }
    // Set before the run so the upload's progress text lands on the upload panel's label.
    opsUi_.SetStatusLabel(lbl_Msg_Upload);
    Sleeper* sleeper = services_.sleeper;
    RunOperation(
        [paths = uploadPaths_, sleeper](const TOperationPlace& place, FileOpsUi& ui) {
            return UploadAndrFiles(place, ui, paths, *sleeper);
        },
        [this](bool ran) {
            // On failure or error the panel stays open with its list.
            if (!ran) return;
            RefreshAndrFolder();
            pnl_Upload_File->hide();
        });
}

// ---- Export ----------------------------------------------------------------------------------

void TFileManageForm::btn_Backup_AndrFileClick() { ChooseDownloadFolder(); }

std::string TFileManageForm::ChooseFolder(const std::string& start, const std::string& root) {
    const QString title = U(fmtexts::kExportFolderDialogTitle);
    // An empty root lets the user pick any folder.
    return services_.chooseFolder ? services_.chooseFolder(this, title, start, root)
                                  : ChooseFolderDialog(this, title, start, root);
}

void TFileManageForm::ChooseDownloadFolder() {
    // No dialog opens while an operation runs.
    if (OperationRunning()) return;
    const std::string start = DownloadFolderToPreselect(BackupDir);
    if (start.empty()) BackupDir.clear();  // a folder that is gone is forgotten
    // Any folder may be taken here; on a choice it is saved, then the tablet is checked and the
    // export preview shown.
    const std::string chosen = ChooseFolder(start, std::string());
    if (chosen.empty()) return;
    BackupDir = chosen;
    WriteDownloadFolderSetting(BackupDir);
    ProcSelectedAndrFiles("download.preview");
}

void TFileManageForm::Label10Click() {
    // Start and root are both BackupDir, so only it or a folder inside it can be taken; with
    // BackupDir empty there is no limit.
    const std::string chosen = ChooseFolder(BackupDir, BackupDir);
    if (chosen.empty()) return;
    BackupDir = chosen;
    // Only the label and setting change; the preview list is not rebuilt.
    lbl_Val_Download_LocalDir->setText(U(BackupDir));
    WriteDownloadFolderSetting(BackupDir);
}

void TFileManageForm::ShowExportPreview(const std::vector<TAndrFileInfo>& selection) {
    ShowOperationPanel(pnl_Download_File);
    lbl_Val_Download_LocalDir->setText(U(BackupDir));
    const ExportPreview preview = MakeExportPreview(model_.CurrentPath(), PointersTo(selection));
    downloadList_->clear();
    downloadList_->setColumnCount(1);
    lv_Download_File->setColumnWidth(0, 440);
    // Row icons index this array, so row.icon must be 0, 1 or 2.
    const QIcon icons[] = {TFileListModel::FileIcon(0), TFileListModel::FileIcon(1),
                           TFileListModel::FileIcon(2)};
    for (const ExportPreviewRow& row : preview.rows) {
        auto* item = new QStandardItem(icons[row.icon], U(row.caption));
        item->setEditable(false);
        downloadList_->appendRow(item);
    }
    lbl_Msg_Download->setText(U(preview.countText));
}

// ---- Actions on the selected rows ---------------------------------------------------------------

void TFileManageForm::ProcSelectedAndrFiles(const std::string& action) {
    // The selected rows are copied now; each lambda captures its own copy, so later clicks in the
    // list do not change the running action.
    const std::vector<TAndrFileInfo> selection = SelectedEntries();
    // Any other action string does nothing.
    if (action == "download.preview") {
        RunOperation(
            [selection](const TOperationPlace& place, FileOpsUi& ui) {
                return TabletReadyFor(place, ui, PointersTo(selection));
            },
            [this, selection](bool ready) {
                // The same copied selection that was checked is the one previewed.
                if (ready) ShowExportPreview(selection);
            });
    } else if (action == "download") {
        opsUi_.SetStatusLabel(lbl_Msg_Download);
        RunOperation(
            [selection, folder = BackupDir](const TOperationPlace& place, FileOpsUi& ui) {
                return ExportEntries(place, ui, PointersTo(selection), folder);
            },
            [this](bool ran) {
                if (ran) pnl_Download_File->hide();  // the list is not read again
            });
    } else if (action == "delete") {
        Sleeper* sleeper = services_.sleeper;
        RunOperation(
            [selection, sleeper](const TOperationPlace& place, FileOpsUi& ui) {
                return DeleteEntries(place, ui, PointersTo(selection), *sleeper);
            },
            [this](bool ran) {
                if (ran) RefreshAndrFolder();
            });
    } else if (action == "chmod") {
        RunOperation(
            [selection, mode = lbl_Val_ModeSet->text().toStdString()](const TOperationPlace& place,
                                                                      FileOpsUi& ui) {
                return ChmodEntries(place, ui, PointersTo(selection), mode);
            },
            [this](bool ran) {
                if (!ran) return;
                pnl_SetMode->hide();
                RefreshAndrFolder();
            });
    }
}

// ---- Permissions ---------------------------------------------------------------------------

void TFileManageForm::btn_Chmod_AndrFileClick() {
    if (pnl_SetMode->isVisible()) {
        pnl_SetMode->hide();
        return;
    }
    // Filled before showing so the boxes match the selection at the time of the click.
    FillModePanel();
    ShowOperationPanel(pnl_SetMode);
}

void TFileManageForm::FillModePanel() {
    const std::vector<TAndrFileInfo> selection = SelectedEntries();
    const ChmodPanelState state = FillChmodPanel(PointersTo(selection));
    // Box i takes check i of the computed state.
    for (size_t i = 0; i < ModeBoxes.size(); ++i) ModeBoxes[i]->setChecked(state.checks[i]);
    lbl_Val_ModeSet->setText(U(state.mode));
}

void TFileManageForm::ModeBoxClick() {
    // Value-initialized, so every check starts false before the boxes are read.
    PermissionChecks checks{};
    for (size_t i = 0; i < ModeBoxes.size(); ++i) checks[i] = ModeBoxes[i]->isChecked();
    // This label text is what the chmod action sends.
    lbl_Val_ModeSet->setText(U(ModeFromChecks(checks)));
}

// ---- Rename and opening a file -----------------------------------------------------------------

void TFileManageForm::RenameRequested(const TAndrFileInfo& entry, const QString& newName) {
    // An edit that leaves the name as it was, or empties it, renames nothing.
    if (newName.isEmpty() || newName.toStdString() == entry.DisplayName) return;
    RunOperation(
        [entry, name = newName.toStdString()](const TOperationPlace& place, FileOpsUi& ui) {
            return RenameEntry(place, ui, entry, name);
        },
        [this](bool ran) {
            if (ran) RefreshAndrFolder();
        });
}

void TFileManageForm::OpenAndrFile(const TAndrFileInfo& entry) {
    // A folder is entered in the browser at once, without a work thread or the operation guard.
    if (entry.IsFolder()) {
        model_.EnterFolder(entry);
        SyncTreeSelection();
        return;
    }
    // Opening a file still takes the operation guard and reports errors; its result is not used.
    RunOperation(
        [entry, folder = services_.openFileFolder, opener = services_.opener](
            const TOperationPlace& place, FileOpsUi& ui) {
            // The namespace is named so the free function is called, not this member of the same
            // name.
            slabkit::OpenAndrFile(place, ui, entry, folder, opener);
            return false;
        },
        [](bool) {});
}

}  // namespace slabkit
