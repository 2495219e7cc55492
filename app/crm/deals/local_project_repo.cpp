/*
 * Reads and writes project rows in the local database and queues local changes for the sync. The
 * static steps ending in "In" work on an open session: they resolve the id, check their rules,
 * write the rows and add outbox entries. The job functions wrap these steps for the async methods,
 * which pass them to writeWithOutbox and read the outcome from a shared pointer once the write has
 * been awaited. Steps that create, delete or restage a project also bring the owning client's row
 * up to date. Rows from the server are stored without an outbox entry.
 */
#include "app/crm/deals/local_project_repo.h"

#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/default_project.h"
#include "app/data/sync/replaced_ids.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_types.h"

namespace corvana {

namespace {

using P = LocalProjectsTable;
using C = LocalClientsTable;

const QString repoPrefix = QStringLiteral("local_project_repo");
const QString logTag = QStringLiteral("LocalFirst");

QString duplicateWarning(const QString &name, const char *verb)
{
    return QStringLiteral("local_project_repo: 同客户已存在同名商机「") + name + QStringLiteral("」，")
           + QString::fromUtf8(verb) + QStringLiteral("被拒");
}

// Builds the payload from the row as stored, so it must run after the insert or update it reports.
// If the row does not exist, nothing is queued.
void queueProject(std::vector<OutboxChange> &outbox, LocalDbSession &s, const QString &id, const QString &op,
                  const DateTime &at)
{
    if (const auto row = s.rowById<P>(id))
        outbox.push_back({sync_entity::project, id, op, projectChangePayload(op, *row), at});
}

// A changed stage: the client's default stage when this is its default deal,
// and its open-deal count.
void followStage(LocalDbSession &s, const QString &clientId, const QString &id, const QString &stage,
                 const DateTime &now)
{
    if (clientId.isEmpty())
        return;
    LocalClientsCompanion client;
    client.set(C::defaultProjectStage, std::optional<QString>(stage)).set(C::updatedAt, std::optional<DateTime>(now));
    // Both conditions sit in the filter, so a client whose default is another deal matches no row
    // and keeps its default stage. The count below is refreshed in either case.
    LocalFilter isDefault = byId(C::id.index, clientId);
    isDefault.where(C::defaultProjectId, CompareOp::equal, id);
    s.update(client, isDefault);
    refreshClientActiveProjectCount(s, clientId);
}

// The returned function owns its copy of the id, because it runs after this call has returned.
std::function<std::vector<Project>(LocalDbSession &)> listJob(QString clientId, bool activeOnly)
{
    return [clientId = std::move(clientId), activeOnly](LocalDbSession &s) {
        std::vector<Project> out;
        for (const auto &row : s.selectRows<P>(projectsOfClientQuery(clientId, activeOnly)))
            out.push_back(Project::fromRow(row));
        return out;
    };
}

std::function<std::optional<Project>(LocalDbSession &)> getJob(QString id)
{
    return [id = std::move(id)](LocalDbSession &s) { return LocalProjectRepo::getByIdIn(s, id); };
}

// Jobs are built in plain functions: GCC miscompiles captures of coroutine
// parameters made inside a coroutine body.
LocalWriteJob createJob(ProjectCreateRequest request, std::shared_ptr<ProjectStepResult> result)
{
    // The step's outcome leaves through the shared pointer, since the job's return value is taken
    // by the outbox entries. A refused create returns an empty list and so queues nothing.
    return [request = std::move(request), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalProjectRepo::createIn(s, request, outbox);
        return outbox;
    };
}

LocalWriteJob updateJob(QString id, ProjectCreateRequest request, std::shared_ptr<ProjectStepResult> result)
{
    return [id = std::move(id), request = std::move(request), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalProjectRepo::updateIn(s, id, request, outbox);
        return outbox;
    };
}

LocalWriteJob deleteJob(QString id, std::shared_ptr<ProjectDeleteResult> result)
{
    return [id = std::move(id), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalProjectRepo::deleteIn(s, id, outbox);
        return outbox;
    };
}

LocalWriteJob setDefaultJob(QString id, std::shared_ptr<bool> result)
{
    return [id = std::move(id), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalProjectRepo::setDefaultIn(s, id, outbox);
        return outbox;
    };
}

[[noreturn]] void raiseOutboxFailure()
{
    throw LocalWriteError("local_project_repo: outbox enqueue failed, the change was rolled back");
}

// Turns a false answer into an exception, so code after an awaited runWrite never reports the
// outcome of a write that did not go through.
QCoro::Task<void> runWrite(std::shared_ptr<LocalDatabase> db, LocalWriteJob job)
{
    auto write = writeWithOutbox(std::move(db), repoPrefix, std::move(job));
    if (!co_await write)
        raiseOutboxFailure();
}

// Empty both for a refusal, which carries a warning, and for a row that was not found, which is
// silent.
std::optional<Project> logged(const ProjectStepResult &result)
{
    if (result.warning)
        Logger::warning(*result.warning, logTag);
    return result.project;
}

} // namespace

LocalProjectRepo::LocalProjectRepo(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

// ---------------------------------------------------------------- steps

std::optional<Project> LocalProjectRepo::getByIdIn(LocalDbSession &s, const QString &givenId)
{
    // The caller may still hold an id that has since been replaced, so it is mapped to the current
    // one before the lookup.
    const QString id = currentIdIn(s, sync_entity::project, givenId);
    const auto row = s.rowById<P>(id);
    if (!row)
        return std::nullopt;
    return Project::fromRow(*row);
}

ProjectStepResult LocalProjectRepo::createIn(LocalDbSession &s, const ProjectCreateRequest &r,
                                             std::vector<OutboxChange> &outbox)
{
    ProjectStepResult result;
    if (r.clientId.isEmpty()) {
        result.warning = QStringLiteral("local_project_repo: clientId 为空，创建被拒");
        return result;
    }
    // The name check, the insert, the queued change and the count share one savepoint. Returning
    // early from the lambda leaves before anything has been written.
    s.savepoint([&] {
        if (s.count(P::def, projectNamePredicate(r.clientId, r.name)) > 0) {
            result.warning = duplicateWarning(r.name, "创建");
            return;
        }
        const QString id = newId();
        const DateTime now = DateTime::now();
        // Amount, owner and start or closing dates are not set here; only upsertFromServerIn
        // writes them. A request without a stage starts at "initial".
        LocalProjectsCompanion row;
        row.set(P::id, id)
            .set(P::clientId, r.clientId)
            .set(P::name, r.name)
            .set(P::salesStage, r.salesStage.value_or(QStringLiteral("initial")))
            .set(P::projectType, r.projectType)
            .set(P::budget, r.budget)
            .set(P::notes, r.notes)
            .set(P::createdAt, now)
            .set(P::updatedAt, std::optional<DateTime>(now));
        s.insert(row);
        // Comes after the insert because it reads the row back; the count below likewise has to
        // see the new row.
        queueProject(outbox, s, id, QStringLiteral("create"), now);
        refreshClientActiveProjectCount(s, r.clientId);
        result.project = getByIdIn(s, id);
    });
    return result;
}

ProjectStepResult LocalProjectRepo::updateIn(LocalDbSession &s, const QString &givenId, const ProjectCreateRequest &r,
                                             std::vector<OutboxChange> &outbox)
{
    const QString id = currentIdIn(s, sync_entity::project, givenId);
    ProjectStepResult result;
    s.savepoint([&] {
        const auto stored = s.rowById<P>(id);
        if (!stored)
            return;
        // The client comes from the stored row, and the request's clientId is ignored: an update
        // cannot move a deal to another client.
        const QString clientId = stored->get(P::clientId);
        // The deal's own id is passed along so that its own row does not count as a duplicate;
        // otherwise saving without a rename would be refused.
        if (s.count(P::def, projectNamePredicate(clientId, r.name, id)) > 0) {
            result.warning = duplicateWarning(r.name, "更新");
            return;
        }
        const DateTime now = DateTime::now();
        LocalProjectsCompanion row;
        row.set(P::name, r.name).set(P::updatedAt, std::optional<DateTime>(now));
        // An absent optional leaves its column as it is, so this path can change a stage, type,
        // budget or note but not clear it. The name is written every time.
        if (r.salesStage)
            row.set(P::salesStage, *r.salesStage);
        if (r.projectType)
            row.set(P::projectType, r.projectType);
        if (r.budget)
            row.set(P::budget, r.budget);
        if (r.notes)
            row.set(P::notes, r.notes);
        s.update(row, byId(P::id.index, id));
        // stored was read before the update and still holds the old stage. Sending "initial" for a
        // deal already at "initial" therefore leaves the client row alone.
        if (r.salesStage && *r.salesStage != stored->get(P::salesStage))
            followStage(s, clientId, id, *r.salesStage, now);
        queueProject(outbox, s, id, QStringLiteral("update"), now);
        result.project = getByIdIn(s, id);
    });
    return result;
}

// Changes the stage alone, so it needs no name check. An unknown id gives an empty result and no
// outbox entry.
std::optional<Project> LocalProjectRepo::setStageIn(LocalDbSession &s, const QString &givenId, const QString &stage,
                                                   std::vector<OutboxChange> &outbox)
{
    const QString id = currentIdIn(s, sync_entity::project, givenId);
    std::optional<Project> result;
    s.savepoint([&] {
        const auto stored = s.rowById<P>(id);
        if (!stored)
            return;
        const DateTime now = DateTime::now();
        LocalProjectsCompanion row;
        row.set(P::salesStage, stage).set(P::updatedAt, std::optional<DateTime>(now));
        s.update(row, byId(P::id.index, id));
        if (stage != stored->get(P::salesStage))
            followStage(s, stored->get(P::clientId), id, stage, now);
        // Queued even when the stage is the same, since updatedAt has moved anyway.
        queueProject(outbox, s, id, QStringLiteral("update"), now);
        result = getByIdIn(s, id);
    });
    return result;
}

ProjectDeleteResult LocalProjectRepo::deleteIn(LocalDbSession &s, const QString &givenId, std::vector<OutboxChange> &outbox)
{
    const QString id = currentIdIn(s, sync_entity::project, givenId);
    // Follow-ups and contracts each block the delete, and follow-ups are reported first when both
    // exist. These checks write nothing, so they can return before the savepoint.
    if (s.count(LocalFollowupsTable::def, byId(LocalFollowupsTable::projectId.index, id)) > 0)
        return {false, QStringLiteral("该商机有跟进记录，无法删除")};
    const qint64 contracts = s.count(LocalContractsTable::def, byId(LocalContractsTable::projectId.index, id));
    if (contracts > 0)
        return {false, QStringLiteral("该商机下有 %1 份合同，无法删除。请先删除或迁移合同").arg(contracts)};
    // Starts as "not found", which is what both early returns below leave in place; success is set
    // only after the row has been removed.
    ProjectDeleteResult result{false, QStringLiteral("商机不存在")};
    s.savepoint([&] {
        const auto stored = s.rowById<P>(id);
        if (!stored)
            return;
        const QString clientId = stored->get(P::clientId);
        const DateTime now = DateTime::now();
        Json payload = deleteChangePayload(id, now);
        detachProject(s, id);
        if (s.remove(P::def, byId(P::id.index, id)) == 0)
            return;
        // Pushed directly because queueProject reads the row, which no longer exists at this
        // point. It also follows the removal check, so a delete that removed no row is not sent.
        outbox.push_back({sync_entity::project, id, QStringLiteral("delete"), std::move(payload), now});
        if (!clientId.isEmpty())
            refreshClientActiveProjectCount(s, clientId);
        result = {true, QStringLiteral("商机已删除")};
    });
    return result;
}

// The default is kept on the client, so this writes and queues a client change and leaves the
// project row untouched.
bool LocalProjectRepo::setDefaultIn(LocalDbSession &s, const QString &givenId, std::vector<OutboxChange> &outbox)
{
    const QString id = currentIdIn(s, sync_entity::project, givenId);
    bool changed = false;
    s.savepoint([&] {
        const auto stored = s.rowById<P>(id);
        if (!stored)
            return;
        const QString clientId = stored->get(P::clientId);
        const DateTime now = DateTime::now();
        LocalClientsCompanion client;
        client.set(C::defaultProjectId, std::optional<QString>(id))
            .set(C::defaultProjectStage, std::optional<QString>(stored->get(P::salesStage)))
            .set(C::updatedAt, std::optional<DateTime>(now));
        // False when the client row does not exist; nothing is queued then.
        changed = s.update(client, byId(C::id.index, clientId)) > 0;
        if (!changed)
            return;
        // The client is read again after the update, so the payload carries the new default.
        if (const auto after = LocalClientRepo::getByIdIn(s, clientId))
            outbox.push_back({sync_entity::client, clientId, QStringLiteral("update"),
                              clientChangePayload(*after, QStringLiteral("update")), now});
    });
    return changed;
}

// ---------------------------------------------------------------- async forms

QCoro::Task<std::vector<Project>> LocalProjectRepo::listByCompany(QString clientId)
{
    auto task = listByCompany(std::move(clientId), false);
    co_return co_await task;
}

QCoro::Task<std::vector<Project>> LocalProjectRepo::listByCompany(QString clientId, bool activeOnly)
{
    auto task = m_db->readValue<std::vector<Project>>(listJob(std::move(clientId), activeOnly));
    co_return co_await task;
}

QCoro::Task<std::optional<Project>> LocalProjectRepo::getById(QString id)
{
    auto task = m_db->readValue<std::optional<Project>>(getJob(std::move(id)));
    co_return co_await task;
}

QCoro::Task<std::optional<Project>> LocalProjectRepo::create(ProjectCreateRequest request)
{
    auto result = std::make_shared<ProjectStepResult>();
    auto write = runWrite(m_db, createJob(std::move(request), result));
    // The result is filled while the job runs and must not be read before this await is over.
    co_await write;
    if (!logged(*result))
        co_return std::nullopt;
    auto read = getById(result->project->id);
    co_return co_await read;
}

QCoro::Task<std::optional<Project>> LocalProjectRepo::update(QString id, ProjectCreateRequest request)
{
    auto result = std::make_shared<ProjectStepResult>();
    // The id is copied here, not moved, because the read below needs it again.
    auto write = runWrite(m_db, updateJob(id, std::move(request), result));
    co_await write;
    if (!logged(*result))
        co_return std::nullopt;
    auto read = getById(id);
    co_return co_await read;
}

QCoro::Task<ProjectDeleteResult> LocalProjectRepo::remove(QString id)
{
    auto result = std::make_shared<ProjectDeleteResult>();
    // Built before the next statement moves the id away. An id "a1" gives the document
    // "project_a1".
    const QString document = QStringLiteral("project_") + id;
    auto write = runWrite(m_db, deleteJob(std::move(id), result));
    co_await write;
    // The vectors go only after a delete that succeeded; a deal blocked by follow-ups or contracts
    // keeps its own.
    if (result->success) {
        auto vectors = removeRecordVectors(m_db, {document});
        co_await vectors;
    }
    co_return ProjectDeleteResult(*result);
}

QCoro::Task<bool> LocalProjectRepo::setDefault(QString id)
{
    // Starts false, so an unknown project or a missing client reports false without further
    // checks.
    auto result = std::make_shared<bool>(false);
    auto write = runWrite(m_db, setDefaultJob(std::move(id), result));
    co_await write;
    co_return bool(*result);
}

// Adds no outbox entry, so a row that came from the server is not queued to go back to it. Both
// timestamps are the server's and not the local clock's, and the project's companyId goes into the
// clientId column.
void LocalProjectRepo::upsertFromServerIn(LocalDbSession &s, const Project &p)
{
    LocalProjectsCompanion row;
    row.set(P::id, p.id)
        .set(P::clientId, p.companyId)
        .set(P::name, p.name)
        .set(P::salesStage, p.salesStage)
        .set(P::projectType, p.projectType)
        .set(P::budget, p.budget)
        .set(P::amount, p.amount)
        .set(P::notes, p.notes)
        .set(P::ownerId, p.ownerId)
        .set(P::ownerName, p.ownerName)
        .set(P::startDate, p.startDate)
        .set(P::closedDate, p.closedDate)
        .set(P::ownerAssignedAt, p.ownerAssignedAt)
        .set(P::updatedAt, p.updatedAt)
        .set(P::createdAt, p.createdAt);
    server_upsert::project(s, std::move(row));
}

} // namespace corvana
