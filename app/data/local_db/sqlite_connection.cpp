#include "app/data/local_db/sqlite_connection.h"

#include <sqlite3.h>

#include <atomic>

namespace corvana::localdb {

SqliteConnection::SqliteConnection(const QString &path)
{
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw LocalDatabaseException(QStringLiteral("无法打开本地库 ") + path + QStringLiteral(": ") + message, rc);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Another process (a second start, a backup tool) may hold the lock for a moment.
    sqlite3_busy_timeout(m_db, busyTimeoutMs());
}

namespace {
std::atomic<int> busyTimeout{5000};
}

int SqliteConnection::busyTimeoutMs()
{
    return busyTimeout.load();
}

void SqliteConnection::setBusyTimeoutMs(int ms)
{
    busyTimeout.store(ms);
}

SqliteConnection::~SqliteConnection()
{
    for (auto &[sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    m_statements.clear();
    for (auto &[key, stmt] : m_keyed)
        sqlite3_finalize(stmt);
    m_keyed.clear();
    if (m_db)
        sqlite3_close(m_db);
}

void SqliteConnection::fail(int code) const
{
    if ((code & 0xff) == SQLITE_FULL)
        throw LocalDiskFullException(QString::fromUtf8(sqlite3_errmsg(m_db)), code);
    throw LocalDatabaseException(QString::fromUtf8(sqlite3_errmsg(m_db)), code);
}

sqlite3_stmt *SqliteConnection::prepare(const QString &sql)
{
    if (m_lostBy)
        std::rethrow_exception(m_lostBy);
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    m_statements.emplace(sql, stmt);
    return stmt;
}

sqlite3_stmt *SqliteConnection::prepare(const StatementKey &key, const std::function<QString()> &buildSql)
{
    if (m_lostBy)
        std::rethrow_exception(m_lostBy);
    auto it = m_keyed.find(key);
    if (it != m_keyed.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    const QByteArray text = buildSql().toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    m_keyed.emplace(key, stmt);
    return stmt;
}

void SqliteConnection::bind(sqlite3_stmt *stmt, int position, const SqlValue &value)
{
    int rc = SQLITE_OK;
    if (const auto *i = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(stmt, position, *i);
    } else if (const auto *d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt, position, *d);
    } else if (const auto *s = std::get_if<QString>(&value)) {
        const QByteArray utf8 = s->toUtf8();
        rc = sqlite3_bind_text(stmt, position, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    } else if (const auto *b = std::get_if<QByteArray>(&value)) {
        // A zero-length blob must stay a blob, not NULL.
        rc = sqlite3_bind_blob(stmt, position, b->isEmpty() ? "" : b->constData(), static_cast<int>(b->size()),
                               SQLITE_TRANSIENT);
    } else {
        rc = sqlite3_bind_null(stmt, position);
    }
    if (rc != SQLITE_OK)
        fail(rc);
}

void SqliteConnection::stepDone(sqlite3_stmt *stmt)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        sqlite3_reset(stmt);
        fail(rc);
    }
    sqlite3_reset(stmt);
}

SqlValue SqliteConnection::columnValue(sqlite3_stmt *stmt, int column) const
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        return QByteArray(data, sqlite3_column_bytes(stmt, column));
    }
    default:
        return std::monostate{};
    }
}

qint64 SqliteConnection::execute(const QString &sql, const std::vector<SqlValue> &args)
{
    sqlite3_stmt *stmt = prepare(sql);
    for (size_t i = 0; i < args.size(); ++i)
        bind(stmt, static_cast<int>(i + 1), args[i]);
    stepDone(stmt);
    return changes();
}

std::vector<std::vector<SqlValue>> SqliteConnection::query(const QString &sql, const std::vector<SqlValue> &args)
{
    sqlite3_stmt *stmt = prepare(sql);
    for (size_t i = 0; i < args.size(); ++i)
        bind(stmt, static_cast<int>(i + 1), args[i]);
    std::vector<std::vector<SqlValue>> rows;
    const int width = sqlite3_column_count(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<SqlValue> row;
        row.reserve(static_cast<size_t>(width));
        for (int c = 0; c < width; ++c)
            row.push_back(columnValue(stmt, c));
        rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        fail(rc);
    return rows;
}

qint64 SqliteConnection::lastInsertRowid() const
{
    return sqlite3_last_insert_rowid(m_db);
}

qint64 SqliteConnection::changes() const
{
    return sqlite3_changes64(m_db);
}

int SqliteConnection::userVersion()
{
    const auto rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.empty() ? 0 : static_cast<int>(std::get<qint64>(rows.front().front()));
}

void SqliteConnection::setUserVersion(int version)
{
    // PRAGMA takes no bound parameters; the value is our own integer.
    execute(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
}

void SqliteConnection::inTransaction(const std::function<void()> &body)
{
    m_lostBy = nullptr;
    execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        body();
        execute(QStringLiteral("COMMIT"));
    } catch (...) {
        m_lostBy = nullptr;
        try {
            // Only SQLite knows whether its own rollback already ended it.
            if (!sqlite3_get_autocommit(m_db))
                execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The first failure is the one worth reporting.
        }
        throw;
    }
}

} // namespace corvana::localdb
