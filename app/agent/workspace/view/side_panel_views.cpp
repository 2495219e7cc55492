// The side panel's view of each content. Views that later screens bring
// stand in here as "即将上线" until they come; each is one line to swap.
#include "app/agent/assets/session_files_panel.h"
#include "app/agent/automations/automation_tab.h"
#include "app/agent/memory/agent_memory_panel.h"
#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/partners/autonomy_widgets.h"
#include "app/agent/workspace/cards/action_log.h"
#include "app/agent/workspace/cards/plan_cards.h"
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

#include <memory>

namespace corvana {

namespace {

// Reached when buildSidePanelView() leaves its switch without returning, so a content value with
// no case there still gets a page. The title comes from the content, so the page names what it
// stands in for.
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
    // Null actions and an unset callback both end as an empty std::function. The callback is taken
    // once here, so a saveSettings assigned later does not reach this panel.
    auto save = actions && actions->saveSettings ? actions->saveSettings : std::function<void(AgentSettings)>();
    auto *panel = new AgentBehaviourPanel(flow->settings(), save, flow->settingsSaving(), flow->trustAutoAllowed());
    // The panel is the context object: destroying it ends the connection, and a destroyed flow
    // emits nothing more, so the lambda does not run once either is gone.
    QObject::connect(flow, &AgentSettingsFlow::changed, panel, [panel, flow] {
        panel->setState(flow->settings(), flow->settingsSaving(), flow->trustAutoAllowed());
    });
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 4, 12, 12);
    column->addWidget(panel);
    // The stretch takes the spare height, so the card stays at the top at its own size in a tall
    // panel.
    column->addStretch(1);
    QScrollArea *scroll = seeThroughScrollArea(box, parent);
    scroll->setObjectName(QStringLiteral("agent_panel_settings"));
    return scroll;
}

// The selected partner's files; a new partner or a raised files revision reloads them.
QWidget *sessionFilesView(AgentWorkspaceModel *model, QWidget *parent)
{
    QPointer<AgentWorkspaceModel> source(model);
    auto *panel = new SessionFilesPanel(model->selectedPartnerId().value_or(QString()), model->sessionFilesRevision(),
                                        [source](qint64 total) {
                                            // A count reported after the model is destroyed finds
                                            // a null QPointer and is dropped.
                                            if (source)
                                                source->setSessionFileCount(int(total));
                                        },
                                        parent);
    QObject::connect(model, &AgentWorkspaceModel::changed, panel, [panel, model] {
        // Runs on each changed(), so the same id and revision can be handed over repeatedly. With
        // no partner selected the id is an empty string, as at construction.
        panel->setInputs(model->selectedPartnerId().value_or(QString()), model->sessionFilesRevision());
    });
    return panel;
}

// The brief as the model holds it, read strictly; a map that does not read is no brief.
std::optional<agent_api::AgentBrief> modelBrief(const AgentWorkspaceModel *model)
{
    if (!model->agentBrief())
        return std::nullopt;
    // The catch matters because briefView() also calls this from a slot, and exceptions must not
    // pass through Qt's signal delivery.
    try {
        return agent_api::readAgentBrief(*model->agentBrief());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The daily brief, kept current from the model; redrawn only when the
// loading flag or the brief changes, not on every streamed delta.
QWidget *briefView(AgentWorkspaceModel *model, const WorkspaceActions *actions, QWidget *parent)
{
    auto send = actions && actions->sendPlainText ? actions->sendPlainText : std::function<void(QString)>();
    auto *card = new DailyBriefCard(model->loading(), modelBrief(model), [send](const QString &label) {
        if (send)
            send(label);
    }, parent);
    // Holds what the card last drew, in a shared_ptr because the lambda's own captures are const
    // when it runs. It starts with the values the card was just built from, so a first changed()
    // that alters neither does nothing. The raw Json is compared, which spares a parse when
    // nothing changed.
    auto shown = std::make_shared<std::pair<bool, std::optional<Json>>>(model->loading(), model->agentBrief());
    QObject::connect(model, &AgentWorkspaceModel::changed, card, [card, model, shown] {
        if (shown->first == model->loading() && shown->second == model->agentBrief())
            return;
        *shown = {model->loading(), model->agentBrief()};
        card->setInputs(model->loading(), modelBrief(model));
    });
    return card;
}

// The plan board, rebuilt when the model's plans, loading or error change.
QWidget *planBoardView(AgentWorkspaceModel *model, const WorkspaceActions *actions, QWidget *parent)
{
    auto *host = new QWidget(parent);
    host->setObjectName(QStringLiteral("agent_panel_plan_board"));
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(12, 4, 12, 12);
    // The inputs the present board was built from. The QPointer clears itself if the board is
    // deleted elsewhere, and rebuild() then makes a new one even if the inputs are equal.
    struct Shown
    {
        QList<Json> plans;
        bool loading = false;
        bool error = false;
        QPointer<PlanBoard> board;
    };
    auto shown = std::make_shared<Shown>();
    // Shared by the first build and each later signal. It keeps actions as a raw pointer and reads
    // it at every rebuild, so actions must stay valid as long as host does.
    auto rebuild = [host, column, model, actions, shown](bool force) {
        if (!force && shown->board && shown->plans == model->planBoard() && shown->loading == model->planBoardLoading()
            && shown->error == model->planBoardError())
            return;
        shown->plans = model->planBoard();
        shown->loading = model->planBoardLoading();
        shown->error = model->planBoardError();
        if (shown->board) {
            // deleteLater() waits for the event loop, which matters if the rebuild was started
            // from a callback of the very board it replaces. Until then the old board must be
            // hidden, or both would share the column.
            shown->board->hide();
            shown->board->deleteLater();
        }
        PlanBoardEntry::ToggleStep toggle;
        PlanBoardEntry::Resume resume;
        std::function<void()> retry;
        if (actions) {
            toggle = actions->togglePlanStep;
            resume = actions->continuePlanGoal;
            retry = actions->loadPlanBoard;
        }
        shown->board = new PlanBoard(shown->plans, shown->loading, shown->error, toggle, resume, retry, host);
        column->addWidget(shown->board, 1);
    };
    // A fresh Shown holds no plans, no loading and no error, the same as an idle model, so the
    // first build is forced and does not rest on the comparison.
    rebuild(true);
    QObject::connect(model, &AgentWorkspaceModel::changed, host, [rebuild] { rebuild(false); });
    return host;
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
        // A destroyed controller, or no model at all, reads as revision 0.
        return new ActionCenterTab([fill](const QString &text) {
            if (fill)
                fill(text);
        }, [controller] { return controller ? qint64(controller->salesActionRevision()) : 0; }, model, parent);
    }
    case PanelContent::planBoard:
        // The trigger loads the board after the frame it shows in.
        return new AfterFrameTrigger(planBoardView(model, actions, nullptr), [actions] {
            // The board's retry uses this same callback, so the first load and a retry take one
            // path. Without actions the board just shows what the model already holds.
            if (actions && actions->loadPlanBoard)
                actions->loadPlanBoard();
        }, parent);
    case PanelContent::briefDetail:
        return briefView(model, actions, parent);
    case PanelContent::memory:
        return new AgentMemoryPanel(parent);
    case PanelContent::sessionFiles:
        return sessionFilesView(model, parent);
    }
    return comingSoonView(content, parent);
}

} // namespace corvana
