#include "app/ui_kit/markdown/rich_text_label.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>

#include <cmath>

namespace corvana {
namespace {
constexpr qsizetype rememberedWidths = 4;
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

void RichTextLabel::forgetMeasures() const
{
    m_hints.reset();
    m_heights.clear();
}

QTextDocument &RichTextLabel::measuringDocument() const
{
    if (m_measure && m_measuredText != text()) {
        // Set through QLabel::setText: measure the new text.
        m_measure.reset();
        m_hints.reset();
        m_heights.clear();
    }
    if (!m_measure) {
        ensurePolished();
        // Set up as QLabel sets up the document it paints: same font, options and frame.
        m_measuredText = text();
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
    QTextDocument &doc = measuringDocument();
    if (!wordWrap())
        doc.setTextWidth(-1);
    else if (width >= 0)
        doc.setTextWidth(std::max(width - hextra - contentsWidth, 0));
    else
        doc.adjustSize();
    const QSizeF size = doc.size();
    const QSize contents(static_cast<int>(std::ceil(size.width())) + hextra,
                         static_cast<int>(std::ceil(size.height())) + vextra);
    return (contents + QSize(contentsWidth, margins.top() + margins.bottom())).expandedTo(minimumSize());
}

const RichTextLabel::Hints &RichTextLabel::hints() const
{
    measuringDocument();
    if (!m_hints) {
        Hints h;
        // The unwrapped layout first: its width tells which wider widths lay out the same.
        h.unwrapped = sizeForWidth(QWIDGETSIZE_MAX);
        h.naturalWidth = m_measure->idealWidth();
        h.preferred = sizeForWidth(-1);
        h.minimum.setHeight(std::min(h.unwrapped.height(), h.preferred.height()));
        h.minimum.setWidth(sizeForWidth(0).width());
        m_hints = h;
    }
    return *m_hints;
}

// An empty label is cheap to measure and QLabel treats it apart: leave it to QLabel.
QSize RichTextLabel::sizeHint() const { return text().isEmpty() ? QLabel::sizeHint() : hints().preferred; }

QSize RichTextLabel::minimumSizeHint() const
{
    return text().isEmpty() ? QLabel::minimumSizeHint() : hints().minimum;
}

int RichTextLabel::heightForWidth(int width) const
{
    if (text().isEmpty())
        return QLabel::heightForWidth(width);
    const Hints &h = hints();
    for (const auto &m : m_heights) {
        if (m.width == width)
            return m.height;
    }
    // Where every line fits unwrapped, the layout is the unwrapped one: no need to redo it.
    const QMargins margins = contentsMargins();
    const int textWidth = width - 2 * margin() - std::max(indent(), 0) - margins.left() - margins.right();
    const bool fitsUnwrapped = wordWrap() && frameWidth() == 0 && textWidth >= h.naturalWidth + 1;
    const int height = fitsUnwrapped ? h.unwrapped.height() : sizeForWidth(width).height();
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
    default:
        break;
    }
    return QLabel::event(event);
}

} // namespace corvana
