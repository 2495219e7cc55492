#include "app/crm/clients/company/company_module.h"

#include "app/core/api_client.h"
#include "app/shell_api/shell_registry.h"
#include "app/crm/clients/company/company_dialog.h"
#include "app/crm/clients/forms/industry_picker_dialog.h"
#include "app/crm/clients/list/client_list_page.h"
#include "app/crm/clients/record/client_repository.h"

#include <QPointer>

namespace corvana {

namespace {

// Built outside the coroutine: GCC 12 mishandles capturing lambdas inside one.
IndustryChooser industryChooserFor(QPointer<ClientListPage> page)
{
    return [page](std::optional<QString> current) { return pickIndustry(page, std::move(current)); };
}

std::function<void()> reloaderFor(QPointer<ClientListPage> page)
{
    return [page] {
        if (!page)
            return;
        auto reloading = page->load(page->page());
        Q_UNUSED(reloading);
    };
}

// The dialog's write: the client (a failure keeps the dialog open with its
// input), its contacts and custom fields, then the list's current page.
FormSave<CompanyFormResult> companySaverFor(QPointer<ClientListPage> page, std::optional<Client> client,
                                            std::shared_ptr<ClientRepository> repository)
{
    return [page, client, repository](CompanyFormResult result) {
        return CompanyDialog::save(std::move(result), client, QPointer<QWidget>(page.data()), ApiClient::instance(),
                                   repository, reloaderFor(page));
    };
}

// Opens the dialog from the list; it closes once its result is saved.
QCoro::Task<> openCompanyDialog(QPointer<ClientListPage> page, std::optional<Client> client)
{
    if (!page)
        co_return;
    const std::shared_ptr<ClientRepository> repository = clientRepository();
    auto showing = showCompanyDialog(repository, page->columns(), page, page->customFieldDefs(), client,
                                     industryChooserFor(page), companySaverFor(page, client, repository));
    co_await showing;
}

} // namespace

void registerCompanyDialogInto(ShellRegistry &registry)
{
    registry.setSlot<AreaSlot::companyDialog>([](ClientListPage &page, std::optional<Client> client) {
        auto opening = openCompanyDialog(QPointer<ClientListPage>(&page), std::move(client));
        Q_UNUSED(opening);
    });
}

} // namespace corvana
