/*
 * Searches the vector store for the query and renders the hits as scored lines, in the order the
 * store returns them.
 */
#include "app/agent/llm/rag/rag_retriever.h"

#include "app/agent/llm/local_vector_store.h"

namespace corvana {

RagRetriever::RagRetriever(std::shared_ptr<LocalVectorStore> store, int maxChars)
    : m_store(std::move(store))
    , m_maxChars(maxChars)
{
}

QCoro::Task<std::optional<QString>> RagRetriever::ragContextBlock(QString query)
{
    // An empty store skips the search.
    if (!m_store || m_store->documentCount() == 0)
        co_return std::nullopt;
    auto searching = m_store->search(query);
    const std::vector<VectorHit> hits = co_await searching;
    if (hits.empty())
        co_return std::nullopt;
    QString block = QStringLiteral("【相关数据资产（本地检索）】\n");
    qsizetype total = 0;
    for (const VectorHit &hit : hits) {
        const QString line = QStringLiteral("- [") + QString::number(hit.score, 'f', 2) + QStringLiteral("] ")
                             + hit.document.content;
        total += line.size();
        // Only hit lines count, without header or line breaks. A hit enters whole or not at all,
        // and the first that does not fit ends the block.
        if (total > m_maxChars)
            break;
        block += line + QLatin1Char('\n');
    }
    co_return block;
}

} // namespace corvana
