#pragma once

#include "app/agent/engine/loop/react_run_result.h"
#include "app/agent/engine/run/model_caller.h"
#include "app/agent/engine/run/partial_answers.h"
#include "app/agent/partners/partner.h"
#include "app/core/json.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class LlmClient;
class LocalToolExecutor;
class RagRetriever;
class ReactEngine;
class TenantScope;

// How the loop runs ordinary tools: on this executor, under the partner's rule.
struct ExecutorBinding
{
    LocalToolExecutor *executor = nullptr;
    std::optional<PartnerConfig> partner;
};

// One call of an engine tool (propose_write, clarify, spawn_sub_agents) in a
// tool step; the trace, the step's entry and the memory are the run's own.
struct EngineToolCall
{
    RunEventSink sink;
    Json *trace = nullptr;
    int iteration = 0;
    QString stepText;
    Json arguments = Json::object();
    QString name;
    Json *entry = nullptr;
    WorkingMemory *memory = nullptr;
};

// The engine tools' handler: client names to ids for drafts, the line a
// draft's card adds when the write also moves a deal, and the sub-agent runs
// of this build. A sub-task run has none of them.
struct EngineToolHandler
{
    std::function<QCoro::Task<std::optional<QString>>(QString)> resolveClientId;
    std::function<QCoro::Task<std::optional<QString>>(QString tool, Json args)> dealMoveNotice;
    std::function<QCoro::Task<Json>(Json)> runSubAgents;

    // Any other name is not handled. Awaited before the step goes on.
    [[nodiscard]] QCoro::Task<EngineToolOutcome> handle(EngineToolCall call) const;
};

// The handler as the partner may use it: a proposal of a write the partner
// may not use gets the partner notice and no card.
struct PartnerToolGuard
{
    std::optional<PartnerConfig> partner;
    EngineToolHandler handler;

    [[nodiscard]] QCoro::Task<EngineToolOutcome> handle(EngineToolCall call) const;
};

// The handler of a main run whose tools run on this executor.
[[nodiscard]] EngineToolHandler engineToolHandlerFor(LocalToolExecutor *executor);

// One guarded loop run: the turn's text and history, its callbacks (none: the
// run emits nothing) and the space its tools read.
struct LoopRunRequest
{
    QString text;
    int maxIterations = 8;
    Json history = Json::array();
    RunEventCallbacks callbacks;
    std::optional<ResumeState> resumeState;
    std::shared_ptr<TenantScope> scope; // none: the current space
    std::function<bool()> stopProbe;    // the turn's stop probe; empty: never stopped
};

// One run's configuration; never changed once built.
struct ReactEngineConfig
{
    std::shared_ptr<LlmClient> client;
    // Reads the engine's per-turn callbacks, images and cancel probe at each call.
    ModelCaller modelCaller;
    // The critic's: no streaming and no final text, so a verdict never shows.
    ModelCaller criticCaller;
    ExecutorBinding executorBinding;
    Json tools = Json::array(); // after the partner filter
    // Without the time line: each run prefixes its own start time.
    QString systemPrompt;
    std::shared_ptr<RagRetriever> retriever;
    PartnerToolGuard toolHandler;
    QSet<QString> knownToolNames; // every definition, before the filter
    int creditCap = 200;
    double timeLimitSeconds = 300;
    int staleThreshold = 2;
    int modelCallTimeoutSeconds = 90;
    // Sub-task runs: tools a call of which answers an error step.
    QSet<QString> withheldTools;

    // The loop over this configuration with the turn's retrieval block, under a
    // guard: a time-out, a failed model call and any other error become
    // replies with the iterations so far; it never throws. It reads the
    // configuration only before its first wait.
    [[nodiscard]] QCoro::Task<LoopRunReply> runLoop(LoopRunRequest request) const;
};

// What a model call reads of the engine when it starts: the turn's callbacks,
// images, vision flag, cancel probe and stop token, which the router sets per
// turn. The running turn keeps the engine alive while it reads them.
[[nodiscard]] ModelCallHooksSource engineHooksOf(const ReactEngine *engine);

// What a cached configuration was built for: a new revision of the agent's
// settings, another partner or a login token appearing or going builds anew.
struct RunConfigKey
{
    int revision = -1;
    std::optional<PartnerConfig> partner;
    bool hasLoginToken = false;
    friend bool operator==(const RunConfigKey &, const RunConfigKey &) = default;
};

// What a cached chat client was resolved under: the run configuration's key
// without its partner (a partner changes the tools, not the model).
struct ChatClientKey
{
    int revision = -1;
    bool hasLoginToken = false;
    friend bool operator==(const ChatClientKey &, const ChatClientKey &) = default;
};

} // namespace corvana
