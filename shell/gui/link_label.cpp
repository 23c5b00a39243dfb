/*
 * Makes a QLabel clickable: after the base release handling, Clicked is emitted, but only while
 * the label is enabled.
 */
#include "shell/gui/link_label.h"

namespace slabkit {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (isEnabled()) emit Clicked();
}

}  // namespace slabkit
