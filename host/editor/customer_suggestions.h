#pragma once

#include "host/editor/screenshot_types.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace corvana::host {

// One stored list: string maps, newest first.
using StoredMaps = QList<QMap<QString, QString>>;

inline const QString kAutocompleteCacheKey = QStringLiteral("corvana.autocomplete_cache");
inline const QString kRecentSelectionsKey = QStringLiteral("corvana_recent_customer_selections");
inline constexpr int kAutocompleteCacheLimit = 20;
inline constexpr int kRecentSelectionLimit = 3;
inline constexpr int kLocalFilterLimit = 8;

// Where the editor's customer proposals come from: the backend's autocomplete
// answers and the two stored lists. The application hands the host its own
// (requests with its session, lists kept per account); answers arrive on the
// UI thread, none for a failed or stale request.
class CustomerSuggestionSource
{
public:
    using Answer = std::function<void(const QList<CustomerSuggestion> &items)>;

    virtual ~CustomerSuggestionSource() = default;

    // The first 100 clients; `answer` runs only for a usable answer.
    virtual void preload(Answer answer) = 0;
    // The first 8 clients matching `query`; `answer` runs only for a usable answer.
    virtual void search(const QString &query, Answer answer) = 0;
    [[nodiscard]] virtual StoredMaps readList(const QString &key) const = 0;
    virtual void writeList(const QString &key, const StoredMaps &maps) = 0;
};

// ISO 8601 in UTC without fraction ("2024-05-01T08:30:00Z").
[[nodiscard]] QString timeText(const QDateTime &time);
// With a fraction first, then without; none for anything else.
[[nodiscard]] std::optional<QDateTime> parseTimeText(const QString &text);

[[nodiscard]] QList<CustomerSuggestion> suggestionsFromCache(const StoredMaps &maps);
[[nodiscard]] StoredMaps cacheFromSuggestions(const QList<CustomerSuggestion> &list);
[[nodiscard]] QList<CustomerSuggestion> recentsFromMaps(const StoredMaps &maps);
[[nodiscard]] StoredMaps recentsToMaps(const QList<CustomerSuggestion> &list);

// Records whose lower-cased name or contact holds the lower-cased query, in
// pool order, the first 8.
[[nodiscard]] QList<CustomerSuggestion> localFilter(const QList<CustomerSuggestion> &pool, const QString &query);
// The first 3 recent picks, else the first 3 of the pool.
[[nodiscard]] QList<CustomerSuggestion> emptyQuerySuggestions(const QList<CustomerSuggestion> &recents,
                                                              const QList<CustomerSuggestion> &pool);
// "刚刚", "N分钟前", "今天", "昨天", "N天前", "N周前", "N月前", "N年前": days
// counted on the calendar of the device's zone.
[[nodiscard]] QString relativeTimeString(const QDateTime &point, const QDateTime &now = QDateTime::currentDateTime());

// The recent list with `suggestion` in front (one entry per name, 3 at most),
// and the cache with its name in front, stamped `now`.
void saveRecentSelection(CustomerSuggestionSource &source, const CustomerSuggestion &suggestion);
void bumpAutocompleteCache(CustomerSuggestionSource &source, const QString &companyName,
                           const std::optional<QString> &id, const std::optional<QString> &contactName,
                           const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace corvana::host
