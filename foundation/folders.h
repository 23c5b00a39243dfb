// Where the program keeps its files, decided in one place.
//
// A portable program (run from the folder it was built into, which its user may
// write) keeps everything "next to the program", as it always has: set.ini,
// services.ini, download.db, language/, the simulator, the statistics library and the
// udev rules installer all sit in the executable's folder.
//
// An installed program (its folder is not writable, or it sits in PREFIX/bin/ beside
// PREFIX/share/slabkit/, the layout `cmake --install` and the Debian package lay out)
// keeps the user's files in the XDG folders and reads its own files from the prefix:
//   config   $XDG_CONFIG_HOME/slabkit/  (~/.config/slabkit/)       set.ini, services.ini
//   data     $XDG_DATA_HOME/slabkit/    (~/.local/share/slabkit/) download.db, flash log
//   library  PREFIX/lib/slabkit/        libpingrel.so, slabkit-install-udev-rules
//   share    PREFIX/share/slabkit/      language/, simulator/
//   system   /etc/slabkit/              services.ini read before the user's
//
// Thread rules: plain functions; ProgramFolders() may be called from any thread.
#pragma once

#include <string>

namespace slabkit {

// Every folder ends in "/"; `systemConfig` is empty for a portable program.
struct FProgramFolders {
    bool installed = false;
    std::string program;       // folder of the executable ("adb" beside it is used first)
    std::string config;        // set.ini and the user's services.ini
    std::string data;          // download.db and the flash log
    std::string library;       // libpingrel.so and the udev rules installer
    std::string share;         // read-only program data: language/, simulator/
    std::string systemConfig;  // services.ini of the whole machine, read first
};

// What the decision looks at, gathered from the process by GatherFolderFacts.
struct FFolderFacts {
    std::string programFolder;  // with a trailing "/"
    bool programFolderWritable = true;
    bool installedTree = false;  // PREFIX/bin/ with PREFIX/share/slabkit/ beside it
    std::string home;            // $HOME, else the password database's entry
    std::string xdgConfigHome;   // $XDG_CONFIG_HOME as set (only absolute paths count)
    std::string xdgDataHome;     // $XDG_DATA_HOME as set (only absolute paths count)
};

// The one decision between the portable and the installed layout. Without any home
// folder an installed program falls back to the portable choice (writes then fail
// quietly, as any failed settings write does).
FProgramFolders DecideProgramFolders(const FFolderFacts& facts);

// Facts of `programFolder` (trailing "/") and of this process's environment.
FFolderFacts GatherFolderFacts(const std::string& programFolder);

// The folders of this process, decided once for the executable's folder. While a test
// overrides the program folder (SetProgramFolderOverride), the layout is portable in
// that folder.
FProgramFolders ProgramFolders();

// The user's XDG data home ($XDG_DATA_HOME, else ~/.local/share/), whatever the
// layout; empty without a home folder. Desktop entries of the user go below it.
std::string UserDataHome();

// The folder a test put in place of the executable's (SetProgramFolderOverride);
// empty when none.
std::string ProgramFolderOverride();

// Creates a folder the program writes its own files into (with all missing parents;
// new folders private to the user, 0700). Failures are ignored.
void EnsureUserFolder(const std::string& folder);

}  // namespace slabkit
