/*
 * Turns reply text or a stored card into a plan and runs that plan as one turn of the on-device
 * agent. Extraction and card reading share one step reader, and both answer either a plan with at
 * least one step or none. Execution checks the draft or card first, then claims the workspace's
 * run state and busy flag, sends the numbered instruction, and settles ticker, run state and turn
 * afterwards, on success and failure alike. A run that stops at a proposed write keeps its running
 * flag, which makes a further execution refuse to start.
 */
#include "app/agent/workspace/session/plan_mode.h"

#include "app/agent/engine/routing/agent_router.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/local_confirm.h"
#include "app/agent/workspace/session/run_watchdog.h"
#include "app/agent/workspace/session/send_flow.h"
#include "app/core/api_errors.h"
#include "app/core/ecma_regex.h"
#include "app/core/logger.h"

#include <QPointer>

#include <stdexcept>

namespace corvana {

namespace {

const QString kPlanTag = QStringLiteral("AgentWorkspace");

Json planOptionalText(const std::optional<QString> &text)
{
    return text ? Json(json::toStd(*text)) : Json(nullptr);
}

// A missing or null value reads as empty, while any other non-text value throws and costs the
// caller the whole plan: a null title gives "", a title of 5 fails the read.
QString planTrimmedText(const Json &map, const char *key)
{
    if (!map.contains(key) || map[key].is_null())
        return {};
    if (!map[key].is_string())
        throw std::runtime_error(std::string(key) + " is not a text");
    return json::toQString(map[key].get<std::string>()).trimmed();
}

// Steps from a list; `strict`: an element that is not an object fails the read.
QList<PlanStep> planStepsOf(const Json &steps, bool strict)
{
    QList<PlanStep> accepted;
    for (const Json &element : steps) {
        if (!element.is_object()) {
            if (strict)
                throw std::runtime_error("a step is not an object");
            continue;
        }
        PlanStep step;
        step.title = planTrimmedText(element, "title");
        // Untitled steps are dropped before the index is given, so indexes stay contiguous: titles
        // "A", "" and "B" become steps 0 and 1.
        if (step.title.isEmpty())
            continue;
        step.index = int(accepted.size());
        step.description = planTrimmedText(element, "description");
        // A hint of the wrong kind is ignored, unlike a wrong title or description, which throws.
        // The text is kept untrimmed.
        if (element.contains("tool_hint") && element["tool_hint"].is_string())
            step.toolHint = json::toQString(element["tool_hint"].get<std::string>());
        accepted.append(step);
    }
    return accepted;
}

std::optional<QString> planSummaryOf(const Json &map)
{
    // Absent and null mean no summary; a blank text still counts as a summary, an empty one.
    if (!map.contains("summary") || map["summary"].is_null())
        return std::nullopt;
    return planTrimmedText(map, "summary");
}

} // namespace

Json PlanStep::toCardMap() const
{
    // Optional texts are written as null instead of being left out, so the set of keys is the same
    // for each step.
    Json map = Json::object();
    map["index"] = index;
    map["title"] = json::toStd(title);
    map["description"] = json::toStd(description);
    map["tool_hint"] = planOptionalText(toolHint);
    map["status"] = json::toStd(status);
    map["result_text"] = planOptionalText(resultText);
    map["executed_at"] = nullptr;
    map["error_reason"] = planOptionalText(errorReason);
    return map;
}

Json PlanDraft::toCardMap() const
{
    Json map = Json::object();
    map["type"] = "plan_mode";
    map["goal"] = json::toStd(goal);
    Json list = Json::array();
    for (const PlanStep &step : steps)
        list.push_back(step.toCardMap());
    map["steps"] = list;
    map["summary"] = planOptionalText(summary);
    map["plan_id"] = nullptr;
    map["current_step_index"] = currentStepIndex;
    map["is_goal_mode"] = goalMode;
    map["completed_steps_count"] = completedStepsCount;
    map["is_goal_met"] = nullptr;
    return map;
}

std::optional<PlanDraft> extractPlanFromReply(const QString &text)
{
    // The body match is lazy but must be followed by the closing fence, so it runs on past inner
    // braces: {"a":{"b":1}} is captured whole. The "json" tag may be missing.
    static const EcmaRegex fence(u"```(?:json)?\\s*(\\{[\\s\\S]*?\\})\\s*```");
    try {
        QString candidate;
        const QRegularExpressionMatch m = fence.match(text);
        if (m.hasMatch()) {
            candidate = m.captured(1);
        } else {
            const qsizetype first = text.indexOf(u'{');
            const qsizetype last = text.lastIndexOf(u'}');
            // Text without a pair of braces, or with them the wrong way round as in "} {", is an
            // ordinary reply and returns before anything can be logged.
            if (first < 0 || last <= first)
                return std::nullopt;
            candidate = text.mid(first, last - first + 1);
        }
        QString parseError;
        const std::optional<Json> parsed = json::parse(candidate, &parseError);
        if (!parsed)
            throw std::runtime_error(parseError.toStdString());
        if (!parsed->is_object())
            throw std::runtime_error("the plan is not an object");
        const Json &map = *parsed;
        PlanDraft plan;
        plan.goal = planTrimmedText(map, "goal");
        // JSON without a goal or without steps is taken as something other than a plan, so it
        // gives no result and no warning. A goal of the wrong kind throws instead and is logged.
        if (plan.goal.isEmpty() || !map.contains("steps") || !map["steps"].is_array() || map["steps"].empty())
            return std::nullopt;
        plan.steps = planStepsOf(map["steps"], true);
        if (plan.steps.isEmpty())
            return std::nullopt;
        plan.summary = planSummaryOf(map);
        return plan;
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("计划解析失败: ") + QString::fromUtf8(e.what()), kPlanTag);
    }
    return std::nullopt;
}

std::optional<PlanDraft> planFromCard(const Json &card)
{
    if (!card.is_object())
        return std::nullopt;
    try {
        PlanDraft plan;
        // An empty goal is accepted here, unlike in extractPlanFromReply; only the steps decide
        // whether the card holds a plan.
        plan.goal = planTrimmedText(card, "goal");
        if (card.contains("steps") && card["steps"].is_array())
            plan.steps = planStepsOf(card["steps"], false);
        if (plan.steps.isEmpty())
            return std::nullopt;
        plan.summary = planSummaryOf(card);
        return plan;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

PlanCheck checkPlanForExecution(AgentWorkspace &workspace, const QString &planId, const std::optional<Json> &card)
{
    PlanCheck check;
    if (!card) {
        // The exchange empties the draft, so it can be executed once; a second call without a card
        // reports an expired context. `planId` is not compared on this path.
        check.plan = std::exchange(workspace.planDraft, std::nullopt);
        if (!check.plan)
            check.error = QStringLiteral("计划上下文已失效，请重新发起");
        return check;
    }
    // A card without an id compares as an empty text and so matches just an empty `planId`.
    if (json::stringAt(*card, "plan_id").value_or(QString()) != planId) {
        check.error = QStringLiteral("计划卡与计划编号不匹配，请重新发起");
        return check;
    }
    // Tested before the steps are read, so a cancelled card gets this message even when its steps
    // are unusable.
    if (json::boolAt(*card, "cancelled").value_or(false)) {
        check.error = QStringLiteral("该计划已取消，无法执行；如需执行请重新发起");
        return check;
    }
    check.plan = planFromCard(*card);
    if (!check.plan)
        check.error = QStringLiteral("计划内容为空，请重新发起");
    return check;
}

std::optional<Json> findPlanCard(const QList<ChatMessage> &messages, const QString &planId)
{
    // Walks from the end, so the latest card wins when a plan id occurs more than once.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->type != ChatMessageType::card || !it->card || !it->card->is_object())
            continue;
        const Json &card = *it->card;
        if (json::stringAt(card, "type") == u"plan_mode" && json::stringAt(card, "plan_id") == planId)
            return card;
    }
    return std::nullopt;
}

std::optional<ChatMessage> planCardWithStatus(const QList<ChatMessage> &messages, const QString &planId,
                                              const QString &status)
{
    for (const ChatMessage &m : messages) {
        if (m.type != ChatMessageType::card || !m.card || !m.card->is_object())
            continue;
        // Matches by id and step list whatever the card's type is, and takes the first hit from
        // the front.
        if (json::stringAt(*m.card, "plan_id") != planId || !(*m.card).contains("steps")
            || !(*m.card)["steps"].is_array())
            continue;
        // The list is const and the change is made on copies, so nothing shows until the caller
        // puts the returned message in place.
        Json card = *m.card;
        for (Json &step : card["steps"])
            if (step.is_object())
                step["status"] = json::toStd(status);
        ChatMessage changed = m;
        changed.card = card;
        return changed;
    }
    return std::nullopt;
}

QString planInstruction(const PlanDraft &plan)
{
    QStringList lines;
    // Numbers come from the position, not from step.index: a first step "A" with description "x"
    // becomes "1. A：x".
    for (qsizetype i = 0; i < plan.steps.size(); ++i)
        lines.append(QString::number(i + 1) + QStringLiteral(". ") + plan.steps[i].title + QStringLiteral("：")
                     + plan.steps[i].description);
    return QStringLiteral("请按以下计划逐步执行（共 ") + QString::number(plan.steps.size()) + QStringLiteral(" 步）：\n")
        + lines.join(u'\n') + QStringLiteral("\n\n目标：") + plan.goal;
}

QCoro::Task<> executePlan(AgentWorkspace &workspace, QString planId, QString partnerId, std::optional<Json> card,
                          ConfirmSinks sinks)
{
    // The reference may dangle once the coroutine has been suspended; after the first co_await the
    // workspace is reached through this guarded pointer. The other parameters are values for the
    // same reason.
    QPointer<AgentWorkspace> ws(&workspace);
    // Also true for a plan paused at a write confirmation. Returning here leaves that plan's state
    // untouched.
    if (workspace.planRun.running) {
        if (sinks.showError)
            sinks.showError(QStringLiteral("计划正在执行中，请稍候"));
        co_return;
    }
    const PlanCheck check = checkPlanForExecution(workspace, planId, card);
    if (!check.error.isEmpty()) {
        if (sinks.showError)
            sinks.showError(check.error);
        // The confirm card goes when the check fails, unless a local confirmation is still pending
        // and needs it.
        if (!workspace.pendingLocalConfirmation && sinks.clearPendingConfirmCard)
            sinks.clearPendingConfirmCard();
        co_return;
    }
    // Taken before the await and handed to endTurn, which settles the turn this run began with.
    const int generation = workspace.sendGeneration;
    workspace.planRun.running = true;
    workspace.planRun.planId = planId;
    workspace.planRun.status.reset();
    workspace.busy = true;
    if (sinks.setBusy)
        sinks.setBusy(true);
    if (sinks.onStatus)
        sinks.onStatus(QStringLiteral("执行计划..."));

    const RunCallbacks run = sinks.runCallbacks(&workspace);
    TurnContext settle;
    settle.run = run;
    settle.callbacks.onAppend = sinks.onAppend;
    // The feed is current while the send generation stays; a stop, a switch
    // or a new send moves it.
    const OnDeviceFeed feed = makeOnDeviceFeed(&workspace, run, [](const QString &) { return true; });
    const std::function<void()> unmark = markActiveLocalRun(workspace, partnerId);
    if (AgentRouter *router = workspace.router()) {
        router->preparePlanExecution();
        router->setObservationCallback(feed.onToolFailure);
    }
    startLocalProgressTicker(workspace, feed.isActive, sinks.onStatus);

    bool paused = false;
    try {
        const QString instruction = planInstruction(*check.plan);
        AgentTurn turn;
        turn.text = instruction;
        turn.partnerId = partnerId;
        applyOnDeviceFeed(turn, feed);
        // Must come after applyOnDeviceFeed, which fills the turn's callbacks. The final text is
        // placed from the reply below instead.
        turn.onAnswer = nullptr;
        turn.persistHistory = false;
        std::optional<LocalAgentReply> reply = co_await workspace.runRoute(std::move(turn));
        // A destroyed workspace or a feed that is no longer current drops the reply, so a late
        // result cannot write into a newer turn.
        if (ws && feed.isActive()) {
            if (reply && reply->kind == u"propose_write") {
                paused = true;
                ws->planRun.status = QStringLiteral("paused");
                co_await localConfirmCard(*ws, *reply, sinks.onStatus, sinks.onCard, instruction);
            } else {
                const QString text = reply ? reply->text : QString();
                // A new message is appended only if fillAnswerMessage reports that it placed
                // nothing. An empty reply adds no text but still counts as done.
                if (!text.isEmpty() && !fillAnswerMessage(*ws, settle, text) && sinks.onAppend) {
                    ChatMessage answer(MessageIds::micros(QStringLiteral("plan_exec_")), ChatMessageType::agentText,
                                       DateTime::now(), MessageStatus::sent);
                    answer.text = text;
                    sinks.onAppend(answer);
                }
                ws->planRun.status = QStringLiteral("done");
            }
        }
    } catch (...) {
        Logger::warning(QStringLiteral("计划执行失败: ") + describeException(std::current_exception()), kPlanTag);
        if (ws)
            ws->planRun.markFailed();
        if (sinks.showError)
            sinks.showError(QStringLiteral("计划执行失败，请重试"));
    }
    // The settling below works on the workspace, which may have gone during either await.
    if (!ws)
        co_return;
    ws->cancelLocalTicker();
    unmark();
    // Left true while paused, which keeps the check at the top refusing another plan.
    if (!paused)
        ws->planRun.running = false;
    TurnEnding ending;
    ending.setBusy = sinks.setBusy;
    ending.onStatus = sinks.onStatus;
    ending.awaitsConfirmation = paused;
    if (!paused)
        ending.localRun = run;
    // A stop and a new send meanwhile leave that turn's card and state alone.
    if (endTurn(*ws, generation, ending) && !paused && sinks.clearPendingConfirmCard)
        sinks.clearPendingConfirmCard();
}

} // namespace corvana
