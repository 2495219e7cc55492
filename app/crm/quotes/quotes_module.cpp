#include "app/crm/quotes/quotes_module.h"

#include "app/crm/clients/detail/client_detail_header.h"
#include "app/crm/clients/hub/client_hub.h"
#include "app/crm/quotes/ui/product_catalog_page.h"
#include "app/crm/quotes/ui/quotations_section.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

namespace {

// The hub's "报价" tab; a change rebuilds the hub's epoch tabs.
QWidget *quotationsTab(ClientHub &hub, const QString &)
{
    QPointer<ClientHub> guard(&hub);
    return new QuotationsSection(std::nullopt, std::nullopt, [guard] {
        if (guard)
            guard->refreshContractsTab();
    }, &hub);
}

QWidget *productsTab(ClientHub &hub, const QString &)
{
    return new ProductCatalogPage(&hub);
}

QWidget *clientQuotations(const QString &clientId, const QString &clientName, std::function<void()> onChanged)
{
    return new QuotationsSection(clientId, clientName, std::move(onChanged));
}

} // namespace

void registerQuotesInto(ShellRegistry &registry)
{
    // The data source needs no registration: quoteDataSource() keeps it in a
    // holder that both resets empty.
    registry.setSlot<AreaSlot::hubQuotationsTab>(quotationsTab);
    registry.setSlot<AreaSlot::hubProductsTab>(productsTab);
    registry.setSlot<AreaSlot::clientQuotations>(clientQuotations);
}

} // namespace corvana
