// The help texts, built from the command table so they never miss a command or option.
#include <cstdio>
#include <string>
#include <vector>

#include "download/file_download_helper.h"
#include "flash/flash_log.h"
#include "foundation/UGlobal.h"
#include "foundation/command_runner.h"
#include "foundation/folders.h"
#include "shell/cli/cli.h"
#include "shell/core/remote_services.h"

namespace slabkit::cli {

namespace {

// "--db FILE", "-h, --help".
std::string OptionHead(const CliOption& option) {
    // Starts from the option's own name. Only --help and --version get a short alias, and a value
    // placeholder is appended when option.value is set, so "--db" with value "FILE" reads "--db
    // FILE".
    std::string head = option.name;
    if (head == "--help") head = "-h, --help";
    if (head == "--version") head = "-V, --version";
    if (option.value) head += std::string(" ") + option.value;
    return head;
}

// The head is padded to 22 columns so the help texts line up. The suffix follows the help text
// directly; PrintCommandOptions uses it for its "[commands]" list.
void PrintOption(std::FILE* out, const CliOption& option, const std::string& suffix = "") {
    std::fprintf(out, "  %-22s %s%s\n", OptionHead(option).c_str(), option.help, suffix.c_str());
}

// Each command option once, with the commands that take it.
void PrintCommandOptions(std::FILE* out) {
    // Names already printed. An option that several commands share is printed once, at the first
    // command that lists it, and with that command's help text.
    std::vector<std::string> seen;
    for (const CliCommand& command : Commands()) {
        for (const CliOption& option : command.options) {
            bool known = false;
            // Compares against every printed name; the scan does not stop at the first match.
            for (const std::string& name : seen) known = known || name == option.name;
            if (known) continue;
            seen.push_back(option.name);
            std::string users;
            // A second pass over the whole table collects, in table order, every command that
            // takes an option of the same name, giving for example "[flash, check]" for an option
            // two commands share.
            for (const CliCommand& other : Commands()) {
                for (const CliOption& candidate : other.options) {
                    if (std::string(candidate.name) != option.name) continue;
                    users += (users.empty() ? "" : ", ") + std::string(other.name);
                }
            }
            PrintOption(out, option, " [" + users + "]");
        }
    }
}

}  // namespace

// "image" with operands "PACKAGE" gives "usage: slabkit-cli image [OPTIONS] PACKAGE". An empty
// operands string adds nothing, but operands must not be null because it is dereferenced.
std::string UsageLine(const CliCommand& command) {
    std::string line = std::string("usage: slabkit-cli ") + command.name + " [OPTIONS]";
    if (*command.operands) line += std::string(" ") + command.operands;
    return line;
}

// The command's own options come first, then the global options, then the "--" terminator and the
// exit codes.
void PrintCommandHelp(const CliCommand& command, std::FILE* out) {
    std::fprintf(out, "%s\n%s\n\noptions:\n", UsageLine(command).c_str(), command.help);
    for (const CliOption& option : command.options) PrintOption(out, option);
    for (const CliOption& option : GlobalOptions()) PrintOption(out, option);
    std::fprintf(out, "  %-22s %s\n", "--",
                 "end of options: later words are arguments even when they start with \"-\"");
    std::fprintf(
        out, "\nexit status: 0 done, 1 failed, 2 usage error, 130/143 stopped by Ctrl-C/SIGTERM\n");
}

void PrintProgramHelp(std::FILE* out) {
    std::fprintf(
        out,
        "usage: slabkit-cli [OPTIONS] COMMAND [ARGS...]\n"
        "       slabkit-cli help COMMAND\n\n"
        "Slabkit's command-line face: the same flash, download, package and file work as the\n"
        "window, on the attached tablet (over adb in Android, over USB in its loader) or on a\n"
        "simulated one.\n\ncommands:\n");
    for (const CliCommand& command : Commands()) {
        // Unlike UsageLine, empty operands leave a trailing space here, which the 36-column
        // padding absorbs.
        const std::string head = std::string(command.name) + " " + command.operands;
        std::fprintf(out, "  %-36s %s\n", head.c_str(), command.help);
    }
    std::fprintf(out, "\noptions (anywhere on the line):\n");
    for (const CliOption& option : GlobalOptions()) PrintOption(out, option);
    std::fprintf(out, "  %-22s %s\n", "--",
                 "end of options: later words are arguments even when they start with \"-\"");
    std::fprintf(out, "  %-22s %s\n", "--NAME=VALUE", "the same as --NAME VALUE");
    std::fprintf(out, "\ncommand options (after the command name):\n");
    PrintCommandOptions(out);
    std::fprintf(
        out,
        "\nenvironment:\n"
        "  SLABKIT_SIMULATOR      a simulator state folder, as --simulator\n"
        "  SLABKIT_TRACE          when set and not empty, diagnostic lines on stderr\n"
        "  TMPDIR                 where firmware packages are unpacked (default /tmp)\n"
        "  XDG_CONFIG_HOME, XDG_DATA_HOME\n"
        "                         where an installed program keeps settings and download tasks\n"
        "  XDG_DOCUMENTS_DIR      where the documents folder (and so the work folder) is found\n"
        "  http_proxy, https_proxy, no_proxy\n"
        "                         the proxy that downloads go through\n"
        "  PATH                   where adb is looked for when none is next to the program\n");
    // Joins every path from RemoteServicesFiles() with ", " for the server hosts line.
    std::string services;
    for (const std::string& file : RemoteServicesFiles())
        services += (services.empty() ? "" : ", ") + file;
    // Each path is computed when the help is printed, so it reflects the current environment and
    // whether the program runs installed or portable.
    std::fprintf(out,
                 "\nfiles (%s layout):\n"
                 "  settings               %s\n"
                 "  server hosts           %s\n"
                 "  download tasks         %s\n"
                 "  downloads              %s (firmware in ROM/, packages in APK/)\n"
                 "  unpacked firmware      %s (removed after each flash)\n"
                 "  flash log              %s (a record of every flash)\n"
                 "  adb                    %s\n",
                 ProgramFolders().installed ? "installed" : "portable", GetSettingsPath().c_str(),
                 services.c_str(), TFileDownLoadHelper::DefaultDatabasePath().c_str(),
                 GetWorkFolder().c_str(), GetTempFolder().c_str(), FlashLogPath().c_str(),
                 ResolveProgram("adb").c_str());
    std::fprintf(out,
                 "\nexit status:\n"
                 "  0    done\n"
                 "  1    failed (the reason is on stderr)\n"
                 "  2    usage error: unknown command or option, missing or extra arguments\n"
                 "  130  stopped by Ctrl-C (SIGINT); 143 stopped by SIGTERM\n"
                 "\nresults go to stdout; failures, progress and notes go to stderr.\n");
}

// With no operand this prints the whole-program help; otherwise only the first operand is used as
// a command name and any later ones are ignored.
int RunHelp(const Invocation& call) {
    if (call.operands.empty()) {
        PrintProgramHelp(stdout);
        return 0;
    }
    const CliCommand* command = FindCommand(call.operands[0]);
    // An unknown name is reported through UsageError against the help invocation's own command.
    if (!command)
        return UsageError(*call.command, "help: unknown command '" + call.operands[0] + "'");
    PrintCommandHelp(*command, stdout);
    return 0;
}

}  // namespace slabkit::cli
