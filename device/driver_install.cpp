/*
 * Decides and carries out the driver step and writes its markers. DecideDriverStep looks for the
 * shipped rules file in the given folders, else vets the library folder's installer with
 * SafeToElevate. The resulting step goes to TInstallDriverThread, which on its worker either
 * launches the installer or asks whether tablet access is missing. It then posts the outcome
 * through the executor. WriteDriverMarkers does not depend on the thread.
 */
#include "device/driver_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "foundation/UGlobal.h"
#include "foundation/trace.h"

namespace slabkit {

std::vector<std::string> SystemUdevRulesFolders() {
    return {kSystemUdevRulesFolder, "/run/udev/rules.d/", "/usr/lib/udev/rules.d/",
            "/lib/udev/rules.d/"};
}

namespace {

bool OwnedByRootOrMeAndWritableByNoOneElse(const struct stat& info) {
    // Root or the effective user must own the file, and no group or other write bit may be set.
    // The owner's own write bit is allowed.
    return (info.st_uid == 0 || info.st_uid == ::geteuid()) &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool SafeToElevate(const std::string& program) {
    struct stat file {};
    // lstat does not follow links, so a symbolic link fails the regular-file test.
    if (::lstat(program.c_str(), &file) != 0 || !S_ISREG(file.st_mode) ||
        ::access(program.c_str(), X_OK) != 0)
        return false;
    const auto slash = program.rfind('/');
    // A program directly under the root gives slash 0 and folder "/". A name with no slash is
    // rejected below before folder is used.
    const std::string folder = slash == 0 ? "/" : program.substr(0, slash);
    struct stat dir {};
    if (slash == std::string::npos || ::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return false;
    return OwnedByRootOrMeAndWritableByNoOneElse(file) &&
           OwnedByRootOrMeAndWritableByNoOneElse(dir);
}

TDriverStep DecideDriverStep(const FProgramFolders& folders,
                             const std::vector<std::string>& udevRulesFolders) {
    // With the error_code overloads, a folder that cannot be read counts as having no rules file
    // instead of throwing.
    std::error_code error;
    if (folders.installed) {
        for (const std::string& folder : udevRulesFolders)
            if (std::filesystem::is_regular_file(folder + kUdevRulesFileName, error))
                return {TDriverStepKind::CheckAccess, {}};
    }
    const std::string installer = folders.library + kUdevInstallerName;
    if (!SafeToElevate(installer)) {
        // Only an installer that exists but fails the checks is traced. A missing one ends
        // silently in Nothing.
        if (std::filesystem::exists(installer, error))
            Trace("driver installation: " + installer +
                  " may be changed by others; not started as root");
        return {TDriverStepKind::Nothing, {}};
    }
    return {TDriverStepKind::RunInstaller, installer};
}

TInstallDriverThread::TInstallDriverThread(TDriverStep step, TElevatedLauncher launcher,
                                           std::function<bool()> tabletAccessMissing,
                                           Executor executor,
                                           std::function<void(TDriverOutcome)> onInstallDone)
    : step_(std::move(step)),
      launcher_(std::move(launcher)),
      tabletAccessMissing_(std::move(tabletAccessMissing)),
      executor_(std::move(executor)),
      onInstallDone_(std::move(onInstallDone)) {}

TInstallDriverThread::~TInstallDriverThread() { RequestStop(); }

void TInstallDriverThread::Start() {
    thread_ = std::jthread([this](std::stop_token) {
        TDriverOutcome outcome = TDriverOutcome::NothingStarted;
        switch (step_.kind) {
            case TDriverStepKind::RunInstaller:
                // The installer gets no parameters and is not waited for. The outcome is
                // InstallerStarted whenever this case runs.
                if (launcher_) launcher_(step_.installer, {});
                outcome = TDriverOutcome::InstallerStarted;
                break;
            case TDriverStepKind::CheckAccess:
                // Without a tabletAccessMissing function, access counts as ready.
                outcome = tabletAccessMissing_ && tabletAccessMissing_()
                              ? TDriverOutcome::AccessMissing
                              : TDriverOutcome::AccessReady;
                Trace(outcome == TDriverOutcome::AccessReady
                          ? "driver installation: the package's udev rules are in place"
                          : "driver installation: the package's udev rules are in place, but a "
                            "tablet "
                            "cannot be opened yet (plug it in again, or log in again)");
                break;
            case TDriverStepKind::Nothing:
                Trace(
                    "driver installation: no installer that may run as root in the library folder");
                break;
        }
        if (onInstallDone_) executor_([done = onInstallDone_, outcome] { done(outcome); });
    });
}

void TInstallDriverThread::RequestStop() { thread_.request_stop(); }

std::string DriverMarkerDate(const std::tm& localDate) {
    char buffer[48];
    // %04d and %02d zero-pad, so month index 2 is written as 03 and day 7 as 07.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", localDate.tm_year + 1900,
                  localDate.tm_mon + 1, localDate.tm_mday);
    return buffer;
}

void WriteDriverMarkers(const std::tm& localDate) {
    WriteSetting("driver", "ADB", "1");
    WriteSetting("driver", "RK", "30");
    WriteSetting("driver", "DATE", DriverMarkerDate(localDate));
}

}  // namespace slabkit
