#pragma once

#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_http.h"

#include <utility>

namespace corvana {

// Models whose protocol is "anthropic": one whole-body call per chat. A lost
// connection, a time-out and a cancelled call pass on as the HTTP layer's
// error (after the diagnostics line for the first two).
class AnthropicMessagesClient final : public LlmClient
{
public:
    explicit AnthropicMessagesClient(LlmEndpointConfig config, LlmCallLimits limits = {});

    [[nodiscard]] const LlmEndpointConfig &config() const override { return m_config; }
    QCoro::Task<LlmChatResult> chat(LlmChatRequest request) override;

private:
    LlmEndpointConfig m_config;
    LlmCallLimits m_limits;
};

struct DataUrl
{
    QString mediaType;
    QString data;
};

[[nodiscard]] QString anthropicMessagesUrl(const QString &baseUrl);
// (system text, messages): system turns lifted out and joined by a blank line.
[[nodiscard]] std::pair<QString, Json> toAnthropicMessages(const Json &messages);
[[nodiscard]] Json toAnthropicContent(const Json &parts);
// "data:<type>;base64,<data>" with a non-empty type; none otherwise.
[[nodiscard]] std::optional<DataUrl> parseDataUrl(const QString &url);
[[nodiscard]] Json parseToolInput(const Json &arguments);
[[nodiscard]] Json toAnthropicTools(const Json &tools);
// none for a choice other than "auto" or "required".
[[nodiscard]] std::optional<Json> toAnthropicToolChoice(const QString &toolChoice);
[[nodiscard]] Json anthropicMessagesBody(const QString &model, const LlmChatRequest &request);
// A JSON decoding failure throws FormatError.
[[nodiscard]] LlmChatResult parseAnthropicResponse(const QString &text);

} // namespace corvana
