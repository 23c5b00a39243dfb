// The interface font (ApplyUiFont): the Chinese UI face at a 12-pixel character
// height. The Windows face names are mapped to the CJK font installed with the
// program's dependencies (WenQuanYi Micro Hei).
//
// Thread rules: user-interface thread only.
#pragma once

#include <QFont>
#include <QWidget>

namespace slabkit {

// The face name the interface asks for.
inline constexpr char kUiFaceName[] = "微软雅黑";

QFont UiFont(int pixelHeight = 12);
// A font of one of the interface's Windows face names ("MS Sans Serif", "宋体", ...)
// at a pixel height, with the CJK font behind it for Chinese text.
QFont NamedFont(const QString& face, int pixelHeight);
void ApplyUiFont(QWidget* widget);
// Sets the height (pixels) and colour of a widget's font.
void SetFontLook(QWidget* widget, int pixelHeight, QColor color, bool bold = false);

}  // namespace slabkit
