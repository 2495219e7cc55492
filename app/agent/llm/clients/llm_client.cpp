/*
 * Holds what the provider clients share: endpoint settings, the exception type, decoding of tool
 * arguments and readers for results. Most readers come in pairs, one for the typed records and one
 * for JSON maps. The JSON readers go through firstChoice and look for "content" and "tool_calls"
 * directly on that choice. Missing or wrongly shaped data gives an empty string or none instead of
 * an error.
 */
#include "app/agent/llm/clients/llm_client.h"

#include "app/agent/llm/clients/llm_text.h"

namespace corvana {

LlmEndpointConfig LlmEndpointConfig::fromLocalModel(const LocalModelConfig &local)
{
    return LlmEndpointConfig{local.baseUrl, local.apiKey, local.model};
}

// m_what is built by toString(), which reads m_message, so m_message must stay declared before it.
// Storing the bytes keeps the pointer from what() valid as long as the exception lives.
LlmException::LlmException(QString message, int statusCode, bool retryable)
    : m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_retryable(retryable)
    , m_what(toString().toUtf8())
{
}

QString LlmException::toString() const
{
    return QStringLiteral("LlmException: ") + m_message;
}

LlmException LlmException::noApiKey()
{
    return LlmException(QStringLiteral("未配置 API Key。请在设置中配置 BYOK（Bring Your Own Key）后使用本地 Agent。"), 401,
                        false);
}

LlmException LlmException::noRoute()
{
    return LlmException(QStringLiteral("未配置本地直连模型。请在「模型设置 → 我的模型」中为该模型填写 API Key。"), 401,
                        false);
}

// Unlike parseToolInput, which wraps unreadable text under "_raw", this drops it; toolCallFrom
// keeps the original text beside the map.
Json parseToolArguments(const Json &value)
{
    if (value.is_object())
        return value;
    if (value.is_string()) {
        auto parsed = json::parse(QByteArray::fromStdString(value.get<std::string>()));
        if (parsed && parsed->is_object())
            return std::move(*parsed);
    }
    return Json::object();
}

LlmToolCall toolCallFrom(QString name, const Json &arguments)
{
    LlmToolCall call{std::move(name), parseToolArguments(arguments)};
    // An empty text is how some providers say "no arguments"; it stays none.
    if (arguments.is_string()) {
        QString text = json::toQString(arguments.get<std::string>());
        if (!text.trimmed().isEmpty())
            call.argumentsText = std::move(text);
    }
    return call;
}

// Strings are judged by length alone, so "0" and "false" count as true, as does a list holding
// only null.
bool isTruthy(const Json &value)
{
    if (value.is_null())
        return false;
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string())
        return !value.get_ref<const std::string &>().empty();
    if (value.is_array() || value.is_object())
        return !value.empty();
    return true;
}

QString toolCallName(const LlmToolCall &call)
{
    return call.name;
}

QString toolCallName(const Json &call)
{
    const Json &function = llm::valueAt(call, "function");
    if (!function.is_object())
        return {};
    return llm::textAt(function, "name");
}

std::optional<QString> toolCallToJson(const LlmToolCall &call)
{
    // The provider's own text wins, so cut or unusually spaced arguments are replayed unchanged.
    // The map is written out only when no text was kept, with {} standing in for a non-object.
    if (call.argumentsText)
        return call.argumentsText;
    return json::dump(call.arguments.is_object() ? call.arguments : Json::object());
}

std::optional<QString> toolCallToJson(const Json &call)
{
    const Json &function = llm::valueAt(call, "function");
    const Json &arguments = llm::valueAt(function, "arguments");
    if (arguments.is_object())
        return json::dump(arguments);
    // The text is passed on undecoded, so a caller cannot assume that it is valid JSON.
    if (arguments.is_string())
        return json::toQString(arguments.get<std::string>());
    return std::nullopt;
}

std::optional<std::vector<LlmToolCall>> llmResultToolCalls(const LlmChatResult &result)
{
    // No calls reads as none, never as an empty list.
    if (result.toolCalls.empty())
        return std::nullopt;
    return result.toolCalls;
}

namespace {

// The first choice of a result map, when "choices" is a non-empty list whose
// first element is a map.
const Json *firstChoice(const Json &result)
{
    // The returned pointer refers into `result` and is valid only while that document lives
    // unchanged.
    const Json &choices = llm::valueAt(result, "choices");
    if (!choices.is_array() || choices.empty() || !choices.front().is_object())
        return nullptr;
    return &choices.front();
}

bool hasToolCalls(const Json &choice)
{
    const Json &calls = llm::valueAt(choice, "tool_calls");
    return calls.is_array() && !calls.empty();
}

std::optional<QString> contentOf(const Json &choice)
{
    const Json &content = llm::valueAt(choice, "content");
    if (!content.is_string())
        return std::nullopt;
    return json::toQString(content.get<std::string>());
}

} // namespace

std::optional<Json> llmResultToolCalls(const Json &result)
{
    const Json *choice = firstChoice(result);
    if (!choice || !hasToolCalls(*choice))
        return std::nullopt;
    return llm::valueAt(*choice, "tool_calls");
}

QString llmResultContent(const LlmChatResult &result)
{
    // Text counts as the answer only when no tool is called; llmResultThinking covers the opposite
    // case. "Let me check" with one call gives empty content and that text as thinking, so at most
    // one of the two is non-empty.
    if (result.content && !result.content->isEmpty() && result.toolCalls.empty())
        return *result.content;
    return {};
}

QString llmResultContent(const Json &result)
{
    const Json *choice = firstChoice(result);
    if (!choice)
        return {};
    const auto content = contentOf(*choice);
    // The same split as for the typed record, so both forms of a result read alike.
    if (content && !content->isEmpty() && !hasToolCalls(*choice))
        return *content;
    return {};
}

QString llmResultThinking(const LlmChatResult &result)
{
    if (result.content && !result.content->isEmpty() && !result.toolCalls.empty())
        return *result.content;
    return {};
}

QString llmResultThinking(const Json &result)
{
    const Json *choice = firstChoice(result);
    if (!choice)
        return {};
    const auto content = contentOf(*choice);
    if (content && !content->isEmpty() && hasToolCalls(*choice))
        return *content;
    return {};
}

QString truncate200(const QString &text)
{
    return llm::leftCharacters(text, 200);
}

QString toolStepDigest(const Json &result)
{
    if (!result.is_string() || result.get_ref<const std::string &>().empty())
        return {};
    return truncate200(json::toQString(result.get<std::string>()));
}

} // namespace corvana
