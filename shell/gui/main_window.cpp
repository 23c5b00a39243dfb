// TMainForm: life cycle (FormCreate, FormShow, FormDestroy), messages, navigation,
// status bar, partner edition, fonts, layout and window shape.
#include "shell/gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "controls/gui/skin_painter.h"
#include "controls/gui/ui_thread.h"
#include "device/connection_hotplug.h"
#include "foundation/UGlobal.h"
#include "foundation/command_runner.h"
#include "foundation/language.h"
#include "foundation/trace.h"
#include "shell/core/window_startup.h"
#include "shell/core/window_texts.h"
#include "shell/gui/backup_form.h"
#include "shell/gui/download_page.h"
#include "shell/gui/install_form.h"
#include "shell/gui/install_form2.h"
#include "shell/gui/message_box.h"
#include "shell/gui/ui_font.h"
#include "shell/gui/ui_text.h"
#include "shell/gui/window_services.h"

namespace slabkit {

TMainForm::TMainForm(TMainFormServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), services_(std::move(services)) {
    // Each unset service is replaced by the real one before anything runs, so later calls such as
    // runCommand in CloseButtonClick need no null check; a test that supplies a service keeps its
    // own.
    if (!services_.sleeper) services_.sleeper = &DefaultSleeper();
    if (!services_.runCommand)
        services_.runCommand = [](const std::string& line) { RunCommand(line); };
    if (!services_.runElevated)
        services_.runElevated = [](const std::string& program,
                                   const std::vector<std::string>& params) {
            RunElevated(program, params);
        };
    if (!services_.openUrl)
        services_.openUrl = [](const std::string& address) { OpenUrl(address); };
    if (!services_.driverStep)
        services_.driverStep = [] {
            return DecideDriverStep(ProgramFolders(), SystemUdevRulesFolders());
        };
    if (!services_.sendStatistics) services_.sendStatistics = SendWindowStatistics;
    // FormCreate uses controls such as lbl_Version and FlashPage->OpenDialog2, which must exist
    // before it runs.
    BuildDesign();
    FormCreate();
}

// FormDestroy is guarded by destroyed_, so this call does nothing if it already ran.
TMainForm::~TMainForm() { FormDestroy(); }

// ---- Life cycle ------------------------------------------------------------------------

void TMainForm::FormCreate() {
    lbl_Version->setText(U(VersionLabelText()));
    lbl_Version->adjustSize();
    // Qt paints every widget double-buffered already.
    QApplication::setApplicationDisplayName(U(texts::kAppTitle));
    StartWatchingDevices();
    FCurrentNavTag = 0;
    LoadSkinImages();
    ForceDirectories(GetApkFolder());
    ForceDirectories(GetRomFolder());
    // The flash page's file dialog opens in the ROM folder created just above.
    FlashPage->OpenDialog2->setDirectory(QString::fromStdString(GetRomFolder()));
    FFirstShow = true;
    setWindowFlag(Qt::FramelessWindowHint, true);
    // The task store, the download manager and the download page's categories (the
    // first, the tasks still downloading, is shown).
    CreateDownloads();
    // The catalog pages make their browsers (without context menus) on first show.
    BuildCatalogPages();
    // State 1 is "ready", so the flash page accepts its first start.
    FlashPage->FFlashState = 1;
    LoadWindowStatistics();
    // Timer1 fires once, 20 seconds after the window is created.
    Timer1 = new QTimer(this);
    Timer1->setInterval(20000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    Timer1->start();
    // ScanDeviceTimer is a 3-second single shot and is not started here.
    ScanDeviceTimer = new QTimer(this);
    ScanDeviceTimer->setInterval(3000);
    ScanDeviceTimer->setSingleShot(true);
    connect(ScanDeviceTimer, &QTimer::timeout, this, &TMainForm::ScanDeviceTimerTimer);
    // tmr_Seconds_Count repeats every second for the window's whole life.
    tmr_Seconds_Count = new QTimer(this);
    tmr_Seconds_Count->setInterval(1000);
    connect(tmr_Seconds_Count, &QTimer::timeout, this, &TMainForm::tmr_Seconds_CountTimer);
    tmr_Seconds_Count->start();
    ApplyLanguage();
    // Centre on the desktop.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TMainForm::FormShow() {
    // FNavButtons drives the selection in ClickGroupButton, and FPages drives ShowPage and
    // LayoutControls; both lists are filled only on the first show.
    if (FNavButtons.empty())
        FNavButtons = {Nav_Download_Soft, Nav_Download_Game, Nav_Device_Status, Nav_ROM_Flash,
                       Nav_Download_ROM,  Nav_Manage,        Nav_Tools,         Nav_Shop};
    if (FPages.empty())
        FPages = {Panel_Device_UnConnected,
                  Panel_Device_Connecting,
                  Panel_Device_Connected_Normal,
                  Panel_Device_Connected_BootLoader,
                  Panel_Device_MaskRom,
                  Panel_ROM_Flash,
                  Panel_Download_ROM,
                  Panel_Download_Soft,
                  Panel_Download_Game,
                  Panel_Manage,
                  Panel_Tools,
                  Panel_Shop};
    // The work under FFirstShow runs only once, while ShapeWindow below runs on every show event.
    if (FFirstShow) {
        SetCooperatorInfo();
        SendOpenReport(FCooperatorCode);
        // Fonts come before layout because LayoutControls measures labels with adjustSize, so
        // their sizes depend on the font.
        ApplyFonts();
        LayoutControls();
        // The window opens on the device status page.
        ClickGroupButton(kNavDeviceStatus);
        FFirstShow = false;
        // Either the driver installer or a device scan is queued, never both; the scan goes
        // through the device-change message, so it runs after this show returns.
        if (DriversNeedInstall()) {
            ShowStatus(0, U(texts::kStatusInstallingAtStart));
            PostMessage(WM_INSTALLDRIVER);
        } else {
            PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        }
        // The link from the command line is handled only after the first page is shown.
        HandOffLink(services_.firstArgument);
    }
    ShapeWindow();
}

// Closing is always allowed; the workers are stopped in FormDestroy when the window object is
// destroyed.
void TMainForm::closeEvent(QCloseEvent* event) { event->accept(); }

void TMainForm::FormDestroy() {
    if (destroyed_) return;
    // destroyed_ is set first, so queued messages and executor tasks that arrive later see it and
    // do nothing.
    destroyed_ = true;
    if (ManagePage) ManagePage->ClearLists();
    // Ask the workers to stop; their events are dropped from now on (the executor
    // checks the window), and their owners wait only for the current short step.
    if (FInstallDriverThread) FInstallDriverThread->RequestStop();
    if (FConnectThread) FConnectThread->RequestStop();
    if (listener_) listener_->Stop();
    // A running flash is stopped and waited for (a few seconds at most), so the tablet
    // is left in its loader rather than in the middle of a transfer.
    FlashPage->Shutdown();
    // APK workers end before their next file (a running adb is left to finish on its
    // own), so this waits only for the step in progress.
    FApkThreads.StopAndJoin();
    // The file manager's work refuses its next command and stops waiting for answers
    // from now on; a running adb command is waited for.
    if (FFileManageForm) FFileManageForm->Work().Close();
    FFileManagerThreads.StopAndJoin();
    DestroyDownloads();
    // A running update check is stopped (its request is aborted) before the window goes.
    FUpdateChecker.reset();
    if (ManagePage) ManagePage->FreeRecords();
    // With the lists empty, ClickGroupButton, ShowPage and LayoutControls have no buttons or pages
    // left to touch.
    FNavButtons.clear();
    FPages.clear();
}

void TMainForm::CloseButtonClick() {
    // The adb server is stopped before the window closes; the close itself is queued, so it
    // happens after this click handler returns.
    services_.runCommand("adb kill-server");
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainForm::MinButtonClick() { showMinimized(); }

// ---- Messages ------------------------------------------------------------------------------

void TMainForm::PostMessage(TWindowMessage message, intptr_t wParam, intptr_t lParam) {
    // The message is queued on this window's event loop, so it is handled after the caller returns
    // and never inside it.
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { HandleMessage(message, wParam, lParam); },
        Qt::QueuedConnection);
}

// This text form handles only WM_FLASHCHECKERROR; any other message posted with text is dropped.
// The text is captured by value, so it outlives the caller's string.
void TMainForm::PostMessage(TWindowMessage message, const std::string& text) {
    QMetaObject::invokeMethod(
        this,
        [this, message, text] {
            if (destroyed_) return;
            if (message == WM_FLASHCHECKERROR) FlashPage->WMFlashCheckError(text);
        },
        Qt::QueuedConnection);
}

Executor TMainForm::WindowExecutor() {
    // The QPointer becomes null when the window object is deleted, so a task posted from a worker
    // after that is dropped instead of touching a freed window.
    QPointer<TMainForm> window(this);
    return [window](Task task) {
        // Queued through the application object, which outlives the window; the
        // window is checked on its own thread before the event runs.
        QMetaObject::invokeMethod(
            qApp,
            [window, task = std::move(task)] {
                if (window && !window->destroyed_) task();
            },
            Qt::QueuedConnection);
    };
}

// Each message must be handled on the UI thread. Unknown messages are ignored, and
// WM_FLASHCHECKERROR goes through the text form of PostMessage instead of this switch.
void TMainForm::HandleMessage(TWindowMessage message, intptr_t wParam, intptr_t lParam) {
    AssertOnUiThread("TMainForm::HandleMessage");
    if (destroyed_) return;
    switch (message) {
        case WM_DEVICECHANGE:
            WMDeviceChange(wParam);
            break;
        case WM_INSTALLDRIVER:
            WMInstallDriver();
            break;
        case WM_CHECKCONNECT:
            WMCheckConnect();
            break;
        case WM_CONNECTRESULT:
            // wParam carries the success flag (non-zero means true), and lParam carries an int
            // value.
            WMConnectResult(wParam != 0, int(lParam));
            break;
        case WM_UPDATERESULT:
            WMUpdateResult();
            break;
        default:
            break;
    }
}

// ---- Navigation ---------------------------------------------------------------------------------

void TMainForm::Nav_Device_StatusClick(TTovixStandardButton2* item) {
    ClickGroupButton(item->Tag());
}

// Hover highlighting stays within these four buttons: a pointer on one of them lights it and
// clears the other three, while a sender outside the group changes nothing.
void TMainForm::Nav_Device_StatusMouseOnButton(QWidget* sender) {
    TTovixStandardButton2* group[] = {Nav_Device_Status, Nav_ROM_Flash, Nav_Download_ROM,
                                      Nav_Manage};
    bool inGroup = false;
    for (auto* item : group) inGroup = inGroup || item == sender;
    if (!inGroup) return;
    for (auto* item : group) item->SetIsMouseOn(item == sender);
}

// Selects the button whose tag matches and deselects the rest; if no button matches, all are
// deselected and FCurrentNavTag keeps its old value.
void TMainForm::ClickGroupButton(int tag) {
    for (TTovixStandardButton2* item : FNavButtons) {
        if (item->Tag() == tag) {
            FCurrentNavTag = tag;
            item->SetSelected(true);
        } else {
            item->SetSelected(false);
        }
    }
    // Only the device status tag lets ShowDevicePage switch pages; on other pages the device state
    // is still stored but not shown.
    FDeviceStatusActive = tag == kNavDeviceStatus;
    if (tag == kNavDeviceStatus) {
        // Shows the page for the last known device state.
        ShowDevicePage(FDeviceState);
    } else if (const auto page = PageForNavTag(tag)) {
        ShowPage(*page);
        // The flash page shows the view of its state: choose while ready, progress
        // while a flash runs.
        if (tag == kNavRomFlash) FlashPage->ShowFlashView(FlashPage->FFlashState);
        const TCatalogAddressValues values{RemoteServices(), GetProgramVersion(), GetAppId(),
                                           FCooperatorCode};
        // When an address is pending for this tag, it is recorded in FCatalogLoads and loaded into
        // the tag's catalog page, if the tag has one.
        if (const auto address = FPendingCatalogs.Take(tag, values)) {
            FCatalogLoads[tag] = *address;
            if (TCatalogPage* catalog = CatalogPageForNavTag(tag)) catalog->Load(*address);
        }
    }
    // Hover marks on every navigation button are cleared after each click.
    for (TTovixStandardButton2* item : FNavButtons) item->SetIsMouseOn(false);
}

void TMainForm::ShowPage(int tag) {
    // Page tag 14 refreshes the mask ROM package text before the page becomes visible.
    if (tag == 14) ShowMaskRomPackage();
    // Pages whose tag matches are shown and every other page is hidden.
    for (TTovixPanel* page : FPages) page->setVisible(page->Tag() == tag);
}

void TMainForm::ShowDevicePage(int state) {
    FDeviceState = state;
    // The state is stored and signalled even while another page is shown, so returning to device
    // status later shows the latest state.
    emit DeviceStateChanged(state);
    if (!FDeviceStatusActive) return;
    if (const auto page = PageForDeviceState(state)) ShowPage(*page);
}

// Kind -1 shows the check-device link and clears the hardware name and BogoMips; kinds 2, 3 and -1
// reset the seconds counter; any other kind only sets the text.
void TMainForm::ShowStatus(int kind, const QString& text) {
    StatusLabel->setText(text);
    lbl_Check_Device->setVisible(kind == -1);
    if (kind == 2 || kind == 3 || kind == -1) SecondsCounter.Reset();
    if (kind == -1) {
        FHardwareName.clear();
        FBogoMips.clear();
    }
}

void TMainForm::SetCooperatorInfo() {
    const TPartnerEdition edition = ReadPartnerEdition();
    // The edition code is always stored because the open report and the catalog addresses use it;
    // the name labels change only when the edition has a name.
    FCooperatorCode = edition.code;
    if (!edition.name.empty()) {
        lbl_CooperatorName->setText(U(edition.name));
        lbl_CooperatorVersion->setText(U(edition.versionText));
        lbl_CooperatorVersion->adjustSize();
    }
}

void TMainForm::ApplyLanguage() {
    const TLanguageTexts texts = LoadLanguageTexts();
    Nav_Device_Status->SetCaption(U(texts.navDeviceStatus));
    Nav_ROM_Flash->SetCaption(U(texts.navRomFlash));
    Nav_Download_ROM->SetCaption(U(texts.navDownRom));
    Nav_Download_Soft->SetCaption(U(texts.navDownSoft));
    Nav_Download_Game->SetCaption(U(texts.navDownGame));
    Nav_Manage->SetCaption(U(texts.navManage));
    Nav_Tools->SetCaption(U(texts.navTools));
    Nav_Shop->SetCaption(U(texts.navShop));
    lbl_100->setText(U(texts.welcome));
    lbl_100->adjustSize();
    lbl_CooperatorVersion->setText("(" + U(texts.versionRk) + ")");
    lbl_CooperatorVersion->adjustSize();
    // The edition label is placed right after the welcome text, so it is moved only after both
    // labels have been measured in their new texts.
    lbl_CooperatorVersion->move(lbl_100->x() + lbl_100->width(), lbl_CooperatorVersion->y());
}

// ---- Set-up steps
// ----------------------------------------------------------------------------------

void TMainForm::ApplyFonts() {
    // Sets the UI font on the window and on each listed widget, then gives some labels their own
    // size and colour; text-dependent sizes are measured at the end because they change with the
    // font.
    ApplyUiFont(this);
    QWidget* targets[] = {StatusLabel,
                          Panel_Download_ROM,
                          Panel_Download_Soft,
                          Panel_Download_Game,
                          Panel_ROM_Flash,
                          Panel_Manage,
                          Panel_Device_UnConnected,
                          Panel_Device_Connecting,
                          Panel_Device_Connected_Normal,
                          Panel_Device_Connected_BootLoader,
                          Panel_Device_MaskRom,
                          lbl_Report,
                          lbl_checkVersion,
                          Label3,
                          Nav_Download_ROM,
                          Nav_ROM_Flash,
                          Nav_Manage,
                          Nav_Device_Status,
                          Nav_Tools,
                          MinButton,
                          CloseButton,
                          TovixRestartButton1,
                          TovixFlashROMButton31,
                          ModelLabel,
                          TovixBottomPanel1,
                          TovixBottomPanel2,
                          TovixBottomPanel3,
                          TovixBottomPanel4,
                          TovixBottomPanel5,
                          StatusLabel2,
                          Label26,
                          Label27,
                          lbl_MaskRom,
                          lbl_MaskRomHint,
                          ReviveButton,
                          lbl_MaskRomPackage,
                          lbl_MaskRomChoose,
                          lbl_Loading_ROM,
                          lbl_Loading_Soft,
                          lbl_Loading_Game,
                          Label8,
                          Label9,
                          Label1,
                          Label2,
                          lbl_100,
                          lbl_CooperatorVersion,
                          lbl_Version,
                          lbl_Check_Device};
    for (QWidget* target : targets) ApplyUiFont(target);
    FlashPage->ApplyFonts();
    for (QLabel* caption : PropertyCaptions) ApplyUiFont(caption);
    const QColor grey(0x66, 0x6B, 0x6F), blue(0x31, 0x7F, 0xB4), dark(0x45, 0x4A, 0x4E);
    SetFontLook(StatusLabel2, 20, grey);
    SetFontLook(Label20, 20, QColor(0x3E, 0xA0, 0xE2));
    SetFontLook(Label21, 16, grey);
    SetFontLook(Label27, 16, grey);
    SetFontLook(Label26, 20, grey);
    SetFontLook(lbl_MaskRom, 20, grey);
    SetFontLook(lbl_MaskRomHint, 14, grey);
    SetFontLook(ReviveButton, 16, Qt::white);
    SetFontLook(lbl_MaskRomPackage, 12, dark);
    SetFontLook(lbl_MaskRomChoose, 12, QColor(0x04, 0x7E, 0xCB));
    SetFontLook(lbl_100, 18, dark);
    SetFontLook(lbl_CooperatorVersion, 18, dark);
    SetFontLook(Label9, 18, dark);
    // The four loading labels share one look and the same loading text.
    for (QLabel* loading : {lbl_Loading_ROM, lbl_Loading_Soft, lbl_Loading_Game, Label8}) {
        SetFontLook(loading, 18, dark);
        loading->setText(U(texts::kLoading));
    }
    // Colours kept from the design after the face change.
    SetFontLook(StatusLabel, 12, QColor(0x0E, 0x6E, 0x87));
    SetFontLook(lbl_Check_Device, 12, QColor(0x04, 0x7E, 0xCB));
    SetFontLook(lbl_Report, 12, QColor(0x04, 0x7E, 0xCB));
    SetFontLook(Label3, 12, QColor(0x04, 0x7E, 0xCB));
    SetFontLook(ModelLabel, 14, dark);
    for (QLabel* caption : PropertyCaptions) SetFontLook(caption, 12, grey);
    SetFontLook(Label1, 13, grey);
    SetFontLook(Label2, 13, grey);
    // The welcome line and its edition label are re-measured in the new font.
    lbl_100->adjustSize();
    lbl_CooperatorVersion->adjustSize();
    // The edition label follows the welcome text's new width and sits 2 pixels lower than it.
    lbl_CooperatorVersion->move(lbl_100->x() + lbl_100->width(), lbl_100->y() + 2);
    for (QLabel* label :
         std::initializer_list<QLabel*>{Label1, Label2, Label3, lbl_Check_Device, lbl_Version})
        label->adjustSize();
    // Label3, the USB help link, is placed 24 pixels to the right of Label2's newly measured
    // width, on the same line.
    Label3->move(Label2->x() + Label2->width() + 24, Label2->y());
}

void TMainForm::LayoutControls() {
    const int w = width(), h = height();
    // The close button takes the top-right 39 x 25 pixels, and the minimise button takes the 26
    // pixels to its left.
    CloseButton->setGeometry(w - 39, 0, 39, 25);
    MinButton->setGeometry(w - 39 - 26, 0, 26, 25);
    // Every page fills the full width from y 106 down to 28 pixels above the bottom; for an 852 x
    // 588 window this gives 852 x (588 - 28 - 106) = 852 x 454, the flash page's size.
    for (TTovixPanel* page : FPages) page->setGeometry(0, 106, w, h - 28 - 106);
    Manage_Wrap->setGeometry(1, 0, w - 2, h - 28 - 106);
    ManagePage->setGeometry(Manage_Wrap->rect());
    const int top = 6;
    // The report link is right-aligned 10 pixels from the right edge; the update-check label and
    // the version label are each placed so their right edge is 10 pixels left of that link.
    lbl_Report->setGeometry(w - 60 - 10, top, 60, 15);
    lbl_Report->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_checkVersion->adjustSize();
    lbl_checkVersion->move(lbl_Report->x() - lbl_checkVersion->width() - 10, top);
    lbl_Version->adjustSize();
    lbl_Version->setGeometry(lbl_Report->x() - lbl_Version->width() - 10, top, lbl_Version->width(),
                             15);
    StatusLabel->setGeometry(40, top, 200, 15);
    lbl_Check_Device->move(110, top);
    FlashPage->LayoutControls(w);
    // The checking page shows the no-tablet page's pictures at the same places.
    for (auto [from, to] : {std::pair{img_tablet_0, img_Tablet_1}, std::pair{img_pc_0, img_PC_1}}) {
        to->setPixmap(from->pixmap());
        to->setGeometry(from->geometry());
    }
    Image3->setPixmap(img_tablet_0->pixmap());
    Image3->resize(img_tablet_0->size());
    img_Tablet_MaskRom->setPixmap(img_tablet_0->pixmap());
    img_Tablet_MaskRom->resize(img_tablet_0->size());
    // The model name is centred under the tablet picture: a 250-pixel-wide box starts 125 pixels
    // left of the picture's centre and 12 pixels below the picture.
    ModelLabel->setGeometry(Image3->x() + Image3->width() / 2 - 125,
                            Image3->y() + Image3->height() + 12, 250, 24);
    // A picture that cannot be loaded leaves its label as it was.
    DrawResourceImage("PadLogoBootLoader", Image10);
    DrawResourceImage("TovixLogo700", FlashPage->Image5);
    DrawResourceImage("FlashROMing", FlashPage->Image8);
}

void TMainForm::ShapeWindow() {
    // The corners are cut off by a mask: the outline trims 2 pixels at the top corners and 3 at
    // the bottom ones. The mask is rebuilt on each show from the current size.
    setWindowFlag(Qt::FramelessWindowHint, true);
    const int w = width(), h = height();
    const QPolygon outline({QPoint(0, 2), QPoint(2, 0), QPoint(w - 2, 0), QPoint(w, 2),
                            QPoint(w, h - 3), QPoint(w - 3, h), QPoint(2, h), QPoint(0, h - 3)});
    setMask(QRegion(outline, Qt::OddEvenFill));
}

void TMainForm::DrawResourceImage(const QString& name, QLabel* image) {
    const QPixmap pixmap = LoadSkinImage(name);
    // A null picture or a null label leaves the label untouched; otherwise the label takes the
    // picture's size.
    if (pixmap.isNull() || !image) return;
    image->resize(pixmap.size());
    image->setPixmap(pixmap);
}

void TMainForm::LoadSkinImages() {
    // The warning has two lines joined by "\r\n", and the website domain is inserted into the
    // middle of the second line.
    FlashPage->SetWarningText(U(texts::kFlashWarningLine1) + "\r\n" +
                              U(texts::kFlashWarningLine2Head) + U(WebsiteDomain()) +
                              U(texts::kFlashWarningLine2Tail));
    for (const char* name :
         {"DownLoadStatusDownLoading", "DownLoadStatusStop", "DownLoadStatusProgress",
          "ico_install_1", "ico_install_2", "Ico_Del_2", "ICON1", "StartDownLoad", "StopDownLoad",
          "DeleteDownLoad"})
        downloadIcons_[name] = LoadSkinImage(name);
    ManagePage->SetImages(TDownloadPageImages::FromSkin(downloadIcons_));
    connect1_ = LoadSkinImage("Connect_1");
    connect0_ = LoadSkinImage("Connect_0");
    logo_ = LoadSkinImage("LogoSlabkit");
    // Entry i belongs to the tile that TovixX1ButtonClick knows as i + 1: the null entry is tile
    // 8, which has no action, and the BBS picture is tile 5, which opens the website.
    const char* tileImages[] = {
        "Win8OneKeyBackup",  "Win8OneKeyRestore",    "Win8InstallMore",  "RES_Tools_filemanage",
        "Win8TovixBBS",      "Win8RebootBootLoader", "RES_Tools_reboot", nullptr,
        "RES_Tools_recovery"};
    for (int i = 0; i < 9; ++i)
        if (tileImages[i]) TovixX1Buttons[i]->SetImage(LoadSkinImage(tileImages[i]));
    for (QLabel* picture : LoadingPictures) DrawResourceImage("LoadingPicture", picture);
}

// ---- Bar painting and dragging
// -----------------------------------------------------------------------

void TMainForm::NavBarPaintEx(QPainter& painter, const QRect& rect) {
    // The logo is drawn at (55, 30) and the connection icon at (20, 30) from the bar's corner; the
    // icon follows DeviceConnected, and a picture that failed to load is skipped.
    if (!logo_.isNull()) painter.drawPixmap(rect.left() + 55, rect.top() + 30, logo_);
    const QPixmap& icon = DeviceConnected ? connect1_ : connect0_;
    if (!icon.isNull()) painter.drawPixmap(rect.left() + 20, rect.top() + 30, icon);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Only events on NavBar go through the drag handling; any event it does not consume goes on to
    // the base filter.
    if (watched == NavBar && NavBarMouseDown(watched, event)) return true;
    return QWidget::eventFilter(watched, event);
}

// A press on the bar's own background moves the window, as a press on a caption would.
bool TMainForm::NavBarMouseDown(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Presses with other buttons pass through unhandled.
        if (mouse->button() != Qt::LeftButton) return false;
        // The window system's own move is tried first; when it is refused, the press starts a
        // manual drag that the MouseMove branch follows.
        if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return true;
        dragging_ = true;
        // The offset between the cursor and the window's corner is kept so the window does not
        // jump. For example, a press at (500, 300) with the corner at (400, 250) keeps (100, 50),
        // and moving to (520, 310) puts the corner at (420, 260).
        dragOffset_ = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    if (event->type() == QEvent::MouseMove && dragging_) {
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && dragging_) {
        dragging_ = false;
        return true;
    }
    return false;
}

// ---- Links and tools
// ------------------------------------------------------------------------------------

void TMainForm::lbl_ReportClick() { services_.openUrl(FeedbackAddress()); }

void TMainForm::Label3Click() { services_.openUrl(UsbHelpAddress()); }

// Re-checking the device goes through the same queued message as a system device change.
void TMainForm::lbl_Check_DeviceClick() { PostMessage(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0); }

void TMainForm::TovixFlashROMButton31Click() { ClickGroupButton(kNavRomFlash); }

void TMainForm::TovixRestartButton1Click() { FlashPage->TovixRestartButton1Click(); }

void TMainForm::ShowMaskRomPackage() {
    if (FlashPage == nullptr) return;  // still being built
    const std::string& package = FlashPage->FRomFile;
    const QString text = package.empty() ? U(texts::kMaskRomNoPackage)
                                         : U(texts::kMaskRomPackagePrefix) + U(package);
    // A long path keeps its file name: the middle goes.
    lbl_MaskRomPackage->setText(lbl_MaskRomPackage->fontMetrics().elidedText(
        text, Qt::ElideMiddle, lbl_MaskRomPackage->width()));
    // The tooltip holds the full path, since the label text may have its middle cut.
    lbl_MaskRomPackage->setToolTip(package.empty() ? QString() : U(package));
}

void TMainForm::MaskRomChooseClick() {
    // Uses the flash page's own picker, so the choice becomes FRomFile for both the flash page and
    // the mask ROM page.
    FlashPage->TovixBrowseButton1Click();
    ShowMaskRomPackage();
}

void TMainForm::ReviveButtonClick() {
    // A revive starts only while the flash page is ready (state 1). It asks for a package if none
    // is chosen, switches to the flash page so the progress is visible, then starts the revive
    // with that package.
    if (FlashPage->FFlashState != 1) {
        // A flash runs: its page shows how far it is.
        ClickGroupButton(kNavRomFlash);
        return;
    }
    if (FlashPage->FRomFile.empty()) MaskRomChooseClick();
    if (FlashPage->FRomFile.empty()) return;  // the dialog was cancelled
    ClickGroupButton(kNavRomFlash);
    FlashPage->RevivePackage(FlashPage->FRomFile);
}

bool TMainForm::RequireDevice() {
    // Without a connected tablet, this shows an information box and returns false.
    if (DeviceConnected) return true;
    ShowMessageBox({nullptr, U(texts::kNoDevice), U(texts::kErrorCaption), QMessageBox::Information,
                    QMessageBox::Ok});
    return false;
}

void TMainForm::RestartTablet(const char* commandTail) {
    // Does nothing when there is no serial source or it returns an empty serial. The tail starts
    // with a space, so " reboot" gives "adb -s SERIAL reboot".
    const std::string serial =
        services_.device.getDeviceSerial ? services_.device.getDeviceSerial() : "";
    if (serial.empty()) return;
    services_.runCommand("adb -s " + serial + commandTail);
}

void TMainForm::TovixX1ButtonClick(int index) {
    // Tiles 5 and 8 need no tablet; every other index, including unknown ones, first requires a
    // connected tablet.
    switch (index) {
        case 5:
            services_.openUrl(WebsiteHomeAddress());
            return;
        case 8:
            return;  // no image and no action
        default:
            break;
    }
    if (!RequireDevice()) return;
    switch (index) {
        case 6:
            ClickGroupButton(kNavDeviceStatus);
            // The device status page is shown first, and the bootloader restart is sent 100 ms
            // later through the window's event loop.
            QTimer::singleShot(100, this, [this] { RestartTablet(" shell reboot bootloader"); });
            break;
        case 7:
            RestartTablet(" reboot");
            break;
        case 9:
            RestartTablet(" reboot recovery");
            break;
        case 1: {
            // Each dialog runs modally and lives only for the duration of this call.
            TBackupForm form(ApkDialogServices(), this);
            form.exec();
            break;
        }
        case 2: {
            TInstallForm form(ApkDialogServices(), this);
            form.exec();
            break;
        }
        case 3: {
            TInstallForm2 form(ApkDialogServices(), this);
            form.exec();
            break;
        }
        case 4:
            OpenFileManager();
            break;
        default:
            break;
    }
}

TApkDialogServices TMainForm::ApkDialogServices() {
    // Starts from the configured APK services, then adds the window's APK thread owner, which
    // FormDestroy stops, and the window executor; the serial source falls back to the device's.
    TApkDialogServices services = services_.apkDialogs;
    services.threads = &FApkThreads;
    services.executor = WindowExecutor();
    if (!services.serial) services.serial = services_.device.getDeviceSerial;
    return services;
}

void TMainForm::InstallApkFile(const std::string& path) {
    // Requires a tablet; the dialog selects the file, starts at once and stays open until the user
    // closes it.
    if (!RequireDevice()) return;
    TInstallForm2 form(ApkDialogServices(), this);
    form.InstallApkFile(path);
}

// Modal over the whole program, centred on this window, freed when it closes.
void TMainForm::OpenFileManager() {
    // Only one file manager is open at a time: a second request raises the open one instead.
    if (FFileManageForm) {
        FFileManageForm->raise();
        return;
    }
    TFileManageServices services = services_.fileManager;
    // Each missing service is filled in: the real adb for the current device serial, the window's
    // executor and sleeper, and a starter that runs each body on FFileManagerThreads, which
    // FormDestroy joins.
    if (!services.adb.runToEnd) services.adb = TabletAdb::Real(services_.device.getDeviceSerial);
    if (!services.executor) services.executor = WindowExecutor();
    if (!services.sleeper) services.sleeper = services_.sleeper;
    if (!services.startThread) {
        services.startThread = [this](std::function<void()> body) {
            // The body ignores the stop token it is given.
            FFileManagerThreads.Start([body = std::move(body)](std::stop_token) { body(); });
        };
    }
    auto* form = new TFileManageForm(std::move(services), this);
    // The form deletes itself when closed; while it is open it blocks input to every other window
    // of the program.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::ApplicationModal);
    // Centres the form on this window.
    form->move(geometry().center() - form->rect().center());
    FFileManageForm = form;
    form->show();
}

}  // namespace slabkit
