#pragma once

#include <QSet>
#include <QString>

namespace corvana::localdb {

class SqliteConnection;
struct TableDef;

// Brings a file to the current schema: a new file (user_version 0) gets every
// table and index, an older one the steps it lacks, all in one transaction so
// a failure leaves the file as it was. A file of a newer version is left as
// it stands. Throws LocalDatabaseException on an engine failure.
void migrate(SqliteConnection &connection);

void createAll(SqliteConnection &connection);
void upgrade(SqliteConnection &connection, int fromVersion);
[[nodiscard]] QSet<QString> columnNames(SqliteConnection &connection, const TableDef &table);
void createMissingIndexes(SqliteConnection &connection);

} // namespace corvana::localdb
