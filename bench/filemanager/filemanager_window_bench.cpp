// How fast the file manager window shows large folders and a large index, measured on
// the real window (offscreen) with a tablet that answers at once:
//
//   filemanager_window_bench [--write DIR]
//
// - a folder of 20,000 entries: from adb's listing text in memory (the moment the
//   command returns it) to the list painted with all its rows; then sorting it by a
//   column until painted again;
// - an index of 100,000 du lines: from du's text in memory to the tree painted with
//   its root expanded; then expanding a folder with 20,000 sub-folders until painted.
// Each figure is the best of several runs, printed with its target. With --write the
// folder's listing is also written to DIR (listing.txt, names.txt) for run.sh's peers.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/gui/file_manager/file_manage_form.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace slabkit;

constexpr int kFolderEntries = 20000;
constexpr int kIndexLines = 100000;
constexpr int kWideFolder = 20000;

std::string Listing() {
    std::string text = " ";
    char line[160];
    for (int i = 0; i < kFolderEntries; ++i) {
        if (i % 10 == 0) {
            std::snprintf(
                line, sizeof line,
                "drwxrwxr-x system   sdcard_rw          2012-%02d-11 03:06 Folder %05d\r\n",
                1 + i % 12, (i * 7919) % kFolderEntries);
        } else {
            std::snprintf(
                line, sizeof line,
                "-rw-r--r-- system   sdcard_rw  %8d 2012-%02d-%02d 03:06 IMG_%05d.jpg\r\n",
                (i * 37) % 900000, 1 + i % 12, 1 + i % 28, (i * 7919) % kFolderEntries);
        }
        text += line;
    }
    return text;
}

// du of /mnt: a wide folder of 20,000 sub-folders, then nested folders up to 100,000
// lines, each folder after everything below it as du prints them.
std::string IndexDu() {
    std::string text = " ";
    char line[200];
    int written = 0;
    for (int i = 0; i < kWideFolder; ++i, ++written) {
        std::snprintf(line, sizeof line, "4.0K\t/mnt/wide/d%05d\r\n", (i * 7919) % kWideFolder);
        text += line;
    }
    text += "80M\t/mnt/wide\r\n";
    ++written;
    for (int a = 0; written < kIndexLines - 2; ++a) {
        for (int b = 0; b < 40 && written < kIndexLines - 2; ++b) {
            std::snprintf(line, sizeof line, "4.0K\t/mnt/sdcard/top%04d/sub%02d\r\n", a, b);
            text += line;
            ++written;
        }
        std::snprintf(line, sizeof line, "160K\t/mnt/sdcard/top%04d\r\n", a);
        text += line;
        ++written;
    }
    text += "400M\t/mnt/sdcard\r\n400M\t/mnt\r\n";
    return text;
}

// Notes when a widget paints.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    // The end of the first paint that started after `time`, if there was one.
    std::optional<Clock::time_point> FirstAfter(Clock::time_point time) const {
        for (const auto& [began, ended] : paints_) {
            if (began >= time) return ended;
        }
        return std::nullopt;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        // Paint now, inside the filter, to know when the painting has ended.
        const Clock::time_point began = Clock::now();
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        paints_.emplace_back(began, Clock::now());
        return true;
    }

  private:
    std::vector<std::pair<Clock::time_point, Clock::time_point>> paints_;
};

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void Report(const char* what, double ms, double targetMs) {
    std::printf("%-58s %8.1f ms  (target %4.0f ms)  %s\n", what, ms, targetMs,
                ms < targetMs ? "ok" : "OVER");
}

// Runs the event loop until `predicate` holds (false after 30 s). The loop sleeps
// between events rather than spinning, so work threads get the processor.
template <class Predicate>
bool Until(Predicate predicate) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > 30000) return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string listing = Listing();
    const std::string du = IndexDu();
    if (argc == 3 && std::string(argv[1]) == "--write") {
        std::ofstream(std::string(argv[2]) + "/listing.txt", std::ios::binary) << listing.substr(1);
        TEntryList entries;
        ParseListing(listing, entries);
        std::ofstream names(std::string(argv[2]) + "/names.txt", std::ios::binary);
        for (const TAndrFileInfo& entry : entries) names << entry.DisplayName << "\n";
    }

    // The tablet: answers at once and notes when the last answer left adb.
    std::mutex mutex;
    Clock::time_point answered, duAnswered;
    TabletAdb adb;
    adb.getSerial = [] { return std::string("BENCH"); };
    adb.runToEnd = [&](const Command& command) {
        const std::string& last = command.args.back();
        std::string output = " ";
        if (command.args.size() > 3 && command.args[3] == "du") {
            output = last == "/mnt" ? du : std::string(" ");
        } else if (last == "/") {
            output = " drwxr-xr-x root root 2012-06-11 03:06 mnt\r\n";
        } else if (last == "/mnt/big") {
            output = listing;
        }
        std::lock_guard lock(mutex);
        answered = Clock::now();
        if (output.size() > 1 && last == "/mnt") duAnswered = answered;
        return output;
    };
    adb.runNoWait = adb.runToEnd;

    TFileManageServices services;
    services.adb = adb;
    services.indexDelayMs = 0;
    TFileManageForm form(services);
    PaintWatch treePaint(form.tv_AndrFolders->viewport());
    Clock::time_point treeShown;
    QObject::connect(&form.FolderTree(), &QAbstractItemModel::modelReset,
                     [&] { treeShown = Clock::now(); });
    form.show();
    if (!Until([&] { return form.IndexLoaded() && treePaint.FirstAfter(treeShown); })) return 1;
    double indexMs = 0;
    {
        std::lock_guard lock(mutex);
        indexMs = Ms(duAnswered, *treePaint.FirstAfter(treeShown));
    }
    if (!Until([&] { return !form.Model().ListingUnderWay(); })) return 1;

    // Expanding the folder with 20,000 sub-folders.
    const TFolderNode* wide = form.Model().Tree().FindPath("/mnt/wide");
    const TFolderNode* mnt = form.Model().Tree().FindPath("/mnt");
    form.tv_AndrFolders->expand(form.FolderTree().IndexOf(mnt));
    form.tv_AndrFolders->viewport()->repaint();
    const auto expandStart = Clock::now();
    form.tv_AndrFolders->expand(form.FolderTree().IndexOf(wide));
    form.tv_AndrFolders->viewport()->repaint();
    const double expandMs = Ms(expandStart, Clock::now());

    // The 20,000-entry folder, listed (and reloaded) through the window's poll.
    PaintWatch listPaint(form.lv_Tablet_Files->viewport());
    Clock::time_point listShown;
    QObject::connect(&form.FileList(), &QAbstractItemModel::modelReset, [&] {
        if (form.FileList().rowCount() == kFolderEntries) listShown = Clock::now();
    });
    double listMs = 1e9;
    for (int run = 0; run < 5; ++run) {
        listShown = Clock::time_point::max();
        if (run == 0) {
            form.ActiveTreeNode("/mnt/big");
        } else {
            form.RefreshAndrFolder();
        }
        const int before = form.ListingsStarted();
        if (!Until([&] {
                return form.ListingsStarted() > before && !form.Model().ListingUnderWay() &&
                       listShown != Clock::time_point::max() && listPaint.FirstAfter(listShown);
            })) {
            return 1;
        }
        std::lock_guard lock(mutex);
        listMs = std::min(listMs, Ms(answered, *listPaint.FirstAfter(listShown)));
    }

    // Sorting by each column in turn, as a header click does, until painted.
    double sortMs = 1e9;
    for (int column : {2, 1, 3, 0, 2}) {
        const auto sortStart = Clock::now();
        form.lv_Tablet_Files->sortByColumn(column, Qt::DescendingOrder);
        form.lv_Tablet_Files->viewport()->repaint();
        sortMs = std::min(sortMs, Ms(sortStart, Clock::now()));
    }

    Report("folder of 20,000 entries: listing text to list painted", listMs, 300);
    Report("sorting those 20,000 entries by a column, painted", sortMs, 100);
    Report("index of 100,000 du lines: text to tree painted, root open", indexMs, 1000);
    Report("expanding a folder of 20,000 sub-folders, painted", expandMs, 200);
    std::printf("listing_ms %.1f\nsort_ms %.1f\n", listMs, sortMs);
    return 0;
}
