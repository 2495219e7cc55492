#pragma once

#include "app/agent/config/partners/partner.h"
#include "app/core/json.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace corvana {

class AgentComposer;
class AgentWorkspace;
class AgentWorkspaceModel;
class BusyRing;
class ConfirmBarFrame;
class CorvanaButton;
class MessageList;
class StyledLabel;
class WorkspaceSession;
class WorkspaceStandinConfirmRow;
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
    void setWorkspaceCard(const std::optional<Json> &card, std::function<void()> dismiss,
                          std::function<void(const QString &)> chooseCategory);
    void setSuggestions(const QStringList &suggestions, bool enabled, std::function<void(const QString &)> onTap);

    [[nodiscard]] QWidget *planCard() const { return m_plan; }
    [[nodiscard]] QWidget *workspaceCard() const { return m_card; }
    [[nodiscard]] QList<CorvanaButton *> suggestionChips() const { return m_chips; }

private:
    QVBoxLayout *m_column;
    QPointer<QWidget> m_plan;
    std::optional<Json> m_planShown;
    QPointer<QWidget> m_card;
    std::optional<Json> m_cardShown;
    QWidget *m_chipRow;
    QList<CorvanaButton *> m_chips;
    QStringList m_chipTexts;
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
    [[nodiscard]] WorkspaceStandinConfirmRow *confirmRow() const { return m_confirmRow; }
    [[nodiscard]] StyledLabel *confirmNote() const { return m_note; }
    [[nodiscard]] QWidget *clarifyContent() const { return m_clarify; }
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
    StyledLabel *m_note;
    WorkspaceStandinConfirmRow *m_confirmRow;
    QWidget *m_barBox;
    QPointer<QWidget> m_clarify;
    std::optional<Json> m_clarifyShown;
    AgentComposer *m_composer;
};

} // namespace corvana
