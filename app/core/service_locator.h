#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class ApiClient;
class HttpClient;

// Process-wide holder of the shared HTTP client and the services built with it.
// Services of later areas start as registered start steps after init().
class ServiceLocator
{
public:
    static QCoro::Task<> init();
    [[nodiscard]] static bool isInitialised();

    // Reading it before init() has finished is a programming error (std::logic_error).
    [[nodiscard]] static HttpClient &sharedClient();
    [[nodiscard]] static ApiClient &apiClient();

    static void resetForTests();
};

[[nodiscard]] std::unique_ptr<HttpClient> createSharedHttpClient();
// Completes when the shared client's token renewal in progress is over (at
// once when none runs); for clients of their own that met a 401.
QCoro::Task<> waitForTokenRefresh();
// A 401 met by such a client with staleToken: the token the shared client's
// last renewal brought, else runs (or joins) its one renewal; a failed renewal
// ends the session. The new token (kept in memory when storing it failed).
QCoro::Task<std::optional<QString>> renewTokenAfterUnauthorized(QString staleToken);
[[nodiscard]] QString currentServerUrl();
// currentServerUrl without trailing "/"; callers append "/api/v1/...".
[[nodiscard]] QString apiBaseUrl();

} // namespace corvana
