/*
 * Reads and writes the follow-ups of a local space, pairing local changes with outbox entries. The
 * static steps do the work inside a caller's session; the async methods wrap one step in a job,
 * run it through runWrite and pick up its result from a shared pointer once the write is awaited.
 * Reads fetch rows and thumbnails in one database job, then withAttachments adds the attachments
 * from their own store. Rows pulled from the server take the upsert steps, which queue nothing in
 * an outbox list.
 */
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/followups/followup_attach_local.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contacts/followups/local_timeline.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/default_project.h"
#include "app/data/sync/local_screenshot_rows.h"
#include "app/data/sync/replaced_ids.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_types.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

namespace {

using F = LocalFollowupsTable;
using P = LocalProjectsTable;
using C = LocalClientsTable;

const QString repoPrefix = QStringLiteral("local_followup_repo");

// Reads the row back through the same session, so the payload holds the stored state, including
// columns the caller did not set. It must therefore run after the insert or update. An id without
// a row queues nothing, which is why deleteIn builds its own entry.
void queueFollowup(LocalDbSession &s, const QString &id, const QString &op, const DateTime &at,
                   std::vector<OutboxChange> &outbox, const QStringList &cleared = {})
{
    if (const auto row = s.rowById<F>(id))
        outbox.push_back({sync_entity::followup, id, op, followupChangePayload(*row, op, cleared), at});
}

// A follow-up without a client (null or empty id) has no figures to recount.
void refreshStatsOf(LocalDbSession &s, const std::optional<QString> &companyId)
{
    if (companyId && !companyId->isEmpty())
        refreshClientFollowupStats(s, *companyId);
}

// One pair for each row, in row order; rows whose screenshot id is null are passed on too.
std::vector<ScreenshotRef> screenshotRefs(const std::vector<LocalFollowup> &rows)
{
    std::vector<ScreenshotRef> refs;
    for (const auto &row : rows)
        refs.push_back({row.get(F::id), row.get(F::screenshotId)});
    return refs;
}

// The result of one read job: rows and thumbnails come from the same session and so belong
// together.
struct RowsRead
{
    std::vector<LocalFollowup> rows;
    std::map<QString, QStringList> thumbnails; // follow-up id → its screenshot's thumbnail
};

std::function<RowsRead(LocalDbSession &)> rowsJob(LocalQuery query)
{
    return [query = std::move(query)](LocalDbSession &s) {
        RowsRead out;
        out.rows = s.selectRows<F>(query);
        out.thumbnails = thumbnailsForItems(s, screenshotRefs(out.rows));
        return out;
    };
}

// The job's return value is the outbox list, so the new id leaves through the shared pointer. It
// is empty until the job has run; read it only after the write is awaited.
LocalWriteJob createJob(FollowupCreateRequest request, std::shared_ptr<QString> id)
{
    return [request = std::move(request), id](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *id = LocalFollowupRepo::createIn(s, request, outbox);
        return outbox;
    };
}

LocalWriteJob updateJob(QString id, QString summary, std::shared_ptr<bool> changed)
{
    return [id = std::move(id), summary = std::move(summary), changed](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *changed = LocalFollowupRepo::updateIn(s, id, summary, outbox);
        return outbox;
    };
}

// The new content of a follow-up, not a patch: an optional left at none stores null in its column.
struct ContentUpdate
{
    QString id;
    std::optional<QString> summary;
    QStringList needs;
    std::optional<QString> amount;
    std::optional<QString> nextAction;
    std::optional<QString> notes;
    // Goes into the outbox payload only; naming a field here does not null its column, the members
    // above decide that.
    QStringList cleared;
};

LocalWriteJob contentJob(ContentUpdate u, std::shared_ptr<bool> changed)
{
    return [u = std::move(u), changed](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *changed = LocalFollowupRepo::updateContentIn(s, u.id, u.summary, u.needs, u.amount, u.nextAction, u.notes,
                                                      u.cleared, outbox);
        return outbox;
    };
}

LocalWriteJob deleteJob(QString id, std::shared_ptr<bool> deleted)
{
    return [id = std::move(id), deleted](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *deleted = LocalFollowupRepo::deleteIn(s, id, outbox);
        return outbox;
    };
}

// The constant true only gives the transaction a value to return and says nothing about whether a
// row changed.
std::function<bool(LocalDbSession &)> upsertJob(Followup followup)
{
    return [followup = std::move(followup)](LocalDbSession &s) {
        LocalFollowupRepo::upsertFromServerIn(s, followup);
        return true;
    };
}

// Turns a false answer into an exception, so the code after the await in create, update,
// updateContent and remove runs only for a write that went through.
QCoro::Task<void> runWrite(std::shared_ptr<LocalDatabase> db, LocalWriteJob job)
{
    auto write = writeWithOutbox(std::move(db), repoPrefix, std::move(job));
    if (!co_await write)
        throw LocalWriteError("local_followup_repo: outbox enqueue failed, the change was rolled back");
}

} // namespace

LocalFollowupRepo::LocalFollowupRepo(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

// ---------------------------------------------------------------- steps

std::optional<QString> LocalFollowupRepo::resolveProjectForFollowupIn(LocalDbSession &s, const QString &companyId,
                                                                      const std::optional<QString> &projectId,
                                                                      const std::optional<QString> &stage,
                                                                      const DateTime &now,
                                                                      std::vector<OutboxChange> &outbox)
{
    // A deal id a sync replaced (an editor opened before it) names the deal that took its place.
    std::optional<QString> resolved = currentIdIn(s, sync_entity::project, projectId);
    // Without a usable deal id the client's default deal is taken; without a client as well,
    // nothing is looked up.
    if ((!resolved || resolved->isEmpty()) && !companyId.isEmpty())
        resolved = ensureDefaultProjectIn(s, companyId, now);
    // No deal was found, so the request's own value goes back as it came; createIn stores an empty
    // one as null.
    if (!resolved || resolved->isEmpty())
        return projectId;
    const auto deal = s.rowById<P>(*resolved);
    // The deal stays untouched, and nothing is queued, when no stage is given, when the deal has
    // no row or when it is already at that stage. For example, a follow-up with stage "B" moves a
    // deal at "A" but writes nothing for a deal at "B". The id is returned even if no row has it.
    if (!stage || stage->isEmpty() || !deal || deal->get(P::salesStage) == *stage)
        return resolved;
    LocalProjectsCompanion move;
    move.set(P::salesStage, *stage).set(P::updatedAt, std::optional<DateTime>(now));
    s.update(move, byId(P::id.index, *resolved));
    // Read again after the update so that the payload carries the new stage. The count is
    // refreshed for the deal's own client, which need not be the companyId passed in.
    if (const auto moved = s.rowById<P>(*resolved)) {
        // The outbox adds "project_ref" when this is the client's default deal.
        outbox.push_back({sync_entity::project, *resolved, QStringLiteral("update"),
                          projectChangePayload(QStringLiteral("update"), *moved), now});
        if (!moved->get(P::clientId).isEmpty())
            refreshClientActiveProjectCount(s, moved->get(P::clientId));
    }
    // The client row holds a copy of its default deal's stage. The filter asks for both the client
    // id and this deal as its default, so a move of another deal matches no row and leaves the
    // copy alone. No outbox entry is queued for the client here.
    if (!companyId.isEmpty()) {
        LocalClientsCompanion client;
        client.set(C::defaultProjectStage, stage).set(C::updatedAt, std::optional<DateTime>(now));
        LocalFilter isDefault = byId(C::id.index, companyId);
        isDefault.where(C::defaultProjectId, CompareOp::equal, *resolved);
        s.update(client, isDefault);
    }
    return resolved;
}

QString LocalFollowupRepo::createIn(LocalDbSession &s, const FollowupCreateRequest &r, std::vector<OutboxChange> &outbox)
{
    const QString id = newId();
    // One timestamp for the deal move, the row and the outbox entries, so they agree.
    const DateTime now = DateTime::now();
    s.savepoint([&] {
        // Resolved first because the row stores the deal's id; an entry for a moved deal thus
        // precedes the follow-up's own entry in the outbox.
        const auto project = resolveProjectForFollowupIn(s, r.companyId, r.projectId, r.salesStage, now, outbox);
        LocalFollowupsCompanion row;
        row.set(F::id, id)
            .set(F::companyId, r.companyId.isEmpty() ? std::nullopt : std::optional<QString>(r.companyId))
            .set(F::customerId, std::optional<QString>())
            .set(F::projectId, project && !project->isEmpty() ? project : std::nullopt)
            .set(F::screenshotId, r.screenshotId)
            .set(F::summary, r.summary)
            .set(F::needsJson, json::dump(json::fromStringList(r.needs)))
            .set(F::notes, r.notes)
            .set(F::amount, r.amount)
            .set(F::nextAction, r.nextAction)
            .set(F::nextActionDate, std::optional<DateTime>())
            .set(F::salesStage, r.salesStage)
            .set(F::createdAt, now)
            .set(F::updatedAt, std::optional<DateTime>(now));
        // Without a source the column is left out of the insert, whereas the other optional fields
        // are written as null.
        if (r.source)
            row.set(F::source, *r.source);
        s.insert(row);
        queueFollowup(s, id, QStringLiteral("create"), now, outbox);
        // Recounted rather than incremented, so a repaired row never drifts.
        if (!r.companyId.isEmpty() && s.rowById<C>(r.companyId))
            refreshClientFollowupStats(s, r.companyId);
    });
    return id;
}

bool LocalFollowupRepo::updateIn(LocalDbSession &s, const QString &id, const QString &summary,
                                 std::vector<OutboxChange> &outbox)
{
    bool changed = false;
    s.savepoint([&] {
        const auto before = s.rowById<F>(id);
        const DateTime now = DateTime::now();
        LocalFollowupsCompanion row;
        row.set(F::summary, std::optional<QString>(summary)).set(F::updatedAt, std::optional<DateTime>(now));
        changed = s.update(row, byId(F::id.index, id)) > 0;
        // Leaves only the lambda: an unknown id queues nothing, recounts nothing and makes the
        // method answer false.
        if (!changed)
            return;
        queueFollowup(s, id, QStringLiteral("update"), now, outbox);
        const auto after = s.rowById<F>(id);
        // This write does not touch the client column, so the rows before and after it name the
        // same client.
        refreshStatsOf(s, before ? before->get(F::companyId) : after ? after->get(F::companyId) : std::nullopt);
    });
    return changed;
}

bool LocalFollowupRepo::updateContentIn(LocalDbSession &s, const QString &id, const std::optional<QString> &summary,
                                        const QStringList &needs, const std::optional<QString> &amount,
                                        const std::optional<QString> &nextAction, const std::optional<QString> &notes,
                                        const QStringList &clearedFields, std::vector<OutboxChange> &outbox)
{
    bool changed = false;
    s.savepoint([&] {
        const auto before = s.rowById<F>(id);
        if (!before)
            return;
        const DateTime now = DateTime::now();
        LocalFollowupsCompanion row;
        // Replaces all five content fields at once. A caller changing only the notes must pass the
        // current summary, needs, amount and next action too, or they are overwritten. Client,
        // deal, stage and source keep their values.
        row.set(F::summary, summary)
            .set(F::needsJson, json::dump(json::fromStringList(needs)))
            .set(F::notes, notes)
            .set(F::amount, amount)
            .set(F::nextAction, nextAction)
            .set(F::updatedAt, std::optional<DateTime>(now));
        changed = s.update(row, byId(F::id.index, id)) > 0;
        if (!changed)
            return;
        queueFollowup(s, id, QStringLiteral("update"), now, outbox, clearedFields);
        refreshStatsOf(s, before->get(F::companyId));
    });
    return changed;
}

bool LocalFollowupRepo::deleteIn(LocalDbSession &s, const QString &id, std::vector<OutboxChange> &outbox)
{
    bool deleted = false;
    s.savepoint([&] {
        // Read before the delete, since the client whose figures need a recount can't be learned
        // from the row afterwards.
        const auto before = s.rowById<F>(id);
        const DateTime now = DateTime::now();
        deleted = s.remove(F::def, byId(F::id.index, id)) > 0;
        if (!deleted)
            return;
        // Built from the id and time alone: the row is gone, so queueFollowup would find nothing
        // to send.
        outbox.push_back({sync_entity::followup, id, QStringLiteral("delete"), deleteChangePayload(id, now), now});
        refreshStatsOf(s, before ? before->get(F::companyId) : std::nullopt);
    });
    return deleted;
}

void LocalFollowupRepo::upsertFromServerIn(LocalDbSession &s, const Followup &followup)
{
    server_upsert::followup(s, followupToRow(followup));
}

void LocalFollowupRepo::upsertPageFromServerIn(LocalDbSession &s, const std::vector<Followup> &followups)
{
    // The whole page is converted first and handed over as one batch; prefer this to calling
    // upsertFromServerIn in a loop.
    std::vector<LocalFollowupsCompanion> rows;
    rows.reserve(followups.size());
    for (const Followup &followup : followups)
        rows.push_back(followupToRow(followup));
    server_upsert::followups(s, rows);
}

// ---------------------------------------------------------------- async forms

QCoro::Task<std::vector<Followup>> LocalFollowupRepo::withAttachments(std::vector<LocalFollowup> rows,
                                                                      std::map<QString, QStringList> thumbnails)
{
    std::vector<Followup> out;
    if (rows.empty())
        co_return out;
    QStringList ids;
    for (const auto &row : rows)
        ids.append(row.get(F::id));
    std::map<QString, std::vector<FollowupAttachment>> attachments;
    // A failing attachment store must not hide the follow-ups. The error is logged, the map stays
    // empty and the rows are returned without attachments.
    try {
        FollowupAttachLocal store(m_db);
        auto read = store.attachmentsOfMany(ids);
        attachments = co_await read;
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("local_followup_repo: 本地附件读取失败，列表按无附件降级（%1 条跟进）").arg(rows.size()),
                      QStringLiteral("LocalFirst"), QString::fromUtf8(e.what()));
    }
    // Keeps the order of the rows. Attachment lists are moved out of the map, so it must not be
    // read after this loop.
    for (const auto &row : rows) {
        const auto shots = thumbnails.find(row.get(F::id));
        const QStringList images = shots == thumbnails.end() ? QStringList() : shots->second;
        auto found = attachments.find(row.get(F::id));
        out.push_back(followupFromRow(row, found == attachments.end() ? std::vector<FollowupAttachment>{}
                                                                       : std::move(found->second),
                                      images));
    }
    co_return out;
}

QCoro::Task<std::vector<Followup>> LocalFollowupRepo::listRows(LocalQuery query)
{
    // The database read is finished before the attachments are loaded, so the two are not one
    // snapshot.
    auto read = m_db->readValue<RowsRead>(rowsJob(std::move(query)));
    RowsRead rows = co_await read;
    auto build = withAttachments(std::move(rows.rows), std::move(rows.thumbnails));
    co_return co_await build;
}

QCoro::Task<std::vector<Followup>> LocalFollowupRepo::listByCompany(QString companyId, FollowupListQuery query)
{
    // Offset and limit count rows of the filtered query: limit 50 with offset 50 skips the first
    // 50 and gives the next 50 at most.
    LocalQuery q = followupsOfCompanyQuery(companyId, query.projectId, query.includeWithoutProject);
    q.limit(query.limit, query.offset);
    auto task = listRows(std::move(q));
    co_return co_await task;
}

QCoro::Task<std::vector<Followup>> LocalFollowupRepo::listRecent(qint64 limit)
{
    auto task = listRows(recentFollowupsQuery(limit));
    co_return co_await task;
}

QCoro::Task<qint64> LocalFollowupRepo::countAll()
{
    // No filter, so follow-ups without a client count too.
    co_return co_await m_db->count(F::def);
}

QCoro::Task<std::optional<Followup>> LocalFollowupRepo::getById(QString id)
{
    LocalQuery q = LocalQuery::of<F>();
    q.setFilter(byId(F::id.index, id));
    q.limit(1);
    // Goes through listRows, so a single follow-up carries thumbnails and attachments just as a
    // listed one does.
    auto task = listRows(std::move(q));
    auto found = co_await task;
    if (found.empty())
        co_return std::nullopt;
    co_return Followup(found.front());
}

QCoro::Task<std::optional<Followup>> LocalFollowupRepo::create(FollowupCreateRequest request)
{
    auto id = std::make_shared<QString>();
    auto write = runWrite(m_db, createJob(std::move(request), id));
    co_await write;
    // Reads the stored row back instead of echoing the request, so the answer shows the resolved
    // deal and the stored times.
    auto read = getById(*id);
    co_return co_await read;
}

QCoro::Task<bool> LocalFollowupRepo::update(QString id, QString summary)
{
    auto changed = std::make_shared<bool>(false);
    auto write = runWrite(m_db, updateJob(std::move(id), std::move(summary), changed));
    co_await write;
    // False means that no row had this id; a write that was rolled back throws instead.
    co_return bool(*changed);
}

QCoro::Task<bool> LocalFollowupRepo::updateContent(QString id, std::optional<QString> summary, QStringList needs,
                                                   std::optional<QString> amount, std::optional<QString> nextAction,
                                                   std::optional<QString> notes, QStringList clearedFields)
{
    auto changed = std::make_shared<bool>(false);
    // Filled by position. Amount, next action and notes share one type, so swapping them here
    // would still compile and store the values in the wrong columns.
    ContentUpdate u{std::move(id), std::move(summary), std::move(needs), std::move(amount),
                    std::move(nextAction), std::move(notes), std::move(clearedFields)};
    auto write = runWrite(m_db, contentJob(std::move(u), changed));
    co_await write;
    co_return bool(*changed);
}

QCoro::Task<bool> LocalFollowupRepo::remove(QString id)
{
    auto deleted = std::make_shared<bool>(false);
    // Built before the id is moved into the job below; id "42" gives "followup_42".
    const QString document = QStringLiteral("followup_") + id;
    auto write = runWrite(m_db, deleteJob(std::move(id), deleted));
    co_await write;
    // Runs only once the delete is committed, because cleanupOrphans looks for follow-ups the
    // database no longer has. It clears other orphans along with this one.
    if (*deleted) {
        FollowupAttachLocal store(m_db);
        auto cleanup = store.cleanupOrphans();
        (void)co_await cleanup;
        auto vectors = removeRecordVectors(m_db, {document});
        co_await vectors;
    }
    co_return bool(*deleted);
}

QCoro::Task<void> LocalFollowupRepo::upsertFromServer(Followup followup)
{
    // A plain transaction rather than runWrite: the record came from the server, so there is no
    // local change to queue with it.
    auto task = m_db->transactionValue<bool>(upsertJob(std::move(followup)));
    (void)co_await task;
}

QCoro::Task<std::optional<std::vector<TimelineDay>>> LocalFollowupRepo::timelineDaily(TimelineDailyRequest request)
{
    auto task = localTimelineDaily(m_db, std::move(request));
    co_return co_await task;
}

} // namespace corvana
