// slabkit-cli download / tasks / resume: queue a download in the task store like a
// catalog page does, run it with a progress line, list the store, resume a task.
//
// Common options: --db FILE (default: download.db in the program's data folder) and
// --dir FOLDER (default: the work folder). Downloads retry once a second until they
// succeed; Ctrl-C stops the task, which resumes later where it stopped.
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "download/file_download_manager.h"
#include "download/http/http_url.h"
#include "download/local_file_name.h"
#include "foundation/UGlobal.h"
#include "shell/cli/cli.h"

namespace slabkit::cli {
namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted = true; }

struct Options {
    std::string url;
    std::string title;
    int category = 0;
    int64_t pageId = -1;
    std::string db;
    std::string dir;
    std::vector<std::string> rest;
};

bool ParseOptions(const Args& args, Options& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        try {
            if (arg == "--title") {
                if (!value(options.title)) return false;
            } else if (arg == "--category") {
                if (!value(text)) return false;
                options.category = std::stoi(text);
                if (options.category < 0 || options.category > 255) throw std::out_of_range(text);
            } else if (arg == "--id") {
                if (!value(text)) return false;
                options.pageId = std::stoll(text);
                if (options.pageId < 0 || options.pageId >= 1000000) throw std::out_of_range(text);
            } else if (arg == "--db") {
                if (!value(options.db)) return false;
            } else if (arg == "--dir") {
                if (!value(options.dir)) return false;
            } else if (arg.rfind("--", 0) == 0) {
                error = "unknown option " + arg;
                return false;
            } else {
                options.rest.push_back(arg);
            }
        } catch (const std::exception&) {
            error = "bad value for " + arg + ": " + text;
            return false;
        }
    }
    if (options.dir.empty()) options.dir = GetWorkFolder();
    if (options.dir.back() != '/') options.dir += '/';
    if (options.db.empty()) options.db = TFileDownLoadHelper::DefaultDatabasePath();
    return true;
}

// A stable page ID for a URL given without --id, so running the same command again
// resumes the same task.
int64_t PageIdOf(const std::string& url) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : url) hash = (hash ^ c) * 1099511628211ull;
    return static_cast<int64_t>(hash % 1000000);
}

void DrawProgress(const TFileDownLoadEvent& event) {
    const int width = 30;
    int filled = event.FileSize > 0 ? std::min(width, event.Percent * width / 100) : 0;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(width, '.');
    std::fprintf(stderr, "\r[%s] %6s%%  %s / %s  %s   ", bar.c_str(),
                 event.PercentText.empty() ? "0.0" : event.PercentText.c_str(),
                 FormatSize(static_cast<int64_t>(event.Downloaded)).c_str(),
                 event.FileSize > 0 ? FormatSize(static_cast<int64_t>(event.FileSize)).c_str() : "?",
                 FormatSpeed(event.Speed).c_str());
}

// Starts the task and shows its progress until it completes or Ctrl-C.
int RunTask(TFileDownLoadHelper& store, const Options& options, int64_t id) {
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<TFileDownLoadEvent> latest;
    TFileDownLoadManager manager(store, options.dir, InlineExecutor());
    manager.OnEvent = [&](const TFileDownLoadEvent& event) {
        std::lock_guard lock(mutex);
        latest = std::make_unique<TFileDownLoadEvent>(event);
        if (event.Done) changed.notify_all();
    };
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    try {
        manager.StartTask(id);
    } catch (const std::exception& error) {
        return Fail(std::string("cannot start the download: ") + error.what());
    }
    auto lastEvent = std::chrono::steady_clock::now();
    uint64_t lastDownloaded = UINT64_MAX;
    for (;;) {
        TFileDownLoadEvent shown;
        bool have = false;
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(200));
            if (latest) {
                shown = *latest;
                have = true;
            }
        }
        if (have && shown.Done) {
            DrawProgress(shown);
            std::fprintf(stderr, "\n");
            std::printf("%s%s\n", options.dir.c_str(), shown.LocalFile.c_str());
            return 0;
        }
        if (interrupted) {
            manager.StopTask(id);
            std::fprintf(stderr, "\nstopped; resume with: slabkit-cli resume %lld\n",
                         static_cast<long long>(id));
            return 130;
        }
        auto now = std::chrono::steady_clock::now();
        if (have && shown.Downloaded != lastDownloaded) {
            lastDownloaded = shown.Downloaded;
            lastEvent = now;
            DrawProgress(shown);
        } else if (now - lastEvent > std::chrono::seconds(5)) {
            lastEvent = now;
            std::fprintf(stderr, "\rwaiting for the server (retrying every second)...   ");
        }
    }
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::unique_ptr<TFileDownLoadHelper> OpenStore(const Options& options) {
    ForceDirectories(options.dir.substr(0, options.dir.size() - 1));
    size_t slash = options.db.find_last_of('/');
    if (slash != std::string::npos && slash > 0) ForceDirectories(options.db.substr(0, slash));
    try {
        return std::make_unique<TFileDownLoadHelper>(options.db);
    } catch (const std::exception& error) {
        Fail(error.what());
        return nullptr;
    }
}

}  // namespace

int RunDownload(const Args& args) {
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) return Fail(error);
    if (options.rest.size() != 1) return Fail("usage: download URL [--title T] [--category N] [--id N]");
    options.url = options.rest[0];
    if (!SplitHttpUrl(options.url).valid) return Fail("not an http or https address: " + options.url);
    int64_t pageId = options.pageId >= 0 ? options.pageId : PageIdOf(options.url);
    int64_t id = CatalogTaskId(options.category, pageId);
    std::string localFile = TaskLocalFileName(options.category, pageId, options.url);
    auto store = OpenStore(options);
    if (!store) return 1;
    std::string title = options.title.empty() ? UrlLocalFileName(options.url) : options.title;
    store->AddTask(title, "", static_cast<uint8_t>(options.category), localFile + ".td",
                   options.url, id);
    std::string url, stored;
    int32_t category = 0;
    int64_t size = 0, start = 0;
    store->GetTask(id, url, stored, category, size, start);
    if (GetFileExt(stored) != ".td" && FileExists(options.dir + stored)) {
        std::fprintf(stderr, "already downloaded (task %lld)\n", static_cast<long long>(id));
        std::printf("%s%s\n", options.dir.c_str(), stored.c_str());
        return 0;
    }
    std::fprintf(stderr, "task %lld: %s\n", static_cast<long long>(id), localFile.c_str());
    return RunTask(*store, options, id);
}

int RunResume(const Args& args) {
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) return Fail(error);
    if (options.rest.size() != 1) return Fail("usage: resume ID");
    int64_t id = 0;
    try {
        id = std::stoll(options.rest[0]);
    } catch (const std::exception&) {
        return Fail("not a task ID: " + options.rest[0]);
    }
    auto store = OpenStore(options);
    if (!store) return 1;
    std::string url;
    std::string localFile;
    int32_t category = 0;
    int64_t size = 0, start = 0;
    store->GetTask(id, url, localFile, category, size, start);
    if (url.empty()) return Fail("no task " + options.rest[0]);
    return RunTask(*store, options, id);
}

int RunTasks(const Args& args) {
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) return Fail(error);
    auto store = OpenStore(options);
    if (!store) return 1;
    std::vector<TFileDownLoadData> tasks;
    store->LoadTasks(tasks);
    std::printf("%-10s %-6s %-8s %12s %12s  %s\n", "ID", "STATUS", "CATEGORY", "SIZE", "START",
                "FILE / TITLE / URL");
    for (const TFileDownLoadData& task : tasks) {
        std::printf("%-10lld %-6s %-8d %12lld %12lld  %s\n", static_cast<long long>(task.ID),
                    task.DownLoadStatus == 2 ? "done" : "paused", task.Category,
                    static_cast<long long>(task.FileSize), static_cast<long long>(task.StartRange),
                    task.LocalFile.c_str());
        std::printf("%-52s  %s\n%-52s  %s\n", "", task.Title.c_str(), "", task.URL.c_str());
    }
    return 0;
}

}  // namespace slabkit::cli
