#pragma once

#include "app/agent/workspace/view/partner_sidebar.h"
#include "app/agent/workspace/view/sidebar_layout.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace corvana {

// The strip right of the expanded sidebar; each horizontal drag step resizes it.
class SidebarResizeHandle : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarResizeHandle(std::function<void(double delta)> onDrag, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {4, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(double)> m_onDrag;
    std::optional<double> m_lastX;
};

// The sidebar's frame: 56 folded, else the model's width, animated; the
// partner list inside picks its form from the width it gets. It restores the
// stored layout once per model and writes the layout whenever it changed.
class PartnerSidebarFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int collapsedWidth = 56;

    PartnerSidebarFrame(AgentWorkspaceModel *model, PartnerSidebarActions actions, QWidget *parent = nullptr,
                        SidebarLayoutKeeper::Loader loader = {});

    [[nodiscard]] PartnerSidebar *sidebar() const { return m_sidebar; }
    [[nodiscard]] SidebarLayoutKeeper &layoutKeeper() { return m_keeper; }
    // The width the frame is going to (the animation's end).
    [[nodiscard]] int targetWidth() const { return m_target; }
    [[nodiscard]] bool isAnimating() const;

    [[nodiscard]] QSize sizeHint() const override { return {m_target, 600}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {m_target, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();

    QPointer<AgentWorkspaceModel> m_model;
    SidebarLayoutKeeper m_keeper;
    PartnerSidebar *m_sidebar;
    QVariantAnimation *m_widthAnimation;
    int m_target = 0;
};

} // namespace corvana
