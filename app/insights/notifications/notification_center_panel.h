#pragma once

#include "app/insights/notifications/app_notification.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>

class QListView;
class QStackedLayout;

namespace corvana {

class CorvanaButton;
class NotificationTile;
class StyledLabel;

// The notification service's list as rows, refreshed on every change.
class NotificationListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        idRole = Qt::UserRole + 1,
        subtitleRole,
        timeRole,    // formatNotificationTime of the creation time
        unreadRole,  // bool
        mergedCountRole, // > 1 only for a merged notification
    };

    explicit NotificationListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] const AppNotification &notificationAt(int row) const { return m_items.at(row); }

    void reload();

private:
    QList<AppNotification> m_items;
};

// The floating panel of the bell (360 × 480): "通知" with the unread count,
// "全部已读", the list (or "暂无通知") and, under a non-empty list, "清除已读"
// and "清除全部" behind a confirmation. A tap on a row marks it read, runs the
// tap action and closes the panel; a swipe removes the row.
class NotificationCenterPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int panelWidth = 360;
    static constexpr int panelHeight = 480;

    NotificationCenterPanel(std::function<void()> onClose, std::function<void(const AppNotification &)> onTap,
                            QWidget *parent = nullptr);

    [[nodiscard]] NotificationListModel *model() const { return m_model; }
    [[nodiscard]] QListView *listView() const { return m_list; }
    [[nodiscard]] NotificationTile *tile() const { return m_tile; }
    [[nodiscard]] StyledLabel *countPill() const { return m_pill; }
    [[nodiscard]] CorvanaButton *markAllReadButton() const { return m_markAll; }
    [[nodiscard]] QWidget *footer() const { return m_footer; }
    [[nodiscard]] CorvanaButton *clearReadButton() const { return m_clearRead; }
    [[nodiscard]] CorvanaButton *clearAllButton() const { return m_clearAll; }
    [[nodiscard]] QWidget *closeButton() const { return m_close; }
    // Runs the tap of the row (the list's click path).
    void tapRow(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();
    void tap(const AppNotification &notification);
    void confirmThen(QString title, QString message, std::function<void()> action);

    std::function<void()> m_onClose;
    std::function<void(const AppNotification &)> m_onTap;
    NotificationListModel *m_model;
    QListView *m_list;
    NotificationTile *m_tile;
    QStackedLayout *m_stack;
    StyledLabel *m_pill;
    CorvanaButton *m_markAll;
    QWidget *m_close;
    QWidget *m_footer;
    CorvanaButton *m_clearRead;
    CorvanaButton *m_clearAll;
};

} // namespace corvana
