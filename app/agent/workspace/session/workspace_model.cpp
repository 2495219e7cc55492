/*
 * Holds the state the workspace views draw from and emits changed() when it moves. The partner
 * list and the settings flow are child objects whose own change signals are passed on, so a view
 * needs just one connection. Appending, replacing or removing a message also starts a delayed
 * history save, which writes the current list under the partner it was scheduled for. That save
 * relies on the selection and the message list belonging together, so flush or cancel it before
 * either is switched.
 */
#include "app/agent/workspace/session/workspace_model.h"

#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/partners/partner_detail_cache.h"
#include "app/agent/partners/partner_list_model.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/chat_history_store.h"

#include <QTimer>

#include <algorithm>

namespace corvana {

// The controller may be null: the list model then gets no detail cache and the revision signal is
// not connected. The helpers are children of this object, so Qt deletes them with it.
AgentWorkspaceModel::AgentWorkspaceModel(AgentWorkspace *controller, QWidget *context, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_partners(new PartnerListModel(controller ? controller->partnerDetailCache() : nullptr, {}, this))
    , m_settings(new AgentSettingsFlow(context, {}, this))
    , m_historySave(new QTimer(this))
{
    m_historySave->setSingleShot(true);
    m_historySave->setInterval(800);
    connect(m_historySave, &QTimer::timeout, this, [this] {
        // The pending partner is taken out first, so one schedule leads to one save at most. If
        // the save was set for A and B is selected by now, nothing is written, since the list may
        // already hold B's messages.
        const auto partner = std::exchange(m_historySavePartner, std::nullopt);
        if (partner && m_selected == partner)
            ChatHistoryStore::save(*partner, m_messages);
    });
    connect(m_partners, &PartnerListModel::changed, this, &AgentWorkspaceModel::changed);
    connect(m_settings, &AgentSettingsFlow::changed, this, &AgentWorkspaceModel::changed);
    // The action centre reads the controller's counter on each change.
    if (controller)
        connect(controller, &AgentWorkspace::salesActionRevisionChanged, this, &AgentWorkspaceModel::changed);
}

AgentWorkspaceModel::~AgentWorkspaceModel()
{
    // Must run here, while the message list and the timer still exist; the timer is a child and
    // goes only in the QObject destructor.
    flushHistorySave();
    m_partners->dispose();
}

void AgentWorkspaceModel::scheduleHistorySave()
{
    if (!m_selected || m_selected->isEmpty() || !AgentWorkspace::isLocalMode())
        return;
    // Restarting the timer merges a burst of changes: appends at 0 ms and 500 ms give a single
    // save at 1300 ms.
    m_historySave->stop();
    m_historySavePartner = m_selected;
    m_historySave->start();
}

// Call it before selecting another partner, or the test in the timeout handler drops the save. The
// signal is invoked by name because QTimer keeps timeout private, and the direct connection
// finishes the handler before this returns.
void AgentWorkspaceModel::flushHistorySave()
{
    if (!m_historySave->isActive())
        return;
    m_historySave->stop();
    // The timer's own test: the partner must still be the one shown.
    QMetaObject::invokeMethod(m_historySave, "timeout", Qt::DirectConnection);
}

const std::vector<Partner> &AgentWorkspaceModel::partners() const
{
    return m_partners->partners();
}

const AgentSettings &AgentWorkspaceModel::settings() const
{
    return m_settings->settings();
}

bool AgentWorkspaceModel::trustAutoAllowed() const
{
    return m_settings->trustAutoAllowed();
}

// Changes the selection only: the messages stay, so the caller has to take or replace them. Views
// are notified even when the id is the same.
void AgentWorkspaceModel::selectPartnerId(const std::optional<QString> &id)
{
    // The plan board belongs to the partner shown.
    if (m_selected != id) {
        m_planBoard.clear();
        m_planBoardError = false;
    }
    m_selected = id;
    Q_EMIT changed();
}

// Leaves an empty list behind. Flush a pending save first, since one that fires while the partner
// is still selected would hand the empty list to the store.
QList<ChatMessage> AgentWorkspaceModel::takeMessages()
{
    // The step records are shared pointers: they move with the list.
    QList<ChatMessage> taken = std::exchange(m_messages, {});
    Q_EMIT changed();
    return taken;
}

void AgentWorkspaceModel::clearSuggestions()
{
    if (m_suggestions.isEmpty())
        return;
    m_suggestions.clear();
    Q_EMIT changed();
}

void AgentWorkspaceModel::setSuggestions(const QStringList &suggestions)
{
    m_suggestions = suggestions;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setPartners(std::vector<Partner> partners)
{
    // The list model merges the pins and tells the detail cache.
    m_partners->setPartners(std::move(partners));
}

void AgentWorkspaceModel::setSessionFileCount(int count)
{
    // The count starts at -1, so a first result of 0 still differs and reaches the views.
    if (m_sessionFileCount == count)
        return;
    m_sessionFileCount = count;
    Q_EMIT changed();
}

// The partner is reset along with the timer, so no trace of the dropped save remains.
void AgentWorkspaceModel::cancelHistorySave()
{
    m_historySave->stop();
    m_historySavePartner.reset();
}

void AgentWorkspaceModel::bumpSessionFilesRevision()
{
    ++m_sessionFilesRevision;
    Q_EMIT changed();
}

void AgentWorkspaceModel::addMessage(const ChatMessage &message)
{
    m_messages.append(message);
    Q_EMIT changed();
    scheduleHistorySave();
}

void AgentWorkspaceModel::clearMessages()
{
    m_messages.clear();
    Q_EMIT changed();
}

// Schedules no save, unlike a single append or replacement, and neither does clearMessages.
void AgentWorkspaceModel::replaceAllMessages(const QList<ChatMessage> &messages)
{
    m_messages = messages;
    Q_EMIT changed();
}

bool AgentWorkspaceModel::replaceMessage(const ChatMessage &message)
{
    const bool replaced = replaceById(m_messages, message);
    // An unknown id changes nothing, so there is neither a notification nor a save.
    if (replaced) {
        Q_EMIT changed();
        scheduleHistorySave();
    }
    return replaced;
}

void AgentWorkspaceModel::removeMessagesWhere(const std::function<bool(const ChatMessage &)> &test)
{
    // removeIf returns how many messages went; with none removed, the views and the store are left
    // alone.
    if (m_messages.removeIf(test) == 0)
        return;
    Q_EMIT changed();
    // A dismissed card stays gone after a restart.
    scheduleHistorySave();
}

// Setting the value it already has is silent, which spares the views a repaint. The other guarded
// setters work the same way.
void AgentWorkspaceModel::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setPreparingAttachments(bool preparing)
{
    if (m_preparing == preparing)
        return;
    m_preparing = preparing;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setStatusText(const std::optional<QString> &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    Q_EMIT changed();
}

// Notifies without comparing, so an equal brief still causes a repaint.
void AgentWorkspaceModel::setAgentBrief(const std::optional<Json> &brief)
{
    m_brief = brief;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setPendingCard(const std::optional<Json> &card)
{
    m_pendingCard = card;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setAgentActionRecords(const Json &records)
{
    m_actions = records;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setHistoryLoading(bool loading)
{
    if (m_historyLoading == loading)
        return;
    m_historyLoading = loading;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setLoadError(const std::optional<QString> &text)
{
    if (m_loadError == text)
        return;
    m_loadError = text;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setRunningPartnerId(const std::optional<QString> &id)
{
    if (m_runningPartner == id)
        return;
    m_runningPartner = id;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setPlanBoard(const QList<Json> &plans)
{
    m_planBoard = plans;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setPlanBoardLoading(bool loading)
{
    m_planBoardLoading = loading;
    Q_EMIT changed();
}

void AgentWorkspaceModel::setPlanBoardError(bool error)
{
    m_planBoardError = error;
    Q_EMIT changed();
}

void AgentWorkspaceModel::openPanel(PanelContent content)
{
    m_sidePanelOpen = true;
    m_sidePanelContent = content;
    m_drawerOpen = false;
    Q_EMIT changed();
}

void AgentWorkspaceModel::toggleSessionFilesPanel(std::optional<bool> open)
{
    const bool shown = m_sidePanelOpen && m_sidePanelContent == PanelContent::sessionFiles;
    // Without an argument the wish is the opposite of what is shown. If the memory panel is open,
    // a plain toggle switches to the files, while an explicit false leaves the memory panel open.
    const bool wanted = open.value_or(!shown);
    if (wanted && !shown) {
        // Raised before openPanel, so its single changed() already carries the new revision.
        ++m_sessionFilesRevision;
        openPanel(PanelContent::sessionFiles);
    } else if (!wanted && shown) {
        closePanel();
    }
}

void AgentWorkspaceModel::setSidebarCollapsed(bool collapsed)
{
    m_sidebarCollapsed = collapsed;
    Q_EMIT changed();
}

void AgentWorkspaceModel::resizeSidebar(double delta)
{
    if (m_sidebarCollapsed || delta == 0)
        return;
    // From 240, a delta of 200 stops at 400 and one of -100 stops at 180. Dragging on past a limit
    // gives the same width and returns below without a signal.
    const double next = std::clamp(m_sidebarWidth + delta, sidebarMinWidth, sidebarMaxWidth);
    if (next == m_sidebarWidth)
        return;
    m_sidebarWidth = next;
    Q_EMIT changed();
}

void AgentWorkspaceModel::openSidebarDrawer()
{
    if (m_drawerOpen)
        return;
    m_drawerOpen = true;
    Q_EMIT changed();
}

void AgentWorkspaceModel::closeSidebarDrawer()
{
    if (!m_drawerOpen)
        return;
    m_drawerOpen = false;
    Q_EMIT changed();
}

// Null also when the selected id is not in the list. The pointer leads into the partner list, so
// look it up again after the list changes.
const Partner *AgentWorkspaceModel::selectedPartner() const
{
    if (!m_selected)
        return nullptr;
    for (const Partner &p : partners())
        if (p.id == *m_selected)
            return &p;
    return nullptr;
}

// The content value stays as it was, so check the open flag before relying on it.
void AgentWorkspaceModel::closePanel()
{
    m_sidePanelOpen = false;
    Q_EMIT changed();
}

void AgentWorkspaceModel::toggleSidebarCollapsed()
{
    m_sidebarCollapsed = !m_sidebarCollapsed;
    Q_EMIT changed();
}

// Does not raise the session-files revision; toggleSessionFilesPanel is the way to open that panel
// with a reload.
void toggleSidePanel(AgentWorkspaceModel &model, PanelContent content)
{
    if (model.sidePanelOpen() && model.sidePanelContent() == content)
        model.closePanel();
    else
        model.openPanel(content);
}

} // namespace corvana

#include "moc_workspace_model.cpp"
