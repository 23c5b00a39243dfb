// TApkDialogForm: the frame and the three states shared by the APK dialogs (restore a
// folder, install picked files, back up), drawn from a TApkDialogModel. A member of the
// family adds its input controls and its browse step; everything else is here.
//
// The frame is a borderless 600 x 400 dialog with cut corners: a title bar that drags
// the window and holds the close button, a centre panel with the choose, working and
// done groups, and a bottom bar with "开始" and "取消" ("完成" once done). Closing in
// any state ends the dialog; destroying it saves the folder setting and detaches and
// stops a running worker (the model does both).
//
// Thread rules: user-interface thread only. Worker events come through the executor
// of TApkDialogServices. Ownership: the caller creates the dialog for one use, shows it
// modally and frees it; the worker's thread belongs to the services' TThreadOwner.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apk/apk_dialog_model.h"
#include "controls/gui/tovix_buttons.h"
#include "controls/gui/tovix_panels.h"

namespace slabkit {

// What an APK dialog uses from outside; the main window fills it, tests replace parts.
struct TApkDialogServices {
    TThreadOwner* threads = nullptr;  // required: joins the worker threads at shutdown
    Executor executor;                // onto the UI thread; queued on the application when empty
    ApkCommandRunner run;             // RunCommand when empty
    TAPKBackupThread::PackageLister listApks;  // the interactive shell when empty
    std::string tempFolder;  // for private install copies; the temporary folder when empty
    // The tablet's adb serial, asked on the worker's thread (the window's device services
    // when empty).
    TabletSerialSource serial;
    // The system's folder and file pickers (QFileDialog when empty). They return an
    // empty result when the user cancels.
    std::function<QString(QWidget* parent, const QString& title, const QString& startFolder)>
        chooseFolder;
    std::function<QStringList(QWidget* parent, const QString& title, const QString& filter,
                              const QString& startFolder)>
        chooseFiles;
};

class TApkDialogForm : public QDialog {
    Q_OBJECT
  public:
    ~TApkDialogForm() override;

    // 0 choose, 1 working, 2 done: shows that state's controls.
    void SetDialogState(int state);
    TApkDialogModel& Model() { return *model_; }

    // Handlers bound to the components.
    void BtnOKClick();      // "开始": the start step
    void BtnCancelClick();  // "取消"/"完成" and the close button: ends the dialog
    virtual void TovixBrowseButton2Click() = 0;

    // ---- Components ----
    TTovixSubTopPanel* TovixSubTopPanel1 = nullptr;
    TTovixCloseButton2* TovixCloseButton21 = nullptr;
    TTovixSubCenterPanel* TovixSubCenterPanel1 = nullptr;
    TTovixSubBottomPanel* TovixSubBottomPanel1 = nullptr;
    TTovixNormalButton* BtnOK = nullptr;
    TTovixNormalButton* BtnCancel = nullptr;
    // choose group
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    TTovixBrowseButton* TovixBrowseButton2 = nullptr;
    // working group (the working label is Label31 or lbl_Install_Status by member)
    QLabel* WorkingLabel = nullptr;
    TTovixProgress* BackupProgress = nullptr;
    QLabel* Image12 = nullptr;
    // done group, with the failed files under the done text
    QLabel* Image16 = nullptr;
    QLabel* Label32 = nullptr;
    QListView* FailedFilesList = nullptr;

  protected:
    // `chooseText` is Label1's, `noteText` Label2's, `imageName` Image1's picture.
    TApkDialogForm(ApkDialogKind kind, TApkDialogServices services, const char* chooseText,
                   const char* noteText, const char* imageName, QWidget* parent);

    // Adds a member's input control to the choose group.
    void AddInputControl(QWidget* control);
    // The system pickers through the services.
    QString ChooseFolder(const QString& title, const QString& startFolder);
    QStringList ChooseFiles(const QString& filter, const QString& startFolder);
    QWidget* Centre() const { return TovixSubCenterPanel1; }

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TApkDialogServices services_;

  private:
    void ModelChanged();

    std::unique_ptr<TApkDialogModel> model_;
    std::vector<QWidget*> chooseGroup_, workingGroup_, doneGroup_;
    QStringListModel* failedFiles_ = nullptr;
    QPixmap donePicture_, doneFailedPicture_;
    QPoint dragOffset_;
    bool dragging_ = false;
};

// A folder dialog of the family (restore, backup): Image6 and BackupPathLabel show the
// chosen folder; the browse button opens the folder picker with `pickerTitle`.
class TApkFolderForm : public TApkDialogForm {
    Q_OBJECT
  public:
    void TovixBrowseButton2Click() override;

    QLabel* Image6 = nullptr;
    TROMPathLabel* BackupPathLabel = nullptr;

  protected:
    TApkFolderForm(ApkDialogKind kind, TApkDialogServices services, const char* chooseText,
                   const char* noteText, const char* imageName, const char* pickerTitle,
                   QWidget* parent);

  private:
    QString pickerTitle_;
};

// Executor that queues events onto the application's thread (the UI thread).
Executor ApplicationExecutor();

}  // namespace slabkit
