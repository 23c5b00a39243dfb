// slabkit-cli chmod MODE PATH: the file manager's permission setting.
#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunChmod(const Invocation& call) {
    const std::string& mode = call.operands[0];
    const std::string& path = call.operands[1];
    // MODE must be exactly three octal digits: "644" passes, while "0644" (four digits) or "648"
    // (an 8) is a usage error before the tablet is touched.
    if (mode.size() != 3 || mode.find_first_not_of("01234567") != std::string::npos) {
        return UsageError(*call.command,
                          "chmod: MODE is three octal digits, e.g. 644, not '" + mode + "'");
    }
    std::string folder, name;
    if (!SplitTabletPath(path, folder, name))
        return UsageError(*call.command, "chmod: no name in " + path);
    auto model = OpenTabletFolder(folder);
    if (!model) return kExitFailed;
    const TAndrFileInfo* entry = FindEntryOrFail(*model, name, "chmod", path);
    if (!entry) return kExitFailed;
    ConsoleFileOpsUi ui;
    // Success needs both ChmodEntries returning true and the console UI counting no failures.
    // Either one failing gives kExitFailed.
    return ChmodEntries(*model, ui, {entry}, mode) && ui.failures == 0 ? 0 : kExitFailed;
}

}  // namespace slabkit::cli
