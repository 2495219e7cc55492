#include "app/ui_kit/styled_label.h"

#include "app/ui_kit/theme_provider.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QtMath>

namespace corvana {

StyledLabel::StyledLabel(const QString &text, StyleFn style, QWidget *parent)
    : QLabel(parent)
    , m_plain(text)
    , m_style(std::move(style))
{
    render();
    apply();
}

void StyledLabel::setStyleFn(StyleFn style)
{
    m_style = std::move(style);
    apply();
}

void StyledLabel::setLineHeight(double factor)
{
    m_lineHeight = factor;
    render();
}

void StyledLabel::setPlainText(const QString &text)
{
    m_plain = text;
    render();
}

void StyledLabel::setMaxLines(int lines)
{
    m_maxLines = qMax(0, lines);
    if (m_maxLines > 0)
        setWordWrap(false);
    render();
}

QSize StyledLabel::sizeHint() const
{
    if (m_maxLines <= 0)
        return QLabel::sizeHint();
    const QFontMetrics metrics(font());
    const int lines = int(qMax<qsizetype>(1, text().count(QLatin1Char('\n')) + 1));
    // The lines as drawn: Han characters from a fallback face can stand taller
    // than the font's own line, and their descenders must not be cut.
    const int drawn = text().isEmpty() ? 0
                                       : metrics.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                              Qt::AlignLeft | Qt::AlignTop, text()).height();
    const QMargins m = contentsMargins();
    // The fractional advance rounded up: the line breaker measures in fractions,
    // and a hint rounded down wraps the last character and cuts the line.
    // The line breaker's own measure as well.
    const qreal natural = unbrokenLineWidth(m_plain, font());
    const int advance = qCeil(qMax(QFontMetricsF(font()).horizontalAdvance(m_plain), natural));
    return {advance + m.left() + m.right() + 2 * margin(),
            qMax(lines * metrics.lineSpacing(), drawn) + m.top() + m.bottom() + 2 * margin()};
}

QSize StyledLabel::minimumSizeHint() const
{
    if (m_maxLines <= 0)
        return QLabel::minimumSizeHint();
    // Cut, not pushed wider: the layout decides the width.
    return {0, sizeHint().height()};
}

StyledLabel::HeightInputs StyledLabel::heightInputs() const
{
    return {text(),   font(),       textFormat(),      alignment(),       wordWrap(),
            indent(), margin(),     frameWidth(),      contentsMargins(), layoutDirection(),
            textInteractionFlags()};
}

int StyledLabel::heightForWidth(int width) const
{
    HeightInputs now = heightInputs();
    if (!(now == m_heightInputs)) {
        m_heightInputs = std::move(now);
        m_heights.clear();
    }
    for (const auto &[w, h] : std::as_const(m_heights))
        if (w == width)
            return h;
    const int height = QLabel::heightForWidth(width);
    if (m_heights.size() >= 4)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

void StyledLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (m_maxLines > 0)
        render();
}

TextStyle StyledLabel::currentStyle() const
{
    return m_style ? m_style(AppPalette::of(this)) : textStyle(14, QFont::Normal, AppPalette::of(this).textPrimary);
}

void StyledLabel::render()
{
    setAccessibleName(m_plain);
    if (m_maxLines > 0) {
        setTextFormat(Qt::PlainText);
        const int w = qMax(1, contentsRect().width() - 2 * margin());
        const QStringList lines = wrapTextLines(m_plain, font(), w, layoutDirection());
        setText(elideTextLines(lines, font(), w, m_maxLines).join(QLatin1Char('\n')));
        return;
    }
    if (m_lineHeight > 0) {
        setTextFormat(Qt::RichText);
        QString html = m_plain.toHtmlEscaped();
        html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
                    .arg(qRound(m_lineHeight * 100))
                    .arg(html));
    } else {
        setTextFormat(Qt::PlainText);
        setText(m_plain);
    }
}

void StyledLabel::apply()
{
    m_applying = true;
    applyTextStyle(this, currentStyle());
    m_applying = false;
}

bool StyledLabel::showsStyle() const
{
    const TextStyle style = currentStyle();
    return font() == style.font && palette().color(QPalette::WindowText) == style.color
        && palette().color(QPalette::Text) == style.color;
}

bool StyledLabel::event(QEvent *event)
{
    // A palette written from outside (a container copying its own onto its
    // content) or a polish before the label was under its theme scope (a parent
    // made visible before it had a parent) must not keep the wrong colour.
    const auto type = event->type();
    if (isThemeEvent(event))
        apply();
    else if ((type == QEvent::PaletteChange || type == QEvent::FontChange || type == QEvent::Show) && !m_applying
             && !showsStyle())
        apply();
    if (type == QEvent::FontChange && m_maxLines > 0)
        render();
    return QLabel::event(event);
}

} // namespace corvana

#include "moc_styled_label.cpp"
