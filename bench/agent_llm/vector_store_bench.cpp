// LocalVectorStore.search (scoring, top 15, diversifying) over 30,000 vectors
// of 512 dimensions against numpy doing the cosine scores and the top 15 over
// the same float32 data, in one run; and the memory after 100 searches.
// Goal: at most half numpy's time, memory flat. The scan reads 60 MB per
// search, so it is bound by memory bandwidth: a bare single-core scan of the
// same matrix (one dot product per row, nothing kept) shows how close it gets,
// and the same scan split over as many threads as the search uses shows what
// the memory gives when several cores read at once.

#include "app/agent/llm/local_vector_store.h"
#include "app/agent/llm/text_embedder.h"
#include "app/data/local_db/local_database.h"
#include "bench/bench_await.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <optional>
#include <unistd.h>

using namespace corvana;
using corvana::bench::await;

namespace {

constexpr int documentCount = 30'000;
constexpr int dims = 512;
constexpr int rounds = 100;
const QString version = QStringLiteral("bench-v1");

class GivenQuery : public TextEmbedder
{
public:
    explicit GivenQuery(std::vector<double> q)
        : m_q(std::move(q))
    {
    }
    QString version() const override { return ::version; }
    int dims() const override { return ::dims; }
    QCoro::Task<std::vector<double>> embedQuery(QString) override { co_return std::vector<double>(m_q); }
    QCoro::Task<std::vector<double>> embedPassage(QString) override { co_return std::vector<double>(m_q); }

private:
    std::vector<double> m_q;
};

// The least one search can cost on one core: every row read once, with the
// clones the store's scan has.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("arch=haswell", "avx2", "default")))
#endif
float bareScan(const float *matrix, const float *q, size_t rows, int n)
{
    float best = 0;
    for (size_t r = 0; r < rows; ++r) {
        const float *row = matrix + r * size_t(n);
        constexpr int lanes = 16;
        float acc[lanes] = {};
        for (int i = 0; i + lanes <= n; i += lanes)
            for (int k = 0; k < lanes; ++k)
                acc[k] += row[i + k] * q[i + k];
        float sum = 0;
        for (float v : acc)
            sum += v;
        best = std::max(best, sum);
    }
    return best;
}

// The bare scan over `parts` equal row ranges at once.
float bareScanParallel(const float *matrix, const float *q, size_t rows, int n, int parts)
{
    std::vector<QFuture<float>> others;
    for (int p = 0; p + 1 < parts; ++p) {
        const size_t begin = rows * size_t(p) / size_t(parts);
        const size_t end = rows * size_t(p + 1) / size_t(parts);
        others.push_back(QtConcurrent::run(bareScan, matrix + begin * size_t(n), q, end - begin, n));
    }
    const size_t begin = rows * size_t(parts - 1) / size_t(parts);
    float best = bareScan(matrix + begin * size_t(n), q, rows - begin, n);
    for (auto &f : others)
        best = std::max(best, f.result());
    return best;
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const auto fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QCoreApplication app(argc, argv);

    auto *random = QRandomGenerator::global();
    std::vector<double> q(dims);
    for (double &v : q)
        v = random->generateDouble() * 2 - 1;
    // Rows lean towards the query, so a good share passes the threshold.
    std::vector<float> matrix(size_t(documentCount) * dims);
    for (size_t i = 0; i < matrix.size(); ++i)
        matrix[i] = float(0.2 * q[i % dims] + (random->generateDouble() * 2 - 1));

    const char *types[] = {"client", "contact", "project", "followup", "quotation", "screenshot"};
    auto db = LocalDatabase::current();
    await(db->transaction([&](LocalDbSession &s) {
        for (int r = 0; r < documentCount; ++r) {
            const float *row = matrix.data() + size_t(r) * dims;
            LocalEmbeddingsCompanion c;
            c.set(LocalEmbeddingsTable::id, QStringLiteral("doc_%1").arg(r))
                .set(LocalEmbeddingsTable::content, QStringLiteral("文本 %1").arg(r))
                .set(LocalEmbeddingsTable::vector, encodeEmbeddingVector(std::vector<double>(row, row + dims)))
                .set(LocalEmbeddingsTable::metadataJson,
                     QStringLiteral(R"({"type": "%1", "embedding_version": "bench-v1"})").arg(QLatin1String(types[r % 6])))
                .set(LocalEmbeddingsTable::updatedAt, DateTime::now());
            s.insert(c);
        }
    }));

    auto store = LocalVectorStore::create(std::make_shared<GivenQuery>(q));
    await(store->load());
    (void)await(store->search(QString()));

    std::vector<float> qf(q.begin(), q.end());
    // The bare scans read copies on 2 MiB pages, as the store keeps its matrix:
    // one for each scan, so that no measurement follows a read of its own
    // buffer (part of which a scan just before would have left in the cache).
    const size_t matrixBytes = matrix.size() * sizeof(float);
    const size_t hugePage = size_t(2) << 20;
    const size_t rounded = (matrixBytes + hugePage - 1) / hugePage * hugePage;
    const auto copied = [&] {
        auto *copy = static_cast<float *>(std::aligned_alloc(hugePage, rounded));
        (void)madvise(copy, rounded, MADV_HUGEPAGE);
        std::memcpy(copy, matrix.data(), matrixBytes);
        return copy;
    };
    float *singleScanned = copied();
    float *parallelScanned = copied();
    const int parts = std::min(4, QThread::idealThreadCount());

    // Each round times the three in turn, so a spell of load from elsewhere
    // falls on all of them alike rather than on one phase.
    const double before = residentMiB();
    std::vector<double> times;
    std::vector<double> bareTimes;
    std::vector<double> parallelTimes;
    size_t hits = 0;
    volatile float sink = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        hits = await(store->search(QString())).size();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        sink = bareScan(singleScanned, qf.data(), documentCount, dims);
        bareTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        sink = bareScanParallel(parallelScanned, qf.data(), documentCount, dims, parts);
        parallelTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    (void)sink;
    const double after = residentMiB();
    const auto median = [](std::vector<double> &v) {
        std::nth_element(v.begin(), v.begin() + rounds / 2, v.end());
        return v[rounds / 2];
    };
    const double ours = median(times);
    const double bare = median(bareTimes);
    const double parallel = median(parallelTimes);

    std::free(singleScanned);
    std::free(parallelScanned);

    QFile matrixFile(home.filePath(QStringLiteral("matrix.f32")));
    QFile queryFile(home.filePath(QStringLiteral("query.f32")));
    if (!matrixFile.open(QIODevice::WriteOnly) || !queryFile.open(QIODevice::WriteOnly))
        return 1;
    matrixFile.write(reinterpret_cast<const char *>(matrix.data()), qint64(matrix.size() * sizeof(float)));
    queryFile.write(reinterpret_cast<const char *>(qf.data()), qint64(qf.size() * sizeof(float)));
    matrixFile.close();
    queryFile.close();
    QProcess numpy;
    numpy.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(CORVANA_NUMPY_SCORING), matrixFile.fileName(), queryFile.fileName(),
                 QString::number(documentCount), QString::number(dims), QString::number(rounds)});
    if (!numpy.waitForFinished(600'000) || numpy.exitCode() != 0) {
        std::fprintf(stderr, "numpy: %s\n", numpy.readAllStandardError().constData());
        return 1;
    }
    const double floor = numpy.readAllStandardOutput().split(' ').value(0).toDouble();

    std::printf("%d vectors x %d dims, median of %d searches\n", documentCount, dims, rounds);
    std::printf("LocalVectorStore.search: %8.3f ms (%zu hits)\n", ours, hits);
    std::printf("numpy scores + top 15:   %8.3f ms\n", floor);
    std::printf("bare single-core scan:   %8.3f ms (%.1f GB/s)\n", bare,
                double(matrix.size() * sizeof(float)) / (bare * 1e6));
    std::printf("bare scan on %d threads:  %8.3f ms (%.1f GB/s)\n", parts, parallel,
                double(matrix.size() * sizeof(float)) / (parallel * 1e6));
    std::printf("ratio to numpy: %.3f (goal <= 0.5)\n", ours / floor);
    std::printf("bare scan / search: %.0f %% (single core), %.0f %% (%d threads)\n", 100.0 * bare / ours,
                100.0 * parallel / ours, parts);
    std::printf("resident memory: %.1f MiB before, %.1f MiB after %d searches\n", before, after, rounds);
    await(LocalDatabase::closeAll());
    return ours <= 0.5 * floor ? 0 : 2;
}
