#include "app/account/space_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"
#include "app/core/preferences_store.h"
#include "app/core/token_store.h"

namespace corvana {

namespace {

HttpRequest bearerRequest(QByteArray method, const QString &path, const QString &token)
{
    HttpRequest request;
    request.method = std::move(method);
    request.path = path;
    request.headers.set("Authorization", "Bearer " + token.toUtf8());
    return request;
}

} // namespace

namespace {

Space readSpace(const JsonReader &r)
{
    Space space;
    space.tenantId = r.text("tenant_id");
    space.tenantName = r.text("tenant_name");
    space.ownershipType = r.text("ownership_type");
    space.role = r.text("role");
    space.deviceId = r.text("device_id");
    space.tenantType = r.text("tenant_type");
    space.aiQuotaUsed = r.integerOr("ai_quota_used", 0);
    space.aiQuotaLimit = r.optNumber("ai_quota_limit").value_or(0.0);
    space.isPersonal = r.boolOr("is_personal", false);
    space.isCurrent = r.boolOr("is_current", false);
    space.isOwner = r.boolOr("is_owner", false);
    return space;
}

} // namespace

Space Space::fromJson(const Json &object)
{
    return readSpace(readObject(object, QStringLiteral("space")));
}

SpaceListResponse SpaceListResponse::fromJson(const Json &object)
{
    const JsonReader r = readObject(object);
    (void)r.optText("current_tenant_id");
    (void)r.optText("current_tenant_name");
    SpaceListResponse response;
    for (const auto &item : r.array("spaces"))
        response.spaces.append(readSpace(readObject(item.json(), item.path())));
    return response;
}

SpaceSwitchResult SpaceSwitchResult::fromJson(const Json &object)
{
    const JsonReader r = readObject(object);
    SpaceSwitchResult result;
    result.success = r.boolOr("success", false);
    result.message = r.optText("message");
    if (!result.success)
        return result;
    result.token = r.text("token");
    result.tenantId = r.text("tenant_id");
    result.tenantName = r.text("tenant_name");
    result.tenantType = r.text("tenant_type");
    result.ownershipType = r.textOr("ownership_type", QStringLiteral("personal"));
    result.role = r.textOr("role", QStringLiteral("owner"));
    result.deviceId = r.text("device_id");
    return result;
}

QString spaceKindLabel(const QString &ownershipType)
{
    return ownershipType == QStringLiteral("personal") ? QStringLiteral("个人空间") : QStringLiteral("企业空间");
}

QString spaceRoleLabel(const QString &role)
{
    if (role == QStringLiteral("owner"))
        return QStringLiteral("创建者");
    if (role == QStringLiteral("admin"))
        return QStringLiteral("管理员");
    if (role == QStringLiteral("member"))
        return QStringLiteral("成员");
    return role;
}

namespace {

QCoro::Task<std::optional<SpaceListResponse>> requestMySpaces()
{
    const auto token = co_await readAuthToken();
    if (!token || token->isEmpty()) {
        Logger::error(QStringLiteral("获取空间列表失败: 未找到 auth_token"));
        co_return std::nullopt;
    }
    HttpResponse response;
    try {
        response = co_await ApiClient::instance().fetch(bearerRequest("GET", QStringLiteral("/api/v1/my-spaces"), *token));
    } catch (const HttpError &error) {
        if (error.kind() != HttpErrorKind::badResponse || !error.status())
            throw;
        response.status = *error.status();
    }
    if (!rest::isSuccess(response)) {
        Logger::error(QStringLiteral("获取空间列表失败: HTTP ") + QString::number(response.status));
        co_return std::nullopt;
    }
    Logger::debug(QStringLiteral("空间列表响应: ") + json::dump(response.data));
    co_return SpaceListResponse::fromJson(response.data);
}

QCoro::Task<std::optional<SpaceSwitchResult>> requestSwitch(QString tenantId)
{
    const auto token = co_await readAuthToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    HttpRequest request = bearerRequest("POST", QStringLiteral("/api/v1/switch-space"), *token);
    Json body = Json::object();
    body["tenant_id"] = json::toStd(tenantId);
    request.setJsonBody(body);
    const HttpResponse response = co_await ApiClient::instance().fetch(std::move(request));
    if (!rest::isSuccess(response))
        co_return std::nullopt;
    SpaceSwitchResult result = SpaceSwitchResult::fromJson(response.data);
    if (!result.success)
        co_return result; // a refused switch must not touch the stored session
    auto &api = ApiClient::instance();
    ApiClient::SessionUpdate update;
    update.token = result.token;
    update.deviceId = result.deviceId;
    update.role = result.role;
    update.ownershipType = result.ownershipType;
    update.tenantType = result.tenantType;
    update.tenantName = result.tenantName;
    update.tenantId = result.tenantId;
    std::optional<PreferencesWriteError> unsaved;
    try {
        co_await api.saveSession(std::move(update));
    } catch (const PreferencesWriteError &e) {
        unsaved = e; // the server switched: memory follows it even so
    }
    auto &session = api.session();
    session.tenantId = result.tenantId;
    session.tenantName = result.tenantName;
    session.tenantType = result.tenantType;
    session.ownershipType = result.ownershipType;
    session.role = result.role;
    if (unsaved)
        throw *unsaved;
    co_return result;
}

} // namespace

QCoro::Task<std::optional<SpaceListResponse>> fetchMySpaces()
{
    auto call = [] { return requestMySpaces(); };
    auto guarded = guardApiCall(QStringLiteral("获取空间列表"), call);
    auto result = co_await guarded;
    if (!result)
        co_return std::nullopt;
    co_return std::move(*result);
}

QCoro::Task<std::optional<SpaceSwitchResult>> switchSpace(QString tenantId)
{
    std::optional<QString> unsaved;
    try {
        auto switching = requestSwitch(std::move(tenantId));
        co_return co_await switching;
    } catch (const PreferencesWriteError &e) {
        unsaved = QString::fromUtf8(e.what());
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("切换空间"));
    }
    if (!unsaved)
        co_return std::nullopt;
    // Switched for this run only: the next start would come back signed out or in the old space.
    Logger::error(kLoginSaveFailedText, QStringLiteral("Auth"), *unsaved);
    SpaceSwitchResult failed;
    failed.message = kLoginSaveFailedText;
    co_return failed;
}

QCoro::Task<> saveSpaceWithoutSwitch(QString ownershipType, QString tenantName)
{
    auto &api = ApiClient::instance();
    ApiClient::SessionUpdate update;
    update.tenantName = tenantName;
    update.ownershipType = ownershipType;
    co_await api.saveSession(std::move(update));
    api.session().tenantName = tenantName;
    api.session().ownershipType = ownershipType;
    Logger::error(QStringLiteral("保存空间信息（未切换）: ") + tenantName + QStringLiteral(", ") + ownershipType);
}

} // namespace corvana
