#pragma once

#include "app/insights/app_notification.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>

class QListView;
class QStackedLayout;

namespace corvana {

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

// The floating panel of the bell: a header with a close icon and the list;
// a tap on a row runs the tap action with that notification.
class NotificationCenterPanel : public QWidget
{
    Q_OBJECT
public:
    NotificationCenterPanel(std::function<void()> onClose, std::function<void(const AppNotification &)> onTap,
                            QWidget *parent = nullptr);

    [[nodiscard]] NotificationListModel *model() const { return m_model; }
    [[nodiscard]] QListView *listView() const { return m_list; }
    [[nodiscard]] QRect closeButtonRect() const;
    // Runs the tap action of the row (the list's click path).
    void tapRow(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateEmpty();

    std::function<void()> m_onClose;
    std::function<void(const AppNotification &)> m_onTap;
    NotificationListModel *m_model;
    QListView *m_list;
    QStackedLayout *m_stack;
};

} // namespace corvana
