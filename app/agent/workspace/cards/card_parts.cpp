#include "app/agent/workspace/cards/card_parts.h"

#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>

namespace corvana {

CappedScroll::CappedScroll(QWidget *content, int cap, QWidget *parent) : QScrollArea(parent), m_cap(cap)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // setWidget turns the fill on: the card's own surface shows through.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int CappedScroll::contentHeight() const
{
    const QWidget *content = widget();
    if (!content)
        return 0;
    const int w = viewport()->width() > 1 ? viewport()->width() : content->sizeHint().width();
    // Layouts ask for the hint many times a pass; the content's height for
    // one width changes only with a layout request.
    if (w == m_measuredWidth && m_measuredHeight >= 0)
        return m_measuredHeight;
    const int h = content->hasHeightForWidth() ? content->heightForWidth(w) : -1;
    m_measuredWidth = w;
    m_measuredHeight = h > 0 ? h : content->sizeHint().height();
    return m_measuredHeight;
}

QSize CappedScroll::sizeHint() const
{
    const QWidget *content = widget();
    return {content ? content->sizeHint().width() : 0, qMin(m_cap, contentHeight())};
}

QSize CappedScroll::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

bool CappedScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        m_measuredHeight = -1;
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void CappedScroll::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Wrapped text grows taller when the width shrinks.
    if (sizeHint().height() != height())
        updateGeometry();
}

QWidget *cardGlyphLine(Glyph glyph, QColor AppPalette::*role, int gap, const QString &text, int maxLines,
                       QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    row->addWidget(IconButton::mark(glyph, 14, role, line), 0, Qt::AlignTop);
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); }, line);
    label->setObjectName(QStringLiteral("card_line_text"));
    label->setMaxLines(qMax(1, maxLines));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(label, 1);
    return line;
}

QString cardLineText(const QWidget *line)
{
    const auto *label = line ? line->findChild<StyledLabel *>(QStringLiteral("card_line_text")) : nullptr;
    return label ? label->plainText() : QString();
}

} // namespace corvana
