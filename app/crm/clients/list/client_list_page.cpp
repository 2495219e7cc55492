#include "app/crm/clients/list/client_list_page.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/data/sync/sync_runner.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("ContactList");
// The empty states' texts read on two lines at most.
constexpr int emptyTextWidth = 360;

template <AreaSlot S>
AreaSlotFunction<S> action()
{
    return ShellRegistry::instance().slot<S>();
}

} // namespace

ClientListPage::ClientListPage(ClientListInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_searchText(new TextController({}, this))
    , m_searchTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("ClientListPage"));
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(300);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_page = 1;
        if (m_keywordChanged && !m_selection.isEmpty())
            m_selection.clear();
        m_keywordChanged = false;
        startLoad();
    });
    // A pull writes clients into the local tables behind the shown page (the
    // first sync of a new device brings them all): without a reload the page
    // would keep its empty state over hundreds of them.
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::changesPulled, this, [this] {
        if (m_columnsLoaded)
            startLoad();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    buildToolbar(bar);
    column->addWidget(bar);

    m_banner = new QWidget(this);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(16, 6, 16, 6);
    auto *warn = new IconButton(Glyph::warning, 16, &AppPalette::warning, m_banner);
    warn->setAttribute(Qt::WA_TransparentForMouseEvents);
    bannerRow->addWidget(warn);
    bannerRow->addWidget(new QLabel(QStringLiteral("自定义字段列加载失败，部分列暂不可见"), m_banner), 1);
    bannerRow->addWidget(new CorvanaButton(QStringLiteral("重试"), [this] {
        auto retry = retryCustomFieldColumns();
        Q_UNUSED(retry)
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, m_banner));
    m_banner->setAutoFillBackground(true);
    QPalette bp = m_banner->palette();
    bp.setColor(QPalette::Window, withAlpha(AppPalette::of(this).warning, 0.12));
    m_banner->setPalette(bp);
    m_banner->hide();
    column->addWidget(m_banner);

    m_body = new QStackedWidget(this);
    m_loadingView = new SkeletonRows(8, m_body);
    m_errorView = new ErrorState(QStringLiteral("客户列表加载失败"), QStringLiteral("请检查网络后重试"),
                                 [this] { startLoad(); }, m_body);
    m_errorView->retryButton()->setLabel(QStringLiteral("重试"));
    auto *filteredEmpty = new EmptyState(glyphIcon(Glyph::search), QStringLiteral("无匹配结果"),
                                         QStringLiteral("当前筛选条件下没有客户，尝试调整或清除筛选"),
                                         QStringLiteral("清除筛选"), [this] { clearAllFilters(); }, m_body);
    filteredEmpty->setReadableWidth(emptyTextWidth);
    m_filteredEmptyView = filteredEmpty;
    m_emptyView = new QWidget(m_body);
    {
        auto *emptyColumn = new QVBoxLayout(m_emptyView);
        auto *state = new EmptyState(glyphIcon(Glyph::people), QStringLiteral("暂无客户"),
                                     QStringLiteral("点击右上角\"添加客户\"手动录入，或通过截图快捷键自动识别"),
                                     QStringLiteral("添加第一位客户"), [this] {
                                         if (const auto open = action<AreaSlot::companyDialog>())
                                             open(*this, std::nullopt);
                                     }, m_emptyView);
        state->setObjectName(QStringLiteral("plainEmptyState"));
        state->setReadableWidth(emptyTextWidth);
        m_emptyAdd = state->actionButton();
        emptyColumn->addStretch();
        emptyColumn->addWidget(state, 0, Qt::AlignHCenter);
        auto *pending = new CorvanaButton(QStringLiteral("去「待处理」查看识别结果"), {}, CorvanaButtonVariant::ghost,
                                          CorvanaButtonSize::small, m_emptyView);
        pending->setObjectName(QStringLiteral("goPending"));
        if (m_inputs.openPending)
            pending->setOnPressed(m_inputs.openPending);
        emptyColumn->addWidget(pending, 0, Qt::AlignHCenter);
        emptyColumn->addStretch();
    }

    ClientTableCallbacks callbacks;
    callbacks.filterTap = [this](const QString &id) { toggleFilterPopup(id); };
    callbacks.sortTap = [this](const QString &id) { toggleSort(id); };
    callbacks.horizontalScroll = [this](int offset) { m_scrollX = offset; };
    callbacks.widthChanged = [this](const QString &id, double width) {
        for (ClientColumn &c : m_columns) {
            if (c.id == id)
                c.width = width;
        }
        // The header has already resized its section; only record the width.
    };
    callbacks.saveColumns = [this] { saveClientListColumns(m_columns); };
    callbacks.open = [this](const Client &c) { openClient(c); };
    callbacks.edit = [this](const Client &c) {
        if (const auto open = action<AreaSlot::companyDialog>())
            open(*this, c);
    };
    callbacks.remove = [this](const Client &c) {
        if (const auto remove = action<AreaSlot::clientDelete>())
            remove(*this, c);
    };
    callbacks.select = [this](const QString &id, bool on) { setRowSelected(id, on); };
    callbacks.selectAll = [this](bool on) { setPageSelected(on); };
    callbacks.pageChange = [this](int page) { startLoad(page); };
    m_table = new ClientTable(std::move(callbacks), m_body);

    for (QWidget *w : {m_loadingView, static_cast<QWidget *>(m_errorView), m_filteredEmptyView, m_emptyView,
                       static_cast<QWidget *>(m_table)})
        m_body->addWidget(w);
    column->addWidget(m_body, 1);
    refresh();
}

ClientListPage::~ClientListPage() = default;

void ClientListPage::setSearchDelay(int ms)
{
    m_searchTimer->setInterval(ms);
}

QWidget *ClientListPage::body() const
{
    return m_body->currentWidget();
}

void ClientListPage::buildToolbar(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    const QString hint = isLocalDataMode() ? QStringLiteral("搜索客户名称、行业、城市或电话...")
                                           : QStringLiteral("搜索客户名称、行业、城市或联系人...");
    m_search = new SearchInput(m_searchText, hint, 32, [this](const QString &t) { onSearchChanged(t); }, false, bar);
    m_search->setFixedWidth(240);
    row->addWidget(m_search);

    m_summary = new QWidget(bar);
    auto *summaryRow = new QHBoxLayout(m_summary);
    summaryRow->setContentsMargins(8, 0, 4, 0);
    summaryRow->setSpacing(4);
    m_summaryIcon = new IconButton(Glyph::arrowDown, 14, &AppPalette::accent, m_summary);
    m_summaryIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_summaryText = new QLabel(m_summary);
    auto *clear = new IconButton(Glyph::close, 12, &AppPalette::textSecondary, m_summary);
    clear->setToolTip(QStringLiteral("清除筛选"));
    clear->setOnTap([this] { clearAllFilters(); });
    summaryRow->addWidget(m_summaryIcon);
    summaryRow->addWidget(m_summaryText);
    summaryRow->addWidget(clear);
    row->addWidget(m_summary);

    m_count = new QLabel(bar);
    row->addWidget(m_count);
    m_busy = new BusyRing(16, bar);
    row->addWidget(m_busy);
    row->addStretch();

    m_batchDelete = new CorvanaButton(QStringLiteral("批量删除"), {}, CorvanaButtonVariant::danger,
                                      CorvanaButtonSize::small, bar);
    m_batchDelete->setIcon(glyphIcon(Glyph::trash));
    m_cancelSelection = new CorvanaButton(QStringLiteral("取消"), [this] { clearSelection(); },
                                          CorvanaButtonVariant::ghost, CorvanaButtonSize::small, bar);
    m_add = new CorvanaButton(QStringLiteral("添加客户"), {}, CorvanaButtonVariant::primary, CorvanaButtonSize::small,
                              bar);
    m_add->setIcon(glyphIcon(Glyph::add));
    m_menu = new IconButton(Glyph::moreHorizontal, 18, &AppPalette::textSecondary, bar);
    m_menu->setToolTip(QStringLiteral("更多操作"));
    m_menu->setAccessibleName(QStringLiteral("更多操作"));
    m_menu->setOnTap([this] {
        QList<MenuEntry> entries;
        for (const auto &[id, label, enabled] : menuEntries())
            entries.append(MenuEntry{id, label, {}, enabled});
        QPointer<ClientListPage> self(this);
        showAnchoredMenu(m_menu, entries, [self](const QVariant &v) {
            if (self)
                self->runMenuEntry(v.toString());
        });
    });
    for (QWidget *w : {static_cast<QWidget *>(m_batchDelete), static_cast<QWidget *>(m_cancelSelection),
                       static_cast<QWidget *>(m_add), static_cast<QWidget *>(m_menu)})
        row->addWidget(w);
}

QList<std::tuple<QString, QString, bool>> ClientListPage::menuEntries() const
{
    QList<std::tuple<QString, QString, bool>> out{
        {QStringLiteral("columns"), QStringLiteral("自定义列显示"), bool(action<AreaSlot::clientColumnSettings>())},
        {QStringLiteral("import"), QStringLiteral("导入客户"), bool(action<AreaSlot::clientImport>())},
        {QStringLiteral("export"), QStringLiteral("导出客户"), bool(action<AreaSlot::clientExport>())},
        {QStringLiteral("refresh"), QStringLiteral("刷新列表"), true},
    };
    if (!isLocalDataMode()) {
        out.append({QStringLiteral("merge"), QStringLiteral("合并客户"), bool(action<AreaSlot::clientMerge>())});
        out.append({QStringLiteral("recycle"), QStringLiteral("客户回收站"), bool(action<AreaSlot::clientRecycleBin>())});
    }
    return out;
}

void ClientListPage::runMenuEntry(const QString &id)
{
    if (id == u"refresh") {
        startLoad();
        return;
    }
    std::function<void(ClientListPage &)> run;
    if (id == u"columns")
        run = action<AreaSlot::clientColumnSettings>();
    else if (id == u"import")
        run = action<AreaSlot::clientImport>();
    else if (id == u"export")
        run = action<AreaSlot::clientExport>();
    else if (id == u"merge")
        run = action<AreaSlot::clientMerge>();
    else if (id == u"recycle")
        run = action<AreaSlot::clientRecycleBin>();
    if (run)
        run(*this);
}

void ClientListPage::openClient(const Client &client, bool showSalesSummary, std::optional<QString> dealId)
{
    if (m_inputs.clientOpened)
        m_inputs.clientOpened(client.id, client.name);
    if (const auto open = action<AreaSlot::clientOpen>())
        open(*this, client, showSalesSummary, std::move(dealId));
}

// ---------------------------------------------------------------- start and load

QCoro::Task<> ClientListPage::start()
{
    QPointer<ClientListPage> self(this);
    std::optional<ClientColumns> stored = loadClientListColumns();
    if (!stored) {
        m_columns = defaultClientColumns();
        saveClientListColumns(m_columns);
    } else {
        m_columns = std::move(*stored);
    }
    m_columnsLoaded = true;

    // The merge works on a copy so a closed page is never written to.
    auto merging = [](ClientColumns columns) -> QCoro::Task<std::pair<std::optional<QList<CustomFieldDef>>, ClientColumns>> {
        auto merge = mergeCustomFieldColumns(ApiClient::instance(), columns);
        auto defs = co_await merge;
        co_return std::make_pair(std::move(defs), std::move(columns));
    };
    setCustomFieldsLoading(!isLocalDataMode());
    auto merge = merging(m_columns);

    if (std::optional<RestoredClientFilters> restored = loadClientListFilters(m_columns)) {
        m_filters = restored->filters;
        if (restored->sortColumn) {
            m_sortColumn = restored->sortColumn;
            m_sortOrder = restored->sortOrder;
        }
        if (restored->sortCleared)
            saveClientListFilters(m_filters);
    }
    refresh();
    auto first = load();
    co_await first;
    if (!self)
        co_return;
    m_firstPageLoaded = true;
    openPendingClient();

    auto [defs, merged] = co_await merge;
    if (!self)
        co_return;
    if (!defs)
        m_customColumnsFailed = true;
    else if (!isLocalDataMode())
        applyDefinitions(*defs);
    setCustomFieldsLoading(false);
    refresh();
}

QCoro::Task<> ClientListPage::retryCustomFieldColumns()
{
    QPointer<ClientListPage> self(this);
    if (m_customFieldsLoading)
        co_return;
    setCustomFieldsLoading(true);
    ClientColumns columns = m_columns;
    auto merge = mergeCustomFieldColumns(ApiClient::instance(), columns);
    std::optional<QList<CustomFieldDef>> defs = co_await merge;
    if (!self)
        co_return;
    if (defs && !isLocalDataMode())
        applyDefinitions(*defs);
    setCustomFieldsLoading(false);
    refresh();
}

void ClientListPage::applyDefinitions(const QList<CustomFieldDef> &definitions)
{
    mergeDefinitionsIntoColumns(definitions, m_columns);
    // Columns of fields this space no longer has (another space's, or deleted
    // elsewhere) would show empty; their filters would keep counting.
    bool filtersChanged = false;
    for (const QString &id : dropColumnsWithoutDefinition(definitions, m_columns)) {
        filtersChanged = filtersChanged || m_filters.find(id);
        m_filters.remove(id);
        if (m_sortColumn == id) {
            m_sortColumn.reset();
            m_sortOrder = SortOrder::none;
        }
    }
    m_defs = definitions;
    m_customColumnsFailed = false;
    saveClientListColumns(m_columns);
    if (filtersChanged)
        saveClientListFilters(m_filters);
}

void ClientListPage::setCustomFieldsLoading(bool loading)
{
    if (m_customFieldsLoading == loading)
        return;
    m_customFieldsLoading = loading;
    Q_EMIT customFieldsLoadingChanged(loading);
}

ClientQuery ClientListPage::buildQuery() const
{
    ClientQuery q = buildClientQuery(m_filters, m_columns, m_keyword);
    q.offset = qint64(m_page - 1) * clientPageSize;
    q.limit = clientPageSize;
    if (m_sortColumn && m_sortOrder != SortOrder::none) {
        q.sortBy = m_sortColumn;
        q.sortOrder = m_sortOrder == SortOrder::asc ? QStringLiteral("asc") : QStringLiteral("desc");
    }
    q.includeFacets = true;
    return q;
}

void ClientListPage::startLoad(std::optional<int> page)
{
    auto task = load(page);
    Q_UNUSED(task)
}

QCoro::Task<> ClientListPage::load(std::optional<int> page)
{
    QPointer<ClientListPage> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    if (page)
        m_page = *page;
    refresh();
    std::exception_ptr failure;
    try {
        const ClientQuery query = buildQuery();
        std::shared_ptr<ClientRepository> repo = clientRepository();
        auto listing = repo->list(query);
        ClientPage result = co_await listing;
        if (!self)
            co_return;
        if (generation != m_generation) {
            Q_EMIT loadFinished();
            co_return;
        }
        if (result.failed)
            throw std::runtime_error("客户列表加载失败");
        m_error = false;
        if (result.items.empty() && m_page > 1 && result.total > 0) {
            // The last page emptied (deletes elsewhere): back to the first.
            startLoad(1);
            co_return;
        }
        m_rows = std::move(result.items);
        m_total = result.total;
        m_loading = false;
        m_facets = clientFacetsOf(result.facets);
        refresh();
        Q_EMIT loadFinished();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    Logger::error(QStringLiteral("加载客户列表失败"), kTag, describeException(failure));
    if (!self || generation != m_generation) {
        if (self)
            Q_EMIT loadFinished();
        co_return;
    }
    m_loading = false;
    m_error = true;
    refresh();
    showErrorToastFor(this, QStringLiteral("加载客户列表失败，请稍后重试"),
                      {.onRetry = [self] {
                           if (self)
                               self->startLoad();
                       },
                       .title = QStringLiteral("加载失败")});
    Q_EMIT loadFinished();
}

void ClientListPage::onSearchChanged(const QString &text)
{
    m_searchTimer->stop();
    const QString trimmed = text.trimmed();
    const std::optional<QString> next = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    m_keywordChanged = m_keywordChanged || next != m_keyword;
    m_keyword = next;
    m_searchTimer->start();
}

// ---------------------------------------------------------------- selection and the open request

void ClientListPage::setRowSelected(const QString &id, bool selected)
{
    if (selected)
        m_selection.insert(id);
    else
        m_selection.remove(id);
    refresh();
}

void ClientListPage::setPageSelected(bool selected)
{
    for (const Client &c : m_rows) {
        if (selected)
            m_selection.insert(c.id);
        else
            m_selection.remove(c.id);
    }
    refresh();
}

void ClientListPage::clearSelection()
{
    m_selection.clear();
    refresh();
}

void ClientListPage::setOpenRequest(const ClientOpenRequest &request)
{
    m_request = request;
    if (m_firstPageLoaded)
        openPendingClient();
}

void ClientListPage::openPendingClient()
{
    if (!m_request.clientId || m_openedRequest == m_request)
        return;
    // Each distinct request opens once; it is cleared as soon as the open has
    // started, and the slot's filler holds on to it while it fetches the client.
    m_openedRequest = m_request;
    const ClientOpenRequest request = m_request;
    if (const auto open = action<AreaSlot::clientOpenById>())
        open(*this, request);
    if (m_inputs.requestConsumed)
        m_inputs.requestConsumed();
}

// ---------------------------------------------------------------- filters and sort

void ClientListPage::setSort(const QString &columnId, SortOrder order)
{
    for (ColumnFilter &f : m_filters.items()) {
        if (f.columnId != columnId)
            f.sortOrder = SortOrder::none;
    }
    if (order == SortOrder::none) {
        for (ColumnFilter &f : m_filters.items())
            f.sortOrder = SortOrder::none;
        m_sortColumn.reset();
    } else {
        m_filters.entry(columnId).sortOrder = order;
        m_sortColumn = columnId;
    }
    m_sortOrder = order;
}

void ClientListPage::toggleSort(const QString &columnId)
{
    const SortOrder current = m_sortColumn == columnId ? m_sortOrder : SortOrder::none;
    const SortOrder next = nextSortOrder(current);
    m_filters.entry(columnId).sortOrder = next;
    setSort(columnId, next);
    refresh();
    saveClientListFilters(m_filters);
    startLoad(1);
}

void ClientListPage::afterFilterChange(const QMap<QString, QString> &before)
{
    refresh();
    saveClientListFilters(m_filters);
    startLoad(1);
    if (!m_selection.isEmpty() && buildClientFilterQuery(m_filters, m_columns) != before)
        clearSelection();
}

void ClientListPage::applyColumnFilter(const ColumnFilterApply &apply)
{
    const QMap<QString, QString> before = buildClientFilterQuery(m_filters, m_columns);
    ColumnFilter &f = m_filters.entry(apply.columnId);
    auto setText = [](std::optional<QString> &field, const std::optional<QString> &value) {
        field = value && !value->isEmpty() ? value : std::nullopt;
    };
    setText(f.searchKeyword, apply.keyword);
    f.selectedValues = apply.values && !apply.values->isEmpty() ? apply.values : std::nullopt;
    setText(f.numberFrom, apply.numberFrom);
    setText(f.numberTo, apply.numberTo);
    if (apply.sortOrder) {
        f.sortOrder = *apply.sortOrder;
        setSort(apply.columnId, *apply.sortOrder);
    }
    afterFilterChange(before);
}

QCoro::Task<> ClientListPage::pickFilterDate(QString columnId, bool isFrom)
{
    QPointer<ClientListPage> self(this);
    const ColumnFilter *f = m_filters.find(columnId);
    const std::optional<DateTime> from = f ? f->dateFrom : std::nullopt;
    const std::optional<DateTime> to = f ? f->dateTo : std::nullopt;
    const std::optional<DateTime> &bound = isFrom ? from : to;
    const QDate initial = bound ? bound->date() : QDate::currentDate();
    auto picking = showDatePicker(this, initial, QDate(2020, 1, 1), QDate(2030, 1, 1));
    const std::optional<QDate> picked = co_await picking;
    if (!self || !picked)
        co_return;
    const DateTime day = DateTime::local(picked->year(), picked->month(), picked->day());
    if (isFrom)
        setDateFilter(columnId, day, to);
    else
        setDateFilter(columnId, from, day);
}

void ClientListPage::setDateFilter(const QString &columnId, std::optional<DateTime> from, std::optional<DateTime> to)
{
    const QMap<QString, QString> before = buildClientFilterQuery(m_filters, m_columns);
    ColumnFilter &f = m_filters.entry(columnId);
    f.dateFrom = from;
    f.dateTo = to;
    f.searchKeyword.reset();
    f.selectedValues.reset();
    if (m_popup)
        m_popup->refreshDates(m_filters);
    afterFilterChange(before);
}

void ClientListPage::clearColumnFilter(const QString &columnId)
{
    const QMap<QString, QString> before = buildClientFilterQuery(m_filters, m_columns);
    m_filters.remove(columnId);
    if (m_sortColumn == columnId) {
        m_sortColumn.reset();
        m_sortOrder = SortOrder::none;
    }
    if (m_popup)
        m_popup->refreshDates(m_filters);
    afterFilterChange(before);
}

void ClientListPage::clearAllFilters()
{
    const QMap<QString, QString> before = buildClientFilterQuery(m_filters, m_columns);
    m_filters.clear();
    m_sortColumn.reset();
    m_sortOrder = SortOrder::none;
    afterFilterChange(before);
}

bool ClientListPage::clearColumnFilterIfSet(const QString &columnId)
{
    const ColumnFilter *f = m_filters.find(columnId);
    if (!f || !f->isActiveOrSorted())
        return false;
    clearColumnFilter(columnId);
    return true;
}

void ClientListPage::columnsChanged()
{
    if (m_popupColumn && !findColumn(m_columns, *m_popupColumn)) {
        QPointer<ClientListPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->closePopup();
        });
    } else if (const ClientColumn *c = m_popupColumn ? findColumn(m_columns, *m_popupColumn) : nullptr;
               c && m_popup
               && (m_popup->column().displayLabel() != c->displayLabel()
                   || m_popup->column().customType != c->customType
                   || m_popup->column().customOptions != c->customOptions)) {
        // The popup keeps the column it opened with: a renamed or retyped one opens again.
        QPointer<ClientListPage> self(this);
        const QString id = c->id;
        QTimer::singleShot(0, this, [self, id] {
            if (!self)
                return;
            self->closePopup();
            self->toggleFilterPopup(id);
        });
    }
    refresh();
}

// ---------------------------------------------------------------- popup

void ClientListPage::closePopup()
{
    m_popupColumn.reset();
    if (m_popup) {
        m_popup->hide();
        m_popup->deleteLater();
    }
    m_popup = nullptr;
    refreshTable();
}

void ClientListPage::toggleFilterPopup(const QString &columnId)
{
    if (m_popupColumn == columnId) {
        closePopup();
        return;
    }
    const ClientColumn *column = findColumn(m_columns, columnId);
    if (!column)
        return;
    if (m_popup) {
        m_popup->hide();
        m_popup->deleteLater();
    }
    m_popupColumn = columnId;
    QPointer<ClientListPage> self(this);
    ColumnFilterPopupActions actions;
    actions.apply = [self](const ColumnFilterApply &a) {
        if (self)
            self->applyColumnFilter(a);
    };
    actions.clear = [self](const QString &id) {
        if (self)
            self->clearColumnFilter(id);
    };
    actions.pickDate = [self](const QString &id, bool isFrom) {
        if (!self)
            return;
        auto picking = self->pickFilterDate(id, isFrom);
        Q_UNUSED(picking)
    };
    actions.close = [self] {
        if (self)
            self->closePopup();
    };
    m_popup = new ColumnFilterPopup(*column, m_filters, m_facets, isLocalDataMode(), std::move(actions), this);
    placePopup();
    m_popup->show();
    m_popup->raise();
    refreshTable();
}

void ClientListPage::placePopup()
{
    if (!m_popup || !m_popupColumn)
        return;
    double x = 90;
    double half = 60;
    for (const ClientColumn &c : m_columns) {
        if (!c.visible)
            continue;
        if (c.id == *m_popupColumn) {
            half = c.width / 2;
            break;
        }
        x += c.width;
    }
    x += half - 130 - m_scrollX;
    x = std::clamp(x, 12.0, std::max(12.0, double(width() - 272)));
    const int y = m_table->isVisible() ? m_table->mapTo(this, QPoint(0, 0)).y() + 36 + 4 : 92;
    m_popupPos = QPoint(int(x), y);
    m_popup->move(m_popupPos);
}

void ClientListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePopup();
}

// ---------------------------------------------------------------- drawing

bool ClientListPage::isFiltered() const
{
    return m_filters.activeCount() > 0 || m_keyword.has_value();
}

void ClientListPage::refresh()
{
    refreshToolbar();
    m_banner->setVisible(m_customColumnsFailed && !isLocalDataMode());
    QWidget *shown = m_table;
    // Rows stay while a reload runs; the toolbar's ring shows it.
    if (!m_columnsLoaded || (m_loading && m_rows.empty()))
        shown = m_loadingView;
    else if (m_error && m_rows.empty())
        shown = m_errorView;
    else if (m_rows.empty())
        shown = isFiltered() ? m_filteredEmptyView : m_emptyView;
    m_body->setCurrentWidget(shown);
    refreshTable();
}

void ClientListPage::refreshTable()
{
    ClientTableInput in;
    in.columns = visibleColumns(m_columns);
    in.clients = m_rows;
    in.selected = m_selection;
    in.filters = m_filters;
    in.sortColumn = m_sortColumn;
    in.sortOrder = m_sortOrder;
    in.openFilterColumn = m_popupColumn;
    in.total = m_total;
    in.page = m_page;
    in.localDataMode = isLocalDataMode();
    in.canEdit = bool(action<AreaSlot::companyDialog>());
    in.canDelete = bool(action<AreaSlot::clientDelete>());
    m_table->setInput(in);
}

void ClientListPage::refreshToolbar()
{
    const int active = m_filters.activeCount();
    const bool sorted = m_sortColumn && m_sortOrder != SortOrder::none;
    m_summary->setVisible(active > 0 || sorted);
    m_summaryText->setText(filterStatusText(active, sorted));
    m_summaryIcon->setGlyph(active == 0 ? Glyph::arrowUp : Glyph::search);
    if (!m_selection.isEmpty()) {
        m_count->setText(QStringLiteral("已选 ") + QString::number(m_selection.size()) + QStringLiteral(" 项"));
        m_count->show();
    } else {
        m_count->setText(QStringLiteral("共 ") + QString::number(m_total) + QStringLiteral(" 家客户"));
        m_count->setVisible(!m_loading);
    }
    m_busy->setVisible(m_loading && !m_rows.empty());
    const bool selecting = !m_selection.isEmpty();
    m_batchDelete->setVisible(selecting);
    m_cancelSelection->setVisible(selecting);
    m_add->setVisible(!selecting);
    m_menu->setVisible(!selecting);
    if (action<AreaSlot::clientsDeleteSelected>()) {
        m_batchDelete->setOnPressed([this] {
            if (const auto deleteSelected = action<AreaSlot::clientsDeleteSelected>())
                deleteSelected(*this);
        });
    } else {
        m_batchDelete->setOnPressed({});
    }
    // Both add buttons stay off until the company dialog fills its slot.
    const bool canAdd = bool(action<AreaSlot::companyDialog>());
    for (CorvanaButton *add : {m_add, m_emptyAdd}) {
        if (canAdd) {
            add->setOnPressed([this] {
                if (const auto open = action<AreaSlot::companyDialog>())
                    open(*this, std::nullopt);
            });
        } else {
            add->setOnPressed({});
        }
    }
}

} // namespace corvana

#include "moc_client_list_page.cpp"
