#include "shell/core/url_handler.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "foundation/UGlobal.h"
#include "foundation/command_runner.h"

namespace slabkit {

namespace {

// Writes `text` to `path` through a temporary file and a rename.
bool WriteFileWhole(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool Available(const std::string& tool) {
    return ResolveProgram(tool).find('/') != std::string::npos;
}

// Makes `entry` the default handler of the scheme through xdg-mime; false when the
// tool is missing or the default did not change.
bool SetDefaultHandler(const std::string& entry, std::vector<std::string>& lines) {
    if (!Available("xdg-mime")) {
        lines.push_back("xdg-mime not found (Debian package xdg-utils): default handler not set");
        return false;
    }
    RunCommand(Command{"xdg-mime", "default", entry, kUrlSchemeMimeType}, true);
    const std::string now =
        Trim(RunCommand(Command{"xdg-mime", "query", "default", kUrlSchemeMimeType}, true));
    if (now != entry) {
        lines.push_back("xdg-mime did not take " + entry + " as the default handler");
        return false;
    }
    lines.push_back(std::string("default handler of ") + kUrlSchemeMimeType + ": " + entry);
    return true;
}

}  // namespace

std::string DesktopExecArgument(const std::string& path) {
    if (path.find_first_of("\r\n") != std::string::npos) return {};
    // A path of plain characters goes in as it is: simple launchers (xdg-open without
    // a known desktop) take the Exec key's first word verbatim, quotes included.
    const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || std::isalnum(u) || std::strchr("/._-+,:@", c) != nullptr;
    });
    if (plain) return path;
    std::string quoted = "\"";
    for (const char c : path) {
        switch (c) {
            case '"':
            case '`':
            case '$':
                quoted += '\\';
                quoted += c;
                break;
            case '\\':
                quoted += "\\\\\\\\";  // \ for the Exec quoting, each doubled for the string
                break;
            case '%':
                quoted += "%%";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + '"';
}

std::string PortableUrlHandlerEntry(const std::string& programPath) {
    const std::string exec = DesktopExecArgument(programPath);
    if (exec.empty()) return {};
    std::string entry = "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=Slabkit\n";
    entry += "Name[zh_CN]=晴川宝盒\n";
    entry += "Comment=Opens slabkit: links with this Slabkit build\n";
    entry += "Exec=" + exec + " %u\n";
    entry += "Terminal=false\n";
    entry += "NoDisplay=true\n";
    entry += std::string("MimeType=") + kUrlSchemeMimeType + ";\n";
    return entry;
}

FUrlHandlerRegistration RegisterUrlHandler(const FProgramFolders& folders,
                                           const std::string& programPath) {
    FUrlHandlerRegistration result;
    if (folders.installed) {
        // The package's own entry declares the scheme; only the default is the user's.
        result.ok = SetDefaultHandler(kInstalledDesktopEntry, result.lines);
        return result;
    }
    const std::string entry = PortableUrlHandlerEntry(programPath);
    const std::string dataHome = UserDataHome();
    if (entry.empty() || dataHome.empty()) {
        result.lines.push_back(entry.empty()
                                   ? "the program's path cannot be written into a desktop entry: " +
                                         programPath
                                   : "no home folder to register the handler in");
        return result;
    }
    const std::string applications = dataHome + "applications/";
    const std::string file = applications + kPortableDesktopEntry;
    ForceDirectories(applications);
    if (!WriteFileWhole(file, entry)) {
        result.lines.push_back("cannot write " + file);
        return result;
    }
    result.lines.push_back("wrote " + file);
    if (Available("update-desktop-database"))
        RunCommand(Command{"update-desktop-database", applications}, true);
    // Without xdg-mime the entry still declares the scheme; desktops read it from there.
    SetDefaultHandler(kPortableDesktopEntry, result.lines);
    result.ok = true;
    return result;
}

}  // namespace slabkit
