// The catalog browsers of the main window on Qt WebEngine, against pages served on
// loopback: the page bridge (AddROM, DeviceName, SoftConfig, openUrl), where it is
// absent, the loading picture and the retry link, and handed-over links.
#include "catalog/gui/catalog_browser.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <filesystem>
#include <future>

#include "catalog/gui/catalog_bridge.h"
#include "shell/gui/download_page.h"
#include "shell/gui/single_instance.h"
#include "support/read_file.h"
#include "support/script_server.h"
#include "window/window_fixture.h"

namespace slabkit::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kBudgetMs = 20000;  // Chromium's first start on a busy machine

// Base64 of a text (padding included).
std::string B64(const std::string& text) {
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

class BrowserTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        site_ = folder_ / "site";
        fs::copy(fs::path(SLABKIT_SOURCE_DIR) / "tests/browser/site", site_,
                 fs::copy_options::recursive);
        server_ = std::make_unique<test::ScriptServer>("tests/browser/catalog_test_server.py",
                                                       std::vector<std::string>{site_.string()});
        ASSERT_TRUE(server_->Running());
        host_ = "127.0.0.1:" + std::to_string(server_->Port());
        // The same pages on another port: another origin.
        foreign_ = std::make_unique<test::ScriptServer>("tests/browser/catalog_test_server.py",
                                                        std::vector<std::string>{site_.string()});
        ASSERT_TRUE(foreign_->Running());
        DriversInstalled();
    }
    void TearDown() override {
        WindowTest::TearDown();
        server_.reset();
        foreign_.reset();
    }

    TMainFormServices CatalogServices() {
        TMainFormServices services = Services();
        FRemoteServices remote = DefaultRemoteServices();
        remote.toolHost = remote.fileHost = host_;
        remote.partnerHost = "127.0.0.1:" + std::to_string(foreign_->Port());
        services.remoteServices = remote;
        services.sendStatistics = [this](const std::string& address) {
            reports.push_back(address);
        };
        return services;
    }
    std::string Url(const std::string& path) const { return "http://" + host_ + path; }

    // Selects the catalog item `tag` and waits until its document is shown.
    TCatalogBrowser* ShowCatalog(int tag, TCatalogBrowser* (TMainForm::*browser)() const) {
        form->ClickGroupButton(tag);
        TCatalogBrowser* shown = (form.get()->*browser)();
        EXPECT_TRUE(shown);
        if (shown) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !shown->isHidden(); }, kBudgetMs));
        }
        return shown;
    }
    void NavigateAndWait(TCatalogBrowser* browser, const std::string& address) {
        bool done = false;
        auto connection = QObject::connect(browser, &TCatalogBrowser::DocumentCompleted,
                                           [&](const QUrl&) { done = true; });
        browser->Navigate(QString::fromStdString(address));
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kBudgetMs)) << address;
        QObject::disconnect(connection);
    }
    // Runs a script in the page and returns its value.
    QVariant Eval(TCatalogBrowser* browser, const QString& script) {
        QVariant result;
        bool done = false;
        browser->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kBudgetMs)) << script.toStdString();
        return result;
    }
    // Waits for a script's value to be other than null and returns it.
    QVariant EvalWhenSet(TCatalogBrowser* browser, const QString& script) {
        QVariant value;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                value = Eval(browser, script);
                return value.isValid() && !value.isNull();
            },
            kBudgetMs))
            << script.toStdString();
        return value;
    }
    // Calls a bridge member through the page's run() helper and returns how it ended.
    std::string Call(TCatalogBrowser* browser, const QString& call) {
        const int index = Eval(browser, "run(function () { return " + call + "; })").toInt();
        return EvalWhenSet(browser, QString("window.results[%1]").arg(index))
            .toString()
            .toStdString();
    }
    std::optional<TFileDownLoadData> Listed(int64_t id) {
        if (const TTaskListData* record = form->ManagePage->DisplayList().Find(id))
            return *record->Task;
        return std::nullopt;
    }
    std::string WorkFile(const std::string& name) {
        return ReadFile((folder_ / "docs/Tovix" / name).string());
    }

    fs::path site_;
    std::unique_ptr<test::ScriptServer> server_, foreign_;
    std::string host_;
    std::vector<std::string> reports;
};

TEST_F(BrowserTest, AddRomQueuesWithFourOrFiveArgumentsAndOnlyWebAddresses) {
    Open(CatalogServices());
    TCatalogBrowser* rom = ShowCatalog(kNavDownloadRom, &TMainForm::WB_Download_ROM);
    ASSERT_TRUE(rom);
    EXPECT_EQ(rom->url().toString().toStdString(), Url("/rom.php?v=1.0.17.5&id=tovix&cr="));

    // Five arguments: ID 57, category 2.
    EXPECT_EQ(Call(rom, QString::fromStdString("window.external.AddROM(57, '标题', '说明', '" +
                                               Url("/files/x.apk") + "', 2)")),
              "ok");
    const auto task = Listed(2000057);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->Title, "标题");
    EXPECT_EQ(task->Category, 2);
    ASSERT_TRUE(form->FDownLoadHelper);
    const auto stored = form->FDownLoadHelper->ReadTask(2000057);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->LocalFile.rfind("APK/2-57_x.apk", 0), 0u) << stored->LocalFile;
    EXPECT_EQ(stored->CompatibleInfo, "说明");
    EXPECT_EQ(reports, (std::vector<std::string>{Url("/count/downcount.php?id=57&ch=2")}));
    EXPECT_EQ(VisiblePage(), 40);  // the manager page
    ASSERT_TRUE(WaitFor([&] { return Listed(2000057)->DownLoadStatus == 2; }));
    EXPECT_EQ(WorkFile("APK/2-57_x.apk"), "PK\003\004 x package\n");

    // Four arguments: category 0.
    EXPECT_EQ(Call(rom, QString::fromStdString("window.external.AddROM('58', 'Y', '', '" +
                                               Url("/files/y.apk") + "')")),
              "ok");
    ASSERT_TRUE(Listed(58));
    EXPECT_EQ(Listed(58)->LocalFile.rfind("APK/0-58_y.apk", 0), 0u);
    EXPECT_EQ(reports.back(), Url("/count/downcount.php?id=58&ch=0"));

    // No task for an address the download engine may not fetch, nor for bad arguments.
    EXPECT_EQ(Call(rom, "window.external.AddROM(59, 't', '', 'file:///etc/passwd', 2)")
                  .rfind("error: only http and https", 0),
              0u);
    EXPECT_EQ(Call(rom, "window.external.AddROM(60, 't', '')").rfind("error:", 0), 0u);
    EXPECT_FALSE(Listed(2000059));
    EXPECT_FALSE(form->FDownLoadHelper->ReadTask(2000059));
    EXPECT_EQ(reports.size(), 2u);

    // Queueing the finished item again asks first; No leaves everything as it was.
    EXPECT_EQ(Call(rom, QString::fromStdString("window.external.AddROM(57, 'again', '', '" +
                                               Url("/files/x.apk") + "', 2)")),
              "ok");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("你已经下载过该文件了，确定要重新下载？"));
    EXPECT_EQ(boxes[0].caption, QString::fromUtf8("系统提示"));
    EXPECT_EQ(boxes[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(Listed(2000057)->Title, "标题");
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(BrowserTest, DeviceNameIsInThePageAtParseTimeAndFollowsTheTablet) {
    tablet.properties.model = "晴川 T9";
    Open(CatalogServices());
    TCatalogBrowser* rom = ShowCatalog(kNavDownloadRom, &TMainForm::WB_Download_ROM);
    ASSERT_TRUE(rom);
    const QString hourBefore = QDateTime::currentDateTime().toString("yyMMddHH");
    const QVariantMap parsed = Eval(rom, "window.parsed").toMap();
    const QString hourAfter = QDateTime::currentDateTime().toString("yyMMddHH");
    EXPECT_EQ(parsed["deviceName"].toString(), QString::fromUtf8("未连接设备"));
    EXPECT_EQ(parsed["addRom"].toString(), "function");
    EXPECT_EQ(parsed["openUrl"].toString(), "function");
    // Writing DeviceName is accepted and changes nothing.
    EXPECT_EQ(parsed["afterWrite"].toString(), QString::fromUtf8("未连接设备"));
    const QString softConfig = parsed["softConfig"].toString();
    EXPECT_TRUE(softConfig == "{v:\"1.0.17.5\",d:" + hourBefore + "}" ||
                softConfig == "{v:\"1.0.17.5\",d:" + hourAfter + "}")
        << softConfig.toStdString();

    // The monitor reads a model in USB debugging mode: the firmware page's
    // updateDeviceName(false) runs and sees the new name.
    form->PostMessage(WM_CONNECTRESULT, 1, 0);
    const QVariantList update = EvalWhenSet(rom, "window.updates[0]").toList();
    ASSERT_EQ(update.size(), 2);
    EXPECT_EQ(update[0], QVariant(false));
    EXPECT_EQ(update[1].toString(), QString::fromUtf8("晴川 T9"));
    EXPECT_EQ(Eval(rom, "window.external.DeviceName").toString(), QString::fromUtf8("晴川 T9"));
    // A page loaded now reads it while it is parsed.
    NavigateAndWait(rom, Url("/rom.php?again"));
    EXPECT_EQ(Eval(rom, "window.parsed.deviceName").toString(), QString::fromUtf8("晴川 T9"));

    // The software page, loaded after the model was read, reads it too, but no
    // updateDeviceName runs there.
    TCatalogBrowser* soft = ShowCatalog(kNavDownloadSoft, &TMainForm::WB_Download_Soft);
    ASSERT_TRUE(soft);
    EXPECT_EQ(Eval(soft, "window.parsed.deviceName").toString(), QString::fromUtf8("晴川 T9"));
    form->PostMessage(WM_CONNECTRESULT, 1, 0);
    EXPECT_EQ(EvalWhenSet(rom, "window.updates[0] && window.updates[0][1]").toString(),
              QString::fromUtf8("晴川 T9"));
    EXPECT_EQ(Eval(soft, "window.updates.length").toInt(), 0);
}

TEST_F(BrowserTest, OpenUrlAndNewWindowsGoToTheUsersBrowser) {
    Open(CatalogServices());
    TCatalogBrowser* rom = ShowCatalog(kNavDownloadRom, &TMainForm::WB_Download_ROM);
    ASSERT_TRUE(rom);
    EXPECT_EQ(Call(rom, "window.external.openUrl('')"), "ok");
    EXPECT_EQ(Call(rom, "window.external.openUrl('http://www.example.com/a')"), "ok");
    EXPECT_EQ(opened, (std::vector<std::string>{"", "http://www.example.com/a"}));
    // A link that opens a new window hands its address over; no window is made.
    Eval(rom, "document.getElementById('popup').click()");
    ASSERT_TRUE(WaitFor([&] { return opened.size() == 3; }));
    EXPECT_EQ(opened[2], Url("/files/x.apk"));
    EXPECT_EQ(rom->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(BrowserTest, TheBridgeIsAbsentOutsideTheCatalogOrigin) {
    Open(CatalogServices());
    TCatalogBrowser* rom = ShowCatalog(kNavDownloadRom, &TMainForm::WB_Download_ROM);
    ASSERT_TRUE(rom);

    // A catalog page embedding a frame of another origin: the frame gets nothing.
    NavigateAndWait(rom, Url("/frame.html?port=" + std::to_string(foreign_->Port())));
    const QVariantMap framed = EvalWhenSet(rom, "window.probe").toMap();
    EXPECT_EQ(framed["addRom"].toString(), "undefined");
    EXPECT_EQ(framed["openUrl"].toString(), "undefined");
    EXPECT_EQ(framed["deviceName"].toString(), "undefined");
    EXPECT_EQ(framed["qt"].toString(), "undefined");

    // The browser navigated to another origin: neither the members nor the channel.
    NavigateAndWait(rom, "http://127.0.0.1:" + std::to_string(foreign_->Port()) + "/probe.html");
    const QVariantMap foreign = Eval(rom, "window.seen").toMap();
    EXPECT_EQ(foreign["addRom"].toString(), "undefined");
    EXPECT_EQ(foreign["deviceName"].toString(), "undefined");
    EXPECT_EQ(foreign["qt"].toString(), "undefined");
    // A call arriving from it anyway is refused before it reaches the window.
    auto* bridge = rom->findChild<TCatalogBridge*>();
    ASSERT_TRUE(bridge);
    EXPECT_FALSE(bridge->call("openUrl", {QString("http://www.example.com/")}).isEmpty());
    EXPECT_FALSE(
        bridge->call("AddROM", {57, "t", "", QString::fromStdString(Url("/files/x.apk")), 2})
            .isEmpty());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(Listed(2000057));

    // The promotion page never gets the bridge, even from the tool host.
    TCatalogBrowser* shop = ShowCatalog(kNavShop, &TMainForm::ADBrowser);
    ASSERT_TRUE(shop);
    EXPECT_EQ(Eval(shop, "window.seen.addRom").toString(), "undefined");
    EXPECT_EQ(shop->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(BrowserTest, APageThatCannotLoadOffersARetryThatCountsAsItsOneLoad) {
    Open(CatalogServices());
    TMainForm& w = *form;
    w.ClickGroupButton(kNavDownloadGame);  // game.php is not on the server: HTTP 404
    ASSERT_TRUE(w.WB_Download_Game());
    // While it loads, the loading picture and text stand in for the browser.
    EXPECT_TRUE(w.WB_Download_Game()->isHidden());
    EXPECT_TRUE(w.lbl_Loading_Game->isVisible());
    EXPECT_EQ(w.lbl_Loading_Game->text(), QString::fromUtf8("正在加载中，请稍候……"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.Catalog_Game->RetryLink()->isVisible(); }, kBudgetMs));
    EXPECT_TRUE(w.WB_Download_Game()->isHidden());
    EXPECT_EQ(w.lbl_Loading_Game->text(), QString::fromUtf8("页面加载失败，请检查网络连接后重试"));
    EXPECT_TRUE(w.lbl_Loading_Game->isVisible());
    EXPECT_EQ(w.Catalog_Game->RetryLink()->text(), QString::fromUtf8("重新加载"));

    // Leaving and coming back loads nothing again.
    w.ClickGroupButton(kNavTools);
    w.FCatalogLoads.clear();
    w.ClickGroupButton(kNavDownloadGame);
    EXPECT_TRUE(w.FCatalogLoads.empty());
    EXPECT_TRUE(w.Catalog_Game->RetryLink()->isVisible());

    // The server has the page now: the link loads the same address.
    fs::copy_file(site_ / "rom.php", site_ / "game.php");
    QTest::mouseClick(w.Catalog_Game->RetryLink(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.WB_Download_Game()->isHidden(); }, kBudgetMs));
    EXPECT_FALSE(w.lbl_Loading_Game->isVisible());
    EXPECT_FALSE(w.Catalog_Game->RetryLink()->isVisible());
    EXPECT_EQ(w.WB_Download_Game()->url().toString().toStdString(),
              Url("/game.php?v=1.0.17.5&id=tovix"));
    EXPECT_EQ(Eval(w.WB_Download_Game(), "window.parsed.addRom").toString(), "function");
}

TEST_F(BrowserTest, ASecondStartsLinkIsQueuedAndABadNumberEndsInTheErrorBox) {
    TMainForm& w = Open(CatalogServices());
    const QString lockName = "slabkit-browser-test-" + QString::number(::getpid());
    TSingleInstance running(lockName);
    ASSERT_TRUE(running.Acquire());
    ASSERT_TRUE(running.Listen());
    w.ListenForHandOffs(running);
    TSingleInstance second(lockName);
    auto handOff = [&](const std::string& link) {
        auto result =
            std::async(std::launch::async, [&second, link] { return second.HandOff(link, 5000); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            10000));
        return result.get();
    };

    ASSERT_TRUE(handOff("slabkit://100/" + B64("1/57/固件 A/files/x.apk")));
    ASSERT_TRUE(WaitFor([&] { return Listed(1000057).has_value(); }));
    EXPECT_EQ(Listed(1000057)->Title, "固件 A");
    EXPECT_EQ(Listed(1000057)->URL, Url("/files/x.apk"));
    EXPECT_EQ(reports, (std::vector<std::string>{Url("/count/downcount.php?id=57&ch=1")}));
    EXPECT_EQ(VisiblePage(), 40);
    ASSERT_TRUE(WaitFor([&] { return Listed(1000057)->DownLoadStatus == 2; }));
    EXPECT_EQ(WorkFile("ROM/1-57_x.apk"), "PK\003\004 x package\n");

    // A page ID that is no number: the window's error box, nothing queued.
    ASSERT_TRUE(handOff("slabkit://101/" + B64("2/5x/t/files/y.apk")));
    ASSERT_TRUE(WaitFor([&] { return boxes.size() == 1; }));
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("“5x”不是有效的整数"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    // A link failing a test is ignored without a word.
    ASSERT_TRUE(handOff("slabkit://102/" + B64("2/58/t/files/y.apk")));
    Drain();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(w.ManagePage->DisplayList().Size(), 1u);
}

}  // namespace
}  // namespace slabkit::testing
