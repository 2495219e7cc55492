/*
 * Lays out the agent workspace for the current width and model state. WorkspaceView's constructor
 * builds the widget tree, and from then on a model change or a resize runs sync(), which works the
 * whole arrangement out again instead of tracking what differed. sync() first settles parents,
 * layout membership and visibility, then placeOverlays() positions whatever floats, and
 * feedPopover() refreshes an open popover. User input takes the other direction: callbacks ask the
 * model or the actions for a change, and the model's notification brings the result back to the
 * screen. The header listens to the same model on its own.
 */
#include "app/agent/workspace/view/workspace_view.h"

#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/conversation_column.h"
#include "app/agent/workspace/view/header_controls.h"
#include "app/agent/workspace/view/partner_sidebar_frame.h"
#include "app/agent/workspace/view/workspace_actions.h"
#include "app/agent/workspace/view/workspace_side_panel.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace corvana {

// The product is cut to a whole pixel before clamping: a page of 1105 gives 309, one of 700 gives
// 196 and so 220, one of 1400 gives 392 and so 360.
int sidePanelWidthFor(int pageWidth)
{
    return std::clamp(int(pageWidth * 0.28), 220, 360);
}

// With partners present but none selected the result is an empty string, not "Agent".
QString workspaceTitle(const AgentWorkspaceModel &model)
{
    if (model.partners().empty())
        return QStringLiteral("Agent");
    const Partner *selected = model.selectedPartner();
    return selected ? selected->display_name : QString();
}

// ---- WorkspaceHeader ----

WorkspaceHeader::WorkspaceHeader(AgentWorkspaceModel *model, std::function<void()> openContext, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("agent_workspace_header"));
    auto *row = new QHBoxLayout(this);
    // The bottom margin is one pixel larger than the top one, which leaves room for the line
    // paintEvent() draws there.
    row->setContentsMargins(12, 8, 12, 9);
    row->setSpacing(8);
    m_menu = new IconButton(Glyph::bulletedList, 20, &AppPalette::textSecondary, this);
    m_menu->setToolTip(QStringLiteral("打开侧栏"));
    m_menu->setAccessibleName(QStringLiteral("打开侧栏"));
    m_menu->setOnTap([this] {
        if (m_model)
            m_model->openSidebarDrawer();
    });
    row->addWidget(m_menu);
    m_title = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(13, QFont::Medium, p.textPrimary); },
                              this);
    m_title->setObjectName(QStringLiteral("agent_workspace_title"));
    m_title->setMaxLines(1);
    // Ignored drops the label's own text width from the layout, so a long name cannot widen the
    // header; the stretch of 1 gives it the space the buttons leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    m_context = new ContextButton(std::move(openContext), this);
    row->addWidget(m_context);
    m_files = new SessionFilesChip([this] {
        if (m_model)
            m_model->toggleSessionFilesPanel();
    }, this);
    row->addWidget(m_files);
    // The signal reports later changes only, so the direct sync() call below fills in the first
    // state.
    if (m_model)
        connect(m_model, &AgentWorkspaceModel::changed, this, &WorkspaceHeader::sync);
    sync();
}

void WorkspaceHeader::setMobile(bool mobile)
{
    m_menu->setVisible(mobile);
}

QString WorkspaceHeader::title() const
{
    return m_title->plainText();
}

void WorkspaceHeader::sync()
{
    // Once the model is gone the header keeps its last values.
    if (!m_model)
        return;
    const QString title = workspaceTitle(*m_model);
    if (title != m_title->plainText())
        m_title->setPlainText(title);
    int pending = 0;
    // The count stays 0 when there is no brief, when it is not a JSON object, or when the field
    // yields no integer.
    if (const auto &brief = m_model->agentBrief(); brief && brief->is_object())
        pending = int(json::intAt(*brief, "pending_count").value_or(0));
    m_context->setPendingCount(pending);
    const int files = m_model->sessionFileCount();
    m_files->setCount(files);
    m_files->setVisible(!m_model->partners().empty() && files > 0);
}

void WorkspaceHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppPalette::of(this).border);
}

// ---- WorkspaceScrim ----

WorkspaceScrim::WorkspaceScrim(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("agent_workspace_scrim"));
    // An explicit hide keeps the scrim hidden when its parent is shown; it appears only through
    // setVisible(true).
    hide();
}

void WorkspaceScrim::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppPalette::of(this).scrim);
}

void WorkspaceScrim::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press ends it here, so it does not travel on to the parent widget.
    event->accept();
    if (m_onTap)
        m_onTap();
}

// ---- WorkspaceView ----

WorkspaceView::WorkspaceView(WorkspaceSession *session, const WorkspaceActions *actions, AgentComposer *composer,
                             QWidget *parent, SidebarLayoutKeeper::Loader sidebarLoader)
    : QWidget(parent), m_session(session), m_actions(actions)
{
    setObjectName(QStringLiteral("agent_workspace_view"));
    AgentWorkspaceModel *model = session->model();

    // In the drawer each partner action closes it first.
    auto closingDrawer = [model](auto action) {
        // The action is copied when the view is built, so replacing a partner callback in the
        // actions struct later does not reach the sidebar. An empty action still closes the
        // drawer.
        return [model, action](QString id) {
            model->closeSidebarDrawer();
            if (action)
                action(std::move(id));
        };
    };
    PartnerSidebarActions sidebarActions;
    sidebarActions.onSelectPartner = closingDrawer(actions->selectPartner);
    sidebarActions.onToggleArchive = closingDrawer(actions->toggleArchive);
    sidebarActions.onDeletePartner = closingDrawer(actions->deletePartner);
    sidebarActions.onNewPartner = [model, create = actions->createPartner] {
        model->closeSidebarDrawer();
        if (create)
            create();
    };

    m_row = new QHBoxLayout(this);
    // Keeps the layout from imposing its children's combined minimum on the view; it works
    // together with the zero minimumSizeHint().
    m_row->setSizeConstraint(QLayout::SetNoConstraint);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_sidebar = new PartnerSidebarFrame(model, std::move(sidebarActions), this, std::move(sidebarLoader));
    m_row->addWidget(m_sidebar);
    m_handle = new SidebarResizeHandle([model](double delta) { model->resizeSidebar(delta); }, this);
    m_row->addWidget(m_handle);

    auto *main = new QWidget(this);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new WorkspaceHeader(model, [this] { openContextPopover(); }, main);
    column->addWidget(m_header);
    m_bodyRow = new QHBoxLayout;
    m_bodyRow->setSpacing(0);
    m_body = new QStackedWidget(main);
    m_conversation = new ConversationColumn(session, actions, composer, m_body);
    m_body->addWidget(m_conversation);
    auto *empty = new EmptyState(glyphIcon(Glyph::sparkle), QStringLiteral("还没有搭档"),
                                 QStringLiteral("创建你的第一个搭档，开启智能销售助手"), QStringLiteral("新建搭档"),
                                 actions->createPartner, m_body);
    empty->setObjectName(QStringLiteral("agent_workspace_empty"));
    m_empty = empty;
    m_body->addWidget(m_empty);
    m_bodyRow->addWidget(m_body, 1);
    m_panel = new WorkspaceSidePanel(model, actions, main);
    m_bodyRow->addWidget(m_panel);
    column->addLayout(m_bodyRow, 1);
    m_row->addWidget(main, 1);

    // Both scrims are direct children of the view and belong to no layout, so placeOverlays() has
    // to give them their geometry.
    m_panelScrim = new WorkspaceScrim([model] { model->closePanel(); }, this);
    m_drawerScrim = new WorkspaceScrim([model] { model->closeSidebarDrawer(); }, this);

    // Connected after everything is built, because sync() dereferences all of these widgets.
    connect(model, &AgentWorkspaceModel::changed, this, &WorkspaceView::sync);
    sync();
}

WorkspaceView::~WorkspaceView()
{
    if (m_popover)
        m_popover->close();
}

ContextPopover *WorkspaceView::popover() const
{
    return m_popover.data();
}

bool WorkspaceView::panelInline() const
{
    // The panel's parent tells the two modes apart: sync() makes it a child of the view to float
    // and of the main column to sit inline. isVisibleTo() ignores whether the view itself is on
    // screen, so the answer also holds before it is shown.
    return m_panel->parentWidget() != this && m_panel->isVisibleTo(this);
}

bool WorkspaceView::panelFloats() const
{
    return m_panel->parentWidget() == this && m_panel->isVisibleTo(this);
}

bool WorkspaceView::sidebarInline() const
{
    // Unlike the panel, the sidebar stays a child of the view in both modes, so its place in the
    // row layout is what marks it as inline.
    return m_sidebar->parentWidget() == this && m_row->indexOf(m_sidebar) >= 0 && m_sidebar->isVisibleTo(this);
}

bool WorkspaceView::drawerShown() const
{
    return m_drawerScrim->isVisibleTo(this) && m_sidebar->isVisibleTo(this);
}

void WorkspaceView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sync();
}

// Safe to repeat: widgets are moved between layouts only when the mode really changed, and the
// rest is set from current values. At a width of 900, for example, the sidebar is inline while the
// panel, 252 wide, floats.
void WorkspaceView::sync()
{
    AgentWorkspaceModel *model = m_session->model();
    m_size = layoutSizeForWidth(width());
    const bool mobile = m_size == LayoutSize::mobile;
    const bool desktop = m_size == LayoutSize::desktop;
    m_header->setMobile(mobile);
    m_body->setCurrentWidget(model->partners().empty() ? m_empty : m_conversation);

    // Sidebar: inline above the narrow layout, else in the drawer when it is open.
    const bool drawer = mobile && model->sidebarDrawerOpen();
    if (!mobile && m_row->indexOf(m_sidebar) < 0) {
        // Index 0 puts the sidebar back to the left of its resize handle.
        m_row->insertWidget(0, m_sidebar);
    } else if (mobile && m_row->indexOf(m_sidebar) >= 0) {
        // Removal only ends the layout's control; the widget keeps its parent, and placeOverlays()
        // positions it from here on.
        m_row->removeWidget(m_sidebar);
    }
    m_sidebar->setVisible(!mobile || drawer);
    m_handle->setVisible(!mobile && !model->sidebarCollapsed());
    m_drawerScrim->setVisible(drawer);

    // Panel: inline on the desktop, floating over a scrim below it.
    const int p = sidePanelWidthFor(width());
    const bool open = model->sidePanelOpen();
    m_panel->setPanelWidth(p);
    if (desktop && m_bodyRow->indexOf(m_panel) < 0) {
        m_panel->setParent(m_body->parentWidget());
        m_bodyRow->addWidget(m_panel);
    } else if (!desktop && m_panel->parentWidget() != this) {
        m_bodyRow->removeWidget(m_panel);
        m_panel->setParent(this);
    }
    // Must follow the reparenting above, since setParent() hides a widget and an open panel would
    // otherwise vanish when the width crosses the desktop limit.
    m_panel->setVisible(open);
    m_panelScrim->setVisible(open && !desktop);
    // Runs after all visibility is settled, because it decides by isVisibleTo() what to place.
    placeOverlays();
    feedPopover();
}

void WorkspaceView::placeOverlays()
{
    // Stacking: main row, panel scrim and panel, then drawer scrim and drawer.
    if (m_panelScrim->isVisibleTo(this)) {
        m_panelScrim->setGeometry(rect());
        // Each raise() puts a widget above all its siblings, so the order of these four blocks is
        // the stacking order. Moving one changes what covers what and which widget receives the
        // taps.
        m_panelScrim->raise();
    }
    if (m_panel->parentWidget() == this) {
        // Flush with the right edge over the full height: a view 900 wide with a panel of 252 puts
        // it at x = 648.
        m_panel->setGeometry(width() - m_panel->panelWidth(), 0, m_panel->panelWidth(), height());
        m_panel->raise();
    }
    if (m_drawerScrim->isVisibleTo(this)) {
        m_drawerScrim->setGeometry(rect());
        m_drawerScrim->raise();
    }
    if (m_row->indexOf(m_sidebar) < 0 && m_sidebar->isVisibleTo(this)) {
        m_sidebar->setGeometry(0, 0, m_sidebar->targetWidth(), height());
        m_sidebar->raise();
    }
}

void WorkspaceView::openContextPopover()
{
    // One popover at a time: a further request while it exists does nothing, and the QPointer
    // turns null once it is destroyed, which allows a new one.
    if (m_popover)
        return;
    ContextPopover::Inputs inputs;
    const WorkspaceActions *actions = m_actions;
    inputs.openPendingItems = actions->openPendingItems;
    AgentSettingsFlow *flow = m_session->model()->settingsFlow();
    QPointer<AgentSettingsFlow> guard(flow);
    // The guard covers a settings flow destroyed while the popover still holds this callback.
    // Captures live in the lambda object, not in the coroutine's frame, so the guard is read only
    // before the await.
    inputs.changePermission = [guard](AgentPermissionMode mode) -> QCoro::Task<> {
        if (guard)
            co_await guard->changePermission(mode);
    };
    m_popover = ContextPopover::open(this, std::move(inputs));
    // Fills the new popover at once; later updates arrive through sync().
    feedPopover();
}

void WorkspaceView::feedPopover()
{
    if (!m_popover)
        return;
    const AgentWorkspaceModel &model = *m_session->model();
    WorkspaceHeaderChips::State chips;
    if (const auto &brief = model.agentBrief(); brief && brief->is_object())
        chips.pendingCount = int(json::intAt(*brief, "pending_count").value_or(0));
    else
        chips.pendingCount = 0;
    chips.settings = model.settings();
    chips.saving = model.settingsFlow()->settingsSaving();
    chips.trustAllowed = model.trustAutoAllowed();
    m_popover->setChipsState(chips);
}

} // namespace corvana

#include "moc_workspace_view.cpp"
