#pragma once

#include "app/crm/quotes/quote_data_source.h"

#include <QHash>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

// Products and quotations of the local data mode, in the space's database.
// Nothing goes into the outbox: these records never leave the device. The
// device's own rules: a product needs a name and a price of at least 0; a
// quotation is made from active products only and numbered per month; its
// status moves draft → sent → approved or rejected; only drafts are deleted.
// Refusals answer none or false; a value of the wrong type in a map and a
// database error throw.
class LocalQuotationRepo : public QuoteDataSource
{
public:
    explicit LocalQuotationRepo(std::shared_ptr<LocalDatabase> db);

    [[nodiscard]] bool isLocal() const override { return true; }

    QCoro::Task<ProductListResult> listProducts(qint64 skip = 0, qint64 limit = 200) override;
    QCoro::Task<std::optional<Product>> getProduct(QString id) override;
    QCoro::Task<std::optional<Product>> createProduct(Json fields) override;
    QCoro::Task<bool> updateProduct(QString id, Json fields) override;
    QCoro::Task<bool> archiveProduct(QString id) override;

    // Line items are left empty in the list.
    QCoro::Task<QuotationPage> listQuotations(std::optional<QString> customerId, qint64 limit,
                                              std::optional<QString> status = std::nullopt, qint64 skip = 0) override;
    QCoro::Task<std::optional<Quotation>> getQuotation(QString id) override;
    QCoro::Task<std::optional<Quotation>> createQuotation(Json request) override;
    QCoro::Task<bool> updateQuotation(QString id, Json changes) override;
    QCoro::Task<bool> sendQuotation(QString id) override;
    QCoro::Task<bool> approveQuotation(QString id) override;
    QCoro::Task<bool> deleteQuotation(QString id) override;

    QCoro::Task<std::optional<LocalProduct>> getProductRow(QString id);
    // Archived products included; empty ids are dropped.
    QCoro::Task<QHash<QString, Product>> getProductsByIds(QStringList ids);
    // "QUO-" + yyyyMM + "-" + the month's next sequence, at least four digits.
    QCoro::Task<QString> nextQuoteNumber(DateTime createdAt);

    // The number as a job inside a transaction (creation takes it there).
    [[nodiscard]] static QString nextQuoteNumberIn(LocalDbSession &s, const DateTime &createdAt);

private:
    std::shared_ptr<LocalDatabase> m_db;
};

} // namespace corvana
