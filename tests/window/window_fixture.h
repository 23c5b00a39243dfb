// A main window in a fresh program folder, with fake device access and recorded
// commands, driven on the offscreen platform.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "device/loader/usb_lib.h"
#include "foundation/UGlobal.h"
#include "shell/gui/main_window.h"
#include "shell/gui/message_box.h"
#include "support/counting_sleeper.h"
#include "support/webengine_env.h"

namespace slabkit::testing {

// Creates one QApplication for the whole test binary on first call. The comma operator runs
// PrepareWebEngine before the constructor. argc and argv are static because QApplication requires
// them to outlive it.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = (PrepareWebEngine(), new QApplication(argc, argv));
    return *app;
}

// A USB bus with nothing on it: the flash page of most window tests finds no loader.
class EmptyUsbBus final : public UsbBus {
  public:
    ~EmptyUsbBus() override { DropKeptConnections(); }
    std::vector<UsbBusDevice> Enumerate() override { return {}; }
    // Open never yields a connection, so no loader is ever reachable on this bus.
    std::unique_ptr<UsbConnection> Open(const std::string&) override { return nullptr; }
};

// What the fake tablet answers.
struct FakeTablet {
    // Each enumerateUsb call returns usb. scans and checks count the fakes' calls and are atomic
    // because the test thread polls them while the window's threads may update them.
    std::vector<TUsbPresence> usb;
    std::atomic<bool> adb{false};
    std::atomic<bool> loader{false};
    std::atomic<bool> maskRom{false};
    std::atomic<int> scans{0};
    std::atomic<int> checks{0};
    std::string serial;
    TDeviceProperties properties;
};

class FakeProbe : public TConnectionProbe {
  public:
    explicit FakeProbe(FakeTablet& tablet) : tablet_(tablet) {}
    bool MaskRomTabletPresent() override { return tablet_.maskRom; }
    bool IsDeviceConnected() override { return tablet_.adb; }
    // The loader path and TestUnitReady agree only on "sim:loader", so a loader is ready exactly
    // when the loader flag is set.
    std::string GetDevicePath() override { return tablet_.loader ? "sim:loader" : ""; }
    bool TestUnitReady(const std::string& path) override { return path == "sim:loader"; }

  private:
    FakeTablet& tablet_;
};

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        // The folder is named by process ID and test name, so separate runs and tests never share
        // one. It is wiped first in case a crashed run left it behind.
        folder_ = std::filesystem::temp_directory_path() /
                  ("slabkit-window-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // The trailing slash makes the override a directory prefix.
        SetProgramFolderOverride(folder_.string() + "/");
        setenv("XDG_DOCUMENTS_DIR", (folder_ / "docs").c_str(), 1);
        // DeviceConnected is global and would otherwise carry over between tests.
        DeviceConnected = false;
        // Every message box is recorded and answered Ok unless a test installs its own answerer.
        SetMessageBoxAnswerer([this](const TMessageBoxRequest& request) {
            boxes.push_back(request);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override {
        // The window is destroyed and pending events run before the overrides are cleared and the
        // folder removed, so nothing it queued touches a deleted folder.
        form.reset();
        QCoreApplication::processEvents();
        SetMessageBoxAnswerer(nullptr);
        SetProgramFolderOverride("");
        std::filesystem::remove_all(folder_);
    }

    void WriteFile(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((folder_ / name).parent_path());
        std::ofstream(folder_ / name) << text;
    }
    // These markers make the window treat its drivers as installed.
    void DriversInstalled() { WriteFile("set.ini", "[Driver]\nADB=1\nRK=30\n"); }

    TMainFormServices Services() {
        TMainFormServices services;
        // Every fake bumps its counter before returning the tablet's state. Commands, elevated
        // programs and URLs are recorded, not run.
        services.watchDevices = false;
        services.sleeper = &sleeper;
        services.device.enumerateUsb = [this] {
            ++tablet.scans;
            return tablet.usb;
        };
        services.device.probeFactory = [this] {
            ++tablet.checks;
            return std::make_unique<FakeProbe>(tablet);
        };
        services.device.readProperties = [this] { return tablet.properties; };
        services.device.getDeviceSerial = [this] { return tablet.serial; };
        services.runCommand = [this](const std::string& line) { commands.push_back(line); };
        services.runElevated = [this](const std::string& program, const std::vector<std::string>&) {
            elevated.push_back(program);
        };
        services.openUrl = [this](const std::string& address) { opened.push_back(address); };
        // The flash page sees the fake tablet's adb count and a USB bus with no loader on it.
        services.flash.countDevices = [this] { return tablet.adb ? 1 : 0; };
        services.flash.usb = &noLoader;
        return services;
    }

    // Creates and shows the window; the first show runs.
    TMainForm& Open(TMainFormServices services) {
        form = std::make_unique<TMainForm>(std::move(services));
        form->show();
        return *form;
    }
    TMainForm& Open() { return Open(Services()); }

    // Processes events until `predicate` holds or 5 s have passed.
    template <class Predicate>
    bool WaitFor(Predicate predicate) {
        return QTest::qWaitFor(predicate, 5000);
    }
    // Lets every queued message run.
    void Drain() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    int VisiblePage() {
        // Returns the tag of the single visible page. Otherwise it returns minus the count of
        // visible pages: -2 for two, 0 for none.
        int tag = -1, count = 0;
        for (TTovixPanel* page : form->FPages)
            if (page->isVisible()) {
                tag = page->Tag();
                ++count;
            }
        return count == 1 ? tag : -count;
    }

    std::filesystem::path folder_;
    CountingSleeper sleeper;
    EmptyUsbBus noBus;
    // Declared after sleeper and noBus, so it is built after both and destroyed before either.
    TUSBLib noLoader{noBus, sleeper};
    FakeTablet tablet;
    std::vector<std::string> commands, elevated, opened;
    std::vector<TMessageBoxRequest> boxes;
    // Declared last so the window is destroyed before the fakes and records its services call
    // into.
    std::unique_ptr<TMainForm> form;
};

}  // namespace slabkit::testing
