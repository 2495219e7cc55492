#pragma once

#include "app/core/http/http_client.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvana {

// The product's own service address: CORVANA_DEFAULT_SERVER_URL of the deployment
// (the environment, else "default_server_url" in the config file's [account]),
// else the built-in one. A user's "server_url" setting replaces it at start.
[[nodiscard]] QString defaultServerUrl();

// The one REST client of the application: the shared transport plus the
// session facts every request needs (device id, selected space, user).
class ApiClient
{
public:
    struct Session
    {
        bool isLoggedIn = false;
        std::optional<QString> tenantId;
        std::optional<QString> tenantName;
        std::optional<QString> tenantType;
        std::optional<QString> ownershipType;
        std::optional<QString> role;
        std::optional<QString> userName;
        std::optional<QString> userEmail;
    };

    // What a login or a space switch stores; only the given fields are written.
    struct SessionUpdate
    {
        std::optional<QString> tenantId{};
        std::optional<QString> tenantName{};
        std::optional<QString> tenantType{};
        std::optional<QString> ownershipType{};
        std::optional<QString> role{};
        std::optional<QString> userName{};
        std::optional<QString> deviceId{};
        std::optional<QString> token{};
        std::optional<QString> refreshToken{};
    };

    [[nodiscard]] static ApiClient &instance();

    // Adopts `client` (or builds its own), then loads or creates the device id.
    QCoro::Task<> init(HttpClient *client = nullptr);
    [[nodiscard]] bool isInitialised() const { return m_client != nullptr; }

    [[nodiscard]] HttpClient &http() const;
    [[nodiscard]] QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &url);

    [[nodiscard]] const std::optional<QString> &deviceId() const { return m_deviceId; }
    void setDeviceId(std::optional<QString> id) { m_deviceId = std::move(id); }
    [[nodiscard]] Session &session() { return m_session; }
    [[nodiscard]] const Session &session() const { return m_session; }
    [[nodiscard]] bool isLoggedIn() const { return m_session.isLoggedIn; }
    [[nodiscard]] bool isLoggingOut() const { return m_isLoggingOut; }
    void setLoggingOut(bool on) { m_isLoggingOut = on; }
    [[nodiscard]] bool hasPendingSessionClear() const { return m_pendingClear != nullptr; }

    void setAuthorizationToken(const QString &token);
    void removeAuthorizationHeader();

    // Writes the given fields in order (each awaited); removes nothing and
    // leaves the in-memory space fields to the caller and to restoreSession.
    // Throws PreferencesWriteError naming what did not reach the disk.
    QCoro::Task<> saveSession(SessionUpdate update);
    // True when a tenant id and an access token are stored; a tenant id
    // without a token ends that half session for good.
    QCoro::Task<bool> restoreSession();
    // Single flight: callers during a running clear wait for that one.
    QCoro::Task<> clearSession();
    QCoro::Task<> expireSession();
    // Tells the server (failures only logged), then clears the session; a
    // second logout while one runs returns at once.
    QCoro::Task<> logout();

    QCoro::Task<HttpResponse> get(const QString &path, QList<QPair<QString, QString>> query = {});
    QCoro::Task<HttpResponse> post(const QString &path, const Json &body = Json());
    QCoro::Task<HttpResponse> put(const QString &path, const Json &body = Json());
    QCoro::Task<HttpResponse> patch(const QString &path, const Json &body = Json());
    QCoro::Task<HttpResponse> del(const QString &path, const Json &body = Json());
    QCoro::Task<HttpResponse> fetch(HttpRequest request);

    // Tests: forget the client and every session fact.
    void resetForTests();

private:
    QCoro::Task<> runClear();

    HttpClient *m_client = nullptr;
    std::unique_ptr<HttpClient> m_ownClient;
    QString m_baseUrl = defaultServerUrl();
    std::optional<QString> m_deviceId;
    Session m_session;
    bool m_isLoggingOut = false;
    std::shared_ptr<QCoro::Task<>> m_pendingClear;
};

[[nodiscard]] QString generateDeviceId();

} // namespace corvana
