// TAPKInstallThread: installs local files onto the tablet with "adb -s SERIAL install
// -r", one after another: first every file directly in Folder (file-system order, no
// sub-folders, no extension filter), then Files in list order. Every attempt counts
// as done for the progress; adb's answer decides whether the file counts as
// installed (see adb_answers.h). See apk_worker.h for threads, stopping and detaching.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apk/adb_answers.h"
#include "apk/apk_worker.h"

namespace slabkit {

class TPrivateCopies;

class TAPKInstallThread final : public ApkWorker {
  public:
    // percent 0..100 (ties to even), done = files handled in the current list,
    // total = that list's size.
    using ProgressEvent = std::function<void(int percent, int done, int total)>;
    // The result of one file; raised before that file's progress event.
    using FileEvent = std::function<void(const TApkFileResult& result)>;
    using FinishEvent = std::function<void()>;

    struct Options {
        std::string Folder;              // "" for none
        std::vector<std::string> Files;  // full local paths
        // When set: a file whose name holds bytes >= 0x80 is installed from a private
        // ASCII-named copy made under this folder (see private_copies.h).
        std::string CopiesParent;
        ProgressEvent OnProgress;
        FileEvent OnFileDone;
        FinishEvent OnFinish;
        Executor executor;     // where events run; inline when empty
        ApkCommandRunner run;  // RunCommand when empty
        // The tablet's serial; without one every file fails (apk_texts::kReasonNoTablet).
        TabletSerialSource serial;
    };

    static std::shared_ptr<TAPKInstallThread> Start(Options options, TThreadOwner& threads);

    // The files of a folder in the order the file system lists them; folders skipped.
    static std::vector<std::string> CollectFolderFiles(const std::string& folder);
    // The adb command that installs one local file on the tablet `serial`.
    static Command InstallCommand(const std::string& path, const std::string& serial);

  private:
    explicit TAPKInstallThread(Options options);
    void Run(std::stop_token stop);
    void InstallList(const std::vector<std::string>& paths, std::stop_token stop,
                     TPrivateCopies* copies);
    TApkFileResult InstallOne(const std::string& path, std::stop_token stop,
                              TPrivateCopies* copies);

    Options options_;
    std::string serial_;  // asked when the run starts
};

}  // namespace slabkit
