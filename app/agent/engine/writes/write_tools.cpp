/*
 * Carries out the confirmed write tools on the local database; runLocalWriteTool looks the name up
 * in a table and answers none for a name it does not know. A handler checks its arguments, builds
 * a job, and hands it to commit; the job works in one session, returns its outbox changes and
 * leaves its own findings in a shared result. After the commit the handler reads that result,
 * turns a step that did not happen into an error text, and otherwise records an undo entry. That
 * entry holds prior values and the stamps taken after the write, which the undo later compares.
 */
#include "app/agent/engine/writes/write_tools.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/engine/writes/write_steps.h"

#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contracts/local_contract_repo.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/crm/quotes/report_files.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/default_project.h"
#include "app/intake/local_pending_item_repository.h"

#include <QHash>
#include <QSet>

#include <functional>

namespace corvana {

// Defined in war_report.cpp and declared here by hand, so a change to its signature has to be made
// in both places.
QCoro::Task<std::optional<QString>> runWarReportTool(LocalToolExecutor &executor, Json args);

namespace write_steps {

std::optional<QString> anyText(const Json &args, const char *key)
{
    // The tests run in this order so that at() is reached only for a key that is there.
    if (!args.is_object() || !args.contains(key) || args.at(key).is_null())
        return std::nullopt;
    return json::textOf(args.at(key));
}

QString firstTrimmed(const Json &args, std::initializer_list<const char *> keys)
{
    // The first key for which textArg gives a value ends the search, even if that value trims to
    // nothing: a "content" of blanks hides a filled "summary". Use firstAnyText where a blank
    // should pass to the next key.
    for (const char *key : keys)
        if (const auto value = textArg(args, key))
            return value->trimmed();
    return {};
}

QString firstAnyText(const Json &args, std::initializer_list<const char *> keys)
{
    // A blank value moves on to the next key: {"title": " ", "task": "call"} gives "call". Numbers
    // count too, since anyText gives them a text form.
    for (const char *key : keys)
        if (const QString value = anyText(args, key).value_or(QString()).trimmed(); !value.isEmpty())
            return value;
    return {};
}

// Base for an update that changes a few fields: the caller overwrites those and the rest go back
// as stored. A field added to the request has to be copied here too, or it reaches the repository
// unset from both update_client and its undo.
ClientWriteRequest writeRequestOf(const Client &c)
{
    ClientWriteRequest r;
    r.name = c.name;
    r.industry = c.industry;
    r.city = c.city;
    r.address = c.address;
    r.phone = c.phone;
    r.website = c.website;
    r.size = c.size;
    r.mainBusiness = c.mainBusiness;
    r.customerLevel = c.customerLevel;
    r.tags = c.tags;
    r.notes = c.notes;
    return r; // no e-mail: the repository keeps the stored one
}

QString contractDealIdIn(LocalDbSession &s, const QString &clientId, const QString &projectId)
{
    if (!projectId.isEmpty()) {
        // The named deal counts only if its companyId is this client. With client A and a deal of
        // client B the id is dropped and A's default deal is used; a client that is missing or has
        // no default deal gives an empty text.
        const std::optional<Project> named = LocalProjectRepo::getByIdIn(s, projectId);
        if (named && named->companyId == clientId)
            return projectId;
    }
    const std::optional<Client> client = LocalClientRepo::getByIdIn(s, clientId);
    return client ? client->defaultProjectId.value_or(QString()) : QString();
}

QString stampOf(const std::optional<DateTime> &updatedAt)
{
    // Kept stamps and current rows are compared as text, so both sides have to go through this one
    // format.
    return updatedAt ? updatedAt->toIso8601String() : QString();
}

QString invalidStageText(const QString &stage)
{
    QStringList pairs;
    for (const QString &key : salesStageOrder())
        pairs << salesStageChoiceText(key, salesStageLabel(key));
    return QStringLiteral("无效的销售阶段「") + stage + QStringLiteral("」。可选值：") + pairs.join(QStringLiteral("、"));
}

} // namespace write_steps

namespace {

using namespace write_steps;
using C = LocalClientsTable;

// A write job's own outcome beside the outbox changes it answers.
template<typename T>
using Out = std::shared_ptr<T>;

// Answers false when the write did not land. Callers test this before they read the job's shared
// result, which counts for something only once the write has landed.
QCoro::Task<bool> commit(std::shared_ptr<LocalDatabase> db, LocalWriteJob job)
{
    auto write = writeWithOutbox(std::move(db), QStringLiteral("local_tool_executor"), std::move(job));
    co_return co_await write;
}

QCoro::Task<std::optional<Client>> clientById(std::shared_ptr<LocalDatabase> db, QString id)
{
    std::function<std::optional<Client>(LocalDbSession &)> read = [id](LocalDbSession &s) {
        return LocalClientRepo::getByIdIn(s, id);
    };
    co_return co_await db->readValue<std::optional<Client>>(std::move(read));
}

// A filled client means success and `error` is then empty; without a client, `error` holds the
// text to show.
struct ResolvedClient
{
    std::optional<Client> client{};
    QString error{};
};

// By id, an id naming no client read as a name; without an id, by name.
QCoro::Task<ResolvedClient> resolveClient(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, QString id,
                                          QString name, QString missingByName)
{
    ResolvedClient out;
    std::optional<QString> resolved;
    if (!id.isEmpty()) {
        auto byId = clientById(db, id);
        out.client = co_await byId;
        if (out.client)
            co_return out;
        // The given id matched no row, so it is tried as a name. The error text quotes the id as
        // it was given, since that is what the caller will recognise.
        auto byName = executor.resolveClientIdIn(db, id);
        resolved = co_await byName;
        if (!resolved) {
            out.error = QStringLiteral("客户不存在：") + id;
            co_return out;
        }
    } else {
        auto byName = executor.resolveClientIdIn(db, name);
        resolved = co_await byName;
        if (!resolved) {
            out.error = missingByName;
            co_return out;
        }
    }
    // Resolving a name yields just an id, so the row is read here. It may be missing by now, and
    // that too ends in an error instead of an empty client.
    auto read = clientById(db, *resolved);
    out.client = co_await read;
    if (!out.client)
        out.error = QStringLiteral("客户不存在：") + (id.isEmpty() ? name : id);
    co_return out;
}

// ---------------------------------------------------------------- save_client

// With the new default deal's stamp: an undo leaves a client whose deal was
// filled in since.
LocalWriteJob createClientJob(ClientWriteRequest request, Out<ClientStepResult> out, Out<QString> dealStamp)
{
    return [request = std::move(request), out, dealStamp](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *out = LocalClientRepo::createIn(s, request, outbox);
        // Read back in the same job, right after the create, so the stamp belongs to this write
        // and not to a later edit. Without a client or a default deal the stamp stays empty.
        if (out->client && out->client->defaultProjectId)
            if (const auto deal = LocalProjectRepo::getByIdIn(s, *out->client->defaultProjectId))
                *dealStamp = stampOf(deal->updatedAt);
        return outbox;
    };
}

QCoro::Task<QString> saveClient(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, Json args)
{
    ClientWriteRequest request;
    request.name = trimmedTextArg(args, "name");
    if (request.name.isEmpty())
        co_return toolError(QStringLiteral("缺少客户名称（name 必填）"));
    if (const auto industry = textArg(args, "industry"))
        request.industry = industry->trimmed();
    if (const auto city = textArg(args, "city"))
        request.city = city->trimmed();
    request.customerLevel = textArg(args, "level");
    auto out = std::make_shared<ClientStepResult>();
    auto dealStamp = std::make_shared<QString>();
    LocalWriteJob job = createClientJob(std::move(request), out, dealStamp);
    const bool written = co_await commit(db, std::move(job));
    // A failed write and a refused create are different outcomes: the first never landed, while
    // the second ran and found the name already taken.
    if (!written)
        co_return toolError(writeFailedText);
    if (!out->client)
        co_return toolError(QStringLiteral("客户创建失败：同名客户已存在（如需修改请用 update_client）"));
    const Client &client = *out->client;
    Json stamps = Json::object();
    stamps["client"] = json::toStd(stampOf(client.updatedAt));
    // Left out when there is no deal. The undo treats a missing stamp as "not compared", whereas
    // an empty one would be compared with the deal's real time and block the undo.
    if (!dealStamp->isEmpty())
        stamps["deal"] = json::toStd(*dealStamp);
    // Recorded after the commit, so a write that failed leaves no entry to undo. The id is enough
    // to delete the client, hence the empty arguments.
    executor.recordUndo(QStringLiteral("create_client"), client.id, Json::object(), std::move(stamps));
    Json shown = Json::object();
    shown["name"] = json::toStd(client.name);
    shown["industry"] = client.industry ? Json(json::toStd(*client.industry)) : Json(nullptr);
    shown["city"] = client.city ? Json(json::toStd(*client.city)) : Json(nullptr);
    shown["customer_level"] = client.customerLevel ? Json(json::toStd(*client.customerLevel)) : Json(nullptr);
    Json reply = Json::object();
    reply["status"] = "success";
    reply["client_id"] = json::toStd(client.id);
    reply["client"] = std::move(shown);
    co_return toolJson(reply);
}

// ---------------------------------------------------------------- update_client

struct ClientUpdate
{
    QString id;
    // None in these optional fields means that the argument was not given and the stored value
    // stays.
    std::optional<QString> name;
    std::optional<QString> industry;
    std::optional<QString> city;
    std::optional<QString> level;
};

struct ClientUpdateResult
{
    // An empty `before` means that no client has this id; an empty `after` beside a filled
    // `before` means that the update did not take effect.
    std::optional<Client> before{};
    std::optional<Client> after{};
};

LocalWriteJob updateClientJob(ClientUpdate u, Out<ClientUpdateResult> out)
{
    return [u = std::move(u), out](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        // Read in the same session as the update, so the prior values recorded for the undo are
        // exactly those that this write replaced.
        out->before = LocalClientRepo::getByIdIn(s, u.id);
        if (!out->before)
            return outbox;
        ClientWriteRequest r = writeRequestOf(*out->before);
        // An empty name is ignored, so the client keeps its own; the other three fields are passed
        // on whenever they were given.
        if (u.name && !u.name->isEmpty())
            r.name = *u.name;
        if (u.industry)
            r.industry = u.industry;
        if (u.city)
            r.city = u.city;
        if (u.level)
            r.customerLevel = u.level;
        out->after = LocalClientRepo::updateIn(s, u.id, r, outbox).client;
        return outbox;
    };
}

// Null stands for an absent value, in the replies as well as in the prior values that an undo
// entry keeps.
Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

QCoro::Task<QString> updateClient(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, Json args)
{
    ClientUpdate u;
    u.id = textArg(args, "client_id").value_or(QString());
    if (u.id.isEmpty())
        co_return toolError(QStringLiteral("缺少客户 ID（client_id 必填）"));
    static const QStringList supported{QStringLiteral("name"), QStringLiteral("industry"), QStringLiteral("city"),
                                       QStringLiteral("level")};
    QStringList ignored;
    // Unsupported keys are logged and otherwise ignored, so a call that mixes "city" with "phone"
    // still updates the city.
    for (auto it = args.begin(); it != args.end(); ++it) {
        const QString key = json::toQString(it.key());
        if (key != u"client_id" && !supported.contains(key))
            ignored << key;
    }
    if (!ignored.isEmpty())
        Logger::warning(QStringLiteral("update_client 忽略本地不支持的字段（仅支持 ") + supported.join(u'/')
                        + QStringLiteral("）：") + ignored.join(u','));
    if (const auto name = textArg(args, "name"))
        u.name = name->trimmed();
    if (const auto industry = textArg(args, "industry"))
        u.industry = industry->trimmed();
    if (const auto city = textArg(args, "city"))
        u.city = city->trimmed();
    u.level = textArg(args, "level");
    // Copied before `u` is moved into the job, because the error text, the undo entry and the
    // reply need it afterwards.
    const QString id = u.id;
    auto out = std::make_shared<ClientUpdateResult>();
    LocalWriteJob job = updateClientJob(std::move(u), out);
    const bool written = co_await commit(db, std::move(job));
    if (!written)
        co_return toolError(writeFailedText);
    if (!out->before)
        co_return toolError(QStringLiteral("客户不存在：") + id);
    if (!out->after)
        co_return toolError(QStringLiteral("客户更新失败"));
    // Every prior value, absence as null, so that the undo can empty a field again.
    const Client &before = *out->before;
    // The keys have to stay those that undoUpdateClientJob reads, "level" among them. Null differs
    // from a missing key there: null empties the field, while a missing key leaves what is there
    // now.
    Json prior = Json::object();
    prior["name"] = json::toStd(before.name);
    prior["industry"] = optionalText(before.industry);
    prior["city"] = optionalText(before.city);
    prior["level"] = optionalText(before.customerLevel);
    // The stamp comes from the row after the update. The one before it would never match again,
    // and the undo would refuse each time.
    executor.recordUndo(QStringLiteral("update_client"), id, std::move(prior),
                        Json{{"client", json::toStd(stampOf(out->after->updatedAt))}});
    co_return toolJson(Json{{"status", "success"}, {"client_id", json::toStd(id)}});
}

// ---------------------------------------------------------------- save_followup

struct FollowupWrite
{
    QString clientId;
    QString summary;
    // Already a stage key by the time the job sees it; none when the call named no stage.
    std::optional<QString> stage;
};

struct FollowupWriteResult
{
    std::optional<Followup> followup{};
    // dealId, priorStage and dealStamp describe one move of the deal and are filled in the same
    // branch; without a move they stay empty.
    QString dealId{};
    std::optional<QString> priorStage{}; // set when the write moved the deal
    QString dealStamp{};
};

LocalWriteJob createFollowupJob(FollowupWrite w, Out<FollowupWriteResult> out)
{
    return [w = std::move(w), out](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        const DateTime now = DateTime::now();
        const auto dealId = ensureDefaultProjectIn(s, w.clientId, now);
        // The deal is read before the follow-up is created, because creating one with a stage also
        // changes the deal's stage. Afterwards the earlier stage could no longer be found.
        std::optional<Project> dealBefore;
        if (dealId)
            dealBefore = LocalProjectRepo::getByIdIn(s, *dealId);
        FollowupCreateRequest request;
        request.companyId = w.clientId;
        request.projectId = dealId;
        request.salesStage = w.stage;
        request.summary = w.summary;
        request.source = QStringLiteral("ai_agent");
        const QString id = LocalFollowupRepo::createIn(s, request, outbox);
        // The stored row is read back for its updated_at, which the undo compares. If it cannot be
        // read, `followup` stays empty and the tool answers that the creation failed.
        const auto row = s.rowById<LocalFollowupsTable>(id);
        if (!row)
            return outbox;
        out->followup = followupFromRow(*row);
        // A move is recorded only if the stage really differs. With the deal at "initial" and a
        // follow-up that names "initial", nothing is kept, and the undo deletes the follow-up
        // without touching the deal.
        if (dealBefore && w.stage && dealBefore->salesStage != *w.stage) {
            out->dealId = dealBefore->id;
            out->priorStage = dealBefore->salesStage;
            // Read again because the move gives the deal a new updated_at; the stamp in dealBefore
            // is from before this write.
            if (const auto dealAfter = LocalProjectRepo::getByIdIn(s, dealBefore->id))
                out->dealStamp = stampOf(dealAfter->updatedAt);
        }
        return outbox;
    };
}

QCoro::Task<QString> saveFollowup(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, Json args)
{
    const QString id = trimmedTextArg(args, "client_id");
    QString name = trimmedTextArg(args, "client_name");
    if (name.isEmpty())
        name = firstTrimmed(args, {"company_name", "name"});
    // Either one is enough. With both, resolveClient goes by the id and does not use the name.
    if (id.isEmpty() && name.isEmpty())
        co_return toolError(QStringLiteral("缺少客户信息（client_id 或 client_name 必填）"));
    auto resolving = resolveClient(executor, db, id, name,
                                   QStringLiteral("未找到客户「") + name + QStringLiteral("」，可先说全称或先截图识别建档"));
    const ResolvedClient resolved = co_await resolving;
    if (!resolved.client)
        co_return toolError(resolved.error);
    const QString content = firstTrimmed(args, {"content", "summary"});
    // Placeholder text counts as missing content, so it is not stored as if it were a real
    // follow-up.
    if (content.isEmpty() || content == u"待补充跟进内容")
        co_return toolError(QStringLiteral("缺少跟进内容（content 必填）"));
    FollowupWrite w{resolved.client->id, content, std::nullopt};
    // A label becomes its key: the landed write stores whatever text it gets as the deal's stage.
    if (const auto stage = textArg(args, "stage"); stage && !stage->trimmed().isEmpty()) {
        // Resolved before the job is built, so an unknown stage stops the call with the list of
        // valid stages and nothing is written.
        w.stage = resolveSalesStageKey(*stage);
        if (!w.stage)
            co_return toolError(invalidStageText(*stage));
    }
    const QString clientId = w.clientId;
    auto out = std::make_shared<FollowupWriteResult>();
    LocalWriteJob job = createFollowupJob(std::move(w), out);
    const bool written = co_await commit(db, std::move(job));
    if (!written)
        co_return toolError(writeFailedText);
    if (!out->followup)
        co_return toolError(QStringLiteral("跟进创建失败"));
    Json undoArgs = Json::object();
    Json stamps{{"followup", json::toStd(stampOf(out->followup->updatedAt))}};
    // With no deal in the arguments, undoFollowupJob finds an empty deal_id and deletes just the
    // follow-up.
    if (out->priorStage) {
        undoArgs["deal_id"] = json::toStd(out->dealId);
        undoArgs["prior_stage"] = json::toStd(*out->priorStage);
        stamps["deal"] = json::toStd(out->dealStamp);
    }
    executor.recordUndo(QStringLiteral("create_followup"), out->followup->id, std::move(undoArgs), std::move(stamps));
    Json reply = Json::object();
    reply["status"] = "success";
    reply["followup_id"] = json::toStd(out->followup->id);
    reply["company_id"] = json::toStd(clientId);
    co_return toolJson(reply);
}

// ---------------------------------------------------------------- save_contract

struct ContractWriteResult
{
    ContractCreated created{};
    QString dealStamp{};
};

LocalWriteJob createContractJob(Json fields, Out<ContractWriteResult> out)
{
    return [fields = std::move(fields), out](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        Json checked = fields;
        // The ownership of the deal is settled inside the job, in the session that creates the
        // contract. If neither the named deal nor a default one qualifies, project_id becomes null
        // and the contract stands without a deal.
        const QString deal = contractDealIdIn(s, json::textOf(fields.value("company_id", Json())),
                                              json::textOf(fields.value("project_id", Json())));
        checked["project_id"] = deal.isEmpty() ? Json(nullptr) : Json(json::toStd(deal));
        out->created = LocalContractRepo::createIn(s, checked, outbox);
        // Present only when creating the contract moved a deal. The deal is read after that move,
        // so its stamp matches as long as nobody edits it later.
        if (out->created.dealMove)
            if (const auto deal = LocalProjectRepo::getByIdIn(s, out->created.dealMove->dealId))
                out->dealStamp = stampOf(deal->updatedAt);
        return outbox;
    };
}

QCoro::Task<QString> saveContract(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, Json args)
{
    const QString id = firstTrimmed(args, {"client_id", "company_id"});
    const QString name = firstTrimmed(args, {"client_name", "company"});
    if (id.isEmpty() && name.isEmpty())
        co_return toolError(QStringLiteral("缺少客户信息（client_id 或 client_name 必填）"));
    auto resolving = resolveClient(executor, db, id, name, QStringLiteral("未找到客户，请说全称或先建档"));
    const ResolvedClient resolved = co_await resolving;
    if (!resolved.client)
        co_return toolError(QStringLiteral("未找到客户，请说全称或先建档"));
    const Client &client = *resolved.client;
    QString title = trimmedTextArg(args, "title");
    // A missing title is made from the client's name: a client "X" gives "X 合同", and one with an
    // empty name gives "客户 合同".
    if (title.isEmpty())
        title = (client.name.isEmpty() ? QStringLiteral("客户") : client.name) + QStringLiteral(" 合同");
    Json fields = Json::object();
    fields["company_id"] = json::toStd(client.id);
    const auto projectArg = textArg(args, "project_id");
    // Only a first choice: createContractJob checks it against the client and may replace it. The
    // client's default deal fills in when the call names none.
    if (projectArg && !projectArg->trimmed().isEmpty())
        fields["project_id"] = json::toStd(*projectArg);
    else
        fields["project_id"] = optionalText(client.defaultProjectId);
    fields["title"] = json::toStd(title);
    // A number is accepted as well as text, so 5000 is passed on as "5000". Without an amount the
    // key is left out entirely.
    if (const auto amount = anyText(args, "amount"))
        fields["amount"] = json::toStd(*amount);
    fields["status"] = "draft";
    auto out = std::make_shared<ContractWriteResult>();
    LocalWriteJob job = createContractJob(std::move(fields), out);
    const bool written = co_await commit(db, std::move(job));
    if (!written)
        co_return toolError(writeFailedText);
    if (!out->created.contract)
        co_return toolError(QStringLiteral("合同创建失败"));
    const Contract &contract = *out->created.contract;
    Json undoArgs = Json::object();
    Json stamps{{"contract", json::toStd(stampOf(contract.updatedAt))}};
    // Both values are kept together, as removing the contract needs the deal and the stage it had
    // before.
    if (const auto &move = out->created.dealMove) {
        undoArgs["deal_id"] = json::toStd(move->dealId);
        undoArgs["prior_stage"] = json::toStd(move->priorStage);
        stamps["deal"] = json::toStd(out->dealStamp);
    }
    executor.recordUndo(QStringLiteral("create_contract"), contract.id, std::move(undoArgs), std::move(stamps));
    Json reply = Json::object();
    reply["status"] = "success";
    reply["contract_id"] = json::toStd(contract.id);
    reply["company_id"] = json::toStd(client.id);
    // Taken from the contract as stored, since the deal asked for may have been replaced or
    // dropped.
    reply["project_id"] = optionalText(contract.projectId);
    co_return toolJson(reply);
}

// ---------------------------------------------------------------- sales actions

struct ActionWriteResult
{
    // Shared by three jobs: a create fills `after`, a completion fills `before` and `after`, and a
    // reschedule uses all the fields.
    std::optional<SalesAction> before{};
    std::optional<SalesAction> after{};
    std::optional<SalesAction> successor{};
    // Kept apart from `after` because a rolled-back reschedule clears `after`, while this still
    // tells which of its two steps failed.
    bool sealed = false;
};

LocalWriteJob createActionJob(SalesActionCreateRequest request, Out<ActionWriteResult> out)
{
    return [request = std::move(request), out](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        out->after = LocalSalesActionRepo::createIn(s, request, outbox);
        return outbox;
    };
}

QCoro::Task<QString> createAction(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, Json args)
{
    // Goes through anyText, so a title given as a number is accepted, and a blank "title" gives
    // way to "task".
    QString title = firstAnyText(args, {"title", "task"});
    if (title.isEmpty())
        co_return toolError(QStringLiteral("缺少行动标题"));
    SalesActionCreateRequest request;
    request.actionType = anyText(args, "action_type").value_or(QStringLiteral("other"));
    request.clientId = anyText(args, "client_id");
    request.clientNameSnapshot = anyText(args, "client_name");
    request.detail = anyText(args, "detail");
    request.priority = anyText(args, "priority");
    if (const auto due = anyText(args, "due_at"))
        request.dueAt = tryParseDateTime(*due);
    request.source = QStringLiteral("agent_dialog");
    request.title = title;
    auto out = std::make_shared<ActionWriteResult>();
    LocalWriteJob job = createActionJob(std::move(request), out);
    const bool written = co_await commit(db, std::move(job));
    if (!written)
        co_return toolError(writeFailedText);
    if (!out->after)
        co_return toolError(QStringLiteral("行动创建失败"));
    executor.recordUndo(QStringLiteral("create_action"), out->after->id, Json::object(),
                        Json{{"action", json::toStd(stampOf(out->after->updatedAt))}});
    Json reply = Json::object();
    reply["status"] = "success";
    reply["action_id"] = json::toStd(out->after->id);
    reply["title"] = json::toStd(title);
    co_return toolJson(reply);
}

LocalWriteJob completeActionJob(QString id, Out<ActionWriteResult> out)
{
    return [id = std::move(id), out](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        // Read before the transition, since the undo needs the status the action had and the error
        // text quotes it.
        out->before = LocalSalesActionRepo::getByIdIn(s, id);
        if (!out->before)
            return outbox;
        std::optional<QString> warning;
        out->after = LocalSalesActionRepo::transitionIn(s, id, QStringLiteral("done"), std::nullopt, outbox, warning);
        return outbox;
    };
}

QCoro::Task<QString> completeAction(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, Json args)
{
    QString id = firstAnyText(args, {"action_id", "id"});
    if (id.isEmpty())
        co_return toolError(QStringLiteral("缺少 action_id"));
    auto out = std::make_shared<ActionWriteResult>();
    // The id is copied into the job, not moved, because the answers below still use it.
    LocalWriteJob job = completeActionJob(id, out);
    const bool written = co_await commit(db, std::move(job));
    if (!written)
        co_return toolError(writeFailedText);
    if (!out->before)
        co_return toolError(QStringLiteral("行动不存在：") + id);
    // An action that comes back in a status other than "done" counts as refused as well, so no
    // undo entry is recorded for a completion that did not happen.
    if (!out->after || out->after->status != u"done")
        co_return toolError(QStringLiteral("行动当前状态为「") + out->before->status
                            + QStringLiteral("」，不能标记完成（草稿需先确认，已完结/已跳过不可再流转）"));
    // undoCompleteJob returns the action to this status; without it the undo would have to assume
    // "scheduled".
    executor.recordUndo(QStringLiteral("complete_action"), id, Json{{"old_status", json::toStd(out->before->status)}},
                        Json{{"action", json::toStd(stampOf(out->after->updatedAt))}});
    Json reply = Json::object();
    reply["action_id"] = json::toStd(id);
    reply["status"] = "done";
    co_return toolJson(reply);
}

// Thrown inside a job's step to take back what the step wrote.
struct StepAbandoned
{
};

struct Reschedule
{
    QString id;
    DateTime due;
};

LocalWriteJob rescheduleJob(Reschedule r, Out<ActionWriteResult> out)
{
    return [r = std::move(r), out](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        out->before = LocalSalesActionRepo::getByIdIn(s, r.id);
        // Leaves before any write, with `before` kept, so that the caller can tell a missing
        // action from one in another status and quote that status.
        if (!out->before || out->before->status != u"scheduled")
            return outbox;
        // The seal and its successor land together or not at all.
        const size_t mark = outbox.size();
        try {
            s.savepoint([&] {
                std::optional<QString> warning;
                out->after = LocalSalesActionRepo::transitionIn(s, r.id, QStringLiteral("rescheduled"), std::nullopt,
                                                                outbox, warning);
                // Set inside the savepoint but not cleared when it is rolled back. True without a
                // successor therefore means that the seal worked and the creation did not.
                out->sealed = out->after && out->after->status == u"rescheduled";
                if (!out->sealed)
                    throw StepAbandoned{};
                // The copy is made from the action as read before the seal, so the successor does
                // not take over anything the seal changed. A field missing from this list would be
                // lost when an action is rescheduled; only the due time is new.
                const SalesAction &old = *out->before;
                SalesActionCreateRequest next;
                next.actionType = old.actionType;
                next.clientId = old.clientId;
                next.clientNameSnapshot = old.clientNameSnapshot;
                next.detail = old.detail;
                next.source = old.source;
                next.title = old.title;
                next.projectId = old.projectId;
                next.followupId = old.followupId;
                next.priority = old.priority;
                next.estMinutes = old.estMinutes;
                next.location = old.location;
                next.dueAt = r.due;
                out->successor = LocalSalesActionRepo::createIn(s, next, outbox);
                if (!out->successor)
                    throw StepAbandoned{};
            });
        } catch (const StepAbandoned &) {
            // Rolling back the savepoint restores rows, not these variables. Changes queued after
            // the mark are dropped, and both results are emptied so that they do not describe rows
            // that were taken back.
            outbox.resize(mark);
            out->after.reset();
            out->successor.reset();
        }
        return outbox;
    };
}

QCoro::Task<QString> rescheduleAction(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, Json args)
{
    QString id = firstAnyText(args, {"action_id", "id"});
    if (id.isEmpty())
        co_return toolError(QStringLiteral("缺少 action_id"));
    QString dueText = firstAnyText(args, {"new_due_at", "due_at"});
    if (dueText.isEmpty())
        co_return toolError(QStringLiteral("缺少 new_due_at"));
    // Parsed before the job is built: a reschedule without a readable time ends here and the
    // original action stays as it is.
    const auto due = tryParseDateTime(dueText);
    if (!due)
        co_return toolError(QStringLiteral("new_due_at 无法解析：") + dueText);
    auto out = std::make_shared<ActionWriteResult>();
    LocalWriteJob job = rescheduleJob(Reschedule{id, *due}, out);
    const bool written = co_await commit(db, std::move(job));
    if (!written)
        co_return toolError(writeFailedText);
    // The order of these checks matters, as each one relies on those before it. Past the last of
    // them `after` and `successor` are both set, because they are only cleared together, and so
    // they can be read for the stamps.
    if (!out->before)
        co_return toolError(QStringLiteral("行动不存在：") + id);
    if (out->before->status != u"scheduled")
        co_return toolError(QStringLiteral("行动当前状态为「") + out->before->status
                            + QStringLiteral("」，不能改期（仅待执行行动可改期）"));
    if (!out->sealed)
        co_return toolError(QStringLiteral("改期失败：原行动封存未生效"));
    if (!out->successor)
        co_return toolError(QStringLiteral("改期失败：新行动创建未生效"));
    const QString next = out->successor->id;
    // The target is the sealed original and the successor goes into the arguments;
    // undoRescheduleJob expects them this way round, with a stamp for each.
    executor.recordUndo(QStringLiteral("reschedule_action"), id, Json{{"derived_action_id", json::toStd(next)}},
                        Json{{"action", json::toStd(stampOf(out->after->updatedAt))},
                             {"successor", json::toStd(stampOf(out->successor->updatedAt))}});
    Json reply = Json::object();
    reply["status"] = "success";
    // The new action takes the name action_id, so that later calls work on the one still open; the
    // sealed one is given separately.
    reply["action_id"] = json::toStd(next);
    reply["original_action_id"] = json::toStd(id);
    reply["new_due_at"] = json::toStd(due->toIso8601String());
    co_return toolJson(reply);
}

// ---------------------------------------------------------------- archive_pending

struct ArchiveResult
{
    // Items that exist, whether or not their update took effect; `archived` counts only the
    // updates that did.
    QStringList found{};
    Json prior = Json::object();  // id → status before
    Json stamps = Json::object(); // id → updated_at after
    qint64 archived = 0;
};

LocalWriteJob archiveJob(QStringList ids, Out<ArchiveResult> out)
{
    return [ids = std::move(ids), out](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        for (const PendingItem &item : LocalPendingItemRepository::getByIdsIn(s, ids)) {
            out->found << item.id;
            // The earlier status is noted before the update, item by item, because a batch may
            // hold items of different statuses.
            out->prior[json::toStd(item.id)] = json::toStd(item.status);
            if (LocalPendingItemRepository::updateIn(s, item.id, item.rawText,
                                                     QStringLiteral("archived"), outbox))
                ++out->archived;
        }
        // Read a second time because the rows from the first read still carry their old
        // updated_at. Stamps taken from those would make the undo see each archived item as
        // changed.
        for (const PendingItem &item : LocalPendingItemRepository::getByIdsIn(s, out->found))
            out->stamps[json::toStd(item.id)] = json::toStd(stampOf(item.updatedAt));
        return outbox;
    };
}

QCoro::Task<QString> archivePending(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, Json args)
{
    QStringList ids;
    // The list wins over a single pending_id, and a null list counts as not given. A value that is
    // no list is thrown as ToolArgumentError and not answered with an error text here.
    if (args.contains("pending_ids") && !args.at("pending_ids").is_null()) {
        const Json &list = args.at("pending_ids");
        if (!list.is_array())
            throw ToolArgumentError("pending_ids 必须是列表");
        for (const Json &item : list)
            ids << json::textOf(item);
    } else if (const auto one = anyText(args, "pending_id")) {
        ids << *one;
    }
    if (ids.isEmpty())
        co_return toolError(QStringLiteral("缺少 pending_ids"));
    auto out = std::make_shared<ArchiveResult>();
    LocalWriteJob job = archiveJob(ids, out);
    const bool written = co_await commit(db, std::move(job));
    if (!written)
        co_return toolError(writeFailedText);
    // Finding at least one item is enough to go on; only a batch with no match at all is an error.
    if (out->found.isEmpty())
        co_return toolError(QStringLiteral("待确认项不存在：") + ids.join(QStringLiteral("、")));
    // For ids a, b and c with a and c found, the reply lists b under not_found and still reports
    // success.
    QStringList notFound;
    for (const QString &id : ids)
        if (!out->found.contains(id))
            notFound << id;
    Json undoArgs = Json::object();
    // Only what this write archived: an item missing now may appear later and
    // is not this write's to restore.
    undoArgs["ids"] = json::fromStringList(out->found);
    undoArgs["prior_status"] = out->prior;
    // An entry has room for one target, so the first item found stands in for the batch;
    // undoArchiveJob works from the ids in the arguments.
    executor.recordUndo(QStringLiteral("archive_pending"), out->found.first(), std::move(undoArgs), out->stamps);
    Json reply = Json::object();
    reply["status"] = "success";
    reply["archived"] = out->archived;
    if (!notFound.isEmpty())
        reply["not_found"] = json::fromStringList(notFound);
    co_return toolJson(reply);
}

// ---------------------------------------------------------------- update_sales_stage

struct StageWriteResult
{
    // The fields are filled in this order, and the first empty one shows where the job stopped;
    // updateSalesStage picks its error text from that.
    std::optional<Client> client{};
    std::optional<QString> dealId{};
    std::optional<Project> deal{};
    std::optional<Project> moved{};
};

struct StageWrite
{
    QString clientId;
    QString key;
};

LocalWriteJob stageJob(StageWrite w, Out<StageWriteResult> out)
{
    return [w = std::move(w), out](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        out->client = LocalClientRepo::getByIdIn(s, w.clientId);
        if (!out->client)
            return outbox;
        // Comes after the client check, so no default deal is asked for on behalf of a client that
        // does not exist.
        out->dealId = ensureDefaultProjectIn(s, w.clientId, DateTime::now());
        if (!out->dealId)
            return outbox;
        // This copy from before the update is where the handler takes the old stage from, so it
        // has to be read before updateIn.
        out->deal = LocalProjectRepo::getByIdIn(s, *out->dealId);
        if (!out->deal)
            return outbox;
        ProjectCreateRequest request;
        request.clientId = w.clientId;
        // The deal's own name is sent along, since the request describes the deal and only its
        // stage is meant to change.
        request.name = out->deal->name;
        request.salesStage = w.key;
        // The deal's update keeps the client's stage column with it.
        out->moved = LocalProjectRepo::updateIn(s, *out->dealId, request, outbox).project;
        return outbox;
    };
}

QCoro::Task<QString> updateSalesStage(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db, Json args)
{
    QString stage = firstAnyText(args, {"new_stage", "stage"});
    if (stage.isEmpty())
        co_return toolError(QStringLiteral("update_sales_stage 缺少 new_stage"));
    const auto key = resolveSalesStageKey(stage);
    // A label or a key is accepted, but from here on only the key is used; an unknown stage is
    // answered with the list of choices before anything is written.
    if (!key)
        co_return toolError(invalidStageText(stage));
    QString clientId = anyText(args, "client_id").value_or(QString()).trimmed();
    const QString clientName = anyText(args, "client_name").value_or(QString()).trimmed();
    // The name is used only when no id was given. Unlike resolveClient, an id that matches no
    // client is not tried as a name and ends in "客户不存在".
    if (clientId.isEmpty() && !clientName.isEmpty()) {
        auto resolving = executor.resolveClientIdIn(db, clientName);
        const auto resolved = co_await resolving;
        if (!resolved)
            co_return toolError(QStringLiteral("未找到客户「") + clientName + QStringLiteral("」"));
        clientId = *resolved;
    }
    if (clientId.isEmpty())
        co_return toolError(QStringLiteral("缺少客户信息"));
    auto out = std::make_shared<StageWriteResult>();
    LocalWriteJob job = stageJob(StageWrite{clientId, *key}, out);
    const bool written = co_await commit(db, std::move(job));
    if (!written)
        co_return toolError(writeFailedText);
    // Checked in the order in which the job works, so `client` is known to be set where the next
    // message reads its name.
    if (!out->client || !out->dealId)
        co_return toolError(QStringLiteral("客户不存在"));
    if (!out->deal)
        co_return toolError(QStringLiteral("客户「") + out->client->name + QStringLiteral("」没有默认商机，无法变更阶段"));
    if (!out->moved)
        co_return toolError(QStringLiteral("阶段变更未生效（商机不存在或更新被拒）"));
    const QString old = out->deal->salesStage;
    // The target is the client, while the stamp belongs to the deal, which is the row whose stage
    // was changed; undoStageJob finds that deal through deal_id.
    executor.recordUndo(QStringLiteral("update_sales_stage"), clientId,
                        Json{{"old_stage", json::toStd(old)}, {"deal_id", json::toStd(*out->dealId)}},
                        Json{{"deal", json::toStd(stampOf(out->moved->updatedAt))}});
    Json reply = Json::object();
    reply["status"] = "success";
    reply["client_id"] = json::toStd(clientId);
    reply["project_id"] = json::toStd(*out->dealId);
    reply["old_stage"] = json::toStd(old);
    reply["new_stage"] = json::toStd(*key);
    co_return toolJson(reply);
}

using WriteRow = QCoro::Task<QString> (*)(LocalToolExecutor &, std::shared_ptr<LocalDatabase>, Json);

const QHash<QString, WriteRow> &writeRows()
{
    // Built once on first use. A tool added here is reachable at once, but it can be undone only
    // if the kind it records is known to undoLocalWrite.
    static const QHash<QString, WriteRow> rows{
        {QStringLiteral("update_sales_stage"), &updateSalesStage},
        {QStringLiteral("archive_pending"), &archivePending},
        {QStringLiteral("create_action"), &createAction},
        {QStringLiteral("complete_action"), &completeAction},
        {QStringLiteral("reschedule_action"), &rescheduleAction},
        {QStringLiteral("save_client"), &saveClient},
        {QStringLiteral("save_followup"), &saveFollowup},
        {QStringLiteral("save_contract"), &saveContract},
        {QStringLiteral("update_client"), &updateClient},
    };
    return rows;
}

} // namespace

QCoro::Task<std::optional<QString>> runLocalWriteTool(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db,
                                                      QString name, Json args)
{
    // Handled outside the table because it takes no database: the report is written to a file.
    if (name == u"save_war_report")
        co_return co_await runWarReportTool(executor, std::move(args));
    // value() gives a null pointer for a name that is not in the table. The answer is then none
    // and not an error, so the caller can tell an unknown name from a tool that failed.
    const WriteRow row = writeRows().value(name);
    if (!row)
        co_return std::nullopt;
    co_return co_await row(executor, std::move(db), std::move(args));
}

} // namespace corvana
