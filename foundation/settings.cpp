/*
 * Finds the program folder and set.ini, and reads and writes settings through the INI file
 * functions. The folder is the override when one is set, otherwise the executable's folder,
 * computed once; a mutex guards the override, so any thread may set or read it.
 */
#include <unistd.h>

#include <climits>
#include <mutex>

#include "foundation/UGlobal.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"

namespace slabkit {
namespace {

std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& OverrideFolder() {
    static std::string folder;
    return folder;
}

std::string ExecutableFolder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "./";
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    // The result keeps its trailing slash, e.g. "/opt/app/bin/tool" gives "/opt/app/bin/", so file
    // names can be appended directly.
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

}  // namespace

std::string GetProgramFolder() {
    {
        std::lock_guard lock(OverrideMutex());
        if (!OverrideFolder().empty()) return OverrideFolder();
    }
    static const std::string folder = ExecutableFolder();
    return folder;
}

std::string ProgramFolderOverride() {
    std::lock_guard lock(OverrideMutex());
    return OverrideFolder();
}

void SetProgramFolderOverride(const std::string& folder) {
    std::lock_guard lock(OverrideMutex());
    OverrideFolder() = folder;
    // A trailing slash is added, so "/tmp/x" and "/tmp/x/" give the same folder; an empty string
    // clears the override.
    if (!folder.empty() && folder.back() != '/') OverrideFolder() += '/';
}

std::string GetSettingsPath() { return ProgramFolders().config + "set.ini"; }

std::string ReadSetting(const std::string& section, const std::string& key,
                        const std::string& defaultValue) {
    return IniReadString(GetSettingsPath(), section, key, defaultValue);
}

void WriteSetting(const std::string& section, const std::string& key, const std::string& value) {
    if (const FProgramFolders folders = ProgramFolders(); folders.installed)
        EnsureUserFolder(folders.config);
    IniWriteString(GetSettingsPath(), section, key, value);
}

int ReadSettingInt(const std::string& section, const std::string& key, int defaultValue) {
    // A missing key reads as the default's digits; a value that is not a plain decimal within int,
    // e.g. "12a", yields 0, not the default.
    return ParseDecimal(ReadSetting(section, key, std::to_string(defaultValue)));
}

std::string GetAppId() { return ReadSetting("general", "AppID", "tovix"); }

}  // namespace slabkit
