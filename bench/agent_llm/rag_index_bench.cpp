// A first index run of 5,000 records (1,250 clients, each with a positioned
// contact, an open deal and a follow-up) with the bigram embedder, against the
// same texts embedded by BigramEmbedder and written in one prepared-insert
// transaction on the raw SQLite C API (the same table and index), in one run (medians of 5). Goal: at
// most 1.5 times the floor, and no stall of a 5 ms UI-thread timer of 50 ms
// or more while the run goes.
//
// By hand: `bench-rag_index --model [scale]` runs one first index of 30,000
// documents (times the scale) with the on-device engine over the generated
// model and its tokenizer, then one retrieval over them, and reports the
// times and the process's memory.

#include "app/agent/llm/bigram_embedder.h"
#include "app/agent/llm/local_vector_store.h"
#include "app/agent/llm/onnx_embedding_engine.h"
#include "app/agent/llm/rag/rag_retriever.h"
#include "app/agent/llm/rag/local_rag_indexer.h"
#include "app/core/api_client.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_row.h"
#include "app/data/local_db/local_tables.h"
#include "app/data/local_db/tenant_scope.h"
#include "bench/bench_await.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace corvana;
using namespace corvana::test;

namespace {

constexpr int runs = 5;
int clientCount = 1250;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void populate(const std::shared_ptr<LocalDatabase> &db)
{
    const DateTime at = DateTime::local(2024, 5, 1, 9);
    bench::await(db->transaction([at](LocalDbSession &s) {
        for (int i = 0; i < clientCount; ++i) {
            const QString id = QStringLiteral("k%1").arg(i);
            LocalClientsCompanion client;
            client.set(LocalClientsTable::id, id)
                .set(LocalClientsTable::name, QStringLiteral("客户%1号科技有限公司").arg(i))
                .set(LocalClientsTable::industry, std::optional<QString>(QStringLiteral("制造")))
                .set(LocalClientsTable::city, std::optional<QString>(i % 2 ? QStringLiteral("上海") : QStringLiteral("杭州")))
                .set(LocalClientsTable::createdAt, at);
            s.insert(client);
            LocalContactsCompanion contact;
            contact.set(LocalContactsTable::id, QStringLiteral("c%1").arg(i))
                .set(LocalContactsTable::clientId, std::optional<QString>(id))
                .set(LocalContactsTable::name, QStringLiteral("联系人%1").arg(i))
                .set(LocalContactsTable::position, std::optional<QString>(QStringLiteral("采购经理")))
                .set(LocalContactsTable::phone, std::optional<QString>(QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0'))))
                .set(LocalContactsTable::createdAt, at);
            s.insert(contact);
            LocalProjectsCompanion deal;
            deal.set(LocalProjectsTable::id, QStringLiteral("d%1").arg(i))
                .set(LocalProjectsTable::clientId, id)
                .set(LocalProjectsTable::name, QStringLiteral("项目%1期").arg(i))
                .set(LocalProjectsTable::salesStage, QStringLiteral("proposing"))
                .set(LocalProjectsTable::amount, std::optional<QString>(QStringLiteral("%1万").arg(i % 90 + 10)))
                .set(LocalProjectsTable::createdAt, at);
            s.insert(deal);
            LocalFollowupsCompanion followup;
            followup.set(LocalFollowupsTable::id, QStringLiteral("f%1").arg(i))
                .set(LocalFollowupsTable::companyId, std::optional<QString>(id))
                .set(LocalFollowupsTable::summary, std::optional<QString>(QStringLiteral("第%1次拜访，客户关注交付周期与售后响应").arg(i)))
                .set(LocalFollowupsTable::needsJson, QStringLiteral(R"(["报价","演示"])"))
                .set(LocalFollowupsTable::createdAt, at.addMicroseconds(qint64(i) * 1'000'000));
            s.insert(followup);
        }
    }));
}

// The records' own writes copied into the file before the run (as the floor's
// fresh file has none waiting): otherwise the run's commit, past the log's
// size limit, also checkpoints the records the benchmark just wrote. A first
// index right after an import pays that too; it is the import's cost, left
// out here.
void checkpoint(const QString &path)
{
    sqlite3 *db = nullptr;
    int log = -1;
    int copied = -1;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK
        || sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) != SQLITE_OK
        || copied != log) {
        std::fprintf(stderr, "checkpoint of %s failed (%d of %d frames)\n", qPrintable(path), copied, log);
        std::exit(1);
    }
    sqlite3_close(db);
}

// The floor: the index's own texts, embedded and written with one prepared
// insert in one transaction, into a file journalled as the app's are (WAL):
// a fresh file in rollback mode writes each page once, WAL twice.
double floorRun(const std::vector<std::pair<QString, QString>> &documents, const QString &path)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE local_embeddings (id TEXT NOT NULL PRIMARY KEY, content TEXT NOT NULL, vector BLOB NOT "
                 "NULL, metadata_json TEXT NOT NULL DEFAULT '{}', updated_at INTEGER NOT NULL)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE INDEX local_embeddings_updated_idx ON local_embeddings (updated_at)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO local_embeddings VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (const auto &[id, text] : documents) {
        const QByteArray blob = encodeEmbeddingVector(BigramEmbedder::embed(text));
        const QByteArray idBytes = id.toUtf8();
        const QByteArray textBytes = text.toUtf8();
        const QByteArray metadata = R"({"embedding_version":"v1-bigram"})";
        sqlite3_bind_text(insert, 1, idBytes.constData(), int(idBytes.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, textBytes.constData(), int(textBytes.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 3, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, metadata.constData(), int(metadata.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, 1714550400);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return double(t.nsecsElapsed()) / 1e6;
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

int modelRun(double scale)
{
    clientCount = int(7500 * scale);
    SyncFixture fx;
    resetRepositoriesForTenant(QStringLiteral("bench-model"));
    ApiClient::instance().session().tenantId = QStringLiteral("bench-model");
    const auto db = LocalDatabase::current();
    populate(db);
    QFile tokenizer(QStringLiteral(CORVANA_BENCH_TOKENIZER));
    if (!tokenizer.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no tokenizer at %s\n", CORVANA_BENCH_TOKENIZER);
        return 1;
    }
    const auto engine = bench::await(OnnxEmbeddingEngine::open(
        QStringLiteral(CORVANA_CV_ONNX), QStringLiteral(CORVANA_BENCH_MODEL), QString::fromUtf8(tokenizer.readAll())));
    const double before = statusMiB("VmRSS:");

    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    QElapsedTimer t;
    t.start();
    gap.start();
    ticker.start();
    bench::await(LocalRagIndexer::create(db, engine)->run());
    const double indexMs = double(t.nsecsElapsed()) / 1e6;
    ticker.stop();
    const double afterIndex = statusMiB("VmRSS:");

    // What a prompt does: a store opened over the new index, then one block.
    t.restart();
    const auto store = LocalVectorStore::create(engine, db);
    bench::await(store->load());
    const double loadMs = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    const auto block = bench::await(RagRetriever(store).ragContextBlock(QStringLiteral("哪些客户关注交付周期与售后响应")));
    const double retrieveMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("first index of %lld documents with the generated model: %.1f s (%.2f ms a document), longest "
                "UI-thread timer gap %lld ms\n",
                static_cast<long long>(store->ids().size()), indexMs / 1000,
                indexMs / double(std::max<qsizetype>(store->ids().size(), 1)),
                static_cast<long long>(longest));
    std::printf("store load %.1f ms, one retrieval %.1f ms (%lld characters)\n", loadMs, retrieveMs,
                static_cast<long long>(block ? block->size() : 0));
    std::printf("memory: %.0f MiB before the run, %.0f MiB after it, %.0f MiB with the second store, peak %.0f MiB\n",
                before, afterIndex, statusMiB("VmRSS:"), statusMiB("VmHWM:"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--model") == 0)
        return modelRun(argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.0);
    if (argc > 1)
        clientCount = int(clientCount * QString::fromLocal8Bit(argv[1]).toDouble());
    SyncFixture fx;
    QTemporaryDir dir;
    std::vector<double> indexer;
    std::vector<double> floor;
    std::vector<double> stalls;
    size_t documents = 0;
    for (int run = 0; run < runs; ++run) {
        const QString tenant = QStringLiteral("bench%1").arg(run);
        resetRepositoriesForTenant(tenant);
        ApiClient::instance().session().tenantId = tenant;
        const auto db = LocalDatabase::current();
        populate(db);
        checkpoint(LocalDatabase::filePathFor(LocalDatabase::currentTenantKey()));

        // The UI thread's 5 ms timer: the longest gap between its ticks while the run goes.
        QElapsedTimer gap;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.restart());
        });
        auto index = LocalRagIndexer::create(db, std::make_shared<BigramEmbedder>());
        QElapsedTimer t;
        t.start();
        gap.start();
        ticker.start();
        bench::await(index->run());
        indexer.push_back(double(t.nsecsElapsed()) / 1e6);
        ticker.stop();
        stalls.push_back(double(longest));

        std::vector<std::pair<QString, QString>> texts;
        for (const auto &row : bench::await(db->selectRows<LocalEmbeddingsTable>(LocalQuery::of<LocalEmbeddingsTable>())))
            texts.emplace_back(row.get(LocalEmbeddingsTable::id), row.get(LocalEmbeddingsTable::content));
        documents = texts.size();
        floor.push_back(floorRun(texts, dir.filePath(QStringLiteral("floor%1.db").arg(run))));
        std::printf("run %d: indexer %.1f ms, floor %.1f ms, longest timer gap %.0f ms\n", run + 1, indexer.back(),
                    floor.back(), stalls.back());
        std::fflush(stdout);
    }
    const double i = median(indexer);
    const double f = median(floor);
    std::printf("first index of %zu documents: %9.1f ms   floor %9.1f ms   ratio %.2f (goal <= 1.50)\n", documents, i, f,
                i / f);
    std::printf("longest UI-thread timer gap (median): %.0f ms (goal < 50)\n", median(stalls));
    return 0;
}
