/*
 * Builds the REST requests for custom-field definitions and for a client's value of one field,
 * sends them through ApiClient and turns the JSON answers into CustomFieldDef objects. Failures
 * leave in two ways: loading the list and storing a value end in nullopt or false, while create,
 * update and delete log and raise again, so their callers must catch. customFieldErrorText turns
 * such an exception into text for the user. No state is kept between calls, and the ApiClient
 * reference has to stay valid until the returned task has finished.
 */
#include "app/crm/clients/custom_fields/custom_field_service.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString kCustomFieldTag = QStringLiteral("CustomFields");
const QString kDefinitionsPath = QStringLiteral("/api/v1/clients/custom-fields");

// A client without a device id still sends the device_id parameter, with an empty value.
HttpRequest clientsRequest(const ApiClient &client, QByteArray method, QString path)
{
    HttpRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.setQueryParameter(QStringLiteral("device_id"), client.deviceId().value_or(QString()));
    return request;
}

QString definitionPath(const QString &id)
{
    return kDefinitionsPath + QLatin1Char('/') + rest::pathSegment(id);
}

// The options as the backend stores them: the decoded array, or the text itself
// when it is not JSON (logged).
Json optionsForBody(const QString &options)
{
    // The text ["A","B"] goes out as a two-element array, while A B fails to parse and goes out as
    // the string "A B". Text that happens to be valid JSON is decoded too, so 12 is sent as a
    // number.
    try {
        return Json::parse(json::toStd(options));
    } catch (const Json::exception &error) {
        Logger::error(QStringLiteral("解析 fieldOptions JSON 失败，使用原始值: ") + QString::fromUtf8(error.what()), kCustomFieldTag);
    }
    return json::toStd(options);
}

CustomFieldDef definitionFrom(const HttpResponse &response)
{
    const Json *body = rest::successObject(response);
    if (!body)
        throw FormatError("the answer is not a custom-field definition");
    return CustomFieldDef::fromJson(*body);
}

QCoro::Task<QList<CustomFieldDef>> requestDefinitions(ApiClient &client)
{
    auto sending = client.fetch(clientsRequest(client, "GET", kDefinitionsPath));
    const HttpResponse response = co_await sending;
    // An empty array passes and gives an empty list, which callers can tell from the nullopt of a
    // failed load.
    if (!response.data.is_array())
        throw FormatError("the custom-field list is not an array");
    QList<CustomFieldDef> defs;
    int index = 0;
    // The position, such as [0] for the first element, goes to fromJson as a label. An exception
    // from one element ends the whole load; no partial list is returned.
    for (const auto &item : response.data)
        defs.append(CustomFieldDef::fromJson(item, QStringLiteral("[%1]").arg(index++)));
    co_return defs;
}

// Logs a failure of a definition write under its operation name, then raises it again.
QCoro::Task<CustomFieldDef> writeDefinition(ApiClient &client, HttpRequest request, QString operation)
{
    try {
        auto sending = client.fetch(std::move(request));
        const HttpResponse response = co_await sending;
        // Reading the body inside the try block means an answer that is no definition is logged
        // like a failed request.
        co_return definitionFrom(response);
    } catch (...) {
        // HTTP-layer failures go on to logApiError from here.
        logOperationError(std::current_exception(), operation);
        throw;
    }
}

} // namespace

QCoro::Task<std::optional<QList<CustomFieldDef>>> CustomFieldService::loadDefinitions(ApiClient &client)
{
    auto call = [&client] { return requestDefinitions(client); };
    auto guarded = guardApiCall(QStringLiteral("获取自定义字段"), call);
    co_return co_await guarded;
}

QCoro::Task<CustomFieldDef> CustomFieldService::create(ApiClient &client, QString name, std::optional<QString> options,
                                                       QString type)
{
    HttpRequest request = clientsRequest(client, "POST", kDefinitionsPath);
    Json body = Json::object();
    body["field_name"] = json::toStd(name);
    body["field_type"] = json::toStd(type);
    // Without options a new definition carries an explicit null, unlike update, which omits the
    // key.
    body["field_options"] = options ? optionsForBody(*options) : Json();
    request.setJsonBody(body);
    auto writing = writeDefinition(client, std::move(request), QStringLiteral("创建自定义字段"));
    co_return co_await writing;
}

QCoro::Task<CustomFieldDef> CustomFieldService::update(ApiClient &client, QString id, QString name,
                                                       std::optional<QString> options, QString type)
{
    HttpRequest request = clientsRequest(client, "PUT", definitionPath(id));
    Json body = Json::object();
    body["field_name"] = json::toStd(name);
    body["field_type"] = json::toStd(type);
    // Without options the key stays out, so the backend keeps what it stored.
    if (options)
        body["field_options"] = optionsForBody(*options);
    request.setJsonBody(body);
    auto writing = writeDefinition(client, std::move(request), QStringLiteral("更新自定义字段"));
    co_return co_await writing;
}

QCoro::Task<> CustomFieldService::deleteField(ApiClient &client, QString id)
{
    const QString operation = QStringLiteral("删除自定义字段");
    try {
        auto sending = client.fetch(clientsRequest(client, "DELETE", definitionPath(id)));
        // The answer is not examined; only an exception from the call counts as a failed delete.
        co_await sending;
    } catch (...) {
        // HTTP-layer failures go on to logApiError from here.
        logOperationError(std::current_exception(), operation);
        throw;
    }
}

// Building the request also happens inside the try block, so an exception there ends in false as
// well. The result is otherwise decided by rest::isSuccess.
QCoro::Task<bool> setClientCustomFieldValue(ApiClient &client, QString clientId, QString definitionId,
                                            std::optional<QString> value)
{
    try {
        HttpRequest request = clientsRequest(client, "PUT",
                                             QStringLiteral("/api/v1/clients/") + rest::pathSegment(clientId)
                                                 + QStringLiteral("/custom-fields/") + rest::pathSegment(definitionId));
        Json body = Json::object();
        body["custom_field_id"] = json::toStd(definitionId);
        // No value is sent as null, whereas an empty string is sent as "", so the two stay
        // distinct in the request.
        body["field_value"] = value ? Json(json::toStd(*value)) : Json();
        request.setJsonBody(body);
        auto sending = client.fetch(std::move(request));
        const HttpResponse response = co_await sending;
        co_return rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("设置公司自定义字段值"));
    }
    co_return false;
}

QString customFieldErrorText(std::exception_ptr error)
{
    try {
        // Rethrowing is how the type held by the pointer is found. A null pointer must not be
        // rethrown, so it skips to the general text, as does anything that is not an HttpError.
        if (error)
            std::rethrow_exception(error);
    } catch (const HttpError &) {
        return userMessagePreferringBackend(error);
    } catch (...) {
    }
    return QStringLiteral("请稍后重试");
}

} // namespace corvana
