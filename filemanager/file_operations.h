// The file manager's operations on tablet files, as command sequences a window drives:
// upload, export (with its preview), delete, permissions, rename and opening a tablet
// file with the PC's program. Each takes where it works (the adb road and CurrentPath)
// and a FileOpsUi through which it shows messages, asks questions and sets the panel's
// progress label. Operations that change the tablet end with RefreshAndrFolder.
//
// Every tablet name that reaches the tablet's shell (rm, mv, chmod) is quoted with
// QuoteForTabletShell; push/pull paths go to adb as they are; local paths go into argv
// unchanged. A path (tablet or local) that starts with "-" gets "./" in front
// (TabletPathArgument), so neither adb nor the tablet's tools take it for an option.
// Export and open-file write only inside the chosen local folder.
//
// What adb and the tablet's tools answer is read: a push or pull that did not bring the
// file over, and anything rm, mv or chmod print, is shown through ShowFailure.
//
// Two forms of each operation:
// - on a TFileManagerModel, on the model's thread: it holds an OperationGuard so the
//   poll lists nothing while it runs, and ends with RefreshAndrFolder when the tablet
//   may have changed;
// - on a TOperationPlace, a copy of what the operation needs, so that a window can run
//   it on a worker thread: it returns true where the model form would refresh, and the
//   window holds the guard and refreshes itself. Selections hold copies of entries.
// CommandStartError from adb reaches the caller.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "filemanager/file_manager_model.h"
#include "foundation/sleeper.h"

namespace slabkit {

class FileOpsUi {
  public:
    virtual ~FileOpsUi() = default;
    // An information message box.
    virtual void ShowMessage(const std::string& text) = 0;
    // A message box about something that failed; by default the same as ShowMessage.
    virtual void ShowFailure(const std::string& text) { ShowMessage(text); }
    // A Yes/No question (caption "系统提示", No the default); true for Yes.
    virtual bool Ask(const std::string& question) = 0;
    // The progress label of the running operation's panel.
    virtual void SetStatus(const std::string& text) = 0;
};

using Selection = std::vector<const TAndrFileInfo*>;

// Where an operation works: the adb road and the folder the list shows.
struct TOperationPlace {
    TabletAdb adb;
    std::string currentPath;

    static TOperationPlace Of(const TFileManagerModel& model) {
        return {model.Adb(), model.CurrentPath()};
    }
};

// The common start of the actions on selected rows: false (after "设备未连接") when no
// tablet is attached, false when nothing is selected.
bool TabletReadyFor(const TOperationPlace& place, FileOpsUi& ui, const Selection& selection);

// ---- Upload ----------------------------------------------------------------------

// Items dropped on the window that are existing files (folders are left out).
std::vector<std::string> FilesToUpload(const std::vector<std::string>& droppedItems);
// The upload panel's warning when a file name holds a byte >= 0x80; else empty.
std::string UploadWarning(const std::vector<std::string>& localPaths);
// Pushes each local file into CurrentPath (remount first; a target the tablet refuses
// with "Invalid argument" is tried once more with "_" before the extension; a
// read-only file system ends the run). Returns false when nothing ran (empty list or
// no tablet: "设备未连接！" shown).
bool UploadAndrFiles(TFileManagerModel& model, FileOpsUi& ui,
                     const std::vector<std::string>& localPaths, Sleeper& sleeper);
bool UploadAndrFiles(const TOperationPlace& place, FileOpsUi& ui,
                     const std::vector<std::string>& localPaths, Sleeper& sleeper);

// ---- Export ------------------------------------------------------------------------

// The download folder (set.ini general/BackupDir, default empty).
std::string ReadDownloadFolderSetting();
void WriteDownloadFolderSetting(const std::string& folder);
// What the folder dialog starts from: the folder when it exists, else empty (the
// window then forgets a BackupDir that is no folder any more).
std::string DownloadFolderToPreselect(const std::string& backupDir);

struct ExportPreviewRow {
    std::string caption;  // "%s/%s": tablet folder and DisplayName
    int icon = 0;         // 2 .apk file, 0 other file, 1 folder
};
struct ExportPreview {
    std::vector<ExportPreviewRow> rows;
    std::string countText;  // "下载任务数：%d"
};
ExportPreview MakeExportPreview(const std::string& currentPath, const Selection& selection);
inline ExportPreview MakeExportPreview(const TFileManagerModel& model, const Selection& selection) {
    return MakeExportPreview(model.CurrentPath(), selection);
}
// The chosen download folder with doubled "/" made single and trailing "/" removed
// (the root "/" keeps its own).
std::string CleanLocalFolder(const std::string& backupDir);
// The local name an entry is exported or opened under: its DisplayName (its RawName
// when the name does not decode); empty when that name could leave the folder
// ("", ".", "..", or holding "/").
std::string LocalNameFor(const TAndrFileInfo& entry);
// Pulls each entry into the local folder and shows "下载备份完成！\r" + folder when every
// entry came over; otherwise one failure listing each entry that did not, with adb's
// reason. Returns false when nothing ran (no tablet: "设备未连接" shown; empty selection).
bool ExportEntries(TFileManagerModel& model, FileOpsUi& ui, const Selection& selection,
                   const std::string& backupDir);
bool ExportEntries(const TOperationPlace& place, FileOpsUi& ui, const Selection& selection,
                   const std::string& backupDir);

// ---- Delete ------------------------------------------------------------------------

std::string DeleteQuestion(const Selection& selection);
// Asks, remounts, removes each entry (folders with rm -r), shows what rm printed.
bool DeleteEntries(TFileManagerModel& model, FileOpsUi& ui, const Selection& selection,
                   Sleeper& sleeper);
bool DeleteEntries(const TOperationPlace& place, FileOpsUi& ui, const Selection& selection,
                   Sleeper& sleeper);

// ---- Permissions -------------------------------------------------------------------

// Nine check boxes: owner read, write, execute, then group, then other.
using PermissionChecks = std::array<bool, 9>;
struct ChmodPanelState {
    PermissionChecks checks{};
    std::string mode;  // lbl_Val_ModeSet
};
// The panel for the selection: one entry's permissions, or all clear and "000".
ChmodPanelState FillChmodPanel(const Selection& selection);
// "%d%d%d" from the boxes (4 read + 2 write + 1 execute per group).
std::string ModeFromChecks(const PermissionChecks& checks);
// Remounts (not waiting) and sets `mode` on each entry; shows any output with the
// command line.
bool ChmodEntries(TFileManagerModel& model, FileOpsUi& ui, const Selection& selection,
                  const std::string& mode);
bool ChmodEntries(const TOperationPlace& place, FileOpsUi& ui, const Selection& selection,
                  const std::string& mode);

// ---- Rename --------------------------------------------------------------------------

// Renames one entry of CurrentPath to `newName`. False when no tablet is attached
// ("设备未连接" shown; the row keeps its old caption).
bool RenameEntry(TFileManagerModel& model, FileOpsUi& ui, const TAndrFileInfo& entry,
                 const std::string& newName);
bool RenameEntry(const TOperationPlace& place, FileOpsUi& ui, const TAndrFileInfo& entry,
                 const std::string& newName);

// ---- Opening a tablet file on the PC ------------------------------------------------

enum class OpenOutcome { Opened, NoAssociation, Failed };
struct FileOpener {
    // Opens a local file with its default program.
    std::function<OpenOutcome(const std::string&)> open;
    // Lets the user choose a program; null where the desktop offers no such dialog.
    std::function<void(const std::string&)> chooseProgram;
    // xdg-open, started detached: Failed when it cannot be started.
    static FileOpener Desktop();
};
constexpr int64_t kLargeFileBytes = 31457280;  // 30 MiB: bigger files are asked about
// Fetches the file into `openFileFolder` and opens it. Returns the local path it
// fetched to (empty when it stopped before fetching).
std::string OpenAndrFile(TFileManagerModel& model, FileOpsUi& ui, const TAndrFileInfo& entry,
                         const std::string& openFileFolder, const FileOpener& opener);
std::string OpenAndrFile(const TOperationPlace& place, FileOpsUi& ui, const TAndrFileInfo& entry,
                         const std::string& openFileFolder, const FileOpener& opener);

// ---- The list's pop-up menu --------------------------------------------------------

// Which items of the pop-up menu can be chosen. "打开" acts on the first selected row
// (entering a folder is navigation and may happen while an operation runs); the
// others start an operation, and only one operation runs at a time; "重命名" edits
// one row.
struct FileMenuState {
    bool open = false;
    bool rename = false;
    bool exportEntries = false;
    bool remove = false;
};
FileMenuState FileMenuStateFor(const Selection& selection, bool operationRunning);

}  // namespace slabkit
