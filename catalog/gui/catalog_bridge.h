// TCatalogBridge: the program's end of a catalog page's window.external, published on
// the page's web channel as "slabkitCatalog" (the page's end is catalog_bridge.js).
//
// Each call asks the browser for a fresh TTovixExternal bound to the main window and
// forwards to it, but only while the browser shows a top-level document of the
// catalog origin; a call arriving from anywhere else is refused and traced.
//
// Thread rules: user-interface thread only (the web channel delivers calls there).
#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include "catalog/tovix_external.h"

namespace slabkit {

class TCatalogBridge : public QObject {
    Q_OBJECT
  public:
    TCatalogBridge(std::function<TTovixExternal()> external, std::function<bool()> callerAllowed,
                   QObject* parent = nullptr);

    // A page's call of AddROM or openUrl; an empty text when it ran, else why not.
    Q_INVOKABLE QString call(const QString& member, const QVariantList& args);
    // The current DeviceName and SoftConfig texts.
    Q_INVOKABLE QVariantMap values() const;

    // Converts a value the web channel delivered.
    static TBridgeValue FromVariant(const QVariant& value);

  signals:
    // New texts for the page; `tellPage`: the page's updateDeviceName(false) runs after.
    void valuesChanged(const QString& deviceName, const QString& softConfig, bool tellPage);

  private:
    std::function<TTovixExternal()> external_;
    std::function<bool()> callerAllowed_;
};

}  // namespace slabkit
