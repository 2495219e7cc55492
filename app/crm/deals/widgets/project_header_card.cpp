/*
 * Builds the whole card once in its constructor: a row with the selectable name and its buttons,
 * above the stage caption and bar. The widgets are children of the card, so Qt deletes them with
 * it, and the callbacks move out of the passed actions into the buttons. Nothing here updates a
 * built card, so a changed deal needs a new one. The background and outline are painted by the
 * card itself, with colours read from the palette at each paint.
 */
#include "app/crm/deals/widgets/project_header_card.h"

#include "app/crm/deals/widgets/stage_marks.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvana {

ProjectHeaderCard::ProjectHeaderCard(Project project, bool isDefault, Actions actions, QWidget *summaryButton,
                                     QWidget *parent)
    : QWidget(parent)
    , m_project(std::move(project))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    m_name = new StyledLabel(m_project.name, [](const AppPalette &p) { return textStyle(15, 700, p.textPrimary); },
                             this);
    m_name->setObjectName(QStringLiteral("projectName"));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long name wraps beside the buttons instead of being cut mid-glyph.
    m_name->setWordWrap(true);
    // The stretch gives the name all the width the buttons leave, which also keeps them at the
    // right edge.
    top->addWidget(m_name, 1);
    // For the default deal the button is not built at all, so setDefaultButton() stays null and
    // callers have to check it.
    if (!isDefault) {
        m_setDefault = new CorvanaButton(QStringLiteral("设为默认"), std::move(actions.setDefault),
                                         CorvanaButtonVariant::primary, CorvanaButtonSize::small, this);
        top->addWidget(m_setDefault);
        top->addSpacing(4);
    }
    m_edit = new IconButton(Glyph::edit, 18, &AppPalette::textSecondary, this);
    m_edit->setOnTap(std::move(actions.edit));
    m_edit->setToolTip(QStringLiteral("编辑商机"));
    m_edit->setAccessibleName(QStringLiteral("编辑商机"));
    top->addWidget(m_edit);
    m_delete = new IconButton(Glyph::trash, 18, &AppPalette::danger, this);
    m_delete->setOnTap(std::move(actions.remove));
    m_delete->setToolTip(QStringLiteral("删除商机"));
    m_delete->setAccessibleName(QStringLiteral("删除商机"));
    top->addWidget(m_delete);
    column->addLayout(top);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    auto *stage = new QVBoxLayout;
    stage->setSpacing(4);
    stage->addWidget(new StyledLabel(QStringLiteral("当前商机阶段"),
                                     [](const AppPalette &p) { return textStyle(11, 600, p.textTertiary); }, this));
    // The bar settles on pill or steps from the stage key, so isPill() can already choose the
    // alignment below.
    m_stageBar = new ProjectStageBar(m_project.salesStage, this);
    // The pill keeps its own width; the steps take the column's.
    stage->addWidget(m_stageBar, 0, m_stageBar->isPill() ? Qt::AlignLeft : Qt::Alignment());
    bottom->addLayout(stage, 1);
    // Reparenting hands the button's deletion to the card.
    if (summaryButton) {
        summaryButton->setParent(this);
        bottom->addWidget(summaryButton, 0, Qt::AlignBottom);
    }
    column->addLayout(bottom);
}

QString ProjectHeaderCard::nameText() const
{
    return m_name->plainText();
}

void ProjectHeaderCard::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1 px pen on pixel centres: on a 300 px wide card the
    // outline runs from 0.5 to 299.5, so it stays sharp and is not cut at the edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(shape, palette.surface);
    p.setPen(QPen(palette.border, 1));
    p.drawPath(shape);
}

} // namespace corvana

#include "moc_project_header_card.cpp"
