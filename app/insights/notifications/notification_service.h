#pragma once

#include "app/crm/deals/summary/sales_summary_job.h"
#include "app/insights/notifications/app_notification.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace corvana {

// The in-app notification list, newest first and at most 100, with the ids the
// user removed and the ids of server notices already taken in (each at most 300,
// oldest first); all kept in the preferences. A stored part that cannot be read
// is logged and starts empty; a failed save keeps memory as is. `changed` is the
// listener list: it fires after every stored change.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    static constexpr int listKept = 100;
    static constexpr int dismissedKept = 300;
    static constexpr int backendIdsKept = 300;

    [[nodiscard]] static NotificationService &instance();

    // Loads the three stored parts; never raises.
    QCoro::Task<> init();

    [[nodiscard]] QList<AppNotification> items() const { return m_items; }
    [[nodiscard]] QList<AppNotification> unreadNotifications() const;
    [[nodiscard]] QStringList dismissedIds() const { return m_dismissed; }
    [[nodiscard]] QStringList backendIds() const { return m_backendIds; }
    // A server id the backend can be told about; false for the local stand-in
    // id of a server notice that came without one.
    [[nodiscard]] bool isBackendId(const QString &id) const;

    // For subsystems that finish a background job: merged into a like unread
    // notice of the last 5 minutes (never for p0), else put in front. A
    // dismissed id stays away; an id already listed is replaced in place.
    void add(const AppNotification &notification);
    // Sets the read time of an unread notification; nothing for an unknown id.
    void markRead(const QString &id);
    // Unread ones get one read time; read ones keep theirs.
    void markAllRead();
    // Removes the notification and remembers its id; nothing for an unknown id.
    void dismiss(const QString &id);
    // Removes the read ones and remembers their ids.
    void clearRead();
    // Empties the list; the dismissed and server ids stay.
    void clearAll();

    // The poller's entry: maps the server items, puts the new notices in front
    // (the last mapped first), remembers their ids, saves and notifies.
    void mergeServerNotifications(const std::vector<Json> &items);
    // The notices the items make against the current list, nothing changed yet.
    [[nodiscard]] QList<AppNotification> mapServerNotifications(const std::vector<Json> &items) const;
    // Remembers ids of server notices taken in, keeping the newest 300.
    void recordBackendIds(const QStringList &ids);

    // Tests: forget everything held in memory (the preferences stay).
    void resetForTests();

Q_SIGNALS:
    void changed();

private:
    NotificationService() = default;
    void rememberDismissed(const QList<AppNotification> &removed);
    void saveItems();
    void commit();

    QList<AppNotification> m_items;
    QStringList m_dismissed;
    QStringList m_backendIds;
};

// The id a server notice without one is known by: "srv-" and 32 hex digits of
// SHA-256 over its type, related id, creation time, title and content, so the
// same notice polled again is recognised.
[[nodiscard]] QString stableServerNoticeId(const Json &item);

// Builds the deal-summary notice ("成交总结已生成" or "流失分析已生成") and adds it.
void salesSummaryNotice(const SalesSummaryJob &job);

} // namespace corvana
