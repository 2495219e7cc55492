/*
 * Decides which model client serves a chat and records the decision in LlmRouteFacts. The user's
 * own model comes first, then the gateway with the login token; with neither, resolving fails with
 * noRoute.
 */
#include "app/agent/llm/clients/llm_route.h"

#include "app/agent/llm/clients/anthropic_messages_client.h"
#include "app/agent/llm/clients/openai_chat_client.h"
#include "app/agent/llm/clients/openai_responses_client.h"
#include "app/agent/llm/clients/selected_local_model.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"

namespace corvana {

std::shared_ptr<LlmClient> createLlmClient(const LlmEndpointConfig &config, const QString &protocol)
{
    if (protocol == QLatin1String("anthropic"))
        return std::make_shared<AnthropicMessagesClient>(config);
    if (protocol == QLatin1String("openai_responses"))
        return std::make_shared<OpenAiResponsesClient>(config, QStringLiteral("web_search"));
    // Any other protocol, an empty one included, is treated as chat completions.
    return std::make_shared<OpenAiChatClient>(config, QStringLiteral("/chat/completions"));
}

LlmRoute::LlmRoute(ModelSource models, TokenSource tokens)
    : m_models(models ? std::move(models) : ModelSource(&selectedLocalModel))
    , m_tokens(tokens ? std::move(tokens) : TokenSource(&readAuthToken))
{
}

QCoro::Task<bool> LlmRoute::hasLoginToken() const
{
    // The copy lives in the coroutine frame, so the function and its captures outlast the
    // suspension even if the route is destroyed.
    const TokenSource tokens = m_tokens;
    const std::optional<QString> token = co_await tokens();
    co_return token && !token->isEmpty();
}

QString llmGatewayBaseUrl()
{
    return apiBaseUrl() + QStringLiteral("/api/v1/llm-gateway");
}

// `facts` is held by reference across suspensions, so the caller must keep it alive until the task
// ends.
QCoro::Task<std::shared_ptr<LlmClient>> LlmRoute::resolveClient(LlmRouteFacts &facts)
{
    const ModelSource models = m_models;
    const TokenSource tokens = m_tokens;
    const std::optional<LocalModelConfig> local = co_await models();
    // With a local model the token source is not asked at all.
    if (local) {
        facts.routeKind = QStringLiteral("byok");
        facts.model = local->model;
        facts.protocol = local->protocol;
        facts.supportsVision = local->supportsVision;
        co_return createLlmClient(LlmEndpointConfig::fromLocalModel(*local), local->protocol);
    }
    const QString token = (co_await tokens()).value_or(QString());
    if (token.isEmpty()) {
        // Set before the throw, so the caller can read it after catching the exception.
        facts.notConfigured = true;
        throw LlmException::noRoute();
    }
    facts.routeKind = QStringLiteral("auto");
    facts.model = QStringLiteral("auto");
    facts.protocol = QStringLiteral("openai_chat");
    facts.supportsVision = true;
    const LlmEndpointConfig gateway{llmGatewayBaseUrl(), token, QStringLiteral("auto")};
    co_return std::make_shared<OpenAiChatClient>(gateway, QStringLiteral("/chat/completions/stream"), LlmCallLimits(),
                                                 tokens);
}

} // namespace corvana
