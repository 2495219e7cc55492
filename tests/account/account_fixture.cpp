/*
 * Puts the process-wide account state into a known signed-out condition for a test and undoes it
 * afterwards, and implements the fake hosts the account flows call back into. The constructor
 * resets the singletons before pointing them at the fake backend and keychain; the destructor
 * detaches them before those fakes go away. The hosts record the calls they receive and take their
 * answers from functions the test assigns.
 */
#include "account_fixture.h"

#include "app/shell_api/shell_registry.h"

#include "app/account/device_flow.h"
#include "app/account/qt_keychain.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"
#include "app/core/keychain_backoff.h"
#include "app/core/http/http_client.h"
#include "app/core/token_store.h"
#include "app/data/local_db/local_database.h"

#include <qcoro/qcorosignal.h>

namespace corvana::test {

AccountFixture::AccountFixture()
    : m_env(std::make_unique<TestEnv>())
    , m_backend(std::make_unique<FakeBackend>())
    , m_keychain(std::make_shared<FakeKeychain>())
{
    // These are process-wide, so whatever an earlier test left in them has to go before init()
    // builds the services anew.
    Logger::resetForTests();
    keychain::resetForTests();
    ServiceLocator::resetForTests();
    runTask(ServiceLocator::init());
    // The shared client and the API client each hold a base URL; both must be set for requests to
    // reach the fake backend.
    ServiceLocator::sharedClient().setBaseUrl(m_backend->baseUrl());
    ApiClient::instance().setBaseUrl(m_backend->baseUrl());
    installSecureTokenStore(m_keychain);
    resetRepositorySingletons();
    ShellRegistry::instance().reset();
    // The opener holds its own shared references, so it does not depend on the fixture's lifetime,
    // and a later failBrowser() still reaches it through the shared flag.
    auto opened = m_opened;
    auto fails = m_browserFails;
    setUrlOpener([opened, fails](const QUrl &url) {
        if (*fails)
            return false;
        opened->append(url);
        return true;
    });
}

AccountFixture::~AccountFixture()
{
    setUrlOpener({});
    ShellRegistry::instance().reset();
    resetRepositorySingletons();
    // Databases are closed while the test environment still exists; it is torn down last.
    runTask(LocalDatabase::closeAll());
    ServiceLocator::resetForTests();
    TokenStore::install(nullptr);
    keychain::resetForTests();
    DateTime::setClockOverride({});
    m_backend.reset();
    m_env.reset();
}

void AccountFixture::storeSession(const QString &tenantId, const QString &tenantName, const QString &tenantType,
                                  const QString &token)
{
    ApiClient::SessionUpdate update;
    update.tenantId = tenantId;
    update.tenantName = tenantName;
    update.tenantType = tenantType;
    // Only "team" yields enterprise ownership; the default "free" gives personal.
    update.ownershipType = tenantType == QStringLiteral("team") ? QStringLiteral("enterprise") : QStringLiteral("personal");
    update.role = QStringLiteral("owner");
    update.userName = QStringLiteral("小林");
    update.deviceId = QStringLiteral("dev-1");
    update.token = token;
    update.refreshToken = QStringLiteral("refresh-1");
    runTask(ApiClient::instance().saveSession(update));
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int AccountFixture::logCount(const QString &text)
{
    int count = 0;
    for (const QString &line : Logger::ringLines())
        if (line.contains(text))
            ++count;
    return count;
}

QCoro::Task<std::optional<bool>> ResultSignal::wait()
{
    // The signal is not remembered, so the wait must have begun before finish() is called; one
    // begun later waits for another emission.
    auto waiting = qCoro(this, &ResultSignal::done);
    co_await std::move(waiting);
    co_return m_result;
}

void ResultSignal::finish(std::optional<bool> result)
{
    // Stored before the signal, because the waiter can resume inside the emission and reads the
    // result there.
    m_result = result;
    Q_EMIT done();
}

void FakeAuthHost::setFlags(bool c, bool s)
{
    checking = c;
    // Compares with the old value before it is overwritten: true to false counts one logout, false
    // to false none.
    if (signedIn && !s)
        ++loggedOutCalls;
    signedIn = s;
}

QCoro::Task<std::optional<bool>> FakeAuthHost::openSpaceSelector(bool forced)
{
    // Recorded even when no selector is set, so a test can check the mode without supplying an
    // answer.
    selectorModes.append(forced);
    if (!selector)
        co_return std::nullopt;
    auto choosing = selector(forced);
    co_return co_await std::move(choosing);
}

QCoro::Task<> FakeAuthHost::setLoginStatus(bool s)
{
    loginStatuses.append(s);
    co_return;
}

QCoro::Task<std::optional<bool>> FakeMainHost::pushLoginRoute()
{
    if (!loginRoute)
        co_return std::nullopt;
    auto routing = loginRoute();
    co_return co_await std::move(routing);
}

QCoro::Task<std::optional<bool>> FakeMainHost::openSpaceSelector(bool forced)
{
    if (!selector)
        co_return std::nullopt;
    auto choosing = selector(forced);
    co_return co_await std::move(choosing);
}

std::function<QCoro::Task<std::optional<bool>>(bool)> answerSelector(std::optional<bool> result)
{
    // The argument is ignored: forced or not, each call gives the same captured answer.
    return [result](bool) -> QCoro::Task<std::optional<bool>> { co_return result; };
}

} // namespace corvana::test

#include "moc_account_fixture.cpp"
