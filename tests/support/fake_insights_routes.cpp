/*
 * Builds JSON answers for the notification, calendar, goal, sales funnel and timeline endpoints
 * and registers them on a fake backend. The JSON builders turn field structs or counts into
 * compact bytes, which a test passes on to the route functions, singly or as a list. Most replies
 * are fixed when the route is registered, while the daily timeline calls back into the test for
 * each request. List and body arguments are spliced in or sent as they are, so they have to be
 * serialised JSON already.
 */
#include "tests/support/fake_insights_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvana::test {

namespace {

// Keeps an unset value apart from an empty one: no value becomes JSON null, while an empty string
// stays "". Keys that must be missing altogether are instead inserted conditionally by the
// callers.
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

// The id is joined in unchanged, so the caller decides its form, and it has to be the form in
// which the backend matches paths.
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

// The items are joined without being parsed, so each must be a complete JSON object, as noticeJson
// returns. The total is the number of items passed: two items give "total":2, and an empty list
// gives [] and 0.
QByteArray listJson(const QList<QByteArray> &items)
{
    return "{\"notifications\":[" + items.join(',') + "],\"total\":" + QByteArray::number(items.size()) + "}";
}

// The body is built here once, so a list changed afterwards needs another call to be served.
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

// Status and priority are constants, since EventFields has no members for them.
QByteArray eventJson(const EventFields &f)
{
    QJsonObject object{{QStringLiteral("id"), f.id},
                       {QStringLiteral("title"), f.title},
                       {QStringLiteral("start_time"), f.startTime},
                       {QStringLiteral("end_time"), f.endTime},
                       {QStringLiteral("status"), QStringLiteral("confirmed")},
                       {QStringLiteral("priority"), 3}};
    // An unset type leaves the key out instead of writing null, which lets a test cover an event
    // without it.
    if (f.eventType)
        object.insert(QStringLiteral("event_type"), *f.eventType);
    return compact(object);
}

// Unlike the notification and goal lists, the answer is a bare array with no total; a cut-off list
// is signalled through the header alone.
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

// The method is a parameter because reading, enabling and disabling share one path. Each method
// needs its own call.
void routeSubscription(FakeBackend &backend, const QByteArray &method, const QByteArray &body, int status)
{
    backend.route(method, subscriptionPath, FakeReply::json(body, status));
}

} // namespace calendar_routes

namespace goal_routes {

QString goalPath(const QString &id)
{
    return listPath + QLatin1Char('/') + id;
}

// Built on goalPath, so a change to the goal path carries over to archiving.
QString archivePath(const QString &id)
{
    return goalPath(id) + QStringLiteral("/archive");
}

// The unset optionals description, due_date and completed_at are written as null, while an unset
// created_at drops its key. The archived_at value is null even for a goal whose status says
// otherwise.
QByteArray goalJson(const GoalFields &f)
{
    QJsonObject object{{QStringLiteral("id"), f.id},
                       {QStringLiteral("title"), f.title},
                       {QStringLiteral("description"), orNull(f.description)},
                       {QStringLiteral("status"), f.status},
                       {QStringLiteral("priority"), f.priority},
                       {QStringLiteral("due_date"), orNull(f.dueDate)},
                       {QStringLiteral("updated_at"), QStringLiteral("2025-03-02T02:00:00.000Z")},
                       {QStringLiteral("completed_at"), orNull(f.completedAt)},
                       {QStringLiteral("archived_at"), QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("progress"), f.progress},
                       {QStringLiteral("total_plans"), f.totalPlans},
                       {QStringLiteral("completed_plans"), f.completedPlans}};
    if (f.createdAt)
        object.insert(QStringLiteral("created_at"), *f.createdAt);
    return compact(object);
}

QByteArray listJson(const QList<QByteArray> &goals)
{
    return "{\"goals\":[" + goals.join(',') + "],\"total\":" + QByteArray::number(goals.size()) + "}";
}

void routeList(FakeBackend &backend, const QList<QByteArray> &goals, int status)
{
    // Only status 200 sends the goals. With any other status the list is ignored and an error body
    // goes out.
    backend.route("GET", listPath, FakeReply::json(status == 200 ? listJson(goals) : "{\"detail\":\"error\"}", status));
}

void routeCreate(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("POST", listPath, FakeReply::json(body, status));
}

void routeUpdate(FakeBackend &backend, const QString &id, const QByteArray &body, int status)
{
    backend.route("PATCH", goalPath(id), FakeReply::json(body, status));
}

// A 204 answer has no content, so its body stays empty; other statuses, including 200, get the
// error detail.
void routeDelete(FakeBackend &backend, const QString &id, int status)
{
    FakeReply reply = FakeReply::json(QByteArray(), status);
    if (status != 204)
        reply.body = "{\"detail\":\"error\"}";
    backend.route("DELETE", goalPath(id), reply);
}

void routeArchive(FakeBackend &backend, const QString &id, const QByteArray &body, int status)
{
    backend.route("PUT", archivePath(id), FakeReply::json(body, status));
}

} // namespace goal_routes

namespace funnel_routes {

// Derives the totals, shares and conversion rates from the counts, so they agree with each other.
// For new 6, talk 3 and won 1 the sum is 10, the percentages are 60, 30 and 10, the active total
// is 9 and won is 1.
QByteArray funnelJson(const QList<std::pair<const char *, int>> &pairs, const QString &period)
{
    QList<std::pair<QString, int>> counts;
    for (const auto &[stage, count] : pairs)
        counts.append({QString::fromLatin1(stage), count});
    QJsonArray stages;
    int active = 0;
    int won = 0;
    int lost = 0;
    int all = 0;
    // The sum has to be complete before the next loop, because the first stage's percentage
    // already divides by it.
    for (const auto &[stage, count] : counts)
        all += count;
    for (const auto &[stage, count] : counts) {
        if (stage == u"won")
            won = count;
        else if (stage == u"lost")
            lost = count;
        else
            active += count;
        stages.append(QJsonObject{{QStringLiteral("stage"), stage},
                                  {QStringLiteral("label"), stage},
                                  {QStringLiteral("count"), count},
                                  {QStringLiteral("percentage"), all > 0 ? count * 100.0 / all : 0},
                                  {QStringLiteral("avg_duration_days"), 3.5}});
    }
    QJsonArray conversions;
    // Pairs each stage with its successor in the order given, so n stages make n - 1 conversions
    // and the order of the argument matters. Writing i + 1 < size() also skips the loop for an
    // empty list.
    for (int i = 0; i + 1 < counts.size(); ++i) {
        const auto &from = counts.at(i);
        const auto &to = counts.at(i + 1);
        conversions.append(QJsonObject{{QStringLiteral("from_stage"), from.first},
                                       {QStringLiteral("to_stage"), to.first},
                                       {QStringLiteral("from_label"), from.first},
                                       {QStringLiteral("to_label"), to.first},
                                       {QStringLiteral("rate"), from.second > 0 ? to.second * 100.0 / from.second : 0},
                                       {QStringLiteral("count_from"), from.second},
                                       {QStringLiteral("count_to"), to.second}});
    }
    return compact(QJsonObject{{QStringLiteral("stages"), stages},
                               {QStringLiteral("total_active"), active},
                               {QStringLiteral("total_won"), won},
                               {QStringLiteral("total_lost"), lost},
                               {QStringLiteral("conversion_rates"), conversions},
                               {QStringLiteral("period"), period}});
}

void routeFunnel(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("GET", funnelPath, FakeReply::json(body, status));
}

// Registers on the same method and path as the other funnel routes, with an empty body as 204
// requires.
void routeNoContent(FakeBackend &backend)
{
    backend.route("GET", funnelPath, FakeReply::json(QByteArray(), 204));
}

void routeServerError(FakeBackend &backend)
{
    backend.route("GET", funnelPath, FakeReply::json("{\"detail\":\"internal error\"}", 500));
}

// The other keys keep their proper types, so the text in total_active is the one thing a strict
// reader can object to.
void routeMistyped(FakeBackend &backend)
{
    backend.route("GET", funnelPath,
                  FakeReply::json("{\"stages\":[],\"total_active\":\"3\",\"total_won\":0,\"total_lost\":0,"
                                  "\"conversion_rates\":[],\"period\":\"all\"}"));
}

} // namespace funnel_routes
namespace timeline_routes {

// The callback runs on each request and can answer by its query. It returns the array itself,
// brackets included, since the surrounding object is added here.
void routeDaily(FakeBackend &backend, std::function<QByteArray(const RecordedRequest &)> daysFor)
{
    backend.route("GET", dailyPath, [daysFor = std::move(daysFor)](const RecordedRequest &request) {
        return FakeReply::json(QByteArrayLiteral("{\"days\":") + daysFor(request) + '}');
    });
}

namespace {

// Shared by both report routes, so that status and delay are set the same way for each.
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

