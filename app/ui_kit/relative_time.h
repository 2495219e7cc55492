#pragma once

#include "app/core/date_time.h"

#include <QString>

#include <optional>

namespace corvana {

// "今天", "昨天" or "MM-dd", judged by local calendar days.
[[nodiscard]] QString formatRelativeDay(const QString &text);
// "刚刚", "N分钟前", "N小时前", "N天前", else "M月d日 HH:mm".
[[nodiscard]] QString formatNotificationTime(const DateTime &time);
// "刚刚", "N分钟前", "N小时前", "N天前" (whole units, a future time is "刚刚"),
// else "M/d" of the time in the device's zone.
[[nodiscard]] QString formatRelativeTime(const DateTime &time);
// "M/d HH:mm" of an ISO-8601 date-time in the device's zone (3/7 09:05); "-"
// for none, and a text that is no date-time unchanged.
[[nodiscard]] QString shortTimeText(const std::optional<QString> &value);
[[nodiscard]] inline QString notificationTimeLabel(const DateTime &time)
{
    return formatNotificationTime(time);
}

} // namespace corvana
