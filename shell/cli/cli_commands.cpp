/*
 * Holds slabkit-cli's command table. Each entry gives a command's name, operand synopsis, minimum
 * and maximum operand count, own options, help line and the Run function that carries it out, plus
 * a trailing true on commands that need adb. GlobalOptions and Commands each build a
 * function-local static on first call, so the references they return stay valid for the rest of
 * the program. FindCommand maps a typed word to its table entry.
 */
#include "shell/cli/cli.h"

namespace slabkit::cli {

// Each Run function takes the parsed Invocation and returns the process exit code (0 on success).
// Declaring them here lets the table below store their addresses.
int RunHelp(const Invocation& call);
int RunVersion(const Invocation& call);
int RunDevices(const Invocation& call);
int RunInfo(const Invocation& call);
int RunReboot(const Invocation& call);
int RunLoaderReset(const Invocation& call);
int RunServices(const Invocation& call);
int RunDownload(const Invocation& call);
int RunTasks(const Invocation& call);
int RunResume(const Invocation& call);
int RunInstall(const Invocation& call);
int RunInstallFolder(const Invocation& call);
int RunBackup(const Invocation& call);
int RunLs(const Invocation& call);
int RunTree(const Invocation& call);
int RunPush(const Invocation& call);
int RunPull(const Invocation& call);
int RunRm(const Invocation& call);
int RunMv(const Invocation& call);
int RunChmod(const Invocation& call);
int RunFlash(const Invocation& call);
int RunRevive(const Invocation& call);
int RunImage(const Invocation& call);

namespace {

// Used as a maximum, kAny lets install, push and pull accept any number of operands above their
// minimum.
constexpr int kAny = CliCommand::kAnyNumber;

// kDbOption and kDirOption are shared by download, tasks and resume, so all three accept the same
// spellings and show the same help text.
const CliOption kDbOption{
    "--db", "FILE",
    "the download task database (default: download.db in the program's data folder, see FILES)"};
const CliOption kDirOption{"--dir", "FOLDER",
                           "where downloads are saved (default: the work folder, see FILES)"};

}  // namespace

const std::vector<CliOption>& GlobalOptions() {
    // --simulator names a value (DIR), while --help and --version carry nullptr in that slot and
    // take no value, matching the parser's flag rule.
    static const std::vector<CliOption> options = {
        {"--simulator", "DIR",
         "talk to the simulated tablet in state folder DIR instead of a real one"},
        {"--help", nullptr, "show this help; after a command, that command's help"},
        {"--version", nullptr, "print the program's version"},
    };
    return options;
}

// The min and max columns bound the operand count that ParsedLine::CountError checks. For example,
// help takes 0 or 1, mv exactly 2, and install 1 up to kAny. Entries without the last column leave
// the adb flag at its default.
const std::vector<CliCommand>& Commands() {
    // name, operands, min, max, options, help, run, needs adb
    // clang-format off
    static const std::vector<CliCommand> commands = {
        {"help", "[COMMAND]", 0, 1, {}, "show the help of the program or of one command", RunHelp},
        {"version", "", 0, 0, {}, "print the program's version", RunVersion},
        {"devices", "", 0, 0, {}, "list USB devices, adb's devices and the tablet's state", RunDevices, true},
        {"info", "", 0, 0, {}, "show the attached tablet's model, versions and CPU", RunInfo, true},
        {"reboot", "[normal|loader|recovery]", 0, 1, {}, "restart the tablet over adb", RunReboot, true},
        {"loader-reset", "", 0, 0, {}, "restart a tablet that is in its loader", RunLoaderReset},
        {"services", "[PAGE_ID CATEGORY]", 0, 2, {}, "print the server addresses the program composes", RunServices},
        {"download", "URL", 1, 1,
         {{"--title", "TEXT", "the task's title (default: the URL's file name)"},
          {"--category", "N", "1 firmware, 2 software, 3 game (default 0)"},
          {"--id", "N", "the catalog page ID, 0..999999 (default: the URL's task or a free ID)"},
          kDbOption, kDirOption},
         "queue a download and run it", RunDownload},
        {"tasks", "", 0, 0, {kDbOption, kDirOption}, "list the download tasks", RunTasks},
        {"resume", "ID", 1, 1, {kDbOption, kDirOption}, "resume a download task", RunResume},
        {"install", "APK...", 1, kAny, {}, "install local packages on the tablet", RunInstall, true},
        {"install-folder", "DIR", 1, 1, {}, "install every file of a local folder", RunInstallFolder, true},
        {"backup", "DIR", 1, 1, {}, "copy the tablet's packages into a dated folder in DIR", RunBackup, true},
        {"ls", "PATH", 1, 1, {}, "list a tablet folder", RunLs, true},
        {"tree", "PATH", 1, 1, {}, "show the folder tree below a tablet folder", RunTree, true},
        {"push", "LOCAL... REMOTE_DIR", 2, kAny, {}, "upload local files into a tablet folder", RunPush, true},
        {"pull", "REMOTE... LOCAL_DIR", 2, kAny, {}, "export tablet files or folders to a local folder", RunPull, true},
        {"rm", "PATH", 1, 1, {}, "delete a tablet file or folder", RunRm, true},
        {"mv", "PATH NEWNAME", 2, 2, {}, "rename a tablet file or folder", RunMv, true},
        {"chmod", "MODE PATH", 2, 2, {}, "set a tablet file's permissions (e.g. 644)", RunChmod, true},
        {"flash", "PACKAGE", 1, 1,
         {{"--no-verify", nullptr, "do not read the written blocks back (reading back is the default)"},
          {"--verify", nullptr, "read every written block back and compare it with the image (the default)"}},
         "flash a firmware package (.img, .zip, .rar) onto the tablet", RunFlash},
        {"revive", "PACKAGE", 1, 1,
         {{"--no-verify", nullptr, "do not read the written blocks back (reading back is the default)"},
          {"--verify", nullptr, "read every written block back and compare it with the image (the default)"}},
         "revive a tablet in mask ROM: send the package's loader to its boot ROM, then flash the package", RunRevive},
        {"image", "PACKAGE", 1, 1, {}, "show a firmware image's loader file, partitions and parameter text", RunImage},
    };
    // clang-format on
    return commands;
}

// A linear scan with exact, case-sensitive comparison. The first match wins, so command names must
// stay unique in the table.
const CliCommand* FindCommand(const std::string& name) {
    for (const CliCommand& command : Commands()) {
        if (name == command.name) return &command;
    }
    // An unknown word yields nullptr; callers must test for it before dereferencing.
    return nullptr;
}

}  // namespace slabkit::cli
