#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/crm/clients/list/client_table.h"
#include "app/crm/clients/list/column_filter.h"
#include "app/crm/clients/list/column_filter_popup.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/shell_api/area_slots.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QTimer;

namespace corvana {

class BusyRing;
class ClientListPage;
class CorvanaButton;
class EmptyState;
class ErrorState;
class IconButton;
class SearchInput;
class TextController;

// The main window's request to open a client, as the hub hands it on.
struct ClientOpenRequest
{
    std::optional<QString> clientId{};
    std::optional<QString> dealId{};
    bool showSalesSummary = false;

    friend bool operator==(const ClientOpenRequest &, const ClientOpenRequest &) = default;
};

// What the list leads to: slots the client page, the company dialog and the
// maintenance and import areas set from their modules. An unset slot leaves
// its control off.
template <>
struct AreaSlotSignature<AreaSlot::clientOpen>
{
    using type = void(ClientListPage &, const Client &, bool showSalesSummary, std::optional<QString> dealId);
};
// Opens a client that may not be on the page; the slot fetches it and keeps the request.
template <>
struct AreaSlotSignature<AreaSlot::clientOpenById>
{
    using type = void(ClientListPage &, const ClientOpenRequest &);
};
template <>
struct AreaSlotSignature<AreaSlot::companyDialog>
{
    using type = void(ClientListPage &, std::optional<Client>);
};
template <>
struct AreaSlotSignature<AreaSlot::clientDelete>
{
    using type = void(ClientListPage &, const Client &);
};
// The list's batch delete and its "更多操作" entries.
template <AreaSlot S>
    requires(S == AreaSlot::clientsDeleteSelected || S == AreaSlot::clientColumnSettings
             || S == AreaSlot::clientImport || S == AreaSlot::clientExport || S == AreaSlot::clientMerge
             || S == AreaSlot::clientRecycleBin)
struct AreaSlotSignature<S>
{
    using type = void(ClientListPage &);
};

// What the hub gives the list.
struct ClientListInputs
{
    std::function<void(const QString &id, const QString &name)> clientOpened;
    std::function<void()> requestConsumed;
    std::function<void()> hubRefresh;
    std::function<void()> openPending;
};

// The first tab of the client hub: one page of 50 clients, search, filters,
// sort, selection across pages and the custom-field columns. Loads carry a
// generation; only the newest one's answer is shown.
class ClientListPage : public QWidget
{
    Q_OBJECT
public:
    explicit ClientListPage(ClientListInputs inputs, QWidget *parent = nullptr);
    ~ClientListPage() override;

    // The start sequence: columns, filters, the first page, the pending open, custom fields.
    QCoro::Task<> start();
    QCoro::Task<> load(std::optional<int> page = std::nullopt);
    void onSearchChanged(const QString &text);
    void setRowSelected(const QString &id, bool selected);
    void setPageSelected(bool selected);
    void clearSelection();
    // A new pending open request; each distinct one is opened once after the first page.
    void setOpenRequest(const ClientOpenRequest &request);

    void toggleSort(const QString &columnId);
    void applyColumnFilter(const ColumnFilterApply &apply);
    QCoro::Task<> pickFilterDate(QString columnId, bool isFrom);
    void setDateFilter(const QString &columnId, std::optional<DateTime> from, std::optional<DateTime> to);
    void clearColumnFilter(const QString &columnId);
    void clearAllFilters();
    void toggleFilterPopup(const QString &columnId);
    QCoro::Task<> retryCustomFieldColumns();
    void runMenuEntry(const QString &id);
    // Rebuild after the columns were changed in place (settings dialog).
    void columnsChanged();
    // Clears the column's filter and sort when it has one (stored, page 1
    // reloads); false when there was nothing to clear.
    bool clearColumnFilterIfSet(const QString &columnId);

    // Search delay; tests shorten it.
    void setSearchDelay(int ms);

    [[nodiscard]] const std::vector<Client> &rows() const { return m_rows; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool hasError() const { return m_error; }
    [[nodiscard]] bool columnsLoaded() const { return m_columnsLoaded; }
    [[nodiscard]] const std::optional<QString> &keyword() const { return m_keyword; }
    [[nodiscard]] const QSet<QString> &selection() const { return m_selection; }
    [[nodiscard]] ClientColumns &columns() { return m_columns; }
    [[nodiscard]] const QList<CustomFieldDef> &customFieldDefs() const { return m_defs; }
    // The settings and custom-field dialogs change the definitions in place.
    [[nodiscard]] QList<CustomFieldDef> &mutableCustomFieldDefs() { return m_defs; }
    // True while the start's custom-field merge or its retry runs: what they
    // answer was read before any dialog change, so the dialogs wait for it.
    [[nodiscard]] bool customFieldsLoading() const { return m_customFieldsLoading; }
    [[nodiscard]] bool customColumnsFailed() const { return m_customColumnsFailed; }
    [[nodiscard]] const ColumnFilters &filters() const { return m_filters; }
    [[nodiscard]] const std::optional<QString> &sortColumn() const { return m_sortColumn; }
    [[nodiscard]] SortOrder sortOrder() const { return m_sortOrder; }
    [[nodiscard]] const ClientFacets &facets() const { return m_facets; }
    [[nodiscard]] const std::optional<QString> &popupColumn() const { return m_popupColumn; }
    [[nodiscard]] QPoint popupPosition() const { return m_popupPos; }
    [[nodiscard]] ColumnFilterPopup *popup() const { return m_popup; }
    [[nodiscard]] ClientTable *table() const { return m_table; }
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    [[nodiscard]] QWidget *body() const;
    [[nodiscard]] QWidget *loadingView() const { return m_loadingView; }
    [[nodiscard]] ErrorState *errorView() const { return m_errorView; }
    [[nodiscard]] QWidget *emptyView() const { return m_emptyView; }
    [[nodiscard]] CorvanaButton *emptyAddButton() const { return m_emptyAdd; }
    [[nodiscard]] QWidget *filteredEmptyView() const { return m_filteredEmptyView; }
    [[nodiscard]] QWidget *banner() const { return m_banner; }
    [[nodiscard]] QLabel *countLabel() const { return m_count; }
    [[nodiscard]] QLabel *summaryLabel() const { return m_summaryText; }
    [[nodiscard]] QWidget *summary() const { return m_summary; }
    [[nodiscard]] BusyRing *busyRing() const { return m_busy; }
    [[nodiscard]] CorvanaButton *addButton() const { return m_add; }
    [[nodiscard]] CorvanaButton *batchDeleteButton() const { return m_batchDelete; }
    [[nodiscard]] CorvanaButton *cancelSelectionButton() const { return m_cancelSelection; }
    [[nodiscard]] IconButton *menuButton() const { return m_menu; }
    // The menu's entries as they would open now: (id, label, enabled).
    [[nodiscard]] QList<std::tuple<QString, QString, bool>> menuEntries() const;
    [[nodiscard]] const ClientListInputs &inputs() const { return m_inputs; }
    void openClient(const Client &client, bool showSalesSummary = false, std::optional<QString> dealId = {});

Q_SIGNALS:
    // After a load settled (applied, failed or dropped as stale).
    void loadFinished();
    void customFieldsLoadingChanged(bool loading);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildToolbar(QWidget *bar);
    void refresh();
    void refreshTable();
    void refreshToolbar();
    void placePopup();
    void closePopup();
    void startLoad(std::optional<int> page = std::nullopt);
    void openPendingClient();
    void afterFilterChange(const QMap<QString, QString> &before);
    void setSort(const QString &columnId, SortOrder order);
    void setCustomFieldsLoading(bool loading);
    void applyDefinitions(const QList<CustomFieldDef> &definitions);
    [[nodiscard]] ClientQuery buildQuery() const;
    [[nodiscard]] bool isFiltered() const;

    ClientListInputs m_inputs;
    std::vector<Client> m_rows;
    qint64 m_total = 0;
    int m_page = 1;
    bool m_loading = true;
    bool m_error = false;
    int m_generation = 0;
    std::optional<QString> m_keyword;
    bool m_keywordChanged = false;
    QSet<QString> m_selection;
    ClientColumns m_columns;
    bool m_columnsLoaded = false;
    QList<CustomFieldDef> m_defs;
    bool m_customColumnsFailed = false;
    bool m_customFieldsLoading = false;
    ColumnFilters m_filters;
    std::optional<QString> m_sortColumn;
    SortOrder m_sortOrder = SortOrder::none;
    ClientFacets m_facets;
    std::optional<QString> m_popupColumn;
    QPoint m_popupPos{12, 92};
    int m_scrollX = 0;
    ClientOpenRequest m_request;
    std::optional<ClientOpenRequest> m_openedRequest;
    bool m_firstPageLoaded = false;

    TextController *m_searchText;
    QTimer *m_searchTimer;
    SearchInput *m_search = nullptr;
    QWidget *m_summary = nullptr;
    IconButton *m_summaryIcon = nullptr;
    QLabel *m_summaryText = nullptr;
    QLabel *m_count = nullptr;
    BusyRing *m_busy = nullptr;
    CorvanaButton *m_add = nullptr;
    CorvanaButton *m_emptyAdd = nullptr;
    CorvanaButton *m_batchDelete = nullptr;
    CorvanaButton *m_cancelSelection = nullptr;
    IconButton *m_menu = nullptr;
    QWidget *m_banner = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingView = nullptr;
    ErrorState *m_errorView = nullptr;
    QWidget *m_emptyView = nullptr;
    QWidget *m_filteredEmptyView = nullptr;
    ClientTable *m_table = nullptr;
    QPointer<ColumnFilterPopup> m_popup;
};

} // namespace corvana
