/*
 * Connects the client page to the shell: it registers the page's route and fills the slots through
 * which the client list opens a client, opens one by id, or starts an import. The slot handlers
 * start coroutines and return at once. These coroutines hold the list by a QPointer, because the
 * user can leave it while a page is open or a request is running. After returning from the client
 * page or a successful import, a list still on screen reloads its current page.
 */
#include "app/crm/clients/detail/client_detail_module.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/crm/clients/detail/client_detail_page.h"
#include "app/crm/clients/detail/client_detail_route.h"
#include "app/crm/clients/list/client_list_page.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/ui_kit/toast.h"

#include <QPointer>

namespace corvana {

namespace {

const QString kImportRoute = QStringLiteral("/import-wizard");

QWidget *buildClientPage(const PageRequest &request, QString *error)
{
    // Without readable arguments no page is made: the caller gets null, and the reason too if it
    // passed a place for it.
    std::optional<ClientDetailArgs> args = readClientDetailArguments(request.arguments);
    if (!args) {
        if (error)
            *error = QStringLiteral("缺少客户对象");
        return nullptr;
    }
    // Guarded because the back callback lives as long as the page and may run when the navigator
    // is already gone.
    QPointer<Navigator> navigator = AppRouter::navigator();
    auto *page = new ClientDetailPage(std::move(*args), [navigator] {
        if (navigator)
            navigator->pop();
    });
    // The page covers the main window's title bar: it carries the window buttons itself.
    page->setTopStrip(request.topStrip);
    // Loading starts after the strip is in place; the constructor itself requests no data.
    page->start();
    return page;
}

bool isShown(const QPointer<ClientListPage> &list)
{
    // A list that exists but is hidden counts as not shown, so it is not reloaded in the
    // background.
    return list && list->isVisible();
}

QCoro::Task<> openFromList(QPointer<ClientListPage> list, Client client, bool showSalesSummary,
                           std::optional<QString> dealId)
{
    // Copied before the first suspension, while the list is certain to exist; after the await it
    // may be gone.
    std::function<void()> hubRefresh = list->inputs().hubRefresh;
    auto opening = openClientDetail(std::move(client), showSalesSummary, std::move(dealId), std::move(hubRefresh));
    co_await opening;
    if (!isShown(list))
        co_return;
    auto reloading = list->load(list->page());
    co_await reloading;
}

QCoro::Task<> openById(QPointer<ClientListPage> list, ClientOpenRequest request)
{
    // Rows already in the list are searched first, which avoids a request. Only an id that is not
    // among them goes to the repository.
    const QString id = request.clientId.value_or(QString());
    std::optional<Client> client;
    for (const Client &c : list->rows()) {
        if (c.id == id) {
            client = c;
            break;
        }
    }
    if (!client) {
        try {
            auto repository = clientRepository();
            auto getting = repository->getById(id);
            client = co_await getting;
        } catch (...) {
            // A failed request is logged and leaves the client empty, so the user sees the same
            // toast as for a client that was not found.
            Logger::warning(QStringLiteral("按 id 打开客户失败: ") + describeException(std::current_exception()),
                            QStringLiteral("ContactList"));
        }
    }
    // Checked again since the list may have been destroyed during the request.
    if (!list)
        co_return;
    if (!client) {
        showInfoToast(list, QStringLiteral("未找到该客户，可能已被删除或不在当前空间"));
        co_return;
    }
    list->openClient(*client, request.showSalesSummary, request.dealId);
}

QCoro::Task<> openImport(QPointer<ClientListPage> list)
{
    if (isLocalDataMode()) {
        ErrorToastOptions options;
        options.title = QStringLiteral("导入暂不可用");
        showErrorToast(list, QStringLiteral("批量导入暂仅支持云端模式（需服务端解析与字段映射），可联网切换到云空间后导入"),
                       options);
        co_return;
    }
    QPointer<Navigator> navigator = AppRouter::navigator();
    if (!navigator) {
        Logger::error(QStringLiteral("Navigator未初始化"), QStringLiteral("AppRouter"));
        co_return;
    }
    const QString deviceId = ApiClient::instance().deviceId().value_or(QString());
    auto pushing = navigator->pushNamed(kImportRoute, {{QStringLiteral("deviceId"), deviceId}});
    const QVariant imported = co_await pushing;
    // Only a real boolean true counts as a finished import. The type test matters because QVariant
    // also converts other values: a text such as "done" would turn into true.
    if (imported.typeId() != QMetaType::Bool || !imported.toBool() || !isShown(list))
        co_return;
    auto reloading = list->load(list->page());
    co_await reloading;
}

} // namespace

void registerClientDetailInto(ShellRegistry &registry)
{
    registry.addRoute({clientDetailRoute, RouteGroup::page, buildClientPage, true});
    registry.setSlot<AreaSlot::clientOpen>([](ClientListPage &page, const Client &client, bool showSalesSummary,
                                              std::optional<QString> dealId) {
        // The list and client arrive as references that may end before the coroutine does. The
        // list is wrapped in a guard and the client is copied into the coroutine's parameter.
        auto opening = openFromList(QPointer<ClientListPage>(&page), client, showSalesSummary, std::move(dealId));
        Q_UNUSED(opening);
    });
    registry.setSlot<AreaSlot::clientOpenById>([](ClientListPage &page, const ClientOpenRequest &request) {
        auto opening = openById(QPointer<ClientListPage>(&page), request);
        Q_UNUSED(opening);
    });
    registry.setSlot<AreaSlot::clientImport>([](ClientListPage &page) {
        auto opening = openImport(QPointer<ClientListPage>(&page));
        Q_UNUSED(opening);
    });
}

} // namespace corvana
