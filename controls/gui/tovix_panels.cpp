/*
 * Implements the skinned panels, the progress bar and the path field declared in tovix_panels.h.
 * Each widget loads its skin images once in its constructor and hands them to a skin_painter
 * routine in paintEvent: PaintColumnPanel for the column panels, PaintThreeSlicePanel for the
 * three-slice ones, PaintProgressBar for the progress bar. A three-slice panel paints in a fixed
 * order: plain fill, slices, the optional OnPaintEx handler, then the PaintOver hook, which only
 * the dialog title bar overrides to draw its caption. The setters store the value and call
 * update(), so drawing always happens later in paintEvent.
 */
#include "controls/gui/tovix_panels.h"

#include <QPainter>

#include "controls/gui/skin_painter.h"

namespace slabkit {

TTovixPanelBase::TTovixPanelBase(QWidget* parent) : QWidget(parent) {
    // With WA_OpaquePaintEvent Qt does not erase the background before paintEvent. Each subclass
    // must therefore cover its whole rectangle itself; the three-slice panel does this with
    // fillRect before drawing the slices.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// ---- Column-stretch panels ----------------------------------------------------------

TTovixPanel::TTovixPanel(QWidget* parent) : TTovixPanel(QStringLiteral("TovixPanelBG"), parent) {}

// The protected constructor lets TTovixBottomPanel choose its own slice image. Every column panel
// still loads the shared "Background" image for its edges.
TTovixPanel::TTovixPanel(const QString& imageName, QWidget* parent)
    : TTovixPanelBase(parent),
      image_(LoadSkinImage(imageName)),
      background_(LoadSkinImage(QStringLiteral("Background"))) {}

void TTovixPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintColumnPanel(painter, rect(), image_, 0, PanelEdges::Background, background_);
}

TTovixBottomPanel::TTovixBottomPanel(QWidget* parent)
    : TTovixPanel(QStringLiteral("TovixBottomPanelBG2"), parent) {
    // Keeps the current width and sets the height to 123. This is a plain resize, not a fixed-size
    // constraint.
    resize(width(), 123);
}

TTovixSubCenterPanel::TTovixSubCenterPanel(QWidget* parent)
    : TTovixPanelBase(parent), image_(LoadSkinImage(QStringLiteral("SubCenterBG"))) {}

void TTovixSubCenterPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Unlike TTovixPanel, this panel passes PanelEdges::OwnImage with a null pixmap, so no shared
    // background image is handed to the painter.
    PaintColumnPanel(painter, rect(), image_, 1, PanelEdges::OwnImage, QPixmap());
}

// ---- Three-slice panels ------------------------------------------------------------------

TTovixThreeSlicePanel::TTovixThreeSlicePanel(const QString& imageName, int fixedHeight,
                                             bool evenRoundedOffset, bool paintEx, QWidget* parent)
    : TTovixPanelBase(parent),
      image_(LoadSkinImage(imageName)),
      evenRoundedOffset_(evenRoundedOffset),
      paintEx_(paintEx) {
    // A fixedHeight of 0 (main top and status panels) leaves the size untouched. The sub bottom
    // panel passes 63 and the sub top panel 40.
    if (fixedHeight > 0) resize(width(), fixedHeight);
}

void TTovixThreeSlicePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), PanelFillColor());
    PaintThreeSlicePanel(painter, rect(), image_, evenRoundedOffset_);
    // The handler runs only when the subclass enabled it and the owner assigned a callable. The
    // save/restore pair keeps any pen, font or clip changes made by the handler out of PaintOver.
    if (paintEx_ && OnPaintEx) {
        painter.save();
        OnPaintEx(painter, rect());
        painter.restore();
    }
    PaintOver(painter);
}

TTovixMainTopPanel::TTovixMainTopPanel(QWidget* parent)
    : TTovixThreeSlicePanel(QStringLiteral("MainTopBG"), 0, false, true, parent) {}

TTovixStatusPanel::TTovixStatusPanel(QWidget* parent)
    : TTovixThreeSlicePanel(QStringLiteral("StatusBarBG"), 0, true, false, parent) {}

TTovixSubBottomPanel::TTovixSubBottomPanel(QWidget* parent)
    : TTovixThreeSlicePanel(QStringLiteral("SubBottomBG"), 63, false, false, parent) {}

TTovixSubTopPanel::TTovixSubTopPanel(QWidget* parent)
    : TTovixThreeSlicePanel(QStringLiteral("SubTopBG"), 40, false, true, parent) {}

void TTovixSubTopPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TTovixSubTopPanel::PaintOver(QPainter& painter) {
    // An empty caption leaves only the background.
    if (caption_.isEmpty()) return;
    // Insets 8 px at the sides and 2 px at top and bottom: a 400x40 title bar gives a 384x36 text
    // rectangle.
    const QRect textRect = rect().adjusted(8, 2, -8, -2);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QString text =
        painter.fontMetrics().elidedText(caption_, Qt::ElideMiddle, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// ---- Progress bar ------------------------------------------------------------------------------

TTovixProgress::TTovixProgress(QWidget* parent)
    : QWidget(parent), image_(LoadSkinImage(QStringLiteral("TovixProgress"))) {
    // The height follows the image, falling back to 8 px when the image is missing; the width
    // starts at 200.
    resize(200, image_.isNull() ? 8 : image_.height());
}

void TTovixProgress::SetProgressPos(int value) {
    // The value is stored as given, without clamping, and passed unchanged to PaintProgressBar.
    progressPos_ = value;
    update();
}

void TTovixProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintProgressBar(painter, rect(), image_, progressPos_);
}

// ---- Path field
// -----------------------------------------------------------------------------------

TROMPathLabel::TROMPathLabel(QWidget* parent)
    : QWidget(parent),
      filled_(LoadSkinImage(QStringLiteral("ROMPathBG"))),
      empty_(LoadSkinImage(QStringLiteral("ROMPathBG2"))) {
    // Takes the size of the filled background, or 315x42 when that image is missing.
    resize(filled_.isNull() ? QSize(315, 42) : filled_.size());
}

void TROMPathLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

QRect TROMPathLabel::TextRect() const {
    // Uses the image size rather than rect(), so the text keeps its place after a resize. With
    // 315x42 the text rectangle is at (8,2) and is 299x38.
    const QSize size = filled_.isNull() ? QSize(315, 42) : filled_.size();
    return QRect(QPoint(0, 0), size).adjusted(8, 2, -8, -2);
}

QString TROMPathLabel::DisplayedText() const {
    if (caption_.isEmpty()) return QString();
    // Uses the same font and width that paintEvent uses, so the returned string matches the drawn
    // text.
    return QFontMetrics(font()).elidedText(caption_, Qt::ElideMiddle, TextRect().width());
}

void TROMPathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An empty caption selects the "empty" image, and the function returns right after drawing it.
    const QPixmap& image = caption_.isEmpty() ? empty_ : filled_;
    if (!image.isNull()) painter.drawPixmap(0, 0, image);
    if (caption_.isEmpty()) return;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     DisplayedText());
}

}  // namespace slabkit
