/*
 * Applies incoming cards to the message list and the pending card slot, and carries out what the
 * user does with them: dismiss, retry, resend and copy. handleCard sorts a card by its type, and
 * error cards go on to insertErrorCard, which stores the failed turn's text and files inside the
 * card. retryFromErrorCard later reads those fields back through parseCardRetry and starts a
 * confirm or a new send. The state shared by these steps is the workspace model, with the last
 * send as a fallback source for a retry.
 */
#include "app/agent/workspace/session/message_list_ops.h"

#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/composer_handle.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/core/date_time.h"
#include "app/core/logger.h"
#include "app/ui_kit/toast.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvana {

namespace {

const QString kListOpsTag = QStringLiteral("AgentWorkspace");

bool isPlanConfirmMessage(const ChatMessage &m)
{
    return m.type == ChatMessageType::card && m.card && cardTypeOf(*m.card) == u"plan_confirm";
}

// The composer stays locked while one of these waits for an answer.
bool isBlockingCard(const std::optional<Json> &card)
{
    if (!card)
        return false;
    const QString type = cardTypeOf(*card);
    return type == u"plan_confirm" || type == u"clarify";
}

} // namespace

std::optional<QString> nonEmptyStringOrNull(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    QString text = json::toQString(value.get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString cardTypeOf(const Json &card)
{
    return card.is_object() ? json::stringAt(card, "type").value_or(QString()) : QString();
}

// Fields that are missing or of the wrong kind leave the defaults of CardRetry in place. For
// example, retry_kind "confirm" with an empty retry_plan_id gives kind "confirm" and no planId,
// which retryFromErrorCard answers with an error message instead of a confirm.
CardRetry parseCardRetry(const Json &card)
{
    CardRetry out;
    if (!card.is_object())
        return out;
    if (const auto kind = json::stringAt(card, "retry_kind"))
        out.kind = *kind;
    if (card.contains("retry_plan_id"))
        out.planId = nonEmptyStringOrNull(card["retry_plan_id"]);
    if (card.contains("retry_args") && card["retry_args"].is_object())
        out.args = card["retry_args"];
    if (card.contains("retry_user_modifications") && card["retry_user_modifications"].is_object())
        out.modifications = card["retry_user_modifications"];
    if (const auto action = json::stringAt(card, "retry_user_action"))
        out.userAction = *action;
    out.originalText = json::stringAt(card, "retry_original_text");
    if (card.contains("retry_attachments") && card["retry_attachments"].is_array())
        out.attachments = retryAttachmentsFrom(card["retry_attachments"]);
    return out;
}

Json retryAttachmentsJson(const QList<ChatAttachment> &attachments)
{
    Json list = Json::array();
    for (const ChatAttachment &a : attachments) {
        Json item = ChatHistoryStore::attachmentToJson(a);
        // The path is added on top of the history form of the attachment, and only when there is
        // one; retryAttachmentsFrom reads it back the same way.
        if (a.path)
            item["path"] = json::toStd(*a.path);
        list.push_back(std::move(item));
    }
    return list;
}

QList<ChatAttachment> retryAttachmentsFrom(const Json &list)
{
    QList<ChatAttachment> out;
    if (!list.is_array())
        return out;
    for (const Json &item : list) {
        // An entry that cannot be read as an attachment is skipped; the others keep their order.
        std::optional<ChatAttachment> a = ChatHistoryStore::attachmentFromJson(item);
        if (!a)
            continue;
        a->path = json::stringAt(item, "path");
        out.append(std::move(*a));
    }
    return out;
}

// ---- the card handler and the list operations of the page ----

void WorkspaceSession::handleCard(const Json &card, QSet<QString> *turnArtifacts)
{
    const QString type = cardTypeOf(card);
    if (type == u"__clear__") {
        const auto pending = m_model->pendingCard();
        const QString pendingType = pending ? cardTypeOf(*pending) : QString();
        if (pendingType == u"war_report" || pendingType == u"structured_output") {
            // A report stays readable above the new turn's message.
            ChatMessage kept(MessageIds::micros(QStringLiteral("card_")), ChatMessageType::card, DateTime::now(),
                             MessageStatus::sent);
            kept.card = *pending;
            QList<ChatMessage> &messages = m_model->mutableMessages();
            // The kept report goes to the end of the list unless the newest user message is not
            // yet sent; then it goes just before that message. With [sent user text, reply, unsent
            // user text] the index is 2, between the reply and the new text.
            qsizetype at = messages.size();
            for (qsizetype i = messages.size() - 1; i >= 0; --i) {
                if (messages.at(i).type == ChatMessageType::userText) {
                    if (messages.at(i).status != MessageStatus::sent)
                        at = i;
                    break;
                }
            }
            // The list is edited in place, so the model is told about the change and the history
            // save is scheduled by hand.
            messages.insert(at, kept);
            m_model->notify();
            m_model->scheduleHistorySave();
        }
        m_model->setPendingCard(std::nullopt);
        m_model->removeMessagesWhere(&isPlanConfirmMessage);
        return;
    }
    if (type == u"plan_confirm") {
        // Reset along with showing the new card, so the running mark of an earlier confirm does
        // not carry over to it.
        m_controller->confirmRunning = false;
        m_model->setPendingCard(card);
        m_model->requestScrollToEnd();
        return;
    }
    if (type == u"error_boundary") {
        insertErrorCard(card);
        return;
    }
    if (type == u"artifact" || type == u"artifact_card") {
        const QString artifactId = json::stringAt(card, "artifact_id").value_or(QString());
        // Within one turn an artifact id counts once: a second card with the same id changes
        // neither the count nor the revision. A card without an id, or a call without the set,
        // counts as new each time.
        const bool fresh = artifactId.isEmpty() || !turnArtifacts || !turnArtifacts->contains(artifactId);
        if (turnArtifacts && !artifactId.isEmpty())
            turnArtifacts->insert(artifactId);
        if (fresh) {
            // A negative count is left alone rather than raised towards zero; the revision still
            // moves.
            if (m_model->sessionFileCount() >= 0)
                m_model->setSessionFileCount(m_model->sessionFileCount() + 1);
            m_model->bumpSessionFilesRevision();
        }
    }
    // Reached by artifact cards, repeated ones included, and by types not handled above; the new
    // card replaces the pending one.
    m_model->setPendingCard(card);
}

void WorkspaceSession::insertErrorCard(const Json &card)
{
    if (m_closed)
        return;
    m_model->setPendingCard(std::nullopt);
    Json shown = card;
    const auto selected = m_model->selectedPartnerId();
    const auto &last = lastSend();
    // A "confirm" error already carries its own retry data. For other errors the text comes from
    // the last send and the files from the newest user message, but only while the partner of that
    // send is still selected; otherwise the text of one conversation could be retried in another.
    if (!card.is_object() || json::stringAt(card, "retry_kind") != u"confirm") {
        if (selected && last && last->partnerId == *selected) {
            const QList<ChatMessage> &messages = m_model->messages();
            for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
                if (it->type != ChatMessageType::userText)
                    continue;
                shown["retry_original_text"] = json::toStd(last->text);
                shown["retry_attachments"] = retryAttachmentsJson(it->attachments);
                break;
            }
        }
    }
    ChatMessage message(MessageIds::micros(QStringLiteral("err_")), ChatMessageType::card, DateTime::now(),
                        MessageStatus::sent);
    message.card = shown;
    m_model->addMessage(message);
    m_model->requestScrollToEnd();
}

void WorkspaceSession::clearPendingConfirmCard()
{
    if (m_closed)
        return;
    m_model->setPendingCard(std::nullopt);
    m_model->removeMessagesWhere(&isPlanConfirmMessage);
}

// The id "__strip__" stands for the pending card, which is not in the message list; other ids name
// a message there.
void WorkspaceSession::dismissCard(const QString &id)
{
    if (id == u"__strip__") {
        m_model->setPendingCard(std::nullopt);
        return;
    }
    m_model->removeMessagesWhere([&id](const ChatMessage &m) { return m.id == id; });
}

void WorkspaceSession::showInfo(const QString &text)
{
    Q_EMIT toastShown(text);
    if (m_context)
        showInfoToast(m_context, text);
}

// Picks what to retry in a fixed order: a confirm by its plan id, then the text stored in the card
// with its files, then the last sent text, then the newest user message that has text. The last
// two are sent without files. The error card is dismissed first, so a new failure does not leave
// two of them.
QCoro::Task<> WorkspaceSession::retryFromErrorCard(QString messageId, Json card)
{
    if (m_closed)
        co_return;
    const CardRetry retry = parseCardRetry(card);
    dismissCard(messageId);
    if (retry.kind == u"confirm") {
        if (!retry.planId) {
            showError(QStringLiteral("无法重试确认：缺少计划信息"));
            co_return;
        }
        if (confirmHandler)
            co_await confirmHandler(*retry.planId, retry.args, retry.userAction, retry.modifications);
        co_return;
    }
    if (retry.originalText && !retry.originalText->isEmpty()) {
        co_await sendTurn(*retry.originalText, retry.attachments.value_or(QList<ChatAttachment>()));
        co_return;
    }
    QString text = m_lastSentText.value_or(QString());
    if (text.isEmpty()) {
        const QList<ChatMessage> &messages = m_model->messages();
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (it->type == ChatMessageType::userText && it->text && !it->text->isEmpty()) {
                text = *it->text;
                break;
            }
        }
    }
    if (text.isEmpty()) {
        showError(QStringLiteral("没有可重试的消息"));
        co_return;
    }
    co_await sendTurn(text);
}

// Sends a failed message again from its stored input. The checks come before the removal, so a
// resend refused because a turn is running or a card waits for an answer leaves the failed message
// in the list.
QCoro::Task<> WorkspaceSession::resendFailedMessage(ChatMessage message)
{
    if (m_closed || !message.retryInput)
        co_return;
    if (m_model->running() || m_model->preparingAttachments()) {
        showInfo(QStringLiteral("正在发送，请稍候"));
        co_return;
    }
    if (isBlockingCard(m_model->pendingCard())) {
        showInfo(QStringLiteral("请先处理上方的确认请求"));
        co_return;
    }
    if (!m_model->selectedPartnerId())
        co_return;
    QPointer<WorkspaceSession> self(this);
    const RetryInput retry = *message.retryInput;
    // A message that failed after the server's echo carries the server's id,
    // not "temp_": the send's stale-placeholder sweep would leave it there.
    m_model->removeMessagesWhere(
        [&message](const ChatMessage &m) { return m.id == message.id && m.status == MessageStatus::error; });
    // A QCoro task starts running when it is called, so sendTurn has already got to its first
    // suspension here. The composer is therefore cleared only if the send really began, and before
    // the wait for the whole turn. The self check comes first because that start may have ended
    // the session.
    auto sending = sendTurn(retry.text, retry.attachments, true);
    if (self && m_composer && m_composer->isShown() && (m_model->running() || m_model->preparingAttachments()))
        m_composer->clearIfUnchanged(retry.text);
    co_await sending;
}

void WorkspaceSession::copyWarReportText(const QString &text)
{
    if (m_closed)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        Logger::error(QStringLiteral("复制战报到剪贴板失败"), kListOpsTag);
        showError(QStringLiteral("复制失败，请手动选择战报文本复制"));
        return;
    }
    clipboard->setText(text);
    showInfo(QStringLiteral("已复制全文，可粘贴到任意位置"));
}

} // namespace corvana
