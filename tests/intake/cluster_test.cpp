/*
 * Checks how pending captures are grouped into clusters, by the repository over the local database
 * and by the client of the cloud endpoint. The first tests call the label, time and key helpers
 * directly; the later ones store rows or route a fake reply and run the async call to its end. A
 * cluster key joins a label and a calendar day, as in Acme@2024-05-01, so tests that depend on the
 * zone set it before they build a local time.
 */
#include "intake_test.h"

#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/intake/local_pending_item_repository.h"
#include "app/intake/pending_api.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/fake_intake_routes.h"
#include "tests/support/zone_scope.h"

#include <QTest>

namespace corvana::test {

namespace {

using P = LocalPendingItemsTable;

// Stores one row whose screenshot and needs follow from the id, so a test can trace them back. Id
// c3 gives screenshot s-c3 and the single need c.
void addItem(SyncFixture &fx, const QString &id, const std::optional<QString> &company, const DateTime &createdAt,
             const QString &status = QStringLiteral("pending"), const std::optional<DateTime> &confirmedAt = {})
{
    LocalPendingItemsCompanion row;
    row.set(P::id, id)
        .set(P::screenshotId, QStringLiteral("s-") + id)
        .set(P::company, company)
        .set(P::needsJson, QStringLiteral("[\"") + id.left(1) + QStringLiteral("\"]"))
        .set(P::status, status)
        .set(P::createdAt, createdAt)
        .set(P::confirmedAt, confirmedAt);
    fx.insert(row);
}

PendingItem item(const DateTime &created)
{
    PendingItem i;
    i.id = QStringLiteral("p");
    i.status = QStringLiteral("confirmed");
    i.createdAt = created;
    return i;
}

} // namespace

void PendingClusterTest::labels_data()
{
    QTest::addColumn<QString>("company");   // "-" is none
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("label");
    QTest::newRow("trimmed company") << QStringLiteral(" Acme ") << QStringLiteral("王五") << QStringLiteral("Acme");
    QTest::newRow("blank company") << QStringLiteral("  ") << QStringLiteral(" 王五") << QStringLiteral("王五");
    QTest::newRow("no company") << QStringLiteral("-") << QStringLiteral("王五") << QStringLiteral("王五");
    QTest::newRow("neither") << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("未分类");
}

void PendingClusterTest::labels()
{
    QFETCH(QString, company);
    QFETCH(QString, customer);
    QFETCH(QString, label);
    auto opt = [](const QString &v) { return v == QStringLiteral("-") ? std::nullopt : std::optional<QString>(v); };
    QCOMPARE(clusterLabelOf(opt(company), opt(customer)), label);
}

// With true the time is confirmedAt, else updatedAt, else createdAt; with false a set updatedAt is
// ignored. The item gains one field at a time, so the expected day moves from 1 to 2 to 3 May.
void PendingClusterTest::clusterTimeFallsBack()
{
    PendingItem i = item(DateTime::local(2024, 5, 1, 9));
    QCOMPARE(formatDateYmd(clusterTimeOf(i, true)), QStringLiteral("2024-05-01"));
    i.updatedAt = DateTime::local(2024, 5, 2, 9);
    QCOMPARE(formatDateYmd(clusterTimeOf(i, true)), QStringLiteral("2024-05-02"));
    QCOMPARE(formatDateYmd(clusterTimeOf(i, false)), QStringLiteral("2024-05-01"));
    i.confirmedAt = DateTime::local(2024, 5, 3, 9);
    QCOMPARE(clusterKeyOf(i, true), QStringLiteral("未分类@2024-05-03"));
}

// The key takes the day in the local zone: 16:30 UTC on 1 May is 00:30 on 2 May in Shanghai, eight
// hours ahead. formatDateYmd prints the day in the value's own zone, so it can't be given the UTC
// time when a key is built.
void PendingClusterTest::localDayOfAUtcTime()
{
    ZoneScope zone("Asia/Shanghai");
    const PendingItem i = item(DateTime::utc(2024, 5, 1, 16, 30));
    QCOMPARE(clusterKeyOf(i, false), QStringLiteral("未分类@2024-05-02"));
    QCOMPARE(formatDateYmd(DateTime::utc(2024, 5, 1, 16, 30)), QStringLiteral("2024-05-01"));
}

void PendingClusterTest::localClustersAndCount()
{
    SyncFixture fx;
    FeatureFlags::setLocalScreenshotStorage(true);
    // Four pending rows make two clusters, since a1 trims to the same label as the others. They go
    // in out of time order, so insertion order can't satisfy the check on pendingIds.
    addItem(fx, QStringLiteral("a1"), QStringLiteral(" Acme "), DateTime::local(2024, 5, 1, 9));
    addItem(fx, QStringLiteral("b2"), QStringLiteral("Acme"), DateTime::local(2024, 5, 1, 11));
    addItem(fx, QStringLiteral("c3"), QStringLiteral("Acme"), DateTime::local(2024, 5, 1, 10));
    addItem(fx, QStringLiteral("d4"), QStringLiteral("Acme"), DateTime::local(2024, 5, 2, 8));
    // Created in April but confirmed on 2 May, so its key equals that of the pending d4. Status
    // has to keep the two apart.
    addItem(fx, QStringLiteral("e5"), QStringLiteral("Acme"), DateTime::local(2024, 4, 1, 8), QStringLiteral("confirmed"),
            DateTime::local(2024, 5, 2, 9));
    LocalScreenshotsCompanion shot;
    shot.set(LocalScreenshotsTable::id, QStringLiteral("s-c3"))
        .set(LocalScreenshotsTable::localPath, QStringLiteral("/x.png"))
        .set(LocalScreenshotsTable::thumbnailPath, std::optional<QString>(QStringLiteral("/x_thumb.jpg")))
        .set(LocalScreenshotsTable::hash, QStringLiteral("h"))
        .set(LocalScreenshotsTable::createdAt, DateTime::now());
    fx.insert(shot);
    auto repo = std::make_shared<LocalPendingItemRepository>(fx.db());
    QCOMPARE(runTaskValue(repo->count()), qint64(2));
    const auto clusters = runTaskValue(repo->listClusters({}, {}, {}, QStringLiteral("pending")));
    QVERIFY(clusters.has_value());
    QCOMPARE(clusters->size(), size_t(2));
    // Clusters come newest day first, and the items in a cluster run newest first as well: 11:00,
    // 10:00, 09:00 gives b2, c3, a1.
    const PendingCluster &day2 = clusters->at(0);
    const PendingCluster &day1 = clusters->at(1);
    QCOMPARE(day2.key, QStringLiteral("Acme@2024-05-02"));
    QCOMPARE(day1.key, QStringLiteral("Acme@2024-05-01"));
    QCOMPARE(day1.pendingIds, (QStringList{QStringLiteral("b2"), QStringLiteral("c3"), QStringLiteral("a1")}));
    QCOMPARE(day1.pendingCount, qint64(3));
    QCOMPARE(day1.company, std::optional<QString>(QStringLiteral("Acme")));
    QCOMPARE(day1.mergedNeeds, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    QCOMPARE(day1.thumbnailUrls, QStringList{QStringLiteral("/x_thumb.jpg")});
    // The flag is on for thumbnails that come from local paths; day2 has no thumbnail and leaves
    // it off.
    QVERIFY(day1.thumbnailsAreLocalFiles && !day2.thumbnailsAreLocalFiles);
    QCOMPARE(day1.clusterDate, std::optional<QString>(QStringLiteral("2024-05-01")));
    QVERIFY(!day1.confirmedDate);

    const auto archived = runTaskValue(repo->listClusters({}, {}, {}, QStringLiteral("confirmed")));
    QCOMPARE(archived->size(), size_t(1));
    QCOMPARE(archived->front().key, QStringLiteral("Acme@2024-05-02"));
    QCOMPARE(archived->front().confirmedDate, std::optional<QString>(QStringLiteral("2024-05-02")));
}

void PendingClusterTest::presetCountsUseCalendarDays()
{
    // The day after the spring change is 23 hours long: "minus 24 hours"
    // from midnight lands on the day before yesterday.
    ZoneScope zone("Europe/Berlin");
    SyncFixture fx;
    // Freezes the clock at 00:30 on 1 April, after the zone is set. The midnight before it, less
    // 24 hours, is 23:00 on 30 March, so the presets have to step by calendar day.
    const qint64 us = DateTime::local(2024, 4, 1, 0, 30).microsecondsSinceEpoch();
    DateTime::setClockOverride([us] { return us; });
    addItem(fx, QStringLiteral("y1"), QStringLiteral("Acme"), DateTime::local(2024, 3, 31, 0, 10));
    addItem(fx, QStringLiteral("t1"), QStringLiteral("Acme"), DateTime::local(2024, 4, 1, 0, 20));
    addItem(fx, QStringLiteral("w1"), QStringLiteral("Beta"), DateTime::local(2024, 3, 25, 12));
    addItem(fx, QStringLiteral("o1"), QStringLiteral("Gamma"), DateTime::local(2024, 3, 20, 12));
    addItem(fx, QStringLiteral("c1"), QStringLiteral("Acme"), DateTime::local(2024, 3, 1), QStringLiteral("confirmed"),
            DateTime::local(2024, 4, 1, 0, 5));
    // Has no confirmedAt, so its time falls back to 1 March and no preset counts it.
    addItem(fx, QStringLiteral("c2"), QStringLiteral("Delta"), DateTime::local(2024, 3, 1), QStringLiteral("confirmed"));
    auto repo = std::make_shared<LocalPendingItemRepository>(fx.db());
    const auto counts = runTaskValue(repo->countsByPresets());
    // These numbers leave out t1, whose company and day match the confirmed c1: today has none,
    // yesterday has y1, and last7days has y1 and w1.
    const QMap<QString, qint64> pending{{QStringLiteral("today"), 0}, {QStringLiteral("yesterday"), 1},
                                        {QStringLiteral("last7days"), 2}};
    QCOMPARE(counts.pending, pending);
    const QMap<QString, qint64> confirmed{{QStringLiteral("today"), 1}, {QStringLiteral("yesterday"), 0},
                                          {QStringLiteral("last7days"), 1}};
    QCOMPARE(counts.confirmed, confirmed);
}

void PendingClusterTest::cloudClustersRead()
{
    SyncFixture fx;
    // Shows what a readable entry may lack: a missing pending_count reads as 0 even with two ids,
    // a whole number is taken as a double, and null needs are accepted.
    Json ok = Json{{"cluster_key", "k1"}, {"pending_ids", {"a", "b"}}, {"match_score", 1}, {"merged_needs", nullptr}};
    // Without cluster_key the entry can't be read; it is dropped and logged, and the rest of the
    // list survives.
    Json bad = Json{{"pending_count", 2}};
    fx.backend().route("GET", QStringLiteral("/api/v1/pending/clusters"),
                       FakeReply::json(json::dumpBytes(Json{{"clusters", {ok, bad}}})));
    const auto clusters = runTaskValue(PendingApi::listClusters({}, {}, {}, QStringLiteral("pending")));
    QVERIFY(clusters.has_value());
    QCOMPARE(clusters->size(), size_t(1));
    QCOMPARE(clusters->front().pendingCount, qint64(0));
    QCOMPARE(clusters->front().pendingIds, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(clusters->front().matchScore, std::optional<double>(1.0));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("获取待确认聚类：1 条无法读取")), 1);
    const auto request = fx.backend().requestsTo(QStringLiteral("/api/v1/pending/clusters")).front();
    QCOMPARE(request.query(QStringLiteral("status")), QStringLiteral("pending"));
    // An unset filter is left out of the query instead of being sent empty.
    QVERIFY(!request.url.query().contains(QStringLiteral("keyword")));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)PendingCluster::fromJson(Json{{"cluster_key", "k"}, {"company", 3}}));
}

} // namespace corvana::test
