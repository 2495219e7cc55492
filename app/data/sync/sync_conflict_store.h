#pragma once

#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// The conflicts a rejected push leaves, one row per entity, and the outbox
// rows they stand for. Every failure is the database's and reaches the caller.
class SyncConflictStore
{
public:
    explicit SyncConflictStore(std::shared_ptr<LocalDatabase> db);

    [[nodiscard]] static QString reasonText(const Json &reason);
    // A change the server refused outright ("push_refused", with its status
    // and detail): it stays out of pushes while its conflict is open.
    [[nodiscard]] static const QString &refusedReasonPrefix();
    [[nodiscard]] static bool isRefusal(const QString &reason);

    QCoro::Task<> recordConflicts(QString entityType, std::vector<Json> conflicts,
                                  QHash<QString, LocalSyncOutboxData> pushedByEntityId);
    QCoro::Task<qint64> clearConflicts(QString entityType, QSet<QString> entityIds);
    QCoro::Task<qint64> purgeOld();
    // Purges rows unseen for 30 days, then all rows, newest last_seen_at first.
    QCoro::Task<std::vector<LocalSyncConflictData>> list();
    // Drops the conflict and every outbox row of the entity; answers the
    // number of outbox rows dropped.
    QCoro::Task<qint64> discardLocal(LocalSyncConflictData conflict);
    QCoro::Task<std::optional<LocalSyncOutboxData>> latestOutboxRow(QString entityType, QString entityId);
    // Drops the conflict and the pushed row with every older row of the
    // entity (all rows without one); rows queued after it stay.
    QCoro::Task<> resolve(LocalSyncConflictData conflict, std::optional<LocalSyncOutboxData> pushed);

    // The same statements inside a caller's session (the push clean-up).
    static void recordIn(LocalDbSession &s, const QString &entityType, const std::vector<Json> &conflicts,
                         const QHash<QString, LocalSyncOutboxData> &pushedByEntityId);
    static qint64 clearIn(LocalDbSession &s, const QString &entityType, const QSet<QString> &entityIds);

private:
    std::shared_ptr<LocalDatabase> m_db;
};

} // namespace corvana
