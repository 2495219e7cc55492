#include "app/crm/deals/actions/action_center_empty_state.h"

#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"

#include <QVBoxLayout>

namespace corvana {

ActionCenterEmptyState::ActionCenterEmptyState(std::function<void(const QString &)> fillComposer, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto *state = new EmptyState(glyphIcon(Glyph::checklist), QStringLiteral("暂无行动"),
                                 QStringLiteral("点示例填入输入框，改一改再发送"), example,
                                 [fillComposer] {
                                     if (fillComposer)
                                         fillComposer(example);
                                 });
    if (state->actionButton()) {
        state->actionButton()->setVariant(CorvanaButtonVariant::secondary);
        state->actionButton()->setButtonSize(CorvanaButtonSize::small);
    }
    column->addWidget(state, 1);
}

} // namespace corvana

#include "moc_action_center_empty_state.cpp"
