// The sync engine against floors measured in the same run, each doing the
// same work with bare tools: pushing 10,000 queued changes to the fake
// backend on loopback (floor: reading the same outbox rows with one prepared
// statement, one bare POST of the same bytes, deleting the same rows in one
// transaction), and pulling and applying 10 pages of 500 contact changes
// (floor: 10 bare GETs of the same pages, parsing them with the same JSON
// library, prepared inserts of the rows in one transaction per page). Both
// floors use the database settings the app uses (WAL, default sync).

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

QCoro::Task<QByteArray> sendBare(QNetworkAccessManager &nam, QUrl url, QByteArray body, bool post)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    std::unique_ptr<QNetworkReply> reply(post ? nam.post(request, body) : nam.get(request));
    co_await qCoro(reply.get()).waitForFinished();
    co_return reply->readAll();
}

sqlite3 *openLikeTheApp(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    return db;
}

// Read the outbox in push order, post the body, delete the rows: the push's own work, bare.
QCoro::Task<double> pushFloor(QString copyPath, QUrl url, QByteArray body)
{
    sqlite3 *db = openLikeTheApp(copyPath);
    QNetworkAccessManager nam;
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *read = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, entity_type, entity_id, op, data_json, created_at, attempts FROM local_sync_outbox "
                       "ORDER BY created_at, rowid",
                       -1, &read, nullptr);
    std::vector<std::string> ids;
    QByteArrayList texts;
    while (sqlite3_step(read) == SQLITE_ROW) {
        ids.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(read, 0)));
        texts.append(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(read, 4)), sqlite3_column_bytes(read, 4)));
    }
    sqlite3_finalize(read);
    (void)co_await sendBare(nam, url, body, true);
    sqlite3_stmt *remove = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM local_sync_outbox WHERE id = ?", -1, &remove, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto &id : ids) {
        sqlite3_bind_text(remove, 1, id.c_str(), int(id.size()), SQLITE_STATIC);
        sqlite3_step(remove);
        sqlite3_reset(remove);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_finalize(remove);
    sqlite3_close(db);
    if (texts.size() != pushCount)
        std::printf("push floor read %lld rows\n", qint64(texts.size()));
    co_return ms;
}

// Get each page, parse it, insert its rows in one transaction.
QCoro::Task<double> pullFloor(QList<QUrl> urls)
{
    QTemporaryDir dir;
    sqlite3 *db = openLikeTheApp(dir.filePath(QStringLiteral("floor.db")));
    sqlite3_exec(db,
                 "CREATE TABLE local_contacts (id TEXT PRIMARY KEY, client_id TEXT, name TEXT NOT NULL, company TEXT, "
                 "phone TEXT, email TEXT, needs_json TEXT, tags_json TEXT, created_at INTEGER, updated_at INTEGER);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO local_contacts (id, client_id, name, phone, email, needs_json, tags_json, "
                       "created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    QNetworkAccessManager nam;
    QElapsedTimer timer;
    timer.start();
    for (const QUrl &url : urls) {
        const QByteArray body = co_await sendBare(nam, url, {}, false);
        const Json page = Json::parse(body.cbegin(), body.cend());
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const Json &change : page["changes"]) {
            const Json &d = change["data"];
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
    co_return ms;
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
    // The floor reads and deletes the same rows in a copy of the same file.
    QTemporaryDir floorDir;
    const QString floorCopy = floorDir.filePath(QStringLiteral("outbox.db"));
    {
        sqlite3 *source = openLikeTheApp(LocalDatabase::filePathFor(QStringLiteral("t1")));
        const QByteArray into = "VACUUM INTO '" + floorCopy.toUtf8() + "'";
        sqlite3_exec(source, into.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(source);
    }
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
    const double pushFloorMs =
        runTaskValue(pushFloor(floorCopy, QUrl(fx.backend().baseUrl() + QStringLiteral("/api/v1/sync/push")), sentBody));
    std::printf("pushed %lld changes in %d request(s), %lld bytes, outbox left %zu\n", qint64(pushed.accepted),
                int(fx.backend().countTo(QStringLiteral("/api/v1/sync/push"))) - 1, qint64(sentBody.size()),
                fx.outbox().size());
    report("push 10,000 changes", pushMs, pushFloorMs);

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
    fx.backend().clearRequests();
    timer.restart();
    const qint64 applied = runTaskValue(engine->pullType(QStringLiteral("contact")), std::chrono::minutes(2));
    const double pullMs = double(timer.nsecsElapsed()) / 1e6;
    QList<QUrl> pageUrls;
    for (const auto &request : fx.backend().requestsTo(QStringLiteral("/api/v1/sync/pull/contact")))
        pageUrls.append(request.url);
    std::printf("applied %lld changes from %lld pages\n", applied, qint64(pageUrls.size()));
    report("pull + apply 10 x 500 changes", pullMs, runTaskValue(pullFloor(pageUrls)));
    return 0;
}
