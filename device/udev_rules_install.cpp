/*
 * Puts the tablet udev rules file in place atomically, builds the udevadm argument lists that
 * reload rules and re-trigger tablet-vendor USB devices, and locates udevadm among fixed system
 * paths.
 */
#include "device/udev_rules_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/write_all.h"

namespace slabkit {

bool InstallUdevRules(const std::string& rules, const std::string& targetFolder) {
    // Empty rules are refused before any file is created.
    if (rules.empty()) return false;
    std::string folder = targetFolder;
    // An empty folder leaves the target as the bare file name, resolved against the current
    // directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string target = folder + kUdevRulesFileName;
    // A fresh temporary name in the same folder (O_EXCL: never through a planted file).
    std::string temp = target + ".tmp-XXXXXX";
    // mkstemp rewrites the XXXXXX in place, so temp then holds the real name used for rename and
    // unlink.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // Short-circuits: a failed step skips the rest; fsync puts the contents on disk before the
    // rename exposes the name.
    const bool written = ::fchmod(fd, 0644) == 0 && WriteAll(fd, rules) && ::fsync(fd) == 0;
    // Close runs even when writing failed, so the descriptor is never leaked.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::vector<std::vector<std::string>> UdevApplyCommands(const std::string& udevadm) {
    std::vector<std::vector<std::string>> commands{{udevadm, "control", "--reload-rules"}};
    // Four vendor ids give five commands in all, the reload always first.
    for (const char* vendor : {"2207", "0bb4", "071b", "18d1"})
        commands.push_back({udevadm, "trigger", "--action=change", "--subsystem-match=usb",
                            std::string("--attr-match=idVendor=") + vendor});
    return commands;
}

std::string FindUdevadm() {
    // The first executable path in this order wins.
    for (const char* path :
         {"/usr/bin/udevadm", "/bin/udevadm", "/usr/sbin/udevadm", "/sbin/udevadm"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

}  // namespace slabkit
