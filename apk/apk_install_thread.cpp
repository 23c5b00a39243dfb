/*
 * Installs local files on a worker thread. Start builds the worker and launches Run. Run asks for
 * the serial, optionally opens a TPrivateCopies under CopiesParent, then passes first the folder's
 * files and then the Files list to InstallList. InstallList calls InstallOne for each path and
 * raises that file's result before its progress. InstallOne runs adb install -r and lets
 * ReadInstallAnswer judge the output. serial_ is written at the start of Run and read by every
 * InstallOne.
 */
#include "apk/apk_install_thread.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "apk/apk_texts.h"
#include "apk/private_copies.h"
#include "foundation/percent.h"
#include "foundation/trace.h"

namespace slabkit {

namespace fs = std::filesystem;

TAPKInstallThread::TAPKInstallThread(Options options)
    : ApkWorker(options.executor), options_(std::move(options)) {
    if (!options_.run) options_.run = DefaultApkCommandRunner();
}

std::shared_ptr<TAPKInstallThread> TAPKInstallThread::Start(Options options,
                                                            TThreadOwner& threads) {
    std::shared_ptr<TAPKInstallThread> worker(new TAPKInstallThread(std::move(options)));
    Launch(
        worker, [raw = worker.get()](std::stop_token stop) { raw->Run(stop); }, threads);
    return worker;
}

std::vector<std::string> TAPKInstallThread::CollectFolderFiles(const std::string& folder) {
    std::vector<std::string> files;
    // An empty folder means "no folder", so the first InstallList call handles nothing.
    if (folder.empty()) return files;
    // "/a" and "/a/" both give paths like "/a/x.apk".
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    std::error_code error;
    // The error_code forms do not throw: a missing or unreadable folder ends the listing with
    // whatever was gathered so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        // When the entry type cannot be read, is_directory returns false and the entry is kept as
        // a file.
        if (it->is_directory(typeError)) continue;
        files.push_back(prefix + it->path().filename().string());
    }
    return files;
}

Command TAPKInstallThread::InstallCommand(const std::string& path, const std::string& serial) {
    return Command{"adb", "-s", serial, "install", "-r", path};
}

TApkFileResult TAPKInstallThread::InstallOne(const std::string& path, std::stop_token stop,
                                             TPrivateCopies* copies) {
    TApkFileResult result;
    result.file = path;
    // Without a serial, adb never runs, but each file still produces a failed result and a
    // progress step.
    if (serial_.empty()) {
        result.reason = apk_texts::kReasonNoTablet;
        return result;
    }
    std::string installPath = path;
    std::string copyError;
    // PathFor may replace installPath with a copy's path; if it fails, the reason carries
    // copyError in full-width parentheses.
    if (copies && !copies->PathFor(path, installPath, copyError)) {
        result.reason = std::string(apk_texts::kReasonCopyFailed) + "（" + copyError + "）";
        return result;
    }
    const Command command = InstallCommand(installPath, serial_);
    const std::string output = options_.run(command, stop);
    Trace(command.Text() + ":" + output);
    const TAdbAnswer answer = ReadInstallAnswer(output);
    result.ok = answer.ok;
    result.reason = answer.reason;
    // After a stop the wait ended early and adb goes on by itself; it opened the copy
    // when it started, so removing the name does not disturb it.
    if (copies) copies->Release(installPath);
    return result;
}

void TAPKInstallThread::InstallList(const std::vector<std::string>& paths, std::stop_token stop,
                                    TPrivateCopies* copies) {
    const int total = static_cast<int>(paths.size());
    for (int i = 0; i < total; ++i) {
        // Stop is checked before each file, so files not yet started get no result and no progress
        // event.
        if (stop.stop_requested()) return;
        TApkFileResult result = InstallOne(paths[i], stop, copies);
        if (options_.OnFileDone) {
            Raise([event = options_.OnFileDone, result = std::move(result)] { event(result); });
        }
        if (options_.OnProgress) {
            Raise([event = options_.OnProgress,
                   percent = PercentHalfToEven(uint64_t(i) + 1, uint64_t(total)), done = i + 1,
                   total] { event(percent, done, total); });
        }
    }
}

void TAPKInstallThread::Run(std::stop_token stop) {
    serial_ = options_.serial ? options_.serial() : std::string();
    if (serial_.empty()) Trace("install: no tablet serial; nothing is installed");
    std::optional<TPrivateCopies> copies;
    // Without CopiesParent, copiesOrNone is null and every path goes to adb as given.
    if (!options_.CopiesParent.empty()) copies.emplace(options_.CopiesParent);
    TPrivateCopies* copiesOrNone = copies ? &*copies : nullptr;
    InstallList(CollectFolderFiles(options_.Folder), stop, copiesOrNone);
    InstallList(options_.Files, stop, copiesOrNone);
    // Files is cleared once both lists have been handled.
    options_.Files.clear();
    copies.reset();  // no copy outlives the run
    // OnFinish is raised after a stop as well, once the private copies are gone.
    if (options_.OnFinish) Raise([event = options_.OnFinish] { event(); });
}

}  // namespace slabkit
