#include "apk/apk_backup_thread.h"

#include <cstdio>

#include "apk/apk_progress.h"
#include "foundation/UGlobal.h"
#include "foundation/command_line.h"
#include "foundation/trace.h"

namespace slabkit {

TAPKBackupThread::TAPKBackupThread(Options options)
    : ApkWorker(options.executor), options_(std::move(options)) {
    if (!options_.run) options_.run = DefaultApkCommandRunner();
    if (!options_.listApks) {
        options_.listApks = [] {
            std::vector<std::string> names;
            TCommandLine shell;
            shell.Start();
            shell.ListApkFiles(names);
            return names;
        };
    }
}

std::shared_ptr<TAPKBackupThread> TAPKBackupThread::Start(Options options) {
    std::shared_ptr<TAPKBackupThread> worker(new TAPKBackupThread(std::move(options)));
    Launch(worker, [raw = worker.get()](std::stop_token stop) { raw->Run(stop); });
    return worker;
}

Command TAPKBackupThread::PullCommand(const std::string& name, const std::string& folder) {
    return Command{"adb", "pull", "/data/app/" + name, folder + "/" + name};
}

bool TAPKBackupThread::IsSafePackageName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void TAPKBackupThread::Run(std::stop_token stop) {
    ForceDirectories(options_.Folder);
    std::vector<std::string> names = options_.listApks();
    const int total = static_cast<int>(names.size());
    for (int i = 0; i < total; ++i) {
        const std::string& name = names[i];
        // Empty names are skipped but counted; a name that would leave the target
        // folder is treated the same way.
        if (IsSafePackageName(name)) {
            const Command command = PullCommand(name, options_.Folder);
            const std::string output = options_.run(command, stop);
            Trace(command.Text() + ":" + output);
        }
        if (stop.stop_requested()) break;
        if (options_.OnProgress) {
            Raise([event = options_.OnProgress, percent = ProgressPercent(i + 1, total)] {
                event(percent);
            });
        }
    }
    if (options_.OnFinish) Raise([event = options_.OnFinish] { event(); });
}

std::string BackupFolderName(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d-%02d-%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string BackupTargetFolder(const std::string& chosenFolder, const std::tm& localTime) {
    std::string folder = chosenFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + BackupFolderName(localTime);
}

}  // namespace slabkit
