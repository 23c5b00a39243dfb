// The skinned panels, the progress bar and the file path field. Panels paint their
// own background from slices of their image (see skin_painter.h); a missing image
// leaves the plain fill.
//
// Thread rules: user-interface thread only. Ownership: Qt parent/child.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

namespace slabkit {

// Base of the panels: a container with a tag and a caption.
class TTovixPanelBase : public QWidget {
    Q_OBJECT
  public:
    explicit TTovixPanelBase(QWidget* parent = nullptr);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

  private:
    int tag_ = 0;
};

// Column-stretch panels.
class TTovixPanel : public TTovixPanelBase {
    Q_OBJECT
  public:
    explicit TTovixPanel(QWidget* parent = nullptr);

  protected:
    TTovixPanel(const QString& imageName, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap image_;
    QPixmap background_;
};

class TTovixBottomPanel : public TTovixPanel {
    Q_OBJECT
  public:
    explicit TTovixBottomPanel(QWidget* parent = nullptr);
};

class TTovixSubCenterPanel : public TTovixPanelBase {
    Q_OBJECT
  public:
    explicit TTovixSubCenterPanel(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap image_;
};

// Three-slice panels. OnPaintEx (main and dialog title panels) runs after the
// background has been painted, with the painter and the client rectangle.
using TOnPaintExEvent = std::function<void(QPainter& painter, const QRect& rect)>;

class TTovixThreeSlicePanel : public TTovixPanelBase {
    Q_OBJECT
  public:
    TTovixThreeSlicePanel(const QString& imageName, int fixedHeight, bool evenRoundedOffset,
                          bool paintEx, QWidget* parent);
    TOnPaintExEvent OnPaintEx;

  protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void PaintOver(QPainter&) {}

  private:
    QPixmap image_;
    bool evenRoundedOffset_;
    bool paintEx_;
};

class TTovixMainTopPanel : public TTovixThreeSlicePanel {
    Q_OBJECT
  public:
    explicit TTovixMainTopPanel(QWidget* parent = nullptr);
};

class TTovixStatusPanel : public TTovixThreeSlicePanel {
    Q_OBJECT
  public:
    explicit TTovixStatusPanel(QWidget* parent = nullptr);
};

class TTovixSubBottomPanel : public TTovixThreeSlicePanel {
    Q_OBJECT
  public:
    explicit TTovixSubBottomPanel(QWidget* parent = nullptr);
};

// Dialog title bar: draws its caption left-aligned after the background.
class TTovixSubTopPanel : public TTovixThreeSlicePanel {
    Q_OBJECT
  public:
    explicit TTovixSubTopPanel(QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

  protected:
    void PaintOver(QPainter& painter) override;

  private:
    QString caption_;
};

// Progress bar: integer percentage, values above 100 are not clipped.
class TTovixProgress : public QWidget {
    Q_OBJECT
  public:
    explicit TTovixProgress(QWidget* parent = nullptr);
    int ProgressPos() const { return progressPos_; }
    void SetProgressPos(int value);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap image_;
    int progressPos_ = 0;
};

// File path field: "ROMPathBG" with the caption, "ROMPathBG2" when empty.
class TROMPathLabel : public QWidget {
    Q_OBJECT
  public:
    explicit TROMPathLabel(QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    // The text the field shows (shortened in the middle when too long).
    QString DisplayedText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect TextRect() const;
    QPixmap filled_;
    QPixmap empty_;
    QString caption_;
};

}  // namespace slabkit
