#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace corvana::test {

// The server notification routes, with the answers the real service gives.
namespace notification_routes {

inline const QString listPath = QStringLiteral("/api/v1/notifications");
inline const QString readAllPath = QStringLiteral("/api/v1/notifications/read-all");
[[nodiscard]] QString readPath(const QString &encodedId);

struct NoticeFields
{
    std::optional<QString> id{};
    QString type = QStringLiteral("event_reminder");
    std::optional<QString> title{};
    std::optional<QString> content{};
    std::optional<QString> relatedId{};
    std::optional<QString> createdAt{};
    bool isRead = false;
};

[[nodiscard]] QByteArray noticeJson(const NoticeFields &fields);
// {"notifications": [...]} around the given items.
[[nodiscard]] QByteArray listJson(const QList<QByteArray> &items);
void routeList(FakeBackend &backend, const QList<QByteArray> &items);
void routeMarkRead(FakeBackend &backend, const QString &encodedId, int status = 200);
void routeMarkAllRead(FakeBackend &backend, int status = 200);

} // namespace notification_routes

// The calendar event routes: create answers 201, update and delete 200.
namespace calendar_routes {

inline const QString eventsPath = QStringLiteral("/api/v1/calendar/events");
// The fake backend matches decoded paths: "e1#3", not "e1%233".
[[nodiscard]] QString eventPath(const QString &encodedId);

struct EventFields
{
    QString id = QStringLiteral("e1");
    QString title = QStringLiteral("拜访星河科技");
    QString startTime = QStringLiteral("2025-03-17T01:00:00.000Z");
    QString endTime = QStringLiteral("2025-03-17T02:00:00.000Z");
    std::optional<QString> eventType = QStringLiteral("visit");
};

[[nodiscard]] QByteArray eventJson(const EventFields &fields = {});
// `truncated` adds "X-Truncated: true".
void routeListEvents(FakeBackend &backend, const QList<QByteArray> &events, bool truncated = false);
void routeCreateEvent(FakeBackend &backend, const QByteArray &body, int status = 201);
void routeUpdateEvent(FakeBackend &backend, const QString &encodedId, const QByteArray &body, int status = 200);
void routeDeleteEvent(FakeBackend &backend, const QString &encodedId, int status = 200);

// The sales-action feed: GET reads, POST enables or renews, DELETE disables.
inline const QString subscriptionPath = QStringLiteral("/api/v1/agent/sales-actions/calendar/subscription");
void routeSubscription(FakeBackend &backend, const QByteArray &method, const QByteArray &body, int status = 200);

} // namespace calendar_routes

// The goal routes: list, create 201, update 200, delete 204, archive 200.
namespace goal_routes {

inline const QString listPath = QStringLiteral("/api/v1/goals");
// The fake backend matches decoded paths.
[[nodiscard]] QString goalPath(const QString &id);
[[nodiscard]] QString archivePath(const QString &id);

struct GoalFields
{
    QString id = QStringLiteral("g1");
    QString title = QStringLiteral("本季度签约 10 家");
    std::optional<QString> description{};
    QString status = QStringLiteral("active");
    QString priority = QStringLiteral("P2");
    std::optional<QString> dueDate{};
    std::optional<QString> createdAt = QStringLiteral("2025-03-01T02:00:00.000Z");
    std::optional<QString> completedAt{};
    double progress = 0.25;
    int totalPlans = 4;
    int completedPlans = 1;
};

// A goal as the backend writes it; no "created_at" when `createdAt` is empty.
[[nodiscard]] QByteArray goalJson(const GoalFields &fields = {});
// {"goals": [...], "total": n}.
[[nodiscard]] QByteArray listJson(const QList<QByteArray> &goals);
void routeList(FakeBackend &backend, const QList<QByteArray> &goals, int status = 200);
void routeCreate(FakeBackend &backend, const QByteArray &body, int status = 201);
void routeUpdate(FakeBackend &backend, const QString &id, const QByteArray &body, int status = 200);
void routeDelete(FakeBackend &backend, const QString &id, int status = 204);
void routeArchive(FakeBackend &backend, const QString &id, const QByteArray &body, int status = 200);

} // namespace goal_routes

// The sales funnel route: 200 with a funnel, or 204, 500 and a mistyped body.
namespace funnel_routes {

inline const QString funnelPath = QStringLiteral("/api/v1/analytics/sales-funnel");

// The funnel of the counts per stage key (the active four, won and lost).
[[nodiscard]] QByteArray funnelJson(const QList<std::pair<const char *, int>> &counts,
                                    const QString &period = QStringLiteral("all"));
void routeFunnel(FakeBackend &backend, const QByteArray &body, int status = 200);
void routeNoContent(FakeBackend &backend);
void routeServerError(FakeBackend &backend);
// "total_active" as text: the top level does not read.
void routeMistyped(FakeBackend &backend);

} // namespace funnel_routes
// The work log's timeline and its two war-report routes.
namespace timeline_routes {

inline const QString dailyPath = QStringLiteral("/api/v1/contacts/timeline/daily");
inline const QString reportPath = QStringLiteral("/api/v1/contacts/timeline/generate-report");
inline const QString reportFromDataPath = QStringLiteral("/api/v1/contacts/timeline/generate-report-from-data");

// {"days": [...]} for each request, chosen by its query ("days", "keyword", "filter_*").
void routeDaily(FakeBackend &backend, std::function<QByteArray(const RecordedRequest &)> daysFor);
// {"report": text} (or the given body) after `delayMs`, with the status.
void routeReport(FakeBackend &backend, const QByteArray &body, int status = 200, int delayMs = 0);
void routeReportFromData(FakeBackend &backend, const QByteArray &body, int status = 200, int delayMs = 0);

} // namespace timeline_routes

} // namespace corvana::test

