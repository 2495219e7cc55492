#include "app/agent/workspace/cards/card_hosts.h"

#include "app/agent/workspace/cards/skill_suggestion_card.h"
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
    if (json::stringAt(inputs.card, "type") == std::optional<QString>(QStringLiteral("skill_suggestion"))) {
        auto *suggestion = new SkillSuggestionCard(
            inputs.card,
            [](const QString &target) {
                if (target == u"skills" && DesktopShellBridge::instance().openSkills)
                    DesktopShellBridge::instance().openSkills();
            },
            parent);
        suggestion->setMaximumWidth(qMax(0, qRound(inputs.maxWidth)));
        return suggestion;
    }
    auto *text = new StyledLabel(cardPreviewText(inputs.card),
                                 [](const AppPalette &p) { return AppTextStyles::body(p); });
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("message_card_preview"));
    QWidget *body = text;
    if (isErrorBoundaryCard(inputs.card) && inputs.retry) {
        // The error card's retry, with the category the card carries.
        body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(text);
        const QString category = json::stringAt(inputs.card, "category").value_or(QString());
        auto *retry = new CorvanaButton(QStringLiteral("重试"), [choose = inputs.retry, category] { choose(category); },
                                        CorvanaButtonVariant::ghost, CorvanaButtonSize::small, body);
        retry->setObjectName(QStringLiteral("agent_chat_retry"));
        column->addWidget(retry, 0, Qt::AlignLeft);
    }
    auto *card = new CorvanaCard(body, CorvanaCardVariant::defaultCard, {}, false, parent);
    card->setObjectName(QStringLiteral("message_card"));
    card->setMaximumWidth(qMax(0, qRound(inputs.maxWidth)));
    return card;
}

ReplyFooter::ReplyFooter(const ChatMessage &message, QWidget *parent) : QWidget(parent), m_messageId(message.id)
{
    setObjectName(QStringLiteral("reply_footer"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    m_time = new StyledLabel(formatHourMinute(message.timestamp),
                             [](const AppPalette &p) { return textStyle(11, QFont::Normal, p.textTertiary); }, this);
    row->addWidget(m_time);
    row->addStretch(1);
}

QString ReplyFooter::timeText() const
{
    return m_time->text();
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
