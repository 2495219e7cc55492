#include "app/account/enterprise_console.h"

#include "app/account/account_settings.h"
#include "app/account/device_flow.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"
#include "app/ui_kit/toast.h"

#include <QPointer>

namespace corvana {

namespace {

// Percent-encoding of a URI component: unreserved marks stay as they are.
QString encodeComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

std::optional<QString> messageText(const Json &answer)
{
    const auto it = answer.find("message");
    if (it == answer.end() || it->is_null())
        return std::nullopt;
    return json::textOf(*it);
}

bool succeeded(const std::optional<Json> &answer)
{
    if (!answer || !answer->is_object())
        return false;
    const auto it = answer->find("success");
    return it != answer->end() && it->is_boolean() && it->get<bool>();
}

// Lenient on purpose: a token of another type reads as no token, which the
// entries report as an invalid access token.
std::optional<QString> accessToken(const Json &answer)
{
    auto token = json::stringAt(answer, "access_token");
    if (!token || token->isEmpty())
        return std::nullopt;
    return token;
}

} // namespace

QString enterpriseConsoleBase()
{
    return AccountSettings::webSiteUrl() + QStringLiteral("/enterprise");
}

QUrl enterpriseConsoleUrl(const QString &token, const QString &redirect)
{
    QString fragment = QStringLiteral("token=") + encodeComponent(token);
    if (!redirect.isEmpty())
        fragment += QStringLiteral("&redirect=") + encodeComponent(redirect);
    QUrl url(enterpriseConsoleBase() + QStringLiteral("/sso-login"));
    url.setFragment(fragment, QUrl::StrictMode);
    return url;
}

bool isEnterpriseSpace()
{
    return ApiClient::instance().session().ownershipType != QStringLiteral("personal");
}

QCoro::Task<std::optional<Json>> fetchEnterpriseSsoToken(QString tenantId, QString deviceId)
{
    Json body = Json::object();
    body["tenant_id"] = json::toStd(tenantId);
    body["device_id"] = json::toStd(deviceId);
    auto call = [body = std::move(body)]() -> QCoro::Task<std::optional<Json>> {
        auto sending = ApiClient::instance().post(QStringLiteral("/api/v1/enterprise/sso/token"), body);
        const HttpResponse response = co_await sending;
        const Json *answer = rest::successObject(response);
        co_return answer ? std::optional<Json>(*answer) : std::nullopt;
    };
    auto guarded = guardApiCall(QStringLiteral("获取SSO token"), call);
    auto answer = co_await guarded;
    if (!answer)
        co_return std::nullopt;
    co_return std::move(*answer);
}

QCoro::Task<> openEnterpriseConsole(QWidget *page, QString redirect)
{
    QPointer guard(page);
    auto &api = ApiClient::instance();
    const QString tenantId = api.session().tenantId.value_or(QString());
    const QString deviceId = api.deviceId().value_or(QString());
    if (tenantId.isEmpty() || deviceId.isEmpty()) {
        if (guard && guard->isVisible()) {
            ToastOptions options;
            options.type = CorvanaToastType::warning;
            showToast(guard, QStringLiteral("请先登录"), options);
        }
        co_return;
    }
    const auto answer = co_await fetchEnterpriseSsoToken(tenantId, deviceId);
    if (succeeded(answer)) {
        if (const auto token = accessToken(*answer)) {
            const QUrl url = enterpriseConsoleUrl(*token, redirect);
            // A console that cannot be opened ends silently here; the settings entry reports it.
            if (url.isValid())
                [[maybe_unused]] const bool opened = openExternalUrl(url);
        }
        co_return;
    }
    if (guard && guard->isVisible()) {
        ToastOptions options;
        options.type = CorvanaToastType::error;
        const auto message = answer && answer->is_object() ? messageText(*answer) : std::nullopt;
        showToast(guard, message.value_or(QStringLiteral("无法打开企业后台")), options);
    }
}

QCoro::Task<> EnterpriseAdminEntry::open(QWidget *page, QString deviceId)
{
    const auto opening = m_opening;
    if (*opening)
        co_return;
    *opening = true;
    QPointer guard(page);
    const auto shown = [&guard] { return guard && guard->isVisible(); };
    try {
        const QString tenantId = ApiClient::instance().session().tenantId.value_or(QString());
        if (tenantId.isEmpty()) {
            if (shown())
                showWarningToast(guard, QStringLiteral("需要登录后才能访问企业管理后台"), {QStringLiteral("请先登录")});
        } else if (deviceId.isEmpty()) {
            if (shown())
                showErrorToast(guard, QStringLiteral("无法获取设备ID，请重新登录"), {{}, QStringLiteral("设备ID缺失")});
        } else {
            auto fetching = fetchEnterpriseSsoToken(tenantId, deviceId);
            const auto answer = co_await std::move(fetching);
            if (!succeeded(answer)) {
                // Another type than text in "message" counts as an error here.
                std::optional<QString> message;
                if (answer && answer->is_object())
                    message = JsonReader(*answer).optText("message");
                if (shown())
                    showWarningToast(guard, message.value_or(QStringLiteral("获取SSO token失败")),
                                     {QStringLiteral("无法访问企业管理后台")});
            } else if (const auto token = accessToken(*answer); !token) {
                if (shown())
                    showErrorToast(guard, QStringLiteral("无法获取有效的访问令牌"), {{}, QStringLiteral("SSO token无效")});
            } else {
                const QUrl url = enterpriseConsoleUrl(*token);
                if (!url.isValid() || !openExternalUrl(url)) {
                    if (shown())
                        showWarningToast(guard, QStringLiteral("企业登录服务暂不可用，请联系管理员或稍后重试"),
                                         {QStringLiteral("无法打开企业管理后台")});
                }
            }
        }
    } catch (...) {
        Logger::warning(QStringLiteral("打开企业管理后台失败: ") + describeException(std::current_exception()),
                        QStringLiteral("Settings"));
        if (shown())
            showErrorToast(guard, QStringLiteral("打开企业后台失败，请稍后重试"), {{}, QStringLiteral("SSO 登录")});
    }
    *opening = false;
}

} // namespace corvana
