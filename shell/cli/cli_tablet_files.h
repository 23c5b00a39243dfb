// Shared pieces of slabkit-cli's tablet file commands (ls, tree, push, pull, rm, mv,
// chmod): the file manager's model opened at a folder, a console stand-in for the
// window's message boxes, and tablet path splitting.
#pragma once

#include <memory>
#include <string>

#include "filemanager/file_operations.h"

namespace slabkit::cli {

// Results (the export's "下载备份完成！") on stdout; failures on stderr, counted;
// statuses on stderr; questions are answered Yes (the user typed the command).
class ConsoleFileOpsUi : public FileOpsUi {
  public:
    void ShowMessage(const std::string& text) override;
    void ShowFailure(const std::string& text) override;
    bool Ask(const std::string& question) override;
    void SetStatus(const std::string& text) override;
    int failures = 0;
};

// The serial of the attached tablet among adb's devices (TADBLib::GetTabletSerial, with
// "adb devices" read to its end: a command-line run may wait for adb, unlike the
// window's 500 ms query); empty when none, or when a phone beside it cannot be told
// apart from it.
std::string WaitForTabletSerial();

// The model listing the folder `path` leads to ("/" or "" for the root; a link such as
// /sdcard is followed). Null, after a message on stderr, when no tablet is reachable
// or the tablet refused the listing (missing, not a folder, permission).
std::unique_ptr<TFileManagerModel> OpenTabletFolder(const std::string& path);

// "/mnt/sdcard/a.txt" -> folder "/mnt/sdcard", name "a.txt"; "/a" -> "", "a".
// Trailing "/" are dropped first. False when no name is left.
bool SplitTabletPath(const std::string& path, std::string& folder, std::string& name);

// The entry named `name` (raw bytes) in the model's folder, or null.
const TAndrFileInfo* FindEntry(const TFileManagerModel& model, const std::string& name);
// The entry, or null after "COMMAND: not found on the tablet: PATH" on stderr.
const TAndrFileInfo* FindEntryOrFail(const TFileManagerModel& model, const std::string& name,
                                     const std::string& command, const std::string& path);

// A text the tablet printed (CR LF or CR line ends) with plain line ends.
std::string TabletText(const std::string& text);

}  // namespace slabkit::cli
