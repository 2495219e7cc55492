#pragma once

#include "app/core/json.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvana {

class LocalDatabase;
class TextEmbedder;

struct VectorDocument
{
    QString id;
    QString content;
    std::vector<double> vector;
    std::optional<Json> metadata;
};

struct VectorHit
{
    VectorDocument document;
    double score = 0;
};

struct ScoredIndex
{
    int index = 0;
    QString sourceType;
    double score = 0;
};

// At most five entries of the score-ordered list: the best of each of the
// first five source types, the rest by score, all sorted by score.
[[nodiscard]] std::vector<ScoredIndex> diversifyHits(const std::vector<ScoredIndex> &entries);

// The best `limit` rows of a row-major matrix (`dims` floats a row) whose
// cosine with the query, over the rows' norms, reaches the store's minimum,
// best first, a tie to the earlier row. `parts` above one splits the rows over
// that many pool threads and waits for them (so not on a pool thread); the
// answer is the same for every split.
[[nodiscard]] std::vector<std::pair<int, double>> topScoredRows(const float *values, const float *norms, size_t rows,
                                                                int dims, const std::vector<float> &query, int limit,
                                                                int parts);

class LocalVectorStore;

// Where the on-device agent engine keeps its shared store; the engine drops it
// on a tenant switch.
struct VectorStoreOwner
{
    std::shared_ptr<LocalVectorStore> vectorStore;
};

// The embedded documents of the current tenant: in "local_embeddings" of the
// tenant's database and, once loaded, in memory for searching. Vectors of
// another embedder version are never loaded. Embedding and database failures
// reach the caller; a failed write leaves memory ahead of the table until the
// next load.
class LocalVectorStore : public std::enable_shared_from_this<LocalVectorStore>
{
public:
    static constexpr double minScore = 0.15;
    static constexpr int candidateLimit = 15;
    static constexpr int hitLimit = 5;

    // Empty and not loaded; the bigram embedder without one, the current
    // tenant's database without one.
    [[nodiscard]] static std::shared_ptr<LocalVectorStore> create(std::shared_ptr<TextEmbedder> embedder = nullptr,
                                                                  std::shared_ptr<LocalDatabase> database = nullptr);
    // The owner's store, made, with the engine the embedding service chooses, and loaded at the first call.
    static QCoro::Task<std::shared_ptr<LocalVectorStore>> open(VectorStoreOwner &owner);
    ~LocalVectorStore();

    // Reads the table once; later calls do nothing.
    QCoro::Task<> load();
    // Embeds the content as a passage and writes it under the id, replacing an earlier one.
    QCoro::Task<> upsert(QString id, QString content, Json metadata);
    // The same for several documents, written in one transaction. A document
    // without metadata gets `metadataOf(id)` when given, made where the batch's
    // rows are built. Memory takes the documents while the write runs: no other
    // write to this store may run meanwhile.
    using MetadataFunction = Json (*)(const QString &id);
    QCoro::Task<> upsertMany(std::vector<VectorDocument> documents, MetadataFunction metadataOf = nullptr);
    // Drops the id's document from memory and its row from the table (a deleted record's vectors).
    QCoro::Task<> remove(QString id);
    // The same for several ids, in one statement.
    QCoro::Task<> removeMany(QStringList ids);
    // Every document whose id begins with the prefix (the chunks of one file), loaded or not.
    QCoro::Task<> removeWithPrefix(QString prefix);
    QCoro::Task<> clearAll();
    // At most five hits scoring at least 0.15, best first, spread over source types.
    QCoro::Task<std::vector<VectorHit>> search(QString query);

    [[nodiscard]] QSet<QString> ids() const;
    [[nodiscard]] QHash<QString, QString> contentById() const;
    [[nodiscard]] bool needsReembed() const { return m_needsReembed; }
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    [[nodiscard]] qsizetype documentCount() const;
    [[nodiscard]] const std::shared_ptr<TextEmbedder> &embedder() const { return m_embedder; }
    [[nodiscard]] const std::shared_ptr<LocalDatabase> &database() const { return m_database; }

    struct Document;
    struct Matrix;

private:
    LocalVectorStore(std::shared_ptr<TextEmbedder> embedder, std::shared_ptr<LocalDatabase> database);

    void removeFromMemory(const QString &id);
    void append(std::shared_ptr<const Document> document, std::vector<float> vector);
    std::shared_ptr<const Matrix> matrix();

    struct Entry;

    std::shared_ptr<LocalDatabase> m_database;
    std::shared_ptr<TextEmbedder> m_embedder;
    std::vector<Entry> m_entries;
    QHash<QString, size_t> m_positions;
    // Built at load and at the first search after a change; searches hold it while they run.
    std::shared_ptr<const Matrix> m_matrix;
    bool m_loaded = false;
    bool m_needsReembed = false;
};

} // namespace corvana
