// The flash page inside the window: the start handler's refusals, a whole flash into
// the simulated tablet, the mask ROM page's revive, the check's error and the counter's
// time-out reaching view 1, a failed flash coming back usable, one flash at a time, the
// loader page's restart button and the verify option.
#include <condition_variable>

#include "archive_support.h"
#include "device/loader/usb_lib.h"
#include "flash/flash_texts.h"
#include "recording_usb_lib.h"
#include "support/read_file.h"
#include "tools/firmware/firmware_builder.h"
#include "window_fixture.h"

namespace slabkit::testing {
namespace {

namespace ft = flash_texts;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Every wait lasts until a stop is requested (or 10 s): a tablet that takes its time.
class StuckSleeper final : public Sleeper {
  public:
    bool Sleep(int, std::stop_token stop) override {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        ++sleeps;
        wake.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; });
        return !stop.stop_requested();
    }
    std::atomic<int> sleeps{0};
};

class FlashPageTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(firmware::WriteImageFile((folder_ / "rom.img").string(),
                                             firmware::StandardLayout(40000, 2)));
    }
    void TearDown() override {
        WindowTest::TearDown();
        unsetenv("SLABKIT_SIMULATOR");
        unsetenv("TMPDIR");
    }

    // A window on the flash page whose loader transport is `usb`; adb counts `devices`.
    TMainForm& OpenFlashPage(TUSBLib& usb, Sleeper* sleeper = nullptr) {
        if (!std::filesystem::exists(folder_ / "set.ini")) DriversInstalled();
        TMainFormServices services = Services();
        services.flash.usb = &usb;
        services.flash.sleeper = sleeper;
        services.flash.countDevices = [this] { return devices.load(); };
        services.flash.chooseFile = [this](QWidget*, const QString& title, const QString& filter,
                                           const QString& folder) {
            dialogs.push_back({title, filter, folder});
            return chosen;
        };
        services.flash.logPath = (folder_ / "flash.log").string();
        TMainForm& w = Open(std::move(services));
        // The first show's device scan (no tablet) is over before a test sets the flag.
        EXPECT_TRUE(WaitFor([&] { return tablet.scans == 1; }));
        Drain();
        w.ClickGroupButton(1);
        return w;
    }
    TFlashPage& Page() { return *form->FlashPage; }
    void Choose(const std::string& path) {
        chosen = Q(path);
        QTest::mouseClick(Page().TovixBrowseButton1, Qt::LeftButton, {}, QPoint(10, 10));
    }
    void PressStart() {
        QTest::mouseClick(Page().TovixStartFlashROMButton1, Qt::LeftButton, {}, QPoint(20, 20));
    }
    bool Showing(QWidget* widget) { return widget->isVisibleTo(Page().Panel_ROM_Flash); }

    struct Dialog {
        QString title, filter, folder;
    };
    std::atomic<int> devices{1};
    QString chosen;
    std::vector<Dialog> dialogs;
    CountingSleeper instant;
};

TEST_F(FlashPageTest, TheBrowseButtonOffersFirmwarePackagesFromTheFirmwareFolder) {
    RecordingUSBLib usb(instant);
    TMainForm& w = OpenFlashPage(usb);
    EXPECT_EQ(VisiblePage(), 20);
    EXPECT_EQ(Page().FView, 1);
    Choose("/data/roms/固件 1.zip");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].filter,
              QString::fromUtf8("安卓固件包(*.img;*.zip;*.rar) (*.img *.zip *.rar)"));
    EXPECT_EQ(dialogs[0].folder + "/", Q(GetRomFolder()));
    EXPECT_EQ(Page().OpenDialog2->nameFilters(), QStringList{dialogs[0].filter});
    EXPECT_EQ(Page().ROMPathLabel1->Caption(), QString::fromUtf8("/data/roms/固件 1.zip"));
    EXPECT_EQ(Page().FRomFile, "/data/roms/固件 1.zip");
    // The path field opens the dialog too; cancelling it keeps the file.
    chosen.clear();
    QTest::mouseClick(Page().ROMPathLabel1, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(Page().FRomFile, "/data/roms/固件 1.zip");
    EXPECT_EQ(w.FlashPage->FFlashState, 1);
}

TEST_F(FlashPageTest, StartIsRefusedWithoutOneTabletOrAFile) {
    struct Case {
        const char* what;
        bool connected;
        int adbDevices;
        const char* file;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"no tablet", false, 1, "rom.img", ft::kNoDevice, ft::kCaptionError},
        {"two tablets", true, 2, "rom.img", ft::kTooManyDevices, ft::kCaptionError},
        {"no file", true, 1, "", ft::kNoRomFile, ft::kCaptionErrorHint},
    };
    RecordingUSBLib usb(instant);
    OpenFlashPage(usb);
    for (const Case& c : cases) {
        boxes.clear();
        DeviceConnected = c.connected;
        devices = c.adbDevices;
        Page().FRomFile = *c.file ? (folder_ / c.file).string() : "";
        PressStart();
        ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); })) << c.what;
        EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(boxes[0].caption, QString::fromUtf8(c.caption)) << c.what;
        EXPECT_EQ(boxes[0].owner, nullptr) << c.what;
        EXPECT_EQ(boxes[0].icon, QMessageBox::Information) << c.what;
        EXPECT_EQ(Page().FFlashState, 1) << c.what;
        EXPECT_EQ(Page().FView, 1) << c.what;
    }
    EXPECT_EQ(usb.Count("format"), 0);
}

// A tablet in its loader (adb lists nothing) and a ZIP package: the page shows its
// progress, the simulated storage ends up holding the image, the finished view shows.
TEST_F(FlashPageTest, AZipPackageIsFlashedIntoTheSimulatedTablet) {
    WriteFile("tablet/mode", "loader\n");
    WriteFile("tablet/usb", "format_polls=2\n");
    setenv("SLABKIT_SIMULATOR", (folder_ / "tablet").c_str(), 1);
    setenv("TMPDIR", folder_.c_str(), 1);
    const firmware::FImageLayout layout = firmware::StandardLayout(60000, 7);
    ASSERT_TRUE(firmware::WriteImageFile((folder_ / "update.img").string(), layout));
    ASSERT_TRUE(
        MakeZip((folder_ / "p.zip").string(), {{"update.img", ReadFile(folder_ / "update.img")}}));
    TUSBLib usb(instant);
    TMainForm& w = OpenFlashPage(usb);
    DeviceConnected = true;
    devices = 0;
    Choose((folder_ / "p.zip").string());
    std::vector<int> positions;
    QObject::connect(&Page(), &TFlashPage::FlashEnded,
                     [&](bool) { positions.push_back(Page().ProgressBar1->ProgressPos()); });
    PressStart();
    ASSERT_TRUE(WaitFor([&] { return Page().FFlashState == 2; }));
    EXPECT_EQ(Page().FView, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !positions.empty(); }, 20000));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text.toStdString());
    EXPECT_EQ(positions[0], 100);
    EXPECT_EQ(Page().FView, 3);
    EXPECT_EQ(Page().FFlashState, 1);
    EXPECT_TRUE(Showing(Page().Label15));
    EXPECT_EQ(Page().Label15->text(), QString::fromUtf8(ft::kFlashSucceeded));
    EXPECT_FALSE(Showing(Page().TovixStartFlashROMButton1));
    // The package stays chosen (its unpacked image went with the flash).
    EXPECT_EQ(Page().FRomFile, (folder_ / "p.zip").string());
    for (const firmware::FExpectedWrite& write : firmware::ExpectedWrites(layout)) {
        for (uint32_t lba : write.lbas) {
            std::ifstream in(folder_ / "tablet/storage.img", std::ios::binary);
            in.seekg(std::streamoff(lba) * 512);
            std::string bytes(write.bytes.size(), '\0');
            in.read(bytes.data(), std::streamsize(bytes.size()));
            EXPECT_TRUE(bytes == std::string(write.bytes.begin(), write.bytes.end()))
                << write.name << " at " << lba;
        }
    }
    // Selecting the page again shows the view of its state.
    w.ClickGroupButton(0);
    w.ClickGroupButton(1);
    EXPECT_EQ(Page().FView, 1);
}

// A simulated tablet in its boot ROM (the monitor found it): the start is refused with the
// mask ROM text, and adb was never asked to reboot anything.
TEST_F(FlashPageTest, AMaskRomTabletIsRefusedWithItsOwnText) {
    WriteFile("tablet/mode", "maskrom\n");
    WriteFile("tablet/serial", "SIM0001\n");
    setenv("SLABKIT_SIMULATOR", (folder_ / "tablet").c_str(), 1);
    ASSERT_TRUE(firmware::WriteImageFile((folder_ / "update.img").string(),
                                         firmware::StandardLayout(20000, 3)));
    TUSBLib usb(instant);
    OpenFlashPage(usb);
    DeviceConnected = true;
    devices = 0;
    Choose((folder_ / "update.img").string());
    PressStart();
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(ft::kMaskRomTablet));
    EXPECT_EQ(Page().FFlashState, 1);
    EXPECT_EQ(Page().FView, 1);
    EXPECT_EQ(ReadFile(folder_ / "tablet/adb.log").find("reboot"), std::string::npos);
    EXPECT_EQ(ReadFile(folder_ / "tablet/loader.log"), "");
}

// The mask ROM page's "救砖" with the package chosen on the flash page: the flash page
// shows the loader file going to the boot ROM, then the flash; the tablet comes up and
// ends up holding the package, byte for byte.
TEST_F(FlashPageTest, TheMaskRomPageRevivesTheTabletWithTheFlashPagesPackage) {
    WriteFile("tablet/mode", "maskrom\n");
    WriteFile("tablet/usb", "format_polls=2\n");
    setenv("SLABKIT_SIMULATOR", (folder_ / "tablet").c_str(), 1);
    setenv("TMPDIR", folder_.c_str(), 1);
    firmware::FImageLayout layout = firmware::StandardLayout(60000, 12);
    ASSERT_TRUE(firmware::WriteImageFile((folder_ / "update.img").string(), layout));
    ASSERT_TRUE(
        MakeZip((folder_ / "p.zip").string(), {{"update.img", ReadFile(folder_ / "update.img")}}));
    TUSBLib usb(instant);
    TMainForm& w = OpenFlashPage(usb);
    DeviceConnected = true;
    devices = 0;
    Choose((folder_ / "p.zip").string());
    w.ClickGroupButton(0);
    w.ShowDevicePage(dsMaskRom);
    ASSERT_EQ(VisiblePage(), 14);
    EXPECT_TRUE(w.ReviveButton->isVisibleTo(w.Panel_Device_MaskRom));
    EXPECT_EQ(w.ReviveButton->Caption(), QString::fromUtf8(ft::kReviveButtonCaption));
    EXPECT_TRUE(w.lbl_MaskRomPackage->text().endsWith("p.zip"))
        << w.lbl_MaskRomPackage->text().toStdString();

    std::vector<bool> ended;
    QObject::connect(&Page(), &TFlashPage::FlashEnded, [&](bool ok) { ended.push_back(ok); });
    QTest::mouseClick(w.ReviveButton, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(VisiblePage(), 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty(); }, 20000));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text.toStdString());
    EXPECT_TRUE(ended[0]);
    EXPECT_EQ(Page().FView, 3);
    EXPECT_EQ(ReadFile(folder_ / "tablet/bootrom.log"),
              "ENTRY 0x0471 6144 CRC_OK\nENTRY 0x0472 40960 CRC_OK\nLOADER_STARTED\n");
    for (const firmware::FExpectedWrite& write : firmware::ExpectedWrites(layout)) {
        for (uint32_t lba : write.lbas) {
            std::ifstream in(folder_ / "tablet/storage.img", std::ios::binary);
            in.seekg(std::streamoff(lba) * 512);
            std::string bytes(write.bytes.size(), '\0');
            in.read(bytes.data(), std::streamsize(bytes.size()));
            EXPECT_TRUE(bytes == std::string(write.bytes.begin(), write.bytes.end()))
                << write.name << " at " << lba;
        }
    }
    // The record names the revive, each entry and the flash that followed.
    ASSERT_TRUE(WaitFor([&] {
        return ReadFile(folder_ / "flash.log").find("result: succeeded") != std::string::npos;
    }));
    const std::string record = ReadFile(folder_ / "flash.log");
    EXPECT_NE(record.find(std::string(ft::kRevivePushing) + " rk29_usbplug"), std::string::npos)
        << record;
    EXPECT_NE(record.find(ft::kReviveStarted), std::string::npos) << record;
}

// Without a package chosen, "救砖" asks for one; a cancelled dialog starts nothing, the
// package chosen through the page's own link is the one used.
TEST_F(FlashPageTest, TheMaskRomPageAsksForAPackageWhenNoneIsChosen) {
    RecordingUSBLib usb(instant);
    TMainForm& w = OpenFlashPage(usb);
    DeviceConnected = true;
    w.ClickGroupButton(0);
    w.ShowDevicePage(dsMaskRom);
    EXPECT_EQ(w.lbl_MaskRomPackage->text(),
              QString::fromUtf8("尚未选择固件包（点击“救砖”时选择）"));
    chosen.clear();
    QTest::mouseClick(w.ReviveButton, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(VisiblePage(), 14);
    EXPECT_EQ(Page().FFlashState, 1);

    chosen = Q((folder_ / "rom.img").string());
    QTest::mouseClick(w.lbl_MaskRomChoose, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_TRUE(w.lbl_MaskRomPackage->text().endsWith("rom.img"));
    QTest::mouseClick(w.ReviveButton, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(VisiblePage(), 20);
    // This tablet turned out to be in its loader already: flashed as usual.
    ASSERT_TRUE(WaitFor([&] { return Page().FView == 3; }));
    EXPECT_GT(usb.Count("write"), 0);
}

// A boot ROM that does not run the loader (a byte changed on the way): the page says why
// in its message box and comes back usable; the tablet stays in mask ROM, untouched.
TEST_F(FlashPageTest, ALoaderThatDoesNotStartIsToldAndTheTabletStaysInMaskRom) {
    WriteFile("tablet/mode", "maskrom\n");
    WriteFile("tablet/usb", "bootrom_corrupt=0x472\n");
    setenv("SLABKIT_SIMULATOR", (folder_ / "tablet").c_str(), 1);
    TUSBLib usb(instant);
    TMainForm& w = OpenFlashPage(usb);
    DeviceConnected = true;
    devices = 0;
    Choose((folder_ / "rom.img").string());
    w.ClickGroupButton(0);
    w.ShowDevicePage(dsMaskRom);
    QTest::mouseClick(w.ReviveButton, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
    EXPECT_TRUE(boxes[0].text.startsWith(QString::fromUtf8(ft::kReviveNotStarted)))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("still in mask ROM")) << boxes[0].text.toStdString();
    EXPECT_EQ(Page().FFlashState, 1);
    EXPECT_EQ(Page().FView, 1);
    EXPECT_EQ(ReadFile(folder_ / "tablet/mode"), "maskrom\n");
    EXPECT_EQ(ReadFile(folder_ / "tablet/loader.log"), "");
}

TEST_F(FlashPageTest, TheChecksErrorReachesViewOneWithItsText) {
    RecordingUSBLib usb(instant);
    OpenFlashPage(usb);
    DeviceConnected = true;
    WriteFile("notes.img", "not firmware\n");
    Page().FRomFile = (folder_ / "notes.img").string();
    PressStart();
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
    // The fixed text, then why.
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(ft::kNotAnImage) + "\n\n" +
                                 QString::fromUtf8(ft::kReasonLabel) +
                                 "the file starts with 6E 6F 74 20, not \"RKFW\" (an image), "
                                 "\"PK\" (a ZIP) or \"Rar!\" (a RAR)");
    EXPECT_EQ(boxes[0].caption, QString::fromUtf8(ft::kCaptionError));
    EXPECT_EQ(Page().FFlashState, 1);
    EXPECT_EQ(Page().FView, 1);
    EXPECT_TRUE(Showing(Page().TovixStartFlashROMButton1));
}

// The 45th second of the connection counter ends the check's wait for the tablet;
// while it waits, a second start (the button, or a download sent to the page) is refused.
TEST_F(FlashPageTest, TheCounterTimeoutStopsTheCheckAndNoSecondStartMeanwhile) {
    StuckSleeper slow;
    RecordingUSBLib usb(slow);
    usb.loaderReady = [] { return false; };  // normal mode: the loader is slow to come
    TMainForm& w = OpenFlashPage(usb, &slow);
    DeviceConnected = true;
    Page().FRomFile = (folder_ / "rom.img").string();
    PressStart();
    ASSERT_TRUE(WaitFor([&] {
        return Page().Label13->text() == QString::fromUtf8(ft::kScanningDevice) && slow.sleeps > 0;
    }));
    PressStart();
    EXPECT_FALSE(Page().FlashPackage((folder_ / "other.img").string()));
    Drain();
    EXPECT_EQ(Page().FFlashState, 2);
    EXPECT_EQ(Page().FRomFile, (folder_ / "rom.img").string());
    EXPECT_TRUE(boxes.empty());
    w.SecondsCounter.Reset();
    for (int second = 0; second < 46; ++second) w.tmr_Seconds_CountTimer();
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(ft::kCheckStopped));
    EXPECT_EQ(Page().FFlashState, 1);
    EXPECT_EQ(Page().FView, 1);
    EXPECT_EQ(usb.Count("format"), 0);
}

// Closing the window while a flash waits for the tablet stops the flash and waits for
// it: nothing is left running, and the tablet is neither formatted nor restarted.
TEST_F(FlashPageTest, ClosingTheWindowStopsARunningFlash) {
    StuckSleeper slow;
    RecordingUSBLib usb(slow);
    usb.loaderReady = [] { return false; };
    OpenFlashPage(usb, &slow);
    DeviceConnected = true;
    ASSERT_TRUE(Page().FlashPackage((folder_ / "rom.img").string()));
    ASSERT_TRUE(WaitFor([&] { return slow.sleeps > 0; }));
    form.reset();  // returns once the session has ended
    const int sleeps = slow.sleeps;
    EXPECT_LE(sleeps, 2);
    EXPECT_EQ(usb.Count("format"), 0);
    EXPECT_EQ(usb.Count("reset"), 0);
}

// A flash that fails (the tablet pulled out in the middle) says so with the place of the
// flash log, and the page is ready for the next start.
TEST_F(FlashPageTest, AFailedFlashReturnsThePageToAUsableView) {
    RecordingUSBLib usb(instant);
    usb.goneAtWrite = 14;  // the kernel's second block, after twelve parameter copies
    OpenFlashPage(usb);
    DeviceConnected = true;
    ASSERT_TRUE(Page().FlashPackage((folder_ / "rom.img").string()));
    ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
    const QString expected = QString::fromUtf8(ft::kFlashDisconnectedHead) + "kernel" +
                             QString::fromUtf8(ft::kFlashDisconnectedTail);
    EXPECT_TRUE(boxes[0].text.startsWith(expected)) << boxes[0].text.toStdString();
    // Past the format, the text says the tablet's firmware is erased, and why it failed.
    EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(ft::kFirmwareErased)))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(ft::kReasonLabel) +
                                       "partition 'kernel', LBA 0x00004020"))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.endsWith(Q((folder_ / "flash.log").string())))
        << boxes[0].text.toStdString();
    EXPECT_EQ(Page().FFlashState, 1);
    EXPECT_EQ(Page().FView, 1);
    EXPECT_TRUE(Showing(Page().TovixStartFlashROMButton1));
    EXPECT_EQ(usb.Count("reset"), 0);
    // The record of the flash is there to send.
    ASSERT_TRUE(WaitFor([&] {
        return ReadFile(folder_ / "flash.log").find("result: failed") != std::string::npos;
    }));
    usb.goneAtWrite = 0;
    boxes.clear();
    PressStart();
    ASSERT_TRUE(WaitFor([&] { return Page().FView == 3; }));
    EXPECT_TRUE(boxes.empty());
}

// Reading back is on by default (the loader confirms writes before it programs them);
// a user who turns it off is remembered, and that flash reads nothing back.
TEST_F(FlashPageTest, TheVerifyOptionIsOnByDefaultAndRemembered) {
    RecordingUSBLib usb(instant);
    OpenFlashPage(usb);
    EXPECT_TRUE(Page().VerifyCheckBox->isChecked());
    EXPECT_TRUE(Showing(Page().VerifyCheckBox));
    DeviceConnected = true;
    ASSERT_TRUE(Page().FlashPackage((folder_ / "rom.img").string()));
    ASSERT_TRUE(WaitFor([&] { return Page().FView == 3; }));
    EXPECT_FALSE(Showing(Page().VerifyCheckBox));
    EXPECT_GT(usb.Count("write"), 0);
    EXPECT_EQ(usb.Count("read"), usb.Count("write"));

    Page().ShowFlashView(1);
    Page().VerifyCheckBox->click();
    EXPECT_EQ(ReadSetting("Flash", "Verify", ""), "0");
    form.reset();
    RecordingUSBLib unverified(instant);
    OpenFlashPage(unverified);
    DeviceConnected = true;
    ASSERT_FALSE(Page().VerifyCheckBox->isChecked());
    ASSERT_TRUE(Page().FlashPackage((folder_ / "rom.img").string()));
    ASSERT_TRUE(WaitFor([&] { return Page().FView == 3; }));
    EXPECT_GT(unverified.Count("write"), 0);
    EXPECT_EQ(unverified.Count("read"), 0);
}

TEST_F(FlashPageTest, TheLoaderPagesRestartButtonRestartsTheTabletFromItsLoader) {
    RecordingUSBLib usb(instant);
    TMainForm& w = OpenFlashPage(usb);
    w.ClickGroupButton(0);
    w.ShowDevicePage(dsConnectedBootLoader);
    ASSERT_EQ(VisiblePage(), 13);
    QTest::mouseClick(w.TovixRestartButton1, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(WaitFor([&] { return usb.Count("reset") == 1; }));
    EXPECT_EQ(usb.calls, (std::vector<std::string>{"path", "reset"}));
    // No loader path: nothing is sent.
    usb.devicePath = [] { return std::string(); };
    QTest::mouseClick(w.TovixRestartButton1, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(WaitFor([&] { return usb.Count("path") == 2; }));
    form.reset();  // joins the restart threads
    EXPECT_EQ(usb.Count("reset"), 1);
}

}  // namespace
}  // namespace slabkit::testing
