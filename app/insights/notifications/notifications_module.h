#pragma once

#include "app/insights/notifications/app_notification.h"

#include <QString>

#include <optional>

namespace corvana {

class ShellRegistry;

// The notifications area in the shell: the notification service's start step,
// the poller's sign-in step, the logout's clear and the tap target of every
// notification type.
void registerNotificationsInto(ShellRegistry &registry);

// The report a report notification names ("2025-03-10_weekly"): the first
// matching text of data "merged_targets", else of data "cache_key" and the
// action target; nullopt when none matches.
[[nodiscard]] std::optional<QString> reportKeyOf(const AppNotification &notification);
[[nodiscard]] std::optional<QString> reportKeyOf(const Json &data, const std::optional<QString> &actionTarget);
// 0 daily, 1 weekly, 2 monthly; -1 for a text that is no report key.
[[nodiscard]] int reportPeriodOf(const QString &key);

} // namespace corvana
