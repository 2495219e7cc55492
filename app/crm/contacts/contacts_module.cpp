#include "app/crm/contacts/contacts_module.h"

#include "app/core/shell/navigator.h"
#include "app/core/shell/shell_registry.h"
#include "app/crm/clients/list/client_list_page.h"
#include "app/crm/clients/record/client.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contacts/widgets/client_stand_in_page.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kClientRoute = QStringLiteral("/client");

} // namespace

QWidget *buildClientStandInPage(const PageRequest &request, QString *error, const ClientPageSide &side)
{
    const QVariantMap client = request.arguments.value(QStringLiteral("client")).toMap();
    const QString id = client.value(QStringLiteral("id")).toString();
    if (id.isEmpty()) {
        if (error)
            *error = QStringLiteral("缺少客户对象");
        return nullptr;
    }
    QPointer<Navigator> navigator = AppRouter::navigator();
    auto *page = new ClientStandInPage(id, client.value(QStringLiteral("name")).toString(), [navigator] {
        if (navigator)
            navigator->pop();
    }, side ? side(id, request.arguments) : nullptr);
    // The page covers the main window's title bar: it carries the window buttons itself.
    auto *container = new QWidget;
    container->setAutoFillBackground(true);
    container->setPalette(page->palette());
    auto *column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (request.topStrip)
        column->addWidget(request.topStrip);
    column->addWidget(page, 1);
    return container;
}

namespace {

// Opens the client's page; the list reloads its page once the client page is closed.
QCoro::Task<> openClientPage(QPointer<ClientListPage> list, QString id, QString name, std::optional<QString> project)
{
    QVariantMap client{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    QVariantMap arguments{{QStringLiteral("client"), client}};
    if (project)
        arguments.insert(QStringLiteral("initialProjectId"), *project);
    auto pushing = AppRouter::pushNamed(kClientRoute, arguments);
    co_await pushing;
    if (!list)
        co_return;
    auto reloading = list->load(list->page());
    co_await reloading;
}

} // namespace

void registerContactsInto(ShellRegistry &registry)
{
    // A client delete also cleans the follow-ups' attachment files.
    installFollowupHooks();
    registry.addRoute({kClientRoute, RouteGroup::page, [](const PageRequest &request, QString *error) {
        return buildClientStandInPage(request, error);
    }, true});
    clientListActions().openClient = [](ClientListPage &page, const Client &client, bool, std::optional<QString> project) {
        openClientPage(QPointer<ClientListPage>(&page), client.id, client.name, std::move(project));
    };
}

} // namespace corvana
