// The device monitor inside the window: debounce, connection results, property rows,
// page choice while another item is selected, the seconds counter.
#include <QFileSystemWatcher>
#include <condition_variable>
#include <mutex>

#include "support/demo_tablet.h"
#include "window_fixture.h"

namespace slabkit::testing {
namespace {

class DeviceMonitorTest : public WindowTest {
  protected:
    TMainForm& OpenScanned() {
        DriversInstalled();
        TMainForm& w = Open();
        EXPECT_TRUE(WaitFor([&] { return tablet.scans == 1; }));
        w.ScanDeviceTimer->stop();  // as if 3 s had passed
        return w;
    }
    void Plug(const char* vid = "2207", bool needsDriver = false) {
        tablet.usb = {{vid, needsDriver}};
    }
};

TEST_F(DeviceMonitorTest, ABurstOfChangesGivesOneScanAndOneCheck) {
    TMainForm& w = OpenScanned();
    Plug();
    tablet.adb = true;
    for (int i = 0; i < 6; ++i) w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    w.PostMessage(WM_DEVICECHANGE, 0x8000, 0);  // other kinds are not acted upon
    ASSERT_TRUE(WaitFor([&] { return w.FDeviceState == dsConnectedNormal; }));
    Drain();
    EXPECT_EQ(tablet.scans, 2);
    EXPECT_EQ(tablet.checks, 1);
    EXPECT_TRUE(w.ScanDeviceTimer->isActive());
    EXPECT_EQ(w.lbl_VID->text(), "2207");
}

// A change that came during the 3 s debounce is looked at when they are over, and acted
// on only when the tablets on the bus are not what the scan saw.
TEST_F(DeviceMonitorTest, AChangeDuringTheDebounceIsNotLost) {
    TMainForm& w = OpenScanned();
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);  // the tablet leaves ...
    ASSERT_TRUE(WaitFor([&] { return tablet.scans == 2; }));
    Plug();  // ... and comes back in its loader within the 3 s
    tablet.loader = true;
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    Drain();
    EXPECT_EQ(tablet.scans, 2);
    w.ScanDeviceTimer->stop();
    w.ScanDeviceTimerTimer();
    ASSERT_TRUE(WaitFor([&] { return w.FDeviceState == dsConnectedBootLoader; }));
    EXPECT_EQ(tablet.checks, 1);
    // A burst whose tablets did not change makes no second check.
    w.ScanDeviceTimer->stop();
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(WaitFor([&] { return tablet.checks == 2 && !w.FConnectThread; }));
    Drain();
    w.ScanDeviceTimer->stop();
    const int scans = tablet.scans;
    w.ScanDeviceTimerTimer();
    Drain();
    EXPECT_EQ(tablet.scans, scans + 1);  // looked at, not acted on
    EXPECT_EQ(tablet.checks, 2);
    EXPECT_EQ(w.FScanCount, 4);
}

TEST_F(DeviceMonitorTest, NormalModeFillsThePropertyRows) {
    TMainForm& w = OpenScanned();
    Plug();
    tablet.adb = true;
    tablet.properties = {"MID-7",
                         "4.0.4",
                         "",
                         "RK29board",
                         "1196.85",
                         "ICS.eng.20120307",
                         "2012/3/7 10:11:12",
                         "Linux version 2.6.32.27 (root@build) #1 PREEMPT"};
    QSignalSpy states(&w, &TMainForm::DeviceStateChanged);
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(WaitFor([&] { return w.FDeviceState == dsConnectedNormal; }));
    EXPECT_EQ(states.at(0).at(0).toInt(), dsConnecting);
    EXPECT_TRUE(DeviceConnected);
    EXPECT_EQ(VisiblePage(), 12);
    EXPECT_EQ(w.StatusLabel->text(), QString::fromUtf8("连接成功:USB调试模式"));
    EXPECT_FALSE(w.lbl_Check_Device->isVisible());
    EXPECT_EQ(w.ModelLabel->text(), QString::fromUtf8("型号：MID-7"));
    EXPECT_EQ(w.lbl_Device_Model_Version->text(), "MID-7");
    EXPECT_EQ(w.lbl_Android_Version->text(), "4.0.4");
    EXPECT_EQ(w.lbl_CPU_Board->text(), "RK29board");
    EXPECT_EQ(w.lbl_BuildDate->text(), "2012/3/7 10:11:12");
    EXPECT_EQ(w.lbl_ROM_Version->text(), "");  // the property reader fills it from the id
    EXPECT_TRUE(w.lbl_Linux_Version->text().startsWith("Linux version"));
    EXPECT_EQ(w.FDeviceModel, "MID-7");
    EXPECT_FALSE(w.FConnectThread);
}

TEST_F(DeviceMonitorTest, LoaderModeShowsTheLoaderPageAndItsFlashButtonSelectsTheFlashPage) {
    TMainForm& w = OpenScanned();
    Plug();
    tablet.loader = true;
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(WaitFor([&] { return w.FDeviceState == dsConnectedBootLoader; }));
    EXPECT_EQ(VisiblePage(), 13);
    EXPECT_EQ(w.StatusLabel->text(), QString::fromUtf8("连接成功:刷机模式"));
    QTest::mouseClick(w.TovixFlashROMButton31, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(VisiblePage(), 20);
    EXPECT_TRUE(w.Nav_ROM_Flash->Selected());
}

// A tablet in its boot ROM gets a page of its own at once; it counts as found, so that a
// flash start reaches the pre-flash check that says why it cannot flash.
TEST_F(DeviceMonitorTest, MaskRomShowsItsOwnPage) {
    TMainForm& w = OpenScanned();
    Plug();
    tablet.maskRom = true;
    tablet.adb = true;  // never asked: the boot ROM is named first
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(WaitFor([&] { return w.FDeviceState == dsMaskRom; }));
    EXPECT_EQ(VisiblePage(), 14);
    EXPECT_EQ(w.StatusLabel->text(), QString::fromUtf8("平板处于掩码(MASKROM)模式"));
    EXPECT_EQ(w.lbl_MaskRom->text(), QString::fromUtf8("平板处于掩码(MASKROM)模式，无法直接刷机"));
    EXPECT_TRUE(w.lbl_MaskRom->isVisible());
    EXPECT_FALSE(w.lbl_Check_Device->isVisible());
    EXPECT_TRUE(DeviceConnected);
    EXPECT_EQ(w.FDeviceModel, "");
    // Another page while it is shown, and back.
    w.ClickGroupButton(1);
    EXPECT_EQ(VisiblePage(), 20);
    w.ClickGroupButton(0);
    EXPECT_EQ(VisiblePage(), 14);
}

TEST_F(DeviceMonitorTest, NothingAnsweringEndsUnconnectedWithTheRecheckLink) {
    TMainForm& w = OpenScanned();
    Plug("18d1");
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(WaitFor([&] { return tablet.checks == 1 && !w.FConnectThread; }));
    EXPECT_EQ(w.FDeviceState, dsUnConnected);
    EXPECT_EQ(VisiblePage(), 10);
    EXPECT_TRUE(w.lbl_Check_Device->isVisible());
    EXPECT_FALSE(DeviceConnected);
}

TEST_F(DeviceMonitorTest, OtherVendorsCountAsNoTablet) {
    TMainForm& w = OpenScanned();
    DeviceConnected = true;
    tablet.usb = {{"046d", true}};
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(WaitFor([&] { return tablet.scans == 2; }));
    Drain();
    EXPECT_FALSE(DeviceConnected);
    EXPECT_EQ(tablet.checks, 0);
    EXPECT_TRUE(elevated.empty());
}

TEST_F(DeviceMonitorTest, ADeviceWithoutAccessInstallsTheDriverFirst) {
    TMainForm& w = OpenScanned();
    Plug("2207", true);
    tablet.adb = true;
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(WaitFor([&] { return w.FDeviceState == dsConnectedNormal; }));
    EXPECT_EQ(ReadSetting("Driver", "RK", ""), "30");
    EXPECT_FALSE(w.FInstallDriverThread);
    EXPECT_FALSE(w.FHookActive);
}

TEST_F(DeviceMonitorTest, AnotherSelectedItemKeepsItsPageUntilDeviceStatusIsSelected) {
    TMainForm& w = OpenScanned();
    w.ClickGroupButton(1);
    Plug();
    tablet.adb = true;
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(WaitFor([&] { return w.FDeviceState == dsConnectedNormal; }));
    EXPECT_EQ(VisiblePage(), 20);
    EXPECT_EQ(w.StatusLabel->text(), QString::fromUtf8("连接成功:USB调试模式"));
    w.ClickGroupButton(0);
    EXPECT_EQ(VisiblePage(), 12);
}

TEST_F(DeviceMonitorTest, SecondsCounterTextsAndTimeout) {
    TMainForm& w = OpenScanned();
    w.ShowStatus(2, "x");
    for (int i = 0; i < 45; ++i) w.tmr_Seconds_CountTimer();
    EXPECT_EQ(w.StatusLabel2->text(),
              QString::fromUtf8("正在检测设备,并尝试连接！\r\n(已用时45秒)…"));
    w.tmr_Seconds_CountTimer();
    EXPECT_EQ(w.StatusLabel2->text(),
              QString::fromUtf8("尝试连接超时!!!\r\n请确定是否已插入USB，且平板已设为“USB模式”？"));
    w.tmr_Seconds_CountTimer();
    EXPECT_EQ(w.SecondsCounter.Value(), 46);
    w.ShowStatus(-1, "y");
    w.tmr_Seconds_CountTimer();
    EXPECT_EQ(w.StatusLabel2->text(),
              QString::fromUtf8("正在检测设备,并尝试连接！\r\n(已用时1秒)…"));
}

// A probe whose adb check finds the tablet only when the test lets it answer.
struct ProbeGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false, released = false, answered = false;
};

class GatedProbe : public TConnectionProbe {
  public:
    explicit GatedProbe(std::shared_ptr<ProbeGate> gate) : gate_(std::move(gate)) {}
    bool IsDeviceConnected() override {
        std::unique_lock lock(gate_->mutex);
        gate_->asked = true;
        gate_->changed.notify_all();
        gate_->changed.wait_for(lock, std::chrono::seconds(20), [this] { return gate_->released; });
        gate_->answered = gate_->released;
        return gate_->released;
    }
    std::string GetDevicePath() override { return ""; }
    bool TestUnitReady(const std::string&) override { return false; }

  private:
    std::shared_ptr<ProbeGate> gate_;  // shared: the worker may outlive a failed test body
};

// The check finds the tablet after its window has gone: the result is delivered and
// must change nothing.
TEST_F(DeviceMonitorTest, AWindowClosedDuringACheckIsNotTouchedByItsResult) {
    DriversInstalled();
    auto gate = std::make_shared<ProbeGate>();
    TMainFormServices services = Services();
    services.device.probeFactory = [this, gate] {
        ++tablet.checks;
        return std::make_unique<GatedProbe>(gate);
    };
    TMainForm& w = Open(std::move(services));
    ASSERT_TRUE(WaitFor([&] { return tablet.scans == 1; }));
    w.ScanDeviceTimer->stop();
    Plug();
    w.PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(gate->mutex);
        return gate->asked;
    }));
    {
        std::lock_guard lock(gate->mutex);
        gate->released = true;
        gate->changed.notify_all();
    }
    // No event runs between the answer and the close: the worker is waited for, and
    // its "found" result is queued behind the window's end.
    form.reset();
    Drain();
    EXPECT_TRUE(gate->answered);
    EXPECT_EQ(tablet.checks, 1);
    EXPECT_FALSE(DeviceConnected);
}

}  // namespace
}  // namespace slabkit::testing

namespace slabkit::testing {
namespace {

// The simulated tablet's state folder stands for the USB bus: its mode file changes
// are device changes, the fake adb's log beside it is not.
TEST_F(DeviceMonitorTest, SimulatorModeFileChangesAreDeviceChangesAndItsLogIsNot) {
    DriversInstalled();
    WriteFile("tablet/mode", "absent\n");
    setenv("SLABKIT_SIMULATOR", (folder_ / "tablet").c_str(), 1);
    TMainFormServices services = Services();
    services.watchDevices = true;
    TMainForm& w = Open(std::move(services));
    unsetenv("SLABKIT_SIMULATOR");
    ASSERT_TRUE(WaitFor([&] { return tablet.scans == 1; }));
    w.ScanDeviceTimer->stop();
    // The watcher's own report of the new log file is the signal: once the window has
    // seen it, and the events it might have posted have run, no scan may have followed.
    auto* watcher = w.findChild<QFileSystemWatcher*>();
    ASSERT_NE(watcher, nullptr);
    QSignalSpy folderChanges(watcher, &QFileSystemWatcher::directoryChanged);
    WriteFile("tablet/adb.log", "[\"devices\"]\n");
    ASSERT_TRUE(WaitFor([&] { return folderChanges.count() > 0; }));
    Drain();
    EXPECT_EQ(tablet.scans, 1);
    WriteFile("tablet/mode", "normal\n");
    ASSERT_TRUE(WaitFor([&] { return tablet.scans == 2; }));
}

}  // namespace
}  // namespace slabkit::testing

namespace slabkit::testing {
namespace {

// On a system whose libusb has no hot-plug events, the USB id list is polled: a
// simulated tablet plugged in is noticed and read within 10 s, nothing else helping.
TEST_F(DeviceMonitorTest, WithoutHotPlugEventsAPluggedTabletIsNoticedByThePoll) {
    DriversInstalled();
    DemoTablet demo;
    std::ofstream(demo.State() + "/mode") << "absent\n";
    // The fake adb beside the program, as the build places it.
    std::filesystem::create_directory_symlink(SLABKIT_BIN_DIR "/simulator", folder_ / "simulator");
    TMainFormServices services = Services();
    services.device = DefaultDeviceServices();
    services.watchDevices = true;
    services.hotplugUnavailable = true;
    services.watchSimulatorFolder = false;
    TMainForm& w = Open(std::move(services));
    ASSERT_TRUE(WaitFor([&] { return w.FScanCount == 1 && w.FDeviceState == dsUnConnected; }));
    w.ScanDeviceTimer->stop();  // as if 3 s had passed
    std::ofstream(demo.State() + "/mode") << "normal\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.FDeviceState == dsConnectedNormal; }, 10000));
    EXPECT_TRUE(DeviceConnected);
    // The model is asked for after the state shows; under load its answer comes later.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w.lbl_Device_Model_Version->text().isEmpty(); }, 10000));
}

}  // namespace
}  // namespace slabkit::testing
