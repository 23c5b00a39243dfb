#include "download/file_download_manager.h"

#include "foundation/UGlobal.h"

namespace slabkit {

TFileDownLoadManager::TFileDownLoadManager(TFileDownLoadHelper& store, std::string workFolder,
                                           Executor executor, Sleeper& sleeper)
    : store_(store),
      workFolder_(std::move(workFolder)),
      executor_(executor ? std::move(executor) : InlineExecutor()),
      sleeper_(sleeper) {}

TFileDownLoadManager::~TFileDownLoadManager() {
    std::vector<Entry> loaders;
    {
        std::lock_guard lock(lock_);
        loaders.swap(Loaders);
    }
    for (Entry& entry : loaders) {
        entry.alive->store(false);
        entry.loader->Cancel();
    }
}

void TFileDownLoadManager::Remove(size_t index) {
    Entry entry;
    {
        std::lock_guard lock(lock_);
        entry = std::move(Loaders[index]);
        Loaders.erase(Loaders.begin() + static_cast<std::ptrdiff_t>(index));
    }
    entry.alive->store(false);
    entry.loader->Cancel();
}

void TFileDownLoadManager::StartTask(int64_t id) {
    for (size_t i = Loaders.size(); i-- > 0;) {
        if (Loaders[i].loader->ID() != id) continue;
        if (!Loaders[i].loader->Done()) return;
        Remove(i);
    }
    std::string url, localFile;
    int32_t category = 0;
    int64_t fileSize = 0, startRange = 0;
    store_.GetTask(id, url, localFile, category, fileSize, startRange);

    auto alive = std::make_shared<std::atomic<bool>>(true);
    auto loader = std::make_unique<TFileDownLoader>(
        id, static_cast<uint64_t>(startRange), static_cast<uint64_t>(fileSize), workFolder_,
        store_, sleeper_, [this, alive](TFileDownLoader& changed) {
            Relay(changed.Snapshot(), alive);
        });
    if (GetFileExt(localFile) != ".td") localFile += ".td";
    TFileDownLoader* started = loader.get();
    {
        std::lock_guard lock(lock_);
        Loaders.push_back({std::move(loader), alive});
    }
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
        throw;
    }
}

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
        if (entry.loader->ID() == id && !entry.loader->Done()) return true;
    }
    return false;
}

void TFileDownLoadManager::Relay(const TFileDownLoadEvent& event,
                                 const std::shared_ptr<std::atomic<bool>>& alive) {
    executor_([this, event, alive] {
        if (alive->load() && OnEvent) OnEvent(event);
    });
}

}  // namespace slabkit
