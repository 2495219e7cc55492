/*
 * Runs the local database against real SQLite files and judges the result both through its own
 * interface and through a raw handle or hooks inside the engine. A typical test picks a tenant
 * with switchTenant, takes the object from current, drives its tasks with runTask or runTaskValue,
 * then closes and inspects the file. Functions ending in _data supply the rows that the test of
 * the same name fetches. Tenant, busy timeout, clock override and the two engine watches are
 * process-wide state, so tests reset what they change or leave it to cleanup. Files are prepared
 * before the tenant's first statement, because that statement opens, upgrades or rebuilds them.
 */
#include "tests/data/local_db/local_db_test.h"
#include "tests/data/local_db/local_query_test.h"

#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/data/local_db/sqlite_connection.h"
#include "tests/data/local_db/local_db_fixtures.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace corvana;
using namespace corvana::test;
using corvana::localdb::SqliteConnection;
namespace schema = corvana::localdb::schema;

namespace {

// Builds the smallest client that passes insert validation: id, name and created_at have no
// default, the other columns may stay absent. The time is given in seconds and multiplied by 1000
// for the millisecond constructor, so the default becomes 1'700'000'000'000 ms.
LocalClientsCompanion client(const QString &id, const QString &name, qint64 seconds = 1'700'000'000)
{
    LocalClientsCompanion c;
    c.set(LocalClientsTable::id, id)
        .set(LocalClientsTable::name, name)
        .set(LocalClientsTable::createdAt, DateTime::fromMillisecondsSinceEpoch(seconds * 1000));
    return c;
}

// Lets the database create its own file, closes it, then reads the schema back through a raw
// handle. Leaves the given key as the current tenant, so a caller that goes on with another file
// must switch first.
SchemaDump freshSchema(const QString &key)
{
    LocalDatabase::switchTenant(key);
    runTask(LocalDatabase::current()->open());
    // Waits for the close, so the raw handle below reads a finished file with no second connection
    // at work on it.
    runTask(LocalDatabase::closeAll());
    RawDb raw(LocalDatabase::filePathFor(key));
    return dumpSchema(raw);
}

// Taking a LocalRow makes a typed row such as LocalProject print through the general row interface
// rather than one of its own.
QString fieldsText(const LocalRow &row)
{
    return row.toString();
}

} // namespace

// Qt Test calls this before each test function and again for each data row, so every row starts
// from a new environment.
void LocalDatabaseTest::init()
{
    m_env = std::make_unique<TestEnv>();
}

// Runs after each test function and data row, also when a failed check made the test return early.
// That is why global settings are restored here and not at the end of the tests that change them.
void LocalDatabaseTest::cleanup()
{
    // The lock test shortens this to 50 ms; left that way, a later test could fail on a lock it
    // should have waited for.
    localdb::SqliteConnection::setBusyTimeoutMs(5000);
    // Drops the tenant a test selected, so the next one starts from the default key that
    // currentFollowsTheTenantSwitch expects.
    LocalDatabase::switchTenant(std::nullopt);
    runTask(LocalDatabase::closeAll());
    // An override may capture locals of the test by reference, as the outbox test does, and those
    // are gone once it has returned.
    DateTime::setClockOverride(nullptr);
    // Released last, once the databases that worked under this environment are closed.
    m_env.reset();
}

// Checks a new file three ways: names and order of its objects against the schema lists, a few
// columns against their written definition, and one check constraint by trying to break it.
void LocalDatabaseTest::freshFileHasTheWholeSchema()
{
    const SchemaDump dump = freshSchema(QStringLiteral("fresh"));
    RawDb raw(LocalDatabase::filePathFor(QStringLiteral("fresh")));
    QCOMPARE(raw.userVersion(), 15);

    // Creation order is the list order, tables first.
    QStringList order;
    // The filter drops SQLite's own entries, such as the automatic indexes behind primary keys,
    // which the schema lists don't name. Rowid order in sqlite_master is creation order here, as
    // nothing has been dropped from the new file.
    for (const auto &r : raw.rows(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid")))
        order.append(r[0]);
    QStringList expected;
    for (const auto *t : schema::allTables)
        expected.append(QLatin1String(t->name));
    for (const auto &i : schema::allIndexes)
        expected.append(QLatin1String(i.name));
    QCOMPARE(order, expected);
    // Tables and indexes together. The comparison above would still hold if an entry vanished from
    // the schema lists and so from the file; the fixed number would not.
    QCOMPARE(order.size(), 31);

    // A few definitions checked against their written form.
    QCOMPARE(dump.tables[QStringLiteral("local_clients")].size(), 25);
    // Read the text as type, not-null flag, default, key position: an INTEGER that refuses NULL,
    // defaults to 0 and is no part of the primary key.
    QCOMPARE(dump.tables[QStringLiteral("local_followups")][QStringLiteral("user_edited")], QStringLiteral("INTEGER|1|0|0"));
    // SQLite reports a default as the SQL literal it was declared with, so a text default keeps
    // its single quotes.
    QCOMPARE(dump.tables[QStringLiteral("local_projects")][QStringLiteral("sales_stage")],
             QStringLiteral("TEXT|1|'initial'|0"));
    QCOMPARE(dump.tables[QStringLiteral("local_quotation_items")][QStringLiteral("discount_rate")],
             QStringLiteral("REAL|1|1.0|0"));
    // The last number is the column's place in the primary key, counted from 1. A 2 means
    // entity_id is the second column of a composite key; the key's uniqueness is tried in
    // insertModesOnAnExistingKey.
    QCOMPARE(dump.tables[QStringLiteral("local_sync_conflict")][QStringLiteral("entity_id")],
             QStringLiteral("TEXT|1|<null>|2"));
    // Compares the stored statement itself, since sqlite_master keeps the CREATE INDEX text and
    // with it the order of the indexed columns.
    QCOMPARE(raw.rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'local_sync_outbox_entity_idx'"))[0][0],
             QStringLiteral("CREATE INDEX local_sync_outbox_entity_idx ON local_sync_outbox (entity_type, entity_id)"));

    // Booleans hold only 0 and 1.
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO local_schedule_events (id, title, start_time, end_time, created_at) "
                                    "VALUES ('e1', 't', 1, 2, 3)")));
    QVERIFY(!raw.exec(QStringLiteral("UPDATE local_schedule_events SET ai_generated = 2")));
    QVERIFY(raw.lastError().contains(QStringLiteral("CHECK")));
}

// Some rows hold a column that a later upgrade step would add. SQLite refuses to add a column
// twice, so such a step has to look at the table first and can't go by the version number alone.
void LocalDatabaseTest::olderFileUpgradesToTheFreshSchema_data()
{
    QTest::addColumn<FixtureVersion>("version");
    QTest::newRow("v1 clients only") << FixtureVersion::v1;
    QTest::newRow("v4 without AI columns") << FixtureVersion::v4;
    QTest::newRow("v4 with user_edited already") << FixtureVersion::v4WithUserEdited;
    QTest::newRow("v12 with two indexes") << FixtureVersion::v12WithSomeIndexes;
    QTest::newRow("v13 without email") << FixtureVersion::v13;
    QTest::newRow("v13 with email") << FixtureVersion::v13WithEmail;
}

// Upgrades an older file simply by using it, checks that its rows survived with sensible defaults,
// then compares the whole schema with that of a new file. The same final state is required
// whichever version the file started from.
void LocalDatabaseTest::olderFileUpgradesToTheFreshSchema()
{
    QFETCH(FixtureVersion, version);
    // Taken first because it switches the tenant; the switch to the old file must come after it.
    const SchemaDump fresh = freshSchema(QStringLiteral("fresh"));

    const QString key = QStringLiteral("old");
    buildFixture(LocalDatabase::filePathFor(key), version);
    LocalDatabase::switchTenant(key);
    auto db = LocalDatabase::current();
    // There is no explicit open: this first statement opens the file and brings it to the current
    // schema before it reads.
    const auto clients = runTaskValue(db->selectRows<LocalClientsTable>(LocalQuery::of<LocalClientsTable>()));
    QCOMPARE(clients.size(), size_t(1));
    QCOMPARE(clients[0].get(LocalClientsTable::name), QStringLiteral("老客户"));
    // Holds for the fixture that already has the email column too: its client has no address, so
    // the result is the same as for a column the upgrade has just added.
    QCOMPARE(clients[0].get(LocalClientsTable::email), std::nullopt);
    QCOMPARE(clients[0].get(LocalClientsTable::tagsJson), QStringLiteral("[]"));

    // The v1 file holds clients only, so there is no older follow-up row to read. Its follow-up
    // table is still covered by the schema comparison below.
    if (version != FixtureVersion::v1) {
        // Rows written before the AI columns existed read their defaults.
        const auto followups = runTaskValue(db->selectRows<LocalFollowupsTable>(LocalQuery::of<LocalFollowupsTable>()));
        QCOMPARE(followups.size(), size_t(1));
        QCOMPARE(followups[0].get(LocalFollowupsTable::aiStatus), QStringLiteral("completed"));
        QCOMPARE(followups[0].get(LocalFollowupsTable::eventType), QStringLiteral("manual"));
        QCOMPARE(followups[0].get(LocalFollowupsTable::userEdited), false);
        QCOMPARE(followups[0].get(LocalFollowupsTable::aiExtractedFieldsJson), QStringLiteral("[]"));
    }
    // The raw handle must see the finished upgrade, so the database is closed before the file is
    // inspected.
    runTask(LocalDatabase::closeAll());

    RawDb raw(LocalDatabase::filePathFor(key));
    QCOMPARE(raw.userVersion(), 15);
    const SchemaDump upgraded = dumpSchema(raw);
    // Equality decides; the text form is built only on a mismatch, so that the failure message
    // shows both schemas instead of a bare false.
    if (!(upgraded == fresh))
        QCOMPARE(describe(upgraded), describe(fresh));
    // Counted apart from the comparison, so indexes missing from the upgraded and the new file
    // alike would still be noticed.
    QCOMPARE(upgraded.indexes.size(), 13);
    // A column added by an upgrade keeps its check constraint.
    QVERIFY(!raw.exec(QStringLiteral(
        "INSERT INTO local_followups (id, created_at, user_edited) VALUES ('check', 1, 2)")));
}

// A file one version ahead, 16 against 15, must open without error and without being changed. Its
// table, its row and its version number are read back afterwards.
void LocalDatabaseTest::newerFileIsLeftAsItStands()
{
    const QString key = QStringLiteral("newer");
    {
        // The inner block closes the raw handle before the database opens the same file.
        RawDb raw(LocalDatabase::filePathFor(key));
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE future_things (x TEXT)")));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO future_things VALUES ('kept')")));
        QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = 16")));
    }
    LocalDatabase::switchTenant(key);
    runTask(LocalDatabase::current()->open());
    runTask(LocalDatabase::closeAll());

    RawDb raw(LocalDatabase::filePathFor(key));
    QCOMPARE(raw.rows(QStringLiteral("SELECT x FROM future_things")), QList<QStringList>{{QStringLiteral("kept")}});
    QCOMPARE(raw.userVersion(), 16);
    // The file was made without indexes, so finding one would mean that opening it had applied
    // this program's schema.
    QVERIFY(dumpSchema(raw).indexes.isEmpty());
}

// Walks through three cases: a legacy file with no tenant file, a second tenant after the legacy
// file is gone, and a legacy file beside an existing tenant file.
void LocalDatabaseTest::legacyFileGoesToTheFirstTenant()
{
    // A tenant file has the form root/folder/corvana.db. The two steps up remove the file name and
    // the folder, which leaves root/corvana.db. cleanPath works on the text alone, so the folder
    // need not exist.
    const QString legacy = QDir::cleanPath(LocalDatabase::filePathFor(QStringLiteral("x")) + QStringLiteral("/../../corvana.db"));
    buildFixture(legacy, FixtureVersion::v13WithEmail);

    LocalDatabase::switchTenant(QStringLiteral("t1"));
    // The one client comes from the fixture, which shows that t1 took over the legacy contents and
    // didn't start empty.
    QCOMPARE(runTaskValue(LocalDatabase::current()->count(schema::localClients)), qint64(1));
    QVERIFY(!QFileInfo::exists(legacy));

    LocalDatabase::switchTenant(QStringLiteral("t2"));
    // The legacy file went to t1, so t2 begins with a new, empty file.
    QCOMPARE(runTaskValue(LocalDatabase::current()->count(schema::localClients)), qint64(0));

    // With both files present the tenant's own file wins and the legacy one stays.
    buildFixture(legacy, FixtureVersion::v1);
    QVERIFY(QFileInfo::exists(legacy));
    LocalDatabase::switchTenant(QStringLiteral("t2"));
    // Leaving t1 closed its earlier object, so this switch gives a new one, which has to choose
    // between the files again, now with both present.
    LocalDatabase::switchTenant(QStringLiteral("t1"));
    QCOMPARE(runTaskValue(LocalDatabase::current()->count(schema::localClients)), qint64(1));
    QVERIFY(QFileInfo::exists(legacy));
}

// Covers two kinds of failed opening: one whose cause goes away, after which the same object must
// work, and one caused by the key itself, which must go on failing.
void LocalDatabaseTest::failedOpeningIsTriedAgain()
{
    // A plain file where the tenant folder belongs makes the folder impossible.
    const QString folder = QFileInfo(LocalDatabase::filePathFor(QStringLiteral("blocked"))).absolutePath();
    // Creates the parent only. The tenant folder's own path has to stay free for the file that
    // blocks it.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LocalDatabase::switchTenant(QStringLiteral("blocked"));
    auto db = LocalDatabase::current();
    QVERIFY_THROWS_EXCEPTION(LocalDatabaseException, runTask(db->open()));
    QFile::remove(folder);
    // Fault pinned: the object kept its first failure until a restart.
    QCOMPARE(runTaskValue(db->count(schema::localClients)), 0);

    // A key that would climb out of the data root is refused every time.
    LocalDatabase::switchTenant(QStringLiteral(".."));
    QVERIFY_THROWS_EXCEPTION(LocalDatabaseException, runTask(LocalDatabase::current()->open()));
    // Repeated because a failed opening is tried again; the second try must end in the same
    // refusal.
    QVERIFY_THROWS_EXCEPTION(LocalDatabaseException, runTask(LocalDatabase::current()->open()));
}

// Without a busy timeout a write failed at once while another process held the lock,
// and a lock during the first open left the object failed for good.
void LocalDatabaseTest::lockedFileIsWrittenOnceTheLockGoes()
{
    const QString path = LocalDatabase::filePathFor(QStringLiteral("locked"));
    // The raw handle comes before the database here, so the folder that the database would
    // otherwise make is made by hand.
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto holder = std::make_unique<RawDb>(path);
    // An exclusive transaction on a file not yet in WAL mode keeps out readers as well as writers,
    // so even the opening meets the lock.
    QVERIFY(holder->exec(QStringLiteral("BEGIN EXCLUSIVE")));

    // Shorter than the lock: the opening fails once, and the next statement opens.
    SqliteConnection::setBusyTimeoutMs(50);
    LocalDatabase::switchTenant(QStringLiteral("locked"));
    auto db = LocalDatabase::current();
    // The lock is held for the whole call, so 50 ms of waiting can't be enough.
    QVERIFY_THROWS_EXCEPTION(LocalDatabaseException, runTaskValue(db->insert(client(QStringLiteral("c-1"), QStringLiteral("甲")))));

    // Longer than the lock: the write waits for it instead of failing.
    SqliteConnection::setBusyTimeoutMs(5000);
    // The timer fires on this thread, from the event loop that runs while the next call waits.
    // Releasing after 100 ms leaves ample room within the 5000 ms timeout.
    QTimer::singleShot(100, [&holder] { holder.reset(); });
    // Uses the id of the failed insert again. A row left behind by the first attempt would make
    // this one fail as a duplicate, and the count of 1 confirms that nothing was.
    runTaskValue(db->insert(client(QStringLiteral("c-1"), QStringLiteral("甲"))));
    QCOMPARE(runTaskValue(db->count(schema::localClients)), 1);

    auto second = std::make_unique<RawDb>(path);
    // This time the database is already open, so it is the write itself and not the opening that
    // has to wait. BEGIN IMMEDIATE takes the write lock without writing a row.
    QVERIFY(second->exec(QStringLiteral("BEGIN IMMEDIATE")));
    QTimer::singleShot(100, [&second] { second.reset(); });
    runTaskValue(db->insert(client(QStringLiteral("c-2"), QStringLiteral("乙"))));
    QCOMPARE(runTaskValue(db->count(schema::localClients)), 2);
}

void LocalDatabaseTest::damagedFileIsSetAsideAndRebuilt_data()
{
    QTest::addColumn<bool>("realDatabase");
    QTest::newRow("not a database") << false;
    // A real file whose second page is noise, left by a session that never
    // closed it: it opens, the quick check fails.
    QTest::newRow("corrupt pages after a crash") << true;
}

// Damages a file, uses the database as if nothing had happened, and checks the three things that
// must follow: a working empty database, one notice, and the damaged bytes kept under another
// name.
void LocalDatabaseTest::damagedFileIsSetAsideAndRebuilt()
{
    QFETCH(bool, realDatabase);
    // Empties the log first, so the line looked for at the end belongs to this row.
    Logger::resetForTests();
    const QString path = LocalDatabase::filePathFor(QStringLiteral("damaged"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (realDatabase) {
        RawDb raw(path);
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE t(x TEXT)")));
        // 2000 rows of roughly twenty bytes need some ten pages of 4096 bytes, so there is a
        // second page in use to damage.
        QVERIFY(raw.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                        "INSERT INTO t SELECT printf('row %d of many rows', i) FROM n")));
    }
    if (realDatabase) {
        // Without this marker the file would count as cleanly closed and the opening would skip
        // the check, as fileIsCheckedOnlyAfterAnUncleanEnd shows.
        QFile marker(path + QStringLiteral("-open"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (realDatabase)
        QVERIFY(file.seek(4096));
    // For the real database the noise covers exactly the second page of 4096 bytes and leaves the
    // header and schema on page one readable. Otherwise 5000 bytes are written from the start, so
    // the file has no SQLite header at all.
    file.write(QByteArray(realDatabase ? 4096 : 5000, '\x5a'));
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read back whole, as the reference for the byte comparison with the file that was set aside.
    const QByteArray content = file.readAll();
    file.close();
    // Set up before the first statement, since the notice is sent by the opening that the
    // statement causes.
    QSignalSpy rebuilt(&LocalDatabase::notices(), &LocalDatabaseNotices::rebuiltAfterCorruption);

    LocalDatabase::switchTenant(QStringLiteral("damaged"));
    auto db = LocalDatabase::current();
    // The caller sees no error: the opening sets the damaged file aside, makes a new one and the
    // insert lands there.
    runTaskValue(db->insert(client(QStringLiteral("c-1"), QStringLiteral("甲"))));
    QCOMPARE(runTaskValue(db->count(schema::localClients)), 1);
    // The notice may arrive after the statement has returned, so the test waits for it instead of
    // reading the count at once.
    QVERIFY(waitUntil([&] { return rebuilt.count() == 1; }));
    QCOMPARE(rebuilt.at(0).at(0).toString(), QStringLiteral("damaged"));

    // Never deleted: the damaged file sits beside the new one.
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("corvana.db.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    // The suffix is a date and a time, as in corvana.db.corrupt-20240305-120000.
    QVERIFY(aside.at(0).contains(QRegularExpression(QStringLiteral("^corvana\\.db\\.corrupt-\\d{8}-\\d{6}$"))));
    QFile kept(QFileInfo(path).absoluteDir().filePath(aside.at(0)));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    const QStringList lines = Logger::ringLines();
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
                        [](const QString &line) { return line.contains(QStringLiteral("本地库已损坏，已另存为")); }));

    // Told once: a reopened healthy file says nothing more.
    runTask(LocalDatabase::closeAll());
    runTaskValue(LocalDatabase::current()->count(schema::localClients));
    // Gives a notice still on its way time to arrive; without the pause, the count of 1 could be
    // read too early to mean anything.
    QTest::qWait(20);
    QCOMPARE(rebuilt.count(), 1);
}

namespace {

// How many full checks SQLite ran on one file, seen from inside the engine.
struct CheckWatch
{
    // These members are static because SQLite calls an automatic extension without any pointer of
    // ours. The lock is needed since the callbacks run on whichever thread opens the file or runs
    // the statement, while the test reads from its own.
    static inline QMutex lock;
    static inline QString path;
    static inline int checks = 0;

    static int onStatement(unsigned, void *, void *statement, void *)
    {
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        if (sql && QByteArrayView(sql).contains("quick_check")) {
            const QMutexLocker locked(&lock);
            ++checks;
        }
        return 0;
    }
    // Runs inside the opening of each connection in the process, before the opener gets its
    // handle. Connections to other files are left untraced. The answer has to be SQLITE_OK, as an
    // error here would make the opening itself fail.
    static int onOpen(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        const QMutexLocker locked(&lock);
        if (QFileInfo(QString::fromUtf8(sqlite3_db_filename(db, "main"))) == QFileInfo(path))
            sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &CheckWatch::onStatement, nullptr);
        return SQLITE_OK;
    }
    static int count()
    {
        const QMutexLocker locked(&lock);
        return checks;
    }
    // Path and counter are set before the registration, so no callback can meet the values of an
    // earlier watch. Create it before the first connection to the file, since connections already
    // open are not traced.
    explicit CheckWatch(const QString &file)
    {
        path = file;
        checks = 0;
        // SQLite declares the parameter as a function without arguments but calls it with three,
        // hence the cast. The registration holds for the whole process until it is cancelled.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&CheckWatch::onOpen));
    }
    // Stops the tracing of later connections only. One that is still open keeps its callback,
    // which stays valid because it uses static members.
    ~CheckWatch() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&CheckWatch::onOpen)); }
};

} // namespace

void LocalDatabaseTest::fileIsCheckedOnlyAfterAnUncleanEnd_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("checks");
    QTest::newRow("closed by a space switch") << QStringLiteral("switch") << 0;
    QTest::newRow("closed on quit") << QStringLiteral("quit") << 0;
    // The marker of a session that never closed the file.
    QTest::newRow("marker left") << QStringLiteral("crash") << 1;
}

// Ends a first session in one of three ways, opens the file again and compares the number of
// checks SQLite really ran with the expected one. The marker file next to the database decides
// between them.
void LocalDatabaseTest::fileIsCheckedOnlyAfterAnUncleanEnd()
{
    QFETCH(QString, end);
    QFETCH(int, checks);
    const QString key = QStringLiteral("t-check");
    const QString path = LocalDatabase::filePathFor(key);
    const QString marker = path + QStringLiteral("-open");
    CheckWatch watch(path);

    LocalDatabase::switchTenant(key);
    runTaskValue(LocalDatabase::current()->insert(client(QStringLiteral("c-1"), QStringLiteral("甲"))));
    // A brand-new file has nothing to check.
    QCOMPARE(CheckWatch::count(), 0);
    // The marker exists for as long as the file is in use, so a session that dies leaves it
    // behind.
    QVERIFY(QFileInfo::exists(marker));
    if (end == QLatin1String("quit")) {
        LocalDatabase::closeAllNow();
    } else {
        // The switch only starts the close of the old tenant; closeAll waits until it is done and
        // the marker can be looked for.
        LocalDatabase::switchTenant(QStringLiteral("t-other"));
        runTask(LocalDatabase::closeAll());
    }
    QVERIFY(!QFileInfo::exists(marker));
    // A crash is imitated by closing cleanly and then putting the marker back, so the file itself
    // is healthy and the marker is the sole reason for a check.
    if (end == QLatin1String("crash")) {
        QFile left(marker);
        QVERIFY(left.open(QIODevice::WriteOnly));
    }

    LocalDatabase::switchTenant(key);
    QCOMPARE(runTaskValue(LocalDatabase::current()->count(schema::localClients)), 1);
    QCOMPARE(CheckWatch::count(), checks);
    // Checked or not, a clean close afterwards spares the next opening.
    runTask(LocalDatabase::closeAll());
    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(runTaskValue(LocalDatabase::current()->count(schema::localClients)), 1);
    // The counter runs on over the whole test, so the same number as before means no new check:
    // after a crash it stays at 1 and doesn't reach 2.
    QCOMPARE(CheckWatch::count(), checks);
}

// Pages damaged while the file was closed cleanly are met by a statement, not
// by a check; the close keeps the marker, so the next opening repairs the file.
void LocalDatabaseTest::damageMetByAStatementIsRepairedAtTheNextOpening()
{
    const QString key = QStringLiteral("t-late-damage");
    const QString path = LocalDatabase::filePathFor(key);
    LocalDatabase::switchTenant(key);
    const std::function<void(LocalDbSession &)> fill = [](LocalDbSession &s) {
        // 2000 long names spread the table over many pages, so that half of the file is certain to
        // hold client rows.
        for (int i = 0; i < 2000; ++i)
            s.insert(client(QStringLiteral("c-%1").arg(i), QStringLiteral("客户 %1 ").arg(i).repeated(8)));
    };
    runTask(LocalDatabase::current()->transaction(fill));
    runTask(LocalDatabase::closeAll());
    // With the marker gone the next opening won't check the file, and the damage stays hidden
    // until a statement reaches it.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-open")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Only the second half is overwritten. The header and the schema at the start stay readable,
    // so the opening succeeds.
    const qint64 half = file.size() / 2;
    QVERIFY(file.seek(half));
    file.write(QByteArray(file.size() - half, '\x5a'));
    file.close();
    QSignalSpy rebuilt(&LocalDatabase::notices(), &LocalDatabaseNotices::rebuiltAfterCorruption);

    LocalDatabase::switchTenant(key);
    // Selecting whole rows walks through the table into the overwritten pages; the damage reaches
    // the caller as an ordinary database exception.
    QVERIFY_THROWS_EXCEPTION(LocalDatabaseException,
                             runTaskValue(LocalDatabase::current()->select(LocalQuery(schema::localClients))));
    runTask(LocalDatabase::closeAll());
    // An orderly close normally removes the marker. It remains because a statement met corruption,
    // and that is what makes the next opening check the file.
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-open")));
    QTest::qWait(20);
    // The session that met the damage must not replace the file itself; the repair belongs to the
    // next opening.
    QCOMPARE(rebuilt.count(), 0);

    // Zero instead of 2000: the rows are no longer in the live file, and the damaged one is kept
    // beside it, as the last line checks.
    QCOMPARE(runTaskValue(LocalDatabase::current()->count(schema::localClients)), 0);
    QVERIFY(waitUntil([&] { return rebuilt.count() == 1; }));
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("corvana.db.corrupt-*")}).size(), 1);
}

namespace {

// What others may do with the files of one database, seen from inside SQLite
// each time a connection opens the file and each time it commits.
struct ModeWatch
{
    // Static for the same reason as in CheckWatch, and for that reason also carried over from one
    // data row to the next, so the test sets path and clears seen itself.
    static inline QMutex lock;
    static inline QString path;
    static inline QStringList seen; // "when file: open bits"

    // The caller must hold the lock. A QMutex can't be locked twice by one thread, so this
    // function can't take it on its own.
    static void note(const char *when)
    {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            // The mask 0x0077 keeps the group and others bits of Qt's flags. A file with mode 0644
            // is noted as "open corvana.db: 44", one with mode 0600 as "open corvana.db: 0". Files
            // that don't exist at that moment leave no entry.
            const QFileInfo info(path + suffix);
            if (info.exists())
                seen.append(QLatin1String(when) + QLatin1Char(' ') + info.fileName() + QStringLiteral(": ")
                            + QString::number(int(info.permissions() & QFile::Permissions(0x0077)), 16));
        }
    }
    // Returning 0 lets the commit go on; any other value would make SQLite turn it into a
    // rollback.
    static int onCommit(void *)
    {
        const QMutexLocker locked(&lock);
        note("commit");
        return 0;
    }
    // Notes the modes at the moment of opening and hooks the commits that follow, so a file that
    // is too open for just a short while is caught as well.
    static int onOpen(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        const QMutexLocker locked(&lock);
        if (QFileInfo(QString::fromUtf8(sqlite3_db_filename(db, "main"))) != QFileInfo(path))
            return SQLITE_OK;
        note("open");
        sqlite3_commit_hook(db, &ModeWatch::onCommit, nullptr);
        return SQLITE_OK;
    }
};

} // namespace

void LocalDatabaseTest::filesAreOwnerOnly_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("new file") << QString();
    QTest::newRow("older file left open") << QStringLiteral("open");
    QTest::newRow("damaged file rebuilt") << QStringLiteral("damaged");
}

// SQLite made the file 0644, and its sidecars alike, until a chmod after the migration.
void LocalDatabaseTest::filesAreOwnerOnly()
{
    QFETCH(QString, before);
    // Fixes the mask at 022, under which a file made without care comes out as 0644. With a
    // stricter mask on the machine running the test, the check could pass for the wrong reason.
    // The mask is process-wide and is put back below.
    const mode_t oldMask = ::umask(022);
    const QString key = QStringLiteral("t-modes");
    const QString path = LocalDatabase::filePathFor(key);
    QDir().mkpath(QFileInfo(path).absolutePath());
    constexpr auto openFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (before == QLatin1String("open")) {
        buildFixture(path, FixtureVersion::v13);
        // Set after the fixture is written, so the file is readable by others whatever mode it was
        // created with.
        QVERIFY(QFile::setPermissions(path, openFile));
    } else if (before == QLatin1String("damaged")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
        file.close();
        QVERIFY(QFile::setPermissions(path, openFile));
    }
    // Path and list are prepared before the hook is registered, and the hook before the tenant's
    // first connection.
    ModeWatch::path = path;
    ModeWatch::seen.clear();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&ModeWatch::onOpen));

    LocalDatabase::switchTenant(key);
    runTaskValue(LocalDatabase::current()->insert(client(QStringLiteral("c-1"), QStringLiteral("甲"))));
    // Later connections are no longer watched, but the open one keeps its commit hook.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&ModeWatch::onOpen));
    ::umask(oldMask);

    // The commit hook may still be called on the worker, so the list is copied under the lock.
    const QMutexLocker locked(&ModeWatch::lock);
    const QStringList seen = ModeWatch::seen;
    // These three checks prove that the watch saw the file, its -wal and its -shm. Without them,
    // an empty list would pass the loop below.
    QVERIFY(seen.filter(QStringLiteral("open corvana.db:")).size() >= 1);
    QVERIFY2(!seen.filter(QStringLiteral("commit corvana.db-wal:")).isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
    QVERIFY2(!seen.filter(QStringLiteral("commit corvana.db-shm:")).isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
    // The rule covers the "open" entries as well, so a file that was 0644 must be narrowed before
    // the connection is made and not after it.
    for (const QString &entry : seen)
        QVERIFY2(entry.endsWith(QStringLiteral(": 0")), qPrintable(entry));
    constexpr auto all = QFile::Permissions(0x7077); // owner, group, others
    // Qt reports the current user's rights in a further group of bits, 0x0700. The mask leaves
    // them out, so the rest can be compared with the owner flags alone.
    QCOMPARE(QFileInfo(path).permissions() & all, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).permissions() & all, QFile::ReadOwner | QFile::WriteOwner);
    // A folder needs the execute bit to be entered, so owner-only means 0700 here and 0600 for the
    // files.
    QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & all,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(QFileInfo(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).permissions() & all,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Pins when current gives the same object and when a new one: a switch to another key closes the
// old object at once, a switch to the key already in use changes nothing.
void LocalDatabaseTest::currentFollowsTheTenantSwitch()
{
    QCOMPARE(LocalDatabase::currentTenantKey(), QStringLiteral("default"));
    auto first = LocalDatabase::current();
    QCOMPARE(LocalDatabase::current(), first);
    QCOMPARE(first->tenantKey(), QStringLiteral("default"));

    LocalDatabase::switchTenant(QString());
    QVERIFY(!first->isClosed());
    QCOMPARE(LocalDatabase::current(), first);

    LocalDatabase::switchTenant(QStringLiteral("A"));
    // True as soon as switchTenant returns, before the close on the worker has been waited for.
    QVERIFY(first->isClosed());
    auto a = LocalDatabase::current();
    QVERIFY(a != first);
    QCOMPARE(a->tenantKey(), QStringLiteral("A"));
    LocalDatabase::switchTenant(QStringLiteral("A"));
    QVERIFY(!a->isClosed());
    QCOMPARE(LocalDatabase::current(), a);

    runTask(a->open());
    QVERIFY(QFileInfo::exists(LocalDatabase::filePathFor(QStringLiteral("A"))));
    // The default tenant's object was created and used for its key but never opened, and no file
    // came from it.
    QVERIFY(!QFileInfo::exists(LocalDatabase::filePathFor(QStringLiteral("default"))));
}

// Starts from the opposite of the expected end state, local mode on and a tenant open, so that
// each check below shows a real change.
void LocalDatabaseTest::logoutResetClosesTheTenant()
{
    FeatureFlags::setLocalMode(true);
    LocalDatabase::switchTenant(QStringLiteral("A"));
    auto a = LocalDatabase::current();
    runTask(a->open());

    resetRepositoriesAfterLogout();
    QVERIFY(a->isClosed());
    QVERIFY(!FeatureFlags::isLocalMode());
    QCOMPARE(LocalDatabase::currentTenantKey(), QStringLiteral("default"));
    QCOMPARE(LocalDatabase::current()->tenantKey(), QStringLiteral("default"));
    // A closed object stays closed. Code that still holds it after the logout gets an exception
    // instead of reaching the former tenant's file.
    QVERIFY_THROWS_EXCEPTION(LocalDatabaseException, runTask(a->open()));
}

// The new object for A must not read the file before the old one has finished its transaction and
// closed.
void LocalDatabaseTest::switchBackDuringCloseSeesEarlierRows()
{
    LocalDatabase::switchTenant(QStringLiteral("A"));
    auto a = LocalDatabase::current();
    runTask(a->open());
    // Still writing (and then closing) while the tenant is switched away and back.
    auto writing = a->transaction([](LocalDbSession &s) {
        for (int i = 0; i < 200; ++i)
            s.insert(client(QStringLiteral("c%1").arg(i), QStringLiteral("客户%1").arg(i)));
        // Holds the transaction open on the worker for 300 ms, long enough for both switches below
        // to happen while the 200 rows are still uncommitted.
        QThread::msleep(300);
    });
    LocalDatabase::switchTenant(QStringLiteral("B"));
    QCOMPARE(LocalDatabase::current()->tenantKey(), QStringLiteral("B"));
    LocalDatabase::switchTenant(QStringLiteral("A"));
    auto again = LocalDatabase::current();
    QVERIFY(again != a);

    // Seeing 200 rows, neither 0 nor an error about a locked file, shows that the new object
    // waited for the old one.
    QCOMPARE(runTaskValue(again->count(schema::localClients)), qint64(200));
    // Awaited last, so the count above had to wait for the earlier write by itself.
    runTask(std::move(writing));
}

void LocalDatabaseTest::writesAreAnnouncedOnTheUiThread()
{
    auto db = LocalDatabase::current();
    QList<QPair<QString, TableUpdateKind>> seen;
    bool onUiThread = true;
    connect(db.get(), &LocalDatabase::tableUpdated, this, [&](const QString &table, TableUpdateKind kind) {
        onUiThread = onUiThread && QThread::currentThread() == thread();
        seen.append({table, kind});
    });
    runTaskValue(db->insert(client(QStringLiteral("c1"), QStringLiteral("甲"))));
    // Holds the new name only; an update leaves absent fields as they are, so id and created_at
    // needn't be repeated.
    LocalClientsCompanion rename;
    rename.set(LocalClientsTable::name, QStringLiteral("乙"));
    runTaskValue(db->update(rename, LocalFilter().where(LocalClientsTable::id, CompareOp::equal, QStringLiteral("c1"))));
    // An empty filter matches every row, here the single one that is left.
    runTaskValue(db->remove(schema::localClients, LocalFilter()));
    // Nothing matched, nothing announced.
    runTaskValue(db->remove(schema::localClients, LocalFilter()));

    // Four statements ran but the second remove matched nothing, which leaves insert, update and
    // remove.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0], qMakePair(QStringLiteral("local_clients"), TableUpdateKind::insert));
    QCOMPARE(seen[1].second, TableUpdateKind::update);
    QCOMPARE(seen[2].second, TableUpdateKind::remove);
    QVERIFY(onUiThread);
}

namespace {

// Notes how a statement ended, and on which thread its caller went on.
QCoro::Task<> noteStatementEnd(QCoro::Task<qint64> statement, QString name, QStringList *ends, bool *onUiThread)
{
    // The statement and its name are taken by value, so the coroutine keeps them across the
    // suspension. The two pointers lead into the caller's locals, which must live until the
    // coroutine has ended.
    try {
        (void)co_await std::move(statement);
        ends->append(name);
    } catch (const LocalDatabaseException &e) {
        // A failure is noted as "name: message" and a success as the bare name, so one list shows
        // the order and the outcome together.
        ends->append(name + QStringLiteral(": ") + e.message());
    }
    *onUiThread = *onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// Queues an insert, a failing transaction and a count, asks for the close, then sends one more
// statement. The first three must end in that order before the close, the last must be turned
// away.
void LocalDatabaseTest::queuedJobsResumeInOrderAndFinishBeforeTheClose()
{
    auto db = LocalDatabase::create(QStringLiteral("queued"));
    QStringList ends;
    bool onUiThread = true;
    std::vector<QCoro::Task<>> running;
    running.push_back(noteStatementEnd(db->insert(client(QStringLiteral("c1"), QStringLiteral("甲"))),
                                       QStringLiteral("insert"), &ends, &onUiThread));
    // The insert of c2 succeeds and the exception follows it, so the rollback has something to
    // undo.
    auto failing = db->transactionValue<qint64>([](LocalDbSession &s) -> qint64 {
        s.insert(client(QStringLiteral("c2"), QStringLiteral("乙")));
        throw LocalDatabaseException(QStringLiteral("中途失败"));
    });
    running.push_back(noteStatementEnd(std::move(failing), QStringLiteral("failed"), &ends, &onUiThread));
    running.push_back(noteStatementEnd(db->count(schema::localClients), QStringLiteral("count"), &ends, &onUiThread));
    QFuture<void> closed = db->close();
    // Refused at once: the worker is already closing.
    running.push_back(noteStatementEnd(db->count(schema::localClients), QStringLiteral("late"), &ends, &onUiThread));
    // Checked before the event loop has run again: the refused statement has ended already, while
    // the three queued ones haven't resumed yet.
    QCOMPARE(ends, QStringList{QStringLiteral("late: 本地库已关闭")});

    // The list and the flag are locals that the coroutines point to, so the test must see all four
    // ends before it goes on.
    QVERIFY(waitUntil([&] { return ends.size() == 4 && closed.isFinished(); }));
    QCOMPARE(ends, (QStringList{QStringLiteral("late: 本地库已关闭"), QStringLiteral("insert"),
                                QStringLiteral("failed: 中途失败"), QStringLiteral("count")}));
    QVERIFY(onUiThread);

    // The statements before the close were written; the failed one was rolled back.
    auto reopened = LocalDatabase::create(QStringLiteral("queued"));
    // One row: c1 was written before the close, c2 was undone with its transaction.
    QCOMPARE(runTaskValue(reopened->count(schema::localClients)), qint64(1));
    reopened->close().waitForFinished();
}

void LocalDatabaseTest::insertTakesColumnDefaults_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("given");    // column=value, as text
    QTest::addColumn<QStringList>("expected"); // column=stored text, "<null>" for NULL

    QTest::newRow("client") << QStringLiteral("local_clients")
                            << QStringList{QStringLiteral("id=c"), QStringLiteral("name=n"), QStringLiteral("created_at=1")}
                            << QStringList{QStringLiteral("tags_json=[]"), QStringLiteral("contact_count=0"),
                                           QStringLiteral("active_project_count=0"), QStringLiteral("email=<null>")};
    QTest::newRow("follow-up") << QStringLiteral("local_followups")
                               << QStringList{QStringLiteral("id=f"), QStringLiteral("created_at=1")}
                               << QStringList{QStringLiteral("needs_json=[]"), QStringLiteral("source=manual"),
                                              QStringLiteral("event_type=manual"), QStringLiteral("ai_status=completed"),
                                              QStringLiteral("user_edited=0"), QStringLiteral("ai_extracted_fields_json=[]"),
                                              QStringLiteral("sync_status=local"), QStringLiteral("summary=<null>")};
    QTest::newRow("contract") << QStringLiteral("local_contracts")
                              << QStringList{QStringLiteral("id=k"), QStringLiteral("client_id=c"),
                                             QStringLiteral("title=t"), QStringLiteral("created_at=1")}
                              << QStringList{QStringLiteral("contract_type=one_time"), QStringLiteral("status=active"),
                                             QStringLiteral("currency=CNY"), QStringLiteral("is_renewable=0")};
    QTest::newRow("schedule event") << QStringLiteral("local_schedule_events")
                                    << QStringList{QStringLiteral("id=e"), QStringLiteral("title=t"),
                                                   QStringLiteral("start_time=1"), QStringLiteral("end_time=2"),
                                                   QStringLiteral("created_at=1")}
                                    << QStringList{QStringLiteral("event_type=visit"), QStringLiteral("priority=3"),
                                                   QStringLiteral("ai_generated=0"), QStringLiteral("status=confirmed")};
    // The database computes nothing here: 3 times 19.99 is given as 59.97 and must come back
    // unchanged. The discount columns are left out and take a rate of 1.0 and an amount of 0.0.
    QTest::newRow("quotation line") << QStringLiteral("local_quotation_items")
                                    << QStringList{QStringLiteral("id=q"), QStringLiteral("quotation_id=x"),
                                                   QStringLiteral("product_id=p"), QStringLiteral("product_name=n"),
                                                   QStringLiteral("quantity=3"), QStringLiteral("unit_price=19.99"),
                                                   QStringLiteral("subtotal=59.97"), QStringLiteral("total=59.97")}
                                    << QStringList{QStringLiteral("discount_rate=1.0"), QStringLiteral("discount_amount=0.0"),
                                                   QStringLiteral("sort_order=0"), QStringLiteral("subtotal=59.97")};
    QTest::newRow("import batch") << QStringLiteral("local_import_batches")
                                  << QStringList{QStringLiteral("id=b"), QStringLiteral("created_at=1")}
                                  << QStringList{QStringLiteral("mode=create_and_update"), QStringLiteral("enable_ai=0"),
                                                 QStringLiteral("duplicate_handling=skip"), QStringLiteral("credit_cost=0"),
                                                 QStringLiteral("status=processing"), QStringLiteral("rolled_back_at=<null>")};
    QTest::newRow("quotation") << QStringLiteral("local_quotations")
                               << QStringList{QStringLiteral("id=q"), QStringLiteral("quote_number=QUO-202401-0001"),
                                              QStringLiteral("customer_id=c"), QStringLiteral("subtotal=1"),
                                              QStringLiteral("total=1"), QStringLiteral("created_at=1")}
                               << QStringList{QStringLiteral("customer_name="), QStringLiteral("status=draft"),
                                              QStringLiteral("discount_amount=0.0")};
}

// Inserts the given columns only and reads the row back, so the other values must come from the
// defaults in the schema.
void LocalDatabaseTest::insertTakesColumnDefaults()
{
    QFETCH(QString, table);
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    const auto *def = localdb::tableNamed(table.toStdString());
    QVERIFY(def);

    LocalCompanion companion(*def);
    for (const QString &pair : given) {
        const QString column = pair.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first equals sign, so a value may contain further ones.
        // "unit_price=19.99" splits into unit_price and 19.99.
        const QString text = pair.section(QLatin1Char('='), 1);
        // The columns named in the data rows must exist in the table, since the index is used
        // without a further check.
        const auto &c = def->columns[static_cast<size_t>(def->indexOf(column))];
        switch (c.kind) {
        case localdb::ColumnKind::dateTime:
            // The row gives seconds and the constructor takes milliseconds, so created_at=1
            // becomes 1000.
            companion.setValue(column.toStdString(), DateTime::fromMillisecondsSinceEpoch(text.toLongLong() * 1000));
            break;
        case localdb::ColumnKind::real:
            companion.setValue(column.toStdString(), text.toDouble());
            break;
        default:
            companion.setValue(column.toStdString(), text);
        }
    }
    auto db = LocalDatabase::current();
    runTaskValue(db->insert(companion));
    const auto rows = runTaskValue(db->select(LocalQuery(*def)));
    QCOMPARE(rows.size(), size_t(1));
    const Json json = rows[0].toJson();
    for (const QString &pair : expected) {
        const QString column = pair.section(QLatin1Char('='), 0, 0);
        const QString want = pair.section(QLatin1Char('='), 1);
        // Brings each kind of value to the text form of the data row: NULL as "<null>", text as it
        // is, a boolean as 0 or 1. Numbers go through their JSON form, where a real keeps its
        // decimal point, so 1.0 doesn't turn into 1.
        const LocalValue &v = rows[0].value(column.toStdString());
        QString got;
        if (std::holds_alternative<std::monostate>(v))
            got = QStringLiteral("<null>");
        else if (const auto *s = std::get_if<QString>(&v))
            got = *s;
        else if (const auto *b = std::get_if<bool>(&v))
            got = *b ? QStringLiteral("1") : QStringLiteral("0");
        else
            got = QString::fromStdString(json[localdb::fieldNameOf(column.toLatin1().constData()).toStdString()].dump());
        QCOMPARE(got, want);
    }
}

void LocalDatabaseTest::validationTexts_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("present"); // column names given a value ("!" prefix: present null)
    QTest::addColumn<bool>("isInsert");
    QTest::addColumn<QString>("expectedLine"); // empty: the write passes

    // Two different refusals: this one for a column left out of an insert, the next for a column
    // given as NULL. Which one is used depends on whether the field is absent or present.
    const QString required = QStringLiteral(": This value was required, but isn't present\n");
    const QString notNull = QStringLiteral(
        ": This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.\n");
    const QStringList clientNoTime{QStringLiteral("id"), QStringLiteral("name")};
    QTest::newRow("client insert without createdAt") << QStringLiteral("local_clients") << clientNoTime << true
                                                     << QStringLiteral("• createdAt") + required;
    // The same fields as in the row above, but an absent field in an update means "leave it", so
    // nothing is missing.
    QTest::newRow("client update without createdAt") << QStringLiteral("local_clients") << clientNoTime << false << QString();
    const QStringList nullName{QStringLiteral("id"), QStringLiteral("!name"), QStringLiteral("created_at")};
    QTest::newRow("null name on insert") << QStringLiteral("local_clients") << nullName << true
                                         << QStringLiteral("• name") + notNull;
    // A present null is refused for updates as well, since it would be written.
    QTest::newRow("null name on update") << QStringLiteral("local_clients") << QStringList{QStringLiteral("!name")} << false
                                         << QStringLiteral("• name") + notNull;
    QTest::newRow("null in a nullable column") << QStringLiteral("local_clients")
                                               << QStringList{QStringLiteral("id"), QStringLiteral("name"),
                                                              QStringLiteral("created_at"), QStringLiteral("!email")}
                                               << true << QString();
    QTest::newRow("sales action without title")
        << QStringLiteral("local_sales_actions")
        << QStringList{QStringLiteral("id"), QStringLiteral("action_type"), QStringLiteral("created_at")} << true
        << QStringLiteral("• title") + required;
    QTest::newRow("outbox without createdAt")
        << QStringLiteral("local_sync_outbox")
        << QStringList{QStringLiteral("id"), QStringLiteral("entity_type"), QStringLiteral("entity_id"),
                       QStringLiteral("op"), QStringLiteral("data_json"), QStringLiteral("updated_at")}
        << true << QStringLiteral("• createdAt") + required;
    QTest::newRow("deal without clientId") << QStringLiteral("local_projects")
                                           << QStringList{QStringLiteral("id"), QStringLiteral("name"),
                                                          QStringLiteral("created_at")}
                                           << true << QStringLiteral("• clientId") + required;
}

// Builds a companion from the listed columns, tries the write and compares either its success or
// the exact text of the refusal.
void LocalDatabaseTest::validationTexts()
{
    QFETCH(QString, table);
    QFETCH(QStringList, present);
    QFETCH(bool, isInsert);
    QFETCH(QString, expectedLine);
    const auto *def = localdb::tableNamed(table.toStdString());

    LocalCompanion companion(*def);
    for (QString column : present) {
        const bool null = column.startsWith(QLatin1Char('!'));
        column.remove(QLatin1Char('!'));
        const auto &c = def->columns[static_cast<size_t>(def->indexOf(column))];
        // monostate stands for NULL. Setting it makes the field present, which differs from not
        // setting the field at all.
        LocalValue value = std::monostate{};
        if (!null)
            value = c.kind == localdb::ColumnKind::dateTime ? LocalValue(DateTime::fromMillisecondsSinceEpoch(1000))
                                                           : LocalValue(QStringLiteral("v"));
        companion.setValue(column.toStdString(), value);
    }
    auto db = LocalDatabase::current();
    // Gives the update a row to work on, which is also why 1 and not 0 is expected after a
    // refusal.
    if (!isInsert)
        runTaskValue(db->insert(client(QStringLiteral("v"), QStringLiteral("v"))));
    // The coroutine uses the captures of this closure, so the closure must outlive the task.
    // Keeping it in a named variable ensures that.
    auto write = [&]() -> QCoro::Task<qint64> {
        if (isInsert)
            co_return co_await db->insert(companion);
        co_return co_await db->update(companion, LocalFilter());
    };
    try {
        runTaskValue(write());
        QVERIFY2(expectedLine.isEmpty(), "the write should have been refused");
    } catch (const InvalidDataException &e) {
        QVERIFY2(!expectedLine.isEmpty(), qPrintable(e.message()));
        // The message starts with the companion's own text and lists the fields after it, so the
        // expected line is looked for at the end.
        QVERIFY(e.message().startsWith(QStringLiteral("Sorry, ") + companion.toString()
                                       + QStringLiteral(" cannot be used for that because: \n")));
        QVERIFY2(e.message().endsWith(expectedLine), qPrintable(e.message()));
        QVERIFY(QString::fromUtf8(e.what()).startsWith(QStringLiteral("InvalidDataException: Sorry, ")));
        // Refused before any SQL: the table holds only what was there.
        QCOMPARE(runTaskValue(db->count(*def)), qint64(isInsert ? 0 : 1));
    }
}

void LocalDatabaseTest::dateTimesKeepWholeSeconds()
{
    auto db = LocalDatabase::current();
    // The last argument is 750'000 microseconds. Rounding would give 12:00:01, so the expected
    // 12:00:00 shows that the fraction is cut off.
    const DateTime written = DateTime::local(2024, 3, 5, 12, 0, 0, 750'000);
    LocalClientsCompanion c = client(QStringLiteral("c1"), QStringLiteral("甲"));
    c.set(LocalClientsTable::createdAt, written);
    runTaskValue(db->insert(c));

    const auto rows = runTaskValue(db->selectRows<LocalClientsTable>(LocalQuery::of<LocalClientsTable>()));
    const DateTime read = rows.at(0).get(LocalClientsTable::createdAt);
    QCOMPARE(read, DateTime::local(2024, 3, 5, 12, 0, 0));
    // The file keeps a count of seconds without a zone; the value is read back as local time.
    QCOMPARE(read.isUtc(), false);
    const qint64 ms = rows.at(0).toJson()["createdAt"].get<qint64>();
    QCOMPARE(ms % 1000, 0);
    QCOMPARE(ms, written.secondsSinceEpoch() * 1000);
}

void LocalDatabaseTest::rowTextAndJsonForms()
{
    auto db = LocalDatabase::current();
    LocalProjectsCompanion deal;
    deal.set(LocalProjectsTable::id, QStringLiteral("p1"))
        .set(LocalProjectsTable::clientId, QStringLiteral("c1"))
        .set(LocalProjectsTable::name, QStringLiteral("默认商机"))
        .set(LocalProjectsTable::createdAt, DateTime::local(2024, 1, 2, 3, 4, 5));
    QVERIFY(deal.toString().startsWith(
        QStringLiteral("LocalProjectsCompanion(id: Value(p1), clientId: Value(c1), name: Value(默认商机), salesStage: ")));
    QVERIFY(deal.toString().contains(QStringLiteral("salesStage: Value.absent()")));
    QVERIFY(deal.toString().endsWith(QStringLiteral(", rowid: Value.absent())")));
    const auto columns = deal.toColumns();
    // Only the four fields that were set are written, in table order, which puts created_at last.
    // The absent ones are left to the defaults.
    QCOMPARE(columns.size(), size_t(4));
    QCOMPARE(columns[3].first, QStringLiteral("created_at"));
    runTaskValue(db->insert(deal));

    const auto rows = runTaskValue(db->selectRows<LocalProjectsTable>(LocalQuery::of<LocalProjectsTable>()));
    const LocalProject &row = rows.at(0);
    QCOMPARE(row.get(LocalProjectsTable::salesStage), QStringLiteral("initial"));
    QVERIFY(fieldsText(row).startsWith(QStringLiteral("LocalProject(id: p1, clientId: c1, name: 默认商机, salesStage: initial, projectType: null")));
    QVERIFY(fieldsText(row).contains(QStringLiteral("createdAt: 2024-01-02 03:04:05.000")));

    const Json json = row.toJson();
    // The keys follow the column order. If they were sorted by name, clientId would come before
    // id.
    QCOMPARE(json.begin().key(), std::string("id"));
    QVERIFY(json["projectType"].is_null());
    QCOMPARE(json["createdAt"].get<qint64>(), DateTime::local(2024, 1, 2, 3, 4, 5).millisecondsSinceEpoch());
    QCOMPARE(json.size(), size_t(17));

    // Equal rows compare and hash alike; a changed field breaks equality.
    const auto again = runTaskValue(db->selectRows<LocalProjectsTable>(LocalQuery::of<LocalProjectsTable>()));
    QVERIFY(again.at(0) == row);
    QCOMPARE(again.at(0).hash(), row.hash());
    LocalProjectsCompanion stage;
    stage.set(LocalProjectsTable::salesStage, QStringLiteral("won"));
    // With an empty filter the update reaches the only row; salesStage is the one field it
    // carries.
    runTaskValue(db->update(stage, LocalFilter()));
    const auto changed = runTaskValue(db->selectRows<LocalProjectsTable>(LocalQuery::of<LocalProjectsTable>()));
    QVERIFY(!(changed.at(0) == row));
    QCOMPARE(changed.at(0).get(LocalProjectsTable::name), QStringLiteral("默认商机")); // absent field kept
}

void LocalDatabaseTest::embeddingVectorIsBigEndianFloat32()
{
    const QByteArray bytes = encodeEmbeddingVector({1.0, -2.5});
    // Four bytes for each number, highest byte first. 1.0 is 3f800000; -2.5 is -1.25 times 2,
    // which gives the sign bit, the exponent 128 and the fraction 0.25, together c0200000.
    QCOMPARE(bytes.toHex(' '), QByteArray("3f 80 00 00 c0 20 00 00"));
    QCOMPARE(decodeEmbeddingVector(bytes), (std::vector<double>{1.0, -2.5}));

    std::vector<double> big(512);
    // Values from -7.3 to 43.8 in steps of 0.1, most of which a 32-bit float can't hold exactly,
    // so the loss from double to float is part of the test.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = 0.1 * static_cast<double>(i) - 7.3;
    LocalEmbeddingsCompanion e;
    e.set(LocalEmbeddingsTable::id, QStringLiteral("client_c1"))
        .set(LocalEmbeddingsTable::content, QStringLiteral("文本"))
        .set(LocalEmbeddingsTable::vector, encodeEmbeddingVector(big))
        .set(LocalEmbeddingsTable::updatedAt, DateTime::now());
    auto db = LocalDatabase::current();
    runTaskValue(db->insert(e));
    const auto rows = runTaskValue(db->selectRows<LocalEmbeddingsTable>(LocalQuery::of<LocalEmbeddingsTable>()));
    const QByteArray stored = rows.at(0).get(LocalEmbeddingsTable::vector);
    // 512 numbers of 4 bytes each.
    QCOMPARE(stored.size(), 2048);
    const auto decoded = decodeEmbeddingVector(stored);
    QCOMPARE(decoded.size(), size_t(512));
    // The expected value makes the same detour through float. Comparing with the original double
    // would fail for most entries.
    for (size_t i = 0; i < big.size(); ++i)
        QCOMPARE(decoded[i], static_cast<double>(static_cast<float>(big[i])));
    QCOMPARE(rows.at(0).get(LocalEmbeddingsTable::metadataJson), QStringLiteral("{}"));

    // In JSON the column is an array of its 2048 bytes, not of the 512 numbers.
    const Json vector = rows.at(0).toJson()["vector"];
    QVERIFY(vector.is_array());
    QCOMPARE(vector.size(), size_t(2048));
    // char may be signed. The first number is -7.3, whose highest byte is 0xc0: 192 as an unsigned
    // byte, but -64 as a signed one.
    QCOMPARE(vector[0].get<int>(), static_cast<int>(static_cast<unsigned char>(stored[0])));
}

// Writes the same id in three ways: the plain insert fails, insertOrIgnore answers 0 and leaves
// the row, insertOrReplace puts the new row in its place.
void LocalDatabaseTest::insertModesOnAnExistingKey()
{
    auto db = LocalDatabase::current();
    runTaskValue(db->insert(client(QStringLiteral("c1"), QStringLiteral("first"))));
    QVERIFY_THROWS_EXCEPTION(LocalDatabaseException, runTaskValue(db->insert(client(QStringLiteral("c1"), QStringLiteral("second")))));
    QCOMPARE(runTaskValue(db->insert(client(QStringLiteral("c1"), QStringLiteral("ignored")), InsertMode::insertOrIgnore)),
             qint64(0));
    runTaskValue(db->insert(client(QStringLiteral("c1"), QStringLiteral("replaced")), InsertMode::insertOrReplace));
    const auto rows = runTaskValue(db->selectRows<LocalClientsTable>(LocalQuery::of<LocalClientsTable>()));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].get(LocalClientsTable::name), QStringLiteral("replaced"));

    // Two conflict rows of one entity collide on the two-column key.
    LocalSyncConflictCompanion conflict;
    conflict.set(LocalSyncConflictTable::entityType, QStringLiteral("client"))
        .set(LocalSyncConflictTable::entityId, QStringLiteral("c1"))
        .set(LocalSyncConflictTable::dataJson, QStringLiteral("{}"))
        .set(LocalSyncConflictTable::reason, QStringLiteral("云端存在更新的版本（多设备并发编辑）"))
        .set(LocalSyncConflictTable::firstSeenAt, DateTime::now())
        .set(LocalSyncConflictTable::lastSeenAt, DateTime::now());
    runTaskValue(db->insert(conflict));
    QVERIFY_THROWS_EXCEPTION(LocalDatabaseException, runTaskValue(db->insert(conflict)));
}

// Each failing step is caught at a different depth, and the transaction as a whole still commits.
void LocalDatabaseTest::savepointStepsUndoOnlyThemselves()
{
    auto db = LocalDatabase::current();
    auto fail = [] { throw std::runtime_error("step fails"); };
    QVERIFY(runTask(db->transaction([&](LocalDbSession &s) {
        s.savepoint([&] { s.insert(client(QStringLiteral("c1"), QStringLiteral("kept"))); });
        s.savepoint([&] {
            s.insert(client(QStringLiteral("c2"), QStringLiteral("outer kept")));
            // The exception leaves the inner savepoint, which undoes c3, and stops here, inside
            // the outer one. If it got further, c2 would be undone too.
            try {
                s.savepoint([&] {
                    s.insert(client(QStringLiteral("c3"), QStringLiteral("inner undone")));
                    fail();
                });
            } catch (const std::runtime_error &) {
            }
        });
        // Steps one after another: a failing one leaves the earlier ones alone.
        for (const char *id : {"c4", "c5"}) {
            try {
                s.savepoint([&] {
                    s.insert(client(QString::fromLatin1(id), QStringLiteral("undone")));
                    fail();
                });
            } catch (const std::runtime_error &) {
            }
        }
        // A step after several failed ones shows that the bookkeeping of open savepoints is back
        // in order.
        s.savepoint([&] { s.insert(client(QStringLiteral("c6"), QStringLiteral("after failures"))); });
    })));
    QStringList ids;
    for (const auto &row : runTaskValue(db->selectRows<LocalClientsTable>(LocalQuery::of<LocalClientsTable>())))
        ids.append(row.get(LocalClientsTable::id));
    // The query sets no order, so the ids are sorted before they are compared.
    ids.sort();
    QCOMPARE(ids, (QStringList{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c6")}));
}

// Regression: a failed ROLLBACK TO was taken for SQLite's own rollback; the still open transaction was
// never rolled back and every later BEGIN IMMEDIATE of the connection failed.
void LocalDatabaseTest::failedStepUndoRollsTheTransactionBack()
{
    QTemporaryDir dir;
    // Works on a connection directly, without LocalDatabase and its worker, because the test needs
    // the engine handle and statements of its own inside a step.
    SqliteConnection c(dir.filePath(QStringLiteral("undo.db")));
    c.execute(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    std::vector<TableUpdate> updates;
    // The session keeps working with both the connection and the update list, so they are declared
    // before it and outlive it.
    LocalDbSession s(c, updates);
    auto job = [&] {
        c.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        s.savepoint([&] {
            // Gone before the step's undo: ROLLBACK TO fails, the transaction stays open.
            c.execute(QStringLiteral("RELEASE step_1"));
            throw std::runtime_error("step fails");
        });
    };
    // The error of the step itself must come out, not the later one from the failed undo.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.inTransaction(job));
    // SQLite reports autocommit only when no transaction is open, so this shows directly that the
    // connection was rolled back.
    QVERIFY(sqlite3_get_autocommit(c.handle()));
    c.inTransaction([&] { c.execute(QStringLiteral("INSERT INTO t VALUES (2)")); });
    const auto rows = c.query(QStringLiteral("SELECT x FROM t"));
    // One row, the 2 from the second transaction. The 1 went with the rollback although the undo
    // of its step had failed.
    QCOMPARE(rows.size(), size_t(1));
}

void LocalDatabaseTest::selectTextsFollowsOrderAndPaging()
{
    auto db = LocalDatabase::current();
    for (const auto &[id, name] : {std::pair{"c1", "乙"}, std::pair{"c2", "甲"}, std::pair{"c3", "丙"}, std::pair{"c4", "丁"}})
        runTaskValue(db->insert(client(QString::fromLatin1(id), QString::fromUtf8(name))));
    LocalQuery q = LocalQuery::of<LocalClientsTable>();
    q.where(LocalClientsTable::id, CompareOp::notEqual, QStringLiteral("c4"));
    // Sorts by name in descending order, skips one row and returns at most two. The names rank 甲
    // (7532), 乙 (4E59), 丙 (4E19), so c2 is skipped and c1 and c3 remain.
    q.orderBy(LocalClientsTable::name, true).limit(2, 1);
    const QStringList ids = runTaskValue(db->readValue<QStringList>(
        [q](LocalDbSession &s) { return s.selectTexts(q, LocalClientsTable::id.index); }));
    // 甲 > 乙 > 丙 by code point, descending; the first skipped.
    QCOMPARE(ids, (QStringList{QStringLiteral("c1"), QStringLiteral("c3")}));
}

// Reads the same data once as raw cells and once as finished rows and requires equal results, then
// reads a few chosen columns.
void LocalDatabaseTest::cellsMakeTheRowsSelectMakes()
{
    auto db = LocalDatabase::current();
    LocalClientsCompanion full = client(QStringLiteral("c1"), QStringLiteral("澜海"), 1'700'000'123);
    full.set(LocalClientsTable::city, std::optional<QString>(QStringLiteral("上海")))
        .set(LocalClientsTable::followupCount, qint64(7))
        .set(LocalClientsTable::lastActivityAt, std::optional<DateTime>(DateTime::fromMillisecondsSinceEpoch(1'700'000'999'000)));
    runTaskValue(db->insert(full));
    runTaskValue(db->insert(client(QStringLiteral("c2"), QString())));
    LocalEmbeddingsCompanion e;
    e.set(LocalEmbeddingsTable::id, QStringLiteral("client_c1"))
        .set(LocalEmbeddingsTable::content, QStringLiteral("文本"))
        .set(LocalEmbeddingsTable::vector, encodeEmbeddingVector({1.0, -2.5}))
        .set(LocalEmbeddingsTable::updatedAt, DateTime::now());
    runTaskValue(db->insert(e));

    // Read on the worker, made into rows here: the same rows as select(),
    // nulls, numbers, times, empty texts and blobs alike.
    LocalQuery q = LocalQuery::of<LocalClientsTable>();
    q.orderBy(LocalClientsTable::id);
    const auto cells = runTaskValue(db->readValue<LocalCells>([q](LocalDbSession &s) { return s.selectCells(q); }));
    QCOMPARE(cells.rowCount(), qsizetype(2));
    QCOMPARE(cells.rows<LocalClientsTable>(), runTaskValue(db->selectRows<LocalClientsTable>(q)));
    const LocalQuery embeddings = LocalQuery::of<LocalEmbeddingsTable>();
    const auto blobs = runTaskValue(db->readValue<LocalCells>([embeddings](LocalDbSession &s) { return s.selectCells(embeddings); }));
    QCOMPARE(blobs.rows<LocalEmbeddingsTable>(), runTaskValue(db->selectRows<LocalEmbeddingsTable>(embeddings)));

    // Listed columns in the listed order; NULL is none. Rows need every column.
    const auto some = runTaskValue(db->readValue<LocalCells>([q](LocalDbSession &s) {
        // From here on a column is addressed by its place in this list: 0 is city, 1 is id, 2 is
        // the follow-up count.
        return s.selectCells(q, {LocalClientsTable::city.index, LocalClientsTable::id.index, LocalClientsTable::followupCount.index});
    }));
    QCOMPARE(some.text(0, 0), std::optional<QString>(QStringLiteral("上海")));
    QCOMPARE(some.text(1, 0), std::optional<QString>());
    QCOMPARE(some.text(1, 1), std::optional<QString>(QStringLiteral("c2")));
    QCOMPARE(some.value(0, 2), LocalValue(qint64(7)));
    // The bytes of text cells only.
    QCOMPARE(some.utf8(0, 0).value_or(QByteArrayView()).toByteArray(), QStringLiteral("上海").toUtf8());
    QCOMPARE(some.utf8(1, 1).value_or(QByteArrayView()).toByteArray(), QByteArray("c2"));
    // The second client has no city, so there are no bytes to give.
    QVERIFY(!some.utf8(1, 0));
    // The count is a number and not text, so it yields nothing here although value returns 7 for
    // the same cell.
    QVERIFY(!some.utf8(0, 2));
    // A full client row can't be built from three columns; the request is refused as a programming
    // error.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, (void)some.rows<LocalClientsTable>());
}

void LocalDatabaseTest::outboxTiesKeepInsertionOrder_data()
{
    QTest::addColumn<QString>("firstOp");
    QTest::addColumn<QString>("secondOp");
    QTest::newRow("update then delete") << QStringLiteral("update") << QStringLiteral("delete");
    QTest::newRow("create then update") << QStringLiteral("create") << QStringLiteral("update");
}

// Writes two changes to one entity whose stored times are equal, and requires outboxInOrder to
// return them as they were written.
void LocalDatabaseTest::outboxTiesKeepInsertionOrder()
{
    QFETCH(QString, firstOp);
    QFETCH(QString, secondOp);
    // Both changes land in the same whole second once stored.
    const qint64 frozen = DateTime::local(2024, 6, 1, 9, 30, 15, 100'000).microsecondsSinceEpoch();
    qint64 tick = 0;
    // Starts at 15.100 s and moves on by 1 ms with each reading. The times differ when taken but
    // fall into the same second, as long as there are fewer than 900 readings.
    DateTime::setClockOverride([&] { return frozen + (tick++) * 1000; });

    auto entry = [](const QString &id, const QString &entity, const QString &op) {
        LocalSyncOutboxCompanion c;
        c.set(LocalSyncOutboxTable::id, id)
            .set(LocalSyncOutboxTable::entityType, QStringLiteral("client"))
            .set(LocalSyncOutboxTable::entityId, entity)
            .set(LocalSyncOutboxTable::op, op)
            .set(LocalSyncOutboxTable::dataJson, QStringLiteral("{\"op\":\"%1\"}").arg(op))
            .set(LocalSyncOutboxTable::updatedAt, DateTime::now())
            .set(LocalSyncOutboxTable::createdAt, DateTime::now());
        return c;
    };
    auto db = LocalDatabase::current();
    // Ids run against the insertion order, so no id or index order can pass by chance.
    runTaskValue(db->insert(entry(QStringLiteral("zz-other"), QStringLiteral("c9"), QStringLiteral("create"))));
    runTaskValue(db->insert(entry(QStringLiteral("yy-first"), QStringLiteral("c1"), firstOp)));
    // Sorted by id this entry would come first, yet it was written last, and that is where it must
    // appear.
    runTaskValue(db->insert(entry(QStringLiteral("aa-second"), QStringLiteral("c1"), secondOp)));

    const auto entries = runTaskValue(db->outboxInOrder());
    QCOMPARE(entries.size(), size_t(3));
    // Confirms the tie itself. If the stored times differed, the order below would follow from
    // them and show nothing.
    QCOMPARE(entries[1].get(LocalSyncOutboxTable::updatedAt), entries[2].get(LocalSyncOutboxTable::updatedAt));
    QCOMPARE(entries[1].get(LocalSyncOutboxTable::createdAt), entries[2].get(LocalSyncOutboxTable::createdAt));
    QStringList ops;
    for (const auto &e : entries)
        ops.append(e.get(LocalSyncOutboxTable::id) + QLatin1Char(':') + e.get(LocalSyncOutboxTable::op));
    QCOMPARE(ops, (QStringList{QStringLiteral("zz-other:create"), QStringLiteral("yy-first:") + firstOp,
                               QStringLiteral("aa-second:") + secondOp}));
    QCOMPARE(entries[0].get(LocalSyncOutboxTable::attempts), qint64(0));
}

void LocalDatabaseTest::valuesAreBoundAndSortKeysWhitelisted()
{
    auto db = LocalDatabase::current();
    // Holds both kinds of quotes and a further statement. Pasted into SQL it would end the
    // literal; as a bound value it is plain text and must come back unchanged.
    const QString hostile = QStringLiteral("O'Brien\"); DROP TABLE local_clients; --");
    runTaskValue(db->insert(client(QStringLiteral("c1"), hostile)));
    runTaskValue(db->insert(client(QStringLiteral("c2"), QStringLiteral("Alpha"))));

    LocalQuery byName = LocalQuery::of<LocalClientsTable>();
    byName.orderByName("name").limit(50);
    // The pattern looks for an apostrophe, so it has to be bound as well. It matches the first
    // client and not Alpha.
    byName.filter().where(LocalClientsTable::name, CompareOp::like, QStringLiteral("%'%"));
    const auto rows = runTaskValue(db->selectRows<LocalClientsTable>(byName));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].get(LocalClientsTable::name), hostile);

    LocalQuery bad = LocalQuery::of<LocalClientsTable>();
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, bad.orderByName("name; DROP TABLE local_clients"));
    // SQLite itself knows rowid, but it is not one of the table's listed columns, and those are
    // the only sort keys accepted.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, bad.orderByName("rowid"));
    QCOMPARE(runTaskValue(db->count(schema::localClients)), qint64(2));

    LocalFilter in;
    // An id that doesn't exist is no error; it simply adds nothing to the count.
    in.whereIn(LocalClientsTable::id.index, {QStringLiteral("c2"), QStringLiteral("nope")});
    QCOMPARE(runTaskValue(db->count(schema::localClients, in)), qint64(1));
}

// The form is 8-4-4-4-12 hex digits: 32 digits and 4 dashes make 36 characters.
void LocalDatabaseTest::newIdIsUuidV4()
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = newId();
        QCOMPARE(id.size(), 36);
        // Position 14 starts the third group (8 + 1 + 4 + 1) and holds the version digit.
        QCOMPARE(id[14], QLatin1Char('4'));
        // Position 19 starts the fourth group. The standard variant fixes its two highest bits to
        // 10, which leaves 8, 9, a and b.
        QVERIFY(QStringLiteral("89ab").contains(id[19]));
        QCOMPARE(id.toLower(), id);
        QCOMPARE(id.count(QLatin1Char('-')), 4);
        seen.insert(id);
    }
    QCOMPARE(seen.size(), 200);
}

// Names the query tests too, which is why their header is included at the top.
CORVANA_TEST_MAIN(LocalDatabaseTest, LocalQueryTest)

#include "moc_local_db_test.cpp"
