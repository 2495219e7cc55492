/*
 * Builds the fonts and colours of the text styles, and measures, wraps and elides plain text with
 * them. A style is a snapshot of one palette's colour, so it has to be built and applied again
 * after a palette change. The measuring functions shape text with QTextLayout or QFontMetrics, and
 * only sharedTextAdvance() keeps results between calls. wrapTextLines() and elideTextLines() work
 * as a pair: the first breaks a text into strings, the second limits how many are shown.
 */
#include "app/ui_kit/text_styles.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QTextLayout>
#include <QWidget>

namespace corvana {

QStringList appFontFamilies()
{
    // The order matters: Qt turns to the second family for glyphs the first one lacks.
    static const QStringList families{kLatinFontFamily, kCjkFontFamily};
    return families;
}

qreal unbrokenLineWidth(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal natural = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // So wide that practically only a forced break ends a line; the widest line is the answer.
        line.setLineWidth(1e6);
        natural = qMax(natural, line.naturalTextWidth());
    }
    layout.endLayout();
    return natural;
}

int sharedTextAdvance(const QFont &font, const QString &text)
{
    // By font, then text: a font's text key costs about what the shaping saves.
    static QHash<QFont, QHash<QString, int>> advances;
    // Counts the texts of all fonts together, so the limit of 512 holds for the whole cache. There
    // is no lock, so calls belong on one thread.
    static int kept = 0;
    QHash<QString, int> &texts = advances[font];
    if (const auto found = texts.constFind(text); found != texts.cend())
        return *found;
    if (kept >= 512) {
        // A caller that passes names now and then never fills it.
        advances.clear();
        kept = 0;
        // clear() destroyed the inner hash that `texts` refers to, so the lookup starts over. The
        // count is 0 by then, which keeps the recursion one level deep.
        return sharedTextAdvance(font, text);
    }
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    texts.insert(text, advance);
    ++kept;
    return advance;
}

// Gives the widest natural width and the widest rounded advance over the text's lines from a
// single shaping.
UnbrokenWidths unbrokenLineWidths(const QString &text, const QFont &font)
{
    QString laid = text;
    // QTextLayout breaks at the line separator, not at a newline. The swap is one character for
    // one, so positions stay those of the original text.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    layout.beginLayout();
    UnbrokenWidths widths;
    std::optional<QFontMetrics> metrics;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1e6);
        widths.natural = qMax(widths.natural, line.naturalTextWidth());
        QStringView span = QStringView(laid).mid(line.textStart(), line.textLength());
        // A line's length includes its separator: "abc", a break and "de" gives a first line of
        // length 4, measured as the 3 characters of "abc".
        if (span.endsWith(QChar::LineSeparator))
            span.chop(1);
        // An empty line has no advance, and last() below needs at least one character.
        if (span.isEmpty())
            continue;
        int advance = 0;
        if (span.last().isSpace() || span.contains(QChar(0x9c))) {
            // The line's own advance leaves out trailing spaces, the font's
            // measure counts them (and stops at U+009C).
            if (!metrics)
                metrics.emplace(font);
            advance = metrics->horizontalAdvance(span.toString());
        } else {
            // The glyphs of the same shaping, rounded as the font's measure.
            advance = qRound(line.horizontalAdvance());
        }
        widths.advance = qMax(widths.advance, advance);
    }
    layout.endLayout();
    return widths;
}

TextStyle textStyle(int pixelSize, int weight, const QColor &color, std::optional<double> letterSpacing)
{
    // Starts from the application font, so whatever is not set below, such as italics or hinting,
    // is inherited. Without a letterSpacing argument its own spacing stays too.
    QFont font = QApplication::font();
    font.setFamilies(appFontFamilies());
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
    // Setting the font and the palette can send change events straight away; StyledLabel raises
    // m_applying around this call so that it does not answer them by applying again.
    widget->setFont(style.font);
    QPalette pal = widget->palette();
    // Widgets draw their text from different roles, so all three get the colour; the other roles
    // keep what the widget had.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, style.color);
    widget->setPalette(pal);
}

QStringList wrapTextLines(const QString &text, const QFont &font, int width, Qt::LayoutDirection direction,
                          int maxLines)
{
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    // Breaks between words where it can, and inside a word only when that word is wider than the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1, width));
        // Spaces at a wrap stay with the line before it: "one two" broken after the first word
        // gives "one " and "two".
        QString piece = laid.mid(line.textStart(), line.textLength());
        if (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        lines.append(piece);
        // The rest is dropped without a mark. A caller that wants elideTextLines() to add an
        // ellipsis must let through at least one line more than it will show.
        if (maxLines > 0 && lines.size() >= maxLines)
            break;
    }
    layout.endLayout();
    // Callers can count on at least one line, even for an empty text.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

QStringList elideTextLines(const QStringList &lines, const QFont &font, int width, int maxLines)
{
    // A limit of 0 or less means no limit, and lines that already fit the count come back
    // unchanged. Past this point there is at least one shown line, so last() is valid.
    if (maxLines <= 0 || lines.size() <= maxLines)
        return lines;
    QStringList shown = lines.mid(0, maxLines);
    // The last shown line always ends in the ellipsis, even when it would fit whole.
    const QChar ellipsis(0x2026);
    QString last = QFontMetrics(font).elidedText(shown.last() + ellipsis, Qt::ElideRight, qMax(1, width));
    // At a very small width the elided text may come back without the ellipsis; it is added even
    // if it then overruns the width.
    if (!last.endsWith(ellipsis))
        last += ellipsis;
    shown.last() = last;
    return shown;
}

} // namespace corvana
