#include "catalog/queue_download.h"

#include "catalog/catalog_origin.h"
#include "download/local_file_name.h"
#include "foundation/trace.h"

namespace slabkit {

TQueueOutcome QueueDownload(const TQueueRequest& request, const TQueueTarget& target) {
    if (!IsDownloadAddress(request.url)) {
        Trace("queue: refused the address of page ID " + std::to_string(request.pageId) + ": " +
              request.url);
        throw TQueueRefused("only http and https addresses can be downloaded: " + request.url);
    }
    const int category = request.category;
    std::string localFile = TaskLocalFileName(category, request.pageId, request.url);
    const int64_t taskId = CatalogTaskId(category, request.pageId);

    if (target.fileExists(target.workFolder + localFile) && !target.askRedownload())
        return TQueueOutcome::Declined;

    TQueueOutcome outcome;
    if (target.isListed(taskId)) {
        target.markListedRunning(taskId);
        target.startTask(taskId);
        outcome = TQueueOutcome::Restarted;
    } else {
        localFile += ".td";
        TFileDownLoadData task;
        task.ID = taskId;
        task.Title = request.title;
        task.CompatibleInfo = request.description;
        task.URL = request.url;
        task.Category = category;
        task.LocalFile = localFile;
        task.StartRange = 0;
        task.DownLoadStatus = 1;
        target.store(task);
        target.list(task);
        target.startTask(taskId);
        target.sendCounter(request.pageId, category);
        outcome = TQueueOutcome::Added;
    }
    target.showManager();
    return outcome;
}

}  // namespace slabkit
