#include "app/agent/llm/clients/openai_responses_client.h"

#include "app/agent/llm/clients/anthropic_messages_client.h"
#include "app/agent/llm/clients/llm_text.h"
#include "app/agent/llm/clients/openai_chat_client.h"
#include "app/agent/llm/clients/provider_call.h"

namespace corvana {

namespace {

Json inputText(const QString &text)
{
    Json part = Json::object();
    part["type"] = "input_text";
    part["text"] = json::toStd(text);
    return part;
}

Json message(const QString &role, Json content)
{
    Json item = Json::object();
    item["type"] = "message";
    item["role"] = json::toStd(role);
    item["content"] = std::move(content);
    return item;
}

} // namespace

OpenAiResponsesClient::OpenAiResponsesClient(LlmEndpointConfig config, QString builtInSearchToolType,
                                             LlmCallLimits limits)
    : m_config(std::move(config))
    , m_builtInSearchToolType(std::move(builtInSearchToolType))
    , m_limits(limits)
{
}

Json toResponsesContent(const Json &parts)
{
    Json out = Json::array();
    for (const Json &part : parts) {
        const QString type = part.is_object() ? llm::textAt(part, "type") : QString();
        if (type == QLatin1String("text")) {
            const QString text = llm::textAt(part, "text");
            if (!text.isEmpty())
                out.push_back(inputText(text));
            continue;
        }
        if (type == QLatin1String("image_url")) {
            const Json &url = llm::valueAt(llm::valueAt(part, "image_url"), "url");
            if (url.is_string() && parseDataUrl(json::toQString(url.get<std::string>()))) {
                Json image = Json::object();
                image["type"] = "input_image";
                image["image_url"] = url;
                out.push_back(std::move(image));
                continue;
            }
        }
        out.push_back(inputText(QStringLiteral("[不支持的附件类型]")));
    }
    return out;
}

Json toResponsesInput(const Json &messages)
{
    Json out = Json::array();
    if (!messages.is_array())
        return out;
    for (const Json &entry : messages) {
        const Json &roleValue = llm::valueAt(entry, "role");
        const QString role = roleValue.is_null() ? QStringLiteral("user") : llm::textOf(roleValue);
        const Json &content = llm::valueAt(entry, "content");
        if (role == QLatin1String("system")) {
            out.push_back(message(QStringLiteral("developer"), json::toStd(llm::textOf(content))));
            continue;
        }
        if (role == QLatin1String("tool")) {
            Json item = Json::object();
            item["type"] = "function_call_output";
            item["call_id"] = json::toStd(llm::textAt(entry, "tool_call_id"));
            item["output"] = json::toStd(llm::textOf(content));
            out.push_back(std::move(item));
            continue;
        }
        const Json &calls = llm::valueAt(entry, "tool_calls");
        if (role == QLatin1String("assistant") && calls.is_array() && !calls.empty()) {
            if (!content.is_null() && !llm::textOf(content).trimmed().isEmpty())
                out.push_back(message(QStringLiteral("assistant"), json::toStd(llm::textOf(content))));
            for (const Json &call : calls) {
                const Json &function = llm::valueAt(call, "function");
                if (!function.is_object())
                    continue;
                const Json &arguments = llm::valueAt(function, "arguments");
                Json item = Json::object();
                item["type"] = "function_call";
                item["call_id"] = json::toStd(llm::textAt(call, "id"));
                item["name"] = json::toStd(llm::textAt(function, "name"));
                item["arguments"] = json::toStd(arguments.is_null() ? QStringLiteral("{}") : llm::textOf(arguments));
                out.push_back(std::move(item));
            }
            continue;
        }
        out.push_back(message(role, content.is_array() ? toResponsesContent(content) : Json(json::toStd(llm::textOf(content)))));
    }
    return out;
}

Json toResponsesTools(const Json &tools)
{
    Json out = Json::array();
    if (!tools.is_array())
        return out;
    for (const Json &tool : tools) {
        const Json &function = llm::valueAt(tool, "function");
        if (llm::textAt(tool, "type") != QLatin1String("function") || !function.is_object())
            continue;
        Json converted = Json::object();
        converted["type"] = "function";
        converted["name"] = json::toStd(llm::textAt(function, "name"));
        const Json &description = llm::valueAt(function, "description");
        if (!description.is_null() && !llm::textOf(description).isEmpty())
            converted["description"] = json::toStd(llm::textOf(description));
        if (function.contains("parameters"))
            converted["parameters"] = function["parameters"];
        out.push_back(std::move(converted));
    }
    return out;
}

Json openAiResponsesBody(const QString &model, const LlmChatRequest &request, const QString &builtInSearchToolType)
{
    const Json &definitions = request.tools;
    Json tools = definitions.is_array() && !definitions.empty() ? toResponsesTools(definitions) : Json::array();
    if (request.enableWebSearch)
        tools.push_back(Json{{"type", json::toStd(builtInSearchToolType)}});
    Json body = Json::object();
    body["model"] = json::toStd(model);
    body["input"] = toResponsesInput(request.messages);
    body["max_output_tokens"] = request.maxTokens;
    if (!tools.empty()) {
        body["tools"] = std::move(tools);
        if (request.toolChoice && !request.enableWebSearch)
            body["tool_choice"] = json::toStd(*request.toolChoice);
    }
    return body;
}

LlmChatResult parseResponsesOutput(const QString &text)
{
    const Json answer = llm::decodeJson(text);
    LlmChatResult result;
    const Json &output = llm::valueAt(answer, "output");
    if (!output.is_array())
        return result;
    QString joined;
    bool any = false;
    for (const Json &item : output) {
        if (!item.is_object())
            continue;
        const QString type = llm::textAt(item, "type");
        if (type == QLatin1String("message")) {
            const Json &content = llm::valueAt(item, "content");
            if (!content.is_array())
                continue;
            for (const Json &part : content) {
                if (!part.is_object() || llm::textAt(part, "type") != QLatin1String("output_text"))
                    continue;
                const QString piece = llm::textAt(part, "text");
                if (!piece.isEmpty()) {
                    joined += piece;
                    any = true;
                }
            }
        } else if (type == QLatin1String("function_call")) {
            result.toolCalls.push_back(toolCallFrom(llm::textAt(item, "name"), llm::valueAt(item, "arguments")));
        }
    }
    if (any)
        result.content = joined;
    return result;
}

QCoro::Task<LlmChatResult> OpenAiResponsesClient::chat(LlmChatRequest request)
{
    const LlmEndpointConfig config = m_config;
    if (config.apiKey.isEmpty())
        throw LlmException::noApiKey();
    const QString url = openAiBaseUrl(config.baseUrl) + QStringLiteral("/responses");
    HttpRequest http = llm::jsonPost(url, json::dumpBytes(openAiResponsesBody(config.model, request, m_builtInSearchToolType)),
                                     m_limits, request.cancelToken);
    http.headers.set("Authorization", "Bearer " + config.apiKey.toUtf8());
    const llm::ProviderCall call{QStringLiteral("openai_responses"), url, config.model, config.apiKey};
    const QString text = co_await llm::callProvider(call, std::move(http));
    co_return parseResponsesOutput(text);
}

} // namespace corvana
