#include "app/crm/deals/summary/sales_summary_job.h"

#include "app/shell_api/shell_registry.h"

namespace corvana {

void postSalesSummaryNotice(const SalesSummaryJob &job)
{
    if (const auto post = ShellRegistry::instance().slot<AreaSlot::salesSummaryNotice>())
        post(job);
}

} // namespace corvana
