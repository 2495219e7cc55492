/*
 * Runs the deals part of a client's page: it loads the deals, decides which one is shown and keeps
 * the follow-ups in step with it. The page state lives in m_state, and methods change it and then
 * call redraw, which passes it to the column. User actions come back from the column as callbacks
 * guarded by a QPointer, since they or their coroutines can outlive the widget. Deal loads carry a
 * generation number, so an overtaken load changes nothing.
 */
#include "app/crm/deals/panel/client_deals_panel.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/deals/project_repository.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/text_input_dialog.h"
#include "app/ui_kit/toast.h"

#include <QVBoxLayout>

namespace corvana {

namespace {

const QString pageTag = QStringLiteral("ClientDetail");

// A name and nothing else, until the full deal form is wired in.
QCoro::Task<std::optional<Project>> createProjectByName(QWidget *context, QString clientId)
{
    TextInputDialog::Options options;
    options.title = QStringLiteral("新建商机");
    options.label = QStringLiteral("商机名称 *");
    // The button supplies the action id "create", which the check after the dialog requires.
    options.actions = [](QWidget *, std::function<void(QString)> submit) -> QList<QWidget *> {
        return {new CorvanaButton(QStringLiteral("创建"), [submit] { submit(QStringLiteral("create")); })};
    };
    auto asking = TextInputDialog::show(context, std::move(options));
    const auto answer = co_await asking;
    // A closed dialog, an answer without an action id and a name of blanks only ("   " trims to
    // nothing) all end without a request.
    if (!answer || !answer->id || answer->text.trimmed().isEmpty())
        co_return std::nullopt;
    ProjectCreateRequest request;
    request.clientId = clientId;
    request.name = answer->text.trimmed();
    auto creating = projectRepository()->create(std::move(request));
    co_return co_await creating;
}

} // namespace

ClientDealsPanel::ClientDealsPanel(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("clientDealsPanel"));
    FollowupTimelineState::Sources sources;
    sources.companyId = m_options.clientId;
    sources.fetch = m_options.fetch;
    // The timeline asks for the selection when it needs it, so there is no second copy to keep in
    // step with m_state.
    sources.selection = [this] { return currentProjectSelection(m_state.selectedDeal, m_state.defaultProjectId); };
    sources.dealsLoading = [this] { return m_state.dealsLoading; };
    sources.changed = [this] { redraw(); };
    m_timeline = new FollowupTimelineState(std::move(sources), this);

    // The callbacks hold this guarded pointer instead of `this`, because they may be called after
    // the panel is destroyed.
    QPointer<ClientDealsPanel> self(this);
    DealsPanelActions actions;
    actions.selectProjectAt = [self](int index) {
        if (self)
            self->selectProjectAt(index);
    };
    actions.showTab = [self](int tab) {
        if (self)
            self->showTab(tab);
    };
    actions.startCreateProject = [self] {
        if (self) {
            // The task is dropped on purpose: a QCoro coroutine starts at once and runs on without
            // being awaited.
            auto creating = self->startCreateProject();
            Q_UNUSED(creating);
        }
    };
    actions.reloadProjects = [self] {
        if (self) {
            auto loading = self->reloadProjects();
            Q_UNUSED(loading);
        }
    };
    actions.reloadFollowups = [self] {
        if (self) {
            auto loading = self->m_timeline->loadProjectFollowups();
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
        if (self)
            self->openEditor(std::nullopt, deal.id);
    };
    actions.card.edit = [self](const Followup &followup) {
        if (self)
            self->openEditor(followup, std::nullopt);
    };
    actions.card.remove = [self](const Followup &followup) {
        if (self) {
            auto deleting = self->m_timeline->confirmDeleteFollowup(followup, followupRepository());
            Q_UNUSED(deleting);
        }
    };
    // The column is handed the timeline, so the timeline has to be created first.
    m_column = new DealsColumn(m_options.parts, std::move(actions), m_timeline, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_column);
    // No load starts here. The column shows the loading state until a caller runs reloadAll or
    // reloadProjects.
    m_state.dealsLoading = true;
    redraw();
}

void ClientDealsPanel::redraw()
{
    m_column->refresh(m_state);
}

QCoro::Task<> ClientDealsPanel::reloadAll()
{
    // Checked after each await in which the panel could have been destroyed, before members are
    // touched again.
    QPointer<ClientDealsPanel> self(this);
    try {
        auto reading = clientRepository()->getById(m_options.clientId);
        const auto client = co_await reading;
        if (!self)
            co_return;
        // Stored before the deals are loaded, because selectProjectAfterLoad takes the default
        // deal into account.
        if (client)
            m_state.defaultProjectId = client->defaultProjectId;
    } catch (...) {
        // A failed client read does not stop the deals from loading; the default deal known so far
        // stays in use.
        Logger::error(QStringLiteral("加载客户失败"), pageTag, describeException(std::current_exception()));
        if (!self)
            co_return;
    }
    auto loading = reloadProjects();
    co_await loading;
}

QCoro::Task<> ClientDealsPanel::reloadProjects(std::optional<QStringList> knownIds)
{
    QPointer<ClientDealsPanel> self(this);
    // The newest load wins. If load 1 is still waiting when load 2 starts, m_dealsGeneration is 2,
    // and load 1 sees 1 != 2 and leaves the state alone.
    const quint64 generation = ++m_dealsGeneration;
    m_state.dealsLoading = true;
    redraw();
    std::vector<Project> deals;
    std::optional<QString> error;
    try {
        auto listing = projectRepository()->listByCompany(m_options.clientId);
        deals = co_await listing;
    } catch (...) {
        Logger::error(QStringLiteral("加载客户项目列表失败"), pageTag, describeException(std::current_exception()));
        // The failure takes the same path as a success, with an empty deal list and this text, so
        // the loading state ends as well.
        error = QStringLiteral("商机列表加载失败，请重试");
    }
    // The pointer is tested first, since reading m_dealsGeneration needs a living panel.
    if (!self || generation != m_dealsGeneration)
        co_return;
    // Remembered before the state is replaced; it guides the new choice and later shows whether
    // the selection changed.
    const std::optional<QString> before = m_state.selectedDeal ? std::optional<QString>(m_state.selectedDeal->id) : std::nullopt;
    // The page's deal argument counts on the first load only.
    const std::optional<QString> route = m_firstLoad ? m_options.initialProjectId : std::nullopt;
    // Cleared only by a load that got past the generation check, so an overtaken first load leaves
    // the page's deal argument to its successor.
    m_firstLoad = false;
    auto chosen = selectProjectAfterLoad(std::move(deals), m_state.defaultProjectId, before, route, knownIds);
    m_state.deals = std::move(chosen.deals);
    m_state.selectedDeal = std::move(chosen.selected);
    m_state.selectedIndex = chosen.index;
    m_state.dealsError = error;
    m_state.dealsLoading = false;
    redraw();
    followupsOfSelection(before);
}

void ClientDealsPanel::followupsOfSelection(const std::optional<QString> &before)
{
    const std::optional<QString> now = m_state.selectedDeal ? std::optional<QString>(m_state.selectedDeal->id) : std::nullopt;
    // The same deal, or none before and after, keeps the follow-ups already loaded.
    if (now == before)
        return;
    auto loading = m_timeline->loadProjectFollowups();
    Q_UNUSED(loading);
}

void ClientDealsPanel::selectProjectAt(int index)
{
    // An index from an older list may no longer exist; it is ignored.
    if (index < 0 || index >= int(m_state.deals.size()))
        return;
    const std::optional<QString> before = m_state.selectedDeal ? std::optional<QString>(m_state.selectedDeal->id) : std::nullopt;
    m_state.selectedDeal = m_state.deals[size_t(index)];
    m_state.selectedIndex = index;
    // Choosing a deal leaves the contracts and assets tabs, even if it is the deal already shown.
    m_state.contractsShown = false;
    m_state.assetsShown = false;
    redraw();
    followupsOfSelection(before);
}

// 1 shows contracts and 2 shows assets, as in the tab strip; another value clears both flags and
// so shows the deals.
void ClientDealsPanel::showTab(int tab)
{
    m_state.contractsShown = tab == 1;
    m_state.assetsShown = tab == 2;
    redraw();
}

QCoro::Task<> ClientDealsPanel::startCreateProject()
{
    QPointer<ClientDealsPanel> self(this);
    // Collected before the dialog opens, so that the reload can recognise the new deal as the one
    // id not in this list.
    QStringList known;
    for (const Project &deal : m_state.deals)
        known.append(deal.id);
    std::optional<Project> created;
    // A flow given in the options replaces the name-only dialog.
    if (m_options.createProject) {
        QStringList names;
        for (const Project &deal : m_state.deals)
            names.append(deal.name);
        auto creating = m_options.createProject(this, names);
        created = co_await creating;
    } else {
        auto creating = createProjectByName(this, m_options.clientId);
        created = co_await creating;
    }
    // None covers both a cancelled dialog and a deal that was not created; neither shows a toast
    // or reloads.
    if (!self || !created)
        co_return;
    showSuccessToast(this, QStringLiteral("商机「") + created->name + QStringLiteral("」已创建"));
    auto reloading = reloadProjects(known);
    co_await reloading;
}

FollowupEditorContext ClientDealsPanel::editorContext()
{
    QPointer<ClientDealsPanel> self(this);
    FollowupEditorContext context;
    context.page = this;
    context.companyId = m_options.clientId;
    // The deals as they stand when the editor opens; a later reload builds no new context for it.
    context.deals = m_state.deals;
    context.remote = m_options.remote;
    context.picker = m_options.picker;
    // Neither reload is awaited: the save's toast shows at once.
    context.afterSave = [self] {
        if (!self)
            return;
        auto followups = self->m_timeline->reloadFollowupsAfterChange();
        Q_UNUSED(followups);
        auto deals = self->reloadProjects();
        Q_UNUSED(deals);
    };
    context.refreshView = [self] {
        if (self)
            self->redraw();
    };
    // Copied out of the options so the callback does not depend on the panel. If the panel has
    // gone, the handler still runs, with a null page.
    auto onWon = m_options.onWon;
    context.onWon = [self, onWon](QString dealId, std::optional<QString> name) {
        if (onWon)
            onWon(self, std::move(dealId), std::move(name));
    };
    return context;
}

// Each editor gets a fresh context, hence the current deal list.
std::shared_ptr<FollowupEditorFlow> ClientDealsPanel::openEditor(std::optional<Followup> followup,
                                                                 std::optional<QString> dealId)
{
    return openFollowupEditor(editorContext(), std::move(followup), std::move(dealId));
}

} // namespace corvana
