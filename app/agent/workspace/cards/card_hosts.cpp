#include "app/agent/workspace/cards/card_hosts.h"

#include "app/agent/workspace/cards/card_blocks.h"
#include "app/agent/workspace/cards/plan_cards.h"
#include "app/agent/workspace/cards/skill_suggestion_card.h"
#include "app/agent/workspace/cards/status_cards.h"
#include "app/agent/workspace/cards/structured_output_card.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvana {

namespace {

bool isErrorBoundaryCard(const Json &card)
{
    return json::stringAt(card, "type") == std::optional<QString>(QStringLiteral("error_boundary"));
}

QString cardPreviewText(const Json &card)
{
    if (isErrorBoundaryCard(card))
        return json::stringAt(card, "message").value_or(QStringLiteral("出错了"));
    return json::stringAt(card, "preview").value_or(QStringLiteral("暂不支持此卡片类型"));
}

} // namespace

QWidget *buildMessageCard(const MessageCardInputs &inputs, QWidget *parent)
{
    const QString type = json::stringAt(inputs.card, "type").value_or(QString());
    const int maxWidth = qMax(0, qRound(inputs.maxWidth));
    QWidget *view = nullptr;
    if (type == u"skill_suggestion") {
        view = new SkillSuggestionCard(
            inputs.card,
            [](const QString &target) {
                if (target == u"skills" && DesktopShellBridge::instance().openSkills)
                    DesktopShellBridge::instance().openSkills();
            },
            parent);
    } else if (type == u"plan_mode") {
        std::function<void()> confirm;
        if (inputs.card.contains("plan_id") && inputs.confirm) {
            const QString planId = json::stringAt(inputs.card, "plan_id").value_or(QString());
            Json values = Json::object();
            values["steps"] = inputs.card.value("steps", Json());
            confirm = [run = inputs.confirm, planId, values] { run(planId, values); };
        }
        std::function<void()> cancel;
        if (inputs.cancel)
            cancel = [run = inputs.cancel, planId = json::stringAt(inputs.card, "plan_id").value_or(QString())] {
                run(planId);
            };
        view = new PlanModeCard(inputs.card, inputs.busy, std::move(confirm), std::move(cancel), parent);
    } else if (type == u"credit_exhausted") {
        view = new CreditStopCard(inputs.card, {}, parent);
    } else if (type == u"error_boundary") {
        view = new ErrorBoundaryCard(inputs.card, inputs.retry, inputs.dismiss, parent);
    } else if (type == u"war_report") {
        view = new WarReportCard(inputs.card, parent);
    } else if (type == u"structured_output") {
        view = new StructuredOutputCard(json::stringAt(inputs.card, "scenario").value_or(QString()),
                                        cards::mapAt(inputs.card, "data"), std::nullopt, {}, {}, parent);
    }
    if (view) {
        view->setMaximumWidth(maxWidth);
        return view;
    }
    auto *text = new StyledLabel(cardPreviewText(inputs.card),
                                 [](const AppPalette &p) { return AppTextStyles::body(p); });
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("message_card_preview"));
    QWidget *body = text;
    auto *card = new CorvanaCard(body, CorvanaCardVariant::defaultCard, {}, false, parent);
    card->setObjectName(QStringLiteral("message_card"));
    card->setMaximumWidth(qMax(0, qRound(inputs.maxWidth)));
    return card;
}

QWidget *buildPlanConfirmCardIfAny(const ConfirmBarInputs &inputs, QWidget *parent)
{
    if (!inputs.card.is_object())
        return nullptr;
    const QString type = json::stringAt(inputs.card, "type").value_or(QString());
    if (type != QStringLiteral("plan_confirm") && type != QStringLiteral("clarify"))
        return nullptr;
    auto *text = new StyledLabel(cardPreviewText(inputs.card),
                                 [](const AppPalette &p) { return AppTextStyles::body(p); }, parent);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("confirm_bar_preview"));
    return text;
}

} // namespace corvana
