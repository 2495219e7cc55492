/*
 * Turns the constexpr table descriptions into SQL text and camelCase field names, and finds
 * columns and tables by name. createTableSql builds its statement from columnSql, which takes the
 * storage type from kindSqlType. fieldNames keeps one shared list per table, found by the table's
 * address in schema::allTables; the other functions hold no state.
 */
#include "app/data/local_db/local_schema.h"

#include <array>
#include <cstring>

namespace corvana::localdb {

namespace {

constexpr std::size_t tableCount = std::size(schema::allTables);

// Compares addresses, not names, so a copy of a TableDef gets -1 even when its contents match a
// listed table.
int tableSlot(const TableDef *table)
{
    for (std::size_t i = 0; i < tableCount; ++i) {
        if (schema::allTables[i] == table)
            return static_cast<int>(i);
    }
    return -1;
}

QString kindSqlType(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::text:
        return QStringLiteral("TEXT");
    case ColumnKind::real:
        return QStringLiteral("REAL");
    case ColumnKind::blob:
        return QStringLiteral("BLOB");
    case ColumnKind::integer:
    case ColumnKind::boolean:
    case ColumnKind::dateTime:
        break;
    }
    // Integers, booleans and date-times share INTEGER storage. The switch has no default, so
    // compilers can warn when a new kind is not handled.
    return QStringLiteral("INTEGER");
}

} // namespace

int TableDef::indexOf(std::string_view column) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (column == columns[i].name)
            return static_cast<int>(i);
    }
    return -1;
}

int TableDef::indexOf(const QString &column) const
{
    // The temporary byte array lives until the full expression ends, so the view stays valid
    // during the lookup.
    return indexOf(std::string_view(column.toUtf8().constData()));
}

const QStringList &TableDef::fieldNames() const
{
    // Built once per process for every table.
    static const std::array<QStringList, tableCount> names = [] {
        std::array<QStringList, tableCount> all;
        for (std::size_t t = 0; t < tableCount; ++t) {
            for (const ColumnDef &c : schema::allTables[t]->columns)
                all[t].append(fieldNameOf(c.name));
        }
        return all;
    }();
    const int slot = tableSlot(this);
    // Static, so the reference returned for an unlisted table outlives the call.
    static const QStringList none;
    return slot >= 0 ? names[static_cast<std::size_t>(slot)] : none;
}

QString fieldNameOf(const char *column)
{
    QString out;
    bool upper = false;
    for (const char *p = column; *p; ++p) {
        // The underscore is dropped and only marks the next character, so "_id" gives "Id" and a
        // trailing underscore vanishes.
        if (*p == '_') {
            upper = true;
            continue;
        }
        out.append(upper ? QChar::fromLatin1(*p).toUpper() : QChar::fromLatin1(*p));
        upper = false;
    }
    return out;
}

QString columnSql(const ColumnDef &column)
{
    const QString quoted = QLatin1Char('"') + QLatin1String(column.name) + QLatin1Char('"');
    QString sql = quoted + QLatin1Char(' ') + kindSqlType(column.kind);
    sql += column.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (column.defaultLiteral)
        sql += QStringLiteral(" DEFAULT ") + QLatin1String(column.defaultLiteral);
    // For user_edited the result is "user_edited" INTEGER NOT NULL DEFAULT 0 CHECK ("user_edited"
    // IN (0, 1)).
    if (column.kind == ColumnKind::boolean)
        sql += QStringLiteral(" CHECK (") + quoted + QStringLiteral(" IN (0, 1))");
    return sql;
}

QString createTableSql(const TableDef &table)
{
    QStringList parts;
    for (const ColumnDef &c : table.columns)
        parts.append(columnSql(c));
    QStringList key;
    for (const char *k : table.primaryKey)
        key.append(QLatin1Char('"') + QLatin1String(k) + QLatin1Char('"'));
    // The key is always a table-level clause, which is what lets local_id_map use two columns. An
    // empty key list would give invalid SQL.
    parts.append(QStringLiteral("PRIMARY KEY (") + key.join(QStringLiteral(", ")) + QLatin1Char(')'));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"") + QLatin1String(table.name) + QStringLiteral("\" (")
        + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

const TableDef *tableNamed(std::string_view name)
{
    for (const TableDef *t : schema::allTables) {
        if (name == t->name)
            return t;
    }
    return nullptr;
}

} // namespace corvana::localdb
