/*
 * Runs the web fetch and web search tools against a fake HTTP backend on loopback and compares the
 * exact text they return. A test sets routes on the backend and host answers in lookups, then
 * calls fetch() or search(), which build a new tool and wait for its task. The helpers read
 * file-scope state that init() rebuilds for each test, so none of them works before it. The clock,
 * token store, environment variables and tool caches are process-wide; init() and cleanup() set
 * and restore them so that tests do not affect one another.
 */
#include "tests/agent/llm/web_tools_test.h"

#include "app/account/account_settings.h"
#include "app/account/secret_cipher.h"
#include "app/agent/llm/web/web_fetch_tool.h"
#include "app/agent/llm/web/web_search_tool.h"
#include "app/core/agent_config_revision.h"
#include "app/core/date_time.h"
#include "app/core/keychain_backoff.h"
#include "app/core/preferences_store.h"
#include "app/core/secure_token_storage.h"
#include "app/core/token_store.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_keychain.h"
#include "tests/support/test_env.h"

#include <QTest>

#include <map>

using namespace corvana;
using namespace corvana::test;

namespace {

std::unique_ptr<TestEnv> env;
std::unique_ptr<FakeBackend> backend;
std::shared_ptr<FakeKeychain> fakeKeychain;
std::map<QString, QList<QStringList>> lookups; // host → answers in turn (the last repeats)
// Grows with each lookup of a host listed in lookups; unknown hosts are not counted.
std::map<QString, int> lookupCounts;
// Microseconds since the epoch, returned by the clock override. Time stands still until a test
// adds to it.
qint64 now = 0;

// Ends the fetch failures that carry a reason. A blank url and a page without text have complete
// messages of their own and do not get it.
const QString fetchTail = QStringLiteral("。可改用 web_search 获取摘要，或基于已知信息回答。");
// The search counterpart; a timeout, an empty query and a missing key have their own wording.
const QString searchTail = QStringLiteral("。请基于已知信息回答并说明无法联网核实。");

// The real address rules, except that the loopback fake counts as public.
WebFetchOptions loopbackOptions()
{
    WebFetchOptions options;
    // The host is taken by value so that it lives in the coroutine frame. The lambda captures
    // nothing, since captures would live in the lambda object and not in the frame.
    options.resolve = [](QString host) -> QCoro::Task<HostLookup> {
        HostLookup answer;
        const auto it = lookups.find(host);
        // An unknown host is an error, which is a different outcome from a known host with no
        // addresses; lookupsAreVetted() expects a separate message for each.
        if (it == lookups.end()) {
            answer.error = QStringLiteral("Host not found");
            co_return answer;
        }
        // The count before the increment is the turn. With two answers the third lookup has turn
        // 2, and min(2, 1) picks the last answer again.
        const int turn = lookupCounts[host]++;
        for (const QString &a : it->second.at(std::min<qsizetype>(turn, it->second.size() - 1)))
            answer.addresses.append(QHostAddress(a));
        co_return answer;
    };
    options.isBlocked = [](const QHostAddress &address) {
        return address != QHostAddress(QStringLiteral("127.0.0.1")) && isBlockedAddress(address);
    };
    return options;
}

QString pageUrl(const QString &path, const QString &host = QStringLiteral("public.test"))
{
    // The path must begin with a slash, as nothing is put between it and the port. It is filled in
    // last, so a percent sequence inside it is not taken for a placeholder.
    return QStringLiteral("http://%1:%2%3").arg(host).arg(backend->port()).arg(path);
}

QString fetch(const QString &url)
{
    // A new tool for each call means that a cached answer in the tests comes from a cache shared
    // by all instances.
    WebFetchTool tool(loopbackOptions());
    return runTaskValue(tool.call(Json{{"url", json::toStd(url)}}));
}

FakeReply page(const QByteArray &body, const QByteArray &contentType = "text/html; charset=utf-8", int status = 200)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

FakeReply redirect(const QString &location)
{
    // The location may be a path or a whole URL; the redirect tests use both.
    FakeReply reply = page({}, "text/html", 302);
    reply.headers.append({"Location", location.toUtf8()});
    return reply;
}

QString search(const Json &arguments, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    // The limit is a parameter so that the timeout test can wait 200 ms instead of the default 30
    // seconds.
    WebSearchTool tool(limit);
    return runTaskValue(tool.call(arguments));
}

void storeKey(const QString &key)
{
    // Writes through the installed TokenStore. A failure here ends just the helper, and the test
    // continues without a key.
    QVERIFY(runTask(WebSearchKey::write(key)));
}

QByteArray resultsJson(const Json &results, const Json &answer = nullptr)
{
    Json body{{"results", results}};
    // A null answer leaves the field out altogether, so the reply looks like one without a
    // summary.
    if (!answer.is_null())
        body["answer"] = answer;
    return QByteArray::fromStdString(body.dump());
}

} // namespace

// Order matters in places: env supplies the preferences path, fakeKeychain must exist before the
// store that wraps it, and the backend before its URL is exported.
void WebToolsTest::init()
{
    env = std::make_unique<TestEnv>();
    PreferencesStore::resetInstanceForTests(env->path(QStringLiteral("prefs.json")));
    backend = std::make_unique<FakeBackend>();
    fakeKeychain = std::make_shared<FakeKeychain>();
    keychain::resetForTests();
    // The codec passes text through unchanged, so stored values can be compared as they are.
    FallbackCodec codec;
    codec.encode = [](const QString &plain) { return plain; };
    codec.decode = [](const QString &stored) -> std::optional<QString> { return stored; };
    TokenStore::install(std::make_shared<SecureTokenStorage>(fakeKeychain, codec));
    // WebSearchKey remembers the key outside the store, so a new store alone would still leave the
    // key of the previous test in use.
    WebSearchKey::forgetCachedKey();
    lookups = {{QStringLiteral("public.test"), {{QStringLiteral("127.0.0.1")}}},
               {QStringLiteral("inner.test"), {{QStringLiteral("10.1.2.3")}}}};
    lookupCounts.clear();
    clearWebFetchCache();
    clearWebSearchCache();
    // A fixed start, set before the override that reads it, keeps the cache ages independent of
    // the real time.
    now = DateTime::local(2026, 3, 1, 9).microsecondsSinceEpoch();
    DateTime::setClockOverride([] { return now; });
    qputenv("CORVANA_WEB_SEARCH_BASE_URL", backend->baseUrl().toUtf8());
    qputenv("CORVANA_WEB_SEARCH_SIGN_UP_URL", "https://search.example/signup");
}

// Undoes the process-wide settings, which would outlive this test. The caches and lookups are left
// as they are, because init() clears them before the next one.
void WebToolsTest::cleanup()
{
    qunsetenv("CORVANA_WEB_SEARCH_BASE_URL");
    qunsetenv("CORVANA_WEB_SEARCH_SIGN_UP_URL");
    DateTime::setClockOverride({});
    TokenStore::install(std::make_shared<InMemoryTokenStore>());
    keychain::resetForTests();
    WebSearchKey::forgetCachedKey();
    backend.reset();
    env.reset();
}

void WebToolsTest::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("blocked");
    const QStringList refused{QStringLiteral("127.0.0.1"),        QStringLiteral("10.1.2.3"),
                              QStringLiteral("0.0.0.0"),          QStringLiteral("::1"),
                              QStringLiteral("::ffff:192.168.1.1"), QStringLiteral("64:ff9b::a00:1"),
                              QStringLiteral("2002:c0a8:101::"),  QStringLiteral("fe80::1"),
                              QStringLiteral("fec0::1"),          QStringLiteral("fd00::1"),
                              QStringLiteral("ff02::1"),          QStringLiteral("100.64.0.1"),
                              QStringLiteral("169.254.1.1"),      QStringLiteral("172.31.0.1"),
                              QStringLiteral("192.0.0.8"),        QStringLiteral("198.19.0.1"),
                              QStringLiteral("224.0.0.1"),        QStringLiteral("::")};
    for (const QString &a : refused)
        QTest::newRow(qPrintable(a)) << a << true;
    const QStringList passed{QStringLiteral("100.63.255.255"), QStringLiteral("100.128.0.1"), QStringLiteral("8.8.8.8"),
                             QStringLiteral("172.32.0.1"),     QStringLiteral("192.0.1.1"),   QStringLiteral("2001:db8::1"),
                             QStringLiteral("::ffff:8.8.8.8")};
    for (const QString &a : passed)
        QTest::newRow(qPrintable(a)) << a << false;
}

void WebToolsTest::addresses()
{
    QFETCH(QString, address);
    QFETCH(bool, blocked);
    const QHostAddress parsed(address);
    // A mistyped literal parses to a null address, which could satisfy a blocked row for the wrong
    // reason.
    QVERIFY(!parsed.isNull());
    QCOMPARE(isBlockedAddress(parsed), blocked);
}

void WebToolsTest::lookupsAreVetted()
{
    QVERIFY(isBlockedAddress(QByteArray(5, '\x08')));
    QVERIFY(isBlockedAddress(QByteArray()));
    // An address literal in the URL, with the real rules.
    WebFetchTool real;
    QCOMPARE(runTaskValue(real.call(Json{{"url", "http://[::ffff:192.168.1.1]/x"}})),
             QStringLiteral("网页抓取失败：目标地址 ::ffff:192.168.1.1 属内网/保留地址，禁止抓取（SSRF 防护）") + fetchTail);
    // One public and one private address: refused, naming the first blocked one.
    lookups[QStringLiteral("mixed.test")] = {{QStringLiteral("8.8.8.8"), QStringLiteral("10.0.0.7"), QStringLiteral("::1")}};
    // One blocked address refuses the whole host, even though a public one comes first in the
    // answer.
    WebFetchTool tool(loopbackOptions());
    const auto mixed = runTaskValue(tool.resolveAndVet(QStringLiteral("mixed.test")));
    // The QString alternative holds the reason alone; call() adds the prefix and the tail.
    // std::get throws if the host was accepted instead.
    QCOMPARE(std::get<QString>(mixed), QStringLiteral("目标地址 10.0.0.7 属内网/保留地址，禁止抓取（SSRF 防护）"));
    lookups[QStringLiteral("empty.test")] = {{}};
    QCOMPARE(std::get<QString>(runTaskValue(tool.resolveAndVet(QStringLiteral("empty.test")))),
             QStringLiteral("域名解析失败：没有可用地址"));
    QCOMPARE(std::get<QString>(runTaskValue(tool.resolveAndVet(QStringLiteral("nowhere.test")))),
             QStringLiteral("域名解析失败：Host not found"));
    // Each refusal above happens before a connection is opened.
    QVERIFY(backend->requests().isEmpty());
}

void WebToolsTest::fetchOutcomes_data()
{
    // Qt Test builds the rows before init() runs, so there is no backend port yet. Rows starting
    // with a slash are therefore completed in the test, and %1 marks where the finished URL
    // belongs.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ftp") << QStringLiteral("ftp://public.test/file") << QStringLiteral("网页抓取失败：仅支持 http/https") + fetchTail;
    QTest::newRow("no host") << QStringLiteral("http:///path") << QStringLiteral("网页抓取失败：URL 缺少主机名") + fetchTail;
    QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("web_fetch 缺少 url 参数。");
    QTest::newRow("not found") << QStringLiteral("/missing") << QStringLiteral("网页抓取失败：HTTP 404") + fetchTail;
    QTest::newRow("pdf") << QStringLiteral("/pdf") << QStringLiteral("网页抓取失败：不支持的响应类型：application/pdf") + fetchTail;
    QTest::newRow("no content type") << QStringLiteral("/bare") << QStringLiteral("来源：(无标题)\nURL：%1\n\n纯文本");
    QTest::newRow("script only") << QStringLiteral("/script")
                                 << QStringLiteral("网页正文为空（可能是纯脚本渲染页面），建议改用 web_search 摘要。");
    // The text &amp;lt; ends as a plain less-than sign: decoding the first entity yields a second
    // one, which is decoded in turn.
    QTest::newRow("entities") << QStringLiteral("/entities") << QStringLiteral("来源：A&B\nURL：%1\n\nx < y 'q' \"r\"");
}

void WebToolsTest::fetchOutcomes()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    // There is no route for /missing, and the fake backend answers that with 404.
    backend->route("GET", QStringLiteral("/pdf"), page("%PDF", "application/pdf"));
    backend->route("GET", QStringLiteral("/bare"), page("纯文本", ""));
    backend->route("GET", QStringLiteral("/script"),
                   page("<html><SCRIPT>render()</SCRIPT><style>p{}</style>\n  \n</html>"));
    backend->route("GET", QStringLiteral("/entities"),
                   page("<title>A&amp;B</title><p>x &amp;lt; y&nbsp;&#39;q&#39; &quot;r&quot;</p>"));
    const QString target = url.startsWith(QLatin1Char('/')) ? pageUrl(url) : url;
    // arg() prints a warning when there is no placeholder to fill, so it is applied to just the
    // rows that have one.
    QCOMPARE(fetch(target), expected.contains(QStringLiteral("%1")) ? expected.arg(target) : expected);
}

void WebToolsTest::redirectsAreFollowedAndVetted()
{
    // The chain r1, r2, r3, end takes exactly three redirects. Starting at r0 adds one in front,
    // so the hop from r3 would be the fourth and is refused.
    backend->route("GET", QStringLiteral("/r1"), redirect(QStringLiteral("/r2")));
    backend->route("GET", QStringLiteral("/r2"), redirect(QStringLiteral("/r3")));
    backend->route("GET", QStringLiteral("/r3"), redirect(pageUrl(QStringLiteral("/end"))));
    backend->route("GET", QStringLiteral("/r0"), redirect(QStringLiteral("/r1")));
    backend->route("GET", QStringLiteral("/end"), page("<title>终点</title>到了"));
    backend->route("GET", QStringLiteral("/to-ftp"), redirect(QStringLiteral("ftp://public.test/x")));
    backend->route("GET", QStringLiteral("/to-inner"), redirect(pageUrl(QStringLiteral("/end"), QStringLiteral("inner.test"))));

    // Three redirects are followed; the user agent goes with every request.
    QCOMPARE(fetch(pageUrl(QStringLiteral("/r1"))),
             QStringLiteral("来源：终点\nURL：") + pageUrl(QStringLiteral("/end")) + QStringLiteral("\n\n到了"));
    // The source line names the last URL, not the requested one, so the requests themselves show
    // that the earlier hops were made.
    for (const RecordedRequest &r : backend->requests())
        QCOMPARE(r.header("user-agent"), QByteArray("CorvanaAgent/1.0 (web_fetch)"));
    QCOMPARE(fetch(pageUrl(QStringLiteral("/r0"))), QStringLiteral("网页抓取失败：重定向超过 3 跳上限") + fetchTail);
    QCOMPARE(fetch(pageUrl(QStringLiteral("/to-ftp"))), QStringLiteral("网页抓取失败：重定向地址无效") + fetchTail);
    backend->clearRequests();
    QCOMPARE(fetch(pageUrl(QStringLiteral("/to-inner"))),
             QStringLiteral("网页抓取失败：目标地址 10.1.2.3 属内网/保留地址，禁止抓取（SSRF 防护）") + fetchTail);
    // The single request is the one for /to-inner itself: the target of a redirect is looked up
    // and vetted like a first URL, before any connection to it.
    QCOMPARE(backend->requests().size(), 1);
}

void WebToolsTest::bodyAndTextLimits()
{
    // 6000 characters pass uncut; at 6001 the final b is replaced by the marker, so the limit is
    // inclusive.
    const QByteArray exact(6000, 'a');
    backend->route("GET", QStringLiteral("/6000"), page(exact, "text/plain"));
    backend->route("GET", QStringLiteral("/6001"), page(exact + 'b', "text/plain"));
    backend->route("GET", QStringLiteral("/big"), page(QByteArray(600 * 1024, 'z'), "text/plain"));
    const QString longTitle(201, QLatin1Char('T'));
    backend->route("GET", QStringLiteral("/title"), page("<title>" + longTitle.toUtf8() + "</title>正文"));

    const QString head6000 = QStringLiteral("来源：(无标题)\nURL：") + pageUrl(QStringLiteral("/6000")) + QStringLiteral("\n\n");
    QCOMPARE(fetch(pageUrl(QStringLiteral("/6000"))), head6000 + QString::fromLatin1(exact));
    QVERIFY(fetch(pageUrl(QStringLiteral("/6001"))).endsWith(QString::fromLatin1(exact) + QStringLiteral("…（截断）")));

    WebFetchTool tool(loopbackOptions());
    const auto big = runTaskValue(tool.fetchPage(pageUrl(QStringLiteral("/big"))));
    // 600 * 1024 = 614400 one-byte characters exceed the body limit, and fetchPage() stops there
    // without a marker. The cut to 6000 is a later step that call() makes.
    QCOMPARE(std::get<WebPage>(big).text.size(), WebFetchTool::maxBodyBytes);
    const auto titled = runTaskValue(tool.fetchPage(pageUrl(QStringLiteral("/title"))));
    // Titles are cut at 200 without an ellipsis, unlike the page text.
    QCOMPARE(std::get<WebPage>(titled).title, longTitle.left(200));
    QCOMPARE(std::get<WebPage>(titled).text, QStringLiteral("正文"));
}

void WebToolsTest::cacheKeepsSuccessesFor900Seconds()
{
    backend->routeSequence("GET", QStringLiteral("/news"), {page("第一版"), page("第二版")});
    backend->route("GET", QStringLiteral("/broken"), page("x", "text/html", 500));
    const QString url = pageUrl(QStringLiteral("/news"));
    const QString first = fetch(url);
    QVERIFY(first.endsWith(QStringLiteral("第一版")));
    // Exactly 900 seconds is still fresh; the extra second added further down makes the entry
    // expire.
    now += 900LL * 1'000'000;
    // The URL is trimmed before it is used as a key, so the padded form finds the same entry.
    QCOMPARE(fetch(QStringLiteral("  ") + url + QStringLiteral(" ")), QStringLiteral("（缓存）") + first);
    now += 1'000'000;
    QVERIFY(fetch(url).endsWith(QStringLiteral("第二版")));
    // Three fetches, two requests: the one in the middle came from the cache.
    QCOMPARE(backend->countTo(QStringLiteral("/news")), 2);
    // Failures are not kept.
    (void)fetch(pageUrl(QStringLiteral("/broken")));
    (void)fetch(pageUrl(QStringLiteral("/broken")));
    QCOMPARE(backend->countTo(QStringLiteral("/broken")), 2);
    // Twenty entries at most: the oldest goes first.
    clearWebFetchCache();
    // Puts 21 entries, u0 to u20, directly into the emptied cache, so exactly one has to go and it
    // is u0.
    for (int i = 0; i < 21; ++i)
        webFetchCachePut(QStringLiteral("u%1").arg(i), QStringLiteral("r%1").arg(i));
    QVERIFY(!webFetchCacheGet(QStringLiteral("u0")));
    QCOMPARE(webFetchCacheGet(QStringLiteral("u1")), std::optional<QString>(QStringLiteral("r1")));
}

void WebToolsTest::rebindingLookupReachesOnlyTheVettedAddress()
{
    // A second lookup of the name would answer a private address; the connection never asks it.
    lookups[QStringLiteral("rebind.test")] = {{QStringLiteral("127.0.0.1")}, {QStringLiteral("10.0.0.5")}};
    backend->route("GET", QStringLiteral("/page"), page("内容"));
    QVERIFY(fetch(pageUrl(QStringLiteral("/page"), QStringLiteral("rebind.test"))).endsWith(QStringLiteral("内容")));
    // One lookup for the whole fetch: the address that was vetted is the one connected to, and the
    // second answer is never used.
    QCOMPARE(lookupCounts[QStringLiteral("rebind.test")], 1);
    // Although the connection goes to an address, the Host header still carries the name and port
    // from the URL.
    QCOMPARE(backend->requestsTo(QStringLiteral("/page")).constFirst().header("host"),
             QStringLiteral("rebind.test:%1").arg(backend->port()).toUtf8());
}

void WebToolsTest::searchRequest_data()
{
    // Bodies are compared as text, so the order of the fields matters as well as their values.
    // max_results is held between 1 and 10, so 0 becomes 1 and 25 becomes 10, and it is written as
    // a whole number even from "7" or 5.0. An unknown topic falls back to general and an unknown
    // time range is dropped, while search_depth passes through as given.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("body");
    const auto row = [](const char *name, const char *arguments, const char *body) {
        QTest::newRow(name) << QString::fromUtf8(arguments) << QString::fromUtf8(body);
    };
    row("defaults", R"({"query":"  澜海 "})", R"({"query":"澜海","topic":"general","max_results":5,"search_depth":"basic"})");
    row("zero", R"({"query":"q","max_results":0})", R"({"query":"q","topic":"general","max_results":1,"search_depth":"basic"})");
    row("too many", R"({"query":"q","max_results":25})", R"({"query":"q","topic":"general","max_results":10,"search_depth":"basic"})");
    row("text count", R"({"query":"q","max_results":"7"})", R"({"query":"q","topic":"general","max_results":7,"search_depth":"basic"})");
    row("fraction", R"({"query":"q","max_results":5.0})", R"({"query":"q","topic":"general","max_results":5,"search_depth":"basic"})");
    row("news and week", R"({"query":"q","topic":"news","time_range":"week"})",
        R"({"query":"q","topic":"news","max_results":5,"time_range":"week","search_depth":"basic"})");
    row("fallbacks", R"({"query":"q","topic":"sports","time_range":"decade","search_depth":"deep"})",
        R"({"query":"q","topic":"general","max_results":5,"search_depth":"deep"})");
}

void WebToolsTest::searchRequest()
{
    QFETCH(QString, arguments);
    QFETCH(QString, body);
    // Without a stored key the tool answers before sending anything, and there would be no request
    // to inspect.
    storeKey(QStringLiteral("tvly-secret"));
    backend->route("POST", QStringLiteral("/search"), FakeReply::json(resultsJson(Json::array({{{"title", "t"}}}))));
    (void)search(*json::parse(arguments));
    const auto requests = backend->requestsTo(QStringLiteral("/search"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(QString::fromUtf8(requests[0].body), body);
    QCOMPARE(requests[0].header("authorization"), QByteArray("Bearer tvly-secret"));
    QCOMPARE(requests[0].header("content-type"), QByteArray("application/json"));
}

void WebToolsTest::searchResultText()
{
    storeKey(QStringLiteral("k"));
    // One character over the limit of 300, so the expected text ends with an ellipsis.
    const QString longContent(301, QLatin1Char('c'));
    backend->route("POST", QStringLiteral("/search"),
                   FakeReply::json(resultsJson(
                       Json::array({{{"title", "甲"}, {"url", "https://a.example"}, {"content", "简介"}, {"score", 0.9}},
                                    "skipped",
                                    {{"title", "乙"}, {"url", "https://b.example"}, {"content", json::toStd(longContent)},
                                     {"published_date", "2026-02-01"}}}),
                       "综述")));
    // The bare string between the two results is passed over before counting, so the total is 2
    // and the next entry is numbered [2], not [3].
    const QString expected = QStringLiteral("已搜索「澜海」，共 2 条结果：\n\n摘要：综述\n[1] 甲\n    URL: https://a.example\n    内容: 简介\n"
                                            "[2] 乙（2026-02-01）\n    URL: https://b.example\n    内容: ")
                             + longContent.left(300) + QStringLiteral("…\n");
    QCOMPARE(search(Json{{"query", "澜海"}}), expected);
    // Cached under a key where a dropped time range reads "null": the same answer, no second request.
    QCOMPARE(search(Json{{"query", "澜海"}, {"time_range", "decade"}}), expected);
    QCOMPARE(backend->countTo(QStringLiteral("/search")), 1);
}

void WebToolsTest::searchFailures()
{
    // No key has been stored yet. The sign-up address in the text comes from the environment
    // variable set in init().
    QVERIFY(search(Json{{"query", "q"}}).startsWith(QStringLiteral("联网搜索未配置。BYOK 模式下可通过以下方式开启：\n① 插件 → 已安装 → 联网搜索（Tavily）→ 配置自己的 API Key（https://search.example/signup 免费注册）\n")));
    QVERIFY(backend->requests().isEmpty());
    storeKey(QStringLiteral("k"));
    QCOMPARE(search(Json{{"query", " "}}), QStringLiteral("搜索查询不能为空。"));

    // An empty answer is not cached: the second call asks again.
    backend->route("POST", QStringLiteral("/search"), FakeReply::json(resultsJson(Json::array())));
    const QString none = QStringLiteral("未找到关于「q」的搜索结果。建议换个关键词或基于已知信息回答。");
    QCOMPARE(search(Json{{"query", "q"}}), none);
    QCOMPARE(search(Json{{"query", "q"}}), none);
    QCOMPARE(backend->countTo(QStringLiteral("/search")), 2);

    // The error body is quoted as received, cut to 160 characters plus an ellipsis. The same query
    // is used again after each new route and gets the new outcome, so failures are not cached
    // either.
    const QByteArray longError(400, 'e');
    FakeReply refused = FakeReply::json(longError, 401);
    backend->route("POST", QStringLiteral("/search"), refused);
    QCOMPARE(search(Json{{"query", "q"}}),
             QStringLiteral("联网搜索失败：HTTP 401 ") + QString(160, QLatin1Char('e')) + QStringLiteral("…") + searchTail);

    // Valid JSON is not enough; the top level has to be an object.
    backend->route("POST", QStringLiteral("/search"), FakeReply::json("[1]"));
    QCOMPARE(search(Json{{"query", "q"}}), QStringLiteral("联网搜索失败：回答不是 JSON 对象") + searchTail);
    backend->route("POST", QStringLiteral("/search"),
                   FakeReply::json(resultsJson(Json::array({{{"title", "t"}, {"score", "high"}}}))));
    QCOMPARE(search(Json{{"query", "q"}}), QStringLiteral("联网搜索失败：score 不是数字") + searchTail);

    FakeReply slow = FakeReply::json(resultsJson(Json::array({{{"title", "t"}}})));
    // The reply comes ten times later than the 200 ms limit, so a somewhat slow machine does not
    // change the result.
    slow.delayMs = 2000;
    backend->route("POST", QStringLiteral("/search"), slow);
    QCOMPARE(search(Json{{"query", "slow"}}, std::chrono::milliseconds(200)),
             QStringLiteral("联网搜索超时，请基于已知信息回答并说明无法联网核实。"));
}

void WebToolsTest::searchKeyLivesInTheKeychain()
{
    // With neither a stored key nor a preference there is no client to build.
    QVERIFY(!runTaskValue(isWebSearchConfigured()));
    QVERIFY(!runTaskValue(webSearchClient()));

    // An older version's enciphered preference still reads.
    PreferencesStore::instance().setString(WebSearchKey::preferenceKey,
                                           mcpSecretEncipher(QStringLiteral("old-key"), AccountSettings::webSearchKeyText()));
    // The preference was written without going through WebSearchKey, so what it remembers has to
    // be dropped before the read.
    WebSearchKey::forgetCachedKey();
    QCOMPARE(runTaskValue(WebSearchKey::read()), std::optional<QString>(QStringLiteral("old-key")));
    QVERIFY(runTaskValue(webSearchClient()));

    // The next write moves it to the keychain and raises the agent's revision.
    const quint64 revision = agentConfigRevision();
    storeKey(QStringLiteral("new-key"));
    QCOMPARE(agentConfigRevision(), revision + 1);
    QCOMPARE(fakeKeychain->items.value(WebSearchKey::storeKey), QStringLiteral("new-key"));
    // The old preference has to go: read() falls back to it when the keychain has no key, so a
    // leftover would come back once the new key is removed.
    QVERIFY(!PreferencesStore::instance().getString(WebSearchKey::preferenceKey));
    // Makes the next read come from the keychain and not from what the write left in memory.
    WebSearchKey::forgetCachedKey();
    QCOMPARE(runTaskValue(WebSearchKey::read()), std::optional<QString>(QStringLiteral("new-key")));
    // Cached: the agent asks every turn, the keychain once.
    const int reads = fakeKeychain->reads;
    (void)runTaskValue(WebSearchKey::read());
    // The count was taken after a read had filled the memory, so a second read must not touch the
    // keychain.
    QCOMPARE(fakeKeychain->reads, reads);

    // An empty key removes it.
    storeKey(QString());
    QVERIFY(!fakeKeychain->items.contains(WebSearchKey::storeKey));
    QVERIFY(!runTaskValue(isWebSearchConfigured()));

    // A plain preference value is the key itself; a damaged enciphered one is no key.
    PreferencesStore::instance().setString(WebSearchKey::preferenceKey, QStringLiteral("plain-key"));
    WebSearchKey::forgetCachedKey();
    QCOMPARE(runTaskValue(WebSearchKey::read()), std::optional<QString>(QStringLiteral("plain-key")));
    // The prefix marks the value as enciphered, so a body that cannot be read gives no key; the
    // raw text is not used as one.
    PreferencesStore::instance().setString(WebSearchKey::preferenceKey, QStringLiteral("enc:v1:zz:zz"));
    WebSearchKey::forgetCachedKey();
    QVERIFY(!runTaskValue(WebSearchKey::read()));
}

#include "moc_web_tools_test.cpp"
