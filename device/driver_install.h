// Driver installation on this platform: the "driver package" is a udev rules file
// shipped in the program folder under Drivers/, installed by a small script started
// elevated (pkexec) and not waited for. The markers in set.ini are the same as on
// any platform: [driver] ADB=1, RK=30, DATE=yyyymmdd.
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

#include "foundation/executor.h"

namespace slabkit {

inline constexpr char kDriverFolder[] = "Drivers/";
inline constexpr char kUdevRulesFileName[] = "51-slabkit-tablets.rules";
inline constexpr char kUdevInstallScriptName[] = "install-udev-rules.sh";

// Starts a program elevated and returns at once (RunElevated in the program).
using TElevatedLauncher =
    std::function<void(const std::string& program, const std::vector<std::string>& params)>;

// What the installation starts: "/bin/sh" with the script, when both the script and
// the rules file exist in `programFolder` + "Drivers/"; otherwise nothing (a missing
// installer fails silently).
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
