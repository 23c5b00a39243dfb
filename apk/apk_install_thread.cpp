#include "apk/apk_install_thread.h"

#include <filesystem>
#include <system_error>

#include "apk/apk_progress.h"
#include "foundation/trace.h"

namespace slabkit {

namespace fs = std::filesystem;

TAPKInstallThread::TAPKInstallThread(Options options)
    : ApkWorker(options.executor), options_(std::move(options)) {
    if (!options_.run) options_.run = DefaultApkCommandRunner();
}

std::shared_ptr<TAPKInstallThread> TAPKInstallThread::Start(Options options) {
    std::shared_ptr<TAPKInstallThread> worker(new TAPKInstallThread(std::move(options)));
    Launch(worker, [raw = worker.get()](std::stop_token stop) { raw->Run(stop); });
    return worker;
}

std::vector<std::string> TAPKInstallThread::CollectFolderFiles(const std::string& folder) {
    std::vector<std::string> files;
    if (folder.empty()) return files;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        files.push_back(prefix + it->path().filename().string());
    }
    return files;
}

Command TAPKInstallThread::InstallCommand(const std::string& path) {
    return Command{"adb", "install", "-r", path};
}

void TAPKInstallThread::InstallList(const std::vector<std::string>& paths, std::stop_token stop) {
    const int total = static_cast<int>(paths.size());
    for (int i = 0; i < total; ++i) {
        if (stop.stop_requested()) return;
        const Command command = InstallCommand(paths[i]);
        const std::string output = options_.run(command, stop);
        Trace(command.Text() + ":" + output);
        if (options_.OnProgress) {
            Raise([event = options_.OnProgress, percent = ProgressPercent(i + 1, total),
                   done = i + 1, total] { event(percent, done, total); });
        }
    }
}

void TAPKInstallThread::Run(std::stop_token stop) {
    InstallList(CollectFolderFiles(options_.Folder), stop);
    InstallList(options_.Files, stop);
    options_.Files.clear();
    if (options_.OnFinish) Raise([event = options_.OnFinish] { event(); });
}

}  // namespace slabkit
