#pragma once

#include "app/ui_kit/app_palette.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <optional>

class QLabel;
class QWidget;

namespace corvana {

// A partial text style: size, weight and spacing merged onto the application
// font, plus the colour taken from a palette role.
struct TextStyle
{
    QFont font;
    QColor color;
};

// The designed pair: Latin, digits and punctuation in Noto Sans, Han
// characters in Noto Sans CJK SC, drawn to the same metrics and weights.
inline const QString kLatinFontFamily = QStringLiteral("Noto Sans");
inline const QString kCjkFontFamily = QStringLiteral("Noto Sans CJK SC");

// The Latin family, then the CJK family: Han characters in mixed text take
// the CJK face at the text's own weight instead of whatever fallback the font
// matcher picks (a Japanese face, another weight), and the desktop's own sans
// no longer sets Latin beside Han lighter than it.
[[nodiscard]] QStringList appFontFamilies();
// The widest line of `text` laid out unbroken, as the line breaker measures
// it: with fallback faces (Han punctuation) it runs wider than the font's
// advance, and a hint narrower than it would wrap the last character.
[[nodiscard]] qreal unbrokenLineWidth(const QString &text, const QFont &font);
// Both unbroken measures of `text` ("\n" starts a line) from one layout: the
// line breaker's natural width, as above, and the widest line's
// QFontMetrics::horizontalAdvance.
struct UnbrokenWidths
{
    qreal natural = 0;
    int advance = 0;
};
[[nodiscard]] UnbrokenWidths unbrokenLineWidths(const QString &text, const QFont &font);

// QFontMetrics::horizontalAdvance of `text`, kept per font: a list measures
// the same few labels and lines for every row, and shaping them again costs
// more than building the row. Texts that carry names or counts belong not here.
[[nodiscard]] int sharedTextAdvance(const QFont &font, const QString &text);

// Application font at `pixelSize` and CSS `weight` (400 normal, 500, 600, 700);
// `letterSpacing` in logical pixels when given.
[[nodiscard]] TextStyle textStyle(int pixelSize, int weight, const QColor &color,
                                  std::optional<double> letterSpacing = std::nullopt);

namespace AppTextStyles {
[[nodiscard]] TextStyle caption(const AppPalette &palette);        // 12, normal, textSecondary
[[nodiscard]] TextStyle captionStrong(const AppPalette &palette);  // 12, 600, textSecondary
[[nodiscard]] TextStyle label(const AppPalette &palette);          // 11, 600, 0.08, textTertiary
[[nodiscard]] TextStyle body(const AppPalette &palette);           // 14, 500, textPrimary
[[nodiscard]] TextStyle title(const AppPalette &palette);          // 20, 600, textPrimary

// The same styles for the palette of `w`'s theme scope.
[[nodiscard]] TextStyle caption(const QWidget *w);
[[nodiscard]] TextStyle captionStrong(const QWidget *w);
[[nodiscard]] TextStyle label(const QWidget *w);
[[nodiscard]] TextStyle body(const QWidget *w);
[[nodiscard]] TextStyle title(const QWidget *w);
} // namespace AppTextStyles

[[nodiscard]] TextStyle actionTextStyleMuted(const AppPalette &palette);   // 14, normal, textSecondary
[[nodiscard]] TextStyle actionTextStylePrimary(const AppPalette &palette); // 15, normal, textPrimary
[[nodiscard]] TextStyle actionTextStyleMuted(const QWidget *w);
[[nodiscard]] TextStyle actionTextStylePrimary(const QWidget *w);

// The one place that puts a style on a plain Qt widget (font + text colour).
void applyTextStyle(QWidget *widget, const TextStyle &style);

// The lines `text` wraps into at `width` in `font` (at word boundaries, else
// anywhere; "\n" starts a line), no more than `maxLines` of them when that is
// above 0. Never empty: an empty text is one empty line.
[[nodiscard]] QStringList wrapTextLines(const QString &text, const QFont &font, int width,
                                        Qt::LayoutDirection direction = Qt::LeftToRight, int maxLines = 0);
// The first `maxLines` of those lines, the last one ending in an ellipsis when
// text was left out.
[[nodiscard]] QStringList elideTextLines(const QStringList &lines, const QFont &font, int width, int maxLines);

} // namespace corvana
