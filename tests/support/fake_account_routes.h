#pragma once

#include "tests/support/fake_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvana::test {

// The account routes of the fake backend, so every test speaks the same
// answers as the real service.
namespace account_routes {

inline const QString deviceCodePath = QStringLiteral("/api/v1/oauth/device/code");
inline const QString deviceTokenPath = QStringLiteral("/api/v1/oauth/device/token");
inline const QString logoutPath = QStringLiteral("/api/v1/auth/logout");
inline const QString featureFlagsPath = QStringLiteral("/api/v1/app/feature-flags");
inline const QString mySpacesPath = QStringLiteral("/api/v1/my-spaces");
inline const QString switchSpacePath = QStringLiteral("/api/v1/switch-space");
inline const QString ssoTokenPath = QStringLiteral("/api/v1/enterprise/sso/token");

struct DeviceTokenFields
{
    QString token = QStringLiteral("access-1");
    QString refreshToken = QStringLiteral("refresh-1");
    QString tenantId = QStringLiteral("t-personal");
    QString tenantType = QStringLiteral("free");
    QString userName = QStringLiteral("小林");
    QString role = QStringLiteral("owner");
    QString deviceId = QStringLiteral("dev-login");
};

struct SpaceFields
{
    QString tenantId{};
    QString tenantName{};
    QString ownershipType = QStringLiteral("personal");
    QString role = QStringLiteral("owner");
    QString tenantType = QStringLiteral("free");
    bool isPersonal = true;
    bool isCurrent = false;
    bool isOwner = true;
};

[[nodiscard]] QByteArray deviceTokenJson(const DeviceTokenFields &fields = {});
// A 400 answer with the given "detail" (authorization_pending, access_denied …).
[[nodiscard]] FakeReply deviceFlowDetail(const QByteArray &detail);
[[nodiscard]] QByteArray spaceJson(const SpaceFields &fields);
[[nodiscard]] QByteArray spaceListJson(const QList<QByteArray> &spaces);
// An accepted switch into the given space, with a fresh token.
[[nodiscard]] QByteArray switchAcceptedJson(const SpaceFields &space, const QString &token = QStringLiteral("access-2"));
[[nodiscard]] QByteArray switchRefusedJson(const QString &message);

void routeDeviceCode(FakeBackend &backend, int expiresIn = 600, int interval = 1,
                     const QString &deviceCode = QStringLiteral("dc-1"));
// `pending` answers "authorization_pending", then the token (repeated).
void routeDeviceToken(FakeBackend &backend, int pending, const DeviceTokenFields &fields = {}, int delayMs = 0);
void routeLogout(FakeBackend &backend, int status = 200);
// `body` empty answers an empty 200.
void routeFeatureFlags(FakeBackend &backend, const QByteArray &body, int status = 200, int delayMs = 0);
void routeMySpaces(FakeBackend &backend, const QList<QByteArray> &spaces);
void routeSwitchSpace(FakeBackend &backend, const QByteArray &body, int status = 200);
void routeSsoToken(FakeBackend &backend, const QByteArray &body, int status = 200);

} // namespace account_routes
} // namespace corvana::test
