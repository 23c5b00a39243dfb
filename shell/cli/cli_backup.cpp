// slabkit-cli backup DIR: the APK backup worker into DIR/"yyyy-mm-dd hh-mm-ss".
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "apk/apk_backup_thread.h"
#include "apk/apk_dialog_model.h"
#include "shell/cli/cli.h"

namespace slabkit::cli {

int RunBackup(const Args& args) {
    std::error_code error;
    if (args.size() != 1 || !std::filesystem::is_directory(args[0], error)) {
        return Fail("backup: expected an existing folder");
    }
    TAPKBackupThread::Options options;
    options.Folder = BackupTargetFolder(args[0], LocalNow());
    options.OnProgress = [](int percent) {
        std::printf("backed up %d%%\n", percent);
        std::fflush(stdout);
    };
    options.executor = InlineExecutor();
    std::printf("backing up into %s\n", options.Folder.c_str());
    auto worker = TAPKBackupThread::Start(std::move(options));
    while (!worker->WaitFinished(std::chrono::seconds(1))) {
    }
    return 0;
}

}  // namespace slabkit::cli
