// Draws every skin image of the program in one light blue-and-white look and writes
// them as PNG files, plus the Qt resource file that embeds them.
//
// Usage: skin_generator RESOURCES_DIR   (writes RESOURCES_DIR/skin/*.png and skin.qrc,
// and the program's icon RESOURCES_DIR/icons/hicolor/NxN/apps/slabkit.png)
//
// Buttons are vertical strips of four equal frames: 0 normal, 1 hover, 2 pressed,
// 3 disabled (selected for the navigation items). Sizes are fixed by the controls
// that use the images; everything is drawn with antialiasing from vectors, so the
// output is the same on every run with the same Qt and font.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const QColor kBlue(0x2F, 0x8C, 0xD8);
const QColor kBlueDark(0x1B, 0x68, 0xB0);
const QColor kBlueLight(0x6C, 0xB8, 0xEE);
const QColor kPaleBlue(0xEA, 0xF4, 0xFC);
const QColor kPanelFill(0xF3, 0xF8, 0xFC);
const QColor kBorder(0x4B, 0x9B, 0xD6);
const QColor kLine(0xC9, 0xDD, 0xEE);
const QColor kGreyText(0x83, 0x83, 0x83);
const QColor kDisabledFill(0xDD, 0xE2, 0xE6);
const QString kCjkFace = QStringLiteral("WenQuanYi Micro Hei");

QString gOutDir;
std::vector<QString> gNames;

using FramePainter = std::function<void(QPainter&, const QRectF&, int state)>;
using Painter = std::function<void(QPainter&, const QRectF&)>;

void Save(const QString& name, const QImage& image) {
    const QString path = gOutDir + "/skin/" + name + ".png";
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    gNames.push_back(name);
}

QImage NewImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void Single(const QString& name, int w, int h, const Painter& paint) {
    QImage image = NewImage(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(0, 0, w, h));
    p.end();
    Save(name, image);
}

// A strip of `frames` frames, each w x frameH, stacked vertically.
void Strip(const QString& name, int w, int frameH, const FramePainter& paint, int frames = 4) {
    QImage image = NewImage(w, frameH * frames);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int state = 0; state < frames; ++state) {
        p.save();
        p.setClipRect(0, state * frameH, w, frameH);
        paint(p, QRectF(0, state * frameH, w, frameH), state);
        p.restore();
    }
    p.end();
    Save(name, image);
}

QFont Font(int pixelSize, bool bold = false) {
    QFont font(kCjkFace);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void Text(QPainter& p, const QRectF& r, const QString& text, int px, const QColor& c,
          bool bold = false, int flags = Qt::AlignCenter) {
    p.setFont(Font(px, bold));
    p.setPen(c);
    p.drawText(r, flags, text);
}

QLinearGradient VGrad(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QColor Alpha(QColor c, int a) {
    c.setAlpha(a);
    return c;
}

// ---- Flat action buttons (text in the image) ------------------------------------

void ActionButton(QPainter& p, const QRectF& f, int state, const QString& text, int px,
                  bool primary) {
    const QRectF r = f.adjusted(1.5, 1.5, -1.5, -1.5);
    QColor top, bottom, edge, ink;
    if (state == 3) {
        top = QColor(0xEE, 0xF0, 0xF2);
        bottom = kDisabledFill;
        edge = QColor(0xC4, 0xC9, 0xCE);
        ink = kGreyText;
    } else if (primary) {
        const QColor tops[] = {QColor(0x5A, 0xB0, 0xF0), QColor(0x78, 0xC2, 0xF6),
                               QColor(0x23, 0x78, 0xC4)};
        const QColor bots[] = {QColor(0x25, 0x80, 0xD0), QColor(0x38, 0x93, 0xDE),
                               QColor(0x1D, 0x6A, 0xB2)};
        top = tops[state];
        bottom = bots[state];
        edge = kBlueDark;
        ink = Qt::white;
    } else {
        const QColor tops[] = {QColor(0xFF, 0xFF, 0xFF), QColor(0xF4, 0xFA, 0xFF),
                               QColor(0xD6, 0xE9, 0xF8)};
        const QColor bots[] = {QColor(0xE3, 0xEF, 0xF9), QColor(0xD4, 0xE9, 0xFA),
                               QColor(0xEA, 0xF4, 0xFC)};
        top = tops[state];
        bottom = bots[state];
        edge = state == 1 ? kBlue : kBorder;
        ink = kBlueDark;
    }
    p.setPen(QPen(edge, 1));
    p.setBrush(VGrad(r, top, bottom));
    p.drawRoundedRect(r, 4, 4);
    if (state != 2 && state != 3) {  // a thin gloss line under the top edge
        p.setPen(QPen(Alpha(Qt::white, primary ? 90 : 200), 1));
        p.drawLine(QPointF(r.left() + 3, r.top() + 1), QPointF(r.right() - 3, r.top() + 1));
    }
    if (!text.isEmpty()) {
        const QRectF tr = state == 2 ? r.translated(0, 1) : r;
        Text(p, tr, text, px, ink, true);
    }
}

// ---- Glyphs (white line icons on the blue bar and on tiles) ------------------------

void Pen(QPainter& p, const QColor& c, double w) {
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void DownArrow(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    Pen(p, ink, w);
    p.drawLine(QPointF(c.x(), c.y() - s), QPointF(c.x(), c.y() + s));
    p.drawLine(QPointF(c.x() - s * 0.6, c.y() + s * 0.4), QPointF(c.x(), c.y() + s));
    p.drawLine(QPointF(c.x() + s * 0.6, c.y() + s * 0.4), QPointF(c.x(), c.y() + s));
}

void UpArrow(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    Pen(p, ink, w);
    p.drawLine(QPointF(c.x(), c.y() + s), QPointF(c.x(), c.y() - s));
    p.drawLine(QPointF(c.x() - s * 0.6, c.y() - s * 0.4), QPointF(c.x(), c.y() - s));
    p.drawLine(QPointF(c.x() + s * 0.6, c.y() - s * 0.4), QPointF(c.x(), c.y() - s));
}

void TabletGlyph(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    Pen(p, ink, w);
    p.drawRoundedRect(QRectF(c.x() - s * 0.62, c.y() - s, s * 1.24, s * 2), s * 0.18, s * 0.18);
    p.drawLine(QPointF(c.x() - s * 0.15, c.y() + s * 0.78),
               QPointF(c.x() + s * 0.15, c.y() + s * 0.78));
}

void Bolt(QPainter& p, QPointF c, double s, const QColor& ink) {
    QPainterPath path;
    path.moveTo(c.x() + s * 0.15, c.y() - s);
    path.lineTo(c.x() - s * 0.55, c.y() + s * 0.12);
    path.lineTo(c.x() - s * 0.02, c.y() + s * 0.12);
    path.lineTo(c.x() - s * 0.2, c.y() + s);
    path.lineTo(c.x() + s * 0.55, c.y() - s * 0.18);
    path.lineTo(c.x() + s * 0.04, c.y() - s * 0.18);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(path);
}

void ChipGlyph(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    Pen(p, ink, w);
    p.drawRoundedRect(QRectF(c.x() - s * 0.7, c.y() - s * 0.7, s * 1.4, s * 1.4), 3, 3);
    for (int i = -1; i <= 1; ++i) {
        const double o = i * s * 0.4;
        p.drawLine(QPointF(c.x() + o, c.y() - s * 0.7), QPointF(c.x() + o, c.y() - s));
        p.drawLine(QPointF(c.x() + o, c.y() + s * 0.7), QPointF(c.x() + o, c.y() + s));
        p.drawLine(QPointF(c.x() - s * 0.7, c.y() + o), QPointF(c.x() - s, c.y() + o));
        p.drawLine(QPointF(c.x() + s * 0.7, c.y() + o), QPointF(c.x() + s, c.y() + o));
    }
}

void AppsGlyph(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    Pen(p, ink, w);
    const double q = s * 0.8;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            p.drawRoundedRect(
                QRectF(c.x() - s + i * (q + s * 0.4), c.y() - s + j * (q + s * 0.4), q, q), 3, 3);
}

void GamepadGlyph(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    Pen(p, ink, w);
    QPainterPath path;
    path.addRoundedRect(QRectF(c.x() - s, c.y() - s * 0.55, s * 2, s * 1.2), s * 0.55, s * 0.55);
    p.drawPath(path);
    p.drawLine(QPointF(c.x() - s * 0.62, c.y()), QPointF(c.x() - s * 0.22, c.y()));
    p.drawLine(QPointF(c.x() - s * 0.42, c.y() - s * 0.2),
               QPointF(c.x() - s * 0.42, c.y() + s * 0.2));
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(c.x() + s * 0.35, c.y() - s * 0.1), s * 0.11, s * 0.11);
    p.drawEllipse(QPointF(c.x() + s * 0.6, c.y() + s * 0.12), s * 0.11, s * 0.11);
}

void TrayGlyph(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    DownArrow(p, QPointF(c.x(), c.y() - s * 0.3), s * 0.6, ink, w);
    Pen(p, ink, w);
    QPainterPath tray;
    tray.moveTo(c.x() - s, c.y() + s * 0.2);
    tray.lineTo(c.x() - s, c.y() + s * 0.85);
    tray.lineTo(c.x() + s, c.y() + s * 0.85);
    tray.lineTo(c.x() + s, c.y() + s * 0.2);
    p.drawPath(tray);
}

void WrenchGlyph(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    p.save();
    p.translate(c);
    p.rotate(-45);
    Pen(p, ink, w);
    p.drawRoundedRect(QRectF(-s * 0.16, -s * 0.2, s * 0.32, s * 1.2), s * 0.15, s * 0.15);
    QPainterPath head;
    head.arcMoveTo(QRectF(-s * 0.5, -s * 1.05, s, s), 300);
    head.arcTo(QRectF(-s * 0.5, -s * 1.05, s, s), 300, 300);
    p.drawPath(head);
    p.restore();
}

void BagGlyph(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    Pen(p, ink, w);
    p.drawRoundedRect(QRectF(c.x() - s * 0.8, c.y() - s * 0.4, s * 1.6, s * 1.35), 3, 3);
    QPainterPath handle;
    handle.moveTo(c.x() - s * 0.38, c.y() - s * 0.4);
    handle.cubicTo(c.x() - s * 0.38, c.y() - s * 1.1, c.x() + s * 0.38, c.y() - s * 1.1,
                   c.x() + s * 0.38, c.y() - s * 0.4);
    p.drawPath(handle);
}

void GlobeGlyph(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    Pen(p, ink, w);
    p.drawEllipse(c, s, s);
    p.drawEllipse(c, s * 0.42, s);
    p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
}

void RefreshGlyph(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    Pen(p, ink, w);
    p.drawArc(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s), 100 * 16, 300 * 16);
    const QPointF tip(c.x() + s * std::cos(100 * M_PI / 180),
                      c.y() - s * std::sin(100 * M_PI / 180));
    p.drawLine(tip, tip + QPointF(s * 0.45, -s * 0.2));
    p.drawLine(tip, tip + QPointF(s * 0.2, s * 0.45));
}

void FolderGlyph(QPainter& p, QPointF c, double s, const QColor& ink, double w) {
    Pen(p, ink, w);
    QPainterPath path;
    path.moveTo(c.x() - s, c.y() + s * 0.75);
    path.lineTo(c.x() - s, c.y() - s * 0.7);
    path.lineTo(c.x() - s * 0.35, c.y() - s * 0.7);
    path.lineTo(c.x() - s * 0.15, c.y() - s * 0.45);
    path.lineTo(c.x() + s, c.y() - s * 0.45);
    path.lineTo(c.x() + s, c.y() + s * 0.75);
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(c.x() - s, c.y() - s * 0.2), QPointF(c.x() + s, c.y() - s * 0.2));
}

// ---- Small list icons (16 x 16) -----------------------------------------------------

// A page with a folded corner inside the 16 x 16 cell at `x`; returns the area below
// the fold where a badge goes.
QRectF PageIcon(QPainter& p, double x, const QColor& edge, const QColor& fill) {
    QPainterPath page;
    page.moveTo(x + 2.5, 0.5);
    page.lineTo(x + 10, 0.5);
    page.lineTo(x + 13.5, 4);
    page.lineTo(x + 13.5, 15.5);
    page.lineTo(x + 2.5, 15.5);
    page.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawPath(page);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(x + 10, 0.5), QPointF(x + 10, 4));
    p.drawLine(QPointF(x + 10, 4), QPointF(x + 13.5, 4));
    return QRectF(x + 3.5, 5.5, 9, 9);
}

void FolderIcon(QPainter& p, double x) {
    QPainterPath back;
    back.moveTo(x + 0.5, 2.5);
    back.lineTo(x + 6, 2.5);
    back.lineTo(x + 7.5, 4.5);
    back.lineTo(x + 15.5, 4.5);
    back.lineTo(x + 15.5, 14.5);
    back.lineTo(x + 0.5, 14.5);
    back.closeSubpath();
    p.setPen(QPen(QColor(0xC8, 0x8A, 0x12), 1));
    p.setBrush(QColor(0xF5, 0xC5, 0x4A));
    p.drawPath(back);
    p.setBrush(VGrad(QRectF(x, 6, 16, 9), QColor(0xFF, 0xDE, 0x7A), QColor(0xF2, 0xB8, 0x30)));
    p.drawRect(QRectF(x + 0.5, 6.5, 15, 8));
}

void DeviceIcon(QPainter& p, double x) {
    p.setPen(QPen(kBlueDark, 1));
    p.setBrush(VGrad(QRectF(x, 0, 16, 16), kBlueLight, kBlue));
    p.drawRoundedRect(QRectF(x + 3.5, 0.5, 9, 15), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xEA, 0xF4, 0xFC));
    p.drawRect(QRectF(x + 5, 2, 6, 10));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(x + 8, 13.6), 0.9, 0.9);
}

// ---- Navigation items ---------------------------------------------------------------

void NavItem(const QString& name, const std::function<void(QPainter&, QPointF)>& glyph) {
    Strip(name, 75, 75, [&](QPainter& p, const QRectF& f, int state) {
        const QRectF r = f.adjusted(3.5, 2.5, -3.5, -1.5);
        if (state == 1) {
            p.setPen(QPen(Alpha(Qt::white, 70), 1));
            p.setBrush(Alpha(Qt::white, 38));
            p.drawRoundedRect(r, 6, 6);
        } else if (state == 2) {
            p.setPen(QPen(Alpha(QColor(0x0C, 0x3F, 0x73), 90), 1));
            p.setBrush(Alpha(QColor(0x0C, 0x3F, 0x73), 70));
            p.drawRoundedRect(r, 6, 6);
        } else if (state == 3) {
            p.setPen(QPen(Alpha(Qt::white, 150), 1));
            p.setBrush(VGrad(r, Alpha(Qt::white, 95), Alpha(Qt::white, 35)));
            p.drawRoundedRect(r, 6, 6);
        }
        glyph(p, QPointF(f.center().x(), f.top() + 26));
    });
}

// ---- Tiles of the tools page -----------------------------------------------------------

void Tile(const QString& name, int w, int frameH, const QColor& base, const QString& caption,
          const std::function<void(QPainter&, QPointF, double)>& glyph) {
    Strip(name, w, frameH, [&](QPainter& p, const QRectF& f, int state) {
        QColor c = base;
        if (state == 1) c = base.lighter(112);
        if (state == 2) c = base.darker(115);
        if (state == 3) c = QColor(0xB8, 0xC0, 0xC7);
        const QRectF r = f.adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(VGrad(r, c.lighter(108), c));
        p.drawRect(r);
        if (state == 1) {  // hover: a light inner frame
            p.setPen(QPen(Alpha(Qt::white, 160), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(2, 2, -2, -2));
        }
        const double s = std::min(w, frameH) * (w > 200 ? 0.16 : 0.2);
        const QPointF centre(f.center().x(), f.top() + frameH * 0.42 + (state == 2 ? 1 : 0));
        glyph(p, centre, s);
        const int px = w > 200 ? 20 : 14;
        Text(p, QRectF(f.left(), f.top() + frameH * 0.68 + (state == 2 ? 1 : 0), w, frameH * 0.24),
             caption, px, Qt::white, false);
    });
}

// ---- Pictures of the device pages ---------------------------------------------------------

void TabletPicture(QPainter& p, const QRectF& r, bool loader) {
    const QRectF body = r.adjusted(6, 4, -6, -8);
    QLinearGradient shade = VGrad(body, QColor(0x3B, 0x43, 0x4C), QColor(0x1E, 0x24, 0x2A));
    p.setPen(QPen(QColor(0x15, 0x19, 0x1D), 1.5));
    p.setBrush(shade);
    p.drawRoundedRect(body, 12, 12);
    const QRectF screen = body.adjusted(10, 16, -10, -24);
    QLinearGradient sg(screen.topLeft(), screen.bottomRight());
    sg.setColorAt(0, loader ? QColor(0x2B, 0x3E, 0x55) : QColor(0x7F, 0xC8, 0xF8));
    sg.setColorAt(1, loader ? QColor(0x13, 0x1F, 0x2E) : QColor(0x2A, 0x86, 0xD4));
    p.setPen(Qt::NoPen);
    p.setBrush(sg);
    p.drawRect(screen);
    // a soft reflection across the screen
    QPainterPath gloss;
    gloss.moveTo(screen.topLeft());
    gloss.lineTo(screen.left() + screen.width() * 0.7, screen.top());
    gloss.lineTo(screen.left(), screen.top() + screen.height() * 0.55);
    gloss.closeSubpath();
    p.setBrush(Alpha(Qt::white, 40));
    p.drawPath(gloss);
    p.setBrush(QColor(0x55, 0x5E, 0x68));
    p.drawEllipse(QPointF(body.center().x(), body.bottom() - 12), 5, 5);
    p.drawEllipse(QPointF(body.center().x(), body.top() + 8), 2, 2);
    if (loader) {
        ChipGlyph(p, screen.center() + QPointF(0, -8), screen.width() * 0.18,
                  QColor(0x7F, 0xC8, 0xF8), 2.5);
        Bolt(p, screen.center() + QPointF(0, -8), screen.width() * 0.12, QColor(0xFF, 0xD2, 0x4A));
        Text(p, QRectF(screen.left(), screen.bottom() - 34, screen.width(), 24), "LOADER", 13,
             QColor(0x7F, 0xC8, 0xF8), true);
    } else {
        AppsGlyph(p, screen.center(), screen.width() * 0.2, Alpha(Qt::white, 220), 2.5);
    }
}

void ComputerPicture(QPainter& p, const QRectF& r) {
    const QRectF monitor(r.left() + 4, r.top() + 4, r.width() - 8, r.height() * 0.72);
    p.setPen(QPen(QColor(0x8A, 0x98, 0xA6), 1.5));
    p.setBrush(VGrad(monitor, QColor(0xF4, 0xF7, 0xFA), QColor(0xD5, 0xDD, 0xE5)));
    p.drawRoundedRect(monitor, 8, 8);
    const QRectF screen = monitor.adjusted(9, 9, -9, -16);
    QLinearGradient sg(screen.topLeft(), screen.bottomRight());
    sg.setColorAt(0, QColor(0x8C, 0xCF, 0xF8));
    sg.setColorAt(1, QColor(0x2F, 0x8C, 0xD8));
    p.setPen(Qt::NoPen);
    p.setBrush(sg);
    p.drawRect(screen);
    p.setBrush(Alpha(Qt::white, 200));
    p.drawRect(QRectF(screen.left() + 10, screen.top() + 10, screen.width() * 0.35, 6));
    p.drawRect(QRectF(screen.left() + 10, screen.top() + 22, screen.width() * 0.5, 6));
    p.setBrush(Alpha(Qt::white, 120));
    p.drawRect(QRectF(screen.left() + 10, screen.top() + 34, screen.width() * 0.42, 6));
    const double cx = r.center().x();
    QPainterPath stand;
    stand.moveTo(cx - 12, monitor.bottom());
    stand.lineTo(cx + 12, monitor.bottom());
    stand.lineTo(cx + 18, r.bottom() - 10);
    stand.lineTo(cx - 18, r.bottom() - 10);
    stand.closeSubpath();
    p.setBrush(QColor(0xB9, 0xC4, 0xCF));
    p.drawPath(stand);
    p.setBrush(QColor(0x9D, 0xAA, 0xB7));
    p.drawRoundedRect(QRectF(cx - 45, r.bottom() - 12, 90, 8), 4, 4);
}

void CablePicture(QPainter& p, const QRectF& r) {
    const double y = r.center().y();
    Pen(p, QColor(0x6E, 0x7C, 0x8A), 4);
    p.drawLine(QPointF(r.left() + 22, y), QPointF(r.right() - 22, y));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xA9, 0xB6, 0xC2));
    p.drawRoundedRect(QRectF(r.left() + 2, y - 7, 24, 14), 3, 3);
    p.drawRoundedRect(QRectF(r.right() - 26, y - 7, 24, 14), 3, 3);
    p.setBrush(QColor(0x7C, 0x89, 0x96));
    p.drawRect(QRectF(r.left() + 2, y - 4, 8, 8));
    p.drawRect(QRectF(r.right() - 10, y - 4, 8, 8));
}

void ConnectingPicture(QPainter& p, const QRectF& r) {
    // a row of dots growing toward the tablet, like data on its way
    const int n = 7;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / (n - 1);
        QColor c = kBlue;
        c.setAlpha(int(70 + 185 * t));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const double rad = 3 + 3 * t;
        p.drawEllipse(QPointF(r.left() + 10 + t * (r.width() - 20), r.center().y()), rad, rad);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skin_generator RESOURCES_DIR\n");
        return 2;
    }
    gOutDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(gOutDir + "/skin");

    // ---- Flat action buttons: four frames, the text is part of the image ----
    Strip("BrowseButton", 95, 42, [](QPainter& p, const QRectF& f, int s) {
        ActionButton(p, f.adjusted(2, 4, -2, -4), s, "浏  览", 15, false);
    });
    Strip("OneKeyButton3", 108, 30,
          [](QPainter& p, const QRectF& f, int s) { ActionButton(p, f, s, "立即刷机", 14, true); });
    Strip("RestartButton", 108, 30, [](QPainter& p, const QRectF& f, int s) {
        ActionButton(p, f, s, "重启平板", 14, false);
    });
    Strip("NormalButtonBG", 81, 29,
          [](QPainter& p, const QRectF& f, int s) { ActionButton(p, f, s, QString(), 0, false); });
    Strip("StartFlashROMButtonButton", 164, 45,
          [](QPainter& p, const QRectF& f, int s) { ActionButton(p, f, s, QString(), 0, true); });

    // ---- Window buttons on the blue bar, and the dialog close button ----
    auto windowButton = [](bool close, bool dialog) {
        return [close, dialog](QPainter& p, const QRectF& f, int s) {
            if (s == 1 || s == 2) {
                QColor bg = close ? QColor(0xE0, 0x4B, 0x3E) : Alpha(Qt::white, 60);
                if (s == 2)
                    bg = close ? QColor(0xB8, 0x33, 0x29) : Alpha(QColor(0x0C, 0x3F, 0x73), 90);
                p.setPen(Qt::NoPen);
                p.setBrush(bg);
                p.drawRect(f);
            }
            const QColor ink = s == 3 ? Alpha(Qt::white, 110)
                                      : (dialog && s == 0 ? Alpha(Qt::white, 230) : Qt::white);
            const QPointF c = f.center();
            Pen(p, ink, 1.8);
            if (close) {
                p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
                p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
            } else {
                p.drawLine(c + QPointF(-6, 3), c + QPointF(6, 3));
            }
        };
    };
    Strip("TovixCloseButton", 39, 26, windowButton(true, false));
    Strip("TovixMinButton", 32, 26, windowButton(false, false));
    Strip("TovixCloseButton2", 39, 26, windowButton(true, true));

    // ---- Navigation items: white glyph in the top 47 pixels, caption drawn below ----
    const QColor w = Qt::white;
    NavItem("NavIcon_Device_Status",
            [&](QPainter& p, QPointF c) { TabletGlyph(p, c, 15, w, 2.2); });
    NavItem("NavIcon_ROM_Flash", [&](QPainter& p, QPointF c) { Bolt(p, c, 16, w); });
    NavItem("NavIcon_Download_ROM", [&](QPainter& p, QPointF c) {
        ChipGlyph(p, c + QPointF(0, -2), 12, w, 2.0);
        DownArrow(p, c + QPointF(0, -2), 5, w, 2.0);
    });
    NavItem("NavIcon_Download_Soft", [&](QPainter& p, QPointF c) { AppsGlyph(p, c, 14, w, 2.2); });
    NavItem("NavIcon_Download_Game",
            [&](QPainter& p, QPointF c) { GamepadGlyph(p, c, 17, w, 2.2); });
    NavItem("NavIcon_Download_Manage",
            [&](QPainter& p, QPointF c) { TrayGlyph(p, c, 15, w, 2.2); });
    NavItem("NavIcon_Tools", [&](QPainter& p, QPointF c) { WrenchGlyph(p, c, 17, w, 2.2); });
    NavItem("NavIcon_Shop",
            [&](QPainter& p, QPointF c) { BagGlyph(p, c + QPointF(0, 2), 15, w, 2.2); });

    // ---- Tools tiles ----
    Tile("Win8OneKeyBackup", 120, 120, QColor(0x2F, 0x8C, 0xD8), "一键备份",
         [](QPainter& p, QPointF c, double s) {
             FolderGlyph(p, c, s, Qt::white, 2.5);
             UpArrow(p, c + QPointF(0, s * 0.2), s * 0.4, Qt::white, 2.5);
         });
    Tile("Win8OneKeyRestore", 120, 120, QColor(0x23, 0xA0, 0xC8), "一键还原",
         [](QPainter& p, QPointF c, double s) {
             FolderGlyph(p, c, s, Qt::white, 2.5);
             DownArrow(p, c + QPointF(0, s * 0.15), s * 0.4, Qt::white, 2.5);
         });
    Tile("Win8InstallMore", 120, 120, QColor(0x3C, 0x7D, 0xD9), "批量安装",
         [](QPainter& p, QPointF c, double s) { AppsGlyph(p, c, s, Qt::white, 2.5); });
    Tile("Win8TovixBBS", 120, 120, QColor(0x1E, 0x93, 0xB5), "官方网站",
         [](QPainter& p, QPointF c, double s) { GlobeGlyph(p, c, s, Qt::white, 2.5); });
    Tile("Win8RebootBootLoader", 120, 120, QColor(0x4A, 0x72, 0xC6), "进入刷机模式",
         [](QPainter& p, QPointF c, double s) { ChipGlyph(p, c, s * 0.8, Qt::white, 2.5); });
    Tile("RES_Tools_reboot", 120, 120, QColor(0x28, 0x9A, 0xE0), "重启平板",
         [](QPainter& p, QPointF c, double s) { RefreshGlyph(p, c, s, Qt::white, 2.8); });
    Tile("RES_Tools_recovery", 120, 120, QColor(0x35, 0x86, 0xB8), "进入恢复模式",
         [](QPainter& p, QPointF c, double s) {
             TabletGlyph(p, c, s, Qt::white, 2.5);
             RefreshGlyph(p, c + QPointF(0, -s * 0.1), s * 0.35, Qt::white, 2.0);
         });
    Tile("RES_Tools_filemanage", 248, 250, QColor(0x1F, 0x7B, 0xC9), "文件管理",
         [](QPainter& p, QPointF c, double s) { FolderGlyph(p, c, s, Qt::white, 3.5); });

    // ---- Panels ----
    Single("TovixPanelBG", 2, 230, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, VGrad(r, QColor(0xFF, 0xFF, 0xFF), kPanelFill));
    });
    Single("Background", 55, 296, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, kPanelFill);
        p.fillRect(QRectF(0, 0, 2, r.height()), kBorder);
        p.fillRect(QRectF(r.width() - 2, 0, 2, r.height()), kBorder);
    });
    Single("TovixBottomPanelBG2", 46, 123, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, VGrad(r, QColor(0xF7, 0xFB, 0xFE), QColor(0xE4, 0xEF, 0xF8)));
        p.fillRect(QRectF(0, 0, r.width(), 1), kLine);
        p.fillRect(QRectF(0, 1, r.width(), 1), Qt::white);
    });
    Single("SubCenterBG", 71, 124, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, VGrad(r, Qt::white, kPanelFill));
        p.fillRect(QRectF(0, 0, 1, r.height()), kBlueDark);
        p.fillRect(QRectF(r.width() - 1, 0, 1, r.height()), kBlueDark);
    });
    auto blueBar = [](QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
        p.fillRect(r, VGrad(r, top, bottom));
        p.fillRect(QRectF(0, 0, r.width(), 1), Alpha(Qt::white, 70));
        p.fillRect(QRectF(0, r.height() - 1, r.width(), 1), QColor(0x16, 0x5C, 0x9E));
    };
    Single("MainTopBG", 55, 106, [&](QPainter& p, const QRectF& r) {
        blueBar(p, r, QColor(0x43, 0xA2, 0xEA), QColor(0x1F, 0x72, 0xC0));
        // a faint wide highlight over the upper half
        QRadialGradient glow(QPointF(r.width() / 2, -40), 120);
        glow.setColorAt(0, Alpha(Qt::white, 40));
        glow.setColorAt(1, Alpha(Qt::white, 0));
        p.fillRect(QRectF(0, 0, r.width(), r.height() / 2), glow);
    });
    Single("StatusBarBG", 200, 28, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, VGrad(r, QColor(0xEE, 0xF5, 0xFB), QColor(0xDC, 0xEA, 0xF6)));
        p.fillRect(QRectF(0, 0, r.width(), 1), QColor(0xBF, 0xD7, 0xEC));
        p.fillRect(QRectF(0, r.height() - 1, r.width(), 1), kBorder);
        p.fillRect(QRectF(0, 0, 2, r.height()), kBorder);
        p.fillRect(QRectF(r.width() - 2, 0, 2, r.height()), kBorder);
    });
    Single("SubTopBG", 71, 40, [&](QPainter& p, const QRectF& r) {
        blueBar(p, r, QColor(0x43, 0xA2, 0xEA), QColor(0x25, 0x7D, 0xCA));
        p.fillRect(QRectF(0, 0, 1, r.height()), kBlueDark);
        p.fillRect(QRectF(r.width() - 1, 0, 1, r.height()), kBlueDark);
    });
    Single("SubBottomBG", 71, 63, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, VGrad(r, QColor(0xF2, 0xF8, 0xFD), QColor(0xE0, 0xEC, 0xF7)));
        p.fillRect(QRectF(0, 0, r.width(), 1), kLine);
        p.fillRect(QRectF(0, 0, 1, r.height()), kBlueDark);
        p.fillRect(QRectF(r.width() - 1, 0, 1, r.height()), kBlueDark);
        p.fillRect(QRectF(0, r.height() - 1, r.width(), 1), kBlueDark);
    });
    // Progress pieces: column 0 left edge, 2 fill, 4 track, last right edge.
    auto progress = [](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const int h = int(r.height());
        for (int y = 0; y < h; ++y) {
            const bool edgeRow = y == 0 || y == h - 1;
            const double t = double(y) / (h - 1);
            const QColor fill = QColor::fromRgbF(0.35 - 0.2 * t, 0.70 - 0.17 * t, 0.93 - 0.1 * t);
            p.fillRect(0, y, 1, 1, kBorder);
            p.fillRect(1, y, 1, 1, edgeRow ? kBorder : fill);
            p.fillRect(2, y, 1, 1, edgeRow ? kBlueDark : fill);
            p.fillRect(3, y, 1, 1, edgeRow ? kBorder : QColor(0xE6, 0xEF, 0xF7));
            p.fillRect(4, y, 1, 1, edgeRow ? kBorder : QColor(0xE9, 0xF1, 0xF8).darker(100 + y));
            p.fillRect(5, y, 2, 1, edgeRow ? kBorder : QColor(0xE9, 0xF1, 0xF8));
            p.fillRect(int(r.width()) - 1, y, 1, 1, kBorder);
        }
    };
    Single("TovixProgress", 8, 8, progress);
    Single("DownLoadStatusProgress", 8, 8, progress);
    auto pathField = [](bool filled) {
        return [filled](QPainter& p, const QRectF& r) {
            const QRectF f = r.adjusted(1.5, 5.5, -1.5, -5.5);
            p.setPen(QPen(filled ? kBorder : QColor(0xB4, 0xCB, 0xDE), 1));
            p.setBrush(filled
                           ? QBrush(Qt::white)
                           : QBrush(VGrad(f, QColor(0xF7, 0xF9, 0xFB), QColor(0xEE, 0xF2, 0xF6))));
            p.drawRoundedRect(f, 4, 4);
            p.setPen(QPen(Alpha(kBlue, filled ? 40 : 0), 1));
            p.drawLine(QPointF(f.left() + 3, f.top() + 1.5), QPointF(f.right() - 3, f.top() + 1.5));
        };
    };
    Single("ROMPathBG", 315, 42, pathField(true));
    Single("ROMPathBG2", 315, 42, pathField(false));

    // ---- Bar pictures: logo and connection icons ----
    Single("LogoSlabkit", 190, 44, [](QPainter& p, const QRectF& r) {
        const QRectF mark(2, 4, 36, 36);
        p.setPen(QPen(Alpha(Qt::white, 230), 2));
        p.setBrush(Alpha(Qt::white, 40));
        p.drawRoundedRect(mark, 8, 8);
        TabletGlyph(p, mark.center(), 11, Qt::white, 2);
        Bolt(p, mark.center() + QPointF(0, -1), 6, Qt::white);
        Text(p, QRectF(46, 0, r.width() - 46, 30), "晴川宝盒", 24, Qt::white, true,
             Qt::AlignLeft | Qt::AlignVCenter);
        Text(p, QRectF(47, 27, r.width() - 47, 16), "SLABKIT  TABLET TOOLBOX", 9,
             Alpha(Qt::white, 190), false, Qt::AlignLeft | Qt::AlignVCenter);
    });
    auto connectIcon = [](bool on) {
        return [on](QPainter& p, const QRectF& r) {
            const QPointF c = r.center();
            p.setPen(QPen(Alpha(Qt::white, on ? 230 : 120), 1.5));
            p.setBrush(on ? QBrush(Alpha(Qt::white, 50)) : QBrush(Qt::NoBrush));
            p.drawEllipse(c, 14, 14);
            const QColor ink = on ? Qt::white : Alpha(Qt::white, 140);
            Pen(p, ink, 2);
            // plug: body, two pins, cable
            p.drawRoundedRect(QRectF(c.x() - 5, c.y() - 3, 10, 8), 2, 2);
            p.drawLine(c + QPointF(-2.5, -3), c + QPointF(-2.5, -8));
            p.drawLine(c + QPointF(2.5, -3), c + QPointF(2.5, -8));
            p.drawLine(c + QPointF(0, 5), c + QPointF(0, 10));
            p.setPen(Qt::NoPen);
            p.setBrush(on ? QColor(0x5B, 0xE0, 0x6C) : QColor(0xF0, 0x6A, 0x5A));
            p.drawEllipse(c + QPointF(9, 9), 4, 4);
        };
    };
    Single("Connect_1", 32, 32, connectIcon(true));
    Single("Connect_0", 32, 32, connectIcon(false));

    // ---- Pictures of the pages ----
    Single("DevTablet", 150, 200, [](QPainter& p, const QRectF& r) { TabletPicture(p, r, false); });
    Single("PadLogoBootLoader", 150, 200,
           [](QPainter& p, const QRectF& r) { TabletPicture(p, r, true); });
    Single("DevComputer", 180, 160, [](QPainter& p, const QRectF& r) { ComputerPicture(p, r); });
    Single("DevUsbCable", 150, 24, [](QPainter& p, const QRectF& r) { CablePicture(p, r); });
    Single("DevConnecting", 150, 24, [](QPainter& p, const QRectF& r) { ConnectingPicture(p, r); });
    Single("LoadingPicture", 32, 32, [](QPainter& p, const QRectF& r) {
        for (int i = 0; i < 12; ++i) {
            p.save();
            p.translate(r.center());
            p.rotate(i * 30);
            p.setPen(QPen(Alpha(kBlue, 40 + i * 18), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -8), QPointF(0, -13));
            p.restore();
        }
    });
    Single("TovixLogo700", 700, 80, [](QPainter& p, const QRectF& r) {
        Text(p, r.adjusted(0, 0, 0, -24), "晴川宝盒  一键刷机", 30, kBlueDark, true);
        Text(p, r.adjusted(0, 50, 0, 0), "SLABKIT  ·  FIRMWARE  FLASHING", 12, kBorder);
    });
    Single("FlashROMing", 160, 160, [](QPainter& p, const QRectF& r) {
        const QPointF c = r.center();
        p.setPen(QPen(kPaleBlue, 10));
        p.drawEllipse(c, 62, 62);
        p.setPen(QPen(kBlue, 10, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(c.x() - 62, c.y() - 62, 124, 124), 90 * 16, -250 * 16);
        Bolt(p, c, 30, kBlue);
    });
    Single("APKBackuping", 128, 96, [](QPainter& p, const QRectF& r) {
        FolderGlyph(p, r.center(), 38, kBlue, 4);
        UpArrow(p, r.center() + QPointF(0, 8), 14, kBlue, 4);
    });

    // ---- Pictures of the APK dialogs: the tile's colour and glyph as a badge ----
    auto badge = [](const QColor& base,
                    const std::function<void(QPainter&, QPointF, double)>& glyph) {
        return [base, glyph](QPainter& p, const QRectF& r) {
            const QRectF b = r.adjusted(3, 3, -3, -3);
            p.setPen(Qt::NoPen);
            p.setBrush(Alpha(QColor(0x1B, 0x4F, 0x80), 40));
            p.drawRoundedRect(b.translated(0, 2), 12, 12);
            p.setBrush(VGrad(b, base.lighter(118), base));
            p.drawRoundedRect(b, 12, 12);
            glyph(p, b.center(), b.width() * 0.26);
        };
    };
    Single("APKChooseRestore", 64, 64,
           badge(QColor(0x23, 0xA0, 0xC8), [](QPainter& p, QPointF c, double s) {
               FolderGlyph(p, c, s, Qt::white, 3);
               DownArrow(p, c + QPointF(0, s * 0.15), s * 0.4, Qt::white, 3);
           }));
    Single("APKChooseInstall", 64, 64,
           badge(QColor(0x3C, 0x7D, 0xD9),
                 [](QPainter& p, QPointF c, double s) { AppsGlyph(p, c, s, Qt::white, 3); }));
    Single("APKChooseBackup", 64, 64,
           badge(QColor(0x2F, 0x8C, 0xD8), [](QPainter& p, QPointF c, double s) {
               FolderGlyph(p, c, s, Qt::white, 3);
               UpArrow(p, c + QPointF(0, s * 0.2), s * 0.4, Qt::white, 3);
           }));
    Single("APKFolderIcon", 28, 28, [](QPainter& p, const QRectF& r) {
        QPainterPath path;
        const QPointF c = r.center();
        path.moveTo(c.x() - 11, c.y() + 9);
        path.lineTo(c.x() - 11, c.y() - 8);
        path.lineTo(c.x() - 4, c.y() - 8);
        path.lineTo(c.x() - 2, c.y() - 5);
        path.lineTo(c.x() + 11, c.y() - 5);
        path.lineTo(c.x() + 11, c.y() + 9);
        path.closeSubpath();
        p.setPen(QPen(kBlueDark, 1.2));
        p.setBrush(VGrad(r, QColor(0xFF, 0xD8, 0x6B), QColor(0xF2, 0xB3, 0x2E)));
        p.drawPath(path);
        p.setPen(QPen(Alpha(Qt::white, 170), 1.2));
        p.drawLine(QPointF(c.x() - 10, c.y() - 2), QPointF(c.x() + 10, c.y() - 2));
    });
    auto doneMark = [](bool allWell) {
        return [allWell](QPainter& p, const QRectF& r) {
            const QPointF c = r.center();
            const QColor base = allWell ? QColor(0x3C, 0xB3, 0x5A) : QColor(0xE8, 0x9A, 0x2C);
            p.setPen(Qt::NoPen);
            p.setBrush(Alpha(base.darker(160), 45));
            p.drawEllipse(c + QPointF(0, 2), 29, 29);
            p.setBrush(VGrad(r, base.lighter(120), base));
            p.drawEllipse(c, 29, 29);
            Pen(p, Qt::white, 5.5);
            if (allWell) {
                QPainterPath tick;
                tick.moveTo(c + QPointF(-13, 1));
                tick.lineTo(c + QPointF(-4, 10));
                tick.lineTo(c + QPointF(14, -9));
                p.drawPath(tick);
            } else {
                p.drawLine(c + QPointF(0, -15), c + QPointF(0, 4));
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawEllipse(c + QPointF(0, 13), 3.5, 3.5);
            }
        };
    };
    Single("APKDone", 64, 64, doneMark(true));
    Single("APKDoneFailed", 64, 64, doneMark(false));

    // ---- Flash page: the package beside the path field, the finished picture ----
    Single("FlashPackageIcon", 36, 42, [](QPainter& p, const QRectF& r) {
        // A firmware package: a page with a folded corner and a chip on it.
        QPainterPath page;
        page.moveTo(4, 2);
        page.lineTo(24, 2);
        page.lineTo(32, 10);
        page.lineTo(32, 40);
        page.lineTo(4, 40);
        page.closeSubpath();
        p.setPen(QPen(kBlueDark, 1.2));
        p.setBrush(VGrad(r, Qt::white, QColor(0xE3, 0xEE, 0xF8)));
        p.drawPath(page);
        p.setBrush(QColor(0xC6, 0xDC, 0xF2));
        QPainterPath fold;
        fold.moveTo(24, 2);
        fold.lineTo(24, 10);
        fold.lineTo(32, 10);
        fold.closeSubpath();
        p.drawPath(fold);
        const QRectF chip(10, 18, 16, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(VGrad(chip, kBlueLight, kBlue));
        p.drawRoundedRect(chip, 2, 2);
        Pen(p, kBlueDark, 1.2);
        for (int i = 0; i < 3; ++i) {
            const double y = 21 + i * 4;
            p.drawLine(QPointF(7, y), QPointF(10, y));
            p.drawLine(QPointF(26, y), QPointF(29, y));
        }
    });
    Single("FlashDone", 96, 96, [](QPainter& p, const QRectF& r) {
        const QPointF c = r.center();
        const QColor base(0x3C, 0xB3, 0x5A);
        p.setPen(Qt::NoPen);
        p.setBrush(Alpha(base.darker(160), 45));
        p.drawEllipse(c + QPointF(0, 3), 44, 44);
        p.setBrush(VGrad(r, base.lighter(120), base));
        p.drawEllipse(c, 44, 44);
        Pen(p, Qt::white, 8);
        QPainterPath tick;
        tick.moveTo(c + QPointF(-20, 2));
        tick.lineTo(c + QPointF(-6, 16));
        tick.lineTo(c + QPointF(21, -14));
        p.drawPath(tick);
    });

    // ---- Download list icons ----
    Single("ICON1", 18, 18, [](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(VGrad(r, kBlueLight, kBlue));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
        DownArrow(p, r.center() + QPointF(0, -1), 4.5, Qt::white, 1.8);
    });
    Single("DownLoadStatusDownLoading", 16, 16, [](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        DownArrow(p, r.center(), 4, Qt::white, 1.6);
    });
    Single("DownLoadStatusStop", 16, 16, [](QPainter& p, const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9A, 0xA6, 0xB2));
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 4.5, 2, 7));
        p.drawRect(QRectF(9, 4.5, 2, 7));
    });
    // Round icon buttons of the task rows; frames: normal, hover, pressed, disabled.
    auto iconButton = [](int kind) {  // 0 start, 1 stop, 2 delete
        return [kind](QPainter& p, const QRectF& f, int s) {
            const QPointF c = f.center() + (s == 2 ? QPointF(0, 0.5) : QPointF());
            const QColor accent = kind == 2 ? QColor(0xE0, 0x4B, 0x3E) : kBlue;
            const QColor accentDark = kind == 2 ? QColor(0xB8, 0x38, 0x2D) : kBlueDark;
            QColor fill = QColor(0xE3, 0xEE, 0xF8);
            QColor ink = kind == 2 ? QColor(0xC2, 0x45, 0x3A) : kBlueDark;
            if (s == 1 || s == 2) {
                fill = s == 1 ? accent : accentDark;
                ink = Qt::white;
            } else if (s == 3) {
                fill = kDisabledFill;
                ink = kGreyText;
            }
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(c, 11, 11);
            if (kind == 0) {
                QPainterPath tri;
                tri.moveTo(c + QPointF(-3, -5));
                tri.lineTo(c + QPointF(5, 0));
                tri.lineTo(c + QPointF(-3, 5));
                tri.closeSubpath();
                p.setBrush(ink);
                p.drawPath(tri);
            } else if (kind == 1) {
                p.setBrush(ink);
                p.drawRect(QRectF(c.x() - 4, c.y() - 4.5, 3, 9));
                p.drawRect(QRectF(c.x() + 1, c.y() - 4.5, 3, 9));
            } else {
                Pen(p, ink, 2);
                p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
                p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
            }
        };
    };
    Strip("StartDownLoad", 25, 25, iconButton(0));
    Strip("StopDownLoad", 25, 25, iconButton(1));
    Strip("DeleteDownLoad", 25, 25, iconButton(2));
    auto textButton = [](const QString& text, bool primary) {
        return [text, primary](QPainter& p, const QRectF& f, int s) {
            ActionButton(p, f.adjusted(6, 0, -6, 0), s, text, 13, primary);
        };
    };
    Strip("ico_install_1", 80, 28, textButton("刷  机", true));
    Strip("ico_install_2", 80, 28, textButton("安  装", true));
    Strip("Ico_Del_2", 80, 28, textButton("删  除", false));

    // ---- The program's icon: the desktop's hicolor theme, one PNG per size ----
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image = NewImage(size, size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 256.0, size / 256.0);  // drawn on a 256 x 256 grid
        const QRectF tile(12, 12, 232, 232);
        p.setPen(Qt::NoPen);
        p.setBrush(VGrad(tile, kBlueLight, kBlueDark));
        p.drawRoundedRect(tile, 52, 52);
        // Small sizes get heavier strokes so the tablet stays readable.
        const double stroke = size <= 24 ? 22 : size <= 48 ? 16 : 12;
        TabletGlyph(p, tile.center(), 78, Qt::white, stroke);
        Bolt(p, tile.center() + QPointF(0, -6), 44, Qt::white);
        p.end();
        const QString folder = gOutDir + QString("/icons/hicolor/%1x%1/apps").arg(size);
        QDir().mkpath(folder);
        if (!image.save(folder + "/slabkit.png", "PNG")) {
            std::fprintf(stderr, "cannot write %s/slabkit.png\n", qPrintable(folder));
            return 1;
        }
    }

    // ---- File manager: ten file icons, the tree's two icons, the upload list's icon ----
    Single("FileIcons", 160, 16, [](QPainter& p, const QRectF&) {
        const QColor edge(0x7A, 0x8C, 0x9E), paper(Qt::white);
        // 0 plain file
        PageIcon(p, 0, edge, paper);
        // 1 folder
        FolderIcon(p, 16);
        // 2 application package: a green badge
        {
            const QRectF b = PageIcon(p, 32, edge, paper);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x5C, 0xB8, 0x3A));
            p.drawRoundedRect(b.adjusted(0, 1, 0, 0), 2, 2);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(b.center().x() - 2, b.center().y()), 0.9, 0.9);
            p.drawEllipse(QPointF(b.center().x() + 2, b.center().y()), 0.9, 0.9);
        }
        // 3 document
        {
            const QRectF b = PageIcon(p, 48, edge, paper);
            Pen(p, QColor(0x9A, 0xAA, 0xBA), 1);
            for (int i = 0; i < 3; ++i)
                p.drawLine(QPointF(b.left(), b.top() + 1.5 + i * 3),
                           QPointF(b.right(), b.top() + 1.5 + i * 3));
        }
        // 4 file without extension: a grey page
        PageIcon(p, 64, QColor(0x95, 0x9C, 0xA3), QColor(0xEE, 0xF0, 0xF2));
        // 5 picture: sky, sun and a hill
        {
            const QRectF b = PageIcon(p, 80, edge, paper);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x9F, 0xD4, 0xF7));
            p.drawRect(b);
            p.setBrush(QColor(0xF7, 0xC2, 0x3A));
            p.drawEllipse(QPointF(b.right() - 2.2, b.top() + 2.2), 1.6, 1.6);
            QPainterPath hill;
            hill.moveTo(b.bottomLeft());
            hill.lineTo(b.left() + 3.5, b.top() + 4);
            hill.lineTo(b.left() + 6, b.top() + 6.5);
            hill.lineTo(b.left() + 7.5, b.top() + 5);
            hill.lineTo(b.bottomRight());
            hill.closeSubpath();
            p.setBrush(QColor(0x4C, 0xA6, 0x4A));
            p.drawPath(hill);
        }
        // 6 audio and video: a note
        {
            const QRectF b = PageIcon(p, 96, edge, paper);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x8E, 0x5C, 0xD0));
            p.drawEllipse(QPointF(b.left() + 2.5, b.bottom() - 1.8), 2, 1.6);
            p.drawRect(QRectF(b.left() + 3.6, b.top() + 0.5, 1.2, 7));
            p.drawRect(QRectF(b.left() + 3.6, b.top() + 0.5, 4.5, 1.6));
        }
        // 7 video: a film strip
        {
            const QRectF b = PageIcon(p, 112, edge, paper);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x3A, 0x46, 0x52));
            p.drawRect(b.adjusted(0, 1, 0, -1));
            p.setBrush(Qt::white);
            for (int i = 0; i < 3; ++i) {
                p.drawRect(QRectF(b.left() + 1 + i * 3, b.top() + 1.8, 1.4, 1.2));
                p.drawRect(QRectF(b.left() + 1 + i * 3, b.bottom() - 3, 1.4, 1.2));
            }
        }
        // 8 text: lines
        {
            const QRectF b = PageIcon(p, 128, edge, paper);
            Pen(p, kBlue, 1);
            for (int i = 0; i < 4; ++i)
                p.drawLine(QPointF(b.left(), b.top() + 0.5 + i * 2.4),
                           QPointF(b.right() - (i % 2) * 3, b.top() + 0.5 + i * 2.4));
        }
        // 9 markup: angle brackets
        {
            const QRectF b = PageIcon(p, 144, edge, paper);
            Pen(p, QColor(0xE0, 0x6A, 0x2A), 1.2);
            const QPointF c = b.center();
            p.drawPolyline(
                QPolygonF({c + QPointF(-1.5, -3), c + QPointF(-4, 0), c + QPointF(-1.5, 3)}));
            p.drawPolyline(
                QPolygonF({c + QPointF(1.5, -3), c + QPointF(4, 0), c + QPointF(1.5, 3)}));
        }
    });
    Single("FolderTreeIcons", 32, 16, [](QPainter& p, const QRectF&) {
        FolderIcon(p, 0);
        DeviceIcon(p, 16);
    });
    Single("UploadFileIcon", 16, 16, [](QPainter& p, const QRectF&) {
        PageIcon(p, 0, QColor(0x7A, 0x8C, 0x9E), Qt::white);
        UpArrow(p, QPointF(8, 10), 3.5, kBlue, 1.6);
    });

    // ---- The resource file ----
    QFile qrc(gOutDir + "/skin.qrc");
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC>\n<!-- Written by tools/skin/generate.sh; do not edit. -->\n"
        << "<RCC version=\"1.0\">\n  <qresource prefix=\"/skin\">\n";
    std::sort(gNames.begin(), gNames.end());
    for (const QString& name : gNames)
        out << "    <file alias=\"" << name << "\">skin/" << name << ".png</file>\n";
    out << "  </qresource>\n</RCC>\n";
    std::printf("%zu images written\n", gNames.size());
    return 0;
}
