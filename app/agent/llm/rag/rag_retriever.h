#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvana {

class LocalVectorStore;

// The user's message turned into a short block of the most similar local
// records for the agent's prompt: a fixed header and one line per hit, the
// hit lines within `maxChars` UTF-16 units.
class RagRetriever
{
public:
    static constexpr int defaultMaxChars = 2000;

    explicit RagRetriever(std::shared_ptr<LocalVectorStore> store, int maxChars = defaultMaxChars);

    // None when the store is empty or nothing scores high enough: the prompt gets no block.
    QCoro::Task<std::optional<QString>> ragContextBlock(QString query);

private:
    std::shared_ptr<LocalVectorStore> m_store;
    int m_maxChars;
};

} // namespace corvana
