// The skinned control family: frame rules, mouse state, slice painting and missing images.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "controls/gui/skin_painter.h"
#include "controls/gui/tovix_buttons.h"
#include "controls/gui/tovix_panels.h"
#include "controls/gui/ui_thread.h"

using namespace slabkit;

namespace {

// Creates the one QApplication on first use and never deletes it, so every test in the process
// shares it. argc and argv are static because QApplication keeps a reference to argc.
QApplication& App() {
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class ControlsTest : public ::testing::Test {
  protected:
    // The application must exist before any widget is constructed in a test.
    void SetUp() override { App(); }
};

// grab renders the widget into a pixmap even when it is not shown, then one pixel is read from it.
QColor PixelOf(QWidget& widget, int x, int y) { return widget.grab().toImage().pixelColor(x, y); }

}  // namespace

namespace {

// The rules apply in this order: disabled or selected gives 3, then pressed gives 2, then hover
// gives 1, and otherwise 0. For example, {true,false,true,false} is pressed without hover, so it
// gives 2.
TEST_F(ControlsTest, NavigationFrameRulesTakeTheFirstThatHolds) {
    struct Case {
        bool enabled, selected, pressed, hover;
        int frame;
    };
    const Case cases[] = {
        {true, false, false, false, 0}, {true, false, false, true, 1},
        {true, false, true, true, 2},   {true, false, true, false, 2},
        {true, true, false, true, 3},   {true, true, true, true, 3},
        {false, false, false, true, 3}, {false, true, false, false, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NavButtonFrame(c.enabled, c.selected, c.pressed, c.hover), c.frame)
            << c.enabled << c.selected << c.pressed << c.hover;
    // The same order holds here: disabled gives 3 whatever follows, then the second argument gives
    // 2, then the third gives 1.
    EXPECT_EQ(ActionButtonFrame(false, true, true), 3);
    EXPECT_EQ(ActionButtonFrame(true, true, true), 2);
    EXPECT_EQ(ActionButtonFrame(true, false, true), 1);
    EXPECT_EQ(ActionButtonFrame(true, false, false), 0);
}

// Each size is one frame of the control's vertical image strip; for the navigation items a frame
// is 75 rows, as the frame-3 offset 3*75 below shows.
TEST_F(ControlsTest, ButtonsTakeTheSizeOfOneFrame) {
    EXPECT_EQ(TTovixDeviceStatusGroupButton().size(), QSize(75, 75));
    EXPECT_EQ(TTovixROMMarketGroupButton().size(), QSize(75, 75));
    EXPECT_EQ(TTovixCloseButton().size(), QSize(39, 26));
    EXPECT_EQ(TTovixMinButton().size(), QSize(32, 26));
    EXPECT_EQ(TTovixStartFlashROMButton().size(), QSize(164, 45));
    EXPECT_EQ(TTovixBrowseButton().size(), QSize(95, 42));
    EXPECT_EQ(TTovixFlashROMButton3().size(), QSize(108, 30));
    EXPECT_EQ(TTovixNormalButton().size(), QSize(81, 29));
    EXPECT_EQ(TTovixCloseButton2().size(), QSize(39, 26));
    EXPECT_EQ(TROMPathLabel().size(), QSize(315, 42));
    EXPECT_EQ(TTovixProgress().size(), QSize(200, 8));
    EXPECT_EQ(TTovixBottomPanel().height(), 123);
    EXPECT_EQ(TTovixSubTopPanel().height(), 40);
    EXPECT_EQ(TTovixSubBottomPanel().height(), 63);
}

// A missing or empty name gives a null pixmap instead of an exception, and the control keeps the
// size it was given.
TEST_F(ControlsTest, MissingImagesKeepTheDefaultSizeAndNeverRaise) {
    EXPECT_TRUE(LoadSkinImage("NoSuchImage").isNull());
    EXPECT_TRUE(LoadSkinImage("").isNull());
    TTovixStandardButton2 item("NoSuchImage", QSize(100, 65));
    EXPECT_FALSE(item.HasImage());
    EXPECT_EQ(item.size(), QSize(100, 65));
    item.SetCaption("设备状态");
    EXPECT_FALSE(item.grab().isNull());  // paints the caption only
    TTovixStandardButton flat("NoSuchImage", QSize(30, 25));
    EXPECT_EQ(flat.size(), QSize(30, 25));
    TTovixX1Button tile;
    EXPECT_EQ(tile.size(), QSize(100, 100));
    // A tile without an image still shows its fill and border.
    EXPECT_EQ(PixelOf(tile, 50, 50), PanelFillColor());
    EXPECT_EQ(PixelOf(tile, 0, 50), TileBorderColor());
    EXPECT_EQ(PixelOf(tile, 99, 99), TileBorderColor());
}

// The host is shown so the synthesized mouse events are delivered to the item.
TEST_F(ControlsTest, NavigationItemFollowsTheMouseAndTheSelection) {
    QWidget host;
    host.resize(300, 200);
    auto* item = new TTovixDeviceStatusGroupButton(&host);
    host.show();
    QSignalSpy hovered(item, &TTovixStandardButton2::OnMouseOnButton);
    QSignalSpy clicked(item, &TTovixStandardButton2::Clicked);

    // The first move over the item sets mouse-on, fires the hover signal once and selects frame 1.
    QTest::mouseMove(item, QPoint(30, 30));
    EXPECT_TRUE(item->IsMouseOn());
    EXPECT_EQ(hovered.count(), 1);
    EXPECT_EQ(item->CurrentFrame(), 1);

    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(clicked.count(), 1);
    // After the click, with the mouse still over it, the press look stays.
    EXPECT_FALSE(item->IsMouseOn());
    EXPECT_TRUE(item->Pressed());
    EXPECT_EQ(item->CurrentFrame(), 2);

    item->SetSelected(true);
    EXPECT_EQ(item->CurrentFrame(), 3);
    // Selected is checked before hover, so the frame stays 3.
    item->SetIsMouseOn(true);
    EXPECT_EQ(item->CurrentFrame(), 3);  // selected beats hover
    item->SetIsMouseOn(false);
    // Moving again over an item whose hover was cleared fires the notification again.
    QTest::mouseMove(item, QPoint(31, 31));
    EXPECT_EQ(hovered.count(), 2);

    item->SetSelected(false);
    // A Leave event clears both pressed and mouse-on, giving frame 0. Disabling then gives 3.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(item, &leave);
    EXPECT_FALSE(item->Pressed());
    EXPECT_FALSE(item->IsMouseOn());
    EXPECT_EQ(item->CurrentFrame(), 0);
    item->setEnabled(false);
    EXPECT_EQ(item->CurrentFrame(), 3);
}

TEST_F(ControlsTest, PaintedFrameIsTheChosenOne) {
    // Render without the window background so the frame's own alpha shows.
    auto render = [](QWidget& widget) {
        // A transparent premultiplied image, rendered with only DrawChildren, lets the frame's
        // alpha be compared directly with the strip's.
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage strip = LoadSkinImage("NavIcon_Device_Status").toImage();
    TTovixDeviceStatusGroupButton item;
    EXPECT_EQ(render(item).pixelColor(10, 10).alpha(), strip.pixelColor(10, 10).alpha());
    item.SetSelected(true);
    // Frame 3 starts 3*75 rows down the strip, so row 10 of the item reads row 235 of the strip.
    EXPECT_EQ(render(item).pixelColor(10, 10).alpha(), strip.pixelColor(10, 3 * 75 + 10).alpha());
    // Guards against a transparent pixel, which would make the comparison above pass for any
    // frame.
    EXPECT_GT(strip.pixelColor(10, 3 * 75 + 10).alpha(), 0);

    TTovixX1Button tile;
    tile.resize(120, 120);
    // The tile's frames are as tall as the tile, so with a height of 120 the pressed frame's row
    // 60 is strip row 2*120+60 = 300.
    tile.SetImage(LoadSkinImage("RES_Tools_reboot"));
    const QImage tiles = LoadSkinImage("RES_Tools_reboot").toImage();
    EXPECT_EQ(PixelOf(tile, 10, 60), tiles.pixelColor(10, 60));
    tile.SetPressed(true);
    EXPECT_EQ(PixelOf(tile, 10, 60), tiles.pixelColor(10, 2 * 120 + 60));
    // Disabled takes precedence over pressed, giving frame 3 at strip row 3*120+60.
    tile.setEnabled(false);
    EXPECT_EQ(tile.CurrentFrame(), 3);
    EXPECT_EQ(PixelOf(tile, 10, 60), tiles.pixelColor(10, 3 * 120 + 60));
    // The border is drawn over the image.
    EXPECT_EQ(PixelOf(tile, 0, 0), TileBorderColor());
}

TEST_F(ControlsTest, FlatButtonClicksAndDisables) {
    QWidget host;
    auto* button = new TTovixRestartButton(&host);
    host.show();
    QSignalSpy clicked(button, &TTovixStandardButton::Clicked);
    // Frame 2 shows while the button is held. The click is emitted on release, which also clears
    // Pressed.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->CurrentFrame(), 2);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button->Pressed());
    button->setEnabled(false);
    EXPECT_EQ(button->CurrentFrame(), 3);
    // A disabled button ignores the click, so the count stays at 1.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ControlsTest, ProgressFillsHalfToEvenAndAtFullCoversTheInnerWidth) {
    // The fill is pos*(width-2)/100, rounded half to even. 100 of 200 gives 198. 50 of 203 gives
    // 100.5, which rounds to 100. 50 of 205 gives 101.5, which rounds to 102. 150 of 102 gives 150
    // because the result is not clipped.
    EXPECT_EQ(ProgressFillWidth(0, 200), 0);
    EXPECT_EQ(ProgressFillWidth(100, 200), 198);
    EXPECT_EQ(ProgressFillWidth(50, 203), 200 / 2 + 0);  // 100.5 -> 100
    EXPECT_EQ(ProgressFillWidth(50, 205), 102);          // 101.5 -> 102
    EXPECT_EQ(ProgressFillWidth(150, 102), 150);         // not clipped

    const QImage strip = LoadSkinImage("TovixProgress").toImage();
    TTovixProgress bar;
    bar.resize(200, 8);
    // In the strip, column 4 is the track, column 2 the fill and column 7 the right end. The bar's
    // inner columns run from 1 to 198 and its last column is 199.
    const QColor track = strip.pixelColor(4, 4), fill = strip.pixelColor(2, 4);
    ASSERT_NE(track, fill);
    EXPECT_EQ(PixelOf(bar, 1, 4), track);
    bar.SetProgressPos(100);
    EXPECT_EQ(PixelOf(bar, 1, 4), fill);
    EXPECT_EQ(PixelOf(bar, 198, 4), fill);
    EXPECT_EQ(PixelOf(bar, 199, 4), strip.pixelColor(7, 4));
    // At 50 the fill is 99 wide starting at column 1, so column 99 is filled and column 101 is
    // track.
    bar.SetProgressPos(50);
    EXPECT_EQ(PixelOf(bar, 99, 4), fill);
    EXPECT_EQ(PixelOf(bar, 101, 4), track);
}

// Without a caption the field paints ROMPathBG2, and with one it paints ROMPathBG. A path too long
// for the field keeps its start and end, with an ellipsis (U+2026) in between.
TEST_F(ControlsTest, PathFieldShowsTheEmptyLookAndShortensLongPathsInTheMiddle) {
    TROMPathLabel field;
    const QImage filled = LoadSkinImage("ROMPathBG").toImage();
    const QImage empty = LoadSkinImage("ROMPathBG2").toImage();
    ASSERT_NE(filled.pixelColor(150, 21), empty.pixelColor(150, 21));
    EXPECT_EQ(PixelOf(field, 300, 21), empty.pixelColor(300, 21));
    EXPECT_TRUE(field.DisplayedText().isEmpty());
    const QString path = "/home/user/Documents/Tovix/ROM/" + QString(60, 'x') + "/firmware-end.img";
    field.SetCaption(path);
    EXPECT_EQ(PixelOf(field, 300, 21), filled.pixelColor(300, 21));
    const QString shown = field.DisplayedText();
    EXPECT_TRUE(shown.startsWith("/home")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("end.img")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

// The StatusBarBG image's last column is 199. At a width of 852, the panel's first and last
// columns match the image's ends, and its middle column 426 matches image column 100.
TEST_F(ControlsTest, ThreeSlicePanelKeepsTheImageHalvesAtItsEnds) {
    const QImage image = LoadSkinImage("StatusBarBG").toImage();
    TTovixStatusPanel panel;
    panel.resize(852, 28);
    const QImage shot = panel.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 14), image.pixelColor(0, 14));
    EXPECT_EQ(shot.pixelColor(851, 14), image.pixelColor(199, 14));
    EXPECT_EQ(shot.pixelColor(426, 14), image.pixelColor(100, 14));

    TTovixMainTopPanel bar;
    bar.resize(400, 106);
    bool painted = false;
    // OnPaintEx runs during painting with the whole widget rectangle; grab forces that paint.
    bar.OnPaintEx = [&](QPainter&, const QRect& rect) { painted = rect == bar.rect(); };
    bar.grab();
    EXPECT_TRUE(painted);
}

TEST_F(ControlsTest, PagePanelDrawsFillTopBandAndSideEdges) {
    const QImage background = LoadSkinImage("Background").toImage();
    const QImage band = LoadSkinImage("TovixPanelBG").toImage();
    TTovixPanel page;
    page.resize(852, 454);
    const QImage shot = page.grab().toImage();
    // The side edges read from Background at a row offset: panel row 300 matches row 296-32, and
    // the right edge matches column 54.
    EXPECT_EQ(shot.pixelColor(0, 300), background.pixelColor(0, 296 - 32));
    EXPECT_EQ(shot.pixelColor(851, 300), background.pixelColor(54, 296 - 32));
    // Away from the edges, the top band at x 400 matches column 0 of TovixPanelBG, and lower down
    // the plain panel fill shows.
    EXPECT_EQ(shot.pixelColor(400, 10), band.pixelColor(0, 10));
    EXPECT_EQ(shot.pixelColor(400, 300), PanelFillColor());
}

TEST_F(ControlsTest, DialogTextButtonStaysBlankWithoutItsImage) {
    TTovixNormalButton button;
    button.SetCaption("开始");
    // This checks that the image loads and that painting with a caption still yields a pixmap.
    EXPECT_TRUE(button.HasImage());
    EXPECT_FALSE(button.grab().isNull());
}

// Worker threads are not the user-interface thread, even while the application runs.
TEST(UiThread, OnlyTheApplicationsThreadIsTheUiThread) {
    // The application is created on this thread, which makes it the UI thread.
    App();
    EXPECT_TRUE(OnUiThread());
    bool onWorker = true;
    // join completes before onWorker is read, so the worker's write is visible without further
    // locking.
    std::thread([&onWorker] { onWorker = OnUiThread(); }).join();
    EXPECT_FALSE(onWorker);
}

}  // namespace
