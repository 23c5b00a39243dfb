// The catalog pages of TMainForm: their browsers, the page bridge's handlers,
// queueing downloads and handed-over links.
#include <ctime>
#include <filesystem>

#include "catalog/catalog_texts.h"
#include "catalog/link_handoff.h"
#include "catalog/soft_config.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"
#include "shell/core/window_texts.h"
#include "shell/gui/main_window.h"
#include "shell/gui/message_box.h"
#include "shell/gui/ui_text.h"
#include "shell/gui/window_services.h"

namespace slabkit {

// Uses the servers given in the services when they are set (tests point the window elsewhere this
// way), otherwise the window's default servers.
const FRemoteServices& TMainForm::RemoteServices() const {
    return services_.remoteServices ? *services_.remoteServices : WindowRemoteServices();
}

// The three catalog pages share one set of browser services that also carries an external-object
// factory; the promotion page (Shop) gets the plain set without it. LoadingPictures must already
// hold at least four pictures, indexes 0 to 3.
void TMainForm::BuildCatalogPages() {
    TCatalogBrowser::Services browser;
    browser.toolHost = RemoteServices().toolHost;
    browser.openUrl = services_.openUrl;
    TCatalogBrowser::Services catalog = browser;
    // A browser may ask for an external object after the window is gone; the guarded pointer then
    // yields an empty TTovixExternal instead of reaching a freed window.
    QPointer<TMainForm> window(this);
    catalog.external = [window] { return window ? window->NewExternal() : TTovixExternal{}; };
    using Kind = TCatalogBrowser::Kind;
    Catalog_ROM = new TCatalogPage(Panel_Download_ROM, LoadingPictures[0], lbl_Loading_ROM,
                                   Kind::Catalog, catalog, this);
    Catalog_Soft = new TCatalogPage(Panel_Download_Soft, LoadingPictures[1], lbl_Loading_Soft,
                                    Kind::Catalog, catalog, this);
    Catalog_Game = new TCatalogPage(Panel_Download_Game, LoadingPictures[2], lbl_Loading_Game,
                                    Kind::Catalog, catalog, this);
    Catalog_Shop =
        new TCatalogPage(Panel_Shop, LoadingPictures[3], Label8, Kind::Promotion, browser, this);
}

// Only the four browser pages have a page object; any other tag (device, flash, download, tools)
// gives nullptr, so callers must check.
TCatalogPage* TMainForm::CatalogPageForNavTag(int tag) const {
    switch (tag) {
        case kNavDownloadRom:
            return Catalog_ROM;
        case kNavDownloadSoft:
            return Catalog_Soft;
        case kNavDownloadGame:
            return Catalog_Game;
        case kNavShop:
            return Catalog_Shop;
        default:
            return nullptr;
    }
}

// The handlers read the window's state when they are called, not when the object is built:
// OnGetDeviceName returns whatever FDeviceModel holds at that moment, and OnGetSoftConfig stamps
// the program version with the local time of the call.
TTovixExternal TMainForm::NewExternal() {
    TTovixExternal external;
    external.OnAddROM = [this](const std::string& title, const std::string& description, int64_t id,
                               const std::string& url, int8_t category) {
        QueueDownload(title, description, id, url, category);
    };
    external.OnOpenUrl = [this](const std::string& url) { services_.openUrl(url); };
    external.OnGetDeviceName = [this](std::string& text) { text = FDeviceModel; };
    external.OnGetSoftConfig = [](std::string& text) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        text = SoftConfigText(GetProgramVersion(), local);
    };
    return external;
}

// Pages whose browser is not created yet (before their first showing) are skipped; only the ROM
// page's browser gets true.
void TMainForm::NotifyDeviceName() {
    for (TCatalogPage* catalog : {Catalog_ROM, Catalog_Soft, Catalog_Game})
        if (TCatalogBrowser* browser = catalog->Browser())
            browser->RefreshValues(catalog == Catalog_ROM);
}

// Packs the arguments into one item; the question before downloading again, the storing and the
// counter notice are left to the shared QueueDownload through the target.
void TMainForm::QueueDownload(const std::string& title, const std::string& description, int64_t id,
                              const std::string& url, int8_t category) {
    slabkit::QueueDownload({title, description, id, url, category}, QueueTarget());
}

TQueueTarget TMainForm::QueueTarget() {
    TQueueTarget target;
    target.workFolder = GetWorkFolder();
    // The error_code overload makes a missing path or a failed lookup count as "no file" instead
    // of throwing.
    target.fileExists = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    };
    // No is the default button, so pressing Enter keeps the file already downloaded.
    target.askRedownload = [this] {
        return ShowMessageBox({this, U(texts::kRedownloadQuestion), U(texts::kSystemPromptCaption),
                               QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No}) == QMessageBox::Yes;
    };
    // The download page stores, lists and starts the task (or restarts the one it
    // lists) and shows it among the downloading tasks.
    target.queue = [this](const TQueuedTask& task) {
        TQueuedDownload item;
        item.ID = task.id;
        item.Title = task.title;
        item.Description = task.description;
        item.Category = task.category;
        item.LocalFile = task.localFile;
        item.URL = task.url;
        // Only Added and Error go back to the queueing code; a task listed with an error stays
        // paused on the download page.
        const TQueueResult result = QueueDownloadTask(item);
        return TQueueAttempt{result.Added, result.Error};
    };
    target.sendCounter = [this](int64_t pageId, int category) {
        // The address is built from the servers in use when the notice is sent.
        services_.sendStatistics(DownloadCounterAddress(RemoteServices(), pageId, category));
    };
    return target;
}

// An empty text is dropped without a trace, and a non-empty one that fails to decode is only
// traced; exceptions thrown while decoding or queueing reach the user as an error box.
void TMainForm::HandOffLink(const std::string& text) {
    try {
        const auto link = DecodeHandOffLink(text, RemoteServices());
        if (!link) {
            if (!text.empty()) Trace("link ignored: " + text);
            return;
        }
        // Handed-over links carry no description, so an empty one is stored.
        QueueDownload(link->title, "", link->pageId, link->url, link->category);
    } catch (const std::exception& error) {
        ShowGeneralError(error.what());
    }
}

void TMainForm::ListenForHandOffs(TSingleInstance& instance) {
    // The window is the connection's context, so Qt cuts the link when the window is destroyed.
    connect(&instance, &TSingleInstance::ArgumentReceived, this,
            [this](const std::string& text) { HandOffLink(text); });
}

void TMainForm::ShowGeneralError(const std::string& text) {
    // Traced before the modal box opens, so the text is logged even while the box waits.
    Trace("error: " + text);
    ShowMessageBox({this, U(text), U(texts::kAppTitle), QMessageBox::Critical, QMessageBox::Ok});
}

}  // namespace slabkit
