/*
 * Loads skin pictures from the compiled-in resources and draws them. LoadSkinImage gives a pixmap
 * or a null one, and the frame functions pick a strip frame from a button's state. The panel and
 * progress functions are built from DrawImagePart and DrawImageColumn. Every drawing function
 * skips its image work when the image is null, so a missing resource leaves the area blank or only
 * filled.
 */
#include "controls/gui/skin_painter.h"

#include <QFile>
#include <cmath>

// The resource initialiser lives in this static library; it must be named from
// outside any namespace so the linker keeps it.
static void InitSkinResources() { Q_INIT_RESOURCE(skin); }

namespace slabkit {

QPixmap LoadSkinImage(const QString& name) {
    // The function-local static registers the resources once, on the first load.
    static const bool initialised = (InitSkinResources(), true);
    (void)initialised;
    const QString path = ":/skin/" + name;
    // Testing for existence first makes a missing name give a null pixmap without attempting a
    // load.
    if (name.isEmpty() || !QFile::exists(path)) return QPixmap();
    QPixmap pixmap;
    if (!pixmap.load(path, "PNG")) return QPixmap();
    return pixmap;
}

int NavButtonFrame(bool enabled, bool selected, bool pressed, bool hover) {
    // Selected outranks pressed and hover, so a selected button keeps frame 3.
    if (!enabled || selected) return 3;
    if (pressed) return 2;
    if (hover) return 1;
    return 0;
}

int ActionButtonFrame(bool enabled, bool pressed, bool hover) {
    if (!enabled) return 3;
    if (pressed) return 2;
    if (hover) return 1;
    return 0;
}

int StripFrameHeight(const QPixmap& strip, int frameCount) {
    // Integer division means a 102-pixel strip of four frames gives 25, and its last two rows are
    // never drawn.
    return strip.isNull() ? 0 : strip.height() / frameCount;
}

void DrawStripFrame(QPainter& painter, const QPixmap& strip, int frame, const QRect& dest,
                    int frameCount) {
    const int frameHeight = StripFrameHeight(strip, frameCount);
    if (frameHeight <= 0) return;
    // Frame k starts at row k × frameHeight; frame 2 of a 25-pixel strip covers rows 50..74.
    DrawImagePart(painter, strip, QRect(0, frame * frameHeight, strip.width(), frameHeight), dest);
}

void DrawImagePart(QPainter& painter, const QPixmap& image, const QRect& source,
                   const QRect& dest) {
    // An empty source or destination draws nothing.
    if (image.isNull() || dest.isEmpty() || source.isEmpty()) return;
    painter.drawPixmap(dest, image, source);
}

void DrawImageColumn(QPainter& painter, const QPixmap& image, int column, const QRect& dest) {
    if (image.isNull()) return;
    // A one-pixel-wide column is stretched across the whole destination width.
    DrawImagePart(painter, image, QRect(column, 0, 1, image.height()), dest);
}

void PaintColumnPanel(QPainter& painter, const QRect& client, const QPixmap& image, int column,
                      PanelEdges edges, const QPixmap& background) {
    // The fill comes first so the band and edges lie over the panel colour.
    painter.fillRect(client, PanelFillColor());
    if (!image.isNull())
        DrawImageColumn(painter, image, column,
                        QRect(client.left(), client.top(), client.width(), image.height()));
    if (edges == PanelEdges::Background) {
        if (background.isNull()) return;
        const int h = background.height(), w = background.width();
        const int top = client.top(), height = client.height();
        // Background edges take a 2×1 patch 32 rows above the bottom of the background's left and
        // right sides and stretch it over the full client height.
        DrawImagePart(painter, background, QRect(0, h - 32, 2, 1),
                      QRect(client.left(), top, 2, height));
        DrawImagePart(painter, background, QRect(w - 2, h - 32, 2, 1),
                      QRect(client.left() + client.width() - 2, top, 2, height));
    } else if (!image.isNull()) {
        // The edge columns are one pixel taller than the client.
        const int height = client.height() + 1;
        DrawImageColumn(painter, image, 0, QRect(client.left(), client.top(), 1, height));
        DrawImageColumn(painter, image, image.width() - 1,
                        QRect(client.left() + client.width() - 1, client.top(), 1, height));
    }
}

void PaintThreeSlicePanel(QPainter& painter, const QRect& client, const QPixmap& image,
                          bool evenRoundedOffset) {
    if (image.isNull()) return;
    const int w = image.width(), h = image.height(), half = w / 2;
    const int right = client.left() + client.width();
    // The centre strip is stretched over the whole client first, and the two ends are drawn over
    // it.
    DrawImagePart(painter, image, QRect(half, 0, 2, h), client);
    DrawImagePart(painter, image, QRect(0, 0, half, h),
                  QRect(client.left(), client.top(), half, h));
    // With W = 7, half is 3 and nearbyint(3.5) is 4 under the default rounding, so the right half
    // starts at R - 4 instead of R - 3. For even W both offsets agree.
    const int offset = evenRoundedOffset ? int(std::nearbyint(w / 2.0)) : half;
    DrawImagePart(painter, image, QRect(half, 0, w - half, h),
                  QRect(right - offset, client.top(), half, h));
}

int ProgressFillWidth(int percent, int controlWidth) {
    // For example 50% of width 102 gives 0.5 × 100 = 50, and 25% of width 12 gives 2.5, which
    // rounds to 2.
    return int(std::nearbyint(percent / 100.0 * (controlWidth - 2)));
}

void PaintProgressBar(QPainter& painter, const QRect& client, const QPixmap& image, int percent) {
    if (image.isNull()) return;
    const int right = client.left() + client.width();
    // Drawn in order: the track over the client, the two edge columns, then the fill between them
    // starting at left + 1.
    DrawImageColumn(painter, image, 4, client);
    DrawImageColumn(painter, image, 0, QRect(client.left(), client.top(), 1, client.height()));
    DrawImageColumn(painter, image, image.width() - 1,
                    QRect(right - 1, client.top(), 1, client.height()));
    const int fill = ProgressFillWidth(percent, client.width());
    if (fill > 0)
        DrawImageColumn(painter, image, 2,
                        QRect(client.left() + 1, client.top(), fill, client.height()));
}

}  // namespace slabkit
