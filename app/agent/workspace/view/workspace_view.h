#pragma once

#include "app/agent/workspace/view/sidebar_layout.h"
#include "app/ui_kit/design_enums.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QStackedWidget;

namespace corvana {

class AgentComposer;
class AgentWorkspaceModel;
class ContextButton;
class ContextPopover;
class ConversationColumn;
class EmptyState;
class IconButton;
class PartnerSidebarFrame;
class SessionFilesChip;
class SidebarResizeHandle;
class StyledLabel;
class WorkspaceSession;
class WorkspaceSidePanel;
struct WorkspaceActions;

// P: 0.28 of the page's width within 220..360.
[[nodiscard]] int sidePanelWidthFor(int pageWidth);

// The header: menu (narrow layout), the selected partner's name, the context
// button and the session-files chip.
class WorkspaceHeader : public QWidget
{
    Q_OBJECT
public:
    WorkspaceHeader(AgentWorkspaceModel *model, std::function<void()> openContext, QWidget *parent = nullptr);

    void setMobile(bool mobile);
    [[nodiscard]] IconButton *menuButton() const { return m_menu; }
    [[nodiscard]] StyledLabel *titleLabel() const { return m_title; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] ContextButton *contextButton() const { return m_context; }
    [[nodiscard]] SessionFilesChip *sessionFilesChip() const { return m_files; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    QPointer<AgentWorkspaceModel> m_model;
    IconButton *m_menu;
    StyledLabel *m_title;
    ContextButton *m_context;
    SessionFilesChip *m_files;
};

// The title: the selected partner's name; "Agent" without partners.
[[nodiscard]] QString workspaceTitle(const AgentWorkspaceModel &model);

// The translucent layer under a floating panel or drawer; a tap closes what floats.
class WorkspaceScrim : public QWidget
{
    Q_OBJECT
public:
    WorkspaceScrim(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

// The workspace laid out for its width: sidebar (inline, or a drawer below
// 768), header, the conversation or the empty state, and the side panel
// (inline from 1100, floating over a scrim below). Every view is made once;
// a notification or a resize only moves and shows them.
class WorkspaceView : public QWidget
{
    Q_OBJECT
public:
    WorkspaceView(WorkspaceSession *session, const WorkspaceActions *actions, AgentComposer *composer,
                  QWidget *parent = nullptr, SidebarLayoutKeeper::Loader sidebarLoader = {});
    ~WorkspaceView() override;

    [[nodiscard]] LayoutSize layoutSize() const { return m_size; }
    [[nodiscard]] PartnerSidebarFrame *sidebarFrame() const { return m_sidebar; }
    [[nodiscard]] SidebarResizeHandle *resizeHandle() const { return m_handle; }
    [[nodiscard]] WorkspaceHeader *header() const { return m_header; }
    [[nodiscard]] ConversationColumn *conversation() const { return m_conversation; }
    [[nodiscard]] QWidget *emptyState() const { return m_empty; }
    [[nodiscard]] WorkspaceSidePanel *sidePanel() const { return m_panel; }
    [[nodiscard]] bool panelFloats() const;
    [[nodiscard]] bool panelInline() const;
    [[nodiscard]] bool sidebarInline() const;
    [[nodiscard]] bool drawerShown() const;
    [[nodiscard]] WorkspaceScrim *panelScrim() const { return m_panelScrim; }
    [[nodiscard]] WorkspaceScrim *drawerScrim() const { return m_drawerScrim; }
    [[nodiscard]] ContextPopover *popover() const;

    void openContextPopover();
    // The page follows the window down to any width: the layout decides, not the children's minimums.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void placeOverlays();
    void feedPopover();

    WorkspaceSession *m_session;
    const WorkspaceActions *m_actions;
    LayoutSize m_size = LayoutSize::desktop;
    QHBoxLayout *m_row = nullptr;
    QHBoxLayout *m_bodyRow = nullptr;
    PartnerSidebarFrame *m_sidebar;
    SidebarResizeHandle *m_handle;
    WorkspaceHeader *m_header;
    QStackedWidget *m_body;
    ConversationColumn *m_conversation;
    QWidget *m_empty;
    WorkspaceSidePanel *m_panel;
    WorkspaceScrim *m_panelScrim;
    WorkspaceScrim *m_drawerScrim;
    QPointer<ContextPopover> m_popover;
};

} // namespace corvana
