/*
 * Keeps generated reports in the preferences as three JSON entries per scope, holding text, time
 * and count under the same report keys. read builds a cache from them and skips whatever does not
 * parse. put reads the stored maps afresh, changes one key and hands them to save, which prunes
 * before it writes. storeReportInScope wraps put for a result without a page and turns any
 * exception into a log line.
 */
#include "app/insights/reports/timeline_report_cache.h"

#include "app/core/api_errors.h"
#include "app/core/json.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"

namespace corvana {

namespace {

const QString cacheLogTag = QStringLiteral("Timeline");
const QString reportLogTag = QStringLiteral("TimelineReport");

// A missing entry is normal and gives nullopt silently; text that does not parse, or parses to
// something other than an object, gives nullopt with a warning. Callers treat both as an empty
// map.
std::optional<Json> readObjectEntry(const PreferencesStore &prefs, const QString &entry, const QString &warning)
{
    const auto text = prefs.getString(entry);
    if (!text)
        return std::nullopt;
    QString error;
    auto parsed = json::parse(*text, &error);
    if (!parsed || !parsed->is_object()) {
        Logger::warning(warning + (parsed ? QStringLiteral("not an object") : error), cacheLogTag);
        return std::nullopt;
    }
    return parsed;
}

void writeEntry(PreferencesStore &prefs, const QString &entry, const Json &value)
{
    if (!prefs.setString(entry, json::dump(value)))
        throw PreferencesWriteError(entry);
}

} // namespace

TimelineReportCache TimelineReportCache::pruned(const DateTime &now) const
{
    // Calendar days in the device zone, not 190 × 24 hours.
    const DateTime cutoff = DateTime::fromQDateTime(now.toLocal().toQDateTime().addDays(-190));
    TimelineReportCache p;
    // With now at 10 July 2025 the cutoff is 1 January at the same time of day. The comparison is
    // strict, so a report received exactly then stays.
    for (auto it = reports.begin(); it != reports.end(); ++it) {
        const auto time = times.find(it.key());
        if (time == times.end() || !(*time < cutoff))
            p.reports.insert(it.key(), it.value());
    }
    // The reports decide what survives: a time or count whose report was pruned, or that never had
    // one, is left out, so the maps hold no orphans.
    for (auto it = times.begin(); it != times.end(); ++it) {
        if (p.reports.contains(it.key()))
            p.times.insert(it.key(), it.value());
    }
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (p.reports.contains(it.key()))
            p.counts.insert(it.key(), it.value());
    }
    return p;
}

QString reportCacheScope(const PreferencesStore &preferences)
{
    const QString d = preferences.getString(QStringLiteral("device_id")).value_or(QString()).trimmed();
    const QString t = preferences.getString(QStringLiteral("auth_tenant_id")).value_or(QString()).trimmed();
    // Values are trimmed first, so blank text counts as missing. Device "a1" without a tenant
    // gives "a1__-"; the dash keeps the two halves in fixed places.
    if (d.isEmpty() && t.isEmpty())
        return QStringLiteral("anonymous");
    const QString dash = QStringLiteral("-");
    return (d.isEmpty() ? dash : d) + QStringLiteral("__") + (t.isEmpty() ? dash : t);
}

// Only a pointer to the preferences is kept, without ownership, so they must outlive the store.
TimelineReportCacheStore::TimelineReportCacheStore(QString scope, PreferencesStore &preferences)
    : m_scope(std::move(scope))
    , m_preferences(&preferences)
{
}

QString TimelineReportCacheStore::reportsEntry() const { return m_scope + QStringLiteral("_timeline_reports"); }
QString TimelineReportCacheStore::timesEntry() const { return m_scope + QStringLiteral("_timeline_report_times"); }
QString TimelineReportCacheStore::countsEntry() const { return m_scope + QStringLiteral("_timeline_report_counts"); }

TimelineReportCache TimelineReportCacheStore::read() const
{
    TimelineReportCache cache;
    if (const auto o = readObjectEntry(*m_preferences, reportsEntry(),
                                       QStringLiteral("时间线报告缓存解析失败，忽略本地缓存: "))) {
        for (const auto &[key, value] : o->items()) {
            if (!value.is_string())
                continue;
            // Blank reports are dropped here, so a key present in reports stands for real text.
            const QString text = json::toQString(value.get<std::string>()).trimmed();
            if (!text.isEmpty())
                cache.reports.insert(json::toQString(key), text);
        }
    }
    if (const auto o =
            readObjectEntry(*m_preferences, timesEntry(), QStringLiteral("时间线缓存解析失败，忽略本地缓存: "))) {
        for (const auto &[key, value] : o->items()) {
            // A time that does not parse is skipped without losing its report, which pruned then
            // keeps as one without a time.
            if (const auto time = tryParseDateTime(json::textOf(value)))
                cache.times.insert(json::toQString(key), *time);
        }
    }
    if (const auto o = readObjectEntry(*m_preferences, countsEntry(),
                                       QStringLiteral("时间线报告基线解析失败，忽略本地缓存: "))) {
        for (const auto &[key, value] : o->items()) {
            // Negative numbers, fractions and text are skipped, which leaves the count unknown
            // instead of 0.
            if (value.is_number_integer() && value.get<qint64>() >= 0)
                cache.counts.insert(json::toQString(key), int(value.get<qint64>()));
        }
    }
    return cache;
}

TimelineReportCache TimelineReportCacheStore::load()
{
    TimelineReportCache cache = read();
    QStringList legacy;
    for (const char *entry : {"timeline_reports", "timeline_report_times", "timeline_report_counts"}) {
        if (m_preferences->containsKey(QLatin1String(entry)))
            legacy.append(QLatin1String(entry));
    }
    if (!legacy.isEmpty()) {
        bool removed = true;
        // remove stands before the && on purpose: the other way round, one failure would
        // short-circuit and the remaining entries would not be tried.
        for (const QString &entry : legacy)
            removed = m_preferences->remove(entry) && removed;
        if (removed)
            Logger::info(QStringLiteral("已清除升级前的全局战报缓存（无账号维度，不迁移）"), reportLogTag);
        else
            Logger::warning(QStringLiteral("清除旧全局战报缓存失败，下次加载再试: ") + legacy.join(QLatin1Char(',')),
                            reportLogTag);
    }
    return cache;
}

TimelineReportCache TimelineReportCacheStore::save(const TimelineReportCache &cache)
{
    // The pruned copy is both written and returned, so the caller's cache matches what was stored.
    TimelineReportCache p = cache.pruned(DateTime::now());
    Json reports = Json::object();
    for (auto it = p.reports.begin(); it != p.reports.end(); ++it)
        reports[json::toStd(it.key())] = json::toStd(it.value());
    Json times = Json::object();
    for (auto it = p.times.begin(); it != p.times.end(); ++it) {
        // Written as ISO 8601 text in local time, which read parses back with tryParseDateTime.
        QString text = it.value().toLocal().toIso8601String();
        times[json::toStd(it.key())] = json::toStd(text);
    }
    Json counts = Json::object();
    for (auto it = p.counts.begin(); it != p.counts.end(); ++it)
        counts[json::toStd(it.key())] = it.value();
    // The writes are separate and the first failure throws, leaving the entries after it as they
    // were. The texts go first; read copes with a text whose time or count is absent.
    writeEntry(*m_preferences, reportsEntry(), reports);
    writeEntry(*m_preferences, timesEntry(), times);
    writeEntry(*m_preferences, countsEntry(), counts);
    return p;
}

TimelineReportCache TimelineReportCacheStore::put(const QString &key, std::optional<int> count, const DateTime &time,
                                                  const QString &report)
{
    TimelineReportCache current = read();
    current.reports.insert(key, report);
    current.times.insert(key, time);
    // Without a count the old one has to go, or the new report would stand beside a number that
    // belonged to the report it replaced.
    if (count)
        current.counts.insert(key, *count);
    else
        current.counts.remove(key);
    return save(current);
}

void storeReportInScope(const QString &key, std::optional<int> count, const DateTime &time,
                        const std::optional<QString> &scope, const QString &report)
{
    PreferencesStore &prefs = PreferencesStore::instance();
    try {
        // Without a scope the result goes to the one in force now, which may differ from the one
        // in force when the report was requested; callers that care pass it in.
        TimelineReportCacheStore store(scope.value_or(reportCacheScope(prefs)), prefs);
        (void)store.put(key, count, time, report);
        Logger::info(QStringLiteral("战报已落原空间存储键(") + key + QLatin1Char(')'), reportLogTag);
    } catch (...) {
        // Ends here for every exception, including a failed write from save, so callers get no
        // sign of it beyond the log.
        Logger::error(QStringLiteral("战报落盘失败(") + key + QLatin1Char(')'), reportLogTag,
                      describeException(std::current_exception()));
    }
}

} // namespace corvana
