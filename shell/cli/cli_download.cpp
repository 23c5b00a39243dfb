// slabkit-cli download / tasks / resume: queue a download in the task store like a
// catalog page does, run it with a progress line, list the store, resume a task.
//
// Common options: --db FILE (default: download.db in the program's data folder) and
// --dir FOLDER (default: the work folder). A task is one URL: an ID already queued
// for another URL is refused, and URLs given without --id get a task of their own.
// Every failed attempt is shown with its reason; failures that will not mend
// themselves (client errors, redirect loops, certificates, local write errors) end
// the command with exit code 1, others are retried with a growing pause. Ctrl-C
// (exit 130) or SIGTERM (exit 143) stops the task, which resumes later where it
// stopped. Usage errors exit with 2. Progress follows cli_progress.h.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "download/file_download_manager.h"
#include "download/http/http_url.h"
#include "download/local_file_name.h"
#include "foundation/UGlobal.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_interrupt.h"
#include "shell/cli/cli_progress.h"

namespace slabkit::cli {
namespace {

constexpr int64_t kPageIds = 1000000;  // page IDs of one category: 0 .. 999999

struct Options {
    std::string url;
    std::string title;
    int category = 0;
    int64_t pageId = -1;
    std::string db;
    std::string dir;
    std::string givenDb;  // as typed, for the resume hint
    std::string givenDir;
};

// A whole decimal number within [low, high].
bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(text);
    return value >= low && value <= high;
}

// The options the parser collected, checked; false (after a usage message) on a bad value.
bool ReadOptions(const Invocation& call, Options& options, int& exitCode) {
    int64_t number = 0;
    if (call.Has("--category")) {
        if (!ParseNumber(call.Value("--category"), 0, 255, number)) {
            exitCode =
                UsageError(*call.command, "bad value for --category: " + call.Value("--category"));
            return false;
        }
        options.category = static_cast<int>(number);
    }
    if (call.Has("--id")) {
        if (!ParseNumber(call.Value("--id"), 0, kPageIds - 1, number)) {
            exitCode = UsageError(*call.command, "bad value for --id: " + call.Value("--id"));
            return false;
        }
        options.pageId = number;
    }
    options.title = call.Value("--title");
    options.givenDb = call.Value("--db");
    options.givenDir = call.Value("--dir");
    options.dir = options.givenDir.empty() ? GetWorkFolder() : options.givenDir;
    if (options.dir.back() != '/') options.dir += '/';
    options.db =
        options.givenDb.empty() ? TFileDownLoadHelper::DefaultDatabasePath() : options.givenDb;
    return true;
}

// A task ID as typed: decimal digits only.
bool ParseTaskId(const std::string& text, int64_t& id) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    id = std::stoll(text);
    return true;
}

// `text` as one shell word (quoted when it holds anything but plain path characters).
std::string ShellWord(const std::string& text) {
    const char* plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:@%+=,-";
    if (!text.empty() && text.find_first_not_of(plain) == std::string::npos) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ResumeCommand(const Options& options, int64_t id) {
    std::string command = "slabkit-cli resume " + std::to_string(id);
    if (!options.givenDb.empty()) command += " --db " + ShellWord(options.givenDb);
    if (!options.givenDir.empty()) command += " --dir " + ShellWord(options.givenDir);
    return command;
}

// The page ID for a URL given without --id: the task already queued for this URL in
// this category, else the highest free page ID (counting down from 999999 keeps
// clear of catalog pages, whose IDs count up from 1).
int64_t AutomaticPageId(TFileDownLoadHelper& store, int category, const std::string& url) {
    std::vector<TFileDownLoadData> tasks;
    store.LoadTasks(tasks);
    const int64_t first = CatalogTaskId(category, 0);
    std::vector<bool> used(kPageIds, false);
    for (const TFileDownLoadData& task : tasks) {
        if (task.ID < first || task.ID >= first + kPageIds) continue;
        if (task.URL == url) return task.ID - first;
        used[static_cast<size_t>(task.ID - first)] = true;
    }
    for (int64_t page = kPageIds - 1; page > 0; --page) {
        if (!used[static_cast<size_t>(page)]) return page;
    }
    return 0;
}

std::string Seconds(int ms) { return std::to_string((ms + 999) / 1000) + " s"; }

std::string AttemptLine(const TFileDownLoadEvent& event) {
    std::string line =
        "attempt " + std::to_string(event.FailedAttempts) + " failed: " + event.LastFailure.Text;
    if (event.RetryInMs > 0) line += "; retrying in " + Seconds(event.RetryInMs);
    return line;
}

// Starts the task and shows its progress until it completes, fails or is stopped
// by a signal.
int RunTask(TFileDownLoadHelper& store, const Options& options, int64_t id) {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<TFileDownLoadEvent> latest;
    std::deque<std::string> lines;
    uint32_t attemptsShown = 0;
    TFileDownLoadManager manager(store, options.dir, InlineExecutor(), DefaultSleeper(),
                                 TRetryMode::GiveUpOnPermanent);
    manager.OnEvent = [&](const TFileDownLoadEvent& event) {
        std::lock_guard lock(mutex);
        if (event.FailedAttempts > attemptsShown) {
            attemptsShown = event.FailedAttempts;
            lines.push_back(AttemptLine(event));
        }
        latest = event;
        changed.notify_all();
    };
    // Ctrl-C or SIGTERM stops the task; the loop below notices and ends.
    TInterruptWatch interrupt([&] { changed.notify_all(); });
    try {
        manager.StartTask(id);
    } catch (const TTaskBusyError& error) {
        return Fail(error.what());
    } catch (const TSqliteError& error) {
        return Fail(error.what());
    } catch (const std::exception& error) {
        return Fail(std::string("cannot start the download: ") + error.what());
    }
    TProgressLine view;
    const auto show = [&view](const TFileDownLoadEvent& event) {
        view.Update(event.LocalFile, event.Downloaded, event.FileSize, event.Speed);
    };
    for (;;) {
        std::optional<TFileDownLoadEvent> shown;
        std::deque<std::string> pending;
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(100));
            shown = latest;
            pending.swap(lines);
        }
        for (const std::string& line : pending) view.Note(line);
        if (shown && shown->Done) {
            show(*shown);
            view.End();
            std::printf("%s%s\n", options.dir.c_str(), shown->LocalFile.c_str());
            return 0;
        }
        if (shown && shown->Failed) {
            view.End();
            Fail("task " + std::to_string(id) + " stopped: " + shown->LastFailure.Text);
            std::fprintf(stderr, "resume with: %s\n", ResumeCommand(options, id).c_str());
            return 1;
        }
        if (interrupt.Signal() != 0) {
            manager.StopTask(id);
            view.End();
            std::fprintf(stderr, "stopped; resume with: %s\n", ResumeCommand(options, id).c_str());
            return interrupt.ExitCode(kExitFailed);
        }
        if (shown && shown->Downloaded > 0) show(*shown);
    }
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A completed task whose file is still there: prints the file.
bool ReportFinished(const Options& options, const TFileDownLoadData& task) {
    if (task.DownLoadStatus != 2 || GetFileExt(task.LocalFile) == ".td") return false;
    if (!FileExists(options.dir + task.LocalFile)) return false;
    std::fprintf(stderr, "already downloaded (task %lld)\n", static_cast<long long>(task.ID));
    std::printf("%s%s\n", options.dir.c_str(), task.LocalFile.c_str());
    return true;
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

int RunDownload(const Invocation& call) {
    Options options;
    int exitCode = 0;
    if (!ReadOptions(call, options, exitCode)) return exitCode;
    options.url = call.operands[0];
    if (!SplitHttpUrl(options.url).valid)
        return UsageError(*call.command, "not an http or https address: " + options.url);
    auto store = OpenStore(options);
    if (!store) return 1;
    std::string title = options.title.empty() ? UrlLocalFileName(options.url) : options.title;
    const bool automatic = options.pageId < 0;
    try {
        // Another process may take the free ID we picked; then pick again.
        for (int tries = 0; tries < 10; ++tries) {
            int64_t pageId =
                automatic ? AutomaticPageId(*store, options.category, options.url) : options.pageId;
            int64_t id = CatalogTaskId(options.category, pageId);
            std::optional<TFileDownLoadData> task = store->ReadTask(id);
            if (!task) {
                std::string localFile = TaskLocalFileName(options.category, pageId, options.url);
                if (!store->AddTask(title, "", static_cast<uint8_t>(options.category),
                                    localFile + ".td", options.url, id)) {
                    return Fail(store->LastError());
                }
                task = store->ReadTask(id);
                if (!task)
                    return Fail("task " + std::to_string(id) + " was not stored in " + options.db);
            }
            if (task->URL != options.url) {
                if (automatic) continue;
                return Fail("task " + std::to_string(id) + " is already queued for " + task->URL +
                            "; choose another --id");
            }
            if (ReportFinished(options, *task)) return 0;
            std::fprintf(stderr, "task %lld: %s\n", static_cast<long long>(id),
                         task->LocalFile.c_str());
            return RunTask(*store, options, id);
        }
    } catch (const std::exception& failure) {
        return Fail(failure.what());
    }
    return Fail("no free task ID for " + options.url);
}

int RunResume(const Invocation& call) {
    Options options;
    int exitCode = 0;
    if (!ReadOptions(call, options, exitCode)) return exitCode;
    int64_t id = 0;
    if (!ParseTaskId(call.operands[0], id))
        return UsageError(*call.command, "not a task ID: " + call.operands[0]);
    auto store = OpenStore(options);
    if (!store) return 1;
    std::optional<TFileDownLoadData> task;
    try {
        task = store->ReadTask(id);
    } catch (const std::exception& failure) {
        return Fail(failure.what());
    }
    if (!task) return Fail("no task " + call.operands[0]);
    if (ReportFinished(options, *task)) return 0;
    return RunTask(*store, options, id);
}

int RunTasks(const Invocation& call) {
    Options options;
    int exitCode = 0;
    if (!ReadOptions(call, options, exitCode)) return exitCode;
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
