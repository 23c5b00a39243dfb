// Driver installation on this platform: the "driver package" is the tablet udev rules
// file, which the program's own installer (slabkit-install-udev-rules, in the
// program's library folder) carries inside and writes when started elevated through
// pkexec, not waited for. No shell is involved and the installer gets no arguments.
// An installed package already ships the rules where udev reads them; there the step
// starts nothing and only checks that the user at the seat may open the tablets.
// The markers in set.ini are the same as on any platform: [driver] ADB=1, RK=30,
// DATE=yyyymmdd. The maker's hook components do not exist here; the window only
// keeps its FHookActive flag.
//
// Thread rules: TInstallDriverThread is started and stopped on the owner's thread;
// its OnInstallDone goes through the injected executor. WriteDriverMarkers writes
// set.ini and belongs on the user-interface thread.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/udev_rules_install.h"
#include "foundation/executor.h"
#include "foundation/folders.h"

namespace slabkit {

inline constexpr char kUdevInstallerName[] = "slabkit-install-udev-rules";

// The folders udev reads rules from, administrator's first.
std::vector<std::string> SystemUdevRulesFolders();

// Starts a program elevated and returns at once (RunElevated in the program).
using TElevatedLauncher =
    std::function<void(const std::string& program, const std::vector<std::string>& params)>;

// What the driver step does on this installation.
enum class TDriverStepKind {
    RunInstaller,  // start `installer` elevated
    CheckAccess,   // the package shipped the rules: only look whether access works
    Nothing,       // no installer that may be elevated: start nothing
};
struct TDriverStep {
    TDriverStepKind kind = TDriverStepKind::Nothing;
    std::string installer;  // RunInstaller: full path of the installer
};

// An installed program whose rules file lies in one of `udevRulesFolders` checks
// access; otherwise the installer in the library folder runs, when it is safe to hand
// to pkexec; otherwise nothing (the markers are written all the same).
TDriverStep DecideDriverStep(const FProgramFolders& folders,
                             const std::vector<std::string>& udevRulesFolders);

// Whether `program` may be started as root: an executable regular file (not a link)
// that, like its folder, belongs to root or to this user and that neither group nor
// others may write. Anyone else able to replace it could otherwise run their own
// program as root once the administrator accepts the prompt.
bool SafeToElevate(const std::string& program);

// How a driver step ended, for the status line.
enum class TDriverOutcome {
    InstallerStarted,  // the installer was handed to pkexec
    AccessReady,       // shipped rules; no tablet on the bus lacks access
    AccessMissing,     // shipped rules, yet a tablet on the bus cannot be opened
    NothingStarted,    // no usable installer
};

class TInstallDriverThread {
  public:
    // `tabletAccessMissing` tells whether a tablet-vendor device on the bus cannot
    // be opened; it runs on the worker.
    TInstallDriverThread(TDriverStep step, TElevatedLauncher launcher,
                         std::function<bool()> tabletAccessMissing, Executor executor,
                         std::function<void(TDriverOutcome)> onInstallDone);
    ~TInstallDriverThread();
    void Start();
    void RequestStop();

  private:
    TDriverStep step_;
    TElevatedLauncher launcher_;
    std::function<bool()> tabletAccessMissing_;
    Executor executor_;
    std::function<void(TDriverOutcome)> onInstallDone_;
    std::jthread thread_;
};

// "yyyymmdd" of a local date.
std::string DriverMarkerDate(const std::tm& localDate);
// Writes ADB=1, RK=30 and DATE to section "driver" of set.ini; errors are ignored.
void WriteDriverMarkers(const std::tm& localDate);

}  // namespace slabkit
