#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <variant>

namespace corvana {

// The successful answer of a device-flow poll.
struct DeviceFlowToken
{
    QString token;
    QString refreshToken;
    QString tenantId;
    QString tenantType;
    QString userName;
    QString role;
    QString deviceId;
};

struct DeviceCode
{
    QString deviceCode;
    int expiresIn = 0;
    int interval = 0;
};

struct DeviceFlowPending {};
struct DeviceFlowDenied {};
struct DeviceFlowExpired {};
struct DeviceFlowError
{
    QString message;
};

using DeviceFlowPollResult =
    std::variant<DeviceFlowToken, DeviceFlowPending, DeviceFlowDenied, DeviceFlowExpired, DeviceFlowError>;

// POST "/api/v1/oauth/device/code"; throws on any failure, a missing or
// mistyped field included.
QCoro::Task<DeviceCode> requestDeviceCode();
// POST "/api/v1/oauth/device/token"; never throws.
QCoro::Task<DeviceFlowPollResult> pollDeviceToken(QString deviceCode);
// The web site's "/login?device_code=…", always the product's site.
[[nodiscard]] QUrl deviceLoginUrl(const QString &deviceCode);
// That address in the browser; false (logged) when it could not be opened.
[[nodiscard]] bool openDeviceLoginPage(const QString &deviceCode);
// Stores the poll's tokens and space facts as the session; false (logged) on failure.
QCoro::Task<bool> saveDeviceFlowSession(DeviceFlowToken token);

// "mm:ss" of the waited seconds; minutes are not capped.
[[nodiscard]] QString formatWaitingTime(int waitedSeconds);

// How the system opens a web address. Replaceable so tests never start a
// browser; under the test runner the default refuses to open anything.
using UrlOpener = std::function<bool(const QUrl &url)>;
void setUrlOpener(UrlOpener opener);
[[nodiscard]] bool openExternalUrl(const QUrl &url);

} // namespace corvana
