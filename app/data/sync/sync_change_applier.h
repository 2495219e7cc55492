#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QHash>
#include <QSet>

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// (entity type, op, id, error) of each change a reader refused.
struct UnmappableChange
{
    QString entityType;
    QString op;
    QString id;
    QString error;
};
using UnmappableLog = std::vector<UnmappableChange>;
// The "updated_at" values inside the outbox payloads of one type, by entity id.
using LocalEditTimes = QHash<QString, std::vector<DateTime>>;

// Writes pulled changes into one tenant's tables, never through the outbox.
// Skips what it cannot or must not apply (no id, unknown type, a newer local
// edit, an unmappable record); database failures reach the caller.
class SyncChangeApplier
{
public:
    explicit SyncChangeApplier(std::shared_ptr<LocalDatabase> db);

    // True when written or deleted (also a delete of nothing).
    QCoro::Task<bool> apply(QString entityType, QString op, Json data);
    // The changes of one page, in order, in one transaction with the recount of
    // the clients they touched and `alsoInTransaction` (the page's cursor): a
    // failure leaves the whole page unapplied and its cursor unwritten.
    // Answers the number applied.
    QCoro::Task<qint64> applyPage(QString entityType, std::vector<Json> changes,
                                  std::function<void(LocalDbSession &)> alsoInTransaction = {});
    QCoro::Task<bool> localIsNewer(QString entityType, QString id, Json data);
    // Removes a record the cloud never had, as a pulled delete does. A client
    // takes along the queued changes and conflicts of every row that went with
    // it; its sales actions stay, off the client, and queue their change anew
    // in place of the ones that named it.
    QCoro::Task<> removeLocalOnly(QString entityType, QString id);

    // The statements behind both, for a caller that already holds a session.
    // Refused records are collected and logged on the UI thread afterwards.
    // `localTimes`, when given, holds the payload times of the type's outbox
    // rows read once for a whole page (entity id to times).
    static bool applyIn(LocalDbSession &s, const QString &entityType, const QString &op, const Json &data,
                        UnmappableLog &unmappable, const LocalEditTimes *localTimes = nullptr);
    [[nodiscard]] static LocalEditTimes localEditTimes(LocalDbSession &s, const QString &entityType);
    static bool localIsNewerIn(LocalDbSession &s, const QString &entityType, const QString &id, const Json &data);

    static void logUnmappable(const QString &entityType, const QString &op, const QString &id, const QString &error);

private:
    std::shared_ptr<LocalDatabase> m_db;
};

// The merge of a pulled partial pending-item change into the local item.
bool applyPendingPartialUpdate(LocalDbSession &s, const QString &id, const QString &op, const Json &data,
                               UnmappableLog &unmappable);

} // namespace corvana
