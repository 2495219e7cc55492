#pragma once

#include "app/insights/app_notification.h"

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QAbstractItemView;

namespace corvana {

// One row of the notification centre, drawn for each index of a list whose
// model answers the notice under `notificationRole`. Unread: accent dot, tint
// and a 3-point bar; read: a plain muted row. A drag or a touchpad scroll from
// the trailing edge past half the row's width, or Delete on the current row,
// removes it; a click without a drag opens it.
class NotificationTile : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int notificationRole = Qt::UserRole + 64;
    static constexpr int rowHeight = 76;

    NotificationTile(QAbstractItemView *view, std::function<void(const AppNotification &)> onTap,
                     std::function<void(const AppNotification &)> onDismiss);

    // "×3" for a merged notice (D15: the number folded into it), else empty.
    [[nodiscard]] static QString badgeText(const AppNotification &notification);
    // The subtitle, else the action target; nullopt when neither is there.
    [[nodiscard]] static std::optional<QString> secondLine(const AppNotification &notification);

    // The row being swiped and how far (negative: towards the leading edge).
    [[nodiscard]] int swipeRow() const { return m_swipeRow; }
    [[nodiscard]] qreal swipeOffset() const { return m_offset; }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setSwipe(int row, qreal offset);
    // Past half the row's width: removed; else it springs back.
    bool finishSwipe();
    [[nodiscard]] std::optional<AppNotification> notificationAt(int row) const;

    QAbstractItemView *m_view;
    std::function<void(const AppNotification &)> m_onTap;
    std::function<void(const AppNotification &)> m_onDismiss;
    int m_pressRow = -1;
    qreal m_pressX = 0;
    bool m_dragging = false;
    int m_swipeRow = -1;
    qreal m_offset = 0;
};

} // namespace corvana
