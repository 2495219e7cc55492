/*
 * Runs the agent loop once for a request and turns whatever happens into a LoopRunReply. runLoop
 * gathers the inputs, waits for the retrieval block, runs ReactLoop and converts its result. An
 * exception on the way is stored and handed to guardedReply, which picks the text and status by
 * its type. The counter shared with the loop tells how far a failed run came.
 */
#include "app/agent/engine/run/run_config.h"

#include "app/agent/engine/loop/react_loop.h"
#include "app/agent/engine/run/llm_error_text.h"
#include "app/agent/engine/run/step_request.h"
#include "app/agent/engine/run/system_prompt.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/rag/rag_retriever.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"

#include <QStringList>

namespace corvana {

namespace {

QString historyText(const Json &history)
{
    if (!history.is_array() || history.empty())
        return {};
    QStringList lines;
    for (const Json &message : history)
        lines << historyLine(message);
    return lines.join(QLatin1Char('\n'));
}

// Moves the callbacks out of the request, so they must not be used from it afterwards; the other
// fields are copied or only read.
ReactLoopInputs loopInputsOf(const ReactEngineConfig &config, LoopRunRequest &request,
                             const std::shared_ptr<int> &reached)
{
    ReactLoopInputs inputs;
    inputs.userInput = request.text;
    inputs.memory = WorkingMemory::create(request.text, request.resumeState);
    inputs.sink = runEventSink(std::move(request.callbacks));
    inputs.historyText = historyText(request.history);
    inputs.modelCaller = config.modelCaller;
    inputs.criticCaller = config.criticCaller;
    inputs.modelCallTimeoutSeconds = config.modelCallTimeoutSeconds;
    inputs.maxIterations = request.maxIterations;
    inputs.knownToolNames = config.knownToolNames;
    inputs.systemPrompt = withCurrentTime(config.systemPrompt, DateTime::now());
    inputs.tools = config.tools;
    inputs.binding = config.executorBinding;
    inputs.toolHandler = config.toolHandler;
    inputs.scope = request.scope;
    inputs.stopProbe = request.stopProbe;
    inputs.secret = config.client ? config.client->config().apiKey : QString();
    inputs.withheldTools = config.withheldTools;
    // Shared with runLoop, because a throw out of the loop leaves no result to read the iteration
    // from.
    inputs.reachedIteration = reached;
    return inputs;
}

// The failure must not be null, since rethrowing a null exception_ptr is undefined. runLoop calls
// this only without a reply, which means its handler has run.
LoopRunReply guardedReply(std::exception_ptr failure, int iterations, int timeoutSeconds, const QString &secret)
{
    LoopRunReply reply;
    reply.iterations = iterations;
    try {
        std::rethrow_exception(failure);
    } catch (const ModelCallError &e) {
        if (e.isTimeout()) {
            reply.text = QStringLiteral("抱歉，AI 响应超时（") + QString::number(timeoutSeconds)
                         + QStringLiteral("s），请稍后重试。");
            reply.status = QStringLiteral("timeout");
        } else {
            reply.text = llmErrorText(e.message(), secret);
            reply.status = QStringLiteral("llm_error");
            // The key is present even without a status code, then holding null.
            reply.data = Json{{"statusCode", e.statusCode() ? Json(*e.statusCode()) : Json()}};
        }
    } catch (...) {
        reply.text = QStringLiteral("抱歉，处理过程中发生未知错误：") + describeException(std::current_exception());
        reply.status = QStringLiteral("error");
    }
    return reply;
}

} // namespace

QCoro::Task<LoopRunReply> ReactEngineConfig::runLoop(LoopRunRequest request) const
{
    // Everything of the configuration is read before the first wait.
    const auto reached = std::make_shared<int>(0);
    // Copied into the coroutine frame because the coroutine holds only a pointer to the
    // configuration, which its owner may drop during a wait.
    const QString secret = client ? client->config().apiKey : QString();
    const int timeoutSeconds = modelCallTimeoutSeconds;
    // This reference keeps the retriever alive until its block has arrived.
    const std::shared_ptr<RagRetriever> retrieverOfRun = retriever;
    std::optional<LoopRunReply> reply;
    std::exception_ptr failure;
    try {
        const QString text = request.text;
        ReactLoopInputs inputs = loopInputsOf(*this, request, reached);
        if (retrieverOfRun) {
            auto retrieving = retrieverOfRun->ragContextBlock(text);
            inputs.retrievedContext = (co_await retrieving).value_or(QString());
        }
        auto running = ReactLoop::run(std::move(inputs));
        const ReactRunResult result = co_await running;
        reply = runReplyFromResult(result);
        // The run layer names the turn's intent after the rule the run went by.
        const auto intent = result.workingMemory.metadata.find("intent_id");
        if (intent != result.workingMemory.metadata.end() && intent->is_string())
            (*reply->data)["intent_id"] = *intent;
    } catch (...) {
        failure = std::current_exception();
    }
    // A reply that was already set wins over a later failure, such as one while adding the intent.
    if (reply)
        co_return std::move(*reply);
    // A failure during retrieval reports 0 iterations, as the loop has not started by then.
    co_return guardedReply(failure, *reached, timeoutSeconds, secret);
}

} // namespace corvana
