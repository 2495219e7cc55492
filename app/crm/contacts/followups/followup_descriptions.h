#pragma once

#include "app/crm/contacts/followups/followup.h"

#include <vector>

namespace corvana {

class LocalDbSession;

// The `limit` newest local follow-ups in the recent list's order with only
// what describes them filled (id, summary, needs, amount, next action,
// notes, sales stage): a whole-space read without attachments or thumbnails.
[[nodiscard]] std::vector<Followup> listFollowupDescriptionsIn(LocalDbSession &s, qint64 limit);

} // namespace corvana
