#pragma once

#include "app/core/http/http_client.h"

#include <memory>

namespace corvana {

class ApiClient;

// Stamps device and tenant on every request and owns the answer to HTTP 401:
// one token refresh shared by all waiting requests, one retry each, otherwise
// the end of the session, announced once on the AuthEventBus.
class AuthInterceptor final : public HttpInterceptor
{
public:
    AuthInterceptor(ApiClient &api, HttpClient &client);

    void onRequest(HttpRequest &request) override;
    QCoro::Task<std::optional<HttpResponse>> onError(const HttpError &error) override;
    // The 401's request with the renewed token, sent once; a stream or a
    // download starts over with it.
    QCoro::Task<std::optional<HttpRequest>> retryRequestFor(const HttpError &error) override;

    QCoro::Task<bool> refreshToken();
    // Joins the renewal in progress, if any, without starting one.
    QCoro::Task<> waitForRefresh();
    // For a client of its own that met a 401 (sync) with staleToken: the token
    // a renewal already brought (it may not have reached the token store), else
    // the same shared refresh, and a failed one ends the session as a 401 here
    // would. The new token, none when there is none.
    QCoro::Task<std::optional<QString>> renewAfterUnauthorized(QString staleToken);
    void expireSession();

    [[nodiscard]] static bool isRefreshExemptPath(const QString &path);

private:
    QCoro::Task<bool> runRefresh();
    static QCoro::Task<> runExpiry(AuthInterceptor *self);

    ApiClient &m_api;
    HttpClient &m_client;
    std::shared_ptr<QCoro::Task<bool>> m_refreshInFlight;
    bool m_expiryInFlight = false;
    // The last renewal's access token: the session's token even when storing it failed.
    QString m_renewedToken;
};

} // namespace corvana
