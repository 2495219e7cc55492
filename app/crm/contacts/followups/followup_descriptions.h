#pragma once

#include "app/crm/contacts/followups/followup.h"

#include <vector>

namespace corvana {

class LocalCells;
class LocalQuery;

// The `limit` newest local follow-ups in the recent list's order, reading only
// what describes them (id, summary, needs, amount, next action, notes, sales
// stage): a whole-space read without attachments or thumbnails. As with the
// clients' descriptions, the follow-ups are made from the cells apart.
[[nodiscard]] LocalQuery followupDescriptionsQuery(qint64 limit);
[[nodiscard]] const std::vector<int> &followupDescriptionColumns();
// Row `row` of such a read with those fields filled; column 0 is the id.
[[nodiscard]] Followup followupDescriptionAt(const LocalCells &cells, qsizetype row);

} // namespace corvana
