#include "app/account/space_api.h"

#include "app/account/record_fields.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/token_store.h"

namespace corvana {

using namespace record_fields;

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

Space Space::fromJson(const Json &object)
{
    if (!object.is_object())
        throw FormatError("space is not an object");
    Space space;
    space.tenantId = requiredText(object, "tenant_id");
    space.tenantName = requiredText(object, "tenant_name");
    space.ownershipType = requiredText(object, "ownership_type");
    space.role = requiredText(object, "role");
    space.deviceId = requiredText(object, "device_id");
    space.tenantType = requiredText(object, "tenant_type");
    if (const auto it = object.find("ai_quota_used"); it != object.end() && !it->is_null()) {
        if (!it->is_number_integer())
            throw FormatError("mistyped \"ai_quota_used\"");
        space.aiQuotaUsed = it->get<qint64>();
    }
    if (const auto it = object.find("ai_quota_limit"); it != object.end() && !it->is_null()) {
        if (!it->is_number())
            throw FormatError("mistyped \"ai_quota_limit\"");
        space.aiQuotaLimit = it->get<double>();
    }
    space.isPersonal = optionalBool(object, "is_personal");
    space.isCurrent = optionalBool(object, "is_current");
    space.isOwner = optionalBool(object, "is_owner");
    return space;
}

SpaceListResponse SpaceListResponse::fromJson(const Json &object)
{
    if (!object.is_object())
        throw FormatError("space list is not an object");
    (void)optionalText(object, "current_tenant_id");
    (void)optionalText(object, "current_tenant_name");
    SpaceListResponse response;
    const auto it = object.find("spaces");
    if (it == object.end() || it->is_null())
        return response;
    if (!it->is_array())
        throw FormatError("\"spaces\" is not a list");
    for (const auto &item : *it)
        response.spaces.append(Space::fromJson(item));
    return response;
}

SpaceSwitchResult SpaceSwitchResult::fromJson(const Json &object)
{
    if (!object.is_object())
        throw FormatError("switch answer is not an object");
    SpaceSwitchResult result;
    result.success = optionalBool(object, "success");
    result.message = optionalText(object, "message");
    if (!result.success)
        return result;
    result.token = requiredText(object, "token");
    result.tenantId = requiredText(object, "tenant_id");
    result.tenantName = requiredText(object, "tenant_name");
    result.tenantType = requiredText(object, "tenant_type");
    result.ownershipType = optionalText(object, "ownership_type").value_or(QStringLiteral("personal"));
    result.role = optionalText(object, "role").value_or(QStringLiteral("owner"));
    result.deviceId = requiredText(object, "device_id");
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
    if (response.status != 200) {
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
    if (response.status != 200)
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
    auto result = co_await guardApiCall(QStringLiteral("获取空间列表"), call);
    if (!result)
        co_return std::nullopt;
    co_return std::move(*result);
}

QCoro::Task<std::optional<SpaceSwitchResult>> switchSpace(QString tenantId)
{
    std::optional<QString> unsaved;
    try {
        co_return co_await requestSwitch(std::move(tenantId));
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
