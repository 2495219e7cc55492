/*
 * Puts the client list's delete, column settings, export, merge and recycle bin actions into the
 * shell registry and builds the page behind the bin's route. Except for column settings, a slot
 * handler wraps the page reference in a QPointer, starts a coroutine and drops its Task; a
 * QCoro::Task runs from the call on and finishes without its handle. The page may be closed or
 * hidden while a dialog, request or route is pending, so the pointer is tested again before the
 * page is touched. Merge and bin changes reload the list first and then call the hub refresh.
 */
#include "app/crm/clients/maintenance/maintenance_module.h"

#include "app/core/logger.h"
#include "app/crm/clients/list/client_delete.h"
#include "app/crm/clients/list/client_list_page.h"
#include "app/crm/clients/list/column_settings.h"
#include "app/crm/clients/maintenance/client_export.h"
#include "app/crm/clients/maintenance/client_merge_dialog.h"
#include "app/crm/clients/maintenance/recycle_bin_page.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"

#include <QPointer>

#include <algorithm>

namespace corvana {

namespace {

// The null test must come first: a QPointer turns null when its page is destroyed, and isVisible()
// would then be called on nothing.
bool isShown(const QPointer<ClientListPage> &page)
{
    return page && page->isVisible();
}

// Takes the QPointer by value, as the other coroutines here do: a reference parameter could dangle
// once the caller returns while the coroutine is still suspended.
QCoro::Task<> reloadCurrentPage(QPointer<ClientListPage> page)
{
    if (!page)
        co_return;
    auto loading = page->load(page->page());
    co_await loading;
}

QCoro::Task<> clearSelectionAndReload(QPointer<ClientListPage> page)
{
    // Only clearing the selection depends on visibility; the reload below also runs for a hidden
    // page and stops by itself if the page is gone.
    if (isShown(page))
        page->clearSelection();
    auto loading = reloadCurrentPage(page);
    co_await loading;
}

// Built outside the coroutines: GCC 12 mishandles capturing lambdas inside one.
AfterDeleteStep reloaderFor(QPointer<ClientListPage> page)
{
    return [page] { return reloadCurrentPage(page); };
}

AfterDeleteStep selectionClearerFor(QPointer<ClientListPage> page)
{
    return [page] { return clearSelectionAndReload(page); };
}

QCoro::Task<> deleteClient(QPointer<ClientListPage> page, Client client)
{
    // Copied before `client` is moved into the helper, because the id is needed after the wait to
    // take the row out of the selection.
    const QString id = client.id;
    auto deleting = DeleteHelper::deleteOne(QPointer<QWidget>(page.data()), clientRepository(), std::move(client),
                                            reloaderFor(page));
    const bool deleted = co_await deleting;
    if (deleted && isShown(page))
        page->setRowSelected(id, false);
}

QCoro::Task<> deleteSelected(QPointer<ClientListPage> page)
{
    if (!page)
        co_return;
    // Works on a sorted copy of the selection, so the ids go out in the same order however the
    // selection holds them, and a later change of the selection does not alter this batch.
    QStringList ids(page->selection().cbegin(), page->selection().cend());
    std::sort(ids.begin(), ids.end());
    // Counts selected ids that are not among the loaded rows: with five ids selected and three of
    // them in rows(), notOnPage is 2.
    int notOnPage = 0;
    for (const QString &id : ids) {
        const auto &rows = page->rows();
        if (std::none_of(rows.cbegin(), rows.cend(), [&id](const Client &c) { return c.id == id; }))
            ++notOnPage;
    }
    auto deleting = DeleteHelper::deleteBatch(QPointer<QWidget>(page.data()), clientRepository(), std::move(ids),
                                              notOnPage, selectionClearerFor(page));
    co_await deleting;
}

QWidget *buildRecycleBinPage(const PageRequest &request, QString *)
{
    // The close handler holds a QPointer, so an answer given after the navigator is gone is
    // dropped. The answer passed to pop() is what openRecycleBin() examines after its wait.
    QPointer<Navigator> navigator = AppRouter::navigator();
    auto *page = new RecycleBinPage(clientRepository(), [navigator](const QVariant &answer) {
        if (navigator)
            navigator->pop(answer);
    });
    // The page covers the main window's title bar: it carries the window buttons itself.
    page->setTopStrip(request.topStrip);
    // Starts the first load at once; the page shows its loading view until the answer is in.
    auto loading = page->load();
    Q_UNUSED(loading);
    return page;
}

void refreshHub(const QPointer<ClientListPage> &page)
{
    if (page && page->inputs().hubRefresh)
        page->inputs().hubRefresh();
}

QCoro::Task<> openRecycleBin(QPointer<ClientListPage> page)
{
    QPointer<Navigator> navigator = AppRouter::navigator();
    if (!navigator) {
        Logger::error(QStringLiteral("Navigator未初始化"), QStringLiteral("AppRouter"));
        co_return;
    }
    auto pushing = navigator->pushNamed(clientRecycleBinRoute);
    const QVariant changed = co_await pushing;
    // Reloads only for a real boolean true. The type test is needed because toBool() also turns
    // other types, such as the number 1, into true; a bin closed without changes answers an
    // invalid QVariant and ends here.
    if (changed.typeId() != QMetaType::Bool || !changed.toBool() || !isShown(page))
        co_return;
    auto loading = reloadCurrentPage(page);
    co_await loading;
    refreshHub(page);
}

QCoro::Task<> openMerge(QPointer<ClientListPage> page)
{
    if (!page)
        co_return;
    auto merging = ClientMergeDialog::open(page, clientRepository());
    const bool merged = co_await merging;
    if (!merged || !isShown(page))
        co_return;
    // Merged clients may no longer exist under their old ids, so the selection is emptied before
    // the reload.
    page->clearSelection();
    auto loading = reloadCurrentPage(page);
    co_await loading;
    refreshHub(page);
}

QCoro::Task<> openExport(QPointer<ClientListPage> page)
{
    if (!page)
        co_return;
    ClientExportRequest request;
    request.filters = page->filters();
    request.columns = page->columns();
    // Column and direction travel together: without a column, or with SortOrder::none, both stay
    // unset in the request.
    if (page->sortColumn() && page->sortOrder() != SortOrder::none) {
        request.sortColumn = page->sortColumn();
        request.sortOrder = page->sortOrder() == SortOrder::asc ? QStringLiteral("asc") : QStringLiteral("desc");
    }
    request.keyword = page->keyword();
    auto exporting = startClientExport(QPointer<QWidget>(page.data()), std::move(request));
    co_await exporting;
}

} // namespace

void registerClientMaintenanceInto(ShellRegistry &registry)
{
    registry.setSlot<AreaSlot::clientDelete>([](ClientListPage &page, const Client &client) {
        // The client is copied into the coroutine's own parameter, so the `const Client &` is not
        // needed once this handler returns.
        auto deleting = deleteClient(QPointer<ClientListPage>(&page), client);
        Q_UNUSED(deleting);
    });
    registry.setSlot<AreaSlot::clientsDeleteSelected>([](ClientListPage &page) {
        auto deleting = deleteSelected(QPointer<ClientListPage>(&page));
        Q_UNUSED(deleting);
    });
    registry.setSlot<AreaSlot::clientColumnSettings>([](ClientListPage &page) { ColumnSettings::open(page); });
    registry.setSlot<AreaSlot::clientExport>([](ClientListPage &page) {
        auto exporting = openExport(QPointer<ClientListPage>(&page));
        Q_UNUSED(exporting);
    });
    registry.setSlot<AreaSlot::clientMerge>([](ClientListPage &page) {
        auto opening = openMerge(QPointer<ClientListPage>(&page));
        Q_UNUSED(opening);
    });
    registry.addRoute({clientRecycleBinRoute, RouteGroup::page, buildRecycleBinPage, true});
    registry.setSlot<AreaSlot::clientRecycleBin>([](ClientListPage &page) {
        auto opening = openRecycleBin(QPointer<ClientListPage>(&page));
        Q_UNUSED(opening);
    });
}

} // namespace corvana
