/*
 * Shows wrapped text folded to a fixed number of lines, with a button below to unfold it. Sizes,
 * line counts and painting read one cached layout, which is rebuilt when text, font, width or
 * direction differ. While folded, a long text is laid out just as far as the fold needs, so its
 * cost does not grow with the full length. Each change ends in refreshToggle, which places the
 * button and asks for a new layout and paint.
 */
#include "app/ui_kit/collapsible_text.h"

#include "app/ui_kit/text_button.h"
#include "app/ui_kit/theme_provider.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace corvana {

namespace {

constexpr int toggleGap = 2;

} // namespace

CollapsibleText::CollapsibleText(QString text, StyledLabel::StyleFn style, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
    , m_toggle(new TextButton(QStringLiteral("展开"), [this] { setExpanded(!m_expanded); }, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth, and the height would not
    // follow the wrapping.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_toggle->setLabelSize(11);
    m_toggle->hide();
    applyStyle();
}

void CollapsibleText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The accessible name holds the full text even while folded.
    setAccessibleName(m_text);
    refreshToggle();
}

void CollapsibleText::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    refreshToggle();
}

void CollapsibleText::applyStyle()
{
    const TextStyle style = m_style ? m_style(AppPalette::of(this)) : AppTextStyles::body(this);
    setFont(style.font);
    m_color = style.color;
    setAccessibleName(m_text);
    refreshToggle();
}

// Returns a reference to the single cache entry, so a call with another width overwrites what an
// earlier caller still holds.
const CollapsibleText::Measure &CollapsibleText::measure(int width) const
{
    const QString fontKey = font().key();
    // A layout of the whole text serves both states; a layout of a prefix serves the folded state
    // alone.
    if (m_measure.width == width && m_measure.text == m_text && m_measure.fontKey == fontKey
        && m_measure.direction == layoutDirection() && (m_measure.whole || !m_expanded))
        return m_measure;
    Measure m;
    m.text = m_text;
    m.fontKey = fontKey;
    m.width = width;
    m.direction = layoutDirection();
    m.lineHeight = QFontMetrics(font()).lineSpacing();
    if (m_expanded) {
        m.lines = wrapTextLines(m_text, font(), width, layoutDirection());
        m.whole = true;
        m.laidOut = m_text.size();
    } else {
        // Two lines past the fold: the sixth line then breaks as in the whole
        // text, since a cut inside the eighth cannot pull a word up to it.
        const int wanted = collapsedLines + 2;
        // No character is narrower than 2 px; should one be, the prefix grows.
        qsizetype budget = qsizetype(wanted) * qMax(16, width / 2) + 64;
        // For 8 wanted lines at 320 px the first try takes 8 * 160 + 64 = 1344 characters. If they
        // fill fewer lines, the next takes 5376, until there are enough lines or the text is used
        // up.
        for (;;) {
            const bool all = budget >= m_text.size();
            m.lines = wrapTextLines(all ? m_text : m_text.left(budget), font(), width, layoutDirection(), wanted);
            if (all || m.lines.size() >= wanted) {
                // Reaching the wanted count may mean the wrapping stopped there, so even a fully
                // passed text counts as whole only with fewer lines.
                m.whole = all && m.lines.size() < wanted;
                m.laidOut = all ? m_text.size() : budget;
                break;
            }
            budget *= 4;
        }
    }
    m_measure = std::move(m);
    return m_measure;
}

qsizetype CollapsibleText::laidOutLength() const
{
    return measure(width()).laidOut;
}

int CollapsibleText::visibleLineCount(const Measure &m) const
{
    const int all = int(m.lines.size());
    return (all > collapsedLines && !m_expanded) ? collapsedLines : all;
}

// While folded this counts the laid-out part, so for a long text it tells whether there is
// something to fold, not the total number of lines.
int CollapsibleText::lineCount() const
{
    return int(measure(width()).lines.size());
}

bool CollapsibleText::isCollapsible() const
{
    return lineCount() > collapsedLines;
}

QStringList CollapsibleText::shownLines() const
{
    const Measure &m = measure(width());
    return elideTextLines(m.lines, font(), width(), visibleLineCount(m));
}

int CollapsibleText::textHeight(int width) const
{
    const Measure &m = measure(width);
    return visibleLineCount(m) * m.lineHeight;
}

int CollapsibleText::heightForWidth(int width) const
{
    int h = textHeight(width);
    // With a 16 px line height, 6 visible lines and a 20 px button this makes 96 + 2 + 20 = 118.
    // The second measure call has the same width and hits the cache.
    if (int(measure(width).lines.size()) > collapsedLines)
        h += toggleGap + m_toggle->sizeHint().height();
    return h;
}

QSize CollapsibleText::sizeHint() const
{
    // Before the first layout the width may be 0, so 320 px stands in for it.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QSize CollapsibleText::minimumSizeHint() const
{
    return {40, QFontMetrics(font()).lineSpacing()};
}

// The label is set before the button's size hint is read, since the two labels may differ in size.
// updateGeometry then makes the parent layout ask for the new height.
void CollapsibleText::refreshToggle()
{
    const bool collapsible = isCollapsible();
    m_toggle->setLabel(m_expanded ? QStringLiteral("收起") : QStringLiteral("展开"));
    m_toggle->setVisible(collapsible);
    if (collapsible)
        m_toggle->setGeometry(QRect(QPoint(0, textHeight(width()) + toggleGap), m_toggle->sizeHint()));
    updateGeometry();
    update();
}

void CollapsibleText::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(m_color);
    // shownLines measures with the same width, so this reference stays current through the loop.
    const Measure &m = measure(width());
    int y = 0;
    const Qt::Alignment align = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    const QRect dirty = event->rect();
    for (const QString &line : shownLines()) {
        // An expanded long text draws only the lines the paint asks for.
        if (y + m.lineHeight >= dirty.top() && y <= dirty.bottom())
            p.drawText(QRect(0, y, width(), m.lineHeight), int(align | Qt::AlignVCenter), line);
        // Advances for skipped lines as well, so the drawn ones keep their place.
        y += m.lineHeight;
    }
}

void CollapsibleText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can change the wrapping, and with it whether the button is needed and where it
    // sits.
    refreshToggle();
}

void CollapsibleText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        refreshToggle();
    QWidget::changeEvent(event);
}

bool CollapsibleText::event(QEvent *event)
{
    // Made before it sat under its theme scope, it reads its palette again once placed.
    if (isThemeEvent(event) || event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        applyStyle();
    return QWidget::event(event);
}

} // namespace corvana

#include "moc_collapsible_text.cpp"
