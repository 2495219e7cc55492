/*
 * Brings the process-wide services into a known signed-in state for the life of one object and
 * resets them at its end. The preferences are pointed at a file of the test's own before
 * ServiceLocator::init runs, and the client gets its address, device, tenant and token only after
 * that.
 */
#pragma once

#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"
#include "tests/support/fake_agent_workspace_routes.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QString>

namespace corvana::test {

// The signed-in client against a fresh fake backend, for the workspace's REST
// calls, recovery and watchdog tests.
struct WorkspaceBackendFixture
{
    WorkspaceBackendFixture()
    {
        Logger::resetForTests();
        PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
        ServiceLocator::resetForTests();
        runTask(ServiceLocator::init());
        ApiClient &api = ApiClient::instance();
        api.setBaseUrl(backend.baseUrl());
        api.setDeviceId(QStringLiteral("dev-1"));
        api.session().tenantId = QStringLiteral("t-1");
        api.setAuthorizationToken(QStringLiteral("tok"));
    }
    ~WorkspaceBackendFixture()
    {
        ServiceLocator::resetForTests();
        PreferencesStore::resetInstanceForTests();
    }
    WorkspaceBackendFixture(const WorkspaceBackendFixture &) = delete;
    WorkspaceBackendFixture &operator=(const WorkspaceBackendFixture &) = delete;

    // Log lines holding `text` since the fixture started.
    [[nodiscard]] static int logLinesWith(const QString &text)
    {
        // A line that holds the text twice still counts once.
        int n = 0;
        for (const QString &line : Logger::ringLines())
            if (line.contains(text))
                ++n;
        return n;
    }

    // Declared in order of need: the constructor body uses the path and the backend, and the
    // routes are built on the backend, so they go before it at the end.
    TestEnv env;
    FakeBackend backend;
    FakeAgentWorkspaceRoutes routes{backend};
};

} // namespace corvana::test
