/*
 * Drives McpClient against an in-process FakeMcpServer for the HTTP and SSE transports and against
 * a helper child process for stdio. A test usually builds a connector, makes one call through
 * runTaskValue, then compares the returned text with the methods, headers or process id seen on
 * the other side. callTool is expected to report failures inside its McpCallOutcome, while request
 * throws an McpError, so the tests pick one or the other by what they need to see. The last two
 * tests call the header, content and parsing helpers directly. The environment and the server are
 * rebuilt around each test, so request logs and stream counts start fresh.
 */
#include "tests/agent/mcp/mcp_tests.h"

#include "app/agent/mcp/mcp_client.h"
#include "tests/support/fake_mcp_server.h"

#include <QTest>

#include <csignal>

namespace corvana::test {

namespace {

using namespace std::chrono_literals;

// The name matters to the tests: it comes back as the connector of each listed tool, as in
// httpWithoutHandshakeStillLists. The url depends on the transport, mcpUrl() for http and sseUrl()
// for sse, and the two must be chosen together.
McpConnectorConfig httpConnector(const QString &url, McpTransport transport = McpTransport::http)
{
    McpConnectorConfig c;
    c.id = QStringLiteral("c1");
    c.name = QStringLiteral("docs");
    c.url = url;
    c.transport = transport;
    return c;
}

// A stdio connector leaves url unset and carries its command and arguments in authConfig. The
// arguments are switches that make the helper misbehave in one particular way, and an empty list
// gives a well-behaved child.
McpConnectorConfig helperConnector(const QStringList &args = {})
{
    McpConnectorConfig c;
    c.id = QStringLiteral("local");
    c.name = QStringLiteral("helper");
    c.transport = McpTransport::stdio;
    c.authConfig["command"] = CORVANA_MCP_STDIO_HELPER;
    c.authConfig["args"] = json::fromStringList(args);
    return c;
}

Json echoArgs(const char *text)
{
    return Json::object({{"text", text}});
}

// Keeps failing tests quick and gives the waits below their meaning. Several tests bound a wait at
// 1s or 1500ms, which is under the 2s request time-out, so passing shows that the failure or
// answer was delivered at once and not produced by the time-out.
McpClientLimits shortLimits()
{
    McpClientLimits limits;
    limits.requestTimeout = 2s;
    limits.silenceTimeout = 2s;
    limits.terminateGrace = 300ms;
    return limits;
}

bool alive(qint64 pid)
{
    // Signal 0 delivers nothing and just asks whether the process exists. The pid > 0 guard is
    // needed because kill treats 0 and negative numbers as process groups, so a client without a
    // child would otherwise look alive. A child that has ended but was not yet reaped still counts
    // as existing.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

void McpClientTest::init()
{
    m_env = std::make_unique<McpTestEnv>();
    m_server = std::make_unique<FakeMcpServer>();
}

void McpClientTest::cleanup()
{
    // Torn down in the reverse order of init, so the server goes while the environment it was
    // created under still exists.
    m_server.reset();
    m_env.reset();
}

void McpClientTest::httpWithoutHandshakeStillLists()
{
    // The server refuses initialize with 404. The client is expected to carry on regardless and
    // count as initialized, and the exact method list shows that no notifications/initialized is
    // sent after a refused handshake.
    m_server->initializeStatus = 404;
    McpClient client(httpConnector(m_server->mcpUrl()));
    const auto tools = runTaskValue(client.listTools());
    QCOMPARE(tools.size(), 1);
    QCOMPARE(tools[0].name, QStringLiteral("echo"));
    QCOMPARE(tools[0].connector, QStringLiteral("docs"));
    QVERIFY(client.isInitialized());
    QCOMPARE(m_server->methods(), (QStringList{QStringLiteral("initialize"), QStringLiteral("tools/list")}));
}

void McpClientTest::httpSessionAndProtocolHeaders()
{
    m_server->sessionId = "sess-7";
    McpConnectorConfig connector = httpConnector(m_server->mcpUrl());
    connector.headers["X-Team"] = "blue";
    McpClient client(connector);
    // A single callTool on a new client triggers the whole handshake, which is why three requests
    // are expected below for one call.
    QCOMPARE(runTaskValue(client.callTool(QStringLiteral("echo"), echoArgs("hi"))).text, QStringLiteral("hi"));
    const auto requests = m_server->mcpRequests;
    // Compared before the indexing below, since a mismatch ends the test here and the loop relies
    // on three requests being there.
    QCOMPARE(m_server->methods(), (QStringList{QStringLiteral("initialize"), QStringLiteral("notifications/initialized"),
                                               QStringLiteral("tools/call")}));
    // The first request is initialize. The session id comes from its answer and the protocol
    // version is settled by it, so neither header can be sent yet.
    QVERIFY(!requests[0].hasHeader("Mcp-Session-Id"));
    QVERIFY(!requests[0].hasHeader("MCP-Protocol-Version"));
    QVERIFY(requests[0].header("Accept").contains("text/event-stream"));
    QVERIFY(requests[0].header("Accept").contains("application/json"));
    // Requests 1 and 2 are the initialized notification and the tool call. Both must carry the
    // session id and version from the handshake as well as the connector's own header.
    for (int i : {1, 2}) {
        QCOMPARE(requests[i].header("Mcp-Session-Id"), QByteArray("sess-7"));
        QCOMPARE(requests[i].header("MCP-Protocol-Version"), QByteArray("2025-06-18"));
        QCOMPARE(requests[i].header("X-Team"), QByteArray("blue"));
        // No backend session header reaches an MCP server.
        QVERIFY(!requests[i].hasHeader("X-Device-ID"));
    }
}

void McpClientTest::httpForgottenSessionShakesHandsAgain()
{
    m_server->sessionId = "sess-1";
    McpClient client(httpConnector(m_server->mcpUrl()));
    // Completes a first handshake, so that the session dropped on the next line is one the client
    // already believes in.
    QVERIFY(!runTaskValue(client.listTools()).isEmpty());
    m_server->forgetSessionOnce = true;
    QCOMPARE(runTaskValue(client.callTool(QStringLiteral("echo"), echoArgs("again"))).text, QStringLiteral("again"));
    // One initialize from the listing and one after the session was forgotten. The tool call comes
    // last because it is sent again once the new handshake is done, and the caller sees just the
    // normal answer.
    QCOMPARE(m_server->methods().count(QStringLiteral("initialize")), 2);
    QCOMPARE(m_server->methods().last(), QStringLiteral("tools/call"));
}

void McpClientTest::httpEventStreamAnswerLeftOpen()
{
    m_server->answerAsEventStream = true;
    McpClient client(httpConnector(m_server->mcpUrl()), shortLimits());
    // The server keeps each stream open after its answer: the call must not wait for the end.
    QCOMPARE(runTaskValue(client.callTool(QStringLiteral("echo"), echoArgs("streamed")), 1500ms).text,
             QStringLiteral("streamed"));
}

void McpClientTest::httpDoneOnlyBodyIsFormatError()
{
    // A well-formed event whose data is not JSON. The client must turn it into a format error and
    // must neither return an empty result nor wait for more.
    m_server->rawBody = "event: message\ndata: [DONE]\n\n";
    McpClient client(httpConnector(m_server->mcpUrl()));
    try {
        (void)runTaskValue(client.request(QStringLiteral("tools/list"), Json::object()));
        QFAIL("a body with only [DONE] was read as an answer");
    } catch (const McpError &error) {
        QCOMPARE(error.kind(), McpErrorKind::format);
        QVERIFY(error.text().startsWith(QStringLiteral("无法解析 MCP 响应: ")));
    }
    // The same body through the parser alone.
    QVERIFY_THROWS_EXCEPTION(McpError, parseMcpHttpBody(QStringLiteral("data: [DONE]")));
    // An event line before the data line is skipped, and the data is parsed even though no blank
    // line ends the event.
    MCP_COMPARE_JSON(parseMcpHttpBody(QStringLiteral("event: message\ndata: {\"id\":1}\n")), Json::object({{"id", 1}}));
}

void McpClientTest::errorAnswerFailsOnlyItsRequest()
{
    // Both transports carry the answers to several requests over one shared channel, so an answer
    // has to find its request by id. The connector is chosen per round, and each round has its own
    // client.
    for (McpTransport transport : {McpTransport::sse, McpTransport::stdio}) {
        const McpConnectorConfig connector =
            transport == McpTransport::sse ? httpConnector(m_server->sseUrl(), McpTransport::sse) : helperConnector();
        McpClient client(connector, shortLimits());
        QVERIFY(!runTaskValue(client.listTools()).isEmpty());
        McpCallOutcome failed;
        McpCallOutcome echoed;
        // QCoro tasks start running when they are called, so both calls are under way before the
        // first co_await. The lambda is a named local because the coroutine reaches its captures
        // through the closure object, which has to outlive it.
        auto both = [&]() -> QCoro::Task<> {
            auto bad = client.callTool(QStringLiteral("error"), Json::object());
            auto good = client.callTool(QStringLiteral("echo"), echoArgs("fine"));
            failed = co_await bad;
            echoed = co_await good;
        };
        QVERIFY(runTask(both()));
        QVERIFY(failed.failed);
        QVERIFY2(failed.text.startsWith(QStringLiteral("MCP 工具调用失败（")), qPrintable(failed.text));
        // The beginning of the code is enough for the check: JSON-RPC reserves -32768 to -32000
        // for its own errors, so a code such as -32601 would match.
        QVERIFY2(failed.text.contains(QStringLiteral("）：McpRemoteError(-32")), qPrintable(failed.text));
        QVERIFY(!echoed.failed);
        QCOMPARE(echoed.text, QStringLiteral("fine"));
    }
}

// A server that cannot start fails the call, told as the call's text: the
// handshake is part of the call, never an exception out of it.
void McpClientTest::failedStartIsTheCallsOutcome()
{
    McpConnectorConfig connector = helperConnector();
    connector.authConfig["command"] = "corvana-no-such-mcp-server";
    McpClient client(connector, shortLimits());
    McpCallOutcome outcome;
    try {
        // runTaskValue would pass on an exception from the task, so the catch-all turns any escape
        // into a clear failure.
        outcome = runTaskValue(client.callTool(QStringLiteral("echo"), echoArgs("x")));
    } catch (...) {
        QFAIL("the failed start came out of callTool as an exception");
    }
    QVERIFY(outcome.failed);
    // The brackets hold the connector name and the tool name, and the command that could not start
    // must appear in the text so the user knows what to install or correct.
    QVERIFY2(outcome.text.startsWith(QStringLiteral("MCP 工具调用失败（helper/echo）：")), qPrintable(outcome.text));
    QVERIFY2(outcome.text.contains(QStringLiteral("corvana-no-such-mcp-server")), qPrintable(outcome.text));
}

void McpClientTest::idAsTextTimesOut()
{
    McpClientLimits limits = shortLimits();
    // Shorter than the 2s of shortLimits because this test has to sit through the whole time-out.
    limits.requestTimeout = 300ms;
    McpClient client(helperConnector({QStringLiteral("--id-as-text")}), limits);
    // The handshake is run on its own first, so that the request below is the one that times out.
    // The expected error text names tools/list, and a time-out during initialize would not match
    // it.
    runTask(client.ensureInitialized());
    try {
        (void)runTaskValue(client.request(QStringLiteral("tools/list"), Json::object()));
        QFAIL("an answer with a text id was matched");
    } catch (const McpError &error) {
        // JSON-RPC ids keep their type: an answer with "2" does not belong to request 2. It is
        // ignored, so the request ends by time-out and not with a format error.
        QCOMPARE(error.kind(), McpErrorKind::timeout);
        QCOMPARE(error.text(), QStringLiteral("MCP stdio 超时: tools/list"));
    }
}

void McpClientTest::sseEndpoint_data()
{
    QTest::addColumn<bool>("absolute");
    QTest::newRow("path with query") << false;
    QTest::newRow("absolute address with query") << true;
}

void McpClientTest::sseEndpoint()
{
    QFETCH(bool, absolute);
    // The server announces where messages are to be posted, either as a bare path to be resolved
    // against the stream's address or as a full address. Both forms carry a query, which must
    // survive on each post.
    m_server->endpointEvent =
        (absolute ? m_server->baseUrl() : QString()) + QStringLiteral("/messages?session=abc&x=1");
    McpClient client(httpConnector(m_server->sseUrl(), McpTransport::sse), shortLimits());
    QCOMPARE(runTaskValue(client.callTool(QStringLiteral("echo"), echoArgs("via sse"))).text, QStringLiteral("via sse"));
    const auto posts = m_server->requestsTo(QStringLiteral("/messages"));
    // Guards the loop below, which would pass without checking anything if the list were empty.
    QVERIFY(!m_server->mcpRequests.isEmpty());
    for (const auto &post : m_server->mcpRequests) {
        QCOMPARE(post.path, QStringLiteral("/messages"));
        QCOMPARE(post.query(QStringLiteral("session")), QStringLiteral("abc"));
        QCOMPARE(post.query(QStringLiteral("x")), QStringLiteral("1"));
    }
    QCOMPARE(m_server->methods().first(), QStringLiteral("initialize"));
}

void McpClientTest::sseClosedStreamReconnects()
{
    McpClient client(httpConnector(m_server->sseUrl(), McpTransport::sse), shortLimits());
    QVERIFY(!runTaskValue(client.listTools()).isEmpty());
    QString waited;
    // The call is started but not awaited by the test. Its text is stored in waited when it ends,
    // so an empty waited means the call is still pending.
    auto hanging = [&]() -> QCoro::Task<> { waited = (co_await client.callTool(QStringLiteral("hang"), Json::object())).text; };
    auto running = hanging();
    // The stream may be closed only after the call has reached the server. Closing it earlier
    // would test a failed send and not a waiting call.
    QVERIFY(waitUntil([&] { return m_server->methods().last() == u"tools/call"; }));
    m_server->closeStreams();
    // The waiting call fails at once, not after the request time-out.
    QVERIFY(waitUntil([&] { return !waited.isEmpty(); }, 1s));
    QVERIFY2(waited.contains(QStringLiteral("MCP SSE 连接已断开")), qPrintable(waited));
    QCOMPARE(runTaskValue(client.callTool(QStringLiteral("echo"), echoArgs("back"))).text, QStringLiteral("back"));
    // The first stream served the listing and the hanging call, the second the call after the
    // break. A new stream needs a new handshake, hence two initialize requests as well.
    QCOMPARE(m_server->streamsOpened(), 2);
    QCOMPARE(m_server->methods().count(QStringLiteral("initialize")), 2);
}

void McpClientTest::killedChildFailsWaitersAndRespawns()
{
    McpClient client(helperConnector(), shortLimits());
    QVERIFY(!runTaskValue(client.listTools()).isEmpty());
    // Remembered so that the test can kill this very process and later tell its replacement from
    // it.
    const qint64 first = client.childPid();
    QVERIFY(alive(first));
    QString waited;
    auto hanging = [&]() -> QCoro::Task<> { waited = (co_await client.callTool(QStringLiteral("hang"), Json::object())).text; };
    auto running = hanging();
    // The helper keeps no request log that the test could poll, so a short pause gives the call
    // time to get under way.
    QTest::qWait(50);
    ::kill(pid_t(first), SIGKILL);
    QVERIFY(waitUntil([&] { return !waited.isEmpty(); }, 1500ms));
    QVERIFY2(waited.contains(QStringLiteral("MCP stdio 进程已退出（code=")), qPrintable(waited));
    // Losing the child also drops the handshake, because a new process knows nothing of it. The
    // next call must therefore start a child and initialize again without being told to.
    QVERIFY(!client.isInitialized());

    QCOMPARE(runTaskValue(client.callTool(QStringLiteral("echo"), echoArgs("respawned"))).text, QStringLiteral("respawned"));
    QVERIFY(client.childPid() != first);
    QVERIFY(client.isInitialized());

    // A child that exits on its own after answering is started again too.
    McpClient shortLived(helperConnector({QStringLiteral("--exit-after"), QStringLiteral("2")}), shortLimits());
    QVERIFY(!runTaskValue(shortLived.listTools()).isEmpty());
    // No call is made here. The client has to notice by itself that its child has gone, otherwise
    // the next call would be written to a dead process.
    QVERIFY(waitUntil([&] { return !shortLived.isInitialized(); }));
    QCOMPARE(runTaskValue(shortLived.callTool(QStringLiteral("echo"), echoArgs("x"))).text, QStringLiteral("x"));
}

void McpClientTest::logLinesAndOverlongLinesIgnored()
{
    McpClientLimits limits = shortLimits();
    // A small limit makes it easy for the helper to send a line that is too long. Such a line is
    // to be skipped, and the answer that follows it must still reach its call.
    limits.maxAnswerBytes = 1024;
    McpClient client(helperConnector({QStringLiteral("--log-lines")}), limits);
    QCOMPARE(runTaskValue(client.listTools()).size(), 2); // the nameless tool is dropped
    QCOMPARE(runTaskValue(client.callTool(QStringLiteral("junk"), echoArgs("after junk"))).text, QStringLiteral("after junk"));
    // "isError": the tool ran and failed.
    const McpCallOutcome refused = runTaskValue(client.callTool(QStringLiteral("fail"), Json::object()));
    QVERIFY(refused.failed);
    // The wording differs from that of a JSON-RPC error answer: here the call went through and the
    // tool itself reported a problem, so its own message follows the prefix.
    QCOMPARE(refused.text, QStringLiteral("MCP 工具执行出错：bad input"));
}

void McpClientTest::closeFailsWaitersAndEndsTheChild()
{
    // A child that ignores SIGTERM forces the slower way out, where the client has to follow up
    // with a kill after terminateGrace, 300ms here.
    McpClient client(helperConnector({QStringLiteral("--ignore-sigterm")}), shortLimits());
    QVERIFY(!runTaskValue(client.listTools()).isEmpty());
    const qint64 pid = client.childPid();
    QString waited;
    auto hanging = [&]() -> QCoro::Task<> { waited = (co_await client.callTool(QStringLiteral("hang"), Json::object())).text; };
    auto running = hanging();
    QTest::qWait(50);
    client.close();
    // Waiting calls must be failed by close itself, well before the 2s request time-out could end
    // them.
    QVERIFY(waitUntil([&] { return !waited.isEmpty(); }, 500ms));
    QVERIFY2(waited.endsWith(QStringLiteral("）：client closed")), qPrintable(waited));
    // It ignores SIGTERM: killed after the grace time.
    QVERIFY(waitUntil([&] { return !alive(pid); }, 2s));

    // Usable again: the next call starts a child and shakes hands.
    QCOMPARE(runTaskValue(client.callTool(QStringLiteral("echo"), echoArgs("reopened"))).text, QStringLiteral("reopened"));
    const qint64 second = client.childPid();
    client.closeAndWait();
    // Checked without waitUntil on purpose: closeAndWait must not return before the child is gone,
    // whereas after close() the process may live on for the grace time.
    QVERIFY(!alive(second));
}

void McpClientTest::authHeaders_data()
{
    QTest::addColumn<QString>("authConfig");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // empty: no such header
    // Keys and prefixes are trimmed, so " k1 " gives "Bearer k1". A missing prefix means Bearer,
    // but one that is blank after trimming means the key stands alone.
    QTest::newRow("missing prefix: Bearer") << R"({"api_key":" k1 "})" << "Authorization" << "Bearer k1";
    QTest::newRow("empty prefix: bare key") << R"({"api_key":"k1","prefix":" "})" << "Authorization" << "k1";
    QTest::newRow("own header and prefix") << R"({"key":"k2","header_name":"X-Key","prefix":"Token"})" << "X-Key"
                                           << "Token k2";
    // An empty api_key still wins over key and leads to no credential, whereas a null one in the
    // next row counts as absent and lets key take over.
    QTest::newRow("empty api_key beside key: none") << R"({"api_key":"","key":"k3"})" << "Authorization" << "";
    QTest::newRow("null api_key: key") << R"({"api_key":null,"key":"k3"})" << "Authorization" << "Bearer k3";
    // The lower-case name checks that header lookup ignores case and that the computed value takes
    // the place of the connector's own Authorization.
    QTest::newRow("replaces a connector header") << R"({"api_key":"k4"})" << "authorization" << "Bearer k4";
}

void McpClientTest::authHeaders()
{
    QFETCH(QString, authConfig);
    QFETCH(QString, name);
    QFETCH(QString, value);
    McpConnectorConfig connector = httpConnector(QStringLiteral("http://127.0.0.1:1/mcp"));
    connector.authType = QStringLiteral("api_key");
    connector.authConfig = *json::parse(authConfig);
    connector.headers["Authorization"] = "from headers";
    const HttpHeaders headers = mcpAuthHeaders(connector);
    // With no credential to add, the connector's own Authorization must come through untouched, so
    // the expected value is the one set above and not an absent header.
    if (value.isEmpty())
        QCOMPARE(headers.value(name.toUtf8()), std::optional<QByteArray>("from headers"));
    else
        QCOMPARE(headers.value(name.toUtf8()), std::optional<QByteArray>(value.toUtf8()));
    QCOMPARE(mcpAuthHeaders(httpConnector(QStringLiteral("u"))).entries().size(), 0);
}

void McpClientTest::contentAndClipping()
{
    const Json content = *json::parse(QStringLiteral(
        R"([{"type":"text","text":"第一"},{"type":"image","data":"AAAA"},{"type":"text","text":"second"}])"));
    // Parts other than text are dropped and the rest are joined with a line break, so the image
    // between the two texts leaves no gap.
    QCOMPARE(mcpContentToText(content), QStringLiteral("第一\nsecond"));
    QCOMPARE(mcpContentToText(Json()), QString());
    QCOMPARE(mcpContentToText(Json("plain")), QStringLiteral("plain"));
    // Content that is neither a list nor a string is shown as compact JSON, so nothing the server
    // sent is lost.
    QCOMPARE(mcpContentToText(Json::object({{"a", 1}})), QStringLiteral(R"({"a":1})"));

    const QString long201 = QString(201, u'x');
    // The limit is 200 characters without the ellipsis: 201 become 200 plus the mark, while
    // exactly 200 stay as they are.
    QCOMPARE(clipForMessage(long201), QString(200, u'x') + QStringLiteral("…"));
    QCOMPARE(clipForMessage(QString(200, u'x')), QString(200, u'x'));

    QVERIFY_THROWS_EXCEPTION(McpError, unwrapMcpResponse(Json("text")));
    try {
        (void)unwrapMcpResponse(*json::parse(QStringLiteral(R"({"id":1,"error":{"code":"x"}})")));
        QFAIL("an error answer was taken as a result");
    } catch (const McpRemoteError &error) {
        // The code is not a number and there is no message, so both fall back: "-" for the code
        // and the text for an unknown error.
        QCOMPARE(error.text(), QStringLiteral("McpRemoteError(-): 未知错误"));
    }
}

} // namespace corvana::test
