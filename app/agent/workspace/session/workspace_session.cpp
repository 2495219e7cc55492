#include "app/agent/workspace/session/workspace_session.h"

#include "app/agent/assets/artifact_repository.h"
#include "app/agent/partners/create_partner_panel.h"
#include "app/agent/partners/partner_api.h"
#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/attachments.h"
#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/composer_handle.h"
#include "app/agent/workspace/session/confirm_flow.h"
#include "app/agent/workspace/session/stream_recovery.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/core/date_time.h"
#include "app/crm/first_start/first_start_import.h"
#include "app/ui_kit/toast.h"

#include <QWidget>

namespace corvana {

namespace {

// A conversation not shown is written at once; the model's debounced save
// covers only the shown one.
void keepOnDevice(const QString &partnerId, const QList<ChatMessage> &messages)
{
    if (AgentWorkspace::isLocalMode())
        ChatHistoryStore::save(partnerId, messages);
}

// The model keeps the brief as the map its views read.
QCoro::Task<std::optional<Json>> briefAsMap()
{
    auto fetching = agent_api::fetchAgentBrief();
    std::optional<agent_api::AgentBrief> brief = co_await fetching;
    if (!brief)
        co_return std::nullopt;
    Json actions = Json::array();
    for (const agent_api::BriefQuickAction &a : std::as_const(brief->quickActions))
        actions.push_back(Json{{"label", json::toStd(a.label)}, {"text", json::toStd(a.text)}});
    Json map = Json::object();
    map["pending_count"] = brief->pendingCount;
    map["suggest_followup_count"] = brief->suggestFollowupCount;
    map["today_new_clients"] = brief->todayNewClients;
    map["bullets"] = json::fromStringList(brief->bullets);
    map["quick_actions"] = actions;
    co_return map;
}

// Null when the list could not be read: the caller keeps what it has.
QCoro::Task<Json> actionIdsOf()
{
    auto listing = agent_api::listActions();
    std::optional<QList<agent_api::AgentActionRecord>> records = co_await listing;
    if (!records)
        co_return Json();
    Json list = Json::array();
    for (const agent_api::AgentActionRecord &r : std::as_const(*records))
        list.push_back(Json{{"id", json::toStd(r.id)}, {"status", json::toStd(r.status)}});
    co_return list;
}

QCoro::Task<std::optional<int>> artifactCountOf(QString partnerId)
{
    ArtifactListQuery query;
    query.limit = 1;
    query.partnerId = partnerId;
    auto listing = ArtifactRepository::list(query);
    std::optional<ArtifactPage> page = co_await listing;
    co_return page ? std::optional<int>(static_cast<int>(page->total)) : std::optional<int>(0);
}

// The streamed text of a stopped run as its answer, marked as cut short.
std::optional<ChatMessage> cutShortAnswer(const QString &streamed)
{
    const QString text = streamed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    ChatMessage answer(MessageIds::micros(QStringLiteral("local_")), ChatMessageType::agentText, DateTime::now(),
                       MessageStatus::sent);
    answer.text = text + QStringLiteral("\n\n（已停止生成）");
    return answer;
}

// The finish sweep: open thinking closed, running tool calls settled.
bool sweepFinished(QList<ChatMessage> &messages)
{
    bool changed = false;
    for (ChatMessage &m : messages) {
        if (m.type == ChatMessageType::agentThinking && m.thinking && !m.thinking->done() && !m.thinking->disposed()) {
            m.thinking->markDone();
            changed = true;
        }
        if (m.type == ChatMessageType::agentToolCall) {
            for (const ToolCallPtr &call : std::as_const(m.toolCalls)) {
                if (!call || !call->isRunning() || call->disposed())
                    continue;
                if (!call->result())
                    call->setResult(QStringLiteral("已完成"));
                call->setStatus(ToolCallStatus::success);
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace

WorkspaceSession::WorkspaceSession(QWidget *context, Services services, AgentWorkspace::TurnFunction turn,
                                   std::unique_ptr<AgentRouter> router, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_services(std::move(services))
    , m_controller(new AgentWorkspace(std::move(turn), std::move(router), this))
    , m_model(new AgentWorkspaceModel(m_controller, context, this))
    , m_confirmCards(new ConfirmCardController(this))
{
    if (!m_services.fetchBrief)
        m_services.fetchBrief = &briefAsMap;
    if (!m_services.listActions)
        m_services.listActions = &actionIdsOf;
    if (!m_services.listPartners)
        m_services.listPartners = [] { return listPartners(); };
    if (!m_services.loadServerConversation)
        m_services.loadServerConversation = [](QString id) { return loadServerConversation(std::move(id)); };
    if (!m_services.createPartnerPanel)
        m_services.createPartnerPanel = &CreatePartnerPanel::open;
    if (!m_services.sessionFileCount)
        m_services.sessionFileCount = &artifactCountOf;
    if (!m_services.openStream)
        m_services.openStream = &openAgentApiStream;
    if (!m_services.interruptRemote) {
        QPointer<AgentWorkspace> controller(m_controller);
        m_services.interruptRemote = [controller](QString partnerId) {
            auto telling = agent_api::interruptRemoteRun(controller.data(), partnerId);
        };
    }
    if (!m_services.retryLocalDataImport)
        m_services.retryLocalDataImport = &retriggerFirstStartImport;
    QPointer<AgentWorkspaceModel> model(m_model);
    m_controller->activityHook = [model] {
        if (model)
            model->notify();
    };
    m_controller->planChangedHook = m_controller->activityHook;
    // A "confirm" error card's retry runs the confirmation again.
    QPointer<ConfirmCardController> confirms(m_confirmCards);
    confirmHandler = [confirms](QString planId, Json args, QString action,
                                std::optional<Json> modifications) -> QCoro::Task<> {
        if (!confirms)
            return []() -> QCoro::Task<> { co_return; }();
        return confirms->onConfirmCard(std::move(planId), std::move(args), std::move(action), std::move(modifications));
    };
    // A confirmation that ended in a background conversation keeps it on the device.
    m_confirmCards->saveHistory = &keepOnDevice;
}

WorkspaceSession::~WorkspaceSession()
{
    close();
}

void WorkspaceSession::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // The last answer's save must not wait for a timer that dies with the page.
    m_model->flushHistorySave();
    m_kept.clear();
    m_failedInBackground.clear();
    m_controller->dispose();
}

QList<ChatMessage> WorkspaceSession::keptConversation(const QString &partnerId) const
{
    const auto kept = m_kept.value(partnerId);
    return kept ? *kept : QList<ChatMessage>();
}

void WorkspaceSession::releaseKeptConversation(const QString &partnerId)
{
    m_kept.remove(partnerId);
}

void WorkspaceSession::showError(const QString &text)
{
    const qint64 now = DateTime::now().millisecondsSinceEpoch();
    if (m_lastErrorAtMs && text == m_lastErrorText && now - *m_lastErrorAtMs < 1000)
        return;
    m_lastErrorAtMs = now;
    m_lastErrorText = text;
    Q_EMIT toastShown(text);
    if (m_context)
        showErrorToastFor(m_context, text);
}

void WorkspaceSession::setMessageStatus(const QString &id, MessageStatus status, const std::optional<RetryInput> &retry)
{
    QList<ChatMessage> &messages = m_model->mutableMessages();
    for (ChatMessage &m : messages) {
        if (m.id != id)
            continue;
        if (m.status == status && (!retry || m.retryInput == retry))
            return;
        ChatMessageChanges changes;
        changes.status = status;
        changes.retryInput = retry;
        m = m.copyWith(changes);
        m_model->notify();
        return;
    }
}

void WorkspaceSession::setLastAgentCredit(QList<ChatMessage> &list, int credit)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->type != ChatMessageType::agentText)
            continue;
        ChatMessageChanges changes;
        changes.credit = credit;
        *it = it->copyWith(changes);
        return;
    }
}

void WorkspaceSession::finishSweep()
{
    if (sweepFinished(m_model->mutableMessages()))
        m_model->notify();
}

void WorkspaceSession::stopCurrentRun()
{
    if (!m_controller->busy && !m_model->running())
        return;
    const auto partner = m_model->selectedPartnerId();
    const bool onDevice = m_controller->onDeviceRunPartner.has_value();
    // The on-device model writes its answer into the open step; what was
    // shown of it stays, as an answer cut short. (The cloud's deltas are its
    // thinking; its answer comes whole.)
    std::optional<ChatMessage> cutShort;
    const std::shared_ptr<TurnContext> turn = m_controller->currentTurn;
    if (onDevice && turn && !m_controller->runState.answerId)
        cutShort = cutShortAnswer(m_controller->runState.streamed);
    m_controller->stop();
    if (partner && !onDevice && m_services.interruptRemote)
        m_services.interruptRemote(*partner);
    m_model->setRunning(false);
    m_model->setRunningPartnerId(std::nullopt);
    m_model->setStatusText(std::nullopt);
    finishSweep();
    if (cutShort && turn->callbacks.onAppend)
        turn->callbacks.onAppend(*cutShort);
}

QCoro::Task<> WorkspaceSession::sendTurn(QString text, QList<ChatAttachment> attachments, bool isRetry,
                                         bool quickCommand)
{
    if (text.isEmpty() || m_model->running() || m_model->preparingAttachments() || m_closed)
        co_return;
    const auto selected = m_model->selectedPartnerId();
    if (!selected) {
        showError(QStringLiteral("搭档未就绪"));
        co_return;
    }
    QPointer<WorkspaceSession> self(this);
    const QString partnerId = *selected;
    // An answer still revealing ends now, so this turn's model history has it.
    m_controller->revealTimers.settleAll();
    m_lastSentText = text;
    lastSend() = LastSend{partnerId, text};
    const QString placeholderId = MessageIds::micros(QStringLiteral("temp_"));
    m_model->removeMessagesWhere([](const ChatMessage &m) {
        return m.id.startsWith(QStringLiteral("temp_")) && m.status != MessageStatus::sent;
    });
    ChatMessage user(placeholderId, ChatMessageType::userText, DateTime::now(), MessageStatus::sending);
    user.text = text;
    user.attachments = attachments;
    m_model->addMessage(user);

    const bool planMode = m_composer && m_composer->isShown() && m_composer->planMode() && AgentWorkspace::isLocalMode();
    const QString typed = m_composer ? m_composer->currentText().trimmed() : QString();
    QString prompt = text;
    if (!attachments.isEmpty()) {
        m_model->setPreparingAttachments(true);
        try {
            auto building = buildPromptWithAttachments(text, attachments);
            prompt = co_await building;
        } catch (...) {
            prompt = text;
        }
        if (!self)
            co_return;
        m_model->setPreparingAttachments(false);
    }
    const CutPrompt cut = cutPrompt(prompt, planMode ? planModeInstruction() : QString());
    if (cut.cut)
        showInfo(QStringLiteral("附件内容过长，已截断至 8000 字符后发送"));
    if (!isRetry && m_composer && m_composer->currentText().trimmed() == typed)
        m_composer->clearInput();
    m_model->setRunningPartnerId(partnerId);

    auto turn = std::make_shared<TurnContext>();
    turn->partnerId = partnerId;
    turn->sentText = text;
    turn->attachments = attachments;
    turn->placeholderId = placeholderId;
    turn->callbacks = makeTurnCallbacks(partnerId, turn);

    UserTurnInput input;
    input.prompt = cut;
    input.attachments = attachments;
    input.parameters = m_parameters;
    input.quickCommand = quickCommand;
    input.conversation = m_model->messages();
    input.partnerId = partnerId;
    input.pendingCard = m_model->pendingCard();
    input.openStream = m_services.openStream;
    input.retryLocalDataImport = m_services.retryLocalDataImport;
    auto sending = sendUserTurn(*m_controller, turn, std::move(input));
    co_await sending;
    if (!self)
        co_return;
    // The placeholder settles even when the turn was stopped or replaced.
    const QString settledId = turn->placeholderId;
    QList<ChatMessage> *list = liveList(partnerId);
    for (ChatMessage &m : *list) {
        if (m.id == settledId && m.status == MessageStatus::sending) {
            ChatMessageChanges changes;
            changes.status = MessageStatus::sent;
            m = m.copyWith(changes);
            if (isForeground(partnerId))
                m_model->notify();
        }
    }
    // A turn that ended while its partner was left is stored now: the
    // history of a partner has this one writer.
    if (!isForeground(partnerId) && hasKeptConversation(partnerId))
        keepOnDevice(partnerId, keptConversation(partnerId));
}

} // namespace corvana

#include "moc_workspace_session.cpp"
