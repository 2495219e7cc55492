#pragma once

#include "app/insights/schedule/schedule_event.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

// The events of a window and whether the server cut the list.
struct ScheduleEventList
{
    QList<ScheduleEvent> events;
    bool truncated = false;
};

// The calendar's event store, local or in the cloud; callers never ask which.
class ScheduleEventRepository
{
public:
    // One user-facing text when a cloud create or update fails at the HTTP layer.
    using ErrorCallback = std::function<void(const QString &)>;

    virtual ~ScheduleEventRepository() = default;

    // Events with start < end and end ≥ start, by start time then id. The cloud
    // form logs "获取日程列表" and passes the failure on.
    virtual QCoro::Task<ScheduleEventList> listEvents(DateTime start, DateTime end,
                                                      std::optional<ScheduleEventType> eventType = std::nullopt) = 0;
    // The stored event, or nullopt.
    virtual QCoro::Task<std::optional<ScheduleEvent>> createEvent(ScheduleEvent event, ErrorCallback onError = {}) = 0;
    // `changes` is keyed by the JSON keys; a present null clears the field.
    virtual QCoro::Task<std::optional<ScheduleEvent>> updateEvent(QString id, Json changes,
                                                                  ErrorCallback onError = {}) = 0;
    virtual QCoro::Task<bool> deleteEvent(QString id) = 0;
};

// A new repository on every call: the tenant's local table in the local data
// mode, else the backend.
[[nodiscard]] std::shared_ptr<ScheduleEventRepository> createScheduleEventRepository();

} // namespace corvana
