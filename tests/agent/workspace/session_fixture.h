#pragma once

#include "app/agent/partners/partner.h"
#include "app/agent/workspace/session/composer_handle.h"
#include "app/agent/workspace/session/send_flow.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/core/json.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace corvana::test {

// A gate a fake call waits at until the test opens it.
struct Gate
{
    std::shared_ptr<CompletionSignal> signal = std::make_shared<CompletionSignal>();
    void open() const { signal->complete(); }
};

// What the scripted on-device router answers: a decline (none, the turn goes
// to the cloud), a reply, or a failure; optionally after a gate. As the
// router, it streams `deltas` before the gate and `answers` after it, and
// appends the turn to the stored history when the turn asks for that.
struct TurnScript
{
    std::optional<LocalAgentReply> reply;
    bool fail = false;
    std::optional<Gate> gate;
    QStringList deltas;
    QStringList answers;
    std::function<void()> during; // runs inside the route, as a write of the turn would
    QList<AgentTurn> turns;
};

// The scripted router's turn function.
QCoro::Task<std::optional<LocalAgentReply>> scriptedTurnOf(std::shared_ptr<TurnScript> script, AgentTurn turn);

// One scripted cloud stream; the test delivers its events.
struct FakeStream
{
    CloudStreamRequest request;
    CloudStreamSinks sinks;
    bool cancelled = false;

    void event(const QString &type, const Json &data) const;
    void end() const { sinks.onEnd(); }
};

struct FakeComposer : ComposerHandle
{
    bool isShown() const override { return true; }
    QString currentText() const override;
    void clearInput() override { text.clear(); ++clears; }
    void setText(const QString &t) override { text = t; }
    void setTextAndFocus(const QString &t) override { text = t; }
    bool planMode() const override { return plan; }
    void clearIfUnchanged(const QString &t) override
    {
        if (text == t)
            text.clear();
    }
    void restoreLastSent(const QString &t) override
    {
        if (text.trimmed().isEmpty() && !t.isEmpty())
            text = t;
    }
    void restoreLastAttachments(const QList<ChatAttachment> &a) override { attachments = a; }

    QString text;
    // Typed while the send prepared its prompt: read from the second read on.
    std::optional<QString> typedMeanwhile;
    mutable int reads = 0;
    bool plan = false;
    int clears = 0;
    QList<ChatAttachment> attachments;
};

[[nodiscard]] Partner testPartner(const QString &id, bool preset = false, bool archived = false);

// The session over fakes: partners, conversations per partner (optionally
// gated), the scripted router and streams. Prefs, the shared client on the
// fake backend (settings, artifacts) and the on-device mode are set per test.
struct SessionFixture
{
    explicit SessionFixture(bool localMode);
    ~SessionFixture();

    [[nodiscard]] WorkspaceSession::Services services();
    void makeSession();
    // Bootstrapped with partners a, b and c, a selected.
    void ready();
    [[nodiscard]] QStringList texts() const;
    [[nodiscard]] static int logCount(const QString &text);

    TestEnv env;
    FakeBackend backend;
    QWidget context;
    std::optional<std::vector<Partner>> partners;
    QHash<QString, ServerConversation> conversations;
    QHash<QString, Gate> conversationGates;
    std::optional<Gate> briefGate; // holds the brief (also the refresh after a write)
    bool backendActions = false;   // the action records from the fake backend's route
    std::shared_ptr<TurnScript> script = std::make_shared<TurnScript>();
    QList<std::shared_ptr<FakeStream>> streams;
    QStringList calls;
    QStringList interrupts;
    std::optional<Partner> created;
    FakeComposer composer;
    QStringList toasts;
    std::unique_ptr<WorkspaceSession> session;
    // A load of the session may still wait when its test ends: the fakes that
    // answer after a wait read the fixture only while this lives.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace corvana::test
