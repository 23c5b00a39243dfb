/*
 * Implements skinned buttons as widgets that track hover and press themselves and pick a strip
 * frame through the skin painter's frame functions. Each emits Clicked when a left press is
 * released inside it. TTovixStandardButton2 keeps its own state plus a hover signal, and
 * TTovixCloseButton2 builds on it with the action frame order. The other buttons share the state
 * of TTovixHoverPressButton and differ in painting and sizing. Mouse tracking makes moves without
 * a held button update the hover look.
 */
#include "controls/gui/tovix_buttons.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/gui/skin_painter.h"

namespace slabkit {

namespace {

// A button whose image loaded takes the size of one frame.
void SizeToImage(QWidget& widget, const QPixmap& image, QSize sizeBeforeImage, int frames = 4) {
    // The fallback size comes first, and a loaded image overrides it; a 60×160 strip gives 60×40.
    if (sizeBeforeImage.isValid()) widget.resize(sizeBeforeImage);
    if (!image.isNull()) widget.resize(image.width(), StripFrameHeight(image, frames));
}

bool IsClickRelease(const QWidget& widget, const QMouseEvent* event) {
    // Only a left release over the button counts, so dragging off before releasing cancels the
    // click.
    return event->button() == Qt::LeftButton && widget.rect().contains(event->position().toPoint());
}

}  // namespace

// ---- TTovixStandardButton2 -----------------------------------------------------------

TTovixStandardButton2::TTovixStandardButton2(const QString& imageName, QSize sizeBeforeImage,
                                             QWidget* parent)
    : QWidget(parent), image_(LoadSkinImage(imageName)) {
    setMouseTracking(true);
    SizeToImage(*this, image_, sizeBeforeImage);
}

void TTovixStandardButton2::SetIsMouseOn(bool value) {
    // An unchanged value causes no repaint.
    if (isMouseOn_ == value) return;
    isMouseOn_ = value;
    update();
}

void TTovixStandardButton2::SetSelected(bool value) {
    selected_ = value;
    update();
}

void TTovixStandardButton2::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

int TTovixStandardButton2::CurrentFrame() const {
    return NavButtonFrame(isEnabled(), selected_, pressed_, isMouseOn_);
}

void TTovixStandardButton2::MouseOver() {
    // Only the first move while not hovering sets the look and sends OnMouseOnButton. After a
    // release clears the hover look, the next move sends it again.
    if (isMouseOn_) return;
    isMouseOn_ = true;
    update();
    emit OnMouseOnButton(this);
}

void TTovixStandardButton2::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    if (!pressed_) {
        pressed_ = true;
        update();
    }
}

void TTovixStandardButton2::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    MouseOver();
}

void TTovixStandardButton2::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A release without an earlier left press here never clicks, even inside the button.
    if (pressed_ && IsClickRelease(*this, event)) emit Clicked();
    // With pressed_ still set, NavButtonFrame keeps returning 2 until leaveEvent clears it.
    if (pressed_) {
        // The press stays until the mouse leaves; only the hover look goes.
        isMouseOn_ = false;
        update();
    }
}

// The window system reports the enter before the first move over the button, so the
// enter does what that first move does (including the hover notification).
void TTovixStandardButton2::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    MouseOver();
}

void TTovixStandardButton2::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Clearing pressed_ on leave means a press taken outside and released is not a click.
    isMouseOn_ = false;
    pressed_ = false;
    update();
}

void TTovixStandardButton2::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Enabling or disabling switches to or from frame 3, so the button repaints.
    if (event->type() == QEvent::EnabledChange) update();
}

void TTovixStandardButton2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    DrawStripFrame(painter, image_, CurrentFrame(), rect());
    if (!DrawsCaption() || caption_.isEmpty()) return;
    painter.setFont(font());
    painter.setPen(NavCaptionColor());
    // The caption is centred in the bottom 28-pixel band.
    const QRect band(0, height() - 28, width(), 28);
    painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

// ---- TTovixCloseButton2 ------------------------------------------------------------------

TTovixCloseButton2::TTovixCloseButton2(QWidget* parent)
    : TTovixStandardButton2(QStringLiteral("TovixCloseButton2"), QSize(), parent) {}

int TTovixCloseButton2::CurrentFrame() const {
    // Here there is no selected state: the order is disabled, then pressed, then hover.
    return ActionButtonFrame(isEnabled(), Pressed(), IsMouseOn());
}

// ---- TTovixStandardButton --------------------------------------------------------------------

TTovixStandardButton::TTovixStandardButton(const QString& imageName, QSize sizeBeforeImage,
                                           QWidget* parent)
    : TTovixHoverPressButton(parent), image_(LoadSkinImage(imageName)) {
    // Sizes come in order: the 80×20 default, then sizeBeforeImage if valid, then the image.
    resize(80, 20);
    SizeToImage(*this, image_, sizeBeforeImage);
}

void TTovixStandardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Frame 0 is always drawn as the base, and the state frame is drawn over it, so transparent
    // parts of that frame show the normal frame.
    DrawStripFrame(painter, image_, 0, rect());
    const int frame = CurrentFrame();
    if (frame != 0) DrawStripFrame(painter, image_, frame, rect());
}

// ---- Hover/pressed buttons ---------------------------------------------------------------------

TTovixHoverPressButton::TTovixHoverPressButton(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

void TTovixHoverPressButton::SetHover(bool value) {
    if (hover_ == value) return;
    hover_ = value;
    update();
}

void TTovixHoverPressButton::SetPressed(bool value) {
    if (pressed_ == value) return;
    pressed_ = value;
    update();
}

int TTovixHoverPressButton::CurrentFrame() const {
    return ActionButtonFrame(isEnabled(), pressed_, hover_);
}

void TTovixHoverPressButton::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) SetPressed(true);
}

void TTovixHoverPressButton::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    SetHover(true);
}

void TTovixHoverPressButton::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Remembering the press before clearing it lets the click test use the state from the press.
    const bool wasPressed = pressed_;
    SetPressed(false);
    if (wasPressed && IsClickRelease(*this, event)) emit Clicked();
}

void TTovixHoverPressButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    SetHover(true);
}

void TTovixHoverPressButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    SetHover(false);
    // Leaving cancels a press, so a later release gives no click.
    SetPressed(false);
}

void TTovixHoverPressButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

// ---- TTovixX1Button
// ------------------------------------------------------------------------------

TTovixX1Button::TTovixX1Button(QWidget* parent) : TTovixHoverPressButton(parent) {
    // Setting an image later does not resize the tile.
    resize(100, 100);
}

void TTovixX1Button::SetImage(const QPixmap& image) {
    image_ = image;
    update();
}

void TTovixX1Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), PanelFillColor());
    DrawStripFrame(painter, image_, CurrentFrame(), rect());
    painter.setPen(TileBorderColor());
    painter.setBrush(Qt::NoBrush);
    // Width - 1 and height - 1 keep the one-pixel outline inside the widget.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

// ---- TTovixNormalButton
// ----------------------------------------------------------------------------

TTovixNormalButton::TTovixNormalButton(QWidget* parent)
    : TTovixHoverPressButton(parent), image_(LoadSkinImage(QStringLiteral("NormalButtonBG"))) {
    // With no fallback size, a button whose image is missing keeps the widget's default size.
    SizeToImage(*this, image_, QSize());
}

void TTovixNormalButton::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TTovixNormalButton::paintEvent(QPaintEvent*) {
    // Without its image the button stays blank: the caption belongs to the image.
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    DrawStripFrame(painter, image_, CurrentFrame(), rect());
    painter.setFont(font());
    painter.setPen(isEnabled() ? palette().color(QPalette::WindowText) : DisabledTextColor());
    // The caption is shortened in the middle to fit the widget width.
    const QString text = painter.fontMetrics().elidedText(caption_, Qt::ElideMiddle, width());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
}

}  // namespace slabkit
