/*
 * Draws the frame around the partner list and a drag handle, and keeps the frame's width in step
 * with the workspace model. The handle turns pointer movement into horizontal deltas for its
 * callback and does not resize anything itself. Each change the model reports reaches sync(),
 * which passes the layout to the keeper, works out the target width and either sets it at once or
 * animates to it. Both ways end in a fixed width, and the resulting resize event sizes the list
 * inside.
 */
#include "app/agent/workspace/view/partner_sidebar_frame.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/motion.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace corvana {

// ---- SidebarResizeHandle ----

SidebarResizeHandle::SidebarResizeHandle(std::function<void(double)> onDrag, QWidget *parent)
    : QWidget(parent), m_onDrag(std::move(onDrag))
{
    setObjectName(QStringLiteral("agent_sidebar_resize"));
    setCursor(Qt::SplitHCursor);
    setFixedWidth(4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Takes the press even where it paints nothing.
    setAttribute(Qt::WA_NoMousePropagation);
}

void SidebarResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppPalette::of(this).border);
    p.drawRoundedRect(QRectF((width() - 2) / 2.0, (height() - 32) / 2.0, 2, 32), 1, 1);
}

void SidebarResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Global coordinates, because the handle itself can move while the drag resizes its neighbour,
    // which would distort local positions.
    m_lastX = event->globalPosition().x();
    event->accept();
}

void SidebarResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    // Empty unless a left press started a drag, so other moves go to the base class.
    if (!m_lastX)
        return QWidget::mouseMoveEvent(event);
    const double x = event->globalPosition().x();
    const double delta = x - *m_lastX;
    m_lastX = x;
    if (delta != 0 && m_onDrag)
        m_onDrag(delta);
    event->accept();
}

void SidebarResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    m_lastX.reset();
    event->accept();
}

// ---- PartnerSidebarFrame ----

PartnerSidebarFrame::PartnerSidebarFrame(AgentWorkspaceModel *model, PartnerSidebarActions actions, QWidget *parent,
                                         SidebarLayoutKeeper::Loader loader)
    : QWidget(parent), m_model(model), m_widthAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("agent_sidebar_frame"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // No layout: the list's own minimum would keep it from folding; it gets
    // exactly the width inside the frame (the divider takes the last pixel).
    m_sidebar = new PartnerSidebar(model, std::move(actions), this);
    m_widthAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_widthAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFixedWidth(value.toInt()); });
    if (loader)
        m_keeper.setLoader(std::move(loader));
    if (m_model)
        connect(m_model, &AgentWorkspaceModel::changed, this, &PartnerSidebarFrame::sync);
    m_keeper.watch(model);
    // The signal only covers later changes, so the first width is set here.
    sync();
}

bool PartnerSidebarFrame::isAnimating() const
{
    return m_widthAnimation->state() == QAbstractAnimation::Running;
}

void PartnerSidebarFrame::sync()
{
    if (!m_model)
        return;
    // Comes before the early return, so a layout change that leaves the target width as it was
    // still reaches the keeper.
    m_keeper.persistSidebarLayoutIfChanged(m_model);
    const int target = m_model->sidebarCollapsed() ? collapsedWidth : int(std::lround(m_model->sidebarWidth()));
    if (target == m_target)
        return;
    // Zero means no target has been set yet; the first width is applied without animation.
    const bool first = m_target == 0;
    m_target = target;
    m_widthAnimation->stop();
    const int ms = motion::duration(200);
    // A drag follows the pointer; only a fold or a restore is worth animating.
    const bool fold = !first && (target == collapsedWidth || width() == collapsedWidth);
    if (!fold || ms == 0 || !isVisible()) {
        setFixedWidth(target);
        return;
    }
    m_widthAnimation->setDuration(ms);
    // Starts from the current width, so a fold that interrupts a restore at 150 runs from 150 to
    // 56 without a jump.
    m_widthAnimation->setStartValue(width());
    m_widthAnimation->setEndValue(target);
    m_widthAnimation->start();
}

void PartnerSidebarFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At a width of 280 the list gets 279 pixels and the divider is painted at x 279.
    m_sidebar->setFixedSize(qMax(0, width() - 1), height());
}

void PartnerSidebarFrame::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.surface);
    p.fillRect(QRect(width() - 1, 0, 1, height()), palette.border);
}

} // namespace corvana

#include "moc_partner_sidebar_frame.cpp"
