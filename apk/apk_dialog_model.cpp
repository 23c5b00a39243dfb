/*
 * Holds the state of one APK dialog. The constructor loads the kind's folder setting. Start checks
 * the input, resets the counts and launches a backup or an install worker whose callbacks write
 * into the model's fields and call Changed. OnWorkerFinished drops the worker and moves to the
 * done state, and the text methods read those fields for drawing. The destructor saves the folder
 * setting and stops a worker that is still running. The callbacks capture this, so they depend on
 * the executor running them on the UI thread and on the destructor detaching them first.
 */
#include "apk/apk_dialog_model.h"

#include <cassert>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "apk/apk_texts.h"
#include "foundation/UGlobal.h"

namespace slabkit {

namespace texts = apk_texts;

namespace {

const char* FolderKey(ApkDialogKind kind) {
    // Restore and InstallFiles share the install folder key; only Backup has its own.
    return kind == ApkDialogKind::Backup ? texts::kBackupFolderKey : texts::kInstallFolderKey;
}

bool IsExistingFolder(const std::string& folder) {
    std::error_code error;
    // A folder whose type cannot be read counts as missing, and no exception escapes.
    return !folder.empty() && std::filesystem::is_directory(folder, error);
}

std::string WithSlash(const std::string& folder) {
    // Needs a non-empty folder; Start only calls it after IsExistingFolder has confirmed one.
    return folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

std::string ReadApkFolderSetting(const char* key) {
    // When no value is stored, the APK folder is the default.
    return ReadSetting(texts::kSettingsSection, key, GetApkFolder());
}

void WriteApkFolderSetting(const char* key, const std::string& folder) {
    WriteSetting(texts::kSettingsSection, key, folder);
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form; it fills the local copy rather than a shared
    // static.
    localtime_r(&now, &local);
    return local;
}

TApkDialogModel::TApkDialogModel(ApkDialogKind kind, Hooks hooks)
    : kind_(kind), hooks_(std::move(hooks)) {
    assert(hooks_.threads && "the worker threads need an owner");
    // An empty executor means worker events run inline on the worker's own thread.
    if (!hooks_.executor) hooks_.executor = InlineExecutor();
    if (hooks_.tempFolder.empty()) hooks_.tempFolder = GetTempFolder();
    // The APK folder is created first, so the default folder returned by ReadApkFolderSetting
    // exists.
    ForceDirectories(GetApkFolder());
    folder_ = ReadApkFolderSetting(FolderKey(kind_));
}

TApkDialogModel::~TApkDialogModel() {
    // The folder is written on every close, even when it was not changed.
    WriteApkFolderSetting(FolderKey(kind_), folder_);
    if (worker_) {
        // The worker's callbacks capture this, so they are detached before the model goes away.
        // The reset does not wait for the thread, which belongs to the hooks' TThreadOwner.
        worker_->DetachCallbacks();
        worker_->Stop();
        worker_.reset();
    }
}

bool TApkDialogModel::Start(const std::tm& now) {
    // Only one worker runs at a time; worker_ is cleared again in OnWorkerFinished.
    if (worker_) return false;
    if (kind_ == ApkDialogKind::InstallFiles) {
        if (selection_.empty()) return false;
    } else if (!IsExistingFolder(folder_)) {
        return false;
    }
    state_ = kWorking;
    // With total_ at 0, WorkingText shows the plain install text until the first progress event
    // arrives.
    percent_ = done_ = total_ = 0;
    results_.clear();
    auto finished = [this] { OnWorkerFinished(); };
    // Results are appended in the order the worker raises them, which is the order the files were
    // handled.
    auto fileDone = [this](const TApkFileResult& result) { results_.push_back(result); };
    if (kind_ == ApkDialogKind::Backup) {
        // For example, folder "/b" at 2012-06-11 15:04:05 gives "/b/2012-06-11 15-04-05", which is
        // kept for BackupTarget().
        backupTarget_ = BackupTargetFolder(folder_, now);
        TAPKBackupThread::Options options;
        options.Folder = backupTarget_;
        options.OnProgress = [this](int percent) {
            percent_ = percent;
            Changed();
        };
        options.OnFileDone = fileDone;
        options.OnFinish = finished;
        options.executor = hooks_.executor;
        options.run = hooks_.run;
        options.listApks = hooks_.listApks;
        options.serial = hooks_.serial;
        // The working state is announced before the worker starts, so the dialog switches before
        // the first event.
        Changed();
        worker_ = TAPKBackupThread::Start(std::move(options), *hooks_.threads);
    } else {
        TAPKInstallThread::Options options;
        if (kind_ == ApkDialogKind::Restore) {
            // Restore installs every file in the folder; Files stays empty.
            options.Folder = WithSlash(folder_);
        } else {
            // Names with bytes >= 0x80 go to adb through private ASCII-named copies.
            options.Files = selection_;
            options.CopiesParent = hooks_.tempFolder;
        }
        options.OnProgress = [this](int percent, int done, int total) {
            percent_ = percent;
            done_ = done;
            total_ = total;
            Changed();
        };
        options.OnFileDone = fileDone;
        options.OnFinish = finished;
        options.executor = hooks_.executor;
        options.run = hooks_.run;
        options.serial = hooks_.serial;
        Changed();
        worker_ = TAPKInstallThread::Start(std::move(options), *hooks_.threads);
    }
    return true;
}

bool TApkDialogModel::InstallApkFile(const std::string& path, const std::tm& now) {
    selection_ = {path};
    return Start(now);
}

void TApkDialogModel::OnWorkerFinished() {
    // This runs through the executor after the worker's last event, which frees Start for a new
    // run.
    worker_.reset();
    state_ = kDone;
    Changed();
}

void TApkDialogModel::Changed() {
    if (onChanged) onChanged();
}

std::string TApkDialogModel::Title() const {
    switch (kind_) {
        case ApkDialogKind::Restore:
            return texts::kRestoreTitle;
        case ApkDialogKind::InstallFiles:
            return texts::kInstallTitle;
        case ApkDialogKind::Backup:
            return texts::kBackupTitle;
    }
    return std::string();
}

std::string TApkDialogModel::WorkingText() const {
    switch (kind_) {
        case ApkDialogKind::Restore:
            return texts::kRestoreWorking;
        case ApkDialogKind::Backup:
            return texts::kBackupWorking;
        case ApkDialogKind::InstallFiles:
            break;
    }
    // Before the first progress event, or for an empty list, the plain working text is shown.
    if (total_ == 0) return texts::kInstallWorking;
    char text[128];
    // For example, done 2 and total 5 are formatted into kInstallProgressFormat.
    std::snprintf(text, sizeof text, texts::kInstallProgressFormat, done_, total_);
    return text;
}

int TApkDialogModel::FailedCount() const {
    int failed = 0;
    for (const TApkFileResult& result : results_) failed += result.ok ? 0 : 1;
    return failed;
}

std::vector<std::string> TApkDialogModel::FailureLines() const {
    std::vector<std::string> lines;
    for (const TApkFileResult& result : results_) {
        if (result.ok) continue;
        // Only the part after the last '/' is shown: "/x/y/a.apk" gives "a.apk".
        const size_t slash = result.file.rfind('/');
        const std::string name =
            slash == std::string::npos ? result.file : result.file.substr(slash + 1);
        lines.push_back(name + texts::kFailedFileSeparator + result.reason);
    }
    return lines;
}

std::string TApkDialogModel::DoneText() const {
    if (const int failed = FailedCount(); failed > 0) {
        // For example, 5 results with 2 failures report 3 succeeded and 2 failed.
        const int succeeded = static_cast<int>(results_.size()) - failed;
        char text[160];
        std::snprintf(text, sizeof text,
                      kind_ == ApkDialogKind::Backup ? texts::kBackupDoneWithFailuresFormat
                                                     : texts::kInstallDoneWithFailuresFormat,
                      succeeded, failed);
        return text;
    }
    switch (kind_) {
        case ApkDialogKind::Restore:
            return texts::kRestoreDone;
        case ApkDialogKind::InstallFiles:
            return texts::kInstallDone;
        case ApkDialogKind::Backup:
            return texts::kBackupDone;
    }
    return std::string();
}

std::string TApkDialogModel::CancelCaption() const {
    return state_ == kDone ? texts::kButtonFinished : texts::kButtonCancel;
}

std::string TApkDialogModel::ChosenCountText() const {
    // With nothing selected, the count line is empty.
    if (selection_.empty()) return std::string();
    char text[256];
    std::snprintf(text, sizeof text, texts::kInstallChosenCountFormat,
                  static_cast<int>(selection_.size()));
    return text;
}

}  // namespace slabkit
