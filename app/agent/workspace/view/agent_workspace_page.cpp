/*
 * Shows the workspace section as a stack of three bodies and picks one from the session model: the
 * error card first, then the ring while loading, else the workspace view. Model changes run
 * sync(), which also starts the first bootstrap once the space has been applied; reload() starts
 * further ones after a failed load. The wrapped send actions read the page parameters from the
 * shell right before they pass a turn on. Work put off to the event loop holds a QPointer to the
 * page, because the page may be gone by then.
 */
#include "app/agent/workspace/view/agent_workspace_page.h"

#include "app/agent/workspace/session/plan_board.h"
#include "app/agent/workspace/session/send_flow.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/composer/agent_composer.h"
#include "app/agent/workspace/view/conversation_column.h"
#include "app/agent/workspace/view/workspace_view.h"
#include "app/core/mode_changes.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/empty_state.h"

#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

AgentWorkspacePage::AgentWorkspacePage(std::unique_ptr<WorkspaceSession> session, QWidget *parent,
                                       SidebarLayoutKeeper::Loader sidebarLoader)
    : SectionPage(parent), m_session(std::move(session))
{
    setObjectName(QStringLiteral("agent_workspace_page"));
    // The rest of the page, the destructor included, uses m_session without a null check, so a
    // missing one is replaced here.
    if (!m_session)
        m_session = std::make_unique<WorkspaceSession>(this);
    AgentWorkspaceModel *model = m_session->model();
    m_planBoard = std::make_unique<PlanBoardActions>(m_session.get());
    m_planBoard->closeSidePanel = [model] { model->closePanel(); };

    WorkspaceActionOwners owners;
    owners.session = m_session.get();
    owners.planBoard = m_planBoard.get();
    owners.shell = [this] { return shell(); };
    // Looked up on each call: the view is built further down, and the destructor sets m_view to
    // null.
    owners.messageList = [this]() -> MessageList * { return m_view ? m_view->conversation()->messageList() : nullptr; };
    m_actions = makeWorkspaceActions(owners);
    // Every turn carries the client and pending item the window is on now.
    auto withParameters = [this](auto action) {
        // The wrapper is callable even around an empty action, so the test for one sits inside it.
        return [this, action](auto... args) {
            refreshPageParameters();
            if (action)
                action(std::move(args)...);
        };
    };
    m_actions.send = withParameters(m_actions.send);
    m_actions.sendQuickCommand = withParameters(m_actions.sendQuickCommand);
    m_actions.sendPlainText = withParameters(m_actions.sendPlainText);
    m_actions.runBriefQuickAction = withParameters(m_actions.runBriefQuickAction);

    m_stack = new QStackedLayout(this);
    m_loadingBox = new QWidget(this);
    auto *loading = new QVBoxLayout(m_loadingBox);
    m_ring = new BusyRing(24, m_loadingBox);
    m_ring->setObjectName(QStringLiteral("agent_workspace_loading"));
    loading->addWidget(m_ring, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loadingBox);
    m_errorBox = new QWidget(this);
    new QVBoxLayout(m_errorBox);
    m_stack->addWidget(m_errorBox);
    m_composer = new AgentComposer;
    // The view gets the address of m_actions, so the actions are filled and wrapped before this
    // line.
    m_view = new WorkspaceView(m_session.get(), &m_actions, m_composer, this, std::move(sidebarLoader));
    m_stack->addWidget(m_view);

    connect(model, &AgentWorkspaceModel::changed, this, &AgentWorkspacePage::sync);
    // No change signal has come yet, so the first body is chosen by hand.
    sync();
    // The space's partners: asked for once its tenant is in the session.
    QPointer<AgentWorkspacePage> self(this);
    whenSpaceApplied(this, [self] {
        if (!self)
            return;
        self->m_spaceApplied = true;
        self->sync();
    });
}

AgentWorkspacePage::~AgentWorkspacePage()
{
    // Views go before the session they read: the members (the session among
    // them) are destroyed before the base class deletes the children.
    delete m_view;
    m_view = nullptr;
    // close() may still change the model; with its signals cut, sync() can no longer run against
    // the deleted view.
    m_session->model()->disconnect();
    m_session->close();
}

// Searched anew on each call, from the parent upwards, so the answer follows the page when it is
// moved to another window.
ShellServices *AgentWorkspacePage::shell() const
{
    if (m_shellForTests)
        return m_shellForTests;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *services = dynamic_cast<ShellServices *>(w))
            return services;
    return nullptr;
}

ErrorCard *AgentWorkspacePage::errorCard() const
{
    return m_error.data();
}

QWidget *AgentWorkspacePage::shownBody() const
{
    return m_stack->currentWidget();
}

void AgentWorkspacePage::sync()
{
    const AgentWorkspaceModel &model = *m_session->model();
    // The first start waits for an applied space and an untouched model. m_bootstrapScheduled is
    // not reset, so this branch runs once per page; reload() calls startBootstrap() directly.
    if (m_spaceApplied && model.loading() && !model.loadError() && model.messages().isEmpty()
        && !model.selectedPartnerId() && !m_bootstrapScheduled) {
        m_bootstrapScheduled = true;
        QPointer<AgentWorkspacePage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->startBootstrap();
        });
    }
    if (model.loadError()) {
        // Repeated notifications keep the card. A retry that fails with the same text shows the
        // existing card again, because reload() leaves m_errorShown as it is.
        if (m_errorShown != model.loadError() || !m_error) {
            m_errorShown = model.loadError();
            if (m_error)
                m_error->deleteLater();
            const bool canReport = static_cast<bool>(ShellRegistry::instance().feedbackOpener());
            m_error = new ErrorCard(QStringLiteral("加载失败"), *model.loadError(), [this] { reload(); },
                                    canReport ? std::function<void()>([this] { report(); }) : std::function<void()>(),
                                    false, m_errorBox);
            m_errorBox->layout()->addWidget(m_error);
        }
        m_stack->setCurrentWidget(m_errorBox);
    } else if (model.loading()) {
        m_stack->setCurrentWidget(m_loadingBox);
    } else {
        m_stack->setCurrentWidget(m_view);
        // A request that came in during loading is served here, once the view is the shown body.
        openActionCenterIfAsked();
    }
}

void AgentWorkspacePage::startBootstrap()
{
    ++m_bootstraps;
    // A QCoro task starts at once and runs on after this local handle is gone.
    auto booting = m_session->bootstrapWorkspace();
}

void AgentWorkspacePage::reload()
{
    AgentWorkspaceModel *model = m_session->model();
    // sync() tests the error before the loading flag, so the ring can't show until the error is
    // cleared.
    model->setLoadError(std::nullopt);
    model->setLoading(true);
    startBootstrap();
}

void AgentWorkspacePage::report()
{
    const FeedbackOpener &opener = ShellRegistry::instance().feedbackOpener();
    if (opener)
        opener(this, FeedbackRequest{QStringLiteral("首页"), m_session->model()->loadError().value_or(QString())});
}

void AgentWorkspacePage::refreshPageParameters()
{
    // Without a shell the session keeps the parameters it had.
    ShellServices *services = shell();
    if (!services)
        return;
    PageParameters parameters;
    parameters.clientId = services->workspaceClientId();
    parameters.clientName = services->workspaceDisplayText();
    QPointer<AgentWorkspacePage> self(this);
    // Client id and name are fixed now, while the pending id is read from the shell each time the
    // session asks.
    parameters.pendingId = [self]() -> std::optional<QString> {
        ShellServices *s = self ? self->shell() : nullptr;
        return s ? s->workspacePendingId() : std::nullopt;
    };
    m_session->setPageParameters(std::move(parameters));
}

void AgentWorkspacePage::open(const SectionRequest &request)
{
    if (request.target != section_target::actionCenter)
        return;
    m_actionCenterRequested = true;
    sync();
}

void AgentWorkspacePage::openActionCenterIfAsked()
{
    // Before the first bootstrap the request stays pending, to be served by a later sync().
    if (!m_actionCenterRequested || m_bootstraps == 0)
        return;
    // Cleared before the timer is set, so further sync() calls don't open the panel again.
    m_actionCenterRequested = false;
    // After the frame that shows the started workspace.
    QPointer<AgentWorkspacePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_session->model()->openPanel(PanelContent::actionCenter);
    });
}

void AgentWorkspacePage::refreshOnShow()
{
    // Nothing to refresh before the first start, and a running load is not doubled.
    if (m_bootstraps > 0 && !m_session->model()->loading())
        auto refreshing = m_session->refreshPartnerList();
}

} // namespace corvana

#include "moc_agent_workspace_page.cpp"
