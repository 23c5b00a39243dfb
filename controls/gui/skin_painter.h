// The one place that loads skin images and draws them: four-frame strips, stretched
// columns and the slice panels. The control classes only keep state and call these.
//
// Thread rules: user-interface thread only (pixmaps).
#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QString>

namespace slabkit {

// The skin image of that resource name, or a null pixmap when it is missing or cannot
// be decoded. Never throws.
QPixmap LoadSkinImage(const QString& name);

// Frame choice of the family (0 normal, 1 hover, 2 pressed, 3 disabled/selected).
// Navigation and window buttons: disabled or selected, then pressed, then hover.
int NavButtonFrame(bool enabled, bool selected, bool pressed, bool hover);
// Flat buttons, tiles, text buttons and dialog close buttons: disabled, then pressed,
// then hover.
int ActionButtonFrame(bool enabled, bool pressed, bool hover);

// Frame height of a four-frame strip (image height / 4, integer division).
int StripFrameHeight(const QPixmap& strip, int frameCount = 4);
// Stretches frame `frame` of the strip into `dest`; nothing for a null image.
void DrawStripFrame(QPainter& painter, const QPixmap& strip, int frame, const QRect& dest,
                    int frameCount = 4);
// Stretches the source rectangle of `image` into `dest`; nothing for a null image.
void DrawImagePart(QPainter& painter, const QPixmap& image, const QRect& source, const QRect& dest);
// Stretches the one-pixel column `column` (full image height) into `dest`.
void DrawImageColumn(QPainter& painter, const QPixmap& image, int column, const QRect& dest);

// Column-stretch panel: fill, top band from `column` of `image`, then the side edges.
enum class PanelEdges { Background, OwnImage };
void PaintColumnPanel(QPainter& painter, const QRect& client, const QPixmap& image, int column,
                      PanelEdges edges, const QPixmap& background);
// Three-slice panel: centre column stretched, left half and right half at the ends.
// `evenRoundedOffset` places the right half at R - round_half_even(W / 2.0).
void PaintThreeSlicePanel(QPainter& painter, const QRect& client, const QPixmap& image,
                          bool evenRoundedOffset);
// Progress bar: track (column 4), edges (0 and last), fill (column 2) over
// round_half_even(percent / 100 * (width - 2)) pixels from left + 1.
void PaintProgressBar(QPainter& painter, const QRect& client, const QPixmap& image, int percent);
// Width of the filled part of a progress bar (half to even).
int ProgressFillWidth(int percent, int controlWidth);

// Colours of the family.
inline QColor PanelFillColor() { return QColor(0xF3, 0xF8, 0xFC); }
inline QColor TileBorderColor() { return QColor(0xCC, 0xCC, 0xCC); }
inline QColor DisabledTextColor() { return QColor(0x83, 0x83, 0x83); }
// The "window" system colour used for navigation captions.
inline QColor NavCaptionColor() { return QColor(Qt::white); }

}  // namespace slabkit
