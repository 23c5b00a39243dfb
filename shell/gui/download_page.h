// TDownloadManagePage: the "我的管理" page. On the left Manage_Side_ListView lists the
// four categories with their counts; on the right Manage_Main_ListView lists the tasks
// of the selected category as owner-drawn rows (title, size, progress bar, speed and
// time left, percentage, and the install, start/stop and delete buttons).
//
// The page keeps the display list of every task (shell/core/download_list.h), filled
// from the task store the first time a category is selected and updated by the
// download engine's events. An event repaints only its own row; a finished download
// moves its task to its category. Clicks pause, resume, delete and install tasks.
//
// The window owns the task store and the download manager and hands them over with
// Attach(); what installing needs from the window (the flash page, the APK installer)
// comes in through THost.
//
// Thread rules: user-interface thread only. Engine events must reach HandleEvent on
// this thread (the window's executor queues them).
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "download/file_download_helper.h"
#include "download/file_download_manager.h"
#include "shell/core/download_list.h"

namespace slabkit {

// The images of the page (resources loaded at start-up).
struct TDownloadPageImages {
    QPixmap icon;             // ICON1
    QPixmap installFirmware;  // ico_install_1
    QPixmap installOther;     // ico_install_2
    QPixmap deleteFinished;   // Ico_Del_2
    QPixmap start;            // StartDownLoad
    QPixmap stop;             // StopDownLoad
    QPixmap deleteRunning;    // DeleteDownLoad
    QPixmap progress;         // DownLoadStatusProgress
    static TDownloadPageImages FromSkin(const std::map<std::string, QPixmap>& loaded);
    TTaskRowImages Sizes() const;
};

// The four category rows of the side list.
class TDownloadSideModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Rows are added once, when the page is built.
    void SetCaptions(const std::vector<QString>& captions);
    void SetCaption(int row, const QString& caption);
    void SetTicked(int row, bool ticked);
    bool Ticked(int row) const;
    QString Caption(int row) const;

  private:
    std::vector<QString> captions_;
    std::vector<bool> ticked_;
};

// The task rows of the shown category; each row is a record of the display list,
// which the page owns and changes. The page repaints a changed row itself.
class TDownloadTaskModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void SetRows(std::vector<TTaskListData*> rows);
    void RemoveRow(int row);
    TTaskListData* Record(int row) const;
    const std::vector<TTaskListData*>& Rows() const { return rows_; }

  private:
    std::vector<TTaskListData*> rows_;
};

class TDownloadSideDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    TDownloadSideDelegate(const TDownloadPageImages& images, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    const TDownloadPageImages& images_;
};

class TDownloadTaskDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    TDownloadTaskDelegate(const TDownloadPageImages& images, const TDownloadTaskModel& model,
                          QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Draws one task row into `item` and records its hit areas.
    void PaintRow(QPainter& painter, const QRect& item, TTaskListData& record) const;
    // Rows painted so far (the benchmark counts repaints per event).
    long PaintedRows() const { return painted_; }

  private:
    const TDownloadPageImages& images_;
    const TDownloadTaskModel& model_;
    mutable long painted_ = 0;
};

class TDownloadManagePage : public QWidget {
    Q_OBJECT
  public:
    // What installing a finished download needs from the window.
    struct THost {
        std::function<bool()> flashRunning;                       // FFlashState is 2
        std::function<void(const std::string& path)> flashRom;    // category 1
        std::function<void(const std::string& path)> installApk;  // categories 2 and 3
    };

    static constexpr int kSideWidth = 165;
    static constexpr int kSideRowHeight = 30;
    static constexpr int kTaskRowHeight = 50;
    // Engine events repaint their row at most this often.
    static constexpr int kEventRepaintMs = 40;

    explicit TDownloadManagePage(QWidget* parent = nullptr);
    ~TDownloadManagePage() override;

    void SetHost(THost host) { host_ = std::move(host); }
    void SetImages(const TDownloadPageImages& images);
    // The window's store and manager (either null when download.db could not be
    // opened: the page then lists nothing and queueing says why). `workFolder` ends
    // in "/".
    void Attach(TFileDownLoadHelper* store, TFileDownLoadManager* manager,
                const std::string& workFolder, const std::string& storeError = {});

    // Builds the side list (four rows) and selects the first, which loads the tasks.
    void Build();
    // Selects side row `row` as a click would: loads the display list when it is
    // empty, ticks exactly the selected row and shows its category.
    void SelectSideRow(int row);
    // Shows category n (a negative n: the selected side row, or 0) with fresh counts.
    void ShowCategory(int n);
    // The first side row unselected and selected again: the downloading category with
    // fresh counts (after a task was queued).
    void ShowDownloading();
    int SelectedSideRow() const;

    // An engine event (main thread): the record takes its figures; the row repaints
    // within kEventRepaintMs, a finished task moves to its category at once.
    void HandleEvent(const TFileDownLoadEvent& event);
    // Stores (unless listed), lists and starts a queued download.
    TQueueResult Queue(const TQueuedDownload& item);
    // Installs a finished download: a firmware to the flash page, a package to the
    // APK installer.
    void InstallDownLoadFile(int category, const std::string& localFile);

    // What a click on `row` of the main list does, decided by its hover flags.
    void ClickRow(int row);
    // Re-checks the rows in view: a finished task's file, a paused task another
    // program downloads (runs every second while the page is visible).
    void RefreshVisibleRows();

    // Shutdown: the two lists are emptied, then (after the manager and the store are
    // gone) the records are freed.
    void ClearLists();
    void FreeRecords();

    TDownloadList& DisplayList() { return list_; }
    const std::vector<TTaskListData*>& ShownRows() const { return taskModel_->Rows(); }
    TDownloadSideModel& SideModel() { return *sideModel_; }
    TDownloadTaskModel& TaskModel() { return *taskModel_; }
    TDownloadTaskDelegate& TaskDelegate() { return *taskDelegate_; }
    const TDownloadPageImages& Images() const { return images_; }
    // The hit areas of `row` as laid out now (row rectangle in viewport coordinates).
    TTaskRowLayout RowLayout(int row) const;

    QListView* Manage_Side_ListView = nullptr;
    QListView* Manage_Main_ListView = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void SideSelectionChanged();
    void UpdateCounts(const std::array<int, kCategoryCount>& counts);
    void RepaintRecord(const TTaskListData& record);
    // Repaints the rows whose engine events arrived since the last frame.
    void RepaintPending();
    void StartStop(TTaskListData& record);
    // Starts the task; on failure the task is paused again with the reason. Returns
    // the reason (empty when it runs).
    std::string StartTask(TTaskListData& record);
    void AskAndDelete(TTaskListData& record);
    // A task another program downloads: its size from the store, its progress from
    // its file.
    void FollowOtherProgram(TTaskListData& record);
    void Explain(const std::string& text, const char* caption);
    bool FileExists(const std::string& localFile) const;
    int RowAt(const QPoint& point) const;
    void LayOutRowHitAreas(int row);

    THost host_;
    TDownloadPageImages images_;
    TFileDownLoadHelper* store_ = nullptr;
    TFileDownLoadManager* manager_ = nullptr;
    std::string workFolder_;
    std::string storeError_;
    TDownloadList list_;
    int shownCategory_ = 0;
    int hotRow_ = -1;
    bool building_ = false;
    TDownloadSideModel* sideModel_ = nullptr;
    TDownloadTaskModel* taskModel_ = nullptr;
    TDownloadSideDelegate* sideDelegate_ = nullptr;
    TDownloadTaskDelegate* taskDelegate_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    QTimer* repaintTimer_ = nullptr;
    std::unordered_set<int64_t> pendingRepaints_;  // task IDs
};

}  // namespace slabkit
