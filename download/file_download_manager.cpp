/*
 * Keeps one entry per started loader, pairing it with a shared alive flag, and hands each loader's
 * change to the executor as a snapshot for OnEvent. StartTask replaces finished loaders of the
 * task, reads the task from the store, gives its file a ".td" ending and starts a new loader.
 * StopTask and destruction remove entries. Removal clears the alive flag before cancelling, so
 * events already queued for that loader are dropped on delivery. Loaders is changed only under
 * lock_, which IsRunning also takes.
 */
#include "download/file_download_manager.h"

#include "download/local_file_name.h"
#include "foundation/UGlobal.h"

namespace slabkit {

// A null executor becomes InlineExecutor(), so OnEvent then runs on the worker thread that raised
// the change.
TFileDownLoadManager::TFileDownLoadManager(TFileDownLoadHelper& store, std::string workFolder,
                                           Executor executor, Sleeper& sleeper,
                                           TRetryMode retryMode)
    : store_(store),
      workFolder_(std::move(workFolder)),
      executor_(executor ? std::move(executor) : InlineExecutor()),
      sleeper_(sleeper),
      retryMode_(retryMode) {}

TFileDownLoadManager::~TFileDownLoadManager() {
    // Loaders is emptied under the lock and the loaders are cancelled after it is released, so
    // IsRunning on another thread does not wait on a worker's join.
    std::vector<Entry> loaders;
    {
        std::lock_guard lock(lock_);
        loaders.swap(Loaders);
    }
    for (Entry& entry : loaders) {
        // Clearing the flag before Cancel makes any event still queued in the executor skip
        // OnEvent.
        entry.alive->store(false);
        entry.loader->Cancel();
    }
}

void TFileDownLoadManager::Remove(size_t index) {
    Entry entry;
    {
        std::lock_guard lock(lock_);
        // The entry is moved out and erased under the lock; cancelling, which waits for the
        // worker, happens after the lock is released.
        entry = std::move(Loaders[index]);
        Loaders.erase(Loaders.begin() + static_cast<std::ptrdiff_t>(index));
    }
    entry.alive->store(false);
    entry.loader->Cancel();
}

void TFileDownLoadManager::StartTask(int64_t id) {
    // Counting down keeps the indexes still to visit valid when Remove erases one. A loader of the
    // task that has not finished makes the call do nothing; each finished one is removed and
    // cancelled.
    for (size_t i = Loaders.size(); i-- > 0;) {
        if (Loaders[i].loader->ID() != id) continue;
        if (!Loaders[i].loader->Finished()) return;
        Remove(i);
    }
    // A store that cannot be read is reported as such, not as a task without a file.
    std::optional<TFileDownLoadData> task = store_.ReadTask(id);
    // A missing row is std::invalid_argument; a store that cannot be read has already left
    // ReadTask as TSqliteError.
    if (!task) throw std::invalid_argument("no task " + std::to_string(id));
    std::string url = task->URL;
    std::string localFile = task->LocalFile;

    // The flag is shared by the entry and the change handler, so it outlives the entry for events
    // still queued.
    auto alive = std::make_shared<std::atomic<bool>>(true);
    auto loader = std::make_unique<TFileDownLoader>(
        id, static_cast<uint64_t>(task->StartRange), static_cast<uint64_t>(task->FileSize),
        workFolder_, store_, sleeper_,
        [this, alive](TFileDownLoader& changed) { Relay(changed.Snapshot(), alive); }, retryMode_);
    // The loader writes under the ".td" name; FinalNaming strips it again, and IsRunningElsewhere
    // builds the same name to test its lock.
    if (GetFileExt(localFile) != ".td") localFile += ".td";
    // The raw pointer stays usable after the unique_ptr moves into Loaders.
    TFileDownLoader* started = loader.get();
    {
        std::lock_guard lock(lock_);
        Loaders.push_back({std::move(loader), alive});
    }
    // The entry is already in Loaders when the loader starts, so a failure here is undone by
    // finding it by pointer.
    try {
        started->StartLoader(url, localFile);
    } catch (...) {
        // A loader without a worker would block every later start of the task.
        for (size_t i = Loaders.size(); i-- > 0;) {
            if (Loaders[i].loader.get() == started) {
                Remove(i);
                break;
            }
        }
        // The caller gets the loader's exception, for example TTaskBusyError or std::system_error.
        throw;
    }
}

// Only the first match from the end is removed; its queued events are dropped through its flag.
void TFileDownLoadManager::StopTask(int64_t id) {
    for (size_t i = Loaders.size(); i-- > 0;) {
        if (Loaders[i].loader->ID() == id) {
            Remove(i);
            return;
        }
    }
}

bool TFileDownLoadManager::IsRunning(int64_t id) const {
    std::lock_guard lock(lock_);
    for (const Entry& entry : Loaders) {
        if (entry.loader->ID() == id && !entry.loader->Finished()) return true;
    }
    return false;
}

bool TFileDownLoadManager::IsRunningElsewhere(int64_t id) const {
    // A task running in this manager is never reported as running elsewhere.
    if (IsRunning(id)) return false;
    std::optional<TFileDownLoadData> task;
    try {
        task = store_.ReadTask(id);
    } catch (const std::exception&) {
        return false;
    }
    if (!task) return false;
    std::string localFile = SafeLocalFileName(task->LocalFile);
    // An empty result marks a name that would leave the work folder; no file is tested then.
    if (localFile.empty()) return false;
    if (GetFileExt(localFile) != ".td") localFile += ".td";
    // workFolder_ ends in "/", so the name is appended directly.
    return TFileStream::IsLockedByOther(workFolder_ + localFile);
}

void TFileDownLoadManager::Relay(const TFileDownLoadEvent& event,
                                 const std::shared_ptr<std::atomic<bool>>& alive) {
    // The event is copied into the task, so it stays valid however late the executor runs it;
    // alive and OnEvent are checked only at delivery.
    executor_([this, event, alive] {
        if (alive->load() && OnEvent) OnEvent(event);
    });
}

}  // namespace slabkit
