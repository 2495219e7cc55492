/*
 * Checks the query builders and helpers of the local database by inserting a few rows, running a
 * built query and comparing the ids or the mapped result. Each test gets its own TestEnv and works
 * on whatever LocalDatabase::current() returns, so init() has to come first and cleanup() closes
 * the databases before the environment goes. Rows are chosen so that a wrong filter or sort
 * changes the outcome.
 */
#include "tests/data/local_db/local_query_test.h"

#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

// Keeps the order of the rows, so comparing the result with a list checks sorting as well as
// membership.
QStringList idsOf(const std::vector<LocalRow> &rows)
{
    QStringList ids;
    for (const auto &r : rows)
        ids.append(std::get<QString>(r.value("id")));
    return ids;
}

} // namespace

void LocalQueryTest::init()
{
    m_env = std::make_unique<TestEnv>();
}

void LocalQueryTest::cleanup()
{
    // Closing comes before the reset, so that no database is still open when its environment is
    // destroyed.
    runTask(LocalDatabase::closeAll());
    m_env.reset();
}

void LocalQueryTest::strictDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // A lenient parser could turn 30 February 2024 into 1 March; the strict one has to give no
    // value.
    QTest::newRow("Feb 30 rolls over") << QStringLiteral("2024-02-30") << false;
    QTest::newRow("leap day") << QStringLiteral("2024-02-29") << true;
    QTest::newRow("date-time form") << QStringLiteral("2024-02-29T10:00:00Z") << true;
    QTest::newRow("not a date") << QStringLiteral("soon") << false;
}

void LocalQueryTest::strictDates()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // Only acceptance is compared; the parsed moment itself is not checked here.
    QCOMPARE(parseStrictDate(text).has_value(), accepted);
}

void LocalQueryTest::timelineNeedsASummaryAndFindsConcerns()
{
    auto db = LocalDatabase::current();
    // One moment serves both as createdAt and as the base of the seven-day window, so the rows
    // fall inside it however long the test takes.
    const DateTime now = DateTime::now();
    auto add = [&](const char *id, std::optional<QString> summary, std::optional<QString> notes) {
        LocalFollowupsCompanion f;
        f.set(LocalFollowupsTable::id, QString::fromLatin1(id))
            .set(LocalFollowupsTable::companyId, std::optional<QString>(QStringLiteral("k1")))
            .set(LocalFollowupsTable::summary, summary)
            .set(LocalFollowupsTable::notes, notes)
            .set(LocalFollowupsTable::createdAt, now);
        (void)runTaskValue(db->insert(f));
    };
    // A present but empty summary and, in the next row, a missing one are separate cases. Both
    // notes contain the keyword used below, so only the summary rule can keep these two rows out.
    add("empty", QString(), QStringLiteral("客户担心价格"));
    add("none", std::nullopt, QStringLiteral("担心"));
    add("worry", QStringLiteral("见面"), QStringLiteral("他们有点担心交付周期"));
    add("calm", QStringLiteral("见面"), QStringLiteral("一切顺利"));
    TimelineCriteria c;
    const DateTime since = timelineSince(7, now);
    // Leaves worry and calm. All rows share one createdAt, so the count is checked rather than an
    // order among ties.
    QCOMPARE(idsOf(runTaskValue(db->select(timelineFollowupsQuery(c, since)))).size(), 2);
    c.keyword = QStringLiteral("担心");
    QCOMPARE(idsOf(runTaskValue(db->select(timelineFollowupsQuery(c, since)))), QStringList{QStringLiteral("worry")});
    // Cleared so that the next result comes from hasConcern alone.
    c.keyword.clear();
    c.hasConcern = true;
    QCOMPARE(idsOf(runTaskValue(db->select(timelineFollowupsQuery(c, since)))), QStringList{QStringLiteral("worry")});
}

void LocalQueryTest::pendingDateBounds()
{
    auto db = LocalDatabase::current();
    auto add = [&](const char *id, const char *status, const DateTime &created) {
        LocalPendingItemsCompanion p;
        p.set(LocalPendingItemsTable::id, QString::fromLatin1(id))
            .set(LocalPendingItemsTable::screenshotId, QStringLiteral("s"))
            .set(LocalPendingItemsTable::status, QString::fromLatin1(status))
            .set(LocalPendingItemsTable::createdAt, created);
        (void)runTaskValue(db->insert(p));
    };
    // Created at 10:00, not at midnight, so 2024-05-01 as a lower bound keeps this row and as an
    // upper bound drops it.
    add("p", "pending", DateTime::local(2024, 5, 1, 10));
    add("x", "discarded", DateTime::local(2024, 5, 2, 10));
    add("early", "pending", DateTime::local(2024, 4, 30, 10));
    auto query = [&](const QString &status, const QString &from, const QString &to) {
        return idsOf(runTaskValue(db->select(pendingItemsQuery(status, from, to, {}, std::nullopt, 0))));
    };
    QCOMPARE(query(QStringLiteral("all"), {}, {}).size(), 3);
    // Besides early, x is absent too, although it was created on 2 May, after the bound, and the
    // call without dates counts it.
    QCOMPARE(query(QStringLiteral("all"), QStringLiteral("2024-05-01"), {}), QStringList{QStringLiteral("p")});
    // A date_to is the instant itself: no day is added.
    QCOMPARE(query(QStringLiteral("pending"), {}, QStringLiteral("2024-05-01")), QStringList{QStringLiteral("early")});
}

void LocalQueryTest::salesActionsWithoutDueTimeComeLast()
{
    auto db = LocalDatabase::current();
    auto add = [&](const char *id, std::optional<DateTime> due) {
        LocalSalesActionsCompanion a;
        a.set(LocalSalesActionsTable::id, QString::fromLatin1(id))
            .set(LocalSalesActionsTable::actionType, QStringLiteral("call"))
            .set(LocalSalesActionsTable::title, QStringLiteral("回访"))
            .set(LocalSalesActionsTable::status, QStringLiteral("draft"))
            .set(LocalSalesActionsTable::source, QStringLiteral("manual"))
            .set(LocalSalesActionsTable::dueAt, due)
            .set(LocalSalesActionsTable::createdAt, DateTime::now());
        (void)runTaskValue(db->insert(a));
    };
    // Inserted in the reverse of the expected order, which is not alphabetical by id either, so
    // neither can pass for sorting by due time.
    add("none", std::nullopt);
    add("late", DateTime::local(2024, 6, 1));
    add("soon", DateTime::local(2024, 5, 1));
    QCOMPARE(idsOf(runTaskValue(db->select(salesActionsQuery(activeSalesActionStatuses())))),
             (QStringList{QStringLiteral("soon"), QStringLiteral("late"), QStringLiteral("none")}));
}

void LocalQueryTest::importBatchRollbackWindow()
{
    // A fixed moment, also passed to importBatchToMap, keeps the age of a batch independent of the
    // real clock.
    const DateTime now = DateTime::local(2024, 5, 2, 12);
    auto batch = [&](qint64 hoursAgo) {
        LocalImportBatchesCompanion b;
        b.set(LocalImportBatchesTable::id, QStringLiteral("b1"))
            .set(LocalImportBatchesTable::status, QStringLiteral("success"))
            .set(LocalImportBatchesTable::mode, QStringLiteral("create"))
            .set(LocalImportBatchesTable::createdAt, now.addSeconds(-hoursAgo * 3600));
        return b;
    };
    auto db = LocalDatabase::current();
    (void)runTaskValue(db->insert(batch(23)));
    auto rows = runTaskValue(db->selectRows<LocalImportBatchesTable>(importBatchesPageQuery(1)));
    Json map = importBatchToMap(rows.front(), now);
    // 23 hours before noon on 2 May is 13:00 on 1 May, still inside the window.
    QVERIFY(map["can_rollback"].get<bool>());
    // In an object sorted by key, can_rollback would come before id, so this holds only if
    // insertion order is kept.
    QCOMPARE(map.begin().key(), std::string("id"));
    // An exact count: adding or dropping a key in the map means changing this number.
    QCOMPARE(map.size(), size_t(15));
    (void)runTaskValue(db->insert(batch(24), InsertMode::insertOrReplace));
    // The second batch has the same id, b1, and replaces the first, so the front row is now the
    // 24-hour one.
    rows = runTaskValue(db->selectRows<LocalImportBatchesTable>(importBatchesPageQuery(1)));
    // Exactly 24 hours is already too old, so the limit itself lies outside the window.
    QVERIFY(!importBatchToMap(rows.front(), now)["can_rollback"].get<bool>());
}

#include "moc_local_query_test.cpp"
