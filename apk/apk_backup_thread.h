// TAPKBackupThread: copies the package files of /data/app into a dated local folder:
// creates the folder, lists the packages through an interactive "adb -s SERIAL shell"
// (su, /data/app), then runs adb -s SERIAL pull "/data/app/NAME" "FOLDER/NAME" for each.
// Without a tablet serial nothing is listed or pulled. Every pull
// counts as done for the progress; adb's answer and the saved file decide whether the
// package counts as backed up (see adb_answers.h). When packages were found and every
// pull failed, the dated folder is removed again if it stayed empty. See apk_worker.h
// for threads and stopping.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "apk/adb_answers.h"
#include "apk/apk_worker.h"

namespace slabkit {

class TAPKBackupThread final : public ApkWorker {
  public:
    using ProgressEvent = std::function<void(int percent)>;
    // The result of one package (`file` is its name on the tablet); raised before
    // that package's progress event. Empty names are skipped without a result.
    using FileEvent = std::function<void(const TApkFileResult& result)>;
    using FinishEvent = std::function<void()>;
    // Package file names of /data/app (names only; duplicates possible).
    using PackageLister = std::function<std::vector<std::string>()>;

    struct Options {
        std::string Folder;  // the dated target folder, without trailing "/"
        ProgressEvent OnProgress;
        FileEvent OnFileDone;
        FinishEvent OnFinish;
        Executor executor;     // inline when empty
        ApkCommandRunner run;  // RunCommand when empty
        // TCommandLine::ListApkFiles in "adb -s SERIAL shell" when empty.
        PackageLister listApks;
        TabletSerialSource serial;  // the tablet's serial; none: nothing is backed up
    };

    static std::shared_ptr<TAPKBackupThread> Start(Options options, TThreadOwner& threads);

    // The pull of one package from the tablet `serial`; `folder` without trailing "/".
    static Command PullCommand(const std::string& name, const std::string& folder,
                               const std::string& serial);
    // A package name that stays inside the target folder (no "/", not "." or "..").
    static bool IsSafePackageName(const std::string& name);

  private:
    explicit TAPKBackupThread(Options options);
    void Run(std::stop_token stop);
    TApkFileResult PullOne(const std::string& name, std::stop_token stop);

    Options options_;
    std::string serial_;  // asked when the run starts
};

// "yyyy-mm-dd hh-mm-ss" of a local time, e.g. "2012-06-11 15-04-05".
std::string BackupFolderName(const std::tm& localTime);
// The dated target folder under the chosen backup folder.
std::string BackupTargetFolder(const std::string& chosenFolder, const std::tm& localTime);

}  // namespace slabkit
