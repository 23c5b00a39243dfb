// The root side of driver installation on this platform: the tablet udev rules are
// written into the system's rules folder, then udev is told to reload its rules and to
// re-apply them to tablets already attached. The program runs this through its own
// small installer program started with pkexec; the installer takes no arguments and
// reads nothing from the user's side: the rules text is compiled into it
// (device/helper/tablet_udev_rules.h, made from resources/Drivers/) and udevadm runs
// from fixed argument lists.
//
// Thread rules: plain functions, no shared state.
#pragma once

#include <string>
#include <vector>

namespace slabkit {

inline constexpr char kUdevRulesFileName[] = "51-slabkit-tablets.rules";
inline constexpr char kSystemUdevRulesFolder[] = "/etc/udev/rules.d/";

// Writes `rules` to `targetFolder` + kUdevRulesFileName, mode 0644, through a fresh
// temporary file and a rename so udev never reads half a file and a planted file or
// link is never written through. False (and nothing left behind) when any step fails.
bool InstallUdevRules(const std::string& rules, const std::string& targetFolder);

// The udevadm runs that apply the new rules: reload, then a "change" event for the
// USB devices of each tablet vendor id (so an attached tablet gets its access at once).
std::vector<std::vector<std::string>> UdevApplyCommands(const std::string& udevadm);

// Full path of udevadm in the system folders; empty when there is none.
std::string FindUdevadm();

}  // namespace slabkit
