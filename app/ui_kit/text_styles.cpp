#include "app/ui_kit/text_styles.h"

#include <QApplication>
#include <QWidget>

namespace corvana {

TextStyle textStyle(int pixelSize, int weight, const QColor &color, std::optional<double> letterSpacing)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return {font, color};
}

namespace AppTextStyles {

TextStyle caption(const AppPalette &p) { return textStyle(12, QFont::Normal, p.textSecondary); }
TextStyle captionStrong(const AppPalette &p) { return textStyle(12, QFont::DemiBold, p.textSecondary); }
TextStyle label(const AppPalette &p) { return textStyle(11, QFont::DemiBold, p.textTertiary, 0.08); }
TextStyle body(const AppPalette &p) { return textStyle(14, QFont::Medium, p.textPrimary); }
TextStyle title(const AppPalette &p) { return textStyle(20, QFont::DemiBold, p.textPrimary); }

TextStyle caption(const QWidget *w) { return caption(AppPalette::of(w)); }
TextStyle captionStrong(const QWidget *w) { return captionStrong(AppPalette::of(w)); }
TextStyle label(const QWidget *w) { return label(AppPalette::of(w)); }
TextStyle body(const QWidget *w) { return body(AppPalette::of(w)); }
TextStyle title(const QWidget *w) { return title(AppPalette::of(w)); }

} // namespace AppTextStyles

TextStyle actionTextStyleMuted(const AppPalette &p) { return textStyle(14, QFont::Normal, p.textSecondary); }
TextStyle actionTextStylePrimary(const AppPalette &p) { return textStyle(15, QFont::Normal, p.textPrimary); }
TextStyle actionTextStyleMuted(const QWidget *w) { return actionTextStyleMuted(AppPalette::of(w)); }
TextStyle actionTextStylePrimary(const QWidget *w) { return actionTextStylePrimary(AppPalette::of(w)); }

void applyTextStyle(QWidget *widget, const TextStyle &style)
{
    if (!widget)
        return;
    widget->setFont(style.font);
    QPalette pal = widget->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, style.color);
    widget->setPalette(pal);
}

} // namespace corvana
