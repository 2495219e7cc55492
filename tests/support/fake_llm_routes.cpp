/*
 * Builds the wire formats of language model APIs and registers them on a fake backend. The event
 * builders wrap a delta into one server-sent event each, and a list of such events becomes a
 * streamed reply; the body builders give whole answers for the plain routes. A ScriptedAnswer sits
 * on top: reply() turns its fields into a refusal, a whole answer, a delayed one or a cut one, and
 * routeScriptedChat() queues the results in order.
 */
#include "tests/support/fake_llm_routes.h"

namespace corvana::test::llm_routes {

QByteArray deltaEvent(const Json &delta)
{
    Json chunk = Json::object();
    chunk["id"] = "chatcmpl-fake";
    chunk["object"] = "chat.completion.chunk";
    chunk["created"] = 1'717'000'000;
    chunk["model"] = "fake-model";
    // finish_reason stays null in the chunks built here, so the end of a stream shows only through
    // doneEvent(), which the caller adds to the event list.
    chunk["choices"] = Json::array({Json{{"index", 0}, {"delta", delta}, {"finish_reason", nullptr}}});
    return "data: " + json::dumpBytes(chunk) + "\n\n";
}

QByteArray contentEvent(const QString &text)
{
    return deltaEvent(Json{{"content", json::toStd(text)}});
}

QByteArray reasoningEvent(const QString &text)
{
    return deltaEvent(Json{{"reasoning_content", json::toStd(text)}});
}

QByteArray toolCallEvent(int index, const Json &name, const Json &arguments)
{
    // The name and arguments go in unchanged, so one call can be spread over several pieces: the
    // name first, then fragments of the argument text under the same index. With both null, an
    // empty function object is still sent.
    Json function = Json::object();
    if (!name.is_null())
        function["name"] = name;
    if (!arguments.is_null())
        function["arguments"] = arguments;
    // The id is derived from the index, so pieces with index 1 all carry "call_1" and belong to
    // the same call.
    Json call = Json{{"index", index}, {"id", "call_" + std::to_string(index)}, {"type", "function"}};
    call["function"] = function;
    return deltaEvent(Json{{"tool_calls", Json::array({call})}});
}

QByteArray doneEvent()
{
    return "data: [DONE]\n\n";
}

QByteArray chatCompletionBody(const Json &message)
{
    Json body = Json::object();
    body["id"] = "chatcmpl-fake";
    body["object"] = "chat.completion";
    body["choices"] = Json::array({Json{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}});
    body["usage"] = Json{{"prompt_tokens", 3}, {"completion_tokens", 5}};
    return json::dumpBytes(body);
}

QByteArray messagesBody(const Json &content)
{
    Json body = Json::object();
    body["id"] = "msg_fake";
    body["type"] = "message";
    body["role"] = "assistant";
    body["content"] = content;
    body["stop_reason"] = "end_turn";
    return json::dumpBytes(body);
}

QByteArray responsesBody(const Json &output)
{
    Json body = Json::object();
    body["id"] = "resp_fake";
    body["object"] = "response";
    body["status"] = "completed";
    body["output"] = output;
    return json::dumpBytes(body);
}

QByteArray modelListBody(const QStringList &ids)
{
    Json data = Json::array();
    for (const QString &id : ids)
        data.push_back(Json{{"id", json::toStd(id)}, {"object", "model"}});
    return json::dumpBytes(Json{{"object", "list"}, {"data", data}});
}

void routeChatStream(FakeBackend &backend, const QList<QByteArray> &events, int delayMs, FakeStreamEnd end)
{
    backend.route("POST", chatPath, FakeReply::streamed(events, delayMs, end));
}

void routeGatewayStream(FakeBackend &backend, const QList<QByteArray> &events)
{
    backend.route("POST", gatewayPath, FakeReply::streamed(events));
}

ScriptedAnswer ScriptedAnswer::say(const QString &text, int delayMs)
{
    ScriptedAnswer answer;
    answer.text = text;
    answer.delayMs = delayMs;
    return answer;
}

ScriptedAnswer ScriptedAnswer::refuse(int status)
{
    ScriptedAnswer answer;
    answer.status = status;
    return answer;
}

ScriptedAnswer ScriptedAnswer::cutSocket()
{
    ScriptedAnswer answer;
    answer.text = QStringLiteral("never whole");
    answer.cut = true;
    return answer;
}

FakeReply ScriptedAnswer::reply() const
{
    // The status is checked first, so a refusal is sent at once and ignores text, toolCalls,
    // delayMs and cut.
    if (status != 200) {
        const Json error{{"error", {{"message", "refused by the fake"}, {"code", status}}}};
        return FakeReply::json(json::dumpBytes(error), status);
    }
    Json message{{"role", "assistant"}, {"content", json::toStd(text)}};
    if (!toolCalls.empty()) {
        Json calls = Json::array();
        int index = 0;
        for (const Json &call : toolCalls) {
            // Chat completions carry the arguments as a string of JSON, hence the dump(): the
            // object {"a":1} is sent as the text "{\"a\":1}", and a call without arguments sends
            // "{}". Ids count up from "call_0" in list order.
            calls.push_back({{"id", "call_" + std::to_string(index++)},
                             {"type", "function"},
                             {"function", {{"name", call.value("name", "")}, {"arguments", call.value("arguments", Json::object()).dump()}}}});
        }
        message["tool_calls"] = calls;
    }
    const QByteArray body = chatCompletionBody(message);
    // Only an answer with neither a cut nor a delay can go out as a plain reply; the other two
    // need control over the chunks.
    if (!cut && delayMs == 0)
        return FakeReply::json(body);
    FakeReply streamed;
    if (cut) {
        // Half of the complete body is sent, 150 bytes of 301 for instance, so the client is left
        // with JSON that cannot be parsed. The chunk delay is 0 here, which means cut overrides
        // delayMs.
        streamed.chunks = QList<FakeChunk>{FakeChunk{body.left(body.size() / 2), 0}};
        streamed.streamEnd = FakeStreamEnd::cut;
    } else {
        streamed.chunks = QList<FakeChunk>{FakeChunk{body, delayMs}};
    }
    return streamed;
}

void routeScriptedChat(FakeBackend &backend, const QList<ScriptedAnswer> &answers)
{
    QList<FakeReply> replies;
    // The replies are built now, so changing an answer after this call has no effect on the route.
    for (const auto &answer : answers)
        replies.append(answer.reply());
    backend.routeSequence("POST", chatPath, std::move(replies));
}

void routeChat(FakeBackend &backend, FakeReply reply)
{
    backend.route("POST", chatPath, std::move(reply));
}

void routeMessages(FakeBackend &backend, FakeReply reply)
{
    backend.route("POST", messagesPath, std::move(reply));
}

void routeResponses(FakeBackend &backend, FakeReply reply)
{
    backend.route("POST", responsesPath, std::move(reply));
}

void routeModels(FakeBackend &backend, const QString &path, FakeReply reply)
{
    backend.route("GET", path, std::move(reply));
}

} // namespace corvana::test::llm_routes
