#include "app/data/sync/default_project.h"

#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/server_records.h"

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

bool isClientDefaultProject(LocalDbSession &s, const QString &clientId, const QString &projectId)
{
    if (clientId.isEmpty() || projectId.isEmpty())
        return false;
    const auto client = s.rowById<C>(clientId);
    return client && client->get(C::defaultProjectId) == projectId;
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
    s.remove(P::def, byId(P::id.index, local));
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
