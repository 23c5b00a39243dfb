// The main window driven headless: start-up, navigation, status bar, partner edition,
// language, tools and the window's shape.
#include "shell/core/window_navigation.h"
#include "shell/gui/download_page.h"
#include "shell/gui/window_services.h"
#include "window_fixture.h"

namespace slabkit::testing {
namespace {

// DriversInstalled writes ADB=1 and RK=30, so the first show skips driver installation and goes
// straight to one USB scan with the default, empty tablet.usb. That scan finds nothing, which
// yields the "not connected" status and the recheck link.
TEST_F(WindowTest, FirstShowSelectsTheDeviceStatusPageAndScansWhenDriversAreMarked) {
    DriversInstalled();
    TMainForm& w = Open();
    EXPECT_EQ(w.size(), QSize(852, 588));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("晴川宝盒"));
    EXPECT_FALSE(w.FFirstShow);
    // The order of FNavButtons matches the caption order checked in the language test below.
    EXPECT_EQ(w.FNavButtons.size(), 8u);
    EXPECT_EQ(w.FNavButtons[0], w.Nav_Download_Soft);
    EXPECT_EQ(w.FNavButtons[7], w.Nav_Shop);
    EXPECT_EQ(w.FPages.size(), 12u);  // the device pages 10 to 14 among them
    EXPECT_TRUE(w.Nav_Device_Status->Selected());
    EXPECT_TRUE(w.FDeviceStatusActive);
    // VisiblePage gives the tag of the single visible page; 10 is the device status page.
    EXPECT_EQ(VisiblePage(), 10);
    // scans counts calls to the fake enumerateUsb, and elevated stays empty because no installer
    // ran.
    ASSERT_TRUE(WaitFor([&] { return tablet.scans == 1; }));
    EXPECT_TRUE(elevated.empty());
    EXPECT_EQ(w.StatusLabel->text(), QString::fromUtf8("设备未连接"));
    EXPECT_TRUE(w.lbl_Check_Device->isVisible());
    EXPECT_EQ(w.lbl_Version->text(), QString::fromUtf8("版本：1.0.17.5"));
    // The outline's corners are cut.
    EXPECT_FALSE(w.mask().contains(QPoint(0, 0)));
    // (851, 587) is the bottom-right pixel of the 852 by 588 window. The corner cut still leaves
    // (2, 1) inside.
    EXPECT_FALSE(w.mask().contains(QPoint(851, 587)));
    EXPECT_TRUE(w.mask().contains(QPoint(426, 300)));
    EXPECT_TRUE(w.mask().contains(QPoint(2, 1)));
}

// With no set.ini and an installer file present, the first show runs the installer through
// runElevated and writes the markers. It then does a connection check, which creates a probe,
// instead of a USB scan.
TEST_F(WindowTest, WithoutSettingsTheFirstShowInstallsDriversThenChecks) {
    WriteFile(kUdevInstallerName, "installer");
    // owner_all makes the written file executable for the window's installer step.
    std::filesystem::permissions(folder_ / kUdevInstallerName, std::filesystem::perms::owner_all);
    TMainForm& w = Open();
    ASSERT_TRUE(WaitFor([&] { return tablet.checks == 1; }));
    EXPECT_EQ(elevated, (std::vector<std::string>{folder_.string() + "/" + kUdevInstallerName}));
    EXPECT_EQ(ReadSetting("Driver", "ADB", ""), "1");
    EXPECT_EQ(ReadSetting("Driver", "RK", ""), "30");
    // Only the length of DATE is checked, since its value depends on the day of the run.
    EXPECT_EQ(ReadSetting("Driver", "DATE", "").size(), 8u);
    EXPECT_EQ(tablet.scans, 0);
    // Waiting for the connect thread to finish keeps the FHookActive check from racing it.
    ASSERT_TRUE(WaitFor([&] { return !w.FConnectThread; }));
    EXPECT_FALSE(w.FHookActive);
    EXPECT_EQ(VisiblePage(), 10);
}

TEST_F(WindowTest, InstalledPackageOnlyChecksAccessAndSaysWhenTheTabletStaysClosed) {
    // The package shipped the rules: no pkexec prompt, whatever the markers say.
    TMainFormServices services = Services();
    // The driver step is forced to CheckAccess, so the markers in set.ini play no part.
    services.driverStep = [] { return TDriverStep{TDriverStepKind::CheckAccess, {}}; };
    // A presence flagged true is a tablet that is present but cannot be opened; the later switch
    // to false makes it openable.
    tablet.usb = {{"2207", true}};
    TMainForm& w = Open(std::move(services));
    // The RK marker is rewritten even though nothing was installed.
    ASSERT_TRUE(WaitFor([&] { return ReadSetting("Driver", "RK", "") == "30"; }));
    ASSERT_TRUE(WaitFor([&] { return !w.FInstallDriverThread; }));
    Drain();
    EXPECT_TRUE(elevated.empty());
    // A connection check could only time out: the window says what helps instead.
    EXPECT_EQ(
        w.StatusLabel2->text(),
        QString::fromUtf8(
            "设备访问规则已安装，但仍无法访问平板\r\n请重新插拔USB线或重新登录后点击“重新检测”"));
    EXPECT_EQ(w.StatusLabel->text(), QString::fromUtf8("设备未连接"));
    EXPECT_TRUE(w.lbl_Check_Device->isVisible());
    EXPECT_EQ(tablet.checks, 0);
    // In this case the window shows page 11 instead of the device status page.
    EXPECT_EQ(VisiblePage(), 11);
    w.tmr_Seconds_CountTimer();  // the seconds counter leaves the explanation alone
    EXPECT_TRUE(w.StatusLabel2->text().startsWith(QString::fromUtf8("设备访问规则已安装")));

    // Once the tablet can be opened, the same step goes on to the connection check.
    tablet.usb = {{"2207", false}};
    // Posting the message reruns the driver step, which now finds an openable tablet.
    w.PostMessage(WM_INSTALLDRIVER);
    ASSERT_TRUE(WaitFor([&] { return tablet.checks == 1; }));
    EXPECT_TRUE(elevated.empty());
}

TEST_F(WindowTest, MissingInstallerStillWritesTheMarkers) {
    // RK=29 is an older marker, so the window goes to install. No installer exists, so nothing is
    // run elevated.
    WriteFile("set.ini", "[Driver]\nADB=1\nRK=29\n");
    Open();
    ASSERT_TRUE(WaitFor([&] { return ReadSetting("Driver", "RK", "") == "30"; }));
    EXPECT_TRUE(elevated.empty());
}

TEST_F(WindowTest, ClickGroupButtonSelectsEveryTagAndLoadsEachCatalogOnce) {
    DriversInstalled();
    WriteFile("set.ini", "[Driver]\nADB=1\nRK=30\n[general]\nCR=101\n");
    TMainForm& w = Open();
    struct Case {
        int tag;
        int page;
        TTovixStandardButton2* item;
    };
    // Each case gives the tag, the page it should show and the only item that should end up
    // selected.
    const Case cases[] = {
        {1, 20, w.Nav_ROM_Flash},      {2, 30, w.Nav_Download_ROM},  {21, 31, w.Nav_Download_Soft},
        {22, 32, w.Nav_Download_Game}, {3, 40, w.Nav_Manage},        {4, 50, w.Nav_Tools},
        {5, 90, w.Nav_Shop},           {0, 10, w.Nav_Device_Status},
    };
    for (const Case& c : cases) {
        // Setting hover on Nav_Shop before every click checks that ClickGroupButton clears hover
        // on all items.
        w.Nav_Shop->SetIsMouseOn(true);
        w.ClickGroupButton(c.tag);
        EXPECT_EQ(VisiblePage(), c.page) << c.tag;
        EXPECT_EQ(w.FCurrentNavTag, c.tag);
        EXPECT_EQ(w.FDeviceStatusActive, c.tag == 0);
        for (auto* item : w.FNavButtons) {
            EXPECT_EQ(item->Selected(), item == c.item) << c.tag;
            EXPECT_FALSE(item->IsMouseOn());
        }
    }
    // FCatalogLoads maps a tag to the address loaded for it. cr comes from CR=101 in set.ini, and
    // the game catalog carries none. Tags 1, 3, 4 and 0 load no catalog, hence exactly four.
    const std::string server = "http://" + WindowRemoteServices().toolHost;
    EXPECT_EQ(w.FCatalogLoads[2], server + "/rom.php?v=1.0.17.5&id=tovix&cr=101");
    EXPECT_EQ(w.FCatalogLoads[21], server + "/soft.php?v=1.0.17.5&id=tovix&cr=101");
    EXPECT_EQ(w.FCatalogLoads[22], server + "/game.php?v=1.0.17.5&id=tovix");
    EXPECT_EQ(w.FCatalogLoads[5], server + "/shanghu/index.php?v=1.0.17.5&id=tovix&cr=101");
    EXPECT_EQ(w.FCatalogLoads.size(), 4u);
    // A second selection shows the page but loads nothing again.
    w.FCatalogLoads.clear();
    w.ClickGroupButton(2);
    EXPECT_EQ(VisiblePage(), 30);
    EXPECT_TRUE(w.FCatalogLoads.empty());
    // A tag no item has selects nothing and keeps the page.
    w.ClickGroupButton(7);
    EXPECT_EQ(VisiblePage(), 30);
    for (auto* item : w.FNavButtons) EXPECT_FALSE(item->Selected());
}

TEST_F(WindowTest, NavigationItemsAreClickedWithTheMouse) {
    DriversInstalled();
    TMainForm& w = Open();
    QTest::mouseClick(w.Nav_Tools, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(VisiblePage(), 50);
    EXPECT_TRUE(w.Nav_Tools->Selected());
    EXPECT_EQ(w.Nav_Tools->CurrentFrame(), 3);
    // Hovering one of the first four items takes the hover look off the other three.
    w.Nav_ROM_Flash->SetIsMouseOn(true);
    QTest::mouseMove(w.Nav_Download_ROM, QPoint(20, 20));
    EXPECT_TRUE(w.Nav_Download_ROM->IsMouseOn());
    EXPECT_FALSE(w.Nav_ROM_Flash->IsMouseOn());
}

TEST_F(WindowTest, ShowStatusShowsTheRecheckLinkOnlyForNoTablet) {
    DriversInstalled();
    TMainForm& w = Open();
    ASSERT_TRUE(WaitFor([&] { return tablet.scans == 1; }));
    struct Case {
        int kind;
        const char* text;
        bool link;
    };
    // Kind -1 is no tablet, 0 is scanning, and 2 and 3 are the connected modes. -1 comes twice so
    // the link is seen to return after hiding.
    const Case cases[] = {{-1, "设备未连接", true},
                          {0, "正在检测设备...", false},
                          {-1, "设备未连接", true},
                          {2, "连接成功:USB调试模式", false},
                          {3, "连接成功:刷机模式", false}};
    for (const Case& c : cases) {
        // Five ticks set SecondsCounter to 5. Only kind 0 keeps the count; the others reset it to
        // 0.
        for (int i = 0; i < 5; ++i) w.tmr_Seconds_CountTimer();
        // FHardwareName is set again each round, so only kind -1 is seen to clear it.
        w.FHardwareName = "RK29";
        w.ShowStatus(c.kind, QString::fromUtf8(c.text));
        EXPECT_EQ(w.StatusLabel->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(w.lbl_Check_Device->isVisible(), c.link) << c.kind;
        EXPECT_EQ(w.SecondsCounter.Value(), c.kind == 0 ? 5 : 0) << c.kind;
        EXPECT_EQ(w.FHardwareName.empty(), c.kind == -1);
        w.SecondsCounter.Reset();
    }
    // The link asks for a new scan (after the debounce).
    w.ScanDeviceTimer->stop();
    QTest::mouseClick(w.lbl_Check_Device, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return tablet.scans == 2; }));
}

TEST_F(WindowTest, PartnerEditionFor101AndUnknownCodesErased) {
    // The first window uses code 101. The second, with unknown code 102, clears the code, shows
    // the plain edition label and writes an empty CR back. The default "x" tells an empty value
    // from a missing one.
    WriteFile("set.ini", "[Driver]\nADB=1\nRK=30\n[general]\nCR=101\n");
    {
        TMainForm& w = Open();
        EXPECT_EQ(w.FCooperatorCode, "101");
        EXPECT_EQ(w.lbl_CooperatorName->text(), QString::fromUtf8("恒岳专版"));
        EXPECT_EQ(w.lbl_CooperatorVersion->text(), QString::fromUtf8("(恒岳专版)"));
    }
    // The first window is destroyed before the second one reads set.ini.
    form.reset();
    WriteFile("set.ini", "[Driver]\nADB=1\nRK=30\n[general]\nCR=102\n");
    TMainForm& w = Open();
    EXPECT_EQ(w.FCooperatorCode, "");
    EXPECT_EQ(w.lbl_CooperatorName->text(), QString());
    EXPECT_EQ(w.lbl_CooperatorVersion->text(), QString::fromUtf8("(RK版)"));
    EXPECT_EQ(ReadSetting("general", "CR", "x"), "");
}

TEST_F(WindowTest, LanguageDefaultsWithoutALanguageFileAndOverridesWithOne) {
    DriversInstalled();
    {
        TMainForm& w = Open();
        const char* expected[] = {"软件下载", "游戏下载", "设备状态", "一键刷机",
                                  "固件下载", "我的管理", "常用工具", "平板促销"};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(w.FNavButtons[i]->Caption(), QString::fromUtf8(expected[i]));
        EXPECT_EQ(w.lbl_100->text(), QString::fromUtf8("欢迎使用澜驰晴川宝盒"));
        EXPECT_EQ(w.lbl_CooperatorVersion->text(), QString::fromUtf8("(RK版)"));
        // The edition label sits directly behind the welcome line.
        EXPECT_EQ(w.lbl_CooperatorVersion->x(), w.lbl_100->x() + w.lbl_100->width());
    }
    form.reset();
    // Only keys present in en.ini override: Tools and VersionRK change, while Shop keeps its
    // default caption.
    WriteFile("set.ini", "[Driver]\nADB=1\nRK=30\n[general]\nlanguage=en\n");
    WriteFile("language/en.ini", "[Nav]\nTools=Tools\n[Label]\nVersionRK=RK\n");
    TMainForm& w = Open();
    EXPECT_EQ(w.Nav_Tools->Caption(), "Tools");
    EXPECT_EQ(w.Nav_Shop->Caption(), QString::fromUtf8("平板促销"));
    EXPECT_EQ(w.lbl_CooperatorVersion->text(), "(RK)");
}

TEST_F(WindowTest, ToolsNeedATabletAndRestartThroughAdb) {
    DriversInstalled();
    TMainForm& w = Open();
    // Without a tablet, tiles 1, 2, 3, 4, 6, 7 and 9 each show one ownerless error box. Tiles 5
    // and 8 show none, and between them open the website once. TovixX1Buttons is zero-based, so
    // tile n is at index n - 1.
    w.ClickGroupButton(4);
    for (int tile : {1, 2, 3, 4, 6, 7, 9}) {
        boxes.clear();
        QTest::mouseClick(w.TovixX1Buttons[tile - 1], Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_EQ(boxes.size(), 1u) << tile;
        EXPECT_EQ(boxes[0].text, QString::fromUtf8("未找到任何设备，请重试！"));
        EXPECT_EQ(boxes[0].caption, QString::fromUtf8("错误"));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
        EXPECT_EQ(boxes[0].owner, nullptr);
    }
    boxes.clear();
    w.TovixX1ButtonClick(8);
    w.TovixX1ButtonClick(5);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(opened, (std::vector<std::string>{WebsiteHomeAddress()}));
    EXPECT_TRUE(commands.empty());

    // With a tablet reported and a serial, tile 7 reboots, 9 reboots into recovery and 6 into the
    // bootloader. They run off the UI thread, hence the wait.
    DeviceConnected = true;
    w.TovixX1ButtonClick(7);  // no serial readable: nothing happens
    EXPECT_TRUE(commands.empty());
    tablet.serial = "SIM0123";
    w.TovixX1ButtonClick(7);
    w.TovixX1ButtonClick(9);
    w.TovixX1ButtonClick(6);
    EXPECT_EQ(VisiblePage(), 10);  // item 0 first
    ASSERT_TRUE(WaitFor([&] { return commands.size() == 3; }));
    EXPECT_EQ(commands,
              (std::vector<std::string>{"adb -s SIM0123 reboot", "adb -s SIM0123 reboot recovery",
                                        "adb -s SIM0123 shell reboot bootloader"}));
}

TEST_F(WindowTest, CloseButtonStopsTheAdbServerAndClosesTheWindow) {
    DriversInstalled();
    TMainForm& w = Open();
    // kill-server is recorded during the click itself, while hiding the window may come later.
    QTest::mouseClick(w.CloseButton, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(commands, (std::vector<std::string>{"adb kill-server"}));
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
}

TEST_F(WindowTest, LinksOpenTheHelpPages) {
    DriversInstalled();
    TMainForm& w = Open();
    // The two links open their pages in click order.
    QTest::mouseClick(w.Label3, Qt::LeftButton);
    QTest::mouseClick(w.lbl_Report, Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{UsbHelpAddress(), FeedbackAddress()}));
}

TEST_F(WindowTest, FirstArgumentGoesToTheLinkHandlerOnce) {
    DriversInstalled();
    TMainFormServices services = Services();
    // "2/5x/t/x.apk": a page ID that is no number ends in the window's error box.
    services.firstArgument = "tovix://100/Mi81eC90L3guYXBr";
    // The first argument goes to the link handler only on the first show, so hiding and showing
    // again adds no second box. The failed link leaves the manage page's list empty.
    TMainForm& w = Open(std::move(services));
    w.hide();
    w.show();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("“5x”不是有效的整数"));
    EXPECT_EQ(w.ManagePage->DisplayList().Size(), 0u);
}

}  // namespace
}  // namespace slabkit::testing

namespace slabkit::testing {
namespace {

TEST_F(WindowTest, UpdateQuestionsCarryOutTheAnswer) {
    DriversInstalled();
    TMainForm& w = Open();
    // The answers are used in order: No for the first question, Yes for the next two.
    std::vector<QMessageBox::StandardButton> answers = {QMessageBox::No, QMessageBox::Yes,
                                                        QMessageBox::Yes};
    SetMessageBoxAnswerer([&](const TMessageBoxRequest& request) {
        boxes.push_back(request);
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    // Code 1, No: nothing happens.
    w.FUpdateResult = 1;
    w.FUpdateUrl = "http://www.example.com/new.exe";
    w.WMUpdateResult();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("检测到新版本，是否现在升级？"));
    EXPECT_EQ(boxes[0].caption, QString::fromUtf8("晴川宝盒"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes[0].owner, &w);
    EXPECT_TRUE(opened.empty());
    // Code 0 without an updater next to the program: the website, and keep running.
    w.FUpdateResult = 0;
    w.FUpdateUrl.clear();
    w.WMUpdateResult();
    EXPECT_EQ(boxes[1].text,
              QString::fromUtf8("检测到新版本，是否现在升级？（升级时，晴川宝盒将被关闭）"));
    EXPECT_EQ(opened, (std::vector<std::string>{WebsiteHomeAddress()}));
    // Draining first lets any queued close run, so a window that closes later would be caught
    // here.
    Drain();
    EXPECT_TRUE(w.isVisible());
    // Code 1, Yes: the download page, then the window closes without stopping adb.
    w.FUpdateResult = 1;
    w.FUpdateUrl = "http://www.example.com/new.exe";
    w.WMUpdateResult();
    EXPECT_EQ(opened.back(), "http://www.example.com/new.exe");
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    // Unlike the close button, this path closes without running adb kill-server.
    EXPECT_TRUE(commands.empty());
    // Other codes ask nothing.
    w.FUpdateResult = -1;
    // -1 stands for any code other than 0 and 1; boxes stays at 3.
    w.WMUpdateResult();
    EXPECT_EQ(boxes.size(), 3u);
}

}  // namespace
}  // namespace slabkit::testing
