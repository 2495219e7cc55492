#pragma once

#include "app/agent/partners/partner.h"
#include "app/agent/workspace/cards/output_data_cards.h"
#include "app/core/json.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace corvana {

class Clickable;

class AgentComposer;
class AgentWorkspace;
class AgentWorkspaceModel;
class BusyRing;
class ConfirmBarFrame;
class CorvanaButton;
class MessageList;
class StyledLabel;
class WorkspaceSession;
class AgentOutputPanel;
class ConfirmBarContent;
struct AgentOutputInputs;
struct WorkspaceActions;

// What the column decides from the model and the controller on each change.
struct ConversationDerived
{
    std::optional<Json> confirmCard;   // a pending "plan_confirm" or "clarify"
    std::optional<Json> workspaceCard; // any other pending card
    std::optional<QString> busyPartner;
    bool otherPartnerBusy = false;
    bool composerBusy = false;
    std::optional<QString> greeting;
    std::optional<QString> partnerKind;
    std::vector<Partner> enhancedPartners;
};
[[nodiscard]] ConversationDerived deriveConversation(const AgentWorkspaceModel &model, const AgentWorkspace *controller);

inline constexpr auto otherPartnerBusyNotice = u"另一个搭档正在处理，停止或稍后再发送";

// The cards after the last message: the running server plan, the pending
// workspace card and the suggested replies. Each part is rebuilt only when
// what it shows changed.
class ConversationCardStack : public QWidget
{
    Q_OBJECT
public:
    explicit ConversationCardStack(QWidget *parent = nullptr);

    void setPlan(const std::optional<Json> &plan);
    // The panel keeps its card's view while the map stays; the inputs follow each change.
    void setWorkspaceCard(const std::optional<Json> &card, AgentOutputInputs inputs);
    void setSuggestions(const QStringList &suggestions, bool enabled, std::function<void(const QString &)> onTap);

    [[nodiscard]] QWidget *planCard() const { return m_plan; }
    [[nodiscard]] QWidget *workspaceCard() const;
    [[nodiscard]] QList<Clickable *> suggestionChips() const;

private:
    QVBoxLayout *m_column;
    QPointer<QWidget> m_plan;
    std::optional<Json> m_planShown;
    QPointer<AgentOutputPanel> m_card;
    QPointer<SuggestionChips> m_chips;
    QStringList m_chipTexts;
    bool m_chipsEnabled = false;
    std::function<void(const QString &)> m_onChip;
};

// The workspace body with partners: the message list (a ring while the
// history loads), the confirm bar of a pending confirmation and the composer.
// It updates its views in place; the composer and the list are never rebuilt.
class ConversationColumn : public QWidget
{
    Q_OBJECT
public:
    // The composer is the page's; the column only places and feeds it.
    ConversationColumn(WorkspaceSession *session, const WorkspaceActions *actions, AgentComposer *composer,
                       QWidget *parent = nullptr);
    ~ConversationColumn() override;

    [[nodiscard]] MessageList *messageList() const { return m_list; }
    [[nodiscard]] BusyRing *historyRing() const { return m_ring; }
    [[nodiscard]] ConfirmBarFrame *confirmBar() const { return m_bar; }
    // The bar's content while a confirmation or a question waits (null otherwise).
    [[nodiscard]] ConfirmBarContent *confirmBarContent() const;
    // The plan confirm card's cautious-mode footnote (null when none is shown).
    [[nodiscard]] StyledLabel *confirmNote() const;
    [[nodiscard]] ConversationCardStack *cardStack() const { return m_stack; }
    [[nodiscard]] AgentComposer *composer() const { return m_composer; }
    // Texts of the bubbles as shown, top to bottom.
    [[nodiscard]] QStringList rowTexts() const;
    // The workspace card's category choice: takes the pending card and retries it with the category.
    void chooseCategory(const QString &category);

private:
    void sync();
    void feedComposer(const ConversationDerived &derived);

    WorkspaceSession *m_session;
    const WorkspaceActions *m_actions;
    QStackedWidget *m_area;
    MessageList *m_list;
    BusyRing *m_ring;
    ConversationCardStack *m_stack;
    ConfirmBarFrame *m_bar;
    QPointer<ConfirmBarContent> m_barContent;
    AgentComposer *m_composer;
};

} // namespace corvana
