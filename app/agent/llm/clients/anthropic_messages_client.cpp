/*
 * Translates a chat-completions request into an Anthropic Messages API call and the answer back
 * into an LlmChatResult. chat() checks the key, builds the URL and body, awaits callProvider and
 * parses the returned text. anthropicMessagesBody combines the converters for messages and tools,
 * and these rely on parseDataUrl for images and parseToolInput for call arguments. The converters
 * are free functions that keep no state, so only chat() depends on the client object.
 */
#include "app/agent/llm/clients/anthropic_messages_client.h"

#include "app/agent/llm/clients/llm_diag.h"
#include "app/agent/llm/clients/llm_text.h"
#include "app/agent/llm/clients/provider_call.h"

namespace corvana {

namespace {

const QString kAnthropicBase = QStringLiteral("https://api.anthropic.com");
const QString kUnsupported = QStringLiteral("[不支持的附件类型]");

Json textBlock(const QString &text)
{
    Json block = Json::object();
    block["type"] = "text";
    block["text"] = json::toStd(text);
    return block;
}

} // namespace

AnthropicMessagesClient::AnthropicMessagesClient(LlmEndpointConfig config, LlmCallLimits limits)
    : m_config(std::move(config))
    , m_limits(limits)
{
}

QString anthropicMessagesUrl(const QString &baseUrl)
{
    // Only a blank base is replaced by the default; any other base is used untrimmed apart from
    // its trailing slashes.
    QString base = baseUrl.trimmed().isEmpty() ? kAnthropicBase : baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // A base ending in "/v1/" or "/v1" gets "/messages"; one without that version segment gets
    // "/v1/messages", so the segment is not doubled.
    return base + (base.endsWith(QLatin1String("/v1")) ? QStringLiteral("/messages") : QStringLiteral("/v1/messages"));
}

std::optional<DataUrl> parseDataUrl(const QString &url)
{
    if (!url.startsWith(QLatin1String("data:")))
        return std::nullopt;
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    // 5 is the length of "data:", which holds no comma, so the count cannot be negative. For
    // "data:image/png;base64,AAAA" the comma is at 21, the header is "image/png;base64", and
    // dropping the 7 characters of ";base64" leaves "image/png".
    const QString header = url.mid(5, comma - 5);
    if (!header.endsWith(QLatin1String(";base64")))
        return std::nullopt;
    const QString mediaType = header.chopped(7);
    if (mediaType.isEmpty())
        return std::nullopt;
    return DataUrl{mediaType, url.mid(comma + 1)};
}

Json parseToolInput(const Json &arguments)
{
    if (arguments.is_object())
        return arguments;
    // Missing arguments arrive here as null and mean a call without input.
    if (!arguments.is_string())
        return Json::object();
    auto parsed = json::parse(QByteArray::fromStdString(arguments.get<std::string>()));
    if (parsed && parsed->is_object())
        return std::move(*parsed);
    // Text that is not a JSON object, such as "[1,2]" or a cut "{", is wrapped as {"_raw": text}.
    // The API takes only an object as tool input, and this way the model still sees what it sent.
    Json raw = Json::object();
    raw["_raw"] = arguments;
    return raw;
}

Json toAnthropicContent(const Json &parts)
{
    Json blocks = Json::array();
    for (const Json &part : parts) {
        // A part that is not an object gets an empty type and so ends as the placeholder block.
        const QString type = part.is_object() ? llm::textAt(part, "type") : QString();
        if (type == QLatin1String("text")) {
            const QString text = llm::textAt(part, "text");
            // The API refuses empty text blocks, so an empty part is dropped without a
            // placeholder.
            if (!text.isEmpty())
                blocks.push_back(textBlock(text));
            continue;
        }
        if (type == QLatin1String("image_url")) {
            const Json &image = llm::valueAt(part, "image_url");
            const Json &url = llm::valueAt(image, "url");
            if (url.is_string()) {
                // Only base64 data URLs become image blocks. An ordinary web link fails the parse
                // and falls through to the placeholder below.
                if (const auto parsed = parseDataUrl(json::toQString(url.get<std::string>()))) {
                    Json source = Json::object();
                    source["type"] = "base64";
                    source["media_type"] = json::toStd(parsed->mediaType);
                    source["data"] = json::toStd(parsed->data);
                    Json block = Json::object();
                    block["type"] = "image";
                    block["source"] = std::move(source);
                    blocks.push_back(std::move(block));
                    continue;
                }
            }
        }
        blocks.push_back(textBlock(kUnsupported));
    }
    return blocks;
}

std::pair<QString, Json> toAnthropicMessages(const Json &messages)
{
    // The Messages API has no system role inside the message list; these texts travel in a
    // top-level field of the body.
    QStringList system;
    Json out = Json::array();
    if (!messages.is_array())
        return {QString(), out};
    for (const Json &message : messages) {
        const Json &roleValue = llm::valueAt(message, "role");
        // A message without a role counts as the user's.
        const QString role = roleValue.is_null() ? QStringLiteral("user") : llm::textOf(roleValue);
        const Json &content = llm::valueAt(message, "content");

        if (role == QLatin1String("system")) {
            const QString text = llm::textOf(content);
            if (!text.isEmpty())
                system.append(text);
            continue;
        }
        if (role == QLatin1String("tool")) {
            Json block = Json::object();
            block["type"] = "tool_result";
            block["tool_use_id"] = json::toStd(llm::textAt(message, "tool_call_id"));
            block["content"] = json::toStd(llm::textOf(content));
            // Results of parallel calls belong together in the user turn after the assistant's.
            // Two tool messages in a row therefore give one user message with two tool_result
            // blocks: the first creates it, the second finds it at the back. A preceding user
            // message with string content is not extended.
            if (!out.empty() && out.back()["role"] == "user" && out.back()["content"].is_array()) {
                out.back()["content"].push_back(std::move(block));
            } else {
                Json user = Json::object();
                user["role"] = "user";
                user["content"] = Json::array({std::move(block)});
                out.push_back(std::move(user));
            }
            continue;
        }
        const Json &calls = llm::valueAt(message, "tool_calls");
        if (role == QLatin1String("assistant") && calls.is_array() && !calls.empty()) {
            Json blocks = Json::array();
            // Blank text beside tool calls is dropped, because the API refuses blank text blocks.
            if (!content.is_null() && !llm::textOf(content).trimmed().isEmpty())
                blocks.push_back(textBlock(llm::textOf(content)));
            for (size_t j = 0; j < calls.size(); ++j) {
                const Json &call = calls[j];
                const Json &function = llm::valueAt(call, "function");
                if (!function.is_object())
                    continue;
                const Json &id = llm::valueAt(call, "id");
                Json block = Json::object();
                block["type"] = "tool_use";
                // The fallback id uses the call's position in this message, so a second call
                // without an id becomes "toolu_1". Skipped entries still count, and the numbering
                // restarts with each message.
                block["id"] = json::toStd(id.is_null() ? QStringLiteral("toolu_") + QString::number(j) : llm::textOf(id));
                block["name"] = json::toStd(llm::textAt(function, "name"));
                block["input"] = parseToolInput(llm::valueAt(function, "arguments"));
                blocks.push_back(std::move(block));
            }
            Json assistant = Json::object();
            assistant["role"] = "assistant";
            assistant["content"] = std::move(blocks);
            out.push_back(std::move(assistant));
            continue;
        }
        Json other = Json::object();
        other["role"] = json::toStd(role);
        // A list of parts is converted block by block; anything else is sent as a plain string.
        other["content"] = content.is_array() ? toAnthropicContent(content) : Json(json::toStd(llm::textOf(content)));
        out.push_back(std::move(other));
    }
    return {system.join(QStringLiteral("\n\n")), out};
}

Json toAnthropicTools(const Json &tools)
{
    Json out = Json::array();
    if (!tools.is_array())
        return out;
    for (const Json &tool : tools) {
        const Json &function = llm::valueAt(tool, "function");
        // Entries that are not function tools are left out.
        if (llm::textAt(tool, "type") != QLatin1String("function") || !function.is_object())
            continue;
        Json converted = Json::object();
        converted["name"] = json::toStd(llm::textAt(function, "name"));
        const Json &description = llm::valueAt(function, "description");
        if (!description.is_null() && !llm::textOf(description).isEmpty())
            converted["description"] = json::toStd(llm::textOf(description));
        const Json &parameters = llm::valueAt(function, "parameters");
        // The API requires input_schema, so a function declared without parameters gets an object
        // schema with no properties.
        converted["input_schema"] = parameters.is_null() ? Json{{"type", "object"}, {"properties", Json::object()}} : parameters;
        out.push_back(std::move(converted));
    }
    return out;
}

std::optional<Json> toAnthropicToolChoice(const QString &toolChoice)
{
    // "any" is the API's word for having to call some tool, while "auto" lets the model decide.
    if (toolChoice == QLatin1String("required"))
        return Json{{"type", "any"}};
    if (toolChoice == QLatin1String("auto"))
        return Json{{"type", "auto"}};
    return std::nullopt;
}

Json anthropicMessagesBody(const QString &model, const LlmChatRequest &request)
{
    auto [system, messages] = toAnthropicMessages(request.messages);
    Json body = Json::object();
    body["model"] = json::toStd(model);
    body["messages"] = std::move(messages);
    body["max_tokens"] = request.maxTokens;
    body["temperature"] = request.temperature;
    if (!system.isEmpty())
        body["system"] = json::toStd(system);
    const Json &definitions = request.tools;
    const Json tools = toAnthropicTools(definitions);
    // The tool choice sits inside this branch because it has meaning only beside a tool list.
    if (definitions.is_array() && !definitions.empty()) {
        body["tools"] = tools;
        // A choice we cannot name is left out: the provider refuses a null one.
        if (request.toolChoice) {
            if (auto choice = toAnthropicToolChoice(*request.toolChoice))
                body["tool_choice"] = std::move(*choice);
        }
    }
    return body;
}

LlmChatResult parseAnthropicResponse(const QString &text)
{
    const Json answer = llm::decodeJson(text);
    LlmChatResult result;
    const Json &content = llm::valueAt(answer, "content");
    if (!content.is_array())
        return result;
    QString joined;
    // Tells an answer without text from one with text: content stays unset when the answer holds
    // only tool calls or empty pieces. Text blocks are joined without a separator.
    bool any = false;
    for (const Json &block : content) {
        if (!block.is_object())
            continue;
        const QString type = llm::textAt(block, "type");
        if (type == QLatin1String("text")) {
            const QString piece = llm::textAt(block, "text");
            if (!piece.isEmpty()) {
                joined += piece;
                any = true;
            }
        } else if (type == QLatin1String("tool_use")) {
            // The input normally arrives as an object, so toolCallFrom copies it and leaves
            // argumentsText unset.
            result.toolCalls.push_back(toolCallFrom(llm::textAt(block, "name"), llm::valueAt(block, "input")));
        }
    }
    if (any)
        result.content = joined;
    return result;
}

QCoro::Task<LlmChatResult> AnthropicMessagesClient::chat(LlmChatRequest request)
{
    // Copied into the coroutine frame; together with reading m_limits before the suspension, this
    // means nothing after the co_await touches the client object.
    const LlmEndpointConfig config = m_config;
    // Without a key the call ends before any request is built; the exception reaches whoever
    // awaits the task.
    if (config.apiKey.isEmpty())
        throw LlmException::noApiKey();
    const QString url = anthropicMessagesUrl(config.baseUrl);
    HttpRequest http = llm::jsonPost(url, json::dumpBytes(anthropicMessagesBody(config.model, request)), m_limits,
                                     request.cancelToken);
    // This API takes the key in its own header instead of a bearer token, and requires a version
    // header with it.
    http.headers.set("x-api-key", config.apiKey.toUtf8());
    http.headers.set("anthropic-version", "2023-06-01");
    const llm::ProviderCall call{QStringLiteral("anthropic"), url, config.model, config.apiKey};
    const QString text = co_await llm::callProvider(call, std::move(http));
    co_return parseAnthropicResponse(text);
}

} // namespace corvana
