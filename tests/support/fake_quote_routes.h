#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QString>

namespace corvana::test {

// The product and quotation routes of the fake backend; the service answers
// 200 to every one of them.
namespace quote_routes {

[[nodiscard]] Json productJson(const QString &id, const QString &name, double basePrice);
[[nodiscard]] Json quotationJson(const QString &id, const QString &number, const QString &customerId,
                                 const QString &status = QStringLiteral("draft"));
[[nodiscard]] Json lineJson(const QString &id, const QString &productId, double quantity, double unitPrice);

// GET /api/v1/products: {"products": …, "total": …}.
void routeProducts(FakeBackend &backend, const Json &products, int status = 200);
// GET /api/v1/quotations: {"quotations": …, "total": …}.
void routeQuotations(FakeBackend &backend, const Json &quotations, qint64 total, int status = 200);
void routeQuotation(FakeBackend &backend, const QString &id, const Json &quotation, int status = 200);
void routeCreateProduct(FakeBackend &backend, const Json &answer, int status = 200);
void routeCreateQuotation(FakeBackend &backend, const Json &answer, int status = 200);
// POST …/send and …/approve, PATCH and DELETE of one quotation, each {"ok": true}.
void routeQuotationCommands(FakeBackend &backend, const QString &id, int status = 200);
// PATCH and DELETE of one product.
void routeProductCommands(FakeBackend &backend, const QString &id, int status = 200);

// GET …/docx of one quotation: the document's bytes, sent once `hold` (when
// given) is released, so a download can be made to stall.
void routeQuotationDocx(FakeBackend &backend, const QString &id, const QByteArray &bytes, int status = 200,
                        std::shared_ptr<ReplyHold> hold = {});

} // namespace quote_routes
} // namespace corvana::test
