/*
 * Runs the sync engine against a fake HTTP backend and a local database, then compares the
 * requests, outbox rows, conflicts, meta values and log lines. A push sends the outbox group by
 * group, clears what the answer accounts for and keeps the rest. A pull asks type by type from a
 * stored cursor and writes what it gets into the local tables. Some tests call SyncChangeApplier
 * directly to check that last step alone. Routes have to be set before the engine runs, and what a
 * later run knows of an earlier one is read from the outbox, the conflicts and the meta values.
 */
#include "push_pull_test.h"

#include "sync_fixture.h"

#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_first_write.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_change_applier.h"
#include "app/data/sync/sync_conflict_store.h"
#include "app/data/sync/sync_engine.h"
#include "app/data/sync/sync_http.h"
#include "app/data/sync/sync_runner.h"

#include <QTest>

namespace corvana::test {

namespace {

// create() takes no arguments, so the backend address, database and token are those the fixture
// set up; each caller here makes its SyncFixture first.
std::shared_ptr<SyncEngine> engine()
{
    return runTaskValue(SyncEngine::create());
}

// Starts from an empty object, so an empty list gives {} and not null. A key given twice keeps its
// last value.
Json obj(std::initializer_list<std::pair<const char *, Json>> entries)
{
    Json o = Json::object();
    for (const auto &[k, v] : entries)
        o[k] = v;
    return o;
}

// Builds one element of a pull page. The server_time key is left out unless a time is given, which
// lets a test serve changes that bring no cursor with them.
Json change(const QString &op, const Json &data, const Json &serverTime = nullptr)
{
    Json c = obj({{"op", json::toStd(op)}, {"data", data}});
    if (!serverTime.is_null())
        c["server_time"] = serverTime;
    return c;
}

QStringList entityIds(const std::vector<LocalSyncOutboxData> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.get(LocalSyncOutboxTable::entityId);
    return out;
}

// Inserts straight into the table and queues nothing, so the outbox of a test holds only the rows
// it queued itself.
void addClient(SyncFixture &fx, const QString &id)
{
    LocalClientsCompanion c;
    c.set(LocalClientsTable::id, id).set(LocalClientsTable::name, QStringLiteral("客户") + id).set(LocalClientsTable::createdAt, DateTime::now());
    fx.insert(c);
}

// Gives nullopt for a client that is not stored. The tests that use -> on the result count on the
// client being there.
std::optional<LocalClient> clientRow(SyncFixture &fx, const QString &id)
{
    LocalQuery q = LocalQuery::of<LocalClientsTable>();
    q.where(LocalClientsTable::id, CompareOp::equal, id);
    auto rows = runTaskValue(fx.db()->selectRows<LocalClientsTable>(q));
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

} // namespace

// Two rows for contact c1 and one for client k1 are queued. The older contact row is superseded,
// so two changes go out in two requests, the client's first, and afterwards all three rows are
// gone from the outbox.
void PushPullTest::pushSendsGroupsAndClearsAcceptedRows()
{
    SyncFixture fx;
    fx.acceptAllPushes();
    const DateTime t = DateTime::now();
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("create"), obj({{"id", "c1"}, {"v", 1}}), t.addSeconds(-5));
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("update"), obj({{"id", "c1"}, {"v", 2}}), t);
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), obj({{"id", "k1"}}), t);
    auto e = engine();
    const PushResult result = runTaskValue(e->push());
    QCOMPARE(result.accepted, qint64(2));
    QVERIFY(fx.outbox().empty());
    const auto requests = fx.backend().requestsTo(QStringLiteral("/api/v1/sync/push"));
    QCOMPARE(requests.size(), 2);
    const Json first = *json::parse(requests[0].body);
    const Json second = *json::parse(requests[1].body);
    QCOMPARE(first["entity_type"].get<std::string>(), std::string("client"));
    // Nothing was synced before, so the key is sent with null and not left out.
    QVERIFY(first["last_sync_at"].is_null());
    QCOMPARE(first["device_id"].get<std::string>(), std::string("dev-1"));
    // An ordinary push must not carry this key at all.
    QVERIFY(!first.contains("force"));
    // Only the newest row of the contact went out, and the next request carries the first answer's time.
    QCOMPARE(second["changes"].size(), size_t(1));
    QCOMPARE(second["changes"][0]["v"].get<int>(), 2);
    QVERIFY(tryParseDateTime(QString::fromStdString(second["last_sync_at"].get<std::string>())).has_value());
    QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer tok-1"));
    QVERIFY(!requests[0].hasHeader("X-Tenant-ID"));
    QCOMPARE(requests[0].header("Content-Type"), QByteArray("application/json"));

    // No token: no Authorization header at all.
    SyncEngineOptions bare;
    // This engine is built by hand with only an address and a database, so the fixture's token
    // does not reach it.
    bare.baseUrl = fx.backend().baseUrl();
    bare.db = fx.db();
    SyncEngine anonymous(bare);
    // The earlier requests did carry the header; clearing them makes front() the request of the
    // anonymous engine.
    fx.backend().clearRequests();
    (void)runTaskValue(anonymous.pushRequest({obj({{"id", "x"}})}, QStringLiteral("client")));
    QVERIFY(!fx.backend().requests().front().hasHeader("Authorization"));
}

// The clean-up after a push has to go by row id and not by entity. late-row belongs to the same
// contact as the pushed row, so deleting by entity would lose an edit that was never sent.
void PushPullTest::rowQueuedDuringPushSurvivesCleanup()
{
    SyncFixture fx;
    const DateTime t = DateTime::now();
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("update"), obj({{"id", "c1"}}), t);
    auto db = fx.db();
    // The handler runs while the engine waits for its answer, which is the moment the test needs.
    // db and t are captured by value because the handler is stored and called later.
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), [db, t](const RecordedRequest &) {
        // The user edits the same contact while the request is out.
        auto task = db->insert(newOutboxEntry(t, QStringLiteral(R"({"id":"c1","v":"later"})"), QStringLiteral("c1"),
                                              QStringLiteral("contact"), QStringLiteral("late-row"),
                                              QStringLiteral("update"), t.addSeconds(1)));
        (void)task;
        // The insert is only started above, not awaited. The delay of 100 ms gives it time to
        // reach the table before the engine sees the answer and cleans up.
        FakeReply reply = FakeReply::json(R"({"accepted":1,"rejected":0})");
        reply.delayMs = 100;
        return reply;
    });
    (void)runTaskValue(engine()->push());
    const auto left = fx.outbox();
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(left.front().get(LocalSyncOutboxTable::id), QStringLiteral("late-row"));
}

void PushPullTest::timeoutInSecondGroupStopsTheRun()
{
    SyncFixture fx;
    // The slow reply takes 1500 ms, which is over the 200 ms limit and under the 2000 ms one, so
    // it is the shorter limit that ends the request.
    setSyncHttpLimits({std::chrono::milliseconds(2000), std::chrono::milliseconds(200)});
    const DateTime t = DateTime::now();
    // Groups in order: contact deletes, clients, contact writes.
    fx.queue(QStringLiteral("contact"), QStringLiteral("gone"), QStringLiteral("delete"), obj({{"id", "gone"}}), t);
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), obj({{"id", "k1"}}), t);
    fx.queue(QStringLiteral("contact"), QStringLiteral("c2"), QStringLiteral("create"), obj({{"id", "c2"}}), t);
    FakeReply ok = FakeReply::json(R"({"accepted":1})");
    FakeReply slow = ok;
    slow.delayMs = 1500;
    // The replies are handed out in request order: the contact deletes are taken, the clients time
    // out, and the third reply stands ready for a request that must not come.
    fx.backend().routeSequence("POST", QStringLiteral("/api/v1/sync/push"), {ok, slow, ok});
    fx.emptyPulls();
    auto e = engine();
    bool threw = false;
    try {
        (void)runTaskValue(e->syncNow());
    } catch (const HttpError &error) {
        // Checks the kind as well, because another HTTP error thrown by the same run would not
        // prove that the time limit ended it.
        threw = error.kind() == HttpErrorKind::receiveTimeout;
    }
    QVERIFY(threw);
    const auto left = fx.outbox();
    // The delete was answered and is cleared. k1 was sent without an answer, so it stays and
    // counts one attempt; c2 was never sent and stays at 0.
    QCOMPARE(entityIds(left), (QStringList{QStringLiteral("k1"), QStringLiteral("c2")}));
    QCOMPARE(left[0].get(LocalSyncOutboxTable::attempts), qint64(1));
    QCOMPARE(left[1].get(LocalSyncOutboxTable::attempts), qint64(0));
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/push")), 2);
    // The failed push ends the whole run, so no pull is started after it.
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/pull/client")), 0);
    // No sync time is stored either, although the first group went through; only a run that got to
    // its end may leave one.
    QVERIFY(!fx.meta(QStringLiteral("last_sync_at")));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("SyncEngine: client 推送失败（outbox 保留，attempts+1）: ")), 1);
}

// A row whose payload is not a JSON object can never be sent, so a push removes it and logs it
// instead of keeping it for the next run.
void PushPullTest::badRowsAreDroppedWithoutRequest()
{
    SyncFixture fx;
    fx.acceptAllPushes();
    // An array is valid JSON but no object, while the payload of c2 does not parse at all. Both
    // ways of being unusable must end the same.
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("create"), Json::array(), DateTime::now());
    fx.insert(newOutboxEntry(DateTime::now(), QStringLiteral("{broken"), QStringLiteral("c2"), QStringLiteral("contact"),
                             newId(), QStringLiteral("create"), DateTime::now()));
    const PushResult result = runTaskValue(engine()->push());
    QCOMPARE(result.accepted, qint64(0));
    QVERIFY(fx.outbox().empty());
    // With both rows dropped nothing is left in the group, and an empty group makes no request.
    QCOMPARE(fx.backend().requests().size(), 0);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("outbox 坏数据已丢弃: id=")), 2);
}

// Pushes on four set days. On day 1 y is cleared and x is refused for the first time, which is
// only remembered. On day 2 x is refused again and becomes a conflict. Days 3 and 4 find that
// conflict and update it.
void PushPullTest::rejectionsRecordConflicts()
{
    SyncFixture fx;
    const DateTime t = DateTime::now();
    fx.queue(QStringLiteral("contact"), QStringLiteral("x"), QStringLiteral("update"), obj({{"id", "x"}, {"name", "甲"}}), t);
    fx.queue(QStringLiteral("contact"), QStringLiteral("y"), QStringLiteral("update"), obj({{"id", "y"}}), t);
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"),
                       FakeReply::json(R"({"accepted":1,"rejected":1,"conflicts":[{"entity_id":"x","reason":"parent_deleted"}]})"));
    // The override gives microseconds since the epoch; the conflict's first and last times below
    // are taken from this clock.
    DateTime::setClockOverride([] { return DateTime::utc(2024, 5, 1, 9).microsecondsSinceEpoch(); });
    QCOMPARE(runTaskValue(engine()->push()).refusedOnce, qint64(1));
    // Named once, the change is tried again in the next run; named again, it is a conflict.
    QVERIFY(fx.conflicts().empty());
    for (int day = 2; day <= 4; ++day) {
        // The day is captured by value, because the clock is read long after this line, during the
        // push.
        DateTime::setClockOverride([day] { return DateTime::utc(2024, 5, day, 9).microsecondsSinceEpoch(); });
        QCOMPARE(runTaskValue(engine()->push()).refusedOnce, qint64(0));
    }
    // An empty function ends the override, so the rest of the test runs on the real clock again.
    DateTime::setClockOverride({});
    // x stays queued while its conflict is open and is still sent, unlike a change refused with a
    // 422. That is why an accepted push further down can clear both the row and the conflict.
    QCOMPARE(entityIds(fx.outbox()), QStringList{QStringLiteral("x")});
    const auto conflicts = fx.conflicts();
    QCOMPARE(conflicts.size(), size_t(1));
    const auto &c = conflicts.front();
    // The count starts at 0 when the conflict is made: 0 on day 2, 1 on day 3 and 2 on day 4.
    QCOMPARE(c.get(LocalSyncConflictTable::attempts), qint64(2));
    QCOMPARE(c.get(LocalSyncConflictTable::firstSeenAt), DateTime::utc(2024, 5, 2, 9));
    QCOMPARE(c.get(LocalSyncConflictTable::lastSeenAt), DateTime::utc(2024, 5, 4, 9));
    // The server's code parent_deleted is stored as the text the user reads.
    QCOMPARE(c.get(LocalSyncConflictTable::reason),
             QStringLiteral("所属客户已被删除，该变更无法推送（可「采纳云端」放弃本设备版本）"));
    // A later accepted push clears the entity and its conflict row.
    fx.acceptAllPushes();
    (void)runTaskValue(engine()->push());
    QVERIFY(fx.outbox().empty());
    QVERIFY(fx.conflicts().empty());
}

// A type that stopped at its 10-page cap waited for a next run that might never come.
void PushPullTest::cappedTypeIsDrainedInOneGo()
{
    // Twelve pages are served while one go stops after ten, so a single pull() has to go again for
    // this type to fetch the last two.
    SyncFixture fx;
    fx.emptyPulls();
    int served = 0;
    // The cursor is simply a page number here: no since gives page 1, and since=1 gives page 2.
    // Each page holds one contact, has its number as server_time, and says there is more up to
    // page 11.
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/contact"), [&served](const RecordedRequest &r) {
        ++served;
        const int page = r.query(QStringLiteral("since")).isEmpty() ? 1 : r.query(QStringLiteral("since")).toInt() + 1;
        Json data = obj({{"id", json::toStd(QStringLiteral("c%1").arg(page))}, {"name", "联系人"},
                         {"created_at", "2024-05-01T00:00:00Z"}});
        return FakeReply::json(pageJson(Json::array({change(QStringLiteral("create"), data, json::toStd(QString::number(page)))}),
                                        page < 12));
    });
    QCOMPARE(runTaskValue(engine()->pull()), qint64(12));
    QCOMPARE(served, 12);
    QCOMPARE(fx.rows(LocalContactsTable::def).size(), size_t(12));
    // The cursor ends at the server_time of the last page, so the next run would ask from there
    // and not from the cap at page 10.
    QCOMPARE(fx.meta(QStringLiteral("contact_cursor")), std::optional<QString>(QStringLiteral("12")));
    // The first go logs the cap; the second ends after two pages and logs nothing.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("SyncEngine: contact 拉取达到单次页数上限 10 页")), 1);
    // Only the capped type goes again.
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/pull/project")), 1);

    // A server that keeps saying "more" without moving the cursor cannot hold the run for ever.
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/project"), [](const RecordedRequest &) {
        // The same change comes back on each page with the server_time "same", so the cursor is
        // where it was before and the server still claims there is more.
        Json data = obj({{"id", "d1"}, {"client_id", "k1"}, {"name", "d1"}, {"created_at", "2024-05-01T00:00:00Z"}});
        return FakeReply::json(pageJson(Json::array({change(QStringLiteral("create"), data, "same")}), true));
    });
    (void)runTaskValue(engine()->pull());
    // One request comes from the first pull, then two goes of ten pages each. The second go ended
    // on the cursor it had begun with, so there is no third.
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/pull/project")), 1 + 10 + 10);
}

// Each type asks only from its own cursor. A since taken from elsewhere would make the server
// leave out older records this device has never had.
void PushPullTest::pullWithoutCursorAsksInFull()
{
    SyncFixture fx;
    fx.acceptAllPushes();
    fx.emptyPulls();
    // Only the client page gets this server time, so after the run the client cursor has a known
    // value to compare with.
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"),
                       FakeReply::json(pageJson(Json::array(), false, "2024-06-01T00:00:00Z")));
    // The queued row makes the run push first. The engine then holds a sync time that it could
    // wrongly use for a type without a cursor.
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), obj({{"id", "k1"}}), DateTime::now());
    (void)runTaskValue(engine()->syncNow());
    // Regression: a type without its own cursor was asked "since" the push answer or another type's cursor.
    const auto contact = fx.backend().requestsTo(QStringLiteral("/api/v1/sync/pull/contact"));
    QCOMPARE(contact.size(), 1);
    QVERIFY(!contact.front().url.query().contains(QStringLiteral("since")));
    QCOMPARE(contact.front().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    // The cursor is stored exactly as the server wrote it, Z included, because it goes back as
    // text and is not to be read as a date.
    QCOMPARE(fx.meta(QStringLiteral("client_cursor")), std::optional<QString>(QStringLiteral("2024-06-01T00:00:00Z")));
    QVERIFY(fx.meta(QStringLiteral("last_sync_at")).has_value());
    // last_sync_at is written in another form than the cursor, without a Z at the end, so the two
    // cannot stand in for each other.
    QVERIFY(!fx.meta(QStringLiteral("last_sync_at"))->endsWith(QLatin1Char('Z')));
    // The next run sends the stored cursor back unchanged.
    fx.backend().clearRequests();
    (void)runTaskValue(engine()->pullType(QStringLiteral("client")));
    // The requests were cleared before this pull, so front() is the client request that came after
    // the cursor was stored.
    QCOMPARE(fx.backend().requests().front().query(QStringLiteral("since")), QStringLiteral("2024-06-01T00:00:00Z"));
}

// A cursor the server will not take would fail each later pull in the same way. The engine drops
// it and asks once more without since, all within one pullType call.
void PushPullTest::refusedCursorIsDroppedAndPulledInFull()
{
    SyncFixture fx;
    // The plus sign is there to test the encoding: sent bare in a query, it may be read as a
    // space, and the compare below would fail.
    fx.setMeta(QStringLiteral("client_cursor"), QStringLiteral("opaque+1"));
    // Refuses any cursor and answers only the request that has none, so a second request with the
    // old cursor would fail again.
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"), [](const RecordedRequest &r) {
        if (!r.query(QStringLiteral("since")).isEmpty())
            return FakeReply::json(R"({"detail":"bad since"})", 422);
        return FakeReply::json(pageJson(Json::array({change(QStringLiteral("update"), clientRecord(QStringLiteral("k1"), QStringLiteral("甲")))})));
    });
    QCOMPARE(runTaskValue(engine()->pullType(QStringLiteral("client"))), qint64(1));
    const auto requests = fx.backend().requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].query(QStringLiteral("since")), QStringLiteral("opaque+1"));
    // The change served in the full pull has no server_time, so no new cursor takes the place of
    // the dropped one.
    QVERIFY(!fx.meta(QStringLiteral("client_cursor")));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("SyncEngine: client since 非法（422），丢弃后全量重拉自愈")), 1);
}

// A queued local edit holds back a pulled change that is not newer than it. At the same
// microsecond the local edit wins and apply returns false; one microsecond later the pulled change
// is written.
void PushPullTest::equalMicrosecondLocalEditSkipsPulledChange()
{
    SyncFixture fx;
    SyncChangeApplier applier(fx.db());
    // The time that counts is updated_at inside the payload. The row itself is queued with the
    // present time, which is later than both pulled changes and would have blocked the second one
    // as well.
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"),
             obj({{"id", "k1"}, {"updated_at", "2024-05-01T00:00:00.000001Z"}}), DateTime::now());
    const auto same = clientRecord(QStringLiteral("k1"), QStringLiteral("云端"), QStringLiteral("2024-05-01T00:00:00.000001Z"));
    QVERIFY(!runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("update"), same)));
    // A skipped change writes nothing, so the client does not exist yet.
    QVERIFY(!clientRow(fx, QStringLiteral("k1")));
    const auto later = clientRecord(QStringLiteral("k1"), QStringLiteral("云端"), QStringLiteral("2024-05-01T00:00:00.000002Z"));
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("update"), later)));
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::name), QStringLiteral("云端"));
    // Without a time the change is applied; broken outbox payloads never block.
    fx.insert(newOutboxEntry(DateTime::now(), QStringLiteral("[1]"), QStringLiteral("k2"), QStringLiteral("client"), newId(),
                             QStringLiteral("update"), DateTime::now()));
    // The change is dated 2020 and the row for k2 was queued just now, yet it is applied: the
    // payload [1] is no object and offers no time to compare with.
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("update"),
                                       clientRecord(QStringLiteral("k2"), QStringLiteral("乙"), QStringLiteral("2020-01-01T00:00:00Z")))));
    // This record has no updated_at, so there is nothing to weigh against the queued edit of k1
    // and the change goes in.
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("update"),
                                       clientRecord(QStringLiteral("k1"), QStringLiteral("丙")))));
    // A missing, a null and an empty id are treated alike: apply returns false and does not throw.
    for (const Json &noId : {obj({}), obj({{"id", nullptr}}), obj({{"id", ""}})})
        QVERIFY(!runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("update"), noId)));
    // A type the applier does not handle gives false too, so one unexpected type does not end a
    // pull.
    QVERIFY(!runTaskValue(applier.apply(QStringLiteral("schedule_event"), QStringLiteral("update"), obj({{"id", "e1"}}))));
}

// The queued edit is dated 2099 and the delete 2024, so an update with that time would be skipped.
// A delete does not go through that comparison.
void PushPullTest::deletesAreNeverSkipped()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"),
             obj({{"id", "k1"}, {"updated_at", "2099-01-01T00:00:00Z"}}), DateTime::now());
    SyncChangeApplier applier(fx.db());
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("delete"),
                                       obj({{"id", "k1"}, {"updated_at", "2024-01-01T00:00:00Z"}}))));
    QVERIFY(!clientRow(fx, QStringLiteral("k1")));
    // Only the client goes. The user's queued edit stays in the outbox, and it is left to a push
    // to settle it.
    QCOMPARE(fx.outbox().size(), size_t(1));
    // A delete of nothing still counts as applied.
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("sales_action"), QStringLiteral("delete"), obj({{"id", "nope"}}))));
}

// A pulled pending item may hold only some of its keys. The change is merged into the stored row,
// so the test fills many columns first and then checks that those not named keep their values.
void PushPullTest::partialPendingItemWritesOnlyItsColumns()
{
    SyncFixture fx;
    LocalPendingItemsCompanion item;
    item.set(LocalPendingItemsTable::id, QStringLiteral("p1"))
        .set(LocalPendingItemsTable::screenshotId, QStringLiteral("s1"))
        .set(LocalPendingItemsTable::status, QStringLiteral("pending"))
        .set(LocalPendingItemsTable::customerName, std::optional<QString>(QStringLiteral("本地改过的名字")))
        .set(LocalPendingItemsTable::phone, std::optional<QString>(QStringLiteral("139")))
        .set(LocalPendingItemsTable::rawText, std::optional<QString>(QStringLiteral("原文")))
        .set(LocalPendingItemsTable::aiSummaryJson, std::optional<QString>(QStringLiteral("{}")))
        .set(LocalPendingItemsTable::aiStatus, QStringLiteral("processing"))
        .set(LocalPendingItemsTable::createdAt, DateTime::now())
        .set(LocalPendingItemsTable::updatedAt, std::optional<DateTime>(DateTime::utc(2024, 1, 1)));
    fx.insert(item);
    SyncChangeApplier applier(fx.db());
    // Reads the table anew on each call; the variable row further down is a copy and does not
    // follow later changes.
    auto read = [&] {
        return runTaskValue(fx.db()->selectRows<LocalPendingItemsTable>(LocalQuery::of<LocalPendingItemsTable>())).front();
    };
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("pending_item"), QStringLiteral("update"),
                                       obj({{"id", "p1"}, {"ai_status", "done"}, {"ai_error", "timeout"}}))));
    auto row = read();
    QCOMPARE(row.get(LocalPendingItemsTable::aiStatus), QStringLiteral("done"));
    QCOMPARE(row.get(LocalPendingItemsTable::aiError), std::optional<QString>(QStringLiteral("timeout")));
    // The name was edited on this device and the change says nothing about it, so it must not be
    // emptied or replaced.
    QCOMPARE(row.get(LocalPendingItemsTable::customerName), std::optional<QString>(QStringLiteral("本地改过的名字")));
    // The change has no updated_at, so the stored time stays as it was and is not set to the
    // present.
    QCOMPARE(row.get(LocalPendingItemsTable::updatedAt), std::optional<DateTime>(DateTime::utc(2024, 1, 1)));
    QCOMPARE(row.get(LocalPendingItemsTable::aiSummaryJson), std::optional<QString>(QStringLiteral("{}")));

    // Of these three only phone is a field that can be cleared this way. raw_text is not, and 7 is
    // no text; both are passed over without spoiling the entry for phone.
    const Json cleared = Json::array({"phone", "raw_text", 7});
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("pending_item"), QStringLiteral("create"),
                                       obj({{"id", "p1"}, {"cleared_fields", cleared}}))));
    // The list has an effect in an update only. The same list in a create leaves the phone number
    // in place.
    QCOMPARE(read().get(LocalPendingItemsTable::phone), std::optional<QString>(QStringLiteral("139")));
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("pending_item"), QStringLiteral("update"),
                                       obj({{"id", "p1"}, {"cleared_fields", cleared}}))));
    row = read();
    QVERIFY(!row.get(LocalPendingItemsTable::phone).has_value());
    // raw_text was in the list and still holds its text, so the server cannot empty a column just
    // by naming it.
    QCOMPARE(row.get(LocalPendingItemsTable::rawText), std::optional<QString>(QStringLiteral("原文")));
    // A partial change never creates an item; an empty screenshot id makes the merge unreadable.
    QVERIFY(!runTaskValue(applier.apply(QStringLiteral("pending_item"), QStringLiteral("update"), obj({{"id", "p9"}, {"ai_status", "done"}}))));
    QVERIFY(!runTaskValue(applier.apply(QStringLiteral("pending_item"), QStringLiteral("update"), obj({{"id", "p1"}, {"screenshot_id", ""}}))));
}

// Deleting a client also deletes its contacts, its follow-ups and the pending items matched to its
// contacts. Deleting a contact is milder for a sales action: the action stays and only loses its
// link.
void PushPullTest::clientDeleteTakesDependentsAlong()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    LocalContactsCompanion contact;
    contact.set(LocalContactsTable::id, QStringLiteral("c1")).set(LocalContactsTable::name, QStringLiteral("甲"))
        .set(LocalContactsTable::clientId, std::optional<QString>(QStringLiteral("k1"))).set(LocalContactsTable::createdAt, DateTime::now());
    fx.insert(contact);
    // p1 is matched to the client's own contact c1 and p2 to a contact of nobody here. Only p1 may
    // go, which leaves the one row counted below.
    for (const auto &[id, matched] : {std::pair{QStringLiteral("p1"), QStringLiteral("c1")}, std::pair{QStringLiteral("p2"), QStringLiteral("other")}}) {
        LocalPendingItemsCompanion p;
        p.set(LocalPendingItemsTable::id, id).set(LocalPendingItemsTable::screenshotId, QStringLiteral("s"))
            .set(LocalPendingItemsTable::status, QStringLiteral("pending")).set(LocalPendingItemsTable::createdAt, DateTime::now())
            .set(LocalPendingItemsTable::matchedContactId, std::optional<QString>(matched));
        fx.insert(p);
    }
    // The follow-up names its client in companyId and the contact in customerId, so the delete has
    // to look for the client under that column.
    LocalFollowupsCompanion f;
    f.set(LocalFollowupsTable::id, QStringLiteral("f1")).set(LocalFollowupsTable::companyId, std::optional<QString>(QStringLiteral("k1")))
        .set(LocalFollowupsTable::customerId, std::optional<QString>(QStringLiteral("c1"))).set(LocalFollowupsTable::createdAt, DateTime::now());
    fx.insert(f);
    SyncChangeApplier applier(fx.db());
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("delete"), obj({{"id", "k1"}}))));
    QCOMPARE(fx.rows(LocalPendingItemsTable::def).size(), size_t(1));
    QVERIFY(fx.rows(LocalFollowupsTable::def).empty());
    // Regression: a pulled client delete left its contacts behind.
    QVERIFY(fx.rows(LocalContactsTable::def).empty());
    // The delete came from the server, so applying it must not queue deletes of the dependents to
    // be sent back.
    QVERIFY(fx.outbox().empty());
    // The contact is stored once more, now without its client row, so that the contact delete can
    // be tested by itself.
    fx.insert(contact);
    // A contact delete detaches the contact from what names it.
    LocalSalesActionsCompanion action;
    action.set(LocalSalesActionsTable::id, QStringLiteral("a1")).set(LocalSalesActionsTable::customerId, std::optional<QString>(QStringLiteral("c1")))
        .set(LocalSalesActionsTable::actionType, QStringLiteral("call")).set(LocalSalesActionsTable::title, QStringLiteral("回访"))
        .set(LocalSalesActionsTable::status, QStringLiteral("draft")).set(LocalSalesActionsTable::source, QStringLiteral("manual"))
        .set(LocalSalesActionsTable::createdAt, DateTime::now());
    fx.insert(action);
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("contact"), QStringLiteral("delete"), obj({{"id", "c1"}}))));
    const auto actions = runTaskValue(fx.db()->selectRows<LocalSalesActionsTable>(LocalQuery::of<LocalSalesActionsTable>()));
    // The action must still be there for front() to read it; only its customerId has become empty.
    QVERIFY(!actions.front().get(LocalSalesActionsTable::customerId).has_value());
    QVERIFY(fx.rows(LocalContactsTable::def).empty());
}

// The first-start import writes a client's pulled follow-ups as one page and
// recounts each client once after it: the counters end as a recount after
// every row leaves them, also for a follow-up the page moves to another client.
void PushPullTest::followupPageCountsEachClientOnce()
{
    // Both clients are stored first, because the counters being checked are columns of their rows.
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    addClient(fx, QStringLiteral("k2"));
    using F = LocalFollowupsTable;
    // The summary is the same text as the id, so latestFollowupSummary tells directly which
    // follow-up is held to be the latest. The day is the day of May 2024.
    const auto row = [](const char *id, const char *client, int day) {
        LocalFollowupsCompanion f;
        f.set(F::id, QString::fromLatin1(id))
            .set(F::companyId, std::optional<QString>(QString::fromLatin1(client)))
            .set(F::summary, std::optional<QString>(QString::fromLatin1(id)))
            .set(F::createdAt, DateTime::local(2024, 5, day));
        return f;
    };
    // The whole page goes into one transaction. It is copied into the lambda, so the body does not
    // depend on this call's argument.
    const auto write = [&fx](std::vector<LocalFollowupsCompanion> page) {
        runTask(fx.db()->transaction([page](LocalDbSession &s) { server_upsert::followups(s, page); }));
    };
    // k1 gets f1 of day 3 and f2 of day 1: count 2, with f1 as the latest although f2 was written
    // after it. k2 gets only f3.
    write({row("f1", "k1", 3), row("f2", "k1", 1), row("f3", "k2", 2)});
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::followupCount), qint64(2));
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::latestFollowupSummary),
             std::optional<QString>(QStringLiteral("f1")));
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::followupCount), qint64(1));
    // f1 moves to k2 and f4 is new for k1. k1 then has f2 and f4, still 2, with f4 of day 4 as the
    // latest; k2 has f3 and f1, so 2 as well.
    write({row("f1", "k2", 3), row("f4", "k1", 4)});
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::followupCount), qint64(2));
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::latestFollowupSummary),
             std::optional<QString>(QStringLiteral("f4")));
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::followupCount), qint64(2));
    // f1 is of day 3 and f3 of day 2, so the follow-up that moved in becomes the latest of its new
    // client.
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::latestFollowupSummary),
             std::optional<QString>(QStringLiteral("f1")));
    // lastActivityAt follows the moved follow-up too and takes its created time, day 3.
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::lastActivityAt),
             std::optional<DateTime>(DateTime::local(2024, 5, 3)));
}

// The counters of a client are worked out from the rows stored on this device. The test changes
// the rows one at a time, by adding, moving and deleting, and checks that the count follows.
void PushPullTest::countersStayRightAfterPulls()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"));
    addClient(fx, QStringLiteral("k2"));
    SyncChangeApplier applier(fx.db());
    // The summary repeats the id here as well, so the latest follow-up can be told from the
    // counter columns.
    auto followup = [](const char *id, const char *client, const char *created) {
        return obj({{"id", id}, {"client_id", client}, {"summary", id}, {"created_at", created}});
    };
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("followup"), QStringLiteral("create"), followup("f1", "k1", "2024-05-01T00:00:00Z"))));
    // f2 gets exactly the same created time as f1, which leaves the id to decide between them.
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("followup"), QStringLiteral("create"), followup("f2", "k1", "2024-05-01T00:00:00Z"))));
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::followupCount), qint64(2));
    // Same second: the greater id is the latest.
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::latestFollowupSummary), std::optional<QString>(QStringLiteral("f2")));
    // Regression: moving a follow-up to another client left the old client's count too high.
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("followup"), QStringLiteral("update"), followup("f2", "k2", "2024-05-01T00:00:00Z"))));
    // One change has to recount two clients: the one the follow-up now names and the one its
    // stored row named before.
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::followupCount), qint64(1));
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::followupCount), qint64(1));
    // Regression: a pulled client without counters dropped them to 0.
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("update"), clientRecord(QStringLiteral("k2"), QStringLiteral("新名")))));
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::followupCount), qint64(1));
    // Regression: the server's counters (which had not seen the device's children yet) replaced the local ones.
    Json withCounts = clientRecord(QStringLiteral("k2"), QStringLiteral("新名"));
    // These values are wrong on purpose. k2 has one follow-up, f2, so a count of 7 and a null
    // summary would show at once if the server's numbers were taken over.
    withCounts["followup_count"] = 7;
    withCounts["active_project_count"] = 0;
    withCounts["latest_followup_summary"] = nullptr;
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("update"), withCounts)));
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::followupCount), qint64(1));
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::latestFollowupSummary), std::optional<QString>(QStringLiteral("f2")));
    // Deals: won ones do not count; a pulled deal delete recounts.
    auto deal = [](const char *id, const char *stage) {
        // Both deals go to k1, so only their stage and the later delete can make a difference to
        // its count.
        return obj({{"id", id}, {"client_id", "k1"}, {"name", id}, {"sales_stage", stage}, {"created_at", "2024-05-01T00:00:00Z"}});
    };
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("project"), QStringLiteral("create"), deal("d1", "won"))));
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("project"), QStringLiteral("create"), deal("d2", "qualifying"))));
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("project"), QStringLiteral("delete"), obj({{"id", "d1"}}))));
    // d1 is won and then deleted, d2 is open and stays, so exactly one deal counts.
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::activeProjectCount), qint64(1));
}

// The client is pulled before its children: its counters read 0 until it was pulled again.
void PushPullTest::countersAreRightAfterAFirstPull()
{
    // One pull brings the clients first and their children after them, so the counters have to be
    // worked out again once the children are stored.
    SyncFixture fx;
    fx.emptyPulls();
    // Pairs the type name with its reply; the loop below adds it to the pull path and so replaces
    // the empty page that emptyPulls had set for that type.
    auto page = [](const QString &path, Json changes) {
        return std::pair{path, FakeReply::json(pageJson(changes, false, "2024-06-01T00:00:00Z"))};
    };
    const Json clients = Json::array({change(QStringLiteral("create"), clientRecord(QStringLiteral("k1"), QStringLiteral("甲"))),
                                      change(QStringLiteral("create"), clientRecord(QStringLiteral("k2"), QStringLiteral("乙")))});
    const Json contacts = Json::array(
        {change(QStringLiteral("create"), obj({{"id", "c1"}, {"client_id", "k1"}, {"name", "张"}, {"created_at", "2024-05-01T00:00:00Z"}})),
         change(QStringLiteral("create"), obj({{"id", "c2"}, {"client_id", "k1"}, {"name", "李"}, {"created_at", "2024-05-01T00:00:00Z"}}))});
    const Json deals = Json::array({change(QStringLiteral("create"), obj({{"id", "d1"}, {"client_id", "k1"}, {"name", "d1"},
                                                                          {"sales_stage", "qualifying"}, {"created_at", "2024-05-01T00:00:00Z"}}))});
    // The contract gives its client as company_id and not as client_id, and must still count for
    // k2.
    const Json contracts = Json::array({change(QStringLiteral("create"), obj({{"id", "h1"}, {"company_id", "k2"}, {"title", "合同"},
                                                                              {"created_at", "2024-05-01T00:00:00Z"}}))});
    for (const auto &[path, reply] : {page(QStringLiteral("client"), clients), page(QStringLiteral("contact"), contacts),
                                      page(QStringLiteral("project"), deals), page(QStringLiteral("contract"), contracts)})
        fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/") + path, reply);
    (void)runTaskValue(engine()->pull());
    QCOMPARE(fx.rows(LocalContractsTable::def).size(), size_t(1));
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::contactCount), qint64(2));
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::activeProjectCount), qint64(1));
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::contractCount), qint64(1));
    // k2 got a contract but no contact, so a count put down to the wrong client or kind would show
    // here.
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::contactCount), qint64(0));

    // A contact moved to another client lowers the old one's count in the same run.
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"), FakeReply::json(pageJson(Json::array())));
    // The client page is empty by now, so no client row is pulled again. The counts can only
    // change because contact c2 now names k2.
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/contact"),
                       FakeReply::json(pageJson(Json::array({change(QStringLiteral("update"),
                                                                    obj({{"id", "c2"}, {"client_id", "k2"}, {"name", "李"},
                                                                         {"created_at", "2024-05-01T00:00:00Z"}}))}))));
    (void)runTaskValue(engine()->pull());
    // The contact no longer names k1 anywhere, so the engine has to know its former client to
    // bring this count down from 2 to 1.
    QCOMPARE(clientRow(fx, QStringLiteral("k1"))->get(LocalClientsTable::contactCount), qint64(1));
    QCOMPARE(clientRow(fx, QStringLiteral("k2"))->get(LocalClientsTable::contactCount), qint64(1));
}

// Regression: a 200 that did not account for every change threw, so the later groups never went and sync wedged.
void PushPullTest::shortPushAnswerKeepsOnlyWhatItLeftOut_data()
{
    QTest::addColumn<QString>("leftOut");  // the change the server takes without counting it; "*": it counts none
    QTest::addColumn<QString>("rejected"); // a change it refuses with a conflict entry
    // kept lists the entities still queued after one push, and clientRequests is the number of
    // requests the client group took.
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("clientRequests");
    QTest::newRow("no counts at all") << QStringLiteral("*") << QString()
                                      << QStringList{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3"),
                                                     QStringLiteral("k4")}
                                      << 1;
    // Five requests are one for the four clients together and then one for each alone, which shows
    // the change that is left out. An answer without any counts gives nothing to narrow down, so
    // there the group is sent once.
    QTest::newRow("one change left out") << QStringLiteral("k2") << QString() << QStringList{QStringLiteral("k2")} << 5;
    QTest::newRow("one left out, one refused")
        << QStringLiteral("k2") << QStringLiteral("k3") << QStringList{QStringLiteral("k2"), QStringLiteral("k3")} << 5;
}

void PushPullTest::shortPushAnswerKeepsOnlyWhatItLeftOut()
{
    QFETCH(QString, leftOut);
    QFETCH(QString, rejected);
    QFETCH(QStringList, kept);
    QFETCH(int, clientRequests);
    SyncFixture fx;
    const DateTime t = DateTime::now();
    for (const char *id : {"k1", "k2", "k3", "k4"})
        fx.queue(QStringLiteral("client"), QString::fromLatin1(id), QStringLiteral("update"), obj({{"id", id}, {"name", "新"}}), t);
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("create"), obj({{"id", "c1"}}), t);
    // The handler captures by reference; the variables it uses live to the end of the test, and so
    // does the fixture that calls it.
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), [&](const RecordedRequest &r) {
        const Json body = *json::parse(r.body);
        // The star concerns only the clients. The contact group always gets a proper answer, so
        // its row can show that the run went on.
        if (leftOut == u"*" && body["entity_type"] == "client")
            return FakeReply::json("{}");
        Json answer = Json::object();
        qint64 accepted = 0;
        Json conflicts = Json::array();
        // A refused change is counted and named in an entry, while the left-out one is counted
        // nowhere. With k2 left out, the first answer speaks of 3 changes although 4 were sent.
        for (const auto &c : body["changes"]) {
            const QString id = json::textOf(c["id"]);
            if (id == rejected)
                conflicts.push_back(obj({{"entity_id", json::toStd(id)}, {"reason", "stale"}}));
            else if (id != leftOut)
                ++accepted;
        }
        answer["accepted"] = accepted;
        // The rejected count equals the number of entries, so a refusal is fully explained and
        // only the left-out change is missing from the sum.
        answer["rejected"] = conflicts.size();
        answer["conflicts"] = conflicts;
        return FakeReply::json(json::dumpBytes(answer));
    });
    const PushResult result = runTaskValue(engine()->push());
    const auto left = fx.outbox();
    QCOMPARE(entityIds(left), kept);
    // A left-out change counts one attempt for the whole run, even though it was sent twice. A
    // refused one did get an answer and stays at 0.
    for (const auto &row : left)
        QCOMPARE(row.get(LocalSyncOutboxTable::attempts),
                 qint64(row.get(LocalSyncOutboxTable::entityId) == rejected ? 0 : 1));
    // kept includes the refused change, which is not an unaccounted one: in the last data row 2
    // kept less 1 refused gives 1.
    const qint64 unaccounted = kept.size() - (rejected.isEmpty() ? 0 : 1);
    QCOMPARE(result.unconfirmed, unaccounted);
    // The number is also stored as meta, so it can be read when the result of this push is gone.
    QCOMPARE(fx.meta(QStringLiteral("push_unconfirmed")), std::optional<QString>(QString::number(unaccounted)));
    // A conflict entry named for the first time waits for the next run's answer.
    QVERIFY(fx.conflicts().empty());
    QCOMPARE(result.refusedOnce, qint64(rejected.isEmpty() ? 0 : 1));
    // The later group still went (and, fully counted, was cleared).
    const auto pushes = fx.backend().requestsTo(QStringLiteral("/api/v1/sync/push"));
    // The one extra request is that of the contact group.
    QCOMPARE(pushes.size(), clientRequests + 1);
    QCOMPARE(json::stringAt(*json::parse(pushes.last().body), "entity_type"), std::optional<QString>(QStringLiteral("contact")));
    // The line is logged for the answer to all four clients and not again for the single sends
    // that follow.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("SyncEngine: client 推送回执未计入全部变更（已发送 4 条），")), 1);
}

// A change the server keeps leaving out is capped and waits as a conflict the user settles.
void PushPullTest::changeNeverAccountedForBecomesAConflict()
{
    // The server answers 200 but counts the change neither as accepted nor as rejected, so the
    // engine cannot tell whether it arrived. Only the number of attempts ends the waiting.
    SyncFixture fx;
    fx.queue(QStringLiteral("followup"), QStringLiteral("f1"), QStringLiteral("create"), obj({{"id", "f1"}, {"summary", "回访"}}),
             DateTime::now());
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), FakeReply::json(R"({"accepted":0,"rejected":0})"));
    // Below the cap each run adds one attempt and reports one unconfirmed change. The run that
    // reaches the cap makes the conflict and reports 0, because the change now waits for the user.
    for (qint64 attempt = 1; attempt <= SyncEngine::maxUnaccountedAttempts; ++attempt) {
        const PushResult result = runTaskValue(engine()->push());
        QCOMPARE(fx.outbox().front().get(LocalSyncOutboxTable::attempts), attempt);
        QCOMPARE(result.unconfirmed, attempt < SyncEngine::maxUnaccountedAttempts ? 1 : 0);
        QCOMPARE(fx.conflicts().empty(), attempt < SyncEngine::maxUnaccountedAttempts);
    }
    const auto conflict = fx.conflicts().front();
    // Compares with the store's own text for this code, so the wording can change without touching
    // the test.
    QCOMPARE(conflict.get(LocalSyncConflictTable::reason), SyncConflictStore::reasonText(Json("push_unconfirmed")));
    // A change that became a conflict is no longer counted as unconfirmed, so the stored number
    // goes back to 0.
    QCOMPARE(fx.meta(QStringLiteral("push_unconfirmed")), std::optional<QString>(QStringLiteral("0")));
    // Later runs leave the count at its cap and only refresh the conflict.
    (void)runTaskValue(engine()->push());
    QCOMPARE(fx.outbox().front().get(LocalSyncOutboxTable::attempts), SyncEngine::maxUnaccountedAttempts);
    // A new conflict starts at 0 and the one run since then makes it 1. This count is separate
    // from the attempts of the outbox row, which stand still at the cap.
    QCOMPARE(fx.conflicts().front().get(LocalSyncConflictTable::attempts), qint64(1));
    // Taken at last: row and conflict go.
    fx.acceptAllPushes();
    (void)runTaskValue(engine()->push());
    QVERIFY(fx.outbox().empty());
    QVERIFY(fx.conflicts().empty());
}

// One change the server always refuses no longer blocks the others.
void PushPullTest::refusedChangeLeavesThePushesAsAConflict()
{
    // A 422 refuses a request as a whole, so the engine cannot see which change was meant. It
    // sends the changes of that request one by one to find out, and only the one refused alone is
    // held back.
    SyncFixture fx;
    const DateTime t = DateTime::now();
    fx.queue(QStringLiteral("contact"), QStringLiteral("gone"), QStringLiteral("delete"), obj({{"id", "gone"}}), t);
    fx.queue(QStringLiteral("contact"), QStringLiteral("c2"), QStringLiteral("create"), obj({{"id", "c2"}}), t);
    fx.queue(QStringLiteral("contact"), QStringLiteral("bad"), QStringLiteral("create"), obj({{"id", "bad"}}), t);
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), obj({{"id", "k1"}}), t);
    // Any request that holds the change bad is refused entirely; any other is accepted in full.
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), [](const RecordedRequest &r) {
        const Json body = *json::parse(r.body);
        for (const auto &c : body["changes"])
            if (c.value("id", Json()) == Json("bad"))
                return FakeReply::json(R"({"detail":"phone is not valid"})", 422);
        return FakeReply::json(json::dumpBytes(obj({{"accepted", body["changes"].size()}})));
    });
    const PushResult result = runTaskValue(engine()->push());
    // The three are gone, k1 and c2, where c2 was taken only once it was sent apart from bad.
    QCOMPARE(result.accepted, qint64(3));
    // The deletes, the client, the refused pair, then each of the pair alone.
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/push")), 5);
    QCOMPARE(entityIds(fx.outbox()), QStringList{QStringLiteral("bad")});
    // A first refusal keeps it queued for the next run; refused again, it waits as a conflict.
    QCOMPARE(result.refusedOnce, qint64(1));
    QVERIFY(fx.conflicts().empty());
    // In this second run bad is the only row left. Its refusal is the second one, so it is no
    // longer reported as a first.
    QCOMPARE(runTaskValue(engine()->push()).refusedOnce, qint64(0));
    // The one request more is bad by itself; a single change has nothing to be split into.
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/push")), 6);
    // The attempts now stand at the same cap that a change never accounted for ends at, and this
    // keeps the row out of further pushes.
    QCOMPARE(fx.outbox().front().get(LocalSyncOutboxTable::attempts), SyncEngine::maxUnaccountedAttempts);
    const auto conflicts = fx.conflicts();
    QCOMPARE(conflicts.size(), size_t(1));
    const QString reason = conflicts.front().get(LocalSyncConflictTable::reason);
    QVERIFY(SyncConflictStore::isRefusal(reason));
    // The conflict has to show both the status and the server's own words, since those tell the
    // user what to correct.
    QVERIFY2(reason.contains(QStringLiteral("422")) && reason.contains(QStringLiteral("phone is not valid")),
             qPrintable(reason));
    // Out of pushes while the conflict is open.
    fx.backend().clearRequests();
    (void)runTaskValue(engine()->push());
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/push")), 0);
}

// Regression: a push that failed after a refusal lost the refusal, so the change was never parked.
void PushPullTest::refusalIsRememberedWhenALaterGroupFails()
{
    // The mark of a first refusal has to be stored even if the same push fails later on. Otherwise
    // each run would take the refusal for the first one again.
    SyncFixture fx;
    const DateTime t = DateTime::now();
    fx.queue(QStringLiteral("contact"), QStringLiteral("bad"), QStringLiteral("create"), obj({{"id", "bad"}}), t);
    fx.queue(QStringLiteral("contact"), QStringLiteral("ok"), QStringLiteral("create"), obj({{"id", "ok"}}), t);
    fx.queue(QStringLiteral("followup"), QStringLiteral("f1"), QStringLiteral("create"), obj({{"id", "f1"}}), t);
    // Refused in the run before: "ok" is taken now, "f1" gets no answer.
    fx.setMeta(QStringLiteral("push_refused_once"), QStringLiteral(R"(["contact/ok","followup/f1"])"));
    // The flag is shared with the handler, so one route can fail the follow-ups in the first run
    // and accept them in the second.
    auto followupsFail = std::make_shared<bool>(true);
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), [followupsFail](const RecordedRequest &r) {
        const Json body = *json::parse(r.body);
        // A 503 says nothing about the change itself, so it ends the run and does not count as a
        // refusal of f1.
        if (body["entity_type"] == "followup" && *followupsFail)
            return FakeReply::json(R"({"detail":"down"})", 503);
        for (const auto &c : body["changes"])
            if (c.value("id", Json()) == Json("bad"))
                return FakeReply::json(R"({"detail":"phone is not valid"})", 422);
        return FakeReply::json(json::dumpBytes(obj({{"accepted", body["changes"].size()}})));
    });
    bool failed = false;
    try {
        (void)runTaskValue(engine()->push());
    } catch (const std::exception &) {
        failed = true;
    }
    QVERIFY(failed);
    // bad was refused just now and is added. ok was accepted, so its old mark goes. f1 got no
    // verdict in this run, so its mark from the run before is kept.
    QCOMPARE(fx.meta(QStringLiteral("push_refused_once")),
             std::optional<QString>(QStringLiteral(R"(["contact/bad","followup/f1"])")));
    // bad has been refused only once so far, and f1 was not judged again, so neither may be a
    // conflict yet.
    QVERIFY(fx.conflicts().empty());
    // Refused again in the next run: it waits as a conflict.
    *followupsFail = false;
    QCOMPARE(runTaskValue(engine()->push()).refusedOnce, qint64(0));
    // f1 was accepted this time and left the outbox despite its earlier mark.
    QCOMPARE(entityIds(fx.outbox()), QStringList{QStringLiteral("bad")});
    QCOMPARE(fx.conflicts().size(), size_t(1));
}

// A group is sent in parts of at most 500 changes, and each part is cleared as soon as it is
// answered. A time-out late in a long group then costs only the part that was on its way.
void PushPullTest::largeGroupsGoInChunks()
{
    SyncFixture fx;
    // The delayed reply takes 1000 ms, over the 300 ms limit, while the prompt replies have that
    // long to arrive.
    setSyncHttpLimits({std::chrono::milliseconds(2000), std::chrono::milliseconds(300)});
    const DateTime t = DateTime::now();
    for (int i = 0; i < 1200; ++i) {
        // The number is padded to four digits, so the ids sort in the order they were queued.
        // c1000 is therefore the first change of the third part.
        const QString id = QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0'));
        fx.queue(QStringLiteral("contact"), id, QStringLiteral("create"), obj({{"id", json::toStd(id)}}), t);
    }
    // The counter is shared with the handler because the test sets it again before the second run.
    auto calls = std::make_shared<int>(0);
    auto sizes = std::make_shared<QList<int>>();
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), [calls, sizes](const RecordedRequest &r) {
        const Json body = *json::parse(r.body);
        sizes->append(int(body["changes"].size()));
        FakeReply reply = FakeReply::json(json::dumpBytes(obj({{"accepted", body["changes"].size()}})));
        // The third request times out: the rows the first two cleared are gone by then.
        if (++*calls == 3)
            reply.delayMs = 1000;
        return reply;
    });
    bool timedOut = false;
    try {
        (void)runTaskValue(engine()->push());
    } catch (const HttpError &error) {
        timedOut = error.kind() == HttpErrorKind::receiveTimeout;
    }
    QVERIFY(timedOut);
    const auto left = fx.outbox();
    // 1200 changes make parts of 500, 500 and 200. The first two were answered and cleared, which
    // leaves the 200 of the third, from c1000 on.
    QCOMPARE(left.size(), size_t(200));
    QCOMPARE(left.front().get(LocalSyncOutboxTable::entityId), QStringLiteral("c1000"));
    qint64 tried = 0;
    for (const auto &row : left)
        tried += row.get(LocalSyncOutboxTable::attempts);
    QCOMPARE(tried, qint64(200)); // only the timed-out request's changes
    // The next run sends the rest.
    *calls = 10;
    (void)runTaskValue(engine()->push());
    // The counter was moved past 3 before this run, so no reply is delayed again and the rest is
    // accepted.
    QVERIFY(fx.outbox().empty());
    // The last 200 is the part that had timed out, sent once more; nothing from the first two
    // parts is sent again.
    QCOMPARE(*sizes, (QList<int>{500, 500, 200, 200}));
}

// A record that cannot be turned into a local row is logged and gives false. It must not throw,
// because in a page that would take the other changes with it.
void PushPullTest::unmappableChangesAreLoggedAndSkipped()
{
    SyncFixture fx;
    SyncChangeApplier applier(fx.db());
    // A deal needs a client, and this one has a name but no client_id.
    QVERIFY(!runTaskValue(applier.apply(QStringLiteral("project"), QStringLiteral("create"), obj({{"id", "d1"}, {"name", "无客户"}}))));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("SyncChangeApplier: project/create d1 本地模型承载不了，跳过该条变更")), 1);
    // row_count is a text here, and "12" is not converted to a number, so b1 is skipped.
    QVERIFY(!runTaskValue(applier.apply(QStringLiteral("import_batch"), QStringLiteral("update"), obj({{"id", "b1"}, {"row_count", "12"}}))));
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("import_batch"), QStringLiteral("update"), obj({{"id", "b2"}}))));
    const auto batches = runTaskValue(fx.db()->selectRows<LocalImportBatchesTable>(LocalQuery::of<LocalImportBatchesTable>()));
    QCOMPARE(batches.size(), size_t(1));
    // b2 came with nothing but an id, so this status is the default that fills the gap.
    QCOMPARE(batches.front().get(LocalImportBatchesTable::status), QStringLiteral("processing"));
    // A bad row in a page leaves the rest of the page applied.
    const Json page = Json::array({change(QStringLiteral("create"), obj({{"id", "d2"}})),
                                   change(QStringLiteral("create"), obj({{"id", "d3"}, {"client_id", "k1"}, {"name", "好的"}}))});
    std::vector<Json> changes(page.begin(), page.end());
    // d2 has neither client nor name and is skipped; d3 is stored and makes the count 1. Its
    // client k1 is not in the table, which does not stop it.
    QCOMPARE(runTaskValue(applier.applyPage(QStringLiteral("project"), changes)), qint64(1));
}

void PushPullTest::unmappableRecordNamesItsFault_data()
{
    // The type chooses how the record is read, and fault is the text that must appear in the log,
    // with the key it concerns.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("fault");

    QTest::newRow("name not text") << QStringLiteral("client")
                                   << QByteArray(R"({"id":"k1","name":5,"created_at":"2024-05-01T00:00:00Z"})")
                                   << QStringLiteral("type 'String' expected for \"name\"");
    // The date may be missing, but once it is there it has to be text. A number is reported and
    // not quietly treated as no date.
    QTest::newRow("optional date not text")
        << QStringLiteral("client")
        << QByteArray(R"({"id":"k1","name":"甲","created_at":"2024-05-01T00:00:00Z","updated_at":7})")
        << QStringLiteral("type 'String' expected for \"updated_at\"");
    // Here the kind of value is right and only the text is not a date, so the message differs and
    // quotes the text.
    QTest::newRow("date does not parse") << QStringLiteral("client")
                                         << QByteArray(R"({"id":"k1","name":"甲","created_at":"yesterday"})")
                                         << QStringLiteral("Invalid date format for \"created_at\": yesterday");
    // The question mark in String? marks a text that may also be null; a number is still a fault.
    QTest::newRow("optional text mistyped")
        << QStringLiteral("client") << QByteArray(R"({"id":"k1","name":"甲","city":1,"created_at":"2024-05-01T00:00:00Z"})")
        << QStringLiteral("type 'String?' expected for \"city\"");
    // A fraction is refused and not cut down to 1, which would change the reminder without a word.
    QTest::newRow("fractional day count")
        << QStringLiteral("contract")
        << QByteArray(R"({"id":"c1","client_id":"k1","reminder_days":1.5,"created_at":"2024-05-01T00:00:00Z"})")
        << QStringLiteral("type 'int' expected for \"reminder_days\"");
    // One bad element makes the whole list unreadable, so "a" is not kept on its own. The message
    // names the key and not the position.
    QTest::newRow("tag not text") << QStringLiteral("contact")
                                  << QByteArray(R"({"id":"p1","name":"乙","tags":["a",2],"created_at":"2024-05-01T00:00:00Z"})")
                                  << QStringLiteral("type 'String' expected for \"tags\"");
}

// The log line carries the reader's text, so a skipped change can be traced to its key.
void PushPullTest::unmappableRecordNamesItsFault()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, record);
    QFETCH(QString, fault);
    SyncFixture fx;
    SyncChangeApplier applier(fx.db());
    QVERIFY(!runTaskValue(applier.apply(type, QStringLiteral("create"), *json::parse(record))));
    int found = 0;
    // The fault must stand in the same line as the notice of the skipped change; two separate
    // lines would not tell which change it belongs to.
    for (const auto &line : Logger::ringLines())
        if (line.contains(QStringLiteral("本地模型承载不了")) && line.contains(fault))
            ++found;
    // Exactly one line may match, so the fault is neither lost nor logged twice.
    QCOMPARE(found, 1);
}

// Regression: one unreadable element failed its whole pull page and every type after it; in a push answer it
// kept the changes the backend took queued and stopped the run before its pull.
void PushPullTest::unreadableElementIsSkippedAndTheRunGoesOn_data()
{
    // bad is one raw JSON element. The flag decides whether it is put into the pull pages or among
    // the conflicts of the push answer.
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<bool>("inThePushAnswer");
    QTest::newRow("pulled change not an object") << QByteArray(R"("k9")") << false;
    QTest::newRow("pulled op not text") << QByteArray(R"({"op":1,"data":{"id":"k9","name":"坏"}})") << false;
    QTest::newRow("pulled data not an object") << QByteArray(R"({"op":"update","data":[1]})") << false;
    // Here the answer counts both changes as accepted and only its conflict entry is unreadable,
    // so the two rows still have to be cleared.
    QTest::newRow("push conflict not an object") << QByteArray(R"("k9")") << true;
}

void PushPullTest::unreadableElementIsSkippedAndTheRunGoesOn()
{
    QFETCH(QByteArray, bad);
    QFETCH(bool, inThePushAnswer);
    SyncFixture fx;
    fx.emptyPulls();
    const Json badElement = *json::parse(bad);
    const DateTime t = DateTime::now();
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("create"), obj({{"id", "c1"}}), t);
    fx.queue(QStringLiteral("contact"), QStringLiteral("c2"), QStringLiteral("create"), obj({{"id", "c2"}}), t);
    // The answer accounts for each change and rejects none, so an unreadable entry is the only
    // thing out of order in it.
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), [&](const RecordedRequest &r) {
        const Json body = *json::parse(r.body);
        Json answer = obj({{"accepted", body["changes"].size()}, {"rejected", 0}, {"conflicts", Json::array()}});
        if (inThePushAnswer)
            answer["conflicts"].push_back(badElement);
        return FakeReply::json(json::dumpBytes(answer));
    });
    // One bad element in each of two pages: the first of the clients and the last of the contacts.
    Json clients = Json::array();
    // The bad element stands first in one page and last in the other, so the good changes are
    // checked both after it and before it.
    Json contacts = Json::array();
    if (!inThePushAnswer)
        clients.push_back(badElement);
    clients.push_back(change(QStringLiteral("update"), clientRecord(QStringLiteral("k1"), QStringLiteral("甲"))));
    clients.push_back(change(QStringLiteral("update"), clientRecord(QStringLiteral("k2"), QStringLiteral("乙"))));
    contacts.push_back(change(QStringLiteral("update"), obj({{"id", "p1"}, {"client_id", "k1"}, {"name", "张三"}, {"created_at", "2024-05-01T00:00:00Z"}})));
    if (!inThePushAnswer)
        contacts.push_back(badElement);
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"), FakeReply::json(pageJson(clients)));
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/contact"), FakeReply::json(pageJson(contacts)));

    const SyncResult result = runTaskValue(engine()->syncNow());
    QCOMPARE(result.accepted, qint64(2));
    QVERIFY(fx.outbox().empty());
    // The three are k1, k2 and p1. The number is the same in each data row, because a skipped
    // element does not count as applied.
    QCOMPARE(result.applied, qint64(3));
    QVERIFY(clientRow(fx, QStringLiteral("k1")));
    QVERIFY(clientRow(fx, QStringLiteral("k2")));
    QCOMPARE(fx.rows(LocalContactsTable::def).size(), size_t(1));
    // The sync time is stored, so the run did reach its end.
    QVERIFY(fx.meta(QStringLiteral("last_sync_at")));
    const QString line = inThePushAnswer ? QStringLiteral("推送回执中一条冲突无法读取，已跳过") : QStringLiteral("拉取页中一条变更无法读取，已跳过");
    // Each of the two pull pages logs its own bad element, while the push answer has just one.
    QCOMPARE(SyncFixture::logCount(line), inThePushAnswer ? 1 : 2);
}

// Regression: any 4xx but 401/408/429 of the push request parked its changes as conflicts for good, so a brief 404
// of a proxy or a deploy, or a redirect's foreign host, left them out of every later push.
void PushPullTest::endpointFailureIsNoRefusal_data()
{
    // With redirected set, the status and body come from a second backend that the first one
    // points to.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("redirected");
    QTest::newRow("404 of a proxy") << 404 << QByteArray("<html>Not Found</html>") << false;
    QTest::newRow("404 with the backend's body") << 404 << QByteArray(R"({"detail":"Not Found"})") << false;
    QTest::newRow("403") << 403 << QByteArray(R"({"detail":"Forbidden"})") << false;
    QTest::newRow("405") << 405 << QByteArray(R"({"detail":"Method Not Allowed"})") << false;
    QTest::newRow("410") << 410 << QByteArray() << false;
    QTest::newRow("413") << 413 << QByteArray("<html>Request Entity Too Large</html>") << false;
    // A 422 alone does not make a refusal. In the tests above it came with a detail text in the
    // backend's form, and this body has none.
    QTest::newRow("422 whose body is not the backend's") << 422 << QByteArray("<html>bad</html>") << false;
    // Valid JSON is not enough either: the object lacks the detail key that the backend's own
    // refusals carry.
    QTest::newRow("409 whose JSON is not the backend's") << 409 << QByteArray(R"({"error":"busy"})") << false;
    QTest::newRow("redirect to another origin answering 404") << 404 << QByteArray(R"({"detail":"Not Found"})") << true;
    QTest::newRow("redirect to another origin answering 422") << 422 << QByteArray(R"({"detail":"invalid"})") << true;
    // Even a success from another origin must not clear the outbox, because that host is not the
    // one the changes were meant for.
    QTest::newRow("redirect to another origin answering 200") << 200 << QByteArray(R"({"accepted":2})") << true;
}

void PushPullTest::endpointFailureIsNoRefusal()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, redirected);
    SyncFixture fx;
    fx.emptyPulls();
    // Retry delays of an hour keep a scheduled retry from running during the test, so the request
    // counts come only from the runs started here.
    setSyncRetryDelays(std::chrono::hours(1), std::chrono::hours(1));
    const QString push = QStringLiteral("/api/v1/sync/push");
    FakeBackend elsewhere;
    FakeReply blip = FakeReply::json(body, status);
    if (redirected) {
        elsewhere.route("POST", push, blip);
        // A 307 keeps the method and the body, so the same POST arrives at the other backend and
        // gets the reply under test there.
        blip = FakeReply::json(QByteArray(), 307);
        blip.headers.append({"Location", (elsewhere.baseUrl() + push).toUtf8()});
    }
    const FakeReply taken = FakeReply::json(R"({"accepted":2})");
    // Two runs meet the failure (a refusal would park the changes at the second), the third is answered.
    fx.backend().routeSequence("POST", push, {blip, blip, taken});
    const DateTime t = DateTime::now();
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("create"), obj({{"id", "c1"}}), t);
    fx.queue(QStringLiteral("contact"), QStringLiteral("c2"), QStringLiteral("create"), obj({{"id", "c2"}}), t);
    for (int run = 1; run <= 2; ++run) {
        QVERIFY(!runTaskValue(runSyncOnce()));
        // The run failed as a whole: one request, both changes kept and counted, a retry waiting, no conflict.
        QCOMPARE(fx.backend().countTo(push), run);
        QCOMPARE(fx.outbox().size(), size_t(2));
        // Each failed run adds one attempt, so the row shows 1 after the first run and 2 after the
        // second.
        QCOMPARE(fx.outbox().front().get(LocalSyncOutboxTable::attempts), qint64(run));
        QVERIFY(fx.conflicts().empty());
        // A retry is waiting, which would make no sense after a refusal but does after a failure
        // that may pass.
        QVERIFY(pendingSyncRetry());
        QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/pull/client")), 0);
    }
    // The redirect was followed once in each failed run. It is the answer from there that does not
    // count as the backend's.
    QCOMPARE(elsewhere.countTo(push), redirected ? 2 : 0);
    // Both changes go out again and are accepted, which they could not be if two failures had
    // parked them as conflicts.
    QVERIFY(runTaskValue(runSyncOnce()));
    QVERIFY(fx.outbox().empty());
    QVERIFY(fx.conflicts().empty());
}

} // namespace corvana::test

#include "moc_push_pull_test.cpp"
