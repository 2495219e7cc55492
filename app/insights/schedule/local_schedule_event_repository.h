#pragma once

#include "app/insights/schedule/schedule_event_repository.h"

namespace corvana {

class LocalDatabase;

enum class ScheduleDeleteResult { deleted, missing, changed };

// Events in the tenant's "local_schedule_events". They never sync, so no write
// here queues an outbox entry. Database errors reach the caller.
class LocalScheduleEventRepository final : public ScheduleEventRepository
{
public:
    explicit LocalScheduleEventRepository(std::shared_ptr<LocalDatabase> database);

    QCoro::Task<ScheduleEventList> listEvents(DateTime start, DateTime end,
                                              std::optional<ScheduleEventType> eventType = std::nullopt) override;
    // An existing id keeps its row: the stored one is returned unchanged.
    QCoro::Task<std::optional<ScheduleEvent>> createEvent(ScheduleEvent event, ErrorCallback onError = {}) override;
    // nullopt for an unknown id or a start or end that does not parse (nothing
    // written then). Parent, rule and reminder keys are ignored.
    QCoro::Task<std::optional<ScheduleEvent>> updateEvent(QString id, Json changes,
                                                          ErrorCallback onError = {}) override;
    QCoro::Task<bool> deleteEvent(QString id) override;
    QCoro::Task<std::optional<ScheduleEvent>> getEvent(QString id);
    // The row's updated_at; none for an unknown id or a row without one.
    QCoro::Task<std::optional<DateTime>> eventUpdatedAt(QString id);
    // Deletes the row only while its updated_at is still `updatedAt`: an edit
    // made after that moment keeps the event.
    QCoro::Task<ScheduleDeleteResult> deleteEventIfUnchanged(QString id, DateTime updatedAt);

private:
    std::shared_ptr<LocalDatabase> m_database;
};

} // namespace corvana
