#include "app/core/service_locator.h"

#include "app/core/api_client.h"
#include "app/core/auth_event_bus.h"
#include "app/core/auth_interceptor.h"
#include "app/core/logger.h"

#include <stdexcept>

namespace corvana {

namespace {

struct LocatorState
{
    std::unique_ptr<HttpClient> sharedClient;
    std::shared_ptr<AuthInterceptor> auth;
    bool initialised = false;
    bool initRunning = false;
};

LocatorState &state()
{
    static LocatorState s;
    return s;
}

} // namespace

std::unique_ptr<HttpClient> createSharedHttpClient()
{
    HttpClientOptions options;
    options.baseUrl = defaultServerUrl();
    options.connectTimeout = std::chrono::seconds(10);
    options.receiveTimeout = std::chrono::seconds(30);
    options.defaultHeaders.set("Content-Type", "application/json; charset=utf-8");
    options.defaultHeaders.set("Accept", "application/json; charset=utf-8");
    return std::make_unique<HttpClient>(std::move(options));
}

QCoro::Task<> ServiceLocator::init()
{
    auto &s = state();
    if (s.initialised || s.initRunning)
        co_return;
    s.initRunning = true;
    s.sharedClient = createSharedHttpClient();
    auto &api = ApiClient::instance();
    s.auth = std::make_shared<AuthInterceptor>(api, *s.sharedClient);
    s.sharedClient->addInterceptor(s.auth);
    co_await api.init(s.sharedClient.get());
    (void)AuthEventBus::instance();
    s.initialised = true;
    s.initRunning = false;
    Logger::info(QStringLiteral("ServiceLocator初始化完成"), QStringLiteral("ServiceLocator"));
}

bool ServiceLocator::isInitialised()
{
    return state().initialised;
}

HttpClient &ServiceLocator::sharedClient()
{
    auto &s = state();
    if (!s.initialised || !s.sharedClient) {
        throw std::logic_error(
            QStringLiteral("ServiceLocator.sharedClient 在 init() 完成前被访问。请确保在 main() 中 await "
                           "ServiceLocator.init() 后再使用服务。")
                .toStdString());
    }
    return *s.sharedClient;
}

ApiClient &ServiceLocator::apiClient()
{
    return ApiClient::instance();
}

void ServiceLocator::resetForTests()
{
    auto &s = state();
    ApiClient::instance().resetForTests();
    s.auth.reset();
    s.sharedClient.reset();
    s.initialised = false;
    s.initRunning = false;
}

QCoro::Task<> waitForTokenRefresh()
{
    // Held for the wait: a reset (tests) must not free the renewal under it.
    if (const auto auth = state().auth)
        co_await auth->waitForRefresh();
}

QCoro::Task<std::optional<QString>> renewTokenAfterUnauthorized(QString staleToken)
{
    const auto auth = state().auth;
    if (!auth)
        co_return std::nullopt;
    auto renewing = auth->renewAfterUnauthorized(std::move(staleToken));
    co_return co_await renewing;
}

QString currentServerUrl()
{
    if (!ServiceLocator::isInitialised())
        return defaultServerUrl();
    return ServiceLocator::sharedClient().baseUrl();
}

QString apiBaseUrl()
{
    QString url = currentServerUrl();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace corvana
