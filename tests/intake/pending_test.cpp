/*
 * Tests pending items as a JSON record, as rows in the local database and as replies from a fake
 * backend. The record tests start from one awkward JSON object and alter it. The repository tests
 * seed rows or routes through SyncFixture, run a task to its end and compare what came back with
 * the stored rows, the outbox and the log. Seeding comes before the call under test, and the
 * outbox is checked afterwards, because local edits must queue a change while data from the server
 * must not.
 */
#include "intake_test.h"

#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/server_records.h"
#include "app/intake/local_pending_item_repository.h"
#include "app/intake/pending_ai_status_sync.h"
#include "app/intake/pending_api.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_intake_routes.h"

#include <QTest>

namespace corvana::test {

namespace {

using P = LocalPendingItemsTable;

// The defaults describe an open item whose AI step is done. Tests fill this aggregate by position,
// for example id, company, customer, createdAt, so swapping company and customer would still
// compile and quietly alter the cases.
struct Row
{
    QString id;
    std::optional<QString> company{};
    std::optional<QString> customer{};
    DateTime createdAt = DateTime::local(2024, 5, 1, 9);
    QString status = QStringLiteral("pending");
    QString aiStatus = QStringLiteral("done");
    std::optional<DateTime> updatedAt{};
    std::optional<DateTime> confirmedAt{};
    std::optional<QString> rawText{};
};

// Inserts the row straight into the table and leaves the outbox untouched, so later outbox checks
// see just what the repository queued. Phone and needs are the same for each row, and the
// screenshot id is the item id with s- in front; the clearing and thumbnail tests rely on that.
void addItem(SyncFixture &fx, const Row &r)
{
    LocalPendingItemsCompanion row;
    row.set(P::id, r.id)
        .set(P::screenshotId, QStringLiteral("s-") + r.id)
        .set(P::company, r.company)
        .set(P::customerName, r.customer)
        .set(P::phone, std::optional<QString>(QStringLiteral("13900000000")))
        .set(P::needsJson, QStringLiteral("[\"报价\"]"))
        .set(P::status, r.status)
        .set(P::aiStatus, r.aiStatus)
        .set(P::rawText, r.rawText)
        .set(P::createdAt, r.createdAt)
        .set(P::updatedAt, r.updatedAt)
        .set(P::confirmedAt, r.confirmedAt);
    fx.insert(row);
}

std::shared_ptr<LocalPendingItemRepository> localRepo(SyncFixture &fx)
{
    return std::make_shared<LocalPendingItemRepository>(fx.db());
}

QStringList idsOf(const std::vector<PendingItem> &items)
{
    QStringList ids;
    for (const auto &item : items)
        ids << item.id;
    return ids;
}

// A readable record in which several values have an unexpected form: a number as a text field,
// null for a list, an empty and an unreadable date, an integer score and a string for a flag.
Json itemJson()
{
    Json j = intake_routes::pendingJson(QStringLiteral("p1"));
    j["amount"] = 12000;
    j["needs"] = nullptr;
    // A universal character name takes exactly four digits; in a hex escape the following b would
    // be read as one more digit.
    j["raw_text"] = "a\u0007b\tc\nd";
    j["confirmed_at"] = "";
    j["updated_at"] = "not a date";
    j["match_score"] = 1;
    j["thumbnail_is_local_file"] = "true";
    j["matched_contact_name"] = "王五";
    return j;
}

} // namespace

// ------------------------------------------------------------------ record

void PendingItemTest::readsTheBackendRecord()
{
    const PendingItem item = PendingItem::fromJson(itemJson());
    QCOMPARE(item.amount, std::optional<QString>(QStringLiteral("12000")));
    QVERIFY(item.needs.isEmpty());
    QCOMPARE(item.aiStatus, QStringLiteral("done"));
    QCOMPARE(item.screenshotType, QStringLiteral("contact"));
    QCOMPARE(item.rawText, std::optional<QString>(QStringLiteral("ab\tc\nd")));
    // An empty and an unreadable optional date both read as unset; created_at has no such
    // leniency.
    QVERIFY(!item.confirmedAt && !item.updatedAt);
    QCOMPARE(item.matchScore, std::optional<double>(1.0));
    QVERIFY(!item.thumbnailIsLocalFile);
    QCOMPARE(item.matchedContactName, std::optional<QString>(QStringLiteral("王五")));
    // QStringLiteral takes its length from the array, so the embedded NUL does not end the text
    // and the characters after it are tested too. DEL goes as well, carriage return stays.
    QCOMPARE(stripControlChars(QStringLiteral("x\u0000\u000B\u000C\u001F\u007F\ry")), QStringLiteral("x\ry"));
}

void PendingItemTest::refusals_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // JSON text; empty removes the key
    QTest::newRow("no created_at") << QStringLiteral("created_at") << QString();
    QTest::newRow("created_at not a date") << QStringLiteral("created_at") << QStringLiteral("\"soon\"");
    QTest::newRow("no status") << QStringLiteral("status") << QString();
    QTest::newRow("number as company") << QStringLiteral("company") << QStringLiteral("5");
    QTest::newRow("object as needs") << QStringLiteral("needs") << QStringLiteral("{}");
}

void PendingItemTest::refusals()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    Json j = itemJson();
    if (value.isEmpty())
        j.erase(key.toStdString());
    else
        j[key.toStdString()] = *json::parse(value);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)PendingItem::fromJson(j));
}

void PendingItemTest::roundTripsThroughToJson()
{
    PendingItem item = PendingItem::fromJson(itemJson());
    // The updated_at in the source JSON reads as unset, so without a real time the comparison
    // below would match two empty values.
    item.updatedAt = DateTime::utc(2024, 5, 2, 3);
    item.thumbnailUrl = QStringLiteral("/t.jpg");
    const Json j = item.toJson();
    // Both fields hold a value at this point, so their absence from the JSON means that toJson()
    // leaves them out.
    QVERIFY(!j.contains("thumbnail_url") && !j.contains("matched_contact_name"));
    QVERIFY(j["confirmed_at"].is_null());
    const PendingItem back = PendingItem::fromJson(j);
    QCOMPARE(back.updatedAt, item.updatedAt);
    QCOMPARE(back.createdAt, item.createdAt);
    QCOMPARE(back.amount, item.amount);
    QCOMPARE(back.rawText, item.rawText);
}

void PendingItemTest::confirmPayloadListsClearedFields()
{
    SyncFixture fx;
    // Company and phone start with text and the customer name starts empty. The confirmation
    // leaves company unset, so company is the one field that goes from text to nothing.
    Row r{QStringLiteral("p1"), QStringLiteral("A"), QStringLiteral("")};
    addItem(fx, r);
    const auto before = runTaskValue(fx.db()->selectRows<P>(LocalQuery::of<P>())).front();
    PendingConfirmation f;
    f.customerName = QString(); // "" before: no clearing either way
    f.phone = QStringLiteral("");  // an empty text is no clearing
    const QStringList cleared = pendingClearedFields(before, f);
    QCOMPARE(cleared, QStringList{QStringLiteral("company")});
    const DateTime at = DateTime::utc(2024, 5, 3, 4);
    const Json p = pendingItemOutboxPayload(QStringLiteral("p1"), f, at, cleared);
    QVERIFY(p["confirmed_at"] == p["updated_at"]);
    QCOMPARE(p["confirmed_at"].get<std::string>(), std::string("2024-05-03T04:00:00.000Z"));
    QVERIFY(p["cleared_fields"] == json::fromStringList(cleared));
    QVERIFY(!p.contains("screenshot_id"));
    QVERIFY(!pendingItemOutboxPayload(QStringLiteral("p1"), f, at, {}).contains("cleared_fields"));
}

// ------------------------------------------------------------ repositories

void PendingRepoTest::localQueryFiltersAndBuildsItems()
{
    SyncFixture fx;
    FeatureFlags::setLocalScreenshotStorage(true);
    // The confirmed item has the oldest creation time but a confirmation time later than both
    // other items, so the order new, old, done shows that the plain query sorts by creation,
    // newest first.
    addItem(fx, {QStringLiteral("old"), QStringLiteral("Acme"), {}, DateTime::local(2024, 5, 1, 9)});
    addItem(fx, {QStringLiteral("new"), QStringLiteral("100%_x"), {}, DateTime::local(2024, 5, 2, 9)});
    addItem(fx, {QStringLiteral("done"), QStringLiteral("Acme"), {}, DateTime::local(2024, 4, 1, 9),
                 QStringLiteral("confirmed"), QStringLiteral("done"), {}, DateTime::local(2024, 5, 2, 10)});
    // Matches the screenshot id of the item new; the item old has no screenshot row and so gets no
    // local thumbnail.
    LocalScreenshotsCompanion shot;
    shot.set(LocalScreenshotsTable::id, QStringLiteral("s-new"))
        .set(LocalScreenshotsTable::localPath, QStringLiteral("/data/a.png"))
        .set(LocalScreenshotsTable::thumbnailPath, std::optional<QString>(QStringLiteral("/data/a_thumb.jpg")))
        .set(LocalScreenshotsTable::hash, QStringLiteral("h"))
        .set(LocalScreenshotsTable::createdAt, DateTime::now());
    fx.insert(shot);
    auto repo = localRepo(fx);
    PendingListQuery all;
    const auto items = runTaskValue(repo->query(all));
    QCOMPARE(idsOf(items), (QStringList{QStringLiteral("new"), QStringLiteral("old"), QStringLiteral("done")}));
    QCOMPARE(items[0].thumbnailUrl, std::optional<QString>(QStringLiteral("/data/a_thumb.jpg")));
    QVERIFY(items[0].thumbnailIsLocalFile);
    QCOMPARE(items[0].localImagePath, std::optional<QString>(QStringLiteral("/data/a.png")));
    QVERIFY(!items[1].thumbnailIsLocalFile);
    QCOMPARE(items[1].needs, QStringList{QStringLiteral("报价")});

    PendingListQuery literal;
    // Both characters are SQL LIKE wildcards. Unescaped, %_ would match any non-empty company, so
    // finding just 100%_x shows that the keyword is taken literally.
    literal.keyword = QStringLiteral("%_");
    QCOMPARE(idsOf(runTaskValue(repo->query(literal))), QStringList{QStringLiteral("new")});
    // The confirmed item counts by its confirmation day in an "all" window.
    PendingListQuery window;
    window.status = QStringLiteral("all");
    // The item old was created on 1 May and falls out. The item done was created on 1 April but
    // confirmed on 2 May, so it stays.
    window.dateFrom = QStringLiteral("2024-05-02T00:00:00");
    QCOMPARE(idsOf(runTaskValue(repo->query(window))), (QStringList{QStringLiteral("new"), QStringLiteral("done")}));
    PendingListQuery page;
    page.limit = 1;
    page.skip = 1;
    QCOMPARE(idsOf(runTaskValue(repo->query(page))), QStringList{QStringLiteral("old")});
    QCOMPARE(idsOf(runTaskValue(repo->getByIds({QStringLiteral("old"), QStringLiteral("x")}))),
             QStringList{QStringLiteral("old")});
    QVERIFY(runTaskValue(repo->getByIds({})).empty());
}

// Of the four calls two find no row: they return false and must queue nothing, which leaves one
// update and one delete in the outbox.
void PendingRepoTest::localEditsQueueTheirChanges()
{
    SyncFixture fx;
    addItem(fx, {QStringLiteral("p1")});
    auto repo = localRepo(fx);
    QVERIFY(runTaskValue(repo->update(QStringLiteral("p1"), QStringLiteral("新文本"), QStringLiteral("pending"))));
    QVERIFY(!runTaskValue(repo->update(QStringLiteral("gone"), QStringLiteral("x"), QStringLiteral("pending"))));
    QVERIFY(runTaskValue(repo->remove(QStringLiteral("p1"))));
    QVERIFY(!runTaskValue(repo->remove(QStringLiteral("p1"))));
    QCOMPARE(outboxLines(fx), (QStringList{QStringLiteral("pending_item:update"), QStringLiteral("pending_item:delete")}));
    const Json edit = outboxPayload(fx, 0);
    QCOMPARE(edit["raw_text"].get<std::string>(), std::string("新文本"));
    QCOMPARE(edit["op"].get<std::string>(), std::string("update"));
    QVERIFY(QString::fromStdString(edit["updated_at"].get<std::string>()).endsWith(QLatin1Char('Z')));
    QCOMPARE(outboxPayload(fx, 1)["op"].get<std::string>(), std::string("delete"));
}

void PendingRepoTest::outboxFailureRollsBackAndRaises()
{
    SyncFixture fx;
    addItem(fx, {QStringLiteral("p1")});
    // From here on a queue entry cannot be written, so the change to the row that belongs to it
    // must be undone too.
    breakOutbox(fx);
    auto repo = localRepo(fx);
    QVERIFY_THROWS_EXCEPTION(LocalWriteError, (void)runTaskValue(repo->remove(QStringLiteral("p1"))));
    QVERIFY_THROWS_EXCEPTION(LocalWriteError,
                             (void)runTaskValue(repo->markConfirmed({QStringLiteral("p1")}, PendingConfirmation{})));
    // The row survived the removal and is still pending after the confirmation attempt, so neither
    // write was half kept.
    const auto rows = fx.rows(P::def);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(LocalPendingItem(rows.front()).get(P::status), QStringLiteral("pending"));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("local_pending_item_repo: outbox enqueue failed: ")), 2);
}

void PendingRepoTest::markConfirmedStepsOnOneSession()
{
    SyncFixture fx;
    auto repo = localRepo(fx);
    // No ids and an unknown id both count zero rows, and neither leaves an outbox entry.
    QCOMPARE(runTaskValue(repo->markConfirmed({}, {})), qint64(0));
    QCOMPARE(runTaskValue(repo->markConfirmed({QStringLiteral("none")}, {})), qint64(0));
    QVERIFY(fx.outbox().empty());
    addItem(fx, {QStringLiteral("p1"), QStringLiteral("A")});
    addItem(fx, {QStringLiteral("p2"), {}});
    // The archive runs the step inside its own job with its other writes.
    auto changed = std::make_shared<qint64>(0);
    // The job gets an open session and returns the changes to queue; writeWithOutbox() handles
    // both. The count comes out through the shared pointer, because the job's return value is
    // taken up by the outbox list.
    LocalWriteJob job = [changed](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        PendingConfirmation f;
        f.customerName = QStringLiteral("李雷");
        f.needs = QStringList{QStringLiteral("报价"), QStringLiteral("样品")};
        *changed = LocalPendingItemRepository::markConfirmedIn(s, {QStringLiteral("p1"), QStringLiteral("p2")}, f, outbox);
        return outbox;
    };
    QVERIFY(runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("archive"), job)));
    QCOMPARE(*changed, qint64(2));
    for (const auto &r : runTaskValue(fx.db()->selectRows<P>(LocalQuery::of<P>()))) {
        QCOMPARE(r.get(P::status), QStringLiteral("confirmed"));
        QVERIFY(!r.get(P::phone).has_value());
        QCOMPARE(r.get(P::needsJson), QStringLiteral("[\"报价\",\"样品\"]"));
    }
    QCOMPARE(outboxLines(fx), (QStringList{QStringLiteral("pending_item:update"), QStringLiteral("pending_item:update")}));
    QStringList cleared;
    for (int i = 0; i < 2; ++i) {
        const Json p = outboxPayload(fx, i);
        cleared << QString::fromStdString(p.value("cleared_fields", Json::array()).dump());
    }
    // Sorting makes the check independent of the order of the two queue entries. p1 loses company
    // and phone; p2, which had no company, loses the phone alone.
    cleared.sort();
    QCOMPARE(cleared, (QStringList{QStringLiteral("[\"company\",\"phone\"]"), QStringLiteral("[\"phone\"]")}));
}

// Writes that originate on the server must leave the outbox empty, or the server would be sent its
// own data back.
void PendingRepoTest::serverItemsAndAiStatusQueueNothing()
{
    SyncFixture fx;
    auto repo = localRepo(fx);
    PendingItem item = PendingItem::fromJson(itemJson());
    runTask(repo->upsertFromServer(item));
    // The id is the same, so the second call has to replace the row: one item remains, with the
    // new company and the amount still there.
    item.company = QStringLiteral("Acme");
    runTask(repo->upsertFromServer(item));
    QCOMPARE(runTaskValue(repo->setAiStatus(QStringLiteral("p1"), QStringLiteral("failed"), QStringLiteral("坏了"))),
             qint64(1));
    QCOMPARE(runTaskValue(repo->setAiStatus(QStringLiteral("gone"), QStringLiteral("failed"))), qint64(0));
    const auto items = runTaskValue(repo->query({}));
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(items[0].company, std::optional<QString>(QStringLiteral("Acme")));
    QCOMPARE(items[0].aiError, std::optional<QString>(QStringLiteral("坏了")));
    QCOMPARE(items[0].amount, std::optional<QString>(QStringLiteral("12000")));
    QVERIFY(fx.outbox().empty());
}

// 450 items need three pages of 200, 200 and 50. With 2,500 the reading stops after ten full
// pages, so 2,000 items come back and one warning is logged.
void PendingRepoTest::cloudWindowIsPaged_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("warnings");
    QTest::newRow("450") << 450 << 3 << 450 << 0;
    QTest::newRow("2,500") << 2500 << 10 << 2000 << 1;
}

void PendingRepoTest::cloudWindowIsPaged()
{
    QFETCH(int, total);
    QFETCH(int, calls);
    QFETCH(int, items);
    QFETCH(int, warnings);
    SyncFixture fx;
    intake_routes::routePendingWindow(fx.backend(), total);
    auto repo = std::make_shared<ApiPendingItemRepo>();
    const auto got = runTaskValue(listInWindow(repo, {}, {}, {}, true, QStringLiteral("all")));
    QVERIFY(got.has_value());
    QCOMPARE(int(got->size()), items);
    const auto requests = fx.backend().requestsTo(QStringLiteral("/api/v1/pending"));
    QCOMPARE(int(requests.size()), calls);
    QCOMPARE(requests.last().query(QStringLiteral("skip")), QString::number((calls - 1) * 200));
    // The status all is expressed by sending no status parameter.
    QVERIFY(!requests.first().url.query().contains(QStringLiteral("status")));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("待确认列表超过 2000 条")), warnings);
}

// The cap of 2,000 applies to the local read too: 2,050 rows lose the oldest 50 and log one
// warning.
void PendingRepoTest::localWindowIsOneCappedRead_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("warnings");
    QTest::newRow("450") << 450 << 450 << 0;
    QTest::newRow("2,050") << 2050 << 2000 << 1;
}

void PendingRepoTest::localWindowIsOneCappedRead()
{
    QFETCH(int, total);
    QFETCH(int, items);
    QFETCH(int, warnings);
    SyncFixture fx;
    const DateTime start = DateTime::local(2024, 5, 1, 9);
    std::function<void(LocalDbSession &)> seed = [total, start](LocalDbSession &s) {
        for (int i = 0; i < total; ++i) {
            LocalPendingItemsCompanion row;
            // Four zero-padded digits make text order equal number order, which the descending ids
            // below depend on: p0009 sorts before p0010.
            row.set(P::id, QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')))
                .set(P::screenshotId, QStringLiteral("s%1").arg(i))
                .set(P::needsJson, QStringLiteral("[]"))
                .set(P::status, QStringLiteral("pending"))
                .set(P::aiStatus, QStringLiteral("done"))
                .set(P::createdAt, start.addSeconds(60LL * (i / 2))); // pairs share a time
            s.insert(row);
        }
    };
    runTask(fx.db()->transaction(std::move(seed)));
    const auto got = runTaskValue(listInWindow(localRepo(fx), {}, {}, {}, true, QStringLiteral("pending")));
    QVERIFY(got.has_value());
    QCOMPARE(int(got->size()), items);
    // The newest first, a shared time by id, none twice.
    const QStringList ids = idsOf(*got);
    // Of 450 rows, 448 and 449 share the latest time, and the higher id comes first. With 2,050
    // rows the last one kept is 2050 - 2000, p0050.
    QCOMPARE(ids.first(), QStringLiteral("p%1").arg(total - 1, 4, 10, QLatin1Char('0')));
    QCOMPARE(ids.last(), QStringLiteral("p%1").arg(total - items, 4, 10, QLatin1Char('0')));
    QCOMPARE(int(QSet<QString>(ids.begin(), ids.end()).size()), items);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("待确认列表超过 2000 条")), warnings);
}

void PendingRepoTest::cloudListSkipsAnUnreadableItem()
{
    SyncFixture fx;
    Json page = Json::array({intake_routes::pendingJson(QStringLiteral("a")), Json{{"id", "broken"}},
                             intake_routes::pendingJson(QStringLiteral("b"))});
    fx.backend().route("GET", QStringLiteral("/api/v1/pending"), FakeReply::json(json::dumpBytes(page)));
    const auto got = runTaskValue(PendingApi::listPending({}));
    QVERIFY(got.has_value());
    QCOMPARE(idsOf(*got), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("1 条无法读取，已跳过")), 1);

    // A failed page drops the pages before it.
    fx.backend().routeSequence("GET", QStringLiteral("/api/v1/pending"),
                               {FakeReply::json(json::dumpBytes(Json(std::vector<Json>(200, intake_routes::pendingJson(QStringLiteral("x")))))),
                                FakeReply::json("{}", 500)});
    auto repo = std::make_shared<ApiPendingItemRepo>();
    // The result is unset and not a list of 200, so a caller cannot mistake a partial window for a
    // whole one.
    QVERIFY(!runTaskValue(listInWindow(repo, {}, {}, {}, true, QStringLiteral("pending"))).has_value());
}

void PendingRepoTest::cloudCallsAndTheirNeutralResults()
{
    SyncFixture fx;
    intake_routes::routePendingCount(fx.backend(), 7);
    fx.backend().route("GET", QStringLiteral("/api/v1/pending/counts-by-presets"),
                       FakeReply::json(R"({"pending":{"today":2,"yesterday":null},"confirmed":[1]})"));
    fx.backend().route("PUT", QStringLiteral("/api/v1/pending/a/b"), FakeReply::json("{}", 201));
    fx.backend().route("DELETE", QStringLiteral("/api/v1/pending/p1"), FakeReply::json("{}", 404));
    fx.backend().route("POST", QStringLiteral("/api/v1/parse/pending/p1/retry-ai"), FakeReply::json("{}"));
    QCOMPARE(runTaskValue(PendingApi::getPendingCount()), qint64(7));
    const auto presets = runTaskValue(PendingApi::countsByPresets());
    QCOMPARE(presets.pending.value(QStringLiteral("today")), qint64(2));
    // The fallback of -1 separates two cases: null in the reply gives a stored 0, a missing key
    // would give -1.
    QCOMPARE(presets.pending.value(QStringLiteral("yesterday"), -1), qint64(0));
    QVERIFY(presets.confirmed.isEmpty());
    // The slash in the id must be sent as %2F, or it would split the id into two path segments.
    QVERIFY(runTaskValue(PendingApi::updatePending(QStringLiteral("a/b"), QStringLiteral("x\u0007y"), QStringLiteral("pending"))));
    const auto put = fx.backend().requestsTo(QStringLiteral("/api/v1/pending/a/b"));
    QCOMPARE(put.size(), 1);
    // path() decodes by default and would hide that difference, hence FullyEncoded.
    QCOMPARE(put.front().url.path(QUrl::FullyEncoded), QStringLiteral("/api/v1/pending/a%2Fb"));
    QCOMPARE((*json::parse(put.front().body))["raw_text"].get<std::string>(), std::string("xy"));
    QVERIFY(!runTaskValue(PendingApi::deletePending(QStringLiteral("p1"))));
    QVERIFY(runTaskValue(PendingApi::retryAi(QStringLiteral("p1"))));
    const auto retry = fx.backend().requestsTo(QStringLiteral("/api/v1/parse/pending/p1/retry-ai"));
    QCOMPARE(formPart(readMultipart(retry.front()), QStringLiteral("device_id"))->data, QByteArray("dev-1"));
    QVERIFY(!runTaskValue(PendingApi::getPendingItem(QStringLiteral("missing"))).has_value());
}

void PendingRepoTest::convergeClosesProcessingItems()
{
    SyncFixture fx;
    const DateTime now = DateTime::local(2024, 5, 1, 12);
    const qint64 us = now.microsecondsSinceEpoch();
    // The clock is frozen, so the ages of 300 and 301 seconds are exact however long the test
    // runs.
    DateTime::setClockOverride([us] { return us; });
    // Last changed 301 seconds ago: past the limit, so it is closed as timed out without asking
    // the server.
    addItem(fx, {QStringLiteral("late"), {}, {}, now.addSeconds(-400), QStringLiteral("pending"),
                 QStringLiteral("processing"), now.addSeconds(-301)});
    // Exactly 300 seconds old by its creation time, as it has no update time. This is still within
    // the limit, so the server is asked once and its answer is taken over.
    addItem(fx, {QStringLiteral("edge"), {}, {}, now.addSeconds(-300), QStringLiteral("pending"),
                 QStringLiteral("processing")});
    addItem(fx, {QStringLiteral("still"), {}, {}, now.addSeconds(-10), QStringLiteral("pending"),
                 QStringLiteral("processing")});
    addItem(fx, {QStringLiteral("bad"), {}, {}, now.addSeconds(-10), QStringLiteral("pending"),
                 QStringLiteral("processing")});
    Json done = intake_routes::pendingJson(QStringLiteral("edge"));
    done["ai_status"] = "failed";
    done["ai_error"] = "额度不足";
    intake_routes::routePendingItem(fx.backend(), QStringLiteral("edge"), FakeReply::json(json::dumpBytes(done)));
    Json running = intake_routes::pendingJson(QStringLiteral("still"));
    running["ai_status"] = "processing";
    intake_routes::routePendingItem(fx.backend(), QStringLiteral("still"), FakeReply::json(json::dumpBytes(running)));
    auto repo = localRepo(fx);
    auto sync = std::make_shared<PendingAiStatusSync>(repo);
    const auto items = runTaskValue(repo->query({}));

    // A second run while the first waits for the server returns at once.
    auto hold = std::make_shared<ReplyHold>();
    // Holding back this reply keeps the first run suspended in the middle until release().
    fx.backend().route("GET", QStringLiteral("/api/v1/pending/bad"), FakeReply::json("{}", 500).heldBy(hold));
    bool firstDone = false;
    // The coroutine reaches its captures through the lambda object, so first has to stay alive
    // until the run ends; calling a temporary lambda would leave them dangling.
    auto first = [&]() -> QCoro::Task<> {
        co_await sync->converge(items);
        firstDone = true;
    };
    auto running1 = first();
    // Waits until the request has arrived, so the first run is known to be under way before the
    // second starts.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    QVERIFY(PendingAiStatusSync::isRunning());
    // This run ends while the reply is still held, so it did not wait for the first one.
    QVERIFY(runTask(sync->converge(items)));
    QVERIFY(!firstDone);
    hold->release();
    QVERIFY(waitUntil([&] { return firstDone; }));
    // The state is read through a static call and not per object, so a run that left it set would
    // affect later runs from other objects too.
    QVERIFY(!PendingAiStatusSync::isRunning());

    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/pending/late")), 0);
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/pending/edge")), 1);
    std::map<QString, std::pair<QString, QString>> states;
    for (const auto &item : runTaskValue(repo->query({})))
        states[item.id] = {item.aiStatus, item.aiError.value_or(QString())};
    QCOMPARE(states[QStringLiteral("late")].second, QStringLiteral("AI 识别超时，请重试"));
    QCOMPARE(states[QStringLiteral("edge")], (std::pair<QString, QString>(QStringLiteral("failed"), QStringLiteral("额度不足"))));
    // Neither an unfinished answer nor a failed request may close an item that is still within the
    // limit.
    QCOMPARE(states[QStringLiteral("still")].first, QStringLiteral("processing"));
    QCOMPARE(states[QStringLiteral("bad")].first, QStringLiteral("processing"));
}

} // namespace corvana::test
