/*
 * Builds the two draft cards that show what the agent prepared and wait for one confirmation. Each
 * constructor reads the JSON once, stacks labels in a single column and ends with an
 * AsyncConfirmButton whose press awaits the caller's CardDecision with a plan id and a JSON
 * payload. The base class keeps the button and m_hasPlan, so setBusy can later work out the
 * enabled state again without the JSON. The base constructor leaves m_button null, so a derived
 * constructor has to create it before setBusy is used.
 */
#include "app/agent/workspace/cards/draft_cards.h"

#include "app/agent/workspace/cards/card_map.h"
#include "app/agent/workspace/cards/card_parts.h"
#include "app/agent/workspace/cards/plan_confirm_card.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QVBoxLayout>

namespace corvana {

namespace {

QVBoxLayout *draftColumn(QWidget *card)
{
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// The object name set here is what draftTexts searches for, so a label made any other way is
// missing from texts().
StyledLabel *draftText(const QString &text, StyledLabel::StyleFn style, QWidget *parent)
{
    auto *label = new StyledLabel(text, std::move(style), parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("draft_text"));
    return label;
}

// Long details scroll inside the card instead of pushing the conversation.
void addScrolledBody(QVBoxLayout *column, const QString &text, QWidget *parent)
{
    auto *body = draftText(text, [](const AppPalette &p) { return textStyle(15, 400, p.textPrimary); }, nullptr);
    body->setLineHeight(1.5);
    column->addWidget(new CappedScroll(body, 240, parent));
}

QStringList draftTexts(const QWidget *card)
{
    QStringList texts;
    for (const StyledLabel *label : card->findChildren<StyledLabel *>(QStringLiteral("draft_text")))
        texts.append(label->plainText());
    return texts;
}

} // namespace

ActionDraftCard::ActionDraftCard(const Json &json, bool busy, CardDecision confirm, QWidget *parent)
    : DraftCard(parent)
{
    setObjectName(QStringLiteral("action_draft_card"));
    const CardMap card(json);
    // Any mode other than "complete", a missing one included, gives the create wording.
    const bool complete = card.text("mode", QStringLiteral("create")) == u"complete";
    auto *column = draftColumn(this);
    column->addWidget(draftText(complete ? QStringLiteral("完成行动") : QStringLiteral("创建行动草稿"),
                                [](const AppPalette &p) { return AppTextStyles::title(p); }, this));
    column->addSpacing(4);
    column->addWidget(draftText(card.text("title"), [](const AppPalette &p) { return textStyle(15, 400, p.textPrimary); },
                                this));
    const QString client = card.text("client_name");
    if (!client.isEmpty()) {
        column->addSpacing(4);
        column->addWidget(draftText(QStringLiteral("客户：") + client,
                                    [](const AppPalette &p) { return textStyle(14, 400, p.textSecondary); }, this));
    }
    const QString detail = card.text("detail");
    if (!detail.isEmpty()) {
        column->addSpacing(8);
        addScrolledBody(column, detail, this);
    }
    const QString due = card.anyText("due_at");
    if (!due.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(draftText(QStringLiteral("截止：") + due,
                                    [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); }, this));
    }
    column->addSpacing(8);
    const QString planId = card.text("plan_id");
    m_hasPlan = !planId.isEmpty();
    const Json args = card.map("args");
    std::function<QCoro::Task<>()> press;
    // The captures live in the lambda object, not in the coroutine frame, so the stored function
    // has to outlive a running task. Without a confirm callback press stays empty, while the
    // button's enabled state still depends on plan id and busy alone.
    if (confirm)
        press = [confirm, planId, args]() -> QCoro::Task<> { co_await confirm(planId, args); };
    m_button = new AsyncConfirmButton(complete ? QStringLiteral("确认完成") : QStringLiteral("确认创建"),
                                      !planId.isEmpty() && !busy, std::move(press), this);
    column->addWidget(m_button, 0, Qt::AlignLeft);
}

void DraftCard::setBusy(bool busy)
{
    // Leaving the busy state does not enable a card without a plan: m_hasPlan false and busy false
    // still give false.
    m_button->setEnabledAction(m_hasPlan && !busy);
}

QStringList DraftCard::texts() const
{
    return draftTexts(this);
}

FollowupDraftCard::FollowupDraftCard(const Json &json, bool busy, CardDecision confirm, QWidget *parent)
    : DraftCard(parent)
{
    setObjectName(QStringLiteral("followup_draft_card"));
    const CardMap card(json);
    auto *column = draftColumn(this);
    column->addWidget(draftText(QStringLiteral("跟进草稿 · ") + card.text("client_name"),
                                [](const AppPalette &p) { return AppTextStyles::title(p); }, this));
    column->addSpacing(8);
    const QString summary = card.text("summary");
    addScrolledBody(column, summary, this);
    column->addSpacing(8);
    const QString planId = card.text("plan_id");
    m_hasPlan = !planId.isEmpty();
    std::function<QCoro::Task<>()> press;
    // Unlike the action draft, no press is built at all without a plan id. The payload is put
    // together here from two fields, so other fields of the card never reach the confirmation.
    if (confirm && !planId.isEmpty()) {
        Json values = Json::object();
        values["client_id"] = json::toStd(card.text("client_id"));
        values["summary"] = json::toStd(summary);
        press = [confirm, planId, values]() -> QCoro::Task<> { co_await confirm(planId, values); };
    }
    // The wording follows the plan id too: without one the shorter label appears on a button that
    // stays disabled.
    m_button = new AsyncConfirmButton(planId.isEmpty() ? QStringLiteral("确认写入") : QStringLiteral("确认 Plan 写入"),
                                      !planId.isEmpty() && !busy, std::move(press), this);
    column->addWidget(m_button, 0, Qt::AlignLeft);
}

} // namespace corvana
