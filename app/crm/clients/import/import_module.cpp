/*
 * Registers the import wizard and the import history as shell routes and builds the page for each.
 * Both builders take the device id from the request and give the page a callback that pops the
 * navigator; the wizard also hands a result back.
 */
#include "app/crm/clients/import/import_module.h"

#include "app/crm/clients/import/import_history_page.h"
#include "app/crm/clients/import/import_wizard.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"

#include <QPointer>

namespace corvana {

namespace {

QString routeDeviceId(const PageRequest &request)
{
    return request.arguments.value(QStringLiteral("deviceId")).toString();
}

QWidget *buildImportWizard(const PageRequest &request, QString *)
{
    QPointer<Navigator> navigator = AppRouter::navigator();
    ImportWizard::Options options;
    options.deviceId = routeDeviceId(request);
    // The page may call this after the navigator is gone, so the pointer is guarded.
    options.close = [navigator](const QVariant &result) {
        if (navigator)
            navigator->pop(result);
    };
    auto *wizard = new ImportWizard(std::move(options));
    wizard->start();
    return wizard;
}

QWidget *buildImportHistory(const PageRequest &request, QString *)
{
    QPointer<Navigator> navigator = AppRouter::navigator();
    ImportHistoryPage::Options options;
    options.deviceId = routeDeviceId(request);
    options.close = [navigator] {
        if (navigator)
            navigator->pop();
    };
    auto *page = new ImportHistoryPage(std::move(options));
    // Starts the first load without waiting, so the page is returned at once and begins in its
    // loading state.
    auto loading = page->loadPage();
    Q_UNUSED(loading);
    return page;
}

} // namespace

void registerClientImportInto(ShellRegistry &registry)
{
    registry.addRoute({kImportWizardRoute, RouteGroup::page, buildImportWizard, false});
    registry.addRoute({kImportHistoryRoute, RouteGroup::page, buildImportHistory, false});
}

} // namespace corvana
