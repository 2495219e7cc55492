#pragma once

#include "app/agent/partners/partner.h"
#include "app/agent/workspace/cards/reply_footer.h"
#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

class ClarifyCard;
class PlanConfirmCard;
class StyledLabel;

// A card's write decision, awaited by the card's busy state: plan id and values.
using CardDecision = std::function<QCoro::Task<>(QString planId, Json values)>;
using CardCancel = std::function<QCoro::Task<>(QString planId)>;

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

// What the area below the conversation builds the current card from.
struct AgentOutputInputs
{
    bool busy = false;
    CardDecision confirm;
    CardDecision modify;
    CardCancel cancel;
    std::function<void(const QString &text)> answer;
    std::function<void(const QString &target)> openTarget;
    std::function<void(const QString &text)> copyReport;
    std::function<QCoro::Task<>(QString actionId)> undoAction;
    std::function<void()> openPending;
    std::function<void()> dismiss;
    // The error card's retry with the chosen category.
    std::function<void(const QString &category)> chooseCategory;
    // The agent's action log (a list of action maps, at most 10, as the server lists them).
    Json actionRecords = Json::array();
    std::function<QCoro::Task<std::optional<agent_api::PlanTrace>>(QString planId)> fetchPlan;
    std::optional<QString> partnerKind;
    std::vector<Partner> enhancedPartners;
    std::function<void(const QString &partnerId, const QString &goal, const QString &observation)> deepen;
};

// Opens a card's target through the main window's navigateTo when mounted ("client:<id>:<name>"
// included), else through its bridge slots: "pending",
// "clients", "contracts", "quotations", "products", "funnel", "timeline",
// "skills", "settings"; anything else does nothing.
void openCardTarget(const QString &target);

// The card view of one conversation card, placed like an agent reply, with
// the footer under the last card of a turn.
class MessageCardView : public QWidget
{
public:
    MessageCardView(QWidget *card, ReplyFooter *footer, double maxWidth, QWidget *parent = nullptr);
    // The bubble's new widest: nothing inside the card depends on it.
    void setMaxWidth(double maxWidth);
    [[nodiscard]] QWidget *card() const { return m_card; }
    [[nodiscard]] ReplyFooter *footer() const { return m_footer; }

private:
    QWidget *m_card;
    ReplyFooter *m_footer;
};

// A bubble's card by its "type"; unknown types show their "preview" (else
// "暂不支持此卡片类型").
[[nodiscard]] MessageCardView *buildMessageCard(const MessageCardInputs &inputs, QWidget *parent = nullptr);
// The card below the conversation by its "type"; unknown ones show the
// "暂不支持此消息类型" notice.
[[nodiscard]] QWidget *buildAgentOutputCard(const AgentOutputInputs &inputs, const Json &card,
                                            QWidget *parent = nullptr);

// The area below the conversation: the current card and, while the action
// log is not empty, "Agent 操作记录". setInputs keeps the card's view while
// the map is unchanged, so its own state survives the model's notifications.
class AgentOutputPanel : public QWidget
{
    Q_OBJECT
public:
    AgentOutputPanel(AgentOutputInputs inputs, Json card, QWidget *parent = nullptr);

    void setInputs(AgentOutputInputs inputs, Json card);
    [[nodiscard]] QWidget *cardView() const { return m_view; }
    [[nodiscard]] QWidget *actionLogSection() const { return m_logSection; }
    [[nodiscard]] int builds() const { return m_builds; }

private:
    void rebuildLog();

    AgentOutputInputs m_inputs;
    Json m_card;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_logSection;
    Json m_logRecords = Json::array();
    bool m_logBusy = false;
    int m_builds = 0;
};

// What the confirm bar below the list is built from.
struct ConfirmBarInputs
{
    Json card;
    // A cancellation was sent and has not failed.
    bool cancelled = false;
    // A confirmed write runs.
    bool confirming = false;
    bool busy = false;
    std::optional<QString> footnote;
    CardDecision confirm;
    CardDecision modify;
    CardCancel cancel;
    std::function<void(const QString &text)> answer;
    std::function<void()> dismiss;
};

// "当前为操作前确认" in cautious mode, else none.
[[nodiscard]] std::optional<QString> confirmBarFootnote(const QString &autoMode);

// The content of the confirm bar for a "plan_confirm" or "clarify" card.
// setInputs keeps the same plan confirm card while the plan id stays (it takes
// the new inputs) and the same clarify card while its map stays.
class ConfirmBarContent : public QWidget
{
    Q_OBJECT
public:
    explicit ConfirmBarContent(ConfirmBarInputs inputs, QWidget *parent = nullptr);

    void setInputs(ConfirmBarInputs inputs);
    [[nodiscard]] PlanConfirmCard *planCard() const;
    [[nodiscard]] ClarifyCard *clarifyCard() const;
    // The line shown while confirming or after a cancel (null otherwise).
    [[nodiscard]] QWidget *stateLine() const { return m_line; }
    // Views made since creation (a notification that keeps the card makes none).
    [[nodiscard]] int builds() const { return m_builds; }
    [[nodiscard]] static bool shows(const std::optional<Json> &card);

private:
    enum class LineKind { none, confirming, cancelSent };
    void show(QWidget *view);

    ConfirmBarInputs m_inputs;
    LineKind m_lineKind = LineKind::none;
    Json m_lineCard;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_view;
    QPointer<PlanConfirmCard> m_plan;
    QPointer<ClarifyCard> m_clarify;
    QPointer<QWidget> m_line;
    int m_builds = 0;
};

// The confirm bar's content, or null when the card is not a "plan_confirm" or
// "clarify" map.
[[nodiscard]] ConfirmBarContent *buildPlanConfirmCardIfAny(const ConfirmBarInputs &inputs, QWidget *parent = nullptr);

} // namespace corvana
