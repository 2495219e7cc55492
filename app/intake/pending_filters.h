#pragma once

#include "app/core/date_time.h"

#include <QDate>
#include <QMap>
#include <QString>

#include <optional>

namespace corvana {

// What the pending list loads: the status tab, the date preset and the search.
struct PendingFilter
{
    QString statusTab = QStringLiteral("pending");
    QString datePreset = QStringLiteral("today");
    std::optional<DateTime> customStart{};
    std::optional<DateTime> customEnd{};
    QString searchText{};

    [[nodiscard]] bool archived() const { return statusTab == QStringLiteral("archived"); }
    // "confirmed" in the archived tab, else "pending".
    [[nodiscard]] QString itemStatus() const;
};

// A date window as sent: UTC ISO-8601 texts, none when there is no window.
struct PendingWindow
{
    std::optional<QString> start{};
    std::optional<QString> end{};
};

struct PresetShortcut
{
    QString key;
    QString label;
    qint64 count = 0;
};

// All of these read the clock through DateTime::now (tests set it). Days are
// calendar days of the device's zone, so a 23- or 25-hour day moves nothing.
[[nodiscard]] PendingWindow windowOf(const PendingFilter &filter);
[[nodiscard]] QString presetLabel(const QString &preset);
[[nodiscard]] QString customRangeLabel(const PendingFilter &filter);
// The label the bar's summary line and chip show for the preset.
[[nodiscard]] QString filterLabel(const PendingFilter &filter);
[[nodiscard]] std::optional<PresetShortcut> shortcutFor(const PendingFilter &filter,
                                                        const QMap<QString, qint64> &pendingCounts);
// "今天 · 待处理：暂无数据" and the like.
[[nodiscard]] QString emptyStateTitle(const PendingFilter &filter);

// "今天", "昨天", else "3月7日"; "未知日期" for no date.
[[nodiscard]] QString dayLabelOf(const std::optional<DateTime> &at);
// Group order: 今天, 昨天, 未知日期, then the other days newest first.
struct DayGroupLabel
{
    QString label;
    std::optional<QDate> date{};
};
[[nodiscard]] bool compareDayLabels(const DayGroupLabel &a, const DayGroupLabel &b);
[[nodiscard]] QString formatDueLabel(const DateTime &at);

// The original beside a thumbnail: "/thumbnails/" → "/", "_thumb" before the
// extension dropped (p/thumbnails/s_thumb.jpg → p/s.jpg).
[[nodiscard]] QString originalPathOf(const QString &thumbnailPath);
// Control characters removed, blank lines dropped, the rest joined by `separator`.
[[nodiscard]] QString cleanRecognisedText(const std::optional<QString> &raw, QChar separator = QLatin1Char('\n'));
// More than 6 lines or 240 characters.
[[nodiscard]] bool isCollapsibleText(const QString &text);
// "yyyy-MM-dd HH:mm:ss" in local time.
[[nodiscard]] QString captureTimeText(const DateTime &at);
// The library's day groups: 今天, 昨天, "3月7日" this year, else "2023年3月7日".
[[nodiscard]] QString libraryDayLabel(const QDate &day);

} // namespace corvana
