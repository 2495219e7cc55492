/*
 * Turns product and quotation calls into HTTP requests on two backend paths, and their JSON
 * answers into records. Single records pass through guardedRecord, readRecord and fetchObject in
 * turn; the two lists call fetchObject under try blocks of their own; changes that need no record
 * back go through sendCommand and answer a bool. A reader handed along with the request builds the
 * record, and for the two creates it also draws on what was sent. Nothing is kept between calls.
 */
#include "app/crm/quotes/api_quotation_repo.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"

#include <functional>

namespace corvana {

namespace {

const QString productsPath = QStringLiteral("/api/v1/products");
const QString quotationsPath = QStringLiteral("/api/v1/quotations");

// With a plain id of 42 and the action send, the quotations path gives /api/v1/quotations/42/send;
// without an action it ends at the id. Only the id goes through rest::pathSegment, so base and
// action must already be fit for a path.
QString itemPath(const QString &base, const QString &id, const QString &action = {})
{
    QString path = base + QLatin1Char('/') + rest::pathSegment(id);
    if (!action.isEmpty())
        path += QLatin1Char('/') + action;
    return path;
}

HttpRequest withBody(HttpRequest r, const Json &body)
{
    r.setJsonBody(body);
    return r;
}

// The answer's object; an answer of another 2xx is no record and no error.
QCoro::Task<std::optional<Json>> fetchObject(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    if (!rest::isSuccess(response))
        co_return std::nullopt;
    const Json *body = rest::successObject(response);
    if (!body)
        throw FormatError("answer is not a JSON object");
    co_return *body;
}

// For changes whose answer body is not read: the status alone decides. False covers both a logged
// exception and an answer that rest::isSuccess turns down, which is not logged here.
QCoro::Task<bool> sendCommand(HttpRequest r, QString operation)
{
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        co_return rest::isSuccess(response);
    } catch (const HttpError &error) {
        logApiError(error, operation);
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return false;
}

template<typename T>
using Read = std::function<T(const Json &)>;

// The reader runs inside this coroutine, so what it throws on a malformed record reaches
// guardedRecord's guard just like a failed request.
template<typename T>
QCoro::Task<std::optional<T>> readRecord(HttpRequest r, Read<T> read)
{
    auto fetching = fetchObject(std::move(r));
    const std::optional<Json> body = co_await fetching;
    if (!body)
        co_return std::nullopt;
    co_return read(*body);
}

// One guarded call that answers a record, or none once the failure is logged.
template<typename T>
QCoro::Task<std::optional<T>> guardedRecord(QString operation, HttpRequest r, Read<T> read)
{
    // The lambda is not mutable, so its captures are copied into readRecord and stay whole if it
    // is called again.
    std::function<QCoro::Task<std::optional<T>>()> call = [r = std::move(r), read = std::move(read)] {
        return readRecord<T>(r, read);
    };
    auto guarded = guardApiCall(std::move(operation), std::move(call));
    const auto result = co_await guarded;
    // Two layers of optional fold into one: the outer is empty when the guarded call failed, the
    // inner when fetchObject had no record to give.
    co_return result ? *result : std::nullopt;
}

// Only the id is taken from the answer; the rest is what was sent. With a name of A sent and an id
// of p1 answered, the product is read from name A, id p1 and status active. A status among the
// sent fields is overwritten.
Read<Product> createdProduct(Json sent)
{
    return [sent = std::move(sent)](const Json &answer) {
        Json copy = sent.is_object() ? sent : Json::object();
        copy["id"] = json::toStd(json::stringAt(answer, "id").value_or(QString()));
        copy["status"] = "active";
        return productFromJson(copy);
    };
}

// The other way round from createdProduct: number, total and validity come from the answer, and
// only the customer id from the request. A missing total reads as 0, and a missing date leaves
// validUntil empty.
Read<Quotation> createdQuotation(Json sent)
{
    return [sent = std::move(sent)](const Json &answer) {
        const JsonReader r(answer, QStringLiteral("quotation"));
        Quotation q;
        q.id = r.textOr("id", QString());
        q.quoteNumber = r.textOr("quote_number", QString());
        q.customerId = json::stringAt(sent, "customer_id").value_or(QString());
        q.total = r.optNumber("total").value_or(0);
        const auto validUntil = r.optText("valid_until");
        q.validUntil = validUntil ? tryParseDateTime(*validUntil) : std::nullopt;
        q.status = QStringLiteral("draft");
        return q;
    };
}

} // namespace

QCoro::Task<ProductListResult> ApiQuotationRepo::listProducts(qint64 skip, qint64 limit)
{
    HttpRequest r = rest::deviceRequest("GET", productsPath);
    r.setQueryParameter(QStringLiteral("skip"), QString::number(skip));
    r.setQueryParameter(QStringLiteral("limit"), QString::number(limit));
    try {
        auto fetching = fetchObject(std::move(r));
        const std::optional<Json> body = co_await fetching;
        if (body)
            co_return productListFromJson(*body);
    } catch (const HttpError &error) {
        logApiError(error, QStringLiteral("获取产品目录失败"));
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取产品目录失败"));
    }
    // Reached after a logged failure and also when fetchObject had no object to give.
    co_return ProductListResult{{}, 0, true};
}

QCoro::Task<std::optional<Product>> ApiQuotationRepo::getProduct(QString id)
{
    auto call = guardedRecord<Product>(QStringLiteral("获取产品详情"), rest::deviceRequest("GET", itemPath(productsPath, id)),
                                       productFromJson);
    co_return co_await call;
}

// The fields are used twice, as the body and for createdProduct. Neither use may move them: the
// order in which arguments are evaluated is not fixed, so the other could see an emptied value.
QCoro::Task<std::optional<Product>> ApiQuotationRepo::createProduct(Json fields)
{
    auto call = guardedRecord<Product>(QStringLiteral("新增产品"),
                                       withBody(rest::deviceRequest("POST", productsPath), fields),
                                       createdProduct(fields));
    co_return co_await call;
}

QCoro::Task<bool> ApiQuotationRepo::updateProduct(QString id, Json fields)
{
    co_return co_await sendCommand(withBody(rest::deviceRequest("PATCH", itemPath(productsPath, id)), fields),
                                   QStringLiteral("更新产品失败"));
}

QCoro::Task<bool> ApiQuotationRepo::archiveProduct(QString id)
{
    co_return co_await sendCommand(rest::deviceRequest("DELETE", itemPath(productsPath, id)),
                                   QStringLiteral("归档产品失败"));
}

// Callers must step skip by 50, not by their own limit: after skip 0 the next page is skip 50.
// With a limit of 20 and a skip of 20, the request asks for records 20 to 69, most of which the
// first page already held.
QCoro::Task<QuotationPage> ApiQuotationRepo::listQuotations(std::optional<QString> customerId, qint64 limit,
                                                            std::optional<QString> status, qint64 skip)
{
    Q_UNUSED(limit); // the cloud list always pages by 50
    HttpRequest r = rest::deviceRequest("GET", quotationsPath);
    r.setQueryParameter(QStringLiteral("skip"), QString::number(skip));
    r.setQueryParameter(QStringLiteral("limit"), QStringLiteral("50"));
    if (status && !status->isEmpty())
        r.setQueryParameter(QStringLiteral("status"), *status);
    if (customerId && !customerId->isEmpty())
        r.setQueryParameter(QStringLiteral("customer_id"), *customerId);
    try {
        auto fetching = fetchObject(std::move(r));
        const std::optional<Json> body = co_await fetching;
        if (body)
            co_return quotationPageFromJson(*body);
    } catch (const HttpError &error) {
        logApiError(error, QStringLiteral("获取报价单列表失败"));
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取报价单列表失败"));
    }
    co_return QuotationPage{{}, 0, true};
}

QCoro::Task<std::optional<Quotation>> ApiQuotationRepo::getQuotation(QString id)
{
    auto call = guardedRecord<Quotation>(QStringLiteral("获取报价单详情"),
                                         rest::deviceRequest("GET", itemPath(quotationsPath, id)), quotationFromJson);
    co_return co_await call;
}

QCoro::Task<std::optional<Quotation>> ApiQuotationRepo::createQuotation(Json request)
{
    auto call = guardedRecord<Quotation>(QStringLiteral("创建报价单"),
                                         withBody(rest::deviceRequest("POST", quotationsPath), request),
                                         createdQuotation(request));
    co_return co_await call;
}

QCoro::Task<bool> ApiQuotationRepo::updateQuotation(QString id, Json changes)
{
    co_return co_await sendCommand(withBody(rest::deviceRequest("PATCH", itemPath(quotationsPath, id)), changes),
                                   QStringLiteral("更新报价单失败"));
}

QCoro::Task<bool> ApiQuotationRepo::sendQuotation(QString id)
{
    co_return co_await sendCommand(rest::deviceRequest("POST", itemPath(quotationsPath, id, QStringLiteral("send"))),
                                   QStringLiteral("发送报价单失败"));
}

// Sends an empty JSON object as its body, where sendQuotation posts none.
QCoro::Task<bool> ApiQuotationRepo::approveQuotation(QString id)
{
    co_return co_await sendCommand(
        withBody(rest::deviceRequest("POST", itemPath(quotationsPath, id, QStringLiteral("approve"))), Json::object()),
        QStringLiteral("接受报价单失败"));
}

QCoro::Task<bool> ApiQuotationRepo::deleteQuotation(QString id)
{
    co_return co_await sendCommand(rest::deviceRequest("DELETE", itemPath(quotationsPath, id)),
                                   QStringLiteral("删除报价单失败"));
}

} // namespace corvana
