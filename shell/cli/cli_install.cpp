// slabkit-cli install APK... and install-folder DIR: the APK install worker with
// progress and each failed file on the console; the exit status is 1 when any file
// failed to install.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "apk/apk_install_thread.h"
#include "foundation/UGlobal.h"
#include "foundation/thread_owner.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_apk_results.h"

namespace slabkit::cli {

namespace {

int RunInstallWorker(TAPKInstallThread::Options options) {
    ApkResultTally tally;
    options.OnProgress = [](int percent, int done, int total) {
        std::printf("installed %d/%d (%d%%)\n", done, total, percent);
        std::fflush(stdout);
    };
    // Events run inline on the worker's thread, one after another; the tally is read
    // only after the thread has been joined.
    options.OnFileDone = [&tally](const TApkFileResult& result) { tally.Add(result); };
    options.executor = InlineExecutor();
    {
        TThreadOwner threads;
        auto worker = TAPKInstallThread::Start(std::move(options), threads);
        while (!worker->WaitFinished(std::chrono::seconds(1))) {
        }
    }
    return tally.Finish("installed");
}

}  // namespace

int RunInstall(const Args& args) {
    if (args.empty()) return Fail("install: expected one or more APK files");
    for (const std::string& path : args) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return Fail("install: no file " + path);
    }
    TAPKInstallThread::Options options;
    options.Files = args;
    options.CopiesParent = GetTempFolder();
    return RunInstallWorker(std::move(options));
}

int RunInstallFolder(const Args& args) {
    std::error_code error;
    if (args.size() != 1 || !std::filesystem::is_directory(args[0], error)) {
        return Fail("install-folder: expected an existing folder");
    }
    TAPKInstallThread::Options options;
    options.Folder = args[0].back() == '/' ? args[0] : args[0] + "/";
    return RunInstallWorker(std::move(options));
}

}  // namespace slabkit::cli
