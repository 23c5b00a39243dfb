#include "device/driver_install.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "foundation/UGlobal.h"
#include "foundation/trace.h"

namespace slabkit {

std::vector<TDriverInstallCommand> DriverInstallCommands(const std::string& programFolder) {
    const std::string installer = programFolder + kUdevInstallerName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(installer, error) || ::access(installer.c_str(), X_OK) != 0 ||
        !std::filesystem::is_regular_file(programFolder + kDriverFolder + kUdevRulesFileName, error))
        return {};
    return {TDriverInstallCommand{installer, {}}};
}

TInstallDriverThread::TInstallDriverThread(std::string programFolder, TElevatedLauncher launcher,
                                           Executor executor, std::function<void()> onInstallDone)
    : programFolder_(std::move(programFolder)),
      launcher_(std::move(launcher)),
      executor_(std::move(executor)),
      onInstallDone_(std::move(onInstallDone)) {}

TInstallDriverThread::~TInstallDriverThread() { RequestStop(); }

void TInstallDriverThread::Start() {
    thread_ = std::jthread([this](std::stop_token) {
        const auto commands = DriverInstallCommands(programFolder_);
        if (commands.empty())
            Trace("driver installation: installer or Drivers/ rules file missing beside the program");
        for (const TDriverInstallCommand& command : commands)
            if (launcher_) launcher_(command.program, command.params);
        if (onInstallDone_) executor_(onInstallDone_);
    });
}

void TInstallDriverThread::RequestStop() { thread_.request_stop(); }

std::string DriverMarkerDate(const std::tm& localDate) {
    char buffer[48];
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
