#pragma once

#include "app/core/json.h"
#include "app/core/shared_json.h"

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class CancelToken;
class LlmClient;
struct LlmChatResult;

// The named options of one model call. A constructor, not braces: see the
// coroutine notes in CONTRIBUTING.
class ModelCallOptions
{
public:
    ModelCallOptions() {}

    int maxTokens = 4096;
    double temperature = 0.3;
    SharedJson tools; // null: none
    std::optional<QString> toolChoice;
    bool enableSearch = false;
    // Cancels the provider's socket; timedModelCall sets it so that its
    // limit stops the call instead of leaving it running.
    std::shared_ptr<CancelToken> cancelToken;
};

// What a run reports for a failed model call: a cancelled conversation (499),
// a provider's refusal (its status) or a time-out (no status).
class ModelCallError : public std::exception
{
public:
    ModelCallError(QString message, std::optional<int> statusCode);

    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] std::optional<int> statusCode() const { return m_statusCode; }
    // Made by timedOut: the run's guard answers it with its own limit.
    [[nodiscard]] bool isTimeout() const { return m_timeout; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

    [[nodiscard]] static ModelCallError conversationCancelled();
    [[nodiscard]] static ModelCallError timedOut(int seconds);

private:
    QString m_message;
    std::optional<int> m_statusCode;
    QByteArray m_what;
    bool m_timeout = false;
};

using ModelCall = std::function<QCoro::Task<LlmChatResult>(Json messages, ModelCallOptions options)>;

// What a call reads of the engine when it starts. The router sets these per
// turn while the built caller stays cached with the run configuration, so
// they are asked for at every call rather than copied at the build.
struct ModelCallHooks
{
    std::function<void(const QString &)> onContentDelta;
    std::function<void(const QString &)> onReasoningDelta;
    std::function<void(const QString &)> onFinalText;
    std::function<bool()> cancelProbe; // true: the conversation was switched away
    QStringList images;                // the turn's image data URLs
    bool supportsVision = true;
    // Fires when the turn's owner goes (a closed page, a space switch, a
    // logout): the call's socket closes at once instead of waiting for its answer.
    std::shared_ptr<CancelToken> stop;
};
using ModelCallHooksSource = std::function<ModelCallHooks()>;

// run: every hook. critic: no streaming and no final text, so a verdict never
// reaches the screen. subTask: the same, so a sub-run shows nothing; it keeps
// the cancel probe, so a stop ends the sub-runs with the turn.
enum class ModelCallerUse { run, critic, subTask };

// The model caller of one run configuration, and the final-text hook that the
// final-answer step calls with the answer it delivers.
class ModelCaller
{
public:
    ModelCaller() = default;
    ModelCaller(ModelCall call, std::function<void(const QString &)> finalText);

    [[nodiscard]] explicit operator bool() const { return bool(m_call); }
    [[nodiscard]] const ModelCall &call() const { return m_call; }
    QCoro::Task<LlmChatResult> operator()(Json messages, ModelCallOptions options = ModelCallOptions()) const;
    // Hands a non-empty delivered answer to the engine's final-text callback;
    // nothing for a critic or sub-task caller.
    void deliverFinalText(const QString &text) const;

private:
    ModelCall m_call;
    std::function<void(const QString &)> m_finalText;
};

// Each call: the cancel probe (499 before anything is sent), the images (on
// the last user text, or the no-vision note), then the client's chat with the
// streaming hooks. The probe is read again at every streamed delta and a
// switched conversation cancels the socket at once; the stop token cancels it
// too, and an answer that arrives for a stopped turn is 499 as well. The
// client's LlmException becomes a ModelCallError with its status.
[[nodiscard]] ModelCaller buildModelCaller(ModelCallHooksSource hooks, std::shared_ptr<LlmClient> client,
                                           ModelCallerUse use = ModelCallerUse::run);

// Cancels `token` when `stop` fires (at once when it has); the connection ends
// with either token. Made outside the coroutines that use it: GCC 12
// mishandles capturing lambdas inside one.
[[nodiscard]] QMetaObject::Connection cancelWith(const std::shared_ptr<CancelToken> &stop,
                                                 const std::shared_ptr<CancelToken> &token);

// The caller's call, cancelled after `timeoutSeconds` with "AI 响应超时（Ns）"
// and no status; every other failure passes unchanged.
QCoro::Task<LlmChatResult> timedModelCall(ModelCall caller, int timeoutSeconds, Json messages,
                                          ModelCallOptions options = ModelCallOptions());

// --- run events ---

// The event names of a local run, the cloud agent stream's names.
namespace run_event {
inline constexpr char iteration[] = "iteration";
inline constexpr char thinking[] = "thinking";
inline constexpr char observation[] = "observation";
inline constexpr char toolCall[] = "tool_call";
inline constexpr char budgetExceeded[] = "budget_exceeded";
inline constexpr char critic[] = "critic";
inline constexpr char proposeWrite[] = "propose_write";
inline constexpr char loopPaused[] = "loop_paused";
} // namespace run_event

// The engine run's callbacks that the event adapter forwards to.
struct RunEventCallbacks
{
    std::function<void(const QString &text)> onThinking;
    std::function<void(const QString &tool, bool isError, const std::optional<QString> &summary)> onObservation;
    std::function<void(const QString &tool, const Json &args)> onToolCall;

    [[nodiscard]] bool any() const { return onThinking || onObservation || onToolCall; }
};

// Awaited once per event, in emission order; empty: the run has no sink.
using RunEventSink = std::function<QCoro::Task<>(QString name, Json data)>;

// thinking, observation and tool_call reach their callbacks; every other
// event, and one whose callback is absent, is dropped.
void forwardRunEvent(const RunEventCallbacks &callbacks, const QString &name, const Json &data);
// The adapter as the run's sink, or an empty sink when no callback is set.
[[nodiscard]] RunEventSink runEventSink(RunEventCallbacks callbacks);
// Awaits the sink with the event; nothing without a sink.
QCoro::Task<> emitRunEvent(RunEventSink sink, QString name, Json data);

} // namespace corvana
