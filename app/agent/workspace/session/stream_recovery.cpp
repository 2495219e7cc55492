/*
 * Settles a cloud turn whose stream failed, and rebuilds chat rows from the messages the server
 * stored. The error handlers form a chain: an exception becomes an HttpError, the workspace
 * handler binds it to its turn, and the last one reports a refusal or asks the server how the run
 * ended. Both that recovery and loadServerConversation build their rows through
 * serverHistoryToChat. The page is changed only through callbacks, and reconcileAfterStream and
 * the run completion test their conditions again once the waiting is over.
 */
#include "app/agent/workspace/session/stream_recovery.h"

#include "app/agent/partners/partner_api.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace corvana {

namespace {

const QString kRecoveryTag = QStringLiteral("AgentWorkspace");

// A process text that stops reading part-way keeps the rows read before.
struct ServerProcessReadStop
{
};

// The calls of one iteration, later shown as a single row. Steps with iterations 0, 1, 0 give two
// groups, the third step adding its calls to the first.
struct ServerProcessGroup
{
    int iteration = 0;
    QList<ToolCallPtr> calls;
};

// Absent or null counts as iteration 0, and a decimal is truncated, so 2.9 gives 2. Another kind
// of value throws the stop, which ends the reading of the whole process text and not just of this
// step.
int serverProcessIteration(const Json &step)
{
    const auto it = step.find("iteration");
    if (it == step.end() || it->is_null())
        return 0;
    if (!it->is_number())
        throw ServerProcessReadStop{};
    return int(std::trunc(it->get<double>()));
}

// Builds one finished call from an element of tool_calls. Result and degraded mark come from the
// enclosing step, so calls of the same step share them. A name of the wrong kind stops the
// reading, while args that are not a map merely become an empty one.
ToolCallPtr serverProcessToolCall(const Json &call, const Json &step)
{
    QString name = QStringLiteral("unknown");
    if (const auto it = call.find("name"); it != call.end() && !it->is_null()) {
        if (!it->is_string())
            throw ServerProcessReadStop{};
        name = json::toQString(it->get<std::string>());
    }
    const auto args = call.find("args");
    auto tool = std::make_shared<ToolCall>(name, args != call.end() && args->is_object() ? *args : Json::object());
    const auto degraded = step.find("degraded");
    // The kind is tested before get<bool>, which throws on other kinds; a text "true" therefore
    // counts as not degraded.
    const bool isDegraded = degraded != step.end() && degraded->is_boolean() && degraded->get<bool>();
    if (const auto summary = json::stringAt(step, "observation_summary"))
        tool->setResult(*summary);
    tool->setStatus(isDegraded ? ToolCallStatus::degraded : ToolCallStatus::success);
    return tool;
}

// Steps of action "tool_call" grouped by iteration, groups in the order of
// their first step.
QList<ServerProcessGroup> readServerProcessGroups(const QString &processJson)
{
    QList<ServerProcessGroup> groups;
    const auto steps = json::parse(processJson);
    if (!steps || !steps->is_array())
        return groups;
    // A single element that is not a map rejects the whole text before a group is built. A wrong
    // value inside a step is met later and keeps the groups read up to there.
    for (const Json &step : *steps)
        if (!step.is_object())
            return groups;
    try {
        for (const Json &step : *steps) {
            if (json::stringAt(step, "action") != QStringLiteral("tool_call"))
                continue;
            const int iteration = serverProcessIteration(step);
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [iteration](const ServerProcessGroup &g) { return g.iteration == iteration; });
            if (group == groups.end()) {
                groups.append(ServerProcessGroup{iteration, {}});
                // The append invalidates the iterator from find_if, so it is taken again at the
                // new last element.
                group = groups.end() - 1;
            }
            // The group is already in the list here, so a step without calls can leave it empty;
            // serverMessagesToChat passes over such groups.
            const auto calls = step.find("tool_calls");
            if (calls == step.end() || calls->is_null())
                continue;
            if (!calls->is_array())
                throw ServerProcessReadStop{};
            for (const Json &call : *calls)
                if (call.is_object())
                    group->calls.append(serverProcessToolCall(call, step));
        }
    } catch (const ServerProcessReadStop &) {
    } catch (const std::exception &) {
    }
    return groups;
}

// Rows from the server are complete and delivered, hence status sent and typewriter off: nothing
// is left to reveal.
ChatMessage serverHistoryRow(const QString &id, ChatMessageType type, const DateTime &at)
{
    ChatMessage row(id, type, at, MessageStatus::sent);
    row.typewriter = false;
    return row;
}

// Whitespace alone is no answer. reconcileAfterStream puts this question to the page's rows and to
// the server's, so both sides are judged by the same rule.
bool hasShownAnswerText(const QList<ChatMessage> &messages)
{
    return std::any_of(messages.begin(), messages.end(), [](const ChatMessage &m) {
        return m.type == ChatMessageType::agentText && !m.text.value_or(QString()).trimmed().isEmpty();
    });
}

// A missing answer or status gives an empty text, which matches no status handleStreamError tests
// for and so leaves its default failure sentence in place.
QString recoveredRunStatus(const std::optional<Json> &answer)
{
    if (!answer)
        return {};
    return json::stringAt(*answer, "status").value_or(QString());
}

// An empty text means there is nothing to report, as after a run that ended as "done".
void failRecoveredTurn(const StreamErrorSinks &sinks, const QString &text)
{
    if (sinks.sendFailed && !text.isEmpty())
        sinks.sendFailed(text);
}

// Makes the callback that ends the wait on streamDone. The generation ties it to the turn that
// failed: made for generation 4, it does nothing once sendGeneration is 5, so a late recovery
// cannot end a newer turn. The isDone test keeps it from completing the same wait twice.
std::function<void()> turnRunCompletion(QPointer<AgentWorkspace> workspace, int generation)
{
    return [workspace, generation] {
        if (!workspace || workspace->sendGeneration != generation)
            return; // stopped meanwhile: the stop completed what waited
        if (workspace->streamDone && !workspace->streamDone->isDone())
            workspace->streamDone->complete();
    };
}

// isShown and selectedPartnerId must be set for a yes, whereas a missing isBusy counts as idle.
bool reconcileApplies(const ReconcilePage &page, const QString &partnerId)
{
    return page.isShown && page.isShown() && page.selectedPartnerId && page.selectedPartnerId() == partnerId
        && !(page.isBusy && page.isBusy());
}

} // namespace

// Codes with their own sentence are matched first, then 500 and above share one. Others show their
// number, so 418 gives "HTTP 418". Without a response the code would be 0; handleStreamError calls
// this only when there is one.
QString streamHttpErrorText(const HttpError &error)
{
    const int code = error.response() ? error.response()->status : 0;
    switch (code) {
    case 401: return QStringLiteral("登录已过期，请重新登录");
    case 402: return QStringLiteral("配额已达上限，请升级订阅");
    case 403: return QStringLiteral("权限不足，无法执行此操作");
    case 404: return QStringLiteral("会话不存在或已被删除，请切换会话后重试");
    case 410: return QStringLiteral("该搭档已归档，请先取消归档或切换搭档");
    case 422: return QStringLiteral("请求内容未被接受，请调整后重试");
    case 429: return QStringLiteral("请求过于频繁，请稍等片刻后重试");
    default: break;
    }
    if (code >= 500)
        return QStringLiteral("服务器错误，请稍后重试");
    return QStringLiteral("请求未被服务端接受（HTTP ") + QString::number(code) + QStringLiteral("），请稍后重试");
}

QList<ChatMessage> serverMessagesToChat(const agent_api::ServerChatMessage &message)
{
    const DateTime at = message.createdAt.value_or(DateTime::now());
    QList<ChatMessage> rows;
    if (message.processJson && !message.processJson->isEmpty()) {
        for (const ServerProcessGroup &group : readServerProcessGroups(*message.processJson)) {
            if (group.calls.isEmpty())
                continue;
            const QString id = message.id + QStringLiteral("_process_") + QString::number(group.iteration);
            ChatMessage row = serverHistoryRow(id, ChatMessageType::agentToolCall, at);
            row.toolCalls = group.calls;
            row.iteration = group.iteration;
            rows.append(row);
        }
    }
    for (const Json &card : message.cards) {
        const QString type = json::stringAt(card, "type").value_or(QString());
        // The suffix is the number of rows so far, process rows included, which keeps card ids
        // distinct within the message. For message "m1" with process rows for iterations 0 and 1,
        // a first artifact becomes "m1_artifact_2". Cards of other types add no row and use up no
        // number.
        QString id;
        if (type == QStringLiteral("artifact"))
            id = message.id + QStringLiteral("_artifact_") + QString::number(rows.size());
        else if (type == QStringLiteral("war_report") || type == QStringLiteral("structured_output"))
            id = message.id + QStringLiteral("_card_") + QString::number(rows.size());
        else
            continue;
        ChatMessage row = serverHistoryRow(id, ChatMessageType::card, at);
        row.card = card;
        rows.append(row);
    }
    // The answer keeps the bare message id and is appended even when the content is empty, so each
    // message yields at least one row.
    ChatMessage answer = serverHistoryRow(message.id, ChatMessageType::agentText, at);
    answer.text = message.content;
    answer.confidence = message.confidence;
    answer.forceManual = message.forceManual;
    rows.append(answer);
    return rows;
}

QList<ChatMessage> serverHistoryToChat(const QList<agent_api::ServerChatMessage> &messages)
{
    QList<ChatMessage> rows;
    for (const agent_api::ServerChatMessage &message : messages) {
        if (message.role == QStringLiteral("user")) {
            ChatMessage row = serverHistoryRow(message.id, ChatMessageType::userText,
                                               message.createdAt.value_or(DateTime::now()));
            row.text = message.content;
            rows.append(row);
        } else {
            rows.append(serverMessagesToChat(message));
        }
    }
    return rows;
}

QCoro::Task<ServerConversation> loadServerConversation(QString partnerId)
{
    const bool activated = co_await activatePartner(partnerId);
    // The history is fetched even when activation gave false, because rows that come back are
    // enough to set ok.
    const std::optional<QList<agent_api::ServerChatMessage>> answer = co_await agent_api::getMessages(partnerId);
    ServerConversation conversation;
    if (answer)
        conversation.messages = serverHistoryToChat(*answer);
    conversation.historyFailed = !answer;
    // An empty history proves nothing: without activation, ok stays false although historyFailed
    // is false too. Activation without a history gives ok and historyFailed both true, so a caller
    // has to look at both flags.
    conversation.ok = activated || (answer && !conversation.messages.isEmpty());
    co_return conversation;
}

QCoro::Task<> handleStreamError(HttpError error, QString partnerId, StreamErrorSinks sinks)
{
    Logger::error(QStringLiteral("Agent SSE 失败"), kRecoveryTag, error.toString());
    if (error.response()) {
        failRecoveredTurn(sinks, streamHttpErrorText(error));
        if (sinks.completeRun)
            sinks.completeRun();
        co_return;
    }
    QString failure = QStringLiteral("网络中断，输入已保留，可重试");
    try {
        std::optional<Json> statusAnswer;
        // The inner catch turns a query that threw into no answer, so both cases share one path
        // and keep the default sentence.
        try {
            statusAnswer = co_await agent_api::getReactStatus(partnerId);
        } catch (...) {
            statusAnswer.reset();
        }
        if (!statusAnswer)
            Logger::error(QStringLiteral("SSE 断连恢复查询失败"), kRecoveryTag);
        const QString status = recoveredRunStatus(statusAnswer);
        if (status == QStringLiteral("running") || status == QStringLiteral("paused")) {
            failure = QStringLiteral("网络中断，任务仍在后台执行，稍后刷新查看结果");
        } else if (status == QStringLiteral("done") || status == QStringLiteral("failed")) {
            // A pull that fails leaves this list empty, and the test below then keeps the rows
            // already on the page instead of clearing them.
            QList<ChatMessage> messages;
            try {
                const auto history = co_await agent_api::getMessages(partnerId);
                if (history)
                    messages = serverHistoryToChat(*history);
                else
                    Logger::error(QStringLiteral("断连恢复拉取最新消息失败（保留本地占位）"), kRecoveryTag);
            } catch (...) {
                Logger::error(QStringLiteral("断连恢复拉取最新消息失败"), kRecoveryTag,
                              describeException(std::current_exception()));
            }
            if (!messages.isEmpty() && sinks.replaceAllMessages)
                sinks.replaceAllMessages(messages);
            // For "done" the text is emptied, so no failure is reported; for "failed" it is
            // reported after the server's rows are in place.
            failure = status == QStringLiteral("failed") ? QStringLiteral("网络中断，任务执行失败，请重试") : QString();
        }
    } catch (...) {
        Logger::error(QStringLiteral("断连恢复查询失败"), kRecoveryTag,
                      describeException(std::current_exception()));
        failure = QStringLiteral("网络中断，输入已保留，可重试");
    }
    // The failure goes out before the run completes, so whoever waits for the run finds it already
    // reported.
    failRecoveredTurn(sinks, failure);
    if (sinks.completeRun)
        sinks.completeRun();
}

QCoro::Task<> handleStreamError(AgentWorkspace *workspace, std::shared_ptr<TurnContext> turn, HttpError error)
{
    // The workspace may be destroyed while the server is asked, so later steps go through this
    // guard and not the raw pointer.
    QPointer<AgentWorkspace> guard(workspace);
    if (!turn)
        co_return;
    // An error ends the watchdog: no 120 s stop while the server is asked.
    if (guard && guard->sendGeneration == turn->generation)
        guard->cancelWatchdog();
    StreamErrorSinks sinks;
    sinks.sendFailed = turn->callbacks.sendFailed;
    sinks.replaceAllMessages = turn->callbacks.replaceAll;
    sinks.completeRun = turnRunCompletion(guard, turn->generation);
    co_await handleStreamError(std::move(error), turn->partnerId, std::move(sinks));
}

QCoro::Task<> handleStreamError(AgentWorkspace *workspace, std::shared_ptr<TurnContext> turn,
                                std::exception_ptr error)
{
    // The error is copied out of the handler because co_await is not allowed inside a catch block.
    std::optional<HttpError> http;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpError &e) {
        http = e;
    } catch (...) {
    }
    if (!http) {
        const QString what = error ? describeException(error) : QStringLiteral("stream failed");
        // This error carries no response, which sends it down the dropped-connection path with its
        // status query.
        http = HttpError(HttpErrorKind::unknown, HttpRequest{}, what);
    }
    co_await handleStreamError(workspace, std::move(turn), std::move(*http));
}

QCoro::Task<> reconcileAfterStream(QString partnerId, ReconcilePage page)
{
    try {
        // These tests need no request, so a page that already shows an answer costs no call to the
        // server.
        if (!reconcileApplies(page, partnerId) || !page.messages || hasShownAnswerText(page.messages()))
            co_return;
        const ServerConversation loaded = co_await loadServerConversation(partnerId);
        // The user may have switched partner or started a send during the load, so the page is
        // asked again. A server copy without answer text is dropped, as it would replace the rows
        // with nothing better.
        if (reconcileApplies(page, partnerId) && hasShownAnswerText(loaded.messages) && page.replaceAllMessages)
            page.replaceAllMessages(loaded.messages);
    } catch (...) {
        Logger::error(QStringLiteral("流结束后对账消息失败"), kRecoveryTag,
                      describeException(std::current_exception()));
    }
}

} // namespace corvana
