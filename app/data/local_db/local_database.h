#pragma once

#include "app/data/local_db/local_query.h"
#include "app/data/local_db/local_tables.h"

#include <QFuture>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

namespace localdb {
class SqliteConnection;
class LocalDbWorker;
} // namespace localdb

enum class TableUpdateKind { insert, update, remove };

struct TableUpdate
{
    QString table;
    TableUpdateKind kind;
    friend bool operator==(const TableUpdate &, const TableUpdate &) = default;
};

// A read's cells copied on the worker into one buffer and made into values on
// the thread that takes them: a long read then spends the worker's time in the
// engine, not in one allocation per value.
class LocalCells
{
public:
    [[nodiscard]] qsizetype rowCount() const { return m_width == 0 ? 0 : qsizetype(m_cells.size()) / m_width; }
    // The rows as select() makes them, with its checks (a NULL in a NOT NULL
    // column throws); only for a read of every column.
    template<typename Table>
    [[nodiscard]] std::vector<TypedRow<Table>> rows() const
    {
        auto made = untypedRows();
        return std::vector<TypedRow<Table>>(std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    }
    [[nodiscard]] std::vector<LocalRow> untypedRows() const;
    // One cell of a read of listed columns (`column` counts in that list) in
    // its column's row form.
    [[nodiscard]] LocalValue value(qsizetype row, int column) const;
    // A text cell; none for NULL.
    [[nodiscard]] std::optional<QString> text(qsizetype row, int column) const;
    // A text cell's UTF-8 bytes as read, valid while the cells live: a key or
    // a test without a text made for each row. None for NULL and for a cell
    // the engine holds as another kind (text() converts those).
    [[nodiscard]] std::optional<QByteArrayView> utf8(qsizetype row, int column) const;

private:
    friend class LocalDbSession;
    struct Cell
    {
        qint64 number = 0; // an integer, a real's bits, or the offset of text and blob bytes
        qint32 size = 0;
        qint32 type = 0; // the engine's storage class
    };
    [[nodiscard]] const Cell &cell(qsizetype row, int column) const;

    const localdb::TableDef *m_table = nullptr;
    std::vector<int> m_columns; // table column of each read column
    int m_width = 0;
    std::vector<Cell> m_cells;
    QByteArray m_bytes;
};

// The synchronous statements of one database, valid only inside a job that
// runs on the database's worker (a transaction body). Validation failures throw
// InvalidDataException before any SQL runs; engine failures LocalDatabaseException.
class LocalDbSession
{
public:
    LocalDbSession(localdb::SqliteConnection &connection, std::vector<TableUpdate> &updates);

    [[nodiscard]] std::vector<LocalRow> select(const LocalQuery &query);
    template<typename Table>
    [[nodiscard]] std::vector<TypedRow<Table>> selectRows(const LocalQuery &query)
    {
        auto rows = select(query);
        return std::vector<TypedRow<Table>>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    // One text column of the query's rows, in its order and paging: a sort then
    // carries a short key per row instead of the whole row.
    [[nodiscard]] QStringList selectTexts(const LocalQuery &query, int column);
    // The query's cells as the engine gives them, copied into one buffer (all
    // columns, or only the listed ones in that order); see LocalCells.
    [[nodiscard]] LocalCells selectCells(const LocalQuery &query, const std::vector<int> &columns = {});
    // Some text columns of the query's rows, in its order, none for NULL: a
    // wide table read for a few of its columns.
    [[nodiscard]] std::vector<std::vector<std::optional<QString>>> selectTextColumns(const LocalQuery &query,
                                                                                     const std::vector<int> &columns);
    [[nodiscard]] qint64 count(const localdb::TableDef &table, const LocalFilter &filter = {});
    // The row whose "id" is the given one, none without.
    template<typename Table>
    [[nodiscard]] std::optional<TypedRow<Table>> rowById(const QString &id)
    {
        LocalQuery q = LocalQuery::of<Table>();
        q.setFilter(byId(Table::id.index, id));
        q.limit(1);
        auto rows = selectRows<Table>(q);
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    }
    // Answers the new row's rowid (0 when insert-or-ignore kept the old row).
    qint64 insert(const LocalCompanion &companion, InsertMode mode = InsertMode::insert);
    // Writes only the present fields; answers the number of rows changed.
    qint64 update(const LocalCompanion &companion, const LocalFilter &filter);
    qint64 remove(const localdb::TableDef &table, const LocalFilter &filter);
    // The number of matching rows per value of the column (GROUP BY), nulls included.
    [[nodiscard]] std::vector<std::pair<LocalValue, qint64>> groupCounts(const localdb::TableDef &table,
                                                                        const LocalFilter &filter, int column);
    // The greatest whole number read from the text column from character `from`
    // (1-based) on, over the matching rows; a tail that is no number counts 0.
    // None when no row matches.
    [[nodiscard]] std::optional<qint64> maxIntegerTail(const localdb::TableDef &table, const LocalFilter &filter,
                                                       int column, qint64 from);
    // Runs one step of a larger job: a failure undoes only the step's statements
    // and reaches the caller, who may go on with the rest of the transaction.
    void savepoint(const std::function<void()> &step);
    // Lets the file grow by at most `pages` more pages for the rest of the
    // connection (PRAGMA max_page_count): a full disk on demand, for tests.
    void capGrowth(qint64 pages);

private:
    void noteUpdate(const char *table, TableUpdateKind kind);

    localdb::SqliteConnection &m_connection;
    std::vector<TableUpdate> &m_updates;
    int m_savepointDepth = 0;
};

// What the databases tell the user, without a widget of their own: the shell
// shows these (UI thread).
class LocalDatabaseNotices : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // A damaged file was set aside and a fresh one made; its data comes back
    // with the next sync, whose cursors went with the old file.
    void rebuiltAfterCorruption(const QString &tenantKey);
};

// The database of one tenant key: one SQLite file served by one connection on
// its own worker thread, opened at the first statement and created or upgraded
// to the current schema then. A failed opening fails that statement; the next
// one tries again. A file that is no database, or fails its quick check, is
// moved aside ("corvana.db.corrupt-<time>") and made anew; the check runs only
// when the last session left the file without a clean close.
class LocalDatabase : public QObject
{
    Q_OBJECT
public:
    ~LocalDatabase() override;

    [[nodiscard]] static LocalDatabaseNotices &notices();

    // --- process-wide accessor (UI thread only) ---
    // The database of the current tenant key ("default" when none is set).
    [[nodiscard]] static std::shared_ptr<LocalDatabase> current();
    [[nodiscard]] static std::shared_ptr<LocalDatabase> forTenant();
    // A new database over a lazy connection; nothing is opened yet.
    [[nodiscard]] static std::shared_ptr<LocalDatabase> create(const QString &tenantKey);
    // Makes the key current, closing the previous key's database when it changes.
    static void switchTenant(const std::optional<QString> &tenantId);
    // Drops the key's database from the cache and starts closing it; returns at once.
    static void closeTenant(const std::optional<QString> &tenantKey);
    // Empties the cache and closes every database, one after another.
    static QCoro::Task<> closeAll();
    // Closes every database that was opened, cached or not, and waits until
    // each has run its queued statements and closed (on quit: a clean close
    // spares the next start the full check of the file).
    static void closeAllNow();
    [[nodiscard]] static QString currentTenantKey();
    // "corvana_local/<key>/corvana.db" under the application data folder.
    [[nodiscard]] static QString filePathFor(const QString &tenantKey);

    [[nodiscard]] const QString &tenantKey() const { return m_key; }

    // --- statements (UI thread; each runs on the worker) ---
    // Runs the opening now instead of at the first statement.
    QCoro::Task<> open();
    QCoro::Task<std::vector<LocalRow>> select(LocalQuery query);
    template<typename Table>
    QCoro::Task<std::vector<TypedRow<Table>>> selectRows(LocalQuery query);
    QCoro::Task<qint64> count(const localdb::TableDef &table, LocalFilter filter = {});
    QCoro::Task<qint64> insert(LocalCompanion companion, InsertMode mode = InsertMode::insert);
    QCoro::Task<qint64> update(LocalCompanion companion, LocalFilter filter);
    QCoro::Task<qint64> remove(const localdb::TableDef &table, LocalFilter filter);
    // LocalDbSession::capGrowth on the connection.
    QCoro::Task<> capGrowth(qint64 pages);
    // Runs `work` on the worker inside BEGIN IMMEDIATE … COMMIT; an exception
    // rolls it back and reaches the caller.
    QCoro::Task<> transaction(std::function<void(LocalDbSession &)> work);
    template<typename T>
    QCoro::Task<T> transactionValue(std::function<T(LocalDbSession &)> work);
    // Several reads as one job on the worker, without taking the write lock.
    template<typename T>
    QCoro::Task<T> readValue(std::function<T(LocalDbSession &)> work);

    // The outbox in push order: by created_at, and within one second by
    // insertion order, so of two changes queued in the same second the later
    // one is read last.
    QCoro::Task<std::vector<LocalSyncOutboxData>> outboxInOrder();

    // Closes the connection after the statements already queued; swallows errors.
    QFuture<void> close();
    [[nodiscard]] bool isClosed() const { return m_closed; }

Q_SIGNALS:
    // Delivered on the UI thread after the write's statement (or transaction) finished.
    void tableUpdated(const QString &table, corvana::TableUpdateKind kind);

private:
    explicit LocalDatabase(QString tenantKey);

    struct JobOutput
    {
        std::vector<LocalRow> rows;
        qint64 number = 0;
        std::any value;
        std::vector<TableUpdate> updates;
    };
    using Job = std::function<void(LocalDbSession &, JobOutput &)>;

    class JobRun;

    QCoro::Task<JobOutput> run(Job job, bool inTransaction);
    QCoro::Task<qint64> runNumber(Job job);
    QCoro::Task<std::vector<LocalRow>> runRows(Job job);
    QCoro::Task<std::any> runValue(Job job, bool inTransaction);
    static QCoro::Task<> discard(QCoro::Task<std::any> task);
    template<typename T>
    static QCoro::Task<T> anyAs(QCoro::Task<std::any> task);
    void startWorker();

    QString m_key;
    std::shared_ptr<localdb::LocalDbWorker> m_worker;
    QFuture<void> m_closing;
    bool m_closed = false;
};

template<typename Table>
QCoro::Task<std::vector<TypedRow<Table>>> LocalDatabase::selectRows(LocalQuery query)
{
    auto rows = co_await select(std::move(query));
    co_return std::vector<TypedRow<Table>>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

template<typename T>
QCoro::Task<T> LocalDatabase::anyAs(QCoro::Task<std::any> task)
{
    std::any value = co_await std::move(task);
    co_return std::any_cast<T>(std::move(value));
}

template<typename T>
QCoro::Task<T> LocalDatabase::transactionValue(std::function<T(LocalDbSession &)> work)
{
    return anyAs<T>(runValue([work = std::move(work)](LocalDbSession &s, JobOutput &o) { o.value = work(s); }, true));
}

template<typename T>
QCoro::Task<T> LocalDatabase::readValue(std::function<T(LocalDbSession &)> work)
{
    return anyAs<T>(runValue([work = std::move(work)](LocalDbSession &s, JobOutput &o) { o.value = work(s); }, false));
}

} // namespace corvana
