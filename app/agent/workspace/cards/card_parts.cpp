/*
 * Measures, wraps and paints card text and small pictures directly, and keeps the results so that
 * repeated layout and paint passes stay cheap. The text views answer the layout's height questions
 * from a short list of kept heights, then lay the text out at the real width when painting. A font
 * change drops what was measured with the old font, while a colour change only repaints. Pictures
 * come from one list shared by all callers, and a height-capped box moves its content into a
 * scroll area when needed.
 */
#include "app/agent/workspace/cards/card_parts.h"

#include "app/ui_kit/clickable.h"
#include "app/ui_kit/text_styles.h"

#include "app/ui_kit/theme_provider.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

#include <cmath>

namespace corvana {

CappedScroll::CappedScroll(QWidget *content, int cap, QWidget *parent)
    : QWidget(parent), m_content(content), m_cap(cap)
{
    // The box has no layout of its own: place() sets the content's geometry, and the event filter
    // is how it learns that the content's size needs have changed.
    content->setParent(this);
    content->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int CappedScroll::contentWidth() const
{
    // The viewport is narrower than the box while a scroll bar takes up room, so the wrap is
    // measured at the width the content really gets.
    if (m_scroll)
        return m_scroll->viewport()->width() > 1 ? m_scroll->viewport()->width() : m_content->sizeHint().width();
    // Before its first layout the width is Qt's placeholder: measured at it,
    // the content wraps into a tower and the layouts above keep that height.
    return testAttribute(Qt::WA_Resized) && width() > 1 ? width() : m_content->sizeHint().width();
}

int CappedScroll::contentHeight() const
{
    const int w = contentWidth();
    // Layouts ask for the hint many times a pass; the content's height for
    // one width changes only with a layout request.
    if (w == m_measuredWidth && m_measuredHeight >= 0)
        return m_measuredHeight;
    const int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : -1;
    m_measuredWidth = w;
    // heightForWidth() may give no usable height, so zero or less falls back to the size hint. A
    // negative m_measuredHeight means nothing is kept.
    m_measuredHeight = h > 0 ? h : m_content->sizeHint().height();
    return m_measuredHeight;
}

QSize CappedScroll::sizeHint() const
{
    // With a cap of 200, content 120 high gives 120 and content 340 high gives 200.
    return {m_content->sizeHint().width(), qMin(m_cap, contentHeight())};
}

QSize CappedScroll::minimumSizeHint() const
{
    // Zero width lets the layout narrow the box freely, while the height stays at the hint so that
    // the box is not squeezed.
    return {0, sizeHint().height()};
}

void CappedScroll::place()
{
    if (!m_scroll && contentHeight() > m_cap) {
        // Past the cap for good: the content moves into a scroll area.
        QWidget *focused = QApplication::focusWidget();
        // Moving the content to a new parent takes the keyboard focus from a widget inside it, so
        // this is noted before the move and the focus is given back after it.
        const bool refocus = focused && m_content->isAncestorOf(focused);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scroll->setWidgetResizable(true);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setGeometry(rect());
        // A new area lays out its viewport only at its first resize event:
        // until then the viewport has Qt's placeholder size, and setWidget
        // would measure the content's height at that width.
        m_scroll->viewport()->resize(m_scroll->maximumViewportSize());
        m_scroll->setWidget(m_content);
        // setWidget turns the fill on: the card's own surface shows through.
        m_content->setAutoFillBackground(false);
        m_scroll->show();
        if (refocus)
            focused->setFocus();
        // The kept height belongs to the box's width; the viewport may now be narrower, so it is
        // measured again.
        m_measuredHeight = -1;
    }
    if (m_scroll)
        m_scroll->setGeometry(rect());
    else
        m_content->setGeometry(rect());
}

bool CappedScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        // The width may be the same as before, so contentHeight() would return the old height
        // unless it is dropped first.
        m_measuredHeight = -1;
        updateGeometry();
        // A box already standing at the cap keeps the same size hint when its content grows, so no
        // resize event need follow to make the switch.
        if (!m_scroll && contentHeight() > m_cap)
            place();
    }
    return QWidget::eventFilter(watched, event);
}

void CappedScroll::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Placing comes first because it can create the scroll area, which changes the width the size
    // hint below is measured at.
    place();
    // Wrapped text grows taller when the width shrinks.
    if (sizeHint().height() != height())
        updateGeometry();
}

int CardTextLines::layout(const QFont &font, int width, int maxLines, double lineHeight)
{
    width = qMax(1, width);
    // The text is not compared because it is set only at construction. A new setOneLineFrom()
    // alone does not cause a new layout either.
    if (width == m_width && maxLines == m_maxLines && lineHeight == m_lineHeight && font == m_font)
        return m_height;
    m_font = font;
    m_width = width;
    m_maxLines = maxLines;
    m_lineHeight = lineHeight;
    const QFontMetrics metrics(font);
    m_ascent = metrics.ascent();
    m_step = lineHeight > 0 ? qRound(metrics.height() * lineHeight) : metrics.lineSpacing();
    m_lines.clear();
    m_natural = 0;
    if (m_text.isEmpty()) {
        m_height = 0;
        return 0;
    }
    // The threshold is -1 until setOneLineFrom() gives one, and then this branch is never taken.
    if (m_oneLineFrom > 0 && width >= m_oneLineFrom) {
        // Wide enough for the whole text: breaking it would give it back.
        m_lines = QStringList{m_text};
        m_natural = m_oneLineNatural;
    } else {
        m_lines = wrapTextLines(m_text, font, width);
        if (maxLines > 0)
            m_lines = elideTextLines(m_lines, font, width, maxLines);
        // Measured when asked: most layouts only want the height.
        m_natural = -1;
    }
    // With a font height of 16 and a factor of 1.5, the step is 24 and three lines take 72.
    // Without a factor, at a line spacing of 18, they take 2 * 18 + 16 = 52, as no spacing follows
    // the last line.
    m_height = lineHeight > 0 ? int(m_lines.size()) * m_step
                              : int(m_lines.size() - 1) * m_step + metrics.height();
    return m_height;
}

int CardTextLines::naturalWidth() const
{
    // layout() leaves -1 here after breaking lines, so the widths are added up at most once per
    // layout.
    if (m_natural < 0) {
        const QFontMetrics metrics(m_font);
        m_natural = 0;
        for (const QString &line : std::as_const(m_lines))
            m_natural = qMax(m_natural, metrics.horizontalAdvance(line));
    }
    return m_natural;
}

void CardTextLines::draw(QPainter &painter, const QPointF &topLeft, const QColor &color) const
{
    if (m_lines.isEmpty())
        return;
    // drawText() takes the baseline, hence the ascent: from a top of 10 with a step of 24 and an
    // ascent of 12, the second line's baseline is at 46.
    painter.setFont(m_font);
    painter.setPen(color);
    // A taller line keeps its text at the top, the extra space below it.
    for (int i = 0; i < m_lines.size(); ++i)
        painter.drawText(QPointF(topLeft.x(), topLeft.y() + i * m_step + m_ascent), m_lines[i]);
}

CardStyledText::CardStyledText(const QString &text, StyleFn style, QWidget *parent)
    : QWidget(parent), m_style(std::move(style))
{
    // Read here so that the first size questions, which come before any theme event, already have
    // the right font.
    m_font = m_style(AppPalette::of(this)).font;
    // The text is only painted, so assistive tools learn it from this name.
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool CardStyledText::event(QEvent *event)
{
    if (isThemeEvent(event)) {
        const QFont font = m_style(AppPalette::of(this)).font;
        // A theme change that keeps the font leaves every measurement valid and needs just the
        // repaint. Otherwise the kept sizes must go before updateGeometry(), or the layout would
        // be given the old ones.
        if (font != m_font) {
            m_font = font;
            m_heights.clear();
            fontChanged();
            updateGeometry();
        }
        update();
    }
    return QWidget::event(event);
}

CardTextView::CardTextView(const QString &text, StyleFn style, QWidget *parent)
    : CardStyledText(text, std::move(style), parent), m_lines(text)
{
}

void CardTextView::setLineHeight(double factor)
{
    m_lineHeight = factor;
    m_heights.clear();
    m_oneLineWidth = -1;
    updateGeometry();
    update();
}

void CardTextView::setMaxLines(int lines)
{
    // A negative count becomes 0, which means no limit.
    m_maxLines = qMax(0, lines);
    m_heights.clear();
    updateGeometry();
    update();
}

void CardTextView::setLeadingGlyph(Glyph glyph, QColor AppPalette::*role, int size, int gap)
{
    m_glyph = glyph;
    m_glyphRole = role;
    m_glyphSize = size;
    // The left margin reserves the glyph's place: size 14 and gap 8 give 24. Measuring and
    // painting both work inside the margins, so the text wraps beside the glyph.
    setContentsMargins(size + 2 + gap, 0, 0, 0);
    m_heights.clear();
    updateGeometry();
    update();
}

int CardTextView::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    if (const int kept = m_heights.find(width, m); kept >= 0)
        return kept;
    // Measured on a separate object: m_lines remembers a single layout, and trying out widths on
    // it would throw away the one used for painting.
    CardTextLines measure(m_lines.text());
    // oneLineWidth() must run before m_oneLineNatural is read, because it fills that field in.
    if (const int from = oneLineWidth(); from > 0)
        measure.setOneLineFrom(from, m_oneLineNatural);
    int height = measure.layout(styleFont(), width - m.left() - m.right(), m_maxLines, m_lineHeight) + m.top() + m.bottom();
    // The glyph's box sets the least height, even for an empty text.
    if (m_glyphRole)
        height = qMax(height, m_glyphSize + 2);
    m_heights.keep(width, height);
    return height;
}

int CardHeights::find(int width, const QMargins &margins)
{
    // The kept heights share one set of margins, so a change to the margins empties the list.
    if (margins != m_margins) {
        m_heights.clear();
        m_margins = margins;
    }
    for (const auto &[w, h] : std::as_const(m_heights))
        if (w == width)
            return h;
    return -1;
}

void CardHeights::keep(int width, int height)
{
    // A fifth width pushes out the oldest. Callers ask find() first, so a width is not stored
    // twice.
    if (m_heights.size() >= 4)
        m_heights.removeFirst();
    m_heights.append({width, height});
}

CardOneLineWidth cardOneLineWidth(const QString &text, const QFont &font)
{
    const UnbrokenWidths measured = unbrokenLineWidths(text, font);
    // An advance of 100 and a natural width of 100.4 give max(100, 101) + 1 = 102.
    return {qMax(measured.advance, qCeil(measured.natural)) + 1, measured.advance};
}

int CardTextView::oneLineWidth() const
{
    if (m_oneLineWidth < 0) {
        const QString &text = m_lines.text();
        const CardOneLineWidth measured = cardOneLineWidth(text, styleFont());
        m_oneLineWidth = measured.from;
        m_oneLineNatural = measured.advance;
        // A text of one line needs no breaking from that width up.
        if (!text.isEmpty() && !text.contains(QLatin1Char('\n')))
            m_lines.setOneLineFrom(m_oneLineWidth, measured.advance);
    }
    const QString &text = m_lines.text();
    // An empty text or one with line breaks answers -1, so the caller takes no one-line shortcut.
    // Its measured width still stays in m_oneLineWidth, where sizeHint() reads it.
    return text.isEmpty() || text.contains(QLatin1Char('\n')) ? -1 : m_oneLineWidth;
}

QSize CardTextView::sizeHint() const
{
    // As wide as the text on one line; the layout narrows it and asks again.
    const QMargins m = contentsMargins();
    // Called for its effect: it fills m_oneLineWidth, whatever it returns.
    oneLineWidth();
    const int width = m_oneLineWidth + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QString CardTextView::shownText() const
{
    const QMargins m = contentsMargins();
    m_lines.layout(styleFont(), width() - m.left() - m.right(), m_maxLines, m_lineHeight);
    return m_lines.lines().join(QLatin1Char('\n'));
}

QSize CardTextView::minimumSizeHint() const
{
    // As a wrapped label: the text on one line (the layout asks the height for
    // the width it gives).
    return {m_glyphRole ? contentsMargins().left() : 0, heightForWidth(QWIDGETSIZE_MAX / 2)};
}

void CardTextView::fontChanged()
{
    m_oneLineWidth = -1;
    // The old threshold belongs to the old font. The shortcut stays off until oneLineWidth()
    // measures again.
    m_lines.setOneLineFrom(-1, 0);
}

void CardTextView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_glyphRole) {
        const QColor color = AppPalette::of(this).*m_glyphRole;
        const int box = m_glyphSize + 2;
        // The fading covers the glyph alone, and the opacity goes back to 1 before the text is
        // drawn. It is set on the target painter, so the kept picture stays at full strength and
        // needs no second key.
        if (!isEnabled())
            p.setOpacity(Clickable::disabledOpacity);
        // The key must name everything that changes the pixels: glyph, size and colour. The box
        // leaves 1 free on each side of the glyph.
        drawCardPicture(p, QPointF(0, 0),
                        QStringLiteral("glyph %1 %2 %3").arg(int(m_glyph)).arg(m_glyphSize).arg(color.rgba()),
                        QSize(box, box), [&](QPainter &painter) {
                            paintGlyph(painter, m_glyph, QRectF(1, 1, m_glyphSize, m_glyphSize), color);
                        });
        p.setOpacity(1);
    }
    const QRect area = contentsRect();
    // Repeated paints at one width return at once from the kept layout.
    m_lines.layout(styleFont(), area.width(), m_maxLines, m_lineHeight);
    m_lines.draw(p, area.topLeft(), currentStyle().color);
}

CardParagraphView::CardParagraphView(const QString &text, StyleFn style, double lineHeight, QWidget *parent)
    : CardStyledText(text, std::move(style), parent), m_text(text), m_lineHeight(lineHeight)
{
}

// Defined here because the header only declares QTextLayout, and unique_ptr needs the full type to
// delete it.
CardParagraphView::~CardParagraphView() = default;

int CardParagraphView::layOut(QTextLayout &layout, int width) const
{
    QString laid = m_text;
    // QTextLayout handles a single paragraph and breaks at a line separator, not at a newline
    // character.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(laid);
    layout.setFont(styleFont());
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // As the document layout places a paragraph with a proportional line
    // height: each line its own rounded-up height times the factor.
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of 0 or less becomes 1, which puts each word on its own line, since words are
        // kept whole. minimumSizeHint() uses this to find the widest word.
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, y));
        // An ascent of 12, a descent of 3.4 and no leading round up to 16; at a factor of 1.5 the
        // next line starts 24 lower.
        y += qCeil(line.ascent() + line.descent() + line.leading()) * m_lineHeight;
    }
    layout.endLayout();
    // An empty text can still produce a line, so its height is set to 0 explicitly.
    return m_text.isEmpty() ? 0 : qCeil(y);
}

int CardParagraphView::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    if (const int kept = m_heights.find(width, m); kept >= 0)
        return kept;
    QTextLayout measure;
    const int height = layOut(measure, width - m.left() - m.right()) + m.top() + m.bottom();
    m_heights.keep(width, height);
    return height;
}

int CardParagraphView::idealWidth(int width) const
{
    QTextLayout measure;
    layOut(measure, width);
    qreal widest = 0;
    for (int i = 0; i < measure.lineCount(); ++i)
        widest = qMax(widest, measure.lineAt(i).naturalTextWidth());
    return qCeil(widest);
}

QSize CardParagraphView::sizeHint() const
{
    // The wrapped label's own guess, which the card's layout was built on:
    // its document sizes itself to about five by three within 80 "x".
    if (m_hintWidth < 0) {
        const int most = QFontMetrics(styleFont()).horizontalAdvance(QLatin1Char('x')) * 80;
        int width = most;
        if (idealWidth(most) != 0) {
            // Keeps the area and aims at 5:3. For a height of 80 at a width of 480, sqrt(5 * 80 *
            // 480 / 3) gives 252. If the text is 160 high there, 756 < 800 means it is still too
            // narrow, and sqrt(2 * 160 * 252) widens it to 283.
            width = qMin(most, int(std::sqrt(5.0 * textHeightAt(most) * most / 3)));
            const int height = textHeightAt(width);
            if (width * 3 < 5 * height)
                width = qMin(most, int(std::sqrt(2.0 * height * width)));
        }
        // The hint shrinks to the widest line actually laid out, and is kept until the font
        // changes.
        m_hintWidth = idealWidth(width);
    }
    const QMargins m = contentsMargins();
    const int width = m_hintWidth + m.left() + m.right();
    return {width, heightForWidth(width)};
}

int CardParagraphView::textHeightAt(int width) const
{
    QTextLayout measure;
    return layOut(measure, width);
}

QSize CardParagraphView::minimumSizeHint() const
{
    // As the label's: its widest word, and one line's height.
    const QMargins m = contentsMargins();
    return {idealWidth(0) + m.left() + m.right(), qMin(heightForWidth(QWIDGETSIZE_MAX / 2), sizeHint().height())};
}

void CardParagraphView::fontChanged()
{
    m_hintWidth = -1;
    // Makes the next paint lay the text out again even though the width is the same.
    m_paintedWidth = -1;
}

void CardParagraphView::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect();
    if (!m_painted)
        m_painted = std::make_unique<QTextLayout>();
    if (m_paintedWidth != area.width()) {
        layOut(*m_painted, area.width());
        m_paintedWidth = area.width();
    }
    QPainter p(this);
    // The colour comes from the pen and not from the layout, so a new palette needs no new layout.
    p.setPen(currentStyle().color);
    m_painted->draw(&p, area.topLeft());
}

void fillCardGlyphLine(QWidget *line, Glyph glyph, QColor AppPalette::*role, int gap, const QString &text,
                       int maxLines)
{
    // The line must not have a layout yet, as a widget takes only one.
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new CardTextView(text, &cardLineStyle, line);
    // cardLineView() finds the text by this name, so the two must match.
    label->setObjectName(QStringLiteral("card_line_text"));
    // At least 1, because 0 would lift the limit.
    label->setMaxLines(qMax(1, maxLines));
    // The glyph painted by the text itself: one widget a line.
    label->setLeadingGlyph(glyph, role, 14, gap);
    row->addWidget(label, 1);
}

QWidget *cardGlyphLine(Glyph glyph, QColor AppPalette::*role, int gap, const QString &text, int maxLines,
                       QWidget *parent)
{
    auto *line = new QWidget(parent);
    fillCardGlyphLine(line, glyph, role, gap, text, maxLines);
    return line;
}

const CardTextView *cardLineView(const QWidget *line)
{
    if (const auto *view = qobject_cast<const CardTextView *>(line))
        return view;
    // A null line gives null here, and cardLineText() turns that into an empty string.
    return line ? line->findChild<CardTextView *>(QStringLiteral("card_line_text")) : nullptr;
}

QString cardLineText(const QWidget *line)
{
    const CardTextView *label = cardLineView(line);
    return label ? label->plainText() : QString();
}

TextStyle cardLineStyle(const AppPalette &palette)
{
    return textStyle(12, 400, palette.textSecondary);
}

QImage cardPicture(const QString &key, QSize size, qreal ratio, const std::function<void(QPainter &)> &paint)
{
    // Least recently used goes first: a chat's live pictures stay while new
    // widths (a window being dragged) pass through.
    static QList<QPair<QString, QImage>> pictures;
    for (qsizetype i = pictures.size() - 1; i >= 0; --i) {
        if (pictures.at(i).first == key) {
            if (i != pictures.size() - 1)
                pictures.move(i, pictures.size() - 1);
            return pictures.constLast().second;
        }
    }
    // A size of 16 by 16 at ratio 2 makes 32 by 32 pixels; with the ratio set on the image, paint
    // still works in 16 by 16 coordinates.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is stored and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
    }
    // A chat uses a few widths and colours; a palette switch makes new ones.
    if (pictures.size() >= 48)
        pictures.removeFirst();
    pictures.append({key, image});
    return image;
}

QImage cardPictureFor(const QPainter &painter, const QString &key, QSize size,
                      const std::function<void(QPainter &)> &paint)
{
    const qreal ratio = cardPaintRatio(painter);
    // At 1.25 or 1.5 a copied picture lands on fractional device pixels and
    // is resampled: seams and blur.
    if (ratio != std::floor(ratio))
        return {};
    // The ratio in the key keeps pictures for screens of different density apart.
    return cardPicture(key + QLatin1Char(' ') + QString::number(ratio), size, ratio, paint);
}

void drawCardPicture(QPainter &painter, QPointF at, const QString &key, QSize size,
                     const std::function<void(QPainter &)> &paint)
{
    const QImage picture = cardPictureFor(painter, key, size, paint);
    if (!picture.isNull()) {
        painter.drawImage(at, picture);
        return;
    }
    // Saving and restoring keeps the shift and the antialiasing away from what the caller draws
    // next.
    painter.save();
    painter.translate(at);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.restore();
}

qreal cardPaintRatio(const QPainter &painter)
{
    return painter.device() ? painter.device()->devicePixelRatio() : 1.0;
}

} // namespace corvana

#include "moc_card_parts.cpp"
