#pragma once

#include "app/agent/workspace/cards/output_data_cards.h"
#include "app/agent/workspace/cards/plan_cards.h"
#include "app/core/json.h"
#include "app/shell_api/section_page.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace corvana {

class AgentBehaviourPanel;
class AgentComposer;
class AgentOutputPanel;
class ConfirmBarContent;
class AgentModelSelector;
class ConfirmBarFrame;
class CorvanaButton;
class FormTextField;
class MessageList;
class PartnerSidebar;
class PermissionModeSelector;
class StyledLabel;
class WorkspaceHeaderChips;
class WorkspaceSession;

// The plain conversation of the agent page until the workspace screen comes:
// one row per message, the status line and the composer. It only reads the
// session's model and routes to its actions.
class WorkspaceStandinConversation : public QWidget
{
    Q_OBJECT
public:
    explicit WorkspaceStandinConversation(WorkspaceSession *session, QWidget *parent = nullptr);
    ~WorkspaceStandinConversation() override;

    [[nodiscard]] AgentComposer *composer() const { return m_composer; }
    [[nodiscard]] StyledLabel *statusLine() const { return m_status; }
    [[nodiscard]] ConfirmBarContent *confirmBarContent() const { return m_barContent; }
    [[nodiscard]] AgentOutputPanel *outputPanel() const { return m_outputPanel; }
    [[nodiscard]] CurrentPlanCard *currentPlanCard() const { return m_planCard; }
    [[nodiscard]] SuggestionChips *suggestionChips() const { return m_chips; }
    // Texts of the bubbles as shown, top to bottom.
    [[nodiscard]] QStringList rowTexts() const;
    [[nodiscard]] MessageList *messageList() const { return m_list; }
    [[nodiscard]] ConfirmBarFrame *confirmBar() const { return m_confirmBar; }

private:
    void rebuild();
    // The confirm bar and the area below the list, from the current card.
    void rebuildCards();
    void rebuildPlanAndChips(bool confirmBarShown);
    // The composer's inputs from the model, the settings and the mode.
    void feedComposer();

    WorkspaceSession *m_session;
    MessageList *m_list;
    ConfirmBarFrame *m_confirmBar;
    StyledLabel *m_status;
    AgentComposer *m_composer;
    QWidget *m_output;
    QPointer<AgentOutputPanel> m_outputPanel;
    QPointer<CurrentPlanCard> m_planCard;
    Json m_shownPlan;
    QPointer<SuggestionChips> m_chips;
    QStringList m_chipTexts;
    bool m_chipsEnabled = false;
    QPointer<ConfirmBarContent> m_barContent;
};

// The agent section's page until the workspace screen comes: the partner
// sidebar, the header chips with the brief's count, the pickers, the selected
// partner's autonomy card and the stand-in conversation, over one session.
class WorkspaceStandinPage : public SectionPage
{
    Q_OBJECT
public:
    // Without a session: one over the shared client.
    explicit WorkspaceStandinPage(std::unique_ptr<WorkspaceSession> session = nullptr, QWidget *parent = nullptr);
    ~WorkspaceStandinPage() override;

    [[nodiscard]] WorkspaceSession *session() const { return m_session.get(); }
    [[nodiscard]] WorkspaceStandinConversation *conversation() const { return m_conversation; }
    // The composer's selectors.
    [[nodiscard]] PermissionModeSelector *permissionSelector() const;
    [[nodiscard]] AgentModelSelector *modelSelector() const;
    [[nodiscard]] AgentBehaviourPanel *behaviourPanel() const { return m_panel; }
    [[nodiscard]] WorkspaceHeaderChips *headerChips() const { return m_chips; }
    [[nodiscard]] QLabel *listStatus() const { return m_statusLabel; }
    [[nodiscard]] QWidget *retryButton() const { return m_retry; }
    [[nodiscard]] PartnerSidebar *sidebar() const { return m_sidebar; }

    void refreshOnShow() override;

private:
    void rebuildList();
    void showSettings();

    std::unique_ptr<WorkspaceSession> m_session;
    WorkspaceHeaderChips *m_chips;
    AgentBehaviourPanel *m_panel;
    PartnerSidebar *m_sidebar;
    QLabel *m_statusLabel;
    QWidget *m_retry;
    WorkspaceStandinConversation *m_conversation;
    bool m_started = false;
};

} // namespace corvana
