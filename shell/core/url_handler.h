// The slabkit: link scheme on the desktop. An installed program's desktop entry
// (org.slabkit.slabkit.desktop) already declares it handles x-scheme-handler/slabkit;
// a portable program registers itself for the current user only when asked
// (`slabkit --register-handler`): it writes its own hidden entry into the user's
// applications folder and makes it the default handler with xdg-mime when present.
//
// Thread rules: plain functions; RegisterUrlHandler runs child programs and writes
// the user's files, so call it once from the program's entry.
#pragma once

#include <string>
#include <vector>

#include "foundation/folders.h"

namespace slabkit {

inline constexpr char kUrlSchemeMimeType[] = "x-scheme-handler/slabkit";
inline constexpr char kInstalledDesktopEntry[] = "org.slabkit.slabkit.desktop";
inline constexpr char kPortableDesktopEntry[] = "slabkit-portable.desktop";

// `path` as one argument of a desktop entry's Exec key: as it is when it holds only
// letters, digits, bytes of non-ASCII characters and "/._-+,:@"; otherwise
// double-quoted, with ", `, $ and \ escaped for the Exec rules, then \ escaped again
// for the string rules, and % doubled. Empty when the path cannot be written there (a
// line break).
std::string DesktopExecArgument(const std::string& path);

// The portable program's entry: runs `programPath` with the link (%u), hidden from
// menus. Empty when the path cannot be written into an entry.
std::string PortableUrlHandlerEntry(const std::string& programPath);

struct FUrlHandlerRegistration {
    bool ok = false;
    std::vector<std::string> lines;  // what was done, or why not, for the user
};

// Registers the program at `programPath` as the current user's slabkit: handler.
// Portable: writes UserDataHome() + "applications/slabkit-portable.desktop", refreshes
// that folder's cache (update-desktop-database) and sets the default (xdg-mime), each
// tool used when installed. Installed: only sets the package's entry as the default.
FUrlHandlerRegistration RegisterUrlHandler(const FProgramFolders& folders,
                                           const std::string& programPath);

}  // namespace slabkit
