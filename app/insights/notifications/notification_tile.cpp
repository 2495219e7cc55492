/*
 * Paints the rows of a notification list and, as an event filter on the view and its viewport,
 * turns clicks, sideways swipes and the Delete key into the onTap and onDismiss callbacks. A press
 * or wheel movement picks a notice, setSwipe shifts its row and finishSwipe decides whether it
 * goes. The pressed, swiped and current notices are held by id and looked up again when acted on,
 * because the model may reset or move rows in between.
 */
#include "app/insights/notifications/notification_tile.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/text_styles.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace corvana {

namespace {

// Neighbouring cards end up 8 apart, 4 from each row.
constexpr qreal kInsetX = 8;
constexpr qreal kInsetY = 4;
// Movement below this is still a click.
constexpr qreal kDragThreshold = 6;

} // namespace

// The view owns the delegate as its parent and must not be null. Its model and selection model
// have to be set beforehand: they are connected here once, and a later setModel is not followed.
NotificationTile::NotificationTile(QAbstractItemView *view, std::function<void(const AppNotification &)> onTap,
                                   std::function<void(const AppNotification &)> onDismiss)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_onTap(std::move(onTap))
    , m_onDismiss(std::move(onDismiss))
{
    // Mouse, wheel and leave events reach the viewport while key presses reach the view itself, so
    // both are filtered.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    if (QItemSelectionModel *selection = view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, &NotificationTile::rememberCurrent);
    // After the view's own reset, which clears its current row.
    if (QAbstractItemModel *model = view->model())
        connect(model, &QAbstractItemModel::modelReset, this, &NotificationTile::restoreCurrent);
}

QString NotificationTile::badgeText(const AppNotification &notification)
{
    if (!notification.isMerged)
        return {};
    return QStringLiteral("×") + QString::number(notification.mergedCount);
}

std::optional<QString> NotificationTile::secondLine(const AppNotification &notification)
{
    if (notification.subtitle && !notification.subtitle->isEmpty())
        return notification.subtitle;
    if (notification.actionTarget && !notification.actionTarget->isEmpty())
        return notification.actionTarget;
    return std::nullopt;
}

QSize NotificationTile::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

// Row -1, which indexAt gives for empty space, and a missing model both lead to an invalid index.
// Its data converts to no notification, so callers get nullopt and need no range check.
std::optional<AppNotification> NotificationTile::notificationAt(int row) const
{
    const QModelIndex index = m_view->model() ? m_view->model()->index(row, 0) : QModelIndex();
    const QVariant value = index.data(notificationRole);
    if (!value.canConvert<AppNotification>())
        return std::nullopt;
    return value.value<AppNotification>();
}

std::optional<AppNotification> NotificationTile::notificationWithId(const QString &id) const
{
    const int row = rowOf(id);
    return row < 0 ? std::nullopt : notificationAt(row);
}

QString NotificationTile::idAt(const QPoint &point) const
{
    const auto n = notificationAt(m_view->indexAt(point).row());
    return n ? n->id : QString();
}

// Walks the rows from the top and returns the first match, or -1 for an empty id, a missing model
// or a notice no longer listed.
int NotificationTile::rowOf(const QString &id) const
{
    const QAbstractItemModel *model = m_view->model();
    if (id.isEmpty() || !model)
        return -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (const auto n = notificationAt(row); n && n->id == id)
            return row;
    }
    return -1;
}

// Resetting a selection model emits no currentChanged, so m_currentId survives a model reset for
// restoreCurrent to use.
void NotificationTile::rememberCurrent()
{
    const auto n = notificationAt(m_view->currentIndex().row());
    m_currentId = n ? n->id : QString();
}

void NotificationTile::restoreCurrent()
{
    const int row = rowOf(m_currentId);
    if (row < 0) {
        // The notice is gone; forgetting its id leaves Delete without a target until another row
        // becomes current.
        m_currentId.clear();
        return;
    }
    // NoUpdate moves the current row without selecting it.
    if (QItemSelectionModel *selection = m_view->selectionModel())
        selection->setCurrentIndex(m_view->model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

void NotificationTile::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AppNotification n = index.data(notificationRole).value<AppNotification>();
    const AppPalette &p = AppPalette::of(option.widget);
    const bool unread = !n.isRead();
    // The painter is shared between rows, so the shift and pens set below must be undone by the
    // restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    // The test for an empty m_swipeId keeps a row without a readable notification, whose id is
    // empty too, from counting as swiped.
    const qreal offset = !m_swipeId.isEmpty() && n.id == m_swipeId ? m_offset : 0;

    if (offset < 0) {
        // What the swipe uncovers: the removal strip.
        painter->setPen(Qt::NoPen);
        painter->setBrush(p.danger);
        painter->drawRoundedRect(row, 8, 8);
        // An 18 by 18 icon 16 short of the right edge: with row.right() at 300 it spans 266 to
        // 284.
        const QRectF icon(row.right() - 16 - 18, row.center().y() - 9, 18, 18);
        paintGlyph(*painter, Glyph::trash, icon, p.onAccent);
    }
    // From here on the drawing moves with the swipe; the strip above was painted before the shift
    // and stays put.
    painter->translate(offset, 0);
    painter->setPen(Qt::NoPen);
    QColor base = unread ? withAlpha(p.accent, 0.08) : withAlpha(p.textTertiary, 0.06);
    if (option.state & QStyle::State_MouseOver)
        base = unread ? withAlpha(p.accent, 0.14) : p.surfaceHover;
    // Opaque under the tint so the strip behind does not show through.
    painter->setBrush(p.surface);
    painter->drawRoundedRect(row, 8, 8);
    painter->setBrush(base);
    painter->drawRoundedRect(row, 8, 8);
    if (unread) {
        painter->setBrush(p.accent);
        painter->drawRoundedRect(QRectF(row.left(), row.top() + 6, 3, row.height() - 12), 1.5, 1.5);
        painter->drawEllipse(QPointF(row.left() + 14, row.top() + 17), 3.5, 3.5);
    }

    const qreal left = row.left() + 24;
    const qreal right = row.right() - 12;
    qreal titleRight = right;
    const QString badge = badgeText(n);
    if (!badge.isEmpty()) {
        const TextStyle pill = textStyle(10, 600, p.accent);
        // Leaves 5 on each side of the text. The title then ends 6 before the pill and is elided
        // to that width, so the two do not overlap.
        const qreal width = QFontMetrics(pill.font).horizontalAdvance(badge) + 10;
        const QRectF pillRect(right - width, row.top() + 9, width, 16);
        painter->setBrush(withAlpha(p.accent, 0.14));
        painter->drawRoundedRect(pillRect, 8, 8);
        painter->setFont(pill.font);
        painter->setPen(pill.color);
        painter->drawText(pillRect, Qt::AlignCenter, badge);
        titleRight = pillRect.left() - 6;
    }
    const TextStyle title = textStyle(13, unread ? 600 : 500, unread ? p.textPrimary : p.textSecondary);
    painter->setFont(title.font);
    painter->setPen(title.color);
    painter->drawText(QRectF(left, row.top() + 7, titleRight - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(title.font).elidedText(n.title, Qt::ElideRight, int(titleRight - left)));
    // The time takes the second line's place when there is none: it starts 27 below the card's
    // top, or 45 with a second line.
    qreal y = row.top() + 27;
    if (const auto second = secondLine(n)) {
        const TextStyle sub = textStyle(12, 400, p.textSecondary);
        painter->setFont(sub.font);
        painter->setPen(sub.color);
        painter->drawText(QRectF(left, y, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(sub.font).elidedText(*second, Qt::ElideRight, int(right - left)));
        y += 18;
    }
    const TextStyle time = textStyle(11, 400, p.textTertiary);
    painter->setFont(time.font);
    painter->setPen(time.color);
    painter->drawText(QRectF(left, y, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      formatNotificationTime(n.createdAt));
    painter->restore();
}

void NotificationTile::setSwipe(const QString &id, qreal offset)
{
    m_swipeId = id;
    // Rows move to the left alone; a drag to the right is held at 0, and finishSwipe then reads it
    // as no removal.
    m_offset = std::min<qreal>(0, offset);
    // Repaints the whole viewport, which covers both the row swiped before and the new one.
    m_view->viewport()->update();
}

bool NotificationTile::finishSwipe()
{
    // Id and decision are taken before setSwipe clears them. More than half the width removes: in
    // a viewport 400 wide, 201 does and 200 springs back.
    const QString id = m_swipeId;
    const bool remove = !id.isEmpty() && -m_offset > m_view->viewport()->width() / 2.0;
    setSwipe({}, 0);
    if (!remove)
        return false;
    // Looked up again, as the notice may have left the list during the swipe; then no callback
    // runs, though the result is still true.
    if (const auto n = notificationWithId(id); n && m_onDismiss)
        m_onDismiss(*n);
    return true;
}

// Returning true keeps the event from the view; returning false lets it act as usual.
bool NotificationTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Delete)
            return false;
        // Goes by the remembered id. With no such notice listed, the key passes on to the view.
        const auto n = notificationWithId(m_currentId);
        if (!n)
            return false;
        if (m_onDismiss)
            m_onDismiss(*n);
        return true;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Empty when the press lands outside the rows, which makes the move and release branches
        // below leave the event to the view.
        m_pressId = idAt(mouse->position().toPoint());
        m_pressPos = mouse->position();
        m_dragging = false;
        return false; // the view still makes the row current (Delete acts on it)
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_pressId.isEmpty() || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const qreal dx = mouse->position().x() - m_pressPos.x();
        // A sideways move of 5 is still a click, 6 starts the swipe. Once started, it follows the
        // pointer back below the threshold too.
        if (!m_dragging && std::abs(dx) < kDragThreshold)
            return false;
        m_dragging = true;
        setSwipe(m_pressId, dx);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The press state is cleared before a callback runs, so nothing that callback sets off
        // finds an old press or drag.
        const QString id = std::exchange(m_pressId, QString());
        if (std::exchange(m_dragging, false)) {
            finishSwipe();
            return true;
        }
        // Released where it was pressed (the rows may have moved under a still
        // pointer) or over the pressed notice: that notice opens.
        const QPointF moved = mouse->position() - m_pressPos;
        const bool still = std::abs(moved.x()) < kDragThreshold && std::abs(moved.y()) < kDragThreshold;
        if (!id.isEmpty() && (still || id == idAt(mouse->position().toPoint()))) {
            if (const auto n = notificationWithId(id); n && m_onTap)
                m_onTap(*n);
            return true;
        }
        return false;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint pixels = wheel->pixelDelta();
        // Uses the pixel distance when the device reports one, else half the angle: an angle of
        // 120 moves the row by 60.
        const qreal dx = !pixels.isNull() ? pixels.x() : wheel->angleDelta().x() / 2.0;
        if (dx == 0 || std::abs(dx) < std::abs(wheel->angleDelta().y()))
            return false; // a vertical scroll is the list's
        const QString id = idAt(wheel->position().toPoint());
        if (id.isEmpty())
            return false;
        // Adds to the swipe of the same row; over another row it starts from 0, and setSwipe drops
        // the old one.
        const qreal offset = (id == m_swipeId ? m_offset : 0) + dx;
        setSwipe(id, offset);
        // Passing half the width removes at once, without waiting for the scroll to end. An
        // earlier end springs the row back.
        if (-m_offset > m_view->viewport()->width() / 2.0 || wheel->phase() == Qt::ScrollEnd)
            finishSwipe();
        return true;
    }
    case QEvent::Leave:
        // Closes a wheel swipe left half open when no end of scrolling was reported. A mouse drag
        // is kept, since its release settles it.
        if (!m_dragging && !m_swipeId.isEmpty())
            setSwipe({}, 0);
        return false;
    default:
        return false;
    }
}

} // namespace corvana

#include "moc_notification_tile.cpp"
