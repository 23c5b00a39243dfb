// TCatalogBrowser: one of the main window's embedded browsers (the firmware, software
// and game catalogs, and the promotion page) on Qt WebEngine.
//
// - No context menu. A link or script that opens a new window hands its address to
//   the user's browser (openUrl) instead; no second browser window is ever made.
// - Catalogs carry the page bridge: window.external (catalog_bridge.js) in top-level
//   documents of the catalog origin only, its DeviceName and SoftConfig placed in each
//   new document before the page's scripts run, its calls going to a fresh
//   TTovixExternal from the window. The promotion page gets no bridge.
// - Navigation of the top-level document is reported as it starts and as it ends
//   (completed, stopped, or failed with a reason); the page around the browser shows
//   its loading picture or a retry link from these.
// - Downloads a page starts by itself (a plain link to a file) are not taken: the
//   catalogs queue downloads through AddROM.
//
// Thread rules: user-interface thread only.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <functional>
#include <string>

#include "catalog/tovix_external.h"

class QWebChannel;
class QWebEngineProfile;

namespace slabkit {

class TCatalogBridge;

class TCatalogBrowser : public QWebEngineView {
    Q_OBJECT
  public:
    enum class Kind { Catalog, Promotion };

    struct Services {
        std::string toolHost;  // the catalog origin is "http://" + toolHost
        // A fresh external object bound to the window (catalogs only).
        std::function<TTovixExternal()> external;
        // Opens an address in the user's browser.
        std::function<void(const std::string& address)> openUrl;
    };

    TCatalogBrowser(Kind kind, Services services, QWidget* parent = nullptr);
    ~TCatalogBrowser() override;

    Kind kind() const { return kind_; }
    // Loads `address` into the browser.
    void Navigate(const QString& address);
    // DeviceName or SoftConfig changed: new documents get the new texts and an open
    // catalog document is told; with `callUpdateDeviceName` its script function
    // updateDeviceName(false) runs after (errors ignored).
    void RefreshValues(bool callUpdateDeviceName = false);
    // The document shown is of the catalog origin (what a bridge call is checked by).
    bool ShowsCatalogOrigin() const;

    // The one off-the-record profile all catalog browsers share.
    static QWebEngineProfile* Profile();

  signals:
    // The top-level document starts loading `url`.
    void NavigationStarted(const QUrl& url);
    // It completed, or its navigation ended without a document (a download, a
    // navigation replaced by another): the browser shows what it has.
    void DocumentCompleted(const QUrl& url);
    // It could not be loaded (no server, a name that does not resolve, an HTTP error).
    void NavigationFailed(const QUrl& url, const QString& reason);

  private:
    void InstallBridgeScript();
    void ScheduleHourlyRefresh();

    const Kind kind_;
    Services services_;
    QPointer<QWebChannel> channel_;
    QPointer<TCatalogBridge> bridge_;
    QTimer hourly_;
};

}  // namespace slabkit
