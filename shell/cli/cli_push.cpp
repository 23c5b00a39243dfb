// slabkit-cli push LOCAL... REMOTE_DIR: the file manager's upload.
#include "shell/cli/cli.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunPush(const Args& args) {
    if (args.size() < 2) return Fail("push: expected LOCAL... REMOTE_DIR");
    const std::vector<std::string> files = FilesToUpload(Args(args.begin(), args.end() - 1));
    if (files.size() + 1 != args.size()) return Fail("push: every LOCAL must be an existing file");
    auto model = OpenTabletFolder(args.back());
    if (!model) return 1;
    ConsoleFileOpsUi ui;
    const std::string warning = UploadWarning(files);
    if (!warning.empty()) ui.ShowMessage(warning);
    const int before = ui.messages;
    UploadAndrFiles(*model, ui, files, DefaultSleeper());
    return ui.messages == before ? 0 : 1;
}

}  // namespace slabkit::cli
