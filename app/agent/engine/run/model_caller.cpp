/*
 * Runs single model calls for the agent engine and passes run events on to the engine's callbacks.
 * buildModelCaller wraps a client in a ModelCaller that asks for fresh hooks at each call and
 * hands them to callModel, which adds the images, wires up cancellation and streaming, and
 * translates failures into ModelCallError. timedModelCall puts a time limit around such a call by
 * cancelling the same token that callModel gives to the client. The event half is independent:
 * runEventSink adapts a set of callbacks to the awaited sink that emitRunEvent feeds.
 */
#include "app/agent/engine/run/model_caller.h"

#include "app/agent/engine/run/step_request.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/core/http/http_types.h"

#include <QTimer>

#include <chrono>
#include <utility>

namespace corvana {

namespace {

const QString kNoVisionNote = QStringLiteral(
    "当前模型不支持视觉输入，用户发送的图片内容不可见。请在回复中明确告知用户：当前模型不支持看图，请切换到支持视觉的模型后重试。");

// Whether the cancel probe stopped this call; shared with the delta hooks.
struct CallState
{
    // Goes from false to true at most once during a call and is never reset.
    bool switchedAway = false;
};

// Either source may be absent. The probe is not run when the stop token is already cancelled.
bool callTurnStopped(const ModelCallHooks &hooks)
{
    return (hooks.stop && hooks.stop->isCancelled()) || (hooks.cancelProbe && hooks.cancelProbe());
}

QCoro::Task<LlmChatResult> callModel(ModelCallHooks hooks, std::shared_ptr<LlmClient> client, Json messages,
                                     ModelCallOptions options)
{
    if (callTurnStopped(hooks))
        throw ModelCallError::conversationCancelled();

    if (!hooks.images.isEmpty()) {
        if (hooks.supportsVision) {
            QStringList images = hooks.images;
            attachImagesToLastUserMessage(messages, images);
        } else {
            // The note goes after the conversation's own messages, and the images themselves are
            // left out of the request.
            messages.push_back({{"role", "system"}, {"content", json::toStd(kNoVisionNote)}});
        }
    }

    LlmChatRequest request(options.maxTokens, std::move(messages));
    request.enableWebSearch = options.enableSearch;
    request.temperature = options.temperature;
    request.toolChoice = options.toolChoice;
    request.tools = std::move(options.tools);
    // There has to be a token in every case, because a switched conversation and the stop token
    // both cancel through it. Reusing the caller's token lets the limit of timedModelCall act on
    // the same request.
    const std::shared_ptr<CancelToken> token = options.cancelToken ? options.cancelToken
                                                                   : std::make_shared<CancelToken>();
    request.cancelToken = token;

    // Held by shared pointer because the delta hooks move into the request, while this coroutine
    // reads the flag again after the await.
    const auto state = std::make_shared<CallState>();
    const std::function<bool()> probe = hooks.cancelProbe;
    // A delta after the conversation was switched is not shown; the socket
    // closes at once instead of streaming on to the end of the reply.
    const auto switchedAway = [state, probe, token] {
        // Once the switch is seen the probe is not asked again: the token is cancelled once and
        // every later delta is dropped.
        if (!state->switchedAway && probe && probe()) {
            state->switchedAway = true;
            token->cancel();
        }
        return state->switchedAway;
    };
    // A hook is passed only when set: the client streams only for a delta
    // callback, and a streamed result tells the loop the text is shown.
    if (hooks.onContentDelta) {
        request.onDelta = [switchedAway, forward = hooks.onContentDelta](const QString &delta) {
            if (!switchedAway())
                forward(delta);
        };
    }
    if (hooks.onReasoningDelta) {
        request.onReasoningDelta = [switchedAway, forward = hooks.onReasoningDelta](const QString &delta) {
            if (!switchedAway())
                forward(delta);
        };
    }

    const QMetaObject::Connection following = cancelWith(hooks.stop, token);
    // After the try block exactly one of result, refusal and other is set, which is what makes the
    // final dereference of result valid.
    std::optional<LlmChatResult> result;
    std::optional<ModelCallError> refusal;
    // Rethrown after the handler: GCC 12 terminates on a throw inside a
    // coroutine's catch block.
    std::exception_ptr other;
    try {
        auto chatting = client->chat(std::move(request));
        result = co_await chatting;
    } catch (const LlmException &error) {
        refusal.emplace(error.message(), error.statusCode());
    } catch (...) {
        other = std::current_exception();
    }
    // Reached on success and failure alike, since both handlers only store the error. Without it,
    // a token that lives longer than this call would stay tied to the stop token.
    QObject::disconnect(following);
    // A turn stopped while the call ran takes nothing of its answer: the run
    // must not go on in a space or for a page that is gone.
    if (state->switchedAway || callTurnStopped(hooks))
        throw ModelCallError::conversationCancelled();
    // The stop check above has to come first: cancelling the socket can itself make the chat fail,
    // and that failure should be reported as a cancelled conversation, not as a provider error.
    if (other)
        std::rethrow_exception(other);
    if (refusal)
        throw *refusal;
    co_return std::move(*result);
}

} // namespace

QMetaObject::Connection cancelWith(const std::shared_ptr<CancelToken> &stop, const std::shared_ptr<CancelToken> &token)
{
    if (!stop || !token)
        return {};
    if (stop->isCancelled())
        token->cancel();
    // The token is the connection's context object, so Qt drops the connection when the token is
    // destroyed and the raw pointer is never used after that. Capturing the shared pointer instead
    // would keep the token alive for as long as the connection.
    return QObject::connect(stop.get(), &CancelToken::cancelled, token.get(), [raw = token.get()] { raw->cancel(); });
}

// m_what is built from m_message, not from the parameter that was just moved from; this relies on
// m_message being declared first. Keeping the UTF-8 bytes as a member lets what() return a pointer
// that stays valid as long as the exception does.
ModelCallError::ModelCallError(QString message, std::optional<int> statusCode)
    : m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_what(m_message.toUtf8())
{
}

ModelCallError ModelCallError::conversationCancelled()
{
    return ModelCallError(QStringLiteral("本地对话已取消（会话已切换）"), 499);
}

// timedOut(30) gives "AI 响应超时（30s）" without a status. The words 超时 in it are also what
// llmErrorText looks for. This is the only place that sets m_timeout.
ModelCallError ModelCallError::timedOut(int seconds)
{
    ModelCallError error(QStringLiteral("AI 响应超时（") + QString::number(seconds) + QStringLiteral("s）"),
                         std::nullopt);
    error.m_timeout = true;
    return error;
}

ModelCaller::ModelCaller(ModelCall call, std::function<void(const QString &)> finalText)
    : m_call(std::move(call))
    , m_finalText(std::move(finalText))
{
}

QCoro::Task<LlmChatResult> ModelCaller::operator()(Json messages, ModelCallOptions options) const
{
    return m_call(std::move(messages), std::move(options));
}

void ModelCaller::deliverFinalText(const QString &text) const
{
    if (m_finalText && !text.isEmpty())
        m_finalText(text);
}

ModelCaller buildModelCaller(ModelCallHooksSource hooks, std::shared_ptr<LlmClient> client, ModelCallerUse use)
{
    // Evaluated anew for each call and each delivered text. The callbacks are cleared on the
    // returned copy, so a critic or sub-task caller keeps the images, the probe and the stop
    // token.
    auto current = [hooks = std::move(hooks), use] {
        ModelCallHooks now = hooks ? hooks() : ModelCallHooks();
        if (use != ModelCallerUse::run) {
            now.onContentDelta = {};
            now.onReasoningDelta = {};
            now.onFinalText = {};
        }
        return now;
    };
    // A plain lambda, not a coroutine: it copies the hooks and the client into the parameters of
    // callModel, whose frame then owns them. The call can therefore go on after the ModelCaller is
    // gone.
    ModelCall call = [current, client = std::move(client)](Json messages, ModelCallOptions options) {
        return callModel(current(), client, std::move(messages), std::move(options));
    };
    // Stays empty for the other uses, and deliverFinalText then does nothing.
    std::function<void(const QString &)> finalText;
    if (use == ModelCallerUse::run) {
        finalText = [current](const QString &text) {
            const ModelCallHooks now = current();
            if (now.onFinalText)
                now.onFinalText(text);
        };
    }
    return ModelCaller(std::move(call), std::move(finalText));
}

QCoro::Task<LlmChatResult> timedModelCall(ModelCall caller, int timeoutSeconds, Json messages,
                                          ModelCallOptions options)
{
    const std::shared_ptr<CancelToken> token = options.cancelToken ? options.cancelToken
                                                                   : std::make_shared<CancelToken>();
    options.cancelToken = token;
    // Tells the limit apart from any other cancellation that goes through the same token. It is
    // shared because the timer's handler and this coroutine both need it.
    const auto timedOut = std::make_shared<bool>(false);
    QTimer limit;
    limit.setSingleShot(true);
    // The flag is set before the cancel, because cancelling may end the call at once and the code
    // after the await must already see the reason.
    QObject::connect(&limit, &QTimer::timeout, token.get(), [token, timedOut] {
        *timedOut = true;
        token->cancel();
    });
    limit.start(std::chrono::seconds(timeoutSeconds));

    std::optional<LlmChatResult> result;
    std::exception_ptr failure;
    try {
        result = co_await caller(std::move(messages), std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    limit.stop();
    // Only a failure is turned into a time-out. An answer that still arrives after the limit fired
    // is returned as usual, and a failure without the flag is rethrown unchanged.
    if (failure && *timedOut)
        throw ModelCallError::timedOut(timeoutSeconds);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

// --- run events ---

void forwardRunEvent(const RunEventCallbacks &callbacks, const QString &name, const Json &data)
{
    // A missing key, a null and data that is not an object all give no text, which keeps an absent
    // summary distinct from an empty one.
    const auto textAt = [&data](const char *key) -> std::optional<QString> {
        if (!data.is_object() || !data.contains(key) || data.at(key).is_null())
            return std::nullopt;
        return json::textOf(data.at(key));
    };
    // Only the JSON boolean true counts; the text "true" or the number 1 does not.
    const auto isTrue = [&data](const char *key) {
        return data.is_object() && data.contains(key) && data.at(key).is_boolean() && data.at(key).get<bool>();
    };

    if (name == QLatin1String(run_event::thinking)) {
        if (!callbacks.onThinking || !data.is_object())
            return;
        const Json &text = data.contains("text") ? data.at("text") : Json();
        // Text marked as streamed has already gone out through the deltas, so forwarding it here
        // would show it twice.
        if (text.is_string() && !text.get_ref<const std::string &>().empty() && !isTrue("streamed"))
            callbacks.onThinking(json::textOf(text));
    } else if (name == QLatin1String(run_event::observation)) {
        if (!callbacks.onObservation)
            return;
        const QString tool = textAt("tool").value_or(QString());
        if (!tool.isEmpty())
            callbacks.onObservation(tool, isTrue("is_error"), textAt("summary"));
    } else if (name == QLatin1String(run_event::toolCall)) {
        if (!callbacks.onToolCall || !data.is_object() || !data.contains("tools") || !data.at("tools").is_array())
            return;
        // Each entry is judged alone: one without a usable tool name is skipped and the rest are
        // still forwarded, in order.
        for (const auto &entry : data.at("tools")) {
            if (!entry.is_object() || !entry.contains("tool") || entry.at("tool").is_null())
                continue;
            const QString tool = json::textOf(entry.at("tool"));
            if (tool.isEmpty())
                continue;
            // Missing or malformed arguments become an empty object, so the callback can rely on
            // getting a map.
            const bool hasArgs = entry.contains("args") && entry.at("args").is_object();
            callbacks.onToolCall(tool, hasArgs ? entry.at("args") : Json::object());
        }
    }
}

namespace {

// Gives the synchronous forwardRunEvent the task type that a sink must return. The parameters are
// by value so that the coroutine frame owns them.
QCoro::Task<> forwardToCallbacks(RunEventCallbacks callbacks, QString name, Json data)
{
    forwardRunEvent(callbacks, name, data);
    co_return;
}

} // namespace

RunEventSink runEventSink(RunEventCallbacks callbacks)
{
    // Returning an empty sink, not one that drops everything, lets emitRunEvent skip the call
    // altogether.
    if (!callbacks.any())
        return {};
    return [callbacks = std::move(callbacks)](QString name, Json data) {
        return forwardToCallbacks(callbacks, std::move(name), std::move(data));
    };
}

QCoro::Task<> emitRunEvent(RunEventSink sink, QString name, Json data)
{
    if (sink)
        co_await sink(std::move(name), std::move(data));
}

} // namespace corvana
