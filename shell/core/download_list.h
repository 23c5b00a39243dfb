// The download manager page without a window: the display list of every task, the
// four categories with their counts, the texts and geometry of a task row, pointer
// tracking over the rows and what a click on a row does. The page (shell/gui/
// download_page.*) keeps one TDownloadList and draws from it.
//
// Categories of the side list: 0 the tasks still downloading (status 0 or 1),
// 1 finished firmware, 2 finished software, 3 finished games. A finished task of any
// other category (a page or a command line that gave none) is listed under software,
// where its file lies ("APK/"), so it can still be installed or deleted.
//
// Thread rules: the owner's thread (the window's user-interface thread).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "download/file_download_helper.h"
#include "download/file_downloader.h"

namespace slabkit {

inline constexpr int kCategoryDownloading = 0;
inline constexpr int kCategoryFirmware = 1;
inline constexpr int kCategorySoftware = 2;
inline constexpr int kCategoryGame = 3;
inline constexpr int kCategoryCount = 4;

// A rectangle of the row as the page lays it out: right and bottom exclusive. Empty
// (all zero) when the row has no such button.
struct TRowRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRowRect&) const = default;
};

// One task of the display list.
struct TTaskListData {
    std::unique_ptr<TFileDownLoadData> Task;  // owned; DownLoadStatus 1 while downloading
    TRowRect InstallRect;                     // empty for unfinished tasks
    TRowRect StartStopRect;                   // empty for finished tasks
    TRowRect DeleteRect;
    bool Hot = false;
    bool InstallHover = false;
    bool RowPressed = false;
    bool StartStopHover = false;
    bool DeleteHover = false;
    double Speed = 0;  // bytes per second
    int32_t Percent = 0;
    std::string PercentText;
    // Bytes in the file, for the time left.
    uint64_t Downloaded = 0;
    // Why the task stopped by itself (a full disk, a failed rename); empty otherwise.
    std::string FailureText;
    // Why the latest attempt failed while the engine retries; empty once bytes flow.
    std::string AttemptFailureText;
    // Another program holds the task's file and downloads it.
    bool RunningElsewhere = false;
    // A finished task whose file is no longer on disk.
    bool FileMissing = false;
    // Row in the main list as last shown; -1 when the shown category does not hold it.
    int Row = -1;
};

// A download queued from a catalog page or a handed-over link.
struct TQueuedDownload {
    int64_t ID = 0;  // page ID + category x 1000000
    std::string Title;
    std::string Description;  // stored as CompatibleInfo
    int Category = 0;
    std::string LocalFile;  // relative to the work folder, without ".td"
    std::string URL;
};

struct TQueueResult {
    bool Added = false;  // a new task was stored (the download counter hears of it)
    std::string Error;   // why it was not stored or does not run; empty when it runs
};

// The side category that lists `task`.
int TaskListCategory(const TFileDownLoadData& task);

// The rows of one category and the counts of all four.
struct TCategoryRows {
    std::vector<TTaskListData*> rows;
    std::array<int, kCategoryCount> counts{};
};

class TDownloadList {
  public:
    // Frees every record.
    void Clear();
    // Empties the list, then one record per stored task in the store's order, with
    // the progress computed from the stored start range and size.
    void Load(TFileDownLoadHelper& store);
    // Appends a record for a task queued later; returns it. A task whose ID is
    // listed already replaces nothing: the listed record is returned.
    TTaskListData& Add(const TFileDownLoadData& task);
    TTaskListData* Find(int64_t id);
    // Removes and frees the record of `id`.
    void Remove(int64_t id);
    bool Empty() const { return records_.empty(); }
    size_t Size() const { return records_.size(); }
    const std::vector<std::unique_ptr<TTaskListData>>& Records() const { return records_; }

    // The rows of category `n` in list order, and the four counts; sets Row of every
    // record (its row, or -1).
    TCategoryRows Category(int n);

    // Copies an engine event into the task's record: speed, progress, size and local
    // file; Done makes the task completed, Failed pauses it with the reason. Returns
    // the record, or nullptr when the task is not listed.
    TTaskListData* ApplyEvent(const TFileDownLoadEvent& event);

  private:
    std::vector<std::unique_ptr<TTaskListData>> records_;
    std::unordered_map<int64_t, TTaskListData*> byId_;
};

// Progress of a task not running here, from the bytes its file holds (the stored
// start range after a restart, the file's size while another program downloads it):
// Downloaded, and with a known size Percent and PercentText.
void SetProgressFromBytes(TTaskListData& record, uint64_t downloaded);

// ---- Texts of the page --------------------------------------------------------------

// "下载中(%d)", "固件(%d)", "软件(%d)" or "游戏(%d)" with `count`.
std::string CategoryCaption(int category, int count);
// "大小: " and the task size ("未知" while unknown).
std::string TaskSizeText(const TTaskListData& record);
// The left part of the status line of an unfinished task: the speed (with the time
// left when the size is known) or "未知" while downloading; "暂停中", the reason the
// task stopped, or "其他程序下载中" while paused.
std::string TaskStatusText(const TTaskListData& record);
// The right part: PercentText and "%", empty while there is none.
std::string TaskPercentText(const TTaskListData& record);
// "剩余 mm:ss" (or "剩余 h:mm:ss") for `remaining` bytes at `speed`; empty when it
// cannot be told (no speed, nothing left, or 100 hours and more).
std::string TimeLeftText(uint64_t remaining, double speed);

// ---- Geometry of a task row ---------------------------------------------------------

// Sizes of the row images: widths and the height of one of their four states.
struct TTaskRowImages {
    int InstallWidth = 0, InstallHeight = 0;  // ico_install_1 / ico_install_2
    int FinishedDeleteHeight = 0;             // Ico_Del_2
    int StartStopHeight = 0;                  // StartDownLoad / StopDownLoad
    int DeleteHeight = 0;                     // DeleteDownLoad
};

struct TTaskRowLayout {
    TRowRect Row;        // the item rectangle with its bottom moved up one pixel
    TRowRect Title;      // top half
    TRowRect Size;       // bottom half
    TRowRect Install;    // finished tasks
    TRowRect Delete;     // both kinds
    TRowRect Progress;   // unfinished tasks: 152 x 8
    TRowRect Status;     // unfinished tasks: speed and percentage
    TRowRect StartStop;  // unfinished tasks
};

// Lays out a task row in the item rectangle `item` (right and bottom exclusive).
TTaskRowLayout LayoutTaskRow(const TRowRect& item, bool completed, const TTaskRowImages& images);
// Sets the record's three hit areas from a layout.
void SetHitAreas(TTaskListData& record, const TTaskRowLayout& layout);

// ---- Pointer and clicks ------------------------------------------------------------------

// Rows this far above and below the row under the pointer lose their hover marks.
inline constexpr int kPointerClearRows = 11;

// The pointer is at (x, y) over `row` of `rows` (the main list as shown): the row's
// hover flags follow its hit areas, it becomes hot, and the rows around it lose
// theirs. Returns whether any flag changed (the list repaints then).
bool TrackPointer(const std::vector<TTaskListData*>& rows, int row, int x, int y);
// The pointer left the list: every row loses its marks. Returns whether any changed.
bool ClearPointer(const std::vector<TTaskListData*>& rows);

enum class TRowAction { None, Install, StartStop, Delete };
// What a click on the row does, decided by its hover flags.
TRowAction ClickAction(const TTaskListData& record);

// How a finished task is installed.
enum class TInstallRoute { Flash, InstallApk, Unknown };
// Category 1 flashes, 2 and 3 go to the APK installer; a task of any other category
// goes by its file: a package name (".apk") to the installer, a firmware image or
// archive (".img", ".zip", ".rar" by name or by content) to the flash page.
TInstallRoute InstallRouteOf(int category, const std::string& path);

}  // namespace slabkit
