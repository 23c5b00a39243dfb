/*
 * Builds interface fonts that ask for a Windows face name and fall back to an installed CJK face.
 * Before any font is made, a one-time step maps several Windows face names to a list of CJK
 * families. ApplyUiFont and SetFontLook change a widget's font in place and return early on a null
 * widget.
 */
#include "shell/gui/ui_font.h"

namespace slabkit {

namespace {
void InstallSubstitutions() {
    // The function-local static runs its initializer once per process, so repeated font requests
    // do not append the substitution lists again.
    static const bool done = [] {
        const QStringList cjk = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};
        for (const char* face :
             {"微软雅黑", "宋体", "Microsoft YaHei", "SimSun", "Arial", "MS Sans Serif"})
            QFont::insertSubstitutions(QString::fromUtf8(face), cjk);
        return true;
    }();
    (void)done;
}
}  // namespace

QFont UiFont(int pixelHeight) {
    InstallSubstitutions();
    QFont font(QString::fromUtf8(kUiFaceName));
    // The fallback family is also listed directly, so Chinese glyphs resolve even where the
    // substitution table is not consulted.
    font.setFamilies({QString::fromUtf8(kUiFaceName), "WenQuanYi Micro Hei"});
    font.setPixelSize(pixelHeight);
    return font;
}

QFont NamedFont(const QString& face, int pixelHeight) {
    InstallSubstitutions();
    QFont font(face);
    font.setFamilies({face, "WenQuanYi Micro Hei"});
    font.setPixelSize(pixelHeight);
    return font;
}

void ApplyUiFont(QWidget* widget) {
    if (!widget) return;
    QFont font = UiFont(12);
    // Only the widget's bold flag survives; family and size are replaced by the 12-pixel interface
    // font.
    font.setBold(widget->font().bold());
    widget->setFont(font);
}

void SetFontLook(QWidget* widget, int pixelHeight, QColor color, bool bold) {
    if (!widget) return;
    // Starting from the widget's own font keeps its family. Both WindowText and Text are set so
    // the colour applies to labels and to text-entry widgets alike.
    QFont font = widget->font();
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    widget->setFont(font);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

}  // namespace slabkit
