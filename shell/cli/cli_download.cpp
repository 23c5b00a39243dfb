// slabkit-cli download / tasks / resume: queue a download in the task store like a
// catalog page does, run it with a progress line, list the store, resume a task.
//
// Common options: --db FILE (default: download.db next to the program) and
// --dir FOLDER (default: the work folder). A task is one URL: an ID already queued
// for another URL is refused, and URLs given without --id get a task of their own.
// Every failed attempt is shown with its reason; failures that will not mend
// themselves (client errors, redirect loops, certificates, local write errors) end
// the command with exit code 1, others are retried with a growing pause. Ctrl-C
// (exit 130) or SIGTERM (exit 143) stops the task, which resumes later where it
// stopped. Usage errors exit with 2.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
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

namespace slabkit::cli {
namespace {

constexpr int kUsageError = 2;
constexpr int64_t kPageIds = 1000000;  // page IDs of one category: 0 .. 999999

std::atomic<int> stopSignal{0};

void OnStopSignal(int signal) { stopSignal = signal; }

int Usage(const std::string& message) {
    std::fprintf(stderr, "slabkit-cli: %s\n", message.c_str());
    return kUsageError;
}

struct Options {
    std::string url;
    std::string title;
    int category = 0;
    int64_t pageId = -1;
    std::string db;
    std::string dir;
    std::string givenDb;   // as typed, for the resume hint
    std::string givenDir;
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
                size_t used = 0;
                options.category = std::stoi(text, &used);
                if (used != text.size() || options.category < 0 || options.category > 255) {
                    throw std::out_of_range(text);
                }
            } else if (arg == "--id") {
                if (!value(text)) return false;
                size_t used = 0;
                options.pageId = std::stoll(text, &used);
                if (used != text.size() || options.pageId < 0 || options.pageId >= kPageIds) {
                    throw std::out_of_range(text);
                }
            } else if (arg == "--db") {
                if (!value(options.givenDb)) return false;
            } else if (arg == "--dir") {
                if (!value(options.givenDir)) return false;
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
    options.dir = options.givenDir.empty() ? GetWorkFolder() : options.givenDir;
    if (options.dir.back() != '/') options.dir += '/';
    options.db = options.givenDb.empty() ? TFileDownLoadHelper::DefaultDatabasePath() : options.givenDb;
    return true;
}

// A task ID as typed: decimal digits only.
bool ParseTaskId(const std::string& text, int64_t& id) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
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
    std::string line = "attempt " + std::to_string(event.FailedAttempts) +
                       " failed: " + event.LastFailure.Text;
    if (event.RetryInMs > 0) line += "; retrying in " + Seconds(event.RetryInMs);
    return line;
}

// The progress display on stderr: a line redrawn in place (at most 10 times a
// second) on a terminal, else a plain line at every tenth of the way.
class ProgressView {
public:
    ProgressView() : terminal_(::isatty(STDERR_FILENO) == 1) {}

    void Show(const TFileDownLoadEvent& event, bool final) {
        if (terminal_) {
            auto now = std::chrono::steady_clock::now();
            if (!final && (event.Downloaded == shownBytes_ ||
                           now - lastDraw_ < std::chrono::milliseconds(100))) {
                return;
            }
            lastDraw_ = now;
            shownBytes_ = event.Downloaded;
            std::fprintf(stderr, "\r%s   ", Text(event).c_str());
            open_ = true;
        } else if (event.FileSize > 0) {
            int tenths = static_cast<int>(std::min<uint64_t>(event.Downloaded * 10 / event.FileSize, 10));
            if (tenths <= shownTenths_) return;
            shownTenths_ = tenths;
            std::fprintf(stderr, "%s\n", Text(event).c_str());
        }
    }
    void Line(const std::string& text) {
        EndLine();
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void EndLine() {
        if (open_) std::fprintf(stderr, "\n");
        open_ = false;
    }

private:
    static std::string Text(const TFileDownLoadEvent& event) {
        const int width = 30;
        int filled = event.FileSize > 0 ? std::min(width, event.Percent * width / 100) : 0;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(width, '.');
        char text[200];
        std::snprintf(text, sizeof text, "[%s] %6s%%  %s / %s  %s", bar.c_str(),
                      event.PercentText.empty() ? "0.0" : event.PercentText.c_str(),
                      FormatSize(static_cast<int64_t>(event.Downloaded)).c_str(),
                      event.FileSize > 0 ? FormatSize(static_cast<int64_t>(event.FileSize)).c_str() : "?",
                      FormatSpeed(event.Speed).c_str());
        return text;
    }

    bool terminal_;
    bool open_ = false;
    int shownTenths_ = 0;
    uint64_t shownBytes_ = UINT64_MAX;
    std::chrono::steady_clock::time_point lastDraw_{};
};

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
    stopSignal = 0;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    try {
        manager.StartTask(id);
    } catch (const TTaskBusyError& error) {
        return Fail(error.what());
    } catch (const TSqliteError& error) {
        return Fail(error.what());
    } catch (const std::exception& error) {
        return Fail(std::string("cannot start the download: ") + error.what());
    }
    ProgressView view;
    for (;;) {
        std::optional<TFileDownLoadEvent> shown;
        std::deque<std::string> pending;
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(100));
            shown = latest;
            pending.swap(lines);
        }
        for (const std::string& line : pending) view.Line(line);
        if (shown && shown->Done) {
            view.Show(*shown, true);
            view.EndLine();
            std::printf("%s%s\n", options.dir.c_str(), shown->LocalFile.c_str());
            return 0;
        }
        if (shown && shown->Failed) {
            view.EndLine();
            Fail("task " + std::to_string(id) + " stopped: " + shown->LastFailure.Text);
            std::fprintf(stderr, "resume with: %s\n", ResumeCommand(options, id).c_str());
            return 1;
        }
        if (int signal = stopSignal.load(); signal != 0) {
            manager.StopTask(id);
            view.EndLine();
            std::fprintf(stderr, "stopped; resume with: %s\n", ResumeCommand(options, id).c_str());
            return 128 + signal;
        }
        if (shown && shown->Downloaded > 0) view.Show(*shown, false);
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

int RunDownload(const Args& args) {
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) return Usage(error);
    if (options.rest.size() != 1) return Usage("usage: download URL [--title T] [--category N] [--id N]");
    options.url = options.rest[0];
    if (!SplitHttpUrl(options.url).valid) return Usage("not an http or https address: " + options.url);
    auto store = OpenStore(options);
    if (!store) return 1;
    std::string title = options.title.empty() ? UrlLocalFileName(options.url) : options.title;
    const bool automatic = options.pageId < 0;
    try {
        // Another process may take the free ID we picked; then pick again.
        for (int tries = 0; tries < 10; ++tries) {
            int64_t pageId = automatic ? AutomaticPageId(*store, options.category, options.url)
                                       : options.pageId;
            int64_t id = CatalogTaskId(options.category, pageId);
            std::optional<TFileDownLoadData> task = store->ReadTask(id);
            if (!task) {
                std::string localFile = TaskLocalFileName(options.category, pageId, options.url);
                if (!store->AddTask(title, "", static_cast<uint8_t>(options.category),
                                    localFile + ".td", options.url, id)) {
                    return Fail(store->LastError());
                }
                task = store->ReadTask(id);
                if (!task) return Fail("task " + std::to_string(id) + " was not stored in " + options.db);
            }
            if (task->URL != options.url) {
                if (automatic) continue;
                return Fail("task " + std::to_string(id) + " is already queued for " + task->URL +
                            "; choose another --id");
            }
            if (ReportFinished(options, *task)) return 0;
            std::fprintf(stderr, "task %lld: %s\n", static_cast<long long>(id), task->LocalFile.c_str());
            return RunTask(*store, options, id);
        }
    } catch (const std::exception& failure) {
        return Fail(failure.what());
    }
    return Fail("no free task ID for " + options.url);
}

int RunResume(const Args& args) {
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) return Usage(error);
    if (options.rest.size() != 1) return Usage("usage: resume ID");
    int64_t id = 0;
    if (!ParseTaskId(options.rest[0], id)) return Usage("not a task ID: " + options.rest[0]);
    auto store = OpenStore(options);
    if (!store) return 1;
    std::optional<TFileDownLoadData> task;
    try {
        task = store->ReadTask(id);
    } catch (const std::exception& failure) {
        return Fail(failure.what());
    }
    if (!task) return Fail("no task " + options.rest[0]);
    if (ReportFinished(options, *task)) return 0;
    return RunTask(*store, options, id);
}

int RunTasks(const Args& args) {
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) return Usage(error);
    if (!options.rest.empty()) return Usage("usage: tasks");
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
