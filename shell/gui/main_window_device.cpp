// The device monitor of TMainForm: device changes (debounced), the connection check,
// its result with the property reads, the seconds counter and driver installation.
#include <QApplication>
#include <QDir>
#include <algorithm>
#include <ctime>

#include "device/connection_hotplug.h"
#include "device/connection_texts.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"
#include "shell/core/window_texts.h"
#include "shell/gui/main_window.h"
#include "shell/gui/ui_text.h"

namespace slabkit {

void TMainForm::StartWatchingDevices() {
    if (!services_.watchDevices) return;
    // USB plug and unplug; the listener's thread only posts, through the executor like
    // every other worker.
    listener_ = std::make_unique<TDeviceChangeListener>();
    TDeviceChangeListener::Options options;
    options.hotplug = !services_.hotplugUnavailable;
    options.listIds = services_.listUsbIds;
    const bool hotplug = listener_->Start(
        [executor = WindowExecutor(), this] {
            executor([this] { PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0); });
        },
        options);
    if (!hotplug)
        Trace("device changes: no USB hot-plug events; the USB device list is polled instead");
    // The simulated tablet plugs, unplugs and changes mode by its state folder's
    // `mode` and `usb` files. Only those files count: the fake adb writes its log into
    // the same folder, and that must not look like a device change.
    const QByteArray simulator = qgetenv("SLABKIT_SIMULATOR");
    if (!simulator.isEmpty() && services_.watchSimulatorFolder) {
        const QString folder = QString::fromLocal8Bit(simulator);
        const QStringList files = {folder + "/mode", folder + "/usb"};
        simulatorWatcher_ = new QFileSystemWatcher(this);
        simulatorWatcher_->addPath(folder);
        for (const QString& file : files)
            if (QFile::exists(file)) simulatorWatcher_->addPath(file);
        // Files replaced by a rename leave the watch list; watch them again.
        auto rewatch = [this, files] {
            bool added = false;
            for (const QString& file : files)
                if (QFile::exists(file) && !simulatorWatcher_->files().contains(file))
                    added = simulatorWatcher_->addPath(file) || added;
            return added;
        };
        connect(simulatorWatcher_, &QFileSystemWatcher::fileChanged, this, [this, rewatch] {
            rewatch();
            PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        });
        connect(simulatorWatcher_, &QFileSystemWatcher::directoryChanged, this, [this, rewatch] {
            if (rewatch()) PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        });
    }
}

void TMainForm::SetDeviceConnected(bool connected) {
    DeviceConnected = connected;
    NavBar->update();
}

void TMainForm::WMDeviceChange(intptr_t wParam) {
    if (wParam != DBT_DEVNODES_CHANGED) {
        Trace("device change " + std::to_string(wParam));
        return;
    }
    // Of a burst of changes, the first is handled at once and the rest within 3 s are
    // folded into one more look when the 3 s are over.
    if (ScanDeviceTimer->isActive()) {
        FChangeDropped = true;
        return;
    }
    ScanDeviceTimer->start();
    ++FScanCount;
    const std::vector<TUsbPresence> devices = services_.device.enumerateUsb
                                                  ? services_.device.enumerateUsb()
                                                  : std::vector<TUsbPresence>{};
    lastScanTablets_ = TabletPresence(devices);
    ShowStatus(0, U(texts::kStatusScanning));
    const TScanResult scan = ScanForTablet(devices);
    if (!scan.lastVendorId.empty()) lbl_VID->setText(U(scan.lastVendorId));
    switch (scan.outcome) {
        case TScanOutcome::DriverNeeded:
            ShowDevicePage(dsConnecting);
            PostMessage(WM_INSTALLDRIVER);
            break;
        case TScanOutcome::TabletSeen:
            ShowDevicePage(dsConnecting);
            PostMessage(WM_CHECKCONNECT);
            break;
        case TScanOutcome::NoTablet:
            SetDeviceConnected(false);
            ShowStatus(-1, U(texts::kStatusUnconnected));
            ShowDevicePage(dsUnConnected);
            break;
    }
}

std::vector<std::string> TMainForm::TabletPresence(const std::vector<TUsbPresence>& devices) {
    std::vector<std::string> tablets;
    for (const TUsbPresence& device : devices)
        if (IsTabletVendorId(device.vendorId))
            tablets.push_back(device.vendorId + (device.needsDriver ? "!" : ""));
    std::sort(tablets.begin(), tablets.end());
    return tablets;
}

// The debounce is over. A change dropped meanwhile is looked at now, but only acted on
// when the tablets on the bus differ from what the scan saw: a tablet that left and came
// back within the 3 s is not lost, and a burst of one plug-in still makes one check.
void TMainForm::ScanDeviceTimerTimer() {
    if (!FChangeDropped) return;
    FChangeDropped = false;
    const std::vector<TUsbPresence> devices = services_.device.enumerateUsb
                                                  ? services_.device.enumerateUsb()
                                                  : std::vector<TUsbPresence>{};
    if (TabletPresence(devices) != lastScanTablets_)
        PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
}

void TMainForm::WMCheckConnect() {
    if (FConnectThread) return;
    ShowStatus(0, U(texts::kStatusChecking));
    QPointer<TMainForm> window(this);
    FConnectThread = std::make_unique<TCheckDeviceConnectThread>(
        services_.device.probeFactory, *services_.sleeper, WindowExecutor(),
        [window](bool found, int mode) {
            if (window) window->PostMessage(WM_CONNECTRESULT, found ? 1 : 0, mode);
        });
    FConnectThread->Start();
}

void TMainForm::WMConnectResult(bool found, int mode) {
    FConnectThread.reset();  // the worker has raised its event and is ending
    SetDeviceConnected(found);
    if (!found) {
        ShowStatus(-1, U(texts::kStatusUnconnected));
        ShowDevicePage(dsUnConnected);
    } else if (mode == TCheckDeviceConnectThread::kModeMaskRom) {
        // Found, so a flash start reaches the pre-flash check, which says why it cannot.
        ShowStatus(3, U(texts::kMaskRomStatus));
        ShowDevicePage(dsMaskRom);
    } else if (mode == TCheckDeviceConnectThread::kModeNormal) {
        ShowStatus(2, U(texts::kStatusNormal));
        const TDeviceProperties p = services_.device.readProperties
                                        ? services_.device.readProperties()
                                        : TDeviceProperties{};
        if (!p.model.empty()) {
            FDeviceModel = p.model;  // read by the catalog pages as DeviceName
            NotifyDeviceName();
        }
        ModelLabel->setText(U(texts::kModelPrefix) + U(p.model));
        lbl_Device_Model_Version->setText(U(p.model));
        lbl_Android_Version->setText(U(p.androidVersion));
        FHardwareName = p.cpuBoard;
        FBogoMips = p.bogoMips;
        lbl_CPU_Board->setText(U(p.cpuBoard));
        lbl_BogoMIPS->setText(U(p.bogoMips));
        lbl_Build_Display_Version->setText(U(p.displayId));
        lbl_BuildDate->setText(U(p.buildDate));
        lbl_Linux_Version->setText(U(p.kernel));
        lbl_ROM_Version->setText(U(p.romVersion));
        ShowDevicePage(dsConnectedNormal);
    } else {
        ShowStatus(3, U(texts::kStatusLoader));
        ShowDevicePage(dsConnectedBootLoader);
    }
    EndDriverHook();
}

void TMainForm::tmr_Seconds_CountTimer() {
    const auto tick = SecondsCounter.OnTick();
    if (!tick) return;
    StatusLabel2->setText(U(tick->text));
    if (tick->timedOut) FlashPage->StopCheck();
}

// ---- Driver installation ---------------------------------------------------------------------

void TMainForm::WMInstallDriver() {
    FHookActive = true;  // the hook components do not exist on this platform
    if (FInstallDriverThread) return;
    ShowStatus(0, U(texts::kStatusInstallingDriver));
    // An installed package shipped the rules: only whether access works is looked at.
    auto enumerate = services_.device.enumerateUsb;
    auto accessMissing = [enumerate] {
        if (!enumerate) return false;
        for (const TUsbPresence& device : enumerate())
            if (IsTabletVendorId(device.vendorId) && device.needsDriver) return true;
        return false;
    };
    FInstallDriverThread = std::make_unique<TInstallDriverThread>(
        services_.driverStep(), services_.runElevated, accessMissing, WindowExecutor(),
        [this](TDriverOutcome outcome) { InstallDone(outcome); });
    FInstallDriverThread->Start();
}

void TMainForm::InstallDone(TDriverOutcome outcome) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    WriteDriverMarkers(local);
    FInstallDriverThread.reset();
    if (outcome == TDriverOutcome::AccessMissing) {
        // The rules are in place but the tablet still cannot be opened: a connection
        // check could only time out. The connecting page says what helps (where a
        // timed-out check says so too), the status bar offers the re-check link.
        SetDeviceConnected(false);
        ShowDevicePage(dsConnecting);
        ShowStatus(-1, U(texts::kStatusUnconnected));
        SecondsCounter.Finish();
        StatusLabel2->setText(U(texts::kStatusUsbAccessMissing));
        return;
    }
    if (outcome == TDriverOutcome::AccessReady) ShowStatus(0, U(texts::kStatusUsbAccessReady));
    PostMessage(WM_CHECKCONNECT);
}

void TMainForm::EndDriverHook() { FHookActive = false; }

}  // namespace slabkit
