/*
 * Places items in rows at their size hints and starts a new row when the next one does not fit.
 * Measuring and placing share one routine, so the height reported for a width matches the later
 * layout.
 */
#include "app/ui_kit/chip_flow_layout.h"

#include <QWidget>

namespace corvana {

ChipFlowLayout::ChipFlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items; the widgets in them belong to their parent widget.
ChipFlowLayout::~ChipFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ChipFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ChipFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int ChipFlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize ChipFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void ChipFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int ChipFlowLayout::place(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        const QSize hint = item->sizeHint();
        // The first test keeps an item wider than the area on its own row instead of wrapping
        // forever downwards. With width 100, gap 8 and 20 px high items of widths 40, 40 and 30,
        // the third would end at 126, so it wraps to y 28 and the height is 48.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_gap;
        lineHeight = qMax(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

} // namespace corvana
