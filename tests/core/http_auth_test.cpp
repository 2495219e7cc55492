/*
 * Exercises the shared HTTP client against loopback servers: which headers it adds, where they may
 * travel, how it renews an expired token, and which error kind a failure yields. Most tests sign
 * in through startLoggedIn(), script replies on the fake backend, send requests through getData()
 * or the client itself, then read the backend's record of what arrived. The environment and
 * backend are file-level objects that init() builds and cleanup() tears down around each test.
 * ServiceLocator::init() has to run before the shared client is used.
 */
#include "http_auth_test.h"

#include "app/core/api_client.h"
#include "app/core/auth_event_bus.h"
#include "app/core/deployment_settings.h"
#include "app/core/logger.h"
#include "app/core/service_locator.h"
#include "app/core/http/http_client.h"
#include "app/core/token_store.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSslConfiguration>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace corvana;
using test::FakeBackend;
using test::FakeReply;

namespace {

// Shared by the tests and helpers below, and valid only between init() and cleanup().
std::unique_ptr<test::TestEnv> env;
std::unique_ptr<FakeBackend> backend;

// Puts the client in a signed-in state without sending a login request, so the backend's record
// starts empty. init() comes first because the shared client cannot be read before it. The access
// token goes both to the store and to the live client; leaving out the refresh token sets up the
// case where renewal is impossible.
void startLoggedIn(bool withRefreshToken = true)
{
    test::runTask(ServiceLocator::init());
    ServiceLocator::sharedClient().setBaseUrl(backend->baseUrl());
    auto &api = ApiClient::instance();
    api.session().isLoggedIn = true;
    api.session().tenantId = QStringLiteral("t-1");
    test::runTask(saveAuthToken(QStringLiteral("old")));
    if (withRefreshToken)
        test::runTask(saveRefreshToken(QStringLiteral("r1")));
    api.setAuthorizationToken(QStringLiteral("old"));
}

// 200 only for the refreshed token, 401 otherwise.
FakeReply dataReply(const test::RecordedRequest &r)
{
    if (r.header("Authorization") == "Bearer new")
        return FakeReply::json(R"({"ok":true})");
    return FakeReply::json(R"({"detail":"expired"})", 401);
}

// Holds either the response or the HttpError of one request, so a test can examine a failure after
// the coroutine has ended.
struct Outcome
{
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
};

// Turns a thrown HttpError into a value; other exceptions still propagate. The path is taken by
// value so that it lives in the coroutine frame across the co_await, even when the caller passed a
// temporary. The task starts running when it is called, which lets tests put several requests in
// flight before waiting for one of them.
QCoro::Task<Outcome> getData(QString path = QStringLiteral("/api/v1/data"))
{
    Outcome out;
    try {
        out.response = co_await ServiceLocator::sharedClient().get(path);
    } catch (const HttpError &e) {
        out.error = e;
    }
    co_return out;
}

} // namespace

// Runs before each test function and each data row. The new backend has no routes and no recorded
// requests, which the exact request counts below rely on, and the locator is reset so that the
// next init() starts afresh.
void HttpAuthTest::init()
{
    env = std::make_unique<test::TestEnv>();
    backend = std::make_unique<FakeBackend>();
    ServiceLocator::resetForTests();
    TokenStore::install(nullptr);
    Logger::resetForTests();
}

// Runs even when a check failed. The locator is reset first, while the server and the environment
// its client was using still exist.
void HttpAuthTest::cleanup()
{
    ServiceLocator::resetForTests();
    backend.reset();
    env.reset();
}

void HttpAuthTest::stampsDeviceAndTenant()
{
    test::runTask(ServiceLocator::init());
    auto &api = ApiClient::instance();
    ServiceLocator::sharedClient().setBaseUrl(backend->baseUrl());
    QVERIFY(api.deviceId()->startsWith(QStringLiteral("corvana_")));
    // The prefix checked above takes 8 characters, leaving 36 for the identifier itself.
    QCOMPARE(api.deviceId()->size(), 8 + 36);

    backend->route("GET", QStringLiteral("/api/v1/enterprise/info"), FakeReply::json("{}"));
    backend->route("GET", QStringLiteral("/api/v1/plain"), FakeReply::json("{}"));
    test::runTaskValue(getData(QStringLiteral("/api/v1/enterprise/info")));
    test::runTaskValue(getData(QStringLiteral("/api/v1/plain")));
    // The tenant header depends on the session at the moment of sending: request 1 goes out before
    // a tenant is set, request 2 after a null one, request 3 with "t-9". Only the last may carry
    // the header.
    api.session().tenantId = QString();
    test::runTaskValue(getData(QStringLiteral("/api/v1/plain")));
    api.session().tenantId = QStringLiteral("t-9");
    test::runTaskValue(getData(QStringLiteral("/api/v1/plain")));

    const auto requests = backend->requests();
    QCOMPARE(requests.size(), 4);
    // The device id is repeated in the query for the enterprise path, while the plain path gets it
    // in the header alone.
    QCOMPARE(requests[0].query(QStringLiteral("device_id")), *api.deviceId());
    QCOMPARE(requests[0].header("X-Device-ID"), api.deviceId()->toUtf8());
    QVERIFY(requests[1].query(QStringLiteral("device_id")).isEmpty());
    QCOMPARE(requests[1].header("X-Device-ID"), api.deviceId()->toUtf8());
    QCOMPARE(requests[1].header("Accept"), QByteArray("application/json; charset=utf-8"));
    QVERIFY(!requests[1].hasHeader("X-Tenant-ID"));
    QVERIFY(!requests[2].hasHeader("X-Tenant-ID"));
    QCOMPARE(requests[3].header("X-Tenant-ID"), QByteArray("t-9"));
}

// The session's headers were default headers: any absolute address the client was handed got the token.
void HttpAuthTest::sessionHeadersStayWithTheBackend()
{
    startLoggedIn();
    FakeBackend elsewhere; // another loopback port: another origin
    elsewhere.route("GET", QStringLiteral("/files/a.png"), FakeReply::json(R"({"detail":"no"})", 401));
    backend->route("GET", QStringLiteral("/api/v1/plain"), FakeReply::json("{}"));
    backend->route("GET", QStringLiteral("/files/b.png"), FakeReply::json("{}"));

    const Outcome foreign = test::runTaskValue(getData(elsewhere.baseUrl() + QStringLiteral("/files/a.png")));
    QVERIFY(foreign.error); // its 401 is its own: no refresh, no sign-out
    test::runTaskValue(getData(QStringLiteral("/api/v1/plain")));
    // A full address on the backend's own origin still counts as home. What decides is where the
    // request goes, not whether the path was given as relative or absolute.
    test::runTaskValue(getData(backend->baseUrl() + QStringLiteral("/files/b.png")));

    const auto away = elsewhere.requests();
    QCOMPARE(away.size(), 1);
    for (const char *name : {"Authorization", "X-Device-ID", "X-Tenant-ID"})
        QVERIFY2(!away[0].hasHeader(name), name);
    // Accept says nothing about the session, so it is still sent to the foreign server.
    QCOMPARE(away[0].header("Accept"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(backend->countTo(QStringLiteral("/api/v1/auth/refresh")), 0);
    QVERIFY(ApiClient::instance().isLoggedIn());

    const auto home = backend->requests();
    QCOMPARE(home.size(), 2);
    for (const auto &request : home) {
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer old"));
        QCOMPARE(request.header("X-Tenant-ID"), QByteArray("t-1"));
        QVERIFY(request.hasHeader("X-Device-ID"));
    }
}

// Columns are the first request's method, the redirect status, whether it leaves the backend, the
// method expected at the landing place, and whether download() is used instead of fetch(). The
// statuses matter: 307 and 308 must keep method and body, while 303 turns a POST into a GET.
void HttpAuthTest::redirectAwayDropsTheSessionHeaders_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("away");
    QTest::addColumn<QByteArray>("expectedMethod");
    QTest::addColumn<bool>("download");
    QTest::newRow("302 away") << QByteArray("GET") << 302 << true << QByteArray("GET") << false;
    QTest::newRow("307 away keeps the POST") << QByteArray("POST") << 307 << true << QByteArray("POST") << false;
    QTest::newRow("303 away turns POST into GET") << QByteArray("POST") << 303 << true << QByteArray("GET") << false;
    QTest::newRow("download moved away") << QByteArray("GET") << 302 << true << QByteArray("GET") << true;
    QTest::newRow("301 on the backend keeps the session") << QByteArray("GET") << 301 << false << QByteArray("GET") << false;
    QTest::newRow("308 on the backend keeps the PATCH") << QByteArray("PATCH") << 308 << false << QByteArray("PATCH") << false;
}

// Qt copied Authorization, X-Tenant-ID and X-Device-ID onto whatever host a redirect named.
void HttpAuthTest::redirectAwayDropsTheSessionHeaders()
{
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(bool, away);
    QFETCH(QByteArray, expectedMethod);
    QFETCH(bool, download);
    startLoggedIn();
    FakeBackend elsewhere;
    // A reference, so the route set on it and the requests read from it belong to whichever server
    // the redirect names.
    FakeBackend &target = away ? elsewhere : *backend;
    const QString landing = away ? QStringLiteral("/files/landing") : QStringLiteral("/api/v1/landing");
    // The reply's Location header also carries a query with from and device_id. The two names are
    // checked separately after the move, because they are treated differently when the redirect
    // leaves the backend.
    FakeReply moved = FakeReply::json("{}", status);
    // The backend names its own moves by path, a move away by full address.
    moved.headers.append({QByteArray("Location"), (away ? elsewhere.baseUrl() + landing : landing).toUtf8() + "?from=moved&device_id=echoed"});
    backend->route(method, QStringLiteral("/api/v1/enterprise/moved"), moved);
    target.route(expectedMethod, landing, FakeReply::json(R"({"landed":true})"));

    HttpRequest request;
    request.method = method;
    // A path under enterprise makes the first request carry device_id in its query, so there is
    // something that could leak with the move.
    request.path = QStringLiteral("/api/v1/enterprise/moved");
    // The body must contain something, or the later check could not tell a body that was sent
    // again from one that was dropped.
    if (method != "GET")
        request.setJsonBody(Json{{"note", "甲"}});
    auto &client = ServiceLocator::sharedClient();
    const QString saved = env->path(QStringLiteral("downloads/landing.json"));
    const HttpResponse response = download ? test::runTaskValue(client.download(std::move(request), saved))
                                           : test::runTaskValue(client.fetch(std::move(request)));
    QCOMPARE(response.status, 200);
    if (download) {
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the landing reply alone; the "{}" of the redirect must not have been
        // written in front of it.
        QCOMPARE(file.readAll(), QByteArray(R"({"landed":true})"));
    } else {
        QVERIFY(response.data == Json({{"landed", true}}));
    }

    const auto first = backend->requestsTo(QStringLiteral("/api/v1/enterprise/moved"));
    QCOMPARE(first.size(), 1);
    QCOMPARE(first[0].header("Authorization"), QByteArray("Bearer old"));
    QVERIFY(!first[0].query(QStringLiteral("device_id")).isEmpty());
    const auto landed = target.requestsTo(landing);
    QCOMPARE(landed.size(), 1);
    QCOMPARE(landed[0].method, expectedMethod);
    QCOMPARE(landed[0].query(QStringLiteral("from")), QStringLiteral("moved"));
    // Leaving the backend strips device_id even though the redirect itself supplied it, while
    // from=moved survives. On the backend the value from Location stays "echoed" and is not
    // replaced by the client's own id.
    QCOMPARE(landed[0].query(QStringLiteral("device_id")), away ? QString() : QStringLiteral("echoed"));
    // A GET at the landing place has no body, so the 303 row proves that the JSON was dropped
    // along with the POST. The 307 and 308 rows prove that it was sent again.
    QCOMPARE(landed[0].body.isEmpty(), expectedMethod == "GET");
    // Being away and having the header must differ: away means none of the three is present, home
    // means all three are.
    for (const char *name : {"Authorization", "X-Device-ID", "X-Tenant-ID"})
        QVERIFY2(landed[0].hasHeader(name) != away, name);
    if (!away)
        QCOMPARE(landed[0].header("Authorization"), QByteArray("Bearer old"));
    QCOMPARE(landed[0].header("Accept"), QByteArray("application/json; charset=utf-8"));
    QVERIFY(ApiClient::instance().isLoggedIn());
}

// A path that redirects to itself must end in an error and not hang. The 51 requests are the
// original one plus 50 followed moves, and the 302 that is no longer followed becomes the error's
// status.
void HttpAuthTest::endlessRedirectFails()
{
    startLoggedIn();
    FakeReply again = FakeReply::json("{}", 302);
    again.headers.append({QByteArray("Location"), QByteArray("/api/v1/loop")});
    backend->route("GET", QStringLiteral("/api/v1/loop"), again);
    const Outcome out = test::runTaskValue(getData(QStringLiteral("/api/v1/loop")));
    QVERIFY(out.error);
    // The last move is the answer.
    QCOMPARE(out.error->kind(), HttpErrorKind::badResponse);
    QCOMPARE(out.error->status(), 302);
    QCOMPARE(backend->countTo(QStringLiteral("/api/v1/loop")), 51);
}

void HttpAuthTest::parallel401sShareOneRefresh()
{
    startLoggedIn();
    backend->route("GET", QStringLiteral("/api/v1/data"), dataReply);
    FakeReply refreshed = FakeReply::json(R"({"success":true,"access_token":"new","refresh_token":"r2"})");
    refreshed.delayMs = 400; // all three 401s arrive while the refresh runs, even on a busy machine
    backend->route("POST", QStringLiteral("/api/v1/auth/refresh"), refreshed);

    // All three calls start before the first wait. Running them one after another would let the
    // first finish its renewal, and the other two would then set out with the new token and never
    // meet a 401.
    auto a = getData();
    auto b = getData();
    auto c = getData();
    const Outcome ra = test::runTaskValue(std::move(a));
    const Outcome rb = test::runTaskValue(std::move(b));
    const Outcome rc = test::runTaskValue(std::move(c));
    for (const Outcome *o : {&ra, &rb, &rc}) {
        QVERIFY(o->response);
        QCOMPARE(o->response->status, 200);
    }
    QCOMPARE(backend->countTo(QStringLiteral("/api/v1/auth/refresh")), 1);
    // Three refused requests plus three retries with the new token.
    QCOMPARE(backend->countTo(QStringLiteral("/api/v1/data")), 6);
    const auto refresh = backend->requestsTo(QStringLiteral("/api/v1/auth/refresh")).first();
    // The renewal request goes without the expired access token; the refresh token in its body is
    // what identifies the session.
    QVERIFY(refresh.header("Authorization").isEmpty());
    QCOMPARE(refresh.body, QByteArray(R"({"refresh_token":"r1"})"));
    // The reply's new refresh token replaces "r1" in the store, and the default header moves to
    // the new access token, so later requests do not start with a refusal.
    QCOMPARE(test::runTaskValue(readRefreshToken()), QStringLiteral("r2"));
    QCOMPARE(ServiceLocator::sharedClient().defaultHeaders().value("Authorization"), QByteArray("Bearer new"));
}

// A renewal of an earlier session is never the retry's token after a new sign-in.
void HttpAuthTest::earlierSessionsRenewalIsNotReused()
{
    startLoggedIn();
    backend->route("GET", QStringLiteral("/api/v1/data"), dataReply);
    backend->route("POST", QStringLiteral("/api/v1/auth/refresh"),
                   FakeReply::json(R"({"success":true,"access_token":"new","refresh_token":"r2"})"));
    // Leaves a completed renewal behind, from "old" to "new", as the result that must not be
    // reused below.
    QVERIFY(test::runTaskValue(getData()).response);

    auto &api = ApiClient::instance();
    // Imitates a new sign-in by the same steps as startLoggedIn(): store both tokens, then switch
    // the live client over.
    test::runTask(saveAuthToken(QStringLiteral("second")));
    test::runTask(saveRefreshToken(QStringLiteral("r3")));
    api.setAuthorizationToken(QStringLiteral("second"));
    // Replaces the earlier route and accepts only "third". The request goes out with "second", is
    // refused, renews, and succeeds with "third"; a retry with the leftover "new" would be
    // refused.
    backend->route("GET", QStringLiteral("/api/v1/data"), [](const test::RecordedRequest &r) {
        if (r.header("Authorization") == "Bearer third")
            return FakeReply::json(R"({"ok":true})");
        return FakeReply::json(R"({"detail":"expired"})", 401);
    });
    backend->route("POST", QStringLiteral("/api/v1/auth/refresh"),
                   FakeReply::json(R"({"success":true,"access_token":"third","refresh_token":"r4"})"));
    const Outcome out = test::runTaskValue(getData());
    QVERIFY(out.response);
    // One renewal for each session.
    QCOMPARE(backend->countTo(QStringLiteral("/api/v1/auth/refresh")), 2);
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/data"));
    QCOMPARE(sent.last().header("Authorization"), QByteArray("Bearer third"));
    QVERIFY(api.isLoggedIn());
}

// The renewal succeeds but the server refuses the new token as well. The client must stop after
// one renewal and one retry, or it would loop. This 401 does not end the session either, because
// the renewal itself worked.
void HttpAuthTest::retried401IsNotRefreshedAgain()
{
    startLoggedIn();
    backend->route("GET", QStringLiteral("/api/v1/data"), FakeReply::json(R"({"detail":"no"})", 401));
    backend->route("POST", QStringLiteral("/api/v1/auth/refresh"),
                   FakeReply::json(R"({"success":true,"access_token":"new","refresh_token":"r2"})"));
    QSignalSpy expired(&AuthEventBus::instance(), &AuthEventBus::event);

    const Outcome out = test::runTaskValue(getData());
    QVERIFY(out.error);
    QCOMPARE(out.error->status(), 401);
    QVERIFY(out.error->request().isRetry); // the retry's own error reaches the caller
    QCOMPARE(backend->countTo(QStringLiteral("/api/v1/auth/refresh")), 1);
    QCOMPARE(backend->countTo(QStringLiteral("/api/v1/data")), 2);
    // An event could arrive a little after the request has ended, so the zero is checked after a
    // short wait.
    QTest::qWait(20);
    QCOMPARE(expired.count(), 0);
    QVERIFY(ApiClient::instance().isLoggedIn());
}

// Both ways of consuming a body piece by piece run through the same scenario, since neither may
// pass on the first, refused reply.
void HttpAuthTest::expiredStreamAndDownloadStartOver_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("event stream") << false;
    QTest::newRow("download") << true;
}

// The agent's event stream and a file download met an expired token and
// failed as "登录已过期" while the session was still good.
void HttpAuthTest::expiredStreamAndDownloadStartOver()
{
    QFETCH(bool, download);
    startLoggedIn();
    const QByteArray body("event: done\ndata: {\"ok\":true}\n\n");
    // The lambda keeps its own copy of body because the backend, and so the route, outlives this
    // function. The first piece is the 12 bytes of "event: done\n" and the second is the rest, so
    // the answer arrives in more than one part.
    backend->route("POST", QStringLiteral("/api/v1/stream"), [body](const test::RecordedRequest &r) {
        if (r.header("Authorization") != "Bearer new")
            return FakeReply::json(R"({"detail":"Token expired"})", 401);
        return FakeReply::streamed({body.left(12), body.mid(12)});
    });
    backend->route("POST", QStringLiteral("/api/v1/auth/refresh"),
                   FakeReply::json(R"({"success":true,"access_token":"new","refresh_token":"r2"})"));
    auto &client = ServiceLocator::sharedClient();
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/v1/stream");
    request.setJsonBody(Json{{"content", "hi"}});

    QByteArray received;
    const QString target = env->path(QStringLiteral("downloads/answer.txt"));
    std::optional<HttpError> failure;
    // The error is caught and kept so that the check below can print its text when the request
    // fails.
    try {
        if (download) {
            test::runTaskValue(client.download(request, target));
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            received = file.readAll();
        } else {
            test::runTaskValue(client.stream(request, [&received](const QByteArray &chunk) {
                received += chunk;
                return true;
            }));
        }
    } catch (const HttpError &e) {
        failure = e;
    }
    QVERIFY2(!failure, failure ? qPrintable(failure->toString()) : "");
    QCOMPARE(received, body); // nothing of the refusal reached the sink or the file
    QCOMPARE(backend->countTo(QStringLiteral("/api/v1/auth/refresh")), 1);
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/stream"));
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last().header("Authorization"), QByteArray("Bearer new"));
    // The retry must send the complete JSON again, not an empty or partly consumed body.
    QCOMPARE(sent.last().body, sent.first().body);
    QVERIFY(ApiClient::instance().isLoggedIn());
}

// A renewal reply that reports success but has no refresh token counts as failed: its access token
// is not adopted and the session ends. Two requests wait on that one renewal, yet the expiry may
// be announced only once.
void HttpAuthTest::refreshWithoutRefreshTokenExpiresOnce()
{
    startLoggedIn();
    backend->route("GET", QStringLiteral("/api/v1/data"), dataReply);
    FakeReply half = FakeReply::json(R"({"success":true,"access_token":"new"})");
    // The delay keeps the renewal running long enough for the second 401 to join it.
    half.delayMs = 50;
    backend->route("POST", QStringLiteral("/api/v1/auth/refresh"), half);
    QSignalSpy expired(&AuthEventBus::instance(), &AuthEventBus::event);

    auto a = getData();
    auto b = getData();
    const Outcome ra = test::runTaskValue(std::move(a));
    const Outcome rb = test::runTaskValue(std::move(b));
    QVERIFY(ra.error && rb.error);
    QCOMPARE(ra.error->status(), 401);
    // Waits for the first event, then a little longer, so that a second one would be counted too.
    QVERIFY(test::waitUntil([&] { return expired.count() > 0; }));
    QTest::qWait(20);
    QCOMPARE(expired.count(), 1);
    QCOMPARE(expired.first().first().value<AuthEvent>(), AuthEvent::expired);
    QVERIFY(!ApiClient::instance().isLoggedIn());
    // Ending the session also clears what was kept for it: the stored access token, the device id
    // and the default Authorization header.
    QVERIFY(!test::runTaskValue(readAuthToken()).has_value());
    QVERIFY(!ApiClient::instance().deviceId().has_value());
    QVERIFY(!ServiceLocator::sharedClient().defaultHeaders().contains("Authorization"));
}

// Each row gives one reason not to renew: the request is itself a login, nobody is signed in, or a
// sign-out is under way. The first and last rows are signed in, so that flag alone does not
// explain the result.
void HttpAuthTest::unauthorizedPassThrough_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("loggingOut");
    QTest::newRow("login path") << QStringLiteral("/api/v1/auth/login") << true << false;
    QTest::newRow("not logged in") << QStringLiteral("/api/v1/data") << false << false;
    QTest::newRow("during logout") << QStringLiteral("/api/v1/data") << true << true;
}

void HttpAuthTest::unauthorizedPassThrough()
{
    QFETCH(QString, path);
    QFETCH(bool, loggedIn);
    QFETCH(bool, loggingOut);
    startLoggedIn();
    ApiClient::instance().session().isLoggedIn = loggedIn;
    ApiClient::instance().setLoggingOut(loggingOut);
    backend->route("GET", path, FakeReply::json("{}", 401));
    // The renewal would succeed if it were tried, so a count of zero shows that the client chose
    // not to try.
    backend->route("POST", QStringLiteral("/api/v1/auth/refresh"),
                   FakeReply::json(R"({"success":true,"access_token":"new","refresh_token":"r2"})"));

    const Outcome out = test::runTaskValue(getData(path));
    QVERIFY(out.error);
    QCOMPARE(out.error->status(), 401);
    QCOMPARE(backend->countTo(QStringLiteral("/api/v1/auth/refresh")), 0);
    // The log text says the 401 was passed through silently while a sign-out is in progress. It
    // must appear for that row and for neither of the others.
    const bool warned = Logger::ringLines().join(QLatin1Char('\n')).contains(QStringLiteral("401（登出进行中，静默透传）: ") + path);
    QCOMPARE(warned, loggingOut);
    ApiClient::instance().setLoggingOut(false);
}

// With no refresh token stored, a 401 ends the session at once. No renewal request is sent, the
// expiry is announced, and the log records the failed renewal and the sign-out.
void HttpAuthTest::missingRefreshTokenEndsSession()
{
    startLoggedIn(/*withRefreshToken=*/false);
    backend->route("GET", QStringLiteral("/api/v1/data"), dataReply);
    QSignalSpy expired(&AuthEventBus::instance(), &AuthEventBus::event);
    const Outcome out = test::runTaskValue(getData());
    QVERIFY(out.error);
    QCOMPARE(backend->countTo(QStringLiteral("/api/v1/auth/refresh")), 0);
    QVERIFY(test::waitUntil([&] { return expired.count() == 1; }));
    QVERIFY(Logger::ringLines().join(QLatin1Char('\n')).contains(QStringLiteral("401 未授权，Token 刷新失败，触发登出")));
}

void HttpAuthTest::failureKinds()
{
    test::runTask(ServiceLocator::init());
    auto &client = ServiceLocator::sharedClient();
    client.setBaseUrl(backend->baseUrl());
    FakeReply slow = FakeReply::json("{}");
    slow.delayMs = 400;
    backend->route("GET", QStringLiteral("/slow"), slow);
    backend->route("GET", QStringLiteral("/missing"), FakeReply::json(R"({"detail":"没有"})", 404));

    // Returns the kind of error a request ended with, or nothing when it succeeded. That way a
    // request that unexpectedly works fails the comparison instead of passing unnoticed.
    auto kindOf = [&](HttpRequest request) -> std::optional<HttpErrorKind> {
        // The coroutine lambda captures nothing and takes its client and request as parameters.
        // Parameters are kept in the coroutine frame, while captures would live in the lambda
        // object and could be gone after a suspension.
        auto run = [](HttpClient *c, HttpRequest r) -> QCoro::Task<std::optional<HttpErrorKind>> {
            try {
                co_await c->fetch(std::move(r));
            } catch (const HttpError &e) {
                co_return e.kind();
            }
            co_return std::nullopt;
        };
        return test::runTaskValue(run(&client, std::move(request)));
    };

    // A server that is slow to answer is a receive time-out whatever the
    // request sends, a body or none.
    backend->route("POST", QStringLiteral("/slow"), slow);
    backend->route("DELETE", QStringLiteral("/slow"), slow);
    // POST appears both without and with a body, so the time-out kind is shown not to depend on
    // having something to upload.
    const struct { QByteArray method; QByteArray body; } shapes[] = {
        {"GET", {}}, {"POST", {}}, {"POST", R"({"a":1})"}, {"DELETE", {}}};
    for (const auto &shape : shapes) {
        HttpRequest slowRequest;
        slowRequest.method = shape.method;
        slowRequest.body = shape.body;
        slowRequest.path = QStringLiteral("/slow");
        // The reply takes 400 ms, so the 100 ms receive limit always runs out first. The connect
        // limit of 30 seconds is far too long to be the one that fires.
        slowRequest.receiveTimeout = std::chrono::milliseconds(100);
        slowRequest.connectTimeout = std::chrono::seconds(30);
        const auto kind = kindOf(slowRequest);
        QVERIFY2(kind == HttpErrorKind::receiveTimeout, shape.method + (shape.body.isEmpty() ? " without a body" : " with a body"));
        const test::RecordedRequest seen = backend->requests().constLast();
        QCOMPARE(seen.method, shape.method);
        // A POST or DELETE without a body must still announce a length of 0; {"a":1} gives 7. GET
        // is left out of this rule.
        if (shape.method != "GET")
            QCOMPARE(seen.header("Content-Length"), QByteArray::number(shape.body.size()));
    }

    HttpRequest missing;
    missing.path = QStringLiteral("/missing");
    QCOMPARE(kindOf(missing), HttpErrorKind::badResponse);

    // Listening lets the system pick a free port, and closing it again leaves a port that nobody
    // answers on, so the connection is refused at once.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    HttpRequest refused;
    refused.path = QStringLiteral("http://127.0.0.1:%1/x").arg(deadPort);
    QCOMPARE(kindOf(refused), HttpErrorKind::connectionError);

    HttpRequest cancelled;
    cancelled.path = QStringLiteral("/slow");
    cancelled.cancelToken = std::make_shared<CancelToken>();
    // Cancelling after 50 ms falls within the 400 ms delay, while the request is still waiting for
    // its answer. The token is also the timer's context object, so the timer cannot call it once
    // it has been destroyed.
    QTimer::singleShot(50, cancelled.cancelToken.get(), &CancelToken::cancel);
    QCOMPARE(kindOf(cancelled), HttpErrorKind::cancelled);
}

void HttpAuthTest::httpsBackendNeedsATrustedCertificate()
{
    // The default TLS configuration belongs to the whole process. The guard restores it on every
    // way out, including a failed check that returns early, so later tests do not inherit the
    // trusted certificate.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&before] { QSslConfiguration::setDefaultConfiguration(before); });
    startLoggedIn();
    // Two backends: Qt keeps a host's connection with the settings it was opened with.
    FakeBackend untrusted(test::loopbackTls());
    FakeBackend trusted(test::loopbackTls());
    for (FakeBackend *tls : {&untrusted, &trusted}) {
        QVERIFY(tls->baseUrl().startsWith(QStringLiteral("https://")));
        tls->route("GET", QStringLiteral("/api/v1/plain"), FakeReply::json(R"({"ok":true})"));
    }

    // Not trusted: the handshake fails, nothing reaches the backend.
    ServiceLocator::sharedClient().setBaseUrl(untrusted.baseUrl());
    const Outcome refused = test::runTaskValue(getData(QStringLiteral("/api/v1/plain")));
    QVERIFY(refused.error);
    QCOMPARE(refused.error->kind(), HttpErrorKind::badCertificate);
    // No request was recorded, so the session headers did not go out to a server whose certificate
    // was refused.
    QCOMPARE(untrusted.requests().size(), 0);

    // Trust is added only after the refusal has been seen; earlier, the first half of the test
    // would connect successfully.
    test::trustLoopbackTls();
    ServiceLocator::sharedClient().setBaseUrl(trusted.baseUrl());
    const Outcome answered = test::runTaskValue(getData(QStringLiteral("/api/v1/plain")));
    QVERIFY2(answered.response, answered.error ? qPrintable(answered.error->message()) : "");
    QCOMPARE(answered.response->data.value("ok", false), true);
    const auto seen = trusted.requests();
    QCOMPARE(seen.size(), 1);
    // Once the certificate is accepted, the session headers travel over https just as they do over
    // http.
    QCOMPARE(seen[0].header("Authorization"), QByteArray("Bearer old"));
    QCOMPARE(seen[0].header("X-Tenant-ID"), QByteArray("t-1"));
}

void HttpAuthTest::downloadReportsProgress()
{
    test::runTask(ServiceLocator::init());
    auto &client = ServiceLocator::sharedClient();
    client.setBaseUrl(backend->baseUrl());
    const QByteArray payload(100000, 'z');
    FakeReply file = FakeReply::json(payload);
    file.contentType = "application/octet-stream";
    backend->route("GET", QStringLiteral("/file.bin"), file);
    // Nothing in this test creates the nested directory, so the download has to make it before
    // writing.
    const QString target = env->path(QStringLiteral("downloads/nested/file.bin"));
    qint64 lastReceived = 0;
    qint64 lastTotal = 0;
    // The callback overwrites its two values on each report, so the checks see the final one:
    // 100000 bytes received out of 100000. Earlier reports are not examined.
    test::runTaskValue(client.download(QStringLiteral("/file.bin"), target, [&](qint64 r, qint64 t) {
        lastReceived = r;
        lastTotal = t;
    }));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), payload);
    QCOMPARE(lastReceived, qint64(payload.size()));
    QCOMPARE(lastTotal, qint64(payload.size()));
}

// Reading the client too early must throw a logic_error whose message says it was accessed before
// init() had finished. A second init() must then do nothing: the client keeps its address, which
// matters to code holding a reference, and the completion line is logged once.
void HttpAuthTest::serviceLocatorInitRunsOnce()
{
    try {
        (void)ServiceLocator::sharedClient();
        QFAIL("reading the client before init must fail");
    } catch (const std::logic_error &e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("在 init() 完成前被访问")));
    }
    test::runTask(ServiceLocator::init());
    HttpClient *first = &ServiceLocator::sharedClient();
    test::runTask(ServiceLocator::init());
    QCOMPARE(&ServiceLocator::sharedClient(), first);
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("ServiceLocator初始化完成")).size(), 1);
    QCOMPARE(apiBaseUrl(), defaultServerUrl());
}

// An empty column means that source is not set. The rows climb the order of precedence: the
// built-in address, then the config file over it, then the environment over both.
void HttpAuthTest::defaultServerUrlSources_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("expected");
    QTest::newRow("built in") << QString() << QString() << QStringLiteral("https://api.corvana.app");
    QTest::newRow("config file") << QString() << QStringLiteral("http://127.0.0.1:8787") << QStringLiteral("http://127.0.0.1:8787");
    QTest::newRow("environment wins") << QStringLiteral("http://127.0.0.1:9") << QStringLiteral("http://127.0.0.1:8787")
                                      << QStringLiteral("http://127.0.0.1:9");
}

// The config file's default_server_url was never read: only the environment was.
void HttpAuthTest::defaultServerUrlSources()
{
    QFETCH(QString, environment);
    QFETCH(QString, configured);
    QFETCH(QString, expected);
    const QByteArray old = qgetenv("CORVANA_DEFAULT_SERVER_URL");
    // Puts the variable back on every way out. An empty old value is treated as unset, because
    // qgetenv() returns the same for both.
    const auto restore = qScopeGuard([old] {
        if (old.isEmpty())
            qunsetenv("CORVANA_DEFAULT_SERVER_URL");
        else
            qputenv("CORVANA_DEFAULT_SERVER_URL", old);
    });
    // The variable is removed explicitly, or a value from the surrounding shell would win over the
    // rows that expect another source.
    if (environment.isEmpty())
        qunsetenv("CORVANA_DEFAULT_SERVER_URL");
    else
        qputenv("CORVANA_DEFAULT_SERVER_URL", environment.toUtf8());
    // The parent directory may not exist yet in the test environment. QSettings writes its changes
    // at the latest when it is destroyed, so the end of this block guarantees that the file is on
    // disk before defaultServerUrl() is asked.
    if (!configured.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(deploymentConfigFilePath()).path()));
        QSettings file(deploymentConfigFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("account/default_server_url"), configured);
    }
    // The address is checked twice: as computed directly, and as the base address in force after
    // init() has run.
    QCOMPARE(defaultServerUrl(), expected);
    test::runTask(ServiceLocator::init());
    QCOMPARE(apiBaseUrl(), expected);
}

#include "moc_http_auth_test.cpp"
