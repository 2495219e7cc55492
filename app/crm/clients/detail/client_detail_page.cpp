/*
 * Runs the client page: it holds the client, deals, follow-ups, contracts and assets, and pushes
 * them to the header, profile and deal column through redraw. Loads are coroutines that set a
 * loading flag, await a source and write the answer back, provided the page still exists and no
 * newer load of the same block has started. A full reload reads the client before the deals, then
 * the summaries and contracts that depend on them. Edits, sync notices and tab changes come back
 * through the same loads and redraw.
 */
#include "app/crm/clients/detail/client_detail_page.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/custom_fields/custom_field_service.h"
#include "app/crm/clients/detail/client_assets_loader.h"
#include "app/crm/clients/detail/client_deal_parts.h"
#include "app/crm/clients/detail/client_detail_body.h"
#include "app/crm/clients/detail/client_detail_header.h"
#include "app/crm/clients/detail/client_profile_column.h"
#include "app/crm/clients/detail/custom_field_defs_gate.h"
#include "app/crm/clients/forms/industry_picker_dialog.h"
#include "app/crm/clients/list/client_columns.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contacts/followups/ui/followup_timeline_state.h"
#include "app/crm/contacts/widgets/contacts_section.h"
#include "app/crm/deals/panel/client_panel_tabs.h"
#include "app/crm/deals/panel/deals_column.h"
#include "app/crm/deals/panel/followup_editor_flow.h"
#include "app/crm/deals/panel/project_selection.h"
#include "app/crm/deals/project_repository.h"
#include "app/crm/deals/summary/sales_summary_button.h"
#include "app/crm/deals/summary/sales_summary_dialog.h"
#include "app/crm/deals/summary/sales_summary_state.h"
#include "app/crm/deals/widgets/followup_attachment_dialog.h"
#include "app/crm/deals/widgets/project_flows.h"
#include "app/crm/deals/widgets/won_contract_prompt.h"
#include "app/data/sync/sync_runner.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("ClientDetail");
const QString kFollowupsFailed = QStringLiteral("跟进记录加载失败，请重试");
const QString kAssetsFailed = QStringLiteral("加载失败，请稍后重试");

// Every stage other than these two counts as active, for the profile's deal count as well as for
// the summary dialog.
bool isClosedStage(const QString &stage)
{
    return stage == u"won" || stage == u"lost";
}

// Turning the selection into an optional id lets "no deal" be compared like any other value, so
// going from none to a deal counts as a change.
std::optional<QString> idOf(const std::optional<Project> &deal)
{
    return deal ? std::optional<QString>(deal->id) : std::nullopt;
}

// Made outside the editing coroutine: GCC 12 mishandles capturing lambdas in one.
std::function<QCoro::Task<std::optional<QString>>(QWidget *, std::optional<QString>)>
industryChooser(const AppPalette *palette)
{
    return [palette](QWidget *context, std::optional<QString> current) {
        return showIndustryPickerDialog(context, std::move(current), *palette);
    };
}

// The default for m_openInfoEditor. The page calls the editor through that member, so another
// function with this signature can take its place.
QCoro::Task<std::optional<Client>> openEditor(QWidget *context, ClientInfoEditorInputs inputs, const AppPalette &palette)
{
    return ClientInfoEditorDialog::show(context, std::move(inputs), palette);
}

// The contract area's loader; without it the page has no contracts.
QCoro::Task<std::vector<QVariant>> areaContracts(QString clientId)
{
    const auto load = ShellRegistry::instance().slot<AreaSlot::clientContracts>();
    // An unset slot is not an error: the page gets an empty list and marks the contracts as
    // loaded.
    if (!load)
        co_return std::vector<QVariant>{};
    auto loading = load(std::move(clientId));
    co_return co_await loading;
}

// The deal flows' reloads, each holding the page by a guard.
QCoro::Task<> reloadDealsOf(QPointer<ClientDetailPage> page, std::optional<QSet<QString>> knownIds)
{
    if (!page)
        co_return;
    // The page is used just to start the load and is not touched after the await, as it may have
    // been destroyed by then.
    auto loading = page->loadClientProjects(std::move(knownIds));
    co_await loading;
}

QCoro::Task<> reloadDealsAndContractsOf(QPointer<ClientDetailPage> page)
{
    // The deals finish before the contracts start, and the page is checked in between because it
    // can disappear during the first await.
    auto deals = reloadDealsOf(page, std::nullopt);
    co_await deals;
    if (!page)
        co_return;
    auto contracts = page->loadClientContracts();
    co_await contracts;
}

// The page's background under everything.
class PageBackground : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppPalette::of(this).background);
    }
};

} // namespace

ClientDetailPage::ClientDetailPage(ClientDetailArgs args, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_client(m_args.client)
    , m_onBack(std::move(onBack))
    , m_summaryPending(m_args.showSalesSummary)
    , m_openInfoEditor(openEditor)
    , m_loadContracts(areaContracts)
{
    setObjectName(QStringLiteral("clientDetailPage"));
    // Callbacks given to widgets and flows use this guard. The lambdas below that capture this
    // directly belong to objects that are children of the page.
    QPointer<ClientDetailPage> self(this);
    // The gate is the page's child: it never outlives the page it loads for.
    m_gate = new CustomFieldDefsGate([this] { return loadCustomFieldDefs(); }, this);
    SalesSummaryPageContext summaryContext;
    summaryContext.clientId = m_client.id;
    summaryContext.clientName = m_client.name;
    // Handed over as functions, because the deals are not loaded yet and change with every reload;
    // the summary state thus reads the current list and selection.
    summaryContext.deals = [this] { return m_deals.items; };
    summaryContext.selectedDeal = [this] { return m_deals.selected; };
    m_salesSummaries = new ClientSalesSummaryState(std::move(summaryContext), this);
    connect(m_salesSummaries, &ClientSalesSummaryState::changed, this, &ClientDetailPage::redraw);

    auto *background = new PageBackground(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_column = column;

    ClientDetailHeader::Actions headerActions;
    headerActions.back = [self] {
        if (self)
            self->close();
    };
    headerActions.refresh = [self] {
        if (self) {
            auto reloading = self->reloadAll();
            Q_UNUSED(reloading);
        }
    };
    headerActions.onQuotationsChanged = m_args.onQuotationsChanged;
    m_header = new ClientDetailHeader(m_client, headerActions, background);
    column->addWidget(m_header);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    ClientProfileActions profileActions;
    profileActions.edit = [self] {
        if (self) {
            auto editing = self->editClientInfo();
            Q_UNUSED(editing);
        }
    };
    profileActions.showContracts = [self] {
        if (self)
            self->showContractsView();
    };
    // The profile column receives the gate, so the gate has to be created before it.
    m_profile = new ClientProfileColumn(profileActions, m_gate, background);
    m_profile->setFixedWidth(ClientProfileColumn::columnWidth);
    row->addWidget(m_profile);
    row->addWidget(new DividerLine(Qt::Vertical, background));

    m_contactFlows = new ClientContactsState(m_client.id, this);
    // The section needs its actions at construction and the contacts state needs the section, so
    // the link is closed in two steps: build with the actions, then attach.
    auto *contacts = new ContactsSection(m_contactFlows->sectionActions());
    m_contactFlows->attach(contacts);
    FollowupTimelineState::Sources sources;
    sources.companyId = m_client.id;
    sources.fetch = repositoryFollowupFetch();
    // Evaluated when the timeline asks, so a load uses the deal selected at that time and not the
    // one present at construction.
    sources.selection = [this] { return currentProjectSelection(m_deals.selected, m_client.defaultProjectId); };
    sources.dealsLoading = [this] { return m_deals.loading; };
    // The state is copied first, since redraw emits stateChanged and listeners should then find
    // the new follow-ups.
    sources.changed = [this] {
        takeTimeline();
        redraw();
    };
    m_timeline = new FollowupTimelineState(std::move(sources), this);
    // buildDealsColumn passes m_timeline to the column, so the timeline must already exist here.
    m_body = new ClientDetailBody(contacts, buildDealsColumn(), background);
    row->addWidget(m_body, 1);
    column->addLayout(row, 1);
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::idsReplaced, this, [this](const ReplacedIds &replaced) {
        auto following = followReplacedIds(replaced);
        Q_UNUSED(following);
    });
    // Another device's edits a sync brought in: a page left on the old record
    // would hand it to the info editor, and its save would write it back over them.
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::changesPulled, this, [this] {
        // Before start nothing has been loaded, and the first load will read the pulled data
        // anyway.
        if (!m_started)
            return;
        auto reloading = reloadAll();
        Q_UNUSED(reloading);
    });
    // Shows the record the page was opened with until the first load replaces it.
    redraw();
}

ClientDetailPage::~ClientDetailPage() = default;

void ClientDetailPage::start()
{
    // A second call does nothing, so the first load cannot be doubled. The flag also opens the
    // page to sync notices, which are ignored until then.
    if (m_started)
        return;
    m_started = true;
    auto loading = reloadAll();
    Q_UNUSED(loading);
}

int ClientDetailPage::headerHeight() const
{
    // The deal column's tab row sits right under the header, where a notice would land.
    const QWidget *tabs = m_dealsColumn ? m_dealsColumn->tabs() : nullptr;
    // The lower of the two edges is returned. With a header ending at 56 and visible tabs ending
    // at 96 the result is 96; with hidden tabs it is 56.
    const int header = headerBottomOf(m_header, this);
    return tabs && tabs->isVisible() ? qMax(header, headerBottomOf(tabs, this)) : header;
}

void ClientDetailPage::setTopStrip(QWidget *strip)
{
    // Index 0 puts the strip above the header. The layout gives it a new parent, so the page's
    // widget tree owns it from here; null leaves the page as it is.
    if (strip)
        m_column->insertWidget(0, strip);
}

void ClientDetailPage::close()
{
    // Leaves the page through the caller's callback and does not close the widget itself. It hides
    // QWidget::close, which is not virtual, so a call through a QWidget pointer reaches Qt's
    // version.
    if (m_onBack)
        m_onBack();
}

void ClientDetailPage::setClient(const Client &client)
{
    ++m_clientGeneration; // newer than any refresh still on its way
    m_client = client;
    m_salesSummaries->setClientName(client.name);
    redraw();
}

void ClientDetailPage::redraw()
{
    // Rebuilds the complete input of each part from the members, so callers change state first and
    // then call this, without tracking which part is affected. It starts no load, which makes it
    // fine to call in the middle of one.
    m_header->setClient(m_client);
    ClientProfileInputs inputs;
    inputs.client = m_client;
    inputs.activeDealCount = activeDealCount();
    inputs.contractCount = int(m_contractsBlock.items.size());
    inputs.dealsLoading = m_deals.loading;
    inputs.contractsLoaded = m_contractsBlock.loaded;
    inputs.definitions = m_definitions;
    m_profile->setInputs(inputs);
    // The constructor creates the deal column late, so a redraw may find none and then updates
    // just the header and profile.
    if (m_dealsColumn) {
        DealsPanelState state;
        state.defaultProjectId = m_client.defaultProjectId;
        state.deals = m_deals.items;
        state.dealsLoading = m_deals.loading;
        state.dealsError = m_deals.error;
        state.selectedDeal = m_deals.selected;
        state.selectedIndex = m_deals.selectedIndex;
        state.contractsShown = m_contractsView;
        state.assetsShown = m_assetsView;
        state.contractsLoading = m_contractsBlock.loading;
        state.contractsCount = int(m_contractsBlock.items.size());
        // Grows with each finished contract load, which distinguishes a new list from an old one
        // of the same length.
        state.contractsRevision = m_contractsBlock.revision;
        state.assetsCount = int(m_assets.total);
        m_dealsColumn->refresh(state);
    }
    Q_EMIT stateChanged();
}

// ---------------------------------------------------------------- reloadAll

QCoro::Task<> ClientDetailPage::reloadAll()
{
    QPointer<ClientDetailPage> self(this);
    // Contacts, follow-ups (nothing while the first deals load runs) and assets
    // run alongside the deals.
    auto contacts = reloadClientContacts();
    // These tasks start running when called, and dropping the task object does not cancel them.
    // They go on by themselves while this coroutine continues with the client record.
    auto followups = loadProjectFollowups();
    auto assets = loadClientAssets();
    Q_UNUSED(contacts);
    Q_UNUSED(followups);
    Q_UNUSED(assets);
    // The record first: the list row the page was opened with may predate a
    // sync that moved the default deal, and the deals are ordered by it.
    auto reading = readClientAndDeals();
    // False means the page was destroyed during the read, so no member may be touched after it. A
    // record that could not be read does not stop the reload.
    const bool shown = co_await reading;
    if (!shown)
        co_return;
    // Both need the deals just loaded.
    auto summaries = loadDealSalesSummaries();
    auto contracts = loadClientContracts();
    Q_UNUSED(summaries);
    Q_UNUSED(contracts);
    auto definitions = reloadCustomFieldDefs();
    co_await definitions;
    if (!self)
        co_return;
    // Sent once contacts, client, deals and field definitions have been requested and the last
    // three have come back or failed. Summaries, contracts, assets and contacts may still be
    // loading.
    Q_EMIT reloaded();
    if (!m_summaryPending)
        co_return;
    // The route's request is the first load's: a refresh does not reopen it.
    m_summaryPending = false;
    auto summary = maybeOpenSalesSummary();
    co_await summary;
}

// ---------------------------------------------------------------- blocks

QCoro::Task<> ClientDetailPage::reloadClientContacts()
{
    auto loading = m_contactFlows->reloadClientContacts();
    co_await loading;
}

QCoro::Task<> ClientDetailPage::openContactDialog(std::optional<Contact> contact)
{
    auto opening = m_contactFlows->openContactDialog(std::move(contact));
    co_await opening;
}

QCoro::Task<> ClientDetailPage::confirmDeleteContact(Contact contact)
{
    auto asking = m_contactFlows->confirmDeleteContact(std::move(contact));
    co_await asking;
}

QCoro::Task<> ClientDetailPage::loadProjectFollowups()
{
    // The timeline drops an answer that a newer load overtook.
    auto loading = m_timeline->loadProjectFollowups();
    co_await loading;
}

void ClientDetailPage::takeTimeline()
{
    // Copies the timeline's state into the page's own block, so readers of the page see one
    // consistent snapshot. It is refreshed by the timeline's changed callback.
    m_followups.items = m_timeline->followups();
    m_followups.loading = m_timeline->isLoading();
    m_followups.loadingMore = m_timeline->isLoadingMore();
    m_followups.error = m_timeline->error();
    m_followups.hasMore = m_timeline->hasMore();
    m_followups.pageLoading = m_timeline->pager().loading;
    m_followups.generation = m_timeline->generation();
}

QWidget *ClientDetailPage::buildDealsColumn()
{
    // Callbacks in this method go through the guard, because the column's widgets and the flows
    // they start can call back late. Where a widget is expected, a vanished page answers null.
    QPointer<ClientDetailPage> self(this);
    ClientDealPartsActions partActions;
    partActions.setDefault = [self](const Project &deal) {
        if (self) {
            auto setting = setDefaultProjectFlow(self->dealPage(), deal.id);
            Q_UNUSED(setting);
        }
    };
    partActions.edit = [self](const Project &deal) {
        if (self) {
            auto editing = updateProjectFromPage(self->dealPage(), deal);
            Q_UNUSED(editing);
        }
    };
    partActions.remove = [self](const Project &deal) {
        if (self) {
            auto deleting = deleteProjectFlow(self->dealPage(), deal);
            Q_UNUSED(deleting);
        }
    };
    partActions.summaryButton = [self](const Project &deal) -> QWidget * {
        return self ? self->m_salesSummaries->makeSalesSummaryButton(deal) : nullptr;
    };
    partActions.contractsView = [self]() -> QWidget * { return self ? clientContractsView(*self) : nullptr; };
    partActions.assetsView = [self]() -> QWidget * { return self ? clientAssetsView(*self) : nullptr; };
    partActions.baseUrl = [] { return ApiClient::instance().baseUrl(); };

    DealsPanelActions actions;
    actions.selectProjectAt = [self](int index) {
        if (self)
            self->selectDeal(index);
    };
    actions.showTab = [self](int tab) {
        if (!self)
            return;
        // Tab 1 is contracts and tab 2 is assets; any other index falls back to the deals.
        if (tab == 1)
            self->showContractsView();
        else if (tab == 2)
            self->showAssetsView();
        else
            self->showDealsView();
    };
    actions.startCreateProject = [self] {
        if (self) {
            auto creating = createProjectFlow(self->dealPage());
            Q_UNUSED(creating);
        }
    };
    actions.reloadProjects = [self] {
        // No check is needed here, since reloadDealsOf takes the guard and tests it. No known ids
        // are passed, so the current selection is kept if its deal is still listed.
        auto loading = reloadDealsOf(self, std::nullopt);
        Q_UNUSED(loading);
    };
    actions.reloadFollowups = [self] {
        if (self) {
            auto loading = self->loadProjectFollowups();
            Q_UNUSED(loading);
        }
    };
    actions.loadMoreFollowups = [self] {
        if (self) {
            auto loading = self->m_timeline->loadMoreFollowups();
            Q_UNUSED(loading);
        }
    };
    actions.addFollowup = [self](const Project &deal) {
        // A new follow-up has no record but needs its deal's id. Editing, below, passes the record
        // and no deal.
        if (self)
            self->openFollowupEditor(std::nullopt, deal.id);
    };
    actions.card.edit = [self](const Followup &followup) {
        if (self)
            self->openFollowupEditor(followup, std::nullopt);
    };
    actions.card.remove = [self](const Followup &followup) {
        if (self) {
            auto deleting = self->m_timeline->confirmDeleteFollowup(followup, followupRepository());
            Q_UNUSED(deleting);
        }
    };
    actions.card.openAttachment = [self](const FollowupAttachment &attachment) {
        if (self)
            openFollowupAttachment(self, attachment, ApiClient::instance().baseUrl());
    };
    m_dealsColumn = new DealsColumn(clientDealPanelParts(std::move(partActions)), std::move(actions), m_timeline);
    return m_dealsColumn;
}

DealPage ClientDetailPage::dealPage()
{
    QPointer<ClientDetailPage> self(this);
    DealPage page;
    page.context = this;
    // The deal flows can run past the page's life, so these accessors return an empty client or
    // list instead of reading a destroyed page.
    page.client = [self] { return self ? self->client() : Client{}; };
    page.setClient = [self](const Client &client) {
        if (self)
            self->setClient(client);
    };
    page.projects = [self] { return self ? self->deals().items : std::vector<Project>{}; };
    // A flow that creates a deal can pass the ids known beforehand; loadClientProjects then
    // selects the first deal that is not among them.
    page.reloadProjects = [self](std::optional<QSet<QString>> knownIds) { return reloadDealsOf(self, std::move(knownIds)); };
    page.reloadProjectsAndContracts = [self] { return reloadDealsAndContractsOf(self); };
    page.hubRefresh = m_args.onQuotationsChanged;
    return page;
}

void ClientDetailPage::openFollowupEditor(std::optional<Followup> followup, std::optional<QString> dealId)
{
    QPointer<ClientDetailPage> self(this);
    FollowupEditorContext context;
    context.page = this;
    context.companyId = m_client.id;
    // The editor gets a copy of the deals, so a reload while it is open does not change its list.
    context.deals = m_deals.items;
    context.remote = sharedRemoteFollowupAttachments();
    // Neither reload is awaited: the save's toast shows at once.
    context.afterSave = [self] {
        if (!self)
            return;
        auto followups = self->m_timeline->reloadFollowupsAfterChange();
        Q_UNUSED(followups);
        auto deals = reloadDealsOf(self, std::nullopt);
        Q_UNUSED(deals);
    };
    context.refreshView = [self] {
        if (self)
            self->redraw();
    };
    context.onWon = [self](QString wonId, std::optional<QString> name) {
        if (!self)
            return;
        auto prompting = handleWonContractChoice(self->dealPage(), std::move(wonId), name.value_or(QString()));
        Q_UNUSED(prompting);
    };
    // The namespace is required: inside this class the plain name finds the member function, which
    // hides the free function that opens the editor.
    corvana::openFollowupEditor(std::move(context), std::move(followup), std::move(dealId));
}

QCoro::Task<> ClientDetailPage::loadClientAssets()
{
    if (isLocalDataMode()) {
        // Assets live in the cloud space only.
        m_assets.loading = false;
        m_assets.error.reset();
        redraw();
        co_return;
    }
    QPointer<ClientDetailPage> self(this);
    // Each load takes a new number and compares it after the await. If load 4 is still waiting
    // when load 5 starts, the answer of 4 finds 5 in the member and is dropped, whichever arrives
    // first.
    const quint64 generation = ++m_assetsGeneration;
    m_assets.loading = true;
    m_assets.error.reset();
    redraw();
    // Created at the first load and reused afterwards, so a factory set later does not affect a
    // page that already has its loader.
    if (!m_assetsLoader)
        m_assetsLoader = std::make_shared<ClientAssetsLoader>(makeClientAssetLists());
    // The local copy keeps the loader alive until its coroutine is done, even if the page is
    // destroyed during the request.
    auto loader = m_assetsLoader;
    ClientAssetsResult result;
    bool raised = false;
    try {
        auto loading = loader->loadFirstPage(m_client.id);
        result = co_await loading;
    } catch (...) {
        Logger::error(QStringLiteral("加载客户资产失败"), kTag, describeException(std::current_exception()));
        raised = true;
    }
    if (!self || generation != m_assetsGeneration)
        co_return;
    // An exception and a reported failure are treated alike. The earlier lists and total stay in
    // place beside the error, so the tab's count does not drop to zero.
    if (raised || result.failed) {
        m_assets.error = kAssetsFailed;
    } else {
        m_assets.artifacts = std::move(result.artifacts);
        m_assets.experienceCards = std::move(result.experienceCards);
        m_assets.total = result.total;
        m_assets.error.reset();
    }
    m_assets.loading = false;
    redraw();
}

QCoro::Task<> ClientDetailPage::loadClientProjects(std::optional<QSet<QString>> knownIds)
{
    // Loads the client's deals, puts the default one first and decides which is selected. Passing
    // knownIds marks the ids that existed before a change, so a newly created deal gets the
    // selection.
    QPointer<ClientDetailPage> self(this);
    const quint64 generation = ++m_dealsGeneration;
    m_deals.loading = true;
    redraw();
    std::vector<Project> deals;
    std::optional<QString> error;
    try {
        auto repository = projectRepository();
        auto listing = repository->listByCompany(m_client.id);
        deals = co_await listing;
    } catch (...) {
        Logger::error(QStringLiteral("加载客户项目列表失败"), kTag, describeException(std::current_exception()));
        error = QStringLiteral("商机列表加载失败，请重试");
        // After a failure the list is empty, so no index is found below and the selection is
        // cleared along with the items.
        deals.clear();
    }
    if (!self || generation != m_dealsGeneration)
        co_return;
    const std::optional<QString> defaultId = m_client.defaultProjectId;
    // Moves the default deal to the front and keeps the order of the others: with C as default, A
    // B C D becomes C A B D. A default that is not listed changes nothing.
    if (defaultId) {
        auto it = std::find_if(deals.begin(), deals.end(), [&](const Project &p) { return p.id == *defaultId; });
        if (it != deals.end())
            std::rotate(deals.begin(), it, it + 1);
    }
    auto indexOf = [&deals](const QString &id) -> std::optional<int> {
        for (int i = 0; i < int(deals.size()); ++i) {
            if (deals[size_t(i)].id == id)
                return i;
        }
        return std::nullopt;
    };
    // The first rule that finds a deal wins: a new deal, the one selected before, the one the page
    // was opened for, the default, then the first in the list. With deals 7, 8, 9, known ids 7 and
    // 8, and 7 selected before, the result is 9; without known ids it stays 7.
    std::optional<int> index;
    if (knownIds) {
        for (int i = 0; i < int(deals.size()) && !index; ++i) {
            if (!knownIds->contains(deals[size_t(i)].id))
                index = i;
        }
    }
    // Read after the await, so a deal the user picked during the load is respected.
    const std::optional<QString> before = idOf(m_deals.selected);
    if (!index && before)
        index = indexOf(*before);
    if (!index && m_args.initialProjectId)
        index = indexOf(*m_args.initialProjectId);
    if (!index && defaultId)
        index = indexOf(*defaultId);
    if (!index && !deals.empty())
        index = 0;
    m_deals.items = std::move(deals);
    m_deals.error = std::move(error);
    m_deals.loading = false;
    m_deals.selectedIndex = index.value_or(0);
    // Taken from m_deals.items because the local vector has been moved from. The index still fits,
    // as the order did not change. Without a deal selectedIndex is 0, so an empty selection shows
    // in selected and not in the index.
    m_deals.selected = index ? std::optional<Project>(m_deals.items[size_t(*index)]) : std::nullopt;
    redraw();
    // Follow-ups belong to the selected deal and are loaded again only if its id changed. On the
    // first load the id goes from none to a deal, which starts the first real read.
    if (idOf(m_deals.selected) != before) {
        auto followups = loadProjectFollowups();
        Q_UNUSED(followups);
    }
}

QCoro::Task<> ClientDetailPage::loadDealSalesSummaries()
{
    // The state drops an answer that a newer load overtook and tells a failure.
    auto loading = m_salesSummaries->loadSalesSummaries();
    co_await loading;
}

QCoro::Task<> ClientDetailPage::loadClientContracts()
{
    QPointer<ClientDetailPage> self(this);
    const bool local = isLocalDataMode();
    const quint64 generation = ++m_contractsGeneration;
    // On the device the tab shows no loading state, and the previous contents stay until the new
    // list arrives.
    if (!local) {
        m_contractsBlock.loading = true;
        m_contractsBlock.error.reset();
        redraw();
    }
    std::vector<QVariant> contracts;
    bool failed = false;
    try {
        auto loading = m_loadContracts(m_client.id);
        // The client id is passed along before the suspension; up to the check below, no member is
        // used, as the page may be gone.
        contracts = co_await loading;
    } catch (...) {
        Logger::error(local ? QStringLiteral("加载本地合同失败") : QStringLiteral("加载合同失败"), kTag,
                      describeException(std::current_exception()));
        failed = true;
    }
    if (!self || generation != m_contractsGeneration)
        co_return;
    // Unlike the assets, a failed contract load empties the list. The loaded flag stays false,
    // which lets showContractsView try again.
    m_contractsBlock.items = failed ? std::vector<QVariant>{} : std::move(contracts);
    m_contractsBlock.loading = false;
    m_contractsBlock.loaded = !failed;
    m_contractsBlock.error = failed ? std::optional<QString>(QStringLiteral("合同加载失败，请重试")) : std::nullopt;
    ++m_contractsBlock.revision;
    redraw();
}

// ---------------------------------------------------------------- custom fields

QCoro::Task<bool> ClientDetailPage::loadCustomFieldDefs()
{
    if (isLocalDataMode())
        co_return true; // no custom fields on the device
    QPointer<ClientDetailPage> self(this);
    auto loading = CustomFieldService::loadDefinitions(ApiClient::instance());
    std::optional<QList<CustomFieldDef>> list = co_await loading;
    // The page is gone, so neither definitions nor toast can be set; the waiting caller still
    // learns whether the request succeeded.
    if (!self)
        co_return list.has_value();
    // No list means the load failed, whereas an empty list is a valid answer from a space without
    // custom fields. The old definitions stay in place on failure.
    if (!list) {
        showCustomFieldDefsError();
        co_return false;
    }
    m_definitions = std::move(*list);
    redraw();
    co_return true;
}

void ClientDetailPage::showCustomFieldDefsError()
{
    QPointer<ClientDetailPage> self(this);
    ErrorToastOptions options;
    options.title = QStringLiteral("加载失败");
    // The retry uses the forced reload. The toast may outlast the page, so the guard is tested at
    // the tap.
    options.onRetry = [self] {
        if (self) {
            auto reloading = self->reloadCustomFieldDefs();
            Q_UNUSED(reloading);
        }
    };
    showErrorToast(this, QStringLiteral("自定义字段加载失败，暂时无法查看和修改自定义字段"), options);
}

QCoro::Task<bool> ClientDetailPage::withCustomFieldDefs(bool force)
{
    // Requests go through the gate, which was given loadCustomFieldDefs as its loader. The flag
    // separates a plain wait from a forced reload.
    auto waiting = m_gate->withCustomFieldDefs(force);
    co_return co_await waiting;
}

QCoro::Task<bool> ClientDetailPage::ensureCustomFieldDefs()
{
    // On the device there are no definitions to wait for, so the editor can open at once.
    if (isLocalDataMode())
        co_return true;
    auto waiting = withCustomFieldDefs(false);
    co_return co_await waiting;
}

QCoro::Task<> ClientDetailPage::reloadCustomFieldDefs()
{
    // The result is dropped because loadCustomFieldDefs already shows the error toast on failure.
    auto waiting = withCustomFieldDefs(true);
    co_await waiting;
}

// ---------------------------------------------------------------- editing

QCoro::Task<> ClientDetailPage::editClientInfo()
{
    QPointer<ClientDetailPage> self(this);
    // The editor's columns are derived from the definitions, so they have to be present before it
    // opens.
    auto ensuring = ensureCustomFieldDefs();
    const bool ready = co_await ensuring;
    if (!ready || !self)
        co_return; // a failed load has shown its toast
    const AppPalette *palette = &AppPalette::of(this);
    ClientInfoEditorInputs inputs;
    // The editor works on a copy of the client; nothing on the page changes until it returns a
    // saved record.
    inputs.client = m_client;
    inputs.columns = editableClientColumns(m_definitions);
    inputs.definitions = m_definitions;
    inputs.chooseIndustry = industryChooser(palette);
    auto opening = m_openInfoEditor(this, std::move(inputs), *palette);
    std::optional<Client> saved = co_await opening;
    // An empty answer means nothing was saved, so the page keeps its record.
    if (!saved || !self)
        co_return;
    // The editor's answer shows at once, the repository's copy right after.
    m_client = std::move(*saved);
    redraw();
    // readClient raises the client generation as soon as it starts, so an older read still under
    // way cannot overwrite the saved record.
    auto refreshing = refreshClient();
    co_await refreshing;
}

QCoro::Task<> ClientDetailPage::refreshClient()
{
    QPointer<ClientDetailPage> self(this);
    auto reading = readClient();
    const bool stored = co_await reading;
    // Stops if the read failed, was overtaken or outlived the page; the deals are reloaded only
    // after a fresh record, whose default deal decides their order.
    if (!stored || !self)
        co_return;
    auto loading = loadClientProjects();
    co_await loading;
}

QCoro::Task<> ClientDetailPage::followReplacedIds(ReplacedIds replaced)
{
    // A replacement matters if it touches the client, its default deal or a listed deal. Other
    // notices, and those before start, are ignored without a request.
    bool held = replaced.touchesClient(m_client.id)
        || (m_client.defaultProjectId && replaced.replaces(*m_client.defaultProjectId));
    for (const Project &deal : m_deals.items)
        held = held || replaced.replaces(deal.id);
    if (!m_started || !held)
        co_return;
    // The selection is renamed before the reload, because loadClientProjects looks for the earlier
    // id in the new list. If "tmp-1" became "42", looking for "tmp-1" would find nothing and the
    // selection would jump to another deal.
    if (m_deals.selected)
        m_deals.selected->id = replaced.currentOf(m_deals.selected->id);
    // The opening deal is one of the fallbacks in that search, so it has to follow the change as
    // well.
    if (m_args.initialProjectId)
        m_args.initialProjectId = replaced.currentOf(*m_args.initialProjectId);
    auto reading = readClientAndDeals();
    const bool shown = co_await reading;
    if (!shown)
        co_return;
    // The selection kept its deal under the new id, so the deals load did not
    // read the follow-ups that moved onto it.
    auto followups = loadProjectFollowups();
    co_await followups;
}

QCoro::Task<bool> ClientDetailPage::readClientAndDeals()
{
    QPointer<ClientDetailPage> self(this);
    auto reading = readClient();
    // The result is not used on purpose of order alone: deals load even when the record could not
    // be read, using the client already held.
    co_await reading;
    if (!self)
        co_return false;
    auto dealsLoading = loadClientProjects();
    co_await dealsLoading;
    // True means that the page still exists, not that the data arrived, so callers may go on using
    // it.
    co_return !self.isNull();
}

QCoro::Task<bool> ClientDetailPage::readClient()
{
    QPointer<ClientDetailPage> self(this);
    // Shares its counter with setClient, so a record set by a deal flow during the read wins over
    // the answer still on its way.
    const quint64 generation = ++m_clientGeneration;
    std::optional<Client> fresh;
    try {
        auto repository = clientRepository();
        auto getting = repository->getById(m_client.id);
        fresh = co_await getting;
    } catch (...) {
        Logger::warning(QStringLiteral("刷新客户失败: ") + describeException(std::current_exception()), kTag);
    }
    // A failure, a missing record or an overtaken read leaves the shown client unchanged and
    // returns false.
    if (!fresh || !self || generation != m_clientGeneration)
        co_return false;
    m_client = std::move(*fresh);
    redraw();
    co_return true;
}

// ---------------------------------------------------------------- views

void ClientDetailPage::showDealsView()
{
    // Both flags off is what selects the deals tab; the three show methods never leave both on.
    m_contractsView = false;
    m_assetsView = false;
    redraw();
}

void ClientDetailPage::showContractsView()
{
    m_contractsView = true;
    m_assetsView = false;
    redraw();
    // Also the retry of a failed load; a loaded list is not read again.
    if (!m_contractsBlock.loaded) {
        auto loading = loadClientContracts();
        Q_UNUSED(loading);
    }
}

void ClientDetailPage::showAssetsView()
{
    m_contractsView = false;
    m_assetsView = true;
    redraw();
}

void ClientDetailPage::selectDeal(int index)
{
    // An index from the view may be stale after a reload has shortened the list, so it is checked
    // before use.
    if (index < 0 || index >= int(m_deals.items.size()))
        return;
    const std::optional<QString> before = idOf(m_deals.selected);
    m_deals.selectedIndex = index;
    m_deals.selected = m_deals.items[size_t(index)];
    // Picking a deal leaves the contracts tab.
    m_contractsView = false;
    redraw();
    // Tapping the selected deal again does not reload its follow-ups.
    if (m_deals.selected->id != before) {
        auto loading = loadProjectFollowups();
        Q_UNUSED(loading);
    }
}

int ClientDetailPage::activeDealCount() const
{
    // With stages "won", "lost" and one other, the count is 1.
    return int(std::count_if(m_deals.items.begin(), m_deals.items.end(),
                             [](const Project &p) { return !isClosedStage(p.salesStage); }));
}

QCoro::Task<> ClientDetailPage::maybeOpenSalesSummary()
{
    // Applies only if the deal chosen by the first load is closed. Otherwise the route's request
    // for a summary ends here without a message.
    if (!m_deals.selected || !isClosedStage(m_deals.selected->salesStage))
        co_return;
    // The delay suspends the coroutine, and the user may leave meanwhile; the guard stops it from
    // opening a dialog for a destroyed page.
    QPointer<ClientDetailPage> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(salesSummaryDelayMs));
    if (!self)
        co_return;
    openDealSalesSummary();
}

void ClientDetailPage::openDealSalesSummary()
{
    // A failed list shows the error with its retry; else the review dialog.
    auto opening = m_salesSummaries->openSalesSummaryDialog();
    Q_UNUSED(opening);
}

} // namespace corvana

#include "moc_client_detail_page.cpp"
