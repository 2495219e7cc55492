/*
 * Folds the events of an agent stream into chat messages, tool call states, sub-goals and status
 * texts. handleStreamEvent is the entry: it dispatches on the event type and makes a short-lived
 * ReactMessageBuilder for that event, so whatever must last between events lives in the shared
 * ReactStreamState. Thinking, tool calls and observations gather in one step until the next
 * iteration, an answer or a pause ends it. Messages and state share the same thinking and tool
 * call objects, so a later event can update a message that was already appended. Thinking deltas
 * reach the message list in batches through the state's timer, which has to be cancelled before
 * the state is reused.
 */
#include "app/agent/workspace/session/react_message_builder.h"

#include "app/agent/workspace/session/agent_stream.h"
#include "app/agent/workspace/session/stream_answers.h"
#include "app/agent/workspace/session/stream_reads.h"
#include "app/agent/workspace/session/tool_texts.h"
#include "app/core/json_reader.h"

#include <QObject>

#include <array>
#include <utility>

namespace corvana {

using stream_reads::intAt;
using stream_reads::isTrueAt;
using stream_reads::textAt;

namespace {

const QString kFoldWorkingStatus = QStringLiteral("正在处理...");
const QString kFoldToolDoneText = QStringLiteral("已完成");

// Holds bare pointers to string literals, which live for the whole program and allow a constexpr
// table.
struct FoldToolPhrase
{
    const char16_t *tool;
    const char16_t *phrase;
};

// The phrases follow "正在" in progress texts, so they begin with a verb. Change the size together
// with the list: an extra entry does not compile, and a missing one leaves a pair of null pointers
// at the end.
constexpr std::array<FoldToolPhrase, 24> kFoldToolPhraseMap = {{
    {u"search_clients", u"搜索客户信息"},
    {u"search_contacts", u"查找联系人"},
    {u"get_client_detail", u"获取客户详情"},
    {u"get_client_summary", u"汇总客户信息"},
    {u"get_followups", u"查询跟进记录"},
    {u"list_followups", u"查询跟进列表"},
    {u"search_followups", u"分析跟进历史"},
    {u"get_daily_brief", u"获取今日简报"},
    {u"generate_war_report", u"生成战报"},
    {u"save_followup", u"准备保存跟进记录"},
    {u"save_client", u"准备创建客户"},
    {u"update_client", u"准备更新客户信息"},
    {u"draft_followup", u"起草跟进记录"},
    {u"draft_archive_pending", u"准备归档待确认"},
    {u"count_clients", u"统计客户数量"},
    {u"get_sales_funnel", u"分析销售漏斗"},
    {u"list_pending", u"查询待确认数据"},
    {u"get_pending_context", u"获取待确认识别详情"},
    {u"list_contracts", u"查询合同列表"},
    {u"get_client_projects", u"查询项目/商机"},
    {u"search_knowledge", u"搜索知识库"},
    {u"navigate_to", u"跳转到页面"},
    {u"help", u"查看帮助"},
    {u"cannot_do", u"评估操作可行性"},
}};

QString foldToolPhrase(const QString &tool)
{
    // The first match wins; tools outside the table fall back to toolDisplayName.
    for (const FoldToolPhrase &entry : kFoldToolPhraseMap)
        if (tool == QStringView(entry.tool))
            return QString::fromUtf16(entry.phrase);
    return toolDisplayName(tool);
}

void settleFoldRunningTools(const QList<ToolCallPtr> &tools, ToolCallStatus status, const QString &text)
{
    // Calls that have already settled keep their status, and a result already present is kept as
    // well. A disposed call still gets the status but no text.
    for (const ToolCallPtr &call : tools) {
        if (!call->isRunning())
            continue;
        call->setStatus(status);
        if (!call->result() && !call->disposed())
            call->setResult(text);
    }
}

} // namespace

// ---- ReactStreamState ----

ReactStreamState::ReactStreamState()
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(flushIntervalMs);
    // The lambda holds `this`, so the state must stay at its address while the timer lives. The
    // connection ends with the timer, which is a member.
    QObject::connect(&m_flushTimer, &QTimer::timeout, [this] {
        // Taken out first: the flush may start the next one.
        auto flush = std::exchange(m_flush, {});
        if (flush)
            flush();
    });
}

void ReactStreamState::startFlush(std::function<void()> flush)
{
    // Replaces a waiting flush and restarts the interval. Callers that want batching therefore
    // test flushPending first, or steady deltas would keep pushing the flush back.
    m_flush = std::move(flush);
    m_flushTimer.start();
}

void ReactStreamState::cancelFlush()
{
    // Dropping the function also releases the builder copy it captured.
    m_flushTimer.stop();
    m_flush = {};
}

void ReactStreamState::resetWorkspaceRunState()
{
    // Comes first because a flush left waiting would later run with the old run's callbacks on the
    // new run's state. The resets below drop only this object's references; messages keep their
    // thinking and tool call objects.
    cancelFlush();
    thinkingId.reset();
    thinking.reset();
    answerId.reset();
    activeTools.reset();
    iteration = 0;
    paused = false;
    cancelled = false;
    subGoals.reset();
    currentSubGoal.reset();
    pendingDelta.clear();
    streamed.clear();
}

// ---- ReactMessageBuilder ----

ReactMessageBuilder::ReactMessageBuilder(ReactStreamState &state, RunCallbacks callbacks)
    : m_state(&state)
    , m_callbacks(std::move(callbacks))
{
}

void ReactMessageBuilder::status(const std::optional<QString> &text) const
{
    if (m_callbacks.onStatus)
        m_callbacks.onStatus(text);
}

ChatMessage ReactMessageBuilder::stepMessage(const QString &id, ChatMessageType type) const
{
    // Iteration and sub-goal are read at the moment of building, so a message belongs to the step
    // that is current then. Callers must build it before they move either value on.
    ChatMessage message(id, type, DateTime::now(), MessageStatus::sent);
    message.iteration = m_state->iteration;
    message.subGoalIndex = m_state->currentSubGoal;
    message.animateIn = true;
    return message;
}

void ReactMessageBuilder::openThinking(const QString &text)
{
    // Clears the streamed text as well, so a caller that opens with a delta has to store it
    // afterwards.
    m_state->streamed.clear();
    m_state->thinking = std::make_shared<ThinkingState>(text);
    m_state->thinkingId = MessageIds::step(QStringLiteral("_think_"));
    ChatMessage message = stepMessage(*m_state->thinkingId, ChatMessageType::agentThinking);
    message.thinking = m_state->thinking;
    if (m_callbacks.onAppend)
        m_callbacks.onAppend(message);
}

void ReactMessageBuilder::replaceThinking()
{
    // The same id is used again, which lets onReplace find the message that openThinking appended.
    // Without an open thinking there is nothing to replace.
    if (!m_state->thinkingId || !m_callbacks.onReplace)
        return;
    ChatMessage message = stepMessage(*m_state->thinkingId, ChatMessageType::agentThinking);
    message.thinking = m_state->thinking;
    m_callbacks.onReplace(message);
}

void ReactMessageBuilder::flushDelta()
{
    // The pending text is already part of the thinking object; it merely marks that the list has
    // not caught up, so clearing it loses nothing.
    m_state->pendingDelta.clear();
    replaceThinking();
}

void ReactMessageBuilder::openPlaceholder()
{
    // An open thinking is reused. The empty one made here takes the first real text by appending,
    // so no second message appears.
    if (m_state->thinkingId)
        return;
    openThinking(QString());
}

void ReactMessageBuilder::onIteration(int count, std::optional<int> credit)
{
    // The old step ends before the number changes, so its last thinking replacement still carries
    // the old iteration. From 0 to 1 there is no step to end; from 1 to 2 step 1 is closed first.
    if (m_state->iteration > 0)
        endStep();
    m_state->iteration = count;
    if (credit && m_callbacks.onCredit)
        m_callbacks.onCredit(*credit);
}

void ReactMessageBuilder::onThinking(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return;
    if (!m_state->thinkingId || !m_state->thinking) {
        openThinking(*text);
        return;
    }
    // Whole texts are joined by a space, "A" and "B" giving "A B", whereas deltas are joined as
    // they come because they may split a word.
    m_state->thinking->append(u' ' + *text);
    replaceThinking();
}

void ReactMessageBuilder::onThinkingDelta(const std::optional<QString> &delta)
{
    if (!delta || delta->isEmpty())
        return;
    if (!m_state->thinkingId || !m_state->thinking) {
        openThinking(*delta);
        // Set after openThinking, which empties it.
        m_state->streamed = *delta;
        return;
    }
    m_state->thinking->append(*delta);
    m_state->pendingDelta += *delta;
    m_state->streamed += *delta;
    // The waiting flush will show this text too, so three deltas within one interval cause one
    // replacement. The flush captures a copy of the builder, since the builder of this event is
    // gone when the timer fires.
    if (m_state->flushPending())
        return;
    // The view follows the text live; the list rebuilds at most once per flush.
    m_state->startFlush([builder = *this]() mutable { builder.flushDelta(); });
}

void ReactMessageBuilder::finishThinking()
{
    // The timer is stopped and its work done at once, so the last text does not wait for the
    // interval. The step stays open: `thinkingId` remains, and a following tool call adds no
    // progress phrase of its own.
    m_state->cancelFlush();
    if (!m_state->pendingDelta.isEmpty())
        flushDelta();
    if (m_state->thinking && !m_state->thinking->done()) {
        m_state->thinking->markDone();
        replaceThinking();
    }
}

void ReactMessageBuilder::endStep()
{
    // Calls that got no observation before the step ended count as successful. Those already
    // marked failed or degraded are no longer running and keep that status.
    if (m_state->activeTools)
        settleFoldRunningTools(*m_state->activeTools, ToolCallStatus::success, kFoldToolDoneText);
    m_state->activeTools.reset();
    // The message has to be replaced before the id is reset below, because replaceThinking does
    // nothing without an id. Each step's thinking is marked done once.
    if (m_state->thinking && !m_state->thinking->done()) {
        m_state->thinking->markDone();
        replaceThinking();
    }
    m_state->thinkingId.reset();
    m_state->thinking.reset();
    m_state->streamed.clear();
    if (m_callbacks.onFinish)
        m_callbacks.onFinish();
}

void ReactMessageBuilder::onToolCall(const Json &data)
{
    try {
        const JsonReader reader(data);
        const Json &tools = reader.at("tools");
        if (tools.is_null() || !tools.is_array() || tools.empty())
            return;
        struct Entry
        {
            QString name;
            std::optional<Json> args;
        };
        // All entries are read before any state changes, so a read error in the second tool leaves
        // neither a progress phrase nor a half-filled message.
        QList<Entry> entries;
        for (std::size_t i = 0; i < tools.size(); ++i) {
            if (!tools[i].is_object()) {
                stream_reads::warnSkippedElement("tools", i);
                continue;
            }
            const JsonReader tool(tools[i]);
            const Json &args = tool.at("args");
            // Arguments that are not an object are dropped, but the call itself is kept.
            entries.append({textAt(tool, "tool"), args.is_object() ? std::optional<Json>(args) : std::nullopt});
        }
        if (entries.isEmpty())
            return;
        // Gives a step without thinking a line of its own above the calls: a lone "search_clients"
        // opens it with "正在搜索客户信息". With thinking already open the phrase would only clutter it.
        if (!m_state->thinkingId || !m_state->thinking) {
            QStringList names;
            for (const Entry &entry : std::as_const(entries))
                if (!entry.name.isEmpty())
                    names.append(entry.name);
            if (!names.isEmpty())
                onThinking(toolProgressPhrase(names));
        }
        // The same pointers go into the state and into the message, so the status that
        // onObservation sets later shows in the message as well.
        QList<ToolCallPtr> calls;
        for (const Entry &entry : std::as_const(entries))
            calls.append(std::make_shared<ToolCall>(entry.name, entry.args));
        // The calls of an earlier tool_call in this step are left to the finish sweep.
        m_state->activeTools = calls;
        ChatMessage message = stepMessage(MessageIds::step(QStringLiteral("_tool_")), ChatMessageType::agentToolCall);
        message.toolCalls = calls;
        if (m_callbacks.onAppend)
            m_callbacks.onAppend(message);
    } catch (const JsonReadError &) {
    }
}

void ReactMessageBuilder::onObservation(const std::optional<QString> &summary, const std::optional<QString> &content,
                                        bool isError, const std::optional<QString> &tool)
{
    if (m_state->activeTools) {
        for (const ToolCallPtr &call : std::as_const(*m_state->activeTools)) {
            // Settles one call, the first running one with the given name, or simply the first
            // running one when no name is given. With calls a and b running, two unnamed
            // observations settle a and then b, so this relies on results arriving in call order.
            if (!call->isRunning() || (tool && call->name() != *tool))
                continue;
            call->setStatus(isError ? ToolCallStatus::failed : ToolCallStatus::success);
            if (!call->disposed())
                call->setResult(summary);
            break;
        }
        // Keeps just the open calls for the next observation. When none is left the list is reset,
        // and the later sweeps have nothing to visit.
        QList<ToolCallPtr> running;
        for (const ToolCallPtr &call : std::as_const(*m_state->activeTools))
            if (call->isRunning())
                running.append(call);
        if (running.isEmpty())
            m_state->activeTools.reset();
        else
            m_state->activeTools = running;
    }
    // Tested after the call was settled: an observation without a summary still ends its call and
    // merely adds no message.
    if (!summary || summary->isEmpty())
        return;
    ChatMessage message = stepMessage(MessageIds::step(QStringLiteral("_obs_")), ChatMessageType::agentToolResult);
    message.observation = std::make_shared<ObservationEntry>(*summary, ObservationPhase::completed, content);
    if (m_callbacks.onAppend)
        m_callbacks.onAppend(message);
}

void ReactMessageBuilder::onDecomposition(const Json &data)
{
    try {
        const JsonReader reader(data);
        const Json &goals = reader.at("sub_goals");
        if (goals.is_null() || !goals.is_array() || goals.empty())
            return;
        QList<SubGoalItemPtr> items;
        for (std::size_t i = 0; i < goals.size(); ++i) {
            if (!goals[i].is_object()) {
                stream_reads::warnSkippedElement("sub_goals", i);
                continue;
            }
            // A missing index reads as 0. Later sub-goal events find their items by this number,
            // not by position, so items with equal numbers change together.
            items.append(std::make_shared<SubGoalItem>(intAt(JsonReader(goals[i]), "index").value_or(0)));
        }
        if (items.isEmpty())
            return;
        // The current index belonged to the former list and would stamp new messages with a
        // sub-goal of the wrong plan. An event without usable goals returns earlier and leaves the
        // former list in place.
        m_state->currentSubGoal.reset();
        m_state->subGoals = items;
    } catch (const JsonReadError &) {
    }
}

void ReactMessageBuilder::onSubGoalStart(const Json &data)
{
    try {
        const auto index = intAt(JsonReader(data), "index");
        if (!m_state->subGoals || !index)
            return;
        // Set even when no item has this index; messages built from here on carry it.
        m_state->currentSubGoal = index;
        for (const SubGoalItemPtr &item : std::as_const(*m_state->subGoals)) {
            if (item->index() == *index) {
                item->setStatus(SubGoalItemStatus::running);
                item->setStartedAt(DateTime::now());
            } else if (item->status() == SubGoalItemStatus::running) {
                item->setStatus(SubGoalItemStatus::done);
            }
        }
    } catch (const JsonReadError &) {
    }
}

void ReactMessageBuilder::onSubGoalComplete(const Json &data)
{
    try {
        const JsonReader reader(data);
        const auto index = intAt(reader, "index");
        if (!m_state->subGoals || !index)
            return;
        // A missing status counts as done, and so does one outside the list below; only the four
        // listed values mean failure.
        const QString planStatus = reader.textOr("plan_status", QStringLiteral("done"));
        static const QStringList kFailedPlanStatuses = {QStringLiteral("failed"), QStringLiteral("stale"),
                                                        QStringLiteral("budget_exceeded"),
                                                        QStringLiteral("interrupted")};
        const auto status = kFailedPlanStatuses.contains(planStatus) ? SubGoalItemStatus::failed
                                                                     : SubGoalItemStatus::done;
        for (const SubGoalItemPtr &item : std::as_const(*m_state->subGoals))
            if (item->index() == *index)
                item->setStatus(status);
        // Cleared only for the current sub-goal: a late completion of 1 while 2 is current must
        // not take the stamp off 2's messages.
        if (m_state->currentSubGoal == index)
            m_state->currentSubGoal.reset();
    } catch (const JsonReadError &) {
    }
}

void ReactMessageBuilder::onSubGoalError(const Json &data)
{
    try {
        const auto index = intAt(JsonReader(data), "index");
        if (!m_state->subGoals || !index)
            return;
        // Items with other indexes keep their status, so one failed sub-goal does not end the rest
        // of the plan.
        for (const SubGoalItemPtr &item : std::as_const(*m_state->subGoals))
            if (item->index() == *index)
                item->setStatus(SubGoalItemStatus::failed);
        if (m_state->currentSubGoal == index)
            m_state->currentSubGoal.reset();
    } catch (const JsonReadError &) {
    }
}

void ReactMessageBuilder::onSynthesis()
{
    if (!m_state->subGoals)
        return;
    // The final answer belongs to no single sub-goal, so messages lose the stamp. The list itself
    // stays, and pending or failed items are not turned into done.
    m_state->currentSubGoal.reset();
    for (const SubGoalItemPtr &item : std::as_const(*m_state->subGoals))
        if (item->status() == SubGoalItemStatus::running)
            item->setStatus(SubGoalItemStatus::done);
}

void ReactMessageBuilder::clearSubGoals()
{
    m_state->subGoals.reset();
    m_state->currentSubGoal.reset();
}

void ReactMessageBuilder::onLoopPaused(const QString &reason)
{
    m_state->paused = true;
    m_state->cancelled = false;
    // Closes the step, so reasoning after the resume opens new messages instead of extending those
    // from before the pause.
    endStep();
    if (reason == QStringLiteral("confirm"))
        status(QStringLiteral("等待确认..."));
    else if (reason == QStringLiteral("clarify"))
        status(QStringLiteral("需要更多信息..."));
    else
        status(QStringLiteral("循环暂停"));
}

void ReactMessageBuilder::onLoopResumed(const QString &action)
{
    // Lifts the pause whatever the action is; the action only selects the status text, with a
    // general one for unknown values.
    m_state->paused = false;
    if (action == QStringLiteral("confirmed"))
        status(QStringLiteral("已确认，继续推理..."));
    else if (action == QStringLiteral("modified"))
        status(QStringLiteral("已修改，继续推理..."));
    else if (action == QStringLiteral("cancelled"))
        status(QStringLiteral("已取消"));
    else
        status(QStringLiteral("继续推理..."));
}

void ReactMessageBuilder::reportCredit(int value)
{
    if (m_callbacks.onCredit)
        m_callbacks.onCredit(value);
    // A value of 0 or below is reported as credit but is not attached to the answer.
    if (value > 0 && m_callbacks.onAnswerCredit)
        m_callbacks.onAnswerCredit(value);
}

void ReactMessageBuilder::clearAnswerId()
{
    m_state->answerId.reset();
}

// ---- free functions ----

void markRunningToolCalls(ReactStreamState &state, ToolCallStatus status, const QString &text)
{
    // Settled calls stay in the list, but the next endStep finds them no longer running and leaves
    // their status alone.
    if (state.activeTools)
        settleFoldRunningTools(*state.activeTools, status, text);
}

bool finishRunSweep(const QList<ChatMessage> &messages)
{
    // Goes through the messages and not the state, so it also reaches calls of an earlier
    // tool_call in the same step, which `activeTools` has let go. The list can be const because
    // the changes go to shared objects. The result tells the caller whether anything changed.
    bool changed = false;
    for (const ChatMessage &message : messages) {
        if (message.type == ChatMessageType::agentThinking && message.thinking && !message.thinking->done()
            && !message.thinking->disposed()) {
            message.thinking->markDone();
            changed = true;
        }
        if (message.type != ChatMessageType::agentToolCall)
            continue;
        for (const ToolCallPtr &call : message.toolCalls) {
            if (!call->isRunning() || call->disposed())
                continue;
            call->setStatus(ToolCallStatus::success);
            if (!call->result())
                call->setResult(kFoldToolDoneText);
            changed = true;
        }
    }
    return changed;
}

QString toolProgressPhrase(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return QStringLiteral("正在") + foldToolPhrase(names.first());
    // Names after the second are left out: "search_clients", "help" and "navigate_to" give
    // "正在搜索客户信息和查看帮助".
    return QStringLiteral("正在") + foldToolPhrase(names.at(0)) + u'和' + foldToolPhrase(names.at(1));
}

namespace {

void foldNotice(const RunCallbacks &callbacks, const QString &prefix, const QString &text)
{
    // Passes no status text before the notice is appended, so the notice does not stand beside an
    // outdated progress text.
    if (callbacks.onStatus)
        callbacks.onStatus(std::nullopt);
    ChatMessage notice(MessageIds::millis(prefix), ChatMessageType::agentText, DateTime::now(), MessageStatus::sent);
    notice.text = text;
    notice.animateIn = true;
    if (callbacks.onAppend)
        callbacks.onAppend(notice);
}

void callFoldHook(const std::function<void()> &hook)
{
    if (hook)
        hook();
}

// A copy of each named key as it came, null when absent.
Json foldCopiedCard(const char *type, const Json &data, std::initializer_list<const char *> keys)
{
    Json card = Json::object();
    card["type"] = type;
    const JsonReader reader(data);
    for (const char *key : keys)
        card[key] = reader.at(key);
    return card;
}

void foldStreamEvent(const QString &type, const Json &data, ReactStreamState &state, const RunCallbacks &callbacks,
                     const StreamHooks &hooks)
{
    ReactMessageBuilder builder(state, callbacks);
    const JsonReader reader(data);
    auto working = [&] {
        if (callbacks.onStatus)
            callbacks.onStatus(kFoldWorkingStatus);
    };

    if (type == u"user_message") {
        callFoldHook(hooks.onUserMessage);
        ChatMessage echo(textAt(reader, "id"), ChatMessageType::userText, DateTime::now(), MessageStatus::sent);
        echo.text = textAt(reader, "content");
        echo.animateIn = true;
        if (callbacks.onAppend)
            callbacks.onAppend(echo);
    } else if (type == u"assistant_message") {
        working();
        // Thinking and tool calls are settled before the answer is appended, so nothing above the
        // answer is left running.
        builder.endStep();
        builder.clearSubGoals();
        callFoldHook(hooks.redraw);
        const Json &cards = reader.at("cards");
        // Comes after the step was closed: a `cards` value of the wrong kind ends the event with
        // the step finished but no answer shown. Null or missing cards are accepted.
        if (!cards.is_null() && !cards.is_array())
            reader.fail("cards", QStringLiteral("type 'List' expected"));
        const QString id = textAt(reader, "id");
        const QString content = textAt(reader, "content");
        const auto traceId = reader.optText("execution_trace_id");
        const bool hasCards = cards.is_array() && !cards.empty();
        appendRevealedAnswer(hooks, id, content, callbacks.onAppend, callbacks.onReplace,
                             hasCards ? std::optional<Json>(cards) : std::nullopt, traceId);
        // After the answer, so that the cards follow the text they belong to.
        if (hasCards)
            foldReplyCards(cards, hooks.onCard, callbacks.onAppend);
    } else if (type == u"thinking") {
        working();
        // The text has already arrived as deltas, so it is only completed here; appending it again
        // would show it twice.
        if (isTrueAt(reader, "streamed"))
            builder.finishThinking();
        else
            builder.onThinking(reader.optText("text"));
    } else if (type == u"thinking_delta") {
        working();
        builder.onThinkingDelta(reader.optText("delta"));
    } else if (type == u"iteration") {
        working();
        // A missing count is read as 1.
        const int count = intAt(reader, "count").value_or(1);
        builder.onIteration(count, intAt(reader, "credit_used"));
    } else if (type == u"tool_call") {
        working();
        builder.onToolCall(data);
    } else if (type == u"observation") {
        working();
        const auto summary = reader.optText("summary");
        const auto content = reader.optText("content");
        builder.onObservation(summary, content, isTrueAt(reader, "is_error"));
    } else if (type == u"routing") {
    } else if (type == u"plan") {
        working();
        if (hooks.serverPlan) {
            // Works on a copy of the event data. Whatever status the steps arrive with is set to
            // pending, since progress is reported by the plan_step events that follow.
            Json plan = data;
            if (auto steps = plan.find("steps"); steps != plan.end() && steps->is_array())
                for (Json &step : *steps)
                    if (step.is_object())
                        step["status"] = "pending";
            *hooks.serverPlan = std::move(plan);
        }
        callFoldHook(hooks.planChanged);
    } else if (type == u"plan_step") {
        // Without a plan, or without both keys, the event is dropped and planChanged is not
        // called.
        if (!hooks.serverPlan || !*hooks.serverPlan || !reader.has("seq") || !reader.has("status"))
            return;
        Json &plan = **hooks.serverPlan;
        if (auto steps = plan.find("steps"); steps != plan.end() && steps->is_array()) {
            for (Json &step : *steps) {
                // Compares JSON values, so the number 2 does not match the text "2". The first
                // matching step is changed and the search ends.
                if (step.is_object() && step.contains("seq") && step["seq"] == reader.at("seq")) {
                    step["status"] = reader.at("status");
                    break;
                }
            }
        }
        callFoldHook(hooks.planChanged);
    } else if (type == u"critic") {
        const QString status = textAt(reader, "status");
        const Json &passed = reader.at("passed");
        // "checking" is tested first, so a `passed` of false sent along with it does not yet count
        // as a rejection. A missing `passed` is no rejection either; it takes an explicit false or
        // the status "rejected".
        if (status == u"checking") {
            if (callbacks.onStatus)
                callbacks.onStatus(QStringLiteral("审查回复中..."));
        } else if ((passed.is_boolean() && !passed.get<bool>()) || status == u"rejected") {
            if (callbacks.onStatus)
                callbacks.onStatus(QStringLiteral("审查未通过，重新生成..."));
        } else if (status == u"degraded_pass" || isTrueAt(reader, "degraded")) {
            // Touches just the calls that are still running; settled ones keep their result.
            markRunningToolCalls(state, ToolCallStatus::degraded, QStringLiteral("数据未经完全验证"));
        }
    } else if (type == u"structured_output") {
    } else if (type == u"skill_suggestion") {
        if (hooks.onCard)
            hooks.onCard(foldCopiedCard("skill_suggestion", data, {"missing_tool", "skills", "source"}));
    } else if (type == u"budget_exceeded") {
        // Must happen before the step ends, because endStep would mark the same calls as
        // successful.
        markRunningToolCalls(state, ToolCallStatus::degraded, QStringLiteral("已达积分上限"));
        if (callbacks.onStatus)
            callbacks.onStatus(QStringLiteral("积分不足，已基于可用数据生成部分结果"));
        Json card = Json::object();
        card["type"] = "credit_exhausted";
        const auto used = intAt(reader, "credit_used");
        const auto cap = intAt(reader, "credit_cap");
        // A missing figure stays null on the card, which keeps it distinct from a real 0.
        card["credit_used"] = used ? Json(*used) : Json(nullptr);
        card["credit_cap"] = cap ? Json(*cap) : Json(nullptr);
        if (hooks.onCard)
            hooks.onCard(card);
    } else if (type == u"loop_paused") {
        // Called before the event is read, so the watchdog hook has run even if `reason` turns out
        // to be unreadable.
        callFoldHook(hooks.pauseWatchdog);
        builder.onLoopPaused(textAt(reader, "reason"));
        callFoldHook(hooks.redraw);
    } else if (type == u"loop_resumed") {
        callFoldHook(hooks.resumeWatchdog);
        builder.onLoopResumed(textAt(reader, "action"));
    } else if (type == u"decomposition") {
        builder.onDecomposition(data);
        callFoldHook(hooks.redraw);
    } else if (type == u"decomposition_fallback") {
        const QString reason = textAt(reader, "reason");
        // Without a reason, or with one that yields no notice text, no message is added; the
        // sub-goals are cleared in each case.
        const QString notice = reason.isEmpty() ? QString() : decompositionFallbackNotice(reason);
        if (!notice.isEmpty())
            foldNotice(callbacks, QStringLiteral("decomp_fallback_"), notice);
        builder.clearSubGoals();
        callFoldHook(hooks.redraw);
    } else if (type == u"decomposition_truncated") {
        const auto max = intAt(reader, "max_sub_goals");
        // The notice is appended before the sub-goals are cleared, and the redraw comes last so
        // that it shows both changes.
        foldNotice(callbacks, QStringLiteral("decomp_trunc_"), decompositionTruncatedNotice(max));
        builder.clearSubGoals();
        callFoldHook(hooks.redraw);
    } else if (type == u"sub_goal_start") {
        builder.onSubGoalStart(data);
        callFoldHook(hooks.redraw);
    } else if (type == u"sub_goal_complete") {
        builder.onSubGoalComplete(data);
        callFoldHook(hooks.redraw);
    } else if (type == u"sub_goal_error") {
        builder.onSubGoalError(data);
        callFoldHook(hooks.redraw);
    } else if (type == u"synthesis") {
        builder.onSynthesis();
        callFoldHook(hooks.redraw);
    } else if (type == u"error") {
        foldErrorEvent(data, state, callbacks, hooks);
    } else if (type == u"done") {
        foldDoneEvent(data, state, callbacks, hooks);
    }
}

} // namespace

void handleStreamEvent(const SseEvent &event, ReactStreamState &state, const RunCallbacks &callbacks,
                       const StreamHooks &hooks)
{
    // Reading errors stay inside one event: after an assistant_message with unreadable cards the
    // next event is folded as usual. Unknown event types match no branch and change nothing.
    // Exceptions of other kinds, such as one thrown by a callback, still reach the caller.
    try {
        foldStreamEvent(event.type, event.data, state, callbacks, hooks);
    } catch (const JsonReadError &) {
        // A value of the wrong kind ends this event where it was met; the
        // stream goes on and what was folded stays.
    } catch (const Json::exception &) {
    }
}

} // namespace corvana
