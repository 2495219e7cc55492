#include "app/agent/workspace/cards/card_parts.h"

#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>

namespace corvana {

CappedScroll::CappedScroll(QWidget *content, int cap, QWidget *parent)
    : QWidget(parent), m_content(content), m_cap(cap)
{
    content->setParent(this);
    content->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int CappedScroll::contentWidth() const
{
    if (m_scroll)
        return m_scroll->viewport()->width() > 1 ? m_scroll->viewport()->width() : m_content->sizeHint().width();
    return width() > 1 ? width() : m_content->sizeHint().width();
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
    m_measuredHeight = h > 0 ? h : m_content->sizeHint().height();
    return m_measuredHeight;
}

QSize CappedScroll::sizeHint() const
{
    return {m_content->sizeHint().width(), qMin(m_cap, contentHeight())};
}

QSize CappedScroll::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void CappedScroll::place()
{
    if (!m_scroll && contentHeight() > m_cap) {
        // Past the cap for good: the content moves into a scroll area.
        QWidget *focused = QApplication::focusWidget();
        const bool refocus = focused && m_content->isAncestorOf(focused);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scroll->setWidgetResizable(true);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setGeometry(rect());
        m_scroll->setWidget(m_content);
        // setWidget turns the fill on: the card's own surface shows through.
        m_content->setAutoFillBackground(false);
        m_scroll->show();
        if (refocus)
            focused->setFocus();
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
        m_measuredHeight = -1;
        updateGeometry();
        if (!m_scroll && contentHeight() > m_cap)
            place();
    }
    return QWidget::eventFilter(watched, event);
}

void CappedScroll::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
    // Wrapped text grows taller when the width shrinks.
    if (sizeHint().height() != height())
        updateGeometry();
}

void fillCardGlyphLine(QWidget *line, Glyph glyph, QColor AppPalette::*role, int gap, const QString &text,
                       int maxLines)
{
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    row->addWidget(IconButton::mark(glyph, 14, role, line), 0, Qt::AlignTop);
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); }, line);
    label->setObjectName(QStringLiteral("card_line_text"));
    label->setMaxLines(qMax(1, maxLines));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(label, 1);
}

QWidget *cardGlyphLine(Glyph glyph, QColor AppPalette::*role, int gap, const QString &text, int maxLines,
                       QWidget *parent)
{
    auto *line = new QWidget(parent);
    fillCardGlyphLine(line, glyph, role, gap, text, maxLines);
    return line;
}

QString cardLineText(const QWidget *line)
{
    const auto *label = line ? line->findChild<StyledLabel *>(QStringLiteral("card_line_text")) : nullptr;
    return label ? label->plainText() : QString();
}

} // namespace corvana
