#include "app/crm/deals/summary/sales_summary_job.h"

#include "app/core/logger.h"

namespace corvana {

namespace {

std::function<void(const SalesSummaryJob &)> &poster()
{
    static std::function<void(const SalesSummaryJob &)> value;
    return value;
}

} // namespace

void setSalesSummaryNoticePoster(std::function<void(const SalesSummaryJob &)> value)
{
    poster() = std::move(value);
}

void postSalesSummaryNotice(const SalesSummaryJob &job)
{
    if (poster()) {
        poster()(job);
        return;
    }
    Logger::info(QStringLiteral("销售总结已生成（通知中心未接入）: ") + job.companyId, QStringLiteral("SalesSummary"));
}

} // namespace corvana
