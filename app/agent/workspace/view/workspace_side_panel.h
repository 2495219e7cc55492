#pragma once

#include "app/agent/workspace/session/workspace_model.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace corvana {

class AfterFrameTrigger;
class IconButton;
class StyledLabel;
struct WorkspaceActions;

[[nodiscard]] QString panelTitle(PanelContent content);

// What a side panel view is built from.
struct SidePanelViewContext
{
    AgentWorkspaceModel *model = nullptr;
    const WorkspaceActions *actions = nullptr;
};

// The view of one panel content. Each view keeps itself current from the
// model; the panel builds it once per content shown.
[[nodiscard]] QWidget *buildSidePanelView(PanelContent content, const SidePanelViewContext &context, QWidget *parent);

// The second column of the workspace: the content's title, "关闭面板" and its
// view. Width changes animate; a new content replaces the view, a
// notification alone never does.
class WorkspaceSidePanel : public QWidget
{
    Q_OBJECT
public:
    WorkspaceSidePanel(AgentWorkspaceModel *model, const WorkspaceActions *actions, QWidget *parent = nullptr);

    // Animated unless `animate` is false (the first placement).
    void setPanelWidth(int width, bool animate = true);
    [[nodiscard]] int panelWidth() const { return m_target; }
    [[nodiscard]] std::optional<PanelContent> shownContent() const { return m_content; }
    [[nodiscard]] QWidget *view() const { return m_view; }
    [[nodiscard]] StyledLabel *titleLabel() const { return m_title; }
    [[nodiscard]] IconButton *closeButton() const { return m_close; }
    [[nodiscard]] int viewsBuilt() const { return m_viewsBuilt; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    QPointer<AgentWorkspaceModel> m_model;
    const WorkspaceActions *m_actions;
    StyledLabel *m_title;
    IconButton *m_close;
    QPointer<QWidget> m_view;
    std::optional<PanelContent> m_content;
    bool m_open = false;
    QVariantAnimation *m_widthAnimation;
    int m_target = 0;
    int m_viewsBuilt = 0;
};

} // namespace corvana
