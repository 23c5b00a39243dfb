// The designed components of TMainForm: positions, captions and pictures as the
// window is laid out before its start-up steps run.
#include "device/connection_texts.h"
#include "flash/flash_texts.h"
#include "shell/core/window_texts.h"
#include "shell/gui/download_page.h"
#include "shell/gui/main_window.h"
#include "shell/gui/ui_font.h"
#include "shell/gui/ui_text.h"

namespace slabkit {

namespace {

// The window is fixed at 852 by 588 pixels: a 106-pixel navigation bar on top and a 28-pixel
// status bar at the bottom, with every page filling the band between them.
constexpr int kWidth = 852;
constexpr int kHeight = 588;
constexpr int kBarHeight = 106;
constexpr int kStatusHeight = 28;
constexpr int kPageHeight = kHeight - kStatusHeight - kBarHeight;  // 454
// A bottom band is 123 pixels tall, so it starts at 454 - 123 = 331 in page coordinates and ends
// exactly at the page's lower edge.
constexpr int kBottomTop = kPageHeight - 123;                      // bottom band of a page

// With both w and h positive the label gets exactly that box. Otherwise, as with the -1 defaults,
// it sizes itself to its text and only its top-left corner is placed. The font is set first so
// that adjustSize measures with UiFont(12).
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w = -1, int h = -1) {
    auto* label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFont(UiFont(12));
    if (w > 0 && h > 0)
        label->setGeometry(x, y, w, h);
    else {
        label->adjustSize();
        label->move(x, y);
    }
    return label;
}

// The picture label is only positioned here and given no size or picture; callers draw into it
// afterwards, as DrawResourceImage does for the device pages.
QLabel* MakePicture(QWidget* parent, int x, int y) {
    auto* picture = new QLabel(parent);
    picture->setAttribute(Qt::WA_TranslucentBackground);
    picture->move(x, y);
    return picture;
}

// Every page spans the full width from y = 106 down to the status bar's top at 560, and carries
// its tag, such as 10 to 14 for the device pages.
TTovixPanel* MakePage(QWidget* parent, int tag) {
    auto* page = new TTovixPanel(parent);
    page->SetTag(tag);
    page->setGeometry(0, kBarHeight, kWidth, kPageHeight);
    return page;
}

// The band is a child of the page, so its y of 331 is relative to the page, not the window.
TTovixBottomPanel* MakeBottom(QWidget* page) {
    auto* bottom = new TTovixBottomPanel(page);
    bottom->setGeometry(0, kBottomTop, kWidth, 123);
    return bottom;
}

}  // namespace

// Fixing the size comes first because the bars and pages are laid out with absolute coordinates.
// The status bar is built before the pages so that BuildOtherPages can raise it at the end.
void TMainForm::BuildDesign() {
    setWindowTitle(U(texts::kAppTitle));
    setFixedSize(kWidth, kHeight);
    BuildNavBar();
    BuildStatusBar();
    BuildDevicePages();
    BuildOtherPages();
}

void TMainForm::BuildNavBar() {
    NavBar = new TTovixMainTopPanel(this);
    NavBar->setGeometry(0, 0, kWidth, kBarHeight);
    // The bar's own painting is extended through OnPaintEx, and the window filters the bar's
    // events, so TMainForm's event filter sees them before the bar does.
    NavBar->OnPaintEx = [this](QPainter& painter, const QRect& rect) {
        NavBarPaintEx(painter, rect);
    };
    NavBar->installEventFilter(this);

    CloseButton = new TTovixCloseButton(NavBar);
    MinButton = new TTovixMinButton(NavBar);
    connect(CloseButton, &TTovixStandardButton2::Clicked, this, &TMainForm::CloseButtonClick);
    connect(MinButton, &TTovixStandardButton2::Clicked, this, &TMainForm::MinButtonClick);

    // field is a reference to the member pointer, so assigning through it in the loop stores each
    // new button in its TMainForm member.
    struct Item {
        TTovixStandardButton2*& field;
        TTovixStandardButton2* button;
        int tag, x, y;
        const char* caption;
    };
    Item items[] = {
        {Nav_Device_Status, new TTovixDeviceStatusGroupButton(NavBar), 0, 259, 24, "设备状态"},
        {Nav_ROM_Flash, new TTovixROMFlashGroupButton(NavBar), 1, 330, 24, "一键刷机"},
        {Nav_Download_ROM, new TTovixROMMarketGroupButton(NavBar), 2, 402, 24, "固件下载"},
        {Nav_Download_Soft, new TNavItemDownSoft(NavBar), 21, 475, 24, "软件下载"},
        {Nav_Download_Game, new TNavItemDownGame(NavBar), 22, 547, 24, "游戏下载"},
        {Nav_Manage, new TTovixROMDownLoadGroupButton(NavBar), 3, 619, 27, "我的管理"},
        {Nav_Tools, new TTovixInstallGroupButton(NavBar), 4, 688, 24, texts::kNavToolsDesigned},
        {Nav_Shop, new TTovixADGroupButton(NavBar), 5, 760, 24, "平板促销"},
    };
    // Each button gets a 75 by 75 box at its x and y, and every click goes to the same
    // Nav_Device_StatusClick handler with the clicked button passed in.
    for (Item& item : items) {
        item.field = item.button;
        item.button->SetTag(item.tag);
        item.button->setGeometry(item.x, item.y, 75, 75);
        item.button->SetCaption(U(item.caption));
        item.button->setFont(UiFont(12));
        // The button pointer is copied for the lambda because items is a local array that is gone
        // when the click arrives.
        TTovixStandardButton2* button = item.button;
        connect(button, &TTovixStandardButton2::Clicked, this,
                [this, button] { Nav_Device_StatusClick(button); });
        if (button != Nav_Tools && button != Nav_Shop)
            connect(button, &TTovixStandardButton2::OnMouseOnButton, this,
                    &TMainForm::Nav_Device_StatusMouseOnButton);
    }
    // The manager button shrinks to 72 by 72 after the loop; with its y of 27 its bottom edge is
    // 27 + 72 = 99, the same as the others' 24 + 75.
    Nav_Manage->resize(72, 72);

    // The name label spans x 16 to 86 and is right-aligned, so names of any length end at the same
    // point; its text is white on the bar.
    lbl_CooperatorName = MakeLabel(NavBar, QString(), 16, 65, 70, 16);
    lbl_CooperatorName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetFontLook(lbl_CooperatorName, 12, Qt::white);
    // WMDeviceChange writes the last vendor id seen by a scan into this hidden label.
    lbl_VID = MakeLabel(NavBar, QString(), 0, 0, 40, 12);
    lbl_VID->hide();  // diagnostic only
}

void TMainForm::BuildStatusBar() {
    StatusBar = new TTovixStatusPanel(this);
    // The bar sits at 588 - 28 = 560, directly below the pages' lower edge.
    StatusBar->setGeometry(0, kHeight - kStatusHeight, kWidth, kStatusHeight);
    StatusLabel = MakeLabel(StatusBar, U(texts::kStatusUnconnected), 40, 6, 200, 15);
    SetFontLook(StatusLabel, 12, QColor(0x0E, 0x6E, 0x87));
    lbl_Check_Device = new TLinkLabel(U(texts::kRecheckLink), StatusBar);
    lbl_Check_Device->setFont(UiFont(12));
    // The size is taken after the font is set, so the link's box fits its text before it is moved.
    lbl_Check_Device->adjustSize();
    lbl_Check_Device->move(110, 6);
    SetFontLook(lbl_Check_Device, 12, QColor(0x04, 0x7E, 0xCB));
    // The re-check link starts hidden, and so does the version-check link below, which has no
    // click handler connected.
    lbl_Check_Device->hide();
    lbl_Version = MakeLabel(StatusBar, QString(), 600, 6);
    SetFontLook(lbl_Version, 12, QColor(0x66, 0x6B, 0x6F));
    lbl_checkVersion = new TLinkLabel(U(texts::kCheckVersionLink), StatusBar);
    lbl_checkVersion->hide();
    lbl_Report = new TLinkLabel(U(texts::kReportLink), StatusBar);
    SetFontLook(lbl_Report, 12, QColor(0x04, 0x7E, 0xCB));
    connect(lbl_Check_Device, &TLinkLabel::Clicked, this, &TMainForm::lbl_Check_DeviceClick);
    connect(lbl_Report, &TLinkLabel::Clicked, this, &TMainForm::lbl_ReportClick);
}

void TMainForm::BuildDevicePages() {
    // ---- 10: no tablet ----
    Panel_Device_UnConnected = MakePage(this, 10);
    // The not-connected page shows tablet, cable and computer pictures from resources at fixed
    // positions.
    img_tablet_0 = MakePicture(Panel_Device_UnConnected, 170, 70);
    DrawResourceImage("DevTablet", img_tablet_0);
    img_usb_0 = MakePicture(Panel_Device_UnConnected, 342, 168);
    DrawResourceImage("DevUsbCable", img_usb_0);
    img_pc_0 = MakePicture(Panel_Device_UnConnected, 512, 90);
    DrawResourceImage("DevComputer", img_pc_0);
    TovixBottomPanel1 = MakeBottom(Panel_Device_UnConnected);
    lbl_100 = MakeLabel(TovixBottomPanel1, QString(), 170, 16);
    lbl_CooperatorVersion = MakeLabel(TovixBottomPanel1, QString(), 170, 18);
    Label1 = MakeLabel(TovixBottomPanel1, U(texts::kStep1), 170, 54);
    Label2 = MakeLabel(TovixBottomPanel1, U(texts::kStep2), 170, 78);
    Label3 = new TLinkLabel(U(texts::kUsbHelpLink), TovixBottomPanel1);
    connect(Label3, &TLinkLabel::Clicked, this, &TMainForm::Label3Click);

    // ---- 11: checking ----
    Panel_Device_Connecting = MakePage(this, 11);
    // The tablet and computer pictures of the checking page start at the origin with nothing
    // drawn; only the connecting picture gets a resource here.
    img_Tablet_1 = MakePicture(Panel_Device_Connecting, 0, 0);
    img_Connecting_1 = MakePicture(Panel_Device_Connecting, 342, 168);
    DrawResourceImage("DevConnecting", img_Connecting_1);
    img_PC_1 = MakePicture(Panel_Device_Connecting, 0, 0);
    TovixBottomPanel2 = MakeBottom(Panel_Device_Connecting);
    // This full-width label is rewritten by tmr_Seconds_CountTimer each tick and by InstallDone
    // when USB access is still missing.
    StatusLabel2 = MakeLabel(TovixBottomPanel2, U(texts::kConnectingDesigned), 0, 18, kWidth, 80);
    StatusLabel2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // ---- 12: normal mode ----
    Panel_Device_Connected_Normal = MakePage(this, 12);
    Image3 = MakePicture(Panel_Device_Connected_Normal, 120, 40);
    ModelLabel = MakeLabel(Panel_Device_Connected_Normal, QString(), 100, 262, 250, 22);
    ModelLabel->setAlignment(Qt::AlignCenter);
    // Each row binds a caption text to a reference to the member label that the loop creates for
    // its value.
    struct Row {
        const char* caption;
        QLabel*& value;
    };
    Row rows[] = {
        {texts::kRowModel, lbl_Device_Model_Version},
        {texts::kRowRomVersion, lbl_ROM_Version},
        {texts::kRowBuildDate, lbl_BuildDate},
        {texts::kRowAndroid, lbl_Android_Version},
        {texts::kRowCpu, lbl_CPU_Board},
        {texts::kRowDisplayId, lbl_Build_Display_Version},
        {texts::kRowKernel, lbl_Linux_Version},
    };
    // Rows are 32 pixels apart from y = 40, so the seven rows sit at 40, 72 and so on up to 232,
    // and y ends at 264.
    int y = 40;
    for (Row& row : rows) {
        // Captions are right-aligned and end at x 436, leaving an 8-pixel gap before the values at
        // 444; every caption is also kept in PropertyCaptions.
        QLabel* caption = MakeLabel(Panel_Device_Connected_Normal, U(row.caption), 336, y, 100, 20);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SetFontLook(caption, 12, QColor(0x66, 0x6B, 0x6F));
        PropertyCaptions.push_back(caption);
        row.value = MakeLabel(Panel_Device_Connected_Normal, QString(), 444, y, 396, 20);
        row.value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Values use a 12-pixel Arial font instead of UiFont.
        QFont valueFont("Arial");
        valueFont.setPixelSize(12);
        row.value->setFont(valueFont);
        y += 32;
    }
    QFont bold = lbl_Device_Model_Version->font();
    bold.setBold(true);
    lbl_Device_Model_Version->setFont(bold);
    // y - 32 is the last row's top, 232. The kernel label moves 2 pixels down and grows to 40
    // pixels with word wrap, so a long kernel string can take two lines, from 234 to 274.
    lbl_Linux_Version->setGeometry(444, y - 32 + 2, 396, 40);
    lbl_Linux_Version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_Linux_Version->setWordWrap(true);
    QFont kernelFont = lbl_Linux_Version->font();
    kernelFont.setPixelSize(13);
    lbl_Linux_Version->setFont(kernelFont);
    // The BogoMIPS row at y + 20 = 284 lies below the wrapped kernel text and starts hidden;
    // WMConnectResult still fills lbl_BogoMIPS.
    lbl_Title_BogoMIPS =
        MakeLabel(Panel_Device_Connected_Normal, U(texts::kRowBogoMips), 336, y + 20, 100, 20);
    lbl_BogoMIPS = MakeLabel(Panel_Device_Connected_Normal, QString(), 444, y + 20, 200, 20);
    lbl_Title_BogoMIPS->hide();
    lbl_BogoMIPS->hide();
    TovixBottomPanel3 = MakeBottom(Panel_Device_Connected_Normal);
    Label20 = MakeLabel(TovixBottomPanel3, U(texts::kConnectedTitle), 0, 24, kWidth, 30);
    Label20->setAlignment(Qt::AlignCenter);
    Label21 = MakeLabel(TovixBottomPanel3, U(texts::kConnectedHint), 0, 62, kWidth, 24);
    Label21->setAlignment(Qt::AlignCenter);

    // ---- 13: loader ----
    Panel_Device_Connected_BootLoader = MakePage(this, 13);
    Image10 = MakePicture(Panel_Device_Connected_BootLoader, 190, 60);
    Label26 =
        MakeLabel(Panel_Device_Connected_BootLoader, U(texts::kLoaderTitle), 400, 110, 420, 30);
    Label27 =
        MakeLabel(Panel_Device_Connected_BootLoader, U(texts::kLoaderHint), 400, 150, 420, 24);
    // The flash and restart buttons keep their own sizes and sit side by side at x 400 and 524.
    TovixFlashROMButton31 = new TTovixFlashROMButton3(Panel_Device_Connected_BootLoader);
    TovixFlashROMButton31->move(400, 200);
    TovixRestartButton1 = new TTovixRestartButton(Panel_Device_Connected_BootLoader);
    TovixRestartButton1->move(524, 200);
    connect(TovixFlashROMButton31, &TTovixStandardButton::Clicked, this,
            &TMainForm::TovixFlashROMButton31Click);
    connect(TovixRestartButton1, &TTovixStandardButton::Clicked, this,
            &TMainForm::TovixRestartButton1Click);
    TovixBottomPanel4 = MakeBottom(Panel_Device_Connected_BootLoader);

    // ---- 14: mask ROM ----
    Panel_Device_MaskRom = MakePage(this, 14);
    img_Tablet_MaskRom = MakePicture(Panel_Device_MaskRom, 190, 60);
    lbl_MaskRom = MakeLabel(Panel_Device_MaskRom, U(texts::kMaskRomPage), 400, 96, 440, 60);
    lbl_MaskRom->setWordWrap(true);
    lbl_MaskRomHint =
        MakeLabel(Panel_Device_MaskRom, U(texts::kMaskRomReviveHint), 400, 156, 440, 44);
    lbl_MaskRomHint->setWordWrap(true);
    ReviveButton = new TTovixStartFlashROMButton(Panel_Device_MaskRom);
    ReviveButton->setGeometry(400, 206, 164, 45);
    ReviveButton->SetCaption(U(flash_texts::kReviveButtonCaption));
    connect(ReviveButton, &TTovixStandardButton2::Clicked, this, &TMainForm::ReviveButtonClick);
    lbl_MaskRomPackage = MakeLabel(Panel_Device_MaskRom, QString(), 400, 260, 440, 22);
    // TLinkLabel is not built by MakeLabel, so the transparent background, font, size and position
    // are applied by hand.
    lbl_MaskRomChoose = new TLinkLabel(U(texts::kMaskRomChooseOther), Panel_Device_MaskRom);
    lbl_MaskRomChoose->setAttribute(Qt::WA_TranslucentBackground);
    lbl_MaskRomChoose->setFont(UiFont(12));
    lbl_MaskRomChoose->adjustSize();
    lbl_MaskRomChoose->move(400, 286);
    connect(lbl_MaskRomChoose, &TLinkLabel::Clicked, this, &TMainForm::MaskRomChooseClick);
    TovixBottomPanel5 = MakeBottom(Panel_Device_MaskRom);
}

void TMainForm::BuildOtherPages() {
    // ---- 20: flash page ----
    Panel_ROM_Flash = MakePage(this, 20);
    // The flash services are copied from services_ and three members are overridden: work runs
    // through the window's executor, check errors arrive as WM_FLASHCHECKERROR messages, and a
    // missing sleeper falls back to the window's. The copy is then moved into the page.
    TFlashPageServices flash = services_.flash;
    flash.executor = WindowExecutor();
    flash.postCheckError = [this](const std::string& text) {
        PostMessage(WM_FLASHCHECKERROR, text);
    };
    if (!flash.sleeper) flash.sleeper = services_.sleeper;
    FlashPage = new TFlashPage(Panel_ROM_Flash, std::move(flash), this);

    // ---- 30, 31, 32, 90: catalog and promotion browsers ----
    auto catalogPage = [this](int tag, QLabel*& loading) {
        TTovixPanel* page = MakePage(this, tag);
        QLabel* picture = MakePicture(page, (kWidth - 32) / 2, 170);
        LoadingPictures.push_back(picture);
        loading = MakeLabel(page, QString(), 0, 212, kWidth, 28);
        loading->setAlignment(Qt::AlignCenter);
        return page;
    };
    Panel_Download_ROM = catalogPage(30, lbl_Loading_ROM);
    Panel_Download_Soft = catalogPage(31, lbl_Loading_Soft);
    Panel_Download_Game = catalogPage(32, lbl_Loading_Game);
    Panel_Shop = catalogPage(90, Label8);

    // ---- 40: download manager ----
    Panel_Manage = MakePage(this, 40);
    Manage_Wrap = new QWidget(Panel_Manage);
    // The wrapper is inset by one pixel on each side, 850 wide, and the manager page fills it,
    // since rect() is the wrapper's own 0, 0, 850, 454.
    Manage_Wrap->setGeometry(1, 0, kWidth - 2, kPageHeight);
    ManagePage = new TDownloadManagePage(Manage_Wrap);
    ManagePage->setGeometry(Manage_Wrap->rect());

    // ---- 50: tools ----
    Panel_Tools = MakePage(this, 50);
    struct Tile {
        int x, y, size;
    };
    // Eight 120-pixel tiles and one 248-pixel tile share 8-pixel gaps: 173 + 120 + 8 = 301 and 301
    // + 248 + 8 = 557 across, 52 + 120 + 8 = 180 down, so the large tile spans both rows.
    const Tile tiles[] = {{45, 52, 120},  {173, 52, 120}, {173, 180, 120},
                          {301, 52, 248}, {45, 180, 120}, {685, 180, 120},
                          {557, 52, 120}, {685, 52, 120}, {557, 180, 120}};
    for (int i = 0; i < 9; ++i) {
        auto* tile = new TTovixX1Button(Panel_Tools);
        tile->setGeometry(tiles[i].x, tiles[i].y, tiles[i].size, tiles[i].size);
        // The handler gets the 1-based array index, which follows the order of tiles, not their
        // screen order; i is captured by value for each tile.
        connect(tile, &TTovixX1Button::Clicked, this, [this, i] { TovixX1ButtonClick(i + 1); });
        TovixX1Buttons.push_back(tile);
    }
    TovixBottomPanel6 = MakeBottom(Panel_Tools);
    Label9 = MakeLabel(TovixBottomPanel6, U(texts::kToolsHint), 0, 44, kWidth, 30);
    Label9->setAlignment(Qt::AlignCenter);
    // Widgets created later stack above earlier siblings, so the status bar is raised over every
    // page created after it.
    StatusBar->raise();
}

}  // namespace slabkit
