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

} // namespace calendar_routes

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

