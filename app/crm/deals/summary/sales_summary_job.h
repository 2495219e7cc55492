#pragma once

#include "app/shell_api/area_slots.h"

#include <QString>

#include <optional>

namespace corvana {

// The deal a win/loss summary is about; stage "won" makes it a win.
struct SalesSummaryDeal
{
    QString id;
    QString name;
    QString stageKey;
};

// The job of the deals area's win/loss summary, when its status became "done".
struct SalesSummaryJob
{
    QString companyId;
    QString companyName;
    std::optional<SalesSummaryDeal> deal{};
};

// The in-app notice of a finished summary: the notification centre (above
// the deals area) sets the slot.
template <>
struct AreaSlotSignature<AreaSlot::salesSummaryNotice>
{
    using type = void(const SalesSummaryJob &);
};
void postSalesSummaryNotice(const SalesSummaryJob &job);

} // namespace corvana
