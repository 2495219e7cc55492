#pragma once

#include "app/crm/quotes/quote_records.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvana {

// The one way the screens read and write products and quotations, on the
// device or on the backend. Products and quotations are never synchronised:
// local ones stay in the space's database, cloud ones on the backend.
//
// Maps are the JSON objects the screens build: a product's eight fields; a
// quotation's "customer_id", "customer_name", "items" ([{"product_id",
// "quantity", "notes"?}]), "valid_days", "terms", "notes"; a change's
// "status", "valid_until" ("yyyy-MM-dd" or null), "terms", "notes".
class QuoteDataSource
{
public:
    virtual ~QuoteDataSource() = default;

    [[nodiscard]] virtual bool isLocal() const = 0;

    // Active products, `limit` of them after `skip`, with the count of all.
    virtual QCoro::Task<ProductListResult> listProducts(qint64 skip = 0, qint64 limit = 200) = 0;
    virtual QCoro::Task<std::optional<Product>> getProduct(QString id) = 0;
    virtual QCoro::Task<std::optional<Product>> createProduct(Json fields) = 0;
    virtual QCoro::Task<bool> updateProduct(QString id, Json fields) = 0;
    virtual QCoro::Task<bool> archiveProduct(QString id) = 0;

    // An empty customer or status filters nothing.
    virtual QCoro::Task<QuotationPage> listQuotations(std::optional<QString> customerId, qint64 limit,
                                                      std::optional<QString> status = std::nullopt,
                                                      qint64 skip = 0) = 0;
    virtual QCoro::Task<std::optional<Quotation>> getQuotation(QString id) = 0;
    virtual QCoro::Task<std::optional<Quotation>> createQuotation(Json request) = 0;
    virtual QCoro::Task<bool> updateQuotation(QString id, Json changes) = 0;
    virtual QCoro::Task<bool> sendQuotation(QString id) = 0;
    virtual QCoro::Task<bool> approveQuotation(QString id) = 0;
    virtual QCoro::Task<bool> deleteQuotation(QString id) = 0;
};

// A new data source for the current data mode.
[[nodiscard]] std::shared_ptr<QuoteDataSource> createQuoteDataSource();
// The process-wide one, dropped by the space-switch and sign-out resets.
[[nodiscard]] std::shared_ptr<QuoteDataSource> quoteDataSource();

// Every active product: pages of `pageSize` by skip until the reported total
// (or a short page). One failed page fails the whole read; `total` is the
// count the last page reported.
QCoro::Task<ProductListResult> listAllProducts(std::shared_ptr<QuoteDataSource> source, qint64 pageSize = 200);

} // namespace corvana
