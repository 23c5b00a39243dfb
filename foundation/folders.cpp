#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "foundation/UGlobal.h"

namespace slabkit {
namespace {

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string HomeFolder() {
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
    std::string config = (configHome != nullptr && *configHome != '\0')
                             ? std::string(configHome)
                             : (home.empty() ? std::string() : home + "/.config");
    if (config.empty()) return {};
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        return value.empty() || value.front() != '/' ? std::string() : value;
    }
    return {};
}

}  // namespace

std::string GetDocumentsFolder() {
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
    return WithSlash(dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp"));
}

std::string GetOpenFileFolder() { return GetTempFolder() + "Tovix/openAndrFile"; }

std::string GetUserDataFolder() {
    if (const char* dir = std::getenv("XDG_DATA_HOME"); dir != nullptr && *dir == '/') {
        return WithSlash(dir) + "slabkit/";
    }
    const std::string home = HomeFolder();
    return home.empty() ? GetTempFolder() + "slabkit/" : home + "/.local/share/slabkit/";
}

void ForceDirectories(const std::string& path) {
    if (path.empty()) return;
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty()) mkdir(part.c_str(), 0755);  // errors show up when the folder is used
        if (slash == std::string::npos) break;
    }
}

}  // namespace slabkit
