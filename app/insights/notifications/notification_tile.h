#pragma once

#include "app/insights/notifications/app_notification.h"

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QAbstractItemView;

namespace corvana {

// One row of the notification centre, drawn for each index of a list whose
// model answers the notice under `notificationRole`. Unread: accent dot, tint
// and a 3-point bar; read: a plain muted row. A drag or a touchpad scroll from
// the trailing edge past half the row's width, or Delete on the current row,
// removes it; a click without a drag opens it. Each gesture holds the notice's
// id, not its row: a notice arriving meanwhile shifts the rows under it.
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

    // The row of the notice being swiped (-1: none) and how far (negative:
    // towards the leading edge).
    [[nodiscard]] int swipeRow() const { return rowOf(m_swipeId); }
    [[nodiscard]] qreal swipeOffset() const { return m_offset; }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setSwipe(const QString &id, qreal offset);
    // Past half the row's width: removed; else it springs back.
    bool finishSwipe();
    [[nodiscard]] std::optional<AppNotification> notificationAt(int row) const;
    [[nodiscard]] std::optional<AppNotification> notificationWithId(const QString &id) const;
    // The id under a viewport point; empty off the rows.
    [[nodiscard]] QString idAt(const QPoint &point) const;
    [[nodiscard]] int rowOf(const QString &id) const;
    void rememberCurrent();
    void restoreCurrent();

    QAbstractItemView *m_view;
    std::function<void(const AppNotification &)> m_onTap;
    std::function<void(const AppNotification &)> m_onDismiss;
    QString m_pressId;
    QPointF m_pressPos;
    bool m_dragging = false;
    QString m_swipeId;
    qreal m_offset = 0;
    // The notice of the view's current row, for Delete; the model's reload
    // would leave the current row on another notice.
    QString m_currentId;
};

} // namespace corvana
