/*
 * Carries out the file manager's tablet operations by building adb command lines, running them
 * through the place's TabletAdb and reporting through the FileOpsUi passed in. Each model form
 * holds an OperationGuard, delegates to the TOperationPlace form and calls RefreshAndrFolder only
 * when that form returns true. Most place forms ask getSerial first and stop with a message when
 * it is empty. Paths of listed entries are built from TabletFolder plus the entry's RawName and
 * passed through TabletPathArgument, and also through QuoteForTabletShell when a tablet shell
 * command receives them.
 */
#include "filemanager/file_operations.h"

#include <filesystem>
#include <system_error>

#include "apk/adb_answers.h"
#include "filemanager/filemanager_texts.h"
#include "filemanager/tablet_shell_quote.h"
#include "foundation/UGlobal.h"
#include "foundation/ascii_text.h"
#include "foundation/command_runner.h"
#include "foundation/launch.h"
#include "foundation/path_names.h"
#include "foundation/tablet_shell_text.h"
#include "foundation/trace.h"

namespace slabkit {

namespace texts = filemanager_texts;
namespace fs = std::filesystem;

namespace {

// Milliseconds handed to the Sleeper after each pushed file and after the delete remount.
constexpr int kPauseMs = 500;

bool Contains(const std::string& text, const char* needle) {
    return text.find(needle) != std::string::npos;
}

// The tablet folder of CurrentPath for joining with "/" + name ("" for the root).
std::string TabletFolder(const std::string& currentPath) {
    // Example: "/" gives "", so "/" + "a.txt" is "/a.txt" rather than "//a.txt"; "/sdcard" stays
    // as it is and gives "/sdcard/a.txt".
    return currentPath == "/" ? std::string() : currentPath;
}

std::string TabletPath(const TOperationPlace& place, const TAndrFileInfo& entry) {
    // RawName, not DisplayName, so the exact tablet name is addressed even when it does not
    // decode.
    return TabletPathArgument(TabletFolder(place.currentPath) + "/" + entry.RawName);
}

bool ReadyForSelection(const TOperationPlace& place, FileOpsUi& ui, const Selection& selection,
                       std::string& serial) {
    // The serial is fetched before the selection is looked at, so a missing tablet is reported
    // even for an empty selection, while an empty selection alone returns false silently; callers
    // reuse the serial for their commands.
    serial = place.adb.getSerial();
    if (serial.empty()) {
        ui.ShowMessage(texts::kNoDevice);
        return false;
    }
    return !selection.empty();
}

}  // namespace

bool TabletReadyFor(const TOperationPlace& place, FileOpsUi& ui, const Selection& selection) {
    // Only the yes/no answer is wanted here, so the serial is dropped.
    std::string serial;
    return ReadyForSelection(place, ui, selection, serial);
}

// ---- Upload ----------------------------------------------------------------------

std::vector<std::string> FilesToUpload(const std::vector<std::string>& droppedItems) {
    std::vector<std::string> files;
    for (const std::string& item : droppedItems) {
        std::error_code error;
        // The error_code overload makes a missing or unreadable item drop out instead of throwing;
        // folders fail the test and are left out too.
        if (fs::is_regular_file(item, error)) files.push_back(item);
    }
    return files;
}

std::string UploadWarning(const std::vector<std::string>& localPaths) {
    for (const std::string& path : localPaths) {
        // Only the last path component is checked, and one such name anywhere in the list is
        // enough for the warning.
        if (HasNonAsciiChar(GetPathFileName(path))) return texts::kUploadNonAsciiWarning;
    }
    return std::string();
}

bool UploadAndrFiles(TFileManagerModel& model, FileOpsUi& ui,
                     const std::vector<std::string>& localPaths, Sleeper& sleeper) {
    // The guard outlives the refresh below, so the folder is re-listed before the poll is allowed
    // back.
    TFileManagerModel::OperationGuard guard(model);
    const bool ran = UploadAndrFiles(TOperationPlace::Of(model), ui, localPaths, sleeper);
    if (ran) model.RefreshAndrFolder();
    return ran;
}

bool UploadAndrFiles(const TOperationPlace& place, FileOpsUi& ui,
                     const std::vector<std::string>& localPaths, Sleeper& sleeper) {
    // An empty list stops here before the device check, so no message is shown.
    if (localPaths.empty()) return false;
    const TabletAdb& adb = place.adb;
    const std::string folder = TabletFolder(place.currentPath);
    const std::string serial = adb.getSerial();
    if (serial.empty()) {
        ui.ShowMessage(texts::kNoDeviceUpload);
        return false;
    }
    // The remount's output is thrown away, so a failed remount does not stop the pushes.
    adb.RunDiscardingOutput(Command{"adb", "-s", serial, "remount"});
    const int count = static_cast<int>(localPaths.size());
    for (int i = 0; i < count; ++i) {
        const std::string& local = localPaths[i];
        const std::string name = GetPathFileName(local);
        const std::string ext = GetFileExt(name);
        // Example: if GetFileExt gives ".jpg" for "photo.jpg", base is "photo" and the retry
        // target below ends in "photo_.jpg".
        const std::string base = name.substr(0, name.size() - ext.size());
        // i counts from 0, so the first status reads "(0/count)".
        ui.SetStatus(FormatText(texts::kUploadProgressFormat, i, count, (base + ext).c_str()));

        // adb push hands the target to the tablet as it is: no shell sees it.
        const std::string source = LocalPathArgument(local);
        const std::string target = TabletPathArgument(folder + "/" + base);
        std::string output =
            adb.runToEnd(Command{"adb", "-s", serial, "push", source, target + ext});
        // Only one retry; its output replaces the first, so the checks below judge the retry's
        // answer.
        if (Contains(output, "Invalid argument")) {
            output = adb.runToEnd(Command{"adb", "-s", serial, "push", source, target + "_" + ext});
        }
        // A read-only file system ends the loop at once, without the pause, yet the function still
        // returns true and the model form refreshes.
        if (Contains(output, "Read-only file system")) {
            ui.ShowFailure(output);
            break;
        }
        // Other failed pushes are shown one by one and the loop goes on to the next file.
        if (!ReadPushAnswer(output).ok) ui.ShowFailure(output);
        sleeper.Sleep(kPauseMs);
    }
    // True means the pushes ran, not that they all succeeded.
    return true;
}

// ---- Export ------------------------------------------------------------------------

std::string ReadDownloadFolderSetting() { return ReadSetting("general", "BackupDir", ""); }

void WriteDownloadFolderSetting(const std::string& folder) {
    WriteSetting("general", "BackupDir", folder);
}

std::string DownloadFolderToPreselect(const std::string& backupDir) {
    std::error_code error;
    // Empty is tested first; with the error_code overload an unreadable path also yields empty.
    return !backupDir.empty() && fs::is_directory(backupDir, error) ? backupDir : std::string();
}

ExportPreview MakeExportPreview(const std::string& currentPath, const Selection& selection) {
    ExportPreview preview;
    const std::string folder = TabletFolder(currentPath);
    for (const TAndrFileInfo* entry : selection) {
        ExportPreviewRow row;
        // At the root the folder is "", so the caption reads "/name".
        row.caption = FormatText(texts::kExportRowFormat, DecodeTabletName(folder).c_str(),
                                 entry->DisplayName.c_str());
        // The ".apk" test is an exact, case-sensitive compare; a folder gets 1 whatever its
        // extension.
        row.icon = entry->IsFolder() ? 1 : (entry->Extension == ".apk" ? 2 : 0);
        preview.rows.push_back(std::move(row));
    }
    preview.countText = FormatText(texts::kExportCountFormat, static_cast<int>(selection.size()));
    return preview;
}

std::string CleanLocalFolder(const std::string& backupDir) {
    std::string folder;
    for (size_t i = 0; i < backupDir.size(); ++i) {
        folder += backupDir[i];
        // Each '/' followed by '/' drops that one follower: "a//b" becomes "a/b", while "a///b"
        // becomes "a//b".
        if (backupDir[i] == '/' && i + 1 < backupDir.size() && backupDir[i + 1] == '/') ++i;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The loop above stops at size 1, so "/" survives and "//" becomes "/".
    return folder;
}

std::string LocalNameFor(const TAndrFileInfo& entry) {
    const std::string& name = entry.DisplayName.empty() ? entry.RawName : entry.DisplayName;
    // An empty result tells both callers to skip the entry.
    return IsPlainName(name) ? name : std::string();
}

bool ExportEntries(TFileManagerModel& model, FileOpsUi& ui, const Selection& selection,
                   const std::string& backupDir) {
    TFileManagerModel::OperationGuard guard(model);
    return ExportEntries(TOperationPlace::Of(model), ui, selection, backupDir);
}

bool ExportEntries(const TOperationPlace& place, FileOpsUi& ui, const Selection& selection,
                   const std::string& backupDir) {
    std::string serial;
    if (!ReadyForSelection(place, ui, selection, serial)) return false;
    const std::string local = CleanLocalFolder(backupDir);
    // The root "/" must not turn into "//" before the name.
    const std::string localPrefix = local == "/" ? local : local + "/";
    const int count = static_cast<int>(selection.size());
    std::string failures;
    for (int i = 0; i < count; ++i) {
        const TAndrFileInfo& entry = *selection[i];
        ui.SetStatus(FormatText(texts::kExportProgressFormat, i, count, entry.DisplayName.c_str()));
        const std::string name = LocalNameFor(entry);
        if (name.empty()) {
            // A skipped entry is not added to failures, so the final message can still be the
            // success text.
            Trace("export: skipped an entry whose name would leave the local folder");
            continue;
        }
        const std::string target = localPrefix + name;
        const std::string output = place.adb.runToEnd(Command{
            "adb", "-s", serial, "pull", TabletPath(place, entry), LocalPathArgument(target)});
        std::error_code error;
        // ReadPullAnswer is given both adb's text and whether the target exists after the pull.
        const TAdbAnswer answer = ReadPullAnswer(output, fs::exists(target, error));
        if (!answer.ok) {
            // Each failure begins with "\r", so the box shows the local folder first and then one
            // line per failed entry.
            failures += "\r" + TabletFolder(place.currentPath) + "/" + entry.DisplayName + ": " +
                        answer.reason;
        }
    }
    if (failures.empty()) {
        ui.ShowMessage(std::string(texts::kExportDone) + local);
    } else {
        ui.ShowFailure(local + failures);
    }
    // Export leaves the tablet unchanged, so the model form does not refresh; true only says the
    // pulls ran.
    return true;
}

// ---- Delete ------------------------------------------------------------------------

std::string DeleteQuestion(const Selection& selection) {
    if (selection.size() == 1) {
        // "\r" fills the first %s to put the name on its own line; with several entries the count
        // is shown instead.
        return FormatText(texts::kDeleteOneFormat, "\r", selection.front()->DisplayName.c_str());
    }
    return FormatText(texts::kDeleteManyFormat, "\r", static_cast<int>(selection.size()));
}

bool DeleteEntries(TFileManagerModel& model, FileOpsUi& ui, const Selection& selection,
                   Sleeper& sleeper) {
    TFileManagerModel::OperationGuard guard(model);
    const bool ran = DeleteEntries(TOperationPlace::Of(model), ui, selection, sleeper);
    if (ran) model.RefreshAndrFolder();
    return ran;
}

bool DeleteEntries(const TOperationPlace& place, FileOpsUi& ui, const Selection& selection,
                   Sleeper& sleeper) {
    std::string serial;
    if (!ReadyForSelection(place, ui, selection, serial)) return false;
    // A No answer returns false before the remount, so nothing is removed and no refresh follows.
    if (!ui.Ask(DeleteQuestion(selection))) return false;
    place.adb.RunDiscardingOutput(Command{"adb", "-s", serial, "remount"});
    // The pause falls between the remount and the first rm.
    sleeper.Sleep(kPauseMs);
    for (const TAndrFileInfo* entry : selection) {
        // Files are named by their raw name too: a name that does not decode (or holds
        // a quote) must still be the one removed.
        const std::string path = QuoteForTabletShell(TabletPath(place, *entry));
        // Folders take -r so their contents go too; a plain rm is used for everything else.
        const Command command = entry->IsFolder() ? AdbShellCommand(serial, {"rm", "-r", path})
                                                  : AdbShellCommand(serial, {"rm", path});
        const std::string output = Trim(place.adb.runToEnd(command));
        // rm prints nothing on success, so any trimmed output counts as a failure; each failing
        // entry gets its own box and the loop continues.
        if (!output.empty()) ui.ShowFailure(output);
    }
    return true;
}

// ---- Permissions -------------------------------------------------------------------

ChmodPanelState FillChmodPanel(const Selection& selection) {
    ChmodPanelState state;
    if (selection.size() != 1) {
        // No entry or several entries leave every box false (checks is value-initialised) with
        // mode "000".
        state.mode = "000";
        return state;
    }
    const std::string& letters = selection.front()->Permissions;
    static const char kLetters[3] = {'r', 'w', 'x'};
    for (size_t i = 0; i < 9; ++i) {
        // The letters are matched position by position against r, w, x: "rwxr-x---" gives true,
        // true, true, true, false, true, false, false, false; a shorter string leaves the
        // remaining boxes false.
        state.checks[i] = i < letters.size() && letters[i] == kLetters[i % 3];
    }
    // The mode label comes from PermissionsToMode on the same letters, not from the boxes just
    // set.
    state.mode = PermissionsToMode(letters);
    return state;
}

std::string ModeFromChecks(const PermissionChecks& checks) {
    std::string mode;
    for (size_t group = 0; group < 3; ++group) {
        // Example: owner r, w, x, group r and x, other none gives 7, 5 and 0, so "750".
        const int digit = (checks[group * 3] ? 4 : 0) + (checks[group * 3 + 1] ? 2 : 0) +
                          (checks[group * 3 + 2] ? 1 : 0);
        // A digit is 0 to 7, so a single character holds it.
        mode += static_cast<char>('0' + digit);
    }
    return mode;
}

bool ChmodEntries(TFileManagerModel& model, FileOpsUi& ui, const Selection& selection,
                  const std::string& mode) {
    TFileManagerModel::OperationGuard guard(model);
    const bool ran = ChmodEntries(TOperationPlace::Of(model), ui, selection, mode);
    if (ran) model.RefreshAndrFolder();
    return ran;
}

bool ChmodEntries(const TOperationPlace& place, FileOpsUi& ui, const Selection& selection,
                  const std::string& mode) {
    std::string serial;
    if (!ReadyForSelection(place, ui, selection, serial)) return false;
    (void)place.adb.runNoWait(Command{"adb", "-s", serial, "remount"});
    for (const TAndrFileInfo* entry : selection) {
        const Command command = AdbShellCommand(
            serial,
            {"chmod", QuoteForTabletShell(mode), QuoteForTabletShell(TabletPath(place, *entry))});
        const std::string output = Trim(place.adb.runToEnd(command));
        // The command line is appended so the failure box shows what was run.
        if (!output.empty()) ui.ShowFailure(output + "\r" + command.Text());
    }
    return true;
}

// ---- Rename --------------------------------------------------------------------------

bool RenameEntry(TFileManagerModel& model, FileOpsUi& ui, const TAndrFileInfo& entry,
                 const std::string& newName) {
    TFileManagerModel::OperationGuard guard(model);
    const bool ran = RenameEntry(TOperationPlace::Of(model), ui, entry, newName);
    if (ran) model.RefreshAndrFolder();
    return ran;
}

bool RenameEntry(const TOperationPlace& place, FileOpsUi& ui, const TAndrFileInfo& entry,
                 const std::string& newName) {
    // Only the serial is checked; newName is used as given, beneath the same folder as the entry.
    const std::string serial = place.adb.getSerial();
    if (serial.empty()) {
        ui.ShowMessage(texts::kNoDevice);
        return false;
    }
    const std::string folder = TabletFolder(place.currentPath);
    const Command command = AdbShellCommand(
        serial, {"mv", QuoteForTabletShell(TabletPathArgument(folder + "/" + entry.RawName)),
                 QuoteForTabletShell(TabletPathArgument(folder + "/" + newName))});
    const std::string output = Trim(place.adb.runToEnd(command));
    if (!output.empty()) ui.ShowFailure(output);
    return true;
}

// ---- Opening a tablet file on the PC ------------------------------------------------

FileOpener FileOpener::Desktop() {
    FileOpener opener;
    opener.open = [](const std::string& path) {
        // This opener never returns NoAssociation and sets no chooseProgram, so a failure to start
        // xdg-open leads OpenAndrFile to show kOpenFailed.
        return StartDetached("xdg-open", {path}, false) ? OpenOutcome::Opened : OpenOutcome::Failed;
    };
    return opener;
}

std::string OpenAndrFile(TFileManagerModel& model, FileOpsUi& ui, const TAndrFileInfo& entry,
                         const std::string& openFileFolder, const FileOpener& opener) {
    TFileManagerModel::OperationGuard guard(model);
    return OpenAndrFile(TOperationPlace::Of(model), ui, entry, openFileFolder, opener);
}

std::string OpenAndrFile(const TOperationPlace& place, FileOpsUi& ui, const TAndrFileInfo& entry,
                         const std::string& openFileFolder, const FileOpener& opener) {
    // If the folder still is not a directory after ForceDirectories, the call returns empty
    // without a message.
    ForceDirectories(openFileFolder);
    std::error_code error;
    if (!fs::is_directory(openFileFolder, error)) return std::string();
    // The size question comes before any fetch; answering No returns empty.
    if (entry.Size > kLargeFileBytes && !ui.Ask(texts::kOpenLargeFileQuestion)) {
        return std::string();
    }
    const std::string name = LocalNameFor(entry);
    const std::string local = openFileFolder + "/" + name;
    // With an empty name, local is the folder plus "/", and that is what the message shows.
    if (name.empty()) {
        ui.ShowMessage(std::string(texts::kOpenNotExists) + local);
        return std::string();
    }
    // An older copy of the same name must not pass for this fetch if it fails.
    fs::remove(local, error);
    // The serial is not checked here and adb's output is discarded; success is judged only by the
    // file existing after the old copy was removed.
    place.adb.RunDiscardingOutput(Command{"adb", "-s", place.adb.getSerial(), "pull",
                                          TabletPath(place, entry), LocalPathArgument(local)});
    if (!fs::exists(local, error)) {
        ui.ShowMessage(std::string(texts::kOpenNotExists) + local);
        // The path is returned even though the fetch failed, so a non-empty result does not mean
        // the file arrived.
        return local;
    }
    // A FileOpener with no open function is treated as Failed.
    const OpenOutcome outcome = opener.open ? opener.open(local) : OpenOutcome::Failed;
    // NoAssociation with no chooseProgram falls through to the kOpenFailed message.
    if (outcome == OpenOutcome::NoAssociation && opener.chooseProgram) {
        opener.chooseProgram(local);
    } else if (outcome != OpenOutcome::Opened) {
        ui.ShowMessage(texts::kOpenFailed);
    }
    return local;
}

// ---- The list's pop-up menu --------------------------------------------------------

FileMenuState FileMenuStateFor(const Selection& selection, bool operationRunning) {
    FileMenuState state;
    if (selection.empty()) return state;
    // While an operation runs, "open" stays available only when the first selected row is a
    // folder.
    state.open = selection.front()->IsFolder() || !operationRunning;
    // Rename needs exactly one selected row.
    state.rename = selection.size() == 1 && !operationRunning;
    state.exportEntries = !operationRunning;
    state.remove = !operationRunning;
    return state;
}

}  // namespace slabkit
