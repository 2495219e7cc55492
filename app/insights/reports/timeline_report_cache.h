#pragma once

#include "app/core/date_time.h"

#include <QMap>
#include <QString>

#include <optional>

namespace corvana {

class PreferencesStore;

// The war reports of one device and space, keyed by report key
// ("2025-03-03_weekly"): text, time received, follow-up count when generated.
struct TimelineReportCache
{
    QMap<QString, QString> reports;
    QMap<QString, DateTime> times;
    QMap<QString, int> counts;

    // Reports received more than 190 calendar days before now go, with their
    // time and count; a report without a time stays.
    [[nodiscard]] TimelineReportCache pruned(const DateTime &now) const;
};

// "device__tenant" ("-" for a missing half), or "anonymous" when both are missing.
[[nodiscard]] QString reportCacheScope(const PreferencesStore &preferences);

// One scope's three preference entries. Reads never fail (a broken entry reads
// empty, with a warning); a failed write throws PreferencesWriteError.
class TimelineReportCacheStore
{
public:
    TimelineReportCacheStore(QString scope, PreferencesStore &preferences);

    [[nodiscard]] QString reportsEntry() const;
    [[nodiscard]] QString timesEntry() const;
    [[nodiscard]] QString countsEntry() const;

    [[nodiscard]] TimelineReportCache read() const;
    // read, then the one-time removal of the unscoped entries of older versions.
    [[nodiscard]] TimelineReportCache load();
    // Prunes, writes the three entries, answers the pruned cache.
    TimelineReportCache save(const TimelineReportCache &cache);
    // One key into the stored maps (not a page's copy), so keys written by others stay.
    TimelineReportCache put(const QString &key, std::optional<int> count, const DateTime &time, const QString &report);

private:
    QString m_scope;
    PreferencesStore *m_preferences;
};

// A result that can no longer reach its page goes into the scope it was asked
// in; a failure is logged only.
void storeReportInScope(const QString &key, std::optional<int> count, const DateTime &time,
                        const std::optional<QString> &scope, const QString &report);

} // namespace corvana
