#include "tests/support/fake_account_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvana::test::account_routes {

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray deviceTokenJson(const DeviceTokenFields &f)
{
    return compact({{QStringLiteral("token"), f.token},
                    {QStringLiteral("refresh_token"), f.refreshToken},
                    {QStringLiteral("tenant_id"), f.tenantId},
                    {QStringLiteral("tenant_type"), f.tenantType},
                    {QStringLiteral("user_name"), f.userName},
                    {QStringLiteral("role"), f.role},
                    {QStringLiteral("device_id"), f.deviceId},
                    {QStringLiteral("account_id"), QJsonValue::Null}});
}

FakeReply deviceFlowDetail(const QByteArray &detail)
{
    return FakeReply::json("{\"detail\":\"" + detail + "\"}", 400);
}

QByteArray spaceJson(const SpaceFields &f)
{
    return compact({{QStringLiteral("tenant_id"), f.tenantId},
                    {QStringLiteral("tenant_name"), f.tenantName},
                    {QStringLiteral("ownership_type"), f.ownershipType},
                    {QStringLiteral("role"), f.role},
                    {QStringLiteral("device_id"), QStringLiteral("dev-") + f.tenantId},
                    {QStringLiteral("tenant_type"), f.tenantType},
                    {QStringLiteral("ai_quota_used"), 3},
                    {QStringLiteral("ai_quota_limit"), 100},
                    {QStringLiteral("is_personal"), f.isPersonal},
                    {QStringLiteral("is_current"), f.isCurrent},
                    {QStringLiteral("is_owner"), f.isOwner}});
}

QByteArray spaceListJson(const QList<QByteArray> &spaces)
{
    return "{\"spaces\":[" + spaces.join(',') + "],\"current_tenant_id\":null,\"current_tenant_name\":null}";
}

QByteArray switchAcceptedJson(const SpaceFields &space, const QString &token)
{
    return compact({{QStringLiteral("success"), true},
                    {QStringLiteral("message"), QStringLiteral("ok")},
                    {QStringLiteral("token"), token},
                    {QStringLiteral("tenant_id"), space.tenantId},
                    {QStringLiteral("tenant_name"), space.tenantName},
                    {QStringLiteral("tenant_type"), space.tenantType},
                    {QStringLiteral("ownership_type"), space.ownershipType},
                    {QStringLiteral("role"), space.role},
                    {QStringLiteral("device_id"), QStringLiteral("dev-") + space.tenantId}});
}

QByteArray switchRefusedJson(const QString &message)
{
    return compact({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

void routeDeviceCode(FakeBackend &backend, int expiresIn, int interval, const QString &deviceCode)
{
    backend.route("POST", deviceCodePath,
                  FakeReply::json(compact({{QStringLiteral("device_code"), deviceCode},
                                           {QStringLiteral("user_code"), QStringLiteral("ABCD-EFGH")},
                                           {QStringLiteral("expires_in"), expiresIn},
                                           {QStringLiteral("interval"), interval}})));
}

void routeDeviceToken(FakeBackend &backend, int pending, const DeviceTokenFields &fields, int delayMs)
{
    QList<FakeReply> replies;
    for (int i = 0; i < pending; ++i)
        replies << deviceFlowDetail("authorization_pending");
    replies << FakeReply::json(deviceTokenJson(fields));
    for (auto &reply : replies)
        reply.delayMs = delayMs;
    backend.routeSequence("POST", deviceTokenPath, replies);
}

void routeLogout(FakeBackend &backend, int status)
{
    backend.route("POST", logoutPath, FakeReply::json("{\"success\":true}", status));
}

void routeFeatureFlags(FakeBackend &backend, const QByteArray &body, int status, int delayMs)
{
    FakeReply reply = FakeReply::json(body, status);
    reply.delayMs = delayMs;
    backend.route("GET", featureFlagsPath, reply);
}

void routeMySpaces(FakeBackend &backend, const QList<QByteArray> &spaces)
{
    backend.route("GET", mySpacesPath, FakeReply::json(spaceListJson(spaces)));
}

void routeSwitchSpace(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("POST", switchSpacePath, FakeReply::json(body, status));
}

void routeSsoToken(FakeBackend &backend, const QByteArray &body, int status)
{
    backend.route("POST", ssoTokenPath, FakeReply::json(body, status));
}

} // namespace corvana::test::account_routes
