/*
 * Keeps sales actions in the local database and pairs changes made here with the outbox entries
 * that report them. The static steps run inside a caller's session, wrap their writes in a
 * savepoint and append to the caller's outbox vector. The coroutine methods put such a step into a
 * job, give it to writeWithOutbox and, once the await returns, read the outcome from an object
 * shared with the job. Status moves, forward or back, go through moveStatusIn, which checks the
 * stored status first. Records coming from the server take a separate path that has no outbox
 * vector.
 */
#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/replaced_ids.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_types.h"

#include <QHash>

namespace corvana {

namespace {

using A = LocalSalesActionsTable;

const QString actionRepoPrefix = QStringLiteral("local_sales_action_repo");
const QString statusTag = QStringLiteral("SalesAction");

// Reads the action back and queues it when it is there.
std::optional<SalesAction> queueAction(LocalDbSession &s, const QString &id, const QString &op, const DateTime &at,
                                       std::vector<OutboxChange> &outbox)
{
    // The row is read again after the write so that the payload holds the full stored action,
    // including columns a partial update did not touch.
    const auto row = s.rowById<A>(id);
    if (!row)
        return std::nullopt;
    // Callers pass the same time they wrote to updatedAt, so the row and its queued change agree.
    outbox.push_back({sync_entity::salesAction, id, op, salesActionChangePayload(*row, op), at});
    return SalesAction::fromLocalRow(*row);
}

// A transition or a revert: the stored action, the rule of the move, the
// update and its outbox entry; `warning` names a refused move.
std::optional<SalesAction> moveStatusIn(LocalDbSession &s, const QString &id, const QString &status, bool revert,
                                        const std::optional<QString> &skipReason, std::vector<OutboxChange> &outbox,
                                        std::optional<QString> &warning)
{
    std::optional<SalesAction> moved;
    // The status check and the update share one savepoint. The early returns leave `moved` empty
    // and the outbox untouched.
    s.savepoint([&] {
        const auto stored = s.rowById<A>(id);
        // A missing action sets no warning, which lets the caller tell it from a refused move.
        if (!stored)
            return;
        const QString from = stored->get(A::status);
        // The flag picks which rule applies. For example "scheduled" to "done" passes as a
        // transition, but as a revert it is refused, because "scheduled" is not a status that can
        // be reverted from.
        if (!(revert ? isAllowedRevert(from, status) : isAllowedTransition(from, status))) {
            warning = QStringLiteral("local_sales_action_repo: ")
                      + (revert ? QStringLiteral("非法回退 ") : QStringLiteral("非法状态流转 ")) + from
                      + QStringLiteral(" → ") + status;
            return;
        }
        // One reading of the clock serves updatedAt, completedAt and the outbox entry.
        const DateTime now = DateTime::now();
        LocalSalesActionsCompanion update;
        update.set(A::status, status).set(A::updatedAt, std::optional<DateTime>(now));
        // A revert takes the completion back; "skipped" keeps its reason, "done" its time.
        if (revert)
            update.set(A::completedAt, std::optional<DateTime>());
        else if (status == QStringLiteral("skipped"))
            update.set(A::skipReason, skipReason);
        else if (status == QStringLiteral("done"))
            update.set(A::completedAt, std::optional<DateTime>(now));
        // The change is queued only if a row was really updated, so the outbox holds no entry for
        // a write that did nothing.
        if (s.update(update, byId(A::id.index, id)) > 0)
            moved = queueAction(s, id, QStringLiteral("update"), now, outbox);
    });
    return moved;
}

// Carries the outcome out of a job, whose own return value is the outbox list. Action alone means
// moved, warning alone means refused, and both empty means no such action.
struct MoveResult
{
    std::optional<SalesAction> action{};
    std::optional<QString> warning{};
};

// Binds a status move into a job that owns its arguments by value. The result is held by shared
// pointer, so it stays valid for whichever of the job and the waiting coroutine finishes last.
LocalWriteJob moveJob(QString id, QString status, std::optional<QString> reason, bool revert,
                      std::shared_ptr<MoveResult> result)
{
    return [id = std::move(id), status = std::move(status), reason = std::move(reason), revert,
            result](LocalDbSession &s) {
        // The list starts empty for each run and is returned to writeWithOutbox; a refused move
        // returns it empty.
        std::vector<OutboxChange> outbox;
        result->action = moveStatusIn(s, id, status, revert, reason, outbox, result->warning);
        return outbox;
    };
}

// The created action goes out through `result`, which stays empty if createIn could not read the
// new row back.
LocalWriteJob createJob(SalesActionCreateRequest request, std::shared_ptr<std::optional<SalesAction>> result)
{
    return [request = std::move(request), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalSalesActionRepo::createIn(s, request, outbox);
        return outbox;
    };
}

// `result` becomes true only when a row was removed; an unknown id yields false and an empty
// outbox list.
LocalWriteJob deleteJob(QString id, std::shared_ptr<bool> result)
{
    return [id = std::move(id), result](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *result = LocalSalesActionRepo::deleteIn(s, id, outbox);
        return outbox;
    };
}

// Rows are converted inside the job, so the caller receives plain SalesAction values and needs no
// session.
std::function<std::vector<SalesAction>(LocalDbSession &)> listActionsJob(QStringList statuses)
{
    return [statuses = std::move(statuses)](LocalDbSession &s) {
        std::vector<SalesAction> out;
        for (const auto &row : s.selectRows<A>(salesActionsQuery(statuses)))
            out.push_back(SalesAction::fromLocalRow(row));
        return out;
    };
}

std::function<std::optional<SalesAction>(LocalDbSession &)> getActionJob(QString id)
{
    return [id = std::move(id)](LocalDbSession &s) { return LocalSalesActionRepo::getByIdIn(s, id); };
}

// Turns a false answer from writeWithOutbox into an exception. The job may already have filled its
// shared result by then, so throwing here keeps callers from reporting a change that was rolled
// back.
QCoro::Task<void> runActionWrite(std::shared_ptr<LocalDatabase> db, LocalWriteJob job)
{
    auto write = writeWithOutbox(std::move(db), actionRepoPrefix, std::move(job));
    if (!co_await write)
        throw LocalWriteError("local_sales_action_repo: outbox enqueue failed, the change was rolled back");
}

} // namespace

// Forward moves only. A status without an entry ("done", "skipped", "rescheduled") looks up an
// empty list, so nothing leads out of it here. "draft" to "done" is refused too: the action has to
// become "scheduled" first. Staying in the same status is not a transition either.
bool isAllowedTransition(const QString &from, const QString &to)
{
    static const QHash<QString, QStringList> allowed{
        {QStringLiteral("draft"), {QStringLiteral("scheduled"), QStringLiteral("skipped")}},
        {QStringLiteral("scheduled"),
         {QStringLiteral("doing"), QStringLiteral("done"), QStringLiteral("skipped"), QStringLiteral("rescheduled")}},
        {QStringLiteral("doing"), {QStringLiteral("done"), QStringLiteral("skipped")}},
    };
    return allowed.value(from).contains(to);
}

// Only "done" and "rescheduled" can be taken back, and only to one of the active statuses. A
// "skipped" action therefore stays skipped under both rules.
bool isAllowedRevert(const QString &from, const QString &to)
{
    return (from == QStringLiteral("done") || from == QStringLiteral("rescheduled"))
           && activeSalesActionStatuses().contains(to);
}

LocalSalesActionRepo::LocalSalesActionRepo(std::shared_ptr<LocalDatabase> db)
    : m_db(std::move(db))
{
}

// ---------------------------------------------------------------- steps

std::optional<SalesAction> LocalSalesActionRepo::getByIdIn(LocalDbSession &s, const QString &id)
{
    const auto row = s.rowById<A>(id);
    if (!row)
        return std::nullopt;
    return SalesAction::fromLocalRow(*row);
}

std::optional<SalesAction> LocalSalesActionRepo::createIn(LocalDbSession &s, const SalesActionCreateRequest &r,
                                                          std::vector<OutboxChange> &outbox)
{
    std::optional<SalesAction> created;
    s.savepoint([&] {
        // The id is made here, before the insert, so the outbox entry can name the action without
        // waiting for a server.
        const QString id = newId();
        const DateTime now = DateTime::now();
        // A low-confidence suggestion waits as a draft: 0.65 gives "draft", 0.8 gives "scheduled".
        // A request without a confidence value is scheduled directly.
        const bool draft = r.aiConfidence && *r.aiConfidence < 0.7;
        LocalSalesActionsCompanion row;
        // The project id passes through currentIdIn, so an id that a sync replaced is stored as
        // the deal that took its place. The client and follow-up ids are stored as given.
        row.set(A::id, id)
            .set(A::clientId, r.clientId)
            .set(A::clientNameSnapshot, r.clientNameSnapshot)
            .set(A::projectId, currentIdIn(s, sync_entity::project, r.projectId))
            .set(A::followupId, r.followupId)
            .set(A::screenshotIdsJson, std::optional<QString>())
            .set(A::actionType, r.actionType)
            .set(A::title, r.title)
            .set(A::detail, r.detail)
            .set(A::status, draft ? QStringLiteral("draft") : QStringLiteral("scheduled"))
            .set(A::dueAt, r.dueAt)
            .set(A::priority, r.priority)
            .set(A::estMinutes, r.estMinutes)
            .set(A::location, r.location)
            .set(A::source, r.source)
            .set(A::aiConfidence, r.aiConfidence)
            .set(A::createdAt, now)
            .set(A::updatedAt, std::optional<DateTime>(now));
        s.insert(row);
        // The returned action comes from the stored row, not from the request.
        created = queueAction(s, id, QStringLiteral("create"), now, outbox);
    });
    return created;
}

// Forward move within a caller's transaction. The skip reason is written only when the target is
// "skipped"; for other targets it is ignored.
std::optional<SalesAction> LocalSalesActionRepo::transitionIn(LocalDbSession &s, const QString &id,
                                                              const QString &status,
                                                              const std::optional<QString> &skipReason,
                                                              std::vector<OutboxChange> &outbox,
                                                              std::optional<QString> &warning)
{
    return moveStatusIn(s, id, status, false, skipReason, outbox, warning);
}

// This one is the revert, despite its general name: it clears completedAt and accepts only the
// moves isAllowedRevert permits.
std::optional<SalesAction> LocalSalesActionRepo::changeStatusIn(LocalDbSession &s, const QString &id,
                                                                const QString &status,
                                                                std::vector<OutboxChange> &outbox,
                                                                std::optional<QString> &warning)
{
    return moveStatusIn(s, id, status, true, std::nullopt, outbox, warning);
}

// Returns false and queues nothing when no row has the id.
bool LocalSalesActionRepo::deleteIn(LocalDbSession &s, const QString &id, std::vector<OutboxChange> &outbox)
{
    bool deleted = false;
    s.savepoint([&] {
        const DateTime now = DateTime::now();
        // The row is gone after this, so the entry cannot come from queueAction; its payload is
        // built from the id and the time alone.
        deleted = s.remove(A::def, byId(A::id.index, id)) > 0;
        if (deleted)
            outbox.push_back({sync_entity::salesAction, id, QStringLiteral("delete"), deleteChangePayload(id, now), now});
    });
    return deleted;
}

// ---------------------------------------------------------------- async forms

QCoro::Task<std::optional<std::vector<SalesAction>>> LocalSalesActionRepo::listOf(QStringList statuses,
                                                                                 bool catchErrors)
{
    // Stays empty only when a failed read is swallowed. A read that finds no rows gives a present
    // but empty list, so callers can tell the two apart.
    std::optional<std::vector<SalesAction>> out;
    try {
        auto task = m_db->readValue<std::vector<SalesAction>>(listActionsJob(std::move(statuses)));
        out = co_await task;
    } catch (const std::exception &e) {
        // Drafts let the error reach the caller; the active list is logged and answered with none
        // instead.
        if (!catchErrors)
            throw;
        Logger::error(QStringLiteral("getActiveActions 本地查询失败: ") + QString::fromUtf8(e.what()),
                      QStringLiteral("LocalFirst"));
    }
    co_return out;
}

// A failed read throws here, unlike in listActive.
QCoro::Task<std::optional<std::vector<SalesAction>>> LocalSalesActionRepo::listDrafts()
{
    auto task = listOf({QStringLiteral("draft")}, false);
    co_return co_await task;
}

// A failed read comes back as none, so test the optional before using the list.
QCoro::Task<std::optional<std::vector<SalesAction>>> LocalSalesActionRepo::listActive()
{
    auto task = listOf(activeSalesActionStatuses(), true);
    co_return co_await task;
}

// Shared by transition and changeStatus; `revert` selects the rule. Throws LocalWriteError when
// the outbox write fails.
QCoro::Task<std::optional<SalesAction>> LocalSalesActionRepo::move(QString id, QString status,
                                                                   std::optional<QString> skipReason, bool revert)
{
    auto result = std::make_shared<MoveResult>();
    auto write = runActionWrite(m_db, moveJob(std::move(id), std::move(status), std::move(skipReason), revert, result));
    co_await write;
    // The job only records the warning. It is logged here, after the write has returned to this
    // coroutine.
    if (result->warning)
        Logger::warning(*result->warning, statusTag);
    co_return std::optional<SalesAction>(result->action);
}

QCoro::Task<std::optional<SalesAction>> LocalSalesActionRepo::transition(QString id, QString status,
                                                                         std::optional<QString> skipReason)
{
    auto task = move(std::move(id), std::move(status), std::move(skipReason), false);
    co_return co_await task;
}

QCoro::Task<std::optional<SalesAction>> LocalSalesActionRepo::changeStatus(QString id, QString status)
{
    auto task = move(std::move(id), std::move(status), std::nullopt, true);
    co_return co_await task;
}

// Succeeds from "draft" alone, the one status whose allowed targets include "scheduled".
QCoro::Task<std::optional<SalesAction>> LocalSalesActionRepo::confirm(QString id)
{
    auto task = transition(std::move(id), QStringLiteral("scheduled"));
    co_return co_await task;
}

// Allowed from "draft", "scheduled" and "doing".
QCoro::Task<std::optional<SalesAction>> LocalSalesActionRepo::skip(QString id, std::optional<QString> reason)
{
    auto task = transition(std::move(id), QStringLiteral("skipped"), std::move(reason));
    co_return co_await task;
}

// Allowed from "scheduled" and "doing"; the move also stamps completedAt.
QCoro::Task<std::optional<SalesAction>> LocalSalesActionRepo::complete(QString id)
{
    auto task = transition(std::move(id), QStringLiteral("done"));
    co_return co_await task;
}

QCoro::Task<std::optional<SalesAction>> LocalSalesActionRepo::create(SalesActionCreateRequest request)
{
    auto result = std::make_shared<std::optional<SalesAction>>();
    auto write = runActionWrite(m_db, createJob(std::move(request), result));
    co_await write;
    // No action to read back means nothing to look up by id.
    if (!*result)
        co_return std::nullopt;
    // A second read after the write finished, so the caller gets the row as it is stored by then,
    // or none if it has gone meanwhile.
    auto read = getById((*result)->id);
    co_return co_await read;
}

// False means that no such action existed; a failed write throws instead.
QCoro::Task<bool> LocalSalesActionRepo::remove(QString id)
{
    auto result = std::make_shared<bool>(false);
    auto write = runActionWrite(m_db, deleteJob(std::move(id), result));
    co_await write;
    co_return bool(*result);
}

QCoro::Task<std::optional<SalesAction>> LocalSalesActionRepo::getById(QString id)
{
    auto task = m_db->readValue<std::optional<SalesAction>>(getActionJob(std::move(id)));
    co_return co_await task;
}

namespace {
// Empty lists are stored as none, as the pull's reader stores them.
std::optional<QString> listTextOrNull(const QStringList &list)
{
    if (list.isEmpty())
        return std::nullopt;
    return json::dump(json::fromStringList(list));
}
} // namespace

// Writes a server record in the caller's session. With no outbox parameter it cannot queue the
// record back as a local change. Ids are taken as they come, without currentIdIn.
void LocalSalesActionRepo::upsertFromServerIn(LocalDbSession &s, const SalesAction &a)
{
    using T = LocalSalesActionsTable;
    LocalSalesActionsCompanion c;
    // The names differ for one pair: the record's contactId is stored in the customerId column.
    c.set(T::id, a.id)
        .set(T::clientId, a.clientId)
        .set(T::clientNameSnapshot, a.clientNameSnapshot)
        .set(T::projectId, a.projectId)
        .set(T::followupId, a.followupId)
        .set(T::detail, a.detail)
        .set(T::priority, a.priority)
        .set(T::location, a.location)
        .set(T::skipReason, a.skipReason)
        .set(T::resultFollowupId, a.resultFollowupId)
        .set(T::customerId, a.contactId)
        .set(T::screenshotIdsJson, listTextOrNull(a.screenshotIds))
        .set(T::aiExtractedFieldsJson, listTextOrNull(a.aiExtractedFields))
        .set(T::actionType, a.actionType)
        .set(T::title, a.title)
        .set(T::status, a.status)
        .set(T::source, a.source)
        .set(T::dueAt, a.dueAt)
        .set(T::completedAt, a.completedAt)
        .set(T::updatedAt, a.updatedAt)
        .set(T::createdAt, a.createdAt)
        .set(T::estMinutes, a.estMinutes)
        .set(T::aiConfidence, a.aiConfidence);
    server_upsert::salesAction(s, std::move(c));
}

} // namespace corvana
