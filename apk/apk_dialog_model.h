// The logic of the three APK dialogs (restore a folder, install picked files, back
// up), without widgets: the chosen input, the settings they load and save, the start
// steps, the three states and the texts of the working state. The dialog window owns
// one model, draws what it holds and redraws on `onChanged`.
//
// Results: every file the worker handled is kept with adb's verdict; the done text is
// the dialog's own when all of them succeeded, else the counts, and FailureLines()
// names each failed file with its reason.
//
// Thread rules: create, use and destroy on the UI thread; worker events reach the
// model through the executor given at creation (which must run them on that thread).
// Destroying the model detaches and stops a running worker without waiting for it;
// the worker's thread belongs to the TThreadOwner of the hooks, which joins it.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apk/apk_backup_thread.h"
#include "apk/apk_install_thread.h"

namespace slabkit {

enum class ApkDialogKind { Restore, InstallFiles, Backup };

class TApkDialogModel {
  public:
    enum State { kChoose = 0, kWorking = 1, kDone = 2 };

    struct Hooks {
        TThreadOwner* threads = nullptr;           // owner of the worker threads; required
        Executor executor;                         // UI-thread executor; inline when empty
        ApkCommandRunner run;                      // RunCommand when empty
        TAPKBackupThread::PackageLister listApks;  // the interactive shell when empty
        std::string tempFolder;     // where private install copies go; GetTempFolder() when empty
        TabletSerialSource serial;  // the tablet's adb serial, asked on the worker's thread
    };

    // Creates the APK folder, then reads the kind's folder setting (default the APK folder).
    TApkDialogModel(ApkDialogKind kind, Hooks hooks);
    // Writes the folder setting; detaches from and stops a running worker.
    ~TApkDialogModel();
    TApkDialogModel(const TApkDialogModel&) = delete;
    TApkDialogModel& operator=(const TApkDialogModel&) = delete;

    ApkDialogKind Kind() const { return kind_; }
    State DialogState() const { return state_; }
    int Percent() const { return percent_; }

    // The chosen folder (restore, backup) and the picked files (install).
    const std::string& ChosenFolder() const { return folder_; }
    void SetChosenFolder(const std::string& folder) { folder_ = folder; }
    const std::vector<std::string>& Selection() const { return selection_; }
    void SetSelection(std::vector<std::string> files) { selection_ = std::move(files); }

    // "开始". Returns whether a worker started; an empty or missing folder or an empty
    // selection starts nothing (no message). `now` names the backup's dated folder.
    bool Start(const std::tm& now);
    // The download manager's entry: selects one file and starts at once.
    bool InstallApkFile(const std::string& path, const std::tm& now);

    // Texts of the dialog.
    std::string Title() const;
    std::string WorkingText() const;  // the working label, progress text while installing files
    std::string DoneText() const;     // the dialog's text, or the counts when some file failed
    // "name — reason" for every failed file of the last run, in the order handled.
    std::vector<std::string> FailureLines() const;
    // Every file of the last run with its result, in the order handled.
    const std::vector<TApkFileResult>& Results() const { return results_; }
    int FailedCount() const;
    std::string CancelCaption() const;    // "取消", "完成" in the done state
    std::string ChosenCountText() const;  // install: "您一共选择了%d个安卓应用…"
    // The dated folder of the last started backup.
    const std::string& BackupTarget() const { return backupTarget_; }

    // Called after every change the dialog must draw (state, percent, texts).
    std::function<void()> onChanged;

  private:
    void Changed();
    void OnWorkerFinished();

    ApkDialogKind kind_;
    Hooks hooks_;
    State state_ = kChoose;
    int percent_ = 0;
    int done_ = 0;
    int total_ = 0;
    std::string folder_;
    std::vector<std::string> selection_;
    std::string backupTarget_;
    std::vector<TApkFileResult> results_;
    std::shared_ptr<ApkWorker> worker_;
};

// Settings and the local time used by the start step.
std::string ReadApkFolderSetting(const char* key);
void WriteApkFolderSetting(const char* key, const std::string& folder);
std::tm LocalNow();

}  // namespace slabkit
