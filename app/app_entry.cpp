#include "app/app_entry.h"

#include "app/account/qt_keychain.h"
#include "app/core/api_errors.h"
#include "app/core/data_folder_moves.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/service_locator.h"
#include "app/core/settings_service.h"
#include "app/core/shell/account_wiring.h"
#include "app/core/shell/main_window.h"
#include "app/core/shell/root_view.h"
#include "app/core/shell/section_page.h"
#include "app/core/shell/tray_service.h"
#include "app/core/shell/window_manager.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/data/sync/sync_conflicts_panel.h"
#include "app/data/sync/sync_runner.h"
#include "app/data/sync/sync_status_card.h"
#include "app/insights/notification_service.h"
#include "app/ui_kit/theme_controller.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The widget the host embeds; the root view goes inside once start-up is done.
class ApplicationView : public QWidget
{
public:
    explicit ApplicationView(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("applicationView"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
};

// Until the settings screen exists, its section holds the sync status card and
// the conflicts panel, shown while sync is on for the current space.
class SettingsSectionStandIn : public SectionPlaceholderPage
{
public:
    SettingsSectionStandIn(const QString &identity, QWidget *parent)
        : SectionPlaceholderPage(MainWindow::sectionLabels().value(7), identity, parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(32, 80, 32, 32);
        column->setSpacing(16);
        m_sync = new QWidget(this);
        auto *syncColumn = new QVBoxLayout(m_sync);
        syncColumn->setContentsMargins(0, 0, 0, 0);
        syncColumn->setSpacing(16);
        syncColumn->addWidget(new SyncStatusCard(m_sync));
        syncColumn->addWidget(new SyncConflictsPanel(m_sync));
        column->addWidget(m_sync);
        column->addStretch(1);
        m_sync->setVisible(FeatureFlags::isSyncEnabled());
    }

    void refreshOnShow() override
    {
        SectionPlaceholderPage::refreshOnShow();
        m_sync->setVisible(FeatureFlags::isSyncEnabled());
    }

private:
    QWidget *m_sync = nullptr;
};

void installSettingsStandIn()
{
    auto &hooks = MainWindow::hooks();
    auto previous = hooks.buildSection;
    hooks.buildSection = [previous](int section, const QString &identity) -> SectionPage * {
        if (section == 7)
            return new SettingsSectionStandIn(identity, nullptr);
        return previous ? previous(section, identity) : nullptr;
    };
}

void step(const QString &operation, const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
}

} // namespace

QCoro::Task<> runApplicationStartup(QWidget *view)
{
    QPointer<QWidget> host(view);
    const DataFolderPaths paths = DataFolderPaths::forCurrentUser();
    runSandboxMigration(paths);
    runDataHomeMove(paths);

    step(QStringLiteral("窗口管理初始化"), [&] { WindowManager::instance().ensureInitialized(view); });

    try {
        ServiceLocator::setNotificationServiceInit([]() -> QCoro::Task<> {
            auto loading = NotificationService::instance().init();
            co_await loading;
        });
        ServiceLocator::setTrayServiceInit([]() -> QCoro::Task<> {
            auto starting = TrayService::instance().init();
            co_await starting;
        });
        auto locating = ServiceLocator::init();
        co_await locating;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("ServiceLocator初始化"));
    }
    // Before the first session read.
    step(QStringLiteral("安全存储初始化"), [] { installSecureTokenStore(); });

    step(QStringLiteral("加载设置"), [] {
        SettingsService::instance().ensureLoaded();
        applyStoredServerUrl();
    });

    ThemeController *controller = nullptr;
    step(QStringLiteral("加载主题"), [&] { controller = &ThemeController::instance(); });

    step(QStringLiteral("窗口选项"), [&] {
        WindowOptions options;
        if (controller)
            options.backgroundColor = controller->palette().background;
        auto &wm = WindowManager::instance();
        wm.applyOptionsAndShow(options);
        wm.setPreventClose(true);
    });

    try {
        auto logging = Logger::initFileLogging();
        co_await logging;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("文件日志初始化"));
    }
    // No crash-reporting client is configured; the hook stays without a receiver.

    if (!host)
        co_return;
    installAccountIntoShell();
    installSyncHooks();
    // Until areas register through the shell registry: client deletes clean follow-up attachments.
    installFollowupHooks();
    installSettingsStandIn();
    auto *root = new RootView(controller, host);
    host->layout()->addWidget(root);
}

QWidget *createApplicationView(QWidget *parent)
{
    auto *view = new ApplicationView(parent);
    runApplicationStartup(view);
    return view;
}

QWidget *createRootView(QWidget *parent)
{
    return new RootView(&ThemeController::instance(), parent);
}

} // namespace corvana
