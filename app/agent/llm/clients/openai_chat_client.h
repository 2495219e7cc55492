#pragma once

#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_http.h"
#include "app/core/http/sse_lines.h"

#include <QByteArrayView>

#include <map>

namespace corvana {

class HttpClient;

// Every provider that speaks chat completions, and the backend's gateway; the
// only client that streams. Network failures become LlmException (503, or 408
// for a time-out); a cancelled call and a bad JSON or UTF-8 answer pass on.
class OpenAiChatClient final : public LlmClient
{
public:
    // Reads the key at each call (the gateway's login token, renewed under it);
    // none or empty answers the 401 of a missing route.
    using KeySource = std::function<QCoro::Task<std::optional<QString>>()>;

    OpenAiChatClient(LlmEndpointConfig config, QString path, LlmCallLimits limits = {}, KeySource keySource = {});

    [[nodiscard]] const LlmEndpointConfig &config() const override { return m_config; }
    [[nodiscard]] const QString &path() const { return m_path; }
    QCoro::Task<LlmChatResult> chat(LlmChatRequest request) override;

    // One client for every instance and call, kept for the life of the process.
    [[nodiscard]] static HttpClient &sharedChatHttpClient();

private:
    LlmEndpointConfig m_config;
    QString m_path;
    LlmCallLimits m_limits;
    KeySource m_keySource;
};

// The base URL, or the public one when blank, without trailing "/".
[[nodiscard]] QString openAiBaseUrl(const QString &baseUrl);
// The request body, keys in the order providers log and tests compare.
[[nodiscard]] Json openAiChatBody(const QString &model, const LlmChatRequest &request, bool streams);
// A whole answer; a JSON decoding failure throws FormatError.
[[nodiscard]] LlmChatResult parseChatCompletion(const QString &text);

// Reads a streamed answer piece by piece: each content or reasoning piece goes
// to its callback as soon as its line is complete; the text is kept for the
// result, the stream itself is not.
class ChatStreamReader
{
public:
    using Delta = std::function<void(const QString &)>;

    ChatStreamReader(Delta onDelta, Delta onReasoningDelta);

    // Answers false once "[DONE]" was read: nothing after it is.
    bool feed(QByteArrayView bytes);
    // The stream ended: a last line without its line end still counts.
    void finish();
    [[nodiscard]] bool isDone() const { return m_done; }
    [[nodiscard]] LlmChatResult result() const;

private:
    struct Accumulator
    {
        QString arguments;
        std::optional<QString> name;
    };

    bool readLine(const QString &line);
    void readPayload(const Json &payload);

    SseLineReader m_lines;
    SseLineReader::LineCallback m_onLine;
    Delta m_onDelta;
    Delta m_onReasoningDelta;
    QString m_content;
    QString m_reasoning;
    std::map<qint64, Accumulator> m_calls;
    bool m_streamed = false;
    bool m_done = false;
};

} // namespace corvana
