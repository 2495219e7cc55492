#include "app/agent/llm/local_vector_store.h"

#include "app/agent/llm/bigram_embedder.h"
#include "app/agent/llm/embedding_service.h"
#include "app/agent/llm/pool_results.h"
#include "app/core/date_time.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QThreadPool>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <coroutine>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvana {

namespace {

const QString kStoreLogTag = QStringLiteral("LocalFirst");
const QString legacyVersion = QStringLiteral("v1-bigram");

// GCC picks an "arch=" clone only on that very processor model; "avx2" gives
// every other AVX2 machine the wide registers, with no fused multiply-add, so
// its sums are the baseline's to the bit.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CORVANA_SCAN_CLONES __attribute__((target_clones("arch=haswell", "avx2", "default")))
#else
#define CORVANA_SCAN_CLONES
#endif

// Sixteen lanes of partial sums: the compiler keeps them in vector registers
// without reordering any one sum. Inlined into each clone of its callers, so
// the scan makes no call a row.
[[gnu::always_inline]] inline float dotSum(const float *a, const float *b, int n)
{
    constexpr int lanes = 16;
    float acc[lanes] = {};
    int i = 0;
    for (; i + lanes <= n; i += lanes) {
        for (int k = 0; k < lanes; ++k)
            acc[k] += a[i + k] * b[i + k];
    }
    float sum = 0;
    for (float v : acc)
        sum += v;
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

CORVANA_SCAN_CLONES float dot(const float *a, const float *b, int n)
{
    return dotSum(a, b, n);
}

std::vector<float> fitted(const std::vector<double> &vector, int dims)
{
    std::vector<float> out(static_cast<size_t>(dims), 0.0f);
    const size_t n = std::min(vector.size(), out.size());
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(vector[i]);
    return out;
}

// Every search reads the whole matrix: on 2 MiB pages the scan misses the
// TLB a few dozen times instead of thousands (a fifth faster on this class of
// machine). Where the kernel keeps to small pages nothing changes.
template <typename T>
struct ScanAllocator
{
    using value_type = T;
    static constexpr size_t hugePage = size_t(2) << 20;

    ScanAllocator() = default;
    template <typename U>
    ScanAllocator(const ScanAllocator<U> &) noexcept
    {
    }

    T *allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < hugePage)
            return std::allocator<T>().allocate(n);
        const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        void *p = std::aligned_alloc(hugePage, rounded);
        if (!p)
            throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        (void)madvise(p, rounded, MADV_HUGEPAGE);
#endif
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t n) noexcept
    {
        if (n * sizeof(T) < hugePage)
            std::allocator<T>().deallocate(p, n);
        else
            std::free(p);
    }
    template <typename U>
    bool operator==(const ScanAllocator<U> &) const noexcept
    {
        return true;
    }
};

} // namespace

struct LocalVectorStore::Document
{
    Document(QString id, QString content, std::optional<Json> metadata);

    QString id;
    QString content;
    std::optional<Json> metadata;
    // Read once here: a search reads it for its candidates once the scan has
    // left their metadata out of the cache. Empty where the type is no text,
    // which the search's strict read refuses.
    std::optional<QString> sourceType;
};

namespace {

std::optional<QString> plainSourceType(const std::optional<Json> &metadata)
{
    if (!metadata || !metadata->is_object())
        return QStringLiteral("unknown");
    const auto it = metadata->find("type");
    if (it == metadata->end() || it->is_null())
        return QStringLiteral("unknown");
    if (!it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

} // namespace

LocalVectorStore::Document::Document(QString id, QString content, std::optional<Json> metadata)
    : id(std::move(id))
    , content(std::move(content))
    , metadata(std::move(metadata))
    , sourceType(plainSourceType(this->metadata))
{
}

// Row j holds the vector of docs[j], cut or padded to dims; immutable once built.
struct LocalVectorStore::Matrix
{
    int dims = 0;
    std::vector<std::shared_ptr<const Document>> docs;
    std::vector<float, ScanAllocator<float>> values;
    std::vector<float> norms;

    [[nodiscard]] const float *row(size_t j) const { return values.data() + j * static_cast<size_t>(dims); }
};

// A document and where its vector lies: a row of an earlier matrix, or its own
// copy until the next matrix takes it in.
struct LocalVectorStore::Entry
{
    std::shared_ptr<const Document> doc;
    std::shared_ptr<const Matrix> home;
    size_t row = 0;
    std::vector<float> own;
};

namespace {

using Matrix = LocalVectorStore::Matrix;

// A batch's rows and in-memory documents, each slot written once by whoever
// builds it.
struct BatchRows
{
    BatchRows(std::vector<VectorDocument> documents, LocalVectorStore::MetadataFunction metadataOf, std::string version,
              int dims, DateTime now)
        : documents(std::move(documents))
        , metadataOf(metadataOf)
        , version(std::move(version))
        , dims(dims)
        , now(now)
        , rows(this->documents.size())
        , docs(this->documents.size())
        , floats(this->documents.size())
    {
    }

    void build(size_t i, const std::vector<double> &vector)
    {
        VectorDocument &document = documents[i];
        // The batch is ours: its metadata moves into the stored document.
        Json stored = Json::object();
        if (!document.metadata && metadataOf)
            document.metadata = metadataOf(document.id);
        if (document.metadata && document.metadata->is_object())
            stored = std::move(*document.metadata);
        stored["embedding_version"] = version;
        rows[i]
            .set(LocalEmbeddingsTable::id, document.id)
            .set(LocalEmbeddingsTable::content, document.content)
            .set(LocalEmbeddingsTable::vector, encodeEmbeddingVector(vector))
            .set(LocalEmbeddingsTable::metadataJson, json::dump(stored))
            .set(LocalEmbeddingsTable::updatedAt, now);
        floats[i] = fitted(vector, dims);
        docs[i] = std::make_shared<LocalVectorStore::Document>(
            LocalVectorStore::Document{std::move(document.id), std::move(document.content), std::move(stored)});
    }

    std::vector<VectorDocument> documents;
    const LocalVectorStore::MetadataFunction metadataOf;
    const std::string version;
    const int dims;
    const DateTime now;
    std::vector<LocalEmbeddingsCompanion> rows;
    std::vector<std::shared_ptr<const LocalVectorStore::Document>> docs;
    std::vector<std::vector<float>> floats;
};

// Rows a pool thread embeds and builds at a time: small enough that the first
// part is ready soon, large enough that a hand-off costs little beside it.
constexpr size_t rowsPerPart = 512;

struct BatchPart
{
    size_t begin = 0;
    size_t end = 0;
    QFuture<void> built;
};

// Built in plain functions: GCC miscompiles captures made inside a coroutine body.
std::vector<BatchPart> buildParts(const std::shared_ptr<BatchRows> &batch, TextEmbedder::PassageFunction embed)
{
    std::vector<BatchPart> parts;
    for (size_t begin = 0; begin < batch->documents.size(); begin += rowsPerPart) {
        const size_t end = std::min(begin + rowsPerPart, batch->documents.size());
        parts.push_back(BatchPart{begin, end, QtConcurrent::run([batch, embed, begin, end] {
                                      for (size_t i = begin; i < end; ++i)
                                          batch->build(i, embed(batch->documents[i].content));
                                  })});
    }
    return parts;
}

// One transaction over the whole batch. Each part is inserted once it is built,
// so the database thread writes while the pool embeds the parts after it; a
// part not started yet runs here, so a busy pool cannot stall the write.
std::function<void(LocalDbSession &)> insertPartsJob(std::shared_ptr<BatchRows> batch, std::vector<BatchPart> parts)
{
    return [batch = std::move(batch), parts = std::move(parts)](LocalDbSession &s) mutable {
        for (BatchPart &part : parts) {
            waitForPoolTask(part.built);
            for (size_t i = part.begin; i < part.end; ++i)
                s.insert(batch->rows[i], InsertMode::insertOrReplace);
        }
        // Thousands of rows take milliseconds to free; neither this thread nor the UI thread need wait for it.
        (void)QtConcurrent::run([rows = std::move(batch->rows)] {});
    };
}

// Ranks best first: the higher score, on a tie the earlier row.
bool ranksBefore(const std::pair<int, double> &a, const std::pair<int, double> &b)
{
    return a.second > b.second || (a.second == b.second && a.first < b.first);
}

using Scored = std::vector<std::pair<int, double>>;

// Keeps in `best` (a heap whose root is the weakest kept) the best `wanted` of
// what it held and rows [begin, end). One pass, so nothing grows with the
// rows; `bound` is what a row must reach to be kept, raised as the heap fills.
CORVANA_SCAN_CLONES void scoreRange(const float *values, const float *norms, int dims, const float *query,
                                    double queryNorm, size_t begin, size_t end, size_t wanted, Scored &best,
                                    double &bound)
{
    for (size_t l = begin; l < end; ++l) {
        const double e = double(norms[l]) * queryNorm;
        if (e == 0)
            continue;
        const double d = dotSum(query, values + l * size_t(dims), dims);
        // Most rows fall short by more than any rounding, which a product
        // tells without the division.
        if (d < bound * e * (1 - 1e-9))
            continue;
        const double score = d / e;
        if (score < LocalVectorStore::minScore)
            continue;
        const std::pair<int, double> hit{static_cast<int>(l), score};
        if (best.size() == wanted) {
            if (!ranksBefore(hit, best.front()))
                continue;
            std::pop_heap(best.begin(), best.end(), ranksBefore);
            best.back() = hit;
        } else {
            best.push_back(hit);
        }
        std::push_heap(best.begin(), best.end(), ranksBefore);
        if (best.size() == wanted)
            bound = std::max(bound, best.front().second);
    }
}

// Below this many rows a part costs a thread hand-off for less than it saves.
constexpr size_t minRowsPerPart = 4096;
// The scan is bound by memory bandwidth: past a few cores more parts only contend.
constexpr int maxParts = 4;

int partsFor(size_t rows)
{
    const int threads = std::min(QThread::idealThreadCount(), QThreadPool::globalInstance()->maxThreadCount());
    const auto byRows = static_cast<int>(std::min<size_t>(rows / minRowsPerPart, size_t(maxParts)));
    return std::max(1, std::min({maxParts, threads, byRows}));
}

// Rows a part takes at a time at the least: a few microseconds of scanning,
// so the parts end within that of each other.
constexpr size_t minRowsPerTake = 64;

// The parts of one scoring on the pool. Rather than a fixed share each part
// takes rows as it goes, a share of what is left, so a part that starts late
// or runs slow takes fewer and they all end together. Each keeps its own best;
// the part that completes the rows merges them, makes the caller's hits and
// answers, so no thread waits on another.
struct PartedScoring : std::enable_shared_from_this<PartedScoring>
{
    std::shared_ptr<const void> owner;
    const float *values = nullptr;
    const float *norms = nullptr;
    size_t rows = 0;
    int dims = 0;
    std::vector<float> query;
    double queryNorm = 0;
    size_t wanted = 0;
    size_t count = 0;
    std::vector<Scored> parts;
    std::vector<std::exception_ptr> failures;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<bool> drained{false};

    // What the part that merges makes of the best rows for the caller, so
    // that it need not read their documents once woken.
    std::function<std::vector<VectorHit>(const Scored &)> hitsOf;

    std::mutex lock;
    std::condition_variable answeredCondition;
    bool answered = false;
    Scored merged;
    std::vector<VectorHit> hits;
    std::exception_ptr failed;
    std::coroutine_handle<> waiting;
    QObject *waitingLoop = nullptr;
    bool posted = false;

    // The next rows no part has taken: [begin, end), or false once all are taken.
    bool take(size_t &begin, size_t &end)
    {
        size_t at = next.load(std::memory_order_relaxed);
        while (at < rows) {
            const size_t left = rows - at;
            const size_t n = std::min(left, std::max(left / (2 * count), minRowsPerTake));
            if (next.compare_exchange_weak(at, at + n, std::memory_order_relaxed)) {
                begin = at;
                end = at + n;
                return true;
            }
        }
        return false;
    }

    void score(size_t p)
    {
        Scored best;
        double bound = LocalVectorStore::minScore;
        std::exception_ptr failure;
        size_t taken = 0;
        size_t begin = 0;
        size_t end = 0;
        while (take(begin, end)) {
            taken += end - begin;
            // A failed part still takes the rows left, so that they are counted.
            if (failure)
                continue;
            try {
                best.reserve(wanted + 1);
                scoreRange(values, norms, dims, query.data(), queryNorm, begin, end, wanted, best, bound);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // A part that started once every row was taken adds nothing and may find the scoring answered.
        if (taken == 0)
            return;
        std::sort_heap(best.begin(), best.end(), ranksBefore);
        parts[p] = std::move(best);
        failures[p] = failure;
        if (done.fetch_add(taken, std::memory_order_acq_rel) + taken == rows)
            answer();
        else if (!drained.exchange(true, std::memory_order_relaxed))
            wake();
    }

    // The caller's thread sleeps through the scan and takes tens of
    // microseconds to wake. So the first part left without rows posts the
    // call that resumes it while the others end theirs and one makes the
    // hits; should the call come before the answer, the caller goes back to
    // its loop and the answer posts it again.
    void wake()
    {
        bool post = false;
        {
            const std::lock_guard locked(lock);
            post = !answered && claimPost();
        }
        if (post)
            postArrival();
    }

    // Under the lock: whether a coroutine waits and no call is on its way to it.
    bool claimPost()
    {
        if (!waiting || posted)
            return false;
        posted = true;
        return true;
    }

    // Outside the lock, which the caller's thread may be taking meanwhile.
    void postArrival()
    {
        QMetaObject::invokeMethod(waitingLoop, [scoring = shared_from_this()] { scoring->arrived(); },
                                  Qt::QueuedConnection);
    }

    // On the caller's thread.
    void arrived()
    {
        std::coroutine_handle<> resumed;
        {
            const std::lock_guard locked(lock);
            posted = false;
            if (!answered)
                return;
            resumed = std::exchange(waiting, {});
        }
        resumed.resume();
    }

    // Every row scores as it would alone and the ranking is a total order
    // (ties to the earlier row), so any split merges to the single scan's answer.
    void answer()
    {
        Scored best;
        std::vector<VectorHit> made;
        std::exception_ptr failure;
        try {
            for (const std::exception_ptr &f : failures)
                if (f)
                    std::rethrow_exception(f);
            best = std::move(parts.front());
            best.reserve(std::min(wanted * count, rows));
            for (size_t p = 1; p < count; ++p)
                best.insert(best.end(), parts[p].begin(), parts[p].end());
            std::sort(best.begin(), best.end(), ranksBefore);
            if (best.size() > wanted)
                best.resize(wanted);
            if (hitsOf)
                made = hitsOf(best);
        } catch (...) {
            failure = std::current_exception();
        }
        bool post = false;
        {
            const std::lock_guard locked(lock);
            merged = std::move(best);
            hits = std::move(made);
            failed = failure;
            answered = true;
            post = claimPost();
        }
        answeredCondition.notify_all();
        if (post)
            postArrival();
    }

    // Blocks until answered; for callers that are no pool thread.
    Scored wait()
    {
        std::unique_lock locked(lock);
        answeredCondition.wait(locked, [this] { return answered; });
        if (failed)
            std::rethrow_exception(failed);
        return std::move(merged);
    }
};

// Awaits a scoring's hits; the coroutine resumes on its own thread's event
// loop. The thread's event dispatcher receives the call: it lives as long as
// the loop does, so no object is made for one search.
class ScoringAnswer
{
public:
    explicit ScoringAnswer(std::shared_ptr<PartedScoring> scoring)
        : m_scoring(std::move(scoring))
    {
    }

    bool await_ready()
    {
        const std::lock_guard locked(m_scoring->lock);
        return m_scoring->answered;
    }

    bool await_suspend(std::coroutine_handle<> waiting)
    {
        const std::lock_guard locked(m_scoring->lock);
        if (m_scoring->answered)
            return false;
        m_scoring->waiting = waiting;
        m_scoring->waitingLoop = QAbstractEventDispatcher::instance();
        return true;
    }

    std::vector<VectorHit> await_resume()
    {
        const std::lock_guard locked(m_scoring->lock);
        if (m_scoring->failed)
            std::rethrow_exception(m_scoring->failed);
        return std::move(m_scoring->hits);
    }

private:
    std::shared_ptr<PartedScoring> m_scoring;
};

// Starts every part on the pool from the calling thread. `owner` keeps the rows alive until the last part ends.
std::shared_ptr<PartedScoring> scoreInParts(std::shared_ptr<const void> owner, const float *values, const float *norms,
                                            size_t rows, int dims, std::vector<float> query, double queryNorm,
                                            size_t wanted, int parts,
                                            std::function<std::vector<VectorHit>(const Scored &)> hitsOf = {})
{
    auto scoring = std::make_shared<PartedScoring>();
    scoring->owner = std::move(owner);
    scoring->values = values;
    scoring->norms = norms;
    scoring->rows = rows;
    scoring->dims = dims;
    scoring->query = std::move(query);
    scoring->queryNorm = queryNorm;
    scoring->wanted = wanted;
    scoring->hitsOf = std::move(hitsOf);
    scoring->count = std::clamp<size_t>(size_t(std::max(parts, 1)), 1, rows);
    scoring->parts.resize(scoring->count);
    scoring->failures.resize(scoring->count);
    for (size_t p = 0; p < scoring->count; ++p)
        QThreadPool::globalInstance()->start([scoring, p] { scoring->score(p); });
    return scoring;
}

double normOf(const std::vector<float> &query)
{
    double squares = 0;
    for (float v : query)
        squares += double(v) * v;
    return std::sqrt(squares);
}

QString sourceTypeOf(const std::optional<Json> &metadata)
{
    if (!metadata || !metadata->is_object())
        return QStringLiteral("unknown");
    return JsonReader(*metadata, QStringLiteral("metadata")).optText("type").value_or(QStringLiteral("unknown"));
}

// At most five hits of the best rows, spread over source types.
std::vector<VectorHit> hitsFor(const Matrix &matrix, const Scored &scored)
{
    std::vector<ScoredIndex> entries;
    entries.reserve(scored.size());
    for (const auto &[index, score] : scored) {
        const LocalVectorStore::Document &doc = *matrix.docs[static_cast<size_t>(index)];
        entries.push_back({index, doc.sourceType ? *doc.sourceType : sourceTypeOf(doc.metadata), score});
    }
    const std::vector<ScoredIndex> diverse = diversifyHits(entries);
    std::vector<VectorHit> hits;
    hits.reserve(diverse.size());
    for (const ScoredIndex &e : diverse) {
        const auto row = static_cast<size_t>(e.index);
        const LocalVectorStore::Document &doc = *matrix.docs[row];
        const float *v = matrix.row(row);
        hits.push_back({VectorDocument{doc.id, doc.content, std::vector<double>(v, v + matrix.dims), doc.metadata},
                        e.score});
    }
    return hits;
}

// The store's scoring of the matrix on the pool; the part that merges makes the hits.
std::shared_ptr<PartedScoring> postScoring(std::shared_ptr<const Matrix> matrix, std::vector<float> query)
{
    const double queryNorm = normOf(query);
    const float *values = matrix->values.data();
    const float *norms = matrix->norms.data();
    const size_t rows = matrix->docs.size();
    const int dims = matrix->dims;
    return scoreInParts(matrix, values, norms, rows, dims, std::move(query), queryNorm,
                        LocalVectorStore::candidateLimit, partsFor(rows),
                        [matrix](const Scored &scored) { return hitsFor(*matrix, scored); });
}

} // namespace

std::vector<std::pair<int, double>> topScoredRows(const float *values, const float *norms, size_t rows, int dims,
                                                  const std::vector<float> &query, int limit, int parts)
{
    const auto wanted = static_cast<size_t>(std::max(limit, 0));
    if (wanted == 0 || rows == 0 || dims <= 0 || query.size() < size_t(dims))
        return {};
    const double queryNorm = normOf(query);
    if (parts <= 1 || rows == 1) {
        Scored best;
        best.reserve(wanted + 1);
        double bound = LocalVectorStore::minScore;
        scoreRange(values, norms, dims, query.data(), queryNorm, 0, rows, wanted, best, bound);
        std::sort_heap(best.begin(), best.end(), ranksBefore);
        return best;
    }
    return scoreInParts(nullptr, values, norms, rows, dims, query, queryNorm, wanted, parts)->wait();
}

std::vector<ScoredIndex> diversifyHits(const std::vector<ScoredIndex> &entries)
{
    const size_t cap = LocalVectorStore::hitLimit;
    const size_t count = entries.size();
    // A search's candidates are few and it makes its hits once its scan has
    // left the cache cold: groups are found against each group's first entry,
    // and nothing is allocated but the answer.
    QVarLengthArray<size_t, 32> groupOf;
    QVarLengthArray<size_t, 16> firstOf;
    for (size_t i = 0; i < count; ++i) {
        size_t g = 0;
        while (g < size_t(firstOf.size()) && entries[firstOf[g]].sourceType != entries[i].sourceType)
            ++g;
        if (g == size_t(firstOf.size()))
            firstOf.append(i);
        groupOf.append(g);
    }
    const auto groups = size_t(firstOf.size());
    std::vector<ScoredIndex> result;
    result.reserve(std::min(cap, count));
    if (groups <= 1) {
        result.assign(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(std::min(cap, count)));
        return result;
    }
    // Where each group's next entry not taken lies; `count` once it has none.
    const auto after = [&](size_t g, size_t at) {
        while (++at < count && groupOf[at] != g) {
        }
        return at;
    };
    QVarLengthArray<size_t, 16> next(firstOf);
    for (size_t g = 0; g < groups && result.size() < cap; ++g) {
        result.push_back(entries[firstOf[g]]);
        next[g] = after(g, firstOf[g]);
    }
    while (result.size() < cap) {
        std::optional<size_t> best;
        for (size_t g = 0; g < groups; ++g) {
            if (next[g] < count && (!best || entries[next[g]].score > entries[next[*best]].score))
                best = g;
        }
        if (!best)
            break;
        result.push_back(entries[next[*best]]);
        next[*best] = after(*best, next[*best]);
    }
    // By score, ties in the order taken: an insertion sort, as a stable sort would allocate.
    for (size_t i = 1; i < result.size(); ++i)
        for (size_t k = i; k > 0 && result[k].score > result[k - 1].score; --k)
            std::swap(result[k], result[k - 1]);
    return result;
}

LocalVectorStore::LocalVectorStore(std::shared_ptr<TextEmbedder> embedder, std::shared_ptr<LocalDatabase> database)
    : m_database(database ? std::move(database) : LocalDatabase::current())
    , m_embedder(embedder ? std::move(embedder) : std::make_shared<BigramEmbedder>())
{
}

LocalVectorStore::~LocalVectorStore() = default;

std::shared_ptr<LocalVectorStore> LocalVectorStore::create(std::shared_ptr<TextEmbedder> embedder,
                                                           std::shared_ptr<LocalDatabase> database)
{
    return std::shared_ptr<LocalVectorStore>(new LocalVectorStore(std::move(embedder), std::move(database)));
}

QCoro::Task<std::shared_ptr<LocalVectorStore>> LocalVectorStore::open(VectorStoreOwner &owner)
{
    // A copy: QCoro moves from an lvalue handed to co_return.
    if (owner.vectorStore)
        co_return std::shared_ptr<LocalVectorStore>(owner.vectorStore);
    auto loading = EmbeddingService::loadEngine();
    auto store = create(co_await loading);
    auto reading = store->load();
    co_await reading;
    owner.vectorStore = store;
    co_return store;
}

QCoro::Task<> LocalVectorStore::load()
{
    if (m_loaded)
        co_return;
    auto self = shared_from_this();
    auto reading = m_database->selectRows<LocalEmbeddingsTable>(LocalQuery::of<LocalEmbeddingsTable>());
    const auto rows = co_await reading;
    m_needsReembed = false;
    const QString version = m_embedder->version();
    const int dims = m_embedder->dims();

    auto built = std::make_shared<Matrix>();
    built->dims = dims;
    built->values.reserve(rows.size() * static_cast<size_t>(dims));
    for (const LocalEmbedding &row : rows) {
        std::optional<Json> metadata = json::parse(row.get(LocalEmbeddingsTable::metadataJson));
        if (metadata && !metadata->is_object())
            metadata.reset();
        const QString rowVersion = metadata ? json::stringAt(*metadata, "embedding_version").value_or(legacyVersion)
                                            : legacyVersion;
        if (rowVersion != version) {
            m_needsReembed = true;
            continue;
        }
        auto doc = std::make_shared<Document>(
            Document{row.get(LocalEmbeddingsTable::id), row.get(LocalEmbeddingsTable::content), std::move(metadata)});
        const std::vector<float> vector = fitted(decodeEmbeddingVector(row.get(LocalEmbeddingsTable::vector)), dims);
        built->values.insert(built->values.end(), vector.begin(), vector.end());
        built->norms.push_back(std::sqrt(dot(vector.data(), vector.data(), dims)));
        built->docs.push_back(doc);
    }
    m_entries.clear();
    m_positions.clear();
    std::shared_ptr<const Matrix> matrix = built;
    for (size_t j = 0; j < built->docs.size(); ++j) {
        m_positions.insert(built->docs[j]->id, m_entries.size());
        m_entries.push_back(Entry{built->docs[j], matrix, j, {}});
    }
    m_matrix = matrix;
    m_loaded = true;
    if (m_needsReembed)
        Logger::info(QStringLiteral("LocalVectorStore: 版本变更（存量≠") + version + QStringLiteral("），需全量重嵌"), kStoreLogTag);
}

void LocalVectorStore::removeFromMemory(const QString &id)
{
    const auto it = m_positions.constFind(id);
    if (it == m_positions.constEnd())
        return;
    const size_t at = *it;
    m_positions.erase(it);
    // Order carries no meaning: the last entry fills the gap.
    if (at + 1 != m_entries.size()) {
        m_entries[at] = std::move(m_entries.back());
        m_positions[m_entries[at].doc->id] = at;
    }
    m_entries.pop_back();
    m_matrix.reset();
}

void LocalVectorStore::append(std::shared_ptr<const Document> document, std::vector<float> vector)
{
    removeFromMemory(document->id);
    m_positions.insert(document->id, m_entries.size());
    m_entries.push_back(Entry{std::move(document), nullptr, 0, std::move(vector)});
    m_matrix.reset();
}

std::shared_ptr<const LocalVectorStore::Matrix> LocalVectorStore::matrix()
{
    if (m_matrix)
        return m_matrix;
    auto built = std::make_shared<Matrix>();
    const int dims = m_embedder->dims();
    built->dims = dims;
    built->values.resize(m_entries.size() * static_cast<size_t>(dims));
    built->norms.resize(m_entries.size());
    built->docs.reserve(m_entries.size());
    for (size_t j = 0; j < m_entries.size(); ++j) {
        const Entry &e = m_entries[j];
        const float *source = e.home ? e.home->row(e.row) : e.own.data();
        float *target = built->values.data() + j * static_cast<size_t>(dims);
        std::copy(source, source + dims, target);
        built->norms[j] = e.home ? e.home->norms[e.row] : std::sqrt(dot(target, target, dims));
        built->docs.push_back(e.doc);
    }
    m_matrix = built;
    // The entries move into the new matrix, so earlier ones go once no search holds them.
    for (size_t j = 0; j < m_entries.size(); ++j) {
        m_entries[j].home = m_matrix;
        m_entries[j].row = j;
        m_entries[j].own = {};
    }
    return m_matrix;
}

QCoro::Task<> LocalVectorStore::upsert(QString id, QString content, Json metadata)
{
    auto self = shared_from_this();
    auto embedding = m_embedder->embedPassage(content);
    const std::vector<double> vector = co_await embedding;
    Json stored = metadata.is_object() ? metadata : Json::object();
    stored["embedding_version"] = json::toStd(m_embedder->version());
    append(std::make_shared<Document>(Document{id, content, stored}), fitted(vector, m_embedder->dims()));

    LocalEmbeddingsCompanion row;
    row.set(LocalEmbeddingsTable::id, id)
        .set(LocalEmbeddingsTable::content, content)
        .set(LocalEmbeddingsTable::vector, encodeEmbeddingVector(vector))
        .set(LocalEmbeddingsTable::metadataJson, json::dump(stored))
        .set(LocalEmbeddingsTable::updatedAt, DateTime::now());
    auto writing = m_database->insert(std::move(row), InsertMode::insertOrReplace);
    co_await writing;
}

QCoro::Task<> LocalVectorStore::upsertMany(std::vector<VectorDocument> documents, MetadataFunction metadataOf)
{
    auto self = shared_from_this();
    auto batch = std::make_shared<BatchRows>(std::move(documents), metadataOf, json::toStd(m_embedder->version()),
                                             m_embedder->dims(), DateTime::now());
    std::vector<BatchPart> parts;
    if (const TextEmbedder::PassageFunction embed = m_embedder->passageFunction()) {
        parts = buildParts(batch, embed);
    } else {
        for (size_t i = 0; i < batch->documents.size(); ++i) {
            auto embedding = m_embedder->embedPassage(batch->documents[i].content);
            const std::vector<double> vector = co_await embedding;
            batch->build(i, vector);
        }
        parts.push_back(BatchPart{0, batch->documents.size(), QtFuture::makeReadyFuture()});
    }
    auto writing = m_database->transaction(insertPartsJob(batch, parts));
    // Each part joins the search as it is built, while the database writes.
    std::exception_ptr failed;
    for (BatchPart &part : parts) {
        try {
            auto building = poolDone(part.built);
            co_await building;
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed)
            break;
        for (size_t i = part.begin; i < part.end; ++i)
            append(std::move(batch->docs[i]), std::move(batch->floats[i]));
    }
    // The write waits on the same parts, so it ends too, and must before the batch goes.
    co_await writing;
    if (failed)
        std::rethrow_exception(failed);
}

QCoro::Task<> LocalVectorStore::removeMany(QStringList ids)
{
    auto self = shared_from_this();
    for (const QString &id : std::as_const(ids))
        removeFromMemory(id);
    auto deleting = m_database->remove(LocalEmbeddingsTable::def,
                                       LocalFilter().whereInTexts(LocalEmbeddingsTable::id.index, ids));
    co_await deleting;
}

QCoro::Task<> LocalVectorStore::remove(QString id)
{
    auto self = shared_from_this();
    removeFromMemory(id);
    auto deleting = m_database->remove(LocalEmbeddingsTable::def, LocalFilter().where(LocalEmbeddingsTable::id, CompareOp::equal, id));
    co_await deleting;
}

QCoro::Task<> LocalVectorStore::removeWithPrefix(QString prefix)
{
    auto self = shared_from_this();
    QStringList loaded;
    for (auto it = m_positions.cbegin(); it != m_positions.cend(); ++it)
        if (it.key().startsWith(prefix))
            loaded.append(it.key());
    for (const QString &id : std::as_const(loaded))
        removeFromMemory(id);
    auto deleting = m_database->remove(
        LocalEmbeddingsTable::def,
        LocalFilter().where(LocalEmbeddingsTable::id, CompareOp::like, escapeLikeTerm(prefix) + QLatin1Char('%')));
    co_await deleting;
}

QCoro::Task<> LocalVectorStore::clearAll()
{
    auto self = shared_from_this();
    m_entries.clear();
    m_positions.clear();
    m_matrix.reset();
    m_needsReembed = false;
    auto deleting = m_database->remove(LocalEmbeddingsTable::def, LocalFilter());
    co_await deleting;
}

QCoro::Task<std::vector<VectorHit>> LocalVectorStore::search(QString query)
{
    if (m_entries.empty())
        co_return std::vector<VectorHit>{};
    auto self = shared_from_this();
    auto embedding = m_embedder->embedQuery(query);
    const std::vector<double> q = co_await embedding;
    if (m_entries.empty())
        co_return std::vector<VectorHit>{};
    // The search works on this matrix and its documents, whatever changes meanwhile.
    const std::shared_ptr<const Matrix> snapshot = matrix();
    ScoringAnswer scoring(postScoring(snapshot, fitted(q, snapshot->dims)));
    auto hits = co_await scoring;
    co_return hits;
}

QSet<QString> LocalVectorStore::ids() const
{
    QSet<QString> out;
    out.reserve(static_cast<qsizetype>(m_entries.size()));
    for (const Entry &e : m_entries)
        out.insert(e.doc->id);
    return out;
}

QHash<QString, QString> LocalVectorStore::contentById() const
{
    QHash<QString, QString> out;
    out.reserve(static_cast<qsizetype>(m_entries.size()));
    for (const Entry &e : m_entries)
        out.insert(e.doc->id, e.doc->content);
    return out;
}

qsizetype LocalVectorStore::documentCount() const
{
    return static_cast<qsizetype>(m_entries.size());
}

} // namespace corvana
