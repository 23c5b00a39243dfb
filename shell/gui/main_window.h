// TMainForm: the program's one top-level window. A frameless 852 x 588 window with
// its own navigation bar, a page area showing one page at a time, and a status bar.
// It is the hub of the program: it owns the device monitor's timers and state, the
// worker references (one per kind) and the navigation state.
//
// Thread rules: user-interface thread only. Workers reach the window only through
// PostMessage or the executor from WindowExecutor(), both of which drop the event
// when the window no longer exists.
//
// The components are public fields, as in a form design, so the program's other
// windows and the tests can reach them by their names.
#pragma once

#include <QFileSystemWatcher>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/queue_download.h"
#include "catalog/tovix_external.h"
#include "controls/gui/tovix_buttons.h"
#include "controls/gui/tovix_panels.h"
#include "device/connection_check.h"
#include "device/connection_monitor.h"
#include "device/driver_install.h"
#include "download/file_download_helper.h"
#include "download/file_download_manager.h"
#include "foundation/executor.h"
#include "foundation/sleeper.h"
#include "foundation/thread_owner.h"
#include "shell/core/download_list.h"
#include "shell/core/update_checker.h"
#include "shell/core/window_navigation.h"
#include "shell/gui/apk_dialog_form.h"
#include "shell/gui/catalog_page.h"
#include "shell/gui/device_services.h"
#include "shell/gui/file_manager/file_manage_form.h"
#include "shell/gui/flash_page.h"
#include "shell/gui/link_label.h"
#include "shell/gui/single_instance.h"
#include "shell/gui/window_messages.h"

namespace slabkit {

class TDeviceChangeListener;
class TDownloadManagePage;

// What the window uses from outside; tests replace any of it.
struct TMainFormServices {
    TDeviceServices device = DefaultDeviceServices();
    Sleeper* sleeper = nullptr;  // counted waits of the workers; nullptr: real time
    // Runs a console command line without waiting for its end (adb kill-server,
    // the restart tiles).
    std::function<void(const std::string& commandLine)> runCommand;
    // Starts a program elevated (driver installation).
    TElevatedLauncher runElevated;
    // What the driver installation does on this installation (default: decided from
    // the program's folders and the system's udev rules folders).
    std::function<TDriverStep()> driverStep;
    std::function<void(const std::string& address)> openUrl;
    // Listen for USB device changes: libusb hot-plug events, or where libusb has none, a
    // poll of the USB id list every 2 s; and the simulator's state folder.
    bool watchDevices = true;
    // Poll the USB id list even where hot-plug events exist (tests of the fallback).
    bool hotplugUnavailable = false;
    // Watch the simulator's state folder for mode changes (with SLABKIT_SIMULATOR).
    bool watchSimulatorFolder = true;
    // The USB id list the poll compares; the current bus's when empty.
    std::function<std::vector<std::string>()> listUsbIds;
    // The flash page's device count, file dialog, loader transport and flash log (the
    // window adds its executor, its WM_FLASHCHECKERROR and the sleeper above).
    TFlashPageServices flash;
    // The program's first command-line argument (handed to the link handler).
    std::string firstArgument;
    // The servers addressed (default: the services.ini files, read once).
    std::optional<FRemoteServices> remoteServices;
    // Hands a complete report address to the statistics library (default: the
    // library's SendData when it is loaded, else nothing).
    std::function<void(const std::string& address)> sendStatistics;
    // adb and the pickers of the APK dialogs (the window adds its thread owner and
    // executor when it opens one).
    TApkDialogServices apkDialogs;
    // The task store's file; empty: download.db next to the program.
    std::string downloadDatabase;
    // The download engine's one-second retry pause; nullptr: real time.
    Sleeper* downloadSleeper = nullptr;
    // The file manager (tile 4); what is left unset comes from the window: the tablet
    // through device.getDeviceSerial and the real runner, the window's executor, thread
    // owner and sleeper.
    TFileManageServices fileManager;
};

class TMainForm : public QWidget {
    Q_OBJECT
  public:
    explicit TMainForm(TMainFormServices services = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- Navigation and pages ----
    void ClickGroupButton(int tag);
    void ShowPage(int tag);
    void ShowDevicePage(int state);
    void ShowStatus(int kind, const QString& text);
    void SetCooperatorInfo();
    void ApplyLanguage();
    void ApplyFonts();
    void LayoutControls();
    void ShapeWindow();
    void LoadSkinImages();
    void DrawResourceImage(const QString& name, QLabel* image);

    // ---- Messages: queued onto the window's thread, handled in order ----
    void PostMessage(TWindowMessage message, intptr_t wParam = 0, intptr_t lParam = 0);
    // A message whose wParam is a text (WM_FLASHCHECKERROR).
    void PostMessage(TWindowMessage message, const std::string& text);
    // The executor workers report through; drops events once the window is gone.
    Executor WindowExecutor();

    // ---- Handlers bound to the components ----
    void Nav_Device_StatusClick(TTovixStandardButton2* item);
    void Nav_Device_StatusMouseOnButton(QWidget* sender);
    void CloseButtonClick();
    void MinButtonClick();
    void lbl_ReportClick();
    void Label3Click();
    void lbl_Check_DeviceClick();
    void TovixFlashROMButton31Click();
    void TovixRestartButton1Click();
    // The mask ROM page's "救砖": the flash page revives the tablet with its package (one
    // is asked for when none is chosen yet).
    void ReviveButtonClick();
    // The mask ROM page's link: choose the package the revive will use.
    void MaskRomChooseClick();
    void TovixX1ButtonClick(int index);
    void tmr_Seconds_CountTimer();
    // The end of the 3 s device-change debounce.
    void ScanDeviceTimerTimer();
    // The update check (20 s after start-up, once per run) and its question.
    void Timer1Timer();
    void WMUpdateResult();
    // ---- Catalog pages, page bridge and links (main_window_catalog.cpp) ----
    // Decodes a handed-over link (first argument, second start) and queues its
    // download; a link that fails a test is ignored, a conversion error is shown.
    void HandOffLink(const std::string& text);
    // Links a second start of the program hands to `instance` go to HandOffLink.
    void ListenForHandOffs(TSingleInstance& instance);
    // OnAddROM of the page bridge, also used by HandOffLink. Errors of storing or
    // starting the task propagate to the caller.
    void QueueDownload(const std::string& title, const std::string& description, int64_t id,
                       const std::string& url, int8_t category);
    // A new external object for a catalog browser, its handlers bound to this window.
    TTovixExternal NewExternal();
    // The servers this window addresses.
    const FRemoteServices& RemoteServices() const;
    // The catalog browsers; nullptr until their page is first shown.
    TCatalogBrowser* WB_Download_ROM() const { return Catalog_ROM->Browser(); }
    TCatalogBrowser* WB_Download_Soft() const { return Catalog_Soft->Browser(); }
    TCatalogBrowser* WB_Download_Game() const { return Catalog_Game->Browser(); }
    TCatalogBrowser* ADBrowser() const { return Catalog_Shop->Browser(); }
    // Installs one local package through TInstallForm2, which opens already working and
    // returns when the user closes it (finished package downloads come here). Without
    // a tablet it shows the missing-device box instead.
    void InstallApkFile(const std::string& path);
    // What an APK dialog opened by this window uses: the window's thread owner and
    // executor on top of the services given at creation.
    TApkDialogServices ApkDialogServices();

    // ---- Downloads (main_window_downloads.cpp) ----
    // The entry through which catalog pages and handed-over links queue a download:
    // the task is stored (unless the download page lists it already, which only
    // starts it again), listed on the download page and started, and the window
    // shows the page on its downloading category. Result.Added tells whether a new
    // task was stored (the caller sends the download counter notice then);
    // Result.Error says why the task was not stored or does not run (it is listed,
    // paused, with that reason). Asking before a finished file is downloaded again
    // is the caller's part.
    TQueueResult QueueDownloadTask(const TQueuedDownload& item);
    // Installs a finished download (the download page's install button): a firmware
    // goes to the flash page, a package to the APK installer.
    void InstallDownLoadFile(int category, const std::string& localFile);
    // A downloaded firmware: the flash page is shown, takes it as its package and its
    // start is pressed (TFlashPage::FlashPackage); FlashStartRequested tells it.
    void FlashDownloadedRom(const std::string& path);

    // ---- State (fields of the window) ----
    int FCurrentNavTag = 0;
    bool FDeviceStatusActive = false;
    int FDeviceState = dsUnConnected;
    bool FFirstShow = true;
    bool FHookActive = false;
    std::string FCooperatorCode;
    std::string FDeviceModel;
    std::vector<TTovixStandardButton2*> FNavButtons;
    std::vector<TTovixPanel*> FPages;
    std::unique_ptr<TCheckDeviceConnectThread> FConnectThread;
    // The file manager while it is open (tile 4); it frees itself when closed.
    QPointer<TFileManageForm> FFileManageForm;
    std::unique_ptr<TInstallDriverThread> FInstallDriverThread;
    // The APK workers' threads: dialogs forget their worker when they close; the
    // window stops and joins whatever still runs when it is destroyed.
    TThreadOwner FApkThreads;
    // The file manager's work threads, joined when the window goes (each waits at most
    // for the adb command it runs).
    TThreadOwner FFileManagerThreads;
    TSecondsCounter SecondsCounter;
    std::string FHardwareName, FBogoMips;
    TPendingCatalogs FPendingCatalogs;
    // Addresses the catalog browsers were asked to load, by navigation tag.
    std::map<int, std::string> FCatalogLoads;
    int FScanCount = 0;           // device scans run (diagnostics and tests)
    bool FChangeDropped = false;  // a device change came while ScanDeviceTimer ran
    std::unique_ptr<TUpdateChecker> FUpdateChecker;
    int FUpdateResult = -1;
    std::string FUpdateUrl;
    // The flash page's state (FFlashState, FRomFile) is FlashPage's.
    // The task store and the download manager; the store is null when download.db
    // cannot be opened (FDownLoadStoreError says why).
    std::unique_ptr<TFileDownLoadHelper> FDownLoadHelper;
    std::unique_ptr<TFileDownLoadManager> FDownLoadManager;
    std::string FDownLoadStoreError;

    // ---- Components ----
    TTovixMainTopPanel* NavBar = nullptr;
    TTovixStatusPanel* StatusBar = nullptr;
    TTovixCloseButton* CloseButton = nullptr;
    TTovixMinButton* MinButton = nullptr;
    TTovixStandardButton2* Nav_Device_Status = nullptr;
    TTovixStandardButton2* Nav_ROM_Flash = nullptr;
    TTovixStandardButton2* Nav_Download_ROM = nullptr;
    TTovixStandardButton2* Nav_Download_Soft = nullptr;
    TTovixStandardButton2* Nav_Download_Game = nullptr;
    TTovixStandardButton2* Nav_Manage = nullptr;
    TTovixStandardButton2* Nav_Tools = nullptr;
    TTovixStandardButton2* Nav_Shop = nullptr;
    QLabel* lbl_CooperatorName = nullptr;
    QLabel* lbl_VID = nullptr;

    QLabel* StatusLabel = nullptr;
    TLinkLabel* lbl_Check_Device = nullptr;
    QLabel* lbl_Version = nullptr;
    TLinkLabel* lbl_checkVersion = nullptr;
    TLinkLabel* lbl_Report = nullptr;

    TTovixPanel* Panel_Device_UnConnected = nullptr;
    TTovixPanel* Panel_Device_Connecting = nullptr;
    TTovixPanel* Panel_Device_Connected_Normal = nullptr;
    TTovixPanel* Panel_Device_Connected_BootLoader = nullptr;
    TTovixPanel* Panel_Device_MaskRom = nullptr;
    TTovixPanel* Panel_ROM_Flash = nullptr;
    TTovixPanel* Panel_Download_ROM = nullptr;
    TTovixPanel* Panel_Download_Soft = nullptr;
    TTovixPanel* Panel_Download_Game = nullptr;
    TTovixPanel* Panel_Manage = nullptr;
    TTovixPanel* Panel_Tools = nullptr;
    TTovixPanel* Panel_Shop = nullptr;

    // No-tablet page.
    QLabel* img_tablet_0 = nullptr;
    QLabel* img_usb_0 = nullptr;
    QLabel* img_pc_0 = nullptr;
    QLabel* lbl_100 = nullptr;
    QLabel* lbl_CooperatorVersion = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    TLinkLabel* Label3 = nullptr;
    TTovixBottomPanel* TovixBottomPanel1 = nullptr;
    // Connecting page.
    QLabel* img_Tablet_1 = nullptr;
    QLabel* img_Connecting_1 = nullptr;
    QLabel* img_PC_1 = nullptr;
    QLabel* StatusLabel2 = nullptr;
    TTovixBottomPanel* TovixBottomPanel2 = nullptr;
    // Normal-mode page.
    QLabel* Image3 = nullptr;
    QLabel* ModelLabel = nullptr;
    QLabel* lbl_Device_Model_Version = nullptr;
    QLabel* lbl_ROM_Version = nullptr;
    QLabel* lbl_BuildDate = nullptr;
    QLabel* lbl_Android_Version = nullptr;
    QLabel* lbl_CPU_Board = nullptr;
    QLabel* lbl_Build_Display_Version = nullptr;
    QLabel* lbl_Linux_Version = nullptr;
    QLabel* lbl_Title_BogoMIPS = nullptr;
    QLabel* lbl_BogoMIPS = nullptr;
    QLabel* Label20 = nullptr;
    QLabel* Label21 = nullptr;
    TTovixBottomPanel* TovixBottomPanel3 = nullptr;
    std::vector<QLabel*> PropertyCaptions;
    // Loader page.
    QLabel* Image10 = nullptr;
    QLabel* Label26 = nullptr;
    QLabel* Label27 = nullptr;
    TTovixFlashROMButton3* TovixFlashROMButton31 = nullptr;
    TTovixRestartButton* TovixRestartButton1 = nullptr;
    TTovixBottomPanel* TovixBottomPanel4 = nullptr;
    // Mask ROM page: the tablet sits in its boot ROM, without a loader; "救砖" revives it
    // with the package shown under the button.
    QLabel* img_Tablet_MaskRom = nullptr;
    QLabel* lbl_MaskRom = nullptr;
    QLabel* lbl_MaskRomHint = nullptr;
    TTovixStartFlashROMButton* ReviveButton = nullptr;
    QLabel* lbl_MaskRomPackage = nullptr;
    TLinkLabel* lbl_MaskRomChoose = nullptr;
    TTovixBottomPanel* TovixBottomPanel5 = nullptr;
    // Flash page: its controls, state and handlers (shell/gui/flash_page.h).
    TFlashPage* FlashPage = nullptr;
    // Catalog and promotion pages: loading picture and label.
    QLabel* lbl_Loading_ROM = nullptr;
    QLabel* lbl_Loading_Soft = nullptr;
    QLabel* lbl_Loading_Game = nullptr;
    QLabel* Label8 = nullptr;
    std::vector<QLabel*> LoadingPictures;
    // The pages around the browsers WB_Download_ROM, WB_Download_Soft,
    // WB_Download_Game and ADBrowser.
    TCatalogPage* Catalog_ROM = nullptr;
    TCatalogPage* Catalog_Soft = nullptr;
    TCatalogPage* Catalog_Game = nullptr;
    TCatalogPage* Catalog_Shop = nullptr;
    // Download page container and the page.
    QWidget* Manage_Wrap = nullptr;
    TDownloadManagePage* ManagePage = nullptr;
    // Tools page.
    std::vector<TTovixX1Button*> TovixX1Buttons;  // TovixX1Button1..9 at index 0..8
    QLabel* Label9 = nullptr;
    TTovixBottomPanel* TovixBottomPanel6 = nullptr;

    // ---- Timers ----
    QTimer* Timer1 = nullptr;
    QTimer* ScanDeviceTimer = nullptr;
    QTimer* tmr_Seconds_Count = nullptr;

  signals:
    // A device state change reached the window (after ShowDevicePage).
    void DeviceStateChanged(int state);
    // A downloaded firmware was handed to the flash page, whose start was pressed with
    // `romFile` as its package.
    void FlashStartRequested(const QString& romFile);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Construction of the designed components (main_window_design.cpp).
    void BuildDesign();
    void BuildNavBar();
    void BuildStatusBar();
    void BuildDevicePages();
    void BuildOtherPages();
    // FormCreate / FormShow / FormDestroy of the window's life.
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void HandleMessage(TWindowMessage message, intptr_t wParam, intptr_t lParam);
    // Device monitor (main_window_device.cpp).
    void WMDeviceChange(intptr_t wParam);
    static std::vector<std::string> TabletPresence(const std::vector<TUsbPresence>& devices);
    void WMCheckConnect();
    void WMConnectResult(bool found, int mode);
    void WMInstallDriver();
    void InstallDone(TDriverOutcome outcome);
    void EndDriverHook();
    // The mask ROM page's package line, from the flash page's package.
    void ShowMaskRomPackage();
    void StartWatchingDevices();
    void SetDeviceConnected(bool connected);
    void NavBarPaintEx(QPainter& painter, const QRect& rect);
    bool NavBarMouseDown(QObject* watched, QEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void RestartTablet(const char* commandTail);
    bool RequireDevice();
    // FormCreate's download steps: the store, the manager and the page's categories.
    void CreateDownloads();
    void DestroyDownloads();
    void OpenFileManager();
    // Catalog pages and links (main_window_catalog.cpp).
    void BuildCatalogPages();
    TCatalogPage* CatalogPageForNavTag(int tag) const;
    // The firmware page hears of a model read from a tablet in USB debugging mode.
    void NotifyDeviceName();
    // The window's general error handling: an error box with the text.
    void ShowGeneralError(const std::string& text);
    // What queueing acts on: the download page's list, the counter, the question.
    TQueueTarget QueueTarget();

    TMainFormServices services_;
    QPixmap logo_, connect0_, connect1_;
    std::map<std::string, QPixmap> downloadIcons_;
    std::unique_ptr<TDeviceChangeListener> listener_;
    QFileSystemWatcher* simulatorWatcher_ = nullptr;
    std::vector<std::string> lastScanTablets_;  // tablet vendor ids the last scan saw
    QPoint dragOffset_;
    bool dragging_ = false;
    bool destroyed_ = false;
};

}  // namespace slabkit
