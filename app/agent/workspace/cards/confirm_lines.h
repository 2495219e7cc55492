#pragma once

#include "app/agent/workspace/cards/card_parts.h"
#include "app/core/json.h"

#include <QString>
#include <QWidget>

namespace corvana {

struct ConfirmBarInputs;

// The name of a write's tool in the confirm lines: "写操作" without a tool.
[[nodiscard]] QString confirmToolName(const QString &tool);
// "已确认 · " + tool name (+ " · " + the preview cut to 30).
[[nodiscard]] QString confirmingLineText(const Json &card);
// "写操作确认（历史） · " + tool name (+ " · " + the preview cut to 40).
[[nodiscard]] QString confirmHistoryText(const Json &card);
// 已确认 / 已修改并确认 / 已取消, then " · " + label, else "该操作".
[[nodiscard]] QString confirmTraceText(const Json &card);

// The bar's line while a confirmed write runs: spinner and confirmingLineText.
[[nodiscard]] QWidget *buildConfirmingLine(const Json &card, QWidget *parent = nullptr);
// The bar's line after a cancellation was sent.
[[nodiscard]] QWidget *buildCancelSentLine(QWidget *parent = nullptr);
// The bar's view of a "plan_confirm" card: confirming line, cancel-sent line,
// else a new live card.
[[nodiscard]] QWidget *buildConfirmBarPlanState(const ConfirmBarInputs &inputs, QWidget *parent = nullptr);

// A past "plan_confirm" card in the chat: one faded line, no buttons. The
// line is its own text view, glyph included (a widget per line less).
class ConfirmHistoryLine : public CardTextView
{
    Q_OBJECT
public:
    explicit ConfirmHistoryLine(const Json &card, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const { return plainText(); }
};

// The chat's record of one decision ("confirm_trace").
class ConfirmTraceLine : public CardTextView
{
    Q_OBJECT
public:
    explicit ConfirmTraceLine(const Json &card, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const { return plainText(); }
};

} // namespace corvana
