/*
 * Puts the process-wide services into a known state for one page test and provides a themed window
 * to show the page in. McpPageFixture points the HTTP clients at a fake backend and clears flags,
 * caches and sessions that would otherwise carry over; it starts signed out, and signIn() turns
 * that into a cloud or personal session. McpHost holds the window and its theme and is meant to
 * live inside the lifetime of the fixture. The free functions search the live widgets for dialogs,
 * toasts and labels.
 */
#pragma once

#include "tests/agent/mcp/mcp_tests.h"

#include "app/account/device_flow.h"
#include "app/agent/llm/web/web_search_tool.h"
#include "app/agent/mcp/mcp_connector_store.h"
#include "app/agent/mcp/mcp_stdio_launch.h"
#include "app/agent/mcp/mcp_oauth.h"
#include "app/agent/mcp/mcp_tool_registry.h"
#include "app/agent/mcp/ui/mcp_install_dialogs.h"
#include "app/agent/mcp/ui/mcp_settings.h"
#include "app/agent/mcp/ui/mcp_visibility_refresher.h"
#include "app/agent/mcp/ui/mcp_widgets.h"
#include "app/core/agent_config_revision.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"
#include "app/core/http/http_client.h"
#include "app/core/token_store.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/stack_visibility.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_mcp_connector_routes.h"
#include "tests/support/fake_mcp_server.h"
#include "app/agent/mcp/ui/mcp_module.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/page_frame.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {


inline const QString kConnectorsPath = QStringLiteral("/api/v1/agent/mcp-connectors");

inline Json pageRows(const char *text)
{
    // Text that does not parse becomes an empty list, so a mistake in a literal shows up as a
    // wrong row count.
    return json::parse(QByteArray(text)).value_or(Json::array());
}

// One healthy row with a key and one unhealthy OAuth row without tools. Tests rely on this order
// and on the count of two.
inline const char *const kTwoCloudRows = R"([
  {"id":"c1","name":"Docs","url":"https://docs.example/mcp","transport":"http","auth_type":"api_key","has_api_key":true,"enabled":true,"health_status":"healthy","tool_count":3},
  {"id":"c2","name":"Drive","url":"https://drive.example/mcp","transport":"http","auth_type":"oauth","enabled":true,"health_status":"unhealthy","tool_count":0}
])";

inline McpConnectorConfig localConnector(const QString &id, const QString &name, const QString &command = {})
{
    McpConnectorConfig config;
    config.id = id;
    config.name = name;
    if (command.isEmpty()) {
        config.url = QStringLiteral("https://") + id + QStringLiteral(".example/mcp");
    } else {
        config.url = QStringLiteral("stdio://") + id;
        config.transport = McpTransport::stdio;
        config.authConfig["command"] = json::toStd(command);
    }
    return config;
}

inline const McpMarketPreset &pagePreset(const QString &id)
{
    for (const McpMarketPreset &preset : mcpMarketPresets())
        if (preset.id == id)
            return preset;
    // Ends the test program, so callers may use the reference without a check.
    qFatal("no preset %s", qPrintable(id));
}

inline QStringList toastTexts(const QWidget *window)
{
    QStringList texts;
    for (const ToastView *toast : window->findChildren<ToastView *>())
        texts << toast->message();
    return texts;
}

inline QString visibleLabelText(const QWidget *root)
{
    QStringList texts;
    // Visibility is judged relative to the root, so labels on a hidden tab are left out even when
    // the root itself is not on screen.
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root))
            texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

inline DialogFrame *topFrame()
{
    DialogRoute *route = DialogRoute::topmost();
    // Null both when no dialog is open and when the topmost one has no frame yet, which lets tests
    // poll this until the dialog is ready.
    return route ? route->findChild<DialogFrame *>() : nullptr;
}

inline CorvanaButton *dialogButton(const QString &name)
{
    // Searches only the topmost dialog, so a button of the same name on the page or in a lower
    // dialog is not found.
    DialogRoute *route = DialogRoute::topmost();
    return route ? route->findChild<CorvanaButton *>(name) : nullptr;
}

// Runs queued events a few times, so that work posted by one pass can be handled by the next. It
// does not wait for a network reply; use waitUntil() for that.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

inline bool savePagePicture(QWidget *window, const QString &name)
{
    // Gives the window a moment to finish painting before it is captured.
    QTest::qWait(30);
    return window->grab().save(artifactPath(name));
}


// A private home with the fake keychain, the client on a fake backend,
// signed out until signIn().
struct McpPageFixture
{
    McpPageFixture()
        : env(std::make_unique<McpTestEnv>())
        , backend(std::make_unique<FakeBackend>())
    {
        Logger::resetForTests();
        ServiceLocator::resetForTests();
        runTask(ServiceLocator::init());
        // Set after init() so that both clients address the fake backend from the first request of
        // the test on.
        ServiceLocator::sharedClient().setBaseUrl(backend->baseUrl());
        ApiClient::instance().setBaseUrl(backend->baseUrl());
        ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
        FeatureFlags::resetAll();
        UserTierState::reset();
        WebSearchKey::forgetCachedKey();
        resetStdioLookupCacheForTests();
        McpToolRegistry::instance().resetMcpSessions();
        McpOAuthDeepLink::resetForTests();
    }

    ~McpPageFixture()
    {
        // Runs while the backend and the private home still exist, because members are destroyed
        // only after this body.
        runTask(ApiClient::instance().clearSession());
        FeatureFlags::resetAll();
        UserTierState::reset();
        WebSearchKey::forgetCachedKey();
        // A test may have installed an opener that captures its local variables, so it must not
        // outlive the test.
        setUrlOpener({});
    }

    void signIn(const QString &tenantType, const QString &role)
    {
        ApiClient::SessionUpdate update;
        update.tenantId = QStringLiteral("t1");
        update.tenantName = QStringLiteral("团队空间");
        update.tenantType = tenantType;
        update.deviceId = QStringLiteral("dev-1");
        update.token = QStringLiteral("tok-1");
        update.role = role;
        runTask(ApiClient::instance().saveSession(update));
        // The token is stored both with the session and as the auth token; restoreSession() then
        // loads the saved state back, as a start of the app would.
        runTask(saveAuthToken(QStringLiteral("tok-1")));
        runTaskValue(ApiClient::instance().restoreSession());
        ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
        // Any tenant type other than "team" counts as the free tier.
        UserTierState::set(tenantType == u"team" ? UserTier::team : UserTier::free);
    }

    [[nodiscard]] int listCount() const { return backend->countTo(kConnectorsPath); }

    // Declared before the backend and therefore destroyed after it.
    std::unique_ptr<McpTestEnv> env;
    std::unique_ptr<FakeBackend> backend;
};

// A themed top-level window for one page.
struct McpHost
{
    explicit McpHost(bool dark = true, QSize size = QSize(960, 720))
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light)
        , provider(&controller, &window)
    {
        window.resize(size);
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
    }
    McpSettings *add(McpSettings *page)
    {
        // The layout makes the page a child of the window, so the window deletes it. The page was
        // built without a themed parent, hence the restyling afterwards.
        window.layout()->addWidget(page);
        ThemeProvider::restyleTree(&window);
        return page;
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // The provider takes pointers to the controller and the window, so it has to be declared after
    // both; it is then also destroyed before them.
    ThemeController controller;
    QWidget window;
    ThemeProvider provider;
};

} // namespace corvana::test
