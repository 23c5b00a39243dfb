// TAPKInstallThread: installs local files onto the tablet with "adb install -r", one
// after another: first every file directly in Folder (file-system order, no
// sub-folders, no extension filter), then Files in list order. Each attempt counts as
// done whatever adb answers. See apk_worker.h for threads, stopping and detaching.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apk/apk_worker.h"

namespace slabkit {

class TAPKInstallThread final : public ApkWorker {
public:
    // percent 0..100 (ties to even), done = files handled in the current list,
    // total = that list's size.
    using ProgressEvent = std::function<void(int percent, int done, int total)>;
    using FinishEvent = std::function<void()>;

    struct Options {
        std::string Folder;              // "" for none
        std::vector<std::string> Files;  // full local paths
        ProgressEvent OnProgress;
        FinishEvent OnFinish;
        Executor executor;               // where events run; inline when empty
        ApkCommandRunner run;            // RunCommand when empty
    };

    static std::shared_ptr<TAPKInstallThread> Start(Options options);

    // The files of a folder in the order the file system lists them; folders skipped.
    static std::vector<std::string> CollectFolderFiles(const std::string& folder);
    // The adb command that installs one local file.
    static Command InstallCommand(const std::string& path);

private:
    explicit TAPKInstallThread(Options options);
    void Run(std::stop_token stop);
    void InstallList(const std::vector<std::string>& paths, std::stop_token stop);

    Options options_;
};

}  // namespace slabkit
