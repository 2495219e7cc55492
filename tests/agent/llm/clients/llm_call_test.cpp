/*
 * Runs the chat, Anthropic and Responses clients against a FakeBackend on the local host and
 * checks what they send, what they return and how they fail. init() starts the backend and points
 * the diagnostic sink at m_lines, so a test can count the lines a call wrote. A typical test
 * routes a canned reply, builds a client with makeClient(), runs it with chat() and then reads the
 * result, the recorded request or the caught failure. The SseLineReader tests at the top feed
 * bytes to the reader directly.
 */
#include "tests/agent/llm/clients/llm_call_test.h"

#include "app/agent/llm/clients/anthropic_messages_client.h"
#include "app/agent/llm/clients/llm_diag.h"
#include "app/agent/llm/clients/openai_chat_client.h"
#include "app/agent/llm/clients/openai_responses_client.h"
#include "app/core/api_errors.h"
#include "app/core/http/http_client.h"
#include "app/core/http/sse_lines.h"
#include "tests/agent/llm/clients/llm_test_support.h"
#include "tests/support/fake_llm_routes.h"
#include "tests/support/test_env.h"

#include <QTcpServer>
#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

// A recognisable key, so the tests can look for it in the headers sent and make sure it is absent
// from diagnostic lines.
const QString kKey = QStringLiteral("sk-test-key-42");

// Any kind other than anthropic and responses gives the chat client. The base differs by kind: the
// Anthropic client adds /v1 by itself, while the other two expect it in the base.
std::shared_ptr<LlmClient> makeClient(const QString &kind, const QString &base, const QString &key = kKey,
                                      LlmCallLimits limits = {})
{
    const LlmEndpointConfig config{base, key, QStringLiteral("m-1")};
    if (kind == QLatin1String("anthropic"))
        return std::make_shared<AnthropicMessagesClient>(config, limits);
    if (kind == QLatin1String("responses"))
        return std::make_shared<OpenAiResponsesClient>(config, QStringLiteral("web_search"), limits);
    return std::make_shared<OpenAiChatClient>(config, QStringLiteral("/chat/completions"), limits);
}

// Gives the route for a kind and must use the same names and the same fallback as makeClient(), or
// a test would look for its request on the wrong path.
QString pathOf(const QString &kind)
{
    if (kind == QLatin1String("anthropic"))
        return llm_routes::messagesPath;
    if (kind == QLatin1String("responses"))
        return llm_routes::responsesPath;
    return llm_routes::chatPath;
}

// Runs the coroutine to its end on this thread. An exception from the client comes out here, which
// the failure tests rely on.
LlmChatResult chat(LlmClient &client, const LlmChatRequest &request)
{
    return runTaskValue(client.chat(request));
}

// Lists the keys in the order the JSON object holds them, which lets bodyKeysInOrder() compare
// order and not just presence.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

QByteArray withoutSpace(const QByteArray &event)
{
    // QByteArray::replace() changes the array in place, so the work is done on a copy.
    QByteArray out = event;
    return out.replace("data: ", "data:");
}

QByteArray lineEnds(const QByteArray &event, const QByteArray &end)
{
    QByteArray out = event;
    return out.replace("\n", end);
}

// A port that refuses connections: bound, then let go.
quint16 closedPort()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, which is then read back and returned after
    // closing.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

// Runs before every row, so the recorded requests and the diagnostic lines belong to one row
// alone.
void LlmCallTest::init()
{
    m_backend = std::make_unique<FakeBackend>();
    m_lines.clear();
    // The sink is shared by the whole process and captures this object, so cleanup() has to take
    // it out again.
    setLlmDiagSink([this](const QString &line) { m_lines << line; });
}

void LlmCallTest::cleanup()
{
    setLlmDiagSink({});
    m_backend.reset();
}

// A line may end in LF, CR or CR LF, and chunks may break at any byte. Each row lists the chunks
// as they arrive and the lines that should come out.
void LlmCallTest::lineReaderEndsLinesAtCrLfAndCrlf_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("lines");
    const QByteArray ideograph = QStringLiteral("数据").toUtf8();
    QTest::newRow("lf") << QList<QByteArray>{"a\nb\n"} << texts({"a", "b"});
    QTest::newRow("cr") << QList<QByteArray>{"a\rb\r"} << texts({"a", "b"});
    QTest::newRow("crlf") << QList<QByteArray>{"a\r\nb\r\n"} << texts({"a", "b"});
    // The LF that opens the second chunk belongs to the CR before it, so it must not produce an
    // empty line. The last chunk repeats this after b.
    QTest::newRow("cr and lf split across chunks") << QList<QByteArray>{"a\r", "\nb\r", "\n"} << texts({"a", "b"});
    QTest::newRow("cr then a line") << QList<QByteArray>{"a\r", "b\n"} << texts({"a", "b"});
    // LF followed by CR is not a pair, so each of the three ends after the first closes an empty
    // line. The b has no end and comes out at finish().
    QTest::newRow("empty lines kept") << QList<QByteArray>{"a\n\n\r\rb"} << texts({"a", "", "", "", "b"});
    // The first chunk stops after two of the three bytes of 数, so the reader has to hold bytes
    // back and not decode chunk by chunk.
    QTest::newRow("character split across chunks")
        << QList<QByteArray>{"x" + ideograph.left(2), ideograph.mid(2) + "\n"} << texts({"x数据"});
    QTest::newRow("last line without end") << QList<QByteArray>{"a\nb", "c"} << texts({"a", "bc"});
    // The reader reuses its line buffer when the callback kept no copy.
    QTest::newRow("shorter and longer lines in turn") << QList<QByteArray>{"abcdefgh\nab\n", "abcdefghijk\n\nx\n"}
                                                      << texts({"abcdefgh", "ab", "abcdefghijk", "", "x"});
    // Makes the line buffer grow far beyond its usual size; the short line after it must not show
    // any leftover text.
    const QByteArray longLine(70'000, 'y');
    QTest::newRow("short lines after a very long one")
        << QList<QByteArray>{"ab\n" + longLine + "\n", "cd\n"} << QStringList{QStringLiteral("ab"), QString::fromLatin1(longLine), QStringLiteral("cd")};
}

void LlmCallTest::lineReaderEndsLinesAtCrLfAndCrlf()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, lines);
    // Kept as handed on (sharing the reader's text), and copied out, which
    // leaves the reader free to write the next line into the same buffer.
    for (const bool copyOut : {false, true}) {
        SseLineReader reader;
        QStringList seen;
        auto collect = [&](const QString &line) {
            // Building the string from pointer and length makes a real copy. Appending the line
            // itself shares its data, so the reader must not overwrite that buffer.
            seen << (copyOut ? QString(line.constData(), line.size()) : line);
            return true;
        };
        for (const QByteArray &chunk : chunks)
            reader.feed(chunk, collect);
        // Hands on a last line that had no end, such as bc in the row without a final line break.
        reader.finish(collect);
        QCOMPARE(seen, lines);
    }
}

// Rows marked false must raise an error rather than turn into replacement characters. The padding
// shifts the bad bytes away from the start of the line.
void LlmCallTest::lineReaderRejectsInvalidUtf8_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    // Long ASCII runs around each case: the fast path hands over mid-line.
    const QByteArray pad(20, 'x');
    QTest::newRow("stray bytes") << pad + "\xff\xfe" + pad << false;
    QTest::newRow("lone continuation") << pad + "\x80" << false;
    QTest::newRow("overlong slash") << "\xc0\xaf" + pad << false;
    // E0 9F BF spells U+07FF in three bytes although two are enough, and UTF-8 forbids such longer
    // forms.
    QTest::newRow("overlong three bytes") << pad + "\xe0\x9f\xbf" + pad << false;
    // ED A0 80 would decode to U+D800, a surrogate, which may not appear in UTF-8.
    QTest::newRow("surrogate") << pad + "\xed\xa0\x80" + pad << false;
    // F4 90 80 80 would be U+110000, one past the last code point.
    QTest::newRow("past U+10FFFF") << pad + "\xf4\x90\x80\x80" << false;
    // E6 95 are the first two bytes of a three-byte character, and the line ends before the third.
    QTest::newRow("cut at the line end") << pad + "\xe6\x95" << false;
    // A properly encoded U+FFFD is valid input, so finding that character in decoded text is no
    // proof of bad bytes.
    QTest::newRow("replacement character itself") << pad + "\xef\xbf\xbd" + pad << true;
    // Holds characters at the edges of the allowed ranges: U+10FFFF, U+D7FF just below the
    // surrogates, and U+0080, the first that needs two bytes.
    QTest::newRow("four bytes and edges") << pad + "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\xed\x9f\xbf\xc2\x80" + pad << true;
    QTest::newRow("byte order mark dropped") << "\xef\xbb\xbf" + pad + "\xe6\x95\xb0" << true;
    // 8 to 15 bytes left after a 16-byte step: the short step must stop at a stray byte.
    QTest::newRow("stray byte in a short tail") << QByteArray(16, 'x') + "abcde\xff" + "abc" << false;
    // Ten letters and a three-byte character leave nine bytes, so the short tail starts right
    // after a character that is not ASCII.
    QTest::newRow("character before a short tail") << QByteArray(10, 'y') + "\xe6\x95\xb0" + "tail12345" << true;
}

void LlmCallTest::lineReaderRejectsInvalidUtf8()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QStringList seen;
    auto collect = [&](const QString &text) {
        seen << text;
        return true;
    };
    SseLineReader reader;
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(FormatError, reader.feed(line + "\n", collect));
        // A fresh reader for the other way a line can end: feed() holds the unfinished line
        // without complaint, and the error comes when finish() decodes it.
        SseLineReader atFinish;
        atFinish.feed(line, collect);
        QVERIFY_THROWS_EXCEPTION(FormatError, atFinish.finish(collect));
        // Neither reader handed on any part of the bad line before it threw.
        QVERIFY(seen.isEmpty());
        return;
    }
    reader.feed(line + "\n", collect);
    QCOMPARE(seen, QStringList{QString::fromUtf8(line)});
}

// Each row is a list of chunks sent as one answer, with the content, the streamed flag and the
// tool calls they should add up to. The flag is true once text pieces arrived and false when there
// were only tool calls.
void LlmCallTest::streamReadsIntoResult_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("content"); // "<none>" for none
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<QString>("calls");

    using namespace llm_routes;
    const QByteArray a = contentEvent(QStringLiteral("你"));
    const QByteArray b = contentEvent(QStringLiteral("好"));
    const QByteArray split = contentEvent(QStringLiteral("数据"));
    // One byte into the three bytes of 数, so the split falls inside the character and not between
    // two events.
    const qsizetype cut = split.indexOf(QStringLiteral("数").toUtf8()) + 1;

    QTest::newRow("data with and without a space") << QList<QByteArray>{a, withoutSpace(b), doneEvent()}
                                                   << QStringLiteral("你好") << true << QStringLiteral("[]");
    QTest::newRow("cr line ends") << QList<QByteArray>{lineEnds(a, "\r"), lineEnds(b, "\r"), lineEnds(doneEvent(), "\r")}
                                  << QStringLiteral("你好") << true << QStringLiteral("[]");
    QTest::newRow("crlf line ends")
        << QList<QByteArray>{lineEnds(a, "\r\n"), lineEnds(b, "\r\n"), lineEnds(doneEvent(), "\r\n")}
        << QStringLiteral("你好") << true << QStringLiteral("[]");
    QTest::newRow("ideograph split across chunks") << QList<QByteArray>{split.left(cut), split.mid(cut), doneEvent()}
                                                   << QStringLiteral("数据") << true << QStringLiteral("[]");
    // Comment, event, id and retry lines carry no payload here, so only the two data lines add
    // text.
    QTest::newRow("event and comment lines ignored")
        << QList<QByteArray>{": keep-alive\n\n", "event: message\n" + a, "id: 7\nretry: 10\n" + b}
        << QStringLiteral("你好") << true << QStringLiteral("[]");
    // When no content arrives, the joined reasoning is used as the answer, so 想 twice gives 想想.
    QTest::newRow("reasoning only") << QList<QByteArray>{reasoningEvent(QStringLiteral("想")), reasoningEvent(QStringLiteral("想")), doneEvent()}
                                    << QStringLiteral("想想") << true << QStringLiteral("[]");
    QTest::newRow("reasoning under its short name")
        << QList<QByteArray>{deltaEvent(Json{{"reasoning", "r"}}), doneEvent()} << QStringLiteral("r") << true
        << QStringLiteral("[]");
    // As soon as there is content, the reasoning that came before it is left out of the result.
    QTest::newRow("content wins over reasoning")
        << QList<QByteArray>{reasoningEvent(QStringLiteral("r")), a} << QStringLiteral("你") << true << QStringLiteral("[]");
    // Argument pieces are joined by index: {"b": and 2} meet at index 1 although index 0 arrives
    // between them. The result is sorted by index, not by arrival.
    QTest::newRow("tool calls for index 1 before 0")
        << QList<QByteArray>{toolCallEvent(1, "second", R"({"b":)"), toolCallEvent(0, "first", R"({"a":1})"),
                             toolCallEvent(1, nullptr, "2}"), doneEvent()}
        << QStringLiteral("<none>") << false
        << QStringLiteral(R"([{"name":"first","arguments":{"a":1}},{"name":"second","arguments":{"b":2}}])");
    // Missing arguments, a list and text that breaks off all give an empty object, so whoever runs
    // the calls can count on an object.
    QTest::newRow("arguments never arriving or not an object")
        << QList<QByteArray>{toolCallEvent(0, "none", nullptr), toolCallEvent(1, "list", "[1,2]"),
                             toolCallEvent(2, "broken", R"({"a":)")}
        << QStringLiteral("<none>") << false
        << QStringLiteral(R"([{"name":"none","arguments":{}},{"name":"list","arguments":{}},{"name":"broken","arguments":{}}])");
    QTest::newRow("tool call without a name") << QList<QByteArray>{toolCallEvent(0, nullptr, "{}")} << QStringLiteral("<none>")
                                              << false << QStringLiteral(R"([{"name":"","arguments":{}}])");
    QTest::newRow("end without done") << QList<QByteArray>{a, b} << QStringLiteral("你好") << true << QStringLiteral("[]");
    // trimmed() takes off the closing line breaks, so the last event is read when the stream ends.
    QTest::newRow("last line without its end") << QList<QByteArray>{a, b.trimmed()} << QStringLiteral("你好") << true
                                               << QStringLiteral("[]");
    // These payloads are valid JSON but hold no text: a bare number, no choices, a choice without
    // a delta and empty content. They are passed over and do not end the stream.
    QTest::newRow("payloads of other shapes skipped")
        << QList<QByteArray>{"data: 42\n\n", "data: {\"choices\":[]}\n\n", "data: {\"choices\":[{\"index\":0}]}\n\n",
                             deltaEvent(Json{{"content", ""}}), a}
        << QStringLiteral("你") << true << QStringLiteral("[]");
}

void LlmCallTest::streamReadsIntoResult()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, content);
    QFETCH(bool, streamed);
    QFETCH(QString, calls);

    llm_routes::routeChatStream(*m_backend, chunks, 5);
    auto client = makeClient(QStringLiteral("chat"), m_backend->baseUrl() + QStringLiteral("/v1"));
    LlmChatRequest request(256, userMessages());
    // Setting a callback is what makes the chat client ask for a stream, so an empty one is enough
    // here.
    request.onDelta = [](const QString &) {};
    const LlmChatResult result = chat(*client, request);

    QCOMPARE(result.content.value_or(QStringLiteral("<none>")), content);
    QCOMPARE(result.streamed, streamed);
    QCOMPARE(callsJson(result.toolCalls), calls);
    QCOMPARE(result.consumedCents, 0);
    // A call that succeeds writes no diagnostic line.
    QVERIFY(m_lines.isEmpty());
}

// Checks that each piece reaches its own callback in the order sent, and that the result still
// holds the content alone.
void LlmCallTest::streamedPiecesReachCallbacksInOrder()
{
    using namespace llm_routes;
    const QList<QByteArray> events{reasoningEvent(QStringLiteral("想")), contentEvent(QStringLiteral("一")),
                                   contentEvent(QStringLiteral("二")), doneEvent()};
    routeChatStream(*m_backend, events, 5);
    auto client = makeClient(QStringLiteral("chat"), m_backend->baseUrl() + QStringLiteral("/v1"));

    QStringList deltas;
    QStringList reasoning;
    LlmChatRequest request(256, userMessages());
    request.onDelta = [&](const QString &piece) { deltas << piece; };
    request.onReasoningDelta = [&](const QString &piece) { reasoning << piece; };
    const LlmChatResult withBoth = chat(*client, request);
    QCOMPARE(deltas, (texts({"一", "二"})));
    QCOMPARE(reasoning, texts({"想"}));
    QCOMPARE(withBoth.content, QStringLiteral("一二"));

    // Without a reasoning callback the reasoning goes to onDelta.
    deltas.clear();
    // An empty std::function counts as not set. The same client and route then serve a second call
    // with the reasoning sent to onDelta, ahead of the content.
    request.onReasoningDelta = {};
    (void)chat(*client, request);
    QCOMPARE(deltas, (texts({"想", "一", "二"})));
}

void LlmCallTest::textAfterDoneIsNotRead()
{
    using namespace llm_routes;
    // The end mark and a broken payload share one chunk. Reading on would raise a FormatError, so
    // a normal result shows that reading stops at the mark and not at the end of the chunk.
    routeChatStream(*m_backend, {contentEvent(QStringLiteral("a")) + doneEvent() + "data: {broken\n\n",
                                 contentEvent(QStringLiteral("b"))});
    auto client = makeClient(QStringLiteral("chat"), m_backend->baseUrl() + QStringLiteral("/v1"));
    LlmChatRequest request(256, userMessages());
    QStringList deltas;
    request.onDelta = [&](const QString &piece) { deltas << piece; };
    const LlmChatResult result = chat(*client, request);
    QCOMPARE(result.content, QStringLiteral("a"));
    QCOMPARE(deltas, texts({"a"}));
}

// An answer with a good status but unreadable JSON comes out as a FormatError, not as an LLM
// failure, and leaves no diagnostic line.
void LlmCallTest::nonJsonPayloadFailsWithoutDiagLine()
{
    using namespace llm_routes;
    routeChatStream(*m_backend, {contentEvent(QStringLiteral("a")), "data: {not json\n\n", doneEvent()});
    auto client = makeClient(QStringLiteral("chat"), m_backend->baseUrl() + QStringLiteral("/v1"));
    LlmChatRequest request(256, userMessages());
    request.onDelta = [](const QString &) {};
    QVERIFY_THROWS_EXCEPTION(FormatError, chat(*client, request));
    QVERIFY(m_lines.isEmpty());

    // A whole answer that is not JSON fails the same way.
    routeChat(*m_backend, FakeReply::json("<html>gateway</html>"));
    // Without onDelta the client reads the whole body at once, so this covers the other path
    // through the same client.
    QVERIFY_THROWS_EXCEPTION(FormatError, chat(*client, LlmChatRequest(256, userMessages())));
    QVERIFY(m_lines.isEmpty());
}

// Pieces already handed to the callback cannot be taken back, so a caller that retries after a cut
// must expect the text to start again.
void LlmCallTest::cutStreamDeliversPiecesThen503()
{
    using namespace llm_routes;
    routeChatStream(*m_backend, {contentEvent(QStringLiteral("一")), contentEvent(QStringLiteral("二"))}, 5,
                    FakeStreamEnd::cut);
    auto client = makeClient(QStringLiteral("chat"), m_backend->baseUrl() + QStringLiteral("/v1"));
    QStringList deltas;
    LlmChatRequest request(256, userMessages());
    request.onDelta = [&](const QString &piece) { deltas << piece; };

    const auto failure = llmFailureOf([&] { (void)chat(*client, request); });
    QVERIFY(failure);
    QCOMPARE(deltas, (texts({"一", "二"})));
    // The backend never sent this status. The client uses 503 with the retry flag for a lost
    // connection, while the diagnostic line shows a dash for the status.
    QCOMPARE(failure->statusCode(), 503);
    QVERIFY(failure->retryable());
    QVERIFY2(failure->message().startsWith(QStringLiteral("网络连接失败：")), qPrintable(failure->message()));
    QCOMPARE(m_lines.size(), 1);
    QVERIFY2(m_lines.first().contains(QStringLiteral(" protocol=openai_chat host=127.0.0.1 model=m-1 status=- body=网络连接失败：")),
             qPrintable(m_lines.first()));
}

// The backend accepts the request and then sends nothing, so only the idle limit can end the call.
// The chat client turns that into a 408 that is not marked for retry.
void LlmCallTest::silentStreamTimesOutAs408()
{
    m_backend->route("POST", llm_routes::chatPath, FakeReply::streamed({}, 0, FakeStreamEnd::hang));
    LlmCallLimits limits;
    // A short limit keeps the test quick; the same limits are used for the Anthropic client below.
    limits.idle = std::chrono::milliseconds(300);
    auto client = makeClient(QStringLiteral("chat"), m_backend->baseUrl() + QStringLiteral("/v1"), kKey, limits);
    LlmChatRequest request(256, userMessages());
    request.onDelta = [](const QString &) {};

    const auto failure = llmFailureOf([&] { (void)chat(*client, request); });
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 408);
    QVERIFY(!failure->retryable());
    QCOMPARE(failure->message(), QStringLiteral("AI 服务响应超时，请简化问题或稍后重试"));
    QCOMPARE(m_lines.size(), 1);
    // The diagnostic line has a shorter text than the message meant for the user, and no HTTP
    // status.
    QVERIFY(m_lines.first().endsWith(QStringLiteral(" status=- body=AI 服务响应超时")));

    // The whole-body clients report the time-out and pass the HTTP error on.
    m_lines.clear();
    m_backend->route("POST", llm_routes::messagesPath, FakeReply::streamed({}, 0, FakeStreamEnd::hang));
    auto anthropic = makeClient(QStringLiteral("anthropic"), m_backend->baseUrl(), kKey, limits);
    try {
        (void)chat(*anthropic, LlmChatRequest(256, userMessages()));
        // Reached only if the call returns normally, which would mean the idle limit had no
        // effect.
        QFAIL("no time-out");
    } catch (const HttpError &error) {
        QCOMPARE(error.kind(), HttpErrorKind::receiveTimeout);
    }
    QCOMPARE(m_lines.size(), 1);
    QVERIFY(m_lines.first().contains(QStringLiteral("protocol=anthropic")));
}

// Here the path streams by itself: the request sets no callback, yet the client asks for a stream
// and reads one.
void LlmCallTest::streamsWithoutCallbackOnStreamPath()
{
    using namespace llm_routes;
    routeGatewayStream(*m_backend, {contentEvent(QStringLiteral("好")), doneEvent()});
    OpenAiChatClient client(LlmEndpointConfig{m_backend->baseUrl() + QStringLiteral("/api/v1/llm-gateway"), kKey,
                                              QStringLiteral("auto")},
                            QStringLiteral("/chat/completions/stream"));
    const LlmChatResult result = chat(client, LlmChatRequest(256, userMessages()));
    QCOMPARE(result.content, QStringLiteral("好"));
    QVERIFY(result.streamed);
    // The body must carry stream as true too, so that it agrees with the path.
    const auto sent = json::parse(m_backend->requestsTo(gatewayPath).first().body).value();
    QCOMPARE(json::dump(sent["stream"]), json::dump(Json(true)));
}

void LlmCallTest::wholeAnswerParses_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("calls");
    using namespace llm_routes;
    // The two calls differ in form: call1 gives its arguments as JSON text and call2 as an object.
    // Both must come out as objects.
    const Json call1 = Json{{"id", "c1"}, {"type", "function"}, {"function", {{"name", "a"}, {"arguments", R"({"x":1})"}}}};
    const Json call2 = Json{{"id", "c2"}, {"type", "function"}, {"function", {{"name", "b"}, {"arguments", {{"y", 2}}}}}};
    // The bare 5 in the list is not a call and is skipped without spoiling the two real ones.
    QTest::newRow("content and calls")
        << chatCompletionBody(Json{{"role", "assistant"}, {"content", "先查"}, {"tool_calls", Json::array({call1, call2, 5})}})
        << QStringLiteral("先查") << QStringLiteral(R"([{"name":"a","arguments":{"x":1}},{"name":"b","arguments":{"y":2}}])");
    // Content made of spaces counts as none, so callers need not test for blank text themselves.
    QTest::newRow("blank content, no reasoning") << chatCompletionBody(Json{{"role", "assistant"}, {"content", "  "}})
                                                 << QStringLiteral("<none>") << QStringLiteral("[]");
    // With both reasoning fields present, reasoning_content is taken and reasoning ignored.
    QTest::newRow("blank content, reasoning")
        << chatCompletionBody(Json{{"content", nullptr}, {"reasoning_content", "r1"}, {"reasoning", "r2"}})
        << QStringLiteral("r1") << QStringLiteral("[]");
    QTest::newRow("reasoning under its short name") << chatCompletionBody(Json{{"reasoning", "r2"}}) << QStringLiteral("r2")
                                                    << QStringLiteral("[]");
    QTest::newRow("no choices") << QByteArray(R"({"choices":[]})") << QStringLiteral("<none>") << QStringLiteral("[]");
    // A body that is valid JSON but no object gives an empty result and no exception, unlike the
    // HTML page in nonJsonPayloadFailsWithoutDiagLine().
    QTest::newRow("not an object") << QByteArray("[1]") << QStringLiteral("<none>") << QStringLiteral("[]");
}

void LlmCallTest::wholeAnswerParses()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, content);
    QFETCH(QString, calls);
    llm_routes::routeChat(*m_backend, FakeReply::json(body));
    auto client = makeClient(QStringLiteral("chat"), m_backend->baseUrl() + QStringLiteral("/v1"));
    const LlmChatResult result = chat(*client, LlmChatRequest(256, userMessages()));
    QCOMPARE(result.content.value_or(QStringLiteral("<none>")), content);
    QCOMPARE(callsJson(result.toolCalls), calls);
    QVERIFY(!result.streamed);
    const auto sent = json::parse(m_backend->requestsTo(llm_routes::chatPath).first().body).value();
    // A plain call leaves the stream key out altogether instead of sending it as false.
    QVERIFY(!sent.contains("stream"));
}

// Fixes the exact keys of each client's request body and their order, along with how tools and the
// tool choice are translated. A null in the last two columns means the key must be absent.
void LlmCallTest::bodyKeysInOrder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Json>("messages");
    QTest::addColumn<Json>("tools");
    QTest::addColumn<QString>("toolChoice"); // empty: none
    QTest::addColumn<bool>("webSearch");
    QTest::addColumn<bool>("withDelta");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<Json>("expectedTools");
    QTest::addColumn<Json>("expectedChoice"); // null: no key

    const Json tool = Json{{"type", "function"},
                           {"function", {{"name", "search"}, {"description", "查找"}, {"parameters", {{"type", "object"}}}}}};
    const Json tools = Json::array({tool});
    // A null value, used both for a request without tools and for an expected key that is missing.
    const Json none;
    const Json system = Json::array({Json{{"role", "system"}, {"content", "你是助手"}}, Json{{"role", "user"}, {"content", "hi"}}});
    const Json user = userMessages();

    QTest::newRow("chat without tools")
        << "chat" << user << none << "auto" << false << false
        << texts({"model", "messages", "temperature", "max_tokens"}) << none << none;
    // An empty list is treated like no list: neither tools nor tool_choice is sent, even though a
    // choice was set.
    QTest::newRow("chat with an empty tool list")
        << "chat" << user << Json::array() << "required" << false << false
        << texts({"model", "messages", "temperature", "max_tokens"}) << none << none;
    // The empty toolChoice column leaves the request's default in place, which arrives as auto.
    QTest::newRow("chat with tools, default choice")
        << "chat" << user << tools << "" << false << false
        << texts({"model", "messages", "tools", "tool_choice", "temperature", "max_tokens"}) << tools << Json("auto");
    QTest::newRow("chat streaming")
        << "chat" << user << tools << "required" << false << true
        << texts({"model", "messages", "tools", "tool_choice", "temperature", "max_tokens", "stream"}) << tools
        << Json("required");
    // The system message moves from the list to its own key, parameters becomes input_schema, and
    // required is sent as type any.
    QTest::newRow("anthropic with system and tools")
        << "anthropic" << system << tools << "required" << false << false
        << texts({"model", "messages", "max_tokens", "temperature", "system", "tools", "tool_choice"})
        << Json::array({Json{{"name", "search"}, {"description", "查找"}, {"input_schema", {{"type", "object"}}}}})
        << Json{{"type", "any"}};
    // The choice none has no translation here, so tool_choice is left out while the tools are
    // still sent.
    QTest::newRow("anthropic unknown choice leaves the key out")
        << "anthropic" << user << tools << "none" << false << false
        << texts({"model", "messages", "max_tokens", "temperature", "tools"})
        << Json::array({Json{{"name", "search"}, {"description", "查找"}, {"input_schema", {{"type", "object"}}}}}) << none;
    QTest::newRow("anthropic choice without tools")
        << "anthropic" << user << none << "auto" << false << false
        << texts({"model", "messages", "max_tokens", "temperature"}) << none << none;
    // The Responses format is flat: name, description and parameters sit beside type and not under
    // function. No temperature is sent, although the request sets one.
    QTest::newRow("responses with tools and choice")
        << "responses" << user << tools << "auto" << false << false
        << texts({"model", "input", "max_output_tokens", "tools", "tool_choice"})
        << Json::array({Json{{"type", "function"}, {"name", "search"}, {"description", "查找"}, {"parameters", {{"type", "object"}}}}})
        << Json("auto");
    QTest::newRow("responses web search without tools")
        << "responses" << user << none << "required" << true << false
        << texts({"model", "input", "max_output_tokens", "tools"}) << Json::array({Json{{"type", "web_search"}}}) << none;
    // The web search entry goes after the function tools. With it in the list, tool_choice is left
    // out even when the request sets auto.
    QTest::newRow("responses web search after function tools")
        << "responses" << user << tools << "auto" << true << false
        << texts({"model", "input", "max_output_tokens", "tools"})
        << Json::array({Json{{"type", "function"}, {"name", "search"}, {"description", "查找"}, {"parameters", {{"type", "object"}}}},
                        Json{{"type", "web_search"}}})
        << none;
    QTest::newRow("responses without tools") << "responses" << user << Json::array() << "auto" << false << false
                                             << texts({"model", "input", "max_output_tokens"}) << none << none;
}

void LlmCallTest::bodyKeysInOrder()
{
    QFETCH(QString, kind);
    QFETCH(Json, messages);
    QFETCH(Json, tools);
    QFETCH(QString, toolChoice);
    QFETCH(bool, webSearch);
    QFETCH(bool, withDelta);
    QFETCH(QStringList, keys);
    QFETCH(Json, expectedTools);
    QFETCH(Json, expectedChoice);

    using namespace llm_routes;
    routeChat(*m_backend, FakeReply::json(chatCompletionBody(Json{{"content", "ok"}})));
    // Replaces the chat route set just above, since the reply has to match what the client asks
    // for: events for a stream, one body otherwise.
    m_backend->route("POST", chatPath, withDelta ? FakeReply::streamed({contentEvent(QStringLiteral("ok"))})
                                                  : FakeReply::json(chatCompletionBody(Json{{"content", "ok"}})));
    routeMessages(*m_backend, FakeReply::json(messagesBody(Json::array({Json{{"type", "text"}, {"text", "ok"}}}))));
    routeResponses(*m_backend, FakeReply::json(responsesBody(Json::array())));
    // Trailing slashes of the base go before the path.
    auto client = makeClient(kind, m_backend->baseUrl() + (kind == QLatin1String("anthropic") ? QString() : QStringLiteral("/v1///")));

    LlmChatRequest request(321, messages);
    request.tools = tools;
    request.temperature = 0.3;
    request.enableWebSearch = webSearch;
    // Leaving the field alone is not the same as setting it to empty text, because only then does
    // the default apply.
    if (!toolChoice.isEmpty())
        request.toolChoice = toolChoice;
    if (withDelta)
        request.onDelta = [](const QString &) {};
    (void)chat(*client, request);

    const auto recorded = m_backend->requestsTo(pathOf(kind));
    QCOMPARE(recorded.size(), 1);
    const Json body = json::parse(recorded.first().body).value();
    QCOMPARE(keysOf(body), keys);
    QCOMPARE(json::dump(body["model"]), json::dump(Json("m-1")));
    if (body.contains("tools"))
        QCOMPARE(json::dump(body["tools"]), json::dump(expectedTools));
    // A missing key reads as null, so this one comparison covers both the rows with a choice and
    // those without.
    QCOMPARE(json::dump(body.value("tool_choice", Json())), json::dump(expectedChoice));
    if (body.contains("temperature"))
        QCOMPARE(body["temperature"].get<double>(), 0.3);
    QCOMPARE(recorded.first().header("content-type"), QByteArray("application/json; charset=utf-8"));
    // The header must count bytes, not characters: 查找 in a tool description is two characters but
    // six bytes.
    QCOMPARE(recorded.first().header("content-length").toInt(), recorded.first().body.size());
}

void LlmCallTest::baseUrlAndPath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");
    // A base of spaces counts as empty and falls back to the provider's public address.
    QTest::newRow("chat blank base") << "chat" << "   " << "https://api.openai.com/v1";
    QTest::newRow("chat slashes after /v1") << "chat" << "http://h:1/v1///" << "http://h:1/v1";
    // Only the slashes at the end are removed. The leading space stays, so trimming decides
    // whether a base is blank but does not change one that is not.
    QTest::newRow("chat untrimmed base kept") << "chat" << " http://h/v1/" << " http://h/v1";
    QTest::newRow("anthropic blank base") << "anthropic" << "" << "https://api.anthropic.com/v1/messages";
    // A base that already ends in /v1 gets just /messages, and any other base gets /v1/messages,
    // so the version is never doubled.
    QTest::newRow("anthropic /v1 base") << "anthropic" << "http://h/v1/" << "http://h/v1/messages";
    QTest::newRow("anthropic other path") << "anthropic" << "http://h/proxy" << "http://h/proxy/v1/messages";
}

void LlmCallTest::baseUrlAndPath()
{
    QFETCH(QString, kind);
    QFETCH(QString, base);
    QFETCH(QString, url);
    QCOMPARE(kind == QLatin1String("chat") ? openAiBaseUrl(base) : anthropicMessagesUrl(base), url);
}

// The app's own device, tenant and session headers and its cookies must stay out of requests to a
// model provider, whichever client sends them.
void LlmCallTest::noSessionHeaderReachesProvider()
{
    using namespace llm_routes;
    routeChat(*m_backend, FakeReply::json(chatCompletionBody(Json{{"content", "ok"}})));
    routeMessages(*m_backend, FakeReply::json(messagesBody(Json::array())));
    routeResponses(*m_backend, FakeReply::json(responsesBody(Json::array())));
    for (const QString &kind : {QStringLiteral("chat"), QStringLiteral("anthropic"), QStringLiteral("responses")}) {
        auto client = makeClient(kind, m_backend->baseUrl() + (kind == QLatin1String("anthropic") ? QString() : QStringLiteral("/v1")));
        (void)chat(*client, LlmChatRequest(64, userMessages()));
        const RecordedRequest sent = m_backend->requestsTo(pathOf(kind)).last();
        for (const QByteArray &name : {QByteArray("X-Device-ID"), QByteArray("X-Tenant-ID"), QByteArray("X-Session-ID"), QByteArray("Cookie")})
            QVERIFY2(!sent.hasHeader(name), name.constData());
        // Anthropic takes the key in x-api-key together with a version header, and no
        // Authorization header may go along. The other two use a Bearer token.
        if (kind == QLatin1String("anthropic")) {
            QCOMPARE(sent.header("x-api-key"), kKey.toUtf8());
            QCOMPARE(sent.header("anthropic-version"), QByteArray("2023-06-01"));
            QVERIFY(!sent.hasHeader("Authorization"));
        } else {
            QCOMPARE(sent.header("Authorization"), "Bearer " + kKey.toUtf8());
        }
    }
}

void LlmCallTest::cancelledCallStopsSocket()
{
    using namespace llm_routes;
    // The stream sends one piece and then stays open, so without the cancel the call would not
    // come to its end.
    routeChatStream(*m_backend, {contentEvent(QStringLiteral("a"))}, 0, FakeStreamEnd::hang);
    auto client = makeClient(QStringLiteral("chat"), m_backend->baseUrl() + QStringLiteral("/v1"));
    auto token = std::make_shared<CancelToken>();
    LlmChatRequest request(256, userMessages());
    request.cancelToken = token;
    // The cancel waits for the next turn of the event loop, so it does not run inside the client's
    // own callback. The inner lambda holds the token as well, which keeps it alive until then.
    request.onDelta = [token](const QString &) { QTimer::singleShot(0, token.get(), [token] { token->cancel(); }); };
    try {
        (void)chat(*client, request);
        QFAIL("not cancelled");
    } catch (const HttpError &error) {
        QCOMPARE(error.kind(), HttpErrorKind::cancelled);
    }
    // The backend notices the closed connection a little later, hence the wait. It shows that the
    // socket was dropped and not just the result.
    QVERIFY(waitUntil([&] { return m_backend->abandonedStreams() == 1; }));
    // Cancelling is the caller's choice and is not reported as a failure.
    QVERIFY(m_lines.isEmpty());
}

void LlmCallTest::emptyKeySendsNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("chat") << "chat";
    QTest::newRow("anthropic") << "anthropic";
    QTest::newRow("responses") << "responses";
}

// The 401 is raised by the client itself before anything is sent, so a missing key costs no
// request and writes no diagnostic line.
void LlmCallTest::emptyKeySendsNothing()
{
    QFETCH(QString, kind);
    auto client = makeClient(kind, m_backend->baseUrl(), QString());
    const auto failure = llmFailureOf([&] { (void)chat(*client, LlmChatRequest(64, userMessages())); });
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 401);
    QVERIFY(!failure->retryable());
    // what() puts the type name in front of the text, while message() used in the other tests
    // gives the text alone.
    QCOMPARE(QString::fromUtf8(failure->what()),
             QStringLiteral("LlmException: 未配置 API Key。请在设置中配置 BYOK（Bring Your Own Key）后使用本地 Agent。"));
    QCOMPARE(m_backend->requests().size(), 0);
    QVERIFY(m_lines.isEmpty());
}

// Each client must turn a refused request into the same kind of failure, whether it was streaming
// or not. The protocol column is the name the diagnostic line uses for the client.
void LlmCallTest::refusalThrowsWithStatus_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("streams");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("protocol");
    QTest::newRow("chat 429") << "chat" << false << 429 << "openai_chat";
    QTest::newRow("chat streaming 500") << "chat" << true << 500 << "openai_chat";
    // Belongs to the 2xx range and is still refused: a stream counts as an answer here only with
    // the expected status.
    QTest::newRow("chat streaming 201 is no answer") << "chat" << true << 201 << "openai_chat";
    QTest::newRow("anthropic 429") << "anthropic" << false << 429 << "anthropic";
    QTest::newRow("responses 500") << "responses" << false << 500 << "openai_responses";
}

void LlmCallTest::refusalThrowsWithStatus()
{
    QFETCH(QString, kind);
    QFETCH(bool, streams);
    QFETCH(int, status);
    QFETCH(QString, protocol);
    const QByteArray refusal = R"({"error":{"message":"rate limited"}})";
    FakeReply reply = streams ? FakeReply::streamed({refusal}) : FakeReply::json(refusal);
    reply.status = status;
    m_backend->route("POST", pathOf(kind), reply);
    auto client = makeClient(kind, m_backend->baseUrl() + (kind == QLatin1String("anthropic") ? QString() : QStringLiteral("/v1")));
    LlmChatRequest request(64, userMessages());
    if (streams)
        request.onDelta = [](const QString &) {};

    const auto failure = llmFailureOf([&] { (void)chat(*client, request); });
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), status);
    // Even 429 and 500 are not marked for retry, in contrast to the lost connections tested above.
    QVERIFY(!failure->retryable());
    // The body is quoted as received, so the provider's own reason reaches the caller unparsed.
    QCOMPARE(failure->message(), QStringLiteral("LLM API error (") + QString::number(status) + QStringLiteral("): ")
                                     + QString::fromUtf8(refusal));
    QCOMPARE(m_lines.size(), 1);
    QVERIFY2(m_lines.first().contains(QStringLiteral(" protocol=") + protocol + QStringLiteral(" host=127.0.0.1 model=m-1 status=")
                                      + QString::number(status) + QStringLiteral(" body=") + QString::fromUtf8(refusal)),
             qPrintable(m_lines.first()));
}

// A provider may repeat the key in its error text. The diagnostic line must mask each occurrence,
// not just the first, and stay on one line.
void LlmCallTest::refusalEchoingKeyIsMasked()
{
    const QByteArray body = "Incorrect API key provided: " + kKey.toUtf8() + ".\r\nAgain: " + kKey.toUtf8();
    llm_routes::routeChat(*m_backend, FakeReply::json(body, 401));
    auto client = makeClient(QStringLiteral("chat"), m_backend->baseUrl() + QStringLiteral("/v1"));
    const auto failure = llmFailureOf([&] { (void)chat(*client, LlmChatRequest(64, userMessages())); });
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 401);
    QCOMPARE(m_lines.size(), 1);
    const QString line = m_lines.first();
    QVERIFY2(!line.contains(kKey), qPrintable(line));
    // CR and LF each become a space, so the line break between the two sentences turns into two
    // spaces.
    QVERIFY2(line.endsWith(QStringLiteral("body=Incorrect API key provided: ***.  Again: ***")), qPrintable(line));
    // The line names the host but not the request path.
    QVERIFY(!line.contains(QStringLiteral("/v1/chat/completions")));
}

// For a refused connection the clients differ: Anthropic passes the HttpError on, while the chat
// client turns it into a 503 that may be retried. Both write one diagnostic line.
void LlmCallTest::wholeBodyClientsPassSocketFailureOn()
{
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::number(closedPort());
    auto anthropic = makeClient(QStringLiteral("anthropic"), base);
    try {
        (void)chat(*anthropic, LlmChatRequest(64, userMessages()));
        QFAIL("no failure");
    } catch (const HttpError &error) {
        QCOMPARE(error.kind(), HttpErrorKind::connectionError);
    }
    QCOMPARE(m_lines.size(), 1);
    QVERIFY2(m_lines.first().contains(QStringLiteral("protocol=anthropic host=127.0.0.1 model=m-1 status=- body=网络连接失败：")),
             qPrintable(m_lines.first()));

    // Emptied between the two calls, so the count below belongs to the chat client alone.
    m_lines.clear();
    auto chatClient = makeClient(QStringLiteral("chat"), base + QStringLiteral("/v1"));
    const auto failure = llmFailureOf([&] { (void)chat(*chatClient, LlmChatRequest(64, userMessages())); });
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 503);
    QVERIFY(failure->retryable());
    QCOMPARE(m_lines.size(), 1);
}

// The sink is there for reporting only: taking it away must not change the exception the caller
// gets.
void LlmCallTest::noSinkNoLineSameException()
{
    // Undoes what init() set up for this test; cleanup() may clear it a second time without
    // effect.
    setLlmDiagSink({});
    llm_routes::routeResponses(*m_backend, FakeReply::json("boom", 500));
    auto client = makeClient(QStringLiteral("responses"), m_backend->baseUrl() + QStringLiteral("/v1"));
    const auto failure = llmFailureOf([&] { (void)chat(*client, LlmChatRequest(64, userMessages())); });
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 500);
    // boom is not JSON, yet no FormatError appears: with an error status the body is quoted and
    // not parsed.
    QCOMPARE(failure->message(), QStringLiteral("LLM API error (500): boom"));
    QVERIFY(!hasLlmDiagSink());
    QVERIFY(m_lines.isEmpty());
}

#include "moc_llm_call_test.cpp"
