/*
 * Decides between the portable and the installed folder layout from facts about the executable's
 * folder and the environment, and supplies the user's documents, work and temporary folders.
 * GatherFolderFacts reads the process state, and DecideProgramFolders turns those facts into paths
 * without touching the file system. ProgramFolders caches that result unless a test override is
 * set. Most of the folders it returns end in a slash through WithSlash.
 */
#include "foundation/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/UGlobal.h"

namespace slabkit {
namespace {

std::string WithSlash(std::string path) {
    // An empty path stays empty rather than becoming "/", so callers can still tell that there is
    // no folder.
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string HomeFolder() {
    // An empty HOME counts as unset. The password database is the fallback, and an empty result
    // means no home folder.
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs; empty when absent.
std::string UserDirsDocuments(const std::string& home) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used as it is when non-empty, else home + "/.config"; without either,
    // nothing is read.
    std::string config = (configHome != nullptr && *configHome != '\0')
                             ? std::string(configHome)
                             : (home.empty() ? std::string() : home + "/.config");
    if (config.empty()) return {};
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // Lines are trimmed, and the first one that starts with the key wins.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // For example "$HOME/Docs" with home "/home/u" gives "/home/u/Docs". Any other variable
        // stays unexpanded and then fails the absolute-path check below.
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        return value.empty() || value.front() != '/' ? std::string() : value;
    }
    return {};
}

// "/usr/bin/" -> "/usr/"; empty when the folder is not called bin.
std::string PrefixOfBinFolder(const std::string& programFolder) {
    const std::string bin = "/bin/";
    if (programFolder.size() < bin.size() ||
        programFolder.compare(programFolder.size() - bin.size(), bin.size(), bin) != 0)
        return {};
    // With "/usr/bin/", the length 9 minus 5 plus 1 keeps 5 characters, which is "/usr/".
    return programFolder.substr(0, programFolder.size() - bin.size() + 1);
}

std::string AbsoluteOrEmpty(const char* value) {
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

constexpr char kSystemConfigFolder[] = "/etc/slabkit/";

// An XDG base directory: its variable when absolute (a relative value is invalid and
// ignored), else the home folder + `fallback`; empty without either.
std::string XdgBase(const std::string& set, const std::string& home, const char* fallback) {
    // Example: with no variable, home "/home/u" and the fallback ".config/", the result is
    // "/home/u/.config/".
    if (!set.empty() && set.front() == '/') return WithSlash(set);
    return home.empty() ? std::string() : WithSlash(home) + fallback;
}

}  // namespace

FProgramFolders DecideProgramFolders(const FFolderFacts& facts) {
    const std::string program = WithSlash(facts.programFolder);
    FProgramFolders folders;
    // These are the portable defaults: every folder is the program folder, and systemConfig stays
    // empty.
    folders.program = folders.config = folders.data = folders.library = folders.share = program;
    // Only a writable folder outside an installed tree stays portable. A read-only folder, or the
    // PREFIX/share/slabkit layout, moves the user's files to the XDG folders.
    if (!facts.installedTree && facts.programFolderWritable) return folders;

    const std::string configBase = XdgBase(facts.xdgConfigHome, facts.home, ".config/");
    const std::string dataBase = XdgBase(facts.xdgDataHome, facts.home, ".local/share/");
    // Without a home folder and without absolute XDG variables the installed folders cannot be
    // placed, so the portable set is returned with installed false.
    if (configBase.empty() || dataBase.empty()) return folders;

    folders.installed = true;
    folders.config = configBase + "slabkit/";
    folders.data = dataBase + "slabkit/";
    folders.systemConfig = kSystemConfigFolder;
    // Files of the program itself: from the prefix when it has the installed tree,
    // otherwise (a read-only copy of a build folder) still beside the executable.
    if (facts.installedTree) {
        const std::string prefix = PrefixOfBinFolder(program);
        folders.library = prefix + "lib/slabkit/";
        folders.share = prefix + "share/slabkit/";
    }
    return folders;
}

FFolderFacts GatherFolderFacts(const std::string& programFolder) {
    FFolderFacts facts;
    facts.programFolder = WithSlash(programFolder);
    facts.programFolderWritable = ::access(facts.programFolder.c_str(), W_OK) == 0;
    const std::string prefix = PrefixOfBinFolder(facts.programFolder);
    std::error_code error;
    // The error_code overload keeps a permission or lookup failure from throwing; such a failure
    // reads as not installed.
    facts.installedTree =
        !prefix.empty() && std::filesystem::is_directory(prefix + "share/slabkit", error);
    facts.home = HomeFolder();
    // Relative XDG values are dropped here, so XdgBase falls back to the home folder.
    facts.xdgConfigHome = AbsoluteOrEmpty(std::getenv("XDG_CONFIG_HOME"));
    facts.xdgDataHome = AbsoluteOrEmpty(std::getenv("XDG_DATA_HOME"));
    return facts;
}

FProgramFolders ProgramFolders() {
    // The override is checked on every call and never cached. The other facts keep their defaults
    // (writable, not installed), which forces the portable result in that folder.
    if (const std::string overridden = ProgramFolderOverride(); !overridden.empty()) {
        FFolderFacts portable;
        portable.programFolder = overridden;
        return DecideProgramFolders(portable);
    }
    // Decided once: the executable does not move, and the environment the program
    // started with is the one that counts.
    static const FProgramFolders folders =
        DecideProgramFolders(GatherFolderFacts(GetProgramFolder()));
    return folders;
}

std::string UserDataHome() {
    // Unlike ProgramFolders, this reads the environment again on each call.
    const char* set = std::getenv("XDG_DATA_HOME");
    return XdgBase(set != nullptr ? set : "", HomeFolder(), ".local/share/");
}

void EnsureUserFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return;
    std::filesystem::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);  // the user's settings and task list are nobody else's
}

std::string GetDocumentsFolder() {
    // An absolute XDG_DOCUMENTS_DIR in the environment comes first, then user-dirs.dirs, then home
    // + "/Documents". With no home folder at all the result is empty.
    if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir != nullptr && *dir == '/') {
        return WithSlash(dir);
    }
    const std::string home = HomeFolder();
    std::string documents = UserDirsDocuments(home);
    if (documents.empty() && !home.empty()) documents = home + "/Documents";
    return WithSlash(documents);
}

std::string GetWorkFolder() { return GetDocumentsFolder() + "Tovix/"; }
std::string GetRomFolder() { return GetDocumentsFolder() + "Tovix/ROM/"; }
std::string GetApkFolder() { return GetDocumentsFolder() + "Tovix/APK"; }

std::string GetTempFolder() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return WithSlash(dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp"));
}

std::string GetOpenFileFolder() { return GetTempFolder() + "Tovix/openAndrFile"; }

void ForceDirectories(const std::string& path) {
    if (path.empty()) return;
    // The search starts at index 1, so a leading slash makes no empty first part. For "/a/b" this
    // creates "/a" and then "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty()) mkdir(part.c_str(), 0755);  // errors show up when the folder is used
        if (slash == std::string::npos) break;
    }
}

}  // namespace slabkit
