/*
 * Brings process-wide application state to a known start for a test and clears it afterwards. The
 * constructor resets the singletons before pointing both API clients at the fake backend; the
 * destructor removes the desktop hooks first and destroys backend and environment last.
 */
#include "update_fixture.h"

#include "tests/support/fake_installation_routes.h"

#include "app/account/device_flow.h"
#include "app/core/api_client.h"
#include "app/core/channels/method_channel.h"
#include "app/core/logger.h"
#include "app/core/service_locator.h"
#include "app/installation/update/updater_control.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/file_reveal.h"

namespace corvana::test {

UpdateFixture::UpdateFixture(bool withKey)
    : m_env(std::make_unique<TestEnv>())
    , m_backend(std::make_unique<FakeBackend>(loopbackTls()))
{
    trustLoopbackTls();
    Logger::resetForTests();
    ChannelLink::resetForTests();
    UpdaterState::resetForTests();
    ServiceLocator::resetForTests();
    runTask(ServiceLocator::init());
    ServiceLocator::sharedClient().setBaseUrl(m_backend->baseUrl());
    ApiClient::instance().setBaseUrl(m_backend->baseUrl());
    ShellRegistry::instance().reset();
    if (withKey)
        qputenv("CORVANA_UPDATE_PUBLIC_KEY", installation_routes::UpdateSigner::instance().publicKeyBase64().toLatin1());
    else
        qunsetenv("CORVANA_UPDATE_PUBLIC_KEY");
    // The hooks share ownership of the list and the flag, so they do not point into the fixture.
    auto opened = m_opened;
    auto fails = m_openFails;
    setUrlOpener([opened, fails](const QUrl &url) {
        if (*fails)
            return false;
        opened->append(url);
        return true;
    });
    // The `reveal:` scheme lets a test tell a revealed file from an opened one.
    setFileRevealer([opened](const QString &path) { opened->append(QUrl(QStringLiteral("reveal:") + path)); });
}

UpdateFixture::~UpdateFixture()
{
    setUrlOpener({});
    setFileRevealer({});
    qunsetenv("CORVANA_UPDATE_PUBLIC_KEY");
    ShellRegistry::instance().reset();
    UpdaterState::resetForTests();
    ChannelLink::resetForTests();
    ServiceLocator::resetForTests();
    m_backend.reset();
    m_env.reset();
}

} // namespace corvana::test
