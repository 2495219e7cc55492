#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// The backend's calendar feed of the open sales actions. The link lets anyone
// who has it read the action list: it is shown to the user, never logged.
struct CalendarSubscription
{
    bool enabled = false;
    std::optional<QString> url{};

    // enabled only for a JSON true; url only for a text.
    [[nodiscard]] static CalendarSubscription fromJson(const Json &data);
};

// None after a logged failure ("查询日历订阅").
QCoro::Task<std::optional<CalendarSubscription>> apiGetCalendarSubscription();
// Enables the feed or replaces its link; none after a logged failure ("开启日历订阅").
QCoro::Task<std::optional<CalendarSubscription>> apiEnableCalendarSubscription();
// True for a 2xx answer; false after a logged failure ("关闭日历订阅").
QCoro::Task<bool> apiDisableCalendarSubscription();

// A link starting with "http" as it is; else joined to `baseUrl` with exactly one "/".
[[nodiscard]] QString calendarSubscriptionUrl(const QString &link, const QString &baseUrl);

} // namespace corvana
