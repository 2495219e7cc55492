#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace corvana::test {

// A raw SQLite handle for building and inspecting files beside the code under test.
class RawDb
{
public:
    explicit RawDb(const QString &path);
    ~RawDb();
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    // Fails the running test on an engine error; answers false then.
    bool exec(const QString &sql);
    [[nodiscard]] QString lastError() const;
    [[nodiscard]] QList<QStringList> rows(const QString &sql);
    [[nodiscard]] int userVersion();

private:
    sqlite3 *m_db = nullptr;
};

// Table name -> (column name -> "type|notnull|default|pk"), and the index names.
struct SchemaDump
{
    QMap<QString, QMap<QString, QString>> tables;
    QSet<QString> indexes;
    friend bool operator==(const SchemaDump &, const SchemaDump &) = default;
};
[[nodiscard]] SchemaDump dumpSchema(RawDb &db);
[[nodiscard]] QString describe(const SchemaDump &dump);

// Files as the releases of each schema version left them.
enum class FixtureVersion { v1, v4, v4WithUserEdited, v12WithSomeIndexes, v13, v13WithEmail };
void buildFixture(const QString &path, FixtureVersion version);

} // namespace corvana::test
