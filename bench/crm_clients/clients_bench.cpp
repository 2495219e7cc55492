// One client-list load (count, a page of 50, five facets, the page's contact
// briefs) over 5,000 and 20,000 clients with two contacts each, for the default
// order, a keyword, a name sort and three filters. Floor, same run: the same
// statements prepared and stepped on the SQLite C API over the same file.
// Goal: within 1.5x of the floor and under 100 ms a load at 20,000.

#include "tests/data/sync/sync_fixture.h"

#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <cstdio>

using namespace corvana;
using namespace corvana::test;

namespace {

// Each load is repeated this often, and the fastest time of each side is kept.
constexpr int rounds = 5;
const char *const levels[] = {"A", "B", "C", "D"};
// City, level and follow-up count cycle with periods 5, 4 and 9, so the mix repeats every 180
// clients. The three-filter load matches 12 of each 180, which is 1,333 of 20,000.
const char *const cities[] = {"上海", "北京", "深圳", "杭州", "成都"};

// Fills the fixture in one write job that reports no outbox changes. All clients share one size
// and have no project stage set, so those two facets stay small while city, level and industry
// have 5, 4 and 7 groups.
void fill(SyncFixture &fx, int clients)
{
    LocalWriteJob job = [clients](LocalDbSession &s) {
        const DateTime base = DateTime::local(2024, 1, 1);
        for (int i = 0; i < clients; ++i) {
            const QString id = QStringLiteral("k%1").arg(i, 6, 10, QLatin1Char('0'));
            LocalClientsCompanion c;
            c.set(LocalClientsTable::id, id)
                .set(LocalClientsTable::name, QStringLiteral("公司%1号").arg(i))
                .set(LocalClientsTable::city, std::optional<QString>(QString::fromUtf8(cities[i % 5])))
                .set(LocalClientsTable::customerLevel, std::optional<QString>(QString::fromLatin1(levels[i % 4])))
                .set(LocalClientsTable::industry, std::optional<QString>(QStringLiteral("制造-%1").arg(i % 7)))
                .set(LocalClientsTable::size, std::optional<QString>(QStringLiteral("1-10人")))
                .set(LocalClientsTable::followupCount, qint64(i % 9))
                .set(LocalClientsTable::createdAt, base.addSeconds(qint64(i) * 600));
            s.insert(c);
            for (int k = 0; k < 2; ++k) {
                LocalContactsCompanion contact;
                contact.set(LocalContactsTable::id, id + QStringLiteral("-c%1").arg(k))
                    .set(LocalContactsTable::name, QStringLiteral("联系人%1").arg(k))
                    .set(LocalContactsTable::clientId, std::optional<QString>(id))
                    .set(LocalContactsTable::createdAt, base);
                s.insert(contact);
            }
        }
        return std::vector<OutboxChange>{};
    };
    (void)runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("bench"), job));
}

// Holds one load twice: as the query given to the repository and as SQL for the floor. The two
// must select and order the same rows, so a change to one needs the same change in the other.
struct Load
{
    const char *name;
    ClientQuery query;
    const char *where;    // the same predicate as SQL, for the floor
    const char *order;
    std::vector<QString> args;
};

std::vector<Load> loads()
{
    std::vector<Load> out;
    out.push_back({"default order", {}, "1", "created_at DESC, id DESC", {}});
    // The single argument %12% is bound once and used for all four columns. In this data only
    // names can match, such as the one numbered 112: industries end in 0 to 6, cities have no
    // digits and phone is not set.
    ClientQuery keyword;
    keyword.search = QStringLiteral("12");
    out.push_back({"keyword", keyword,
                   "(name LIKE ?1 ESCAPE '\\' OR industry LIKE ?1 ESCAPE '\\' OR city LIKE ?1 ESCAPE '\\' OR phone LIKE ?1 ESCAPE '\\')",
                   "created_at DESC, id DESC", {QStringLiteral("%12%")}});
    ClientQuery byName;
    byName.sortBy = QStringLiteral("name");
    out.push_back({"name sort", byName, "1", "name COLLATE NOCASE ASC, id ASC", {}});
    // The comma-separated levels become an IN list on the SQL side, and the lower bound on
    // follow-ups becomes >= 3.
    ClientQuery filtered;
    filtered.levels = QStringLiteral("A,B");
    filtered.cities = QStringLiteral("上海");
    filtered.filters.insert(QStringLiteral("filter_followups_from"), QStringLiteral("3"));
    out.push_back({"three filters", filtered, "customer_level IN ('A','B') AND city IN ('上海') AND followup_count >= 3",
                   "created_at DESC, id DESC", {}});
    return out;
}

// Parameters are numbered from 1, first the arguments and then the ids. Each text is copied by
// SQLite because its UTF-8 buffer is gone before the statement is stepped. Reading the columns as
// text makes the floor pay for decoding them.
void step(sqlite3 *db, const QByteArray &sql, const std::vector<QString> &args, const QStringList &ids = {})
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    int i = 1;
    for (const auto &a : args) {
        const QByteArray utf8 = a.toUtf8();
        sqlite3_bind_text(stmt, i++, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    for (const auto &id : ids) {
        const QByteArray utf8 = id.toUtf8();
        sqlite3_bind_text(stmt, i++, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            (void)sqlite3_column_text(stmt, c);
    sqlite3_finalize(stmt);
}

// Times eight statements: the page, the count, five facets and the contacts. Each is prepared anew
// on every call, so compiling the SQL is part of the floor.
double floorMs(sqlite3 *db, const Load &load)
{
    QElapsedTimer timer;
    timer.start();
    // With a QByteArray in the chain, + joins text; two plain C strings could not be added.
    const QByteArray where = load.where;
    step(db, "SELECT * FROM local_clients WHERE " + where + " ORDER BY " + load.order + " LIMIT 50 OFFSET 0", load.args);
    step(db, "SELECT COUNT(*) FROM local_clients WHERE " + where, load.args);
    for (const char *col : {"city", "size", "industry", "customer_level", "default_project_stage"})
        step(db, "SELECT " + QByteArray(col) + ", COUNT(*) FROM local_clients WHERE " + where + " GROUP BY " + col,
             load.args);
    // Uses the first 50 clients of the fixture rather than the ids of the page just read. Every
    // client has two contacts, so the work is the same 100 rows that a full page needs.
    QStringList ids;
    for (int i = 0; i < 50; ++i)
        ids.append(QStringLiteral("k%1").arg(i, 6, 10, QLatin1Char('0')));
    QByteArray marks = "?";
    for (int i = 1; i < 50; ++i)
        marks += ",?";
    step(db, "SELECT * FROM local_contacts WHERE client_id IN (" + marks + ") ORDER BY created_at, id", {}, ids);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

// Returns how many of the eight combinations, two sizes by four loads, missed their goal.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    int failures = 0;
    for (int clients : {5'000, 20'000}) {
        SyncFixture fx;
        fill(fx, clients);
        LocalClientRepo repo(fx.db());
        sqlite3 *raw = nullptr;
        sqlite3_open(LocalDatabase::filePathFor(QStringLiteral("t1")).toUtf8().constData(), &raw);
        for (const auto &load : loads()) {
            // Starts far above any expected time so that the first round replaces it. The minimum
            // is kept because outside load can only add to a measurement.
            double ours = 1e9;
            double floor = 1e9;
            for (int r = 0; r < rounds; ++r) {
                QElapsedTimer timer;
                timer.start();
                const ClientPage page = runTaskValue(repo.list(load.query));
                ours = std::min(ours, double(timer.nsecsElapsed()) / 1e6);
                floor = std::min(floor, floorMs(raw, load));
                (void)page;
            }
            // The 100 ms limit applies at 20,000 clients only. With 120 ms against a floor of 90
            // ms the ratio is 1.33, which passes at 5,000 clients and fails at 20,000.
            const bool ok = ours <= floor * 1.5 && (clients < 20'000 || ours < 100.0);
            failures += ok ? 0 : 1;
            std::printf("%6d clients  %-14s  ours %7.2f ms  floor %7.2f ms  ratio %.2f  %s\n", clients, load.name, ours,
                        floor, ours / floor, ok ? "ok" : "SLOW");
        }
        // Closes the plain connection while the fixture that owns the file still exists; the next
        // size starts with a new fixture.
        sqlite3_close(raw);
    }
    return failures;
}
