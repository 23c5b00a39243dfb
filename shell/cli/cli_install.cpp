// slabkit-cli install APK... and install-folder DIR: the APK install worker with
// progress and each failed file on stderr; the exit status is 1 when any file failed
// to install. Missing or unreadable files are refused before the tablet is asked.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "apk/apk_install_thread.h"
#include "foundation/UGlobal.h"
#include "foundation/thread_owner.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_apk_results.h"
#include "shell/cli/cli_input_file.h"
#include "shell/cli/cli_tablet_files.h"
#include "shell/cli/cli_texts.h"

namespace slabkit::cli {

namespace {

int RunInstallWorker(TAPKInstallThread::Options options) {
    ApkResultTally tally;
    options.OnProgress = [](int percent, int done, int total) {
        std::fprintf(stderr, "installed %d/%d (%d%%)\n", done, total, percent);
    };
    // Events run inline on the worker's thread, one after another; the tally is read
    // only after the thread has been joined.
    options.OnFileDone = [&tally](const TApkFileResult& result) { tally.Add(result); };
    options.executor = InlineExecutor();
    options.serial = WaitForTabletSerial;
    {
        TThreadOwner threads;
        auto worker = TAPKInstallThread::Start(std::move(options), threads);
        while (!worker->WaitFinished(std::chrono::seconds(1))) {
        }
    }
    return tally.Finish("installed");
}

}  // namespace

int RunInstall(const Invocation& call) {
    for (const std::string& path : call.operands) {
        if (const std::string problem = LocalFileProblem(path, false); !problem.empty()) {
            return Fail("install: " + problem);
        }
    }
    TAPKInstallThread::Options options;
    options.Files = call.operands;
    options.CopiesParent = GetTempFolder();
    return RunInstallWorker(std::move(options));
}

int RunInstallFolder(const Invocation& call) {
    const std::string& folder = call.operands[0];
    std::error_code error;
    if (!std::filesystem::exists(folder, error))
        return Fail(std::string("install-folder: ") + texts::kFileNotFound + ": " + folder);
    if (!std::filesystem::is_directory(folder, error))
        return Fail("install-folder: not a folder: " + folder);
    TAPKInstallThread::Options options;
    options.Folder = folder.back() == '/' ? folder : folder + "/";
    return RunInstallWorker(std::move(options));
}

}  // namespace slabkit::cli
