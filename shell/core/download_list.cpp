/*
 * Keeps the download window's task list and the texts, geometry and pointer state of its rows.
 * TDownloadList owns each record once in records_ and indexes it by task ID in byId_; Load fills
 * it from the store, ApplyEvent updates a record from an engine event, and Category picks the rows
 * of one side category, setting each record's Row to its place in that list or -1. LayoutTaskRow's
 * rectangles become a record's hit areas through SetHitAreas, which TrackPointer and ClickAction
 * then test.
 */
#include "shell/core/download_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "download/http/download_failure.h"
#include "foundation/UGlobal.h"
#include "foundation/ascii_text.h"
#include "shell/core/download_texts.h"

namespace slabkit {

namespace {

// Progress with one decimal, as the engine writes it.
std::string PercentTextOf(double percent) {
    char text[32];
    // One decimal place: 37.5 gives "37.5" and 66.666 gives "66.7".
    std::snprintf(text, sizeof text, "%0.1f", percent);
    return text;
}

}  // namespace

int TaskListCategory(const TFileDownLoadData& task) {
    // A task whose DownLoadStatus is not 2 shows under downloading whatever its category; a
    // finished task that is neither firmware nor game counts as software.
    if (task.DownLoadStatus != 2) return kCategoryDownloading;
    if (task.Category == kCategoryFirmware || task.Category == kCategoryGame) return task.Category;
    return kCategorySoftware;
}

// ---- Display list ----------------------------------------------------------------------

void TDownloadList::Clear() {
    // byId_ holds plain pointers into records_, so both are emptied together.
    byId_.clear();
    records_.clear();
}

void TDownloadList::Load(TFileDownLoadHelper& store) {
    Clear();
    std::vector<TFileDownLoadData> tasks;
    store.LoadTasks(tasks);
    records_.reserve(tasks.size());
    // A negative StartRange counts as 0 bytes; Add returns the existing record for a repeated ID,
    // so a duplicate task only sets the first record's progress again.
    for (const TFileDownLoadData& task : tasks)
        SetProgressFromBytes(Add(task),
                             static_cast<uint64_t>(std::max<int64_t>(task.StartRange, 0)));
}

void SetProgressFromBytes(TTaskListData& record, uint64_t downloaded) {
    record.Downloaded = downloaded;
    const int64_t size = record.Task->FileSize;
    // With an unknown or zero size the byte count is kept but Percent and PercentText stay as they
    // were.
    if (size <= 0) return;
    // More bytes than the size (a file that shrank on the server) show full.
    const double percent =
        std::min(100.0, static_cast<double>(downloaded) / static_cast<double>(size) * 100.0);
    // 512 of 1024 bytes gives 50 and "50.0"; 1023 of 1024 gives 99.9, rounded to 100 in Percent
    // but "99.9" in the text.
    record.Percent = static_cast<int32_t>(std::nearbyint(percent));
    record.PercentText = PercentTextOf(percent);
}

TTaskListData& TDownloadList::Add(const TFileDownLoadData& task) {
    // An ID already listed returns its record untouched, so the list holds each ID once.
    if (TTaskListData* listed = Find(task.ID)) return *listed;
    auto record = std::make_unique<TTaskListData>();
    // The record owns a copy of the task; the pointer in byId_ stays valid as records_ grows
    // because only the unique_ptr moves.
    record->Task = std::make_unique<TFileDownLoadData>(task);
    TTaskListData& added = *record;
    byId_[task.ID] = record.get();
    records_.push_back(std::move(record));
    return added;
}

TTaskListData* TDownloadList::Find(int64_t id) {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

void TDownloadList::Remove(int64_t id) {
    const auto found = byId_.find(id);
    if (found == byId_.end()) return;
    TTaskListData* record = found->second;
    byId_.erase(found);
    // The record is found in records_ by pointer and freed by erasing its unique_ptr, after the
    // index no longer refers to it.
    records_.erase(std::find_if(records_.begin(), records_.end(),
                                [record](const auto& each) { return each.get() == record; }));
}

TCategoryRows TDownloadList::Category(int n) {
    TCategoryRows shown;
    for (const auto& record : records_) {
        const int category = TaskListCategory(*record->Task);
        // counts tallies every category, while rows takes only category n; records outside it get
        // Row -1.
        ++shown.counts[static_cast<size_t>(category)];
        if (category == n) {
            record->Row = static_cast<int>(shown.rows.size());
            shown.rows.push_back(record.get());
        } else {
            record->Row = -1;
        }
    }
    return shown;
}

TTaskListData* TDownloadList::ApplyEvent(const TFileDownLoadEvent& event) {
    TTaskListData* record = Find(event.ID);
    // Events for tasks not in the list are ignored and give null.
    if (!record) return nullptr;
    record->Speed = event.Speed;
    record->Percent = event.Percent;
    record->PercentText = event.PercentText;
    record->Downloaded = event.Downloaded;
    record->Task->FileSize = static_cast<int64_t>(event.FileSize);
    record->Task->LocalFile = event.LocalFile;
    // An event shows the engine running this task here, so the running-elsewhere mark is cleared.
    record->RunningElsewhere = false;
    // The last attempt's failure is shown while the task goes on; a failure kind of None clears
    // it.
    record->AttemptFailureText = event.LastFailure.Kind == TDownloadFailureKind::None
                                     ? std::string()
                                     : PrintableText(event.LastFailure.Text);
    if (event.Done) {
        // Done sets status 2, which moves the task out of downloading in TaskListCategory; a
        // failure sets status 0 and keeps its text for the status column.
        record->Task->DownLoadStatus = 2;
        record->FailureText.clear();
        record->FileMissing = false;
    } else if (event.Failed) {
        record->Task->DownLoadStatus = 0;
        record->FailureText = PrintableText(event.LastFailure.Text);
    }
    return record;
}

// ---- Texts ---------------------------------------------------------------------------------

std::string CategoryCaption(int category, int count) {
    static const char* const formats[kCategoryCount] = {
        texts::kSideDownloadingCount, texts::kSideFirmwareCount, texts::kSideSoftwareCount,
        texts::kSideGameCount};
    // A category outside 0 to kCategoryCount-1 gives an empty caption instead of indexing past
    // formats.
    if (category < 0 || category >= kCategoryCount) return {};
    char text[64];
    std::snprintf(text, sizeof text, formats[category], count);
    return text;
}

std::string TaskSizeText(const TTaskListData& record) {
    return std::string(texts::kSizePrefix) + FormatTaskSize(record.Task->FileSize);
}

std::string TimeLeftText(uint64_t remaining, double speed) {
    // No estimate at 1 byte/s or less, for a NaN speed, or when nothing is left.
    if (!(speed > 1.0) || remaining == 0) return {};
    // Rounded up: 1,000,001 bytes at 1,000,000 B/s is 2 s; estimates of 100 hours or more are
    // dropped.
    const double seconds = std::ceil(static_cast<double>(remaining) / speed);
    if (seconds >= 100.0 * 3600) return {};
    const long total = static_cast<long>(seconds);
    char text[32];
    // 3725 s gives "1:02:05"; 125 s gives "02:05".
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    return std::string(texts::kTimeLeft) + text;
}

std::string TaskStatusText(const TTaskListData& record) {
    // Status 1 is the running state; other tasks show their failure first, then running elsewhere,
    // then paused.
    if (record.Task->DownLoadStatus == 1) {
        if (!(record.Speed > 1.0)) return texts::kSpeedUnknown;
        std::string text = FormatSpeed(record.Speed);
        const int64_t size = record.Task->FileSize;
        // No time left is shown when the size is unknown or already reached, which also keeps the
        // subtraction from wrapping.
        if (size > 0 && record.Downloaded < static_cast<uint64_t>(size)) {
            const std::string left =
                TimeLeftText(static_cast<uint64_t>(size) - record.Downloaded, record.Speed);
            if (!left.empty()) text += " " + left;
        }
        return text;
    }
    if (!record.FailureText.empty()) return record.FailureText;
    if (record.RunningElsewhere) return texts::kRunningElsewhere;
    return texts::kPaused;
}

std::string TaskPercentText(const TTaskListData& record) {
    // No text before any progress is known, rather than a bare "%".
    return record.PercentText.empty() ? std::string() : record.PercentText + "%";
}

// ---- Geometry --------------------------------------------------------------------------------

TTaskRowLayout LayoutTaskRow(const TRowRect& item, bool completed, const TTaskRowImages& images) {
    TTaskRowLayout layout;
    TRowRect r = item;
    r.Bottom -= 1;  // the grid line
    layout.Row = r;
    // w is the row's right edge, so the controls are placed from the right and move with the
    // width.
    const int w = r.Right, h = r.Height(), middle = (r.Top + r.Bottom) / 2;
    const auto centred = [&](int left, int right, int height) {
        // Centres a control vertically: a 20-pixel image in a 50-pixel row starts 15 pixels below
        // the top.
        const int top = r.Top + (h - height) / 2;
        return TRowRect{left, top, right, top + height};
    };
    // The title takes the upper half and the size the lower, both 30 pixels in.
    layout.Title = {r.Left + 30, r.Top, w - 240, r.Top + h / 2};
    layout.Size = {r.Left + 30, r.Top + h / 2, w - 220, r.Bottom};
    if (completed) {
        layout.Install = centred(w - 220, w - 220 + images.InstallWidth, images.InstallHeight);
        layout.Delete = centred(w - 100, w - 20, images.FinishedDeleteHeight);
    } else {
        // The bar is 8 pixels tall and ends at the row's middle; the status text starts 6 pixels
        // below it.
        layout.Progress = {w - 235, middle - 8, w - 83, middle};
        layout.Status = {w - 235, middle + 6, w - 83, r.Bottom};
        layout.StartStop = centred(w - 70, w - 45, images.StartStopHeight);
        layout.Delete = centred(w - 40, w - 15, images.DeleteHeight);
    }
    return layout;
}

void SetHitAreas(TTaskListData& record, const TTaskRowLayout& layout) {
    record.InstallRect = layout.Install;
    record.StartStopRect = layout.StartStop;
    record.DeleteRect = layout.Delete;
}

// ---- Pointer and clicks -----------------------------------------------------------------------

namespace {

bool Set(bool& flag, bool value) {
    // Reports whether the flag changed, so callers repaint only when something did.
    if (flag == value) return false;
    flag = value;
    return true;
}

// Clears every mark of a row that is not under the pointer. Besides the hot and
// install marks, the start/stop and delete marks go too, so a button the pointer
// left never stays lit.
bool ClearMarks(TTaskListData& record) {
    bool changed = Set(record.InstallHover, false);
    changed |= Set(record.RowPressed, false);
    changed |= Set(record.Hot, false);
    changed |= Set(record.StartStopHover, false);
    changed |= Set(record.DeleteHover, false);
    return changed;
}

}  // namespace

bool TrackPointer(const std::vector<TTaskListData*>& rows, int row, int x, int y) {
    // A row outside the shown list changes nothing.
    if (row < 0 || row >= static_cast<int>(rows.size())) return false;
    TTaskListData& record = *rows[static_cast<size_t>(row)];
    bool changed = false;
    const bool onInstall = record.InstallRect.Contains(x, y);
    const bool onStartStop = record.StartStopRect.Contains(x, y);
    const bool onDelete = record.DeleteRect.Contains(x, y);
    // Leaving the install button cancels a press made on it.
    if (record.InstallHover && !onInstall) changed |= Set(record.RowPressed, false);
    changed |= Set(record.InstallHover, onInstall);
    changed |= Set(record.StartStopHover, onStartStop);
    changed |= Set(record.DeleteHover, onDelete);
    changed |= Set(record.Hot, true);
    const int last = static_cast<int>(rows.size()) - 1;
    // Only neighbours within kPointerClearRows above and below, clamped to the list, lose their
    // marks; rows further away keep them until ClearPointer.
    for (int other = std::max(0, row - kPointerClearRows);
         other <= std::min(last, row + kPointerClearRows); ++other) {
        if (other != row) changed |= ClearMarks(*rows[static_cast<size_t>(other)]);
    }
    return changed;
}

bool ClearPointer(const std::vector<TTaskListData*>& rows) {
    bool changed = false;
    // Clears every shown row; true when any mark changed.
    for (TTaskListData* record : rows) changed |= ClearMarks(*record);
    return changed;
}

TRowAction ClickAction(const TTaskListData& record) {
    // Install is checked first, then start/stop, then delete, so that order decides where hover
    // marks overlap.
    if (record.InstallHover) return TRowAction::Install;
    if (record.StartStopHover) return TRowAction::StartStop;
    if (record.DeleteHover) return TRowAction::Delete;
    return TRowAction::None;
}

TInstallRoute InstallRouteOf(int category, const std::string& path) {
    // The category decides first; only other categories fall back to the extension, compared in
    // lower case, and then to package detection.
    if (category == kCategoryFirmware) return TInstallRoute::Flash;
    if (category == kCategorySoftware || category == kCategoryGame)
        return TInstallRoute::InstallApk;
    const std::string ext = AsciiLower(GetFileExt(path));
    if (ext == ".apk") return TInstallRoute::InstallApk;
    if (ext == ".img" || ext == ".zip" || ext == ".rar") return TInstallRoute::Flash;
    if (!DetectPackageType(path).empty()) return TInstallRoute::Flash;
    return TInstallRoute::Unknown;
}

}  // namespace slabkit
