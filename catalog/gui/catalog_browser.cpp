/*
 * Builds a web view on one shared profile; for catalogs it adds a web channel exposing
 * TCatalogBridge and a script injected at each document creation that carries the origin and
 * current device texts. Load status changes become the NavigationStarted, DocumentCompleted and
 * NavigationFailed signals. The script is reinstalled before each Navigate, at each load start, on
 * RefreshValues and hourly, so a new document sees the values of the moment it was created.
 */
#include "catalog/gui/catalog_browser.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "catalog/catalog_origin.h"
#include "catalog/gui/catalog_bridge.h"
#include "foundation/trace.h"

// The resource initialiser lives in this static library; it must be named from
// outside any namespace so the linker keeps it.
static void InitCatalogResources() { Q_INIT_RESOURCE(catalog); }

namespace slabkit {

namespace {

// The name the bridge script is stored under in the page's script collection, used to find and
// remove the previous copy.
constexpr char kBridgeScriptName[] = "slabkit-catalog-bridge";

// Gives an empty string when the resource cannot be opened, so the built script then lacks that
// part.
QString ReadResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// qwebchannel.js and the bridge in one function scope, so neither leaves a name in the
// page, called with the values as a JSON object.
QString BridgeScriptSource(const QString& origin, const TTovixExternal& external) {
    // Function-local statics: resources are registered once before the first read, and both files
    // are read once per process; only the values object is built per call.
    static const bool initialised = (InitCatalogResources(), true);
    (void)initialised;
    static const QString channel = ReadResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    static const QString bridge = ReadResource(QStringLiteral(":/catalog/catalog_bridge.js"));
    const QJsonObject values{{"origin", origin},
                             {"deviceName", QString::fromStdString(external.DeviceName())},
                             {"softConfig", QString::fromStdString(external.SoftConfig())}};
    // The result has the form (function () { qwebchannel.js catalog_bridge.js
    // slabkitCatalogBridge({...}); })(); with origin, deviceName and softConfig as compact JSON on
    // one line.
    return "(function () {\n" + channel + "\n" + bridge + "\nslabkitCatalogBridge(" +
           QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)) + ");\n})();\n";
}

}  // namespace

QWebEngineProfile* TCatalogBrowser::Profile() {
    // Owned by the application so it outlives every page using it.
    static QWebEngineProfile* profile = [] {
        // Made once on the first call, with no storage name, which Qt makes off-the-record; later
        // calls return the same pointer.
        auto* created = new QWebEngineProfile(QCoreApplication::instance());
        QObject::connect(created, &QWebEngineProfile::downloadRequested, created,
                         [](QWebEngineDownloadRequest* download) {
                             Trace("catalog: not taking the download of " +
                                   download->url().toString().toStdString());
                             // Every download request from any page on this profile is cancelled
                             // after its address is traced.
                             download->cancel();
                         });
        return created;
    }();
    return profile;
}

TCatalogBrowser::TCatalogBrowser(Kind kind, Services services, QWidget* parent)
    : QWebEngineView(parent), kind_(kind), services_(std::move(services)) {
    // The page uses the shared profile and is parented to the view, so it is deleted with it.
    setPage(new QWebEnginePage(Profile(), this));
    setContextMenuPolicy(Qt::NoContextMenu);
    // A failed load is told by the page around the browser, not by an error document.
    page()->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

    connect(page(), &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                // No new view is made; the address goes to openUrl if one is set, otherwise the
                // request is dropped.
                if (services_.openUrl)
                    services_.openUrl(request.requestedUrl().toString().toStdString());
            });
    connect(page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                switch (info.status()) {
                    case QWebEngineLoadingInfo::LoadStartedStatus:
                        // Reinstalled at each load start so the document about to be created gets
                        // the values current now.
                        if (kind_ == Kind::Catalog) InstallBridgeScript();
                        emit NavigationStarted(info.url());
                        break;
                    case QWebEngineLoadingInfo::LoadSucceededStatus:
                    case QWebEngineLoadingInfo::LoadStoppedStatus:
                        // A stopped load is reported like a completed one, so the surrounding page
                        // stops waiting.
                        emit DocumentCompleted(info.url());
                        break;
                    case QWebEngineLoadingInfo::LoadFailedStatus: {
                        // An HTTP error is reported as, for example, "HTTP 404"; other failures
                        // use Qt's error text.
                        const QString reason =
                            info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                                ? "HTTP " + QString::number(info.errorCode())
                                : info.errorString();
                        Trace("catalog: cannot load " + info.url().toString().toStdString() + ": " +
                              reason.toStdString());
                        emit NavigationFailed(info.url(), reason);
                        break;
                    }
                }
            });

    if (kind_ == Kind::Catalog) {
        bridge_ = new TCatalogBridge(
            services_.external, [this] { return ShowsCatalogOrigin(); }, this);
        channel_ = new QWebChannel(this);
        channel_->registerObject(QStringLiteral("slabkitCatalog"), bridge_);
        // The channel is exposed in the main world, the same world the bridge script is injected
        // into, so the script can reach it.
        page()->setWebChannel(channel_, QWebEngineScript::MainWorld);
        // Installed before any Navigate, so even the first document gets the bridge.
        InstallBridgeScript();
        hourly_.setSingleShot(true);
        // The timer is single-shot and rearmed after each refresh, so each firing aims at the next
        // whole hour.
        connect(&hourly_, &QTimer::timeout, this, [this] {
            RefreshValues(false);
            ScheduleHourlyRefresh();
        });
        ScheduleHourlyRefresh();
    }
}

TCatalogBrowser::~TCatalogBrowser() = default;

void TCatalogBrowser::Navigate(const QString& address) {
    if (kind_ == Kind::Catalog) InstallBridgeScript();
    load(QUrl(address));
}

bool TCatalogBrowser::ShowsCatalogOrigin() const {
    return IsCatalogOrigin(page()->url().toString().toStdString(), services_.toolHost);
}

void TCatalogBrowser::InstallBridgeScript() {
    QWebEngineScriptCollection& scripts = page()->scripts();
    // Removing earlier copies by name leaves one bridge script, so a document does not run it
    // twice.
    for (const QWebEngineScript& old : scripts.find(kBridgeScriptName)) scripts.remove(old);
    QWebEngineScript script;
    script.setName(kBridgeScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // Left out of frames, matching the rule that only top-level documents get the bridge.
    script.setRunsOnSubFrames(false);
    // Without an external function, a default TTovixExternal supplies the texts.
    const TTovixExternal external = services_.external ? services_.external() : TTovixExternal{};
    script.setSourceCode(
        BridgeScriptSource(QString::fromStdString(CatalogOrigin(services_.toolHost)), external));
    scripts.insert(script);
}

void TCatalogBrowser::RefreshValues(bool callUpdateDeviceName) {
    if (kind_ != Kind::Catalog) return;
    // Reinstalling first makes documents created from now on see the new texts; valuesChanged then
    // carries the same texts for the open page.
    InstallBridgeScript();
    const TTovixExternal external = services_.external ? services_.external() : TTovixExternal{};
    emit bridge_->valuesChanged(QString::fromStdString(external.DeviceName()),
                                QString::fromStdString(external.SoftConfig()),
                                callUpdateDeviceName);
}

// SoftConfig carries the hour: new documents get the new hour's text when it starts.
void TCatalogBrowser::ScheduleHourlyRefresh() {
    // At 14:20:10 next is 15:20:10, cut to 15:00:00, so the wait is 39 min 50 s plus 500 ms; the
    // extra half second lands after the hour turns, and the 1000 ms floor stops an immediate
    // refire.
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime next = now.addSecs(3600);
    next.setTime(QTime(next.time().hour(), 0));
    hourly_.start(int(std::max<qint64>(1000, now.msecsTo(next) + 500)));
}

}  // namespace slabkit
