#include "app/agent/engine/react_engine.h"

#include "app/agent/engine/fast_path.h"
#include "app/agent/llm/clients/llm_client.h"

#include <stdexcept>

namespace corvana {

QCoro::Task<EngineRunOutcome> ReactEngine::runTurn(EngineRunRequest)
{
    throw std::runtime_error("the on-device ReAct loop is not available yet");
    co_return EngineRunOutcome{};
}

QCoro::Task<RunnerView> LocalAgentRunner::run(QString, QString, Json, bool, bool)
{
    throw FastPathUnsupported();
    co_return RunnerView{};
}

QString observationDigest(const QString &result)
{
    return truncate200(result);
}

} // namespace corvana
