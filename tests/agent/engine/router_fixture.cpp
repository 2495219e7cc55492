/*
 * Prepares the process-wide state a router test runs in and scripts the fakes the router builds
 * through its factory methods. Each factory copies the script held by TestRouter into the new
 * fake, hands ownership to the caller and keeps a raw pointer so the test can inspect or re-script
 * it. The fakes record their input before they answer or throw, so failed calls can be counted
 * too.
 */
#include "tests/agent/engine/router_fixture.h"

#include "app/agent/engine/routing/workspace_history.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/core/telemetry_queue.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/seed_flag.h"
#include "app/data/local_db/tenant_scope.h"

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace corvana::test {

RouterFixture::RouterFixture()
{
    PreferencesStore::resetInstanceForTests(prefs.filePath(QStringLiteral("prefs.json")));
    FeatureFlags::setLocalAgent(true);
    UserTierState::set(UserTier::free);
    TelemetryQueue::clear();
}

RouterFixture::~RouterFixture()
{
    // This body runs before the prefs member is destroyed, so the store is reset while its
    // temporary directory still exists.
    UserTierState::reset();
    PreferencesStore::resetInstanceForTests();
}

// A tenant switched to for the first time is not ready; call markReady afterwards if its turns
// should get past the data check.
void RouterFixture::switchTenant(const QString &tenant)
{
    ApiClient::SessionUpdate update;
    update.tenantId = tenant;
    runTask(ApiClient::instance().saveSession(update));
    resetRepositoriesForTenant(tenant);
}

void RouterFixture::markReady()
{
    // The flag is written under the current tenant's key, so this has to follow switchTenant, not
    // precede it.
    markSeedDone(LocalDatabase::currentTenantKey());
}

QList<Json> RouterFixture::telemetry()
{
    return TelemetryQueue::load();
}

Json RouterFixture::history(const QString &partnerId)
{
    const auto stored = PreferencesStore::instance().getString(localChatHistoryPrefix + partnerId);
    // A missing key and unparsable text both read as an empty array, so callers can check the size
    // directly.
    if (!stored)
        return Json::array();
    return json::parse(*stored).value_or(Json::array());
}

QCoro::Task<FastPathResult> FakeFastPath::run(QString tool, Json args)
{
    calls.append(tool);
    if (!runs.contains(tool))
        throw FastPathUnsupported(tool);
    // The tool's real reply lands only in toolReply; the returned text is built below either way,
    // such as 结果：get_followups for that tool.
    if (beforeToolCall) {
        beforeToolCall();
        auto running = executeTool(tool, args);
        toolReply = co_await running;
    }
    const QString text = resultText.isEmpty() ? QStringLiteral("结果：") + tool : resultText;
    co_return FastPathResult{text, tool};
}

QCoro::Task<EngineRunOutcome> FakeEngine::runTurn(EngineRunRequest request)
{
    requests.append(request);
    // Noted at the moment of the run, because the callbacks are gone once the turn ends. Index i
    // in these lists belongs to requests[i].
    hadProbe.append(bool(cancelProbe));
    hadObservation.append(bool(wiring.onObservation));
    hadAnswer.append(bool(wiring.onAnswer));
    if (!answer)
        throw std::runtime_error("no answer");
    co_return answer(request);
}

QCoro::Task<LocalRunResult> FakeRunner::run(QString, QString, Json, bool, bool skipKeywordFastPath, QString)
{
    skips.append(skipKeywordFastPath);
    // An unscripted runner refuses the request as unsupported, unlike the engine, which fails with
    // a runtime_error.
    if (!answer)
        throw FastPathUnsupported();
    co_return answer(skipKeywordFastPath);
}

QCoro::Task<IntentClassifyResult> TestRouter::classifyIntent(QString)
{
    // Copied first: a test may delete the router while this sleeps.
    const IntentClassifyResult answer = classification;
    const std::chrono::milliseconds delay = classifyDelay;
    if (delay.count() > 0)
        co_await QCoro::sleepFor(delay);
    co_return answer;
}

QCoro::Task<ChatRawResult> TestRouter::chatRawDetailed(QString prompt, int, std::shared_ptr<CancelToken>)
{
    previewPrompts.append(prompt);
    if (!previewAnswer)
        co_return ChatRawResult{ChatRawFailure::noModelConfig, std::nullopt, std::nullopt};
    co_return ChatRawResult{std::nullopt, std::nullopt, previewAnswer};
}

std::unique_ptr<FastPathExecutor> TestRouter::makeFastPathExecutor(LocalToolExecutor *executor)
{
    auto made = std::make_unique<FakeFastPath>(executor);
    // Copied once: a later change to fastPathTools does not reach a fake that already exists.
    made->runs = fastPathTools;
    lastFastPath = made.get();
    return made;
}

std::unique_ptr<ReactEngine> TestRouter::makeEngine()
{
    // Thrown before the count goes up, so enginesMade holds only engines really made.
    if (engineThrows)
        throw std::runtime_error("database cannot be opened");
    ++enginesMade;
    auto made = std::make_unique<FakeEngine>();
    made->answer = engineAnswer;
    lastEngine = made.get();
    return made;
}

std::unique_ptr<LocalAgentRunner> TestRouter::makeRunner(FastPathExecutor *fastPath, ReactEngine *engine)
{
    auto made = std::make_unique<FakeRunner>(fastPath, engine, true);
    made->answer = runnerAnswer;
    lastRunner = made.get();
    return made;
}

FastPathRoute routeTo(const QString &tool, const QString &intentLabel)
{
    FastPathRoute route;
    route.tool = tool;
    route.intentLabel = intentLabel;
    return route;
}

LocalRunResult runView(const QString &status, const QString &text, std::optional<Json> data)
{
    LocalRunResult view;
    view.status = status;
    view.text = text;
    // The source and the 3 iterations reappear in the telemetry test, where they tell a main run
    // from a vision run.
    view.source = QStringLiteral("react_loop");
    view.iterations = 3;
    view.data = std::move(data);
    return view;
}

AgentTurn turnOf(const QString &text, const QString &partnerId)
{
    AgentTurn turn;
    turn.text = text;
    turn.partnerId = partnerId;
    return turn;
}

} // namespace corvana::test
