#include "tests/support/fake_insights_routes.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvana::test {

namespace {

QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

namespace notification_routes {

QString readPath(const QString &encodedId)
{
    return QStringLiteral("/api/v1/notifications/") + encodedId + QStringLiteral("/read");
}

QByteArray noticeJson(const NoticeFields &f)
{
    QJsonObject object{{QStringLiteral("notification_type"), f.type},
                       {QStringLiteral("title"), orNull(f.title)},
                       {QStringLiteral("content"), orNull(f.content)},
                       {QStringLiteral("related_id"), orNull(f.relatedId)},
                       {QStringLiteral("created_at"), orNull(f.createdAt)},
                       {QStringLiteral("is_read"), f.isRead}};
    // The server leaves the key out for a notice it made without an id.
    if (f.id)
        object.insert(QStringLiteral("id"), *f.id);
    return compact(object);
}

QByteArray listJson(const QList<QByteArray> &items)
{
    return "{\"notifications\":[" + items.join(',') + "],\"total\":" + QByteArray::number(items.size()) + "}";
}

void routeList(FakeBackend &backend, const QList<QByteArray> &items)
{
    backend.route("GET", listPath, FakeReply::json(listJson(items)));
}

void routeMarkRead(FakeBackend &backend, const QString &encodedId, int status)
{
    backend.route("PUT", readPath(encodedId), FakeReply::json("{\"success\":true}", status));
}

void routeMarkAllRead(FakeBackend &backend, int status)
{
    backend.route("PUT", readAllPath, FakeReply::json("{\"success\":true}", status));
}

} // namespace notification_routes

namespace calendar_routes {

QString eventPath(const QString &encodedId)
{
    return eventsPath + QLatin1Char('/') + encodedId;
}

QByteArray eventJson(const EventFields &f)
{
    QJsonObject object{{QStringLiteral("id"), f.id},
                       {QStringLiteral("title"), f.title},
                       {QStringLiteral("start_time"), f.startTime},
                       {QStringLiteral("end_time"), f.endTime},
                       {QStringLiteral("status"), QStringLiteral("confirmed")},
                       {QStringLiteral("priority"), 3}};
    if (f.eventType)
        object.insert(QStringLiteral("event_type"), *f.eventType);
    return compact(object);
}

void routeListEvents(FakeBackend &backend, const QList<QByteArray> &events, bool truncated)
{
    FakeReply reply = FakeReply::json("[" + events.join(',') + "]");
    if (truncated)
        reply.headers.append(qMakePair(QByteArray("X-Truncated"), QByteArray("true")));
    backend.route("GET", eventsPath, reply);
}

void routeCreateEvent(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("POST", eventsPath, FakeReply::json(body, status));
}

void routeUpdateEvent(FakeBackend &backend, const QString &encodedId, const QByteArray &body, int status)
{
    backend.route("PATCH", eventPath(encodedId), FakeReply::json(body, status));
}

void routeDeleteEvent(FakeBackend &backend, const QString &encodedId, int status)
{
    backend.route("DELETE", eventPath(encodedId), FakeReply::json("{\"success\":true}", status));
}

} // namespace calendar_routes

namespace timeline_routes {

void routeDaily(FakeBackend &backend, std::function<QByteArray(const RecordedRequest &)> daysFor)
{
    backend.route("GET", dailyPath, [daysFor = std::move(daysFor)](const RecordedRequest &request) {
        return FakeReply::json(QByteArrayLiteral("{\"days\":") + daysFor(request) + '}');
    });
}

namespace {

FakeReply reportReply(const QByteArray &body, int status, int delayMs)
{
    FakeReply reply = FakeReply::json(body, status);
    reply.delayMs = delayMs;
    return reply;
}

} // namespace

void routeReport(FakeBackend &backend, const QByteArray &body, int status, int delayMs)
{
    backend.route("POST", reportPath, reportReply(body, status, delayMs));
}

void routeReportFromData(FakeBackend &backend, const QByteArray &body, int status, int delayMs)
{
    backend.route("POST", reportFromDataPath, reportReply(body, status, delayMs));
}

} // namespace timeline_routes

} // namespace corvana::test

