#pragma once

#include <QString>

#include <functional>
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

// The notification centre sits above the deals area; it installs the poster
// of its in-app notice here at start. Without one a finished summary is only logged.
void setSalesSummaryNoticePoster(std::function<void(const SalesSummaryJob &)> poster);
void postSalesSummaryNotice(const SalesSummaryJob &job);

} // namespace corvana
