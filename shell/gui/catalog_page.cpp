/*
 * Shows one catalog in a panel and switches it between loading, loaded and failed views. The
 * browser is created on the first Load and reused after. Its start, completion and failure signals
 * drive which of the loading picture, label, browser and retry link are visible. A failure
 * remembers its address so the retry link can navigate there again.
 */
#include "shell/gui/catalog_page.h"

#include "catalog/catalog_origin.h"
#include "catalog/catalog_texts.h"
#include "shell/core/window_texts.h"
#include "shell/gui/ui_font.h"

namespace slabkit {

TCatalogPage::TCatalogPage(QWidget* panel, QLabel* loadingPicture, QLabel* loadingLabel,
                           TCatalogBrowser::Kind kind, TCatalogBrowser::Services services,
                           QObject* parent)
    : QObject(parent),
      panel_(panel),
      picture_(loadingPicture),
      label_(loadingLabel),
      retry_(new TLinkLabel(QString::fromUtf8(texts::kReloadLink), panel)),
      kind_(kind),
      services_(std::move(services)) {
    SetFontLook(retry_, 14, QColor(0x04, 0x7E, 0xCB));
    retry_->hide();
    // Before any failure there is no valid address, so a click does nothing.
    connect(retry_, &TLinkLabel::Clicked, this, [this] {
        if (browser_ && failed_.isValid()) browser_->Navigate(failed_.toString());
    });
}

void TCatalogPage::Load(const std::string& address) {
    // Connections are made only once, together with the browser.
    if (!browser_) {
        browser_ = new TCatalogBrowser(kind_, services_, panel_);
        // Inset 2 px at each side of the panel.
        browser_->setGeometry(2, 0, panel_->width() - 4, panel_->height());
        browser_->hide();
        connect(browser_, &TCatalogBrowser::NavigationStarted, this, &TCatalogPage::Started);
        connect(browser_, &TCatalogBrowser::DocumentCompleted, this, &TCatalogPage::Completed);
        connect(browser_, &TCatalogBrowser::NavigationFailed, this,
                [this](const QUrl& url, const QString&) { Failed(url); });
    }
    browser_->Navigate(QString::fromStdString(address));
}

void TCatalogPage::Started(const QUrl& url) {
    // Navigations HidesWhileLoading rejects leave the current view as it is.
    if (!HidesWhileLoading(url.toString().toStdString(), kind_ == TCatalogBrowser::Kind::Promotion))
        return;
    browser_->hide();
    retry_->hide();
    label_->setText(QString::fromUtf8(texts::kLoading));
    picture_->show();
    label_->show();
}

void TCatalogPage::Completed() {
    picture_->hide();
    label_->hide();
    retry_->hide();
    browser_->show();
    browser_->raise();
}

void TCatalogPage::Failed(const QUrl& url) {
    failed_ = url;
    browser_->hide();
    picture_->hide();
    label_->setText(QString::fromUtf8(texts::kPageLoadFailed));
    label_->show();
    retry_->adjustSize();
    // Centred horizontally, 10 px below the failure text.
    retry_->move((panel_->width() - retry_->width()) / 2, label_->y() + label_->height() + 10);
    retry_->show();
    retry_->raise();
}

}  // namespace slabkit
