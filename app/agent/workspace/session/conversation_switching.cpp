/*
 * Fills the workspace at start-up and moves it from one partner's conversation to another.
 * bootstrapWorkspace empties the model, loads the partners and opens the first one that is not
 * archived. switchPartner settles the run in progress, then shows the copy in m_kept or has
 * openConversation read the device store or the server. After a wait the loads check through a
 * QPointer that the session still exists, and m_conversationGeneration or the selected partner
 * tells whether the answer is still wanted.
 */
#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/core/logger.h"
#include "app/ui_kit/toast.h"

#include <stdexcept>

// The session's start-up load and its moves between partners' conversations.

namespace corvana {

namespace {

const QString kSwitchTag = QStringLiteral("AgentWorkspace");

// The partner's kept conversation on this device, read afresh.
std::optional<QList<ChatMessage>> storedHistoryOf(const QString &partnerId)
{
    ChatHistoryStore::load(partnerId);
    return ChatHistoryStore::cached(partnerId);
}

// The partner whose run goes on when the user switches away: an on-device
// turn, or a cloud confirmation that has not ended (the backend carries out
// the write regardless, so its result must reach that partner's conversation).
std::optional<QString> sessionOutlivingRunPartner(const AgentWorkspace &workspace)
{
    if (workspace.onDeviceRunPartner)
        return workspace.onDeviceRunPartner;
    // A confirmation that is already done no longer counts. Without a partner to return,
    // switchPartner treats the run as one it may stop.
    if (workspace.confirmDone && !workspace.confirmDone->isDone())
        return workspace.confirmPartner;
    return std::nullopt;
}

} // namespace

// Each id is removed as soon as its message is on show, so a failure is announced once, and
// several failures in one conversation give a single notice. Ids whose messages are not in the
// shown list stay for a later switch. The signal goes out even without a context for the toast.
void WorkspaceSession::showBackgroundFailureNotice()
{
    if (m_failedInBackground.isEmpty())
        return;
    bool any = false;
    for (const ChatMessage &m : m_model->messages()) {
        if (m_failedInBackground.remove(m.id))
            any = true;
    }
    if (any && m_context)
        showWarningToast(m_context, QStringLiteral("上一条消息发送失败，点击那条消息可以重试"));
    if (any)
        Q_EMIT toastShown(QStringLiteral("上一条消息发送失败，点击那条消息可以重试"));
}

// Reads the selected partner, so it has to run before openConversation selects the new one and
// clears the list.
void WorkspaceSession::moveShownToKeptOrClear()
{
    const auto selected = m_model->selectedPartnerId();
    // A turn still running on the device (or a confirmation still open) for
    // the shown partner writes on into that partner's kept copy; every other
    // partner's kept copy stays.
    if (selected && sessionOutlivingRunPartner(*m_controller) == *selected) {
        m_kept.insert(*selected, std::make_shared<QList<ChatMessage>>(m_model->takeMessages()));
        return;
    }
    m_model->clearMessages();
}

QCoro::Task<> WorkspaceSession::bootstrapWorkspace()
{
    if (m_bootstrapping)
        co_return;
    QPointer<WorkspaceSession> self(this);
    m_bootstrapping = true;
    // Must come before the messages are cleared below, or a save still pending would lose them.
    m_model->flushHistorySave();
    if (m_model->running()) {
        m_controller->stop();
        m_model->setRunning(false);
        m_model->setRunningPartnerId(std::nullopt);
        m_kept.clear();
    }
    m_model->setLoading(true);
    m_model->setLoadError(std::nullopt);
    m_model->selectPartnerId(std::nullopt);
    m_model->clearMessages();
    m_model->setPartners({});
    try {
        // All three at once: a task runs up to its first wait when made.
        auto briefing = m_services.fetchBrief();
        auto acting = m_services.listActions();
        auto listing = m_services.listPartners();
        std::optional<std::vector<Partner>> partners = co_await listing;
        std::optional<Json> brief = co_await briefing;
        Json actions = co_await acting;
        // One check is enough for the three waits, since only local variables are written between
        // them.
        if (!self)
            co_return;
        // A list that could not be loaded ends in the catch below as a load error. An empty list
        // is no error and simply leaves no partner selected.
        if (!partners)
            throw std::runtime_error("Partner 列表加载失败（listPartners 返回 null）");
        std::optional<QString> selected;
        // Takes the first partner that is not archived: with A archived and B and C not, B is
        // opened. If all are archived, nothing is selected and no conversation is loaded.
        for (const Partner &p : *partners) {
            if (!p.is_archived) {
                selected = p.id;
                break;
            }
        }
        QList<ChatMessage> messages;
        if (selected) {
            // On the device the kept history is the conversation: a restart
            // shows it again without asking the server.
            std::optional<QList<ChatMessage>> stored;
            if (AgentWorkspace::isLocalMode())
                stored = storedHistoryOf(*selected);
            if (stored) {
                messages = *stored;
            } else {
                auto loading = m_services.loadServerConversation(*selected);
                ServerConversation conversation = co_await loading;
                if (!self)
                    co_return;
                messages = conversation.messages;
            }
            auto trusting = m_model->settingsFlow()->load(*selected, true);
            co_await trusting;
            if (!self)
                co_return;
        }
        // The model is filled only after the last wait, so a failed load leaves it empty instead
        // of half filled.
        m_model->setAgentBrief(brief);
        m_model->setAgentActionRecords(actions.is_array() ? actions : Json::array());
        if (selected) {
            // The selection comes before the file count starts, because loadSessionFileCount drops
            // an answer for a partner that is not selected. Nobody waits for the count, so it does
            // not hold up the start.
            m_model->selectPartnerId(selected);
            m_model->replaceAllMessages(messages);
            auto counting = loadSessionFileCount(*selected);
        }
        m_model->setPartners(std::move(*partners));
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("Agent bootstrap 失败"), kSwitchTag, QString::fromUtf8(e.what()));
        if (self)
            m_model->setLoadError(QStringLiteral("首页加载失败，请稍后重试"));
    }
    if (!self)
        co_return;
    // The early returns inside the try happen only when the session is gone, so a failed load also
    // gets here and can be started again.
    m_bootstrapping = false;
    m_model->setLoading(false);
}

QCoro::Task<> WorkspaceSession::switchPartner(QString target)
{
    if (m_model->selectedPartnerId() == target)
        co_return;
    QPointer<WorkspaceSession> self(this);
    // A run that outlives the switch keeps going and only its status text is hidden. Any other run
    // is stopped here, before the save below, so that its last state is stored with the old
    // partner.
    if (m_model->running()) {
        if (sessionOutlivingRunPartner(*m_controller)) {
            m_model->setStatusText(std::nullopt);
        } else {
            m_controller->stop();
            m_model->setRunning(false);
            m_model->setRunningPartnerId(std::nullopt);
            m_model->setStatusText(std::nullopt);
            finishSweep();
        }
    }
    // The old partner's pending save runs now (after a stop settled its
    // answer), before its messages leave.
    m_model->flushHistorySave();
    m_model->toggleSessionFilesPanel(false);
    // Stands for a count that is not known; loadSessionFileCount sets the same value when it
    // fails.
    m_model->setSessionFileCount(-1);
    if (m_controller->planRun.status)
        m_controller->planRun.clear();
    m_model->setHistoryLoading(true);
    try {
        if (const auto kept = m_kept.value(target)) {
            // Makes an openConversation that is still waiting drop its answer instead of adding it
            // to the kept messages shown here.
            ++m_conversationGeneration;
            m_model->selectPartnerId(target);
            m_model->setPendingCard(std::nullopt);
            // The local variable shares ownership of the list, so it stays valid after the map
            // entry is gone. From here on the model holds this conversation, not m_kept.
            m_kept.remove(target);
            m_model->replaceAllMessages(*kept);
            // What the turn added while away is stored with the rest.
            m_model->scheduleHistorySave();
            // Skipped while the partner's own run is still going, since its messages are not final
            // yet.
            if (sessionOutlivingRunPartner(*m_controller) != target)
                finishSweep();
            m_model->requestScrollToEnd();
            showBackgroundFailureNotice();
        } else {
            moveShownToKeptOrClear();
            co_await openConversation(target);
        }
        if (self) {
            m_model->clearSuggestions();
            co_await loadSessionTrust(target);
            if (self)
                auto counting = loadSessionFileCount(target);
        }
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("Switch session failed"), kSwitchTag, QString::fromUtf8(e.what()));
        if (self)
            showError(QStringLiteral("切换搭档失败"));
    }
    if (self)
        m_model->setHistoryLoading(false);
}

// Each call takes a new generation. If opening B takes 4 and opening C then takes 5, B's late
// answer still carries 4 and is dropped. In local mode a stored history ends the call early, and
// the server is asked only when the device has none.
QCoro::Task<> WorkspaceSession::openConversation(QString partnerId)
{
    QPointer<WorkspaceSession> self(this);
    const int generation = ++m_conversationGeneration;
    m_model->selectPartnerId(partnerId);
    m_model->clearMessages();
    m_model->setPendingCard(std::nullopt);
    const bool local = AgentWorkspace::isLocalMode();
    try {
        if (local) {
            if (const auto cached = storedHistoryOf(partnerId)) {
                if (generation == m_conversationGeneration && m_model->selectedPartnerId() == partnerId) {
                    m_model->replaceAllMessages(*cached);
                    m_model->requestScrollToEnd();
                }
                co_return;
            }
        }
        auto loading = m_services.loadServerConversation(partnerId);
        ServerConversation conversation = co_await loading;
        if (!self || generation != m_conversationGeneration)
            co_return;
        // Appends instead of replacing: the list was cleared before the wait, and whatever was
        // added meanwhile stays. One notify then covers the whole batch.
        for (const ChatMessage &m : std::as_const(conversation.messages))
            m_model->mutableMessages().append(m);
        m_model->notify();
        // The cached copy steps in only when the load failed and brought nothing; messages that
        // did arrive are never replaced by it. Local mode has already looked in the store above.
        if (!local && !conversation.ok && conversation.messages.isEmpty()) {
            if (const auto cached = storedHistoryOf(partnerId)) {
                m_model->replaceAllMessages(*cached);
                m_model->requestScrollToEnd();
                Q_EMIT toastShown(QStringLiteral("无法获取服务端历史，当前显示的是本机缓存"));
                if (m_context)
                    showWarningToast(m_context, QStringLiteral("无法获取服务端历史，当前显示的是本机缓存"),
                                     TitleOption(QStringLiteral("历史可能不是最新")));
                co_return;
            }
        }
        if (conversation.historyFailed && !local)
            showError(QStringLiteral("对话记录加载失败，请检查网络后重试"));
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("加载会话消息失败"), kSwitchTag, QString::fromUtf8(e.what()));
        // A failure for a conversation that was left meanwhile is logged but not shown.
        if (self && generation == m_conversationGeneration)
            showError(QStringLiteral("加载对话记录失败"));
    }
    if (self)
        m_model->requestScrollToEnd();
}

QCoro::Task<> WorkspaceSession::loadSessionTrust(QString partnerId)
{
    // The landed flow drops an answer for a partner left meanwhile.
    co_await m_model->settingsFlow()->load(partnerId);
}

// Tells two cases apart: an answer without a number counts as 0 files, while an exception gives
// -1. Either is dropped when another partner is selected by then.
QCoro::Task<> WorkspaceSession::loadSessionFileCount(QString partnerId)
{
    QPointer<WorkspaceSession> self(this);
    try {
        auto counting = m_services.sessionFileCount(partnerId);
        std::optional<int> count = co_await counting;
        if (!self || m_model->selectedPartnerId() != partnerId)
            co_return;
        m_model->setSessionFileCount(count.value_or(0));
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("拉取会话产物数失败"), kSwitchTag, QString::fromUtf8(e.what()));
        if (self && m_model->selectedPartnerId() == partnerId)
            m_model->setSessionFileCount(-1);
    }
}

} // namespace corvana
