#pragma once

#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_http.h"

namespace corvana {

// Models whose protocol is "openai_responses": one whole-body call per chat,
// with the provider's built-in search tool on request. Failures as the
// Anthropic client's.
class OpenAiResponsesClient final : public LlmClient
{
public:
    OpenAiResponsesClient(LlmEndpointConfig config, QString builtInSearchToolType, LlmCallLimits limits = {});

    [[nodiscard]] const LlmEndpointConfig &config() const override { return m_config; }
    [[nodiscard]] const QString &builtInSearchToolType() const { return m_builtInSearchToolType; }
    QCoro::Task<LlmChatResult> chat(LlmChatRequest request) override;

private:
    LlmEndpointConfig m_config;
    QString m_builtInSearchToolType;
    LlmCallLimits m_limits;
};

[[nodiscard]] Json toResponsesInput(const Json &messages);
[[nodiscard]] Json toResponsesContent(const Json &parts);
[[nodiscard]] Json toResponsesTools(const Json &tools);
[[nodiscard]] Json openAiResponsesBody(const QString &model, const LlmChatRequest &request,
                                       const QString &builtInSearchToolType);
// A JSON decoding failure throws FormatError.
[[nodiscard]] LlmChatResult parseResponsesOutput(const QString &text);

} // namespace corvana
