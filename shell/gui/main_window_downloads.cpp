// The downloads of TMainForm: the task store and the download manager it owns, and
// what queueing acts on. FTaskList stands for the manager page's download list.
#include <algorithm>
#include <filesystem>

#include "catalog/catalog_texts.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"
#include "shell/gui/main_window.h"
#include "shell/gui/message_box.h"

namespace slabkit {

void TMainForm::CreateDownloads() {
    try {
        FDownLoadHelper =
            std::make_unique<TFileDownLoadHelper>(TFileDownLoadHelper::DefaultDatabasePath());
    } catch (const std::exception& error) {
        Trace(std::string("downloads: no task store: ") + error.what());
        return;
    }
    // Downloads retry once a second in real time, whatever the device waits use.
    FDownLoadManager = std::make_unique<TFileDownLoadManager>(*FDownLoadHelper, GetWorkFolder(),
                                                              WindowExecutor(), DefaultSleeper());
    FDownLoadManager->OnEvent = [this](const TFileDownLoadEvent& event) {
        for (TFileDownLoadData& task : FTaskList) {
            if (task.ID != event.ID) continue;
            task.FileSize = int64_t(event.FileSize);
            task.LocalFile = event.LocalFile;
            if (event.Done) task.DownLoadStatus = 2;
            if (event.Failed) task.DownLoadStatus = 0;
        }
    };
    try {
        FDownLoadHelper->LoadTasks(FTaskList);
    } catch (const std::exception& error) {
        Trace(std::string("downloads: cannot list the tasks: ") + error.what());
    }
}

void TMainForm::FreeDownloads() {
    FDownLoadManager.reset();
    FDownLoadHelper.reset();
}

TQueueTarget TMainForm::QueueTarget() {
    TQueueTarget target;
    target.workFolder = GetWorkFolder();
    target.fileExists = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    };
    target.askRedownload = [this] {
        return ShowMessageBox({this, QString::fromUtf8(texts::kRedownloadQuestion),
                               QString::fromUtf8(texts::kSystemPromptCaption),
                               QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No}) == QMessageBox::Yes;
    };
    // The download list stands in for the manager page's: a listed task is only
    // restarted; a new one is stored and listed first.
    target.queue = [this](const TQueuedTask& item) {
        TQueueAttempt attempt;
        auto listed =
            std::find_if(FTaskList.begin(), FTaskList.end(),
                         [&](const TFileDownLoadData& task) { return task.ID == item.id; });
        if (listed == FTaskList.end()) {
            if (!FDownLoadHelper) {
                attempt.error = "the download task store cannot be opened";
                return attempt;
            }
            TFileDownLoadData task;
            task.ID = item.id;
            task.Title = item.title;
            task.CompatibleInfo = item.description;
            task.URL = item.url;
            task.Category = item.category;
            task.LocalFile = item.localFile + ".td";
            if (!FDownLoadHelper->AddTask(task.Title, task.CompatibleInfo, uint8_t(task.Category),
                                          task.LocalFile, task.URL, task.ID)) {
                attempt.error = FDownLoadHelper->LastError();
                return attempt;
            }
            attempt.added = true;
            FTaskList.push_back(task);
            listed = FTaskList.end() - 1;
        }
        listed->DownLoadStatus = 1;
        try {
            FDownLoadManager->StartTask(item.id);
        } catch (const std::exception& error) {
            listed->DownLoadStatus = 0;
            attempt.error = error.what();
        }
        ClickGroupButton(kNavManage);
        return attempt;
    };
    target.sendCounter = [this](int64_t pageId, int category) {
        services_.sendStatistics(DownloadCounterAddress(RemoteServices(), pageId, category));
    };
    return target;
}

}  // namespace slabkit
