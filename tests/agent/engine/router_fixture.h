#pragma once

#include "app/agent/engine/react_engine.h"
#include "app/agent/engine/routing/agent_router.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/test_env.h"

#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace corvana::test {

// The signed-in personal space "t1" of the sync fixture, in the on-device
// agent mode, with its own preferences file and an empty telemetry queue.
struct RouterFixture : SyncFixture
{
    RouterFixture();
    ~RouterFixture();

    static void switchTenant(const QString &tenant);
    static void markReady(); // the first import of the current tenant is done
    [[nodiscard]] static QList<Json> telemetry();
    [[nodiscard]] static Json history(const QString &partnerId);

    QTemporaryDir prefs;
};

class FakeFastPath : public FastPathExecutor
{
public:
    using FastPathExecutor::FastPathExecutor;
    QCoro::Task<FastPathResult> run(QString tool, Json args) override;

    QSet<QString> runs; // what it runs; any other tool is refused
    QStringList calls;
    // Set: the tool really runs on the turn's space, after this step.
    std::function<void()> beforeToolCall;
    QString toolReply;
    QString resultText; // set: the answer of every run, as the tool's own text
};

class FakeEngine : public ReactEngine
{
public:
    QCoro::Task<EngineRunOutcome> runTurn(EngineRunRequest request) override;

    std::function<EngineRunOutcome(const EngineRunRequest &)> answer;
    QList<EngineRunRequest> requests;
    QList<bool> hadProbe;
    QList<bool> hadObservation;
    QList<bool> hadAnswer;
};

class FakeRunner : public LocalAgentRunner
{
public:
    using LocalAgentRunner::LocalAgentRunner;
    QCoro::Task<LocalRunResult> run(QString text, QString sessionId, Json history, bool quickCommand,
                                bool skipKeywordFastPath, QString instruction) override;

    std::function<LocalRunResult(bool skip)> answer;
    QList<bool> skips;
};

// The router with fakes for the engine's later pieces.
class TestRouter : public AgentRouter
{
public:
    explicit TestRouter(PartnerConfigLoader loader = {}) : AgentRouter(true, std::move(loader)) {}

    QCoro::Task<IntentClassifyResult> classifyIntent(QString text) override;
    QCoro::Task<ChatRawResult> chatRawDetailed(QString prompt, int maxTokens,
                                               std::shared_ptr<CancelToken> cancel) override;

    std::optional<FastPathRoute> quick;
    std::optional<FastPathRoute> fallback;
    std::optional<FastPathRoute> semantic;
    IntentClassifyResult classification{std::nullopt, ChatRawFailure::noModelConfig};
    std::chrono::milliseconds classifyDelay{0}; // keeps a turn running
    QStringList previewPrompts;
    std::optional<QString> previewAnswer;
    bool engineThrows = false;
    int enginesMade = 0;
    QSet<QString> fastPathTools;
    std::function<LocalRunResult(bool)> runnerAnswer;
    std::function<EngineRunOutcome(const EngineRunRequest &)> engineAnswer;
    FakeEngine *lastEngine = nullptr;
    FakeRunner *lastRunner = nullptr;
    FakeFastPath *lastFastPath = nullptr;
    Json suggestions = Json::array();

protected:
    std::optional<FastPathRoute> quickCommandRoute(const QString &) override { return quick; }
    std::optional<FastPathRoute> keywordFallbackRoute(const QString &) override { return fallback; }
    std::optional<FastPathRoute> semanticRoute(const QString &, const Json &) override { return semantic; }
    std::unique_ptr<FastPathExecutor> makeFastPathExecutor(LocalToolExecutor *executor) override;
    std::unique_ptr<ReactEngine> makeEngine() override;
    std::unique_ptr<LocalAgentRunner> makeRunner(FastPathExecutor *fastPath, ReactEngine *engine) override;
    Json skillSuggestions() override { return suggestions; }
};

[[nodiscard]] FastPathRoute routeTo(const QString &tool, const QString &intentLabel);
[[nodiscard]] LocalRunResult runView(const QString &status, const QString &text, std::optional<Json> data = std::nullopt);
[[nodiscard]] AgentTurn turnOf(const QString &text, const QString &partnerId = QStringLiteral("default"));

} // namespace corvana::test
