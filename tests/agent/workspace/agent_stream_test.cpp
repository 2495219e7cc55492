/*
 * Tests the event stream in layers, from raw bytes up to the messages on a page. The first tests
 * feed SseEventParser directly and look at block framing, bad input and the size limit. The later
 * ones send a turn with streamMessage() to a fake backend that plays a script, and record how the
 * stream ends: with ended, with failed, or with neither after a cancel. Events are turned into
 * text such as done {"credit":2}, so that what was scripted and what arrived can be compared as
 * string lists. Several tests also check that customer data stays out of the log.
 */
#include "tests/agent/workspace/agent_stream_test.h"

#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/agent_stream.h"
#include "app/agent/workspace/session/react_message_builder.h"
#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"
#include "tests/agent/workspace/fold_page.h"
#include "tests/agent/workspace/workspace_backend_fixture.h"
#include "tests/support/fake_agent_workspace_routes.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QTest>

#include <memory>
#include <optional>

using namespace corvana;
using namespace corvana::test;

namespace {

using StreamFixture = WorkspaceBackendFixture;

// One fixture per data row: init() makes it and cleanup() destroys it, so routes and recorded
// requests do not carry over from row to row.
std::unique_ptr<StreamFixture> g_streamFixture;

// Since events are compared as dumped text, the order of the JSON keys counts as well as their
// values.
QString describeEvent(const SseEvent &event)
{
    return event.type + u' ' + json::dump(event.data);
}

// Counts over the whole ring of kept log lines, so callers take the difference between two calls
// and not the number itself.
int sseWarnings()
{
    int n = 0;
    for (const QString &line : Logger::ringLines())
        if (line.contains(QStringLiteral("SSE JSON 解析失败（非 JSON 事件，忽略）")))
            ++n;
    return n;
}

// Feeds the stream in pieces of `piece` bytes (0: one piece), then ends it.
QStringList parseInPieces(const QByteArray &stream, qsizetype piece)
{
    SseEventParser parser;
    QStringList seen;
    const SseEventParser::EventCallback collect = [&seen](const SseEvent &event) {
        seen << describeEvent(event);
        // True asks the parser to go on.
        return true;
    };
    // With piece 0 the step is the whole stream. Otherwise the last piece may be shorter: 10 bytes
    // in steps of 7 are fed as 7 and 3.
    const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(1, stream.size());
    for (qsizetype at = 0; at < stream.size(); at += step)
        if (!parser.feed(QByteArrayView(stream).sliced(at, std::min(step, stream.size() - at)), collect))
            break;
    // Reads a last block that has no blank line after it. It is called even when feed() has
    // stopped the loop, so the overflow row also shows that nothing follows the error event.
    parser.finish(collect);
    return seen;
}

QByteArray sseBlock(const QString &type, const Json &data, SseFraming framing = SseFraming::lf)
{
    return AgentStreamScript::block(ScriptedSseEvent{type, data}, framing);
}

// One whole turn, shared by the parser tests and the tests over the fake backend.
// cancelMidStream() works out its first piece from the first two events, so a change here moves
// that cut as well.
QList<ScriptedSseEvent> turnEvents()
{
    return {
        {QStringLiteral("user_message"), Json{{"id", "m1"}, {"content", "约王总下周见面"}}},
        {QStringLiteral("thinking"), Json{{"text", "先查客户"}}},
        {QStringLiteral("tool_call"), Json{{"tool", "search_clients"}, {"args", {{"q", "王总"}}}}},
        {QStringLiteral("observation"), Json{{"tool", "search_clients"}, {"summary", "找到 1 位客户"}}},
        {QStringLiteral("assistant_message"), Json{{"content", "已为你约好。"}}},
        {QStringLiteral("done"), Json{{"credit", 2}}},
    };
}

// Must write the same form as describeEvent(), because its result is compared with what that
// function made of the received events.
QStringList described(const QList<ScriptedSseEvent> &events)
{
    QStringList out;
    for (const ScriptedSseEvent &event : events)
        out << event.type + u' ' + json::dump(event.data);
    return out;
}

} // namespace

void AgentStreamTest::init()
{
    g_streamFixture = std::make_unique<StreamFixture>();
}

void AgentStreamTest::cleanup()
{
    g_streamFixture.reset();
}

// Each row holds the raw bytes, the events expected from them and the number of warnings. In the
// row with malformed bytes the literal is split after \xff, because a hex escape takes in every
// hex digit that follows and would swallow the b. The two bytes \xe6\x95 are the start of a
// three-byte character, hence two replacement characters.
void AgentStreamTest::parserReadsEvents_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("warnings");

    const QString thinking = QStringLiteral(R"(thinking {"text":"想一想"})");
    QTest::newRow("one thinking event") << QByteArray("event: thinking\ndata: {\"text\":\"想一想\"}\n\n")
                                        << QStringList{thinking} << 0;
    // The JSON breaks after a comma, so neither data line can be parsed alone; only the joined
    // text can.
    QTest::newRow("two data lines joined") << QByteArray("event: plan\ndata: {\"a\":1,\ndata: \"b\":[2]}\n\n")
                                           << QStringList{QStringLiteral(R"(plan {"a":1,"b":[2]})")} << 0;
    // A block needs both an event line and a data line. With one of them missing it is dropped
    // without a warning.
    QTest::newRow("data only, event only") << QByteArray("data: {\"a\":1}\n\nevent: done\n\n") << QStringList{} << 0;
    // Valid JSON that is not an object is dropped silently, unlike text that cannot be parsed,
    // which is warned about.
    QTest::newRow("a JSON array, no log") << QByteArray("event: plan\ndata: [1,2]\n\n") << QStringList{} << 0;
    // The data never reaches the log line (it may hold a customer's phone).
    QTest::newRow("not JSON, warned, the stream goes on")
        << QByteArray("event: thinking\ndata: 客户电话 13800000000\n\nevent: done\ndata: {}\n\n")
        << QStringList{QStringLiteral("done {}")} << 1;
    // Too large for a double: the parser's other error, with the number kept out of the log.
    QTest::newRow("a number past a double's range, warned, the stream goes on")
        << QByteArray("event: observation\ndata: {\"score\":13800000000e400}\n\nevent: done\ndata: {}\n\n")
        << QStringList{QStringLiteral("done {}")} << 1;
    QTest::newRow("last block without blank line") << QByteArray("event: thinking\ndata: {\"text\":\"想一想\"}")
                                                   << QStringList{thinking} << 0;
    // Blanks before the field name and around the value are removed, and "thinking" replaces the
    // earlier "plan" of the same block.
    QTest::newRow("trimming, the last event line wins")
        << QByteArray("  event: plan \t\nevent:   thinking  \n data:   {\"text\":\"想一想\"}   \t\n\n")
        << QStringList{thinking} << 0;
    QTest::newRow("comments, ids and retries ignored")
        << QByteArray(": ping\nid: 7\nretry: 100\nevent: thinking\ndata: {\"text\":\"想一想\"}\n\n")
        << QStringList{thinking} << 0;

    // The same turn from an LF, a CRLF and a CR server.
    const QStringList turn = described(turnEvents());
    for (const auto &[name, framing] :
         {std::pair{"lf framing", SseFraming::lf}, std::pair{"crlf framing", SseFraming::crlf},
          std::pair{"cr framing", SseFraming::cr}}) {
        AgentStreamScript script;
        script.events = turnEvents();
        script.framing = framing;
        QTest::newRow(name) << script.body() << turn << 0;
    }

    // A stray byte, and a character cut short (one U+FFFD for each of its bytes).
    QTest::newRow("malformed bytes become U+FFFD")
        << QByteArray("event: thinking\ndata: {\"text\":\"a\xff" "b\xe6\x95\"}\n\nevent: done\ndata: {}\n\n")
        << QStringList{QStringLiteral("thinking {\"text\":\"a\uFFFDb\uFFFD\uFFFD\"}"), QStringLiteral("done {}")} << 0;

    // One large read of many small events is a healthy stream.
    QByteArray many;
    QStringList manyEvents;
    // The limit is for one unfinished block, not for the size of a read, so twice the limit in
    // finished blocks must pass. The counter i makes each event different, so a lost or swapped
    // one shows up.
    for (int i = 0; many.size() < 2 * SseEventParser::kMaxOpenBlockBytes; ++i) {
        const Json data{{"delta", "好"}, {"i", i}};
        many += sseBlock(QStringLiteral("thinking_delta"), data);
        manyEvents << QStringLiteral("thinking_delta ") + json::dump(data);
    }
    QTest::newRow("2 MiB of complete small blocks") << many << manyEvents << 0;

    // A block that never ends: the error event, then nothing.
    QByteArray endless = "event: thinking\n";
    // The extra 4096 bytes are needed because line ends do not count towards the limit. Each data
    // line takes 1007 bytes here but counts as 1006, so at a limit of 1 MiB about 1040 bytes of
    // the text are not counted.
    while (endless.size() <= SseEventParser::kMaxOpenBlockBytes + 4096)
        endless += "data: " + QByteArray(1000, 'x') + '\n';
    QTest::newRow("an endless block overflows")
        << endless << QStringList{QStringLiteral(R"(error {"message":"SSE buffer overflow"})")} << 0;
}

void AgentStreamTest::parserReadsEvents()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, events);
    QFETCH(int, warnings);
    // A character or a CRLF split between two pieces arrives whole.
    const bool large = stream.size() > 64 * 1024;
    // Piece 0 feeds everything at once. Streams above 64 KiB skip the sizes 1, 2 and 7, as a 2 MiB
    // stream fed byte by byte would mean some two million calls.
    for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(64), qsizetype(4096)}) {
        if (large && piece > 0 && piece < 64)
            continue;
        // Taken anew for each piece size, since the warnings of the sizes before are still in the
        // ring.
        const int before = sseWarnings();
        QCOMPARE(parseInPieces(stream, piece), events);
        QCOMPARE(sseWarnings() - before, warnings);
    }
    // Both rows that expect a warning carry this number in their data, once as plain text and once
    // inside a JSON number.
    for (const QString &line : Logger::ringLines())
        QVERIFY2(!line.contains(QStringLiteral("13800000000")), qPrintable(line));
}

void AgentStreamTest::openBlockLimit_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<bool>("overflows");

    const qsizetype limit = SseEventParser::kMaxOpenBlockBytes;
    // Counted: the bytes of the block's lines ("event: a" is 8) and the open line.
    const QByteArray head = "event: a\n";
    const QByteArray open = "data: {\"t\":\"";
    // The open line starts with 12 bytes, so the filler that exactly reaches the limit is limit -
    // 8 - 12 bytes long. One byte more must overflow.
    const qsizetype atLimit = limit - 8 - open.size();
    QTest::newRow("open line up to the limit") << QList<QByteArray>{head, open + QByteArray(atLimit, 'x')} << false;
    QTest::newRow("one byte past it") << QList<QByteArray>{head, open + QByteArray(atLimit + 1, 'x')} << true;
    const QByteArray comment = ": " + QByteArray(600'000, 'c') + '\n';
    // The comment line counts although its content is ignored. It is 600,003 bytes long with its
    // line end and counts as 600,002. The filler is shortened by 600,001, so the total is one byte
    // past the limit.
    QTest::newRow("complete lines and the open line add up")
        << QList<QByteArray>{head + comment, open + QByteArray(atLimit - comment.size() + 2, 'x')} << true;
    // The same total as "one byte past it", but spread over several reads: the count has to carry
    // over from one feed() to the next. The halves are written so that they add up to atLimit + 1
    // even when atLimit is odd.
    QTest::newRow("in small pieces") << QList<QByteArray>{head, open, QByteArray(atLimit / 2, 'x'),
                                                          QByteArray(atLimit - atLimit / 2 + 1, 'x')}
                                     << true;
}

void AgentStreamTest::openBlockLimit()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(bool, overflows);
    SseEventParser parser;
    QList<SseEvent> seen;
    const SseEventParser::EventCallback collect = [&seen](const SseEvent &event) {
        seen << event;
        return true;
    };
    bool more = true;
    // Keeps the answer to the last chunk, which is the one that crosses the limit in the
    // overflowing rows.
    for (const QByteArray &chunk : chunks)
        more = parser.feed(chunk, collect);
    QCOMPARE(more, !overflows);
    // The rest of the block and one more event.
    const bool afterwards = parser.feed("\"}\n\nevent: done\ndata: {}\n\n", collect);
    parser.finish(collect);
    // Overflow is final: the parser refuses the next feed() and does not report the well-formed
    // "done" block in it. A size of 0 shows that the open block was let go and not kept in memory.
    if (overflows) {
        QVERIFY(!afterwards);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(describeEvent(seen.first()), QStringLiteral(R"(error {"message":"SSE buffer overflow"})"));
        QCOMPARE(parser.openBlockSize(), 0);
    } else {
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.first().type, QStringLiteral("a"));
        // 12 is the length of the opening data: {"t":" in the last chunk, so what remains is the
        // filler. The closing quote came with the later feed, which shows that a block exactly at
        // the limit can still be finished.
        QCOMPARE(seen.first().data.at("t").get_ref<const std::string &>().size(), size_t(chunks.last().size() - 12));
        QCOMPARE(seen.last().type, QStringLiteral("done"));
    }
}

// parseSseBlock() gets the text of a single block, already decoded, so these rows need no blank
// line to close it. The rules are otherwise those of the stream: both an event and data, and the
// data a JSON object.
void AgentStreamTest::oneBlock_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("event"); // empty: none

    QTest::newRow("lf") << QStringLiteral("event: a\ndata: {\"x\":1}") << QStringLiteral(R"(a {"x":1})");
    // The line ends are mixed on purpose: a CRLF comes first and a lone CR separates the two data
    // lines, whose parts {"x": and 1} make one object.
    QTest::newRow("crlf and cr lines") << QStringLiteral("\r\nevent: a\r\ndata: {\"x\":\rdata: 1}\r\n")
                                       << QStringLiteral(R"(a {"x":1})");
    QTest::newRow("empty text") << QStringLiteral("  \n ") << QString();
    QTest::newRow("no data") << QStringLiteral("event: a\nid: 3") << QString();
    QTest::newRow("a string value") << QStringLiteral("event: a\ndata: \"text\"") << QString();
    // Within one block an empty line is just a line.
    QTest::newRow("an empty line inside") << QStringLiteral("event: a\n\ndata: {\"x\":\"客户\"}")
                                          << QStringLiteral(R"(a {"x":"客户"})");
}

void AgentStreamTest::oneBlock()
{
    QFETCH(QString, text);
    QFETCH(QString, event);
    const std::optional<SseEvent> parsed = parseSseBlock(text);
    QCOMPARE(parsed ? describeEvent(*parsed) : QString(), event);
}

namespace {

// Collects what a stream emits. The two endings are counted rather than flagged, so a stream that
// ends twice, or both ways, is noticed.
struct StreamRecord
{
    QStringList events;
    std::optional<HttpError> failure;
    int ended = 0;
    int failed = 0;

    // The slots write into this record, so it must stay in place while the stream can still emit.
    // With the stream as context, the connections go away together with it.
    void watch(AgentEventStream &stream)
    {
        QObject::connect(&stream, &AgentEventStream::eventReceived, &stream,
                         [this](const SseEvent &event) { events << describeEvent(event); });
        QObject::connect(&stream, &AgentEventStream::failed, &stream, [this](const HttpError &error) {
            ++failed;
            failure = error;
        });
        QObject::connect(&stream, &AgentEventStream::ended, &stream, [this] { ++ended; });
    }
    [[nodiscard]] bool isOver() const { return ended + failed > 0; }
};

} // namespace

// The column shape picks which optional fields the test fills in: 0 for none, 1 for the full set,
// 2 for some.
void AgentStreamTest::requestCarriesTheTurn_data()
{
    QTest::addColumn<QString>("partnerId");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");

    QTest::newRow("content only") << QStringLiteral("p1") << 0
                                  << QStringLiteral("/api/v1/agent/partners/p1/messages/stream")
                                  << QStringLiteral(R"({"content":"约王总下周见面，电话 13800000000"})");
    QTest::newRow("everything, in order")
        << QStringLiteral("p1") << 1 << QStringLiteral("/api/v1/agent/partners/p1/messages/stream")
        << QStringLiteral(R"({"content":"约王总下周见面，电话 13800000000","client_id":"c9","client_name":"王总",)"
                          R"("pending_id":"pd3","workspace_card":{"type":"clarify","question":"哪天？"},)"
                          R"("images":["data:image/png;base64,AAAA"],"quick_command":true})");
    // An unset field is left out, but one set to an empty text is sent: clientId is missing from
    // the body while pendingId appears as "". Empty images and a quickCommand that was not set are
    // left out as well.
    QTest::newRow("some, empty images left out")
        << QStringLiteral("p1") << 2 << QStringLiteral("/api/v1/agent/partners/p1/messages/stream")
        << QStringLiteral(R"({"content":"约王总下周见面，电话 13800000000","client_name":"王总","pending_id":""})");
    // The slash, the space and the hash become %2F, %20 and %23, so the id stays one segment of
    // the path.
    QTest::newRow("a partner id with a slash is one segment")
        << QStringLiteral("team/7 #a") << 0 << QStringLiteral("/api/v1/agent/partners/team%2F7%20%23a/messages/stream")
        << QStringLiteral(R"({"content":"约王总下周见面，电话 13800000000"})");
}

void AgentStreamTest::requestCarriesTheTurn()
{
    QFETCH(QString, partnerId);
    QFETCH(int, shape);
    QFETCH(QString, path);
    QFETCH(QString, body);
    StreamFixture &fx = *g_streamFixture;
    AgentStreamScript script;
    script.events = {{QStringLiteral("done"), Json::object()}};
    fx.routes.routeStream(partnerId, script);

    agent_api::StreamMessageRequest turn;
    turn.partnerId = partnerId;
    turn.content = QStringLiteral("约王总下周见面，电话 13800000000");
    if (shape == 1) {
        turn.clientId = QStringLiteral("c9");
        turn.clientName = QStringLiteral("王总");
        turn.pendingId = QStringLiteral("pd3");
        turn.workspaceCard = Json{{"type", "clarify"}, {"question", "哪天？"}};
        turn.images = {QStringLiteral("data:image/png;base64,AAAA")};
        turn.quickCommand = true;
    } else if (shape == 2) {
        turn.clientName = QStringLiteral("王总");
        turn.pendingId = QString();
    }
    auto stream = agent_api::streamMessage(turn);
    StreamRecord record;
    // Connected only after streamMessage() has returned. This works because the answer arrives
    // through the event loop, which first runs in waitUntil().
    record.watch(*stream);
    QVERIFY(waitUntil([&] { return record.isOver(); }));
    QCOMPARE(record.ended, 1);
    QCOMPARE(record.events, QStringList{QStringLiteral("done {}")});

    const QList<RecordedRequest> sent = fx.routes.streamRequests(partnerId);
    QCOMPARE(sent.size(), 1);
    const RecordedRequest &request = sent.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.url.path(QUrl::FullyEncoded), path);
    QCOMPARE(request.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QCOMPARE(request.header("Accept"), QByteArray("text/event-stream"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(request.header("X-Device-ID"), QByteArray("dev-1"));
    QCOMPARE(request.header("X-Tenant-ID"), QByteArray("t-1"));
    // Compares the start only, as a charset may follow the media type.
    QVERIFY(request.header("Content-Type").startsWith("application/json"));
    // The body is compared as dumped text, so the order of its keys is checked too.
    QCOMPARE(json::dump(FakeAgentWorkspaceRoutes::bodyOf(request)), body);
    // A turn may think for minutes; only an upload standing still for 30 s fails the send.
    const HttpRequest http = agent_api::streamMessageHttpRequest(turn);
    QCOMPARE(qint64(http.receiveTimeout.count()), qint64(180'000));
    QCOMPARE(qint64(http.sendTimeout.count()), qint64(30'000));
    // Neither the prompt nor the body reaches a log line.
    for (const QString &line : Logger::ringLines())
        QVERIFY2(!line.contains(QStringLiteral("13800000000")) && !line.contains(QStringLiteral("王总")), qPrintable(line));
}

// The enum values travel as int and are cast back in the test. The column end is used only in rows
// where cut is true; the others keep the script's own ending.
void AgentStreamTest::scriptedStreamArrivesWhole_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<int>("piece");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("end");

    const int whole = int(FakeStreamEnd::complete);
    QTest::newRow("lf in one piece") << int(SseFraming::lf) << 0 << false << whole;
    QTest::newRow("crlf in 7-byte pieces") << int(SseFraming::crlf) << 7 << false << whole;
    QTest::newRow("cr byte by byte") << int(SseFraming::cr) << 1 << false << whole;
    QTest::newRow("cut in the middle of a block") << int(SseFraming::lf) << 64 << true << int(FakeStreamEnd::cut);
    // Qt can end a chunked body cut by the peer as if it had been complete:
    // the half block is what tells.
    QTest::newRow("ended in the middle of a block") << int(SseFraming::lf) << 64 << true << whole;
}

void AgentStreamTest::scriptedStreamArrivesWhole()
{
    QFETCH(int, framing);
    QFETCH(int, piece);
    QFETCH(bool, cut);
    QFETCH(int, end);
    StreamFixture &fx = *g_streamFixture;
    AgentStreamScript script;
    script.events = turnEvents();
    script.framing = SseFraming(framing);
    if (piece > 0)
        script.pieceSizes = {piece};
    if (cut) {
        // The block stops inside a JSON string, with neither a closing brace nor a blank line.
        script.trailing = "event: thinking\ndata: {\"text\":\"半";
        script.end = FakeStreamEnd(end);
    }
    fx.routes.routeStream(QStringLiteral("p1"), script);

    agent_api::StreamMessageRequest turn;
    turn.partnerId = QStringLiteral("p1");
    turn.content = QStringLiteral("约王总");
    auto stream = agent_api::streamMessage(turn);
    StreamRecord record;
    record.watch(*stream);
    QVERIFY(waitUntil([&] { return record.isOver(); }));
    // Holds for the cut rows too: events completed before the break are still delivered.
    QCOMPARE(record.events, described(turnEvents()));
    if (cut) {
        // A dropped connection fails the stream; its half block is not read.
        QCOMPARE(record.failed, 1);
        QCOMPARE(record.ended, 0);
        // Both cut rows must give this kind, even the one whose response ends as if complete. No
        // response goes with the error, unlike a refusal, which carries one.
        QCOMPARE(record.failure->kind(), HttpErrorKind::connectionError);
        QVERIFY(!record.failure->response());
    } else {
        QCOMPARE(record.ended, 1);
        QCOMPARE(record.failed, 0);
    }
    // A failed stream counts as finished too.
    QVERIFY(stream->isFinished());
}

// The last block can be broken in two ways. Here its JSON text is closed but holds a number too
// large for a double, so the block is dropped with one warning and the stream still ends normally.
// A block that breaks off halfway makes the stream fail instead, as scriptedStreamArrivesWhole()
// shows.
void AgentStreamTest::unreadableLastBlockStillEndsTheStream()
{
    StreamFixture &fx = *g_streamFixture;
    // The last block has no empty line after it: it is read when the response ends.
    AgentStreamScript script;
    script.events = {{QStringLiteral("thinking"), Json{{"text", "a"}}}};
    script.trailing = "event: done\ndata: {\"credit\":1e400}";
    fx.routes.routeStream(QStringLiteral("p1"), script);

    agent_api::StreamMessageRequest turn;
    turn.partnerId = QStringLiteral("p1");
    turn.content = QStringLiteral("约王总");
    auto stream = agent_api::streamMessage(turn);
    StreamRecord record;
    record.watch(*stream);
    const int before = sseWarnings();
    QVERIFY(waitUntil([&] { return record.isOver(); }));
    // One more round of the event loop, so that a second ending signal would be counted before the
    // sum is compared with 1.
    QCoreApplication::processEvents();
    QCOMPARE(record.ended + record.failed, 1);
    QCOMPARE(record.ended, 1);
    QCOMPARE(record.events, QStringList{QStringLiteral(R"(thinking {"text":"a"})")});
    QCOMPARE(sseWarnings() - before, 1);
    QVERIFY(stream->isFinished());
}

// A refusal ends in failed with kind badResponse. It keeps the status and the parsed body, so a
// caller can read the server's detail text.
void AgentStreamTest::refusalReachesFailed()
{
    StreamFixture &fx = *g_streamFixture;
    fx.routes.routeStreamRefusal(QStringLiteral("p1"), 410, R"({"detail":"会话已结束"})");
    agent_api::StreamMessageRequest turn;
    turn.partnerId = QStringLiteral("p1");
    turn.content = QStringLiteral("在吗");
    auto stream = agent_api::streamMessage(turn);
    StreamRecord record;
    record.watch(*stream);
    QVERIFY(waitUntil([&] { return record.isOver(); }));
    QCOMPARE(record.failed, 1);
    QCOMPARE(record.ended, 0);
    QVERIFY(record.events.isEmpty());
    QCOMPARE(record.failure->kind(), HttpErrorKind::badResponse);
    QCOMPARE(record.failure->status(), 410);
    QVERIFY(record.failure->response());
    QCOMPARE(json::stringAt(record.failure->response()->data, "detail"), QStringLiteral("会话已结束"));
}

void AgentStreamTest::cancelMidStream_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("cancel in the event's slot") << 0;
    QTest::newRow("delete in the event's slot") << 1;
    QTest::newRow("cancel between pieces") << 2;
}

void AgentStreamTest::cancelMidStream()
{
    QFETCH(int, how);
    StreamFixture &fx = *g_streamFixture;
    const QList<ScriptedSseEvent> events = turnEvents();
    // Two events in the first piece, the rest later; the stream never ends.
    AgentStreamScript script;
    script.events = events;
    // The first piece is exactly the first two blocks, so both reach the parser in one read. The
    // second size is larger than what remains and sends the rest at once.
    script.pieceSizes = {AgentStreamScript::block(events.at(0)).size() + AgentStreamScript::block(events.at(1)).size(),
                         1 << 20};
    script.delayMs = 100;
    // The server never closes, so an ending signal could not come from it, and abandonedStreams()
    // counts the connection that the client gave up.
    script.end = FakeStreamEnd::hang;
    fx.routes.routeStream(QStringLiteral("p1"), script);

    agent_api::StreamMessageRequest turn;
    turn.partnerId = QStringLiteral("p1");
    turn.content = QStringLiteral("约王总");
    std::unique_ptr<AgentEventStream> stream = agent_api::streamMessage(turn);
    StreamRecord record;
    record.watch(*stream);
    // Connected after record.watch(), and Qt calls slots in the order they were connected. So the
    // record notes the first event before this slot cancels or deletes the stream.
    if (how != 2) {
        QObject::connect(stream.get(), &AgentEventStream::eventReceived, stream.get(), [&stream, how] {
            if (how == 0)
                stream->cancel();
            else
                stream.reset();
        });
    }
    QVERIFY(waitUntil([&] { return !record.events.isEmpty(); }));
    if (how == 2)
        stream->cancel();
    // Cancelling between pieces allows one or two events, depending on how far the event loop got.
    // Cancelling in the slot allows exactly one.
    const qsizetype seen = record.events.size();
    // In a slot: the second event of the same piece never comes.
    if (how == 2)
        QVERIFY(seen <= 2);
    else
        QCOMPARE(seen, 1);
    // The fake sees the socket close; nothing is emitted after the cancel.
    QVERIFY(waitUntil([&] { return fx.backend.abandonedStreams() == 1; }));
    // Gives signals that are still queued a chance to arrive, so that the comparisons below would
    // see them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(record.events.size(), seen);
    QCOMPARE(record.ended + record.failed, 0);
    // Null after the row that deletes the stream. In the other rows a cancelled stream is not a
    // finished one: the two states stay apart.
    if (stream) {
        QVERIFY(stream->isCancelled());
        QVERIFY(!stream->isFinished());
    }
}

// Takes one turn the whole way, from bytes through the parser and handleStreamEvent() to the
// messages of a page. With pieces of 5 bytes, CRLF pairs and three-byte characters get split
// between reads, and the text must still come out whole.
void AgentStreamTest::scriptedTurnFoldsIntoMessages()
{
    StreamFixture &fx = *g_streamFixture;
    AgentStreamScript script;
    script.events = {
        {QStringLiteral("user_message"), Json{{"id", "srv_u"}, {"content", "约王总下周见面"}}},
        {QStringLiteral("iteration"), Json{{"count", 1}}},
        {QStringLiteral("thinking"), Json{{"text", "先查客户"}}},
        {QStringLiteral("tool_call"), Json{{"tools", Json::array({Json{{"tool", "search_clients"}, {"args", {{"q", "王总"}}}}})}}},
        {QStringLiteral("observation"), Json{{"summary", "找到 1 位客户"}}},
        {QStringLiteral("assistant_message"),
         Json{{"id", "srv_a"}, {"content", "已为你约好。"}, {"cards", Json::array({Json{{"type", "war_report"}, {"report", "r"}}})}}},
        {QStringLiteral("done"), Json{{"credit_consumed", 2}}},
    };
    script.framing = SseFraming::crlf;
    script.pieceSizes = {5};
    fx.routes.routeStream(QStringLiteral("p1"), script);

    // Declared before the stream, so it is destroyed after it: the slot below holds a reference to
    // the page.
    FoldPage page;
    agent_api::StreamMessageRequest turn;
    turn.partnerId = QStringLiteral("p1");
    turn.content = QStringLiteral("约王总下周见面");
    auto stream = agent_api::streamMessage(turn);
    // Connected apart from the record: the page folds each event as it comes, while the record
    // only tells when the stream is over.
    QObject::connect(stream.get(), &AgentEventStream::eventReceived, stream.get(),
                     [&page](const SseEvent &event) { handleStreamEvent(event, page.state, page.callbacks(), page.hooks()); });
    StreamRecord record;
    record.watch(*stream);
    QVERIFY(waitUntil([&] { return record.isOver(); }));
    QCOMPARE(record.ended, 1);

    QCOMPARE(page.userEchoes, 1);
    // The observation names no tool, yet its summary must end up on the search_clients step and
    // mark it as a success.
    QCOMPARE(page.describe(), QStringLiteral("user:srv_u:约王总下周见面 | think#1:先查客户✓ | "
                                             "tools#1:search_clients=success=找到 1 位客户 | obs#1:找到 1 位客户 | "
                                             "text:已为你约好。$2"));
    QCOMPARE(page.cardTypes(), QStringLiteral("war_report"));
    // The credit_consumed of the done event must be passed on exactly once.
    QCOMPARE(page.creditCounter, QList<int>{2});
}

#include "moc_agent_stream_test.cpp"
