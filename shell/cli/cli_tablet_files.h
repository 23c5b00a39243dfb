// Shared pieces of slabkit-cli's tablet file commands (ls, tree, push, pull, rm, mv,
// chmod): the file manager's model opened at a folder, a console stand-in for the
// window's message boxes, and tablet path splitting.
#pragma once

#include <memory>
#include <string>

#include "filemanager/file_operations.h"

namespace slabkit::cli {

// Messages and statuses go to the console; questions are answered Yes (the user typed
// the command).
class ConsoleFileOpsUi : public FileOpsUi {
public:
    void ShowMessage(const std::string& text) override;
    bool Ask(const std::string& question) override;
    void SetStatus(const std::string& text) override;
    int messages = 0;
};

// The serial of the attached tablet ("adb devices" read to its end: a command-line
// run may wait for adb, unlike the window's 500 ms query); empty when none.
std::string WaitForTabletSerial();

// The model listing `folder` ("/" or "" for the root); null (after a message on
// stderr) when no tablet is attached.
std::unique_ptr<TFileManagerModel> OpenTabletFolder(const std::string& folder);

// "/mnt/sdcard/a.txt" -> folder "/mnt/sdcard", name "a.txt"; "/a" -> "", "a".
// Trailing "/" are dropped first. False when no name is left.
bool SplitTabletPath(const std::string& path, std::string& folder, std::string& name);

// The entry named `name` (raw bytes) in the model's folder, or null.
const TAndrFileInfo* FindEntry(const TFileManagerModel& model, const std::string& name);

}  // namespace slabkit::cli
