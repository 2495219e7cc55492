#pragma once

#include "app/crm/quotes/quote_data_source.h"

namespace corvana {

// The backend's products and quotations. No call throws: a failure is logged
// under the call's name and answers the empty result.
class ApiQuotationRepo : public QuoteDataSource
{
public:
    [[nodiscard]] bool isLocal() const override { return false; }

    QCoro::Task<ProductListResult> listProducts(qint64 skip = 0, qint64 limit = 200) override;
    QCoro::Task<std::optional<Product>> getProduct(QString id) override;
    QCoro::Task<std::optional<Product>> createProduct(Json fields) override;
    QCoro::Task<bool> updateProduct(QString id, Json fields) override;
    QCoro::Task<bool> archiveProduct(QString id) override;

    // The backend pages by 50 whatever `limit` asks.
    QCoro::Task<QuotationPage> listQuotations(std::optional<QString> customerId, qint64 limit,
                                              std::optional<QString> status = std::nullopt, qint64 skip = 0) override;
    QCoro::Task<std::optional<Quotation>> getQuotation(QString id) override;
    QCoro::Task<std::optional<Quotation>> createQuotation(Json request) override;
    QCoro::Task<bool> updateQuotation(QString id, Json changes) override;
    QCoro::Task<bool> sendQuotation(QString id) override;
    QCoro::Task<bool> approveQuotation(QString id) override;
    QCoro::Task<bool> deleteQuotation(QString id) override;
};

} // namespace corvana
