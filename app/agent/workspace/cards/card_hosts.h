#pragma once

#include "app/agent/workspace/cards/reply_footer.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

// What a conversation card is built from; the bubble fills it for a card that
// is a map with text keys.
struct MessageCardInputs
{
    QString messageId;
    ChatMessage message{QString(), ChatMessageType::card, DateTime(), MessageStatus::sent};
    Json card;
    double maxWidth = 280;
    bool busy = false;
    bool lastOfTurn = false;
    std::function<void(const QString &planId, const Json &values)> confirm;
    std::function<void(const QString &planId)> cancel;
    std::function<void(const QString &text)> answer;
    std::function<void()> dismiss;
    std::function<void(const QString &category)> retry;
};

// The card view of one conversation card; a type without a bubble view is a
// framed line of the card's "preview" ("暂不支持此卡片类型" without one).
[[nodiscard]] QWidget *buildMessageCard(const MessageCardInputs &inputs, QWidget *parent = nullptr);

// What the confirm bar below the list is built from.
struct ConfirmBarInputs
{
    Json card;
    bool cancelled = false;
    bool confirming = false;
    bool busy = false;
    std::optional<QString> footnote;
    std::function<void(const QString &planId, const Json &values)> confirm;
    std::function<void(const QString &planId, const Json &values)> modify;
    std::function<void(const QString &planId)> cancel;
    std::function<void(const QString &text)> answer;
    std::function<void()> dismiss;
};

// The pending confirmation's content for the bar, or null when the card is not
// a "plan_confirm" or "clarify" map. Until the confirmation cards come it is
// the card's preview line.
[[nodiscard]] QWidget *buildPlanConfirmCardIfAny(const ConfirmBarInputs &inputs, QWidget *parent = nullptr);

} // namespace corvana
