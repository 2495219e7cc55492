/*
 * Reads and writes schedule events over HTTP through an ApiClient. Create and update hand their
 * request to writeEvent(), which awaits it, reads the event from the answer and turns exceptions
 * into a log entry and nullopt; delete does likewise with false. Listing differs: it logs and
 * rethrows, so its caller must handle errors. The client is held by plain pointer and must outlive
 * this object.
 */
#include "app/insights/schedule/schedule_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString kEventsPath = QStringLiteral("/api/v1/calendar/events");

// Ids can contain "#", as ScheduleEvent::seriesId() shows, and a raw "#" would end the path of a
// URL, so the id goes through rest::pathSegment().
QString eventPath(const QString &id)
{
    return kEventsPath + QLatin1Char('/') + rest::pathSegment(id);
}

// A 2xx answer holding an event; another 2xx body gives nullopt quietly.
std::optional<ScheduleEvent> eventOf(const HttpResponse &response)
{
    const Json *body = rest::successObject(response);
    if (!body)
        return std::nullopt;
    // A JsonReadError from here reaches the last handler of writeEvent(), which logs it without
    // calling onError.
    return ScheduleEvent::fromJson(*body);
}

// One write: the event, or nullopt after logging (and telling onError about an
// HTTP-layer failure). A body that does not read as an event is only logged.
QCoro::Task<std::optional<ScheduleEvent>> writeEvent(QCoro::Task<HttpResponse> request, QString operation,
                                                     QString fallback,
                                                     ScheduleEventRepository::ErrorCallback onError)
{
    try {
        const HttpResponse response = co_await std::move(request);
        co_return eventOf(response);
    } catch (const HttpError &error) {
        logOperationError(std::current_exception(), operation);
        // The server's own detail wins; the operation's fallback text only plays a part when there
        // is none.
        if (onError)
            onError(serverErrorDetail(error).value_or(apiErrorMessage(error, fallback)));
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return std::nullopt;
}

} // namespace

ScheduleApi::ScheduleApi(ApiClient &api)
    : m_api(&api)
{
}

QString ScheduleApi::windowEdge(const DateTime &time)
{
    // Rebuilt from epoch milliseconds as UTC, so the same instant gives the same text in any zone:
    // 08:00 at UTC+8 is sent as 00:00.
    return DateTime::fromMillisecondsSinceEpoch(time.millisecondsSinceEpoch(), true).toIso8601String();
}

QCoro::Task<ScheduleEventList> ScheduleApi::listEvents(DateTime start, DateTime end,
                                                       std::optional<ScheduleEventType> eventType)
{
    try {
        QList<QPair<QString, QString>> query{{QStringLiteral("start_date"), windowEdge(start)},
                                             {QStringLiteral("end_date"), windowEdge(end)}};
        if (eventType)
            query.append({QStringLiteral("event_type"), scheduleEventTypeWire(*eventType)});
        auto fetching = m_api->get(kEventsPath, std::move(query));
        const HttpResponse response = co_await fetching;
        ScheduleEventList out;
        // A null body counts as an empty list. Any other body that is not an array throws, and the
        // handler below logs and rethrows it.
        if (!response.data.is_null()) {
            if (!response.data.is_array())
                throw JsonReadError(QStringLiteral("events"), QStringLiteral("not a list"));
            // One unreadable event costs that event, not the whole range.
            for (const Json &item : response.data) {
                try {
                    out.events.append(ScheduleEvent::fromJson(item));
                } catch (const JsonReadError &error) {
                    Logger::warning(QStringLiteral("跳过无法读取的日程：") + error.message(), QStringLiteral("Schedule"));
                }
            }
        }
        // Only the exact text "true" marks the list as cut short; "True" would not.
        out.truncated = response.headers.value("X-Truncated") == QByteArray("true");
        co_return out;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取日程列表"));
        // Rethrown so that the caller can tell a failed request from a range without events.
        throw;
    }
}

QCoro::Task<std::optional<ScheduleEvent>> ScheduleApi::createEvent(ScheduleEvent event, ErrorCallback onError)
{
    // Not a coroutine itself: the request is made here but awaited inside writeEvent(), whose
    // handlers catch its failure.
    return writeEvent(m_api->post(kEventsPath, event.toJson()), QStringLiteral("创建日程"),
                      QStringLiteral("创建失败，请重试"), std::move(onError));
}

QCoro::Task<std::optional<ScheduleEvent>> ScheduleApi::updateEvent(QString id, Json changes, ErrorCallback onError)
{
    return writeEvent(m_api->patch(eventPath(id), changes), QStringLiteral("更新日程"),
                      QStringLiteral("更新失败，请重试"), std::move(onError));
}

QCoro::Task<bool> ScheduleApi::deleteEvent(QString id)
{
    try {
        auto deleting = m_api->del(eventPath(id));
        const HttpResponse response = co_await deleting;
        co_return rest::isSuccess(response);
    } catch (...) {
        // There is no onError here, so the caller learns of the failure only through false.
        logOperationError(std::current_exception(), QStringLiteral("删除日程"));
    }
    co_return false;
}

} // namespace corvana
