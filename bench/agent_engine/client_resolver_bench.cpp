// The client-name resolver of the agent's writes over 5,000 and then 20,000
// clients: a longer name that holds one client's name (no exact match, so
// both statements run), and a name held by one client exactly (the first
// statement alone). Floor, same run: the same statements prepared and stepped
// on the SQLite C API over the same file, on the calling thread. Goal: the
// two-statement lookup within 1.3x of its floor (best of 31). The exact
// lookup is shown beside it, not held to the goal: at 5,000 clients its scan
// is short enough that the fixed hop to the database thread (about 35 us
// here) alone is a fifth of it. Calls are awaited on a plain event loop.

#include "bench/agent_engine/agent_writes_bench.h"
#include "bench/bench_await.h"
#include "tests/data/sync/sync_fixture.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_first_write.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace corvana;
using namespace corvana::test;

namespace {

constexpr int rounds = 31;
constexpr double goal = 1.3;

const DateTime base = DateTime::local(2024, 1, 1);

QString clientName(int i)
{
    return QStringLiteral("公司%1号").arg(i);
}

// Clients from..to-1, in one job.
void fill(SyncFixture &fx, int from, int to)
{
    LocalWriteJob job = [from, to](LocalDbSession &s) {
        for (int i = from; i < to; ++i) {
            LocalClientsCompanion c;
            c.set(LocalClientsTable::id, QStringLiteral("k%1").arg(i, 6, 10, QLatin1Char('0')))
                .set(LocalClientsTable::name, clientName(i))
                .set(LocalClientsTable::industry, std::optional<QString>(QStringLiteral("制造-%1").arg(i % 7)))
                .set(LocalClientsTable::createdAt, base.addSeconds(qint64(i) * 3000));
            s.insert(c);
        }
        return std::vector<OutboxChange>{};
    };
    (void)runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("bench"), job));
}

// Steps one statement with text binds; answers the first column of each row.
QStringList step(sqlite3 *db, const char *sql, const QStringList &binds)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor statement failed: %s\n%s\n", sqlite3_errmsg(db), sql);
        std::exit(2);
    }
    int i = 1;
    for (const QString &b : binds) {
        const QByteArray utf8 = b.toUtf8();
        sqlite3_bind_text(stmt, i++, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    QStringList ids;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ids.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    return ids;
}

std::optional<QString> floorResolve(sqlite3 *db, const QString &name)
{
    const QStringList exact = step(db, "SELECT id FROM local_clients WHERE name = ? ORDER BY rowid LIMIT 2", {name});
    if (!exact.isEmpty())
        return exact.size() == 1 ? std::optional<QString>(exact.front()) : std::nullopt;
    const QStringList near = step(db,
                                  "SELECT id FROM local_clients WHERE name <> ? AND (instr(name, ?) > 0 OR instr(?, name) > 0) "
                                  "ORDER BY rowid LIMIT 2",
                                  {QString(), name, name});
    return near.size() == 1 ? std::optional<QString>(near.front()) : std::nullopt;
}

// Best of the rounds for each, the two alternating; false when they answer differently.
bool measure(sqlite3 *raw, int clients, const char *label, const QString &name, bool gated, int &failures)
{
    double ours = 1e9;
    double floor = 1e9;
    std::optional<QString> ourId;
    std::optional<QString> floorId;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        ourId = bench::await(LocalToolExecutor::instance().resolveClientId(name));
        ours = std::min(ours, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        floorId = floorResolve(raw, name);
        floor = std::min(floor, double(timer.nsecsElapsed()) / 1e6);
    }
    if (ourId != floorId || !ourId) {
        std::fprintf(stderr, "%s at %d clients: resolver and floor disagree\n", label, clients);
        return false;
    }
    const bool ok = ours <= floor * goal;
    failures += ok || !gated ? 0 : 1;
    std::printf("resolveClientId %-9s %6d clients  ours %8.3f ms  floor %8.3f ms  ratio %5.2f  %s\n", label, clients, ours,
                floor, ours / floor, !gated ? "(shown)" : ok ? "ok" : "SLOW");
    return true;
}

} // namespace

int clientResolverBench()
{
    SyncFixture fx;
    sqlite3 *raw = nullptr;
    int failures = 0;
    int filled = 0;
    for (const int clients : {5'000, 20'000}) {
        fill(fx, filled, clients);
        filled = clients;
        if (!raw)
            sqlite3_open_v2(LocalDatabase::filePathFor(QStringLiteral("t1")).toUtf8().constData(), &raw,
                            SQLITE_OPEN_READONLY, nullptr);
        const int pick = clients * 4 / 5 + 321;
        if (!measure(raw, clients, "contained", clientName(pick) + QStringLiteral("有限公司"), true, failures)
            || !measure(raw, clients, "exact", clientName(pick), false, failures)) {
            sqlite3_close(raw);
            return 2;
        }
    }
    sqlite3_close(raw);
    return failures;
}
