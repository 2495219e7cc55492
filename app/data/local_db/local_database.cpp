#include "app/data/local_db/local_database.h"

#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/data/local_db/local_migration.h"
#include "app/data/local_db/sqlite_connection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <QThread>

#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace corvana {

using localdb::ColumnDef;
using localdb::SqliteConnection;
using localdb::TableDef;

namespace {

const QString logTag = QStringLiteral("LocalFirst");
const QString defaultKey = QStringLiteral("default");

struct Registry
{
    std::optional<QString> currentKey;
    std::map<QString, std::shared_ptr<LocalDatabase>> instances;
    std::map<QString, QFuture<void>> pendingCloses;
    // Every database that started a worker, in or out of the cache.
    std::vector<QPointer<LocalDatabase>> started;
};

Registry &registry()
{
    static Registry r;
    return r;
}

QString keyOf(const std::optional<QString> &key)
{
    return key && !key->isEmpty() ? *key : defaultKey;
}

QString quoted(const char *name)
{
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

// One cell as the engine gave it: its storage class, a number, or bytes.
struct EngineValue
{
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    const char *bytes = nullptr;
    int size = 0;
};

EngineValue engineValue(sqlite3_stmt *stmt, int column)
{
    EngineValue v;
    v.type = sqlite3_column_type(stmt, column);
    switch (v.type) {
    case SQLITE_INTEGER:
        v.integer = sqlite3_column_int64(stmt, column);
        break;
    case SQLITE_FLOAT:
        v.real = sqlite3_column_double(stmt, column);
        break;
    case SQLITE_TEXT:
        v.bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        v.size = sqlite3_column_bytes(stmt, column);
        break;
    case SQLITE_BLOB:
        v.bytes = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        v.size = sqlite3_column_bytes(stmt, column);
        break;
    default:
        break;
    }
    return v;
}

// A cell in its column's row form; a NULL in a NOT NULL column is refused.
LocalValue rowValue(const EngineValue &v, int column, const TableDef &table)
{
    const ColumnDef &c = table.columns[static_cast<size_t>(column)];
    if (v.type == SQLITE_NULL) {
        if (!c.nullable)
            throw LocalDatabaseException(QStringLiteral("NOT NULL 列读到空值: ") + QLatin1String(table.name)
                                         + QLatin1Char('.') + table.fieldNames()[column]);
        return std::monostate{};
    }
    if (v.type == SQLITE_TEXT && c.kind == localdb::ColumnKind::text)
        return QString::fromUtf8(v.bytes, v.size);
    if (v.type == SQLITE_INTEGER) {
        switch (c.kind) {
        case localdb::ColumnKind::integer:
            return v.integer;
        case localdb::ColumnKind::dateTime:
            return DateTime::fromMillisecondsSinceEpoch(v.integer * 1000, false);
        case localdb::ColumnKind::boolean:
            return v.integer != 0;
        default:
            break;
        }
    }
    SqlValue value;
    switch (v.type) {
    case SQLITE_INTEGER:
        value = v.integer;
        break;
    case SQLITE_FLOAT:
        value = v.real;
        break;
    case SQLITE_TEXT:
        value = QString::fromUtf8(v.bytes, v.size);
        break;
    default:
        value = QByteArray(v.bytes, v.size);
        break;
    }
    return localdb::fromSql(c.kind, value);
}

LocalValue readColumn(sqlite3_stmt *stmt, int column, const TableDef &table)
{
    return rowValue(engineValue(stmt, column), column, table);
}

// Made once per table and worker thread: a small read would otherwise spend
// as long joining the column names as the engine spends on its rows.
const QString &selectList(const TableDef &table)
{
    thread_local std::unordered_map<const TableDef *, QString> made;
    auto it = made.find(&table);
    if (it == made.end()) {
        QStringList names;
        for (const ColumnDef &c : table.columns)
            names.append(quoted(c.name));
        it = made.emplace(&table, names.join(QStringLiteral(", "))).first;
    }
    return it->second;
}

// A query's columns, filter, order and page as one cached statement with its
// values bound; reset when the read ends, by return or by throw.
struct PreparedRead
{
    PreparedRead(localdb::SqliteConnection &connection, const LocalQuery &query, const QString &columns)
    {
        const TableDef &table = query.table();
        std::vector<SqlValue> args;
        QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + quoted(table.name);
        localdb::appendWhere(sql, args, table, query.filter());
        localdb::appendOrder(sql, query);
        if (query.limitCount()) {
            sql += QStringLiteral(" LIMIT ? OFFSET ?");
            args.push_back(*query.limitCount());
            args.push_back(query.offset());
        }
        stmt = connection.prepare(sql);
        for (size_t i = 0; i < args.size(); ++i)
            connection.bind(stmt, static_cast<int>(i + 1), args[i]);
    }
    PreparedRead(const PreparedRead &) = delete;
    PreparedRead &operator=(const PreparedRead &) = delete;
    ~PreparedRead() { sqlite3_reset(stmt); }

    sqlite3_stmt *stmt = nullptr;
};


// Keeps the sidecar files of SQLite with the database when the legacy file moves.
const char *const sidecarSuffixes[] = {"-wal", "-shm", "-journal"};

// Made beside the file when a connection opens it, removed once a close went
// through: found at the next opening, it says the last session did not end
// cleanly (a crash, a kill, a power cut, or a statement that met damage).
const char *const openMarkerSuffix = "-open";

// How long a worker looks for its next job before it sleeps, and a caller's
// event loop for a job's result before it sleeps (counted from the sending:
// a longer job is not waited for). A wake-up on a sleeping thread costs some
// tens of microseconds, as much as a small read itself; a caller waits at
// most this long before other ready events of its thread run.
constexpr std::chrono::microseconds workerSpin{300};
constexpr std::chrono::microseconds callerSpin{200};
constexpr std::chrono::microseconds contendedTurn{20};

// One turn of such a wait. It gives way, so that a thread woken onto the
// waiting one's processor (the one the wait is for) runs at once; a turn that
// took long says another thread wants this processor, and the wait ends: a
// thread that sleeps is woken onto a free processor, one that spins stays.
inline bool spinTurn()
{
    const auto before = std::chrono::steady_clock::now();
    std::this_thread::yield();
    return std::chrono::steady_clock::now() - before < contendedTurn;
}

bool isDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

// ---------------------------------------------------------------- session

LocalDbSession::LocalDbSession(SqliteConnection &connection, std::vector<TableUpdate> &updates)
    : m_connection(connection)
    , m_updates(updates)
{
}

void LocalDbSession::noteUpdate(const char *table, TableUpdateKind kind)
{
    for (const auto &seen : m_updates) {
        if (seen.kind == kind && seen.table == QLatin1String(table))
            return;
    }
    m_updates.push_back({QLatin1String(table), kind});
}

std::vector<LocalRow> LocalDbSession::select(const LocalQuery &query)
{
    const TableDef &table = query.table();
    // Each column goes straight into its row form: a large read (the outbox
    // before a push) would otherwise build every value twice.
    const PreparedRead read(m_connection, query, selectList(table));
    const size_t width = table.columns.size();
    std::vector<LocalRow> rows;
    int rc;
    while ((rc = sqlite3_step(read.stmt)) == SQLITE_ROW) {
        std::vector<LocalValue> values(width);
        for (size_t i = 0; i < width; ++i)
            values[i] = readColumn(read.stmt, static_cast<int>(i), table);
        rows.emplace_back(table, std::move(values));
    }
    if (rc != SQLITE_DONE)
        m_connection.fail(rc);
    return rows;
}

QStringList LocalDbSession::selectTexts(const LocalQuery &query, int column)
{
    const PreparedRead read(m_connection, query, quoted(localdb::columnOf(query.table(), column).name));
    QStringList texts;
    int rc;
    while ((rc = sqlite3_step(read.stmt)) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(read.stmt, 0));
        texts.append(text ? QString::fromUtf8(text, sqlite3_column_bytes(read.stmt, 0)) : QString());
    }
    if (rc != SQLITE_DONE)
        m_connection.fail(rc);
    return texts;
}

LocalCells LocalDbSession::selectCells(const LocalQuery &query, const std::vector<int> &columns)
{
    const TableDef &table = query.table();
    LocalCells cells;
    cells.m_table = &table;
    if (columns.empty()) {
        for (int i = 0; i < table.columnCount(); ++i)
            cells.m_columns.push_back(i);
    } else {
        cells.m_columns = columns;
    }
    cells.m_width = int(cells.m_columns.size());
    QStringList names;
    for (int column : cells.m_columns)
        names.append(quoted(localdb::columnOf(table, column).name));
    const PreparedRead read(m_connection, query, names.join(QStringLiteral(", ")));
    int rc;
    while ((rc = sqlite3_step(read.stmt)) == SQLITE_ROW) {
        for (int i = 0; i < cells.m_width; ++i) {
            const EngineValue v = engineValue(read.stmt, i);
            LocalCells::Cell cell;
            cell.type = v.type;
            if (v.type == SQLITE_INTEGER) {
                cell.number = v.integer;
            } else if (v.type == SQLITE_FLOAT) {
                cell.number = std::bit_cast<qint64>(v.real);
            } else if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
                cell.number = cells.m_bytes.size();
                cell.size = v.size;
                cells.m_bytes.append(v.bytes, v.size);
            }
            cells.m_cells.push_back(cell);
        }
    }
    if (rc != SQLITE_DONE)
        m_connection.fail(rc);
    return cells;
}

std::vector<std::vector<std::optional<QString>>> LocalDbSession::selectTextColumns(const LocalQuery &query,
                                                                                  const std::vector<int> &columns)
{
    const LocalCells cells = selectCells(query, columns);
    std::vector<std::vector<std::optional<QString>>> rows(size_t(cells.rowCount()));
    for (qsizetype r = 0; r < cells.rowCount(); ++r) {
        auto &row = rows[size_t(r)];
        row.reserve(columns.size());
        for (int c = 0; c < int(columns.size()); ++c)
            row.push_back(cells.text(r, c));
    }
    return rows;
}

const LocalCells::Cell &LocalCells::cell(qsizetype row, int column) const
{
    return m_cells.at(size_t(row * m_width + column));
}

LocalValue LocalCells::value(qsizetype row, int column) const
{
    const Cell &c = cell(row, column);
    EngineValue v;
    v.type = c.type;
    if (c.type == SQLITE_INTEGER) {
        v.integer = c.number;
    } else if (c.type == SQLITE_FLOAT) {
        v.real = std::bit_cast<double>(c.number);
    } else if (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) {
        v.bytes = m_bytes.constData() + c.number;
        v.size = c.size;
    }
    return rowValue(v, m_columns[size_t(column)], *m_table);
}

std::optional<QString> LocalCells::text(qsizetype row, int column) const
{
    const Cell &c = cell(row, column);
    if (c.type == SQLITE_NULL)
        return std::nullopt;
    if (c.type == SQLITE_TEXT)
        return QString::fromUtf8(m_bytes.constData() + c.number, c.size);
    const LocalValue v = value(row, column);
    const auto *text = std::get_if<QString>(&v);
    return text ? *text : QString();
}

std::optional<QByteArrayView> LocalCells::utf8(qsizetype row, int column) const
{
    const Cell &c = cell(row, column);
    if (c.type != SQLITE_TEXT)
        return std::nullopt;
    return QByteArrayView(m_bytes.constData() + c.number, c.size);
}

std::vector<LocalRow> LocalCells::untypedRows() const
{
    std::vector<LocalRow> rows;
    if (!m_table)
        return rows;
    for (int i = 0; i < m_width; ++i)
        if (m_width != m_table->columnCount() || m_columns[size_t(i)] != i)
            throw std::logic_error("LocalCells: rows need every column of the table in its order");
    const qsizetype count = rowCount();
    rows.reserve(size_t(count));
    for (qsizetype r = 0; r < count; ++r) {
        std::vector<LocalValue> values(static_cast<size_t>(m_width));
        for (int i = 0; i < m_width; ++i)
            values[size_t(i)] = value(r, i);
        rows.emplace_back(*m_table, std::move(values));
    }
    return rows;
}

qint64 LocalDbSession::count(const TableDef &table, const LocalFilter &filter)
{
    std::vector<SqlValue> args;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + quoted(table.name);
    localdb::appendWhere(sql, args, table, filter);
    const auto rows = m_connection.query(sql, args);
    return std::get<qint64>(rows.at(0).at(0));
}

std::vector<std::pair<LocalValue, qint64>> LocalDbSession::groupCounts(const TableDef &table, const LocalFilter &filter,
                                                                       int column)
{
    const ColumnDef &c = localdb::columnOf(table, column);
    std::vector<SqlValue> args;
    QString sql = QStringLiteral("SELECT ") + quoted(c.name) + QStringLiteral(", COUNT(*) FROM ") + quoted(table.name);
    localdb::appendWhere(sql, args, table, filter);
    sql += QStringLiteral(" GROUP BY ") + quoted(c.name);
    std::vector<std::pair<LocalValue, qint64>> counts;
    for (const auto &row : m_connection.query(sql, args))
        counts.emplace_back(localdb::fromSql(c.kind, row.at(0)), std::get<qint64>(row.at(1)));
    return counts;
}

std::optional<qint64> LocalDbSession::maxIntegerTail(const TableDef &table, const LocalFilter &filter, int column,
                                                    qint64 from)
{
    const ColumnDef &c = localdb::columnOf(table, column);
    std::vector<SqlValue> args{from};
    QString sql = QStringLiteral("SELECT MAX(CAST(substr(") + quoted(c.name) + QStringLiteral(", ?) AS INTEGER)) FROM ")
                  + quoted(table.name);
    localdb::appendWhere(sql, args, table, filter);
    const auto rows = m_connection.query(sql, args);
    const auto *value = std::get_if<qint64>(&rows.at(0).at(0));
    return value ? std::optional<qint64>(*value) : std::nullopt;
}

void LocalDbSession::capGrowth(qint64 pages)
{
    const auto rows = m_connection.query(QStringLiteral("PRAGMA page_count"));
    const qint64 now = rows.empty() || rows.front().empty() ? 0 : std::get<qint64>(rows.front().front());
    // PRAGMA takes no bound parameters; the value is our own integer.
    (void)m_connection.query(QStringLiteral("PRAGMA max_page_count = ") + QString::number(now + std::max<qint64>(pages, 0)));
}

void LocalDbSession::savepoint(const std::function<void()> &step)
{
    // Named by depth: steps one after another reuse the same three prepared
    // statements, where a name per step prepared and kept three more each time.
    const QString name = QStringLiteral("step_%1").arg(++m_savepointDepth);
    struct Depth
    {
        int &depth;
        ~Depth() { --depth; }
    } depth{m_savepointDepth};
    m_connection.execute(QStringLiteral("SAVEPOINT ") + name);
    try {
        step();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        try {
            m_connection.execute(QStringLiteral("ROLLBACK TO ") + name);
            m_connection.execute(QStringLiteral("RELEASE ") + name);
        } catch (...) {
            // Either the savepoint went with the whole transaction (SQLite's
            // own rollback on a full disk) or the step's writes could not be
            // undone: nothing more may run in this transaction, and the job
            // ends with the step's failure. inTransaction rolls back whatever
            // is still open.
            m_connection.loseTransaction(failure);
        }
        std::rethrow_exception(failure);
    }
    m_connection.execute(QStringLiteral("RELEASE ") + name);
}

qint64 LocalDbSession::insert(const LocalCompanion &companion, InsertMode mode)
{
    companion.ensureValid(true);
    const TableDef &table = companion.table();
    auto buildSql = [&] {
        QStringList names;
        QStringList marks;
        for (int i = 0; i < table.columnCount(); ++i) {
            if (companion.isPresent(i)) {
                names.append(quoted(table.columns[static_cast<size_t>(i)].name));
                marks.append(QStringLiteral("?"));
            }
        }
        QString verb = QStringLiteral("INSERT INTO ");
        if (mode == InsertMode::insertOrReplace)
            verb = QStringLiteral("INSERT OR REPLACE INTO ");
        else if (mode == InsertMode::insertOrIgnore)
            verb = QStringLiteral("INSERT OR IGNORE INTO ");
        return names.isEmpty() ? verb + quoted(table.name) + QStringLiteral(" DEFAULT VALUES")
                               : verb + quoted(table.name) + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    };
    auto *stmt = m_connection.prepare({&table, companion.presentMask(), static_cast<int>(mode)}, buildSql);
    int position = 1;
    for (int i = 0; i < table.columnCount(); ++i) {
        if (companion.isPresent(i))
            m_connection.bind(stmt, position++,
                              localdb::toSql(table.columns[static_cast<size_t>(i)].kind, companion.valueAt(i)));
    }
    m_connection.stepDone(stmt);
    if (m_connection.changes() == 0)
        return 0;
    noteUpdate(table.name, TableUpdateKind::insert);
    return m_connection.lastInsertRowid();
}

qint64 LocalDbSession::update(const LocalCompanion &companion, const LocalFilter &filter)
{
    companion.ensureValid(false);
    const TableDef &table = companion.table();
    QStringList sets;
    std::vector<SqlValue> args;
    for (int i = 0; i < table.columnCount(); ++i) {
        if (!companion.isPresent(i))
            continue;
        const ColumnDef &c = table.columns[static_cast<size_t>(i)];
        sets.append(quoted(c.name) + QStringLiteral(" = ?"));
        args.push_back(localdb::toSql(c.kind, companion.valueAt(i)));
    }
    if (sets.isEmpty())
        return 0;
    QString sql = QStringLiteral("UPDATE ") + quoted(table.name) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
    localdb::appendWhere(sql, args, table, filter);
    const qint64 changed = m_connection.execute(sql, args);
    if (changed > 0)
        noteUpdate(table.name, TableUpdateKind::update);
    return changed;
}

qint64 LocalDbSession::remove(const TableDef &table, const LocalFilter &filter)
{
    std::vector<SqlValue> args;
    QString sql = QStringLiteral("DELETE FROM ") + quoted(table.name);
    localdb::appendWhere(sql, args, table, filter);
    const qint64 changed = m_connection.execute(sql, args);
    if (changed > 0)
        noteUpdate(table.name, TableUpdateKind::remove);
    return changed;
}

// ---------------------------------------------------------------- worker

namespace localdb {

// Owns the SQLite connection of one database and runs its jobs, in the order
// they were sent, on the database's own thread. The thread has no event loop:
// it takes every job waiting at once, and sleeps on the queue when none came
// for a moment.
class LocalDbWorker
{
public:
    QString tenantKey;
    QString path;
    std::exception_ptr prepareFailure;
    QFuture<void> earlierClose;

    // Any thread. A job that ends the worker is the last one it runs.
    void send(std::function<void()> job)
    {
        bool sleeping = false;
        {
            const std::lock_guard lock(m_queueMutex);
            m_jobs.push_back(std::move(job));
            m_hasJobs.store(true, std::memory_order_release);
            sleeping = m_sleeping;
        }
        if (sleeping)
            m_queued.notify_one();
    }

    // The thread's body: until a job calls stop().
    void serve()
    {
        std::deque<std::function<void()>> batch;
        while (!m_stopped) {
            // A caller's next statement mostly follows within a moment: looking
            // for it that long before sleeping spares both threads a wake-up,
            // which costs more than the statement on a small read.
            const auto until = std::chrono::steady_clock::now() + workerSpin;
            while (!m_hasJobs.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until && spinTurn()) {
            }
            {
                std::unique_lock lock(m_queueMutex);
                m_sleeping = true;
                m_queued.wait(lock, [this] { return !m_jobs.empty(); });
                m_sleeping = false;
                batch.swap(m_jobs);
                m_hasJobs.store(false, std::memory_order_relaxed);
            }
            for (auto &job : batch)
                job();
            batch.clear();
        }
    }

    void stop() { m_stopped = true; }

    SqliteConnection &connection()
    {
        if (!m_connection) {
            // The file is not opened again while a former instance of the
            // same key is still closing it.
            if (earlierClose.isValid()) {
                earlierClose.waitForFinished();
                earlierClose = {};
            }
            if (prepareFailure) {
                // A folder that could not be made may be possible now; a refused key never is.
                if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
                    std::rethrow_exception(prepareFailure);
                prepareFailure = {};
            }
            // A failed opening (a lock held too long, a full disk) is tried
            // again by the next statement, not kept until a restart.
            m_connection = openChecked();
        }
        return *m_connection;
    }

    void shutDown()
    {
        if (!m_connection)
            return;
        try {
            m_connection.reset();
        } catch (...) {
            return;
        }
        if (!m_metDamage)
            QFile::remove(markerPath());
    }

    // A statement that met a damaged page leaves the marker at the close, so
    // the next opening checks the file and repairs it.
    void noteFailure(const std::exception_ptr &failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const LocalDatabaseException &e) {
            if (isDamage(e.code()))
                m_metDamage = true;
        } catch (...) {
        }
    }

private:
    // SQLite makes a new database file 0644 and its -wal, -shm and -journal files
    // with the mode of the database file: the file is made owner-only (or, left
    // open by an older version, narrowed) before SQLite first opens it.
    // Silently: this is the worker thread, and the log belongs to the UI thread.
    void claimFile() const
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFileMode))
            return;
        QFile::setPermissions(path, kPrivateFileMode);
        for (const char *suffix : sidecarSuffixes)
            if (QFileInfo::exists(path + QLatin1String(suffix)))
                QFile::setPermissions(path + QLatin1String(suffix), kPrivateFileMode);
    }

    QString markerPath() const { return path + QLatin1String(openMarkerSuffix); }

    // Owner-only like the database; a marker that cannot be made only costs
    // the check after a crash.
    void markOpen() const
    {
        QFile marker(markerPath());
        if (marker.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFileMode))
            marker.close();
    }

    std::unique_ptr<SqliteConnection> openChecked()
    {
        claimFile();
        // The full check reads every page: after a clean close it would only
        // hold up the first statement of each space switch.
        const bool uncleanEnd = QFileInfo::exists(markerPath());
        m_metDamage = false;
        auto c = std::make_unique<SqliteConnection>(path);
        try {
            // Checked before anything writes to it, so the file set aside is the one found.
            if (uncleanEnd) {
                const auto rows = c->query(QStringLiteral("PRAGMA quick_check"));
                const bool ok = rows.size() == 1 && std::holds_alternative<QString>(rows.front().front())
                    && std::get<QString>(rows.front().front()) == QLatin1String("ok");
                if (!ok)
                    throw LocalDatabaseException(QStringLiteral("quick_check 未通过"), SQLITE_CORRUPT);
            }
            (void)c->query(QStringLiteral("PRAGMA journal_mode = WAL"));
        } catch (const LocalDatabaseException &e) {
            if (!isDamage(e.code()))
                throw;
            c.reset();
            setAside(e.message());
            claimFile();
            c = std::make_unique<SqliteConnection>(path);
            (void)c->query(QStringLiteral("PRAGMA journal_mode = WAL"));
        }
        markOpen();
        migrate(*c);
        return c;
    }

    // Moves the damaged file and its sidecars out of the way, never deleting them:
    // what the cloud does not hold may still be rescued from them by hand.
    void setAside(const QString &why)
    {
        const QString aside = path + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(path, aside))
            throw LocalDatabaseException(QStringLiteral("本地库已损坏且无法另存: ") + path, SQLITE_CORRUPT);
        for (const char *suffix : sidecarSuffixes) {
            const QString side = path + QLatin1String(suffix);
            if (QFileInfo::exists(side))
                QFile::rename(side, aside + QLatin1String(suffix));
        }
        // Logged on the UI thread: the log is not shared across threads.
        QMetaObject::invokeMethod(
            &LocalDatabase::notices(),
            [key = tenantKey, aside, why] {
                Logger::error(QStringLiteral("LocalDatabase: 本地库已损坏，已另存为 ") + aside + QStringLiteral(" 并重建"),
                              logTag, why);
                Q_EMIT LocalDatabase::notices().rebuiltAfterCorruption(key);
            },
            Qt::QueuedConnection);
    }

    std::unique_ptr<SqliteConnection> m_connection;
    bool m_metDamage = false;
    std::mutex m_queueMutex;
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_jobs;
    std::atomic<bool> m_hasJobs{false};
    bool m_sleeping = false;
    bool m_stopped = false; // the worker's thread only
};

} // namespace localdb

namespace {

// The jobs a thread has out with the workers: before its event loop sleeps,
// it waits a moment for a result that is nearly there, as the worker does for
// the next job, instead of both paying a wake-up.
struct CallerWait
{
    std::atomic<quint64> finished{0}; // results posted back
    quint64 sent = 0;                  // the caller's thread only, as the two below
    quint64 resumed = 0;
    std::chrono::steady_clock::time_point lastSent;

    void beforeSleep()
    {
        const quint64 seen = finished.load(std::memory_order_acquire);
        // Nothing out, or a result already waits in the queue.
        if (seen == sent || seen > resumed)
            return;
        const auto until = lastSent + callerSpin;
        while (finished.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until && spinTurn()) {
        }
    }
};

std::shared_ptr<CallerWait> callerWaitHere()
{
    thread_local std::shared_ptr<CallerWait> wait;
    thread_local QAbstractEventDispatcher *hooked = nullptr;
    auto *dispatcher = QAbstractEventDispatcher::instance();
    if (!wait)
        wait = std::make_shared<CallerWait>();
    if (dispatcher && dispatcher != hooked) {
        hooked = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                         [w = wait] { w->beforeSleep(); });
    }
    return wait;
}

} // namespace

// One job on its way to the worker and back: sent when the caller suspends,
// and the caller resumed by one event posted to its own thread, so callers
// resume in the order their jobs ran, each after the events before it.
class LocalDatabase::JobRun
{
public:
    JobRun(std::shared_ptr<localdb::LocalDbWorker> worker, Job job, bool inTransaction)
        : m_worker(std::move(worker))
        , m_job(std::move(job))
        , m_inTransaction(inTransaction)
    {
    }
    // GCC moves the awaiter into the frame; nothing points at it before it is sent.
    JobRun(JobRun &&) = default;
    JobRun &operator=(JobRun &&) = delete;

    // The caller's thread takes the event that resumes it: the application
    // object on the UI thread, the event dispatcher on a thread of its own.
    static QObject *resumeContext()
    {
        auto *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            return app;
        return QAbstractEventDispatcher::instance();
    }

    [[nodiscard]] bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> caller)
    {
        QObject *context = resumeContext();
        std::shared_ptr<CallerWait> wait = callerWaitHere();
        wait->sent += 1;
        wait->lastSent = std::chrono::steady_clock::now();
        m_worker->send([this, caller, context, wait] {
            execute();
            QMetaObject::invokeMethod(
                context,
                [caller, wait] {
                    wait->resumed += 1;
                    caller.resume();
                },
                Qt::QueuedConnection);
            wait->finished.fetch_add(1, std::memory_order_release);
        });
    }

    JobOutput await_resume()
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
        return std::move(m_out);
    }

private:
    // On the worker's thread.
    void execute()
    {
        localdb::LocalDbWorker &worker = *m_worker;
        try {
            SqliteConnection &c = worker.connection();
            c.loseTransaction(nullptr); // a lost transaction ends with the job that lost it
            LocalDbSession session(c, m_out.updates);
            if (m_inTransaction) {
                c.inTransaction([&] { m_job(session, m_out); });
            } else {
                m_job(session, m_out);
            }
        } catch (...) {
            worker.noteFailure(std::current_exception());
            m_out = {};
            m_failure = std::current_exception();
        }
    }

    std::shared_ptr<localdb::LocalDbWorker> m_worker;
    Job m_job;
    bool m_inTransaction;
    JobOutput m_out;
    std::exception_ptr m_failure;
};

// ---------------------------------------------------------------- database

LocalDatabaseNotices &LocalDatabase::notices()
{
    static auto *notices = [] {
        auto *n = new LocalDatabaseNotices;
        // Whichever thread asks first, the notices arrive on the UI thread.
        if (auto *app = QCoreApplication::instance())
            n->moveToThread(app->thread());
        return n;
    }();
    return *notices;
}

LocalDatabase::LocalDatabase(QString tenantKey)
    : m_key(std::move(tenantKey))
{
}

LocalDatabase::~LocalDatabase()
{
    if (!m_closed)
        (void)close();
}

std::shared_ptr<LocalDatabase> LocalDatabase::create(const QString &tenantKey)
{
    (void)notices();
    // A database still open at exit keeps its marker and is checked in full at
    // the next start.
    static const bool closesOnQuit = [] {
        auto *app = QCoreApplication::instance();
        if (app)
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &LocalDatabase::closeAllNow);
        return app != nullptr;
    }();
    (void)closesOnQuit;
    return std::shared_ptr<LocalDatabase>(new LocalDatabase(tenantKey));
}

std::shared_ptr<LocalDatabase> LocalDatabase::forTenant()
{
    Registry &r = registry();
    const QString key = keyOf(r.currentKey);
    auto it = r.instances.find(key);
    if (it != r.instances.end())
        return it->second;
    auto db = create(key);
    r.instances.emplace(key, db);
    return db;
}

std::shared_ptr<LocalDatabase> LocalDatabase::current()
{
    return forTenant();
}

QString LocalDatabase::currentTenantKey()
{
    return keyOf(registry().currentKey);
}

void LocalDatabase::switchTenant(const std::optional<QString> &tenantId)
{
    Registry &r = registry();
    const std::optional<QString> next = tenantId && !tenantId->isEmpty() ? tenantId : std::nullopt;
    if (next == r.currentKey)
        return;
    closeTenant(r.currentKey);
    r.currentKey = next;
}

void LocalDatabase::closeTenant(const std::optional<QString> &tenantKey)
{
    Registry &r = registry();
    const QString key = keyOf(tenantKey);
    auto it = r.instances.find(key);
    if (it == r.instances.end())
        return;
    auto db = std::move(it->second);
    r.instances.erase(it);
    r.pendingCloses[key] = db->close();
}

QCoro::Task<> LocalDatabase::closeAll()
{
    Registry &r = registry();
    auto instances = std::move(r.instances);
    r.instances.clear();
    for (auto &[key, db] : instances)
        co_await db->close();
    // Closes still running from earlier switches finish too, so nothing holds a file afterwards.
    auto pending = std::move(r.pendingCloses);
    r.pendingCloses.clear();
    for (auto &[key, future] : pending)
        co_await future;
}

void LocalDatabase::closeAllNow()
{
    Registry &r = registry();
    std::vector<QFuture<void>> closing;
    for (const auto &db : std::exchange(r.started, {}))
        if (db)
            closing.push_back(db->close());
    r.instances.clear();
    for (auto &[key, future] : std::exchange(r.pendingCloses, {}))
        closing.push_back(future);
    // The workers run their queued statements first; none of them waits for this thread.
    for (auto &future : closing)
        future.waitForFinished();
}

QString LocalDatabase::filePathFor(const QString &tenantKey)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(base).filePath(QStringLiteral("corvana_local/") + tenantKey + QStringLiteral("/corvana.db"));
}

void LocalDatabase::startWorker()
{
    auto worker = std::make_shared<localdb::LocalDbWorker>();
    worker->tenantKey = m_key;

    Registry &r = registry();
    std::erase_if(r.started, [](const QPointer<LocalDatabase> &db) { return db.isNull() || db->isClosed(); });
    r.started.emplace_back(this);
    if (auto it = r.pendingCloses.find(m_key); it != r.pendingCloses.end()) {
        worker->earlierClose = it->second;
        r.pendingCloses.erase(it);
    }

    try {
        // The key names a folder: a text that could climb out of the data root is refused.
        if (m_key == QLatin1String(".") || m_key == QLatin1String("..") || m_key.contains(QLatin1Char('/'))
            || m_key.contains(QLatin1Char('\\')) || m_key.contains(QChar(0)))
            throw LocalDatabaseException(QStringLiteral("租户标识不能用作目录名: ") + m_key);
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (base.isEmpty())
            throw LocalDatabaseException(QStringLiteral("无法取得应用数据目录"));
        const QDir root(QDir(base).filePath(QStringLiteral("corvana_local")));
        const QString folder = root.filePath(m_key);
        worker->path = QDir(folder).filePath(QStringLiteral("corvana.db"));
        ensurePrivateFolder(base);
        if (!ensurePrivateFolder(folder))
            throw LocalDatabaseException(QStringLiteral("无法创建本地库目录 ") + folder);

        const QString legacy = root.filePath(QStringLiteral("corvana.db"));
        if (!QFileInfo::exists(worker->path) && QFileInfo::exists(legacy)) {
            QFile file(legacy);
            if (file.rename(worker->path)) {
                for (const char *suffix : sidecarSuffixes) {
                    const QString side = legacy + QLatin1String(suffix);
                    if (QFileInfo::exists(side))
                        QFile::rename(side, worker->path + QLatin1String(suffix));
                }
                Logger::info(QStringLiteral("LocalDatabase: 旧版本地库已迁移至租户目录 ") + m_key, logTag);
            } else {
                Logger::warning(QStringLiteral("LocalDatabase: 旧版本地库迁移失败: ") + file.errorString(), logTag);
            }
        }
    } catch (...) {
        worker->prepareFailure = std::current_exception();
    }

    // The thread keeps the worker until it has run the close: a database
    // dropped while its jobs run leaves them to finish.
    QThread *thread = QThread::create([worker] { worker->serve(); });
    thread->setObjectName(QStringLiteral("LocalDatabase ") + m_key);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_worker = worker;
    thread->start();
}

QCoro::Task<LocalDatabase::JobOutput> LocalDatabase::run(Job job, bool inTransaction)
{
    if (m_closed)
        throw LocalDatabaseException(QStringLiteral("本地库已关闭"));
    if (!JobRun::resumeContext())
        throw std::logic_error("LocalDatabase: a statement is awaited on a thread without an event loop");
    if (!m_worker)
        startWorker();
    QPointer<LocalDatabase> self(this);
    JobOutput out = co_await JobRun(m_worker, std::move(job), inTransaction);
    if (self) {
        for (const auto &u : out.updates)
            Q_EMIT self->tableUpdated(u.table, u.kind);
    }
    co_return out;
}

QFuture<void> LocalDatabase::close()
{
    if (m_closed)
        return m_closing;
    m_closed = true;
    QPromise<void> done;
    m_closing = done.future();
    done.start();
    if (!m_worker) {
        done.finish();
        return m_closing;
    }
    auto promise = std::make_shared<QPromise<void>>(std::move(done));
    localdb::LocalDbWorker *worker = m_worker.get();
    // Queued behind every statement already sent, so they all finish first.
    worker->send([worker, promise] {
        worker->shutDown();
        worker->stop();
        promise->finish();
    });
    m_worker.reset();
    return m_closing;
}

// The statements below build their job in a plain function and hand it to a
// coroutine: captures of coroutine parameters inside a coroutine body are
// miscompiled by the GCC this project builds with.

QCoro::Task<qint64> LocalDatabase::runNumber(Job job)
{
    auto out = co_await run(std::move(job), false);
    co_return out.number;
}

QCoro::Task<std::vector<LocalRow>> LocalDatabase::runRows(Job job)
{
    auto out = co_await run(std::move(job), false);
    co_return std::move(out.rows);
}

QCoro::Task<std::any> LocalDatabase::runValue(Job job, bool inTransaction)
{
    auto out = co_await run(std::move(job), inTransaction);
    co_return std::move(out.value);
}

QCoro::Task<> LocalDatabase::discard(QCoro::Task<std::any> task)
{
    (void)co_await std::move(task);
}

QCoro::Task<> LocalDatabase::open()
{
    return discard(runValue([](LocalDbSession &, JobOutput &) {}, false));
}

QCoro::Task<std::vector<LocalRow>> LocalDatabase::select(LocalQuery query)
{
    return runRows([query = std::move(query)](LocalDbSession &s, JobOutput &o) { o.rows = s.select(query); });
}

QCoro::Task<qint64> LocalDatabase::count(const TableDef &table, LocalFilter filter)
{
    const TableDef *t = &table;
    return runNumber([t, filter = std::move(filter)](LocalDbSession &s, JobOutput &o) { o.number = s.count(*t, filter); });
}

QCoro::Task<> LocalDatabase::capGrowth(qint64 pages)
{
    auto capping = runNumber([pages](LocalDbSession &s, JobOutput &) { s.capGrowth(pages); });
    (void)co_await capping;
}

QCoro::Task<qint64> LocalDatabase::insert(LocalCompanion companion, InsertMode mode)
{
    return runNumber(
        [companion = std::move(companion), mode](LocalDbSession &s, JobOutput &o) { o.number = s.insert(companion, mode); });
}

QCoro::Task<qint64> LocalDatabase::update(LocalCompanion companion, LocalFilter filter)
{
    return runNumber([companion = std::move(companion), filter = std::move(filter)](LocalDbSession &s, JobOutput &o) {
        o.number = s.update(companion, filter);
    });
}

QCoro::Task<qint64> LocalDatabase::remove(const TableDef &table, LocalFilter filter)
{
    const TableDef *t = &table;
    return runNumber([t, filter = std::move(filter)](LocalDbSession &s, JobOutput &o) { o.number = s.remove(*t, filter); });
}

QCoro::Task<> LocalDatabase::transaction(std::function<void(LocalDbSession &)> work)
{
    return discard(runValue([work = std::move(work)](LocalDbSession &s, JobOutput &) { work(s); }, true));
}

QCoro::Task<std::vector<LocalSyncOutboxData>> LocalDatabase::outboxInOrder()
{
    LocalQuery query = LocalQuery::of<LocalSyncOutboxTable>();
    query.orderBy(LocalSyncOutboxTable::createdAt).orderByRowid();
    co_return co_await selectRows<LocalSyncOutboxTable>(std::move(query));
}

} // namespace corvana

#include "moc_local_database.cpp"
