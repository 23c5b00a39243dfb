/*
 * Ties the file commands to the file manager's model: the tablet serial is found with an adb
 * runner that waits, a model is opened at a folder with every failure reported through Fail,
 * tablet paths are split and names looked up in the listing. ConsoleFileOpsUi stands in for the
 * window's dialogs on the console and counts failures, from which each command derives its exit
 * code.
 */
#include "shell/cli/cli_tablet_files.h"

#include <cstdio>

#include "device/adb_lib.h"
#include "filemanager/android_file.h"
#include "filemanager/filemanager_texts.h"
#include "foundation/UGlobal.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_adb.h"

namespace slabkit::cli {

std::string TabletText(const std::string& text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // A CR before LF is dropped and a lone CR becomes LF: "a\r\nb\rc" gives "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            lines += '\n';
        } else {
            lines += text[i];
        }
    }
    return lines;
}

void ConsoleFileOpsUi::ShowMessage(const std::string& text) {
    std::printf("%s\n", TabletText(text).c_str());
}

void ConsoleFileOpsUi::ShowFailure(const std::string& text) {
    ++failures;
    // stdout is flushed first so results printed earlier come before the failure when both reach
    // one terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "slabkit-cli: %s\n", TabletText(Trim(text)).c_str());
}

// Every question is answered yes, so operations that would ask for confirmation go ahead.
bool ConsoleFileOpsUi::Ask(const std::string&) { return true; }

void ConsoleFileOpsUi::SetStatus(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

std::string WaitForTabletSerial() { return TADBLib(AdbRunnerWaitingForEnd()).GetTabletSerial(); }

std::unique_ptr<TFileManagerModel> OpenTabletFolder(const std::string& path) {
    auto model = std::make_unique<TFileManagerModel>(TabletAdb::Real(WaitForTabletSerial));
    // An empty serial means no tablet was found, and no listing is tried.
    if (model->Adb().getSerial().empty()) {
        Fail(NoTabletMessage(filemanager_texts::kNoDevice));
        return nullptr;
    }
    // The root is listed as given; any other path goes through ResolveRemoteLink so a link such as
    // /sdcard lists its target.
    const bool root = path.empty() || path == "/";
    model->ActiveTreeNode(root ? path : ResolveRemoteLink(model->Adb(), path));
    if (model->Poll() == TFileManagerModel::OpenResult::NoDevice) {
        Fail(NoTabletMessage(filemanager_texts::kNoDevice));
        return nullptr;
    }
    if (!model->ListingError().empty()) {
        Fail(TabletText(model->ListingError()));
        return nullptr;
    }
    return model;
}

bool SplitTabletPath(const std::string& path, std::string& folder, std::string& name) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // "/mnt/sdcard/" is trimmed to "/mnt/sdcard", giving folder "/mnt" and name "sdcard"; "a.txt"
    // has no slash and gives folder "" and name "a.txt".
    const size_t slash = trimmed.rfind('/');
    folder = slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
    name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    return !name.empty();
}

const TAndrFileInfo* FindEntry(const TFileManagerModel& model, const std::string& name) {
    for (const TAndrFileInfo& entry : model.Entries()) {
        // Compares the raw name, not the display name, so an undecodable name still matches; the
        // first match wins.
        if (entry.RawName == name) return &entry;
    }
    return nullptr;
}

const TAndrFileInfo* FindEntryOrFail(const TFileManagerModel& model, const std::string& name,
                                     const std::string& command, const std::string& path) {
    const TAndrFileInfo* entry = FindEntry(model, name);
    if (!entry) Fail(command + ": not found on the tablet: " + path);
    return entry;
}

}  // namespace slabkit::cli
