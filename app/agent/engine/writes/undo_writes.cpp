/*
 * Takes back a local write, using the undo entry that was recorded after it; undoLocalWrite picks
 * the path by the entry's tool name and answers none for a kind it does not know. The kinds in
 * undoJobOf each become one LocalWriteJob that re-reads its target, declines when a kept stamp no
 * longer matches, and otherwise returns the outbox changes of the revert. The job leaves the
 * user's text in a shared string, which commitUndo reads once the write is done. Creating a
 * client, a follow-up or a war report has its own path, because work outside one job belongs to
 * it.
 */
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/engine/writes/write_steps.h"
#include "app/agent/engine/writes/write_tools.h"

#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contracts/local_contract_repo.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/default_project.h"
#include "app/intake/local_pending_item_repository.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace corvana {

namespace {

using namespace write_steps;

// The text the undo answers, set by the job.
using Said = std::shared_ptr<QString>;

// A stamp missing from the entry reads as empty text, which is also what stampOf gives for a row
// without updated_at. changedSince therefore asks contains() first to tell the two apart.
QString stampAt(const UndoEntry &e, const char *key)
{
    return json::stringAt(e.stamps, key).value_or(QString());
}

// A stamp kept at the write that no longer matches: someone changed the row since.
bool changedSince(const UndoEntry &e, const char *key, const std::optional<DateTime> &updatedAt)
{
    // An entry without a stamp under this key counts as unchanged, so the undo goes ahead. The
    // comparison is on text: the kept stamp must have been made with stampOf too, since another
    // rendering of the same moment would read as a change.
    return e.stamps.contains(key) && stampAt(e, key) != stampOf(updatedAt);
}

// Missing and blank arguments both come back empty, so callers test isEmpty() alone to learn
// whether the write recorded a value.
QString argText(const UndoEntry &e, const char *key)
{
    return json::stringAt(e.args, key).value_or(QString()).trimmed();
}

// The job fills `said` and this coroutine reads it afterwards, so the string is shared between
// them. Each path through a job has to set it, or the user is answered with an empty text.
QCoro::Task<UndoOutcome> commitUndo(std::shared_ptr<LocalDatabase> db, LocalWriteJob job, Said said)
{
    auto write = writeWithOutbox(std::move(db), QStringLiteral("local_tool_executor"), std::move(job));
    const bool written = co_await write;
    if (!written)
        co_return UndoOutcome{QStringLiteral("撤销失败：") + writeFailedText + QStringLiteral("。"), true};
    // A job that declined also arrives here, because it did run; its text alone tells the user so.
    // The flag is true only for a write that did not land.
    co_return UndoOutcome{*said, false};
}

// ---------------------------------------------------------------- client

struct ClientCheck
{
    bool exists = false;
    // Also set when the client row is untouched but other records now hang on it. It stays false
    // for a missing client, so `exists` has to be looked at first.
    bool changed = false;
};

// Records the cascade of a delete would take with it, beside the client's default deal.
bool holdsOtherRecords(LocalDbSession &s, const Client &client)
{
    const QString &id = client.id;
    // The default deal is made along with the client and must not block the undo. With one deal
    // that is the default, the count goes from 1 to 0 and the other tables decide; with a second
    // deal it stays at 1 and the undo is refused. A default id whose row is gone is not
    // subtracted.
    qint64 deals = s.count(LocalProjectsTable::def, byId(LocalProjectsTable::clientId.index, id));
    if (client.defaultProjectId && s.rowById<LocalProjectsTable>(*client.defaultProjectId))
        --deals;
    return deals > 0 || s.count(LocalContactsTable::def, byId(LocalContactsTable::clientId.index, id)) > 0
           || s.count(LocalFollowupsTable::def, byId(LocalFollowupsTable::companyId.index, id)) > 0
           || s.count(LocalContractsTable::def, byId(LocalContractsTable::clientId.index, id)) > 0
           || s.count(LocalSalesActionsTable::def, byId(LocalSalesActionsTable::clientId.index, id)) > 0;
}

QCoro::Task<UndoOutcome> undoCreateClient(std::shared_ptr<LocalDatabase> db, UndoEntry e)
{
    // The lambda holds its own copy of the entry, because e.targetId is needed again for the
    // delete after this read.
    std::function<ClientCheck(LocalDbSession &)> read = [e](LocalDbSession &s) {
        ClientCheck check;
        const auto client = LocalClientRepo::getByIdIn(s, e.targetId);
        check.exists = bool(client);
        // A missing stamp match or a dependent record is enough to refuse. The deal is looked at
        // only when both tests pass, so its result cannot overwrite a refusal found here.
        check.changed = client && (changedSince(e, "client", client->updatedAt) || holdsOtherRecords(s, *client));
        // The default deal goes with the client: one filled in since keeps both.
        if (client && !check.changed && client->defaultProjectId)
            if (const auto deal = LocalProjectRepo::getByIdIn(s, *client->defaultProjectId))
                check.changed = changedSince(e, "deal", deal->updatedAt);
        return check;
    };
    const ClientCheck check = co_await db->readValue<ClientCheck>(std::move(read));
    if (!check.exists)
        co_return UndoOutcome{QStringLiteral("撤销失败：客户不存在。")};
    if (check.changed)
        co_return UndoOutcome{changedSinceText};
    // The repository's delete queues it and clears the files and index entries after the commit.
    LocalClientRepo clients(db);
    bool removed = false;
    bool outboxFailed = false;
    // Only LocalWriteError is turned into the failure text; other exceptions go on to the caller.
    // `removed` stays false when the client was gone by the time of the delete, which gives the
    // "不存在" answer below.
    try {
        auto removing = clients.remove(e.targetId);
        removed = co_await removing;
    } catch (const LocalWriteError &) {
        outboxFailed = true;
    }
    if (outboxFailed)
        co_return UndoOutcome{QStringLiteral("撤销失败：") + writeFailedText + QStringLiteral("。"), true};
    co_return UndoOutcome{removed ? QStringLiteral("已撤销：删除了刚才创建的客户。") : QStringLiteral("撤销失败：客户不存在。")};
}

// Three cases matter here. With industry now "B": no "industry" key keeps "B", a key holding null
// gives none so that the caller empties the field, and a key holding "A" gives "A".
std::optional<QString> priorValue(const Json &args, const char *key, const std::optional<QString> &current)
{
    if (!args.contains(key))
        return current; // an entry without the key keeps what is there
    return json::stringAt(args, key);
}

LocalWriteJob undoUpdateClientJob(UndoEntry e, Said said)
{
    return [e = std::move(e), said](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        const auto client = LocalClientRepo::getByIdIn(s, e.targetId);
        if (!client) {
            *said = QStringLiteral("撤销失败：客户不存在。");
            return outbox;
        }
        // The stamp was taken after the update, so a match means the row still holds what that
        // update wrote and putting the old values back loses no later edit.
        if (changedSince(e, "client", client->updatedAt)) {
            *said = changedSinceText;
            return outbox;
        }
        // Starts from the row as it is now, so address, phone, notes and the other fields that
        // update_client does not touch go back unchanged.
        ClientWriteRequest r = writeRequestOf(*client);
        // The name is not optional in the request, so a null or absent prior name falls back to
        // the current one.
        r.name = priorValue(e.args, "name", client->name).value_or(client->name);
        r.industry = priorValue(e.args, "industry", client->industry);
        r.city = priorValue(e.args, "city", client->city);
        r.customerLevel = priorValue(e.args, "level", client->customerLevel);
        // A field that was empty before the write is emptied again.
        if (!r.industry && client->industry)
            r.clearedFields.insert(QStringLiteral("industry"));
        // For example, a city that was null before the write and is "X" now gives an empty r.city
        // beside a set client->city, and is named for clearing. If both are empty there is nothing
        // to clear.
        if (!r.city && client->city)
            r.clearedFields.insert(QStringLiteral("city"));
        // The names differ by side: the undo entry calls this field "level", while the set of
        // cleared fields calls it "customer_level".
        if (!r.customerLevel && client->customerLevel)
            r.clearedFields.insert(QStringLiteral("customer_level"));
        const bool updated = bool(LocalClientRepo::updateIn(s, e.targetId, r, outbox).client);
        *said = updated ? QStringLiteral("已撤销：客户字段已恢复原值。") : QStringLiteral("撤销失败：客户更新未生效。");
        return outbox;
    };
}

// ---------------------------------------------------------------- follow-up and contract

// How an undo that deleted its record ends: a deal the write moved but that
// changed since keeps its stage, and the user is told so.
QString dealLeftClause(const QString &dealId, const QString &priorStage, bool restored)
{
    // The extra clause is for one case only: a deal and its prior stage were recorded, yet the
    // stage was not put back. A write that moved no deal has nothing to report and ends with a
    // plain full stop.
    if (dealId.isEmpty() || priorStage.isEmpty() || restored)
        return QStringLiteral("。");
    return QStringLiteral("（商机已在之后被修改，阶段未恢复）。");
}

// The deal the write moved goes back only while nobody touched it since.
bool dealUnchanged(LocalDbSession &s, const UndoEntry &e, const QString &dealId)
{
    // A deal that no longer exists counts as not restorable, the same as one that was edited.
    const auto deal = LocalProjectRepo::getByIdIn(s, dealId);
    return deal && !changedSince(e, "deal", deal->updatedAt);
}

LocalWriteJob undoFollowupJob(UndoEntry e, Said said)
{
    return [e = std::move(e), said](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        const auto row = s.rowById<LocalFollowupsTable>(e.targetId);
        if (!row) {
            *said = QStringLiteral("撤销失败：跟进记录不存在。");
            return outbox;
        }
        if (changedSince(e, "followup", row->get(LocalFollowupsTable::updatedAt))) {
            *said = changedSinceText;
            return outbox;
        }
        const QString dealId = argText(e, "deal_id");
        const QString prior = argText(e, "prior_stage");
        // Decided before the delete, so the stamp is compared with the deal as it stood when this
        // job started. A changed deal does not stop the undo: the follow-up still goes, and
        // dealLeftClause tells the user that the stage was left.
        const bool restoreDeal = !dealId.isEmpty() && !prior.isEmpty() && dealUnchanged(s, e, dealId);
        if (!LocalFollowupRepo::deleteIn(s, e.targetId, outbox)) {
            *said = QStringLiteral("撤销失败：跟进记录不存在。");
            return outbox;
        }
        if (restoreDeal)
            (void)LocalProjectRepo::setStageIn(s, dealId, prior, outbox);
        *said = QStringLiteral("已撤销：删除了刚才创建的跟进记录") + dealLeftClause(dealId, prior, restoreDeal);
        return outbox;
    };
}

QCoro::Task<UndoOutcome> undoFollowup(std::shared_ptr<LocalDatabase> db, UndoEntry e)
{
    auto said = std::make_shared<QString>();
    // Built before the entry is moved into the job on the next line; afterwards e.targetId can no
    // longer be relied on.
    const QString document = QStringLiteral("followup_") + e.targetId;
    auto undoing = commitUndo(db, undoFollowupJob(std::move(e), said), said);
    const UndoOutcome outcome = co_await undoing;
    // The opening words of the text are the only sign here that the record was deleted, so
    // rewording the success text in undoFollowupJob would silently skip this cleanup. It comes
    // after the commit, so a declined or failed undo leaves the vectors and attachments alone.
    if (outcome.text.startsWith(u"已撤销")) {
        auto vectors = removeRecordVectors(db, {document});
        co_await vectors;
        auto attachments = cleanupOrphanAttachments(db);
        (void)co_await attachments;
    }
    co_return outcome;
}

LocalWriteJob undoContractJob(UndoEntry e, Said said)
{
    return [e = std::move(e), said](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        const auto contract = LocalContractRepo::getByIdIn(s, e.targetId);
        if (!contract) {
            *said = QStringLiteral("撤销失败：合同不存在。");
            return outbox;
        }
        if (changedSince(e, "contract", contract->updatedAt)) {
            *said = changedSinceText;
            return outbox;
        }
        // Stays empty when the contract moved no deal or the deal changed since. The contract is
        // removed in either case, and the same value decides the closing clause of the answer.
        std::optional<ContractDealMove> restore;
        const QString dealId = argText(e, "deal_id");
        if (!dealId.isEmpty() && dealUnchanged(s, e, dealId))
            restore = ContractDealMove{dealId, argText(e, "prior_stage")};
        const bool removed = LocalContractRepo::removeIn(s, e.targetId, restore, outbox);
        *said = removed ? QStringLiteral("已撤销：删除了刚才创建的合同")
                              + dealLeftClause(dealId, argText(e, "prior_stage"), restore.has_value())
                        : QStringLiteral("撤销失败：合同不存在。");
        return outbox;
    };
}

// ---------------------------------------------------------------- sales actions

LocalWriteJob undoCreateActionJob(UndoEntry e, Said said)
{
    return [e = std::move(e), said](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        // A missing action falls through: the && below skips the delete and the answer is that the
        // action does not exist. Only an action that is there and was edited gets the "changed"
        // text.
        const auto action = LocalSalesActionRepo::getByIdIn(s, e.targetId);
        if (action && changedSince(e, "action", action->updatedAt)) {
            *said = changedSinceText;
            return outbox;
        }
        const bool deleted = action && LocalSalesActionRepo::deleteIn(s, e.targetId, outbox);
        *said = deleted ? QStringLiteral("已撤销：删除了刚才创建的行动。") : QStringLiteral("撤销失败：行动不存在。");
        return outbox;
    };
}

LocalWriteJob undoCompleteJob(UndoEntry e, Said said)
{
    return [e = std::move(e), said](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        // Shared by two outcomes: the action is gone, or the repository did not accept the change
        // of status.
        const QString failed = QStringLiteral("撤销失败：行动不存在或已不是已完成状态。");
        const auto action = LocalSalesActionRepo::getByIdIn(s, e.targetId);
        if (!action) {
            *said = failed;
            return outbox;
        }
        if (changedSince(e, "action", action->updatedAt)) {
            *said = changedSinceText;
            return outbox;
        }
        // An entry without an old status goes back to "scheduled", and the answer says that this
        // was assumed.
        const QString old = argText(e, "old_status");
        std::optional<QString> warning;
        const auto moved = LocalSalesActionRepo::changeStatusIn(
            s, e.targetId, old.isEmpty() ? QStringLiteral("scheduled") : old, outbox, warning);
        if (!moved)
            *said = failed;
        else if (old.isEmpty())
            *said = QStringLiteral("已撤销：行动恢复为待执行（原状态未记录，按待执行恢复）。");
        else
            *said = QStringLiteral("已撤销：行动已恢复为未完成。");
        return outbox;
    };
}

// Thrown inside the savepoint of undoRescheduleJob to roll back its deletion. It carries no data,
// because the outcome is read from `restored`.
struct RevertAbandoned
{
};

LocalWriteJob undoRescheduleJob(UndoEntry e, Said said)
{
    return [e = std::move(e), said](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        const QString successorId = argText(e, "derived_action_id");
        // The entry's target is the original action that the reschedule sealed; the action created
        // in its place is named by derived_action_id. Both are read before either is changed, so
        // the two stamps are checked against untouched rows.
        const auto sealed = LocalSalesActionRepo::getByIdIn(s, e.targetId);
        const auto successor = successorId.isEmpty() ? std::nullopt : LocalSalesActionRepo::getByIdIn(s, successorId);
        // A successor worked on since (done, moved on) or an edited original stay as they are.
        if ((sealed && changedSince(e, "action", sealed->updatedAt))
            || (successor && changedSince(e, "successor", successor->updatedAt))) {
            *said = changedSinceText;
            return outbox;
        }
        bool deleted = true;
        bool restored = false;
        // The savepoint takes back rows but knows nothing of this vector. If the delete had
        // appended a change and the restore then failed, that change would be sent for a row that
        // still exists; cutting back to the mark drops it.
        const size_t mark = outbox.size();
        try {
            s.savepoint([&] {
                if (!successorId.isEmpty())
                    deleted = LocalSalesActionRepo::deleteIn(s, successorId, outbox);
                std::optional<QString> warning;
                restored = bool(LocalSalesActionRepo::changeStatusIn(s, e.targetId, QStringLiteral("scheduled"),
                                                                     outbox, warning));
                // Both reverts or neither: a deleted successor beside a still sealed original loses the action.
                if (!restored)
                    throw RevertAbandoned{};
            });
        } catch (const RevertAbandoned &) {
            outbox.resize(mark);
        }
        // `restored` is tested first because a failed restore rolled everything back, whatever
        // `deleted` says. A successor that was already gone does not abandon the step: the
        // original is still restored and the answer reports a partial undo.
        if (!restored)
            *said = QStringLiteral("撤销失败：原行动已不存在或已不在改期封存状态，无法恢复。");
        else if (deleted)
            *said = QStringLiteral("已撤销：改期已回退（新行动已删除，原行动恢复待执行）。");
        else
            *said = QStringLiteral("已部分撤销：原行动恢复待执行，但新行动已不存在（可能已被单独处理）。");
        return outbox;
    };
}

// ---------------------------------------------------------------- pending items and stage

LocalWriteJob undoArchiveJob(UndoEntry e, Said said)
{
    return [e = std::move(e), said](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        QStringList ids;
        // The entry's target names just one item of a batch, so the list in its arguments comes
        // first and the target serves only when there is no list.
        if (e.args.contains("ids") && e.args.at("ids").is_array() && !e.args.at("ids").empty())
            ids = json::toStringList(e.args.at("ids"));
        else
            ids = {e.targetId};
        const auto items = LocalPendingItemRepository::getByIdsIn(s, ids);
        // A full pass before the first update: one item edited since refuses the whole batch, and
        // none is left half restored. Items without a stamp are not compared.
        for (const PendingItem &item : items)
            if (e.stamps.contains(json::toStd(item.id))
                && json::stringAt(e.stamps, json::toStd(item.id).c_str()).value_or(QString()) != stampOf(item.updatedAt)) {
                *said = changedSinceText;
                return outbox;
            }
        const Json prior = e.args.contains("prior_status") ? e.args.at("prior_status") : Json::object();
        qsizetype restored = 0;
        for (const PendingItem &item : items) {
            // An item whose earlier status was not recorded is skipped and not counted, since
            // there is nothing to restore it to.
            const std::optional<QString> status = json::stringAt(prior, json::toStd(item.id).c_str());
            if (!status)
                continue;
            // The item's present text is handed back as it is, so the status is the only value
            // this call sets anew.
            if (LocalPendingItemRepository::updateIn(s, item.id, item.rawText, *status, outbox))
                ++restored;
        }
        // Counts the ids asked for, not the rows found, so that deleted items show up. Three ids
        // with one deleted since give 2 restored of 3, and the partial text says "2/3".
        const qsizetype n = ids.size();
        if (restored == n)
            *said = QStringLiteral("已撤销：") + QString::number(restored) + QStringLiteral(" 条待确认项已恢复为待确认状态。");
        else if (restored == 0)
            *said = QStringLiteral("撤销失败：待确认项已不存在（可能已被删除），无法恢复。");
        else
            *said = QStringLiteral("已部分撤销：") + QString::number(restored) + u'/' + QString::number(n)
                    + QStringLiteral(" 条恢复成功，其余条目已不存在。");
        return outbox;
    };
}

LocalWriteJob undoStageJob(UndoEntry e, Said said)
{
    return [e = std::move(e), said](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        const QString old = argText(e, "old_stage");
        const auto client = LocalClientRepo::getByIdIn(s, e.targetId);
        if (!client || old.isEmpty()) {
            *said = QStringLiteral("撤销失败：客户不存在或原阶段缺失，无法恢复。");
            return outbox;
        }
        // The entry's target is the client, and the deal that moved is named in its arguments.
        // Without a recorded deal the client's default deal is used.
        QString dealId = argText(e, "deal_id");
        if (dealId.isEmpty())
            dealId = ensureDefaultProjectIn(s, client->id, DateTime::now()).value_or(QString());
        const auto deal = dealId.isEmpty() ? std::nullopt : LocalProjectRepo::getByIdIn(s, dealId);
        if (!deal) {
            *said = QStringLiteral("撤销失败：客户「") + client->name + QStringLiteral("」的默认商机不存在，无法恢复阶段。");
            return outbox;
        }
        if (changedSince(e, "deal", deal->updatedAt)) {
            *said = changedSinceText;
            return outbox;
        }
        // The update takes a whole request, so the deal's current name is passed along with the
        // old stage; a rename that left the stamp check satisfied is thereby kept.
        ProjectCreateRequest request;
        request.clientId = client->id;
        request.name = deal->name;
        request.salesStage = old;
        // The deal's update moves the client's stage column back with it, in this job.
        const bool updated = bool(LocalProjectRepo::updateIn(s, dealId, request, outbox).project);
        *said = updated ? QStringLiteral("已撤销：销售阶段已恢复为「") + stageDisplayLabel(old) + QStringLiteral("」。")
                        : QStringLiteral("撤销失败：阶段恢复未生效（商机不存在或更新被拒）。");
        return outbox;
    };
}

// ---------------------------------------------------------------- war report

UndoOutcome undoWarReport(const UndoEntry &e)
{
    const QString &path = e.targetId;
    const QFileInfo info(path);
    // A file that is already gone counts as undone, since the result the user asked for is there.
    if (!info.exists())
        return {QStringLiteral("已撤销：删除了刚才保存的战报文件。")};
    // An edited report is the user's now.
    if ((e.stamps.contains("size") && json::intAt(e.stamps, "size") != info.size())
        || (e.stamps.contains("mtime") && json::intAt(e.stamps, "mtime") != info.lastModified().toMSecsSinceEpoch()))
        return {changedSinceText};
    QFile file(path);
    if (!file.remove()) {
        Logger::warning(QStringLiteral("战报文件删除失败（撤销）: ") + path + QStringLiteral(" (") + file.errorString()
                            + u')',
                        logTag);
        return {QStringLiteral("已清除撤销记录，但战报文件删除失败，请手动删除：") + path};
    }
    return {QStringLiteral("已撤销：删除了刚才保存的战报文件。")};
}

using UndoJob = LocalWriteJob (*)(UndoEntry, Said);

// Kinds whose undo is a single job. The strings have to equal those given to recordUndo by the
// write tools; a mismatch ends in nullptr and the entry is answered as unknown.
UndoJob undoJobOf(const QString &kind)
{
    if (kind == u"update_client")
        return &undoUpdateClientJob;
    if (kind == u"create_contract")
        return &undoContractJob;
    if (kind == u"create_action")
        return &undoCreateActionJob;
    if (kind == u"complete_action")
        return &undoCompleteJob;
    if (kind == u"reschedule_action")
        return &undoRescheduleJob;
    if (kind == u"archive_pending")
        return &undoArchiveJob;
    if (kind == u"update_sales_stage")
        return &undoStageJob;
    return nullptr;
}

} // namespace

QCoro::Task<std::optional<UndoOutcome>> undoLocalWrite(std::shared_ptr<LocalDatabase> db, UndoEntry entry)
{
    // Copied out of the entry because the entry is moved away in the branches below.
    const QString kind = entry.tool;
    if (kind == u"create_client")
        co_return co_await undoCreateClient(std::move(db), std::move(entry));
    if (kind == u"create_followup")
        co_return co_await undoFollowup(std::move(db), std::move(entry));
    if (kind == u"create_war_report")
        co_return undoWarReport(entry);
    const UndoJob job = undoJobOf(kind);
    // None tells the caller that the kind belongs elsewhere, such as "create_memory", which
    // undoMemoryScheduleWrite handles.
    if (!job)
        co_return std::nullopt;
    auto said = std::make_shared<QString>();
    co_return co_await commitUndo(std::move(db), job(std::move(entry), said), said);
}

} // namespace corvana
