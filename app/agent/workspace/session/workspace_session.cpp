/*
 * Drives the agent chat page: it loads the partner list, opens and switches conversations, and
 * sends user turns through AgentWorkspace. The selected partner's messages live in the model; when
 * a run outlives a switch, that partner's list moves into m_kept, and liveList decides where the
 * run's callbacks write. sendTurn builds a TurnContext whose callbacks carry results back to the
 * partner the turn was sent for. Coroutines check a QPointer to the session after a wait before
 * touching members, and m_conversationGeneration lets openConversation drop an answer overtaken by
 * a later switch.
 */
#include "app/agent/workspace/session/workspace_session.h"

#include "app/agent/assets/artifact_repository.h"
#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/partners/create_partner_panel.h"
#include "app/agent/partners/partner_api.h"
#include "app/agent/partners/partner_list_model.h"
#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/attachments.h"
#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/composer_handle.h"
#include "app/agent/workspace/session/confirm_flow.h"
#include "app/agent/workspace/session/stream_recovery.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/core/date_time.h"
#include "app/core/logger.h"
#include "app/crm/first_start/first_start_import.h"
#include "app/ui_kit/toast.h"

#include <QWidget>

#include <stdexcept>

namespace corvana {

namespace {

const QString kSessionTag = QStringLiteral("AgentWorkspace");

// The partner's kept conversation on this device, read afresh.
std::optional<QList<ChatMessage>> storedHistoryOf(const QString &partnerId)
{
    ChatHistoryStore::load(partnerId);
    // An empty optional means nothing is kept for this partner; bootstrapWorkspace and
    // openConversation then go to the server, while an empty list would count as a conversation
    // and be shown as it is.
    return ChatHistoryStore::cached(partnerId);
}

// A conversation not shown is written at once; the model's debounced save
// covers only the shown one.
void keepOnDevice(const QString &partnerId, const QList<ChatMessage> &messages)
{
    if (AgentWorkspace::isLocalMode())
        ChatHistoryStore::save(partnerId, messages);
}

// The partner whose run goes on when the user switches away: an on-device
// turn, or a cloud confirmation that has not ended (the backend carries out
// the write regardless, so its result must reach that partner's conversation).
std::optional<QString> sessionOutlivingRunPartner(const AgentWorkspace &workspace)
{
    // An on-device run takes precedence over an open confirmation. At most one partner is
    // reported, so moveShownToKeptOrClear and switchPartner have a single id to compare with.
    if (workspace.onDeviceRunPartner)
        return workspace.onDeviceRunPartner;
    if (workspace.confirmDone && !workspace.confirmDone->isDone())
        return workspace.confirmPartner;
    // Nothing outlives the switch here, so a plain cloud turn ends up on this path and
    // switchPartner stops it.
    return std::nullopt;
}

// The model keeps the brief as the map its views read.
QCoro::Task<std::optional<Json>> briefAsMap()
{
    auto fetching = agent_api::fetchAgentBrief();
    std::optional<agent_api::AgentBrief> brief = co_await fetching;
    // A failed fetch stays nullopt and is not turned into a map of zeros, so it can be told apart
    // from a brief that really has nothing pending.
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
    // std::as_const keeps the range-for from calling the non-const begin(), which would detach the
    // implicitly shared QList and copy it if it is shared.
    for (const agent_api::AgentActionRecord &r : std::as_const(*records))
        list.push_back(Json{{"id", json::toStd(r.id)}, {"status", json::toStd(r.status)}});
    co_return list;
}

QCoro::Task<std::optional<int>> artifactCountOf(QString partnerId)
{
    ArtifactListQuery query;
    // Only the page's total is read, so one row is enough to ask for: with 37 artifacts the page
    // holds at most one of them and total still gives 37.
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
    // A run stopped before it produced visible text leaves no answer; whitespace alone counts as
    // nothing.
    if (text.isEmpty())
        return std::nullopt;
    ChatMessage answer(MessageIds::micros(QStringLiteral("local_")), ChatMessageType::agentText, DateTime::now(),
                       MessageStatus::sent);
    // The notice goes on its own paragraph after the trimmed text, so a streamed "Hello " becomes
    // "Hello", a blank line, then the notice.
    answer.text = text + QStringLiteral("\n\n（已停止生成）");
    return answer;
}

// The finish sweep: open thinking closed, running tool calls settled.
bool sweepFinished(QList<ChatMessage> &messages)
{
    // Tells the caller whether anything was altered, so finishSweep notifies the views only when
    // there is something to redraw.
    bool changed = false;
    for (ChatMessage &m : messages) {
        // Blocks that are already done or disposed are passed over, which makes a second sweep
        // over the same list a no-op.
        if (m.type == ChatMessageType::agentThinking && m.thinking && !m.thinking->done() && !m.thinking->disposed()) {
            m.thinking->markDone();
            changed = true;
        }
        if (m.type == ChatMessageType::agentToolCall) {
            // The list of calls itself is not changed, only the objects its pointers lead to, so
            // iterating it as const is enough.
            for (const ToolCallPtr &call : std::as_const(m.toolCalls)) {
                if (!call || !call->isRunning() || call->disposed())
                    continue;
                // A result that already arrived is kept; the filler text is for calls that were
                // still waiting for one when the run ended.
                if (!call->result())
                    call->setResult(QStringLiteral("已完成"));
                call->setStatus(ToolCallStatus::success);
                changed = true;
            }
        }
    }
    return changed;
}

qsizetype presetCount(const std::vector<Partner> &partners)
{
    return std::count_if(partners.begin(), partners.end(), [](const Partner &p) { return p.is_preset; });
}

// The new partner goes right after the presets.
void placeAfterPresets(std::vector<Partner> &partners, const Partner &partner)
{
    // The insert position is the number of presets, which is right as long as the presets stand at
    // the front: with 2 presets and 3 other partners the new one lands at index 2, ahead of the
    // other three.
    const auto at = static_cast<std::ptrdiff_t>(presetCount(partners));
    partners.insert(partners.begin() + std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(partners.size())),
                    partner);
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
    // Services the caller left empty get their working defaults here. The rest of the session
    // relies on this and calls most of them without checking for an empty function.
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
        // The lambda is stored in m_services and can be called at any later time, so it holds the
        // controller weakly and passes data(), which is null once the controller is deleted. The
        // returned task is not awaited: the local stop does not wait for the backend.
        QPointer<AgentWorkspace> controller(m_controller);
        m_services.interruptRemote = [controller](QString partnerId) {
            auto telling = agent_api::interruptRemoteRun(controller.data(), partnerId);
        };
    }
    if (!m_services.retryLocalDataImport)
        m_services.retryLocalDataImport = &retriggerFirstStartImport;
    QPointer<AgentWorkspaceModel> model(m_model);
    // The controller reports activity and plan changes through one hook, which makes the model
    // notify its views. The QPointer turns the hook into a no-op if the model is deleted while the
    // controller still holds it.
    m_controller->activityHook = [model] {
        if (model)
            model->notify();
    };
    m_controller->planChangedHook = m_controller->activityHook;
    // A "confirm" error card's retry runs the confirmation again.
    QPointer<ConfirmCardController> confirms(m_confirmCards);
    confirmHandler = [confirms](QString planId, Json args, QString action,
                                std::optional<Json> modifications) -> QCoro::Task<> {
        // This lambda is not a coroutine itself, it only hands on a task. With the card controller
        // gone it returns one that finishes at once, so the caller can await the result in either
        // case.
        if (!confirms)
            return []() -> QCoro::Task<> { co_return; }();
        return confirms->onConfirmCard(std::move(planId), std::move(args), std::move(action), std::move(modifications));
    };
    // A confirmation that ended in a background conversation keeps it on the device.
    m_confirmCards->saveHistory = &keepOnDevice;
}

WorkspaceSession::~WorkspaceSession()
{
    // close() returns early if the page already closed the session, so calling it again here does
    // no harm.
    close();
}

void WorkspaceSession::close()
{
    if (m_closed)
        return;
    // Set before anything is torn down: isForeground is false from here on, so a callback that
    // fires during the steps below no longer writes into the model.
    m_closed = true;
    // The last answer's save must not wait for a timer that dies with the page.
    m_model->flushHistorySave();
    // With the kept lists gone, liveList sends late writes to m_dropped. Disposing the controller
    // comes last, after the history has been flushed.
    m_kept.clear();
    m_failedInBackground.clear();
    m_controller->dispose();
}

QList<ChatMessage> WorkspaceSession::keptConversation(const QString &partnerId) const
{
    const auto kept = m_kept.value(partnerId);
    // Returns a copy, and an empty list when no conversation is kept. A caller that must tell the
    // two apart has to ask hasKeptConversation first, as sendTurn does.
    return kept ? *kept : QList<ChatMessage>();
}

void WorkspaceSession::releaseKeptConversation(const QString &partnerId)
{
    m_kept.remove(partnerId);
}

void WorkspaceSession::showError(const QString &text)
{
    const qint64 now = DateTime::now().millisecondsSinceEpoch();
    // The same text within a second is shown once. If it comes at 5000 ms and again at 5600 ms,
    // the second is dropped. The stamp is not moved by a dropped repeat, so one at 6000 ms is
    // shown again. A different text passes at once.
    if (m_lastErrorAtMs && text == m_lastErrorText && now - *m_lastErrorAtMs < 1000)
        return;
    m_lastErrorAtMs = now;
    m_lastErrorText = text;
    Q_EMIT toastShown(text);
    // The signal goes out even without a widget; only the toast itself needs the context.
    if (m_context)
        showErrorToastFor(m_context, text);
}

// Replaces the message with a changed copy and stores the retry input along with the status. It
// works on the shown conversation only; an unknown id changes nothing. sendFailed handles a
// background partner's list by itself.
void WorkspaceSession::setMessageStatus(const QString &id, MessageStatus status, const std::optional<RetryInput> &retry)
{
    QList<ChatMessage> &messages = m_model->mutableMessages();
    for (ChatMessage &m : messages) {
        if (m.id != id)
            continue;
        // Nothing would change, so the views are not notified. Without a retry input the status
        // alone decides; with one, it has to match as well.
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
    // Walks from the end and stops at the first agent text, so in user, answer 1, tool call,
    // answer 2, thinking the credit goes to answer 2. A list without an agent text stays as it is.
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

// Ends the run in a fixed order: take the streamed text, stop the controller, tell the backend
// about a cloud run, reset the model's running state, settle open steps, and only then append the
// shortened answer.
void WorkspaceSession::stopCurrentRun()
{
    if (!m_controller->busy && !m_model->running())
        return;
    const auto partner = m_model->selectedPartnerId();
    // Read before stop(), because the choice between keeping partial text and interrupting the
    // backend depends on what kind of run this was, not on the state after it ended.
    const bool onDevice = m_controller->onDeviceRunPartner.has_value();
    // The on-device model writes its answer into the open step; what was
    // shown of it stays, as an answer cut short. (The cloud's deltas are its
    // thinking; its answer comes whole.)
    std::optional<ChatMessage> cutShort;
    // This copy of the shared_ptr keeps the turn and its callbacks alive across stop(), since
    // onAppend is still needed at the end.
    const std::shared_ptr<TurnContext> turn = m_controller->currentTurn;
    // With an answerId set, the answer already has its own message and adding the streamed text
    // would show it twice.
    if (onDevice && turn && !m_controller->runState.answerId)
        cutShort = cutShortAnswer(m_controller->runState.streamed);
    m_controller->stop();
    if (partner && !onDevice && m_services.interruptRemote)
        m_services.interruptRemote(*partner);
    m_model->setRunning(false);
    m_model->setRunningPartnerId(std::nullopt);
    m_model->setStatusText(std::nullopt);
    finishSweep();
    // cutShort is filled only when turn is non-null, so turn needs no check of its own here.
    // Coming after finishSweep, the answer stands below the settled steps.
    if (cutShort && turn->callbacks.onAppend)
        turn->callbacks.onAppend(*cutShort);
}

void WorkspaceSession::showBackgroundFailureNotice()
{
    if (m_failedInBackground.isEmpty())
        return;
    bool any = false;
    // Removing an id reports whether it was in the set, so each failure is announced once. Ids
    // that belong to other partners stay in the set until their conversation is shown. Several
    // failures in this conversation give a single notice.
    for (const ChatMessage &m : m_model->messages()) {
        if (m_failedInBackground.remove(m.id))
            any = true;
    }
    if (any && m_context)
        showWarningToast(m_context, QStringLiteral("上一条消息发送失败，点击那条消息可以重试"));
    if (any)
        Q_EMIT toastShown(QStringLiteral("上一条消息发送失败，点击那条消息可以重试"));
}

void WorkspaceSession::moveShownToKeptOrClear()
{
    // Has to run while the old partner is still selected, because the selection decides whose list
    // is moved. Callers select the new partner afterwards.
    const auto selected = m_model->selectedPartnerId();
    // A turn still running on the device (or a confirmation still open) for
    // the shown partner writes on into that partner's kept copy; every other
    // partner's kept copy stays.
    if (selected && sessionOutlivingRunPartner(*m_controller) == *selected) {
        // From here the run's callbacks find this list through liveList as soon as another partner
        // is selected. The shared_ptr lets switchPartner hold the list while it removes the map
        // entry.
        m_kept.insert(*selected, std::make_shared<QList<ChatMessage>>(m_model->takeMessages()));
        return;
    }
    m_model->clearMessages();
}

// Resets the page and loads it again: partners, brief and actions together, then the conversation
// of the first partner that is not archived. The model gets the results only after the last wait,
// so a failure on the way leaves an empty page with an error and not a half-filled one.
QCoro::Task<> WorkspaceSession::bootstrapWorkspace()
{
    // A second call while the first is still waiting does nothing; otherwise two loads would fill
    // the same model.
    if (m_bootstrapping)
        co_return;
    QPointer<WorkspaceSession> self(this);
    m_bootstrapping = true;
    // Comes before the messages are cleared, or a save still pending would lose the shown
    // conversation's last changes.
    m_model->flushHistorySave();
    if (m_model->running()) {
        m_controller->stop();
        m_model->setRunning(false);
        m_model->setRunningPartnerId(std::nullopt);
        // The kept lists exist for runs that go on in the background; the run has just been
        // stopped, so they are dropped and the conversations are read again.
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
        // One check after the third wait is enough, because only local variables are touched
        // between the three.
        if (!self)
            co_return;
        // The partner list is the one result the page cannot do without; throwing sends this case
        // through the same error path as a failed call. A missing brief is passed on as it is.
        if (!partners)
            throw std::runtime_error("Partner 列表加载失败（listPartners 返回 null）");
        std::optional<QString> selected;
        // The first partner not archived wins: from archived A, then B and C, B is opened. If all
        // are archived, nothing is selected and just the list is shown.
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
        m_model->setAgentBrief(brief);
        m_model->setAgentActionRecords(actions.is_array() ? actions : Json::array());
        if (selected) {
            m_model->selectPartnerId(selected);
            m_model->replaceAllMessages(messages);
            // Not awaited: the count fills in later, and loadSessionFileCount drops it if another
            // partner is selected by then.
            auto counting = loadSessionFileCount(*selected);
        }
        m_model->setPartners(std::move(*partners));
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("Agent bootstrap 失败"), kSessionTag, QString::fromUtf8(e.what()));
        if (self)
            m_model->setLoadError(QStringLiteral("首页加载失败，请稍后重试"));
    }
    // Success and failure meet here, so the guard flag and the loading state are reset in both
    // cases. Leaving it out on one path would block every later bootstrap.
    if (!self)
        co_return;
    m_bootstrapping = false;
    m_model->setLoading(false);
}

// Leaves the shown conversation and opens the target's. A kept copy is put back without asking the
// server, since it holds what the background run wrote; without one, openConversation loads the
// history.
QCoro::Task<> WorkspaceSession::switchPartner(QString target)
{
    if (m_model->selectedPartnerId() == target)
        co_return;
    QPointer<WorkspaceSession> self(this);
    if (m_model->running()) {
        // A run that outlives the switch stays marked as running, which keeps sendTurn from
        // starting a second one. Only its status text goes, as it belongs to the conversation
        // being left.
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
    // -1 stands until loadSessionFileCount delivers the new partner's number, so the old partner's
    // count is not shown under the new one.
    m_model->setSessionFileCount(-1);
    if (m_controller->planRun.status)
        m_controller->planRun.clear();
    m_model->setHistoryLoading(true);
    try {
        // The local shared_ptr keeps the list alive after its map entry is removed a few lines
        // below.
        if (const auto kept = m_kept.value(target)) {
            // Bumping the generation makes an openConversation that is still waiting for the
            // server discard its answer, which would otherwise be added to this conversation.
            ++m_conversationGeneration;
            m_model->selectPartnerId(target);
            m_model->setPendingCard(std::nullopt);
            m_kept.remove(target);
            m_model->replaceAllMessages(*kept);
            // What the turn added while away is stored with the rest.
            m_model->scheduleHistorySave();
            // If the background run is still this partner's, its open thinking and tool calls must
            // stay open. Otherwise the run has ended, and steps left open in the kept copy are
            // settled now, because onFinish sweeps only the shown conversation.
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
        Logger::error(QStringLiteral("Switch session failed"), kSessionTag, QString::fromUtf8(e.what()));
        if (self)
            showError(QStringLiteral("切换搭档失败"));
    }
    // Runs after an error too, so the history does not stay in its loading state.
    if (self)
        m_model->setHistoryLoading(false);
}

QCoro::Task<> WorkspaceSession::openConversation(QString partnerId)
{
    QPointer<WorkspaceSession> self(this);
    // Each call takes a new number. If A is opened as 5 and B as 6 before A's answer arrives, A's
    // call finds 5 against 6 and returns without touching the messages of B.
    const int generation = ++m_conversationGeneration;
    m_model->selectPartnerId(partnerId);
    m_model->clearMessages();
    m_model->setPendingCard(std::nullopt);
    const bool local = AgentWorkspace::isLocalMode();
    try {
        if (local) {
            // In local mode a kept history is the conversation itself, so the server is asked only
            // when the device has none.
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
        for (const ChatMessage &m : std::as_const(conversation.messages))
            m_model->mutableMessages().append(m);
        m_model->notify();
        // The device copy stands in only when the cloud load failed and brought no messages at
        // all; any messages that did arrive are preferred to it.
        if (!local && !conversation.ok && conversation.messages.isEmpty()) {
            if (const auto cached = storedHistoryOf(partnerId)) {
                m_model->replaceAllMessages(*cached);
                m_model->requestScrollToEnd();
                Q_EMIT toastShown(QStringLiteral("无法获取服务端历史，当前显示的是本机缓存"));
                if (m_context)
                    showWarningToast(m_context, QStringLiteral("无法获取服务端历史，当前显示的是本机缓存"),
                                     TitleOption(QStringLiteral("历史可能不是最新")));
                // The user has already been told that the copy may be out of date, so the general
                // load error below is skipped.
                co_return;
            }
        }
        if (conversation.historyFailed && !local)
            showError(QStringLiteral("对话记录加载失败，请检查网络后重试"));
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("加载会话消息失败"), kSessionTag, QString::fromUtf8(e.what()));
        if (self && generation == m_conversationGeneration)
            showError(QStringLiteral("加载对话记录失败"));
    }
    if (self)
        m_model->requestScrollToEnd();
}

QCoro::Task<> WorkspaceSession::createPartnerFromWorkspace()
{
    QPointer<WorkspaceSession> self(this);
    auto opening = m_services.createPartnerPanel(m_context);
    std::optional<Partner> created = co_await opening;
    // An empty result means no partner was created, and the page stays as it was.
    if (!self || !created)
        co_return;
    m_model->setHistoryLoading(true);
    std::vector<Partner> partners;
    // Filtering out the same id first keeps the new partner from appearing twice if the list
    // already has it.
    for (const Partner &p : m_model->partners())
        if (p.id != created->id)
            partners.push_back(p);
    placeAfterPresets(partners, *created);
    m_model->setPartners(std::move(partners));
    m_model->flushHistorySave();
    // The old conversation is moved or cleared before the selection changes; a run that outlives
    // the switch then finds its kept list.
    moveShownToKeptOrClear();
    m_model->selectPartnerId(created->id);
    m_model->clearSuggestions();
    m_model->setHistoryLoading(false);
    co_await loadSessionTrust(created->id);
    if (!self)
        co_return;
    // The list shown so far was put together locally. This reads the server's version and passes
    // the new id, so the partner keeps its place after the presets.
    co_await refreshPartnerList(created->id);
}

QCoro::Task<> WorkspaceSession::refreshPartnerList(std::optional<QString> newPartnerId)
{
    QPointer<WorkspaceSession> self(this);
    try {
        auto listing = m_services.listPartners();
        std::optional<std::vector<Partner>> list = co_await listing;
        if (!self)
            co_return;
        // On failure the partners already in the model stay; only the error is shown.
        if (!list) {
            showError(QStringLiteral("刷新搭档列表失败，请稍后重试"));
            co_return;
        }
        if (newPartnerId) {
            const auto it = std::find_if(list->begin(), list->end(),
                                         [&](const Partner &p) { return p.id == *newPartnerId; });
            if (it != list->end() && it != list->begin()) {
                // Copied before erase(), which invalidates the iterator. Erasing first also means
                // the insert position is counted on the list without this partner.
                const Partner moved = *it;
                list->erase(it);
                placeAfterPresets(*list, moved);
            }
        }
        m_model->setPartners(std::move(*list));
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("刷新 Partner 列表失败"), kSessionTag, QString::fromUtf8(e.what()));
        if (self)
            showError(QStringLiteral("刷新搭档列表失败，请稍后重试"));
    }
}

QCoro::Task<> WorkspaceSession::loadSessionTrust(QString partnerId)
{
    // The landed flow drops an answer for a partner left meanwhile.
    co_await m_model->settingsFlow()->load(partnerId);
}

QCoro::Task<> WorkspaceSession::loadSessionFileCount(QString partnerId)
{
    QPointer<WorkspaceSession> self(this);
    try {
        auto counting = m_services.sessionFileCount(partnerId);
        std::optional<int> count = co_await counting;
        // The user may have moved on during the wait, and the number must not be set for a
        // different partner.
        if (!self || m_model->selectedPartnerId() != partnerId)
            co_return;
        m_model->setSessionFileCount(count.value_or(0));
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("拉取会话产物数失败"), kSessionTag, QString::fromUtf8(e.what()));
        if (self && m_model->selectedPartnerId() == partnerId)
            m_model->setSessionFileCount(-1);
    }
}

bool WorkspaceSession::isForeground(const QString &partnerId) const
{
    // Nothing is in the foreground once the session is closed, even though a partner is still
    // selected in the model.
    return !m_closed && m_model->selectedPartnerId() == partnerId;
}

// Gives the list a run for this partner should write to: the model's when shown, the kept copy
// when in the background, or a scratch list when neither exists. The pointer holds only until the
// next switch, so fetch it again after a wait.
QList<ChatMessage> *WorkspaceSession::liveList(const QString &partnerId)
{
    if (isForeground(partnerId))
        return &m_model->mutableMessages();
    if (const auto kept = m_kept.value(partnerId))
        return kept.get();
    // Emptied on each use, so writes for a conversation that is gone are thrown away and do not
    // pile up.
    m_dropped.clear();
    return &m_dropped;
}


// Builds the callbacks a turn uses to reach the page. They look up the foreground state at the
// time of the call, so one turn can start in view, go on in the background and return. Lists are
// updated in both cases; status, cards and suggestions only while the partner is shown.
TurnCallbacks WorkspaceSession::makeTurnCallbacks(const QString &partnerId, const std::shared_ptr<TurnContext> &turn)
{
    QPointer<WorkspaceSession> self(this);
    // The turn owns these callbacks, so a strong capture of it would form a cycle and neither
    // would be freed.
    std::weak_ptr<TurnContext> weakTurn(turn);
    TurnCallbacks cb;
    cb.isActive = [self, partnerId] { return self && self->isForeground(partnerId); };
    cb.conversation = [self, partnerId]() -> QList<ChatMessage> * {
        // Callers get a valid pointer even after the session is gone; what they write there is
        // discarded.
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
        if (message.type == ChatMessageType::userText && turn) {
            // The server's copy takes the placeholder's place and keeps its attachments.
            for (ChatMessage &m : *list) {
                // Matched by the turn's current placeholder id. If no message has it, the loop
                // ends and the text is added as a new message below.
                if (m.id != turn->placeholderId)
                    continue;
                if (!message.id.isEmpty()) {
                    ChatMessage echo = message;
                    if (echo.attachments.isEmpty())
                        echo.attachments = m.attachments;
                    m = echo;
                    // The id follows the replacement: when "temp_1" becomes "m9", a later
                    // sendFailed or the settling step in sendTurn has to look for "m9". An echo
                    // without an id leaves the placeholder untouched and adds nothing.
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
        // In the background the message is replaced in the kept copy; without one the update is
        // dropped.
        if (self->isForeground(partnerId))
            self->m_model->replaceMessage(message);
        else if (const auto kept = self->m_kept.value(partnerId))
            replaceById(*kept, message);
    };
    cb.onStatus = [self, partnerId](const std::optional<QString> &text) {
        if (self && self->isForeground(partnerId))
            self->m_model->setStatusText(text);
    };
    // One set per turn, shared by all of its cards and freed together with the callback.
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
        // Keeps the text as the user typed it and the attachments, not the expanded prompt, so a
        // retry builds the prompt again from the same input.
        const RetryInput retry{turn->sentText, turn->attachments};
        if (self->isForeground(partnerId)) {
            self->showError(text);
            self->setMessageStatus(turn->placeholderId, MessageStatus::error, retry);
            if (turn->callbacks.restoreComposerDraft)
                turn->callbacks.restoreComposerDraft();
            return;
        }
        QList<ChatMessage> *list = self->liveList(partnerId);
        for (ChatMessage &m : *list) {
            if (m.id != turn->placeholderId)
                continue;
            ChatMessageChanges changes;
            changes.status = MessageStatus::error;
            changes.retryInput = retry;
            m = m.copyWith(changes);
            // No toast for a conversation out of view: the id is remembered, and
            // showBackgroundFailureNotice reports it when the user returns to this partner.
            self->m_failedInBackground.insert(m.id);
        }
    };
    cb.notice = [self](const QString &text) {
        if (self && self->m_context)
            showWarningToast(self->m_context, text, TitleOption(QStringLiteral("附件提示")));
    };
    cb.setBusy = [self](bool busy) {
        if (!self)
            return;
        // Not tied to the foreground: the model has one running state for the page, and it must be
        // released even when the run ends behind another conversation.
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
        setLastAgentCredit(*self->liveList(partnerId), credit);
        if (self->isForeground(partnerId))
            self->m_model->notify();
    };
    cb.onFinish = [self, partnerId] {
        if (self && self->isForeground(partnerId))
            self->finishSweep();
    };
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
        for (const ChatMessage &m : self->m_model->messages()) {
            // One agent text that is not blank is enough to stamp the partner as active; a
            // conversation without any leaves the time as it was.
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

QCoro::Task<> WorkspaceSession::sendTurn(QString text, QList<ChatAttachment> attachments, bool isRetry,
                                         bool quickCommand)
{
    // Ignored without a message while another turn runs or attachments are being prepared, which
    // holds the page to one turn at a time.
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
    // Clears away earlier local messages that did not reach the sent state, so a retry takes the
    // place of its failed message and does not stand beside it. A "temp_" message that is sent
    // stays.
    m_model->removeMessagesWhere([](const ChatMessage &m) {
        return m.id.startsWith(QStringLiteral("temp_")) && m.status != MessageStatus::sent;
    });
    ChatMessage user(placeholderId, ChatMessageType::userText, DateTime::now(), MessageStatus::sending);
    user.text = text;
    user.attachments = attachments;
    m_model->addMessage(user);

    const bool planMode = m_composer && m_composer->isShown() && m_composer->planMode() && AgentWorkspace::isLocalMode();
    // Remembered before the wait for attachments, so that text typed meanwhile can be told from
    // the text that was sent.
    const QString typed = m_composer ? m_composer->currentText().trimmed() : QString();
    QString prompt = text;
    if (!attachments.isEmpty()) {
        // Running is not set yet at this point; this flag is what turns away a second send during
        // the wait.
        m_model->setPreparingAttachments(true);
        try {
            auto building = buildPromptWithAttachments(text, attachments);
            prompt = co_await building;
        } catch (...) {
            // If the attachments cannot be read into the prompt, the turn still goes out with the
            // user's words alone.
            prompt = text;
        }
        if (!self)
            co_return;
        m_model->setPreparingAttachments(false);
    }
    const CutPrompt cut = cutPrompt(prompt, planMode ? planModeInstruction() : QString());
    prompt = cut.words;
    if (cut.cut && m_context)
        showInfoToast(m_context, QStringLiteral("附件内容过长，已截断至 8000 字符后发送"));
    if (cut.cut)
        Q_EMIT toastShown(QStringLiteral("附件内容过长，已截断至 8000 字符后发送"));
    // Cleared only if the input is unchanged: with "hi" at the time of sending and "hi there"
    // after the wait, the text stays. A retry does not come from the input, so it leaves it alone.
    if (!isRetry && m_composer && m_composer->currentText().trimmed() == typed)
        m_composer->clearInput();
    m_model->setRunningPartnerId(partnerId);

    auto turn = std::make_shared<TurnContext>();
    turn->partnerId = partnerId;
    // The turn keeps the prompt as a whole, while the input below carries the words and the
    // instruction separately.
    turn->prompt = cut.whole();
    turn->sentText = text;
    turn->attachments = attachments;
    turn->placeholderId = placeholderId;
    turn->callbacks = makeTurnCallbacks(partnerId, turn);

    UserTurnInput input;
    input.prompt = prompt;
    input.instruction = cut.instruction;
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
        // Only a message still being sent is settled, so an error set by sendFailed remains and
        // can be retried.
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
