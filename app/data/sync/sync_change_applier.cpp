/*
 * Applies changes pulled from the backend to the local tables, one page or one record at a time.
 * The coroutines at the end build a self-contained job, hand it to the database with a session and
 * log refused records after the job returns. Inside the job, applyChangesIn notes the affected
 * clients, reads the queued local edit times, sends the changes in order through applyIn and then
 * recounts those clients. applyIn drops a change that a queued local edit matches or beats, then
 * passes it to applyDelete or applyUpsert. Refused records travel back in the outcome, so one
 * unreadable record does not stop the rest of its page.
 */
#include "app/data/sync/sync_change_applier.h"

#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/client_delete_cascade.h"
#include "app/data/sync/default_project.h"
#include "app/data/sync/local_first_write.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_types.h"

#include <stdexcept>

namespace corvana {

namespace {

// What a page job hands back by value. Refusals are gathered here during the job and logged by the
// awaiting coroutine.
struct PageOutcome
{
    // Counts changes for which applyIn returned true; a change beaten by a local edit, refused by
    // its reader or lacking an id is not counted.
    qint64 applied = 0;
    UnmappableLog unmappable;
};

// The single-change counterpart of PageOutcome; applied is true when the page of one counted one
// change.
struct OneOutcome
{
    bool applied = false;
    UnmappableLog unmappable;
};

// Returns an empty string when the payload is no object or its id is absent or null; applyIn takes
// that as nothing to apply. The contains check has to come first, because indexing a const Json
// with a missing key is not allowed.
QString idOf(const Json &data)
{
    if (!data.is_object() || !data.contains("id") || data["id"].is_null())
        return {};
    return json::textOf(data["id"]);
}

// Returns the row as it stands at this moment in the session, so callers that need its old client
// must read it before removing it.
template<typename Table>
std::optional<TypedRow<Table>> firstById(LocalDbSession &s, const QString &id)
{
    LocalQuery query(Table::def);
    query.filter().where(Table::id.index, CompareOp::equal, LocalValue(id));
    query.limit(1);
    auto rows = s.selectRows<Table>(query);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

// Removes the bare row only; links and client figures are the caller's job.
template<typename Table>
void removeById(LocalDbSession &s, const QString &id)
{
    LocalFilter filter;
    filter.where(Table::id.index, CompareOp::equal, LocalValue(id));
    s.remove(Table::def, filter);
}

// Deletes one record and repairs what depended on it. The branches for contacts, deals, follow-ups
// and contracts share one order: read the row to learn its client, clear links where there are
// any, remove the row, then recount. An id that is not stored here leaves row empty, so the
// recount is skipped.
void applyDelete(LocalDbSession &s, const QString &type, const QString &id)
{
    if (type == sync_entity::client) {
        // The same cascade as a local delete, owing the backend nothing; the
        // screenshot files go once the rows naming them are gone.
        const auto done = deleteClientCascade(s, id, DateTime::now(), CascadeOrigin::pulled);
        (void)removeUnreferencedScreenshotFiles(s, done.screenshotFiles);
    } else if (type == sync_entity::contact) {
        const auto row = firstById<LocalContactsTable>(s, id);
        detachContact(s, id);
        removeById<LocalContactsTable>(s, id);
        // The recount reads the tables, so it has to follow the removal; run earlier it would
        // still include the deleted contact.
        if (row && !row->get(LocalContactsTable::clientId).value_or(QString()).isEmpty())
            refreshClientContactCount(s, *row->get(LocalContactsTable::clientId));
    } else if (type == sync_entity::project) {
        const auto row = firstById<LocalProjectsTable>(s, id);
        detachProject(s, id);
        removeById<LocalProjectsTable>(s, id);
        if (row && !row->get(LocalProjectsTable::clientId).isEmpty())
            refreshClientProjectStats(s, row->get(LocalProjectsTable::clientId));
    } else if (type == sync_entity::followup) {
        const auto row = firstById<LocalFollowupsTable>(s, id);
        removeById<LocalFollowupsTable>(s, id);
        if (row && !row->get(LocalFollowupsTable::companyId).value_or(QString()).isEmpty())
            refreshClientFollowupStats(s, *row->get(LocalFollowupsTable::companyId));
    } else if (type == sync_entity::contract) {
        const auto row = firstById<LocalContractsTable>(s, id);
        removeById<LocalContractsTable>(s, id);
        if (row && !row->get(LocalContractsTable::clientId).isEmpty())
            refreshClientContractCount(s, row->get(LocalContractsTable::clientId));
    } else if (type == sync_entity::pendingItem) {
        removeById<LocalPendingItemsTable>(s, id);
    } else if (type == sync_entity::importBatch) {
        removeById<LocalImportBatchesTable>(s, id);
    } else if (type == sync_entity::salesAction) {
        removeById<LocalSalesActionsTable>(s, id);
    }
}

// Runs one reader; the four refusals of a record become a log entry and a skip.
template<typename Reader>
auto mapOrSkip(const QString &type, const QString &op, const QString &id, UnmappableLog &log, Reader reader)
    -> std::optional<decltype(reader())>
{
    // std::invalid_argument derives from std::logic_error, so it is caught before it. An exception
    // of another kind is not turned into a skip and leaves the job.
    try {
        return reader();
    } catch (const JsonReadError &e) {
        log.push_back({type, op, id, e.message()});
    } catch (const Json::type_error &e) {
        log.push_back({type, op, id, QString::fromUtf8(e.what())});
    } catch (const std::invalid_argument &e) {
        log.push_back({type, op, id, QString::fromUtf8(e.what())});
    } catch (const std::logic_error &e) {
        log.push_back({type, op, id, QString::fromUtf8(e.what())});
    }
    // An empty result means the refusal is already in the log. A reader that returns an optional
    // itself yields a nested one here, so its callers have two levels to test.
    return std::nullopt;
}

// A child that names its deal only as "project_ref": "default" (the echo of
// what this device sent) belongs to its client's default deal here too.
void resolveDefaultRef(LocalDbSession &s, Json &copy, const char *clientKey)
{
    // A deal id that is already present wins over the reference; absent and null both count as no
    // id.
    const auto deal = copy.find("project_id");
    if ((deal != copy.end() && !deal->is_null()) || json::stringAt(copy, "project_ref") != QStringLiteral("default"))
        return;
    // clientKey differs by caller: follow-ups and contracts pass "company_id", which must already
    // be filled in, while sales actions pass "client_id".
    const auto client = json::stringAt(copy, clientKey);
    if (!client || client->isEmpty())
        return;
    // When no default deal is held for the client, project_id stays as it was and the record is
    // still mapped without a deal.
    if (const auto held = heldDefaultProjectIn(s, *client))
        copy["project_id"] = json::toStd(*held);
}

// Maps a create or update to a row and writes it. Every reader runs before the first write of its
// branch, so a refused record returns false and leaves the tables as they were. Records whose keys
// differ from what the reader expects are adjusted in a copy, since data is shared with the rest
// of the job.
bool applyUpsert(LocalDbSession &s, const QString &type, const QString &op, const QString &id, const Json &data,
                 UnmappableLog &log)
{
    if (type == sync_entity::client) {
        auto row = mapOrSkip(type, op, id, log, [&] { return clientFromServerJson(data); });
        if (!row)
            return false;
        // Adopting the server's default deal waits until the record has been read; a refused
        // client must not change which deal is the default.
        if (const auto serverDefault = json::stringAt(data, "default_project_id"))
            adoptServerDefaultProject(s, id, *serverDefault);
        server_upsert::client(s, std::move(*row));
    } else if (type == sync_entity::contact) {
        auto row = mapOrSkip(type, op, id, log, [&] { return contactFromServerJson(data); });
        if (!row)
            return false;
        server_upsert::contact(s, *row);
    } else if (type == sync_entity::project) {
        Json copy = data;
        // The key is set even when client_id is missing, so the reader sees an explicit null
        // instead of an absent key.
        copy["company_id"] = data.contains("client_id") ? data["client_id"] : Json(nullptr);
        auto row = mapOrSkip(type, op, id, log, [&] { return projectFromServerJson(copy); });
        if (!row)
            return false;
        server_upsert::project(s, std::move(*row));
    } else if (type == sync_entity::followup) {
        Json copy = data;
        copy["company_id"] = data.contains("client_id") ? data["client_id"] : Json(nullptr);
        copy["customer_id"] = data.contains("contact_id") ? data["contact_id"] : Json(nullptr);
        // Has to follow the key move above, because the client is looked up under "company_id".
        resolveDefaultRef(s, copy, "company_id");
        auto row = mapOrSkip(type, op, id, log, [&] { return followupFromServerJson(copy); });
        if (!row)
            return false;
        server_upsert::followup(s, *row);
    } else if (type == sync_entity::contract) {
        Json copy = data;
        // Unlike follow-ups, a contract may arrive with "company_id" or "customer_id" already
        // filled in, so those are replaced only by a value that is not null.
        if (data.contains("client_id") && !data["client_id"].is_null())
            copy["company_id"] = data["client_id"];
        if (data.contains("contact_id") && !data["contact_id"].is_null())
            copy["customer_id"] = data["contact_id"];
        resolveDefaultRef(s, copy, "company_id");
        auto row = mapOrSkip(type, op, id, log, [&] { return contractFromServerJson(copy); });
        if (!row)
            return false;
        server_upsert::contract(s, *row);
    } else if (type == sync_entity::pendingItem) {
        // A payload without the fields of a full record cannot build a row by itself; it is merged
        // into the stored one instead.
        if (!isFullPendingItemPayload(data))
            return applyPendingPartialUpdate(s, id, op, data, log);
        auto row = mapOrSkip(type, op, id, log, [&] { return pendingItemFromServerJson(data); });
        if (!row)
            return false;
        server_upsert::pendingItem(s, *row);
    } else if (type == sync_entity::importBatch) {
        auto row = mapOrSkip(type, op, id, log, [&] { return importBatchFromServerJson(data); });
        if (!row)
            return false;
        // The outer optional was tested above and says whether the reader refused; the inner one
        // is the reader's own answer for a map without id text, for which nothing is written.
        if (*row)
            server_upsert::importBatch(s, std::move(**row));
    } else if (type == sync_entity::salesAction) {
        Json copy = data;
        resolveDefaultRef(s, copy, "client_id");
        auto row = mapOrSkip(type, op, id, log, [&] { return salesActionFromServerJson(copy); });
        if (!row)
            return false;
        server_upsert::salesAction(s, std::move(*row));
    }
    return true;
}

// applyUpsert returns true for a type it has no branch for, so applyIn uses this test to keep
// unknown types from being counted as applied.
bool isKnownType(const QString &type)
{
    return syncPullOrder().contains(type);
}

// The clients whose counters a page of children can change: the one each child
// names now and the one it belonged to before (a moved child lowers that one).
template<typename Table, typename ClientOf>
void collectParents(LocalDbSession &s, const std::vector<Json> &changes, ClientOf clientOf, QSet<QString> &into)
{
    // First pass: takes the clients named in the payloads and gathers the record ids for the
    // lookup below. Changes without an object under "data" are passed over.
    std::vector<LocalValue> ids;
    for (const auto &change : changes) {
        const auto data = change.find("data");
        if (data == change.end() || !data->is_object())
            continue;
        if (const QString id = idOf(*data); !id.isEmpty())
            ids.emplace_back(id);
        // Contacts name their client either way, contracts by "company_id".
        for (const char *key : {"client_id", "company_id"})
            if (const auto client = data->find(key); client != data->end() && !client->is_null())
                into.insert(json::textOf(*client));
    }
    if (ids.empty())
        return;
    // Second pass: the stored rows give the clients the records belong to before the page is
    // written. If a contact stored under client A arrives naming client B, the payload adds B and
    // this query adds A, so both get recounted. A delete carrying just an id finds its client here
    // too.
    LocalQuery before(Table::def);
    before.filter().whereIn(Table::id.index, std::move(ids));
    for (const auto &row : s.selectRows<Table>(before)) {
        const QString client = clientOf(row);
        if (!client.isEmpty())
            into.insert(client);
    }
}

// Clients whose contacts or contracts the changes may move (deals recount
// their clients themselves, with the default stage).
struct TouchedClients
{
    QSet<QString> byContacts;
    QSet<QString> byContracts;
};

// Types other than contact and contract add nothing here.
void collectTouchedClients(LocalDbSession &s, const QString &type, const std::vector<Json> &changes, TouchedClients &into)
{
    if (type == sync_entity::contact) {
        collectParents<LocalContactsTable>(
            s, changes, [](const LocalContact &row) { return row.get(LocalContactsTable::clientId).value_or(QString()); },
            into.byContacts);
    } else if (type == sync_entity::contract) {
        collectParents<LocalContractsTable>(
            s, changes, [](const LocalContract &row) { return row.get(LocalContractsTable::clientId); }, into.byContracts);
    }
}

// Applies the changes in order, then recounts the clients they touched in the
// same session: a client's figures are right once its page is written.
qint64 applyChangesIn(LocalDbSession &s, const QString &type, const std::vector<Json> &changes, UnmappableLog &unmappable)
{
    // Must run before the first write: afterwards a moved record's row names the new client and
    // the old one could no longer be found.
    TouchedClients touched;
    collectTouchedClients(s, type, changes, touched);
    // One read of the type's pending local edits serves the whole page.
    const LocalEditTimes local = SyncChangeApplier::localEditTimes(s, type);
    static const Json kEmpty = Json::object();
    qint64 applied = 0;
    for (const auto &change : changes) {
        const auto op = change.find("op");
        const auto data = change.find("data");
        // A missing or null op becomes an empty text, which is not "delete", so the change is
        // handled as an upsert.
        const QString opText = op == change.end() || op->is_null() ? QString() : json::textOf(*op);
        const Json &dataRef = data == change.end() || data->is_null() ? kEmpty : *data;
        if (SyncChangeApplier::applyIn(s, type, opText, dataRef, unmappable, &local))
            ++applied;
    }
    // Clients of skipped changes are in the sets as well; that does no harm, because a recount
    // derives the figure from the tables instead of adjusting it.
    for (const QString &client : std::as_const(touched.byContacts))
        refreshClientContactCount(s, client);
    for (const QString &client : std::as_const(touched.byContracts))
        refreshClientContractCount(s, client);
    return applied;
}

// The job owns its arguments by value, so it does not depend on the caller's variables when it
// runs. The extra step runs after the writes and recounts, in the same session, and may be empty.
std::function<PageOutcome(LocalDbSession &)> makePageJob(QString type, std::vector<Json> changes,
                                                         std::function<void(LocalDbSession &)> also)
{
    return [type = std::move(type), changes = std::move(changes), also = std::move(also)](LocalDbSession &s) {
        PageOutcome out;
        out.applied = applyChangesIn(s, type, changes, out.unmappable);
        if (also)
            also(s);
        return out;
    };
}

// Wraps the change as a page of one, so a single record gets the same edit check and client
// recount as a pulled page.
std::function<OneOutcome(LocalDbSession &)> makeOneJob(QString type, QString op, Json data)
{
    return [type = std::move(type), op = std::move(op), data = std::move(data)](LocalDbSession &s) {
        OneOutcome out;
        Json change = Json::object();
        change["op"] = json::toStd(op);
        change["data"] = data;
        out.applied = applyChangesIn(s, type, {change}, out.unmappable) > 0;
        return out;
    };
}

// The same comparison the applier makes, as a job that only reads.
std::function<bool(LocalDbSession &)> makeNewerJob(QString type, QString id, Json data)
{
    return [type = std::move(type), id = std::move(id), data = std::move(data)](LocalDbSession &s) {
        return SyncChangeApplier::localIsNewerIn(s, type, id, data);
    };
}

// The outbox and the conflict table both key their rows by entity type and id; passing the column
// indexes lets one filter builder serve both.
LocalFilter ofEntity(int typeColumn, int idColumn, const QString &type, const QString &id)
{
    LocalFilter filter;
    filter.where(typeColumn, CompareOp::equal, LocalValue(type)).where(idColumn, CompareOp::equal, LocalValue(id));
    return filter;
}

// Removes a client together with what is queued for it, and rewrites the queue of sales actions
// that outlive it. The cascade has to run first, since its result lists what was removed and which
// actions were detached.
void removeLocalOnlyClient(LocalDbSession &s, const QString &clientId)
{
    using O = LocalSyncOutboxTable;
    using K = LocalSyncConflictTable;
    const auto done = deleteClientCascade(s, clientId, DateTime::now(), CascadeOrigin::pulled);
    (void)removeUnreferencedScreenshotFiles(s, done.screenshotFiles);
    // What went with the client can never reach the cloud: its own queued
    // creates would be refused for good.
    for (const auto &[type, id] : done.removed) {
        s.remove(O::def, ofEntity(O::entityType.index, O::entityId.index, type, id));
        s.remove(K::def, ofEntity(K::entityType.index, K::entityId.index, type, id));
    }
    for (const QString &actionId : done.detachedActions) {
        const LocalFilter queued = ofEntity(O::entityType.index, O::entityId.index, sync_entity::salesAction, actionId);
        // Nothing queued means the backend is owed nothing for this action, so no new entry is
        // made.
        if (s.count(O::def, queued) == 0)
            continue;
        const auto action = s.rowById<LocalSalesActionsTable>(actionId);
        if (!action)
            continue;
        // The op is settled before the queue is emptied, because it depends on the entries in it.
        // A queued create followed by two updates collapses into one "create"; two updates alone
        // collapse into one "update". Sending "update" in the first case would drop the creation
        // still owed.
        LocalFilter creates = queued;
        creates.where(O::op, CompareOp::equal, QStringLiteral("create"));
        const QString op = s.count(O::def, creates) > 0 ? QStringLiteral("create") : QStringLiteral("update");
        s.remove(O::def, queued);
        s.remove(K::def, ofEntity(K::entityType.index, K::entityId.index, sync_entity::salesAction, actionId));
        // The payload is rebuilt from the row as the cascade left it, so one entry carries the
        // action's current state in place of all the removed ones.
        enqueueOutbox(s, {sync_entity::salesAction, actionId, op, salesActionChangePayload(*action, op),
                          action->get(LocalSalesActionsTable::updatedAt).value_or(DateTime::now())});
    }
}

// Only a client needs the queue handling above; other types go through the same removal as a
// pulled delete.
std::function<void(LocalDbSession &)> makeRemoveLocalOnlyJob(QString type, QString id)
{
    return [type = std::move(type), id = std::move(id)](LocalDbSession &s) {
        if (type == sync_entity::client)
            removeLocalOnlyClient(s, id);
        else
            applyDelete(s, type, id);
    };
}

void logAll(const UnmappableLog &log)
{
    for (const auto &u : log)
        SyncChangeApplier::logUnmappable(u.entityType, u.op, u.id, u.error);
}

} // namespace

SyncChangeApplier::SyncChangeApplier(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

// Decides whether one change is applied; it must run inside a job. localTimes may be null, in
// which case the outbox is queried for this record. With a map, the caller has read the times once
// for the whole type, and an id missing from it has no dated local edit. Returns true only when
// the change was carried out.
bool SyncChangeApplier::applyIn(LocalDbSession &s, const QString &type, const QString &op, const Json &data,
                                UnmappableLog &unmappable, const LocalEditTimes *localTimes)
{
    const QString id = idOf(data);
    if (id.isEmpty())
        return false;
    const bool isDelete = op == QStringLiteral("delete");
    // Deletes bypass the time comparison, so a pulled delete goes through even while a local edit
    // is queued.
    if (!isDelete) {
        bool newer = false;
        if (!localTimes) {
            newer = localIsNewerIn(s, type, id, data);
        } else if (const auto found = localTimes->constFind(id); found != localTimes->constEnd()) {
            const auto server = asDateTime(data.is_object() && data.contains("updated_at") ? data["updated_at"] : Json());
            // A tie goes to the device: a local edit at 10:00 holds off a server record of 10:00,
            // while one of 10:01 is applied. Without a readable server time nothing counts as
            // newer and the change goes on.
            for (const auto &local : *found)
                newer = newer || (server && local >= *server);
        }
        if (newer)
            return false;
    }
    if (!isKnownType(type))
        return false;
    if (isDelete) {
        applyDelete(s, type, id);
        return true;
    }
    return applyUpsert(s, type, op, id, data, unmappable);
}

// Compares the server's updated_at with the times inside the queued payloads for this record. One
// entry at or after the server's time is enough. Entries whose payload does not parse, or has no
// usable updated_at, have no say.
bool SyncChangeApplier::localIsNewerIn(LocalDbSession &s, const QString &type, const QString &id, const Json &data)
{
    const auto server = asDateTime(data.is_object() && data.contains("updated_at") ? data["updated_at"] : Json());
    if (!server)
        return false;
    LocalQuery query = LocalQuery::of<LocalSyncOutboxTable>();
    query.where(LocalSyncOutboxTable::entityType, CompareOp::equal, type)
        .where(LocalSyncOutboxTable::entityId, CompareOp::equal, id);
    for (const auto &row : s.selectRows<LocalSyncOutboxTable>(query)) {
        const auto payload = json::parse(row.get(LocalSyncOutboxTable::dataJson));
        if (!payload || !payload->is_object() || !payload->contains("updated_at"))
            continue;
        const auto local = asDateTime((*payload)["updated_at"]);
        if (local && *local >= *server)
            return true;
    }
    return false;
}

// Gathers for a whole type the times localIsNewerIn would read per record, with the same entries
// left out, so both paths reach the same verdict. A record with several queued edits keeps all
// their times.
LocalEditTimes SyncChangeApplier::localEditTimes(LocalDbSession &s, const QString &type)
{
    LocalEditTimes times;
    LocalQuery query = LocalQuery::of<LocalSyncOutboxTable>();
    query.where(LocalSyncOutboxTable::entityType, CompareOp::equal, type);
    for (const auto &row : s.selectRows<LocalSyncOutboxTable>(query)) {
        const auto payload = json::parse(row.get(LocalSyncOutboxTable::dataJson));
        if (!payload || !payload->is_object() || !payload->contains("updated_at"))
            continue;
        if (const auto local = asDateTime((*payload)["updated_at"]))
            times[row.get(LocalSyncOutboxTable::entityId)].push_back(*local);
    }
    return times;
}

// The job is a named local, so it stays alive in the coroutine frame until the await is over.
// Logging follows the await and therefore takes place outside the job.
QCoro::Task<bool> SyncChangeApplier::apply(QString entityType, QString op, Json data)
{
    auto job = makeOneJob(std::move(entityType), std::move(op), std::move(data));
    const OneOutcome out = co_await m_db->transactionValue<OneOutcome>(job);
    logAll(out.unmappable);
    co_return out.applied;
}

// Returns how many changes were applied, which can be fewer than were passed in. alsoInTransaction
// runs in the page's own transaction, after its changes.
QCoro::Task<qint64> SyncChangeApplier::applyPage(QString entityType, std::vector<Json> changes,
                                                 std::function<void(LocalDbSession &)> alsoInTransaction)
{
    auto job = makePageJob(std::move(entityType), std::move(changes), std::move(alsoInTransaction));
    const PageOutcome out = co_await m_db->transactionValue<PageOutcome>(job);
    logAll(out.unmappable);
    co_return out.applied;
}

// Takes a record off this device without telling the backend about the removal.
QCoro::Task<> SyncChangeApplier::removeLocalOnly(QString entityType, QString id)
{
    auto job = makeRemoveLocalOnlyJob(std::move(entityType), std::move(id));
    auto removing = m_db->transaction(job);
    co_await removing;
}

QCoro::Task<bool> SyncChangeApplier::localIsNewer(QString entityType, QString id, Json data)
{
    auto job = makeNewerJob(std::move(entityType), std::move(id), std::move(data));
    co_return co_await m_db->transactionValue<bool>(job);
}

// The fixed text says the local model cannot hold the record and the change is skipped; the
// reader's own message is passed separately as the error detail.
void SyncChangeApplier::logUnmappable(const QString &type, const QString &op, const QString &id, const QString &error)
{
    Logger::error(QStringLiteral("SyncChangeApplier: ") + type + QStringLiteral("/") + op + QStringLiteral(" ") + id
                      + QStringLiteral(" 本地模型承载不了，跳过该条变更"),
                  QStringLiteral("Sync"), error);
}

// Merges a partial payload into the stored pending item and writes back just the columns it names.
// Reading the merged record as a whole puts the new values through the same checks as a full
// payload.
bool applyPendingPartialUpdate(LocalDbSession &s, const QString &id, const QString &op, const Json &data,
                               UnmappableLog &unmappable)
{
    Json changed = Json::object();
    // A null in a partial payload is treated as not sent, so it cannot erase a value by itself;
    // erasing goes through cleared_fields. The two control keys are not item fields and are left
    // out.
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.value().is_null() || it.key() == "op" || it.key() == "cleared_fields")
            continue;
        changed[it.key()] = it.value();
    }
    // If a clearable field f is null in the payload and also listed in cleared_fields, the loop
    // above drops it and this one puts it back as an explicit null. Names outside the clearable
    // list are ignored, as is the whole list for an op other than "update".
    if (op == QStringLiteral("update") && data.contains("cleared_fields") && data["cleared_fields"].is_array()) {
        for (const auto &field : data["cleared_fields"])
            if (field.is_string() && pendingClearableFields().contains(QString::fromStdString(field.get<std::string>())))
                changed[field.get<std::string>()] = nullptr;
    }
    if (changed.empty())
        return true;
    LocalQuery query = LocalQuery::of<LocalPendingItemsTable>();
    query.where(LocalPendingItemsTable::id, CompareOp::equal, id).limit(1);
    const auto rows = s.selectRows<LocalPendingItemsTable>(query);
    // A partial payload has too little to create a row, so an item not stored here is left alone
    // and the change is not counted.
    if (rows.empty())
        return false;
    // The stored values form the base and the changes go on top, giving the reader a complete
    // record to work from.
    Json merged = pendingItemToJson(rows.front());
    for (auto it = changed.begin(); it != changed.end(); ++it)
        merged[it.key()] = it.value();
    // Restores the id the row was looked up by, as text, whatever form the payload gave it in.
    merged["id"] = json::toStd(id);
    const QString type = sync_entity::pendingItem;
    auto item = mapOrSkip(type, op, id, unmappable, [&]() -> std::optional<LocalPendingItemsCompanion> {
        // Tested again after the merge, since a changed created_at that does not parse can still
        // make the record incomplete. That case returns an empty inner optional and adds no log
        // entry.
        if (!isFullPendingItemPayload(merged))
            return std::nullopt;
        return pendingItemFromServerJson(merged);
    });
    // The first test covers a record the reader refused, the second one that was still incomplete;
    // neither writes anything.
    if (!item || !*item)
        return false;
    // The keys come from changed, not merged, so columns that were merely filled in from the
    // stored row are not written again.
    QSet<QString> keys;
    for (auto it = changed.begin(); it != changed.end(); ++it)
        keys.insert(QString::fromStdString(it.key()));
    server_upsert::pendingItemFields(s, id, **item, keys);
    return true;
}

} // namespace corvana
