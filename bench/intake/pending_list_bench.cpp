// The recognition list's reload (items, clusters, preset counts, count) and
// one poll round over 5,000 and 20,000 local items of a year (40 companies),
// against the same statements on the bare SQLite C API. Medians of 5.
#include "app/core/feature_flags.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/intake/local_pending_item_repository.h"
#include "app/intake/pending_filters.h"
#include "app/intake/pending_repository.h"
#include "bench/bench_await.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace corvana;
using namespace corvana::test;
using P = LocalPendingItemsTable;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Writes all rows in one transaction and waits for it, so a measurement starts only after the data
// is committed.
void seed(SyncFixture &fx, int count)
{
    const DateTime now = DateTime::now();
    // Count and time are captured by value, so the job does not depend on this frame, and one
    // shared time keeps the spacing even.
    std::function<void(LocalDbSession &)> work = [count, now](LocalDbSession &s) {
        // The step is whole seconds: 31,536,000 / 5,000 gives 6,307, about an hour and three
        // quarters, and 20,000 items give 1,576. The oldest item therefore stays just inside the
        // year.
        for (int i = 0; i < count; ++i) {
            // Spread over a year, newest first; a fifth archived.
            const DateTime at = now.addSeconds(-qint64(i) * (365LL * 86400 / count));
            // Items 0, 5, 10 and so on are confirmed, which makes 1,000 of 5,000.
            const bool confirmed = i % 5 == 0;
            LocalPendingItemsCompanion row;
            // Six padded digits make ids sort as text in the order of their numbers. 40 companies
            // and 97 contacts share no factor, so the same pair comes back only after 3,880 items.
            row.set(P::id, QStringLiteral("p%1").arg(i, 6, 10, QLatin1Char('0')))
                .set(P::screenshotId, QStringLiteral("s%1").arg(i))
                .set(P::company, std::optional<QString>(QStringLiteral("公司%1").arg(i % 40)))
                .set(P::customerName, std::optional<QString>(QStringLiteral("联系人%1").arg(i % 97)))
                .set(P::needsJson, QStringLiteral("[\"报价\"]"))
                .set(P::rawText, std::optional<QString>(QStringLiteral("张经理 %1：明天下午三点到公司谈一下报价，预算大概 %2 万").arg(i).arg(i % 50)))
                .set(P::status, confirmed ? QStringLiteral("confirmed") : QStringLiteral("pending"))
                .set(P::aiStatus, QStringLiteral("done"))
                .set(P::createdAt, at);
            // Pending rows leave this column unset.
            if (confirmed)
                row.set(P::confirmedAt, std::optional<DateTime>(at.addSeconds(3600)));
            s.insert(row);
        }
    };
    (void)runTask(fx.db()->transaction(std::move(work)), std::chrono::minutes(5));
}

// One measured view: the label printed in the result line and the filter from which both arms
// derive their window, status and search text.
struct Case
{
    const char *name;
    PendingFilter filter;
};

// The parameters are taken by value because a coroutine keeps them in its own frame while
// suspended; references could end before the loads do.
QCoro::Task<size_t> pollRound(std::shared_ptr<PendingRepository> repository, PendingWindow w, QString keyword,
                              QString status)
{
    // A QCoro task starts running when it is called, so both loads are under way before the first
    // co_await. An open end of the window is passed as an empty string.
    auto items = listInWindow(repository, w.start.value_or(QString()), w.end.value_or(QString()), keyword, true, status);
    auto clusters = repository->listClusters(w.start.value_or(QString()), w.end.value_or(QString()), keyword, status);
    const auto listed = co_await items;
    co_await clusters;
    // A missing list counts as zero items, which the comparison in main() then shows against the
    // floor's count.
    co_return listed ? listed->size() : 0;
}

// What the page's reload awaits: items, clusters, preset counts, count. Each
// wait ends as its task does (the tests' waiting helper polls every
// millisecond, a cost of its own against a floor that never waits).
double ours(const Case &c, bool pollOnly, size_t *items)
{
    // The repository, window and status are worked out before the timer starts, so only the loads
    // are measured.
    auto repository = pendingItemRepository();
    const PendingWindow w = windowOf(c.filter);
    const QString status = c.filter.itemStatus();
    QElapsedTimer t;
    t.start();
    if (pollOnly) {
        // A round starts both loads at once, as the page's poll does.
        *items = bench::await(pollRound(repository, w, c.filter.searchText, status));
        return double(t.nsecsElapsed()) / 1e6;
    }
    // The reload awaits its four loads one after another, so its time is their sum, unlike the
    // poll round, where two overlap.
    const auto listed = bench::await(listInWindow(repository, w.start.value_or(QString()), w.end.value_or(QString()),
                                                  c.filter.searchText, true, status));
    *items = listed ? listed->size() : 0;
    (void)bench::await(repository->listClusters(w.start.value_or(QString()), w.end.value_or(QString()),
                                                c.filter.searchText, status));
    {
        (void)bench::await(repository->countsByPresets());
        (void)bench::await(repository->count());
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// Puts each name in double quotes, with the comma before every name but the first, so columns a
// and b become "a", "b".
QByteArray columnList()
{
    QByteArray columns;
    for (const auto &col : P::def.columns)
        columns += (columns.isEmpty() ? "\"" : ", \"") + QByteArray(col.name) + '"';
    return columns;
}

// SQL text with its values, which must stand in the order of the placeholders because runRaw()
// binds them by position.
struct Statement
{
    QByteArray sql;
    std::vector<SqlValue> args;
};

// Builds the SQL with the localdb helpers, so filter and order are not written a second time here.
// The WHERE part is appended before the ORDER BY part, as SQL requires.
Statement statementOf(const LocalQuery &q)
{
    QString sql = QStringLiteral("SELECT ") + QString::fromUtf8(columnList()) + QStringLiteral(" FROM \"")
                  + QString::fromUtf8(P::def.name) + u'"';
    std::vector<SqlValue> args;
    localdb::appendWhere(sql, args, P::def, q.filter());
    localdb::appendOrder(sql, q);
    return {sql.toUtf8(), args};
}

// Prepares, binds and steps one statement and copies each column into a QString, so the floor also
// pays for turning results into Qt strings. Returns the number of rows.
size_t runRaw(sqlite3 *db, const Statement &st)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, st.sql.constData(), -1, &stmt, nullptr);
    // SQLite numbers its parameters from 1, not 0.
    int index = 1;
    for (const SqlValue &v : st.args) {
        if (const auto *i = std::get_if<qint64>(&v))
            sqlite3_bind_int64(stmt, index, *i);
        else if (const auto *d = std::get_if<double>(&v))
            sqlite3_bind_double(stmt, index, *d);
        else if (const auto *s = std::get_if<QString>(&v)) {
            const QByteArray utf8 = s->toUtf8();
            // The UTF-8 buffer ends with this block, before the statement is stepped, so SQLite is
            // told to take its own copy.
            sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else if (const auto *b = std::get_if<QByteArray>(&v))
            sqlite3_bind_blob(stmt, index, b->constData(), int(b->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(stmt, index);
        ++index;
    }
    const int width = sqlite3_column_count(stmt);
    std::vector<std::vector<QString>> rows;
    // Stepping ends at the first result that is not a row. A NULL column leaves its QString null,
    // and the text is fetched before its length because that fetch may convert the value and
    // change the byte count.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<QString> row(static_cast<size_t>(width));
        for (int c = 0; c < width; ++c)
            if (const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)))
                row[size_t(c)] = QString::fromUtf8(text, sqlite3_column_bytes(stmt, c));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows.size();
}

// Builds all three statements before the timer starts, then runs them on the open connection. The
// time covers preparing, binding, stepping and copying, but not the making of the SQL text.
double floor(sqlite3 *db, const Case &c, bool pollOnly, size_t *items)
{
    const PendingWindow w = windowOf(c.filter);
    const QString status = c.filter.itemStatus();
    const Statement window = statementOf(pendingItemsQuery(status, w.start.value_or(QString()),
                                                           w.end.value_or(QString()), c.filter.searchText,
                                                           std::nullopt, 0));
    // The whole table and all pending rows are the counterparts of countsByPresets() and count()
    // in ours(), and are read only for a reload.
    const Statement all = statementOf(LocalQuery::of<P>());
    const Statement pending = statementOf(pendingItemsQuery(QStringLiteral("pending"), {}, {}, {}, std::nullopt, 0));
    QElapsedTimer t;
    t.start();
    *items = runRaw(db, window); // items
    // Items and clusters are two loads over the same window, so the floor reads it twice and keeps
    // the count of the first.
    runRaw(db, window); // clusters
    if (!pollOnly) {
        runRaw(db, all);
        runRaw(db, pending);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each size gets a new fixture and its own raw connection, both gone before the next size is
    // seeded.
    for (const int count : {5000, 20000}) {
        SyncFixture fx;
        UserTierState::set(UserTier::free);
        FeatureFlags::setLocalMode(true);
        seed(fx, count);
        // A second, read-only connection to the same file, opened after seeding, so both arms read
        // the same committed rows.
        sqlite3 *raw = nullptr;
        sqlite3_open_v2(LocalDatabase::filePathFor(LocalDatabase::currentTenantKey()).toUtf8().constData(), &raw,
                        SQLITE_OPEN_READONLY, nullptr);
        // Sets nothing, so it measures whatever a default PendingFilter selects.
        Case today{"today", {}};
        Case week{"last7days", {}};
        week.filter.datePreset = QStringLiteral("last7days");
        Case archived{"archived, search", {}};
        archived.filter.statusTab = QStringLiteral("archived");
        archived.filter.datePreset = QStringLiteral("last7days");
        archived.filter.searchText = QStringLiteral("公司1");
        for (const Case *c : {&today, &week, &archived}) {
            for (const bool poll : {false, true}) {
                // Polling is measured for one case only, recognised by its address. Each size
                // therefore prints four results: three reloads and one poll.
                if (poll && c != &week)
                    continue;
                std::vector<double> a;
                std::vector<double> b;
                size_t ourItems = 0;
                size_t rawItems = 0;
                for (int i = 0; i < 5; ++i) {
                    a.push_back(ours(*c, poll, &ourItems));
                    b.push_back(floor(raw, *c, poll, &rawItems));
                }
                // Different counts mean the arms did not select the same rows, and then their
                // times cannot be compared.
                if (ourItems != rawItems)
                    std::printf("item counts differ: %zu against %zu\n", ourItems, rawItems);
                const double m = median(a);
                const double f = median(b);
                // A floor of zero prints a ratio of 0.00 instead of dividing by it.
                std::printf("%6d items  %-18s %-7s %5zu shown  %8.2f ms  floor %8.2f ms  ratio %.2f\n", count,
                            c->name, poll ? "poll" : "reload", ourItems, m, f, f > 0 ? m / f : 0.0);
            }
        }
        sqlite3_close(raw);
        (void)runTask(LocalDatabase::closeAll());
    }
    return 0;
}
