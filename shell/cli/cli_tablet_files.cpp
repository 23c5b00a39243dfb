#include "shell/cli/cli_tablet_files.h"

#include <cstdio>

#include "device/adb_lib.h"
#include "filemanager/filemanager_texts.h"

namespace slabkit::cli {

void ConsoleFileOpsUi::ShowMessage(const std::string& text) {
    ++messages;
    std::string line = text;
    for (char& c : line) {
        if (c == '\r') c = '\n';
    }
    std::printf("%s\n", line.c_str());
}

bool ConsoleFileOpsUi::Ask(const std::string&) {
    return true;
}

void ConsoleFileOpsUi::SetStatus(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string WaitForTabletSerial() {
    return SerialOfDeviceList(RunCommandToEnd(Command{"adb", "devices"}));
}

std::unique_ptr<TFileManagerModel> OpenTabletFolder(const std::string& folder) {
    auto model = std::make_unique<TFileManagerModel>(
        TabletAdb::Real(WaitForTabletSerial));
    model->ActiveTreeNode(folder);
    if (model->Poll() == TFileManagerModel::OpenResult::NoDevice) {
        std::fprintf(stderr, "slabkit-cli: %s\n", filemanager_texts::kNoDevice);
        return nullptr;
    }
    return model;
}

bool SplitTabletPath(const std::string& path, std::string& folder, std::string& name) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    folder = slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
    name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    return !name.empty();
}

const TAndrFileInfo* FindEntry(const TFileManagerModel& model, const std::string& name) {
    for (const TAndrFileInfo& entry : model.Entries()) {
        if (entry.RawName == name) return &entry;
    }
    return nullptr;
}

}  // namespace slabkit::cli
