/*
 * Turns the closing events of an agent stream into chat messages and cards. A done event is split
 * into credit, cards, suggested replies and answer text: one card is singled out for confirmation
 * and sent to the card hook, the others become card messages after the answer. The answer is
 * appended in typewriter state together with a timer that later replaces it by its settled form;
 * RevealTimers owns those timers, so a reveal can be cancelled or completed early. An error event
 * settles running tool calls and raises an error card without ending the run. Hooks and sinks may
 * be unset, so calls through them are guarded.
 */
#include "app/agent/workspace/session/stream_answers.h"

#include "app/agent/workspace/session/react_message_builder.h"
#include "app/agent/workspace/session/stream_reads.h"
#include "app/core/json_reader.h"

#include <QObject>

#include <algorithm>

namespace corvana {

using stream_reads::intAt;
using stream_reads::textAt;

namespace {

// Gives answerValueAt something with static lifetime to refer to when there is no value.
const Json kAnswerNull = nullptr;

// The result refers into `card` or to the shared null, so the card must outlive it; do not pass a
// temporary and keep the reference. A card that is no object reads as null instead of failing in
// find().
const Json &answerValueAt(const Json &card, const char *key)
{
    if (!card.is_object())
        return kAnswerNull;
    const auto it = card.find(key);
    return it == card.end() ? kAnswerNull : *it;
}

// The value as it came, "" when missing or null.
Json answerValueOrEmpty(const Json &card, const char *key)
{
    const Json &value = answerValueAt(card, key);
    return value.is_null() ? Json("") : value;
}

// The value's text form, "" when missing or null.
QString answerTextOf(const Json &card, const char *key)
{
    const Json &value = answerValueAt(card, key);
    return value.is_null() ? QString() : json::textOf(value);
}

// A card without a string type gives "", which matches none of the types pickActionCard looks for.
QString answerCardType(const Json &card)
{
    return json::stringAt(card, "type").value_or(QString());
}

// The common shape that the three draft converters below produce, so a draft can be confirmed the
// same way as a plan the server sent. `args` and `preview` are moved in.
Json planConfirmCard(const QString &planId, const char *tool, Json args, Json preview)
{
    Json card = Json::object();
    card["type"] = "plan_confirm";
    card["plan_id"] = json::toStd(planId);
    card["tool"] = tool;
    card["args"] = std::move(args);
    card["preview"] = std::move(preview);
    return card;
}

// The summary serves twice: as an argument of the tool and as the preview. With client_id 7 the
// plan id is "draft_7".
Json followupDraftConfirm(const Json &draft)
{
    // A missing client id gives the plan id "draft_null".
    const QString planId = QStringLiteral("draft_") + json::textOf(answerValueAt(draft, "client_id"));
    Json args = Json::object();
    args["client_id"] = answerValueOrEmpty(draft, "client_id");
    args["client_name"] = answerValueOrEmpty(draft, "client_name");
    args["summary"] = answerValueOrEmpty(draft, "summary");
    return planConfirmCard(planId, "save_followup", std::move(args), answerValueOrEmpty(draft, "summary"));
}

// The mode picks both tool and plan id: "complete" with action_id 42 gives complete_action and
// "draft_action_complete_42", while a create has no action id to add and gives
// "draft_action_create". A missing mode counts as create.
Json actionDraftConfirm(const Json &draft)
{
    const QString mode = json::stringAt(draft, "mode").value_or(QStringLiteral("create"));
    const char *tool = mode == u"complete"     ? "complete_action"
                       : mode == u"reschedule" ? "reschedule_action"
                                               : "create_action";
    const QString planId = QStringLiteral("draft_action_")
        + (mode == u"create" ? mode : mode + u'_' + answerTextOf(draft, "action_id"));
    Json args = Json::object();
    // Written from the resolved mode, and the loop below skips the draft's own key; otherwise a
    // null mode in the draft would overwrite the "create" default. All other keys are passed on
    // unchanged, including "type".
    args["mode"] = json::toStd(mode);
    for (auto it = draft.begin(); it != draft.end(); ++it)
        if (it.key() != "mode")
            args[it.key()] = it.value();
    return planConfirmCard(planId, tool, std::move(args), answerValueOrEmpty(draft, "title"));
}

// The fields may sit in a nested "data" object or directly in the draft; when the nested object
// exists, everything is read from it and nothing from the outer level.
Json archiveDraftConfirm(const Json &draft)
{
    const Json &nested = answerValueAt(draft, "data");
    const Json &d = nested.is_object() ? nested : draft;
    // Stays an empty array when pending_ids is missing or not an array. Ids are turned into
    // strings, and a null id becomes "" so that the count and order of the entries are kept.
    Json pending = Json::array();
    if (const Json &ids = answerValueAt(d, "pending_ids"); ids.is_array())
        for (const Json &id : ids)
            pending.push_back(json::toStd(id.is_null() ? QString() : json::textOf(id)));
    Json args = Json::object();
    args["client_id"] = answerValueOrEmpty(d, "client_id");
    args["client_name"] = answerValueOrEmpty(d, "client_name");
    args["company_label"] = answerValueOrEmpty(d, "company_label");
    args["pending_ids"] = std::move(pending);
    return planConfirmCard(QStringLiteral("draft_archive_") + answerTextOf(d, "client_id"), "archive_pending",
                           std::move(args), answerValueOrEmpty(d, "summary"));
}

} // namespace

// ---- RevealTimers ----

RevealTimers::RevealTimers() = default;
// Timers still held are deleted without firing, so their replacements do not run; call settleAll
// first where the settled messages are needed.
RevealTimers::~RevealTimers() = default;

// Takes ownership of the timer and uses the occasion to drop those that have fired. The same
// message id may be added more than once. The partition is stable because timerFor relies on the
// entries staying in the order they were added.
void RevealTimers::add(const QString &messageId, std::unique_ptr<QTimer> timer)
{
    if (!timer)
        return;
    // Fired timers go; deleteLater, since one may be inside its own timeout.
    auto fired = std::stable_partition(m_entries.begin(), m_entries.end(),
                                       [](const Entry &entry) { return entry.timer->isActive(); });
    // Ownership is released before the erase below; otherwise the erase would delete the timer at
    // once, possibly during its own timeout.
    for (auto it = fired; it != m_entries.end(); ++it)
        it->timer.release()->deleteLater();
    m_entries.erase(fired, m_entries.end());
    m_entries.push_back({messageId, std::move(timer)});
}

// Drops the reveals without running them: no replacement is sent, and the messages stay as they
// were appended.
void RevealTimers::cancelAll()
{
    for (Entry &entry : m_entries) {
        entry.timer->stop();
        entry.timer.release()->deleteLater();
    }
    m_entries.clear();
}

void RevealTimers::settleAll()
{
    // The list is emptied before any callback runs, so a replacement that calls back into add or
    // cancelAll changes the new list and not the one being walked.
    std::vector<Entry> entries = std::exchange(m_entries, {});
    for (Entry &entry : entries) {
        QTimer *timer = entry.timer.release();
        if (timer->isActive()) {
            // Stopped first so that the timeout cannot come a second time from the event loop. The
            // signal is invoked by name because QTimer::timeout is a private signal that outside
            // code cannot emit; the direct connection type makes the replacement run before the
            // loop goes on. Timers that had already fired are only deleted.
            timer->stop();
            QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
        }
        timer->deleteLater();
    }
}

// Counts running timers rather than entries, since a fired one stays in the list until the next
// add, cancelAll or settleAll.
int RevealTimers::pendingCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const Entry &entry) { return entry.timer->isActive(); }));
}

// Searches from the back, so the latest timer of a repeated id wins. The timer may already have
// fired. The pointer is borrowed: a later add, cancelAll or settleAll can schedule its deletion,
// so do not store it.
QTimer *RevealTimers::timerFor(const QString &messageId) const
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->messageId == messageId)
            return it->timer.get();
    return nullptr;
}

void appendRevealedAnswer(const StreamHooks &hooks, const QString &id, const QString &text, const MessageSink &onAppend,
                          const MessageSink &onReplace, const std::optional<Json> &cards,
                          const std::optional<QString> &traceId, std::optional<int> credit)
{
    // With a timer store the answer is revealed gradually and the store keeps the timer alive. The
    // message has already been appended by the time its timer is registered.
    if (hooks.revealTimers) {
        hooks.revealTimers->add(id, appendAnswerMessage(id, text, onAppend, onReplace, cards, traceId, credit));
        return;
    }
    // Without a store nobody could own the timer, so the answer is shown whole from the start.
    // Capturing onAppend by reference is fine because appendAnswerMessage calls this sink before
    // it returns.
    const MessageSink whole = [&onAppend](const ChatMessage &answer) {
        if (!onAppend)
            return;
        ChatMessage shown = answer;
        shown.typewriter = false;
        onAppend(shown);
    };
    // The returned timer is a temporary that is destroyed at the end of this statement, so no
    // replacement follows; the empty replace sink matches that.
    appendAnswerMessage(id, text, whole, MessageSink(), cards, traceId, credit)->stop();
}

// ---- answers ----

int revealDurationMs(const QString &text)
{
    // Thirty UTF-16 units a second, held between 0.8 and 5 seconds: 60 units take 2000 ms, 10
    // units would take 333 ms and get 800, and 300 units would take 10000 ms and get 5000.
    const double ms = double(text.size()) * 1000.0 / 30.0;
    return int(std::clamp(ms, 800.0, 5000.0));
}

// Appends at once and hands the reveal timer, already running, to the caller. The caller must keep
// it: destroying the pointer cancels the replacement. An empty or non-array `cards` leaves the
// message without a card.
std::unique_ptr<QTimer> appendAnswerMessage(const QString &id, const QString &text, const MessageSink &onAppend,
                                            const MessageSink &onReplace, const std::optional<Json> &cards,
                                            const std::optional<QString> &traceId, std::optional<int> credit)
{
    ChatMessage answer(id, ChatMessageType::agentText, DateTime::now(), MessageStatus::sent);
    answer.text = text;
    if (cards && cards->is_array() && !cards->empty())
        answer.card = cards;
    answer.executionTraceId = traceId;
    answer.credit = credit;
    answer.typewriter = !text.isEmpty();
    answer.animateIn = true;
    if (onAppend)
        onAppend(answer);

    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setInterval(revealDurationMs(text));
    // Changed only after the append, so the page gets the typewriter version and the lambda's copy
    // is the settled one. The lambda copies both the answer and the sink because it runs after
    // this call has returned.
    answer.typewriter = false;
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [onReplace, answer] {
        // Later redraws show the whole text; a failure here only keeps the reveal.
        try {
            if (onReplace)
                onReplace(answer);
        } catch (...) {
        }
    });
    timer->start();
    return timer;
}

// Priority goes by type, not by position: a ready plan_confirm first, then follow-up, action and
// archive drafts, then simply the first card. For a list of a chart and an action_draft the result
// is index 1 with the draft converted; for two charts it is index 0 with the card unchanged. An
// empty list leaves both members unset.
PickedActionCard pickActionCard(const QList<Json> &cards)
{
    auto firstOf = [&cards](QStringView type) -> std::optional<qsizetype> {
        for (qsizetype i = 0; i < cards.size(); ++i)
            if (answerCardType(cards.at(i)) == type)
                return i;
        return std::nullopt;
    };
    if (const auto i = firstOf(u"plan_confirm"))
        return {i, cards.at(*i)};
    if (const auto i = firstOf(u"followup_draft"))
        return {i, followupDraftConfirm(cards.at(*i))};
    if (const auto i = firstOf(u"action_draft"))
        return {i, actionDraftConfirm(cards.at(*i))};
    if (const auto i = firstOf(u"archive_draft"))
        return {i, archiveDraftConfirm(cards.at(*i))};
    for (qsizetype i = 0; i < cards.size(); ++i)
        if (answerCardType(cards.at(i)) != u"plan_confirm")
            return {i, cards.at(i)};
    return {};
}

void foldReplyCards(const Json &cards, const CardSink &onCard, const MessageSink &append)
{
    if (!cards.is_array())
        return;
    // Picking works on this filtered list, so pickedIndex refers to `maps` and not to positions in
    // the incoming array.
    QList<Json> maps;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (cards[i].is_object())
            maps.append(cards[i]);
        else
            stream_reads::warnSkippedElement("cards", i);
    }
    const PickedActionCard picked = pickActionCard(maps);
    if (picked.forCard && onCard)
        onCard(*picked.forCard);
    // One timestamp serves the whole call and the counter keeps the ids apart. It counts appended
    // cards only: with three cards and the second picked, the others end in _0 and _1.
    const QString prefix = QStringLiteral("card_") + QString::number(MessageIds::nowMicros()) + u'_';
    int n = 0;
    for (qsizetype i = 0; i < maps.size(); ++i) {
        if (picked.pickedIndex == i)
            continue;
        ChatMessage message(prefix + QString::number(n++), ChatMessageType::card, DateTime::now(),
                            MessageStatus::sent);
        message.card = maps.at(i);
        message.animateIn = true;
        if (append)
            append(message);
    }
}

// ---- error cards ----

Json errorBoundaryCard(const QString &message, const QString &retryHint, const QString &retryKind,
                       const std::optional<QString> &detail, const std::optional<QString> &category,
                       const ErrorCardRetry &retry)
{
    Json card = Json::object();
    card["type"] = "error_boundary";
    // A category passed by the caller wins, even an empty one; the message is searched only when
    // none is given. The optional fields below are left out when unset, never written as null.
    card["category"] = json::toStd(category ? *category : inferErrorCategory(message));
    card["message"] = json::toStd(message);
    if (detail && !detail->isEmpty())
        card["detail"] = json::toStd(*detail);
    if (!retryHint.isEmpty())
        card["retry_hint"] = json::toStd(retryHint);
    card["retry_kind"] = json::toStd(retryKind);
    if (retry.planId)
        card["retry_plan_id"] = json::toStd(*retry.planId);
    if (retry.args)
        card["retry_args"] = *retry.args;
    if (retry.userAction)
        card["retry_user_action"] = json::toStd(*retry.userAction);
    if (retry.userModifications)
        card["retry_user_modifications"] = *retry.userModifications;
    if (retry.originalText)
        card["retry_original_text"] = json::toStd(*retry.originalText);
    if (retry.attachments)
        card["retry_attachments"] = *retry.attachments;
    return card;
}

// The order decides when several words occur: "Tool timeout" is a timeout, not a tool error, and
// credit goes before both. Lower-casing matters only for the Latin words, so the Chinese ones are
// looked up in the message itself.
QString inferErrorCategory(const QString &message)
{
    const QString lower = message.toLower();
    if (lower.contains(u"credit") || message.contains(u"积分"))
        return QStringLiteral("credit");
    if (lower.contains(u"timeout") || message.contains(u"超时") || message.contains(u"时间已超限"))
        return QStringLiteral("timeout");
    if (!message.contains(u"工具") && !lower.contains(u"tool"))
        return QStringLiteral("unknown");
    return QStringLiteral("tool_error");
}

// ---- error and done events ----

void foldErrorEvent(const Json &data, ReactStreamState &state, const RunCallbacks &, const StreamHooks &hooks)
{
    // Credit is tested before timeout, so an error naming both marks the running tool calls as
    // degraded. Errors of other kinds leave those calls as they are and only raise the card.
    const JsonReader reader(data);
    const QString message = reader.textOr("message", QStringLiteral("消息处理失败"));
    const std::optional<QString> category = reader.optText("category");
    // Case-sensitive on purpose: the card's category reads the message case-blind.
    if (message.contains(u"credit") || message.contains(u"积分") || category == u"credit")
        markRunningToolCalls(state, ToolCallStatus::degraded, QStringLiteral("已达积分上限"));
    else if (message.contains(u"超时") || message.contains(u"timeout") || message.contains(u"时间已超限")
             || category == u"timeout")
        markRunningToolCalls(state, ToolCallStatus::timeout, QStringLiteral("思考超时（超过 120s）"));
    const std::optional<QString> detail = reader.optText("detail");
    const QString retryHint = reader.textOr("retry_hint", QStringLiteral("可点击重试重新发送上一句"));
    // The run goes on: only the stream's end ends it.
    if (hooks.onCard)
        hooks.onCard(errorBoundaryCard(message, retryHint, QStringLiteral("resend"), detail, category));
}

void foldDoneEvent(const Json &data, ReactStreamState &state, const RunCallbacks &callbacks, const StreamHooks &hooks)
{
    const JsonReader reader(data);
    // A credit_consumed of 0 still counts as present and hides credit_used; 0 is the result only
    // when neither can be read.
    const int credit = intAt(reader, "credit_consumed").value_or(intAt(reader, "credit_used").value_or(0));

    // Checked before any hook is called, so a malformed value is reported ahead of any output.
    // Null passes as no cards.
    const Json &cards = reader.at("cards");
    if (!cards.is_null() && !cards.is_array())
        reader.fail("cards", QStringLiteral("type 'List' expected"));
    // The picked card goes to its hook immediately, but the remaining ones are held back here so
    // that they can be appended below the answer text.
    QList<ChatMessage> collected;
    if (cards.is_array() && !cards.empty())
        foldReplyCards(cards, hooks.onCard, [&collected](const ChatMessage &message) { collected.append(message); });

    // Null and blank replies are dropped. The hook is called for any array, even if nothing is
    // left in the list, and is not called when the field is no array.
    if (const Json &replies = reader.at("suggested_replies"); replies.is_array()) {
        QStringList suggestions;
        for (const Json &reply : replies) {
            const QString text = reply.is_null() ? QString() : json::textOf(reply).trimmed();
            if (!text.isEmpty())
                suggestions.append(text);
        }
        if (hooks.onSuggestions)
            hooks.onSuggestions(suggestions);
    }

    const QString status = textAt(reader, "status");
    const QString content = textAt(reader, "content");
    // A held turn waits for a confirmation: its step stays open for the confirmation stream.
    const bool held = status == u"awaiting_confirm" || status == u"clarifying" || status == u"paused";
    // Works on the caller's stream state, so ending the step and clearing the sub-goals here
    // changes the run that the earlier events built up.
    ReactMessageBuilder builder(state, callbacks);
    auto endTurnStep = [&] {
        builder.endStep();
        builder.clearSubGoals();
        if (hooks.redraw)
            hooks.redraw();
    };
    auto countCredit = [&] {
        builder.reportCredit(credit);
        if (hooks.setCreditCounter)
            hooks.setCreditCounter(credit);
    };
    // With text, the open step is closed before the answer is appended, so the answer lands after
    // a finished step. A held turn still shows its text and counts its credit; only the closing is
    // skipped.
    if (!content.isEmpty()) {
        const auto traceId = reader.optText("execution_trace_id");
        if (!held)
            endTurnStep();
        const QString id = MessageIds::micros(QStringLiteral("done_"));
        // The message carries a credit only from 1 upwards, while countCredit reports 0 as well.
        appendRevealedAnswer(hooks, id, content, callbacks.onAppend, callbacks.onReplace, std::nullopt, traceId,
                             credit >= 1 ? std::optional<int>(credit) : std::nullopt);
        countCredit();
    } else {
        countCredit();
        if (!held)
            endTurnStep();
    }
    if (callbacks.onAppend)
        for (const ChatMessage &message : std::as_const(collected))
            callbacks.onAppend(message);
}

// ---- decomposition notices ----

QString decompositionTruncatedNotice(std::optional<qint64> max)
{
    // A missing or non-positive limit cannot be named, so the general wording is used; a max of 3
    // puts "3" into the sentence.
    if (!max || *max < 1)
        return QStringLiteral("你的请求包含较多意图，系统已按上限处理部分子任务。如需完整覆盖，建议拆成多条消息分别提问。");
    return QStringLiteral("你的请求包含较多意图，系统已按前 ") + QString::number(*max)
        + QStringLiteral(" 个子任务处理。如需完整覆盖，建议拆成多条消息分别提问。");
}

QString decompositionFallbackNotice(const QString &reason)
{
    // Matched exactly, unlike the substring tests further down, and answered with an empty text. A
    // reason that fits no test also gives an empty text.
    static const QStringList kSilentReasons = {
        QStringLiteral("disabled"),
        QStringLiteral("empty"),
        QStringLiteral("single_fragment"),
        QStringLiteral("same_intent"),
        QStringLiteral("merged_single"),
        QStringLiteral("llm_single_or_empty"),
        QStringLiteral("llm_merged_single"),
        QStringLiteral("llm_same_intent"),
        QStringLiteral("ownership_sales_action_single"),
        QStringLiteral("llm_not_implemented"),
    };
    if (kSilentReasons.contains(reason))
        return {};
    // Tested before the failure words, so a reason with both "low_confidence" and "error" gets the
    // uncertainty wording. "llm_parse_failed" goes on to the next test and gets the one about
    // trouble while splitting.
    if (reason.contains(u"low_confidence"))
        return QStringLiteral("你的请求包含多个意图，但我对拆分结果把握不大，所以这次按整体处理，我会尽量覆盖所有要点。");
    if (reason.contains(u"parse") || reason.contains(u"error") || reason == u"llm_invalid_json"
        || reason == u"llm_empty")
        return QStringLiteral("你的请求包含多个意图，但拆分时遇到问题，这次按整体处理。如果某个意图没被覆盖，可以单独再问一次。");
    return {};
}

} // namespace corvana
