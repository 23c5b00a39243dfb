/*
 * Runs one backup of /data/app on a worker thread. Start builds the worker and hands Run to
 * Launch. Run asks for the serial once, gets package names from the injected lister or an
 * interactive shell, and sends each name through PullOne. PullOne builds the pull command, runs
 * it, checks whether the local target became a regular file, and lets ReadPullAnswer judge the
 * result. Results, progress and the finish event all leave through Raise. serial_ is written at
 * the start of Run and read by every PullOne.
 */
#include "apk/apk_backup_thread.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "apk/apk_texts.h"
#include "foundation/UGlobal.h"
#include "foundation/command_line.h"
#include "foundation/path_names.h"
#include "foundation/percent.h"
#include "foundation/trace.h"

namespace slabkit {

TAPKBackupThread::TAPKBackupThread(Options options)
    : ApkWorker(options.executor), options_(std::move(options)) {
    // With no runner given, every pull goes through the default adb command runner.
    if (!options_.run) options_.run = DefaultApkCommandRunner();
}

std::shared_ptr<TAPKBackupThread> TAPKBackupThread::Start(Options options, TThreadOwner& threads) {
    // The constructor is private, so std::make_shared cannot reach it and the object is built with
    // new.
    std::shared_ptr<TAPKBackupThread> worker(new TAPKBackupThread(std::move(options)));
    Launch(
        worker, [raw = worker.get()](std::stop_token stop) { raw->Run(stop); }, threads);
    return worker;
}

Command TAPKBackupThread::PullCommand(const std::string& name, const std::string& folder,
                                      const std::string& serial) {
    // For example, name "a.apk", folder "/b/d" and serial "X" give adb -s X pull /data/app/a.apk
    // /b/d/a.apk. PullOne reads the local path back as the last argument.
    return Command{"adb", "-s", serial, "pull", "/data/app/" + name, folder + "/" + name};
}

bool TAPKBackupThread::IsSafePackageName(const std::string& name) { return IsPlainName(name); }

TApkFileResult TAPKBackupThread::PullOne(const std::string& name, std::stop_token stop) {
    TApkFileResult result;
    result.file = name;
    // A name that would leave the target folder is never pulled.
    if (!IsSafePackageName(name)) {
        result.reason = apk_texts::kReasonBadName;
        return result;
    }
    const Command command = PullCommand(name, options_.Folder, serial_);
    const std::string output = options_.run(command, stop);
    Trace(command.Text() + ":" + output);
    std::error_code error;
    // The error_code form does not throw; if the check itself fails it yields false, and the
    // package counts as not saved.
    const bool saved = std::filesystem::is_regular_file(command.args.back(), error);
    const TAdbAnswer answer = ReadPullAnswer(output, saved);
    result.ok = answer.ok;
    result.reason = answer.reason;
    return result;
}

void TAPKBackupThread::Run(std::stop_token stop) {
    // The folder is made before any pull so adb has somewhere to write. It is made even without a
    // serial, and an empty run keeps it.
    ForceDirectories(options_.Folder);
    serial_ = options_.serial ? options_.serial() : std::string();
    if (serial_.empty()) Trace("backup: no tablet serial; nothing is listed");
    std::vector<std::string> names;
    // An injected lister takes the place of the shell; neither runs without a serial.
    if (!serial_.empty() && options_.listApks) {
        names = options_.listApks();
    } else if (!serial_.empty()) {
        TCommandLine shell;
        shell.Start(serial_);
        shell.ListApkFiles(names);
    }
    // total includes empty names, so progress still ends at 100 when the last entry is handled.
    const int total = static_cast<int>(names.size());
    int tried = 0, saved = 0;
    for (int i = 0; i < total; ++i) {
        const std::string& name = names[i];
        // Empty names (a listing artefact) are skipped but counted.
        if (!name.empty()) {
            TApkFileResult result = PullOne(name, stop);
            ++tried;
            saved += result.ok ? 1 : 0;
            if (options_.OnFileDone) {
                Raise([event = options_.OnFileDone, result = std::move(result)] { event(result); });
            }
        }
        // Stop is checked after an entry is handled. A pull cut short still reports its result,
        // but that entry gets no progress event.
        if (stop.stop_requested()) break;
        if (options_.OnProgress) {
            Raise([event = options_.OnProgress,
                   percent = PercentHalfToEven(uint64_t(i) + 1, uint64_t(total))] {
                event(percent);
            });
        }
    }
    // A backup that saved nothing leaves no empty dated folder behind to be taken for
    // one (nothing found at all keeps it: that is an empty backup, not a failed one).
    if (tried > 0 && saved == 0) {
        std::error_code error;
        if (std::filesystem::is_empty(options_.Folder, error)) {
            std::filesystem::remove(options_.Folder, error);
        }
    }
    // OnFinish is raised after a stop as well, so the dialog always leaves the working state.
    if (options_.OnFinish) Raise([event = options_.OnFinish] { event(); });
}

std::string BackupFolderName(const std::tm& t) {
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0. For example, tm_year 112 and tm_mon 5 give
    // "2012-06".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d-%02d-%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string BackupTargetFolder(const std::string& chosenFolder, const std::tm& localTime) {
    std::string folder = chosenFolder;
    // "/b" and "/b/" both give "/b/2012-06-11 15-04-05", with exactly one slash before the dated
    // name.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + BackupFolderName(localTime);
}

}  // namespace slabkit
