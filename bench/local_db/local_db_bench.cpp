// LocalDatabase against the same statements run straight on the SQLite C API,
// in one process: 20,000 client inserts in one transaction, and one page of 50
// by name with its count.

#include "app/data/local_db/local_database.h"
#include "bench/bench_await.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <optional>

using namespace corvana;
using corvana::bench::await;

namespace {

// Both arms and their result checks share these numbers, so a change here keeps them doing equal
// work. The offset plus the page must stay within the client count, or the page check fails.
constexpr int clientCount = 20'000;
constexpr int pageSize = 50;
constexpr int pageOffset = 5'000;
// In seconds. The companion row multiplies by 1000 for its millisecond constructor, while the raw
// insert binds the seconds as they are.
const qint64 baseSeconds = 1'700'000'000;

// 7919 shares no factor with 20,000, so each index gets its own number: 3 gives 23,757 % 20,000 =
// 3,757, padded to 003757. The padding makes text order match number order, and the largest
// product, about 158 million, fits an int.
QString clientName(int i)
{
    // Not in insertion order, so the sort does real work.
    return QStringLiteral("客户-%1").arg((i * 7919) % clientCount, 6, 10, QLatin1Char('0'));
}

// Sets the same seven columns, from the same values, as the raw insert below; a column added to
// one has to be added to the other.
LocalClientsCompanion clientRow(int i)
{
    LocalClientsCompanion c;
    c.set(LocalClientsTable::id, QStringLiteral("c-%1").arg(i))
        .set(LocalClientsTable::name, clientName(i))
        .set(LocalClientsTable::industry, QStringLiteral("制造业"))
        .set(LocalClientsTable::city, QStringLiteral("杭州"))
        .set(LocalClientsTable::tagsJson, QStringLiteral("[\"重点\"]"))
        .set(LocalClientsTable::createdAt, DateTime::fromMillisecondsSinceEpoch((baseSeconds + i) * 1000))
        .set(LocalClientsTable::updatedAt, DateTime::fromMillisecondsSinceEpoch((baseSeconds + i) * 1000));
    return c;
}

// The order of the columns fixes the positions 1 to 7 that rawInsertAll() binds.
const char *const rawInsert = "INSERT INTO \"local_clients\" (\"id\", \"name\", \"industry\", \"city\", \"tags_json\", "
                              "\"created_at\", \"updated_at\") VALUES (?, ?, ?, ?, ?, ?, ?)";

// Positions count from 1. SQLite copies the bytes, since the local buffer is gone on return and
// the statement is stepped later.
void bindText(sqlite3_stmt *stmt, int position, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, position, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// The connection is opened without SQLite's own mutex, so only one thread at a time may use it.
// The caller closes it.
sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    return db;
}

void rawInsertAll(sqlite3 *db)
{
    // One transaction around all rows; without it every insert would be a commit of its own.
    // IMMEDIATE takes the write lock here and not at the first insert.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, rawInsert, -1, &stmt, nullptr);
    for (int i = 0; i < clientCount; ++i) {
        bindText(stmt, 1, QStringLiteral("c-%1").arg(i));
        bindText(stmt, 2, clientName(i));
        bindText(stmt, 3, QStringLiteral("制造业"));
        bindText(stmt, 4, QStringLiteral("杭州"));
        bindText(stmt, 5, QStringLiteral("[\"重点\"]"));
        sqlite3_bind_int64(stmt, 6, baseSeconds + i);
        sqlite3_bind_int64(stmt, 7, baseSeconds + i);
        sqlite3_step(stmt);
        // A stepped statement must be reset before it can be bound and run again. Old bindings
        // survive a reset, but all seven are replaced in each turn.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Shared by both insert benchmarks and raised before use, so each iteration writes to a tenant of
// its own and the repeated ids c-0, c-1 and so on never meet rows of an earlier one.
int tenantSerial = 0;

// Only the transaction is timed; switching tenant, opening and closing happen while the timer is
// paused.
void BM_InsertClients_LocalDatabase(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        LocalDatabase::switchTenant(QStringLiteral("insert-%1").arg(++tenantSerial));
        auto db = LocalDatabase::current();
        await(db->open());
        state.ResumeTiming();
        await(db->transaction([](LocalDbSession &s) {
            for (int i = 0; i < clientCount; ++i)
                s.insert(clientRow(i));
        }));
        state.PauseTiming();
        await(LocalDatabase::closeAll());
        // The timer has to run again at the end of the loop body, because the library stops it
        // itself after the last iteration.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * clientCount);
}

// LocalDatabase creates the file and is closed again before the raw connection opens it, so the
// timed part is only the bare inserts into an empty table of the same shape.
void BM_InsertClients_RawSqlite(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString key = QStringLiteral("raw-insert-%1").arg(++tenantSerial);
        LocalDatabase::switchTenant(key);
        await(LocalDatabase::current()->open()); // same schema, made the same way
        await(LocalDatabase::closeAll());
        sqlite3 *db = openRaw(LocalDatabase::filePathFor(key));
        state.ResumeTiming();
        rawInsertAll(db);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * clientCount);
}

// The static initialiser runs once, on the first call, and fills the tenant; later calls only
// return its key. The database is left closed, so each caller opens it in its own way.
QString filledTenant()
{
    static const QString key = [] {
        const QString k = QStringLiteral("page");
        LocalDatabase::switchTenant(k);
        await(LocalDatabase::current()->transaction([](LocalDbSession &s) {
            for (int i = 0; i < clientCount; ++i)
                s.insert(clientRow(i));
        }));
        await(LocalDatabase::closeAll());
        return k;
    }();
    return key;
}

void BM_PageByName_LocalDatabase(benchmark::State &state)
{
    // The switch is needed even though filling also switches: that happens only on the first call,
    // and other tenants may have been current since.
    LocalDatabase::switchTenant(filledTenant());
    auto db = LocalDatabase::current();
    await(db->open());
    for (auto _ : state) {
        // Built anew in each iteration because the query is moved into selectRows().
        LocalQuery page = LocalQuery::of<LocalClientsTable>();
        page.orderBy(LocalClientsTable::name).limit(pageSize, pageOffset);
        auto rows = await(db->selectRows<LocalClientsTable>(std::move(page)));
        const qint64 total = await(db->count(LocalClientsTable::def));
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(total);
        // Guards against timing a wrong result: a full page of 50 and all 20,000 clients are
        // expected, otherwise the run is reported as an error.
        if (rows.size() != pageSize || total != clientCount)
            state.SkipWithError("wrong page");
    }
    await(LocalDatabase::closeAll());
}

// Both statements are prepared once before the loop, so an iteration pays for binding, stepping,
// copying to QString and resetting, but not for parsing SQL.
void BM_PageByName_RawSqlite(benchmark::State &state)
{
    sqlite3 *db = openRaw(LocalDatabase::filePathFor(filledTenant()));
    QByteArray columns;
    for (const auto &c : LocalClientsTable::def.columns)
        columns += (columns.isEmpty() ? "\"" : ", \"") + QByteArray(c.name) + '"';
    const QByteArray select = "SELECT " + columns + " FROM \"local_clients\" ORDER BY \"name\" ASC LIMIT ? OFFSET ?";
    sqlite3_stmt *page = nullptr;
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, select.constData(), -1, &page, nullptr);
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM \"local_clients\"", -1, &count, nullptr);
    const int width = LocalClientsTable::def.columnCount();
    for (auto _ : state) {
        sqlite3_bind_int64(page, 1, pageSize);
        sqlite3_bind_int64(page, 2, pageOffset);
        std::vector<std::vector<QString>> rows;
        while (sqlite3_step(page) == SQLITE_ROW) {
            std::vector<QString> row(static_cast<size_t>(width));
            for (int c = 0; c < width; ++c) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(page, c));
                if (text)
                    row[static_cast<size_t>(c)] = QString::fromUtf8(text, sqlite3_column_bytes(page, c));
            }
            rows.push_back(std::move(row));
        }
        // Without the reset, binding in the next iteration would be refused, since SQLite does not
        // bind to a statement that has been stepped.
        sqlite3_reset(page);
        // COUNT(*) yields exactly one row, so one step is enough. Its value is read before the
        // reset, which ends access to the row.
        sqlite3_step(count);
        const qint64 total = sqlite3_column_int64(count, 0);
        sqlite3_reset(count);
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(total);
        if (rows.size() != pageSize || total != clientCount)
            state.SkipWithError("wrong page");
    }
    // Statements go before the connection, as sqlite3_close() refuses to close while any remain.
    sqlite3_finalize(page);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

// Each insert iteration needs a new database, so the count is fixed at ten; the page benchmarks
// let the library choose. Wall time is used because the CPU time of this thread would leave out
// time spent waiting.
BENCHMARK(BM_InsertClients_LocalDatabase)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_InsertClients_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_PageByName_LocalDatabase)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PageByName_RawSqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before any database path is asked for, so data files under this variable go to a
    // temporary directory that is removed at exit.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvana-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
