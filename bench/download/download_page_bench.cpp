// The download page's own costs, on the offscreen platform, in the real main window.
//
//   download_page_bench page PROGRAM_DIR [TASKS]
//     Fills download.db in PROGRAM_DIR with TASKS tasks (default 2000: half of them
//     unfinished, the rest finished across the three categories, each with its file),
//     then measures loading the list from the store and showing each category until
//     its rows are painted, and, with 8 downloads running on the shown category, the
//     cost of one engine event from the worker's hand-off to the repainted row, and
//     how many rows each event repaints.
//
//   download_page_bench download PROGRAM_DIR URL
//     Queues URL through the window's queueing entry with the page shown and waits for
//     the download to finish; prints the seconds from queueing to the finished row.
//
// Prints one "key value" line per measure.
#include <sys/stat.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "download/local_file_name.h"
#include "foundation/UGlobal.h"
#include "shell/gui/download_page.h"
#include "shell/gui/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace slabkit;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TMainFormServices Quiet() {
    TMainFormServices services;
    services.watchDevices = false;
    services.device.enumerateUsb = [] { return std::vector<TUsbPresence>{}; };
    services.runCommand = [](const std::string&) {};
    services.runElevated = [](const std::string&, const std::vector<std::string>&) {};
    services.openUrl = [](const std::string&) {};
    return services;
}

void FillStore(const std::string& database, int tasks) {
    TFileDownLoadHelper store(database);
    const std::string work = GetWorkFolder();
    for (int i = 0; i < tasks; ++i) {
        const bool finished = i % 2 == 1;
        const int category = 1 + i % 3;
        const int64_t pageId = 100000 + i;
        const std::string url = "http://127.0.0.1:9/files/package-" + std::to_string(i) + ".apk";
        const std::string name = TaskLocalFileName(category, pageId, url);
        const int64_t id = CatalogTaskId(category, pageId);
        store.AddTask("任务 " + std::to_string(i) + " 的标题", "说明",
                      static_cast<uint8_t>(category), finished ? name : name + ".td", url, id);
        store.SetFileSize(1000000 + i, id);
        store.SetStartRange(finished ? 0 : i * 100, id);
        if (finished) {
            store.SetDownLoadStatus(2, id);
            ForceDirectories(work + name.substr(0, name.find('/')));
            std::ofstream(work + name) << "PK";
        }
    }
}

// Lets queued events and paints run.
void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

int PageBench(TMainForm& window, int tasks) {
    TDownloadManagePage& page = *window.ManagePage;
    window.ClickGroupButton(3);
    Settle();

    // Loading from the store and showing the downloading category, rows painted.
    std::vector<double> loads;
    for (int round = 0; round < 5; ++round) {
        page.FreeRecords();
        const auto start = Clock::now();
        page.ShowDownloading();  // the list is empty: it loads first
        page.Manage_Main_ListView->viewport()->repaint();
        loads.push_back(Ms(Clock::now() - start));
        Settle();
    }
    std::sort(loads.begin(), loads.end());
    std::printf("tasks %d\n", tasks);
    std::printf("load_and_show_ms_median %.2f\n", loads[loads.size() / 2]);
    std::printf("load_and_show_ms_worst %.2f\n", loads.back());

    // Showing each category of the loaded list.
    double worstShow = 0;
    for (int round = 0; round < 5; ++round) {
        for (int side : {1, 2, 3, 0}) {
            const auto start = Clock::now();
            page.SelectSideRow(side);
            page.Manage_Main_ListView->viewport()->repaint();
            worstShow = std::max(worstShow, Ms(Clock::now() - start));
            Settle();
        }
    }
    std::printf("show_category_ms_worst %.2f\n", worstShow);

    // Eight downloads running on the shown category: events arrive through the window's
    // executor as the manager hands them over.
    std::vector<TTaskListData*> running(page.ShownRows().begin(), page.ShownRows().begin() + 8);
    for (TTaskListData* record : running) record->Task->DownLoadStatus = 1;
    page.Manage_Main_ListView->viewport()->repaint();
    Settle();
    const Executor executor = window.WindowExecutor();
    TDownloadTaskDelegate& delegate = page.TaskDelegate();
    const auto event = [&](int i) {
        TTaskListData& record = *running[static_cast<size_t>(i % 8)];
        TFileDownLoadEvent e;
        e.ID = record.Task->ID;
        e.Speed = 1048576.0 + i;
        e.FileSize = static_cast<uint64_t>(record.Task->FileSize);
        e.Downloaded = static_cast<uint64_t>(i) * 100 % e.FileSize;
        e.Percent = static_cast<int32_t>(e.Downloaded * 100 / e.FileSize);
        e.PercentText = std::to_string(e.Percent) + ".0";
        e.LocalFile = record.Task->LocalFile;
        return e;
    };
    // One event: its row, and only its row, repaints.
    long before = delegate.PaintedRows();
    executor([&page, e = event(0)] { page.HandleEvent(e); });
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (delegate.PaintedRows() == before && Clock::now() < deadline)
        QApplication::processEvents();
    Settle();
    std::printf("rows_painted_for_one_event %ld\n", delegate.PaintedRows() - before);

    // A stream: events handed over as fast as 8 workers' chunks would come (batches of
    // 64 between two turns of the event loop), for about two seconds, then the last
    // frame. The cost is the UI thread's whole time, paints included.
    const int events = 200000;
    before = delegate.PaintedRows();
    const auto start = Clock::now();
    for (int i = 0; i < events; ++i) {
        executor([&page, e = event(i)] { page.HandleEvent(e); });
        if (i % 64 == 63) QApplication::processEvents();
    }
    QApplication::processEvents();
    const auto streamed = Clock::now() - start;
    const auto last =
        Clock::now() + std::chrono::milliseconds(TDownloadManagePage::kEventRepaintMs * 3);
    while (Clock::now() < last) QApplication::processEvents();
    std::printf("events %d in %.0f ms\n", events, Ms(streamed));
    std::printf("ui_thread_us_per_event %.2f\n", Ms(streamed) * 1000.0 / events);
    std::printf("rows_painted_per_event %.4f\n", double(delegate.PaintedRows() - before) / events);
    for (TTaskListData* record : running) record->Task->DownLoadStatus = 0;
    return 0;
}

int DownloadBench(QApplication& app, TMainForm& window, const std::string& url) {
    TQueuedDownload item;
    item.Category = 2;
    item.ID = CatalogTaskId(2, 1);
    item.Title = "基准下载";
    item.URL = url;
    item.LocalFile = TaskLocalFileName(2, 1, url);
    Clock::time_point started, ended;
    bool done = false;
    long events = 0;
    auto handle = window.FDownLoadManager->OnEvent;
    window.FDownLoadManager->OnEvent = [&events, handle](const TFileDownLoadEvent& event) {
        ++events;
        handle(event);
    };
    const long paintedBefore = window.ManagePage->TaskDelegate().PaintedRows();
    // Notice the end right after the event that brings it, without polling.
    QObject::connect(&window.ManagePage->TaskModel(), &QAbstractItemModel::modelReset, &app, [&] {
        if (started == Clock::time_point() || done) return;
        if (TTaskListData* record = window.ManagePage->DisplayList().Find(item.ID);
            record && record->Task->DownLoadStatus == 2) {
            done = true;
            ended = Clock::now();
            app.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        started = Clock::now();
        const TQueueResult result = window.QueueDownloadTask(item);
        if (!result.Error.empty()) {
            std::fprintf(stderr, "cannot start: %s\n", result.Error.c_str());
            app.exit(1);
        }
    });
    QTimer::singleShot(600000, &app, [&] {  // a server that never answers ends the bench
        std::fprintf(stderr, "no end after 10 minutes\n");
        app.exit(1);
    });
    if (app.exec() != 0 || !done) return 1;
    std::printf("download_s %.3f\n", std::chrono::duration<double>(ended - started).count());
    std::printf("events %ld\n", events);
    std::printf("rows_painted %ld\n",
                window.ManagePage->TaskDelegate().PaintedRows() - paintedBefore);
    std::printf("file %s%s\n", GetWorkFolder().c_str(),
                window.ManagePage->DisplayList().Find(item.ID)->Task->LocalFile.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mode = argc > 2 ? argv[1] : "";
    if ((mode != "page" && mode != "download") || (mode == "download" && argc != 4)) {
        std::fprintf(stderr,
                     "usage: download_page_bench page PROGRAM_DIR [TASKS]\n"
                     "       download_page_bench download PROGRAM_DIR URL\n");
        return 2;
    }
    std::string folder = argv[2];
    if (folder.back() != '/') folder += '/';
    ForceDirectories(folder);
    SetProgramFolderOverride(folder);
    setenv("XDG_DOCUMENTS_DIR", (folder + "documents").c_str(), 1);
    const int tasks = mode == "page" && argc > 3 ? std::atoi(argv[3]) : 2000;
    if (mode == "page") FillStore(TFileDownLoadHelper::DefaultDatabasePath(), tasks);

    TMainForm window(Quiet());
    window.show();
    Settle();
    return mode == "page" ? PageBench(window, tasks) : DownloadBench(app, window, argv[3]);
}
