/*
 * Chooses the calendar's event store; the data mode is read on each call, so a repository already
 * handed out keeps its kind if the mode changes later.
 */
#include "app/insights/schedule/schedule_event_repository.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/data/local_db/local_database.h"
#include "app/insights/schedule/local_schedule_event_repository.h"
#include "app/insights/schedule/schedule_api.h"

namespace corvana {

std::shared_ptr<ScheduleEventRepository> createScheduleEventRepository()
{
    if (isLocalDataMode())
        return std::make_shared<LocalScheduleEventRepository>(LocalDatabase::current());
    return std::make_shared<ScheduleApi>(ApiClient::instance());
}

} // namespace corvana
