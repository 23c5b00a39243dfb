// slabkit-cli push LOCAL... REMOTE_DIR: the file manager's upload.
#include <cstdio>

#include "shell/cli/cli.h"
#include "shell/cli/cli_input_file.h"
#include "shell/cli/cli_tablet_files.h"

namespace slabkit::cli {

int RunPush(const Invocation& call) {
    // All operands but the last are local files; the last is the tablet folder.
    const std::vector<std::string> files(call.operands.begin(), call.operands.end() - 1);
    // Every local file is checked before the tablet is opened, so one bad path stops the command
    // with nothing sent.
    for (const std::string& file : files) {
        if (const std::string problem = LocalFileProblem(file); !problem.empty())
            return Fail("push: " + problem);
    }
    auto model = OpenTabletFolder(call.operands.back());
    if (!model) return kExitFailed;
    ConsoleFileOpsUi ui;
    // The warning is printed and the upload still goes ahead.
    if (const std::string warning = UploadWarning(files); !warning.empty()) {
        std::fprintf(stderr, "%s\n", TabletText(warning).c_str());
    }
    UploadAndrFiles(*model, ui, files, DefaultSleeper());
    if (ui.failures > 0) return kExitFailed;
    std::printf("%zu file(s) uploaded to %s\n", files.size(), model->CurrentDirText().c_str());
    return 0;
}

}  // namespace slabkit::cli
