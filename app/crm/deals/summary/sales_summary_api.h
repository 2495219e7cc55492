#pragma once

#include "app/crm/deals/summary/sales_summary.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// What the backend said to a generation request.
struct SalesSummaryStartAnswer
{
    bool success = false;
    std::optional<QString> detail{};
};

// The client's reviews; none after a logged failure (an unreadable entry included).
QCoro::Task<std::optional<QList<SalesSummary>>> apiListSalesSummaries(QString clientId);

// Asks the backend to write the review of a deal (or of the client). An HTTP
// refusal answers success false with the server's text; none for any other failure.
QCoro::Task<std::optional<SalesSummaryStartAnswer>> apiGenerateSalesSummary(QString clientId,
                                                                            std::optional<QString> dealId);

} // namespace corvana
