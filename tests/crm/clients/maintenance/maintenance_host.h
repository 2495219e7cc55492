#pragma once

#include "app/crm/clients/list/client_list_page.h"
#include "tests/crm/clients/forms/widget_host.h"

#include <QString>

namespace corvana::test {

// A started client list page inside a themed window, first page loaded, with
// the maintenance module's slots set.
struct MaintenanceListHost
{
    explicit MaintenanceListHost(bool dark = true, ClientListInputs inputs = {});
    // Runs `change` and waits until a load it started has settled.
    bool settle(const std::function<void()> &change);

    ThemedWindow host;
    ClientListPage *page;
};

// Presses the button of that object name on the topmost dialog; false without one.
bool pressInDialog(const QString &objectName);
// Waits for a dialog whose tree holds a child of that name.
bool waitForDialogWith(const QString &objectName);
// Removes every dialog left open.
void closeAllDialogs();
// The texts of the topmost dialog's labels, joined by "\n".
QString dialogText();

} // namespace corvana::test
