/*
 * Holds the process-wide REST client and the login facts that go with it. The facts live in three
 * places that are kept in step here: the preferences and token store on disk, the in-memory
 * session, and the Authorization header of the HTTP client. init must run before any request;
 * restoreSession then rebuilds memory and header from disk, saveSession writes new facts, and
 * clearSession wipes all three. logout and expireSession both end in clearSession, which runs one
 * clear at a time.
 */
#include "app/core/api_client.h"

#include "app/core/api_errors.h"
#include "app/core/deployment_settings.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/token_store.h"

#include <QUuid>

#include <stdexcept>

namespace corvana {

namespace {

const QString kDeviceIdKey = QStringLiteral("device_id");

// The preference keys that runClear removes. The access and refresh tokens are not listed because
// they are deleted through the token store. The device id is, so it ends with the session.
const QStringList &sessionPreferenceKeys()
{
    static const QStringList keys = {
        QStringLiteral("auth_tenant_id"),  QStringLiteral("auth_tenant_name"),
        QStringLiteral("auth_tenant_type"), QStringLiteral("auth_tenant_ownership_type"),
        QStringLiteral("auth_tenant_role"), QStringLiteral("auth_user_name"),
        QStringLiteral("auth_user_email"),  kDeviceIdKey,
    };
    return keys;
}

} // namespace

QString defaultServerUrl()
{
    // An empty setting counts as not set and gives the built-in address.
    const QString configured = deploymentSetting("CORVANA_DEFAULT_SERVER_URL", QStringLiteral("default_server_url"));
    return configured.isEmpty() ? QStringLiteral("https://api.corvana.app") : configured;
}

QString generateDeviceId()
{
    // The prefix has 8 characters and a UUID without braces 36, so an id is 44 characters long.
    return QStringLiteral("corvana_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

ApiClient &ApiClient::instance()
{
    static ApiClient client;
    return client;
}

QCoro::Task<> ApiClient::init(HttpClient *client)
{
    // An adopted client stays owned by the caller and must outlive its use here. Its base URL
    // replaces the one held so far, while a client built here takes the held one, so an earlier
    // setBaseUrl still counts.
    if (client) {
        m_client = client;
        m_baseUrl = client->baseUrl();
    } else {
        HttpClientOptions options;
        options.baseUrl = m_baseUrl;
        options.connectTimeout = std::chrono::seconds(30);
        options.receiveTimeout = std::chrono::seconds(30);
        options.defaultHeaders.set("Content-Type", "application/json; charset=utf-8");
        options.defaultHeaders.set("Accept", "application/json; charset=utf-8");
        m_ownClient = std::make_unique<HttpClient>(std::move(options));
        m_client = m_ownClient.get();
    }
    auto &prefs = PreferencesStore::instance();
    // A missing id and an empty one are treated alike: both lead to a new id, which is stored for
    // the next start.
    const QString stored = prefs.getString(kDeviceIdKey).value_or(QString());
    if (stored.isEmpty()) {
        m_deviceId = generateDeviceId();
        prefs.setString(kDeviceIdKey, *m_deviceId);
    } else {
        m_deviceId = stored;
    }
    co_return;
}

HttpClient &ApiClient::http() const
{
    // Reached by every request, so a call before init fails with a logic_error instead of
    // dereferencing null.
    if (!m_client)
        throw std::logic_error("ApiClient used before ApiClient::init");
    return *m_client;
}

void ApiClient::setBaseUrl(const QString &url)
{
    // Remembered even without a client, because init builds its own from this value.
    m_baseUrl = url;
    if (m_client)
        m_client->setBaseUrl(url);
}

void ApiClient::setAuthorizationToken(const QString &token)
{
    // Without a client there is no header to set, so the token takes effect only after init.
    // Setting it again replaces the earlier one.
    if (m_client)
        m_client->defaultHeaders().set("Authorization", "Bearer " + token.toUtf8());
}

void ApiClient::removeAuthorizationHeader()
{
    if (m_client)
        m_client->defaultHeaders().remove("Authorization");
}

QCoro::Task<> ApiClient::saveSession(SessionUpdate update)
{
    auto &prefs = PreferencesStore::instance();
    QStringList unsaved;
    // Collects the keys that failed instead of throwing at once, so one failed write does not stop
    // the later fields.
    auto keep = [&](const QString &key, const QString &value) {
        if (!prefs.setString(key, value))
            unsaved.append(key);
    };
    if (update.tenantId)
        keep(QStringLiteral("auth_tenant_id"), *update.tenantId);
    if (update.tenantName)
        keep(QStringLiteral("auth_tenant_name"), *update.tenantName);
    if (update.tenantType)
        keep(QStringLiteral("auth_tenant_type"), *update.tenantType);
    if (update.ownershipType)
        keep(QStringLiteral("auth_tenant_ownership_type"), *update.ownershipType);
    if (update.role) {
        keep(QStringLiteral("auth_tenant_role"), *update.role);
        // The role is copied to memory here; the other tenant fields and the user name go to disk
        // only.
        m_session.role = update.role;
    }
    if (update.userName)
        keep(QStringLiteral("auth_user_name"), *update.userName);
    if (update.deviceId) {
        keep(kDeviceIdKey, *update.deviceId);
        m_deviceId = update.deviceId;
    }
    // The session goes on in memory whatever reached the disk; the caller learns what did not.
    if (update.token) {
        // Set before the first await, so a request sent while the token is being written already
        // carries the new one.
        setAuthorizationToken(*update.token);
        try {
            co_await saveAuthToken(*update.token);
        } catch (const PreferencesWriteError &) {
            unsaved.append(kAuthTokenKey);
        }
    }
    if (update.refreshToken) {
        try {
            co_await saveRefreshToken(*update.refreshToken);
        } catch (const PreferencesWriteError &) {
            unsaved.append(kRefreshTokenKey);
        }
    }
    // Thrown last, after every given field was tried. If the tenant id and the user name both
    // failed, the text is "auth_tenant_id, auth_user_name".
    if (!unsaved.isEmpty())
        throw PreferencesWriteError(unsaved.join(QStringLiteral(", ")));
}

QCoro::Task<bool> ApiClient::restoreSession()
{
    auto &prefs = PreferencesStore::instance();
    m_session.tenantId = prefs.getString(QStringLiteral("auth_tenant_id"));
    m_session.tenantName = prefs.getString(QStringLiteral("auth_tenant_name"));
    m_session.tenantType = prefs.getString(QStringLiteral("auth_tenant_type"));
    m_session.ownershipType = prefs.getString(QStringLiteral("auth_tenant_ownership_type"));
    m_session.role = prefs.getString(QStringLiteral("auth_tenant_role"));
    m_session.userName = prefs.getString(QStringLiteral("auth_user_name"));
    m_session.userEmail = prefs.getString(QStringLiteral("auth_user_email"));
    const QString storedDevice = prefs.getString(kDeviceIdKey).value_or(QString());
    // With nothing stored, the id that init put in memory stays.
    if (!storedDevice.isEmpty())
        m_deviceId = storedDevice;
    const auto token = co_await readAuthToken();
    // A login needs both parts, and an empty string counts as missing.
    const bool hasTenant = m_session.tenantId && !m_session.tenantId->isEmpty();
    const bool hasToken = token && !token->isEmpty();
    if (hasTenant && hasToken) {
        setAuthorizationToken(*token);
        m_session.isLoggedIn = true;
        co_return true;
    }
    // Clearing the leftovers removes the tenant id from disk, so the next start does not come back
    // to this branch.
    if (hasTenant) {
        Logger::warning(QStringLiteral("检测到 tenantId 但缺少 token，清除过期登录态"), QStringLiteral("Auth"));
        co_await expireSession();
        co_return false;
    }
    // No tenant id: the session counts as logged out, and a header from an earlier login must not
    // go out with later requests.
    m_session.isLoggedIn = false;
    removeAuthorizationHeader();
    co_return false;
}

QCoro::Task<> ApiClient::logout()
{
    if (m_isLoggingOut)
        co_return;
    m_isLoggingOut = true;
    // The server has to be told before the clear, which drops both the device id and the
    // Authorization header this request uses. Without a device id the call is skipped.
    if (m_deviceId) {
        HttpRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/api/v1/auth/logout");
        request.setQueryParameter(QStringLiteral("device_id"), *m_deviceId);
        try {
            co_await fetch(std::move(request));
            Logger::info(QStringLiteral("已通知服务器退出登录"));
        } catch (...) {
            // Swallowed on purpose: being offline must not keep the user logged in on this device.
            logOperationError(std::current_exception(), QStringLiteral("服务器logout"));
        }
    }
    try {
        co_await clearSession();
        Logger::info(QStringLiteral("用户已退出登录，所有认证数据已清除"));
    } catch (...) {
        // Lowered on failure too, or every later logout would return at once without clearing.
        m_isLoggingOut = false;
        throw;
    }
    m_isLoggingOut = false;
}

QCoro::Task<> ApiClient::clearSession()
{
    // The first caller starts the run and stores it; callers that arrive before it ends find it
    // here and await the same task.
    if (!m_pendingClear)
        m_pendingClear = std::make_shared<QCoro::Task<>>(runClear());
    auto pending = m_pendingClear; // keeps the run alive for every waiter
    // Drops the stored run only if it is still the one this caller awaited. A waiter that resumes
    // late would otherwise discard a newer clear started in the meantime.
    auto forget = [this, &pending] {
        if (m_pendingClear == pending)
            m_pendingClear.reset();
    };
    try {
        co_await *pending;
    } catch (...) {
        // A failed run is forgotten as well, so the next call starts afresh instead of getting the
        // old exception again.
        forget();
        throw;
    }
    forget();
}

QCoro::Task<> ApiClient::runClear()
{
    co_await deleteAuthToken();
    co_await deleteRefreshToken();
    auto &prefs = PreferencesStore::instance();
    for (const QString &key : sessionPreferenceKeys())
        prefs.remove(key);
    // Memory and header follow the stored data, so code that reads the session after the clear
    // sees a logged-out state.
    m_session = Session{};
    m_deviceId.reset();
    removeAuthorizationHeader();
}

QCoro::Task<> ApiClient::expireSession()
{
    co_await clearSession();
    Logger::info(QStringLiteral("会话已过期，本地认证数据已清除"));
}

QCoro::Task<HttpResponse> ApiClient::get(const QString &path, QList<QPair<QString, QString>> query)
{
    // http() is called inside the coroutine, so its logic_error before init reaches whoever awaits
    // the task. The other request methods work the same way.
    co_return co_await http().get(path, std::move(query));
}

QCoro::Task<HttpResponse> ApiClient::post(const QString &path, const Json &body)
{
    co_return co_await http().post(path, body);
}

QCoro::Task<HttpResponse> ApiClient::put(const QString &path, const Json &body)
{
    co_return co_await http().put(path, body);
}

QCoro::Task<HttpResponse> ApiClient::patch(const QString &path, const Json &body)
{
    co_return co_await http().patch(path, body);
}

QCoro::Task<HttpResponse> ApiClient::del(const QString &path, const Json &body)
{
    co_return co_await http().del(path, body);
}

QCoro::Task<HttpResponse> ApiClient::fetch(HttpRequest request)
{
    co_return co_await http().fetch(std::move(request));
}

void ApiClient::resetForTests()
{
    // The plain pointer goes first, as it may point into the owned client destroyed on the next
    // line.
    m_client = nullptr;
    m_ownClient.reset();
    m_baseUrl = defaultServerUrl();
    m_deviceId.reset();
    m_session = Session{};
    m_isLoggingOut = false;
    m_pendingClear.reset();
}

} // namespace corvana
