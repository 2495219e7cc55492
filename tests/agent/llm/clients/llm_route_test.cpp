/*
 * Runs the model route and the provider model list against a fake HTTP backend and checks both
 * what comes back and what was sent. LlmRoute::resolveClient takes a model source and a token
 * source, returns a client and fills an LlmRouteFacts; with neither a model nor a token it throws.
 * The gateway test then calls the client it got, changing the saved token between calls. The list
 * tests call fetchProviderModels directly, without a route. They share the backend, the installed
 * token store and one environment variable, which init sets up and cleanup puts back around each
 * test.
 */
#include "tests/agent/llm/clients/llm_route_test.h"

#include "app/agent/llm/clients/anthropic_messages_client.h"
#include "app/agent/llm/clients/llm_route.h"
#include "app/agent/llm/clients/openai_chat_client.h"
#include "app/agent/llm/clients/provider_models.h"
#include "app/core/http/http_client.h"
#include "app/core/token_store.h"
#include "tests/agent/llm/clients/llm_test_support.h"
#include "tests/support/fake_llm_routes.h"
#include "tests/support/test_env.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

// A token source that answers as if nobody were logged in, so a client that still comes back must
// have come from the model source.
LlmRoute::TokenSource noToken()
{
    return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

// The opposite case: no own model is selected, which leaves the login token as the way to a
// client.
LlmRoute::ModelSource noModel()
{
    return []() -> QCoro::Task<std::optional<LocalModelConfig>> { co_return std::nullopt; };
}

} // namespace

// Qt Test calls this before each test function and each data row. A new backend therefore starts
// with no recorded requests, which the exact request counts below rely on.
void LlmRouteTest::init()
{
    m_backend = std::make_unique<FakeBackend>();
    m_oldServerUrl = qgetenv("CORVANA_DEFAULT_SERVER_URL");
    TokenStore::install(std::make_shared<InMemoryTokenStore>());
}

// The token store and the environment are process-wide, so both are put back here or the next test
// would see them.
void LlmRouteTest::cleanup()
{
    TokenStore::install(nullptr);
    qputenv("CORVANA_DEFAULT_SERVER_URL", m_oldServerUrl);
    m_backend.reset();
}

// An own model is enough for a client even though the token source yields nothing. The protocol
// text picks the client class, and the facts repeat the model's own values.
void LlmRouteTest::directModelWithoutLogin()
{
    const LocalModelConfig local{QStringLiteral("http://h/v1"), QStringLiteral("k"), QStringLiteral("claude-x"),
                                 QStringLiteral("anthropic"), false};
    // The captured model lives in the lambda object, not in the coroutine frame, so the lambda
    // must exist until its task has finished.
    LlmRoute route([local]() -> QCoro::Task<std::optional<LocalModelConfig>> { co_return local; }, noToken());
    LlmRouteFacts facts;
    const auto client = runTaskValue(route.resolveClient(facts));
    QVERIFY(dynamic_cast<AnthropicMessagesClient *>(client.get()));
    QVERIFY((client->config() == LlmEndpointConfig{local.baseUrl, local.apiKey, local.model}));
    QCOMPARE(facts.routeKind, QStringLiteral("byok"));
    QCOMPARE(facts.model, QStringLiteral("claude-x"));
    QCOMPARE(facts.protocol, QStringLiteral("anthropic"));
    QVERIFY(!facts.supportsVision);
    QVERIFY(!facts.notConfigured);

    // A selected model whose key is empty still gets its client; the engine refuses it.
    const LocalModelConfig keyless{QStringLiteral("http://h"), QString(), QStringLiteral("m"), QStringLiteral("x"), true};
    // The protocol "x" is no known name, and the result is the OpenAI chat client rather than an
    // error.
    LlmRoute keylessRoute([keyless]() -> QCoro::Task<std::optional<LocalModelConfig>> { co_return keyless; }, noToken());
    const auto chat = runTaskValue(keylessRoute.resolveClient(facts));
    QVERIFY(dynamic_cast<OpenAiChatClient *>(chat.get()));
    QVERIFY(chat->config().apiKey.isEmpty());
}

// Here the token source is the default one too, and init has just installed an in-memory store
// into which no token was saved.
void LlmRouteTest::neitherModelNorLoginIsNotConfigured()
{
    // The default model source is the stand-in, which selects nothing.
    LlmRoute route;
    LlmRouteFacts facts;
    // llmFailureOf returns nothing for other exception types, so the check below also proves that
    // an LlmException was thrown.
    const auto failure = llmFailureOf([&] { (void)runTaskValue(route.resolveClient(facts)); });
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 401);
    QVERIFY(!failure->retryable());
    QCOMPARE(failure->message(), QStringLiteral("未配置本地直连模型。请在「模型设置 → 我的模型」中为该模型填写 API Key。"));
    // The facts are filled in although resolveClient threw, so a caller can tell this case from
    // others after catching the error.
    QVERIFY(facts.notConfigured);
}

// One client is used for three calls: with the first token, with a replaced token and after
// logout. The token has to be read at each call, not once when the route is resolved.
void LlmRouteTest::tokenRoutesThroughGatewayWithFreshToken()
{
    using namespace llm_routes;
    qputenv("CORVANA_DEFAULT_SERVER_URL", (m_backend->baseUrl() + QStringLiteral("//")).toUtf8());
    routeGatewayStream(*m_backend, {contentEvent(QStringLiteral("好")), doneEvent()});
    QVERIFY(runTask(saveAuthToken(QStringLiteral("token-1"))));

    LlmRoute route(noModel());
    LlmRouteFacts facts;
    const auto client = runTaskValue(route.resolveClient(facts));
    QCOMPARE(facts.routeKind, QStringLiteral("auto"));
    QCOMPARE(facts.model, QStringLiteral("auto"));
    QCOMPARE(facts.protocol, QStringLiteral("openai_chat"));
    QVERIFY(facts.supportsVision);
    QVERIFY(!facts.notConfigured);
    QCOMPARE(client->config().baseUrl, m_backend->baseUrl() + QStringLiteral("/api/v1/llm-gateway"));
    QCOMPARE(client->config().model, QStringLiteral("auto"));

    // No delta callback: the gateway path streams all the same.
    const LlmChatResult first = runTaskValue(client->chat(LlmChatRequest(64, userMessages())));
    QCOMPARE(first.content, QStringLiteral("好"));
    // The client is deliberately not resolved again; the second request must still carry token-2.
    QVERIFY(runTask(saveAuthToken(QStringLiteral("token-2"))));
    (void)runTaskValue(client->chat(LlmChatRequest(64, userMessages())));

    const auto sent = m_backend->requestsTo(gatewayPath);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).header("Authorization"), QByteArray("Bearer token-1"));
    QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Bearer token-2"));
    const Json body = json::parse(sent.at(0).body).value();
    // Comparing the dumped text keeps the JSON type in the check: the string "true" dumps with
    // quotes and would not match the boolean.
    QCOMPARE(json::dump(body["model"]), json::dump(Json("auto")));
    QCOMPARE(json::dump(body["stream"]), json::dump(Json(true)));
    QVERIFY(!sent.at(0).hasHeader("X-Device-ID"));
    QVERIFY(!sent.at(0).hasHeader("X-Tenant-ID"));

    // Logged out after the route: the call answers the missing route, sends nothing.
    QVERIFY(runTask(deleteAuthToken()));
    const auto failure = llmFailureOf([&] { (void)runTaskValue(client->chat(LlmChatRequest(64, userMessages()))); });
    QVERIFY(failure);
    QCOMPARE(failure->statusCode(), 401);
    QCOMPARE(failure->message(), QStringLiteral("未配置本地直连模型。请在「模型设置 → 我的模型」中为该模型填写 API Key。"));
    // Still the two requests from before, so the logged-out call failed before it reached the
    // network.
    QCOMPARE(m_backend->countTo(gatewayPath), 2);
}

// Each row gives a protocol and a reply, then the models or the error text expected from them. An
// empty error column means the fetch succeeds.
void LlmRouteTest::modelList_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QString>("error"); // empty: ok

    // Seven entries leave two models: the second "a" is a duplicate, " " is blank, one object has
    // no id, 7 is not a string and "y" is not an object. The rest, "b" and "a", come back sorted
    // as a, b.
    const QByteArray messy = R"({"data":[{"id":"b"},{"id":"a"},{"id":"a"},{"id":" "},{"name":"x"},{"id":7},"y"]})";
    QTest::newRow("sorted distinct ids") << "openai_chat" << 200 << messy << texts({"a", "b"}) << "";
    QTest::newRow("anthropic") << "anthropic" << 200 << llm_routes::modelListBody(texts({"claude-b", "claude-a"}))
                               << texts({"claude-a", "claude-b"}) << "";
    QTest::newRow("bare array") << "openai_responses" << 200 << QByteArray(R"([{"id":"z"},{"id":"m"}])")
                                << texts({"m", "z"}) << "";
    QTest::newRow("empty data") << "openai_chat" << 200 << QByteArray(R"({"data":[]})") << QStringList()
                                << "端点未返回任何模型（响应格式可能不兼容）";
    QTest::newRow("data of another type") << "openai_chat" << 200 << QByteArray(R"({"data":{"id":"a"}})") << QStringList()
                                          << "端点未返回任何模型（响应格式可能不兼容）";
    // Status 200 does not make the reply usable: a body that is not JSON gets its own message,
    // apart from the one for JSON without models.
    QTest::newRow("web page") << "openai_chat" << 200 << QByteArray("<!doctype html><html></html>") << QStringList()
                              << "响应不是合法 JSON（检查 URL 是否指向 API 而非网页）";
    QTest::newRow("401") << "openai_chat" << 401 << QByteArray("{}") << QStringList() << "鉴权失败（401）：API Key 无效或无权限";
    QTest::newRow("403") << "anthropic" << 403 << QByteArray("{}") << QStringList() << "鉴权失败（403）：API Key 无效或无权限";
    // The body is not JSON either, yet the 404 message is expected, so the status decides before
    // the body is parsed.
    QTest::newRow("404") << "openai_chat" << 404 << QByteArray("<html>")
                         << QStringList() << "未找到模型列表端点（404）：请检查 Base URL 是否含版本路径（如 /v1）";
    // The body is a single byte that is not valid UTF-8; the error must hold the status alone and
    // not depend on reading the body.
    QTest::newRow("500") << "openai_chat" << 500 << QByteArray("\xff") << QStringList() << "服务返回 500";
}

void LlmRouteTest::modelList()
{
    QFETCH(QString, protocol);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, models);
    QFETCH(QString, error);
    llm_routes::routeModels(*m_backend, llm_routes::modelsPath, FakeReply::json(body, status));
    // Anthropic's list lives under "/v1" of the base; the others' under the base itself.
    const QString base = m_backend->baseUrl() + (protocol == QLatin1String("anthropic") ? QStringLiteral("/ ") : QStringLiteral("/v1/ "));
    const auto result = runTaskValue(fetchProviderModels(protocol, QStringLiteral("  ") + base, QStringLiteral(" key-1 ")));
    QCOMPARE(result.ok, error.isEmpty());
    QCOMPARE(result.models, models);
    // A missing error counts as empty text here, which lets the success rows share this
    // comparison.
    QCOMPARE(result.error.value_or(QString()), error);

    const auto sent = m_backend->requestsTo(llm_routes::modelsPath);
    // Exactly one request for every row, the 500 included: a failed list is not tried again.
    QCOMPARE(sent.size(), 1);
    if (protocol == QLatin1String("anthropic")) {
        QCOMPARE(sent.first().header("x-api-key"), QByteArray("key-1"));
        QCOMPARE(sent.first().header("anthropic-version"), QByteArray("2023-06-01"));
    } else {
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer key-1"));
    }
}

// Blank input is refused before anything is sent, the base first and the key second.
void LlmRouteTest::modelListBlankStepsInOrder()
{
    // Trimming leaves "///" and dropping the trailing slashes leaves nothing. The key is empty as
    // well, so this message also proves that the base is checked first.
    const auto noBase = runTaskValue(fetchProviderModels(QStringLiteral("openai_chat"), QStringLiteral("  ///  "), QString()));
    QCOMPARE(noBase.error, QStringLiteral("请先填写 Base URL"));
    const auto noKey = runTaskValue(fetchProviderModels(QStringLiteral("openai_chat"), m_backend->baseUrl(), QStringLiteral("  ")));
    QCOMPARE(noKey.error, QStringLiteral("请先填写 API Key"));
    QCOMPARE(m_backend->requests().size(), 0);
    // "/ /" keeps a slash and a space: it is requested (and fails as a request).
    const auto odd = runTaskValue(fetchProviderModels(QStringLiteral("openai_chat"), QStringLiteral("/ /"), QStringLiteral("k")));
    QVERIFY(!odd.ok);
    QVERIFY(odd.error != QStringLiteral("请先填写 Base URL"));
}

// The limit passed in is 200 ms, so three limits make 600 ms. The extra 400 ms is slack for a slow
// machine, which puts the bound at 1000 ms.
void LlmRouteTest::modelListTimesOutWithinThreeLimits()
{
    // The hold is never released by the test, so no answer arrives and the fetch has to end by its
    // own limit.
    m_backend->route("GET", QStringLiteral("/models"), FakeReply::json("{}").heldBy(std::make_shared<ReplyHold>()));
    QElapsedTimer clock;
    clock.start();
    const auto result = runTaskValue(fetchProviderModels(QStringLiteral("openai_chat"), m_backend->baseUrl(), QStringLiteral("k"),
                                                         nullptr, std::chrono::milliseconds(200)));
    // The text says 15s whatever limit was passed, so a caller cannot read the real limit from it.
    QCOMPARE(result.error, QStringLiteral("请求超时（15s）：服务无响应或网络不通"));
    QVERIFY2(clock.elapsed() < 3 * 200 + 400, qPrintable(QString::number(clock.elapsed())));

    // A trickle that keeps each wait alive is still cut after the three.
    m_backend->route("GET", QStringLiteral("/models"),
                     FakeReply::streamed({"[", " ", " ", " ", " ", " ", " ", " ", " ", " "}, 100, FakeStreamEnd::hang));
    // Timed afresh, since the first fetch has already used up part of the bound.
    clock.restart();
    const auto trickle = runTaskValue(fetchProviderModels(QStringLiteral("openai_chat"), m_backend->baseUrl(),
                                                          QStringLiteral("k"), nullptr, std::chrono::milliseconds(200)));
    QCOMPARE(trickle.error, QStringLiteral("请求超时（15s）：服务无响应或网络不通"));
    QVERIFY2(clock.elapsed() < 3 * 200 + 400, qPrintable(QString::number(clock.elapsed())));
}

// A refused connection must become an error text with a fixed start and end around the socket's
// own reason, not an exception.
void LlmRouteTest::modelListSocketFailure()
{
    // Port 0 lets the system choose a free port. Closing the server at once leaves a port number
    // where nothing listens, so connecting to it fails without leaving this machine.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    const auto result = runTaskValue(fetchProviderModels(QStringLiteral("openai_chat"),
                                                         QStringLiteral("http://127.0.0.1:") + QString::number(port),
                                                         QStringLiteral("k")));
    QVERIFY(!result.ok);
    QVERIFY2(result.error->startsWith(QStringLiteral("网络连接失败：")), qPrintable(*result.error));
    QVERIFY(result.error->endsWith(QStringLiteral("（检查 Base URL 域名与网络）")));
}

// A client passed in by the caller stays the caller's: fetchProviderModels may use it but must not
// close or delete it. The second round would fail if the first had closed it.
void LlmRouteTest::givenClientIsLeftOpen()
{
    llm_routes::routeModels(*m_backend, QStringLiteral("/models"), FakeReply::json(llm_routes::modelListBody(texts({"m"}))));
    auto given = std::make_unique<HttpClient>(HttpClientOptions{});
    // QPointer turns null when its object is deleted, which a raw pointer would not show.
    QPointer<HttpClient> watch(given.get());
    for (int i = 0; i < 2; ++i) {
        const auto result = runTaskValue(fetchProviderModels(QStringLiteral("openai_chat"), m_backend->baseUrl(),
                                                             QStringLiteral("k"), given.get()));
        QVERIFY(result.ok);
    }
    // Gives the event loop time to carry out a deletion that was only scheduled, so that the check
    // below would notice it.
    QTest::qWait(20);
    QVERIFY(watch);
    QCOMPARE(m_backend->countTo(QStringLiteral("/models")), 2);
}

#include "moc_llm_route_test.cpp"
