#pragma once

#include "app/core/json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// One space of the user, as "/api/v1/my-spaces" lists it.
struct Space
{
    QString tenantId;
    QString tenantName;
    QString ownershipType;
    QString role;
    QString deviceId;
    QString tenantType;
    qint64 aiQuotaUsed = 0;
    double aiQuotaLimit = 0.0;
    bool isPersonal = false;
    bool isCurrent = false;
    bool isOwner = false;

    // Throws FormatError for a missing or mistyped required key.
    [[nodiscard]] static Space fromJson(const Json &object);
};

struct SpaceListResponse
{
    QList<Space> spaces;

    [[nodiscard]] static SpaceListResponse fromJson(const Json &object);
};

// The answer of "/api/v1/switch-space". A refused switch ("success" not true)
// carries only its message; the session fields are read only from a success.
struct SpaceSwitchResult
{
    bool success = false;
    std::optional<QString> message;
    QString token;
    QString tenantId;
    QString tenantName;
    QString tenantType;
    QString ownershipType;
    QString role;
    QString deviceId;

    [[nodiscard]] static SpaceSwitchResult fromJson(const Json &object);
};

[[nodiscard]] QString spaceKindLabel(const QString &ownershipType);
[[nodiscard]] QString spaceRoleLabel(const QString &role);

// The spaces of the signed-in user; nullopt after the failure has been logged.
QCoro::Task<std::optional<SpaceListResponse>> fetchMySpaces();
// Switches the server session; only an accepted switch is stored (token,
// space facts and the in-memory session), a refused one changes nothing here.
// nullopt after a logged failure.
QCoro::Task<std::optional<SpaceSwitchResult>> switchSpace(QString tenantId);
// Confirms the current space without a request (the forced selection).
QCoro::Task<> saveSpaceWithoutSwitch(QString ownershipType, QString tenantName);

} // namespace corvana
