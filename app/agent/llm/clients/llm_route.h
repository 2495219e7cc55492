#pragma once

#include "app/agent/llm/clients/llm_client.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

// Picks the client for a protocol name, compared exactly: "anthropic",
// "openai_responses", anything else chat completions. Touches no network.
[[nodiscard]] std::shared_ptr<LlmClient> createLlmClient(const LlmEndpointConfig &config, const QString &protocol);

// What the route tells the agent engine about the model of a run.
struct LlmRouteFacts
{
    QString routeKind; // "byok" or "auto"
    QString model;
    QString protocol;
    bool supportsVision = false;
    // Neither a direct model nor a login: the engine asks the user to set one up.
    bool notConfigured = false;
};

// The user's own model when one is selected, otherwise the backend's gateway
// with the login token (read again at each call, so a renewed token is used).
class LlmRoute
{
public:
    using ModelSource = std::function<QCoro::Task<std::optional<LocalModelConfig>>()>;
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    // Defaults: the selected local model and the stored login token.
    explicit LlmRoute(ModelSource models = {}, TokenSource tokens = {});

    // Writes the facts; neither model nor token throws the 401 LlmException
    // with facts.notConfigured set. `facts` must outlive the call.
    QCoro::Task<std::shared_ptr<LlmClient>> resolveClient(LlmRouteFacts &facts);
    // A login token is stored now (what the gateway would send).
    QCoro::Task<bool> hasLoginToken() const;

private:
    ModelSource m_models;
    TokenSource m_tokens;
};

// Where the gateway listens under the backend's address.
[[nodiscard]] QString llmGatewayBaseUrl();

} // namespace corvana
