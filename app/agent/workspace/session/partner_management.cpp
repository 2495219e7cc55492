/*
 * Deletes, archives and switches partners while keeping the running turn, the message list and the
 * selection in step with them. Deleting or archiving the selected partner first stops its visible
 * turn, then waits for the server call, and on success moves the selection to another active
 * partner. The session can be gone after a wait, so a QPointer is checked before members are used
 * again.
 */
#include "app/agent/partners/partner_api.h"
#include "app/agent/partners/partner_list_model.h"
#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/composer_handle.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"

namespace corvana {

namespace {

const QString kPartnerOpsTag = QStringLiteral("AgentWorkspace");

// The pointer leads into the list itself, so it must not be kept across a co_await, during which
// the list can be replaced; look the partner up again instead.
const Partner *partnerIn(const std::vector<Partner> &partners, const QString &id)
{
    for (const Partner &p : partners)
        if (p.id == id)
            return &p;
    return nullptr;
}

} // namespace

// Ends the live objects of a message that is being dropped. Calling disconnect without arguments
// cuts the signal connections of the object, so views no longer hear from it.
void WorkspaceSession::releaseMessageLive(const ChatMessage &message)
{
    if (message.thinking) {
        message.thinking->markDone();
        message.thinking->dispose();
        message.thinking->disconnect();
    }
    for (const ToolCallPtr &call : message.toolCalls) {
        if (!call)
            continue;
        call->dispose();
        call->disconnect();
    }
    if (message.observation)
        message.observation->disconnect();
}

void WorkspaceSession::stopVisibleTurn()
{
    if (!m_model->running())
        return;
    m_controller->stop();
    m_model->setRunning(false);
    m_model->setRunningPartnerId(std::nullopt);
    m_model->setStatusText(std::nullopt);
    finishSweep();
}

// The id is passed in because the partner can still be in the list, which is refreshed only later
// on deletion. With A left out, B archived and C active, C is chosen; with no candidate the
// selection, pending card and messages are emptied.
QCoro::Task<> WorkspaceSession::selectFirstActiveExcept(QString partnerId)
{
    std::optional<QString> next;
    for (const Partner &p : m_model->partners()) {
        if (p.id != partnerId && !p.is_archived) {
            next = p.id;
            break;
        }
    }
    if (next) {
        co_await switchPartner(*next);
        co_return;
    }
    m_model->selectPartnerId(std::nullopt);
    m_model->setPendingCard(std::nullopt);
    m_model->clearMessages();
}

QCoro::Task<> WorkspaceSession::deletePartnerFromWorkspace(QString partnerId)
{
    QPointer<WorkspaceSession> self(this);
    const bool current = m_model->selectedPartnerId() == partnerId;
    if (m_controller->onDeviceRunPartner == partnerId || m_kept.contains(partnerId)) {
        if (m_model->running()) {
            m_controller->stop();
            m_model->setRunning(false);
            m_model->setRunningPartnerId(std::nullopt);
        }
        // take removes the entry from m_kept, so these messages are not found there and released a
        // second time.
        if (const auto kept = m_kept.take(partnerId))
            for (const ChatMessage &m : std::as_const(*kept))
                releaseMessageLive(m);
    }
    if (current)
        stopVisibleTurn();

    bool deleted = false;
    try {
        auto deleting = deletePartner(partnerId);
        deleted = co_await deleting;
    } catch (...) {
        // An exception is logged and then treated like a refusal, so both end in the same failure
        // branch below.
        Logger::error(QStringLiteral("删除 Partner 失败"), kPartnerOpsTag, describeException(std::current_exception()));
        deleted = false;
    }
    if (!self)
        co_return;
    if (!deleted) {
        const Partner *p = partnerIn(m_model->partners(), partnerId);
        showError(p && p->is_preset ? QStringLiteral("预置搭档不可删除，请选择自定义搭档后重试")
                                    : QStringLiteral("删除搭档失败，请稍后重试"));
        co_return;
    }
    // Nothing of the partner may be written back after this.
    if (current)
        m_model->cancelHistorySave();
    ChatHistoryStore::clear(partnerId);
    // togglePin flips the state, so it is called only for a pinned partner; otherwise it would pin
    // the one just deleted.
    if (const Partner *p = partnerIn(m_model->partners(), partnerId); p && p->is_pinned)
        m_model->partnerList()->togglePin(partnerId);
    if (current) {
        m_model->setHistoryLoading(true);
        m_model->clearMessages();
        co_await selectFirstActiveExcept(partnerId);
        if (!self)
            co_return;
        // Drops an entry that the switch away may have made for the deleted partner.
        m_kept.remove(partnerId);
        m_model->setHistoryLoading(false);
    }
    co_await refreshPartnerList();
}

QCoro::Task<> WorkspaceSession::togglePartnerArchive(QString partnerId)
{
    const Partner *found = partnerIn(m_model->partners(), partnerId);
    if (!found)
        co_return;
    QPointer<WorkspaceSession> self(this);
    const bool current = m_model->selectedPartnerId() == partnerId;
    // Copied before the wait, because found may no longer be valid after it. It chooses the call
    // and later tells archiving from unarchiving.
    const bool archived = found->is_archived;
    if (current)
        stopVisibleTurn();
    bool done = false;
    try {
        auto calling = archived ? unarchivePartner(partnerId) : archivePartner(partnerId);
        const std::optional<Partner> back = co_await calling;
        done = back.has_value();
    } catch (...) {
        Logger::error(QStringLiteral("归档/取消归档 Partner 失败"), kPartnerOpsTag,
                      describeException(std::current_exception()));
        done = false;
    }
    if (!self)
        co_return;
    if (!done)
        showError(QStringLiteral("操作失败，请稍后重试"));
    // The list is refreshed after a failure too, and before the next partner is chosen, so that
    // choice sees the current archive states.
    co_await refreshPartnerList();
    if (!self)
        co_return;
    // Only archiving the selected partner moves the selection; unarchiving leaves it where it is.
    if (done && current && !archived)
        co_await selectFirstActiveExcept(partnerId);
}

QCoro::Task<> WorkspaceSession::switchToEnhancedPartner(QString partnerId, QString goal, QString observationSummary)
{
    QPointer<WorkspaceSession> self(this);
    try {
        auto continuing = agent_api::continueWithContext(partnerId, goal, observationSummary);
        const Json answer = co_await continuing;
        if (!self)
            co_return;
        // The suggested text is placed in the composer only after the switch has finished, and the
        // goal stands in when the answer has none. Nothing is sent; the user still does that.
        const std::optional<QString> prefill = json::stringAt(answer, "prefill_message");
        co_await switchPartner(partnerId);
        if (!self)
            co_return;
        if (m_composer)
            m_composer->setTextAndFocus(prefill.value_or(goal));
    } catch (...) {
        Logger::error(QStringLiteral("深化分析切换失败"), kPartnerOpsTag, describeException(std::current_exception()));
        if (self)
            showError(QStringLiteral("切换增强搭档失败"));
    }
}

} // namespace corvana
