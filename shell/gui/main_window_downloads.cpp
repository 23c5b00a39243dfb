// TMainForm: the task store, the download manager and the download page they feed;
// queueing downloads and installing finished ones.
#include "controls/gui/skin_painter.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"
#include "shell/core/download_texts.h"
#include "shell/core/window_texts.h"
#include "shell/gui/download_page.h"
#include "shell/gui/main_window.h"
#include "shell/gui/message_box.h"

namespace slabkit {

void TMainForm::CreateDownloads() {
    const std::string database = services_.downloadDatabase.empty()
                                     ? TFileDownLoadHelper::DefaultDatabasePath()
                                     : services_.downloadDatabase;
    try {
        FDownLoadHelper = std::make_unique<TFileDownLoadHelper>(database);
    } catch (const std::exception& error) {
        // The window still opens; the page lists nothing and queueing says why.
        FDownLoadStoreError = error.what();
        Trace("download store: " + FDownLoadStoreError);
        ShowMessageBox({nullptr,
                        QString::fromUtf8(texts::kStoreUnavailable) +
                            QString::fromStdString(FDownLoadStoreError),
                        QString::fromUtf8(texts::kErrorCaption), QMessageBox::Information,
                        QMessageBox::Ok});
    }
    if (FDownLoadHelper) {
        Sleeper& sleeper =
            services_.downloadSleeper ? *services_.downloadSleeper : DefaultSleeper();
        FDownLoadManager = std::make_unique<TFileDownLoadManager>(*FDownLoadHelper, GetWorkFolder(),
                                                                  WindowExecutor(), sleeper);
        FDownLoadManager->OnEvent = [this](const TFileDownLoadEvent& event) {
            ManagePage->HandleEvent(event);
        };
    }
    ManagePage->SetHost({[this] { return FlashPage->FFlashState == 2; },
                         [this](const std::string& path) { FlashDownloadedRom(path); },
                         [this](const std::string& path) { InstallApkFile(path); }});
    ManagePage->Attach(FDownLoadHelper.get(), FDownLoadManager.get(), GetWorkFolder(),
                       FDownLoadStoreError);
    ManagePage->Build();
}

void TMainForm::DestroyDownloads() {
    // The manager stops (and waits for) every download before the store closes.
    try {
        FDownLoadManager.reset();
    } catch (const std::exception& error) {
        Trace(std::string("stopping the downloads: ") + error.what());
    }
    try {
        FDownLoadHelper.reset();
    } catch (const std::exception& error) {
        Trace(std::string("closing the task store: ") + error.what());
    }
    if (ManagePage) ManagePage->Attach(nullptr, nullptr, GetWorkFolder(), FDownLoadStoreError);
}

TQueueResult TMainForm::QueueDownloadTask(const TQueuedDownload& item) {
    TQueueResult result = ManagePage->Queue(item);
    ClickGroupButton(kNavManage);
    ManagePage->ShowDownloading();
    if (!result.Error.empty())
        Trace("queueing task " + std::to_string(item.ID) + ": " + result.Error);
    return result;
}

void TMainForm::InstallDownLoadFile(int category, const std::string& localFile) {
    ManagePage->InstallDownLoadFile(category, localFile);
}

void TMainForm::FlashDownloadedRom(const std::string& path) {
    ClickGroupButton(kNavRomFlash);
    // As if the user had chosen the file and pressed start (refused while a flash runs;
    // the download page asks first).
    if (FlashPage->FlashPackage(path)) emit FlashStartRequested(QString::fromStdString(path));
}

}  // namespace slabkit
