#pragma once

#include "app/data/local_db/local_row.h"

#include <QString>

#include <compare>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace corvana::localdb {

// One open SQLite handle with its prepared statements; used only on the
// thread that owns it. Engine failures throw LocalDatabaseException.
class SqliteConnection
{
public:
    // Opens (creating) the file; throws when the engine refuses it. Statements
    // wait for another connection's lock up to busyTimeoutMs (5 s) before failing.
    explicit SqliteConnection(const QString &path);
    [[nodiscard]] static int busyTimeoutMs();
    // Tests: connections opened afterwards wait this long.
    static void setBusyTimeoutMs(int ms);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // A cached prepared statement, reset and with its bindings cleared.
    [[nodiscard]] sqlite3_stmt *prepare(const QString &sql);
    // The same, found by a key instead of its text, so hot writes skip building it.
    struct StatementKey
    {
        const void *table;
        std::uint64_t columns;
        int kind;
        friend auto operator<=>(const StatementKey &, const StatementKey &) = default;
    };
    [[nodiscard]] sqlite3_stmt *prepare(const StatementKey &key, const std::function<QString()> &buildSql);
    // Runs a statement with bound values to its end; answers the changed row count.
    qint64 execute(const QString &sql, const std::vector<SqlValue> &args = {});
    // Runs a statement and collects every result row, column by column.
    [[nodiscard]] std::vector<std::vector<SqlValue>> query(const QString &sql, const std::vector<SqlValue> &args = {});

    void bind(sqlite3_stmt *stmt, int position, const SqlValue &value);
    // Steps to the end of a statement that returns no rows.
    void stepDone(sqlite3_stmt *stmt);
    [[nodiscard]] SqlValue columnValue(sqlite3_stmt *stmt, int column) const;

    [[nodiscard]] qint64 lastInsertRowid() const;
    [[nodiscard]] qint64 changes() const;
    [[nodiscard]] int userVersion();
    void setUserVersion(int version);
    [[noreturn]] void fail(int code) const;

    // Runs `body` inside BEGIN IMMEDIATE … COMMIT; any failure rolls back and rethrows.
    void inTransaction(const std::function<void()> &body);
    // A step's failure that the transaction cannot go on after (SQLite rolled
    // it back by itself, as it may on a full disk, or the step could not be
    // undone): until the transaction's end every statement raises `cause`, so
    // that nothing after a caught step runs outside it or over half a step.
    void loseTransaction(std::exception_ptr cause) { m_lostBy = std::move(cause); }

    [[nodiscard]] sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    std::exception_ptr m_lostBy;
    std::unordered_map<QString, sqlite3_stmt *> m_statements;
    std::map<StatementKey, sqlite3_stmt *> m_keyed;
};

} // namespace corvana::localdb
