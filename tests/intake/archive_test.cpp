/*
 * Runs LocalPendingArchiveService against a local database: pending items go in, an archive call
 * runs, and the tables and the sync outbox are read back. The helpers at the top seed rows, build
 * the input, wait for the archive task and wrap raw rows, while the _data methods feed the tests
 * of the same name. An archive that succeeds confirms its items under a found or new client and
 * can also write a contact, a project stage and the day's follow-up. Failures are staged with
 * SQLite triggers, and day limits with a clock override and a time zone.
 */
#include "intake_test.h"

#include "app/core/feature_flags.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/data/sync/local_screenshot_rows.h"
#include "app/intake/local_pending_archive_service.h"
#include "app/intake/pending_list_state.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/zone_scope.h"

#include <QFile>
#include <QTest>

namespace corvana::test {

namespace {

using P = LocalPendingItemsTable;
using F = LocalFollowupsTable;
using K = LocalContactsTable;
using S = LocalScreenshotsTable;
using C = LocalClientsTable;

// Lets a data row tell an absent value from a given one: a null pointer becomes an empty optional,
// text becomes a filled one.
std::optional<QString> opt(const char *text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// Seeds an item that still waits to be archived. Its screenshot id is the item id with "s-" in
// front, so p1 points to s-p1; a test that needs the screenshot itself has to insert it under that
// id.
void addPending(SyncFixture &fx, const QString &id, const std::optional<QString> &company = {},
                const std::optional<QString> &customer = {}, const std::optional<QString> &phone = {})
{
    LocalPendingItemsCompanion row;
    row.set(P::id, id)
        .set(P::screenshotId, QStringLiteral("s-") + id)
        .set(P::company, company)
        .set(P::customerName, customer)
        .set(P::phone, phone)
        .set(P::needsJson, QStringLiteral("[]"))
        .set(P::status, QStringLiteral("pending"))
        .set(P::aiStatus, QStringLiteral("done"))
        .set(P::createdAt, DateTime::now());
    fx.insert(row);
}

// The caller picks the creation time because keyword searches list clients by it.
void addNamedClient(SyncFixture &fx, const QString &id, const QString &name, const DateTime &created)
{
    LocalClientsCompanion row;
    row.set(C::id, id).set(C::name, name).set(C::createdAt, created);
    fx.insert(row);
}

PendingArchiveInput inputFor(const QStringList &ids, const std::optional<QString> &company)
{
    PendingArchiveInput in;
    in.pendingIds = ids;
    in.company = company;
    return in;
}

// Takes the input by value, so a test can alter its own copy and archive again. An empty result
// means the archive was refused; a filled one holds the JSON reply, with keys such as company_id
// and customer_id.
std::optional<Json> archive(SyncFixture &fx, PendingArchiveInput in)
{
    LocalPendingArchiveService service(fx.db());
    return runTaskValue(service.archive(std::move(in)));
}

std::vector<LocalFollowup> followups(SyncFixture &fx)
{
    std::vector<LocalFollowup> out;
    for (auto &raw : fx.rows(F::def))
        out.emplace_back(std::move(raw));
    return out;
}

std::vector<LocalContact> contacts(SyncFixture &fx)
{
    std::vector<LocalContact> out;
    for (auto &raw : fx.rows(K::def))
        out.emplace_back(std::move(raw));
    return out;
}

// Plants a failure inside the database, so the service meets it in the middle of its own
// statements. The trigger goes in over a second connection to the file of t1, and SQLite accepts
// it only if the table it names is already there.
void breakTable(SyncFixture &fx, const QString &trigger)
{
    (void)runTaskValue(fx.db()->count(C::def));
    RawDb raw(LocalDatabase::filePathFor(QStringLiteral("t1")));
    QVERIFY(raw.exec(trigger));
}

// JSON that does not parse gives an empty list, which then shows up as a failed comparison with
// the expected needs.
QStringList needsOf(const LocalFollowup &row)
{
    QStringList out;
    const Json stored = json::parse(row.get(F::needsJson)).value_or(Json::array());
    for (const auto &v : stored)
        out.append(json::toQString(v.get<std::string>()));
    return out;
}

void localSpace()
{
    UserTierState::set(UserTier::free);
    FeatureFlags::setLocalMode(true);
}

} // namespace

// Qt Test calls this before each test function and again for each data row, so every case starts
// in local mode on the free tier.
void ArchiveTest::init()
{
    localSpace();
}

// Clock and mode are static state that outlives a test. Resetting them here also covers a test
// that a failed QVERIFY ends early.
void ArchiveTest::cleanup()
{
    DateTime::setClockOverride({});
    FeatureFlags::setLocalMode(false);
}

void ArchiveTest::secondArchiveMergesTheDaysFollowup_data()
{
    QTest::addColumn<std::optional<QString>>("summary");
    QTest::addColumn<QStringList>("needs");
    QTest::addColumn<std::optional<QString>>("amount");
    QTest::addColumn<std::optional<QString>>("notes");
    QTest::addColumn<QString>("expectedSummary");
    QTest::addColumn<QStringList>("expectedNeeds");
    QTest::addColumn<std::optional<QString>>("expectedNotes");
    // The first archive leaves summary A, needs [x] and amount 100. B goes under A, [x] joined
    // with [x, y] gives [x, y] with x once, and the absent amount leaves 100 in place.
    QTest::newRow("new text on a new line, needs united, amount kept")
        << opt("B") << QStringList{QStringLiteral("x"), QStringLiteral("y")} << opt(nullptr) << opt(nullptr)
        << QStringLiteral("A\nB") << QStringList{QStringLiteral("x"), QStringLiteral("y")} << opt(nullptr);
    // Text the summary already holds is not added twice: A and A stay A.
    QTest::newRow("the same text again")
        << opt("A") << QStringList{QStringLiteral("x")} << opt("") << opt(nullptr) << QStringLiteral("A")
        << QStringList{QStringLiteral("x")} << opt(nullptr);
    // An absent summary and an empty needs list erase nothing, so A and [x] survive while the note
    // is still stored.
    QTest::newRow("no summary, notes only: the summary stays")
        << opt(nullptr) << QStringList{} << opt(nullptr) << opt("n") << QStringLiteral("A")
        << QStringList{QStringLiteral("x")} << opt("n");
}

// Both items name the same company, so the second archive has to find the first one's follow-up
// and merge into it instead of adding a row.
void ArchiveTest::secondArchiveMergesTheDaysFollowup()
{
    QFETCH(std::optional<QString>, summary);
    QFETCH(QStringList, needs);
    QFETCH(std::optional<QString>, amount);
    QFETCH(std::optional<QString>, notes);
    SyncFixture fx;
    addPending(fx, QStringLiteral("p1"), QStringLiteral("星河科技"));
    addPending(fx, QStringLiteral("p2"), QStringLiteral("星河科技"));
    PendingArchiveInput first = inputFor({QStringLiteral("p1")}, QStringLiteral("星河科技"));
    first.summary = QStringLiteral("A");
    first.needs = {QStringLiteral("x")};
    first.amount = QStringLiteral("100");
    QVERIFY(archive(fx, first));
    PendingArchiveInput second = inputFor({QStringLiteral("p2")}, QStringLiteral("星河科技"));
    second.summary = summary;
    second.needs = needs;
    second.amount = amount;
    second.notes = notes;
    const auto result = archive(fx, second);
    QVERIFY(result);

    const auto rows = followups(fx);
    QCOMPARE(rows.size(), size_t(1));
    // QTEST takes the expected value from the data column named in its second argument.
    QTEST(rows.front().get(F::summary).value_or(QString()), "expectedSummary");
    QTEST(needsOf(rows.front()), "expectedNeeds");
    QCOMPARE(rows.front().get(F::amount), std::optional<QString>(QStringLiteral("100")));
    QTEST(rows.front().get(F::notes), "expectedNotes");
    // A field left out of the second archive means "keep what is there". A cleared_fields entry in
    // a queued follow-up change would tell the sync to wipe it instead.
    for (const auto &entry : fx.outbox()) {
        const Json payload = json::parse(entry.get(LocalSyncOutboxTable::dataJson)).value_or(Json::object());
        QVERIFY(!payload.contains("cleared_fields")
                || entry.get(LocalSyncOutboxTable::entityType) != QStringLiteral("followup"));
    }
}

void ArchiveTest::yesterdaysFollowupStaysUntouched_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("earlier");
    QTest::addColumn<int>("expectedFollowups");
    // Only nine and a half hours lie between the two archives, but the date changes, so each gets
    // its own follow-up.
    QTest::newRow("yesterday evening") << QByteArray("Asia/Shanghai") << QDateTime(QDate(2024, 5, 2), QTime(9, 0))
                                       << QDateTime(QDate(2024, 5, 1), QTime(23, 30)) << 2;
    // A 25-hour day: 23:30 is still today, though 24 hours after midnight is not.
    QTest::newRow("late on a day the clocks go back")
        << QByteArray("America/New_York") << QDateTime(QDate(2024, 11, 3), QTime(23, 45))
        << QDateTime(QDate(2024, 11, 3), QTime(23, 30)) << 1;
    // March 10 has 23 hours in this zone. The archives are 40 minutes apart with midnight between
    // them, so the second one must not merge.
    QTest::newRow("just after midnight after the clocks go forward")
        << QByteArray("America/New_York") << QDateTime(QDate(2024, 3, 11), QTime(0, 30))
        << QDateTime(QDate(2024, 3, 10), QTime(23, 50)) << 2;
}

void ArchiveTest::yesterdaysFollowupStaysUntouched()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, earlier);
    QFETCH(int, expectedFollowups);
    // The times in the table are local wall-clock times, so the zone has to be in force before
    // they are turned into epoch values below.
    ZoneScope scope(zone.constData());
    SyncFixture fx;
    // Qt gives milliseconds and the clock override works in microseconds, hence the factor of
    // 1000.
    const qint64 earlierUs = earlier.toMSecsSinceEpoch() * 1000;
    DateTime::setClockOverride([earlierUs] { return earlierUs; });
    addPending(fx, QStringLiteral("p1"), QStringLiteral("星河科技"));
    PendingArchiveInput first = inputFor({QStringLiteral("p1")}, QStringLiteral("星河科技"));
    first.summary = QStringLiteral("昨天");
    QVERIFY(archive(fx, first));
    const qint64 nowUs = now.toMSecsSinceEpoch() * 1000;
    // The clock moves on before p2 is added, so the item and its archive both belong to the later
    // time.
    DateTime::setClockOverride([nowUs] { return nowUs; });
    addPending(fx, QStringLiteral("p2"), QStringLiteral("星河科技"));
    PendingArchiveInput second = inputFor({QStringLiteral("p2")}, QStringLiteral("星河科技"));
    second.summary = QStringLiteral("今天");
    QVERIFY(archive(fx, second));
    const auto rows = followups(fx);
    QCOMPARE(int(rows.size()), expectedFollowups);
    // The match is on the whole summary. After a merge the row holds both texts, so the flag stays
    // false; it turns true only if the earlier row kept its text unchanged.
    bool yesterdayKept = false;
    for (const auto &row : rows)
        yesterdayKept = yesterdayKept || row.get(F::summary) == std::optional<QString>(QStringLiteral("昨天"));
    QCOMPARE(yesterdayKept, expectedFollowups == 2);
}

void ArchiveTest::trimmedNameBeyondTheFirstHundredIsReused()
{
    SyncFixture fx;
    // Created first, so every keyword search lists it after the 150 others.
    addNamedClient(fx, QStringLiteral("old"), QStringLiteral("远航科技"), DateTime::local(2023, 1, 1));
    for (int i = 0; i < 150; ++i)
        addNamedClient(fx, QStringLiteral("c%1").arg(i), QStringLiteral("远航科技分部%1").arg(i),
                       DateTime::local(2024, 1, 1).addSeconds(i));
    // The item carries no company, so the name to look up can come only from the cluster or the
    // input.
    addPending(fx, QStringLiteral("p1"));
    PendingCluster cluster;
    cluster.key = QStringLiteral("k");
    cluster.pendingIds = {QStringLiteral("p1")};
    // The blanks at both ends must not count, or the stored name without them would never match
    // and a second client would appear.
    cluster.company = QStringLiteral(" 远航科技 ");
    ClusterSummary summary;
    const auto existing = runTaskValue(findExistingClientForArchive(cluster, summary));
    QVERIFY(existing);
    QCOMPARE(existing->id, QStringLiteral("old"));

    PendingArchiveInput in = inputFor({QStringLiteral("p1")}, QStringLiteral(" 远航科技 "));
    const auto result = archive(fx, in);
    QVERIFY(result);
    QCOMPARE(json::stringAt(*result, "company_id"), std::optional<QString>(QStringLiteral("old")));
    // 150 branches plus the old client: the archive reused a row and added none.
    QCOMPARE(fx.rows(C::def).size(), size_t(151));
}

void ArchiveTest::clientNameFallsBack_data()
{
    QTest::addColumn<std::optional<QString>>("clusterCompany");
    QTest::addColumn<std::optional<QString>>("customer");
    QTest::addColumn<QString>("expected");
    // The cluster company wins even when a customer name is given too; the next rows drop one
    // source at a time until the fixed placeholder name is left.
    QTest::newRow("cluster company") << opt("聚类公司") << opt("王五") << QStringLiteral("聚类公司");
    QTest::newRow("customer") << opt(nullptr) << opt("王五") << QStringLiteral("王五");
    QTest::newRow("nothing") << opt(nullptr) << opt(nullptr) << QStringLiteral("未知公司");
}

void ArchiveTest::clientNameFallsBack()
{
    QFETCH(std::optional<QString>, clusterCompany);
    QFETCH(std::optional<QString>, customer);
    QFETCH(QString, expected);
    SyncFixture fx;
    // The item has neither company nor customer, so it cannot supply a name and hide the fallback
    // under test.
    addPending(fx, QStringLiteral("p1"));
    PendingArchiveInput in = inputFor({QStringLiteral("p1")}, std::nullopt);
    in.clusterCompany = clusterCompany;
    in.customerName = customer;
    QVERIFY(archive(fx, in));
    const auto clients = fx.rows(C::def);
    QCOMPARE(clients.size(), size_t(1));
    QCOMPARE(LocalClient(clients.front()).get(C::name), expected);
}

// A contact of the same client is matched by name with blanks and case ignored, so "zhangsan"
// finds "Zhang San". The match fills in or replaces details but leaves the stored name as it was.
void ArchiveTest::contactMatchesIgnoringBlanksAndCase()
{
    SyncFixture fx;
    addNamedClient(fx, QStringLiteral("c1"), QStringLiteral("星河科技"), DateTime::local(2024, 1, 1));
    LocalContactsCompanion contact;
    contact.set(K::id, QStringLiteral("k1"))
        .set(K::name, QStringLiteral("Zhang San"))
        .set(K::clientId, std::optional<QString>(QStringLiteral("c1")))
        .set(K::phone, std::optional<QString>(QStringLiteral("111")))
        .set(K::createdAt, DateTime::local(2024, 1, 1));
    fx.insert(contact);
    addPending(fx, QStringLiteral("p1"));
    addPending(fx, QStringLiteral("p2"));

    PendingArchiveInput in = inputFor({QStringLiteral("p1")}, QStringLiteral("星河科技"));
    in.customerName = QStringLiteral("zhangsan");
    in.wechat = QStringLiteral("zs-wx");
    auto result = archive(fx, in);
    QVERIFY(result);
    QCOMPARE(json::stringAt(*result, "customer_id"), std::optional<QString>(QStringLiteral("k1")));
    auto stored = contacts(fx);
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored.front().get(K::name), QStringLiteral("Zhang San"));
    // The input gave no phone, so 111 stays while the new wechat value is added.
    QCOMPARE(stored.front().get(K::phone), std::optional<QString>(QStringLiteral("111")));
    QCOMPARE(stored.front().get(K::wechat), std::optional<QString>(QStringLiteral("zs-wx")));

    // The second run needs a fresh item, since p1 is already archived. This time a phone is given,
    // and 222 replaces 111 on the same contact.
    in.pendingIds = {QStringLiteral("p2")};
    in.phone = QStringLiteral("222");
    QVERIFY(archive(fx, in));
    stored = contacts(fx);
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored.front().get(K::phone), std::optional<QString>(QStringLiteral("222")));
}

// The contact is optional to an archive. RAISE(ABORT) undoes just the failing statement and leaves
// an open transaction usable, so the client and the follow-up can still be stored.
void ArchiveTest::failedContactStillArchives()
{
    SyncFixture fx;
    addPending(fx, QStringLiteral("p1"), QStringLiteral("星河科技"), QStringLiteral("张三"));
    breakTable(fx, QStringLiteral("CREATE TRIGGER no_contact BEFORE INSERT ON local_contacts "
                                  "BEGIN SELECT RAISE(ABORT, 'contact refused'); END"));
    // Company and customer are left out of the input, so the contact that gets refused comes from
    // the values on the item.
    PendingArchiveInput in = inputFor({QStringLiteral("p1")}, std::nullopt);
    in.summary = QStringLiteral("报价");
    const auto result = archive(fx, in);
    QVERIFY(result);
    QVERIFY((*result)["success"] == Json(true));
    QVERIFY((*result)["customer_id"].is_null());
    QCOMPARE(json::stringAt(*result, "contact_warning"),
             std::optional<QString>(QStringLiteral("联系人信息未能保存，可在客户详情页补充")));
    QCOMPARE(fx.rows(C::def).size(), size_t(1));
    QCOMPARE(followups(fx).size(), size_t(1));
    QVERIFY(contacts(fx).empty());
    // A contact that was never stored must not be queued, or the sync would send a record this
    // database lacks.
    for (const auto &entry : fx.outbox())
        QVERIFY(entry.get(LocalSyncOutboxTable::entityType) != QStringLiteral("contact"));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("本地归档: 联系人落库失败（不阻断归档，客户/跟进/待确认已写入）")), 1);
}

// Confirming the item is the step an archive cannot do without. If it fails, the client,
// follow-up, contact and queued changes must all be absent, not left half written.
void ArchiveTest::blockingFailureWritesNothing()
{
    SyncFixture fx;
    addPending(fx, QStringLiteral("p1"), QStringLiteral("星河科技"), QStringLiteral("张三"));
    // The item stays as it was: no item is confirmed after the client was made.
    breakTable(fx, QStringLiteral("CREATE TRIGGER keep_pending BEFORE UPDATE ON local_pending_items "
                                  "BEGIN SELECT RAISE(IGNORE); END"));
    // RAISE(IGNORE) skips the row without an error, so the UPDATE looks successful. The archive
    // has to notice that no item changed.
    PendingArchiveInput in = inputFor({QStringLiteral("p1")}, std::nullopt);
    in.summary = QStringLiteral("报价");
    QVERIFY(!archive(fx, in));
    QVERIFY(fx.rows(C::def).empty());
    QVERIFY(followups(fx).empty());
    QVERIFY(contacts(fx).empty());
    QVERIFY(fx.outbox().empty());
    // An empty id list and an unknown id are refused too, even though a company name is given.
    QVERIFY(!archive(fx, inputFor({}, QStringLiteral("x"))));
    QVERIFY(!archive(fx, inputFor({QStringLiteral("missing")}, QStringLiteral("x"))));
}

// Two services share one database, and neither client nor follow-up exists when they start. If
// both looked before either wrote, there would be two of each.
void ArchiveTest::twoArchivesAtOnceMakeOneFollowup()
{
    SyncFixture fx;
    addPending(fx, QStringLiteral("p1"), QStringLiteral("星河科技"));
    addPending(fx, QStringLiteral("p2"), QStringLiteral("星河科技"));
    PendingArchiveInput a = inputFor({QStringLiteral("p1")}, QStringLiteral("星河科技"));
    a.summary = QStringLiteral("A");
    PendingArchiveInput b = inputFor({QStringLiteral("p2")}, QStringLiteral("星河科技"));
    b.summary = QStringLiteral("B");
    LocalPendingArchiveService first(fx.db());
    LocalPendingArchiveService second(fx.db());
    auto results = std::make_shared<int>(0);
    // The coroutine reads the counter through the closure and the service through a reference, so
    // the lambda and both services must outlive the tasks.
    auto run = [results](LocalPendingArchiveService &service, PendingArchiveInput in) -> QCoro::Task<> {
        const auto result = co_await service.archive(std::move(in));
        if (result)
            ++*results;
    };
    auto one = run(first, a);
    auto two = run(second, b);
    // A refused archive is not counted, so 2 is reached only when both succeed.
    QVERIFY(waitUntil([results] { return *results == 2; }));
    const auto rows = followups(fx);
    QCOMPARE(rows.size(), size_t(1));
    // The order is part of the check: the archive started first supplies the first line.
    QCOMPARE(rows.front().get(F::summary), std::optional<QString>(QStringLiteral("A\nB")));
    QCOMPARE(fx.rows(C::def).size(), size_t(1));
}

// Moving the project's stage and writing the follow-up are separate outcomes: the refused insert
// is logged, the stage change stays, and the archive still reports success.
void ArchiveTest::failedFollowupKeepsTheStage()
{
    SyncFixture fx;
    addNamedClient(fx, QStringLiteral("c1"), QStringLiteral("星河科技"), DateTime::local(2024, 1, 1));
    addProject(fx, QStringLiteral("d1"), QStringLiteral("c1"), QStringLiteral("一期"));
    addPending(fx, QStringLiteral("p1"));
    breakTable(fx, QStringLiteral("CREATE TRIGGER no_followup BEFORE INSERT ON local_followups "
                                  "BEGIN SELECT RAISE(ABORT, 'followup refused'); END"));
    PendingArchiveInput in = inputFor({QStringLiteral("p1")}, QStringLiteral("星河科技"));
    in.projectId = QStringLiteral("d1");
    in.salesStage = QStringLiteral("proposing");
    in.summary = QStringLiteral("报价");
    QVERIFY(archive(fx, in));
    // Stays false if d1 is missing as well as if its stage is wrong, so either one fails the test.
    bool moved = false;
    for (const auto &raw : fx.rows(LocalProjectsTable::def)) {
        LocalProject row(raw);
        if (row.get(LocalProjectsTable::id) == QStringLiteral("d1"))
            moved = row.get(LocalProjectsTable::salesStage) == QStringLiteral("proposing");
    }
    QVERIFY(moved);
    QVERIFY(followups(fx).empty());
    for (const auto &entry : fx.outbox())
        QVERIFY(entry.get(LocalSyncOutboxTable::entityType) != QStringLiteral("followup"));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("本地归档: 跟进创建失败（不阻断）: ")), 1);
}

void ArchiveTest::nothingFilledWritesNoFollowup()
{
    SyncFixture fx;
    addPending(fx, QStringLiteral("p1"), QStringLiteral("星河科技"));
    PendingArchiveInput in = inputFor({QStringLiteral("p1")}, std::nullopt);
    // A summary of blanks and a null amount count as nothing filled in. The item is still
    // confirmed, but no empty follow-up is written.
    in.summary = QStringLiteral("  ");
    in.amount = QString();
    const auto result = archive(fx, in);
    QVERIFY(result);
    QVERIFY((*result)["confirmed_count"] == Json(1));
    QVERIFY(followups(fx).empty());
    const LocalPendingItem item(fx.rows(P::def).front());
    QCOMPARE(item.get(P::status), QStringLiteral("confirmed"));
}

void ArchiveTest::clientDeleteTakesTheArchivedScreenshots()
{
    SyncFixture fx;
    QStringList files;
    // Both halves of a screenshot are set up, the file on disk and its row, because deleting the
    // client has to remove both.
    for (const QString &id : {QStringLiteral("p1"), QStringLiteral("p2")}) {
        addPending(fx, id, QStringLiteral("星河科技"));
        const QString path = screenshotsDirFor(QStringLiteral("t1")) + QStringLiteral("/s-") + id + QStringLiteral(".png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        files.append(path);
        LocalScreenshotsCompanion shot;
        // This id must equal the screenshot id addPending gave the item. It is the link from the
        // archived item to the file that the delete follows.
        shot.set(S::id, QStringLiteral("s-") + id)
            .set(S::localPath, path)
            .set(S::hash, id)
            .set(S::sizeBytes, qint64(3))
            .set(S::syncStatus, QStringLiteral("local"))
            .set(S::createdAt, DateTime::now());
        fx.insert(shot);
    }
    PendingArchiveInput in = inputFor({QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("星河科技"));
    in.summary = QStringLiteral("报价");
    const auto result = archive(fx, in);
    QVERIFY(result);
    // The client was created by the archive, so its id is known only from the reply.
    const QString clientId = *json::stringAt(*result, "company_id");
    LocalClientRepo clients(fx.db());
    QVERIFY(runTaskValue(clients.remove(clientId)));
    QVERIFY(fx.rows(S::def).empty());
    for (const QString &path : files)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
}

void ArchiveTest::spaceSwitchBeforeTheJobWritesNothing()
{
    SyncFixture fx;
    addPending(fx, QStringLiteral("p1"), QStringLiteral("星河科技"));
    // The archive was made for t1; the user switched to t2 before it ran.
    LocalPendingArchiveService service(fx.db());
    // The service already exists at this point, so it still belongs to t1 while t2 is the active
    // space. The archive must refuse rather than write into either.
    resetRepositoriesForTenant(QStringLiteral("t2"));
    PendingArchiveInput in = inputFor({QStringLiteral("p1")}, QStringLiteral("星河科技"));
    in.summary = QStringLiteral("报价");
    QVERIFY(!runTaskValue(service.archive(in)));
    // t1 is made active again before the checks, since the item was added there. It must still be
    // pending, ready to be archived later.
    resetRepositoriesForTenant(QStringLiteral("t1"));
    QVERIFY(fx.rows(C::def).empty());
    QVERIFY(fx.outbox().empty());
    QCOMPARE(LocalPendingItem(fx.rows(P::def).front()).get(P::status), QStringLiteral("pending"));
}

} // namespace corvana::test
