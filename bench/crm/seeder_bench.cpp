// The first-start import of 2,000 clients (3 follow-ups and 1 deal each), 500
// contracts and 1,000 sales actions from the fake backend on loopback into a
// fresh tenant database. Floor in the same run: the same GETs by a bare
// QNetworkAccessManager at the same concurrency (4 clients at a time, each
// one's follow-ups, then its deals), plus prepared inserts of the same records
// on the raw SQLite C API, one transaction per page. Goal: at most 1.5 times
// the floor.

#include "tests/data/sync/sync_fixture.h"

#include "app/core/api_client.h"
#include "app/crm/first_start/local_data_seeder.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "bench/bench_await.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace corvana;
using namespace corvana::test;

namespace {

// The sizes; a first argument scales them down (e.g. 0.1) to look into one arm.
int clientCount = 2'000;
// Contract i and sales action i both name client c{i}, so neither count may exceed clientCount, or
// records would point at clients the backend does not list. One common scale keeps that.
int contractCount = 500;
int actionCount = 1'000;
constexpr int runs = 5;

// Takes a copy, so sorting leaves the caller's run order alone. Needs at least one value; five
// give index 2, the true middle, while an even count would give the upper of the two middle ones.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Json clientJson(int i)
{
    return Json{{"id", json::toStd(QStringLiteral("c%1").arg(i))},
                {"name", json::toStd(QStringLiteral("客户%1").arg(i))},
                {"industry", "制造"},
                {"created_at", "2024-05-01T08:00:00Z"}};
}

// The backend's list routes over generated records.
void routeBackend(FakeBackend &backend)
{
    // Paged by "skip", as the client list asks: a route reading another key
    // answers the first page again and again, and the import never ends.
    backend.route("GET", QStringLiteral("/api/v1/clients"), [](const RecordedRequest &r) {
        const int offset = r.query(QStringLiteral("skip")).toInt();
        const int limit = r.query(QStringLiteral("limit")).toInt();
        // Starts as an array so that a page past the end is sent as [] and not as null: skip=2000
        // with limit=200 gives min(2000, 2200) = 2000, and the loop adds nothing.
        Json items = Json::array();
        for (int i = offset; i < std::min(clientCount, offset + limit); ++i)
            items.push_back(clientJson(i));
        return FakeReply::json(json::dumpBytes(Json{{"items", items}, {"total", clientCount}}));
    });
    // These two lists carry the client id in the path, so each client gets two routes of its own,
    // 4,000 at full size. Their bodies are serialised here, before any timing starts, and stay the
    // same whatever paging the query asks for.
    for (int i = 0; i < clientCount; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        Json followups = Json::array();
        for (int f = 0; f < 3; ++f)
            followups.push_back(Json{{"id", json::toStd(QStringLiteral("f%1-%2").arg(i).arg(f))},
                                     {"company_id", json::toStd(id)},
                                     {"summary", "拜访，了解需求"},
                                     {"created_at", "2024-05-02T08:00:00Z"}});
        backend.route("GET", QStringLiteral("/api/v1/clients/") + id + QStringLiteral("/followups"),
                      FakeReply::json(json::dumpBytes(followups)));
        const Json deals = Json::array({Json{{"id", json::toStd(QStringLiteral("p%1").arg(i))},
                                             {"company_id", json::toStd(id)},
                                             {"name", "年度采购"},
                                             {"sales_stage", "proposing"},
                                             {"created_at", "2024-05-02T08:00:00Z"}}});
        backend.route("GET", QStringLiteral("/api/v1/projects/by-company/") + id, FakeReply::json(json::dumpBytes(deals)));
    }
    backend.route("GET", QStringLiteral("/api/v1/contracts"), [](const RecordedRequest &r) {
        const int skip = r.query(QStringLiteral("skip")).toInt();
        const int limit = r.query(QStringLiteral("limit")).toInt();
        Json items = Json::array();
        for (int i = skip; i < std::min(contractCount, skip + limit); ++i)
            items.push_back(Json{{"id", json::toStd(QStringLiteral("k%1").arg(i))},
                                 {"company_id", json::toStd(QStringLiteral("c%1").arg(i))},
                                 {"title", "服务合同"},
                                 {"amount", 12000},
                                 {"status", "active"},
                                 {"created_at", "2024-05-03T08:00:00Z"}});
        return FakeReply::json(json::dumpBytes(Json{{"items", items}, {"total", contractCount}}));
    });
    // The import reads the pending list too; none here.
    backend.route("GET", QStringLiteral("/api/v1/pending"), FakeReply::json("[]"));
    // Paged by "offset" where clients and contracts use "skip", and sent without a total, so a
    // reader can tell the end only by a page shorter than its limit.
    backend.route("GET", QStringLiteral("/api/v1/agent/sales-actions"), [](const RecordedRequest &r) {
        const int offset = r.query(QStringLiteral("offset")).toInt();
        const int limit = r.query(QStringLiteral("limit")).toInt();
        Json items = Json::array();
        for (int i = offset; i < std::min(actionCount, offset + limit); ++i)
            items.push_back(Json{{"id", json::toStd(QStringLiteral("a%1").arg(i))},
                                 {"client_id", json::toStd(QStringLiteral("c%1").arg(i))},
                                 {"title", "回访"},
                                 {"status", "scheduled"},
                                 {"created_at", "2024-05-03T08:00:00Z"}});
        return FakeReply::json(json::dumpBytes(Json{{"items", items}}));
    });
}

// ---------------------------------------------------------------- floor

class Floor
{
public:
    // Opens the file and creates the tables ahead of the timed run(). The inserts bind by
    // position, so column order has to follow the key lists in run(), not the names: p.client_id
    // is filled from "company_id".
    Floor(QString baseUrl, const QString &dbPath)
        : m_base(std::move(baseUrl))
    {
        sqlite3_open(dbPath.toUtf8().constData(), &m_db);
        // insert() commits once per call, some 4,000 times in a full run, so the journal mode
        // weighs directly on the floor's time.
        exec("PRAGMA journal_mode=WAL");
        exec("CREATE TABLE c (id TEXT PRIMARY KEY, name TEXT, industry TEXT, created_at TEXT)");
        exec("CREATE TABLE f (id TEXT PRIMARY KEY, company_id TEXT, summary TEXT, created_at TEXT)");
        exec("CREATE TABLE p (id TEXT PRIMARY KEY, client_id TEXT, name TEXT, stage TEXT, created_at TEXT)");
        exec("CREATE TABLE k (id TEXT PRIMARY KEY, client_id TEXT, title TEXT, amount TEXT, status TEXT, created_at TEXT)");
        exec("CREATE TABLE a (id TEXT PRIMARY KEY, client_id TEXT, title TEXT, status TEXT, created_at TEXT)");
    }
    // insert() finalizes its statement before it returns, so none is left open to make the close
    // fail as busy.
    ~Floor() { sqlite3_close(m_db); }

    // Returns the rows written: at full size 2,000 clients, 6,000 follow-ups, 2,000 deals, 500
    // contracts and 1,000 actions, 11,500 in all. Counting restarts with each call.
    qint64 run()
    {
        m_records = 0;
        // A page under 200 ends the walk. 2,000 clients fill ten pages exactly, so an eleventh GET
        // returns an empty one; the loop over fours is then skipped, and no event loop waits for
        // replies that were never asked for.
        for (int offset = 0;; offset += 200) {
            const Json page = get(QStringLiteral("/api/v1/clients?skip=%1&limit=200").arg(offset));
            const Json &items = page["items"];
            insert("INSERT OR REPLACE INTO c VALUES (?,?,?,?)", items, {"id", "name", "industry", "created_at"});
            for (size_t i = 0; i < items.size(); i += 4) {
                // Four clients at once, as the import walks them: each one's
                // follow-ups, then its deals, so four requests in flight.
                int open = 0;
                // Both the loop that waits for these clients and the context of their connections.
                // The handlers hold it and the counter by reference, which is sound because exec()
                // below returns only once the last handler has brought the counter to zero.
                QEventLoop chunk;
                for (size_t j = i; j < std::min(items.size(), i + 4); ++j) {
                    const QString id = QString::fromStdString(items[j]["id"].get<std::string>());
                    // Counts clients, not requests. Replies are delivered by the event loop, which
                    // does not run until exec(), so the counter reaches its full 4 before the
                    // first handler can lower it.
                    ++open;
                    QNetworkReply *followups =
                        start(QStringLiteral("/api/v1/clients/") + id + QStringLiteral("/followups?skip=0&limit=200"));
                    // The deals request starts inside this handler, which keeps one request per
                    // client in flight. finish() is evaluated before insert() opens its
                    // transaction, and insert() never returns to the event loop midway, so
                    // transactions of different clients cannot nest on the one connection.
                    QObject::connect(followups, &QNetworkReply::finished, &chunk, [this, followups, id, &open, &chunk] {
                        insert("INSERT OR REPLACE INTO f VALUES (?,?,?,?)", finish(followups),
                               {"id", "company_id", "summary", "created_at"});
                        QNetworkReply *deals =
                            start(QStringLiteral("/api/v1/projects/by-company/") + id + QStringLiteral("?active_only=false"));
                        QObject::connect(deals, &QNetworkReply::finished, &chunk, [this, deals, &open, &chunk] {
                            insert("INSERT OR REPLACE INTO p VALUES (?,?,?,?,?)", finish(deals),
                                   {"id", "company_id", "name", "sales_stage", "created_at"});
                            if (--open == 0)
                                chunk.quit();
                        });
                    });
                }
                // Waits for the slowest of the four before the next four start: these are batches,
                // not a window that refills as each client ends.
                chunk.exec();
            }
            if (items.size() < 200)
                break;
        }
        // Contracts come 50 to a page and strictly one after the other: 500 of them take ten full
        // pages and an empty eleventh.
        for (int skip = 0;; skip += 50) {
            const Json page = get(QStringLiteral("/api/v1/contracts?skip=%1&limit=50").arg(skip));
            insert("INSERT OR REPLACE INTO k VALUES (?,?,?,?,?,?)", page["items"],
                   {"id", "company_id", "title", "amount", "status", "created_at"});
            if (page["items"].size() < 50)
                break;
        }
        // 1,000 actions take five full pages and an empty sixth.
        for (int offset = 0;; offset += 200) {
            const Json page = get(QStringLiteral("/api/v1/agent/sales-actions?limit=200&offset=%1").arg(offset));
            insert("INSERT OR REPLACE INTO a VALUES (?,?,?,?,?)", page["items"],
                   {"id", "client_id", "title", "status", "created_at"});
            if (page["items"].size() < 200)
                break;
        }
        return m_records;
    }

private:
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    QNetworkReply *start(const QString &path) { return m_net.get(QNetworkRequest(QUrl(m_base + path))); }

    // Serves two callers: get() passes a reply still running, and the handlers in run() one that
    // has just finished. A body that does not parse counts as an empty list.
    static Json finish(QNetworkReply *reply)
    {
        // For a finished reply the signal has already gone out, and a loop waiting for it would
        // never quit.
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const auto body = json::parse(reply->readAll());
        // Deferred because this may run inside the reply's own finished signal, where deleting it
        // at once would destroy the sender while it is still emitting.
        reply->deleteLater();
        return body ? *body : Json::array();
    }

    Json get(const QString &path) { return finish(start(path)); }

    // One call is one transaction around one prepared statement. The keys must match the question
    // marks in number and order.
    void insert(const char *sql, const Json &items, std::initializer_list<const char *> keys)
    {
        exec("BEGIN");
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        for (const auto &item : items) {
            int index = 1;
            for (const char *key : keys) {
                // Strings are bound as they are, since dump() would add quotes; other values go
                // through dump(), so the amount 12000 becomes the text "12000". A missing key is
                // stored as an empty string, not as NULL.
                const std::string text = item.contains(key) ? (item[key].is_string() ? item[key].get<std::string>()
                                                                                      : item[key].dump())
                                                            : std::string();
                // SQLITE_TRANSIENT makes SQLite copy the bytes: the string dies at the end of this
                // pass, before sqlite3_step() reads the value. Parameter numbers start at 1.
                sqlite3_bind_text(stmt, index++, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
            }
            sqlite3_step(stmt);
            // A stepped statement must be reset before the next record can be bound to it.
            sqlite3_reset(stmt);
            ++m_records;
        }
        sqlite3_finalize(stmt);
        exec("COMMIT");
    }

    QString m_base;
    sqlite3 *m_db = nullptr;
    QNetworkAccessManager m_net;
    qint64 m_records = 0;
};

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    // Has to come before routeBackend(), which registers routes for as many clients as the count
    // says at that moment. 0.1 gives 200 clients, 50 contracts and 100 actions; text that is no
    // number scales them all to 0.
    if (argc > 1) {
        const double scale = QString::fromLocal8Bit(argv[1]).toDouble();
        clientCount = int(clientCount * scale);
        contractCount = int(contractCount * scale);
        actionCount = int(actionCount * scale);
    }
    SyncFixture fx;
    routeBackend(fx.backend());

    std::vector<double> seeder;
    std::vector<double> floor;
    SeedResult last;
    QTemporaryDir dir;
    for (int run = 0; run < runs; ++run) {
        // A fresh space each run, so every record is a new row.
        const QString tenant = QStringLiteral("bench%1").arg(run);
        // The repositories and the session both move to the new tenant before the capture below,
        // which is given no tenant name itself.
        resetRepositoriesForTenant(tenant);
        ApiClient::instance().session().tenantId = tenant;
        const auto scope = bench::await(TenantScope::capture());
        LocalDataSeeder s(*scope, std::make_shared<CloudSeedSource>());
        QElapsedTimer t;
        t.start();
        last = bench::await(s.run());
        seeder.push_back(double(t.nsecsElapsed()) / 1e6);

        // A new file per run, as a reused one would already hold the tables and rows. Built before
        // the timer restarts, and closed after the reading is taken, so neither counts towards the
        // floor.
        Floor bare(fx.backend().baseUrl(), dir.filePath(QStringLiteral("floor%1.db").arg(run)));
        t.restart();
        (void)bare.run();
        floor.push_back(double(t.nsecsElapsed()) / 1e6);
        std::printf("run %d: seeder %.1f ms, floor %.1f ms\n", run + 1, seeder.back(), floor.back());
        // Piped output is buffered, so without the flush a run's line could appear long after the
        // run.
        std::fflush(stdout);
    }
    // Each side gets its own median, so the ratio may set the seeder's time from one run against
    // the floor's from another.
    const double s = median(seeder);
    const double f = median(floor);
    // The counts are those of the last run only; at full size the backend offers 2,000, 6,000,
    // 2,000, 500 and 1,000.
    std::printf("seeder: clients=%lld followups=%lld projects=%lld contracts=%lld actions=%lld complete=%d\n",
                static_cast<long long>(last.clients), static_cast<long long>(last.followups),
                static_cast<long long>(last.projects), static_cast<long long>(last.contracts),
                static_cast<long long>(last.actions), int(last.complete));
    // The goal is only printed: the exit code is 0 at any ratio.
    std::printf("%-28s %9.1f ms   floor %9.1f ms   ratio %.2f (goal <= 1.50)\n", "first-start import", s, f, s / f);
    return 0;
}
