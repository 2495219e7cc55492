#pragma once

#include "app/agent/workspace/session/composer_handle.h"
#include "app/shell_api/section_page.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace corvana {

class AgentBehaviourPanel;
class AgentModelSelector;
class CorvanaButton;
class FormTextField;
class PartnerSidebar;
class PermissionModeSelector;
class StyledLabel;
class WorkspaceHeaderChips;
class WorkspaceSession;

// The plain conversation of the agent page until the workspace screen comes:
// one row per message, the status line, the quick chips, a field, send and
// stop. It only reads the session's model and routes to its actions.
class WorkspaceStandinConversation : public QWidget, public ComposerHandle
{
    Q_OBJECT
public:
    explicit WorkspaceStandinConversation(WorkspaceSession *session, QWidget *parent = nullptr);

    // The six quick chips of the composer.
    [[nodiscard]] static QStringList quickChips();

    [[nodiscard]] FormTextField *field() const { return m_field; }
    [[nodiscard]] CorvanaButton *sendButton() const { return m_send; }
    [[nodiscard]] CorvanaButton *stopButton() const { return m_stop; }
    [[nodiscard]] const std::vector<CorvanaButton *> &chips() const { return m_chips; }
    [[nodiscard]] StyledLabel *statusLine() const { return m_status; }
    // Texts of the rows as shown, top to bottom.
    [[nodiscard]] QStringList rowTexts() const;

    // ComposerHandle
    bool isShown() const override { return isVisible(); }
    QString currentText() const override;
    void clearInput() override;
    void setText(const QString &text) override;
    void setTextAndFocus(const QString &text) override;
    bool planMode() const override { return false; }
    void clearIfUnchanged(const QString &text) override;
    void restoreLastSent(const QString &text) override;
    void restoreLastAttachments(const QList<ChatAttachment> &attachments) override;

private:
    void rebuild();
    void send(const QString &text, bool quickCommand);

    WorkspaceSession *m_session;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rows;
    StyledLabel *m_status;
    FormTextField *m_field;
    CorvanaButton *m_send;
    CorvanaButton *m_stop;
    std::vector<CorvanaButton *> m_chips;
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
    [[nodiscard]] PermissionModeSelector *permissionSelector() const { return m_permission; }
    [[nodiscard]] AgentModelSelector *modelSelector() const { return m_model; }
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
    PermissionModeSelector *m_permission;
    AgentModelSelector *m_model;
    AgentBehaviourPanel *m_panel;
    PartnerSidebar *m_sidebar;
    QLabel *m_statusLabel;
    QWidget *m_retry;
    WorkspaceStandinConversation *m_conversation;
    bool m_started = false;
};

} // namespace corvana
