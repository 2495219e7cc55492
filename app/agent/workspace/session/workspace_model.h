#pragma once

#include "app/agent/partners/agent_settings.h"
#include "app/agent/partners/partner.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QTimer;
class QWidget;

namespace corvana {

class AgentSettingsFlow;
class AgentWorkspace;
class PartnerListModel;

// What the workspace's side panel shows.
enum class PanelContent { briefDetail, automation, actionCenter, planBoard, settings, memory, sessionFiles };

// The observable state every workspace view watches; each setter notifies
// (changed()) after its change. The partner list and the selected partner's
// settings are the landed models, embedded.
class AgentWorkspaceModel : public QObject
{
    Q_OBJECT
public:
    // `context` carries the settings flow's toasts and trust confirmation.
    AgentWorkspaceModel(AgentWorkspace *controller, QWidget *context, QObject *parent = nullptr);
    ~AgentWorkspaceModel() override;

    [[nodiscard]] AgentWorkspace *controller() const { return m_controller; }
    [[nodiscard]] PartnerListModel *partnerList() const { return m_partners; }
    [[nodiscard]] AgentSettingsFlow *settingsFlow() const { return m_settings; }

    [[nodiscard]] int sessionFileCount() const { return m_sessionFileCount; }
    // Grows whenever a turn made a file; the session-files panel reloads on it.
    [[nodiscard]] int sessionFilesRevision() const { return m_sessionFilesRevision; }
    void bumpSessionFilesRevision();
    [[nodiscard]] const std::optional<QString> &selectedPartnerId() const { return m_selected; }
    [[nodiscard]] const std::vector<Partner> &partners() const;
    [[nodiscard]] const QList<ChatMessage> &messages() const { return m_messages; }
    // The list the running turn writes into while its partner is shown.
    [[nodiscard]] QList<ChatMessage> &mutableMessages() { return m_messages; }
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] bool preparingAttachments() const { return m_preparing; }
    [[nodiscard]] const std::optional<QString> &statusText() const { return m_statusText; }
    [[nodiscard]] const std::optional<Json> &agentBrief() const { return m_brief; }
    [[nodiscard]] const std::optional<Json> &pendingCard() const { return m_pendingCard; }
    [[nodiscard]] const AgentSettings &settings() const;
    [[nodiscard]] const Json &agentActionRecords() const { return m_actions; }
    [[nodiscard]] const QStringList &suggestions() const { return m_suggestions; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool historyLoading() const { return m_historyLoading; }
    [[nodiscard]] const std::optional<QString> &loadError() const { return m_loadError; }
    [[nodiscard]] bool trustAutoAllowed() const;
    [[nodiscard]] const std::optional<QString> &runningPartnerId() const { return m_runningPartner; }
    // The selected partner's plans as the backend sent them.
    [[nodiscard]] const QList<Json> &planBoard() const { return m_planBoard; }
    [[nodiscard]] bool planBoardLoading() const { return m_planBoardLoading; }
    [[nodiscard]] bool planBoardError() const { return m_planBoardError; }
    void setPlanBoard(const QList<Json> &plans);
    void setPlanBoardLoading(bool loading);
    void setPlanBoardError(bool error);

    void selectPartnerId(const std::optional<QString> &id);
    [[nodiscard]] QList<ChatMessage> takeMessages();
    void clearSuggestions();
    void setSuggestions(const QStringList &suggestions);
    void setPartners(std::vector<Partner> partners);
    void setSessionFileCount(int count);
    void addMessage(const ChatMessage &message);
    void clearMessages();
    void replaceAllMessages(const QList<ChatMessage> &messages);
    // The message with the id is replaced (replaceById); false when none has it.
    bool replaceMessage(const ChatMessage &message);
    void removeMessagesWhere(const std::function<bool(const ChatMessage &)> &test);
    void setRunning(bool running);
    void setPreparingAttachments(bool preparing);
    void setStatusText(const std::optional<QString> &text);
    // The brief map as the backend gave it (pending_count, bullets, …).
    void setAgentBrief(const std::optional<Json> &brief);
    void setPendingCard(const std::optional<Json> &card);
    void setAgentActionRecords(const Json &records);
    void setLoading(bool loading);
    void setHistoryLoading(bool loading);
    void setLoadError(const std::optional<QString> &text);
    void setRunningPartnerId(const std::optional<QString> &id);
    // The debounced save of the shown conversation (on-device mode only):
    // 800 ms after the last append, replacement or removal.
    void scheduleHistorySave();
    // A pending save runs now (a switch, the page's teardown).
    void flushHistorySave();
    // A pending save is dropped (the partner was deleted).
    void cancelHistorySave();
    [[nodiscard]] QTimer *historySaveTimer() const { return m_historySave; }
    // The side panel and the sidebar's fold.
    [[nodiscard]] bool sidePanelOpen() const { return m_sidePanelOpen; }
    [[nodiscard]] PanelContent sidePanelContent() const { return m_sidePanelContent; }
    [[nodiscard]] bool sidebarCollapsed() const { return m_sidebarCollapsed; }
    // Opening a panel closes the sidebar drawer.
    void openPanel(PanelContent content);
    void closePanel();
    // Without `open`: opens the session files unless they are shown. Opening
    // raises the reload counter; closing only closes them, no other content.
    void toggleSessionFilesPanel(std::optional<bool> open = std::nullopt);
    void toggleSidebarCollapsed();
    void setSidebarCollapsed(bool collapsed);
    // The expanded sidebar's width, always within 180..400.
    [[nodiscard]] double sidebarWidth() const { return m_sidebarWidth; }
    // Ignored while folded; the new width is clamped.
    void resizeSidebar(double delta);
    // The narrow layout's sidebar over the page.
    [[nodiscard]] bool sidebarDrawerOpen() const { return m_drawerOpen; }
    void openSidebarDrawer();
    void closeSidebarDrawer();
    // The listed partner with the selected id, or null.
    [[nodiscard]] const Partner *selectedPartner() const;
    // Repaints views whose messages changed in place.
    void notify() { Q_EMIT changed(); }
    void requestScrollToEnd() { Q_EMIT scrollToEndRequested(); }

Q_SIGNALS:
    void changed();
    void scrollToEndRequested();

private:
    AgentWorkspace *m_controller;
    PartnerListModel *m_partners;
    AgentSettingsFlow *m_settings;
    int m_sessionFileCount = -1;
    int m_sessionFilesRevision = 0;
    std::optional<QString> m_selected;
    QList<ChatMessage> m_messages;
    bool m_running = false;
    bool m_preparing = false;
    std::optional<QString> m_statusText;
    std::optional<Json> m_brief;
    std::optional<Json> m_pendingCard;
    Json m_actions = Json::array();
    QStringList m_suggestions;
    bool m_loading = true;
    bool m_historyLoading = false;
    std::optional<QString> m_loadError;
    std::optional<QString> m_runningPartner;
    QTimer *m_historySave;
    std::optional<QString> m_historySavePartner;
    QList<Json> m_planBoard;
    bool m_planBoardLoading = false;
    bool m_planBoardError = false;
    bool m_sidePanelOpen = false;
    PanelContent m_sidePanelContent = PanelContent::briefDetail;
    bool m_sidebarCollapsed = false;
    double m_sidebarWidth = 240;
    bool m_drawerOpen = false;
};

inline constexpr double sidebarMinWidth = 180;
inline constexpr double sidebarMaxWidth = 400;

// Closes the side panel when it shows `content`, else opens it with it.
void toggleSidePanel(AgentWorkspaceModel &model, PanelContent content);

} // namespace corvana
