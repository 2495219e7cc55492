#pragma once

#include "app/core/json.h"
#include "app/core/shared_json.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class CancelToken;

// The locally stored direct-connection settings of one user model.
struct LocalModelConfig
{
    QString baseUrl;
    QString apiKey;
    QString model;
    QString protocol;
    bool supportsVision = false;
};

// Where a client sends its calls. An empty apiKey means not configured; a
// blank baseUrl means the provider's public base.
struct LlmEndpointConfig
{
    QString baseUrl;
    QString apiKey;
    QString model;

    // The protocol picks the client and the vision flag stays with the engine.
    [[nodiscard]] static LlmEndpointConfig fromLocalModel(const LocalModelConfig &local);
    friend bool operator==(const LlmEndpointConfig &, const LlmEndpointConfig &) = default;
};

// A missing key or route (401), a provider's refusal (its status), and for
// the chat client also a lost connection (503, retryable) or a time-out (408).
class LlmException : public std::exception
{
public:
    LlmException(QString message, int statusCode, bool retryable);

    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] int statusCode() const { return m_statusCode; }
    [[nodiscard]] bool retryable() const { return m_retryable; }
    [[nodiscard]] QString toString() const;
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

    [[nodiscard]] static LlmException noApiKey();
    [[nodiscard]] static LlmException noRoute();

private:
    QString m_message;
    int m_statusCode;
    bool m_retryable;
    QByteArray m_what;
};

// A call the model asked for. No id: the engine gives each call its own.
struct LlmToolCall
{
    QString name;
    Json arguments = Json::object();
    // The arguments text as the provider sent it; none when it sent a map or
    // nothing. A cut text reads as {} above: validation refuses it by this,
    // and the replay shows the model what it sent.
    std::optional<QString> argumentsText{};
};

struct LlmChatResult
{
    std::optional<QString> content;
    std::vector<LlmToolCall> toolCalls;
    int consumedCents = 0;
    // A content or reasoning piece reached a delta callback during the call.
    bool streamed = false;
};

// The inputs of one call. Messages and tools are in the chat-completions shape;
// null tools or toolChoice mean none. A constructor, not braces: see the
// coroutine notes in CONTRIBUTING.
class LlmChatRequest
{
public:
    LlmChatRequest(int maxTokens, Json messages)
        : maxTokens(maxTokens)
        , messages(std::move(messages))
    {
    }

    int maxTokens;
    Json messages;
    bool enableWebSearch = false;
    double temperature = 0.7;
    std::optional<QString> toolChoice;
    SharedJson tools; // null: none
    std::function<void(const QString &)> onDelta;
    std::function<void(const QString &)> onReasoningDelta;
    // Cancels the socket: the call fails with the HTTP layer's cancelled error.
    std::shared_ptr<CancelToken> cancelToken;
};

// One model provider behind one protocol. chat() fails with LlmException, or
// with what each client lets pass (see its header).
class LlmClient
{
public:
    virtual ~LlmClient() = default;
    [[nodiscard]] virtual const LlmEndpointConfig &config() const = 0;
    virtual QCoro::Task<LlmChatResult> chat(LlmChatRequest request) = 0;
};

// Tool-call arguments of any shape: a map is copied, a text holding a JSON
// object is decoded, anything else is an empty map.
[[nodiscard]] Json parseToolArguments(const Json &value);
// A provider's call: its arguments parsed, and a non-blank text kept as it came.
[[nodiscard]] LlmToolCall toolCallFrom(QString name, const Json &arguments);
// False for null, false, 0, "", [] and {}.
[[nodiscard]] bool isTruthy(const Json &value);

// Result accessors, for records and for results that arrive as JSON maps.
[[nodiscard]] QString toolCallName(const LlmToolCall &call);
[[nodiscard]] QString toolCallName(const Json &call);
[[nodiscard]] std::optional<QString> toolCallToJson(const LlmToolCall &call);
[[nodiscard]] std::optional<QString> toolCallToJson(const Json &call);
[[nodiscard]] std::optional<std::vector<LlmToolCall>> llmResultToolCalls(const LlmChatResult &result);
[[nodiscard]] std::optional<Json> llmResultToolCalls(const Json &result);
[[nodiscard]] QString llmResultContent(const LlmChatResult &result);
[[nodiscard]] QString llmResultContent(const Json &result);
[[nodiscard]] QString llmResultThinking(const LlmChatResult &result);
[[nodiscard]] QString llmResultThinking(const Json &result);

// The first 200 characters of a longer text.
[[nodiscard]] QString truncate200(const QString &text);
// A tool step's digest for the observation summary: its text result cut to
// 200 characters, empty for any other result.
[[nodiscard]] QString toolStepDigest(const Json &result);

} // namespace corvana
