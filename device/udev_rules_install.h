// The root side of driver installation on this platform: the tablet udev rules file
// shipped in the program folder (Drivers/) is copied into the system's rules folder,
// then udev is told to reload its rules and to re-apply them to tablets already
// attached. The program runs this through its own small installer program started
// with pkexec; the installer takes no arguments and no text from the user's side:
// it finds the rules file next to itself and runs udevadm from fixed argument lists.
//
// Thread rules: plain functions, no shared state.
#pragma once

#include <string>
#include <vector>

namespace slabkit {

inline constexpr char kUdevRulesFileName[] = "51-slabkit-tablets.rules";
inline constexpr char kSystemUdevRulesFolder[] = "/etc/udev/rules.d/";
// Rules files are a few lines; anything bigger is not ours.
inline constexpr long kMaxUdevRulesSize = 64 * 1024;

// Copies `rulesFile` (a regular file, not a link) to `targetFolder` + its file name,
// mode 0644, through a temporary file and a rename so udev never reads half a file.
// False (and nothing left behind) when any step fails.
bool InstallUdevRulesFile(const std::string& rulesFile, const std::string& targetFolder);

// The udevadm runs that apply the new rules: reload, then a "change" event for the
// USB devices of each tablet vendor id (so an attached tablet gets its access at once).
std::vector<std::vector<std::string>> UdevApplyCommands(const std::string& udevadm);

// Full path of udevadm in the system folders; empty when there is none.
std::string FindUdevadm();

}  // namespace slabkit
