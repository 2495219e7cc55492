/*
 * Drives the telemetry queue through its public calls against a fake HTTP backend and checks what
 * stays queued and what goes over the wire. init builds the environment, the backend and the
 * service locator that the tests share, and cleanup takes them down again. Tests that save an
 * access token make sending possible; the rest watch the queue alone. The queue's text and the
 * time of the last flush sit under preference keys, and several tests write or read those keys
 * directly to set up or check a state.
 */
#include "telemetry_test.h"

#include "app/core/date_time.h"
#include "app/core/http/http_client.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"
#include "app/core/telemetry_queue.h"
#include "app/core/token_store.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QTest>

using namespace corvana;

namespace {
std::unique_ptr<test::TestEnv> telemetryEnv;
std::unique_ptr<test::FakeBackend> telemetryBackend;

// n goes into the id, the duration and the time, so a record can be recognised later by its
// duration alone: runRecord(7) lasts 7 ms and lies 7 ms after the base time.
AgentRunTelemetry runRecord(int n)
{
    AgentRunTelemetry r;
    r.intentId = QStringLiteral("intent-%1").arg(n);
    r.durationMs = n;
    r.createdAt = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000 + n);
    return r;
}

// Reduces the stored queue to durations in stored order. As runRecord gives each n its own
// duration, first() and last() tell which records were kept.
QList<qint64> queuedDurations()
{
    QList<qint64> out;
    for (const Json &r : TelemetryQueue::load())
        out.append(r["duration_ms"].get<qint64>());
    return out;
}
} // namespace

void TelemetryTest::init()
{
    telemetryEnv = std::make_unique<test::TestEnv>();
    telemetryBackend = std::make_unique<test::FakeBackend>();
    ServiceLocator::resetForTests();
    TokenStore::install(nullptr);
    test::runTask(ServiceLocator::init());
    // Must happen before a test enqueues anything, so that sends reach the fake backend.
    ServiceLocator::sharedClient().setBaseUrl(telemetryBackend->baseUrl());
}

void TelemetryTest::cleanup()
{
    // The locator goes first, while the backend its client points to still exists; the
    // environment, made first, goes last.
    ServiceLocator::resetForTests();
    telemetryBackend.reset();
    telemetryEnv.reset();
}

void TelemetryTest::disabledQueuesNothing()
{
    PreferencesStore::instance().setBool(QStringLiteral("settings_telemetry_enabled"), false);
    test::runTask(TelemetryQueue::enqueue(runRecord(1)));
    // No token is saved here, so an empty queue can only mean that the record was refused, not
    // that it was sent.
    QVERIFY(TelemetryQueue::load().isEmpty());
}

void TelemetryTest::keepsFiftyNewest()
{
    // No access token: nothing is sent, the queue only grows.
    for (int i = 1; i <= 51; ++i)
        test::runTask(TelemetryQueue::enqueue(runRecord(i)));
    const auto durations = queuedDurations();
    // 51 records against a cap of 50: record 1 is pushed out and the durations run from 2 to 51.
    QCOMPARE(durations.size(), 50);
    QCOMPARE(durations.first(), 2);
    QCOMPARE(durations.last(), 51);
}

void TelemetryTest::sendTriggers()
{
    test::runTask(saveAuthToken(QStringLiteral("tok")));
    // The route has to stand before the first enqueue, since that call already starts a send.
    telemetryBackend->route("POST", QStringLiteral("/api/v1/telemetry/batch"), test::FakeReply::json("{}"));
    // First record ever: due at once.
    test::runTask(TelemetryQueue::enqueue(runRecord(1)));
    // The send goes on after enqueue has returned. Both conditions are awaited so that the checks
    // below don't read a state in the middle of a flush.
    QVERIFY(test::waitUntil([] { return TelemetryQueue::load().isEmpty() && !TelemetryQueue::isFlushing(); }));
    const auto sent = telemetryBackend->requestsTo(QStringLiteral("/api/v1/telemetry/batch"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok"));
    QVERIFY(!sent.first().hasHeader("X-Device-ID"));
    const Json body = *json::parse(sent.first().body);
    QVERIFY(body["events"].size() == 1u);
    // runRecord sets no version, so this value is filled in when the record is written as JSON.
    QVERIFY(body["events"][0]["engine_version"] == Json("1.5.21"));
    QVERIFY(PreferencesStore::instance().getInt(QStringLiteral("local_telemetry_last_flush")).has_value());

    // A minute after a send: nine wait, the tenth sends.
    for (int i = 2; i <= 10; ++i)
        test::runTask(TelemetryQueue::enqueue(runRecord(i)));
    // Records 2 to 10 are the nine that wait, so the count stays at 1; record 11 is the tenth and
    // raises it to 2.
    QCOMPARE(telemetryBackend->countTo(QStringLiteral("/api/v1/telemetry/batch")), 1);
    test::runTask(TelemetryQueue::enqueue(runRecord(11)));
    QVERIFY(test::waitUntil([] { return TelemetryQueue::load().isEmpty() && !TelemetryQueue::isFlushing(); }));
    QCOMPARE(telemetryBackend->countTo(QStringLiteral("/api/v1/telemetry/batch")), 2);
}

void TelemetryTest::failedSendKeepsQueue()
{
    test::runTask(saveAuthToken(QStringLiteral("tok")));
    telemetryBackend->route("POST", QStringLiteral("/api/v1/telemetry/batch"), test::FakeReply::json("{}", 500));
    test::runTask(TelemetryQueue::enqueue(runRecord(1)));
    // The request is awaited first: before it has arrived, "not flushing" could simply mean that
    // the send has not begun.
    QVERIFY(test::waitUntil([] { return telemetryBackend->countTo(QStringLiteral("/api/v1/telemetry/batch")) == 1; }));
    QVERIFY(test::waitUntil([] { return !TelemetryQueue::isFlushing(); }));
    QCOMPARE(queuedDurations(), QList<qint64>{1});
    // A reply of 500 must not count as a flush, so no time is stored and record 1 stays queued.
    QVERIFY(!PreferencesStore::instance().getInt(QStringLiteral("local_telemetry_last_flush")).has_value());
}

void TelemetryTest::corruptQueueStartsFresh()
{
    // This text does not parse as JSON. The next enqueue has to replace it with a queue that holds
    // just the new record.
    PreferencesStore::instance().setString(QStringLiteral("local_telemetry_queue"), QStringLiteral("[{oops"));
    test::runTask(TelemetryQueue::enqueue(runRecord(5)));
    QCOMPARE(queuedDurations(), QList<qint64>{5});
}

void TelemetryTest::recordsQueuedDuringSendSurvive()
{
    test::runTask(saveAuthToken(QStringLiteral("tok")));
    // A last flush of just now keeps the first record from being sent at once, so the ten records
    // collect and leave in one batch.
    PreferencesStore::instance().setInt(QStringLiteral("local_telemetry_last_flush"), DateTime::now().millisecondsSinceEpoch());
    test::FakeReply slow = test::FakeReply::json("{}");
    // Holds the reply back long enough for more records to be queued while the send is still
    // running.
    slow.delayMs = 300;
    telemetryBackend->route("POST", QStringLiteral("/api/v1/telemetry/batch"), slow);
    for (int i = 1; i <= 10; ++i)
        test::runTask(TelemetryQueue::enqueue(runRecord(i)));
    QVERIFY(TelemetryQueue::isFlushing());
    // 45 more while the ten are in flight: the cap drops five of the sent ones.
    for (int i = 11; i <= 55; ++i)
        test::runTask(TelemetryQueue::enqueue(runRecord(i)));
    QVERIFY(test::waitUntil([] { return !TelemetryQueue::isFlushing(); }));
    // 10 + 45 = 55 records, cut to 50, leaves 6 to 55. When the reply comes, the sent ones still
    // there, 6 to 10, go too. Removing ten from the front by count would also lose 11 to 15.
    const auto left = queuedDurations();
    QCOMPARE(left.size(), 45);
    QCOMPARE(left.first(), 11);
    QCOMPARE(left.last(), 55);
}

// Null or absent fields are fine and an integer may serve as the confidence, but a whole-number
// field takes neither a fraction nor text.
void TelemetryTest::recordTypes_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("reads");
    QTest::newRow("all null") << QByteArray(R"({"intent_id":null,"route":null,"created_at":null})") << true;
    QTest::newRow("integer confidence") << QByteArray(R"({"confidence":1,"duration_ms":4})") << true;
    QTest::newRow("text confidence") << QByteArray(R"({"confidence":"0.8"})") << false;
    QTest::newRow("numeric intent") << QByteArray(R"({"intent_id":5})") << false;
    QTest::newRow("real duration") << QByteArray(R"({"duration_ms":1.5})") << false;
    QTest::newRow("text duration") << QByteArray(R"({"duration_ms":"12"})") << false;
    QTest::newRow("text created_at") << QByteArray(R"({"created_at":"2024-05-01T09:00:00"})") << false;
    QTest::newRow("real created_at") << QByteArray(R"({"created_at":1700000000000.5})") << false;
    QTest::newRow("boolean tool_calls") << QByteArray(R"({"tool_calls":true})") << false;
    QTest::newRow("numeric engine_version") << QByteArray(R"({"engine_version":1})") << false;
    QTest::newRow("not an object") << QByteArray(R"([1])") << false;
}

void TelemetryTest::recordTypes()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, reads);
    // Dereferenced unchecked, so every row must be valid JSON; only the types inside it may be
    // wrong.
    const Json value = *json::parse(record);
    const auto read = AgentRunTelemetry::fromJson(value);
    QCOMPARE(read.has_value(), reads);

    // The queue keeps what reads and drops the rest, one by one.
    Json queue = Json::array({value, runRecord(9).toJson()});
    // Writing the preference directly bypasses enqueue, so load alone judges the records. With a
    // bad first record, size 1 shows that its good neighbour survived.
    PreferencesStore::instance().setString(QStringLiteral("local_telemetry_queue"), json::dump(queue));
    QCOMPARE(TelemetryQueue::load().size(), reads ? 2 : 1);
}

void TelemetryTest::recordFields()
{
    const auto read = AgentRunTelemetry::fromJson(*json::parse(
        QByteArray(R"({"intent_id":"客户列表","confidence":1,"route":"local_fast_path","duration_ms":7,)"
                   R"("engine_version":null,"created_at":-1})")));
    QVERIFY(read);
    QCOMPARE(read->confidence, std::optional<double>(1.0));
    QCOMPARE(read->intentId, std::optional<QString>(QStringLiteral("客户列表")));
    QVERIFY(!read->engineVersion);
    QVERIFY(read->createdAt && !read->createdAt->isUtc());
    // -1 is a real time, one millisecond before the epoch, and must not be taken for a missing
    // one.
    QCOMPARE(read->createdAt->millisecondsSinceEpoch(), qint64(-1));
    const Json written = read->toJson();
    // A null version stays empty on reading and is filled in only on writing.
    QCOMPARE(json::dump(written["engine_version"]), QStringLiteral("\"1.5.21\""));
    QCOMPARE(json::dump(written["created_at"]), QStringLiteral("-1"));
    // A record without a time reads without one.
    const auto untimed = AgentRunTelemetry::fromJson(Json{{"route", "byok"}});
    QVERIFY(untimed && !untimed->createdAt);
    // Unlike the version, a missing time is not filled in; it is written as null.
    QCOMPARE(json::dump(untimed->toJson()["created_at"]), QStringLiteral("null"));
}

#include "moc_telemetry_test.cpp"
