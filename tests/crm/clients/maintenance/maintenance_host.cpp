/*
 * Puts a started client list page into a themed window and gives tests helpers for the dialog on
 * top of it. Loads are awaited through a spy on loadFinished that exists before the load begins.
 * The dialog helpers keep no state and ask DialogRoute::topmost() afresh on each call, so they act
 * on whatever dialog is on top at that moment.
 */
#include "maintenance_host.h"

#include "app/crm/clients/maintenance/maintenance_module.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/styled_label.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace corvana::test {

MaintenanceListHost::MaintenanceListHost(bool dark, ClientListInputs inputs)
    : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1280, 720))
    , page(nullptr)
{
    registerClientMaintenanceInto(ShellRegistry::instance());
    page = new ClientListPage(std::move(inputs), &host.window);
    host.column->setContentsMargins(0, 0, 0, 0);
    host.column->addWidget(page);
    page->setSearchDelay(0);
    (void)host.show();
    // The spy comes before start(), since a signal emitted before it exists would be missed.
    QSignalSpy settled(page, &ClientListPage::loadFinished);
    auto starting = page->start();
    Q_UNUSED(starting)
    (void)waitUntil([&] { return !settled.isEmpty() && !page->isLoading(); });
}

// Both conditions count: the signal alone may come from a first load while a second still runs. A
// change that starts no load cannot give true.
bool MaintenanceListHost::settle(const std::function<void()> &change)
{
    QSignalSpy settled(page, &ClientListPage::loadFinished);
    change();
    return waitUntil([&] { return !settled.isEmpty() && !page->isLoading(); });
}

bool pressInDialog(const QString &objectName)
{
    DialogRoute *route = DialogRoute::topmost();
    if (!route)
        return false;
    auto *button = route->findChild<Clickable *>(objectName);
    if (!button || !button->isActive())
        return false;
    button->activate();
    return true;
}

bool waitForDialogWith(const QString &objectName)
{
    return waitUntil([&] {
        DialogRoute *route = DialogRoute::topmost();
        return route && route->findChild<QObject *>(objectName);
    });
}

void closeAllDialogs()
{
    // Plain delete, not deleteLater(): the route must be gone before the loop asks for the topmost
    // one again.
    while (DialogRoute *route = DialogRoute::topmost())
        delete route;
}

QString dialogText()
{
    DialogRoute *route = DialogRoute::topmost();
    if (!route)
        return QString();
    QStringList texts;
    for (QLabel *label : route->findChildren<QLabel *>()) {
        auto *styled = qobject_cast<StyledLabel *>(label);
        const QString text = styled ? styled->plainText() : label->text();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QLatin1Char('\n'));
}

} // namespace corvana::test
