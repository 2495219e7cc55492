#pragma once

#include "app/agent/engine/loop/react_run_result.h"
#include "app/agent/engine/run/run_config.h"
#include "app/core/json.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace corvana {

class LlmClient;
class ReactEngine;

// The bounds of one sub-task run; tests shorten them.
struct SubAgentLimits
{
    int maxIterations = 3;
    int modelCallTimeoutSeconds = 60;
    std::chrono::milliseconds overall{120'000};
    // How often a running sub-task reads the parent's cancel probe: a stop
    // must abort a request that streams nothing.
    std::chrono::milliseconds stopCheck{100};
};

// What the sub-task runs of one parent build share: the engine (its turn
// images, vision flag, cancel probe and space, read when a sub-task starts),
// the parent's prompt, tools, client and executor binding.
struct SubAgentContext
{
    const ReactEngine *engine = nullptr;
    QString systemPrompt; // the parent's, the sub-task suffix already added
    Json tools = Json::array(); // the parent's, without the withheld ones
    QSet<QString> knownToolNames;
    std::shared_ptr<LlmClient> client;
    ExecutorBinding executorBinding;
    SubAgentLimits limits;
};

// The line that asks a sub-task for read-only work in few rounds.
[[nodiscard]] QString subTaskPromptSuffix();

// The sub-task runs of a parent build. They are offered the parent's tools
// but propose_write, clarify, spawn_sub_agents, save_memory and
// export_report_docx: a call of spawn_sub_agents gets the missing-runner
// step, one of the others an error step.
[[nodiscard]] std::shared_ptr<const SubAgentContext> subAgentContextOf(const ReactEngine *engine,
                                                                     const ReactEngineConfig &parent,
                                                                     SubAgentLimits limits = SubAgentLimits());
// runSubAgents as the handler holds it, bound to this context.
[[nodiscard]] std::function<QCoro::Task<Json>(Json)> subAgentRunner(std::shared_ptr<const SubAgentContext> context);

// The spawn_sub_agents call of a run: reads up to eight tasks, runs them and
// adds one step with the merged answers and their credit. Without a runner
// (a sub-task run) or without a task it adds an error step instead.
[[nodiscard]] QCoro::Task<EngineToolOutcome> spawnSubAgents(EngineToolCall call,
                                                            std::function<QCoro::Task<Json>(Json)> runSubAgents);
// Four at a time; the results keep the order of the tasks.
[[nodiscard]] QCoro::Task<Json> runSubAgents(std::shared_ptr<const SubAgentContext> context, Json tasks);
// One task as a small run of its own. A run past its overall limit, or
// stopped with the turn, has its model request aborted and fails.
[[nodiscard]] QCoro::Task<Json> runSubTask(std::shared_ptr<const SubAgentContext> context, Json task);
[[nodiscard]] QString mergeSubTaskResults(const Json &results);

} // namespace corvana
