/*
 * Turns customer suggestions into the string maps a CustomerSuggestionSource stores and back,
 * picks the proposals for a query, and updates the stored lists after a selection. The two lists
 * use different keys: the cache has "company" and "contact", the recent selections "company_name"
 * and "contact_name", so each needs its own pair of converters. Nothing is kept between calls; the
 * lists are read from the source, changed and written back whole. saveRecentSelection does this
 * for the recent list first, then passes the same customer to bumpAutocompleteCache.
 */
#include "host/editor/customer_suggestions.h"

#include <QTimeZone>

namespace corvana::host {

namespace {

// A missing key and an empty value both read as none. recentsFromMaps relies on this, because
// recentsToMaps writes an empty string for an absent contact or id.
std::optional<QString> nonEmpty(const QMap<QString, QString> &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->isEmpty())
        return std::nullopt;
    return *it;
}

// Folds only `text`; the caller must pass the query already lower-cased, which localFilter does
// once for the whole pool.
bool containsFolded(const QString &text, const QString &foldedQuery)
{
    return text.toLower().contains(foldedQuery);
}

} // namespace

QString timeText(const QDateTime &time)
{
    // The fraction is cut, not rounded: 10:30:00.750 at +02:00 becomes "2024-05-01T08:30:00Z".
    QDateTime utc = time.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

std::optional<QDateTime> parseTimeText(const QString &text)
{
    // Entries stored without a time arrive here as an empty string, since map.value() gives one
    // for a missing key.
    if (text.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QList<CustomerSuggestion> suggestionsFromCache(const StoredMaps &maps)
{
    QList<CustomerSuggestion> out;
    for (const auto &map : maps) {
        const std::optional<QString> company = nonEmpty(map, QStringLiteral("company"));
        if (!company)
            continue;
        std::optional<QString> contact;
        // Unlike in recentsFromMaps, a stored but empty contact stays set here, so readers of
        // contactName must test for empty as well as for none.
        if (map.contains(QStringLiteral("contact")))
            contact = map.value(QStringLiteral("contact"));
        out.append({nonEmpty(map, QStringLiteral("id")), *company, contact,
                    parseTimeText(map.value(QStringLiteral("last_active_at")))});
    }
    return out;
}

StoredMaps cacheFromSuggestions(const QList<CustomerSuggestion> &list)
{
    StoredMaps out;
    // first() must not be asked for more entries than the list has, hence the minimum with its
    // size.
    for (const CustomerSuggestion &s : list.first(qMin<qsizetype>(list.size(), kAutocompleteCacheLimit))) {
        QMap<QString, QString> map{{QStringLiteral("company"), s.companyName}};
        if (s.id)
            map.insert(QStringLiteral("id"), *s.id);
        if (s.contactName)
            map.insert(QStringLiteral("contact"), *s.contactName);
        if (s.lastActiveAt)
            map.insert(QStringLiteral("last_active_at"), timeText(*s.lastActiveAt));
        out.append(map);
    }
    return out;
}

QList<CustomerSuggestion> recentsFromMaps(const StoredMaps &maps)
{
    QList<CustomerSuggestion> out;
    for (const auto &map : maps) {
        const std::optional<QString> company = nonEmpty(map, QStringLiteral("company_name"));
        if (!company)
            continue;
        out.append({nonEmpty(map, QStringLiteral("id")), *company, nonEmpty(map, QStringLiteral("contact_name")),
                    parseTimeText(map.value(QStringLiteral("last_active_at")))});
    }
    return out;
}

StoredMaps recentsToMaps(const QList<CustomerSuggestion> &list)
{
    StoredMaps out;
    for (const CustomerSuggestion &s : list) {
        QMap<QString, QString> map{{QStringLiteral("company_name"), s.companyName},
                                   {QStringLiteral("contact_name"), s.contactName.value_or(QString())},
                                   {QStringLiteral("id"), s.id.value_or(QString())}};
        if (s.lastActiveAt)
            map.insert(QStringLiteral("last_active_at"), timeText(*s.lastActiveAt));
        out.append(map);
    }
    return out;
}

QList<CustomerSuggestion> localFilter(const QList<CustomerSuggestion> &pool, const QString &query)
{
    QList<CustomerSuggestion> out;
    // Every text contains the empty string, so without this an empty query would match the first 8
    // records. emptyQuerySuggestions covers that case.
    if (query.isEmpty())
        return out;
    const QString folded = query.toLower();
    for (const CustomerSuggestion &s : pool) {
        if (containsFolded(s.companyName, folded) || (s.contactName && containsFolded(*s.contactName, folded)))
            out.append(s);
        // Tested after each record, as a pass adds at most one, so the size meets the limit
        // exactly.
        if (out.size() == kLocalFilterLimit)
            break;
    }
    return out;
}

QList<CustomerSuggestion> emptyQuerySuggestions(const QList<CustomerSuggestion> &recents,
                                                const QList<CustomerSuggestion> &pool)
{
    // A single recent selection is enough to leave the pool out: the answer is then one entry, not
    // filled up to three.
    const QList<CustomerSuggestion> &from = recents.isEmpty() ? pool : recents;
    return from.first(qMin<qsizetype>(from.size(), 3));
}

QString relativeTimeString(const QDateTime &point, const QDateTime &now)
{
    const QDate then = point.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    // Calendar days, not spans of 24 hours: 23:50 to 00:10 counts as one day and gives "昨天". An
    // invalid date counts as 0 days and falls through to the seconds.
    const qint64 days = then.isValid() && today.isValid() ? then.daysTo(today) : 0;
    // The divisions drop the remainder, so 13 days give "1周前" and 45 days "1月前".
    if (days >= 365)
        return QString::number(days / 365) + QStringLiteral("年前");
    if (days >= 30)
        return QString::number(days / 30) + QStringLiteral("月前");
    if (days >= 7)
        return QString::number(days / 7) + QStringLiteral("周前");
    if (days >= 2)
        return QString::number(days) + QStringLiteral("天前");
    if (days == 1)
        return QStringLiteral("昨天");
    // Reached for the same day or a `point` in the future. 150 seconds give "2分钟前"; a negative
    // span passes both tests and ends as "刚刚".
    const qint64 seconds = point.secsTo(now);
    if (seconds >= 3600)
        return QStringLiteral("今天");
    if (seconds >= 60)
        return QString::number(seconds / 60) + QStringLiteral("分钟前");
    return QStringLiteral("刚刚");
}

void saveRecentSelection(CustomerSuggestionSource &source, const CustomerSuggestion &suggestion)
{
    QList<CustomerSuggestion> list = recentsFromMaps(source.readList(kRecentSelectionsKey));
    // The exact company name is the key, whatever the id. Removing the old entry before the
    // prepend keeps a repeated selection from taking two of the three places.
    list.removeIf([&](const CustomerSuggestion &entry) { return entry.companyName == suggestion.companyName; });
    list.prepend(suggestion);
    if (list.size() > kRecentSelectionLimit)
        list.resize(kRecentSelectionLimit);
    source.writeList(kRecentSelectionsKey, recentsToMaps(list));
    bumpAutocompleteCache(source, suggestion.companyName, suggestion.id, suggestion.contactName);
}

void bumpAutocompleteCache(CustomerSuggestionSource &source, const QString &companyName,
                           const std::optional<QString> &id, const std::optional<QString> &contactName,
                           const QDateTime &now)
{
    StoredMaps maps = source.readList(kAutocompleteCacheKey);
    // Works on the raw maps, so the other entries are written back unchanged. The old entry goes
    // as a whole: its id and contact remain only if the caller passes them again.
    maps.removeIf([&](const QMap<QString, QString> &map) { return map.value(QStringLiteral("company")) == companyName; });
    QMap<QString, QString> entry{{QStringLiteral("company"), companyName},
                                 {QStringLiteral("last_active_at"), timeText(now)}};
    if (id && !id->isEmpty())
        entry.insert(QStringLiteral("id"), *id);
    if (contactName && !contactName->isEmpty())
        entry.insert(QStringLiteral("contact"), *contactName);
    maps.prepend(entry);
    if (maps.size() > kAutocompleteCacheLimit)
        maps.resize(kAutocompleteCacheLimit);
    source.writeList(kAutocompleteCacheKey, maps);
}

} // namespace corvana::host
