#include "app/agent/llm/clients/openai_chat_client.h"

#include "app/agent/llm/clients/llm_diag.h"
#include "app/agent/llm/clients/llm_text.h"
#include "app/core/http/http_client.h"

#include <cmath>

namespace corvana {

namespace {

const QString kProtocol = QStringLiteral("openai_chat");
const QString kOpenAiBase = QStringLiteral("https://api.openai.com/v1");

// What the call's stream handler shares with the call.
struct StreamState
{
    explicit StreamState(ChatStreamReader reader)
        : reader(std::move(reader))
    {
    }
    ChatStreamReader reader;
    int status = 0;
    QByteArray refusal; // a 2xx other than 200 is read whole as a refusal
};

[[noreturn]] void throwRefusal(const QString &url, const QString &model, int status, const QString &text,
                               const QString &key)
{
    emitLlmDiag(kProtocol, llm::hostOf(url), model, status, text, key);
    throw LlmException(QStringLiteral("LLM API error (") + QString::number(status) + QStringLiteral("): ") + text,
                       status, false);
}

[[noreturn]] void throwTransportFailure(const HttpError &failure, const QString &url, const QString &model,
                                        const QString &key)
{
    switch (llm::failureKind(failure)) {
    case llm::FailureKind::socket: {
        const QString text = llm::socketFailureText(failure);
        emitLlmDiag(kProtocol, llm::hostOf(url), model, std::nullopt, text, key);
        throw LlmException(text, 503, true);
    }
    case llm::FailureKind::timeout:
        emitLlmDiag(kProtocol, llm::hostOf(url), model, std::nullopt, llm::kTimeoutDiagText, key);
        throw LlmException(QStringLiteral("AI 服务响应超时，请简化问题或稍后重试"), 408, false);
    case llm::FailureKind::cancelled:
    case llm::FailureKind::other:
        break;
    }
    if (failure.kind() == HttpErrorKind::badResponse && failure.response())
        throwRefusal(url, model, failure.response()->status, llm::refusalText(failure), key);
    throw failure;
}

} // namespace

OpenAiChatClient::OpenAiChatClient(LlmEndpointConfig config, QString path, LlmCallLimits limits,
                                   KeySource keySource)
    : m_config(std::move(config))
    , m_path(std::move(path))
    , m_limits(limits)
    , m_keySource(std::move(keySource))
{
}

HttpClient &OpenAiChatClient::sharedChatHttpClient()
{
    // Never closed: the pool serves every call of the process.
    static HttpClient *const client = llm::makeProviderHttpClient().release();
    return *client;
}

QString openAiBaseUrl(const QString &baseUrl)
{
    QString base = baseUrl.trimmed().isEmpty() ? kOpenAiBase : baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

Json openAiChatBody(const QString &model, const LlmChatRequest &request, bool streams)
{
    Json body = Json::object();
    body["model"] = json::toStd(model);
    body["messages"] = request.messages.is_null() ? Json::array() : request.messages;
    const Json &tools = request.tools;
    if (tools.is_array() && !tools.empty()) {
        body["tools"] = tools;
        body["tool_choice"] = json::toStd(request.toolChoice.value_or(QStringLiteral("auto")));
    }
    body["temperature"] = request.temperature;
    body["max_tokens"] = request.maxTokens;
    if (streams)
        body["stream"] = true;
    return body;
}

LlmChatResult parseChatCompletion(const QString &text)
{
    const Json answer = llm::decodeJson(text);
    LlmChatResult result;
    const Json &choices = llm::valueAt(answer, "choices");
    if (!choices.is_array() || choices.empty() || !choices.front().is_object())
        return result;
    const Json &message = llm::valueAt(choices.front(), "message");
    const Json &calls = llm::valueAt(message, "tool_calls");
    if (calls.is_array()) {
        for (const Json &call : calls) {
            const Json &function = llm::valueAt(call, "function");
            if (!function.is_object())
                continue;
            result.toolCalls.push_back(toolCallFrom(llm::textAt(function, "name"), llm::valueAt(function, "arguments")));
        }
    }
    const Json &content = llm::valueAt(message, "content");
    if (!content.is_null() && !llm::textOf(content).trimmed().isEmpty()) {
        result.content = llm::textOf(content);
    } else {
        const Json &reasoning = message.is_object() && message.contains("reasoning_content")
            ? message["reasoning_content"]
            : llm::valueAt(message, "reasoning");
        if (!reasoning.is_null())
            result.content = llm::textOf(reasoning);
    }
    return result;
}

ChatStreamReader::ChatStreamReader(Delta onDelta, Delta onReasoningDelta)
    : m_onDelta(std::move(onDelta))
    , m_onReasoningDelta(std::move(onReasoningDelta))
{
}

bool ChatStreamReader::feed(QByteArrayView bytes)
{
    if (m_done)
        return false;
    m_lines.feed(bytes, [this](const QString &line) { return readLine(line); });
    return !m_done;
}

void ChatStreamReader::finish()
{
    if (!m_done)
        m_lines.finish([this](const QString &line) { return readLine(line); });
}

bool ChatStreamReader::readLine(const QString &rawLine)
{
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || !line.startsWith(QLatin1String("data:")))
        return true;
    const QString payload = line.mid(5).trimmed();
    if (payload == QLatin1String("[DONE]")) {
        m_done = true;
        return false;
    }
    readPayload(llm::decodeJson(payload));
    return true;
}

void ChatStreamReader::readPayload(const Json &payload)
{
    const Json &choices = llm::valueAt(payload, "choices");
    if (!choices.is_array() || choices.empty())
        return;
    const Json &delta = llm::valueAt(choices.front(), "delta");
    if (!delta.is_object())
        return;

    const Json &content = llm::valueAt(delta, "content");
    if (content.is_string() && !content.get_ref<const std::string &>().empty()) {
        const QString piece = json::toQString(content.get<std::string>());
        m_content += piece;
        m_streamed = true;
        if (m_onDelta)
            m_onDelta(piece);
    }

    const Json &reasoning = delta.contains("reasoning_content") ? delta["reasoning_content"] : llm::valueAt(delta, "reasoning");
    if (reasoning.is_string() && !reasoning.get_ref<const std::string &>().empty()) {
        const QString piece = json::toQString(reasoning.get<std::string>());
        m_reasoning += piece;
        m_streamed = true;
        if (m_onReasoningDelta)
            m_onReasoningDelta(piece);
        else if (m_onDelta)
            m_onDelta(piece);
    }

    const Json &calls = llm::valueAt(delta, "tool_calls");
    if (!calls.is_array())
        return;
    for (const Json &call : calls) {
        if (!call.is_object())
            continue;
        const Json &index = llm::valueAt(call, "index");
        const qint64 key = index.is_number() ? qint64(std::trunc(index.get<double>())) : 0;
        Accumulator &accumulator = m_calls[key];
        const Json &function = llm::valueAt(call, "function");
        if (!function.is_object())
            continue;
        const Json &name = llm::valueAt(function, "name");
        if (name.is_string())
            accumulator.name = json::toQString(name.get<std::string>());
        const Json &arguments = llm::valueAt(function, "arguments");
        if (arguments.is_string() && !arguments.get_ref<const std::string &>().empty())
            accumulator.arguments += json::toQString(arguments.get<std::string>());
    }
}

LlmChatResult ChatStreamReader::result() const
{
    LlmChatResult result;
    for (const auto &[index, accumulator] : m_calls)
        result.toolCalls.push_back(
            toolCallFrom(accumulator.name.value_or(QString()), Json(json::toStd(accumulator.arguments))));
    if (!m_content.isEmpty())
        result.content = m_content;
    else if (!m_reasoning.isEmpty())
        result.content = m_reasoning;
    result.streamed = m_streamed;
    return result;
}

QCoro::Task<LlmChatResult> OpenAiChatClient::chat(LlmChatRequest request)
{
    // Everything the call needs of the client, read before the first suspension.
    const LlmEndpointConfig config = m_config;
    const QString path = m_path;
    const LlmCallLimits limits = m_limits;
    const KeySource keySource = m_keySource;

    QString key = config.apiKey;
    if (keySource) {
        key = (co_await keySource()).value_or(QString());
        if (key.isEmpty())
            throw LlmException::noRoute();
    }
    if (key.isEmpty())
        throw LlmException::noApiKey();

    const QString url = openAiBaseUrl(config.baseUrl) + path;
    const bool streams = bool(request.onDelta) || path.endsWith(QLatin1String("/stream"));
    HttpRequest http = llm::jsonPost(url, json::dumpBytes(openAiChatBody(config.model, request, streams)), limits,
                                     request.cancelToken);
    http.headers.set("Authorization", "Bearer " + key.toUtf8());
    HttpClient &client = sharedChatHttpClient();

    if (!streams) {
        std::optional<HttpResponse> response;
        std::optional<HttpError> failure;
        try {
            response = co_await client.fetch(std::move(http));
        } catch (const HttpError &error) {
            failure = error;
        }
        if (failure)
            throwTransportFailure(*failure, url, config.model, key);
        if (response->status != 200)
            throwRefusal(url, config.model, response->status, QString::fromUtf8(response->body), key);
        co_return parseChatCompletion(llm::decodeUtf8(response->body));
    }

    auto state = std::make_shared<StreamState>(
        ChatStreamReader(request.onDelta ? request.onDelta : ChatStreamReader::Delta([](const QString &) {}),
                         request.onReasoningDelta));
    std::optional<HttpError> failure;
    try {
        auto streaming = client.stream(
            std::move(http),
            [state](const QByteArray &chunk) {
                if (state->status != 200) {
                    state->refusal += chunk;
                    return true;
                }
                return state->reader.feed(chunk);
            },
            [state](const HttpResponse &head) { state->status = head.status; });
        co_await streaming;
    } catch (const HttpError &error) {
        failure = error;
    }
    if (failure)
        throwTransportFailure(*failure, url, config.model, key);
    if (state->status != 200)
        throwRefusal(url, config.model, state->status, QString::fromUtf8(state->refusal), key);
    state->reader.finish();
    co_return state->reader.result();
}

} // namespace corvana
