#pragma once

#include "app/agent/config/partners/partner.h"
#include "app/agent/engine/local_agent_reply.h"
#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class FastPathExecutor;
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
};

// The ReAct engine of one tenant. Until the loop lands its turn fails, and
// the router answers its "try again later" text.
class ReactEngine
{
public:
    virtual ~ReactEngine() = default;

    virtual QCoro::Task<EngineRunOutcome> runTurn(EngineRunRequest request);

    // Set by the run's configuration build.
    QString route = QStringLiteral("auto");
    std::optional<QString> modelId;
    std::optional<QString> protocol;
    bool lastBuildFailed = false;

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

// The run layer over the fast-path executor and the engine. Until it lands
// it names no tool it runs (FastPathUnsupported), so the router answers its
// unsupported text.
class LocalAgentRunner
{
public:
    LocalAgentRunner(FastPathExecutor *fastPath, ReactEngine *engine, bool traced)
        : m_fastPath(fastPath), m_engine(engine), m_traced(traced)
    {
    }
    virtual ~LocalAgentRunner() = default;

    virtual QCoro::Task<RunnerView> run(QString text, QString sessionId, Json history, bool quickCommand,
                                        bool skipKeywordFastPath);

protected:
    FastPathExecutor *m_fastPath;
    ReactEngine *m_engine;
    bool m_traced;
};

// The short form of a tool result in the step prompt.
[[nodiscard]] QString observationDigest(const QString &result);

} // namespace corvana
