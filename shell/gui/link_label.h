// A label that acts as a link: the hand cursor, and Clicked on a mouse release.
//
// Thread rules: user-interface thread only.
#pragma once

#include <QLabel>

namespace slabkit {

class TLinkLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

  signals:
    void Clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace slabkit
