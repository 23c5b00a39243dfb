#include "shell/cli/cli.h"

namespace slabkit::cli {

int RunVersion(const Args& args);
int RunDevices(const Args& args);
int RunInfo(const Args& args);
int RunReboot(const Args& args);
int RunLoaderReset(const Args& args);
int RunServices(const Args& args);
int RunDownload(const Args& args);
int RunTasks(const Args& args);
int RunResume(const Args& args);
int RunInstall(const Args& args);
int RunInstallFolder(const Args& args);
int RunBackup(const Args& args);
int RunLs(const Args& args);
int RunTree(const Args& args);
int RunPush(const Args& args);
int RunPull(const Args& args);
int RunRm(const Args& args);
int RunMv(const Args& args);
int RunChmod(const Args& args);
int RunFlash(const Args& args);
int RunImage(const Args& args);

const std::vector<CliCommand>& Commands() {
    static const std::vector<CliCommand> commands = {
        {"version", "", "print the program's version", RunVersion},
        {"devices", "", "list USB devices, adb's devices and the tablet's state", RunDevices},
        {"info", "", "show the attached tablet's model, versions and CPU", RunInfo},
        {"reboot", "[normal|loader|recovery]", "restart the tablet over adb", RunReboot},
        {"loader-reset", "", "restart a tablet that is in its loader", RunLoaderReset},
        {"services", "[PAGE_ID CATEGORY]", "print the server addresses the program composes", RunServices},
        {"download", "URL [--title T] [--category N] [--id N]", "queue a download and run it", RunDownload},
        {"tasks", "", "list the download tasks", RunTasks},
        {"resume", "ID", "resume a download task", RunResume},
        {"install", "APK...", "install local packages on the tablet", RunInstall},
        {"install-folder", "DIR", "install every file of a local folder", RunInstallFolder},
        {"backup", "DIR", "copy the tablet's packages into a dated folder in DIR", RunBackup},
        {"ls", "PATH", "list a tablet folder", RunLs},
        {"tree", "PATH", "show the folder tree below a tablet folder", RunTree},
        {"push", "LOCAL... REMOTE_DIR", "upload local files into a tablet folder", RunPush},
        {"pull", "REMOTE... LOCAL_DIR", "export tablet files or folders to a local folder", RunPull},
        {"rm", "PATH", "delete a tablet file or folder", RunRm},
        {"mv", "PATH NEWNAME", "rename a tablet file or folder", RunMv},
        {"chmod", "MODE PATH", "set a tablet file's permissions (e.g. 644)", RunChmod},
        {"flash", "[--verify] PACKAGE", "flash a firmware package (.img, .zip, .rar) onto the tablet", RunFlash},
        {"image", "PACKAGE", "show a firmware image's partitions and parameter text", RunImage},
    };
    return commands;
}

}  // namespace slabkit::cli
