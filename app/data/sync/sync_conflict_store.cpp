/*
 * Keeps the changes a push could not get accepted, one row per entity type and id, beside the
 * outbox rows they came from. Each public coroutine that touches the tables builds a job first and
 * hands it to m_db, which runs it on a session as one transaction, so a conflict and its outbox
 * rows change together or not at all. recordIn and clearIn hold the actual statements for a caller
 * that already has a session. The row latestOutboxRow answers can go to resolve, which uses its
 * times to tell what that row covers from what was queued later.
 */
#include "app/data/sync/sync_conflict_store.h"

#include "app/data/local_db/local_database.h"

namespace corvana {

namespace {

// 30 days make 2,592,000 seconds, counted from the last sighting, so a conflict that recordIn
// keeps refreshing does not age.
constexpr qint64 kPurgeAfterSeconds = 30LL * 24 * 3600;
// The most ids bound into one statement; clearIn splits a larger set.
constexpr int kIdsPerStatement = 500;

// Type and id together name a conflict, since an id need not be unique across types. recordIn
// looks up and updates through this same filter, which keeps it at one row per entity.
LocalFilter conflictKey(const QString &type, const QString &id)
{
    LocalFilter filter;
    filter.where(LocalSyncConflictTable::entityType, CompareOp::equal, type)
        .where(LocalSyncConflictTable::entityId, CompareOp::equal, id);
    return filter;
}

// Can match several rows, as one entity may have more than one change queued. A caller that wants
// a single one must order or narrow the result.
LocalFilter outboxOfEntity(const QString &type, const QString &id)
{
    LocalFilter filter;
    filter.where(LocalSyncOutboxTable::entityType, CompareOp::equal, type)
        .where(LocalSyncOutboxTable::entityId, CompareOp::equal, id);
    return filter;
}

// The job owns its data through the captures and does not modify them, so it depends on nothing in
// the caller's scope when the transaction runs it.
std::function<void(LocalDbSession &)> makeRecordJob(QString type, std::vector<Json> conflicts,
                                                   QHash<QString, LocalSyncOutboxData> pushed)
{
    return [type = std::move(type), conflicts = std::move(conflicts), pushed = std::move(pushed)](LocalDbSession &s) {
        SyncConflictStore::recordIn(s, type, conflicts, pushed);
    };
}

std::function<qint64(LocalDbSession &)> makeClearJob(QString type, QSet<QString> ids)
{
    return [type = std::move(type), ids = std::move(ids)](LocalDbSession &s) {
        return SyncConflictStore::clearIn(s, type, ids);
    };
}

// The comparison is strict: a row last seen exactly 30 days ago stays, one a moment older goes.
qint64 purgeIn(LocalDbSession &s)
{
    LocalFilter old;
    old.where(LocalSyncConflictTable::lastSeenAt, CompareOp::less, DateTime::now().addSeconds(-kPurgeAfterSeconds));
    return s.remove(LocalSyncConflictTable::def, old);
}

// Listing also writes. The purge runs first in the same transaction, so an expired row is never
// part of the answer.
std::function<std::vector<LocalSyncConflictData>(LocalDbSession &)> makeListJob()
{
    return [](LocalDbSession &s) {
        purgeIn(s);
        LocalQuery query = LocalQuery::of<LocalSyncConflictTable>();
        query.orderBy(LocalSyncConflictTable::lastSeenAt, true);
        return s.selectRows<LocalSyncConflictTable>(query);
    };
}

// The count covers the outbox rows alone; the removed conflict is not in it.
std::function<qint64(LocalDbSession &)> makeDiscardJob(QString type, QString id)
{
    return [type = std::move(type), id = std::move(id)](LocalDbSession &s) {
        s.remove(LocalSyncConflictTable::def, conflictKey(type, id));
        return s.remove(LocalSyncOutboxTable::def, outboxOfEntity(type, id));
    };
}

// Two edits can carry the same updatedAt, so createdAt and then the rowid break the tie, newest
// first. The answer is empty when nothing is queued for the entity.
std::function<std::optional<LocalSyncOutboxData>(LocalDbSession &)> makeLatestJob(QString type, QString id)
{
    return [type = std::move(type), id = std::move(id)](LocalDbSession &s) -> std::optional<LocalSyncOutboxData> {
        LocalQuery query = LocalQuery::of<LocalSyncOutboxTable>();
        query.setFilter(outboxOfEntity(type, id));
        query.orderBy(LocalSyncOutboxTable::updatedAt, true).orderBy(LocalSyncOutboxTable::createdAt, true);
        query.orderByRowid(true).limit(1);
        auto rows = s.selectRows<LocalSyncOutboxTable>(query);
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    };
}

// Without a pushed row every queued change of the entity goes. With one, rows newer than it stay,
// so an edit made while the push was running is still sent later.
std::function<void(LocalDbSession &)> makeResolveJob(QString type, QString id, std::optional<LocalSyncOutboxData> pushed)
{
    return [type = std::move(type), id = std::move(id), pushed = std::move(pushed)](LocalDbSession &s) {
        s.remove(LocalSyncConflictTable::def, conflictKey(type, id));
        if (!pushed) {
            s.remove(LocalSyncOutboxTable::def, outboxOfEntity(type, id));
            return;
        }
        const auto updated = pushed->get(LocalSyncOutboxTable::updatedAt);
        const auto created = pushed->get(LocalSyncOutboxTable::createdAt);
        LocalQuery query = LocalQuery::of<LocalSyncOutboxTable>();
        query.setFilter(outboxOfEntity(type, id));
        for (const auto &row : s.selectRows<LocalSyncOutboxTable>(query)) {
            const auto u = row.get(LocalSyncOutboxTable::updatedAt);
            // With a pushed row updated at 10:00 and created at 09:00, a row updated at 09:50
            // goes, as does one updated at 10:00 but created at 08:55; one updated at 10:05 stays.
            // The id test below is needed because the pushed row is not older than itself.
            const bool older = u < updated || (u == updated && row.get(LocalSyncOutboxTable::createdAt) < created);
            if (row.get(LocalSyncOutboxTable::id) == pushed->get(LocalSyncOutboxTable::id) || older) {
                LocalFilter byId;
                byId.where(LocalSyncOutboxTable::id, CompareOp::equal, row.get(LocalSyncOutboxTable::id));
                s.remove(LocalSyncOutboxTable::def, byId);
            }
        }
    };
}

} // namespace

SyncConflictStore::SyncConflictStore(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

// This text is the mark of a refusal inside the stored reason; no other column holds it. After a
// change of wording, isRefusal would no longer recognise rows already saved.
const QString &SyncConflictStore::refusedReasonPrefix()
{
    static const QString prefix = QStringLiteral("云端拒绝了这条变更");
    return prefix;
}

bool SyncConflictStore::isRefusal(const QString &reason)
{
    return reason.startsWith(refusedReasonPrefix());
}

// Null and unknown codes end in the last text, the one about a newer cloud version. None of these
// texts starts with the refusal prefix, so isRefusal stays false for them.
QString SyncConflictStore::reasonText(const Json &reason)
{
    const QString code = reason.is_null() ? QString() : json::textOf(reason);
    if (code == QStringLiteral("parent_deleted"))
        return QStringLiteral("所属客户已被删除，该变更无法推送（可「采纳云端」放弃本设备版本）");
    if (code == QStringLiteral("project_not_synced"))
        return QStringLiteral(
            "关联的商机还没同步到云端，之后每轮同步会自动重试；若一直不消失可「采纳云端」放弃本设备版本");
    if (code == QStringLiteral("push_unconfirmed"))
        return QStringLiteral("云端多次未确认收到这条变更（推送回执未计入），可「以我的为准」再推送一次，或「采纳云端」放弃本设备版本");
    return QStringLiteral("云端存在更新的版本（多设备并发编辑）");
}

// Inserts a conflict on first sight and refreshes it afterwards. firstSeenAt is set by the insert
// alone, while the payload, reason and lastSeenAt follow the latest push.
void SyncConflictStore::recordIn(LocalDbSession &s, const QString &type, const std::vector<Json> &conflicts,
                                 const QHash<QString, LocalSyncOutboxData> &pushed)
{
    if (conflicts.empty())
        return;
    const DateTime now = DateTime::now();
    for (const auto &entry : conflicts) {
        // An entry without a usable id, or whose id was not in this push, is skipped: there would
        // be no payload to store for it.
        if (!entry.is_object() || !entry.contains("entity_id") || entry["entity_id"].is_null())
            continue;
        const QString id = json::textOf(entry["entity_id"]);
        const auto row = pushed.constFind(id);
        if (id.isEmpty() || row == pushed.constEnd())
            continue;
        QString reason = reasonText(entry.contains("reason") ? entry["reason"] : Json());
        // Replaces the general text from reasonText. Both values go in through one arg call, so a
        // "%1" inside the server's detail stays as it is instead of being filled in.
        if (entry.value("reason", Json()) == Json("push_refused"))
            reason = refusedReasonPrefix()
                     + QStringLiteral("（HTTP %1：%2），不再自动推送；可「以我的为准」再推送一次，或「采纳云端」放弃本设备版本")
                           .arg(json::textOf(entry.value("status", Json())), json::textOf(entry.value("detail", Json())));
        const QString data = row->get(LocalSyncOutboxTable::dataJson);
        LocalQuery query = LocalQuery::of<LocalSyncConflictTable>();
        query.setFilter(conflictKey(type, id));
        const auto existing = s.selectRows<LocalSyncConflictTable>(query);
        LocalSyncConflictCompanion write;
        write.set(LocalSyncConflictTable::dataJson, data)
            .set(LocalSyncConflictTable::reason, reason)
            .set(LocalSyncConflictTable::lastSeenAt, now);
        if (existing.empty()) {
            write.set(LocalSyncConflictTable::entityType, type)
                .set(LocalSyncConflictTable::entityId, id)
                .set(LocalSyncConflictTable::firstSeenAt, now);
            s.insert(write);
        } else {
            write.set(LocalSyncConflictTable::attempts, existing.front().get(LocalSyncConflictTable::attempts) + 1);
            s.update(write, conflictKey(type, id));
        }
    }
}

// Deletes in batches: 1,200 ids take three statements with 500, 500 and 200 ids. An empty set runs
// none and answers 0.
qint64 SyncConflictStore::clearIn(LocalDbSession &s, const QString &type, const QSet<QString> &ids)
{
    qint64 removed = 0;
    std::vector<LocalValue> chunk;
    auto flush = [&] {
        if (chunk.empty())
            return;
        LocalFilter filter;
        filter.where(LocalSyncConflictTable::entityType, CompareOp::equal, type);
        filter.whereIn(LocalSyncConflictTable::entityId.index, chunk);
        removed += s.remove(LocalSyncConflictTable::def, filter);
        chunk.clear();
    };
    for (const auto &id : ids) {
        chunk.emplace_back(id);
        if (int(chunk.size()) == kIdsPerStatement)
            flush();
    }
    // Sends the last partial batch. After exactly 500 ids the chunk is already empty and flush
    // returns without a statement.
    flush();
    return removed;
}

// The parameters are taken by value because the coroutine suspends at the transaction; references
// could outlive what the caller passed.
QCoro::Task<> SyncConflictStore::recordConflicts(QString entityType, std::vector<Json> conflicts,
                                                 QHash<QString, LocalSyncOutboxData> pushedByEntityId)
{
    auto job = makeRecordJob(std::move(entityType), std::move(conflicts), std::move(pushedByEntityId));
    co_await m_db->transaction(job);
}

QCoro::Task<qint64> SyncConflictStore::clearConflicts(QString entityType, QSet<QString> entityIds)
{
    auto job = makeClearJob(std::move(entityType), std::move(entityIds));
    co_return co_await m_db->transactionValue<qint64>(job);
}

QCoro::Task<qint64> SyncConflictStore::purgeOld()
{
    std::function<qint64(LocalDbSession &)> job = purgeIn;
    co_return co_await m_db->transactionValue<qint64>(job);
}

QCoro::Task<std::vector<LocalSyncConflictData>> SyncConflictStore::list()
{
    auto job = makeListJob();
    co_return co_await m_db->transactionValue<std::vector<LocalSyncConflictData>>(job);
}

QCoro::Task<qint64> SyncConflictStore::discardLocal(LocalSyncConflictData conflict)
{
    auto job = makeDiscardJob(conflict.get(LocalSyncConflictTable::entityType),
                              conflict.get(LocalSyncConflictTable::entityId));
    co_return co_await m_db->transactionValue<qint64>(job);
}

QCoro::Task<std::optional<LocalSyncOutboxData>> SyncConflictStore::latestOutboxRow(QString entityType, QString entityId)
{
    auto job = makeLatestJob(std::move(entityType), std::move(entityId));
    co_return co_await m_db->transactionValue<std::optional<LocalSyncOutboxData>>(job);
}

// Of the conflict, just the type and id are used, so a copy read some time ago still finds its
// row.
QCoro::Task<> SyncConflictStore::resolve(LocalSyncConflictData conflict, std::optional<LocalSyncOutboxData> pushed)
{
    auto job = makeResolveJob(conflict.get(LocalSyncConflictTable::entityType),
                              conflict.get(LocalSyncConflictTable::entityId), std::move(pushed));
    co_await m_db->transaction(job);
}

} // namespace corvana
