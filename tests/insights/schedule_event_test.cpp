#include "schedule_event_test.h"

#include "app/core/json_reader.h"
#include "app/insights/schedule/local_schedule_event_repository.h"
#include "app/insights/schedule/schedule_api.h"
#include "insights_fixture.h"
#include "tests/support/fake_insights_routes.h"

#include <QTest>

#include <ctime>

using namespace corvana;
namespace calendar = corvana::test::calendar_routes;

namespace {

std::unique_ptr<test::InsightsFixture> g_fixture;
QByteArray g_oldTz;

ScheduleEvent makeEvent(const QString &id, const DateTime &start, const DateTime &end)
{
    ScheduleEvent e;
    e.id = id;
    e.title = QStringLiteral("拜访 ") + id;
    e.startTime = start;
    e.endTime = end;
    return e;
}

LocalScheduleEventRepository localRepository()
{
    return LocalScheduleEventRepository(LocalDatabase::current());
}

} // namespace

void ScheduleEventTest::initTestCase()
{
    // UTC+8 without daylight saving, so 01:00Z is 09:00 on the wall.
    g_oldTz = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

void ScheduleEventTest::cleanupTestCase()
{
    if (g_oldTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", g_oldTz);
    tzset();
}

void ScheduleEventTest::init()
{
    g_fixture = std::make_unique<test::InsightsFixture>();
}

void ScheduleEventTest::cleanup()
{
    g_fixture.reset();
}

void ScheduleEventTest::seriesIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("parentId");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("series");
    QTest::addColumn<bool>("instance");
    const QString weekly = QStringLiteral("RRULE:FREQ=WEEKLY");
    QTest::newRow("instance of e1") << QStringLiteral("e1#3") << QString() << weekly << QStringLiteral("e1") << true;
    QTest::newRow("parent decides") << QStringLiteral("x9") << QStringLiteral("e1") << QString()
                                    << QStringLiteral("e1") << true;
    QTest::newRow("not recurring keeps its #") << QStringLiteral("a#1") << QString() << QString()
                                               << QStringLiteral("a#1") << false;
    QTest::newRow("leading #") << QStringLiteral("#5") << QString() << weekly << QStringLiteral("#5") << false;
}

void ScheduleEventTest::seriesIds()
{
    QFETCH(QString, id);
    QFETCH(QString, parentId);
    QFETCH(QString, rule);
    QFETCH(QString, series);
    QFETCH(bool, instance);
    ScheduleEvent e = makeEvent(id, DateTime::now(), DateTime::now());
    if (!parentId.isEmpty())
        e.parentId = parentId;
    if (!rule.isEmpty())
        e.recurrenceRule = rule;
    QCOMPARE(e.seriesId(), series);
    QCOMPARE(e.isInstance(), instance);
    const ScheduleEvent master = e.seriesMaster();
    QCOMPARE(master.id, series);
    QVERIFY(!master.parentId);
    QCOMPARE(master.startTime, e.startTime);
}

void ScheduleEventTest::readsServerEvents()
{
    const Json plain = *json::parse(calendar::eventJson({QStringLiteral("e1"), QStringLiteral("t"),
                                                         QStringLiteral("2025-03-17T01:00:00Z"),
                                                         QStringLiteral("2025-03-17T02:00:00Z"), std::nullopt}));
    const ScheduleEvent e = ScheduleEvent::fromJson(plain);
    QCOMPARE(e.eventType, ScheduleEventType::visit);
    QCOMPARE(e.priority, 3);
    QVERIFY(!e.remindOffsetMinutes);
    Json other = plain;
    other["event_type"] = "Visit";
    other["priority"] = 4.9;
    other["status"] = "done";
    const ScheduleEvent odd = ScheduleEvent::fromJson(other);
    QCOMPARE(odd.eventType, ScheduleEventType::unknown);
    QCOMPARE(odd.status, ScheduleEventStatus::unknown);
    QCOMPARE(odd.priority, 4);
    QCOMPARE(scheduleEventTypeLabel(odd.eventType), QStringLiteral("日程"));
    Json noId = plain;
    noId.erase("id");
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)ScheduleEvent::fromJson(noId));
    Json badTime = plain;
    badTime["start_time"] = "tomorrow";
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)ScheduleEvent::fromJson(badTime));
}

void ScheduleEventTest::timesRoundTripInUtc()
{
    const ScheduleEvent e = ScheduleEvent::fromJson(*json::parse(calendar::eventJson()));
    QVERIFY(!e.startTime.isUtc());
    QCOMPARE(e.startTime.hour(), 9);
    const Json body = e.toJson();
    QCOMPARE(json::textOf(body.at("start_time")), QStringLiteral("2025-03-17T01:00:00.000Z"));
    // Only what a create sends, in its order.
    QStringList keys;
    for (const auto &item : body.items())
        keys << QString::fromStdString(item.key());
    QCOMPARE(keys, (QStringList{QStringLiteral("title"), QStringLiteral("start_time"), QStringLiteral("end_time"),
                                QStringLiteral("event_type"), QStringLiteral("priority")}));
}

void ScheduleEventTest::cloudListSendsTheWindow()
{
    auto &backend = *g_fixture->backend;
    calendar::routeListEvents(backend, {calendar::eventJson()}, true);
    ScheduleApi api(ApiClient::instance());
    const auto list = test::runTaskValue(api.listEvents(DateTime::utc(2024, 1, 7, 16), DateTime::utc(2024, 1, 14, 16),
                                                        ScheduleEventType::call));
    QCOMPARE(list.events.size(), 1);
    QVERIFY(list.truncated);
    const auto sent = backend.requestsTo(calendar::eventsPath);
    QCOMPARE(sent.first().query(QStringLiteral("start_date")), QStringLiteral("2024-01-07T16:00:00.000Z"));
    QCOMPARE(sent.first().query(QStringLiteral("end_date")), QStringLiteral("2024-01-14T16:00:00.000Z"));
    QCOMPARE(sent.first().query(QStringLiteral("event_type")), QStringLiteral("call"));

    // Not a list: logged and passed on.
    backend.route("GET", calendar::eventsPath, test::FakeReply::json(R"({"events":[]})"));
    bool threw = false;
    try {
        (void)test::runTaskValue(api.listEvents(DateTime::now(), DateTime::now()));
    } catch (const std::exception &) {
        threw = true;
    }
    QVERIFY(threw);
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("获取日程列表")).size(), 1);
}

void ScheduleEventTest::cloudWritesFollowTheTwoHundredRule()
{
    auto &backend = *g_fixture->backend;
    ScheduleApi api(ApiClient::instance());
    QStringList shown;
    const auto onError = [&](const QString &text) { shown << text; };
    const ScheduleEvent draft = ScheduleEvent::fromJson(*json::parse(calendar::eventJson()));

    // Any 2xx with a readable event is a success (the backend says 201, a proxy may say 200).
    calendar::routeCreateEvent(backend, calendar::eventJson({QStringLiteral("e7")}), 200);
    const auto created = test::runTaskValue(api.createEvent(draft, onError));
    QVERIFY(created);
    QCOMPARE(created->id, QStringLiteral("e7"));

    // The instance's "#" goes out as %23: one path segment (the fake backend matches decoded paths).
    calendar::routeUpdateEvent(backend, QStringLiteral("e1#3"), calendar::eventJson({QStringLiteral("e1#3")}));
    const auto updated = test::runTaskValue(api.updateEvent(QStringLiteral("e1#3"), Json{{"title", "新"}}, onError));
    QVERIFY(updated);
    QCOMPARE(backend.requests().last().url.toString(QUrl::FullyEncoded),
             backend.baseUrl() + QStringLiteral("/api/v1/calendar/events/e1%233"));

    calendar::routeCreateEvent(backend, R"({"detail":"时间冲突"})", 409);
    QVERIFY(!test::runTaskValue(api.createEvent(draft, onError)));
    QCOMPARE(shown, QStringList{QStringLiteral("时间冲突")});
    // An answer without an id: logged, no text for the user.
    calendar::routeCreateEvent(backend, R"({"title":"x"})", 201);
    QVERIFY(!test::runTaskValue(api.createEvent(draft, onError)));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("创建日程")).size(), 2);

    calendar::routeDeleteEvent(backend, QStringLiteral("e1"), 204);
    QVERIFY(test::runTaskValue(api.deleteEvent(QStringLiteral("e1"))));
    calendar::routeDeleteEvent(backend, QStringLiteral("e2"), 404);
    QVERIFY(!test::runTaskValue(api.deleteEvent(QStringLiteral("e2"))));
}

void ScheduleEventTest::localCreateKeepsAnExistingRow()
{
    auto repo = localRepository();
    const DateTime start = DateTime::local(2025, 3, 17, 9);
    ScheduleEvent first = makeEvent(QStringLiteral("e1"), start, start.addSeconds(3600));
    first.clientName = QStringLiteral("星河科技");
    first.aiGenerated = true;
    const auto stored = test::runTaskValue(repo.createEvent(first));
    QVERIFY(stored);
    QCOMPARE(*stored, first);
    ScheduleEvent again = first;
    again.title = QStringLiteral("另一个");
    QCOMPARE(test::runTaskValue(repo.createEvent(again))->title, first.title);
    const auto fresh = test::runTaskValue(repo.createEvent(makeEvent(QString(), start, start)));
    QCOMPARE(fresh->id.size(), 36);
    // Schedule events never sync: nothing queued.
    QCOMPARE(test::runTaskValue(LocalDatabase::current()->count(LocalSyncOutboxTable::def)), 0);
    QVERIFY(test::runTaskValue(repo.deleteEvent(QStringLiteral("e1"))));
    QVERIFY(!test::runTaskValue(repo.deleteEvent(QStringLiteral("e1"))));
}

void ScheduleEventTest::localUpdate_data()
{
    QTest::addColumn<QByteArray>("changes");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("startHour");
    QTest::addColumn<QString>("title");
    QTest::newRow("empty start is refused") << QByteArray(R"({"start_time":"","title":"改"})") << false << 9
                                            << QStringLiteral("拜访 e1");
    QTest::newRow("null start keeps it") << QByteArray(R"({"start_time":null,"title":"改"})") << true << 9
                                         << QStringLiteral("改");
    QTest::newRow("new start") << QByteArray(R"({"start_time":"2025-03-17T03:00:00Z"})") << true << 11
                               << QStringLiteral("拜访 e1");
    QTest::newRow("recurrence keys ignored")
        << QByteArray(R"({"recurrence_rule":"RRULE:FREQ=DAILY","remind_offset_minutes":15,"title":null})") << true
        << 9 << QStringLiteral("拜访 e1");
}

void ScheduleEventTest::localUpdate()
{
    QFETCH(QByteArray, changes);
    QFETCH(bool, accepted);
    QFETCH(int, startHour);
    QFETCH(QString, title);
    auto repo = localRepository();
    const DateTime start = DateTime::local(2025, 3, 17, 9);
    ScheduleEvent e = makeEvent(QStringLiteral("e1"), start, start.addSeconds(7200));
    e.description = QStringLiteral("带样品");
    QVERIFY(test::runTaskValue(repo.createEvent(e)));
    const auto updated = test::runTaskValue(repo.updateEvent(QStringLiteral("e1"), *json::parse(changes)));
    QCOMPARE(updated.has_value(), accepted);
    const auto row = test::runTaskValue(repo.getEvent(QStringLiteral("e1")));
    QCOMPARE(row->startTime.hour(), startHour);
    QCOMPARE(row->title, title);
    QCOMPARE(row->description, e.description);
    QVERIFY(!row->recurrenceRule && !row->remindOffsetMinutes);
    QVERIFY(!test::runTaskValue(repo.updateEvent(QStringLiteral("nope"), Json::object())));
}

void ScheduleEventTest::localWindowEdges()
{
    auto repo = localRepository();
    const DateTime from = DateTime::local(2025, 3, 17);
    const DateTime to = DateTime::local(2025, 3, 18);
    ScheduleEvent endsAtStart = makeEvent(QStringLiteral("b"), from.addSeconds(-3600), from);
    ScheduleEvent startsAtEnd = makeEvent(QStringLiteral("c"), to, to.addSeconds(3600));
    ScheduleEvent inside = makeEvent(QStringLiteral("a"), from.addSeconds(3600), from.addSeconds(7200));
    ScheduleEvent call = makeEvent(QStringLiteral("d"), from.addSeconds(3600), from.addSeconds(7200));
    call.eventType = ScheduleEventType::call;
    for (const auto &e : {endsAtStart, startsAtEnd, inside, call})
        QVERIFY(test::runTaskValue(repo.createEvent(e)));
    const auto all = test::runTaskValue(repo.listEvents(from, to));
    QStringList ids;
    for (const auto &e : all.events)
        ids << e.id;
    // Ending exactly at the window start counts; starting at its end does not; ties by id.
    QCOMPARE(ids, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("d")}));
    QVERIFY(!all.truncated);
    const auto calls = test::runTaskValue(repo.listEvents(from, to, ScheduleEventType::call));
    QCOMPARE(calls.events.size(), 1);
    QCOMPARE(calls.events.first().id, QStringLiteral("d"));
}

void ScheduleEventTest::factoryFollowsTheDataMode()
{
    const auto cloud = createScheduleEventRepository();
    QVERIFY(dynamic_cast<ScheduleApi *>(cloud.get()));
    QVERIFY(createScheduleEventRepository() != cloud); // new per call
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    QVERIFY(dynamic_cast<LocalScheduleEventRepository *>(createScheduleEventRepository().get()));
    UserTierState::reset();
}

#include "moc_schedule_event_test.cpp"
