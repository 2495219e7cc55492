/*
 * Lists a client's sales reviews and asks the backend to write a new one, both as coroutines over
 * the same client path. Listing wraps its request in guardApiCall, while the generation request
 * catches its own errors, because an HTTP error there must still become an answer with a message.
 * Neither keeps state between calls.
 */
#include "app/crm/deals/summary/sales_summary_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"

#include <chrono>

namespace corvana {

namespace {

QString summaryPath(const QString &clientId)
{
    return QStringLiteral("/api/v1/clients/") + rest::pathSegment(clientId) + QStringLiteral("/sales_summary");
}

} // namespace

QCoro::Task<std::optional<QList<SalesSummary>>> apiListSalesSummaries(QString clientId)
{
    // A lambda coroutine reads its captures from the closure, not from its own frame; as a local,
    // call stays alive until the co_await below ends.
    auto call = [clientId]() -> QCoro::Task<QList<SalesSummary>> {
        auto fetching = ApiClient::instance().fetch(rest::deviceRequest("GET", summaryPath(clientId)));
        const HttpResponse response = co_await fetching;
        QList<SalesSummary> out;
        // Without a success object the result is an empty list, which callers can tell from none.
        if (const Json *body = rest::successObject(response)) {
            const JsonReader reader(*body, QStringLiteral("sales_summary"));
            // The first bad entry throws out of the loop, so the list arrives whole or not at all.
            for (const JsonReader &item : reader.array("summaries"))
                out.append(SalesSummary::fromReader(item));
        }
        co_return out;
    };
    auto guarded = guardApiCall(QStringLiteral("获取销售总结"), call);
    co_return co_await guarded;
}

QCoro::Task<std::optional<SalesSummaryStartAnswer>> apiGenerateSalesSummary(QString clientId,
                                                                            std::optional<QString> dealId)
{
    const QString operation = QStringLiteral("触发生成销售总结");
    HttpRequest request = rest::deviceRequest("POST", summaryPath(clientId) + QStringLiteral("/generate"));
    if (dealId)
        request.setQueryParameter(QStringLiteral("project_id"), *dealId);
    // The client has no send limit of its own: the connect phase lasts until
    // the request is out, so it carries the 30 s.
    request.connectTimeout = std::chrono::seconds(30);
    request.receiveTimeout = std::chrono::seconds(60);
    try {
        auto sending = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await sending;
        const Json *body = rest::successObject(response);
        if (!body)
            co_return std::nullopt;
        // A missing success flag counts as a refusal.
        co_return SalesSummaryStartAnswer{json::boolAt(*body, "success").value_or(false),
                                          json::stringAt(*body, "detail")};
    } catch (const HttpError &error) {
        logApiError(error, operation);
        co_return SalesSummaryStartAnswer{false, apiErrorMessage(error, error.message())};
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return std::nullopt;
}

} // namespace corvana
