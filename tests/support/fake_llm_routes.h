#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvana::test {

// Model providers and the backend's gateway on the fake backend, answering in
// the shapes the providers send: chat-completion chunks as "data:" lines,
// whole chat, Messages and Responses bodies, and model lists.
namespace llm_routes {

inline const QString chatPath = QStringLiteral("/v1/chat/completions");
inline const QString gatewayPath = QStringLiteral("/api/v1/llm-gateway/chat/completions/stream");
inline const QString messagesPath = QStringLiteral("/v1/messages");
inline const QString responsesPath = QStringLiteral("/v1/responses");
inline const QString modelsPath = QStringLiteral("/v1/models");

// One "data:" event of a chat-completion chunk with this delta.
[[nodiscard]] QByteArray deltaEvent(const Json &delta);
[[nodiscard]] QByteArray contentEvent(const QString &text);
[[nodiscard]] QByteArray reasoningEvent(const QString &text);
// A tool-call piece; a null name or arguments is left out of the piece.
[[nodiscard]] QByteArray toolCallEvent(int index, const Json &name, const Json &arguments);
[[nodiscard]] QByteArray doneEvent();

// A whole chat completion with this message.
[[nodiscard]] QByteArray chatCompletionBody(const Json &message);
// Messages: content blocks; Responses: output items.
[[nodiscard]] QByteArray messagesBody(const Json &content);
[[nodiscard]] QByteArray responsesBody(const Json &output);
[[nodiscard]] QByteArray modelListBody(const QStringList &ids);

// One scripted answer of the chat route: the assistant's text and tool calls
// ({"name", "arguments"}), or a refusal with this status; sent after
// `delayMs` (the head at once, so a client that gives up is seen), or cut in
// the middle of its body.
struct ScriptedAnswer
{
    QString text;
    Json toolCalls = Json::array();
    int status = 200;
    int delayMs = 0;
    bool cut = false;

    [[nodiscard]] static ScriptedAnswer say(const QString &text, int delayMs = 0);
    [[nodiscard]] static ScriptedAnswer refuse(int status);
    [[nodiscard]] static ScriptedAnswer cutSocket();
    [[nodiscard]] FakeReply reply() const;
};

// Each chat request takes the next answer of the queue (the last one repeats);
// the backend keeps the request bodies.
void routeScriptedChat(FakeBackend &backend, const QList<ScriptedAnswer> &answers);

void routeChatStream(FakeBackend &backend, const QList<QByteArray> &events, int delayMs = 0,
                     FakeStreamEnd end = FakeStreamEnd::complete);
void routeGatewayStream(FakeBackend &backend, const QList<QByteArray> &events);
void routeChat(FakeBackend &backend, FakeReply reply);
void routeMessages(FakeBackend &backend, FakeReply reply);
void routeResponses(FakeBackend &backend, FakeReply reply);
void routeModels(FakeBackend &backend, const QString &path, FakeReply reply);

} // namespace llm_routes
} // namespace corvana::test
