#include "app/data/sync/default_project.h"

#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/replaced_ids.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_types.h"

namespace corvana {

namespace {

using C = LocalClientsTable;
using P = LocalProjectsTable;

const QString logTag = QStringLiteral("LocalFirst");

void setClientDefault(LocalDbSession &s, const QString &clientId, const std::optional<QString> &projectId,
                      const std::optional<QString> &stage, const DateTime &now)
{
    LocalClientsCompanion update;
    update.set(C::defaultProjectId, projectId)
        .set(C::defaultProjectStage, stage)
        .set(C::updatedAt, std::optional<DateTime>(now));
    s.update(update, byId(C::id.index, clientId));
}

template<typename Table>
void moveProjectRefs(LocalDbSession &s, Column<Table, std::optional<QString>> column, const QString &from,
                     const QString &to)
{
    TypedCompanion<Table> update;
    update.set(column, std::optional<QString>(to));
    s.update(update, byId(column.index, from));
}

// The outbox rows of the device's deal go to the backend's id; so do queued
// children that name the device's id outright. The deal's own changes are
// stamped now: this merge is the newest edit of the backend's deal, which was
// made after them. True when the deal itself had changes queued.
bool moveQueuedDealChanges(LocalDbSession &s, const QString &from, const QString &to, const DateTime &now)
{
    using O = LocalSyncOutboxTable;
    bool edited = false;
    const std::string fromText = json::toStd(from);
    const std::string toText = json::toStd(to);
    for (const QString &type : {sync_entity::project, sync_entity::followup, sync_entity::contract, sync_entity::salesAction}) {
        LocalQuery query = LocalQuery::of<O>();
        query.where(O::entityType, CompareOp::equal, type);
        const bool isDeal = type == sync_entity::project;
        if (isDeal)
            query.where(O::entityId, CompareOp::equal, from);
        for (const auto &row : s.selectRows<O>(query)) {
            const QString text = row.get(O::dataJson);
            if (!isDeal && !text.contains(from))
                continue;
            auto payload = json::parse(text);
            if (!payload || !payload->is_object())
                continue;
            const char *key = isDeal ? "id" : "project_id";
            if (payload->contains(key) && (*payload)[key] == fromText)
                (*payload)[key] = toText;
            else if (!isDeal)
                continue;
            if (isDeal) {
                payload->erase("project_ref");
                (*payload)["updated_at"] = json::toStd(now.toUtc().toIso8601String());
            }
            LocalSyncOutboxCompanion update;
            update.set(O::dataJson, json::dump(*payload));
            if (isDeal) {
                update.set(O::entityId, to);
                edited = true;
            }
            s.update(update, byId(O::id.index, row.get(O::id)));
        }
    }
    return edited;
}

std::function<std::optional<QString>(LocalDbSession &)> ensureJob(QString clientId)
{
    return [clientId = std::move(clientId)](LocalDbSession &s) {
        return ensureDefaultProjectIn(s, clientId, DateTime::now());
    };
}

std::function<std::pair<qint64, qint64>(LocalDbSession &)> backfillJob()
{
    return [](LocalDbSession &s) {
        const qint64 clients = s.count(C::def);
        return std::make_pair(clients == 0 ? qint64(0) : backfillDefaultProjectsIn(s), clients);
    };
}

} // namespace

bool isDefaultProjectRowOf(const LocalProject &row, const QString &clientId)
{
    return row.get(P::clientId) == clientId && row.get(P::name) == defaultProjectName;
}

bool isDeviceDefaultProject(const LocalProject &row)
{
    return row.get(P::syncStatus) == deviceDefaultSyncStatus;
}

std::optional<QString> ensureDefaultProjectIn(LocalDbSession &s, const QString &clientId, const DateTime &now)
{
    const auto client = s.rowById<C>(clientId);
    if (!client)
        return std::nullopt;
    const QString stored = client->get(C::defaultProjectId).value_or(QString());
    if (!stored.isEmpty() && s.rowById<P>(stored))
        return stored;
    // A dangling id (its deal was deleted) must not be handed to new follow-ups.
    LocalQuery candidates = LocalQuery::of<P>();
    candidates.where(P::clientId, CompareOp::equal, clientId).where(P::name, CompareOp::equal, defaultProjectName);
    candidates.orderByRowid().limit(1);
    const auto adopted = s.selectRows<P>(candidates);
    if (!adopted.empty()) {
        const QString id = adopted.front().get(P::id);
        setClientDefault(s, clientId, id, adopted.front().get(P::salesStage), now);
        return id;
    }
    const QString id = newId();
    LocalProjectsCompanion row;
    row.set(P::id, id)
        .set(P::clientId, clientId)
        .set(P::name, defaultProjectName)
        .set(P::salesStage, QStringLiteral("initial"))
        .set(P::createdAt, now)
        .set(P::updatedAt, std::optional<DateTime>(now))
        .set(P::syncStatus, deviceDefaultSyncStatus);
    s.insert(row);
    setClientDefault(s, clientId, id, QStringLiteral("initial"), now);
    refreshClientActiveProjectCount(s, clientId);
    return id;
}

qint64 backfillDefaultProjectsIn(LocalDbSession &s)
{
    QSet<QString> projectIds;
    for (const auto &row : s.selectRows<P>(LocalQuery::of<P>()))
        projectIds.insert(row.get(P::id));
    LocalQuery clients = LocalQuery::of<C>();
    clients.orderByRowid();
    qint64 repaired = 0;
    const DateTime now = DateTime::now();
    for (const auto &client : s.selectRows<C>(clients)) {
        const QString stored = client.get(C::defaultProjectId).value_or(QString());
        if (!stored.isEmpty() && projectIds.contains(stored))
            continue;
        if (ensureDefaultProjectIn(s, client.get(C::id), now))
            ++repaired;
    }
    return repaired;
}

std::optional<QString> heldDefaultProjectIn(LocalDbSession &s, const QString &clientId)
{
    if (clientId.isEmpty())
        return std::nullopt;
    const auto client = s.rowById<C>(clientId);
    const QString named = client ? client->get(C::defaultProjectId).value_or(QString()) : QString();
    if (!named.isEmpty() && s.rowById<P>(named))
        return named;
    LocalQuery own = LocalQuery::of<P>();
    own.where(P::clientId, CompareOp::equal, clientId).where(P::syncStatus, CompareOp::equal, deviceDefaultSyncStatus);
    own.orderByRowid().limit(1);
    const auto rows = s.selectRows<P>(own);
    if (rows.empty())
        return std::nullopt;
    return rows.front().get(P::id);
}

QHash<QString, QString> deviceDefaultProjectsIn(LocalDbSession &s)
{
    LocalQuery own = LocalQuery::of<P>();
    own.where(P::syncStatus, CompareOp::equal, deviceDefaultSyncStatus);
    QHash<QString, QString> deals;
    for (const auto &row : s.selectRows<P>(own))
        deals.insert(row.get(P::id), row.get(P::clientId));
    return deals;
}

void adoptServerDefaultProject(LocalDbSession &s, const QString &clientId, const QString &serverDefaultId)
{
    if (clientId.isEmpty() || serverDefaultId.isEmpty())
        return;
    const QString local = heldDefaultProjectIn(s, clientId).value_or(QString());
    if (local.isEmpty() || local == serverDefaultId)
        return;
    const auto own = s.rowById<P>(local);
    if (!own || !isDeviceDefaultProject(*own))
        return;
    moveProjectRefs(s, LocalFollowupsTable::projectId, local, serverDefaultId);
    moveProjectRefs(s, LocalContractsTable::projectId, local, serverDefaultId);
    moveProjectRefs(s, LocalSalesActionsTable::projectId, local, serverDefaultId);
    const DateTime now = DateTime::now();
    const bool edited = moveQueuedDealChanges(s, local, serverDefaultId, now);
    if (const auto server = s.rowById<P>(serverDefaultId)) {
        // The backend's row is here already: the user's values win only when
        // the user changed the deal.
        if (edited) {
            LocalProjectsCompanion merged;
            merged.set(P::salesStage, own->get(P::salesStage))
                .set(P::projectType, own->get(P::projectType))
                .set(P::budget, own->get(P::budget))
                .set(P::amount, own->get(P::amount))
                .set(P::startDate, own->get(P::startDate))
                .set(P::closedDate, own->get(P::closedDate))
                .set(P::notes, own->get(P::notes))
                .set(P::updatedAt, std::optional<DateTime>(now));
            s.update(merged, byId(P::id.index, serverDefaultId));
        }
        s.remove(P::def, byId(P::id.index, local));
    } else {
        // Until the backend's row is pulled the device's row stands for it,
        // so the client's default deal and its stage stay in place.
        LocalProjectsCompanion renamed;
        renamed.set(P::id, serverDefaultId).set(P::syncStatus, QStringLiteral("local"));
        if (edited)
            renamed.set(P::updatedAt, std::optional<DateTime>(now));
        s.update(renamed, byId(P::id.index, local));
    }
    // Screens and forms opened before this still hold the device's id.
    recordReplacedId(s, {sync_entity::project, local, serverDefaultId, clientId}, now);
    refreshClientProjectStats(s, clientId);
}

QCoro::Task<std::optional<QString>> ensureDefaultProjectStrict(std::shared_ptr<LocalDatabase> db, QString clientId)
{
    auto job = ensureJob(std::move(clientId));
    auto task = db->transactionValue<std::optional<QString>>(job);
    co_return co_await task;
}

QCoro::Task<std::optional<QString>> ensureDefaultProject(std::shared_ptr<LocalDatabase> db, QString clientId)
{
    std::optional<QString> id;
    try {
        auto task = ensureDefaultProjectStrict(std::move(db), std::move(clientId));
        id = co_await task;
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("默认商机补建失败（不阻断主流程）: ") + QString::fromUtf8(e.what()), logTag);
    }
    co_return id;
}

QCoro::Task<qint64> backfillDefaultProjects(std::shared_ptr<LocalDatabase> db)
{
    auto task = db->transactionValue<std::pair<qint64, qint64>>(backfillJob());
    const auto [repaired, clients] = co_await task;
    if (repaired > 0)
        Logger::info(QStringLiteral("默认商机存量回填: %1 / %2 个客户补建").arg(repaired).arg(clients), logTag);
    co_return repaired;
}

} // namespace corvana
