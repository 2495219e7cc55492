/*
 * Turns the model's propose_write and clarify calls into either a note for its next step or a
 * pause that ends the run with one card for the user. proposeWrite settles the id arguments,
 * checks the tool and any advice still owed, adds the deal change to the preview, and then fills
 * event, card and pending data from the same values. Both handlers work on the memory, trace and
 * entry the call points to, and the paused result copies memory and trace, so every change to them
 * has to come before it is built. A failed deal lookup costs the preview one line, not the
 * proposal.
 */
#include "app/agent/engine/proposals/write_proposals.h"

#include "app/agent/engine/loop/write_flow.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/engine/working_memory.h"
#include "app/agent/engine/writes/write_steps.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/core/ecma_regex.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/crm/quotes/report_files.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/default_project.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <string_view>

namespace corvana {

namespace {

const QString noCardText = QStringLiteral("请勿向用户展示确认卡片，也不要声称已保存。");
const QString contactHintText = QStringLiteral(
    "当前不支持通过 Agent 直接创建联系人。请先 search_clients / get_client_summary 定位客户，然后引导用户到客户详情页的"
    "「联系人」标签手动添加，可用 navigate_to 打开对应客户详情。");
const QString needAdvisoryText = QStringLiteral(
    "禁止在未输出准备建议前 propose_write(save_client)。请先在 text_content 中给出至少 3 条可执行的演示/拜访准备要点，"
    "然后在同一轮再调用 propose_write 新建客户（preview 仅简述建档目的）。");
const QString prematureNotFoundText = QStringLiteral(
    "禁止在未调用 search_clients 或 get_client_summary 的情况下声称「系统中未找到客户」。请先调用 search_clients 查询 CRM，"
    "再根据真实结果决定记跟进、新建客户或 clarify。");
// hasEmptyClarifyWarning searches the stored note for "clarify 必须附带具体问题". If that phrase changed
// here alone, the earlier warning would not be recognised and the fallback question would never be
// reached.
const QString emptyQuestionText = QStringLiteral(
    "你发起了 clarify 但没有写 message。clarify 必须附带具体问题：在 message 字段写明要向用户确认什么（缺少的关键信息、"
    "可选方案），并可提供 options 选项；若任务其实可以直接执行，请改用 tool_call 或 final_answer。");
const QString fallbackQuestionText = QStringLiteral(
    "这个问题我需要先和你确认一下再继续。请补充你的具体要求或期望（例如目标、范围、格式偏好），我会立即开始。");

bool isContactTool(const QString &tool)
{
    // These names are not in writableTools and are refused anyway; recognising them only adds
    // contactHintText to the refusal.
    return tool == u"save_contact" || tool == u"create_contact" || tool == u"add_contact";
}

// The value as text when it is truthy; the empty text otherwise.
QString truthyText(const Json &args, const char *key)
{
    const auto it = args.find(key);
    return it != args.end() && isTruthy(*it) ? json::textOf(*it) : QString();
}

// The step's entry with its action, appended to the run's trace.
void traceAction(const EngineToolCall &call, const char *action)
{
    (*call.entry)["action"] = action;
    // The entry is copied into the trace here, so a field set on it later does not show up there.
    call.trace->push_back(*call.entry);
}

// A note the model reads in its next step; the call is handled, the run goes on.
EngineToolOutcome refuse(const EngineToolCall &call, const QString &text, const char *action)
{
    call.memory->addNote(call.iteration, QStringLiteral("__system__"), text);
    traceAction(call, action);
    EngineToolOutcome outcome;
    outcome.handled = true;
    return outcome;
}

// The run stops here for the user: listeners hear why, the trace records it.
QCoro::Task<> announcePause(const EngineToolCall &call, QString reason, const char *action)
{
    // The call is held by reference across the await, so a caller has to await this task while its
    // own call object is alive.
    Json paused = Json::object();
    paused["reason"] = json::toStd(reason);
    co_await emitRunEvent(call.sink, QStringLiteral("loop_paused"), std::move(paused));
    traceAction(call, action);
}

EngineToolOutcome pausedOutcome(const EngineToolCall &call, QString text, QString status, Json card,
                                std::optional<Json> data = std::nullopt)
{
    ReactRunResult result;
    result.text = std::move(text);
    result.status = std::move(status);
    result.cards = Json::array();
    result.cards.push_back(std::move(card));
    result.creditUsed = call.memory->creditUsed;
    result.iterations = call.iteration;
    // Memory and trace are copied at this point. The plan id, pausedAction and the trace entry
    // must be in place before, or the caller gets a result without them.
    result.workingMemory = *call.memory;
    result.trace = *call.trace;
    result.data = std::move(data);
    EngineToolOutcome outcome;
    outcome.handled = true;
    outcome.paused = std::move(result);
    return outcome;
}

Json withStepFields(Json map, const Json &stepFields)
{
    // A step field replaces a key of the same name that the map already has.
    for (const auto &[key, value] : stepFields.items())
        map[key] = value;
    return map;
}

QString firstText(const Json &args, std::initializer_list<const char *> keys)
{
    // The order of the keys is their precedence: with client_name and company_name both given,
    // client_name is used.
    for (const char *key : keys) {
        const QString text = anyTextArg(args, key);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// The client the write will write to, found the way the write tools find it:
// by id, else the id taken as a name, else by name.
QCoro::Task<std::optional<QString>> writeClientId(LocalToolExecutor &executor, std::shared_ptr<LocalDatabase> db,
                                                  QString id, QString name)
{
    if (!id.isEmpty()) {
        LocalClientRepo repo(db);
        const std::optional<Client> client = co_await repo.getById(id);
        if (client)
            co_return client->id;
        // An id that matches no client takes the place of the name. With an unknown id X and a
        // name Y, only X is looked up as a name and Y is ignored.
        name = id;
    }
    if (name.isEmpty())
        co_return std::nullopt;
    co_return co_await executor.resolveClientId(name);
}

// What the notice needs to know of a deal, copied out so that it can be used after the database
// job has ended.
struct DealMove
{
    QString name{};
    QString stage{}; // where it is now
};

// The deal a follow-up lands on: the client's default deal, or the one the
// write will make for it.
std::function<std::optional<DealMove>(LocalDbSession &)> followupDealJob(QString clientId)
{
    // The id is moved into the closure, so the job does not depend on the coroutine that created
    // it.
    return [clientId = std::move(clientId)](LocalDbSession &s) -> std::optional<DealMove> {
        if (!LocalClientRepo::getByIdIn(s, clientId))
            return std::nullopt;
        const std::optional<QString> held = heldDefaultProjectIn(s, clientId);
        // A client without a default deal is treated as if its deal stood at initial: a follow-up
        // to initial then gives no notice, one to any other stage does.
        if (!held)
            return DealMove{defaultProjectName, QStringLiteral("initial")};
        const std::optional<Project> deal = LocalProjectRepo::getByIdIn(s, *held);
        // A default deal id that finds no deal gives no notice rather than a guessed stage.
        if (!deal)
            return std::nullopt;
        return DealMove{deal->name, deal->salesStage};
    };
}

// The deal a contract links: the one named, else the client's default deal.
std::function<std::optional<DealMove>(LocalDbSession &)> contractDealJob(QString clientId, QString projectId)
{
    return [clientId = std::move(clientId), projectId = std::move(projectId)](LocalDbSession &s)
               -> std::optional<DealMove> {
        // The choice of the deal is left to write_steps instead of being repeated here; an empty
        // id means there is no deal to speak of.
        const QString dealId = write_steps::contractDealIdIn(s, clientId, projectId);
        if (dealId.isEmpty())
            return std::nullopt;
        const std::optional<Project> deal = LocalProjectRepo::getByIdIn(s, dealId);
        if (!deal)
            return std::nullopt;
        return DealMove{deal->name, deal->salesStage};
    };
}

QCoro::Task<std::optional<QString>> readDealMoveNotice(LocalToolExecutor &executor, QString tool, Json args)
{
    const std::shared_ptr<LocalDatabase> db = LocalDatabase::current();
    if (!db)
        co_return std::nullopt;
    // Each branch fills in the stage the write leads to and the deal as it stands now; the
    // comparison at the end decides whether there is anything to tell.
    QString target;
    std::optional<DealMove> deal;
    if (tool == u"save_followup") {
        // A stage the write cannot read moves nothing: the write refuses it.
        const std::optional<QString> key = resolveSalesStageKey(anyTextArg(args, "stage"));
        if (!key)
            co_return std::nullopt;
        target = *key;
        auto finding = writeClientId(executor, db, anyTextArg(args, "client_id"),
                                     firstText(args, {"client_name", "company_name", "name"}));
        const std::optional<QString> clientId = co_await finding;
        if (!clientId)
            co_return std::nullopt;
        auto reading = db->readValue<std::optional<DealMove>>(followupDealJob(*clientId));
        deal = co_await reading;
    } else if (tool == u"save_contract") {
        target = QStringLiteral("won");
        // The accepted argument names differ by tool: a contract may also name its client by
        // company_id or company, a follow-up by company_name or name.
        auto finding = writeClientId(executor, db, firstText(args, {"client_id", "company_id"}),
                                     firstText(args, {"client_name", "company"}));
        const std::optional<QString> clientId = co_await finding;
        if (!clientId)
            co_return std::nullopt;
        // As the contract stores it: untrimmed, when it is more than blanks.
        const QString project = json::stringAt(args, "project_id").value_or(QString());
        const QString projectId = project.trimmed().isEmpty() ? QString() : project;
        auto reading = db->readValue<std::optional<DealMove>>(contractDealJob(*clientId, projectId));
        deal = co_await reading;
    }
    // Stage keys are compared, not labels. A contract for a deal at initial gives the line, one
    // for a deal already at won gives none.
    if (!deal || deal->stage == target)
        co_return std::nullopt;
    co_return QStringLiteral("商机「") + deal->name + QStringLiteral("」将变为「") + salesStageLabel(target)
        + QStringLiteral("」");
}

} // namespace

QCoro::Task<std::optional<QString>> dealMoveNotice(LocalToolExecutor &executor, QString tool, Json args)
{
    if (tool != u"save_followup" && tool != u"save_contract")
        co_return std::nullopt;
    QString failure;
    try {
        // The tool name is copied because the log entry after a failure still needs it; the
        // arguments are moved, as nothing below reads them.
        auto reading = readDealMoveNotice(executor, tool, std::move(args));
        std::optional<QString> notice = co_await reading;
        co_return notice;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The card goes out without the line; the write itself still moves the deal.
    Json data = Json::object();
    data["tool"] = json::toStd(tool);
    data["error"] = json::toStd(failure);
    Logger::warning(QStringLiteral("确认卡商机变更说明查询失败"), QStringLiteral("LocalToolExecutor"), data);
    co_return std::nullopt;
}

QCoro::Task<Json> normalizeWriteIds(EngineToolHandler handler, Json writeArgs)
{
    for (const char *key : {"client_id", "contact_id", "pending_id"}) {
        const auto it = writeArgs.find(key);
        // A number or null under one of these keys stays as it is; only texts are judged.
        if (it == writeArgs.end() || !it->is_string())
            continue;
        const QString text = json::textOf(*it);
        // Blank texts and texts shaped like an id are kept, so a well-formed id costs no lookup.
        if (trimWhiteSpace(text).isEmpty() || entityIdPattern().test(text))
            continue;
        std::optional<QString> id;
        // Going through string_view compares the characters rather than two pointers. Only
        // client_id has a resolver, so a name under contact_id or pending_id goes straight to the
        // erase below.
        if (key == std::string_view("client_id") && handler.resolveClientId) {
            try {
                auto resolving = handler.resolveClientId(text);
                id = co_await resolving;
            } catch (const std::exception &) {
                id.reset(); // an unresolved name only loses the argument
            }
        }
        // An empty result counts as unresolved. A client name the resolver knows is replaced by
        // its id; one it does not know disappears from the arguments.
        if (id && !id->isEmpty())
            writeArgs[key] = json::toStd(*id);
        else
            writeArgs.erase(key);
    }
    co_return writeArgs;
}

QCoro::Task<EngineToolOutcome> proposeWrite(EngineToolHandler handler, EngineToolCall call)
{
    // The memory is the run's own, so changes made here outlast the call. The arguments refer into
    // the call, which this coroutine holds by value, so the reference stays valid across the
    // awaits.
    WorkingMemory &memory = *call.memory;
    const Json &arguments = call.arguments;
    QString preview = truthyText(arguments, "preview");
    // Without a preview the step's text stands in; both can be empty, and then a deal notice alone
    // becomes the preview.
    if (preview.isEmpty())
        preview = call.stepText;
    const QString writeTool = truthyText(arguments, "write_tool");
    // Missing write_args, or any that are not an object, become an empty object, so the steps
    // below can rely on having one.
    Json writeArgs = arguments.contains("write_args") && arguments.at("write_args").is_object()
                         ? arguments.at("write_args")
                         : Json::object();
    auto normalizing = normalizeWriteIds(handler, std::move(writeArgs));
    writeArgs = co_await normalizing;

    // An empty tool name is refused here too and shown as (空). Nothing has been written to the
    // memory's metadata yet.
    if (!isSupportedWriteTool(writeTool)) {
        const QString text = QStringLiteral("不支持的写操作工具「") + (writeTool.isEmpty() ? QStringLiteral("(空)") : writeTool)
                             + QStringLiteral("」。propose_write 仅允许: ") + writableTools().join(QStringLiteral(", "))
                             + QStringLiteral("。") + (isContactTool(writeTool) ? contactHintText : QString()) + noCardText;
        co_return refuse(call, text, "propose_write_blocked_unsupported_tool");
    }
    // This has to come before advisory_emitted is set below. Only advice in the step text
    // satisfies the check; with the order reversed, a preview that reads like advice would set the
    // flag and let the proposal through.
    if (writeFlowIntent::needsAdvisory(call.stepText, memory, writeTool))
        co_return refuse(call, needAdvisoryText, "propose_write_blocked_need_advisory");

    const bool stepIsAdvice = looksLikeAdvice(call.stepText);
    if (stepIsAdvice || looksLikeAdvice(preview)) {
        memory.metadata["advisory_emitted"] = true;
        // When both texts read like advice, the step text is the one kept.
        memory.metadata["advisory_text"] = json::toStd(capAdvisoryText(stepIsAdvice ? call.stepText : preview));
    }
    // The user confirms every change the write makes, the deal it moves too.
    if (handler.dealMoveNotice) {
        // The notice gets the normalized arguments, the same ones the card shows. It is added
        // after the advice test, so its text cannot make a preview look like advice.
        auto noticing = handler.dealMoveNotice(writeTool, writeArgs);
        const std::optional<QString> notice = co_await noticing;
        if (notice)
            preview = preview.isEmpty() ? *notice : preview + QLatin1Char('\n') + *notice;
    }
    const Json stepFields = writeFlowIntent::stepInfo(writeTool, memory);
    // The plan id is the memory's own id, and an existing one is kept. Setting it before the
    // memory is copied makes the card, the event and the pending data agree with the stored
    // memory.
    if (!memory.id || memory.id->isEmpty())
        memory.id = newWorkingMemoryId();
    const QString planId = *memory.id;

    Json event = Json::object();
    event["iteration"] = call.iteration;
    event["preview"] = json::toStd(preview);
    event["tool"] = json::toStd(writeTool);
    event["args"] = writeArgs;
    event["working_memory_id"] = json::toStd(planId);
    event = withStepFields(std::move(event), stepFields);
    // The proposal goes out before loop_paused, so listeners know its details when they hear of
    // the stop.
    co_await emitRunEvent(call.sink, QStringLiteral("propose_write"), std::move(event));
    // This keeps the arguments as the model gave them, with any name it used as an id; the
    // normalized ones travel in the event, the card and the pending data.
    memory.pausedAction = arguments;
    co_await announcePause(call, QStringLiteral("confirm"), "propose_write");

    Json card = Json::object();
    card["type"] = "plan_confirm";
    card["plan_id"] = json::toStd(planId);
    card["preview"] = json::toStd(preview);
    card["tool"] = json::toStd(writeTool);
    card["args"] = writeArgs;
    card = withStepFields(std::move(card), stepFields);
    // The same plan for the caller, under write_tool and write_args where the card says tool and
    // args.
    Json pending = Json::object();
    pending["write_tool"] = json::toStd(writeTool);
    pending["write_args"] = writeArgs;
    pending["preview"] = json::toStd(preview);
    pending["working_memory_id"] = json::toStd(planId);
    // Advice from the step text becomes the answer's text. Advice found only in the preview leaves
    // the text empty, as the card already shows it.
    co_return pausedOutcome(call, stepIsAdvice ? call.stepText : QString(), QStringLiteral("awaiting_confirm"),
                            std::move(card), std::move(pending));
}

QCoro::Task<EngineToolOutcome> handleClarify(EngineToolCall call)
{
    const WorkingMemory &memory = *call.memory;
    QString question = truthyText(call.arguments, "message");
    // Tested before the empty question: in iteration 1 of a CRM intent an empty message gets the
    // lookup note and does not use up the single empty-question warning.
    if (isPrematureCrmNotFoundClaim(question, call.iteration, memory))
        co_return refuse(call, prematureNotFoundText, "clarify_blocked_premature_crm");
    if (trimWhiteSpace(question).isEmpty()) {
        bool warned = false;
        // The first empty question earns a note. When an earlier step already holds that note, the
        // fallback question is asked and the run pauses, so repeated empty questions cannot keep
        // the loop going.
        for (const WorkingMemoryStep &step : memory.steps)
            warned = warned || hasEmptyClarifyWarning(step);
        if (!warned)
            co_return refuse(call, emptyQuestionText, "clarify_blocked_empty_message");
        question = fallbackQuestionText;
    }
    co_await announcePause(call, QStringLiteral("clarify"), "clarify");

    Json card = Json::object();
    card["type"] = "clarify";
    card["message"] = json::toStd(question);
    const auto options = call.arguments.find("options");
    // Truthy options are passed on whatever their type; otherwise the card still carries the key,
    // with an empty array.
    card["options"] = options != call.arguments.end() && isTruthy(*options) ? *options : Json::array();
    co_return pausedOutcome(call, question, QStringLiteral("clarifying"), std::move(card));
}

} // namespace corvana
