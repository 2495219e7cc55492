#include "app/app_entry.h"

#include "app/app_modules.h"
#include "app/core/api_errors.h"
#include "app/core/data_folder_moves.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/core/quit_flush.h"
#include "app/core/settings_service.h"
#include "app/core/service_locator.h"
#include "app/shell/root_view.h"
#include "app/shell_api/shell_registry.h"
#include "app/shell/window_manager.h"
#include "app/data/local_db/local_database.h"
#include "app/ui_kit/font_warmup.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/toast.h"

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

// The data layer has no widgets: its notice becomes a toast over the window.
void showDatabaseNotices(QWidget *root)
{
    QObject::connect(&LocalDatabase::notices(), &LocalDatabaseNotices::rebuiltAfterCorruption, root, [root] {
        ToastOptions options;
        options.type = CorvanaToastType::warning;
        showToast(root, QStringLiteral("本地数据库已损坏，已另存并重建；云端数据将重新同步"), options);
    });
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
    installQuitLogFlush();
    auto &registry = ShellRegistry::instance();
    registry.reset();
    registerAppModules(registry);
    const DataFolderPaths paths = DataFolderPaths::forCurrentUser();
    runSandboxMigration(paths);
    runDataHomeMove(paths);
    restrictPrivateLocations();

    step(QStringLiteral("窗口管理初始化"), [&] { WindowManager::instance().ensureInitialized(view); });

    try {
        auto locating = ServiceLocator::init();
        co_await locating;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("ServiceLocator初始化"));
    }
    auto services = registry.runStartSteps(StepPhase::services);
    co_await services;
    // Before the first session read.
    auto storage = registry.runStartSteps(StepPhase::storage);
    co_await storage;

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

    // The sink purges old logs on a worker; lines logged meanwhile wait in its
    // buffer and are written after, so the root view need not wait for it.
    auto logging = Logger::initFileLogging();
    // No crash-reporting client is configured: the step logs itself as unset.
    auto reporting = registry.runStartSteps(StepPhase::reporting);
    co_await reporting;

    if (host) {
        auto *root = new RootView(controller, host);
        showDatabaseNotices(root);
        host->layout()->addWidget(root);
    }
    try {
        co_await logging;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("文件日志初始化"));
    }
}

QWidget *createApplicationView(QWidget *parent)
{
    warmUpFonts();
    auto *view = new ApplicationView(parent);
    runApplicationStartup(view);
    return view;
}

QWidget *createRootView(QWidget *parent)
{
    return new RootView(&ThemeController::instance(), parent);
}

} // namespace corvana
