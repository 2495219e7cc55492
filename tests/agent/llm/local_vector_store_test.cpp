#include "tests/agent/llm/local_vector_store_test.h"

#include "app/agent/llm/bigram_embedder.h"
#include "app/agent/llm/local_vector_store.h"
#include "app/agent/llm/text_embedder.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "tests/support/test_env.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>

using namespace corvana;
using namespace corvana::test;

namespace {

// Answers fixed vectors by text and counts the queries it embedded.
class FixedEmbedder : public TextEmbedder
{
public:
    explicit FixedEmbedder(int dims = 4, QString version = QStringLiteral("test-v1"))
        : m_dims(dims)
        , m_version(std::move(version))
    {
    }
    QString version() const override { return m_version; }
    int dims() const override { return m_dims; }
    QCoro::Task<std::vector<double>> embedQuery(QString text) override
    {
        ++queries;
        co_return std::vector<double>(vectors.at(text));
    }
    QCoro::Task<std::vector<double>> embedPassage(QString text) override
    {
        co_return std::vector<double>(vectors.at(text));
    }

    std::map<QString, std::vector<double>> vectors;
    int queries = 0;

private:
    int m_dims;
    QString m_version;
};

// The bigram vectors awaited one at a time, as an engine without an in-place form is.
class AwaitedBigram : public TextEmbedder
{
public:
    QString version() const override { return QStringLiteral("v1-bigram"); }
    int dims() const override { return BigramEmbedder::dimensions; }
    QCoro::Task<std::vector<double>> embedQuery(QString text) override { co_return BigramEmbedder::embed(text); }
    QCoro::Task<std::vector<double>> embedPassage(QString text) override { co_return BigramEmbedder::embed(text); }
};

Json madeFromId(const QString &id)
{
    return Json{{"type", "made"}, {"id", json::toStd(id)}};
}

// A loaded store over the bigram vectors, made in parts on the pool or awaited one by one.
std::shared_ptr<LocalVectorStore> loadedBigramStore(bool inPlace)
{
    std::shared_ptr<TextEmbedder> embedder;
    if (inPlace)
        embedder = std::make_shared<BigramEmbedder>();
    else
        embedder = std::make_shared<AwaitedBigram>();
    auto store = LocalVectorStore::create(embedder);
    runTask(store->load());
    return store;
}

QString failingId;

Json failsForOneId(const QString &id)
{
    if (id == failingId)
        throw std::runtime_error("no metadata for " + id.toStdString());
    return madeFromId(id);
}

std::vector<VectorDocument> numberedDocuments(int count)
{
    std::vector<VectorDocument> batch;
    for (int i = 0; i < count; ++i)
        batch.push_back(VectorDocument{QStringLiteral("doc_%1").arg(i), QStringLiteral("客户%1号").arg(i), {}, std::nullopt});
    return batch;
}

// A unit vector of four components whose cosine with (1, 0, 0, 0) is `score`.
std::vector<double> scoring(double score)
{
    return {score, std::sqrt(1 - score * score), 0, 0};
}

Json typed(const QString &type)
{
    return Json{{"type", json::toStd(type)}};
}

// A loaded store holding "client_1", whose text "a" the query "q" finds.
std::shared_ptr<LocalVectorStore> oneDocumentStore(const Json &metadata)
{
    auto embedder = std::make_shared<FixedEmbedder>();
    embedder->vectors[QStringLiteral("a")] = {1, 0, 0, 0};
    embedder->vectors[QStringLiteral("q")] = {1, 0, 0, 0};
    auto store = LocalVectorStore::create(embedder);
    runTask(store->load());
    runTask(store->upsert(QStringLiteral("client_1"), QStringLiteral("a"), metadata));
    return store;
}

qint64 rowCount()
{
    return runTaskValue(LocalDatabase::current()->count(LocalEmbeddingsTable::def));
}

void insertRow(const QString &id, const QByteArray &vector, const QString &metadata)
{
    LocalEmbeddingsCompanion row;
    row.set(LocalEmbeddingsTable::id, id)
        .set(LocalEmbeddingsTable::content, id + QStringLiteral(" text"))
        .set(LocalEmbeddingsTable::vector, vector)
        .set(LocalEmbeddingsTable::metadataJson, metadata)
        .set(LocalEmbeddingsTable::updatedAt, DateTime::now());
    runTaskValue(LocalDatabase::current()->insert(row));
}

QStringList hitIds(const std::vector<VectorHit> &hits)
{
    QStringList out;
    for (const auto &h : hits)
        out.append(h.document.id);
    return out;
}

using Entries = std::vector<ScoredIndex>;

Entries entries(const QStringList &types)
{
    Entries out;
    for (int i = 0; i < types.size(); ++i)
        out.push_back({i, types[i], 1.0 - 0.01 * i});
    return out;
}

} // namespace

void LocalVectorStoreTest::init()
{
    m_env = std::make_unique<TestEnv>();
    Logger::resetForTests();
}

void LocalVectorStoreTest::cleanup()
{
    LocalDatabase::switchTenant(std::nullopt);
    runTask(LocalDatabase::closeAll());
    m_env.reset();
}

void LocalVectorStoreTest::emptyStoreDoesNotEmbedTheQuery()
{
    auto embedder = std::make_shared<FixedEmbedder>();
    auto store = LocalVectorStore::create(embedder);
    runTask(store->load());
    QVERIFY(runTaskValue(store->search(QStringLiteral("q"))).empty());
    QCOMPARE(embedder->queries, 0);
}

void LocalVectorStoreTest::storedBlobIsReadBack()
{
    QByteArray blob = QByteArray::fromHex("3f800000");
    blob.append(QByteArray(2044, '\0'));
    QCOMPARE(blob.size(), 2048);
    insertRow(QStringLiteral("client_1"), blob,
              QStringLiteral(R"({"type": "client", "id": "1", "embedding_version": "test-v512"})"));
    auto embedder = std::make_shared<FixedEmbedder>(512, QStringLiteral("test-v512"));
    std::vector<double> q(512, 0.0);
    q[0] = 2.0;
    embedder->vectors[QStringLiteral("q")] = q;
    auto store = LocalVectorStore::create(embedder);
    runTask(store->load());
    QVERIFY(!store->needsReembed());
    QCOMPARE(store->contentById().value(QStringLiteral("client_1")), QStringLiteral("client_1 text"));
    const auto hits = runTaskValue(store->search(QStringLiteral("q")));
    QCOMPARE(hits.size(), size_t(1));
    QCOMPARE(hits[0].document.vector.size(), size_t(512));
    QCOMPARE(hits[0].document.vector[0], 1.0);
    QCOMPARE(hits[0].score, 1.0);
    QCOMPARE(json::stringAt(*hits[0].document.metadata, "type"), QStringLiteral("client"));
}

void LocalVectorStoreTest::scoreThreshold_data()
{
    QTest::addColumn<std::vector<double>>("document");
    QTest::addColumn<bool>("hit");
    QTest::newRow("0.149") << scoring(0.149) << false;
    QTest::newRow("0.15") << scoring(0.1500001) << true;
    QTest::newRow("all zeros") << std::vector<double>(4, 0.0) << false;
    QTest::newRow("shorter vector padded") << std::vector<double>{1.0} << true;
    QTest::newRow("longer vector cut") << std::vector<double>{0, 1, 0, 0, 5} << false;
}

void LocalVectorStoreTest::scoreThreshold()
{
    QFETCH(std::vector<double>, document);
    QFETCH(bool, hit);
    auto embedder = std::make_shared<FixedEmbedder>();
    embedder->vectors[QStringLiteral("doc")] = document;
    embedder->vectors[QStringLiteral("q")] = {1, 0, 0, 0};
    auto store = LocalVectorStore::create(embedder);
    runTask(store->load());
    runTask(store->upsert(QStringLiteral("client_1"), QStringLiteral("doc"), typed(QStringLiteral("client"))));
    QCOMPARE(runTaskValue(store->search(QStringLiteral("q"))).size(), size_t(hit ? 1 : 0));
}

void LocalVectorStoreTest::everySplitRanksAsOneScan_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("limit");
    for (int parts : {1, 2, 3, 4, 7, 4999, 6000})
        QTest::addRow("%d parts", parts) << parts << 15;
    QTest::newRow("limit 0") << 4 << 0;
    QTest::newRow("limit above the hits") << 3 << 100'000;
}

void LocalVectorStoreTest::everySplitRanksAsOneScan()
{
    QFETCH(int, parts);
    QFETCH(int, limit);
    // Components of -1, 0 and 1: many rows tie exactly, some have no norm, and
    // every float sum is exact, so the reference scores equal the scan's.
    constexpr int rows = 4999;
    constexpr int dims = 8;
    QRandomGenerator random(29);
    std::vector<float> values(size_t(rows) * dims);
    for (float &v : values)
        v = float(int(random.bounded(3)) - 1);
    std::vector<float> norms(rows);
    for (int r = 0; r < rows; ++r) {
        float squares = 0;
        for (int k = 0; k < dims; ++k)
            squares += values[size_t(r) * dims + k] * values[size_t(r) * dims + k];
        norms[size_t(r)] = std::sqrt(squares);
    }
    const std::vector<float> query{1, 1, 0, 1, 0, 0, 1, 0};
    const double queryNorm = 2;

    std::vector<std::pair<int, double>> expected;
    for (int r = 0; r < rows; ++r) {
        if (norms[size_t(r)] == 0)
            continue;
        float d = 0;
        for (int k = 0; k < dims; ++k)
            d += values[size_t(r) * dims + k] * query[size_t(k)];
        const double score = double(d) / (double(norms[size_t(r)]) * queryNorm);
        if (score >= LocalVectorStore::minScore)
            expected.emplace_back(r, score);
    }
    // Best first; a stable sort leaves ties in row order.
    std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    expected.resize(std::min(expected.size(), size_t(limit)));
    if (limit == 15) // the fixture's point: the cut falls among tied rows
        QCOMPARE(expected.back().second, expected[13].second);

    const auto got = topScoredRows(values.data(), norms.data(), rows, dims, query, limit, parts);
    QCOMPARE(got, expected);
}

void LocalVectorStoreTest::diversify_data()
{
    QTest::addColumn<Entries>("scored");
    QTest::addColumn<std::vector<int>>("expected");
    QTest::newRow("none") << Entries{} << std::vector<int>{};
    QStringList one;
    for (int i = 0; i < 15; ++i)
        one.append(QStringLiteral("client"));
    QTest::newRow("15 of one type") << entries(one) << std::vector<int>{0, 1, 2, 3, 4};
    QTest::newRow("six types")
        << entries({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                    QStringLiteral("b"), QStringLiteral("e"), QStringLiteral("f")})
        << std::vector<int>{0, 2, 3, 4, 6};
    QStringList two;
    for (int i = 0; i < 10; ++i)
        two.append(QStringLiteral("client"));
    two.insert(4, QStringLiteral("followup"));
    two.append(QStringLiteral("followup"));
    two.append(QStringLiteral("followup"));
    // client 0-3, followup 4, client 5-10, followup 11-12: the best follow-up, then the best left.
    QTest::newRow("ten clients, three follow-ups") << entries(two) << std::vector<int>{0, 1, 2, 3, 4};
    QStringList late{QStringLiteral("client"), QStringLiteral("client"), QStringLiteral("client"), QStringLiteral("client"),
                     QStringLiteral("client"), QStringLiteral("client"), QStringLiteral("followup"),
                     QStringLiteral("followup")};
    QTest::newRow("follow-up only by its best") << entries(late) << std::vector<int>{0, 1, 2, 3, 6};
    // Rows 2 and 3 tie: the earlier type's is taken first and stays first among the equal scores.
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    QTest::newRow("tied scores across types")
        << Entries{{0, a, 0.9}, {1, b, 0.9}, {2, b, 0.7}, {3, a, 0.7}, {4, b, 0.7}, {5, a, 0.5}}
        << std::vector<int>{0, 1, 3, 2, 4};
}

void LocalVectorStoreTest::diversify()
{
    QFETCH(Entries, scored);
    QFETCH(std::vector<int>, expected);
    std::vector<int> got;
    for (const auto &e : diversifyHits(scored))
        got.push_back(e.index);
    QCOMPARE(got, expected);
}

void LocalVectorStoreTest::searchSpreadsOverTypes()
{
    auto embedder = std::make_shared<FixedEmbedder>();
    embedder->vectors[QStringLiteral("q")] = {1, 0, 0, 0};
    auto store = LocalVectorStore::create(embedder);
    runTask(store->load());
    // Ten clients scoring 0.90 … 0.81 and three follow-ups scoring 0.50, 0.49, 0.48.
    for (int i = 0; i < 10; ++i) {
        const QString text = QStringLiteral("client %1").arg(i);
        embedder->vectors[text] = scoring(0.90 - 0.01 * i);
        runTask(store->upsert(QStringLiteral("client_%1").arg(i), text, typed(QStringLiteral("client"))));
    }
    for (int i = 0; i < 3; ++i) {
        const QString text = QStringLiteral("followup %1").arg(i);
        embedder->vectors[text] = scoring(0.50 - 0.01 * i);
        runTask(store->upsert(QStringLiteral("followup_%1").arg(i), text, typed(QStringLiteral("followup"))));
    }
    const auto hits = runTaskValue(store->search(QStringLiteral("q")));
    QCOMPARE(hitIds(hits), (QStringList{QStringLiteral("client_0"), QStringLiteral("client_1"), QStringLiteral("client_2"),
                                        QStringLiteral("client_3"), QStringLiteral("followup_0")}));
    QVERIFY(std::abs(hits[4].score - 0.50) < 1e-6);
    QCOMPARE(json::stringAt(*hits[0].document.metadata, "embedding_version"), QStringLiteral("test-v1"));
}

// Enough rows for the search to split them over the pool: its hits are those
// of one scan over all rows, ties ranked by row across the parts' bounds.
void LocalVectorStoreTest::searchInPartsRanksAsOneScan()
{
    constexpr int rows = 4 * 4096 + 7;
    auto embedder = std::make_shared<FixedEmbedder>();
    const std::vector<double> query{1, 0, 0, 0};
    embedder->vectors[QStringLiteral("q")] = query;
    std::vector<VectorDocument> batch;
    std::vector<ScoredIndex> scored;
    for (int r = 0; r < rows; ++r) {
        // Six best rows spread over every part, many tied follow-ups below them, the rest under the threshold.
        std::vector<double> v{0, 1, 0, 0};
        QString type = QStringLiteral("other");
        if (r % 3001 == 0) {
            v = {1, 0, 0, 0};
            type = QStringLiteral("client");
        } else if (r % 7 == 0) {
            v = {1, 1, 0, 0};
            type = QStringLiteral("followup");
        } else if (r % 11 == 0) {
            v = {0, 0, 0, 0};
        }
        const QString text = QStringLiteral("row %1").arg(r);
        embedder->vectors[text] = v;
        batch.push_back(VectorDocument{QStringLiteral("doc_%1").arg(r), text, {}, typed(type)});
        // Whole components: the sums are exact, so these are the store's scores.
        const double d = v[0];
        const double squares = v[0] * v[0] + v[1] * v[1];
        if (squares > 0 && d / double(std::sqrt(float(squares))) >= LocalVectorStore::minScore)
            scored.push_back({r, type, d / double(std::sqrt(float(squares)))});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.score > b.score; });
    const auto cut = size_t(LocalVectorStore::candidateLimit);
    QCOMPARE(scored[cut].score, scored[cut - 1].score); // the cut falls among tied rows
    scored.resize(cut);
    QStringList expected;
    for (const ScoredIndex &e : diversifyHits(scored))
        expected.append(QStringLiteral("doc_%1").arg(e.index));
    QCOMPARE(expected.size(), 5);

    auto store = LocalVectorStore::create(embedder);
    runTask(store->load());
    runTask(store->upsertMany(std::move(batch)));
    const auto hits = runTaskValue(store->search(QStringLiteral("q")));
    QCOMPARE(hitIds(hits), expected);
    QCOMPARE(hits.front().score, 1.0);
}

void LocalVectorStoreTest::otherVersionIsNotLoaded()
{
    insertRow(QStringLiteral("client_1"), QByteArray(16, '\0'),
              QStringLiteral(R"({"type": "client", "embedding_version": "v2-bge-small-zh-int8"})"));
    insertRow(QStringLiteral("client_2"), QByteArray(16, '\0'), QStringLiteral("not json"));
    auto store = LocalVectorStore::create();
    runTask(store->load());
    QCOMPARE(store->embedder()->version(), QStringLiteral("v1-bigram"));
    // The unparsable row counts as bigram and loads without metadata.
    QCOMPARE(store->ids(), QSet<QString>{QStringLiteral("client_2")});
    QVERIFY(store->needsReembed());
    QVERIFY(Logger::ringLines().filter(QStringLiteral("LocalVectorStore: 版本变更（存量≠v1-bigram），需全量重嵌")).size() == 1);

    runTask(store->clearAll());
    QVERIFY(!store->needsReembed());
    QCOMPARE(store->documentCount(), 0);
    QCOMPARE(rowCount(), qint64(0));
}

void LocalVectorStoreTest::upsertReplacesAndRemoveDeletes()
{
    auto embedder = std::make_shared<FixedEmbedder>();
    embedder->vectors[QStringLiteral("old")] = {0, 1, 0, 0};
    embedder->vectors[QStringLiteral("new")] = {1, 0, 0, 0};
    embedder->vectors[QStringLiteral("other")] = {1, 1, 0, 0};
    embedder->vectors[QStringLiteral("q")] = {1, 0, 0, 0};
    auto store = LocalVectorStore::create(embedder);
    runTask(store->load());
    runTask(store->upsert(QStringLiteral("client_1"), QStringLiteral("old"), typed(QStringLiteral("client"))));
    runTask(store->upsert(QStringLiteral("client_2"), QStringLiteral("other"), typed(QStringLiteral("client"))));
    QCOMPARE(hitIds(runTaskValue(store->search(QStringLiteral("q")))), QStringList{QStringLiteral("client_2")});
    runTask(store->upsert(QStringLiteral("client_1"), QStringLiteral("new"), typed(QStringLiteral("client"))));
    QCOMPARE(store->documentCount(), 2);
    QCOMPARE(rowCount(), qint64(2));
    QCOMPARE(store->contentById().value(QStringLiteral("client_1")), QStringLiteral("new"));
    QCOMPARE(hitIds(runTaskValue(store->search(QStringLiteral("q")))),
             (QStringList{QStringLiteral("client_1"), QStringLiteral("client_2")}));

    // A second store reads what the first wrote.
    auto reread = LocalVectorStore::create(embedder);
    runTask(reread->load());
    QCOMPARE(reread->contentById().value(QStringLiteral("client_1")), QStringLiteral("new"));
    QCOMPARE(reread->ids().size(), 2);

    runTask(store->remove(QStringLiteral("client_1")));
    QCOMPARE(store->ids(), QSet<QString>{QStringLiteral("client_2")});
    QCOMPARE(rowCount(), qint64(1));
    QCOMPARE(hitIds(runTaskValue(store->search(QStringLiteral("q")))), QStringList{QStringLiteral("client_2")});
}

void LocalVectorStoreTest::largeBatchIsWrittenWhole_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("embedded in parts on the pool") << true;
    QTest::newRow("awaited one by one") << false;
}

// Several parts' worth of documents: every row holds its own text's vector and
// metadata, and the store searches them without a reload.
void LocalVectorStoreTest::largeBatchIsWrittenWhole()
{
    QFETCH(bool, inPlace);
    auto store = loadedBigramStore(inPlace);
    constexpr int count = 1300;
    const auto textOf = [](int i) { return QStringLiteral("客户%1号，关注交付周期与售后 %2").arg(i).arg(i * 7919 % 1000); };
    const auto batchOf = [&textOf](int from, int to, const QString &suffix) {
        std::vector<VectorDocument> batch;
        for (int i = from; i < to; ++i) {
            VectorDocument document{QStringLiteral("doc_%1").arg(i), textOf(i) + suffix, {}, std::nullopt};
            if (i % 100 == 0)
                document.metadata = typed(QStringLiteral("given"));
            batch.push_back(std::move(document));
        }
        return batch;
    };
    runTask(store->upsertMany(batchOf(0, count, QString()), &madeFromId));
    QCOMPARE(store->documentCount(), count);
    QCOMPARE(rowCount(), qint64(count));
    const auto rows = runTaskValue(LocalDatabase::current()->selectRows<LocalEmbeddingsTable>(
        LocalQuery::of<LocalEmbeddingsTable>()));
    for (const auto &row : rows) {
        const QString id = row.get(LocalEmbeddingsTable::id);
        const int i = id.mid(4).toInt();
        QCOMPARE(row.get(LocalEmbeddingsTable::content), textOf(i));
        QCOMPARE(row.get(LocalEmbeddingsTable::vector), encodeEmbeddingVector(BigramEmbedder::embed(textOf(i))));
        Json expected = i % 100 == 0 ? typed(QStringLiteral("given")) : madeFromId(id);
        expected["embedding_version"] = "v1-bigram";
        QVERIFY2(*json::parse(row.get(LocalEmbeddingsTable::metadataJson)) == expected, qPrintable(id));
    }
    // The last part's documents are searched from memory.
    const auto hits = runTaskValue(store->search(textOf(count - 1)));
    QVERIFY(!hits.empty());
    QCOMPARE(hits.front().document.id, QStringLiteral("doc_%1").arg(count - 1));

    // Replacing half of them leaves one row each, with the new text.
    runTask(store->upsertMany(batchOf(0, count / 2, QStringLiteral("（新）")), &madeFromId));
    QCOMPARE(store->documentCount(), count);
    QCOMPARE(rowCount(), qint64(count));
    QCOMPARE(store->contentById().value(QStringLiteral("doc_7")), textOf(7) + QStringLiteral("（新）"));
    QCOMPARE(store->contentById().value(QStringLiteral("doc_%1").arg(count - 1)), textOf(count - 1));
}

void LocalVectorStoreTest::failedPartWritesNothing_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("failing");
    for (const bool inPlace : {true, false})
        for (const int failing : {0, 700, 1299})
            QTest::addRow("%s, document %d", inPlace ? "parts on the pool" : "awaited", failing) << inPlace << failing;
}

// A document that cannot be built fails the whole batch with its own error:
// the transaction rolls back, the call returns, and the store takes later writes.
void LocalVectorStoreTest::failedPartWritesNothing()
{
    QFETCH(bool, inPlace);
    QFETCH(int, failing);
    auto store = loadedBigramStore(inPlace);
    failingId = QStringLiteral("doc_%1").arg(failing);
    QString error;
    try {
        runTask(store->upsertMany(numberedDocuments(1300), &failsForOneId));
    } catch (const std::runtime_error &e) {
        error = QString::fromUtf8(e.what());
    }
    QCOMPARE(error, QStringLiteral("no metadata for ") + failingId);
    QCOMPARE(rowCount(), qint64(0));
    runTask(store->upsertMany(numberedDocuments(3), &madeFromId));
    QCOMPARE(rowCount(), qint64(3));
}

void LocalVectorStoreTest::searchKeepsItsSnapshot()
{
    auto store = oneDocumentStore(typed(QStringLiteral("client")));
    // The document goes while the search is running; its hit comes from the search's own snapshot.
    auto searching = store->search(QStringLiteral("q"));
    runTask(store->remove(QStringLiteral("client_1")));
    const auto hits = runTaskValue(std::move(searching));
    QCOMPARE(hitIds(hits), QStringList{QStringLiteral("client_1")});
    QCOMPARE(hits[0].document.content, QStringLiteral("a"));
    QVERIFY(runTaskValue(store->search(QStringLiteral("q"))).empty());
}

// A source type that is no text fails the search with the reader's own error,
// though the part that merges makes the hits on a pool thread.
void LocalVectorStoreTest::searchRefusesATypeThatIsNoText()
{
    auto store = oneDocumentStore(Json{{"type", 7}});
    QString path;
    try {
        (void)runTaskValue(store->search(QStringLiteral("q")));
    } catch (const JsonReadError &e) {
        path = e.path();
    }
    QCOMPARE(path, QStringLiteral("metadata.type"));
}

void LocalVectorStoreTest::openCachesTheStoreInItsOwner()
{
    VectorStoreOwner owner;
    const auto first = runTaskValue(LocalVectorStore::open(owner));
    QVERIFY(first->isLoaded());
    QCOMPARE(runTaskValue(LocalVectorStore::open(owner)).get(), first.get());
    QCOMPARE(owner.vectorStore.get(), first.get());
}

#include "moc_local_vector_store_test.cpp"
