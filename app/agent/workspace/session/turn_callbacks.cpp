/*
 * Builds the set of functions through which a running turn reports back to its session. Each one
 * checks that the session still exists, and those that need the turn lock a weak pointer to it, so
 * a late call does nothing harmful to a destroyed object. Whether the turn's partner is in the
 * foreground is asked at call time, not when the set is made, so switching partners in mid-turn
 * redirects the output. Changes to the shown conversation go through the model or are followed by
 * a notify; background changes touch only the kept list.
 */
#include "app/agent/partners/partner_list_model.h"
#include "app/agent/workspace/session/composer_handle.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/core/date_time.h"
#include "app/ui_kit/toast.h"

// Where a turn's output lands: the shown conversation while its partner is
// selected, else that partner's kept copy, else nowhere.

namespace corvana {

// Once the session is closed no partner is in the foreground, even if the model still has one
// selected.
bool WorkspaceSession::isForeground(const QString &partnerId) const
{
    return !m_closed && m_model->selectedPartnerId() == partnerId;
}

// Does not return null: without a shown or kept list the caller gets a scratch list, emptied on
// each such call, and its writes are lost. The pointer is borrowed from the model or from m_kept,
// so fetch it again after a switch instead of storing it.
QList<ChatMessage> *WorkspaceSession::liveList(const QString &partnerId)
{
    if (isForeground(partnerId))
        return &m_model->mutableMessages();
    if (const auto kept = m_kept.value(partnerId))
        return kept.get();
    m_dropped.clear();
    return &m_dropped;
}

TurnCallbacks WorkspaceSession::makeTurnCallbacks(const QString &partnerId, const std::shared_ptr<TurnContext> &turn)
{
    QPointer<WorkspaceSession> self(this);
    // The turn carries callbacks of its own, so a strong pointer captured here could form a cycle
    // that keeps the turn alive.
    std::weak_ptr<TurnContext> weakTurn(turn);
    TurnCallbacks cb;
    cb.isActive = [self, partnerId] { return self && self->isForeground(partnerId); };
    cb.conversation = [self, partnerId]() -> QList<ChatMessage> * {
        // Stands in when the session is gone, so the caller still has a list to write to; clearing
        // it keeps old messages from piling up.
        static QList<ChatMessage> nowhere;
        if (!self) {
            nowhere.clear();
            return &nowhere;
        }
        return self->liveList(partnerId);
    };
    cb.onAppend = [self, partnerId, weakTurn](const ChatMessage &message) {
        if (!self)
            return;
        const bool foreground = self->isForeground(partnerId);
        QList<ChatMessage> *list = self->liveList(partnerId);
        const auto turn = weakTurn.lock();
        // A user message is normally the echo of the placeholder already in the list, so it is
        // matched by the turn's placeholder id and not appended a second time. If no entry has
        // that id, it is added below like other messages.
        if (message.type == ChatMessageType::userText && turn) {
            // The server's copy takes the placeholder's place and keeps its attachments.
            for (ChatMessage &m : *list) {
                if (m.id != turn->placeholderId)
                    continue;
                // An echo without an id leaves the placeholder as it is. Otherwise the turn takes
                // over the new id, say from p1 to m9, so that a later sendFailed still finds the
                // message.
                if (!message.id.isEmpty()) {
                    ChatMessage echo = message;
                    if (echo.attachments.isEmpty())
                        echo.attachments = m.attachments;
                    m = echo;
                    turn->placeholderId = message.id;
                    turn->echoedId = message.id;
                }
                if (foreground)
                    self->m_model->notify();
                return;
            }
        }
        if (foreground)
            self->m_model->addMessage(message);
        else
            list->append(message);
    };
    cb.onReplace = [self, partnerId](const ChatMessage &message) {
        if (!self)
            return;
        if (self->isForeground(partnerId))
            self->m_model->replaceMessage(message);
        else if (const auto kept = self->m_kept.value(partnerId))
            replaceById(*kept, message);
    };
    cb.onStatus = [self, partnerId](const std::optional<QString> &text) {
        if (self && self->isForeground(partnerId))
            self->m_model->setStatusText(text);
    };
    // One set per turn, held by a shared pointer so that copies of onCard use the same set and it
    // lives as long as they do.
    auto artifacts = std::make_shared<QSet<QString>>();
    cb.onCard = [self, partnerId, artifacts](const Json &card) {
        if (self && self->isForeground(partnerId))
            self->handleCard(card, artifacts.get());
    };
    cb.onUserMessage = [self](const QString &) {
        if (self)
            self->m_lastSentText.reset();
    };
    cb.sendFailed = [self, partnerId, weakTurn](const QString &text) {
        const auto turn = weakTurn.lock();
        if (!self || !turn)
            return;
        const RetryInput retry{turn->sentText, turn->attachments};
        if (self->isForeground(partnerId)) {
            self->showError(text);
            self->setMessageStatus(turn->placeholderId, MessageStatus::error, retry);
            if (turn->callbacks.restoreComposerDraft)
                turn->callbacks.restoreComposerDraft();
            return;
        }
        // In the background there is no toast and no draft to restore. The message is marked for
        // retry in the kept list, and its id is recorded in m_failedInBackground.
        QList<ChatMessage> *list = self->liveList(partnerId);
        for (ChatMessage &m : *list) {
            if (m.id != turn->placeholderId)
                continue;
            ChatMessageChanges changes;
            changes.status = MessageStatus::error;
            changes.retryInput = retry;
            m = m.copyWith(changes);
            self->m_failedInBackground.insert(m.id);
        }
    };
    cb.notice = [self](const QString &text) {
        if (self && self->m_context)
            showWarningToast(self->m_context, text, TitleOption(QStringLiteral("附件提示")));
    };
    // Not tied to the foreground: the running state belongs to the whole workspace and must be
    // cleared even when another partner is shown.
    cb.setBusy = [self](bool busy) {
        if (!self)
            return;
        self->m_model->setRunning(busy);
        if (!busy)
            self->m_model->setRunningPartnerId(std::nullopt);
    };
    cb.onSuggestions = [self, partnerId](const QStringList &suggestions) {
        if (self && self->isForeground(partnerId))
            self->m_model->setSuggestions(suggestions);
    };
    cb.onAnswerCredit = [self, partnerId](int credit) {
        if (!self)
            return;
        // The credit is written into the list in place, which the model cannot notice, hence the
        // notify for the shown conversation.
        setLastAgentCredit(*self->liveList(partnerId), credit);
        if (self->isForeground(partnerId))
            self->m_model->notify();
    };
    cb.onFinish = [self, partnerId] {
        if (self && self->isForeground(partnerId))
            self->finishSweep();
    };
    // Ignored in the background, because it would overwrite the conversation of another partner.
    cb.replaceAll = [self, partnerId](const QList<ChatMessage> &messages) {
        if (!self || !self->isForeground(partnerId))
            return;
        self->m_model->replaceAllMessages(messages);
        self->m_model->requestScrollToEnd();
    };
    cb.markPartnerActive = [self, partnerId] {
        if (self)
            self->m_model->partnerList()->setLastMessageAt(partnerId, DateTime::now());
    };
    cb.afterRun = [self, partnerId, weakTurn] {
        if (!self || !self->isForeground(partnerId))
            return;
        // One agent text that is not blank is enough, so the scan stops there and the partner is
        // marked at most once per run.
        for (const ChatMessage &m : self->m_model->messages()) {
            if (m.type == ChatMessageType::agentText && m.text && !m.text->trimmed().isEmpty()) {
                if (const auto turn = weakTurn.lock(); turn && turn->callbacks.markPartnerActive)
                    turn->callbacks.markPartnerActive();
                break;
            }
        }
    };
    cb.restoreComposerDraft = [self, weakTurn] {
        const auto turn = weakTurn.lock();
        if (!self || !turn || !self->m_composer || turn->sentText.isEmpty())
            return;
        // Never "" and never over what the user typed since the send.
        self->m_composer->restoreLastSent(turn->sentText);
        if (!turn->attachments.isEmpty())
            self->m_composer->restoreLastAttachments(turn->attachments);
    };
    return cb;
}

} // namespace corvana
