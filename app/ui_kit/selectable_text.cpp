#include "app/ui_kit/selectable_text.h"

#include "app/ui_kit/theme_provider.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace corvana {

namespace {

int squareRootFloor(qint64 value)
{
    return value <= 0 ? 0 : int(std::sqrt(double(value)));
}

} // namespace

SelectableText::SelectableText(QString text, StyledLabel::StyleFn style, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    // The glyphs stay shaped after a paint: the next width only breaks lines.
    m_layout.setCacheEnabled(true);
    applyStyle();
}

void SelectableText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_anchor = m_cursor = 0;
    invalidate();
}

void SelectableText::setLineHeight(double factor)
{
    const double next = factor > 0 ? factor : 1.0;
    if (qFuzzyCompare(next, m_lineHeight))
        return;
    m_lineHeight = next;
    invalidate();
}

void SelectableText::applyStyle()
{
    const TextStyle style = m_style ? m_style(AppPalette::of(this)) : AppTextStyles::body(this);
    m_color = style.color;
    setAccessibleName(m_text);
    if (font() != style.font)
        setFont(style.font); // the font change lays the text out again
    update();
}

void SelectableText::invalidate()
{
    m_layoutReady = false;
    m_measureReady = false;
    m_laidWidth = -1;
    m_heights.clear();
    m_hint.reset();
    m_minimumHint.reset();
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

void SelectableText::prepare(QTextLayout &layout) const
{
    QString laid = m_text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(laid);
    layout.setFont(font());
    QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft));
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
}

int SelectableText::breakLines(QTextLayout &layout, int width) const
{
    // Each line's box is its whole pixel height times the factor, the text at
    // its top, as a rich-text line height lays it.
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += qCeil(line.ascent() + line.descent() + qMax<qreal>(0, line.leading())) * m_lineHeight;
    }
    layout.endLayout();
    return qCeil(y);
}

qreal SelectableText::narrowestSameLines(int width) const
{
    // A line keeps its words at any width it still fits in: its natural width
    // plus its last glyph's overhang (a negative right bearing), which the line
    // breaker adds. Where an overhang may be there (right-to-left runs, a soft
    // hyphen, a shaped or surrogate glyph, a bearing below zero) only `width` counts.
    if (m_text.contains(QChar::SoftHyphen))
        return width;
    const QFontMetricsF metrics(font());
    const QString &laid = m_layout.text();
    qreal narrowest = 0;
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        int last = line.textStart() + line.textLength() - 1;
        while (last >= line.textStart() && (laid.at(last).isSpace() || laid.at(last).category() == QChar::Other_Format))
            --last;
        if (last < line.textStart())
            continue;
        const QChar ch = laid.at(last);
        if (ch.isSurrogate())
            return width;
        const QList<QGlyphRun> runs = line.glyphRuns(last, 1);
        if (runs.size() != 1 || runs.first().isRightToLeft() || runs.first().glyphIndexes().size() != 1)
            return width;
        const quint32 glyph = runs.first().glyphIndexes().first();
        const QRawFont raw = runs.first().rawFont();
        if (raw.glyphIndexesForString(QString(ch)) != QList<quint32>{glyph})
            return width;
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(QList<quint32>{glyph});
        if (advances.size() != 1 || advances.first().x() < raw.boundingRect(glyph).right() || metrics.rightBearing(ch) < 0)
            return width;
        narrowest = qMax(narrowest, line.naturalTextWidth());
    }
    return qMin(narrowest, qreal(width));
}

int SelectableText::layOut(int width, bool needLines) const
{
    if (!m_layoutReady) {
        prepare(m_layout);
        m_layoutReady = true;
        m_measureReady = false;
        m_laidWidth = -1;
    }
    width = qMax(0, width);
    // The lines already broken hold from their narrowest fit up to the width
    // they were broken at: a hint's width, the widest of them, breaks the same.
    if (m_laidWidth >= 0 && width <= m_laidWidth && width >= m_sameLinesFrom)
        return m_laidHeight;
    bool measured = false;
    for (const auto &[w, h] : std::as_const(m_heights)) {
        if (w == width && !needLines)
            return h;
        measured = measured || w == width;
    }
    // A height asked at another width is measured on a second layout, so the
    // lines kept for drawing are not broken again for it.
    const bool drawn = needLines || m_laidWidth < 0;
    if (!drawn && !m_measureReady) {
        m_measure.setCacheEnabled(true);
        prepare(m_measure);
        m_measureReady = true;
    }
    const int height = breakLines(drawn ? m_layout : m_measure, width);
    if (drawn) {
        m_laidWidth = width;
        m_laidHeight = height;
        m_sameLinesFrom = narrowestSameLines(width);
    }
    if (!measured) {
        if (m_heights.size() >= 4)
            m_heights.removeFirst();
        m_heights.append({width, height});
    }
    return height;
}

int SelectableText::lineCount() const
{
    layOut(width());
    return m_layout.lineCount();
}

int SelectableText::heightForWidth(int width) const
{
    return layOut(width, false);
}

QSize SelectableText::sizeHint() const
{
    if (m_hint)
        return *m_hint;
    // A text document's own pick for a wrapped text: at most 80 "x" wide,
    // narrowed towards a pleasant shape, then the widest line it made.
    const int most = QFontMetrics(font()).horizontalAdvance(QLatin1Char('x')) * 80;
    int height = layOut(most);
    if (!m_text.isEmpty()) {
        const int tried = squareRootFloor(qint64(5) * height * most / 3);
        height = layOut(qMin(tried, most));
        if (tried * 3 < 5 * height)
            layOut(qMin(squareRootFloor(qint64(2) * height * qMin(tried, most)), most));
    }
    qreal widest = 0;
    for (int i = 0; i < m_layout.lineCount(); ++i)
        widest = qMax(widest, m_layout.lineAt(i).naturalTextWidth());
    const int width = qCeil(widest);
    m_hint = QSize(width, heightForWidth(width));
    return *m_hint;
}

QSize SelectableText::minimumSizeHint() const
{
    if (m_minimumHint)
        return *m_minimumHint;
    // One line per paragraph, and the widest word: the layout notes each word's
    // width as it breaks lines, so no layout at width 0 (a line per word) is needed.
    const int hinted = sizeHint().height();
    const bool breaks = m_text.contains(QLatin1Char('\n')) || m_text.contains(QChar::LineSeparator)
        || m_text.contains(QChar::ParagraphSeparator);
    if (breaks || m_text.isEmpty()) {
        const int oneLine = layOut(QWIDGETSIZE_MAX);
        m_minimumHint = QSize(qCeil(m_layout.minimumWidth()), qMin(oneLine, hinted));
        return *m_minimumHint;
    }
    // One paragraph: its single line takes the tallest ascent, descent and
    // leading of the lines already broken, so the text is not shaped again.
    if (m_laidWidth < 0)
        layOut(m_hint->width());
    qreal ascent = 0;
    qreal descent = 0;
    qreal leading = 0;
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        ascent = qMax(ascent, line.ascent());
        descent = qMax(descent, line.descent());
        leading = qMax(leading, line.leading());
    }
    const int oneLine = qCeil(qCeil(ascent + descent + qMax<qreal>(0, leading)) * m_lineHeight);
    m_minimumHint = QSize(qCeil(m_layout.minimumWidth()), qMin(oneLine, hinted));
    return *m_minimumHint;
}

QString SelectableText::selectedText() const
{
    return m_text.mid(qMin(m_anchor, m_cursor), qAbs(m_cursor - m_anchor));
}

void SelectableText::setSelection(int start, int length)
{
    const int size = int(m_text.size());
    m_anchor = qBound(0, start, size);
    m_cursor = qBound(0, start + length, size);
    update();
}

void SelectableText::selectAll()
{
    setSelection(0, int(m_text.size()));
}

int SelectableText::cursorAt(const QPoint &point) const
{
    layOut(width());
    const int count = m_layout.lineCount();
    for (int i = 0; i < count; ++i) {
        const qreal bottom = i + 1 < count ? m_layout.lineAt(i + 1).y() : qreal(m_laidHeight);
        if (point.y() < bottom || i + 1 == count) {
            const int at = m_layout.lineAt(i).xToCursor(point.x());
            return qBound(0, at, int(m_text.size()));
        }
    }
    return 0;
}

void SelectableText::copySelection() const
{
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

void SelectableText::paintEvent(QPaintEvent *event)
{
    layOut(width());
    QPainter p(this);
    p.setPen(m_color);
    QList<QTextLayout::FormatRange> selections;
    if (hasSelectedText()) {
        QTextLayout::FormatRange range;
        range.start = qMin(m_anchor, m_cursor);
        range.length = qAbs(m_cursor - m_anchor);
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        range.format.setBackground(palette().brush(group, QPalette::Highlight));
        range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        selections.append(range);
    }
    // Only the lines the paint asks for are drawn.
    m_layout.draw(&p, QPointF(0, 0), selections, QRectF(event->rect()));
}

void SelectableText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int at = cursorAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = at;
    m_cursor = at;
    m_selecting = true;
    update();
}

void SelectableText::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int at = cursorAt(event->position().toPoint());
    if (at != m_cursor) {
        m_cursor = at;
        update();
    }
}

void SelectableText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelectedText() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void SelectableText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const int at = cursorAt(event->position().toPoint());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, m_text);
    words.setPosition(at);
    int start = at;
    if (!words.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem))
        start = qMax<qsizetype>(0, words.toPreviousBoundary());
    words.setPosition(start);
    const qsizetype next = words.toNextBoundary();
    const int end = next < 0 ? int(m_text.size()) : int(next);
    m_anchor = start;
    m_cursor = qMax(start, end);
    m_selecting = false;
    update();
}

void SelectableText::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void SelectableText::contextMenuEvent(QContextMenuEvent *event)
{
    // The standard text menu, in Qt's own words (translated with Qt's own).
    QMenu menu(this);
    QAction *copy = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this,
                                   [this] { copySelection(); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(hasSelectedText());
    menu.addSeparator();
    QAction *all = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this,
                                  [this] { selectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!m_text.isEmpty());
    menu.exec(event->globalPos());
}

void SelectableText::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void SelectableText::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void SelectableText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        invalidate();
    QWidget::changeEvent(event);
}

bool SelectableText::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    // Made before it sat under its theme scope, it reads its palette again once placed.
    if (isThemeEvent(event) || event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        applyStyle();
    return QWidget::event(event);
}

} // namespace corvana

#include "moc_selectable_text.cpp"
