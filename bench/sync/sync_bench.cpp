// The sync engine against floors measured in the same run: pushing 10,000
// queued changes to the fake backend on loopback (floor: posting the same
// bytes with a bare QNetworkAccessManager), and pulling and applying 10 pages
// of 500 contact changes (floor: inserting the same rows with prepared
// statements straight on SQLite, one transaction per page).

#include "tests/data/sync/sync_fixture.h"

#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_first_write.h"
#include "app/data/sync/sync_engine.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <qcoro/qcoronetworkreply.h>
#include <sqlite3.h>

#include <cstdio>

using namespace corvana;
using namespace corvana::test;

namespace {

constexpr int pushCount = 10'000;
constexpr int pages = 10;
constexpr int pageSize = 500;

Json contactData(int i)
{
    Json d = Json::object();
    d["id"] = json::toStd(QStringLiteral("c-%1").arg(i));
    d["name"] = json::toStd(QStringLiteral("联系人%1").arg(i));
    d["client_id"] = "k1";
    d["phone"] = json::toStd(QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')));
    d["email"] = "someone@example.com";
    d["needs"] = Json::array({"报价", "演示"});
    d["tags"] = Json::array();
    d["created_at"] = "2024-05-01T00:00:00Z";
    d["updated_at"] = "2024-05-02T00:00:00Z";
    return d;
}

QCoro::Task<int> postBare(QUrl url, QByteArray body)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> reply(nam.post(request, body));
    co_await qCoro(reply.get()).waitForFinished();
    (void)reply->readAll();
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

double sqliteFloor(const std::vector<Json> &changes)
{
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    sqlite3_open(dir.filePath(QStringLiteral("floor.db")).toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE local_contacts (id TEXT PRIMARY KEY, client_id TEXT, name TEXT NOT NULL, company TEXT, "
                 "phone TEXT, email TEXT, needs_json TEXT, tags_json TEXT, created_at INTEGER, updated_at INTEGER);"
                 "CREATE TABLE local_sync_outbox (id TEXT PRIMARY KEY, entity_type TEXT, entity_id TEXT);"
                 "CREATE INDEX o ON local_sync_outbox(entity_type, entity_id);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO local_contacts (id, client_id, name, phone, email, needs_json, tags_json, "
                       "created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    QElapsedTimer timer;
    timer.start();
    for (int p = 0; p < pages; ++p) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < pageSize; ++i) {
            const Json &d = changes[size_t(p * pageSize + i)]["data"];
            const std::string id = d["id"], name = d["name"], phone = d["phone"], email = d["email"];
            const std::string needs = d["needs"].dump(), tags = d["tags"].dump();
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, "k1", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, phone.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, email.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 6, needs.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 7, tags.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 8, 1714521600);
            sqlite3_bind_int64(insert, 9, 1714608000);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ms;
}

void report(const char *what, double ms, double floorMs)
{
    std::printf("%-34s %9.1f ms   floor %9.1f ms   ratio %5.2fx\n", what, ms, floorMs, ms / floorMs);
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    SyncFixture fx;
    fx.acceptAllPushes();

    // --- push ---
    LocalWriteJob fill = [](LocalDbSession &s) {
        const DateTime now = DateTime::now();
        for (int i = 0; i < pushCount; ++i) {
            Json d = contactData(i);
            d["op"] = "create";
            s.insert(newOutboxEntry(now, json::dump(d), QStringLiteral("c-%1").arg(i), QStringLiteral("contact"), newId(),
                                    QStringLiteral("create"), now));
        }
        return std::vector<OutboxChange>{};
    };
    runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("bench"), fill));
    QElapsedTimer timer;
    timer.start();
    if (qEnvironmentVariableIsSet("SYNC_BENCH_PHASES")) {
        const auto rows = runTaskValue(fx.db()->outboxInOrder());
        std::printf("  read outbox %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const auto groups = groupOutboxForPush(rows);
        std::printf("  group %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        std::vector<Json> parsed;
        for (const auto &r : groups.front().rows)
            parsed.push_back(*json::parse(r.get(LocalSyncOutboxTable::dataJson)));
        std::printf("  parse %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        Json body = Json::object();
        body["changes"] = Json(std::move(parsed));
        const QByteArray bytes = json::dumpBytes(body);
        std::printf("  dump %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
    }
    const PushResult pushed = runTaskValue(runTaskValue(SyncEngine::create())->push(), std::chrono::minutes(2));
    const double pushMs = double(timer.nsecsElapsed()) / 1e6;
    const QByteArray sentBody = fx.backend().requests().back().body;
    timer.restart();
    (void)runTaskValue(postBare(QUrl(fx.backend().baseUrl() + QStringLiteral("/api/v1/sync/push")), sentBody));
    const double postMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("pushed %lld changes in %d request(s), %lld bytes, outbox left %zu\n", qint64(pushed.accepted),
                int(fx.backend().countTo(QStringLiteral("/api/v1/sync/push"))) - 1, qint64(sentBody.size()),
                fx.outbox().size());
    report("push 10,000 changes", pushMs, postMs);

    // --- pull and apply ---
    std::vector<Json> changes;
    for (int i = 0; i < pages * pageSize; ++i) {
        Json c = Json::object();
        c["op"] = "create";
        c["data"] = contactData(i);
        c["server_time"] = json::toStd(QString::number(i));
        changes.push_back(c);
    }
    std::vector<QByteArray> bodies;
    for (int p = 0; p < pages; ++p) {
        const Json slice(std::vector<Json>(changes.begin() + p * pageSize, changes.begin() + (p + 1) * pageSize));
        bodies.push_back(pageJson(slice, p + 1 < pages));
    }
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/contact"), [&bodies](const RecordedRequest &r) {
        const QString since = r.query(QStringLiteral("since"));
        const int page = since.isEmpty() ? 0 : (since.toInt() + 1) / pageSize;
        return FakeReply::json(bodies[size_t(std::min(page, pages - 1))]);
    });
    if (qEnvironmentVariableIsSet("SYNC_BENCH_PHASES")) {
        SyncChangeApplier applier(fx.db());
        timer.restart();
        for (int p = 0; p < pages; ++p)
            (void)runTaskValue(applier.applyPage(QStringLiteral("contact"),
                                                 std::vector<Json>(changes.begin() + p * pageSize, changes.begin() + (p + 1) * pageSize)));
        std::printf("  apply only %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        for (int p = 0; p < pages; ++p)
            (void)runTaskValue(SyncEngine(SyncEngineOptions{fx.backend().baseUrl(), {}, {}, fx.db(), {}}).pullRequest(QStringLiteral("contact"), p ? std::optional<QString>(QString::number(p * pageSize - 1)) : std::nullopt));
        std::printf("  requests only %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
    }
    auto engine = runTaskValue(SyncEngine::create());
    timer.restart();
    const qint64 applied = runTaskValue(engine->pullType(QStringLiteral("contact")), std::chrono::minutes(2));
    const double pullMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("applied %lld changes from %d pages\n", applied, fx.backend().countTo(QStringLiteral("/api/v1/sync/pull/contact")));
    report("pull + apply 10 x 500 changes", pullMs, sqliteFloor(changes));
    return 0;
}
