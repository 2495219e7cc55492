#pragma once

#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contacts/followups/timeline_day.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// The work-log days built from the space's own tables, newest first; none
// after a logged failure.
QCoro::Task<std::optional<std::vector<TimelineDay>>> localTimelineDaily(std::shared_ptr<LocalDatabase> db,
                                                                        TimelineDailyRequest request);
// The same, inside a read the caller holds; throws on a database failure.
[[nodiscard]] std::vector<TimelineDay> localTimelineDailyIn(LocalDbSession &s, const TimelineDailyRequest &request,
                                                            const DateTime &now);

} // namespace corvana
