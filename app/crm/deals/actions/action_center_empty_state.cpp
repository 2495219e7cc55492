/*
 * Builds a column of icon, title, hint and example button; pressing the button hands the example
 * text to the callback, and nothing is sent from here.
 */
#include "app/crm/deals/actions/action_center_empty_state.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QVBoxLayout>

namespace corvana {

ActionCenterEmptyState::ActionCenterEmptyState(std::function<void(const QString &)> fillComposer, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("action_center_empty"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(8);
    // This stretch of 1 against the 2 at the end sets the block above the middle: of 300 spare
    // pixels, about 100 go above it and 200 below.
    column->addStretch(1);
    // Faint: the example below is what the eye should land on.
    column->addWidget(IconButton::mark(Glyph::checklist, 40, &AppPalette::textTertiary, this), 0, Qt::AlignHCenter);
    auto *title = new StyledLabel(QStringLiteral("暂无行动"),
                                  [](const AppPalette &p) { return textStyle(15, QFont::DemiBold, p.textPrimary); }, this);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = new StyledLabel(QStringLiteral("点示例填入输入框，改一改再发送"),
                                 [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    const QString example = QString::fromUtf16(examplePrompt);
    m_example = new CorvanaButton(
        example,
        [fillComposer = std::move(fillComposer), example] {
            // Calling an empty std::function would throw, so without a callback a press does
            // nothing.
            if (fillComposer)
                fillComposer(example);
        },
        CorvanaButtonVariant::secondary, CorvanaButtonSize::small, this);
    m_example->setObjectName(QStringLiteral("action_center_example"));
    column->addWidget(m_example, 0, Qt::AlignHCenter);
    column->addStretch(2);
}

} // namespace corvana

#include "moc_action_center_empty_state.cpp"
