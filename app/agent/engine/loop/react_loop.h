#pragma once

#include "app/agent/engine/loop/critic.h"
#include "app/agent/engine/loop/react_run_result.h"
#include "app/agent/engine/run/model_caller.h"
#include "app/agent/engine/run/run_config.h"
#include "app/core/json.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

struct IntentProfile;
struct LlmToolCall;
class TenantScope;

// Everything one run is given: the turn, its memory and the run configuration.
struct ReactLoopInputs
{
    QString userInput;
    WorkingMemory memory;
    RunEventSink sink; // empty: no events
    QString historyText;
    ModelCaller modelCaller;
    ModelCaller criticCaller;
    int modelCallTimeoutSeconds = 90;
    int maxIterations = 8;
    QString retrievedContext;
    QSet<QString> knownToolNames;
    QString systemPrompt;
    Json tools = Json::array();
    ExecutorBinding binding;
    PartnerToolGuard toolHandler;
    // The space the turn started in; none: the current one.
    std::shared_ptr<TenantScope> scope;
    // True once the turn must not go on (its router gone, a space switch): the
    // model caller asks it at each call, the tool batch before each tool.
    std::function<bool()> stopProbe;
    // The call's key or token, masked in the error texts shown.
    QString secret;
    // Milliseconds of a monotonic clock for the tool-time budget.
    std::function<qint64()> toolClockMs;
    // Tools this run must not use (a sub-task's writes and cards): a call of
    // one answers an error step and never reaches a handler or the executor.
    QSet<QString> withheldTools;
    // Set: the loop writes each iteration it starts here, so the caller still
    // knows how far the run got when it fails with an exception.
    std::shared_ptr<int> reachedIteration;
};

// The loop's budgets; the run configuration carries the same values.
struct ReactBudgets
{
    static constexpr int creditCap = 200;
    static constexpr qint64 toolTimeLimitMs = 300'000;
    static constexpr int staleThreshold = 2;
    static constexpr int resumedStaleThreshold = 4;
};

// The state of one run while it runs.
struct ReactRunState
{
    ReactLoopInputs in;
    Json trace = Json::array();
    const IntentProfile *profile = nullptr;
    ToolFactLedger facts{}; // what the run's reviews read of its tool results

    [[nodiscard]] WorkingMemory &memory() { return in.memory; }
    QCoro::Task<> sendEvent(QString name, Json data) const;
};

class ReactLoop
{
public:
    // Model steps and tool steps until an answer is accepted, a budget or the
    // iteration limit ends the run, or an engine tool pauses it. Model errors
    // and defects of the model step become failed results; anything else
    // passes to the caller.
    static QCoro::Task<ReactRunResult> run(ReactLoopInputs inputs);

    // The calls of one model step; none: the loop goes on.
    static QCoro::Task<std::optional<ReactRunResult>> runToolStep(ReactRunState &state, int iteration, QString answer,
                                                                 std::vector<LlmToolCall> calls, Json entry);
    // One after another, each awaited before the next, under the partner's
    // tool rule and the write guard.
    static QCoro::Task<std::vector<WorkingMemoryStep>> executeToolCalls(const ReactRunState &state,
                                                                        std::vector<LlmToolCall> calls,
                                                                        int iteration);
    // Decides whether a text answer ends the run; none: it was not accepted
    // and the reason is in the memory and the trace.
    static QCoro::Task<std::optional<ReactRunResult>> finalAnswerStep(ReactRunState &state, int iteration,
                                                                     QString answer, Json entry);
};

// A CRM read that came back with nothing, which does not count as progress.
[[nodiscard]] bool isEmptyCrmLookup(const WorkingMemoryStep &step);
// The step's error, else the message of an error envelope it answered.
[[nodiscard]] std::optional<QString> stepErrorText(const WorkingMemoryStep &step);
// Direct calls the model must propose instead: the writes and every MCP tool.
[[nodiscard]] bool isGuardedWriteTool(const QString &name);

} // namespace corvana
