/*
 * Creates the tables and indexes of a new file, or brings an older file up to date step by step.
 * migrate() reads the stored version, picks one of the two paths and writes the new version inside
 * the same transaction. The SQL comes from the current table descriptions, so a table made by an
 * early step already has the columns that a later step adds. Steps that add columns or indexes
 * therefore look first at what the file holds.
 */
#include "app/data/local_db/local_migration.h"

#include "app/data/local_db/local_schema.h"
#include "app/data/local_db/sqlite_connection.h"

#include <initializer_list>

namespace corvana::localdb {

namespace {

void createTables(SqliteConnection &c, std::initializer_list<const TableDef *> tables)
{
    for (const TableDef *t : tables)
        c.execute(createTableSql(*t));
}

// Adds the named columns of `table` that the file lacks, with their full definition.
void addMissingColumns(SqliteConnection &c, const TableDef &table, std::initializer_list<const char *> names)
{
    // A second ADD COLUMN with the same name is an error in SQLite. Coming from version 1, step 2
    // makes the follow-ups table in full, so step 5 finds "event_type" here and skips it.
    const QSet<QString> present = columnNames(c, table);
    for (const char *name : names) {
        if (present.contains(QLatin1String(name)))
            continue;
        const ColumnDef &def = table.columns[static_cast<size_t>(table.indexOf(std::string_view(name)))];
        c.execute(QStringLiteral("ALTER TABLE \"") + QLatin1String(table.name) + QStringLiteral("\" ADD COLUMN ")
                  + columnSql(def) + QLatin1Char(';'));
    }
}

} // namespace

QSet<QString> columnNames(SqliteConnection &c, const TableDef &table)
{
    QSet<QString> names;
    // Table names come from the fixed description, never from outside.
    const auto rows = c.query(QStringLiteral("PRAGMA table_info(") + QLatin1String(table.name) + QLatin1Char(')'));
    // Column 1 of a table_info row is the column's name; column 0 is its position.
    for (const auto &row : rows)
        names.insert(std::get<QString>(row.at(1)));
    return names;
}

void createMissingIndexes(SqliteConnection &c)
{
    // Indexes are matched by name alone: one that exists under the same name stays as it is, even
    // if its statement has changed.
    QSet<QString> present;
    for (const auto &row : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")))
        present.insert(std::get<QString>(row.at(0)));
    for (const IndexDef &index : schema::allIndexes) {
        if (!present.contains(QLatin1String(index.name)))
            c.execute(QLatin1String(index.statement));
    }
}

void createAll(SqliteConnection &c)
{
    // Tables come first, as an index can only be made on a table that exists.
    for (const TableDef *t : schema::allTables)
        c.execute(createTableSql(*t));
    for (const IndexDef &index : schema::allIndexes)
        c.execute(QLatin1String(index.statement));
}

// The steps add up and must stay in rising order: a file at version 9 runs the steps for 10 to 15.
void upgrade(SqliteConnection &c, int from)
{
    using namespace schema;
    if (from < 2)
        createTables(c, {&localFollowups});
    if (from < 3)
        createTables(c, {&localEmbeddings});
    if (from < 4)
        createTables(c, {&localSyncOutbox, &localSyncMeta});
    if (from < 5)
        addMissingColumns(c, localFollowups,
                          {"event_type", "ai_status", "ai_process_log", "ai_confidence", "ai_error", "user_edited",
                           "ai_extracted_fields_json"});
    if (from < 6)
        createTables(c, {&localContracts, &localPendingItems, &localImportBatches});
    if (from < 7)
        createTables(c, {&localScreenshots});
    if (from < 8)
        createTables(c, {&localSalesActions});
    if (from < 9)
        createTables(c, {&localContacts, &localProjects});
    if (from < 10)
        createTables(c, {&localScheduleEvents});
    if (from < 11)
        createTables(c, {&localProducts, &localQuotations, &localQuotationItems});
    if (from < 12)
        createTables(c, {&localSyncConflict});
    if (from < 13)
        createMissingIndexes(c);
    if (from < 14) {
        addMissingColumns(c, localClients, {"email"});
        // Needed again here, as a file at version 13 skips the step above.
        createMissingIndexes(c);
    }
    if (from < 15)
        createTables(c, {&localIdMap});
}

void migrate(SqliteConnection &c)
{
    const int version = c.userVersion();
    // A newer file keeps its tables and its version: lowering the number would
    // make the newer build run its own steps again over what they already made.
    if (version >= schemaVersion)
        return;
    c.inTransaction([&] {
        if (version == 0)
            createAll(c);
        else
            upgrade(c, version);
        c.setUserVersion(schemaVersion);
    });
}

} // namespace corvana::localdb
