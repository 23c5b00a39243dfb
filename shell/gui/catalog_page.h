// One catalog page (firmware, software, games) or the promotion page of the main
// window: the page's loading picture and label, a "重新加载" link, and the embedded
// browser, made on the page's first load.
//
// While the browser loads a top-level document it is hidden behind the loading
// picture and "正在加载中，请稍候……" (catalogs: unless the address mentions
// "javascript"); when the document completes the browser comes to the front. A
// document that cannot be loaded leaves a short message and the link, which loads
// the same address again.
//
// Thread rules: user-interface thread only. Ownership: Qt parent/child (the browser
// is a child of the page's panel).
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <string>

#include "catalog/gui/catalog_browser.h"
#include "shell/gui/link_label.h"

namespace slabkit {

class TCatalogPage : public QObject {
    Q_OBJECT
  public:
    TCatalogPage(QWidget* panel, QLabel* loadingPicture, QLabel* loadingLabel,
                 TCatalogBrowser::Kind kind, TCatalogBrowser::Services services,
                 QObject* parent = nullptr);

    // Loads `address`, making the browser first when there is none yet.
    void Load(const std::string& address);
    // The browser, or nullptr before the first load.
    TCatalogBrowser* Browser() const { return browser_; }
    TLinkLabel* RetryLink() const { return retry_; }

  private:
    void Started(const QUrl& url);
    void Completed();
    void Failed(const QUrl& url);

    QWidget* panel_;
    QLabel* picture_;
    QLabel* label_;
    TLinkLabel* retry_;
    const TCatalogBrowser::Kind kind_;
    TCatalogBrowser::Services services_;
    QPointer<TCatalogBrowser> browser_;
    QUrl failed_;
};

}  // namespace slabkit
