/*
 * Plugs updates, feedback and the legal page into the shell by handing callbacks, a route and
 * start steps to the registry. For a signed-in user, the update check step leads through a
 * zero-delay timer to a coroutine that sets up the updater and then checks once for the current
 * main window. That window is held through QPointer along the way, since it can close while a step
 * is pending.
 */
#include "app/installation/installation_module.h"

#include "app/core/service_locator.h"
#include "app/installation/backup/local_backup.h"
#include "app/installation/feedback/feedback_dialog.h"
#include "app/installation/legal/legal_document_page.h"
#include "app/installation/update/updater_control.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"

#include <QPointer>
#include <QTimer>

namespace corvana {

namespace {

// The main window whose automatic check is scheduled: one per window.
QPointer<QWidget> &checkedMainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

QCoro::Task<> runStartupUpdateCheck(QPointer<QWidget> mainWindow)
{
    // Sets up the updater itself, so the check does not depend on the updaterSetUp step. The
    // window can close during this wait, hence the test after it.
    co_await initUpdater(appcastUrl(currentServerUrl()));
    if (!mainWindow)
        co_return;
    const ManualCheckResult ignored = co_await checkForUpdate(mainWindow, UpdateCheckOrigin::startup);
    Q_UNUSED(ignored);
}

void scheduleStartupUpdateCheck()
{
    Navigator *navigator = AppRouter::navigator();
    QWidget *mainWindow = navigator ? navigator->pageAt(0) : nullptr;
    if (!mainWindow || checkedMainWindow() == mainWindow)
        return;
    // Marked before the timer fires, so a second call in the meantime schedules nothing. Once the
    // window is destroyed the QPointer is null, and a later window gets its own check.
    checkedMainWindow() = mainWindow;
    QPointer<QWidget> guard(mainWindow);
    // After the next frame: the window is on screen before a dialog can open.
    QTimer::singleShot(0, mainWindow, [guard] {
        // Dropping the Task does not cancel it: QCoro lets the coroutine run on.
        auto checking = runStartupUpdateCheck(guard);
        Q_UNUSED(checking);
    });
}

QWidget *buildLegalPage(const PageRequest &request, QString *)
{
    const QVariant type = request.arguments.value(QStringLiteral("agreementType"));
    // A missing or null argument gives exactly "user", the one type for which the page adds its
    // agree button.
    return new LegalDocumentPage(type.isValid() && !type.isNull() ? type.toString() : QStringLiteral("user"));
}

} // namespace

void resetStartupUpdateCheckForTests()
{
    checkedMainWindow() = nullptr;
}

void registerInstallationInto(ShellRegistry &registry)
{
    registry.setFeedbackOpener([](QWidget *context, const FeedbackRequest &request) {
        openFeedbackDialog(context, request);
    });
    registry.addRoute({QStringLiteral("/agreement"), RouteGroup::page, buildLegalPage, false});
    registry.setStartStep(StartStep::backupLeftovers, [](bool) -> QCoro::Task<> {
        // Not awaited: the start need not wait for the folders to go.
        auto sweeping = removeBackupLeftovers(LocalBackup::dataFolder());
        Q_UNUSED(sweeping);
        co_return;
    });
    registry.setStartStep(StartStep::updaterSetUp, [](bool) -> QCoro::Task<> {
        co_await initUpdater(appcastUrl(currentServerUrl()));
    });
    registry.setStartStep(StartStep::updateCheck, [](bool signedIn) -> QCoro::Task<> {
        if (signedIn)
            scheduleStartupUpdateCheck();
        co_return;
    });
}

} // namespace corvana
