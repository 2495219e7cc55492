/*
 * Plugs the notifications area into the shell by filling a ShellRegistry: slots through which
 * other areas post notices, start steps for the service and the poller, a logout step, and the tap
 * targets. A tap target gets the shell and the tap, and turns the tap's subtitle, action target or
 * data into a shell call. Report taps also go through reportKeyOf, which picks the report's key
 * out of the notice, and reportPeriodOf, which reads the period from that key.
 */
#include "app/insights/notifications/notifications_module.h"

#include "app/shell_api/shell_registry.h"
#include "app/insights/notifications/notification_poller.h"
#include "app/insights/notifications/notification_service.h"
#include "app/intake/pending_notice.h"
#include "app/data/local_db/local_row.h"

#include <QRegularExpression>

namespace corvana {

namespace {

void openPendingFor(ShellServices &shell, const std::optional<QString> &client, bool archived)
{
    shell.openPending(client, archived);
}

// The key's own period wins: a weekly notice may carry a monthly report.
NotificationTarget reportTarget(int period)
{
    // The period is captured by value because the target runs long after this call has returned.
    // The timeline opens first, so a tap without a usable key still lands on the type's own
    // period. With "2025-03_monthly" under a weekly notice, openTimeline gets 1 and openInSection
    // gets period 2.
    return [period](ShellServices &shell, const NotificationTap &tap) {
        shell.openTimeline(period);
        if (const auto key = reportKeyOf(tap.data, tap.actionTarget)) {
            shell.openInSection({SectionId::workLog, section_target::report.toString(),
                                 {{QStringLiteral("key"), *key}, {QStringLiteral("period"), reportPeriodOf(*key)}}});
        }
    };
}

NotificationTarget sectionTarget(SectionId section)
{
    return [section](ShellServices &shell, const NotificationTap &) { shell.showSection(section); };
}

void registerTapTargets(ShellRegistry &registry)
{
    using T = NotificationType;
    // Targets are stored under the type's name, not its enum value. Capturing the registry by
    // reference holds because set is used only inside this call.
    auto set = [&registry](NotificationType type, NotificationOpens opens, NotificationTarget target) {
        registry.setNotificationTarget(notificationTypeName(type), std::move(opens), std::move(target));
    };
    // Shared by several calls below. Each call copies the value into set's parameter, so the move
    // inside set leaves these constants intact.
    const NotificationOpens clients{SectionId::clients};
    const NotificationOpens settings{SectionId::settings};
    const NotificationOpens workLog{SectionId::workLog};
    // Section changes here set the section directly, without the sidebar's refreshes.
    set(T::aiSummaryComplete, clients, [](ShellServices &shell, const NotificationTap &tap) {
        // The client comes from the subtitle here, while the archive notices below take it from
        // the action target.
        openPendingFor(shell, tap.subtitle, false);
    });
    set(T::aiSalesSummaryComplete, clients, [](ShellServices &shell, const NotificationTap &tap) {
        // The action target is the client to open; without one the tap opens nothing.
        if (tap.actionTarget)
            shell.openClient(*tap.actionTarget, tap.subtitle, json::stringAt(tap.data, "project_id"));
    });
    const NotificationTarget pending = [](ShellServices &shell, const NotificationTap &) { shell.openPending(); };
    set(T::recurringAiSummaryComplete, clients, pending);
    set(T::screenshotDetected, clients, pending);
    set(T::recurringAiSummaryFailed, settings, sectionTarget(SectionId::settings));
    set(T::storageWarning, settings, sectionTarget(SectionId::settings));
    set(T::archiveSuccess, clients, [](ShellServices &shell, const NotificationTap &tap) {
        // A finished archive opens the pending list with archived true and a failed one with
        // false, so each tap leads to the list its client should be in.
        openPendingFor(shell, tap.actionTarget, true);
    });
    set(T::archiveError, clients, [](ShellServices &shell, const NotificationTap &tap) {
        openPendingFor(shell, tap.actionTarget, false);
    });
    set(T::followUpReminder, workLog, sectionTarget(SectionId::workLog));
    set(T::eventReminder, {SectionId::schedule}, sectionTarget(SectionId::schedule));
    set(T::reportDailyGenerated, workLog, reportTarget(0));
    set(T::reportWeeklyGenerated, workLog, reportTarget(1));
    set(T::reportMonthlyGenerated, workLog, reportTarget(2));
    // The automation settings page registers this route when it is linked in.
    const QString automationRoute = QStringLiteral("/automation-settings");
    // The route is captured by value, since the local string is gone by the time a notice is
    // tapped.
    const NotificationTarget automation = [automationRoute](ShellServices &shell, const NotificationTap &) {
        shell.pushRoute(automationRoute);
    };
    set(T::automationCompleted, {std::nullopt, automationRoute}, automation);
    set(T::automationFailed, {std::nullopt, automationRoute}, automation);
    set(T::contractExpiring, clients, [](ShellServices &shell, const NotificationTap &tap) {
        shell.focusClient(json::stringAt(tap.data, "client_id"));
    });
    set(T::actionOverdue, {SectionId::agent},
        [](ShellServices &shell, const NotificationTap &) { shell.openAgentWorkspace(true); });
}

// The pending list's archive and summary notices.
void addPendingNotice(const PendingNotice &notice)
{
    AppNotification n;
    n.id = newId();
    // An unknown type name does not drop the notice; it is filed as archiveSuccess and so also
    // gets that type's tap target.
    n.type = notificationTypeFromName(notice.type).value_or(NotificationType::archiveSuccess);
    // Only 0 and 1 map to p0 and p1; any other number, such as 7 or -1, becomes p2.
    n.priority = notice.priority == 0 ? NotificationPriority::p0
                 : notice.priority == 1 ? NotificationPriority::p1
                                        : NotificationPriority::p2;
    n.title = notice.title;
    n.subtitle = notice.subtitle;
    n.actionTarget = notice.actionTarget;
    n.createdAt = DateTime::now();
    n.data = notice.data;
    NotificationService::instance().add(n);
}

} // namespace

void registerNotificationsInto(ShellRegistry &registry)
{
    registry.setSlot<AreaSlot::pendingNotice>(addPendingNotice);
    // The deals area finishes win/loss reviews; their notice is this area's.
    registry.setSlot<AreaSlot::salesSummaryNotice>(salesSummaryNotice);
    registry.setStartStep(StartStep::notificationService, [](bool) -> QCoro::Task<> {
        // The step completes only once init has finished, not when it has merely started.
        auto loading = NotificationService::instance().init();
        co_await loading;
    });
    // Polls at once and every 120 s while signed in.
    registry.setStartStep(StartStep::notificationPoller, [](bool signedIn) -> QCoro::Task<> {
        NotificationPoller::instance().setEnabled(signedIn);
        co_return;
    });
    registry.setLogoutStep(LogoutStep::clearNotifications, []() -> QCoro::Task<> {
        // Stopped first: a poll answered after the clear would bring the list back.
        NotificationPoller::instance().setEnabled(false);
        NotificationService::instance().clearAll();
        co_return;
    });
    registerTapTargets(registry);
}

std::optional<QString> reportKeyOf(const Json &data, const std::optional<QString> &actionTarget)
{
    // The whole text must have the key's shape, with the day optional: "2025-03_monthly" and
    // "2025-03-10_weekly" match, "2025-3-10_weekly" does not. Only the shape is tested, not
    // whether the date exists.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}(-\\d{2})?_(daily|weekly|monthly)$"));
    auto matching = [](const Json &value) -> std::optional<QString> {
        if (!value.is_string())
            return std::nullopt;
        const QString text = json::toQString(value.get<std::string>());
        return pattern.match(text).hasMatch() ? std::optional<QString>(text) : std::nullopt;
    };
    // On a value that is no object, find answers end(), so null data skips both lookups and leaves
    // only the action target.
    if (const auto merged = data.find("merged_targets"); merged != data.end() && merged->is_array()) {
        // The newest merged notice is the last target.
        for (auto it = merged->rbegin(); it != merged->rend(); ++it) {
            // An element that is no string or no key is passed over, not taken as the end:
            // ["2025-03-03_weekly", "2025-03-10_weekly", 5] gives "2025-03-10_weekly".
            if (auto key = matching(*it))
                return key;
        }
    }
    if (const auto cache = data.find("cache_key"); cache != data.end()) {
        if (auto key = matching(*cache))
            return key;
    }
    if (actionTarget) {
        // Wrapped in a Json so that the action target passes the same test as the data values.
        if (auto key = matching(Json(json::toStd(*actionTarget))))
            return key;
    }
    return std::nullopt;
}

std::optional<QString> reportKeyOf(const AppNotification &notification)
{
    return reportKeyOf(notification.data, notification.actionTarget);
}

int reportPeriodOf(const QString &key)
{
    // Takes the text after the last underscore: "2025-03-10_weekly" gives "weekly", index 1. The
    // order of the list is therefore the period numbering used by reportTarget and openTimeline,
    // and must not change alone. An unknown suffix gives -1 from indexOf.
    const QString kind = key.section(QLatin1Char('_'), -1);
    const QStringList periods{QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly")};
    return int(periods.indexOf(kind));
}

} // namespace corvana
