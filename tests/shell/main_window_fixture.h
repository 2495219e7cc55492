#pragma once

#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/settings_service.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/shell/main_window.h"
#include "app/shell_api/pending_count.h"
#include "app/shell_api/section_page.h"
#include "app/shell/shell_module.h"
#include "app/shell_api/shell_registry.h"
#include "app/shell/window_manager.h"
#include "app/data/local_db/local_database.h"
#include "app/insights/notifications/notifications_module.h"
#include "app/insights/notifications/notification_service.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/support/test_env.h"

#include <QMainWindow>
#include <QTest>

#include <memory>

namespace corvana::test {

// Shared state back to a fresh start: no bridge slots, the shell's and the
// notifications' registrations only, a pending count of 0, no notifications,
// no animations.
inline void resetMainWindowState()
{
    DesktopShellBridge::instance().clear();
    ShellRegistry::instance().reset();
    registerShellInto(ShellRegistry::instance());
    registerNotificationsInto(ShellRegistry::instance());
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 0; });
    WindowManager::instance().resetForTests();
    Logger::resetForTests();
    SettingsService::instance().resetForTests();
    NotificationService::instance().resetForTests();
    motion::setAnimationsEnabled(false);
}

// A main window in a 1200×800 top-level, inside a dark theme scope and a
// private preferences folder, with a stored session its start restores (no
// backend: the kill-switch request fails and keeps the defaults).
struct MainWindowFixture
{
    std::unique_ptr<TestEnv> env = std::make_unique<TestEnv>();
    std::unique_ptr<ThemeController> controller = std::make_unique<ThemeController>(AppThemeMode::dark);
    std::unique_ptr<ThemeProvider> scope;
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    MainWindow *main = nullptr;
    int logouts = 0;

    MainWindowFixture()
    {
        scope = std::make_unique<ThemeProvider>(controller.get(), nullptr);
        ApiClient::SessionUpdate update;
        update.tenantId = QStringLiteral("t-1");
        update.tenantName = QStringLiteral("销售一组");
        update.token = QStringLiteral("access-1");
        test::runTask(ApiClient::instance().saveSession(update));
        main = new MainWindow([this] { ++logouts; }, window.get());
        window->setCentralWidget(main);
        WindowManager::instance().ensureInitialized(main);
        window->resize(1200, 800);
        window->show();
        QTest::qWait(10);
    }
    ~MainWindowFixture()
    {
        window.reset();
        QCoreApplication::processEvents();
        test::runTask(ApiClient::instance().clearSession());
        test::runTask(LocalDatabase::closeAll());
    }
    [[nodiscard]] SectionPlaceholderPage *page(SectionId section) const
    {
        return qobject_cast<SectionPlaceholderPage *>(main->sectionPage(section));
    }
    [[nodiscard]] SectionPlaceholderPage *page(int section) const { return page(sectionAt(section)); }
    [[nodiscard]] int section() const { return sectionIndex(main->selectedSection()); }
};

} // namespace corvana::test
