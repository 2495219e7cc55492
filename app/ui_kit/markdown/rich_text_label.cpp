#include "app/ui_kit/markdown/rich_text_label.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>

#include <cmath>

namespace corvana {
namespace {
constexpr qsizetype rememberedWidths = 4;
constexpr qsizetype rememberedLayouts = 6;

// The integer root QTextDocument::adjustSize() rounds with (qt_int_sqrt): its integer part.
unsigned int adjustSizeRoot(unsigned int n)
{
    auto root = static_cast<quint64>(std::sqrt(static_cast<double>(n)));
    while (root * root > n)
        --root;
    while ((root + 1) * (root + 1) <= n)
        ++root;
    return static_cast<unsigned int>(root);
}
} // namespace

RichTextLabel::RichTextLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

RichTextLabel::~RichTextLabel() = default;

void RichTextLabel::setRichText(const QString &html)
{
    forgetMeasures();
    m_measure.reset();
    setText(html);
}

void RichTextLabel::setGrowing(bool growing)
{
    if (growing == m_growing)
        return;
    m_growing = growing;
    m_answeredMinimumWidth.reset();
    updateGeometry();
    update();
}

void RichTextLabel::forgetMeasures() const
{
    m_hints.reset();
    m_heights.clear();
    m_unwrapped.reset();
    m_layouts.clear();
}

QTextDocument &RichTextLabel::measuringDocument() const
{
    if (m_measure && m_measuredText != text()) {
        // Set through QLabel::setText: measure the new text.
        m_measure.reset();
        forgetMeasures();
    }
    if (!m_measure) {
        ensurePolished();
        // Set up as QLabel sets up the document it paints: same font, options and frame.
        m_measuredText = text();
        m_measureWidth = -2;
        m_measure = std::make_unique<QTextDocument>();
        m_measure->setUndoRedoEnabled(false);
        m_measure->setDefaultFont(font());
        m_measure->setHtml(m_measuredText);
        QTextOption option = m_measure->defaultTextOption();
        option.setAlignment(alignment());
        option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
        m_measure->setDefaultTextOption(option);
        QTextFrameFormat frame = m_measure->rootFrame()->frameFormat();
        frame.setMargin(0);
        m_measure->rootFrame()->setFrameFormat(frame);
    }
    return *m_measure;
}

QSize RichTextLabel::sizeForWidth(int width) const
{
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    const QMargins margins = contentsMargins();
    const int contentsWidth = margins.left() + margins.right();
    int hextra = 2 * margin();
    int vextra = hextra;
    int m = indent();
    if (m < 0 && frameWidth())
        m = fontMetrics().horizontalAdvance(QLatin1Char('x')) - margin() * 2;
    if (m > 0) {
        const Qt::Alignment align = alignment();
        if (align & (Qt::AlignLeft | Qt::AlignRight))
            hextra += m;
        if (align & (Qt::AlignTop | Qt::AlignBottom))
            vextra += m;
    }
    QSizeF size;
    if (!wordWrap()) {
        layOutMeasuringDocument(-1);
        size = measuringDocument().size();
    } else if (width >= 0) {
        size = layoutAt(std::max(width - hextra - contentsWidth, 0)).size;
    } else {
        size = adjustedSize();
    }
    const QSize contents(static_cast<int>(std::ceil(size.width())) + hextra,
                         static_cast<int>(std::ceil(size.height())) + vextra);
    return (contents + QSize(contentsWidth, margins.top() + margins.bottom())).expandedTo(minimumSize());
}

RichTextLabel::Layout RichTextLabel::layoutAt(qreal textWidth) const
{
    for (const Layout &layout : m_layouts) {
        if (layout.textWidth == textWidth)
            return layout;
    }
    Layout layout{textWidth, {}, 0};
    if (m_unwrapped && textWidth >= m_unwrapped->idealWidth + 1) {
        // Every line of the unwrapped layout fits: a layout at this width is that one, in a wider frame.
        layout.size = QSizeF(textWidth, m_unwrapped->size.height());
        layout.idealWidth = m_unwrapped->idealWidth;
    } else {
        layOutMeasuringDocument(textWidth);
        const QTextDocument &doc = measuringDocument();
        layout.size = doc.size();
        layout.idealWidth = doc.idealWidth();
    }
    if (m_layouts.size() == rememberedLayouts)
        m_layouts.removeFirst();
    m_layouts.append(layout);
    return layout;
}

void RichTextLabel::layOutMeasuringDocument(qreal textWidth) const
{
    QTextDocument &doc = measuringDocument();
    // setTextWidth() lays the whole text out again even at the width it has.
    if (m_measureWidth != textWidth) {
        doc.setTextWidth(textWidth);
        m_measureWidth = textWidth;
    }
}

QSizeF RichTextLabel::adjustedSize() const
{
    // For a table or a short paragraph most of these widths fit the unwrapped
    // layout, and the last one is the width a column asks the height for when
    // this label is its widest block.
    const QFontMetrics metrics(measuringDocument().defaultFont());
    const int widest = metrics.horizontalAdvance(QLatin1Char('x')) * 80;
    int w = widest;
    Layout layout = layoutAt(w);
    if (layout.size.width() != 0) {
        w = adjustSizeRoot(static_cast<uint>(5 * layout.size.height() * layout.size.width() / 3));
        layout = layoutAt(std::min(w, widest));
        if (w * 3 < 5 * layout.size.height()) {
            w = adjustSizeRoot(static_cast<uint>(2 * layout.size.height() * layout.size.width()));
            layout = layoutAt(std::min(w, widest));
        }
    }
    return layoutAt(layout.idealWidth).size;
}

const RichTextLabel::Hints &RichTextLabel::hints() const
{
    measuringDocument();
    if (!m_hints) {
        Hints h;
        // The unwrapped layout first: it answers every wider width.
        h.unwrapped = sizeForWidth(QWIDGETSIZE_MAX);
        if (wordWrap())
            m_unwrapped = m_layouts.last();
        h.preferred = sizeForWidth(-1);
        h.minimum.setHeight(std::min(h.unwrapped.height(), h.preferred.height()));
        h.minimum.setWidth(sizeForWidth(0).width());
        m_hints = h;
    }
    return *m_hints;
}

int RichTextLabel::growingWidth() const
{
    if (testAttribute(Qt::WA_Resized))
        return width();
    // Not laid out yet: a block of a column gets the column's width.
    if (const QWidget *parent = parentWidget())
        return parent->contentsRect().width();
    return hints().preferred.width();
}

QSize RichTextLabel::growingMinimumSize() const
{
    const int width = growingWidth();
    const QSize fit = sizeForWidth(width);
    // Text that fits its width needs no more than that width; only text that
    // overflows it needs the exact minimum, or it would be clipped, not scrolled.
    // Held at the minimum it answered, the text fits there, but answering 0
    // would let its host narrow it again: a scroll area that widens its widget
    // to the minimum would bounce it between the two widths without end.
    const bool held = m_answeredMinimumWidth.value_or(0) > 0 && width <= *m_answeredMinimumWidth;
    const int minimum = fit.width() > width || held ? sizeForWidth(0).width() : 0;
    return {minimum, fit.height()};
}

// An empty label is cheap to measure and QLabel treats it apart: leave it to QLabel.
QSize RichTextLabel::sizeHint() const
{
    if (text().isEmpty())
        return QLabel::sizeHint();
    if (m_growing) {
        const int width = growingWidth();
        return {width, heightForWidth(width)};
    }
    return hints().preferred;
}

QSize RichTextLabel::minimumSizeHint() const
{
    if (text().isEmpty())
        return QLabel::minimumSizeHint();
    if (m_growing) {
        const QSize minimum = growingMinimumSize();
        m_answeredMinimumWidth = minimum.width();
        return minimum;
    }
    return hints().minimum;
}

int RichTextLabel::heightForWidth(int width) const
{
    if (text().isEmpty())
        return QLabel::heightForWidth(width);
    if (!m_growing)
        (void)hints(); // the unwrapped layout first
    for (const auto &m : m_heights) {
        if (m.width == width)
            return m.height;
    }
    const int height = sizeForWidth(width).height();
    if (m_heights.size() == rememberedWidths)
        m_heights.removeFirst();
    m_heights.append(Measured{width, height});
    return height;
}

bool RichTextLabel::event(QEvent *event)
{
    // Anything that changes how the text lays out forgets the measures.
    switch (event->type()) {
    case QEvent::FontChange:
        forgetMeasures();
        if (m_measure)
            m_measure->setDefaultFont(font());
        break;
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        forgetMeasures();
        break;
    case QEvent::Resize: {
        // A growing label's minimum width depends on the width it has.
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (m_growing && m_answeredMinimumWidth && resize->oldSize().width() != resize->size().width()
            && growingMinimumSize().width() != *m_answeredMinimumWidth)
            updateGeometry();
        break;
    }
    case QEvent::Paint: {
        const bool handled = QLabel::event(event);
        // QLabel lays a new text out in its paint, and the layout asks for a
        // paint of the whole label: inside a paint that request is posted and
        // would paint the same picture again on the next pass. What this paint
        // covered is up to date.
        // (QRegion::contains(QRect) answers overlap, not cover: subtract instead.)
        if (visibleRegion().subtracted(static_cast<QPaintEvent *>(event)->region()).isEmpty())
            QCoreApplication::removePostedEvents(this, QEvent::UpdateLater);
        return handled;
    }
    default:
        break;
    }
    return QLabel::event(event);
}

QRect RichTextLabel::documentRect() const
{
    QRect rect = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    int m = indent();
    if (m < 0 && frameWidth())
        m = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (m > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (align & Qt::AlignLeft)
            rect.setLeft(rect.left() + m);
        if (align & Qt::AlignRight)
            rect.setRight(rect.right() - m);
        if (align & Qt::AlignTop)
            rect.setTop(rect.top() + m);
        if (align & Qt::AlignBottom)
            rect.setBottom(rect.bottom() - m);
    }
    return rect;
}

void RichTextLabel::paintEvent(QPaintEvent *event)
{
    // A selection lives in QLabel's own document: with one, QLabel paints it.
    // (A collapsed code panel keeps its text while the code grows behind it.)
    if (!m_growing || text().isEmpty() || hasSelectedText()) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel paints a top-aligned rich text, from the copy the sizes came from.
    const QRect rect = documentRect();
    layOutMeasuringDocument(rect.width());
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    painter.translate(rect.topLeft());
    const QRect clip = event->rect().translated(-rect.topLeft()).intersected(QRect(QPoint(), rect.size()));
    painter.setClipRect(clip);
    context.clip = clip;
    measuringDocument().documentLayout()->draw(&painter, context);
}

} // namespace corvana
