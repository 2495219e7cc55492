/*
 * Keeps a side column whose title and single view follow the panel content chosen in the model.
 * Each changed signal of the model runs sync, which decides whether the present view can stay or a
 * new one is built, then feeds the plan board's load trigger. Width is a separate path:
 * setPanelWidth records the target and sets the fixed width at once or step by step through the
 * animation.
 */
#include "app/agent/workspace/view/workspace_side_panel.h"

#include "app/agent/workspace/view/indicators.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvana {

QString panelTitle(PanelContent content)
{
    switch (content) {
    case PanelContent::briefDetail:
        return QStringLiteral("今日简报");
    case PanelContent::automation:
        return QStringLiteral("自动化");
    case PanelContent::actionCenter:
        return QStringLiteral("行动中心");
    case PanelContent::settings:
        return QStringLiteral("设置");
    case PanelContent::memory:
        return QStringLiteral("记忆");
    case PanelContent::planBoard:
        return QStringLiteral("任务计划");
    case PanelContent::sessionFiles:
        return QStringLiteral("本会话文件");
    }
    // Reached only by a value outside the cases. With no default label, compilers can warn when a
    // new enumerator lacks a title.
    return {};
}

WorkspaceSidePanel::WorkspaceSidePanel(AgentWorkspaceModel *model, const WorkspaceActions *actions, QWidget *parent)
    : QWidget(parent), m_model(model), m_actions(actions), m_widthAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("agent_side_panel"));
    auto *column = new QVBoxLayout(this);
    // The left margin of 1 keeps children off the pixel column that paintEvent fills with the
    // border colour.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 8, 10);
    m_title = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(13, QFont::Bold, p.textPrimary); },
                              this);
    m_title->setObjectName(QStringLiteral("agent_side_panel_title"));
    header->addWidget(m_title);
    header->addStretch(1);
    m_close = new IconButton(Glyph::close, 16, &AppPalette::textSecondary, this);
    m_close->setToolTip(QStringLiteral("关闭面板"));
    m_close->setAccessibleName(QStringLiteral("关闭面板"));
    m_close->setOnTap([this] {
        if (m_model)
            m_model->closePanel();
    });
    header->addWidget(m_close);
    column->addLayout(header);

    m_widthAnimation->setEasingCurve(motion::easeOut());
    connect(m_widthAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFixedWidth(value.toInt()); });
    if (m_model)
        connect(m_model, &AgentWorkspaceModel::changed, this, &WorkspaceSidePanel::sync);
    // The signal reports later changes only, so a panel that is already open needs this first call
    // to get its view.
    sync();
}

void WorkspaceSidePanel::setPanelWidth(int width, bool animate)
{
    // A repeated target must not restart a running animation. If none runs and the width differs
    // from the target, the call goes on and corrects it.
    if (width == m_target && (m_widthAnimation->state() == QAbstractAnimation::Running || this->width() == width))
        return;
    // A target of 0 counts as not yet placed. Going 0 to 320 jumps, 320 to 400 animates, 400 to 0
    // animates, and the next opening from 0 jumps again.
    const bool first = m_target == 0;
    m_target = width;
    // Must come before the direct setFixedWidth, or a later animation step would overwrite the new
    // width.
    m_widthAnimation->stop();
    const int ms = motion::duration(200);
    if (!animate || first || ms == 0 || !isVisible()) {
        setFixedWidth(width);
        return;
    }
    m_widthAnimation->setDuration(ms);
    // Starts at the width on screen, not the old target: a close from 320 stopped at 150 reopens
    // from 150 without a jump.
    m_widthAnimation->setStartValue(this->width());
    m_widthAnimation->setEndValue(width);
    m_widthAnimation->start();
}

void WorkspaceSidePanel::sync()
{
    if (!m_model)
        return;
    const PanelContent content = m_model->sidePanelContent();
    // Built when shown: a closed panel makes no view, and one opened again
    // builds its view anew, which loads what changed while it was closed
    // (a profile saved, a memory kept). The old view stays while it closes.
    const bool open = m_model->sidePanelOpen();
    // Compares with the state of the previous sync, so it has to be worked out before m_open is
    // overwritten.
    const bool reopened = open && !m_open;
    m_open = open;
    if ((m_content != content || !m_view || reopened) && open) {
        if (m_view) {
            // deleteLater acts only once control is back in the event loop; hiding takes the old
            // view out of the layout at once.
            m_view->hide();
            m_view->deleteLater();
        }
        // Set only when a view is built, so it names the content of the view held, even if the
        // model has moved on while closed.
        m_content = content;
        m_title->setText(panelTitle(content));
        m_view = buildSidePanelView(content, SidePanelViewContext{m_model, m_actions}, this);
        ++m_viewsBuilt;
        static_cast<QVBoxLayout *>(layout())->addWidget(m_view, 1);
    }
    // The plan board loads once after the frame it was opened in, and again for a newly selected partner.
    if (auto *trigger = m_content == content ? qobject_cast<AfterFrameTrigger *>(m_view.data()) : nullptr)
        trigger->setInputs(m_model->sidePanelOpen() && content == PanelContent::planBoard,
                           m_model->selectedPartnerId().value_or(QString()));
}

void WorkspaceSidePanel::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.surface);
    p.fillRect(QRect(0, 0, 1, height()), palette.border);
}

} // namespace corvana

#include "moc_workspace_side_panel.cpp"
