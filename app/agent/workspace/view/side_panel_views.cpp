// The side panel's view of each content. Views that later screens bring
// stand in here as "即将上线" until they come; each is one line to swap.
#include "app/agent/config/automations/automation_tab.h"
#include "app/agent/config/partners/agent_settings_flow.h"
#include "app/agent/config/partners/autonomy_widgets.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/view/header_controls.h"
#include "app/agent/workspace/view/indicators.h"
#include "app/agent/workspace/view/workspace_actions.h"
#include "app/agent/workspace/view/workspace_side_panel.h"
#include "app/crm/deals/actions/action_center_tab.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/page_blocks.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

QWidget *comingSoonView(PanelContent content, QWidget *parent)
{
    auto *view = new EmptyState(glyphIcon(Glyph::hourglass), panelTitle(content), QStringLiteral("即将上线"), {}, {},
                                parent);
    view->setObjectName(QStringLiteral("agent_panel_standin"));
    return view;
}

// The selected partner's autonomy card, kept current from the settings flow.
QWidget *settingsView(AgentWorkspaceModel *model, const WorkspaceActions *actions, QWidget *parent)
{
    AgentSettingsFlow *flow = model->settingsFlow();
    auto save = actions && actions->saveSettings ? actions->saveSettings : std::function<void(AgentSettings)>();
    auto *panel = new AgentBehaviourPanel(flow->settings(), save, flow->settingsSaving(), flow->trustAutoAllowed());
    QObject::connect(flow, &AgentSettingsFlow::changed, panel, [panel, flow] {
        panel->setState(flow->settings(), flow->settingsSaving(), flow->trustAutoAllowed());
    });
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 4, 12, 12);
    column->addWidget(panel);
    column->addStretch(1);
    QScrollArea *scroll = seeThroughScrollArea(box, parent);
    scroll->setObjectName(QStringLiteral("agent_panel_settings"));
    return scroll;
}

} // namespace

QWidget *buildSidePanelView(PanelContent content, const SidePanelViewContext &context, QWidget *parent)
{
    AgentWorkspaceModel *model = context.model;
    const WorkspaceActions *actions = context.actions;
    switch (content) {
    case PanelContent::settings:
        return settingsView(model, actions, parent);
    case PanelContent::automation:
        return new AutomationTab(parent);
    case PanelContent::actionCenter: {
        auto fill = actions && actions->fillComposer ? actions->fillComposer : std::function<void(QString)>();
        // The controller's counter moves with every sales-action change the
        // agent confirms; the model's changed() is when to look at it.
        QPointer<AgentWorkspace> controller(model ? model->controller() : nullptr);
        return new ActionCenterTab([fill](const QString &text) {
            if (fill)
                fill(text);
        }, [controller] { return controller ? qint64(controller->salesActionRevision()) : 0; }, model, parent);
    }
    case PanelContent::planBoard:
        // The trigger loads the board after the frame it shows in.
        return new AfterFrameTrigger(comingSoonView(content, nullptr), [actions] {
            if (actions && actions->loadPlanBoard)
                actions->loadPlanBoard();
        }, parent);
    case PanelContent::briefDetail:
    case PanelContent::memory:
    case PanelContent::sessionFiles:
        return comingSoonView(content, parent);
    }
    return comingSoonView(content, parent);
}

} // namespace corvana
