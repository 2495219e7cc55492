/*
 * Runs a real WorkspaceSession over scripted services, so a test decides what each call answers
 * and when. The constructor resets the shared client, preferences, flags and tier, then
 * makeSession() binds the session to the fakes, and ready() also bootstraps it. Fakes log their
 * calls in the fixture, and some wait at a gate until the test opens it. Because such a wait can
 * outlast the fixture, a fake either takes what it needs before waiting or checks the alive token
 * afterwards.
 */
#include "tests/agent/workspace/session_fixture.h"

#include "app/agent/engine/routing/workspace_history.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"

namespace corvana::test {

QCoro::Task<std::optional<LocalAgentReply>> scriptedTurnOf(std::shared_ptr<TurnScript> script, AgentTurn turn)
{
    // Recorded before the mode check, so a test also sees the turns that were declined.
    script->turns.append(turn);
    // As the router: outside the on-device mode every turn is declined.
    if (!isLocalAgentMode())
        co_return std::nullopt;
    for (const QString &delta : std::as_const(script->deltas))
        if (turn.onThinkingDelta)
            turn.onThinkingDelta(delta);
    if (script->gate) {
        // The local copy keeps the signal alive while waiting, even if the test resets or replaces
        // the gate.
        auto signal = script->gate->signal;
        co_await waitForCompletion(signal);
    }
    // Staleness is asked again for each answer, since a stop or newer send can come while the gate
    // is closed or between two answers.
    for (const QString &answer : std::as_const(script->answers))
        if (turn.onAnswer && !(turn.isStale && turn.isStale()))
            turn.onAnswer(answer);
    if (script->during)
        script->during();
    // The failure comes after the streamed parts and before the history is written, so a failed
    // turn leaves partial output but no stored entry.
    if (script->fail)
        throw std::runtime_error("scripted failure");
    const auto reply = script->reply;
    if (reply && turn.persistHistory && !(turn.isStale && turn.isStale()))
        co_await appendLocalChatHistory(turn.partnerId.value_or(QStringLiteral("default")), turn.text, reply->text);
    co_return reply;
}

namespace {

QCoro::Task<ServerConversation> fixtureConversation(SessionFixture *fx, std::weak_ptr<bool> alive, QString partnerId)
{
    fx->calls.append(QStringLiteral("history:") + partnerId);
    if (fx->conversationGates.contains(partnerId)) {
        auto signal = fx->conversationGates.value(partnerId).signal;
        co_await waitForCompletion(signal);
    }
    // The fixture may have gone during the wait, so fx must not be touched before this check.
    if (alive.expired()) {
        ServerConversation none;
        co_return none;
    }
    ServerConversation conversation = fx->conversations.value(partnerId);
    // A partner without a scripted conversation loads successfully with nothing in it. A scripted
    // one keeps its own ok value, so a test can also script a failed load.
    if (!fx->conversations.contains(partnerId))
        conversation.ok = true;
    co_return conversation;
}

QCoro::Task<std::optional<std::vector<Partner>>> fixturePartners(SessionFixture *fx, std::weak_ptr<bool> alive)
{
    fx->calls.append(QStringLiteral("partners"));
    // Makes the answer arrive through the event loop, not inside the call.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (alive.expired())
        co_return std::nullopt;
    const auto list = fx->partners;
    co_return list;
}

QCoro::Task<std::optional<Json>> fixtureBrief(SessionFixture *fx)
{
    fx->calls.append(QStringLiteral("brief"));
    // Read before the wait: a page of an earlier test may resume this after
    // its fixture has gone.
    const std::optional<Gate> gate = fx->briefGate;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (gate) {
        auto signal = gate->signal;
        co_await waitForCompletion(signal);
    }
    co_return Json{{"pending_count", 3}};
}

QCoro::Task<Json> fixtureActions(SessionFixture *fx)
{
    // fx is used only before the wait, so a late resume does not need the fixture.
    fx->calls.append(QStringLiteral("actions"));
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return Json::array();
}

QCoro::Task<std::optional<Partner>> fixtureCreate(SessionFixture *fx)
{
    const auto made = fx->created;
    co_return made;
}

QCoro::Task<std::optional<int>> fixtureFileCount(QString partnerId)
{
    Q_UNUSED(partnerId)
    co_return 2;
}

} // namespace

// Delivers at once and does not look at cancelled, so a test can also send a late event to a
// cancelled stream.
void FakeStream::event(const QString &type, const Json &data) const
{
    SseEvent e;
    e.type = type;
    e.data = data;
    sinks.onEvent(e);
}

QString FakeComposer::currentText() const
{
    ++reads;
    if (typedMeanwhile && reads > 1)
        return *typedMeanwhile;
    return text;
}

Partner testPartner(const QString &id, bool preset, bool archived)
{
    Partner p;
    p.id = id;
    p.display_name = QStringLiteral("搭档") + id;
    p.is_preset = preset;
    p.is_archived = archived;
    return p;
}

SessionFixture::SessionFixture(bool localMode)
{
    Logger::resetForTests();
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    ApiClient::instance().resetForTests();
    runTask(ApiClient::instance().init());
    ApiClient::instance().setBaseUrl(backend.baseUrl());
    ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
    FeatureFlags::setLocalAgent(localMode);
    UserTierState::set(localMode ? UserTier::free : UserTier::team);
    partners = std::vector<Partner>{testPartner(QStringLiteral("a")), testPartner(QStringLiteral("b")),
                                    testPartner(QStringLiteral("c"))};
}

SessionFixture::~SessionFixture()
{
    // The session goes first, while the fakes and shared services it uses still exist. Of the
    // members, alive is declared last and so destroyed first, which expires the weak pointers
    // before the other data goes.
    session.reset();
    UserTierState::reset();
    FeatureFlags::setLocalAgent(false);
    ApiClient::instance().resetForTests();
    PreferencesStore::resetInstanceForTests();
}

WorkspaceSession::Services SessionFixture::services()
{
    WorkspaceSession::Services s;
    s.fetchBrief = [this] { return fixtureBrief(this); };
    // Read once when the services are built, so backendActions has to be set before makeSession().
    if (!backendActions)
        s.listActions = [this] { return fixtureActions(this); };
    // Weak on purpose: a strong copy in the lambdas would keep the token alive and the check after
    // a wait would never fire.
    const std::weak_ptr<bool> living = alive;
    s.listPartners = [this, living] { return fixturePartners(this, living); };
    s.loadServerConversation = [this, living](QString id) { return fixtureConversation(this, living, std::move(id)); };
    s.createPartnerPanel = [this](QWidget *) { return fixtureCreate(this); };
    s.sessionFileCount = &fixtureFileCount;
    s.interruptRemote = [this](QString id) { interrupts.append(id); };
    s.openStream = [this](const CloudStreamRequest &request, CloudStreamSinks sinks) {
        auto stream = std::make_shared<FakeStream>();
        stream->request = request;
        stream->sinks = std::move(sinks);
        streams.append(stream);
        StreamSubscription subscription;
        // Cancelling only sets a flag; the lambda shares ownership, so the stream outlives its
        // removal from the list.
        subscription.cancel = [stream] { stream->cancelled = true; };
        return subscription;
    };
    return s;
}

void SessionFixture::makeSession()
{
    // The session holds the script object of this moment. Later edits to its fields take effect,
    // but assigning a new script to the fixture does not reach the session.
    auto script = this->script;
    session = std::make_unique<WorkspaceSession>(
        &context, services(),
        [script](AgentRouter &, AgentTurn turn) { return scriptedTurnOf(script, std::move(turn)); });
    session->setComposer(&composer);
    QObject::connect(session.get(), &WorkspaceSession::toastShown, session.get(),
                     [this](const QString &text) { toasts.append(text); });
}

void SessionFixture::ready()
{
    makeSession();
    runTask(session->bootstrapWorkspace());
}

QStringList SessionFixture::texts() const
{
    QStringList out;
    // A message without text is listed as its type name in angle brackets, so positions still
    // match the model.
    for (const ChatMessage &m : session->model()->messages())
        out.append(m.text.value_or(QStringLiteral("<") + valueName(m.type) + QStringLiteral(">")));
    return out;
}

int SessionFixture::logCount(const QString &text)
{
    int n = 0;
    for (const auto &line : Logger::ringLines())
        if (line.contains(text))
            ++n;
    return n;
}

} // namespace corvana::test
