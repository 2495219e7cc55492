/*
 * Puts the process-wide singletons into a known signed-in state for one test and takes them apart
 * again. The constructor resets them first, points both HTTP clients at the fake backend, then
 * stores the session; the destructor clears the overrides while the backend and home still exist.
 * The singletons are shared, so only one fixture may be alive at a time.
 */
#pragma once

#include "app/core/api_client.h"
#include "app/core/date_time.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/insights/notifications/notification_service.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QStringList>

#include <initializer_list>
#include <memory>

namespace corvana::test {

// Expected texts written as UTF-8 literals (the sources cast no ASCII to QString).
inline QStringList utf8List(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

// A signed-in account of tenant t1 against the fake backend, a private home
// and an empty notification service.
struct InsightsFixture
{
    // Members are built in this order, so the environment is in place before the backend starts;
    // the destructor lets them go in reverse.
    std::unique_ptr<TestEnv> env = std::make_unique<TestEnv>();
    std::unique_ptr<FakeBackend> backend = std::make_unique<FakeBackend>();

    InsightsFixture()
    {
        Logger::resetForTests();
        NotificationService::instance().resetForTests();
        ServiceLocator::resetForTests();
        runTask(ServiceLocator::init());
        ServiceLocator::sharedClient().setBaseUrl(backend->baseUrl());
        ApiClient::instance().setBaseUrl(backend->baseUrl());
        // Must come before the session is saved, so that the token written below lands in the
        // memory store.
        TokenStore::install(std::make_shared<InMemoryTokenStore>());
        ApiClient::SessionUpdate update;
        update.tenantId = QStringLiteral("t1");
        update.tenantName = QStringLiteral("个人空间");
        update.tenantType = QStringLiteral("free");
        update.deviceId = QStringLiteral("dev-1");
        update.token = QStringLiteral("tok-1");
        runTask(ApiClient::instance().saveSession(update));
        runTask(saveAuthToken(QStringLiteral("tok-1")));
        ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
        resetRepositoriesForTenant(QStringLiteral("t1"));
    }

    ~InsightsFixture()
    {
        NotificationService::instance().resetForTests();
        FeatureFlags::resetAll();
        DateTime::setClockOverride({});
        // The databases are closed while env is still alive, as it goes last.
        runTask(LocalDatabase::closeAll());
        ServiceLocator::resetForTests();
        TokenStore::install(nullptr);
        backend.reset();
        env.reset();
    }
};

} // namespace corvana::test
