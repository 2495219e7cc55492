#pragma once

#include "app/core/json.h"
#include "app/shell_api/area_slots.h"

#include <QString>

#include <optional>

namespace corvana {

// An in-app notice of the pending list (archive done or failed, summary
// done); the notification centre sits above the intake and sets the slot.
struct PendingNotice
{
    QString type;     // "archiveSuccess", "archiveError", "aiSummaryComplete"
    int priority = 2; // 0 urgent (never merged) … 2 normal
    QString title;
    std::optional<QString> subtitle{};
    std::optional<QString> actionTarget{};
    Json data{};
};
template <>
struct AreaSlotSignature<AreaSlot::pendingNotice>
{
    using type = void(const PendingNotice &);
};

} // namespace corvana
