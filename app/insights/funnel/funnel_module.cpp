#include "app/insights/funnel/funnel_module.h"

#include "app/crm/clients/hub/client_hub.h"
#include "app/insights/funnel/sales_funnel_page.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

namespace {

// The hub names the page by its epoch and builds a new one when the epoch rises.
QWidget *funnelTab(ClientHub &hub, const QString &)
{
    return new SalesFunnelPage(&hub);
}

} // namespace

void registerFunnelInto(ShellRegistry &registry)
{
    registry.setSlot<AreaSlot::hubFunnelTab>(funnelTab);
}

} // namespace corvana
