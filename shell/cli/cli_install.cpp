// slabkit-cli install APK... and install-folder DIR: the APK install worker with
// progress on the console.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "apk/apk_install_thread.h"
#include "apk/escape_non_ascii_names.h"
#include "foundation/UGlobal.h"
#include "shell/cli/cli.h"

namespace slabkit::cli {

namespace {

int RunInstallWorker(TAPKInstallThread::Options options) {
    options.OnProgress = [](int percent, int done, int total) {
        std::printf("installed %d/%d (%d%%)\n", done, total, percent);
        std::fflush(stdout);
    };
    options.executor = InlineExecutor();
    auto worker = TAPKInstallThread::Start(std::move(options));
    while (!worker->WaitFinished(std::chrono::seconds(1))) {
    }
    return 0;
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
    EscapeNonAsciiNames(options.Files, GetTempFolder());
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
