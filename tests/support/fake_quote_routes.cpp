/*
 * Builds product, quotation and line objects as JSON and registers canned answers for them on a
 * FakeBackend. A test shapes a body with the builders, then hands it to a route function, which
 * serializes it at once, so later changes to the object don't reach the registered answer. Ids go
 * into the paths exactly as given.
 */
#include "tests/support/fake_quote_routes.h"

namespace corvana::test::quote_routes {

namespace {

const QString products = QStringLiteral("/api/v1/products");
const QString quotations = QStringLiteral("/api/v1/quotations");
const QByteArray ok = QByteArrayLiteral(R"({"ok":true})");

} // namespace

Json productJson(const QString &id, const QString &name, double basePrice)
{
    Json p = Json::object();
    p["id"] = json::toStd(id);
    p["name"] = json::toStd(name);
    p["type"] = "product";
    p["base_price"] = basePrice;
    p["currency"] = "CNY";
    p["status"] = "active";
    p["attributes"] = Json::object();
    return p;
}

// The total is a fixed 100.5 and isn't summed from lines. The line_items array starts empty, so a
// test that needs lines appends lineJson objects to the returned value.
Json quotationJson(const QString &id, const QString &number, const QString &customerId, const QString &status)
{
    Json q = Json::object();
    q["id"] = json::toStd(id);
    q["quote_number"] = json::toStd(number);
    q["customer_id"] = json::toStd(customerId);
    q["status"] = json::toStd(status);
    q["total"] = 100.5;
    q["valid_until"] = "2025-04-30T00:00:00Z";
    q["created_at"] = "2025-03-31T08:00:00Z";
    q["line_items"] = Json::array();
    return q;
}

// Subtotal and total are the same product, with no discount or tax: 3 at 19.5 gives 58.5 for both.
Json lineJson(const QString &id, const QString &productId, double quantity, double unitPrice)
{
    Json l = Json::object();
    l["id"] = json::toStd(id);
    l["product_id"] = json::toStd(productId);
    l["quantity"] = quantity;
    l["unit_price"] = unitPrice;
    l["subtotal"] = quantity * unitPrice;
    l["total"] = quantity * unitPrice;
    l["sort_order"] = 0;
    return l;
}

void routeProducts(FakeBackend &backend, const Json &list, int status)
{
    Json body = Json::object();
    body["products"] = list;
    // Counted from the list, so the two agree: two products give a total of 2.
    body["total"] = list.size();
    backend.route("GET", products, FakeReply::json(json::dumpBytes(body), status));
}

// The total is the caller's own number, so a page of 2 quotations can claim 40 in all.
void routeQuotations(FakeBackend &backend, const Json &list, qint64 total, int status)
{
    Json body = Json::object();
    body["quotations"] = list;
    body["total"] = total;
    backend.route("GET", quotations, FakeReply::json(json::dumpBytes(body), status));
}

void routeQuotation(FakeBackend &backend, const QString &id, const Json &quotation, int status)
{
    backend.route("GET", quotations + u'/' + id, FakeReply::json(json::dumpBytes(quotation), status));
}

void routeCreateProduct(FakeBackend &backend, const Json &answer, int status)
{
    backend.route("POST", products, FakeReply::json(json::dumpBytes(answer), status));
}

void routeCreateQuotation(FakeBackend &backend, const Json &answer, int status)
{
    backend.route("POST", quotations, FakeReply::json(json::dumpBytes(answer), status));
}

// One status serves all four commands, and the body stays {"ok":true} even for a failing status.
// Reading the same path needs routeQuotation as well.
void routeQuotationCommands(FakeBackend &backend, const QString &id, int status)
{
    const QString path = quotations + u'/' + id;
    backend.route("POST", path + QStringLiteral("/send"), FakeReply::json(ok, status));
    backend.route("POST", path + QStringLiteral("/approve"), FakeReply::json(ok, status));
    backend.route("PATCH", path, FakeReply::json(ok, status));
    backend.route("DELETE", path, FakeReply::json(ok, status));
}

void routeProductCommands(FakeBackend &backend, const QString &id, int status)
{
    const QString path = products + u'/' + id;
    backend.route("PATCH", path, FakeReply::json(ok, status));
    backend.route("DELETE", path, FakeReply::json(ok, status));
}

void routeQuotationDocx(FakeBackend &backend, const QString &id, const QByteArray &bytes, int status,
                        std::shared_ptr<ReplyHold> hold)
{
    // This carries the bytes and the status; the content type is then overwritten, as the bytes
    // stand for a document and not for JSON.
    FakeReply reply = FakeReply::json(bytes, status);
    reply.contentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    // A null hold is skipped, which leaves the reply without anything to wait for.
    if (hold)
        reply = reply.heldBy(std::move(hold));
    backend.route("GET", quotations + u'/' + id + QStringLiteral("/docx"), reply);
}

} // namespace corvana::test::quote_routes
