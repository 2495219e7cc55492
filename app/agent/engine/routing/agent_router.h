#pragma once

#include "app/agent/engine/react_engine.h"
#include "app/agent/engine/routing/fast_path.h"
#include "app/agent/engine/routing/local_agent_reply.h"
#include "app/agent/partners/partner.h"
#include "app/core/json.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class CancelToken;
class LlmClient;
class LocalAgentRunner;
class LocalDatabase;
class LocalToolExecutor;
class TenantScope;

// Why a one-shot model call gave no text.
enum class ChatRawFailure { noModelConfig, connectionFailed, timeout, httpError, emptyResponse, invalidOutput, unknown };

// A one-shot model call: exactly one of failure and text is present.
struct ChatRawResult
{
    std::optional<ChatRawFailure> failure;
    std::optional<int> statusCode;
    std::optional<QString> text;
};

class AgentRouter;

// A one-shot call of the router, or a time-out at the limit. The request is
// cancelled then, so a hung provider holds no socket, and also when `stop`
// fires. A router gone before the call answers noModelConfig.
QCoro::Task<ChatRawResult> chatRawWithin(QPointer<AgentRouter> router, QString prompt, int maxTokens,
                                         std::chrono::milliseconds limit, std::shared_ptr<CancelToken> stop = nullptr);

// "ChatRawFailure." and the value's name, for logs.
[[nodiscard]] QString chatRawFailureText(ChatRawFailure failure);

// The classification prompt with the user's text in its place.
[[nodiscard]] QString intentClassificationPrompt(const QString &text);

// What the model classification gave: exactly one of the two is present.
struct IntentClassifyResult
{
    std::optional<Json> map; // {"intent", "confidence", "extract"}
    std::optional<ChatRawFailure> failure;
};

// One user turn as the workspace hands it over. Every callback does nothing
// once isStale() answers true (the workspace checks that itself).
struct AgentTurn
{
    QString text;
    std::optional<QString> partnerId; // none: "default"
    std::function<bool()> isStale;
    std::function<void(const QString &)> onThinking;
    std::function<void(const QString &)> onThinkingDelta;
    std::function<void(const QString &, const Json &)> onToolCall;
    bool quickCommand = false;
    QStringList images;
    Json history = Json::array();
    std::function<void(const QString &)> onAnswer;
    bool persistHistory = true;
    // What the workspace adds after the user's words for this turn (plan
    // mode's instruction). The model reads it; routing and goals come from
    // the words alone, and such a turn is one run of the loop.
    QString instruction;
};

// The entry of the on-device agent: decides per turn whether it is answered on
// the device and by which route, and keeps the engine objects of the current
// tenant. An exception out of route() means the local agent failed; the
// per-turn state is cleared before it leaves.
class AgentRouter : public QObject
{
    Q_OBJECT
public:
    using PartnerConfigLoader = std::function<QCoro::Task<std::optional<PartnerConfig>>(QString)>;

    AgentRouter(bool traceUploader, PartnerConfigLoader partnerConfigLoader, QObject *parent = nullptr);
    ~AgentRouter() override;

    // The process-wide router of the undo banner: no trace uploader, no
    // partner configs; it never routes turns.
    [[nodiscard]] static AgentRouter &instance();

    // None: not handled on the device, the caller sends the turn to the cloud.
    QCoro::Task<std::optional<LocalAgentReply>> route(AgentTurn turn);

    void prepareResumeAfterConfirm(QString userTask, Json result, QString tool);
    void preparePlanExecution();
    void setObservationCallback(std::function<void(const QString &, const QString &)> callback);
    [[nodiscard]] const std::optional<SecondaryRunRequest> &pendingSecondary() const { return m_pendingSecondary; }

    // partnerToolDeniedNotice when the partner's config forbids the tool, else none.
    QCoro::Task<std::optional<QString>> isToolAllowedForPartner(QString partnerId, QString tool);
    // The newest local write of the agent taken back (the executor's undo).
    QCoro::Task<QString> undoLastWrite();
    // A new turn ends the undo of the writes before it.
    void clearUndo();
    // Emptied at every send and once a suggestion has been shown.
    void resetSkillMissCounts();

    // Makes the fast-path executor, the engine and the run layer when missing.
    QCoro::Task<LocalAgentRunner *> initEngine();
    [[nodiscard]] virtual LocalToolExecutor *toolExecutor();
    [[nodiscard]] ReactEngine *engine() const { return m_engine.get(); }
    [[nodiscard]] const std::optional<QString> &tenantKey() const { return m_tenantKey; }
    [[nodiscard]] const QStringList &images() const { return *m_images; }

    // One-shot model calls: one user message, no tools, temperature 0.3.
    // They never throw; the token cancels the request.
    virtual QCoro::Task<ChatRawResult> chatRawDetailed(QString prompt, int maxTokens,
                                                       std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<std::optional<QString>> chatRaw(QString prompt, int maxTokens = 400);
    // Bounded by 60 tokens and 4 s; at the limit, or when the router goes,
    // the request is cancelled.
    virtual QCoro::Task<IntentClassifyResult> classifyIntent(QString text);
    // The engine's chat client through its route, cached on the engine under
    // the run configuration's key (the settings' revision and the login
    // token's presence); none without an engine, on any failure or for an
    // empty endpoint key.
    QCoro::Task<std::shared_ptr<LlmClient>> resolveChatClient();

protected:
    // The later pieces of the engine; tests put fakes in their place.
    [[nodiscard]] virtual std::optional<FastPathRoute> quickCommandRoute(const QString &text);
    [[nodiscard]] virtual std::optional<FastPathRoute> keywordFallbackRoute(const QString &text);
    [[nodiscard]] virtual std::optional<FastPathRoute> semanticRoute(const QString &intent, const Json &extract);
    [[nodiscard]] virtual std::unique_ptr<FastPathExecutor> makeFastPathExecutor(LocalToolExecutor *executor);
    [[nodiscard]] virtual std::unique_ptr<ReactEngine> makeEngine();
    [[nodiscard]] virtual std::unique_ptr<LocalAgentRunner> makeRunner(FastPathExecutor *fastPath, ReactEngine *engine);
    // The skill-suggestion entries for the executor's skill misses.
    [[nodiscard]] virtual Json skillSuggestions();

private:
    struct Turn;
    struct EngineTurn
    {
        std::optional<EngineRunOutcome> outcome;
        std::optional<LocalAgentReply> refusal;
    };

    QCoro::Task<std::optional<LocalAgentReply>> handleMessage(std::shared_ptr<Turn> turn);
    QCoro::Task<LocalAgentReply> runFastPath(std::shared_ptr<Turn> turn, FastPathRoute route, QString telemetryRoute,
                                             std::optional<QString> finishReason, QString kind);
    QCoro::Task<LocalAgentReply> runMain(std::shared_ptr<Turn> turn);
    // The engine's own turn (image and secondary runs): its outcome, or the refusal.
    QCoro::Task<EngineTurn> runEngineTurn(std::shared_ptr<Turn> turn, EngineRunRequest request, QString what,
                                          bool withAnswer);
    QCoro::Task<LocalAgentReply> visionDirectRun(std::shared_ptr<Turn> turn);
    QCoro::Task<LocalAgentReply> runSecondary(std::shared_ptr<Turn> turn, SecondaryRunRequest request);
    QCoro::Task<std::optional<PartnerConfig>> loadPartnerConfig(QString partnerId);
    void resetOnTenantSwitch();
    void wireEngine(const Turn &turn, bool withObservation, bool withAnswer);
    // The engine's stop probe for the turn and the objects the turn keeps.
    void armEngine(Turn &turn);
    void startPlanPreview(const Turn &turn);
    LocalAgentReply replyFor(const QString &status, const QString &text, const std::optional<Json> &data,
                             bool withSuggestions);
    QCoro::Task<> enqueueRunTelemetry(const Turn &turn, std::optional<QString> intent, qint64 iterations,
                                      QString finishReason);

    std::shared_ptr<QStringList> m_images;
    // Shared with the running turn, which keeps them until it has unwound:
    // a router deleted mid-turn (a page rebuild, a space switch, a logout)
    // leaves the turn nothing freed to read.
    std::shared_ptr<FastPathExecutor> m_fastPath;
    std::shared_ptr<ReactEngine> m_engine;
    std::shared_ptr<LocalAgentRunner> m_runner;
    LocalToolExecutor *m_toolExecutor = nullptr;
    std::optional<QString> m_tenantKey;
    bool m_traced;
    PartnerConfigLoader m_partnerConfigLoader;
    std::function<void(const QString &, const QString &)> m_observationCallback;
    std::optional<SecondaryRunRequest> m_pendingSecondary;
    std::shared_ptr<TenantScope> m_scope; // the running turn's space
    std::weak_ptr<CancelToken> m_turnStop; // the running turn's; fired when the router goes
};

// The space's data is ready for the agent: a local client, or the first
// import done. Reads `db`, else the current tenant's database.
QCoro::Task<bool> hasLocalClients(std::shared_ptr<LocalDatabase> db = nullptr);

} // namespace corvana
