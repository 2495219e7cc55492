/*
 * Builds one complete workspace page in a top-level widget, with the session's services faked and
 * the main window replaced by a recorder. The host's constructor sets the theme and turns
 * animations off, then either builds at once or leaves that to the test, which can first change
 * the fixture's data and call build() itself. build() puts the scripted turn into the session,
 * gives session and sidebar loader to the page and shows the root. Tests then wait, mostly on
 * ready(), before they read the model or the view.
 */
#pragma once

#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/agent_workspace_page.h"
#include "app/agent/workspace/view/workspace_view.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/agent/workspace/session_fixture.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace corvana::test {

// What the page asks of the main window, recorded.
struct RecordingShell : ShellServices
{
    void showSection(SectionId) override {}
    void switchSection(SectionId) override {}
    void openInSection(const SectionRequest &) override {}
    void reloadSection(SectionId, bool) override {}
    void openPending(const std::optional<QString> &, bool) override { calls << QStringLiteral("pending"); }
    void openClient(const QString &, const std::optional<QString> &, const std::optional<QString> &) override {}
    void focusClient(const std::optional<QString> &) override {}
    void openTimeline(int) override {}
    void openAgentWorkspace(bool) override {}
    void pushRoute(const QString &) override {}
    void refreshPendingCount() override {}
    void reportPendingCount(int) override {}
    void reportClientOpened(const QString &, const std::optional<QString> &) override {}
    void reportNavigationConsumed() override {}
    void navigateTo(const QString &target) override { calls << QStringLiteral("navigate:") + target; }
    [[nodiscard]] std::optional<QString> workspaceClientId() const override { return clientId; }
    [[nodiscard]] std::optional<QString> workspaceDisplayText() const override { return clientName; }
    [[nodiscard]] std::optional<QString> workspacePendingId() const override { return pendingId; }

    // Of the calls above, openPending() and navigateTo() leave an entry here. The three optionals
    // are the answers of the workspace getters, so a test moves the window's focus by setting
    // them.
    QStringList calls;
    std::optional<QString> clientId;
    std::optional<QString> clientName;
    std::optional<QString> pendingId;
};

// One workspace page over the session fixture's fakes (partners a, b, c),
// under its own theme, in a top-level of the given size; animations off so
// widths land at once.
struct WorkspacePageHost
{
    // With `start` false, the size and loader given here go unused: a later build() without
    // arguments shows the page at its own default of 1280 x 800.
    explicit WorkspacePageHost(QSize size = {1280, 800}, bool dark = true, bool localMode = false,
                               SidebarLayoutKeeper::Loader loader = {}, bool start = true)
        : fx(localMode)
        , controller(dark ? AppThemeMode::dark : AppThemeMode::light)
        , provider(&controller, &root)
    {
        motion::setAnimationsEnabled(false);
        if (!start)
            return;
        build(size, std::move(loader));
    }
    ~WorkspacePageHost()
    {
        // The page goes first, while the shell, theme and fixture it points to still exist. A test
        // that has deleted it already sets `page` to null, which makes this a no-op.
        delete page;
        motion::setAnimationsEnabled(true);
    }

    void build(QSize size = {1280, 800}, SidebarLayoutKeeper::Loader loader = {})
    {
        root.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        // The lambda keeps its own copy of the handle but reaches the same script, so a reply set
        // later through fx.script still counts.
        auto script = fx.script;
        auto session = std::make_unique<WorkspaceSession>(
            &root, fx.services(),
            [script](AgentRouter &, AgentTurn turn) { return scriptedTurnOf(script, std::move(turn)); });
        page = new AgentWorkspacePage(std::move(session), &root, std::move(loader));
        page->setShellForTests(&shell);
        layout->addWidget(page);
        root.resize(size);
        root.show();
    }
    [[nodiscard]] bool ready() const
    {
        // Needs a selected partner as well, so a host with an empty or failing partner list has to
        // wait on loading() or loadError() instead.
        return waitUntil([this] { return !model()->loading() && model()->selectedPartnerId().has_value(); });
    }
    [[nodiscard]] AgentWorkspaceModel *model() const { return page->session()->model(); }
    [[nodiscard]] WorkspaceView *view() const { return page->view(); }
    void resizeTo(int width, int height = 800)
    {
        root.resize(width, height);
        QCoreApplication::processEvents();
    }

    SessionFixture fx;
    ThemeController controller;
    QWidget root;
    // Declared after the controller and the root because its constructor takes the address of
    // both.
    ThemeProvider provider;
    RecordingShell shell;
    AgentWorkspacePage *page = nullptr;
};

} // namespace corvana::test
