// The sync engine against floors measured in the same run, each doing the
// same unavoidable work with bare tools: pushing 10,000 queued changes to the
// fake backend on loopback (floor: reading the same outbox rows with one
// prepared statement, checking each change is a JSON object with the same JSON
// library, bare POSTs of the same bytes (the push sends 500 changes a request), deleting the same rows in one
// transaction), and pulling and applying 10 pages of 500 contact changes
// (floor: 10 bare GETs of the same pages, parsing them with the same JSON
// library, reading the two dates of each, prepared inserts of the rows in one
// transaction per page). Both floors work on a copy of the app's own file with
// its settings (WAL, default sync), so tables and indexes are the same.
// Each figure is the median of five rounds, engine and floor alternating.

#include "tests/data/sync/sync_fixture.h"

#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_first_write.h"
#include "app/data/sync/server_records.h"
#include "app/data/sync/sync_engine.h"
#include "tests/support/test_main.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <qcoro/qcoronetworkreply.h>
#include <sqlite3.h>

#include <algorithm>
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

QString copyOfTheApp(const QTemporaryDir &dir)
{
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    sqlite3 *source = openLikeTheApp(LocalDatabase::filePathFor(QStringLiteral("t1")));
    const QByteArray into = "VACUUM INTO '" + copy.toUtf8() + "'";
    sqlite3_exec(source, into.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(source);
    return copy;
}

// Read the outbox in push order, post the bodies, delete the rows: the push's own work, bare.
// The push sends at most 500 changes a request, so the floor posts the same bodies in turn.
QCoro::Task<double> pushFloor(QString copyPath, QUrl url, QByteArrayList bodies)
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
    // Every change must be a JSON object before it goes: a row that is not is dropped.
    qsizetype objects = 0;
    for (const QByteArray &text : std::as_const(texts))
        objects += (!text.isEmpty() && text.front() == '{' && Json::accept(text.cbegin(), text.cend())) ? 1 : 0;
    for (const QByteArray &body : std::as_const(bodies))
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
    if (texts.size() != pushCount || objects != pushCount)
        std::printf("push floor read %lld rows, %lld objects\n", qint64(texts.size()), qint64(objects));
    co_return ms;
}

// Get each page, parse it, insert its rows in one transaction, into a copy
// of the app's own file (same table, same indexes).
QCoro::Task<double> pullFloor(QString copyPath, QList<QUrl> urls)
{
    sqlite3 *db = openLikeTheApp(copyPath);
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
            const std::string created = d["created_at"], updated = d["updated_at"];
            const qint64 createdAt = QDateTime::fromString(QLatin1String(created), Qt::ISODate).toSecsSinceEpoch();
            const qint64 updatedAt = QDateTime::fromString(QLatin1String(updated), Qt::ISODate).toSecsSinceEpoch();
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, "k1", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, phone.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, email.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 6, needs.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 7, tags.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 8, createdAt);
            sqlite3_bind_int64(insert, 9, updatedAt);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM local_contacts", -1, &count, nullptr);
    if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int(count, 0) != pages * pageSize)
        std::printf("pull floor wrote %d rows: %s\n", sqlite3_column_int(count, 0), sqlite3_errmsg(db));
    sqlite3_finalize(count);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    co_return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char *what, const std::vector<double> &ms, const std::vector<double> &floorMs)
{
    std::printf("%-34s %9.1f ms   floor %9.1f ms   ratio %5.2fx   (rounds:", what, median(ms), median(floorMs),
                median(ms) / median(floorMs));
    for (size_t i = 0; i < ms.size(); ++i)
        std::printf(" %.0f/%.0f", ms[i], floorMs[i]);
    std::printf(")\n");
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    SyncFixture fx;
    // The backend answers both arms alike and at no cost: parsing a 2 MB body
    // on this same thread is the server's work, not the client's, and its
    // 30-100 ms swing decided the ratio. What was sent is checked after each
    // round, outside the timing.
    const QString pushPath = QStringLiteral("/api/v1/sync/push");
    static_assert(pushCount % SyncEngine::pushChunkSize == 0, "every push request is a full chunk");
    fx.backend().route("POST", pushPath,
                       FakeReply::json(QByteArray(R"({"accepted":)") + QByteArray::number(qint64(SyncEngine::pushChunkSize))
                                       + R"(,"rejected":0})"));
    // Medians of a few rounds for the engine and for each floor alike: the
    // machine is shared, and one slow moment must not decide a ratio.
    const int rounds = qEnvironmentVariableIntValue("SYNC_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("SYNC_BENCH_ROUNDS") : 5;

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
    std::vector<double> pushMs;
    std::vector<double> pushFloorMs;
    qint64 sentBytes = 0;
    PushResult pushed;
    for (int round = 0; round < rounds; ++round) {
        runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("bench"), fill));
        // The floor reads and deletes the same rows in a copy of the same file.
        QTemporaryDir floorDir;
        const QString floorCopy = copyOfTheApp(floorDir);
        auto engine = runTaskValue(SyncEngine::create());
        fx.backend().clearRequests(); // the last floor's posts
        QElapsedTimer timer;
        timer.start();
        pushed = runTaskValue(engine->push(), std::chrono::minutes(2));
        pushMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        QByteArrayList bodies;
        size_t sentChanges = 0;
        sentBytes = 0;
        for (const auto &request : fx.backend().requestsTo(pushPath)) {
            bodies.append(request.body);
            sentBytes += request.body.size();
            if (const auto sent = json::parse(request.body))
                sentChanges += (*sent)["changes"].size();
        }
        fx.backend().clearRequests();
        pushFloorMs.push_back(runTaskValue(pushFloor(floorCopy, QUrl(fx.backend().baseUrl() + pushPath), bodies)));
        if (sentChanges != size_t(pushCount))
            std::printf("round %d sent %zu changes\n", round, sentChanges);
    }
    std::printf("pushed %lld changes per round, %lld bytes, outbox left %zu, median of %d rounds\n", qint64(pushed.accepted),
                sentBytes, fx.outbox().size(), rounds);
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
        QElapsedTimer timer;
        timer.start();
        for (const auto &change : changes)
            (void)contactFromServerJson(change["data"]);
        std::printf("  read 5,000 contact records %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        for (const auto &body : bodies)
            (void)json::parse(body);
        std::printf("  parse 10 pages %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> pullMs;
    std::vector<double> pullFloorMs;
    qint64 applied = 0;
    QList<QUrl> pageUrls;
    for (int round = 0; round < rounds; ++round) {
        // Every round starts from an empty table and no cursor, as a first pull does.
        runTaskValue(fx.db()->remove(LocalContactsTable::def, LocalFilter{}));
        QTemporaryDir floorDir;
        auto engine = runTaskValue(SyncEngine::create());
        runTask(engine->dropCursor(QStringLiteral("contact")));
        fx.backend().clearRequests();
        QElapsedTimer timer;
        timer.start();
        applied = runTaskValue(engine->pullType(QStringLiteral("contact")), std::chrono::minutes(2));
        pullMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        pageUrls.clear();
        for (const auto &request : fx.backend().requestsTo(QStringLiteral("/api/v1/sync/pull/contact")))
            pageUrls.append(request.url);
        pullFloorMs.push_back(runTaskValue(pullFloor(copyOfTheApp(floorDir), pageUrls)));
    }
    std::printf("applied %lld changes from %lld pages per round, median of %d rounds\n", applied, qint64(pageUrls.size()),
                rounds);
    report("pull + apply 10 x 500 changes", pullMs, pullFloorMs);
    return 0;
}
