#include "app/account/device_flow.h"

#include "app/account/account_settings.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/http/http_types.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"

#include <QDesktopServices>

namespace corvana {

namespace {

UrlOpener &opener()
{
    static UrlOpener value;
    return value;
}

DeviceFlowToken parseToken(const Json &object)
{
    const JsonReader r = readObject(object, QStringLiteral("device token"));
    (void)r.optText("account_id");
    DeviceFlowToken token;
    token.token = r.text("token");
    token.refreshToken = r.text("refresh_token");
    token.tenantId = r.text("tenant_id");
    token.tenantType = r.text("tenant_type");
    token.userName = r.text("user_name");
    token.role = r.text("role");
    token.deviceId = r.text("device_id");
    return token;
}

std::optional<QString> detailOf(const HttpError &error)
{
    if (!error.response())
        return std::nullopt;
    const Json &data = error.response()->data;
    if (data.is_object()) {
        const auto it = data.find("detail");
        if (it == data.end() || it->is_null())
            return std::nullopt;
        return json::textOf(*it);
    }
    if (data.is_null())
        return std::nullopt;
    return json::textOf(data);
}

} // namespace

QCoro::Task<DeviceCode> requestDeviceCode()
{
    Json body = Json::object();
    body["client_id"] = "corvana_desktop";
    const HttpResponse response = co_await ApiClient::instance().post(QStringLiteral("/api/v1/oauth/device/code"), body);
    const JsonReader r = readObject(response.data, QStringLiteral("device code"));
    DeviceCode code;
    code.deviceCode = r.text("device_code");
    // Any JSON number is taken, cut to whole seconds.
    code.expiresIn = int(r.number("expires_in"));
    code.interval = int(r.number("interval"));
    co_return code;
}

QCoro::Task<DeviceFlowPollResult> pollDeviceToken(QString deviceCode)
{
    try {
        Json body = Json::object();
        body["device_code"] = json::toStd(deviceCode);
        const HttpResponse response =
            co_await ApiClient::instance().post(QStringLiteral("/api/v1/oauth/device/token"), body);
        co_return parseToken(response.data);
    } catch (const HttpError &error) {
        const auto detail = detailOf(error);
        if (error.status() == 400 && detail) {
            if (*detail == QStringLiteral("authorization_pending"))
                co_return DeviceFlowPending{};
            if (*detail == QStringLiteral("access_denied"))
                co_return DeviceFlowDenied{};
            if (*detail == QStringLiteral("expired_token"))
                co_return DeviceFlowExpired{};
        }
        Logger::error(QStringLiteral("Device Flow 轮询异常"), {}, error.toString());
        co_return DeviceFlowError{detail.value_or(QStringLiteral("网络异常，请稍后重试"))};
    } catch (...) {
        Logger::error(QStringLiteral("Device Flow 轮询未知异常"), {}, describeException(std::current_exception()));
        co_return DeviceFlowError{QStringLiteral("登录异常，请重试")};
    }
}

QUrl deviceLoginUrl(const QString &deviceCode)
{
    QUrl url(AccountSettings::webSiteUrl() + QStringLiteral("/login"));
    url.setQuery(QStringLiteral("device_code=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceCode)),
                 QUrl::StrictMode);
    return url;
}

bool openDeviceLoginPage(const QString &deviceCode)
{
    try {
        return openExternalUrl(deviceLoginUrl(deviceCode));
    } catch (...) {
        Logger::error(QStringLiteral("打开浏览器失败"), {}, describeException(std::current_exception()));
        return false;
    }
}

QCoro::Task<bool> saveDeviceFlowSession(DeviceFlowToken token)
{
    try {
        ApiClient::SessionUpdate update;
        update.token = token.token;
        update.refreshToken = token.refreshToken;
        update.tenantId = token.tenantId;
        update.tenantType = token.tenantType;
        update.userName = token.userName;
        update.role = token.role;
        update.deviceId = token.deviceId;
        co_await ApiClient::instance().saveSession(std::move(update));
        Logger::info(QStringLiteral("Device Flow 登录态已保存"), QStringLiteral("Auth"));
        co_return true;
    } catch (...) {
        Logger::error(QStringLiteral("保存登录态失败"), {}, describeException(std::current_exception()));
        co_return false;
    }
}

QString formatWaitingTime(int waitedSeconds)
{
    return QStringLiteral("%1:%2")
        .arg(waitedSeconds / 60, 2, 10, QLatin1Char('0'))
        .arg(waitedSeconds % 60, 2, 10, QLatin1Char('0'));
}

void setUrlOpener(UrlOpener value)
{
    opener() = std::move(value);
}

bool openExternalUrl(const QUrl &url)
{
    if (opener())
        return opener()(url);
    if (qEnvironmentVariableIsSet("CORVANA_TEST_MODE"))
        return false; // a test that forgot its hook must not start a browser
    return QDesktopServices::openUrl(url);
}

} // namespace corvana
