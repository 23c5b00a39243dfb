// The window program with downloads queued at start: it opens the main window as
// slabkit does (same program folder, same download.db) and hands each task given on
// the command line to TMainForm::QueueDownloadTask, the entry catalog pages and
// handed-over links use. The screenshot scripts drive it with the mouse.
//
// Usage: slabkit-queue-downloads CATEGORY PAGE_ID TITLE URL [CATEGORY PAGE_ID TITLE URL]...
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "download/local_file_name.h"
#include "foundation/locale_setup.h"
#include "shell/gui/main_window.h"

int main(int argc, char** argv) {
    using namespace slabkit;
    QApplication app(argc, argv);
    SetLocaleFromEnvironment();
    if (argc < 5 || (argc - 1) % 4 != 0) {
        std::fprintf(stderr, "usage: slabkit-queue-downloads CATEGORY PAGE_ID TITLE URL...\n");
        return 2;
    }
    TMainForm window;
    window.show();
    for (int i = 1; i + 3 < argc; i += 4) {
        TQueuedDownload item;
        item.Category = std::atoi(argv[i]);
        const int64_t pageId = std::atoll(argv[i + 1]);
        item.Title = argv[i + 2];
        item.URL = argv[i + 3];
        item.ID = CatalogTaskId(item.Category, pageId);
        item.LocalFile = TaskLocalFileName(item.Category, pageId, item.URL);
        const TQueueResult result = window.QueueDownloadTask(item);
        std::fprintf(stderr, "task %lld %s%s\n", static_cast<long long>(item.ID),
                     result.Added ? "queued" : "started again",
                     result.Error.empty() ? "" : (": " + result.Error).c_str());
    }
    return app.exec();
}
