#pragma once

#include "app/agent/engine/routing/local_agent_reply.h"
#include "app/agent/engine/run/run_config.h"
#include "app/agent/llm/clients/llm_route.h"
#include "app/agent/partners/partner.h"
#include "app/core/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class CancelToken;
class FastPathExecutor;
class LlmClient;
class LocalToolExecutor;
class LocalVectorStore;
class TenantScope;

struct EngineRunRequest
{
    QString text;
    QString sessionId;
    Json history = Json::array();
    int maxIterations = 8;
    std::optional<ResumeState> resumeState;
};

struct EngineRunOutcome
{
    QString text;
    QString status;
    Json data = Json::object();
    Json trace = Json::array();
    QString planStatus;
    qint64 creditUsed = 0;
    qint64 iterations = 0;
};

// The callbacks a turn hands to the engine; the run reads them while it runs.
struct EngineTurnWiring
{
    std::function<void(const QString &)> onThinking;
    std::function<void(const QString &)> onThinkingDelta;
    std::function<void(const QString &, const Json &)> onToolCall;
    std::function<void(const QString &, const QString &)> onObservation;
    std::function<void(const QString &)> onAnswer;
    std::optional<PartnerConfig> partnerConfig;
    // The space the turn started in; the engine's tool calls read that one.
    std::shared_ptr<TenantScope> scope;
    // Fires when the turn's router goes: the model call in flight is cancelled.
    std::shared_ptr<CancelToken> stop;
};

// The ReAct engine of one tenant: builds the run configuration and runs the
// loop for a turn.
class ReactEngine
{
public:
    using VectorStoreProvider = std::function<QCoro::Task<std::shared_ptr<LocalVectorStore>>()>;

    ReactEngine() = default;
    ReactEngine(VectorStoreProvider vectorStore, std::shared_ptr<QStringList> images, LocalToolExecutor *executor,
                LlmRoute llmRoute = LlmRoute());
    virtual ~ReactEngine() = default;

    virtual QCoro::Task<EngineRunOutcome> runTurn(EngineRunRequest request);

    // The run's configuration for the turn's partner, cached until the agent's
    // settings, the partner or the login change. Sets lastBuildFailed and
    // throws LlmException when no model can be reached; the asset's errors
    // pass as they are.
    QCoro::Task<std::shared_ptr<const ReactEngineConfig>> buildRunConfig();
    // The key a client resolved now is cached under.
    QCoro::Task<ChatClientKey> currentClientKey() const;

    // Set by the client resolution and the run's configuration build.
    QString route = QStringLiteral("auto");
    std::optional<QString> modelId;
    std::optional<QString> protocol;
    // Cached under clientKey until the next configuration build; a one-shot
    // call under another key resolves it anew, so a model change reaches the
    // classification of the very next turn.
    std::shared_ptr<LlmClient> client;
    ChatClientKey clientKey;
    // Set when the last build found no model or no key to call it with.
    bool lastBuildFailed = false;
    // Set when the last build failed for any other reason (a missing asset,
    // a database fault).
    bool lastBuildBroken = false;
    bool supportsVision = true;
    bool isGatewayRoute = false;
    std::shared_ptr<const ReactEngineConfig> cachedConfig;
    RunConfigKey cachedKey;
    QSet<QString> warnedPartnerToolKeys;

    // The turn's images (the router's list), the tool executor and the
    // space's vector store, opened at its first call.
    std::shared_ptr<QStringList> images = std::make_shared<QStringList>();
    LocalToolExecutor *executor = nullptr;
    VectorStoreProvider vectorStore;
    LlmRoute llmRoute;

    EngineTurnWiring wiring;
    std::function<bool()> cancelProbe;
};

// What the run layer answers the router.
struct RunnerView
{
    QString text;
    std::optional<QString> intent;
    QString source;
    qint64 iterations = 0;
    QString status;
    std::optional<Json> data;
};

// One turn's answer of the run layer. Cards travel in data.
struct LocalRunResult
{
    QString text;
    std::optional<QString> intent;
    QString source; // "keyword", "clarify_precheck", "react_loop", "decomposed" or "degraded"
    bool degraded = false;
    qint64 creditUsed = 0;
    QString traceId;
    QString status;
    qint64 iterations = 0;
    std::optional<Json> data;

    // What the router reads: iterations of a plain run only, and a plain
    // run's data over its plan status, cards and credit.
    [[nodiscard]] RunnerView routerView() const;
};

// Twelve hexadecimal digits naming one turn in its traces.
[[nodiscard]] QString newTraceId();

// The run layer over the fast-path executor and the engine: a blank text, the
// keyword fast path of a quick command, the client question, else the turn on
// the engine. A turn without a session or engine is the degraded answer.
class LocalAgentRunner
{
public:
    LocalAgentRunner(FastPathExecutor *fastPath, ReactEngine *engine, bool traced)
        : m_fastPath(fastPath), m_engine(engine), m_traced(traced)
    {
    }
    virtual ~LocalAgentRunner() = default;

    // `instruction` follows the text in the model's user message only; a turn
    // with one is never split into sub-goals.
    virtual QCoro::Task<LocalRunResult> run(QString text, QString sessionId, Json history, bool quickCommand,
                                            bool skipKeywordFastPath, QString instruction = {});
    // None when no keyword rule matches; FastPathUnsupported passes.
    QCoro::Task<std::optional<LocalRunResult>> runKeywordFastPath(QString text, QString sessionId, QString traceId);
    // The turn on the engine; a failed run is the degraded answer.
    QCoro::Task<LocalRunResult> runReact(QString text, Json history, QString traceId, QString instruction = {});

protected:
    FastPathExecutor *m_fastPath;
    ReactEngine *m_engine;
    bool m_traced;
};

// Starts the trace upload of a finished engine run in the background: it may
// end after the turn, and its failure changes nothing.
void startRunTraceUpload(const QString &routingSource, const QString &userInput, const EngineRunOutcome &outcome);

// One info line of what the loop gets for a turn: the rule intent and the
// sub-goal count of the split.
void logLoopInput(const QString &text);

} // namespace corvana
