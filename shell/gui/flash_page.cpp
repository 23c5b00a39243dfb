/*
 * Builds and runs the flash page: three views on one panel (choose a package, progress, finished)
 * over a band of tips, all at fixed positions. A flash starts from the start button, FlashPackage
 * or RevivePackage, and only when FFlashState is 1 and no device count is pending. While the
 * monitor reports a device, adb's count is taken on a page thread and brought back through the
 * executor; StartCounted then refuses no device, several devices or no file, and BeginSession
 * creates a TFlashSession whose callbacks drive the progress view. OnFlashDone and
 * WMFlashCheckError set the state back to 1 and emit FlashEnded; Shutdown stops the session and
 * joins the page's threads.
 */
#include "shell/gui/flash_page.h"

#include <QEvent>

#include "controls/gui/skin_painter.h"
#include "controls/gui/ui_thread.h"
#include "device/adb_lib.h"
#include "device/connection_monitor.h"
#include "device/loader/usb_lib.h"
#include "flash/flash_log.h"
#include "flash/flash_session.h"
#include "flash/flash_texts.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"
#include "shell/gui/message_box.h"
#include "shell/gui/ui_font.h"
#include "shell/gui/ui_text.h"

namespace slabkit {

namespace {

namespace t = flash_texts;

constexpr int kPageWidth = 852;
constexpr int kPageHeight = 454;
// 454 - 123 = 331: the bottom band fills the lowest 123 pixels of the page.
constexpr int kBottomTop = kPageHeight - 123;
constexpr char kSettingsSection[] = "Flash";
constexpr char kVerifyKey[] = "Verify";

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry,
                  Qt::Alignment align) {
    auto* label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFont(UiFont(12));
    label->setGeometry(geometry);
    label->setAlignment(align);
    return label;
}

QLabel* MakePicture(QWidget* parent, const char* name, int x, int y) {
    auto* picture = new QLabel(parent);
    picture->setAttribute(Qt::WA_TranslucentBackground);
    const QPixmap pixmap = LoadSkinImage(QString::fromLatin1(name));
    picture->setPixmap(pixmap);
    picture->setGeometry(x, y, pixmap.width(), pixmap.height());
    return picture;
}

}  // namespace

// "Packages|*.zip;*.img" becomes "Packages (*.zip *.img)"; text without a bar is returned
// unchanged.
QString QtNameFilter(const char* dialogFilter) {
    const QString filter = QString::fromUtf8(dialogFilter);
    const qsizetype bar = filter.indexOf('|');
    if (bar < 0) return filter;
    QString patterns = filter.mid(bar + 1);
    patterns.replace(';', ' ');
    return filter.left(bar) + " (" + patterns + ")";
}

TFlashPage::TFlashPage(TTovixPanel* page, TFlashPageServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    Panel_ROM_Flash = page;
    // Each service left unset gets a default here, before Build uses any of them.
    if (!services_.sleeper) services_.sleeper = &DefaultSleeper();
    if (!services_.countDevices) services_.countDevices = [] { return TADBLib::CountDevices(); };
    if (services_.logPath.empty()) services_.logPath = FlashLogPath();
    if (!services_.usb) {
        // With no USB library given, the page makes one and owns it in ownUsb_.
        ownUsb_ = std::make_unique<TUSBLib>(*services_.sleeper);
        services_.usb = ownUsb_.get();
    }
    Build();
    // The page opens on the choose view.
    ShowFlashView(1);
}

// Shutting down here stops the session and joins the threads before the members they use are
// destroyed.
TFlashPage::~TFlashPage() { Shutdown(); }

TUSBLib& TFlashPage::Usb() { return *services_.usb; }

void TFlashPage::Build() {
    QWidget* page = Panel_ROM_Flash;
    // ---- view 1: choose ----
    Image5 = MakePicture(page, "TovixLogo700", 76, 24);
    Image4 = MakePicture(page, "FlashPackageIcon", 188, 126);
    ROMPathLabel1 = new TROMPathLabel(page);
    ROMPathLabel1->move(232, 126);
    ROMPathLabel1->setCursor(Qt::PointingHandCursor);
    // The filter turns a mouse release on the path label into a browse click.
    ROMPathLabel1->installEventFilter(this);
    TovixBrowseButton1 = new TTovixBrowseButton(page);
    TovixBrowseButton1->move(560, 126);
    connect(TovixBrowseButton1, &TTovixStandardButton::Clicked, this,
            &TFlashPage::TovixBrowseButton1Click);
    Label16 = MakeLabel(page, U(t::kChooseHint), QRect(232, 176, 420, 22),
                        Qt::AlignLeft | Qt::AlignVCenter);
    VerifyCheckBox = new QCheckBox(U(t::kVerifyOption), page);
    VerifyCheckBox->setFont(UiFont(12));
    VerifyCheckBox->setGeometry(232, 202, 200, 22);
    // An unset value reads as 1, so verifying is on by default; every toggle is saved at once.
    VerifyCheckBox->setChecked(ReadSettingInt(kSettingsSection, kVerifyKey, 1) != 0);
    connect(VerifyCheckBox, &QCheckBox::toggled, this,
            [](bool on) { WriteSetting(kSettingsSection, kVerifyKey, on ? "1" : "0"); });
    TovixStartFlashROMButton1 = new TTovixStartFlashROMButton(page);
    // Centered: (852 - 164) / 2 = 344.
    TovixStartFlashROMButton1->setGeometry((kPageWidth - 164) / 2, 250, 164, 45);
    TovixStartFlashROMButton1->SetCaption(U(t::kStartButtonCaption));
    connect(TovixStartFlashROMButton1, &TTovixStandardButton2::Clicked, this,
            &TFlashPage::TovixNextButton1Click);

    // ---- view 2: progress ----
    Image8 = MakePicture(page, "FlashROMing", (kPageWidth - 160) / 2, 16);
    Label13 = MakeLabel(page, QString(), QRect(0, 192, kPageWidth, 26), Qt::AlignCenter);
    ProgressBar1 = new TTovixProgress(page);
    ProgressBar1->setGeometry((kPageWidth - 480) / 2, 230, 480, ProgressBar1->height());

    // ---- view 3: finished ----
    Image9 = MakePicture(page, "FlashDone", (kPageWidth - 96) / 2, 60);
    Label15 =
        MakeLabel(page, U(t::kFlashSucceeded), QRect(0, 176, kPageWidth, 30), Qt::AlignCenter);

    // ---- the bottom band, under every view ----
    TovixBottomPanel5 = new TTovixBottomPanel(page);
    TovixBottomPanel5->setGeometry(0, kBottomTop, kPageWidth, 123);
    Label18 = MakeLabel(TovixBottomPanel5, U(t::kTipsTitle), QRect(0, 14, kPageWidth, 22),
                        Qt::AlignCenter);
    Label19 =
        MakeLabel(TovixBottomPanel5, QString(), QRect(0, 38, kPageWidth, 44), Qt::AlignCenter);
    Label17 = MakeLabel(TovixBottomPanel5, U(t::kPackageKinds), QRect(0, 88, kPageWidth, 20),
                        Qt::AlignCenter);

    // One dialog is made and reused, so it keeps its folder between opens.
    OpenDialog2 = new QFileDialog(page->window(), U(t::kOpenDialogTitle));
    OpenDialog2->setFileMode(QFileDialog::ExistingFile);
    OpenDialog2->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog2->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog2->setNameFilter(QtNameFilter(t::kOpenDialogFilter));
}

void TFlashPage::ApplyFonts() {
    for (QWidget* target : std::initializer_list<QWidget*>{
             ROMPathLabel1, Label13, TovixBrowseButton1, Label15, Label16, Label17, ProgressBar1,
             TovixBottomPanel5, Label18, Label19, TovixStartFlashROMButton1, VerifyCheckBox})
        ApplyUiFont(target);
    const QColor blue(0x31, 0x7F, 0xB4), grey(0x66, 0x6B, 0x6F), dark(0x45, 0x4A, 0x4E);
    SetFontLook(Label15, 18, blue);
    SetFontLook(Label16, 14, blue);
    SetFontLook(Label13, 16, dark);
    SetFontLook(Label18, 14, dark, true);
    SetFontLook(Label19, 13, grey);
    SetFontLook(Label17, 12, grey);
    SetFontLook(VerifyCheckBox, 13, dark);
    SetFontLook(TovixStartFlashROMButton1, 16, Qt::white);
}

void TFlashPage::LayoutControls(int windowWidth) {
    // Label15 spans the panel's width; Image9 is centered on the width passed in.
    Label15->setGeometry(0, Label15->y(), Panel_ROM_Flash->width(), Label15->height());
    Image9->move((windowWidth - Image9->width()) / 2, Image9->y());
}

void TFlashPage::SetWarningText(const QString& text) { Label19->setText(text); }

void TFlashPage::ShowFlashView(int view) {
    // The controls each view shows; every other one of them is hidden, but view 2
    // leaves Label15 and Image9 as they were.
    const std::vector<QWidget*> chooseGroup = {Image4,
                                               Image5,
                                               ROMPathLabel1,
                                               TovixBrowseButton1,
                                               Label16,
                                               VerifyCheckBox,
                                               TovixStartFlashROMButton1};
    auto show = [](const std::vector<QWidget*>& widgets, bool visible) {
        for (QWidget* w : widgets) w->setVisible(visible);
    };
    switch (view) {
        case 1:
            show(chooseGroup, true);
            show({Label13, ProgressBar1, Image8, Image9, Label15, Label18, Label19}, false);
            break;
        case 2:
            // Entering the progress view resets the bar to 0.
            ProgressBar1->SetProgressPos(0);
            show({Label13, ProgressBar1, Image8, Label18, Label19}, true);
            show(chooseGroup, false);
            break;
        case 3:
            show({Image9, Label15, Label18, Label19}, true);
            show(chooseGroup, false);
            show({Label13, ProgressBar1, Image8}, false);
            break;
        default:
            // Any other view number changes nothing, FView included.
            return;
    }
    FView = view;
}

bool TFlashPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ROMPathLabel1 && event->type() == QEvent::MouseButtonRelease) {
        TovixBrowseButton1Click();
        // The release is consumed after browsing.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TFlashPage::TovixBrowseButton1Click() {
    QString chosen;
    if (services_.chooseFile) {
        // An injected chooser gets the dialog's title, its filters joined by ";;" and its current
        // folder.
        chosen = services_.chooseFile(Panel_ROM_Flash->window(), OpenDialog2->windowTitle(),
                                      OpenDialog2->nameFilters().join(";;"),
                                      OpenDialog2->directory().absolutePath());
    } else if (OpenDialog2->exec() == QDialog::Accepted &&
               !OpenDialog2->selectedFiles().isEmpty()) {
        chosen = OpenDialog2->selectedFiles().first();
    }
    if (chosen.isEmpty()) return;
    ROMPathLabel1->SetCaption(chosen);
    FRomFile = chosen.toStdString();
    // Choosing a file is what lets a start through.
    FFlashState = 1;
}

bool TFlashPage::FlashPackage(const std::string& path) {
    // Refused while a session runs or a device count is pending; the caller gets false.
    if (FFlashState != 1 || counting_) return false;
    ROMPathLabel1->SetCaption(U(path));
    FRomFile = path;
    StartSession(false);
    return true;
}

bool TFlashPage::RevivePackage(const std::string& path) {
    if (FFlashState != 1 || counting_) return false;
    ROMPathLabel1->SetCaption(U(path));
    FRomFile = path;
    StartSession(true);
    return true;
}

void TFlashPage::TovixNextButton1Click() { StartSession(false); }

void TFlashPage::StartSession(bool revive) {
    if (FFlashState != 1 || counting_) return;
    // With no device reported by the monitor, adb is not asked and StartCounted refuses with the
    // no-device message.
    if (!DeviceConnected) {
        StartCounted(0, revive);
        return;
    }
    // adb is asked on a page thread; the answer comes back through the executor.
    counting_ = true;
    threads_.Start([count = services_.countDevices, executor = services_.executor, revive,
                    this](std::stop_token stop) {
        const int devices = count();
        // A stopped thread posts nothing back.
        if (stop.stop_requested()) return;
        executor([this, devices, revive] {
            counting_ = false;
            StartCounted(devices, revive);
        });
    });
}

void TFlashPage::StartCounted(int devices, bool revive) {
    // A tablet in its loader is not listed by adb, yet the monitor found it.
    int n = 0;
    // adb's 0 with the monitor connected counts as one device; 2 or more are refused.
    if (DeviceConnected) n = devices == 0 ? 1 : devices;
    auto refuse = [](const char* text, const char* caption) {
        ShowMessageBox({nullptr, U(text), U(caption), QMessageBox::Information, QMessageBox::Ok});
    };
    if (n == 0) return refuse(t::kNoDevice, t::kCaptionError);
    if (n > 1) return refuse(t::kTooManyDevices, t::kCaptionError);
    if (FRomFile.empty()) return refuse(t::kNoRomFile, t::kCaptionErrorHint);
    BeginSession(revive);
}

void TFlashPage::BeginSession(bool revive) {
    Label13->setText(U(t::kCheckingDevice));
    FFlashState = 2;
    ShowFlashView(2);
    // FStatusThread marks the check phase, the only time StopCheck reaches the session.
    FImageFile.clear();
    FStatusThread = true;
    session_.reset();  // the previous session has ended; this joins its thread
    session_ = std::make_unique<TFlashSession>(Usb(), services_.executor, *services_.sleeper);
    // The options are read from the page when the session starts.
    session_->Verify = VerifyCheckBox->isChecked();
    session_->Revive = revive;
    session_->LogPath = services_.logPath;
    session_->OnReviveProgress = [this](int percent, const std::string& text) {
        Label13->setText(U(text));
        ProgressBar1->SetProgressPos(percent);
    };
    session_->OnStatusText = [this](const std::string& text) { Label13->setText(U(text)); };
    session_->OnImageReady = [this](const std::string& image) { FImageFile = image; };
    session_->OnCheckError = [this](const std::string& text, const std::string& detail) {
        // The check has ended, so StopCheck no longer forwards to the session.
        FStatusThread = false;
        // The fixed text, then why: a refusal always names its reason.
        services_.postCheckError(detail.empty() ? text : text + "\n\n" + t::kReasonLabel + detail);
    };
    session_->OnFlashProgress = [this](int percent, const std::string& text) {
        // The first flash progress ends the check phase.
        FStatusThread = false;
        Label13->setText(U(text));
        ProgressBar1->SetProgressPos(percent);
    };
    session_->OnFlashDone = [this](const FFlashResult& result) { OnFlashDone(result); };
    session_->Start(FRomFile);
}

void TFlashPage::WMFlashCheckError(const std::string& text) {
    // The message box and the view change need the user-interface thread.
    AssertOnUiThread("TFlashPage::WMFlashCheckError");
    Trace("flash page: " + text);
    ShowMessageBox(
        {nullptr, U(text), U(t::kCaptionError), QMessageBox::Information, QMessageBox::Ok});
    FFlashState = 1;
    ShowFlashView(1);
    emit FlashEnded(false);
}

void TFlashPage::OnFlashDone(const FFlashResult& result) {
    FStatusThread = false;
    FImageFile.clear();
    FFlashState = 1;
    // Success shows the finished view; the state is already back to 1 for the next package.
    if (result.success) {
        ShowFlashView(3);
        emit FlashEnded(true);
        return;
    }
    // The page comes back to the choose view, and the failure is told with where the
    // record of this flash is (for asking for help).
    ShowFlashView(1);
    QString message = U(result.text);
    if (!result.detail.empty()) message += "\n\n" + U(t::kReasonLabel) + U(result.detail);
    // The log path goes last in the message, after the reason when there is one.
    message += "\n\n" + U(t::kFlashLogHint) + U(services_.logPath);
    ShowMessageBox(
        {nullptr, message, U(t::kCaptionError), QMessageBox::Information, QMessageBox::Ok});
    emit FlashEnded(false);
}

void TFlashPage::StopCheck() {
    // Does nothing outside the check phase or without a session.
    if (session_ && FStatusThread) session_->StopCheck();
}

void TFlashPage::TovixRestartButton1Click() {
    // The count is raised at once; the device reset itself happens on a page thread, and only when
    // a device path is found.
    ++RestartsRequested;
    threads_.Start([this](std::stop_token) {
        TUSBLib& usb = Usb();
        const std::string path = usb.GetDevicePath();
        if (!path.empty()) usb.ResetDevice(path);
    });
}

void TFlashPage::Shutdown() {
    // The stop request comes first, then the reset joins the session's thread, then the page's own
    // threads are joined.
    if (session_) session_->RequestStop();
    session_.reset();
    threads_.StopAndJoin();
}

}  // namespace slabkit
