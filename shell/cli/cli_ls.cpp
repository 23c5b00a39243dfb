// slabkit-cli ls PATH: a tablet folder as the file manager lists it (a link such as
// /sdcard is followed; a file is listed alone).
#include <cstdio>

#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunLs(const Invocation& call) {
    auto model = OpenTabletFolder(call.operands[0]);
    if (!model) return kExitFailed;
    for (const TAndrFileInfo* entry : SortForDisplay(model->Entries())) {
        std::printf("%s%s  %-8s %-8s %10s  %s  %s\n", entry->FileType.c_str(),
                    entry->Permissions.c_str(), entry->Owner.c_str(), entry->Group.c_str(),
                    SizeColumnText(*entry).c_str(), entry->DateTime.c_str(),
                    entry->DisplayName.empty() ? "(undecodable name)" : entry->DisplayName.c_str());
    }
    std::printf("%s\n", model->FolderInfoText().c_str());
    return 0;
}

}  // namespace slabkit::cli
