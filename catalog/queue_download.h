// Queueing a download that a catalog page (AddROM) or a handed-over link asks for.
//
// The decisions live here; what they act on (the task store, the download list of the
// manager page, the download manager, the counter report, the question to the user,
// the page switch) comes in as a TQueueTarget the main window binds.
//
//   task ID     page ID + category x 1000000
//   local name  "ROM/" for category 1, else "APK/", then "<category>-<pageID>_<file>",
//               <file> the URL's last part; ".td" while unfinished
//
// 1. Only http and https addresses are queued: anything else is refused before a
//    task is stored (TQueueRefused).
// 2. When the finished file is in the work folder already, the user is asked whether
//    to download it again; anything but Yes ends here.
// 3. A task the download list holds already is only restarted (status 1, started);
//    its stored fields stay and the counter hears nothing.
// 4. Otherwise the task is stored, listed (status 1), started and counted.
// 5. The manager page is shown.
// Errors of the target (a store that cannot be written, a ".td" file that cannot be
// created) propagate and end the queueing where they happen.
//
// Thread rules: user-interface thread (the target's functions run there).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "download/file_download_helper.h"

namespace slabkit {

struct TQueueRequest {
    std::string title;
    std::string description;
    int64_t pageId = 0;
    std::string url;
    int8_t category = 0;
};

struct TQueueTarget {
    std::string workFolder;  // ends in "/"
    std::function<bool(const std::string& path)> fileExists;
    // The redownload question; true for Yes.
    std::function<bool()> askRedownload;
    // The manager page's download list.
    std::function<bool(int64_t taskId)> isListed;
    std::function<void(int64_t taskId)> markListedRunning;     // status 1 in the list
    std::function<void(const TFileDownLoadData& task)> store;  // AddTask; throws on failure
    std::function<void(const TFileDownLoadData& task)> list;   // a new list record
    std::function<void(int64_t taskId)> startTask;
    std::function<void(int64_t pageId, int category)> sendCounter;
    std::function<void()> showManager;
};

enum class TQueueOutcome { Declined, Restarted, Added };

// An address that is not http or https.
class TQueueRefused : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

TQueueOutcome QueueDownload(const TQueueRequest& request, const TQueueTarget& target);

}  // namespace slabkit
