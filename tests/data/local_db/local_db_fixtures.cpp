/*
 * Builds SQLite files in the shape that earlier schema versions left behind, and reads schemas
 * back in a form that can be compared. RawDb talks to SQLite directly, so the fixtures do not
 * depend on the database layer they help to check. buildFixture() climbs through the versions in
 * order, adding tables, columns and rows, and stops at the one asked for after writing its number
 * into user_version. dumpSchema() and describe() turn the result of an upgrade into maps and then
 * into text that shows differences line by line.
 */
#include "tests/data/local_db/local_db_fixtures.h"

#include "app/data/local_db/local_schema.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sqlite3.h>

namespace corvana::test {

RawDb::RawDb(const QString &path)
{
    // SQLite creates a missing file but not a missing folder, so the folder has to exist before
    // the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3_open(path.toUtf8().constData(), &m_db);
}

RawDb::~RawDb()
{
    sqlite3_close(m_db);
}

// Gives only success or failure; the reason is in lastError(), to be read before the next call on
// this connection replaces it.
bool RawDb::exec(const QString &sql)
{
    return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString RawDb::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

// A statement that can't be prepared gives an empty list, just like a query without rows. Check
// lastError() when the difference matters.
QList<QStringList> RawDb::rows(const QString &sql)
{
    QList<QStringList> out;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // SQLite converts numbers to text here and returns a null pointer for NULL. The marker
            // "<null>" keeps NULL apart from an empty string. The text is copied at once, since
            // the pointer is no longer valid after the next step.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            row.append(text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        out.append(row);
    }
    // An open statement would make sqlite3_close() in the destructor refuse with a busy error and
    // leave the connection open.
    sqlite3_finalize(stmt);
    return out;
}

int RawDb::userVersion()
{
    // value() answers with an empty default when there is no row, so a failed query reads as 0,
    // the same number a new database has.
    return rows(QStringLiteral("PRAGMA user_version")).value(0).value(0).toInt();
}

// Columns are stored by name and their position is left out. That matters because ALTER TABLE puts
// a new column at the end, while a freshly created table may have it elsewhere, and the two should
// still compare equal.
SchemaDump dumpSchema(RawDb &db)
{
    SchemaDump dump;
    for (const auto &t : db.rows(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))) {
        // Each column becomes "type|not null|default|primary key". The attempts column of the
        // outbox, INTEGER NOT NULL DEFAULT 0, is written as "INTEGER|1|0|0", and a column without
        // a default shows "<null>" in the third place.
        QMap<QString, QString> columns;
        for (const auto &c : db.rows(QStringLiteral("PRAGMA table_info(") + t[0] + QLatin1Char(')')))
            columns.insert(c[1], c[2] + QLatin1Char('|') + c[3] + QLatin1Char('|') + c[4] + QLatin1Char('|') + c[5]);
        dump.tables.insert(t[0], columns);
    }
    // Indexes that SQLite makes itself for primary keys are left out. Only names are collected, so
    // two indexes with the same name but different columns look alike here.
    for (const auto &i : db.rows(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex%'")))
        dump.indexes.insert(i[0]);
    return dump;
}

QString describe(const SchemaDump &dump)
{
    QStringList lines;
    for (auto t = dump.tables.cbegin(); t != dump.tables.cend(); ++t) {
        for (auto c = t->cbegin(); c != t->cend(); ++c)
            lines.append(t.key() + QLatin1Char('.') + c.key() + QLatin1Char(' ') + c.value());
    }
    QStringList idx(dump.indexes.cbegin(), dump.indexes.cend());
    // Sorted so that the text does not depend on the order in which the container hands out its
    // entries.
    idx.sort();
    lines.append(QStringLiteral("indexes: ") + idx.join(QLatin1Char(',')));
    return lines.join(QLatin1Char('\n'));
}

namespace {

// The tables as the early versions wrote them, spelled out so that the
// upgrade is checked against history rather than against its own description.
const char *const clientsV1 =
    "CREATE TABLE IF NOT EXISTS \"local_clients\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, \"industry\" TEXT NULL, "
    "\"city\" TEXT NULL, \"address\" TEXT NULL, \"phone\" TEXT NULL, \"website\" TEXT NULL, \"size\" TEXT NULL, "
    "\"main_business\" TEXT NULL, \"customer_level\" TEXT NULL, \"tags_json\" TEXT NOT NULL DEFAULT '[]', "
    "\"notes\" TEXT NULL, \"contact_count\" INTEGER NOT NULL DEFAULT 0, \"followup_count\" INTEGER NOT NULL DEFAULT 0, "
    "\"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NULL, \"last_activity_at\" INTEGER NULL, "
    "\"latest_followup_summary\" TEXT NULL, \"default_project_id\" TEXT NULL, \"default_project_stage\" TEXT NULL, "
    "\"active_project_count\" INTEGER NOT NULL DEFAULT 0, \"contract_count\" INTEGER NOT NULL DEFAULT 0, "
    "\"owner_id\" TEXT NULL, \"owner_name\" TEXT NULL, PRIMARY KEY (\"id\"))";

// Has none of the AI columns and no user_edited; buildFixture() adds those with ALTER TABLE, the
// way the step to version 5 did. Adding them here would make those statements fail on a duplicate
// column.
const char *const followupsV2 =
    "CREATE TABLE IF NOT EXISTS \"local_followups\" (\"id\" TEXT NOT NULL, \"company_id\" TEXT NULL, "
    "\"customer_id\" TEXT NULL, \"project_id\" TEXT NULL, \"screenshot_id\" TEXT NULL, \"summary\" TEXT NULL, "
    "\"type\" TEXT NULL, \"needs_json\" TEXT NOT NULL DEFAULT '[]', \"notes\" TEXT NULL, \"amount\" TEXT NULL, "
    "\"next_action\" TEXT NULL, \"next_action_date\" INTEGER NULL, \"sales_stage\" TEXT NULL, "
    "\"source\" TEXT NOT NULL DEFAULT 'manual', \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NULL, "
    "\"synced_at\" INTEGER NULL, \"sync_status\" TEXT NOT NULL DEFAULT 'local', PRIMARY KEY (\"id\"))";

const char *const embeddingsV3 =
    "CREATE TABLE IF NOT EXISTS \"local_embeddings\" (\"id\" TEXT NOT NULL, \"content\" TEXT NOT NULL, "
    "\"vector\" BLOB NOT NULL, \"metadata_json\" TEXT NOT NULL DEFAULT '{}', \"updated_at\" INTEGER NOT NULL, "
    "PRIMARY KEY (\"id\"))";

const char *const outboxV4 =
    "CREATE TABLE IF NOT EXISTS \"local_sync_outbox\" (\"id\" TEXT NOT NULL, \"entity_type\" TEXT NOT NULL, "
    "\"entity_id\" TEXT NOT NULL, \"op\" TEXT NOT NULL, \"data_json\" TEXT NOT NULL, \"updated_at\" INTEGER NOT NULL, "
    "\"created_at\" INTEGER NOT NULL, \"attempts\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"id\"))";

const char *const metaV4 =
    "CREATE TABLE IF NOT EXISTS \"local_sync_meta\" (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL, "
    "\"updated_at\" INTEGER NOT NULL, PRIMARY KEY (\"key\"))";

// A failing statement is reported with SQLite's message and the SQL itself, so a broken fixture is
// not mistaken for a broken upgrade.
void run(RawDb &db, const QString &sql)
{
    if (!db.exec(sql))
        QFAIL(qPrintable(QStringLiteral("fixture statement failed: ") + db.lastError() + QStringLiteral(" in ") + sql));
}

void runAll(RawDb &db, std::initializer_list<const char *> statements)
{
    for (const char *s : statements)
        run(db, QString::fromUtf8(s));
}

// Tables added at versions 6 to 12 have not changed since their step.
void addLaterTables(RawDb &db)
{
    using namespace localdb::schema;
    // These come from the current schema, unlike the texts above. Once a later version changes one
    // of these tables, its old form has to be spelled out as well, or the fixture would already
    // contain the change.
    for (const auto *t : {&localContracts, &localPendingItems, &localImportBatches, &localScreenshots,
                          &localSalesActions, &localContacts, &localProjects, &localScheduleEvents, &localProducts,
                          &localQuotations, &localQuotationItems, &localSyncConflict})
        run(db, localdb::createTableSql(*t));
}

} // namespace

// The path should name a new file. The tables are created with IF NOT EXISTS, but adding client c1
// a second time would break its primary key. In each branch user_version is written last, after
// the content it stands for.
void buildFixture(const QString &path, FixtureVersion version)
{
    RawDb db(path);
    runAll(db, {clientsV1});
    // Gives the upgrade a row to carry over, with just the columns that have neither a default nor
    // permission to be NULL.
    run(db, QStringLiteral("INSERT INTO local_clients (id, name, created_at) VALUES ('c1', '老客户', 1700000000)"));
    if (version == FixtureVersion::v1) {
        run(db, QStringLiteral("PRAGMA user_version = 1"));
        return;
    }
    runAll(db, {followupsV2, embeddingsV3, outboxV4, metaV4});
    // Adds a column that belongs to version 5 while the number stays at 4. An upgrade from here
    // meets a column that is already present, and a plain ADD COLUMN would fail on it.
    if (version == FixtureVersion::v4WithUserEdited)
        run(db, QStringLiteral("ALTER TABLE local_followups ADD COLUMN \"user_edited\" INTEGER NOT NULL DEFAULT 0 "
                               "CHECK (\"user_edited\" IN (0, 1))"));
    // Inserted before the version 5 columns exist, so in later fixtures this row gets their
    // defaults, such as 'manual' for event_type and 'completed' for ai_status.
    run(db, QStringLiteral("INSERT INTO local_followups (id, company_id, created_at) VALUES ('f1', 'c1', 1700000100)"));
    if (version == FixtureVersion::v4 || version == FixtureVersion::v4WithUserEdited) {
        run(db, QStringLiteral("PRAGMA user_version = 4"));
        return;
    }
    // Version 5 added the AI columns of the follow-ups.
    runAll(db, {"ALTER TABLE local_followups ADD COLUMN \"event_type\" TEXT NOT NULL DEFAULT 'manual'",
                "ALTER TABLE local_followups ADD COLUMN \"ai_status\" TEXT NOT NULL DEFAULT 'completed'",
                "ALTER TABLE local_followups ADD COLUMN \"ai_process_log\" TEXT NULL",
                "ALTER TABLE local_followups ADD COLUMN \"ai_confidence\" REAL NULL",
                "ALTER TABLE local_followups ADD COLUMN \"ai_error\" TEXT NULL",
                "ALTER TABLE local_followups ADD COLUMN \"user_edited\" INTEGER NOT NULL DEFAULT 0 CHECK "
                "(\"user_edited\" IN (0, 1))",
                "ALTER TABLE local_followups ADD COLUMN \"ai_extracted_fields_json\" TEXT NOT NULL DEFAULT '[]'"});
    addLaterTables(db);
    if (version == FixtureVersion::v12WithSomeIndexes) {
        // A build between steps had made two of the indexes already.
        run(db, QString::fromUtf8(localdb::schema::allIndexes[0].statement));
        // Picked by position, so reordering allIndexes changes which two are present, and the list
        // must keep at least twelve entries.
        run(db, QString::fromUtf8(localdb::schema::allIndexes[11].statement));
        run(db, QStringLiteral("PRAGMA user_version = 12"));
        return;
    }
    for (const auto &index : localdb::schema::allIndexes)
        run(db, QString::fromUtf8(index.statement));
    // The same kind of case as user_edited above: the column is there, but the number still says
    // 13, so a later step that adds it has to cope with finding it.
    if (version == FixtureVersion::v13WithEmail)
        run(db, QStringLiteral("ALTER TABLE local_clients ADD COLUMN \"email\" TEXT NULL"));
    // Every version that did not return earlier ends here, with all tables and indexes in place.
    run(db, QStringLiteral("PRAGMA user_version = 13"));
}

} // namespace corvana::test
