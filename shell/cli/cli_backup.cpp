// slabkit-cli backup DIR: the APK backup worker into DIR/"yyyy-mm-dd hh-mm-ss". Without
// a tablet reachable over adb nothing is made; the exit status is 1 when any package
// failed to come over (a backup that saved nothing also removes its empty folder).
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "apk/apk_backup_thread.h"
#include "apk/apk_dialog_model.h"
#include "device/device_texts.h"
#include "foundation/thread_owner.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_adb.h"
#include "shell/cli/cli_apk_results.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunBackup(const Invocation& call) {
    const std::string& target = call.operands[0];
    std::error_code error;
    if (!std::filesystem::is_directory(target, error))
        return Fail("backup: not an existing folder: " + target);
    // No tablet in normal mode (none, in its loader, no access): no folder is made.
    const std::string serial = WaitForTabletSerial();
    if (serial.empty()) return Fail(NoTabletMessage(texts::kNoDeviceFound));
    ApkResultTally tally;
    TAPKBackupThread::Options options;
    options.Folder = BackupTargetFolder(target, LocalNow());
    options.OnProgress = [](int percent) { std::fprintf(stderr, "backed up %d%%\n", percent); };
    // Inline events on the worker's thread; the tally is read after the join.
    options.OnFileDone = [&tally](const TApkFileResult& result) { tally.Add(result); };
    options.executor = InlineExecutor();
    options.serial = [serial] { return serial; };
    const std::string folder = options.Folder;
    std::printf("backing up into %s\n", folder.c_str());
    {
        TThreadOwner threads;
        auto worker = TAPKBackupThread::Start(std::move(options), threads);
        while (!worker->WaitFinished(std::chrono::seconds(1))) {
        }
    }
    if (tally.Succeeded() + tally.Failed() == 0)
        std::printf(
            "no packages found in /data/app (none installed, or the folder could not be read)\n");
    if (tally.Failed() > 0 && tally.Succeeded() == 0 && !std::filesystem::exists(folder, error)) {
        std::printf("nothing was saved; %s removed\n", folder.c_str());
    }
    return tally.Finish("backed up");
}

}  // namespace slabkit::cli
