/*
 * Carries web-channel calls from a catalog page to a TTovixExternal: each call first asks
 * callerAllowed_, then converts the page's arguments with FromVariant and forwards them to an
 * external object made just for that call, tracing any error text it returns.
 */
#include "catalog/gui/catalog_bridge.h"

#include "controls/gui/ui_thread.h"
#include "foundation/trace.h"

namespace slabkit {

TCatalogBridge::TCatalogBridge(std::function<TTovixExternal()> external,
                               std::function<bool()> callerAllowed, QObject* parent)
    : QObject(parent), external_(std::move(external)), callerAllowed_(std::move(callerAllowed)) {}

TBridgeValue TCatalogBridge::FromVariant(const QVariant& value) {
    // An invalid or null value becomes Null before the type switch is reached.
    if (!value.isValid() || value.isNull()) return TBridgeValue::Null();
    switch (value.metaType().id()) {
        case QMetaType::QString:
            return TBridgeValue::String(value.toString().toStdString());
        case QMetaType::Bool:
            return TBridgeValue::Bool(value.toBool());
        // Every numeric kind becomes the same double-valued Number.
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return TBridgeValue::Number(value.toDouble());
        default:
            return TBridgeValue::Other();
    }
}

QString TCatalogBridge::call(const QString& member, const QVariantList& args) {
    AssertOnUiThread("TCatalogBridge::call");
    // Checked on every call rather than once, because the shown document can change between calls.
    if (!callerAllowed_()) {
        Trace("catalog bridge: refused " + member.toStdString() +
              " from a document outside the catalog origin");
        return QStringLiteral("refused: not a catalog page");
    }
    std::vector<TBridgeValue> values;
    values.reserve(size_t(args.size()));
    for (const QVariant& arg : args) values.push_back(FromVariant(arg));
    // external_ is called anew on every call; an empty error text means the member ran, and it
    // reaches the page as an empty string.
    const std::string error = external_().Invoke(member.toStdString(), values);
    if (!error.empty()) Trace("catalog bridge: " + member.toStdString() + ": " + error);
    return QString::fromStdString(error);
}

QVariantMap TCatalogBridge::values() const {
    // A document outside the catalog origin gets an empty map, not the device texts.
    if (!callerAllowed_()) return {};
    const TTovixExternal external = external_();
    return {{QStringLiteral("deviceName"), QString::fromStdString(external.DeviceName())},
            {QStringLiteral("softConfig"), QString::fromStdString(external.SoftConfig())}};
}

}  // namespace slabkit
