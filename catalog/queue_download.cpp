/*
 * Builds a download task from a request and hands it to the target. It refuses non-http(s)
 * addresses, derives the task ID and local name, and asks before fetching a finished file again.
 * It then queues the task, sending the counter report only for a task the target newly stored.
 */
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
    TQueuedTask task;
    task.category = request.category;
    task.id = CatalogTaskId(task.category, request.pageId);
    task.localFile = TaskLocalFileName(task.category, request.pageId, request.url);
    task.title = request.title;
    task.description = request.description;
    task.url = request.url;

    // The test looks for the name without ".td", so only a finished file prompts the question.
    if (target.fileExists(target.workFolder + task.localFile) && !target.askRedownload())
        return TQueueOutcome::Declined;

    const TQueueAttempt attempt = target.queue(task);
    if (!attempt.error.empty()) throw TQueueFailed(attempt.error);
    // A restarted task is not counted again.
    if (!attempt.added) return TQueueOutcome::Restarted;
    target.sendCounter(request.pageId, task.category);
    return TQueueOutcome::Added;
}

}  // namespace slabkit
