#include "app/agent/engine/run/run_config.h"

#include "app/agent/engine/proposals/write_proposals.h"
#include "app/agent/engine/react_engine.h"
#include "app/agent/engine/run/system_prompt.h"
#include "app/agent/engine/run/tool_definitions.h"
#include "app/agent/engine/subagents/sub_agents.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/rag/rag_retriever.h"
#include "app/core/agent_config_revision.h"

#include <QPointer>

namespace corvana {

namespace {

const QString noDirectModelText =
    QStringLiteral("未配置本地直连模型。请在「模型设置 → 我的模型」中为该模型填写 API Key。");

QCoro::Task<std::optional<QString>> resolveClientIdThrough(LocalToolExecutor *executor, QString name)
{
    auto resolving = executor->resolveClientId(std::move(name));
    std::optional<QString> id = co_await resolving;
    co_return id;
}

QCoro::Task<std::optional<QString>> dealMoveNoticeThrough(LocalToolExecutor *executor, QString tool, Json args)
{
    auto reading = dealMoveNotice(*executor, std::move(tool), std::move(args));
    std::optional<QString> notice = co_await reading;
    co_return notice;
}

} // namespace

// The router rewires the engine for every turn while the caller stays cached,
// so each call asks the engine afresh. Both kinds of delta stream into the
// thinking paragraph; the delivered answer goes to the answer callback.
ModelCallHooksSource engineHooksOf(const ReactEngine *engine)
{
    return [engine]() {
        ModelCallHooks hooks;
        hooks.onContentDelta = engine->wiring.onThinkingDelta;
        hooks.onReasoningDelta = engine->wiring.onThinkingDelta;
        hooks.onFinalText = engine->wiring.onAnswer;
        hooks.cancelProbe = engine->cancelProbe;
        hooks.stop = engine->wiring.stop;
        if (engine->images)
            hooks.images = *engine->images;
        hooks.supportsVision = engine->supportsVision;
        return hooks;
    };
}

// The lambdas are made here, outside a coroutine: GCC 12 mishandles capturing
// lambdas inside one.
EngineToolHandler engineToolHandlerFor(LocalToolExecutor *executor)
{
    EngineToolHandler handler;
    if (executor) {
        handler.resolveClientId = [executor](QString name) { return resolveClientIdThrough(executor, std::move(name)); };
        handler.dealMoveNotice = [executor](QString tool, Json args) {
            return dealMoveNoticeThrough(executor, std::move(tool), std::move(args));
        };
    }
    return handler;
}

QCoro::Task<ChatClientKey> ReactEngine::currentClientKey() const
{
    // Read before the wait: a save meanwhile then only makes the key older.
    const int revision = agentConfigRevision();
    auto reading = llmRoute.hasLoginToken();
    const bool hasToken = co_await reading;
    co_return ChatClientKey{revision, hasToken};
}

QCoro::Task<std::shared_ptr<const ReactEngineConfig>> ReactEngine::buildRunConfig()
{
    const std::optional<PartnerConfig> partner = wiring.partnerConfig;
    auto keying = currentClientKey();
    const ChatClientKey clientKeyNow = co_await keying;
    const RunConfigKey key{clientKeyNow.revision, partner, clientKeyNow.hasLoginToken};
    // Copied before co_return: GCC 12 moves a returned member out.
    if (cachedConfig && cachedKey == key) {
        std::shared_ptr<const ReactEngineConfig> cached = cachedConfig;
        co_return cached;
    }

    auto config = std::make_shared<ReactEngineConfig>();
    // The bundled definitions, then web search, the connectors' tools and
    // web fetch, then one tool per skill.
    Json all = loadToolDefinitions();
    auto extending = buildExtraTools();
    const Json extra = co_await extending;
    for (const Json &definition : extra)
        all.push_back(definition);
    for (const Json &definition : buildSkillTools())
        all.push_back(definition);
    config->tools = filterToolDefinitions(all, partner);
    warnUnavailablePartnerTools(warnedPartnerToolKeys, partner, all);
    for (const Json &definition : all)
        config->knownToolNames.insert(toolDefinitionName(definition));
    // The definitions are loaded once per build and the prompt names what they offer.
    auto prompting = buildSystemPrompt(partner, config->tools);
    config->systemPrompt = co_await prompting;

    LlmRouteFacts facts;
    LlmRoute resolver = llmRoute;
    std::shared_ptr<LlmClient> resolved;
    // Rethrown after the handler: GCC 12 terminates on a throw inside a
    // coroutine's catch block.
    std::exception_ptr failure;
    try {
        auto resolving = resolver.resolveClient(facts);
        resolved = co_await resolving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only a missing model or key reads as "not configured"; the run
        // layer reports any other failure as a broken build.
        if (facts.notConfigured) {
            lastBuildFailed = true;
            throw LlmException(noDirectModelText, 401, false);
        }
        std::rethrow_exception(failure);
    }
    route = facts.routeKind;
    modelId = facts.model;
    protocol = facts.protocol;
    supportsVision = facts.supportsVision;
    if (!resolved || resolved->config().apiKey.isEmpty()) {
        lastBuildFailed = true;
        throw LlmException(QStringLiteral("未配置 API Key。"), 401, false);
    }
    client = resolved;
    clientKey = clientKeyNow;
    isGatewayRoute = route == u"auto";
    config->client = resolved;
    config->modelCaller = buildModelCaller(engineHooksOf(this), resolved);
    config->criticCaller = buildModelCaller(engineHooksOf(this), resolved, ModelCallerUse::critic);

    std::shared_ptr<LocalVectorStore> store;
    if (vectorStore) {
        auto opening = vectorStore();
        store = co_await opening;
    }
    config->retriever = std::make_shared<RagRetriever>(std::move(store), RagRetriever::defaultMaxChars);

    config->executorBinding = ExecutorBinding{executor, partner};
    EngineToolHandler handler = engineToolHandlerFor(executor);
    // The sub-agents share this build's prompt, tools, client and binding.
    handler.runSubAgents = subAgentRunner(subAgentContextOf(this, *config));
    config->toolHandler = PartnerToolGuard{partner, std::move(handler)};

    cachedConfig = config;
    cachedKey = key;
    co_return config;
}

} // namespace corvana
