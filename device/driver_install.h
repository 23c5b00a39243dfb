// Driver installation on this platform: the "driver package" is a udev rules file
// shipped in the program folder under Drivers/, installed by the program's own
// installer (slabkit-install-udev-rules, beside the program) started elevated
// through pkexec and not waited for. No shell is involved and the installer gets no
// arguments. The markers in set.ini are the same as on any platform:
// [driver] ADB=1, RK=30, DATE=yyyymmdd. The maker's hook components do not exist
// here; the window only keeps its FHookActive flag.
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

namespace slabkit {

inline constexpr char kDriverFolder[] = "Drivers/";
inline constexpr char kUdevInstallerName[] = "slabkit-install-udev-rules";

// Starts a program elevated and returns at once (RunElevated in the program).
using TElevatedLauncher =
    std::function<void(const std::string& program, const std::vector<std::string>& params)>;

// What the installation starts: `programFolder` + the installer, without arguments,
// when the installer is an executable file and the rules file exists in
// `programFolder` + "Drivers/"; otherwise nothing (a missing installer or driver
// package fails silently and the markers are written all the same).
struct TDriverInstallCommand {
    std::string program;
    std::vector<std::string> params;
};
std::vector<TDriverInstallCommand> DriverInstallCommands(const std::string& programFolder);

class TInstallDriverThread {
  public:
    TInstallDriverThread(std::string programFolder, TElevatedLauncher launcher, Executor executor,
                         std::function<void()> onInstallDone);
    ~TInstallDriverThread();
    void Start();
    void RequestStop();

  private:
    std::string programFolder_;
    TElevatedLauncher launcher_;
    Executor executor_;
    std::function<void()> onInstallDone_;
    std::jthread thread_;
};

// "yyyymmdd" of a local date.
std::string DriverMarkerDate(const std::tm& localDate);
// Writes ADB=1, RK=30 and DATE to section "driver" of set.ini; errors are ignored.
void WriteDriverMarkers(const std::tm& localDate);

}  // namespace slabkit
