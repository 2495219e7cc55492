/*
 * Talks to the backend about user models and their bindings: it builds the JSON bodies, sends the
 * requests and turns the answers into typed records. Failures reach callers in two ways. Calls
 * that go through guardApiCall yield an optional, which deletion folds into a bool, while creating
 * or updating a model and saving a group binding throw a ModelApiError whose text is meant for the
 * user. The connectivity test uses both ways. Lists are read entry by entry, so an unreadable
 * entry is logged and dropped without losing the others.
 */
#include "app/agent/models/model_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

#include <functional>

namespace corvana {

namespace {

// These constants build on one another and are initialised from top to bottom within this file, so
// a path must stay below the one it extends.
const QString modelsPath = QStringLiteral("/api/v1/agent/models");
const QString userModelsPath = modelsPath + QStringLiteral("/user-models");
const QString bindingsPath = modelsPath + QStringLiteral("/model-bindings");
const QString advancedPath = bindingsPath + QStringLiteral("/advanced");

QString userModelPath(const QString &id)
{
    return userModelsPath + QLatin1Char('/') + rest::pathSegment(id);
}

// The try block sits inside the loop so that a bad entry costs only itself: of three entries with
// an unreadable second one, the first and third are returned in order. An exception from
// list.items() is not caught here and fails the whole read.
template<typename T>
std::vector<T> readSkipping(const Json &value, const QString &what)
{
    const JsonReader list(value, what);
    std::vector<T> out;
    for (const JsonReader &item : list.items()) {
        try {
            out.push_back(T::fromReader(item));
        } catch (const std::exception &e) {
            Logger::warning(QStringLiteral("跳过无法读取的条目: ") + QString::fromUtf8(e.what()),
                            QStringLiteral("ModelApi"));
        }
    }
    return out;
}

QCoro::Task<HttpResponse> send(HttpRequest r)
{
    co_return co_await ApiClient::instance().fetch(std::move(r));
}

QCoro::Task<std::vector<UserModel>> modelList()
{
    const HttpResponse response = co_await send(rest::deviceRequest("GET", userModelsPath));
    co_return readSkipping<UserModel>(response.data, QStringLiteral("user_models"));
}

QCoro::Task<std::vector<ModelBinding>> bindingList()
{
    const HttpResponse response = co_await send(rest::deviceRequest("GET", bindingsPath));
    co_return readSkipping<ModelBinding>(response.data, QStringLiteral("model_bindings"));
}

QCoro::Task<AdvancedModelBindingList> advancedList(HttpRequest r)
{
    const HttpResponse response = co_await send(std::move(r));
    co_return AdvancedModelBindingList::fromJson(response.data);
}

// Wraps the request in a callable for guardApiCall, which takes a function and not a running task.
// The lambda is no coroutine itself: it passes a copy of the request by value into advancedList(),
// whose frame then owns it, so the task does not depend on the lambda staying alive.
std::function<QCoro::Task<AdvancedModelBindingList>()> advancedCall(HttpRequest r)
{
    return [r = std::move(r)] { return advancedList(r); };
}

QCoro::Task<bool> deleteCall(HttpRequest r)
{
    const HttpResponse response = co_await send(std::move(r));
    co_return rest::isSuccess(response);
}

// Built like advancedCall(): the request is copied into the coroutine at each call, and the
// captured one stays intact.
std::function<QCoro::Task<bool>()> deleteCallOf(HttpRequest r)
{
    return [r = std::move(r)] { return deleteCall(r); };
}

// The raising style: any failure becomes a ModelApiError with a text for the user.
QCoro::Task<Json> raisingCall(HttpRequest r, QString operation, QString fallback)
{
    try {
        const HttpResponse response = co_await send(std::move(r));
        // Callers read fields from the answer, so an array or a null is refused here and never
        // reaches them.
        if (!response.data.is_object())
            throw JsonReadError(QString(), QStringLiteral("no object in a %1 answer").arg(response.status));
        co_return response.data;
    } catch (const HttpError &error) {
        logOperationError(std::current_exception(), operation);
        // An HTTP failure can carry a message of its own, so the error is passed along with the
        // fallback text. Failures of other kinds are logged below and end in the plain fallback.
        throw ModelApiError(apiErrorMessage(error, fallback));
    } catch (const std::exception &e) {
        Logger::error(operation + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    throw ModelApiError(fallback);
}

// No text becomes an explicit JSON null, so the key is still present in the body; an empty text
// stays an empty string.
Json nullable(const std::optional<QString> &text)
{
    return text ? Json(json::toStd(*text)) : Json(nullptr);
}

} // namespace

// The base class is initialised before the member, so the message is converted for what() first
// and moved only afterwards. The QString is kept so that message() needs no conversion back.
ModelApiError::ModelApiError(QString message)
    : std::runtime_error(message.toStdString())
    , m_message(std::move(message))
{
}

UserModel UserModel::fromJson(const Json &value)
{
    return fromReader(readObject(value, QStringLiteral("user_model")));
}

// Absent fields get defaults and do not fail the read: an empty object yields an enabled custom
// model with the openai_chat protocol, with tools, without vision and with an empty id. The
// address and the last test fields stay optional, so callers can tell absent from empty.
UserModel UserModel::fromReader(const JsonReader &r)
{
    if (!r.isObject())
        r.fail(nullptr, QStringLiteral("expected an object"));
    UserModel m;
    m.id = r.optText("id").value_or(QString());
    m.display_name = r.optText("display_name").value_or(QString());
    m.provider_source = r.optText("provider_source").value_or(QStringLiteral("custom"));
    m.provider_code = r.optText("provider_code").value_or(QString());
    m.protocol = r.optText("protocol").value_or(QStringLiteral("openai_chat"));
    m.model_id = r.optText("model_id").value_or(QString());
    m.base_url = r.optText("base_url");
    m.api_key_masked = r.optText("api_key_masked").value_or(QStringLiteral("****"));
    m.supports_tools = r.optBool("supports_tools").value_or(true);
    m.supports_vision = r.optBool("supports_vision").value_or(false);
    m.enabled = r.optBool("enabled").value_or(true);
    m.last_test_status = r.optText("last_test_status");
    m.last_test_error = r.optText("last_test_error");
    // Read for their type only.
    (void)r.optBool("is_default");
    (void)r.optText("last_tested_at");
    return m;
}

// A binding without a model id is valid and has no user model bound. Fallback to the platform
// counts as on when the field is absent.
ModelBinding ModelBinding::fromReader(const JsonReader &r)
{
    if (!r.isObject())
        r.fail(nullptr, QStringLiteral("expected an object"));
    ModelBinding b;
    b.ability_group = r.optText("ability_group").value_or(QString());
    b.user_model_id = r.optText("user_model_id");
    b.user_model_name = r.optText("user_model_name");
    b.fallback_to_platform = r.optBool("fallback_to_platform").value_or(true);
    return b;
}

// Follows the same defaults as ModelBinding, and an ability without a group name is filed under a
// general heading so that the list has something to show.
AdvancedModelBinding AdvancedModelBinding::fromReader(const JsonReader &r)
{
    if (!r.isObject())
        r.fail(nullptr, QStringLiteral("expected an object"));
    AdvancedModelBinding b;
    b.ability_id = r.optText("ability_id").value_or(QString());
    b.ability_name = r.optText("ability_name").value_or(QString());
    b.group = r.optText("group").value_or(QString());
    b.group_name = r.optText("group_name").value_or(QStringLiteral("其他能力"));
    b.user_model_id = r.optText("user_model_id");
    b.fallback_to_platform = r.optBool("fallback_to_platform").value_or(true);
    (void)r.optText("user_model_name");
    return b;
}

AdvancedModelBindingList AdvancedModelBindingList::fromJson(const Json &value)
{
    const JsonReader r = readObject(value, QStringLiteral("advanced_bindings"));
    AdvancedModelBindingList list;
    // An answer without "items" gives an empty list and is no failure.
    if (r.has("items"))
        list.items = readSkipping<AdvancedModelBinding>(r.at("items"), r.pathOf("items"));
    return list;
}

ModelTestResult ModelTestResult::fromJson(const Json &value)
{
    const JsonReader r = readObject(value, QStringLiteral("model_test"));
    ModelTestResult t;
    // Success has to be stated: an answer without "ok" counts as a failed test, and a missing
    // latency reads as 0.
    t.ok = r.optBool("ok").value_or(false);
    t.latency_ms = r.optTruncated("latency_ms").value_or(0);
    t.error = r.optText("error");
    (void)r.optText("model");
    return t;
}

Json userModelCreateBody(const UserModelCreate &c)
{
    Json body = Json::object();
    body["display_name"] = json::toStd(c.displayName);
    body["provider_code"] = json::toStd(c.providerCode);
    body["protocol"] = json::toStd(c.protocol);
    body["model_id"] = json::toStd(c.modelId);
    body["api_key"] = json::toStd(c.apiKey);
    // An absent and an empty address are treated alike: the key is left out of the body.
    if (c.baseUrl && !c.baseUrl->isEmpty())
        body["base_url"] = json::toStd(*c.baseUrl);
    body["supports_tools"] = c.supportsTools;
    body["supports_vision"] = c.supportsVision;
    return body;
}

// Only the fields that are set go into the body, so a change of the enabled switch alone sends
// {"enabled": false} and nothing else.
Json userModelUpdateBody(const UserModelUpdate &u)
{
    Json body = Json::object();
    if (u.displayName)
        body["display_name"] = json::toStd(*u.displayName);
    if (u.modelId)
        body["model_id"] = json::toStd(*u.modelId);
    // An empty key keeps the stored one.
    if (u.apiKey && !u.apiKey->isEmpty())
        body["api_key"] = json::toStd(*u.apiKey);
    // Unlike the key above, an empty address is sent as it is, and so differs from an unset one,
    // which is left out.
    if (u.baseUrl)
        body["base_url"] = json::toStd(*u.baseUrl);
    if (u.supportsTools)
        body["supports_tools"] = *u.supportsTools;
    if (u.supportsVision)
        body["supports_vision"] = *u.supportsVision;
    if (u.enabled)
        body["enabled"] = *u.enabled;
    if (u.isDefault)
        body["is_default"] = *u.isDefault;
    return body;
}

// An empty vector means that the answer held no readable models, while an empty optional means
// that there was no result; callers have to keep the two apart.
QCoro::Task<std::optional<std::vector<UserModel>>> fetchUserModels()
{
    co_return co_await guardApiCall(QStringLiteral("获取用户自定义模型列表"), modelList);
}

QCoro::Task<UserModel> createUserModel(UserModelCreate create)
{
    HttpRequest r = rest::deviceRequest("POST", userModelsPath);
    r.setJsonBody(userModelCreateBody(create));
    const Json answer = co_await raisingCall(std::move(r), QStringLiteral("创建用户自定义模型"),
                                             QStringLiteral("保存失败，请稍后重试"));
    // Reading the record comes after raisingCall() and so needs its own handler. An unreadable
    // record ends in the same ModelApiError as a failed request, although the backend has already
    // answered by then.
    try {
        co_return UserModel::fromJson(answer);
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("创建用户自定义模型: ") + QString::fromUtf8(e.what()));
    }
    throw ModelApiError(QStringLiteral("保存失败，请稍后重试"));
}

QCoro::Task<UserModel> updateUserModel(UserModelUpdate update)
{
    // The id goes into the path only; userModelUpdateBody() does not repeat it.
    HttpRequest r = rest::deviceRequest("PUT", userModelPath(update.id));
    r.setJsonBody(userModelUpdateBody(update));
    const Json answer = co_await raisingCall(std::move(r), QStringLiteral("更新用户自定义模型"),
                                             QStringLiteral("更新失败，请稍后重试"));
    try {
        co_return UserModel::fromJson(answer);
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("更新用户自定义模型: ") + QString::fromUtf8(e.what()));
    }
    throw ModelApiError(QStringLiteral("更新失败，请稍后重试"));
}

QCoro::Task<bool> deleteUserModel(QString id)
{
    const std::optional<bool> deleted =
        co_await guardApiCall(QStringLiteral("删除用户自定义模型"), deleteCallOf(rest::deviceRequest("DELETE", userModelPath(id))));
    // No result and an unsuccessful answer both come back as false, so the caller cannot tell them
    // apart.
    co_return deleted.value_or(false);
}

QCoro::Task<std::optional<ModelTestResult>> testUserModel(QString id)
{
    const QString operation = QStringLiteral("测试用户自定义模型连通性");
    try {
        const HttpResponse response = co_await send(rest::deviceRequest("POST", userModelPath(id) + QStringLiteral("/test")));
        co_return ModelTestResult::fromJson(response.data);
    } catch (const HttpError &error) {
        // Too many requests gets its own text because the user can act on it by waiting. An
        // exception thrown inside this handler is not caught by the handler below, so it reaches
        // the caller, while other failures end as an empty optional.
        if (error.status() == 429) {
            logApiError(error, operation);
            throw ModelApiError(QStringLiteral("测试过于频繁，请一分钟后再试"));
        }
        logOperationError(std::current_exception(), operation);
    } catch (const std::exception &e) {
        Logger::error(operation + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::vector<ModelBinding>>> fetchModelBindings()
{
    co_return co_await guardApiCall(QStringLiteral("获取模型能力绑定"), bindingList);
}

// Returns true or throws a ModelApiError. The endpoint takes a list of bindings, so the single
// entry is wrapped in an array; no model id is sent as null, which stands for Auto.
QCoro::Task<bool> saveModelBinding(QString abilityGroup, bool fallbackToPlatform, std::optional<QString> userModelId)
{
    Json entry = Json::object();
    entry["ability_group"] = json::toStd(abilityGroup);
    entry["user_model_id"] = nullable(userModelId);
    entry["fallback_to_platform"] = fallbackToPlatform;
    Json body = Json::object();
    body["bindings"] = Json::array({entry});
    HttpRequest r = rest::deviceRequest("PUT", bindingsPath);
    r.setJsonBody(body);
    const QString operation = QStringLiteral("保存模型能力绑定");
    try {
        // The answer is not read: a send that returns without throwing counts as saved.
        co_await send(std::move(r));
        co_return true;
    } catch (const HttpError &error) {
        logOperationError(std::current_exception(), operation);
        throw ModelApiError(apiErrorMessage(error, QStringLiteral("保存失败，请稍后重试")));
    } catch (const std::exception &e) {
        Logger::error(operation + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    throw ModelApiError(QStringLiteral("保存失败，请稍后重试"));
}

QCoro::Task<std::optional<AdvancedModelBindingList>> fetchAdvancedModelBindings()
{
    co_return co_await guardApiCall(QStringLiteral("获取高级模式能力绑定"), advancedCall(rest::deviceRequest("GET", advancedPath)));
}

// The answer to the save is itself a binding list, read the same way as in
// fetchAdvancedModelBindings(), so a caller can take it over without a second request. A failure
// arrives as an empty optional, unlike in saveModelBinding().
QCoro::Task<std::optional<AdvancedModelBindingList>>
saveAdvancedModelBinding(QString abilityId, std::optional<QString> userModelId, bool fallbackToPlatform)
{
    Json entry = Json::object();
    entry["ability_id"] = json::toStd(abilityId);
    entry["user_model_id"] = nullable(userModelId);
    entry["fallback_to_platform"] = fallbackToPlatform;
    Json body = Json::object();
    body["bindings"] = Json::array({entry});
    HttpRequest r = rest::deviceRequest("PUT", advancedPath);
    r.setJsonBody(body);
    co_return co_await guardApiCall(QStringLiteral("保存高级模式能力绑定"), advancedCall(std::move(r)));
}

namespace ModelBindingService {
// Fixes the group to agentChatGroup and otherwise behaves like saveModelBinding(), including its
// ModelApiError, which syncPendingModelSelection() catches to keep the choice pending.
QCoro::Task<bool> saveAgentChatBinding(std::optional<QString> userModelId, bool fallbackToPlatform)
{
    co_return co_await saveModelBinding(QString::fromLatin1(agentChatGroup), fallbackToPlatform, std::move(userModelId));
}
} // namespace ModelBindingService

} // namespace corvana
