/*
 * Lays out a long column while keeping widgets only for the rows around the view. m_heights and
 * m_offsets run parallel to m_keys, whereas m_cards and m_measured are looked up by key, so cards
 * and heights survive when rows change position. Unmeasured rows count with the estimated height,
 * and layoutRows corrects the scroll range and position as real heights come in. Resizing,
 * scrolling, new keys and content changes all end in layoutRows.
 */
#include "app/ui_kit/lazy_card_list.h"

#include "app/ui_kit/theme_provider.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace corvana {

LazyCardList::LazyCardList(CardFactory factory, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_factory(std::move(factory))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

void LazyCardList::setRowMargins(int side, int top, int bottom)
{
    m_side = side;
    m_top = top;
    m_bottom = bottom;
    layoutRows();
}

int LazyCardList::rowWidth() const
{
    return std::max(0, viewport()->width() - 2 * m_side);
}

void LazyCardList::setRowKeys(const QStringList &keys, const KeepCard &keep)
{
    QHash<QString, int> next;
    next.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i)
        next.insert(keys[i], i);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        const auto found = next.constFind(it.key());
        // Without a keep function a surviving key is enough; with one, the card is checked against
        // its new row index, not its old one.
        if (it.value() && found != next.constEnd() && (!keep || keep(it.value(), *found))) {
            ++it;
            continue;
        }
        if (it.value()) {
            it.value()->hide();
            // Deletion is deferred because a signal from this very card may have led here.
            it.value()->deleteLater();
        }
        // A replaced card may have another height, so the old measurement goes with it.
        m_measured.remove(it.key());
        it = m_cards.erase(it);
    }
    m_keys = keys;
    m_heights.assign(size_t(m_keys.size()), m_estimated);
    // A row measured earlier keeps its height even if it has no card at the moment, which makes
    // the scroll range more exact than estimates would.
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        m_heights[size_t(i)] = m_measured.value(m_keys[i], m_estimated);
    recomputeOffsets();
    layoutRows();
}

void LazyCardList::setFooter(QWidget *footer)
{
    // Setting the same footer again must not reach the code below, which would delete it.
    if (m_footer == footer)
        return;
    if (m_footer) {
        m_footer->hide();
        m_footer->deleteLater();
    }
    m_footer = footer;
    if (footer) {
        footer->setParent(viewport());
        ThemeProvider::restyleTree(footer);
        footer->show();
    }
    layoutRows();
}

// Turns heights into running sums: 120, 80 and 100 give offsets 0, 120 and 200. Offsets count from
// the first row, so the top margin is not part of them.
void LazyCardList::recomputeOffsets()
{
    m_offsets.resize(m_heights.size());
    int y = 0;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_offsets[i] = y;
        y += m_heights[i];
    }
}

int LazyCardList::contentHeight() const
{
    const int rows = m_heights.empty() ? 0 : m_offsets.back() + m_heights.back();
    const int footer = m_footer ? m_footer->sizeHint().height() : 0;
    return m_top + rows + footer + m_bottom;
}

int LazyCardList::distanceToEnd() const
{
    return std::max(0, contentHeight() - verticalScrollBar()->value() - viewport()->height());
}

// First settles the heights of the rows in range, then places their cards, and last drops the
// cards out of range. Placing waits for the passes to end because each one can still shift the
// offsets.
void LazyCardList::layoutRows()
{
    // Changing the scroll bar below calls scrollContentsBy, which comes back here. The nested call
    // returns at once, and the outer one reads the new scroll value itself.
    if (m_laying)
        return;
    m_laying = true;
    const int width = rowWidth();
    // Card heights can depend on width through wrapped text, so a new width makes the stored ones
    // useless.
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        m_measured.clear();
    }
    const int viewHeight = viewport()->height();
    QSet<QString> wanted;
    int first = 0;
    int last = -1;
    // Measuring a card can move the rows below it: settle in a few passes.
    for (int pass = 0; pass < 4; ++pass) {
        verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewHeight));
        verticalScrollBar()->setPageStep(viewHeight);
        const int top = verticalScrollBar()->value() - m_top;
        const int from = top - viewHeight / 2;
        const int to = top + viewHeight + viewHeight / 2;
        // Finds the first offset beyond `from`, then steps back to the row containing it: with
        // offsets 0, 120 and 200, a `from` of 150 gives row 1. The clamp covers a `from` above the
        // first row.
        const auto begin = std::upper_bound(m_offsets.begin(), m_offsets.end(), from);
        first = int(std::max<std::ptrdiff_t>(0, (begin - m_offsets.begin()) - 1));
        bool moved = false;
        wanted.clear();
        last = first - 1;
        for (int i = first; i < int(m_keys.size()) && m_offsets[size_t(i)] < to; ++i) {
            const QString &key = m_keys[i];
            // The lookup inserts an empty entry for a new key, and a QPointer turns null when its
            // card is destroyed elsewhere; in both cases a card is made.
            QPointer<QWidget> &card = m_cards[key];
            if (!card) {
                card = m_factory(i, viewport());
                ++m_cardsMade;
                ThemeProvider::restyleTree(card);
                card->ensurePolished();
            }
            wanted.insert(key);
            last = i;
            auto measured = m_measured.constFind(key);
            int height = 0;
            if (measured != m_measured.constEnd()) {
                height = *measured;
            } else {
                height = card->hasHeightForWidth() ? card->heightForWidth(width) : -1;
                if (height < 0)
                    height = card->sizeHint().height();
            }
            m_measured.insert(key, height);
            if (height != m_heights[size_t(i)]) {
                m_heights[size_t(i)] = height;
                moved = true;
            }
        }
        if (!moved)
            break;
        // Keep the row at the top of the view where it was while the rows above it change height.
        const auto anchorAt = std::upper_bound(m_offsets.begin(), m_offsets.end(), std::max(0, top));
        // With offsets 0, 120 and 200 and `top` at 150, the anchor is row 1 and delta is 30. If
        // row 0 grows to 180, the view moves to 180 + 30 plus the top margin, so row 1 stays put.
        const size_t anchor = size_t(std::max<std::ptrdiff_t>(0, (anchorAt - m_offsets.begin()) - 1));
        const int delta = m_offsets.empty() ? 0 : top - m_offsets[anchor];
        recomputeOffsets();
        if (!m_offsets.empty() && top > 0) {
            // The range has to grow first, as setValue clamps to the current range.
            verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewHeight));
            verticalScrollBar()->setValue(m_offsets[anchor] + delta + m_top);
        }
    }
    const int scroll = verticalScrollBar()->value();
    for (int i = first; i <= last; ++i) {
        QWidget *card = m_cards.value(m_keys[i]);
        card->setGeometry(m_side, m_top + m_offsets[size_t(i)] - scroll, width, m_heights[size_t(i)]);
        card->show();
    }
    // Only the widgets go; their heights stay in m_measured, so scrolling back needs no new
    // measurement at the same width.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        if (it.value()) {
            it.value()->hide();
            it.value()->deleteLater();
        }
        it = m_cards.erase(it);
    }
    if (m_footer) {
        const int rows = m_heights.empty() ? 0 : m_offsets.back() + m_heights.back();
        m_footer->setGeometry(m_side, m_top + rows - scroll, width, m_footer->sizeHint().height());
    }
    m_laying = false;
}

QList<QWidget *> LazyCardList::builtWidgets() const
{
    QList<QWidget *> out;
    // Walks the keys because the hash of cards has no row order.
    for (const QString &key : m_keys)
        if (QWidget *card = m_cards.value(key))
            out.append(card);
    return out;
}

QWidget *LazyCardList::widgetFor(const QString &key) const
{
    return m_cards.value(key);
}

void LazyCardList::scrollToRow(int row)
{
    if (row < 0 || row >= int(m_offsets.size()))
        return;
    verticalScrollBar()->setValue(m_offsets[size_t(row)]);
    layoutRows();
}

void LazyCardList::remeasure()
{
    // Rows without a card keep their stored height, as there is no widget to measure.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        m_measured.remove(it.key());
    layoutRows();
}

void LazyCardList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

void LazyCardList::scrollContentsBy(int, int)
{
    // The deltas are not needed, since cards are placed from the absolute scroll value.
    layoutRows();
}

bool LazyCardList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && !m_laying) {
        // A card changed its size (a text expanded): measure the shown ones again.
        remeasure();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace corvana

#include "moc_lazy_card_list.cpp"
