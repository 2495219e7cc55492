#include "app/crm/quotes/quotes_module.h"

#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerQuotesInto(ShellRegistry &registry)
{
    // The data source needs no registration: quoteDataSource() keeps it in a
    // holder that both resets empty. The quotation screens add their tabs here.
    Q_UNUSED(registry);
}

} // namespace corvana
