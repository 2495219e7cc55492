/*
 * Exercises the device-local client repository against a real local database: listing and
 * filtering, creating and updating, and deleting a client together with the records that hang off
 * it. Every test builds its own SyncFixture, seeds rows through small helpers, runs a repository
 * task to its result, then reads back both the tables and the sync outbox. The outbox is checked
 * as closely as the rows, because a refused or failed write must leave neither behind. The cascade
 * tests share one seeded data set and one set of row checks, so a local delete and a delete pulled
 * by sync are held to the same outcome.
 */
#include "clients_test.h"

#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/sync_change_applier.h"
#include "app/shell_api/shell_registry.h"
#include "tests/data/local_db/local_db_fixtures.h"
#include "tests/data/sync/sync_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <ctime>
#include <functional>

namespace corvana::test {

namespace {

using T = LocalClientsTable;

// Every client gets the same creation time unless the callback changes it. The callback runs after
// the defaults, so it can overwrite them, as the day-boundary test does with createdAt. Because of
// the shared time, the default listing falls back to its id tie-break in most list tests.
void addClient(SyncFixture &fx, const QString &id, const QString &name,
               const std::function<void(LocalClientsCompanion &)> &more = {})
{
    LocalClientsCompanion row;
    row.set(T::id, id).set(T::name, name).set(T::createdAt, DateTime::local(2024, 5, 1, 9));
    if (more)
        more(row);
    fx.insert(row);
}

// Keeps the page's order, so comparing against a list of ids checks the sorting as well as the
// selection.
QStringList ids(const ClientPage &page)
{
    QStringList out;
    for (const auto &c : page.items)
        out.append(c.id);
    return out;
}

// Builds a fresh repository per call, so nothing a repository object might hold carries over from
// one query to the next.
ClientPage listOf(SyncFixture &fx, const ClientQuery &q)
{
    LocalClientRepo repo(fx.db());
    return runTaskValue(repo.list(q));
}

// Flattens each entry to type:id:op, for example client:k1:update, in the order the fixture
// returns them. Comparing the whole list therefore also proves that no extra entry was queued.
QStringList outboxLines(SyncFixture &fx)
{
    QStringList lines;
    for (const auto &e : fx.outbox())
        lines.append(e.get(LocalSyncOutboxTable::entityType) + QLatin1Char(':') + e.get(LocalSyncOutboxTable::entityId)
                     + QLatin1Char(':') + e.get(LocalSyncOutboxTable::op));
    return lines;
}

// Sets the name and leaves the other fields at their defaults. The update tests depend on this to
// see what happens to fields a request leaves out.
ClientWriteRequest named(const QString &name)
{
    ClientWriteRequest r;
    r.name = name;
    return r;
}

// Returns qint64 so the counts can be compared with qint64 literals; QCOMPARE wants the same type
// on both sides.
template<typename Table>
qint64 countOf(SyncFixture &fx)
{
    return qint64(fx.rows(Table::def).size());
}

} // namespace

// ---------------------------------------------------------------- list

void ClientListTest::keywordMatchesLiterally_data()
{
    // Each row expects exactly one client out of the six seeded. If % or _ reached the database as
    // a LIKE wildcard, either would match every non-empty name and return all six.
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("quote") << QStringLiteral("'") << QStringList{QStringLiteral("q")};
    QTest::newRow("percent") << QStringLiteral("%") << QStringList{QStringLiteral("p")};
    QTest::newRow("underscore") << QStringLiteral("_") << QStringList{QStringLiteral("u")};
    QTest::newRow("backslash") << QStringLiteral("\\") << QStringList{QStringLiteral("b")};
    // The search ignores ASCII case, so ext finds the phone "021 EXT 9" of client x. Client n has
    // "ext road" as its address and must stay out, since the address is not searched.
    QTest::newRow("ASCII case, phone not address") << QStringLiteral("ext") << QStringList{QStringLiteral("x")};
}

void ClientListTest::keywordMatchesLiterally()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, expected);
    SyncFixture fx;
    addClient(fx, QStringLiteral("q"), QStringLiteral("O'Hara"));
    addClient(fx, QStringLiteral("p"), QStringLiteral("100% 纯"));
    addClient(fx, QStringLiteral("u"), QStringLiteral("a_b"));
    addClient(fx, QStringLiteral("b"), QStringLiteral("C:\\x"));
    // A decoy: its address holds the keyword ext, and its name holds neither a quote, a percent
    // sign, an underscore nor a backslash.
    addClient(fx, QStringLiteral("n"), QStringLiteral("aXb 100 percent"), [](auto &r) {
        r.set(T::address, std::optional<QString>(QStringLiteral("ext road")));
    });
    addClient(fx, QStringLiteral("x"), QStringLiteral("电话"), [](auto &r) {
        r.set(T::phone, std::optional<QString>(QStringLiteral("021 EXT 9")));
    });
    ClientQuery q;
    q.search = keyword;
    QCOMPARE(ids(listOf(fx, q)), expected);
}

void ClientListTest::filters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    // The three clients share one creation time, so the default order is decided by id,
    // descending: k3, k2, k1.
    const QStringList all{QStringLiteral("k3"), QStringLiteral("k2"), QStringLiteral("k1")};
    // The value is split at commas and blank parts are dropped, so "A, ,B," means A or B. In the
    // next row nothing is left after dropping blanks, and that means no filter rather than no
    // match.
    QTest::newRow("levels with blanks") << "levels" << QStringLiteral("A, ,B,") << QStringList{QStringLiteral("k2"), QStringLiteral("k1")};
    QTest::newRow("levels only commas") << "levels" << QStringLiteral(" , ,") << all;
    QTest::newRow("stage") << "stages" << QStringLiteral("won") << QStringList{QStringLiteral("k3")};
    // filter_name looks beyond the name: here it matches part of the industry 制造-机械, and in the
    // next row the main business.
    QTest::newRow("filter_name by industry") << "filter_name" << QStringLiteral("制造") << QStringList{QStringLiteral("k2")};
    QTest::newRow("filter_name by main business") << "filter_name" << QStringLiteral("阀门") << QStringList{QStringLiteral("k1")};
    // A value that is not wholly a number switches the filter off. Reading "2x" as 2 would return
    // k3 alone, as the next row shows for a proper 2.
    QTest::newRow("bad integer is inert") << "filter_followups_from" << QStringLiteral("2x") << all;
    QTest::newRow("followups at least") << "filter_followups_from" << QStringLiteral("2") << QStringList{QStringLiteral("k3")};
    // The bounds are not swapped. k3 has 3 follow-ups, so a range turned round to 2..5 would find
    // it, while 5..2 finds nobody.
    QTest::newRow("from above to") << "followups 5..2" << QString() << QStringList{};
    // No contacts are seeded, so a filter that took effect would return an empty list. Getting all
    // three back shows that it is ignored.
    QTest::newRow("filter_contacts inert locally") << "filter_contacts" << QStringLiteral("王") << all;
    QTest::newRow("tags text") << "filter_tags" << QStringLiteral("重点") << QStringList{QStringLiteral("k1")};
}

void ClientListTest::filters()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("甲"), [](auto &r) {
        r.set(T::customerLevel, std::optional<QString>(QStringLiteral("A")))
            .set(T::mainBusiness, std::optional<QString>(QStringLiteral("阀门")))
            .set(T::tagsJson, QStringLiteral("[\"重点\"]"));
    });
    addClient(fx, QStringLiteral("k2"), QStringLiteral("乙"), [](auto &r) {
        r.set(T::customerLevel, std::optional<QString>(QStringLiteral("B")))
            .set(T::industry, std::optional<QString>(QStringLiteral("制造-机械")));
    });
    addClient(fx, QStringLiteral("k3"), QStringLiteral("丙"), [](auto &r) {
        r.set(T::customerLevel, std::optional<QString>(QStringLiteral("C")))
            .set(T::defaultProjectStage, std::optional<QString>(QStringLiteral("won")))
            .set(T::followupCount, qint64(3));
    });
    ClientQuery q;
    // levels and stages are members of the query, while the other names are keys in its filter
    // map. "followups 5..2" is a label of this test, not a filter key, and sets both bounds at
    // once.
    if (field == QStringLiteral("levels"))
        q.levels = value;
    else if (field == QStringLiteral("stages"))
        q.stages = value;
    else if (field == QStringLiteral("followups 5..2")) {
        q.filters.insert(QStringLiteral("filter_followups_from"), QStringLiteral("5"));
        q.filters.insert(QStringLiteral("filter_followups_to"), QStringLiteral("2"));
    } else
        q.filters.insert(field, value);
    QCOMPARE(ids(listOf(fx, q)), expected);
}

void ClientListTest::createdToHoldsTheWholeDay()
{
    // A day with a DST change: 24 hours after its midnight is already 01:00 of the next day.
    const QByteArray oldTz = qgetenv("TZ");
    // The test depends on the zone's clock change on 31 March 2024, so it sets the zone itself.
    // tzset makes the C library read the new value, both here and after the old one is put back.
    // The inner block ends the fixture's life before the zone is restored.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    {
        SyncFixture fx;
        addClient(fx, QStringLiteral("late"), QStringLiteral("晚"),
                  [](auto &r) { r.set(T::createdAt, DateTime::local(2024, 3, 31, 23, 59, 59)); });
        addClient(fx, QStringLiteral("next"), QStringLiteral("次日"),
                  [](auto &r) { r.set(T::createdAt, DateTime::local(2024, 4, 1, 0, 0, 0)); });
        addClient(fx, QStringLiteral("may"), QStringLiteral("五月"),
                  [](auto &r) { r.set(T::createdAt, DateTime::local(2024, 5, 1, 23, 59, 59)); });
        addClient(fx, QStringLiteral("may2"), QStringLiteral("五月二"),
                  [](auto &r) { r.set(T::createdAt, DateTime::local(2024, 5, 2, 0, 0, 0)); });
        ClientQuery q;
        q.filters.insert(QStringLiteral("filter_created_to"), QStringLiteral("2024-03-31"));
        // The bound is the next local midnight and is exclusive. 23:59:59 on 31 March is in and
        // 00:00:00 on 1 April is out; with midnight plus 24 hours, which is 01:00, the client next
        // would be listed too.
        QCOMPARE(ids(listOf(fx, q)), QStringList{QStringLiteral("late")});
        q.filters.insert(QStringLiteral("filter_created_to"), QStringLiteral("2024-05-01"));
        q.filters.insert(QStringLiteral("filter_created_from"), QStringLiteral("2024-04-01"));
        // Both ends are days in local time: midnight on 1 April is inside the range and midnight
        // on 2 May is outside. May comes before next although its id sorts lower, which shows that
        // newest creation time ranks ahead of id.
        QCOMPARE(ids(listOf(fx, q)), (QStringList{QStringLiteral("may"), QStringLiteral("next")}));
        // An unreadable date drops the lower bound and keeps the upper one, leaving late, next and
        // may. Only may2 is still cut off.
        q.filters.insert(QStringLiteral("filter_created_from"), QStringLiteral("not a date"));
        QCOMPARE(ids(listOf(fx, q)).size(), 3);
    }
    // A null array means the variable was not set at all, which differs from set but empty, so it
    // is removed rather than written back as an empty value.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

void ClientListTest::pageTotalsFacetsAndBriefs()
{
    SyncFixture fx;
    // The size is an empty string here and null on the other two clients. Neither may show up as a
    // facet value, which is why the size facet is expected to be empty.
    addClient(fx, QStringLiteral("k1"), QStringLiteral("甲"), [](auto &r) {
        r.set(T::city, std::optional<QString>(QStringLiteral("上海"))).set(T::size, std::optional<QString>(QString()));
    });
    addClient(fx, QStringLiteral("k2"), QStringLiteral("乙"), [](auto &r) { r.set(T::city, std::optional<QString>(QStringLiteral("北京"))); });
    addClient(fx, QStringLiteral("k3"), QStringLiteral("丙"));
    // The later contact is inserted first, so a brief that followed insertion order would start
    // with 后来. The expected first name is the one created at 5 o'clock.
    for (const auto &[id, name, at] : {std::tuple{"c2", "后来", 10}, std::tuple{"c1", "先来", 5}}) {
        LocalContactsCompanion c;
        c.set(LocalContactsTable::id, QString::fromLatin1(id))
            .set(LocalContactsTable::name, QString::fromUtf8(name))
            .set(LocalContactsTable::clientId, std::optional<QString>(QStringLiteral("k1")))
            .set(LocalContactsTable::createdAt, DateTime::local(2024, 5, 1, at));
        fx.insert(c);
    }
    ClientQuery q;
    q.limit = 2;
    // Facets are counted only when asked for.
    QVERIFY(!listOf(fx, q).facets);
    q.includeFacets = true;
    ClientPage page = listOf(fx, q);
    // The total counts every match, not the page: the limit is 2 and three clients match.
    QCOMPARE(page.total, qint64(3));
    const Json &facets = *page.facets;
    QCOMPARE(facets.size(), size_t(5));
    // k3 has no city, so there are two keys, 上海 and 北京, and no entry for the missing value.
    QCOMPARE(facets["city"].size(), size_t(2));
    QVERIFY(facets["size"].empty());
    // Offset past the end: no items, the same total and facets.
    q.offset = 10;
    page = listOf(fx, q);
    QVERIFY(page.items.empty());
    QCOMPARE(page.total, qint64(3));
    QCOMPARE(json::dump(*page.facets), json::dump(facets));
    // A city filter leaves only that city in the city facet.
    q.offset = 0;
    q.cities = QStringLiteral("上海");
    page = listOf(fx, q);
    QCOMPARE(json::dump((*page.facets)["city"]), QStringLiteral(R"({"上海":1})"));
    QCOMPARE(page.items.front().contactsBrief.size(), size_t(2));
    QCOMPARE(page.items.front().contactsBrief.front().name, QStringLiteral("先来"));
    QVERIFY(page.items.front().customFields.empty());
}

void ClientListTest::orderTiesFollowTheDirection()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("a"), QStringLiteral("beta"));
    // The timestamps of c and b pull in opposite directions: c has activity in 2024 but an update
    // in 2020, while b has no activity and an update in 2030. Sorting by the wrong column would
    // put b first.
    addClient(fx, QStringLiteral("c"), QStringLiteral("Alpha"), [](auto &r) {
        r.set(T::lastActivityAt, std::optional<DateTime>(DateTime::local(2024, 6, 1)))
            .set(T::updatedAt, std::optional<DateTime>(DateTime::local(2020, 1, 1)));
    });
    addClient(fx, QStringLiteral("b"), QStringLiteral("alpha"), [](auto &r) {
        r.set(T::updatedAt, std::optional<DateTime>(DateTime::local(2030, 1, 1)));
    });
    ClientQuery q;
    QCOMPARE(ids(listOf(fx, q)), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    q.sortBy = QStringLiteral("name");
    // Names compare without regard to case, so Alpha and alpha tie and the id decides, ascending
    // with the sort: b, c, then a for beta. Descending reverses the tie as well, giving a, c, b.
    QCOMPARE(ids(listOf(fx, q)), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    q.sortOrder = QStringLiteral("desc");
    QCOMPARE(ids(listOf(fx, q)), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    // The column shows last activity: the sort follows it, not updated_at.
    q.sortBy = QStringLiteral("lastActivity");
    // Of the three clients, c alone has an activity time and comes first under desc. The other two
    // tie and follow by id descending.
    QCOMPARE(ids(listOf(fx, q)), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    // Sorting by tags gives the default order, and the asc beside it has no effect: an ascending
    // id tie-break would have produced a, b, c.
    q.sortBy = QStringLiteral("tags");
    q.sortOrder = QStringLiteral("asc");
    QCOMPARE(ids(listOf(fx, q)), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
}

// ---------------------------------------------------------------- writes

void ClientWriteTest::createStoresAndQueues()
{
    SyncFixture fx;
    LocalClientRepo repo(fx.db());
    ClientWriteRequest r = named(QStringLiteral("Acme"));
    r.tags = {QStringLiteral("重点")};
    r.email = QStringLiteral("a@b.cn");
    const auto created = runTaskValue(repo.create(r));
    QVERIFY(created);
    // The request sets no stage; the repository fills in initial.
    QCOMPARE(created->defaultProjectStage, std::optional<QString>(QStringLiteral("initial")));
    QCOMPARE(created->email, r.email);
    QCOMPARE(outboxLines(fx), QStringList{QStringLiteral("client:") + created->id + QStringLiteral(":create")});
    const auto payload = json::parse(fx.outbox().front().get(LocalSyncOutboxTable::dataJson));
    QCOMPARE((*payload)["op"].get<std::string>(), std::string("create"));
    QVERIFY(!payload->contains("default_project_id"));
    // The queued time is written in UTC, marked by the trailing Z, although the rows in these
    // tests are built from local times.
    QVERIFY(QString::fromStdString((*payload)["created_at"].get<std::string>()).endsWith(u'Z'));

    // A refusal is an empty result plus one log line, not an exception. The name check is exact:
    // acme and "Acme " with a trailing space both count as new names.
    QVERIFY(!runTaskValue(repo.create(named(QStringLiteral("Acme")))));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("local_client_repo: 客户「Acme」已存在，创建被拒（对齐云端 409）")), 1);
    QVERIFY(runTaskValue(repo.create(named(QStringLiteral("acme")))));
    QVERIFY(runTaskValue(repo.create(named(QStringLiteral("Acme ")))));
    // Three creates succeeded and one was refused, so three entries show that the refusal queued
    // nothing.
    QCOMPARE(fx.outbox().size(), size_t(3));
    // No merge and no recycle bin on the device.
    QVERIFY(!runTaskValue(repo.merge(QStringLiteral("a"), QStringLiteral("b"))));
    QCOMPARE(runTaskValue(repo.listRecycleBin()).total, qint64(0));
    QVERIFY(!runTaskValue(repo.restoreFromRecycleBin(created->id)));
    QCOMPARE(fx.rows(T::def).size(), size_t(3));
}

void ClientWriteTest::duplicateNamesAreRefusedInsideTheTransaction()
{
    SyncFixture fx;
    LocalClientRepo agent(fx.db());
    LocalClientRepo archive(fx.db());
    // Regression: both checks ran before either write, and two same-name clients were made.
    auto first = agent.create(named(QStringLiteral("澜海")));
    auto second = archive.create(named(QStringLiteral("澜海")));
    const auto a = runTaskValue(std::move(first));
    const auto b = runTaskValue(std::move(second));
    // Which of the two wins is left open; the rule is that exactly one does.
    QCOMPARE(int(a.has_value()) + int(b.has_value()), 1);
    QCOMPARE(fx.rows(T::def).size(), size_t(1));
}

void ClientWriteTest::updateKeepsWhatTheRequestLeavesOut()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("甲"), [](auto &r) {
        r.set(T::city, std::optional<QString>(QStringLiteral("上海")))
            .set(T::industry, std::optional<QString>(QStringLiteral("制造")))
            .set(T::email, std::optional<QString>(QStringLiteral("a@b.cn")));
    });
    LocalClientRepo repo(fx.db());
    // Left-out fields do not all behave alike. City and email keep their stored values, while
    // industry is emptied when the request does not carry it.
    auto updated = runTaskValue(repo.update(QStringLiteral("k1"), named(QStringLiteral("甲"))));
    QVERIFY(updated);
    QCOMPARE(updated->city, std::optional<QString>(QStringLiteral("上海")));
    QVERIFY(!updated->industry);
    QCOMPARE(updated->email, std::optional<QString>(QStringLiteral("a@b.cn")));
    ClientWriteRequest clear = named(QStringLiteral("甲"));
    // As a missing city means keep it, a caller that wants it emptied has to name it in
    // clearedFields.
    clear.clearedFields = {QStringLiteral("city")};
    updated = runTaskValue(repo.update(QStringLiteral("k1"), clear));
    QVERIFY(!updated->city);
    QCOMPARE(outboxLines(fx), (QStringList{QStringLiteral("client:k1:update"), QStringLiteral("client:k1:update")}));
    // Updating an unknown id gives an empty result and queues nothing, so the outbox stays at the
    // two earlier updates.
    QVERIFY(!runTaskValue(repo.update(QStringLiteral("nobody"), named(QStringLiteral("乙")))));
    QCOMPARE(fx.outbox().size(), size_t(2));
}

void ClientWriteTest::renameChecksOthersAndCarriesContacts()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("甲"));
    addClient(fx, QStringLiteral("k2"), QStringLiteral("乙"));
    // k2 and k3 already share a name, as rows written past the repository's check can. This sets
    // up the unchanged-name case below.
    addClient(fx, QStringLiteral("k3"), QStringLiteral("乙"));
    LocalContactsCompanion c;
    c.set(LocalContactsTable::id, QStringLiteral("c1"))
        .set(LocalContactsTable::name, QStringLiteral("王"))
        .set(LocalContactsTable::clientId, std::optional<QString>(QStringLiteral("k1")))
        .set(LocalContactsTable::company, std::optional<QString>(QStringLiteral("甲")))
        .set(LocalContactsTable::createdAt, DateTime::now());
    fx.insert(c);
    LocalClientRepo repo(fx.db());
    QVERIFY(!runTaskValue(repo.update(QStringLiteral("k1"), named(QStringLiteral("乙")))));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("local_client_repo: 客户名「乙」已存在，更新被拒（对齐云端 409）")), 1);
    QVERIFY(fx.outbox().empty());
    // An unchanged name is not checked, even where another client shares it.
    QVERIFY(runTaskValue(repo.update(QStringLiteral("k2"), named(QStringLiteral("乙")))));
    QVERIFY(runTaskValue(repo.update(QStringLiteral("k1"), named(QStringLiteral("丙")))));
    const auto contacts = runTaskValue(fx.db()->selectRows<LocalContactsTable>(LocalQuery::of<LocalContactsTable>()));
    QCOMPARE(contacts.front().get(LocalContactsTable::company), std::optional<QString>(QStringLiteral("丙")));
    // The contact's company changed along with k1's name, yet no contact entry is queued. The
    // refused rename left nothing either.
    QCOMPARE(outboxLines(fx), (QStringList{QStringLiteral("client:k2:update"), QStringLiteral("client:k1:update")}));
}

void ClientWriteTest::outboxFailureRollsBackAndRaises()
{
    SyncFixture fx;
    LocalClientRepo repo(fx.db());
    (void)runTaskValue(fx.db()->count(T::def));
    {
        // SQLite can put a trigger only on an existing table, so a query runs on the database
        // first. The path has to be the file the fixture uses, or the trigger would land
        // elsewhere. The block closes this second connection before the repository writes.
        RawDb raw(LocalDatabase::filePathFor(QStringLiteral("t1")));
        QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER full_outbox BEFORE INSERT ON local_sync_outbox "
                                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    }
    // A failed write raises, unlike a refused name, which returns an empty result. The client
    // insert shares the transaction with the outbox insert, so the aborted entry takes the client
    // row with it.
    QVERIFY_THROWS_EXCEPTION(LocalWriteError, runTaskValue(repo.create(named(QStringLiteral("甲")))));
    QVERIFY(fx.rows(T::def).empty());
}

void ClientWriteTest::stepsShareOneCallerJob()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("甲"));
    // The job is stored as a copyable function, so the new id leaves it through a shared pointer
    // that the copies have in common.
    auto made = std::make_shared<QString>();
    // createIn and updateIn work on the caller's session and append to the caller's list. They
    // open no job of their own, so the update sees the client created just before it, and the rows
    // and entries are committed together.
    LocalWriteJob job = [made](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        const auto created = LocalClientRepo::createIn(s, named(QStringLiteral("新客户")), outbox);
        *made = created.client->id;
        (void)LocalClientRepo::updateIn(s, *made, named(QStringLiteral("新客户（改）")), outbox);
        // A step that fails undoes only itself; the caller goes on.
        try {
            s.savepoint([&] {
                (void)LocalClientRepo::createIn(s, named(QStringLiteral("半途")), outbox);
                throw std::runtime_error("step failed");
            });
        } catch (const std::runtime_error &) {
            // The savepoint undoes the rows but not this in-memory list. createIn had added one
            // entry before the throw, so it has to be taken out by hand; otherwise the outbox
            // would announce a client that does not exist.
            outbox.pop_back();
        }
        return outbox;
    };
    QVERIFY(runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("archive"), job)));
    QCOMPARE(outboxLines(fx), (QStringList{QStringLiteral("client:") + *made + QStringLiteral(":create"),
                                           QStringLiteral("client:") + *made + QStringLiteral(":update")}));
    // k1 and the client made by the job remain; the one created inside the failed step is gone.
    QCOMPARE(fx.rows(T::def).size(), size_t(2));
}

// ---------------------------------------------------------------- cascade

namespace {

// Paths of the two image files, kept so the checks can tell which one the cascade removed from
// disk.
struct CascadeFixture
{
    // Stays on disk after the delete, because screenshot s9 of another row still uses it.
    QString sharedFile;
    // Used by s1 alone, so it goes away with s1.
    QString ownFile;
};

// Two contacts, three follow-ups (one naming a screenshot with a pending item
// on it), a contract, a deal, two sales actions (one with a snapshot), an
// event, and another client's follow-up on one of the contacts.
CascadeFixture buildCascade(SyncFixture &fx)
{
    CascadeFixture out;
    // The process id keeps test runs at the same time apart. Within one process the directory is
    // reused, and the files are written anew on each call because an earlier cascade may have
    // deleted own.png.
    const QString dir = QDir::temp().filePath(QStringLiteral("cascade-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(dir);
    out.ownFile = dir + QStringLiteral("/own.png");
    out.sharedFile = dir + QStringLiteral("/shared.png");
    for (const auto &f : {out.ownFile, out.sharedFile}) {
        QFile file(f);
        file.open(QIODevice::WriteOnly);
        file.write("png");
    }
    addClient(fx, QStringLiteral("k1"), QStringLiteral("澜海"));
    addClient(fx, QStringLiteral("k2"), QStringLiteral("别家"));
    const DateTime t = DateTime::now();
    for (const char *id : {"c1", "c2"}) {
        LocalContactsCompanion c;
        c.set(LocalContactsTable::id, QString::fromLatin1(id)).set(LocalContactsTable::name, QString::fromLatin1(id))
            .set(LocalContactsTable::clientId, std::optional<QString>(QStringLiteral("k1"))).set(LocalContactsTable::createdAt, t);
        fx.insert(c);
    }
    // On a follow-up, companyId holds the client's id and customerId holds the contact's id;
    // mixing them up would attach the row to the wrong record.
    auto followup = [&](const char *id, const char *company, std::optional<QString> contact, std::optional<QString> shot) {
        LocalFollowupsCompanion f;
        f.set(LocalFollowupsTable::id, QString::fromLatin1(id))
            .set(LocalFollowupsTable::companyId, std::optional<QString>(QString::fromLatin1(company)))
            .set(LocalFollowupsTable::customerId, contact).set(LocalFollowupsTable::screenshotId, shot)
            .set(LocalFollowupsTable::createdAt, t);
        fx.insert(f);
    };
    followup("f1", "k1", QStringLiteral("c1"), QStringLiteral("s1"));
    followup("f2", "k1", std::nullopt, std::nullopt);
    followup("f3", "k1", std::nullopt, std::nullopt);
    // Belongs to k2 but names k1's contact c1. It must outlive the delete with its contact link
    // cleared, and it is the one follow-up left afterwards.
    followup("fx", "k2", QStringLiteral("c1"), std::nullopt);
    auto shot = [&](const char *id, const QString &file) {
        LocalScreenshotsCompanion s;
        s.set(LocalScreenshotsTable::id, QString::fromLatin1(id)).set(LocalScreenshotsTable::localPath, file)
            .set(LocalScreenshotsTable::hash, QStringLiteral("h-") + QString::fromLatin1(id))
            .set(LocalScreenshotsTable::sizeBytes, qint64(3)).set(LocalScreenshotsTable::createdAt, t);
        fx.insert(s);
    };
    shot("s1", out.ownFile);
    LocalScreenshotsCompanion s1Thumb;
    shot("s9", out.sharedFile); // another row's file, named by s1 as its thumbnail
    {
        // The same id goes in again, now with shared.png as its thumbnail, so that removing s1
        // meets a file which s9 still holds as its main path.
        LocalScreenshotsCompanion s;
        s.set(LocalScreenshotsTable::id, QStringLiteral("s1")).set(LocalScreenshotsTable::localPath, out.ownFile)
            .set(LocalScreenshotsTable::thumbnailPath, std::optional<QString>(out.sharedFile))
            .set(LocalScreenshotsTable::hash, QStringLiteral("h-s1")).set(LocalScreenshotsTable::sizeBytes, qint64(3))
            .set(LocalScreenshotsTable::createdAt, t);
        fx.insert(s);
    }
    // The item carries no client id; it can be reached from k1 only through follow-up f1 and its
    // screenshot s1.
    LocalPendingItemsCompanion p;
    p.set(LocalPendingItemsTable::id, QStringLiteral("p1")).set(LocalPendingItemsTable::screenshotId, QStringLiteral("s1"))
        .set(LocalPendingItemsTable::status, QStringLiteral("pending")).set(LocalPendingItemsTable::createdAt, t);
    fx.insert(p);
    LocalContractsCompanion contract;
    contract.set(LocalContractsTable::id, QStringLiteral("ct1")).set(LocalContractsTable::clientId, QStringLiteral("k1"))
        .set(LocalContractsTable::title, QStringLiteral("年度")).set(LocalContractsTable::createdAt, t);
    fx.insert(contract);
    LocalProjectsCompanion deal;
    deal.set(LocalProjectsTable::id, QStringLiteral("d1")).set(LocalProjectsTable::clientId, QStringLiteral("k1"))
        .set(LocalProjectsTable::name, QStringLiteral("默认商机")).set(LocalProjectsTable::salesStage, QStringLiteral("initial"))
        .set(LocalProjectsTable::createdAt, t);
    fx.insert(deal);
    // Both actions also point at f2, which the cascade deletes, so two links need clearing. a1 has
    // no stored client name and should receive one, while a2 has an older name that must not be
    // overwritten.
    for (const auto &[id, snapshot] : {std::pair{"a1", std::optional<QString>()}, std::pair{"a2", std::optional<QString>(QStringLiteral("旧名"))}}) {
        LocalSalesActionsCompanion a;
        a.set(LocalSalesActionsTable::id, QString::fromLatin1(id))
            .set(LocalSalesActionsTable::clientId, std::optional<QString>(QStringLiteral("k1")))
            .set(LocalSalesActionsTable::clientNameSnapshot, snapshot)
            .set(LocalSalesActionsTable::followupId, std::optional<QString>(QStringLiteral("f2")))
            .set(LocalSalesActionsTable::actionType, QStringLiteral("call")).set(LocalSalesActionsTable::title, QStringLiteral("回访"))
            .set(LocalSalesActionsTable::status, QStringLiteral("draft")).set(LocalSalesActionsTable::source, QStringLiteral("manual"))
            .set(LocalSalesActionsTable::createdAt, t);
        fx.insert(a);
    }
    LocalScheduleEventsCompanion e;
    e.set(LocalScheduleEventsTable::id, QStringLiteral("e1")).set(LocalScheduleEventsTable::title, QStringLiteral("拜访"))
        .set(LocalScheduleEventsTable::startTime, t).set(LocalScheduleEventsTable::endTime, t)
        .set(LocalScheduleEventsTable::eventType, QStringLiteral("visit"))
        .set(LocalScheduleEventsTable::clientId, std::optional<QString>(QStringLiteral("k1"))).set(LocalScheduleEventsTable::createdAt, t);
    fx.insert(e);
    return out;
}

// A failed check here returns from this helper and not from the test that called it, so both
// callers run it as their last step.
void checkRowsAfterCascade(SyncFixture &fx, const CascadeFixture &files)
{
    QCOMPARE(fx.rows(T::def).size(), size_t(1));
    QCOMPARE(countOf<LocalContactsTable>(fx), qint64(0));
    QCOMPARE(countOf<LocalPendingItemsTable>(fx), qint64(0));
    QCOMPARE(countOf<LocalContractsTable>(fx), qint64(0));
    QCOMPARE(countOf<LocalProjectsTable>(fx), qint64(0));
    const auto followups = runTaskValue(fx.db()->selectRows<LocalFollowupsTable>(LocalQuery::of<LocalFollowupsTable>()));
    QCOMPARE(followups.size(), size_t(1));
    QVERIFY(!followups.front().get(LocalFollowupsTable::customerId));
    const auto shots = runTaskValue(fx.db()->selectRows<LocalScreenshotsTable>(LocalQuery::of<LocalScreenshotsTable>()));
    // The row left is s9, which no follow-up of k1 names.
    QCOMPARE(shots.size(), size_t(1));
    QVERIFY(!QFile::exists(files.ownFile));
    QVERIFY(QFile::exists(files.sharedFile));
    const auto actions = runTaskValue(fx.db()->selectRows<LocalSalesActionsTable>(LocalQuery::of<LocalSalesActionsTable>()));
    for (const auto &a : actions) {
        QVERIFY(!a.get(LocalSalesActionsTable::clientId));
        QVERIFY(!a.get(LocalSalesActionsTable::followupId));
    }
    // The name is copied into an empty snapshot before the link is cleared: a1 receives 澜海 and a2
    // keeps 旧名. The event below follows the rule for a1.
    QCOMPARE(actions[0].get(LocalSalesActionsTable::clientNameSnapshot), std::optional<QString>(QStringLiteral("澜海")));
    QCOMPARE(actions[1].get(LocalSalesActionsTable::clientNameSnapshot), std::optional<QString>(QStringLiteral("旧名")));
    const auto events = runTaskValue(fx.db()->selectRows<LocalScheduleEventsTable>(LocalQuery::of<LocalScheduleEventsTable>()));
    QVERIFY(!events.front().get(LocalScheduleEventsTable::clientId));
    QCOMPARE(events.front().get(LocalScheduleEventsTable::clientNameSnapshot), std::optional<QString>(QStringLiteral("澜海")));
}

} // namespace

void ClientCascadeTest::localDeleteCascadesInOrder()
{
    SyncFixture fx;
    const auto files = buildCascade(fx);
    QStringList removedVectors;
    QStringList removedScreenshots;
    // Replaces a process-wide slot with a recorder that holds references to the two local lists.
    // The slot is emptied again after the delete so that it does not keep them beyond this test.
    ShellRegistry::instance().setSlot<AreaSlot::recordVectorRemoval>(
        [&removedVectors, &removedScreenshots](std::shared_ptr<LocalDatabase>, QStringList ids,
                                               QStringList screenshotIds) -> QCoro::Task<> {
            removedVectors += ids;
            removedScreenshots += screenshotIds;
            co_return;
        });
    LocalClientRepo repo(fx.db());
    QVERIFY(runTaskValue(repo.remove(QStringLiteral("k1"))));
    ShellRegistry::instance().setSlot<AreaSlot::recordVectorRemoval>({});
    // The documents of every removed record, and the removed screenshots' chunks, leave the index too.
    QCOMPARE(removedVectors,
             (QStringList{QStringLiteral("followup_f1"), QStringLiteral("followup_f2"), QStringLiteral("followup_f3"),
                          QStringLiteral("contact_c1"), QStringLiteral("contact_c2"), QStringLiteral("project_d1"),
                          QStringLiteral("client_k1")}));
    QCOMPARE(removedScreenshots, QStringList{QStringLiteral("s1")});
    // Dependents come before the client itself, which is last. The list is exact: the event and
    // the follow-up fx are changed and the screenshot is removed, yet none of them gets an entry.
    QCOMPARE(outboxLines(fx),
             (QStringList{QStringLiteral("pending_item:p1:delete"), QStringLiteral("followup:f1:delete"),
                          QStringLiteral("followup:f2:delete"), QStringLiteral("followup:f3:delete"),
                          QStringLiteral("contact:c1:delete"), QStringLiteral("contact:c2:delete"),
                          QStringLiteral("contract:ct1:delete"), QStringLiteral("project:d1:delete"),
                          QStringLiteral("sales_action:a1:update"), QStringLiteral("sales_action:a2:update"),
                          QStringLiteral("client:k1:delete")}));
    const auto entries = fx.outbox();
    const DateTime at = entries.front().get(LocalSyncOutboxTable::updatedAt);
    // Every delete entry carries the time of the first one, so the cascade reads as a single
    // moment. The two sales action updates are left out of this comparison.
    for (const auto &e : entries)
        if (e.get(LocalSyncOutboxTable::op) == QStringLiteral("delete"))
            QCOMPARE(e.get(LocalSyncOutboxTable::updatedAt), at);
    // Index 8 is the update of a1: one pending item, three follow-ups, two contacts, a contract
    // and a project come before it. The cleared link is sent as an explicit null, together with
    // the name just filled in.
    const auto action = json::parse(entries[8].get(LocalSyncOutboxTable::dataJson));
    QCOMPARE((*action)["client_name_snapshot"].get<std::string>(), std::string("澜海"));
    QVERIFY((*action)["client_id"].is_null());
    checkRowsAfterCascade(fx, files);
}

void ClientCascadeTest::unknownIdDeletesNothing()
{
    SyncFixture fx;
    (void)buildCascade(fx);
    LocalClientRepo repo(fx.db());
    QVERIFY(!runTaskValue(repo.remove(QStringLiteral("nobody"))));
    QVERIFY(fx.outbox().empty());
    // Both seeded clients are still there.
    QCOMPARE(fx.rows(T::def).size(), size_t(2));
}

void ClientCascadeTest::failureMidwayKeepsEveryRow()
{
    SyncFixture fx;
    const auto files = buildCascade(fx);
    {
        // The trigger blocks the contract delete. In the outbox order above, the pending item,
        // follow-ups and contacts come ahead of contracts, so the rollback has to bring back
        // earlier steps as well.
        RawDb raw(LocalDatabase::filePathFor(QStringLiteral("t1")));
        QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER stuck BEFORE DELETE ON local_contracts "
                                        "BEGIN SELECT RAISE(ABORT, 'locked'); END")));
    }
    LocalClientRepo repo(fx.db());
    QVERIFY_THROWS_EXCEPTION(LocalDatabaseException, runTaskValue(repo.remove(QStringLiteral("k1"))));
    QVERIFY(fx.outbox().empty());
    QCOMPARE(fx.rows(T::def).size(), size_t(2));
    QCOMPARE(countOf<LocalContactsTable>(fx), qint64(2));
    // Four follow-ups are k1's three and the one that belongs to k2.
    QCOMPARE(countOf<LocalFollowupsTable>(fx), qint64(4));
    QCOMPARE(countOf<LocalPendingItemsTable>(fx), qint64(1));
    // A file delete cannot be rolled back, so a cascade that fails must not have touched the disk
    // yet.
    QVERIFY(QFile::exists(files.ownFile));
}

void ClientCascadeTest::pulledDeleteTakesTheSameRows()
{
    SyncFixture fx;
    const auto files = buildCascade(fx);
    // The delete arrives through the sync path instead of the repository, with just the id as its
    // data. It must remove the same rows and files but queue nothing, or a pulled change would be
    // sent out again.
    SyncChangeApplier applier(fx.db());
    Json data = Json::object();
    data["id"] = "k1";
    QVERIFY(runTaskValue(applier.apply(QStringLiteral("client"), QStringLiteral("delete"), data)));
    QVERIFY(fx.outbox().empty());
    checkRowsAfterCascade(fx, files);
}

} // namespace corvana::test
