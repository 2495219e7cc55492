#include "app/agent/engine/react_engine.h"

#include "app/agent/engine/decomposition.h"
#include "app/agent/engine/execution_trace.h"
#include "app/agent/engine/fast_path.h"
#include "app/agent/engine/intent_classifier.h"
#include "app/agent/engine/keyword_fast_path.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/core/logger.h"

#include <stdexcept>

namespace corvana {

ReactEngine::ReactEngine(VectorStoreProvider vectorStore, std::shared_ptr<QStringList> images,
                         LocalToolExecutor *executor, LlmRoute llmRoute)
    : images(images ? std::move(images) : std::make_shared<QStringList>())
    , executor(executor)
    , vectorStore(std::move(vectorStore))
    , llmRoute(std::move(llmRoute))
{
}

QCoro::Task<EngineRunOutcome> ReactEngine::runTurn(EngineRunRequest)
{
    // The configuration is built even before the loop runs on it, so a turn
    // without a model is answered as one.
    lastBuildFailed = false;
    std::exception_ptr failure;
    try {
        auto building = buildRunConfig();
        co_await building;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        lastBuildFailed = true;
        std::rethrow_exception(failure);
    }
    throw std::runtime_error("the on-device ReAct loop is not available yet");
}

QCoro::Task<RunnerView> LocalAgentRunner::run(QString text, QString sessionId, Json, bool quickCommand,
                                              bool skipKeywordFastPath)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        co_return RunnerView{QStringLiteral("请输入你想做的事，例如：生成今日战报、待确认有几条。"), std::nullopt,
                             QStringLiteral("keyword"), 0, QStringLiteral("empty"), std::nullopt};
    }
    if (quickCommand && !skipKeywordFastPath) {
        auto running = runKeywordFastPath(trimmed, std::move(sessionId));
        std::optional<RunnerView> fast = co_await running;
        if (fast)
            co_return std::move(*fast);
    }
    throw FastPathUnsupported();
}

QCoro::Task<std::optional<RunnerView>> LocalAgentRunner::runKeywordFastPath(QString text, QString sessionId)
{
    const std::optional<FastPathKeywordMatch> match = matchFastPathKeyword(text);
    if (!match)
        co_return std::nullopt;
    auto running = m_fastPath->run(match->tool, match->args);
    const FastPathResult result = co_await running;
    QString answer = stripWriteConfirmTail(result.text).value_or(result.text);
    if (m_traced && !sessionId.isEmpty()) {
        ExecutionTrace trace;
        trace.routingSource = QStringLiteral("fast_path");
        trace.sessionId = sessionId;
        trace.userInput = text;
        trace.executionTrace = Json::array({fastPathTraceEntry(match->tool, match->args, answer)});
        trace.planStatus = QStringLiteral("done");
        auto uploading = uploadExecutionTrace(std::move(trace));
        co_await uploading;
    }
    co_return RunnerView{std::move(answer), match->tool, QStringLiteral("keyword"), 0, QStringLiteral("fast_path"),
                         std::nullopt};
}

void logLoopInput(const QString &text)
{
    const IntentClassification intent = RuleIntentClassifier::classify(text);
    const DecompositionPlan plan = planDecomposition(text);
    Logger::info(QStringLiteral("本地运行输入: intent=%1 confidence=%2 sub_goals=%3")
                     .arg(intent.intentId)
                     .arg(intent.confidence, 0, 'f', 2)
                     .arg(plan.subGoals.size()),
                 QStringLiteral("LocalAgent"));
}

} // namespace corvana
