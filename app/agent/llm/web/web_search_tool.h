#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

struct SearchResultItem
{
    QString title;
    QString url;
    QString content;
    std::optional<QString> publishedDate;
};

struct SearchAnswer
{
    std::vector<SearchResultItem> items;
    std::optional<QString> summary;
};

// The user's own search-service key. It lives in the keychain (the token
// store, whose fallback keeps an enciphered copy only when the keychain does
// not answer); a copy an older version kept in the preferences
// ("agent_tavily_key_v1", plain or "enc:v1:") still reads and leaves there at
// the next write. Reads are cached for the process: the agent asks every turn.
class WebSearchKey
{
public:
    static inline const QString preferenceKey = QStringLiteral("agent_tavily_key_v1");
    static inline const QString storeKey = QStringLiteral("web_search_api_key");

    // None when nothing is stored, or the old copy cannot be deciphered.
    static QCoro::Task<std::optional<QString>> read();
    // An empty key removes it. Raises the agent's configuration revision.
    static QCoro::Task<> write(QString key);
    // Tests: the next read asks the stores again.
    static void forgetCachedKey();
};

// A key is stored (any text, even an empty one after deciphering).
QCoro::Task<bool> isWebSearchConfigured();

class WebSearchTool;
// The shared tool while a key is stored, else none; made at its first use
// and kept for the process.
QCoro::Task<std::shared_ptr<WebSearchTool>> webSearchClient();

// Summary line, then the numbered items with address, date and a cut excerpt.
[[nodiscard]] QString formatSearchResults(const SearchAnswer &answer);

// Tests: the search cache empty.
void clearWebSearchCache();

// The agent's "web_search" tool: one query to the search service with the
// user's key, the answer as one Chinese text, recent answers cached (20 for
// 900 s). Never throws: every outcome is a text for the model.
class WebSearchTool
{
public:
    // The base URL is read from the settings at each call; `limit` bounds
    // sending and reading the whole answer.
    explicit WebSearchTool(std::chrono::milliseconds limit = std::chrono::seconds(30));

    [[nodiscard]] static Json definition();

    QCoro::Task<QString> call(Json arguments);

private:
    std::chrono::milliseconds m_limit;
};

} // namespace corvana
