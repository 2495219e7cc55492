#pragma once

#include "app/agent/workspace/view/sidebar_layout.h"
#include "app/agent/workspace/view/workspace_actions.h"
#include "app/shell_api/section_page.h"

#include <QPointer>

#include <memory>

class QStackedLayout;

namespace corvana {

class AgentComposer;
class BusyRing;
class ErrorCard;
class PlanBoardActions;
class WorkspaceSession;
class WorkspaceView;

// The "AI 助理" section: owns one workspace session, its plan board actions
// and the composer. The body is a ring while the workspace starts, the error
// card after a failed start, else the workspace view; the three are made
// once, so a notification never rebuilds the composer or the list.
class AgentWorkspacePage : public SectionPage
{
    Q_OBJECT
public:
    // Without a session: one over the shared client.
    explicit AgentWorkspacePage(std::unique_ptr<WorkspaceSession> session = nullptr, QWidget *parent = nullptr,
                                SidebarLayoutKeeper::Loader sidebarLoader = {});
    ~AgentWorkspacePage() override;

    [[nodiscard]] WorkspaceSession *session() const { return m_session.get(); }
    [[nodiscard]] const WorkspaceActions &actions() const { return m_actions; }
    [[nodiscard]] WorkspaceView *view() const { return m_view; }
    [[nodiscard]] AgentComposer *composer() const { return m_composer; }
    [[nodiscard]] BusyRing *loadingRing() const { return m_ring; }
    [[nodiscard]] ErrorCard *errorCard() const;
    [[nodiscard]] QWidget *shownBody() const;
    [[nodiscard]] int bootstrapsStarted() const { return m_bootstraps; }
    [[nodiscard]] bool actionCenterRequested() const { return m_actionCenterRequested; }
    // The window's services (null outside a main window); tests may set their own.
    [[nodiscard]] ShellServices *shell() const;
    void setShellForTests(ShellServices *shell) { m_shellForTests = shell; }

    void refreshOnShow() override;
    void open(const SectionRequest &request) override;

private:
    void sync();
    void startBootstrap();
    void reload();
    void report();
    void refreshPageParameters();
    void openActionCenterIfAsked();

    std::unique_ptr<WorkspaceSession> m_session;
    std::unique_ptr<PlanBoardActions> m_planBoard;
    WorkspaceActions m_actions;
    AgentComposer *m_composer;
    QStackedLayout *m_stack;
    QWidget *m_loadingBox;
    BusyRing *m_ring;
    QWidget *m_errorBox;
    QPointer<ErrorCard> m_error;
    std::optional<QString> m_errorShown;
    WorkspaceView *m_view;
    ShellServices *m_shellForTests = nullptr;
    bool m_bootstrapScheduled = false;
    bool m_spaceApplied = false;
    bool m_actionCenterRequested = false;
    int m_bootstraps = 0;
};

} // namespace corvana
