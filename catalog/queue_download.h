// Queueing a download that a catalog page (AddROM) or a handed-over link asks for.
//
// The decisions live here; the download list of the manager page, with its task
// store and download manager, the counter report and the question to the user come
// in as a TQueueTarget the main window binds.
//
//   task ID     page ID + category x 1000000
//   local name  "ROM/" for category 1, else "APK/", then "<category>-<pageID>_<file>",
//               <file> the URL's last part; ".td" is added while unfinished
//
// 1. Only http and https addresses are queued: anything else is refused before a
//    task is stored (TQueueRefused).
// 2. When the finished file is in the work folder already, the user is asked whether
//    to download it again; anything but Yes ends here.
// 3. The target queues the task: a task its list holds already is only restarted
//    (its stored fields stay); otherwise the task is stored and listed; either way it
//    is started and the manager page shows it.
// 4. A newly stored task that runs is reported to the download counter.
// A task that could not be stored or started ends the queueing with TQueueFailed
// (the reason as the target gave it); a stored one stays listed and uncounted.
//
// Thread rules: user-interface thread (the target's functions run there).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace slabkit {

struct TQueueRequest {
    std::string title;
    std::string description;
    int64_t pageId = 0;
    std::string url;
    int8_t category = 0;
};

// What the manager page is asked to download.
struct TQueuedTask {
    int64_t id = 0;
    std::string title;
    std::string description;  // stored as CompatibleInfo
    int category = 0;
    std::string localFile;  // relative to the work folder, without ".td"
    std::string url;
};

// How the target took a task.
struct TQueueAttempt {
    bool added = false;  // newly stored
    std::string error;   // why it is not stored or does not run; empty when it runs
};

struct TQueueTarget {
    std::string workFolder;  // ends in "/"
    std::function<bool(const std::string& path)> fileExists;
    // The redownload question; true for Yes.
    std::function<bool()> askRedownload;
    // Stores, lists and starts the task (or restarts the listed one) and shows it.
    std::function<TQueueAttempt(const TQueuedTask& task)> queue;
    std::function<void(int64_t pageId, int category)> sendCounter;
};

enum class TQueueOutcome { Declined, Restarted, Added };

// An address that is not http or https.
class TQueueRefused : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// A task that could not be stored or started; what() is the target's reason.
class TQueueFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

TQueueOutcome QueueDownload(const TQueueRequest& request, const TQueueTarget& target);

}  // namespace slabkit
