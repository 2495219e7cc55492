#include "app/core/auth_interceptor.h"

#include "app/core/api_client.h"
#include "app/core/auth_event_bus.h"
#include "app/core/logger.h"
#include "app/core/rest.h"
#include "app/core/preferences_store.h"
#include "app/core/token_store.h"

namespace corvana {

AuthInterceptor::AuthInterceptor(ApiClient &api, HttpClient &client)
    : m_api(api)
    , m_client(client)
{
}

bool AuthInterceptor::isRefreshExemptPath(const QString &path)
{
    static const QStringList exempt = {QStringLiteral("/auth/login"), QStringLiteral("/auth/register"),
                                       QStringLiteral("/auth/forgot"), QStringLiteral("/auth/refresh")};
    for (const QString &part : exempt)
        if (path.contains(part))
            return true;
    return false;
}

void AuthInterceptor::onRequest(HttpRequest &request)
{
    if (!m_client.isOwnOrigin(request))
        return;
    const QString deviceId = m_api.deviceId().value_or(QString());
    if (!deviceId.isEmpty()) {
        if (request.url().path().contains(QStringLiteral("/enterprise/")))
            request.setQueryParameter(QStringLiteral("device_id"), deviceId);
        request.headers.set("X-Device-ID", deviceId.toUtf8());
    }
    const QString tenantId = m_api.session().tenantId.value_or(QString());
    if (!tenantId.isEmpty())
        request.headers.set("X-Tenant-ID", tenantId.toUtf8());
}

QCoro::Task<std::optional<HttpResponse>> AuthInterceptor::onError(const HttpError &error)
{
    std::optional<HttpRequest> retry = co_await retryRequestFor(error);
    if (!retry)
        co_return std::nullopt;
    // An HTTP failure of the retry goes to the caller; the session stays.
    co_return co_await m_client.fetch(std::move(*retry));
}

QCoro::Task<std::optional<HttpRequest>> AuthInterceptor::retryRequestFor(const HttpError &error)
{
    if (error.status() != 401 || !m_api.isLoggedIn() || !m_client.isOwnOrigin(error.request()))
        co_return std::nullopt;
    const QString path = error.request().url().path();
    if (isRefreshExemptPath(path))
        co_return std::nullopt;
    if (m_api.hasPendingSessionClear() || m_api.isLoggingOut()) {
        Logger::warning(QStringLiteral("401（登出进行中，静默透传）: ") + path);
        co_return std::nullopt;
    }
    // A request that was already sent again after a refresh is never refreshed twice.
    if (error.request().isRetry)
        co_return std::nullopt;

    // The token this request carried: a renewal since then is reused, not run again.
    QString sent = QString::fromUtf8(error.request().headers.value("Authorization").value_or(QByteArray()));
    if (sent.startsWith(u"Bearer "))
        sent = sent.mid(7);
    const std::optional<QString> token = co_await renewAfterUnauthorized(sent);
    if (!token)
        co_return std::nullopt;
    HttpRequest retry = error.request();
    retry.headers.set("Authorization", "Bearer " + token->toUtf8());
    retry.isRetry = true;
    co_return retry;
}

QCoro::Task<bool> AuthInterceptor::refreshToken()
{
    if (!m_refreshInFlight)
        m_refreshInFlight = std::make_shared<QCoro::Task<bool>>(runRefresh());
    auto inFlight = m_refreshInFlight; // every waiter keeps the one run alive
    const bool ok = co_await *inFlight;
    if (m_refreshInFlight == inFlight)
        m_refreshInFlight.reset();
    co_return ok;
}

QCoro::Task<> AuthInterceptor::waitForRefresh()
{
    if (!m_refreshInFlight)
        co_return;
    auto joining = refreshToken();
    (void)co_await joining;
}

QCoro::Task<std::optional<QString>> AuthInterceptor::renewAfterUnauthorized(QString staleToken)
{
    if (!m_api.isLoggedIn() || m_api.hasPendingSessionClear() || m_api.isLoggingOut())
        co_return std::nullopt;
    // Reused only while it is still the session's token: a later sign-in or a
    // logout replaced it, and its 401 must not be retried with the old one.
    const bool renewedIsCurrent = !m_renewedToken.isEmpty() &&
        m_client.defaultHeaders().value("Authorization") == "Bearer " + m_renewedToken.toUtf8();
    // Copies: GCC 12 moves from a member named in co_return.
    if (renewedIsCurrent && m_renewedToken != staleToken)
        co_return QString(m_renewedToken);
    const bool renewed = co_await refreshToken();
    if (renewed && !m_renewedToken.isEmpty())
        co_return QString(m_renewedToken);
    // Another request waiting on the same refresh may already have ended the session.
    if (m_api.isLoggedIn()) {
        Logger::warning(QStringLiteral("401 未授权，Token 刷新失败，触发登出"));
        expireSession();
    }
    co_return std::nullopt;
}

QCoro::Task<bool> AuthInterceptor::runRefresh()
{
    const QString refresh = (co_await readRefreshToken()).value_or(QString());
    if (refresh.isEmpty())
        co_return false;

    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/v1/auth/refresh");
    request.setJsonBody(Json{{"refresh_token", refresh.toStdString()}});
    request.headers.set("Authorization", QByteArray()); // this call carries no bearer token

    HttpResponse response;
    try {
        response = co_await m_client.fetch(std::move(request));
    } catch (const HttpError &e) {
        Logger::warning(QStringLiteral("Token 刷新失败: ") + e.toString());
        co_return false;
    }
    const Json *answer = rest::successObject(response);
    if (!answer)
        co_return false;
    const Json &data = *answer;
    if (json::boolAt(data, "success") != true)
        co_return false;
    if (!data.contains("access_token") || !data.contains("refresh_token"))
        co_return false;
    if (!data["access_token"].is_string() || !data["refresh_token"].is_string()) {
        Logger::warning(QStringLiteral("Token 刷新失败: token 不是文本"));
        co_return false;
    }
    const QString access = json::toQString(data["access_token"].get<std::string>());
    if (access.isEmpty())
        co_return false; // nothing to send again with: ends the session as a failed refresh
    const QString nextRefresh = json::toQString(data["refresh_token"].get<std::string>());
    m_api.setAuthorizationToken(access);
    m_renewedToken = access;
    try {
        co_await saveAuthToken(access);
        co_await saveRefreshToken(nextRefresh);
    } catch (const PreferencesWriteError &e) {
        // The new tokens serve this run from memory; the next start asks for a login.
        Logger::error(kLoginSaveFailedText, QStringLiteral("Auth"), QString::fromUtf8(e.what()));
    }
    Logger::info(QStringLiteral("Token 静默刷新成功"));
    co_return true;
}

void AuthInterceptor::expireSession()
{
    if (m_expiryInFlight)
        return;
    m_expiryInFlight = true;
    runExpiry(this);
    AuthEventBus::instance().emitEvent(AuthEvent::expired);
}

QCoro::Task<> AuthInterceptor::runExpiry(AuthInterceptor *self)
{
    try {
        co_await self->m_api.expireSession();
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("会话清理失败: ") + QString::fromUtf8(e.what()));
    }
    self->m_expiryInFlight = false;
}

} // namespace corvana
