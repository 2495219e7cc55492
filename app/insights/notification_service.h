#pragma once

#include "app/insights/app_notification.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace corvana {

// The in-app notification list, newest first, with the dismissed ids and the
// ids taken from the server; all kept in the preferences. A stored part that
// cannot be read is logged and starts empty; a failed save keeps memory as is.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    static constexpr int dismissedKept = 300;

    [[nodiscard]] static NotificationService &instance();

    // Loads the three stored parts; never raises.
    QCoro::Task<> init();

    [[nodiscard]] QList<AppNotification> items() const { return m_items; }
    [[nodiscard]] QList<AppNotification> unreadNotifications() const;
    [[nodiscard]] QStringList dismissedIds() const { return m_dismissed; }
    [[nodiscard]] QSet<QString> serverIds() const { return m_serverIds; }
    [[nodiscard]] bool isFromServer(const QString &id) const { return m_serverIds.contains(id); }

    // For subsystems that finish a background job. A dismissed id stays away;
    // an id already listed is replaced in place.
    void add(const AppNotification &notification);
    // The same for a notification taken from the server: its id is remembered.
    void addFromServer(const AppNotification &notification);
    // Sets the read time of an unread notification; nothing for an unknown id.
    void markRead(const QString &id);
    void clearAll();
    void dismiss(const QString &id);

    // Tests: forget everything held in memory (the preferences stay).
    void resetForTests();

Q_SIGNALS:
    void changed();

private:
    NotificationService() = default;
    bool insert(const AppNotification &notification);
    void saveItems();
    void saveDismissed();
    void saveServerIds();

    QList<AppNotification> m_items;
    QStringList m_dismissed;
    QSet<QString> m_serverIds;
};

} // namespace corvana
