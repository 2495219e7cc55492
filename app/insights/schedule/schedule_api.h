#pragma once

#include "app/insights/schedule/schedule_event_repository.h"

namespace corvana {

class ApiClient;

// Events on the backend under "/api/v1/calendar/events". Create, update and
// delete never throw: nullopt or false after the failure was logged, and the
// user's text through onError for an HTTP-layer failure. Any 2xx with a
// readable event (any 2xx for a delete) is success.
class ScheduleApi final : public ScheduleEventRepository
{
public:
    explicit ScheduleApi(ApiClient &api);

    QCoro::Task<ScheduleEventList> listEvents(DateTime start, DateTime end,
                                              std::optional<ScheduleEventType> eventType = std::nullopt) override;
    QCoro::Task<std::optional<ScheduleEvent>> createEvent(ScheduleEvent event, ErrorCallback onError = {}) override;
    QCoro::Task<std::optional<ScheduleEvent>> updateEvent(QString id, Json changes,
                                                          ErrorCallback onError = {}) override;
    QCoro::Task<bool> deleteEvent(QString id) override;

    // The query form of a window edge: UTC, milliseconds and "Z".
    [[nodiscard]] static QString windowEdge(const DateTime &time);

private:
    ApiClient *m_api;
};

} // namespace corvana
