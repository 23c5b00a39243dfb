// The skinned buttons. Each button keeps its state (hover, pressed, selected) and
// draws one frame of its four-frame image through skin_painter. A missing image never
// raises: the button keeps the size it had before and paints what it can.
//
// Thread rules: user-interface thread only. Ownership: Qt parent/child.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace slabkit {

// Navigation items and window buttons. The caption is drawn in the "window" colour,
// centred in the bottom 28 pixels.
class TTovixStandardButton2 : public QWidget {
    Q_OBJECT
  public:
    TTovixStandardButton2(const QString& imageName, QSize sizeBeforeImage,
                          QWidget* parent = nullptr);

    bool IsMouseOn() const { return isMouseOn_; }
    void SetIsMouseOn(bool value);
    bool Selected() const { return selected_; }
    void SetSelected(bool value);
    bool Pressed() const { return pressed_; }
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    bool HasImage() const { return !image_.isNull(); }
    // The frame the next paint draws.
    virtual int CurrentFrame() const;

  signals:
    void Clicked();
    // Fired when the mouse moves over the button while IsMouseOn is false.
    void OnMouseOnButton(QWidget* sender);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    virtual bool DrawsCaption() const { return true; }

  private:
    void MouseOver();

    QPixmap image_;
    QString caption_;
    bool isMouseOn_ = false;
    bool pressed_ = false;
    bool selected_ = false;
    int tag_ = 0;
};

#define SLABKIT_BUTTON2(Name, Image, W, H)                                         \
    class Name : public TTovixStandardButton2 {                                    \
      public:                                                                      \
        explicit Name(QWidget* parent = nullptr)                                   \
            : TTovixStandardButton2(QStringLiteral(Image), QSize(W, H), parent) {} \
    };
SLABKIT_BUTTON2(TTovixCloseButton, "TovixCloseButton", 45, 25)
SLABKIT_BUTTON2(TTovixMinButton, "TovixMinButton", 30, 25)
SLABKIT_BUTTON2(TTovixDeviceStatusGroupButton, "NavIcon_Device_Status", 75, 75)
SLABKIT_BUTTON2(TTovixROMFlashGroupButton, "NavIcon_ROM_Flash", 75, 75)
SLABKIT_BUTTON2(TTovixROMMarketGroupButton, "NavIcon_Download_ROM", 100, 65)
SLABKIT_BUTTON2(TTovixROMDownLoadGroupButton, "NavIcon_Download_Manage", 100, 65)
SLABKIT_BUTTON2(TTovixInstallGroupButton, "NavIcon_Tools", 100, 65)
SLABKIT_BUTTON2(TTovixADGroupButton, "NavIcon_Shop", 100, 65)
SLABKIT_BUTTON2(TNavItemDownSoft, "NavIcon_Download_Soft", 100, 65)
SLABKIT_BUTTON2(TNavItemDownGame, "NavIcon_Download_Game", 100, 65)
SLABKIT_BUTTON2(TTovixStartFlashROMButton, "StartFlashROMButtonButton", 30, 25)
#undef SLABKIT_BUTTON2

// Dialog close button: the window-button states without selection, caption or event.
class TTovixCloseButton2 : public TTovixStandardButton2 {
  public:
    explicit TTovixCloseButton2(QWidget* parent = nullptr);
    int CurrentFrame() const override;

  protected:
    bool DrawsCaption() const override { return false; }
};

// Flat action buttons: the text is part of the image.
// Hover/pressed state shared by the standard button, the tile and the dialog text button; the
// setters repaint only on a change.
class TTovixHoverPressButton : public QWidget {
    Q_OBJECT
  public:
    explicit TTovixHoverPressButton(QWidget* parent = nullptr);
    bool Hover() const { return hover_; }
    bool Pressed() const { return pressed_; }
    void SetHover(bool value);
    void SetPressed(bool value);
    int CurrentFrame() const;

  signals:
    void Clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    bool hover_ = false;
    bool pressed_ = false;
};

class TTovixStandardButton : public TTovixHoverPressButton {
    Q_OBJECT
  public:
    TTovixStandardButton(const QString& imageName, QSize sizeBeforeImage,
                         QWidget* parent = nullptr);
    bool HasImage() const { return !image_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap image_;
};

#define SLABKIT_BUTTON(Name, Image)                                                 \
    class Name : public TTovixStandardButton {                                      \
      public:                                                                       \
        explicit Name(QWidget* parent = nullptr)                                    \
            : TTovixStandardButton(QStringLiteral(Image), QSize(30, 25), parent) {} \
    };
SLABKIT_BUTTON(TTovixBrowseButton, "BrowseButton")
SLABKIT_BUTTON(TTovixFlashROMButton3, "OneKeyButton3")
SLABKIT_BUTTON(TTovixRestartButton, "RestartButton")
#undef SLABKIT_BUTTON

// Tools page tile: background fill, the frame of an image given by the owner, border.
class TTovixX1Button : public TTovixHoverPressButton {
    Q_OBJECT
  public:
    explicit TTovixX1Button(QWidget* parent = nullptr);
    // The tile keeps the image from now on; a null image leaves fill and border only.
    void SetImage(const QPixmap& image);
    bool HasImage() const { return !image_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap image_;
};

// Dialog text button: frame of "NormalButtonBG" and the caption over it.
class TTovixNormalButton : public TTovixHoverPressButton {
    Q_OBJECT
  public:
    explicit TTovixNormalButton(QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    bool HasImage() const { return !image_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap image_;
    QString caption_;
};

}  // namespace slabkit
