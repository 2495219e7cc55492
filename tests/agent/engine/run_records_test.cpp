/*
 * Checks the texts and records an agent run leaves behind: the message for a failed model call,
 * the trace sent to the backend, the fast path's entries and the skill suggestion card. The error
 * texts and record bodies are compared directly with expected values. The upload tests go through
 * ApiClient to a fake backend that records requests, with consent taken from the preferences. init
 * sets up that chain before each test, and cleanup takes it down again.
 */
#include "tests/agent/engine/run_records_test.h"

#include "app/agent/engine/run/execution_trace.h"
#include "app/agent/engine/run/llm_error_text.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/skill_suggestions.h"
#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"
#include "app/core/telemetry_queue.h"
#include "app/core/token_store.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QTest>

#include <memory>
#include <optional>

namespace corvana::test {

namespace {

const QString kTracePath = QStringLiteral("/api/v1/agent/traces");
// Must match the uploader's wording: the tests find its warnings in the log by this text alone.
const QString kUploadWarning = QStringLiteral("本地执行轨迹上报失败: ");

std::unique_ptr<TestEnv> env;
std::unique_ptr<FakeBackend> backend;

// Gives a null string when the marker is absent, so a text without its detail fails the comparison
// instead of matching by accident.
QString detailOf(const QString &text)
{
    const QString marker = QStringLiteral("\n\n[原始错误] ");
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? QString() : text.mid(at + marker.size());
}

// A character outside the BMP: two UTF-16 units.
const QString kPair = QString::fromUtf8("😀");

// runRecordBody spells these values out again in its expected body, so a change here has to be
// made there too.
ExecutionTrace sampleTrace()
{
    ExecutionTrace trace;
    trace.routingSource = QStringLiteral("react_loop");
    trace.sessionId = QStringLiteral("s-1");
    trace.userInput = QStringLiteral("华兴科技最近怎么样");
    trace.executionTrace = Json::array({Json{{"action", "tool_call"}, {"tool", "search_clients"}}});
    trace.planStatus = QStringLiteral("done");
    trace.totalCredit = 3;
    trace.totalIterations = 2;
    return trace;
}

// Filters the whole ring without subtracting an earlier count, so the tests depend on the logger
// reset in init.
QStringList uploadWarnings()
{
    return Logger::ringLines().filter(kUploadWarning);
}

} // namespace

void RunRecordsTest::init()
{
    env = std::make_unique<TestEnv>();
    backend = std::make_unique<FakeBackend>();
    Logger::resetForTests();
    ServiceLocator::resetForTests();
    TokenStore::install(nullptr);
    QVERIFY(runTask(ServiceLocator::init()));
    // Set once ServiceLocator::init has finished. The client not ready row of
    // traceUploadFailureIsOneWarning shows that a device id alone is not enough to upload.
    ApiClient::instance().setBaseUrl(backend->baseUrl());
    ApiClient::instance().setDeviceId(QStringLiteral("dev-7"));
}

void RunRecordsTest::cleanup()
{
    // The reverse of init: the services go first, while the backend and the environment still
    // exist.
    ServiceLocator::resetForTests();
    backend.reset();
    env.reset();
}

// Rows named with beats or before hold a message that fits two rules. They fix the order in which
// llmErrorText tries its rules, so moving a rule can change the text a user sees.
void RunRecordsTest::errorTexts_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withDetail");

    const QString rate = QStringLiteral("AI 调用频率超限，请稍后重试。");
    const QString image = QStringLiteral("图片消息被模型拒绝，请确认模型支持视觉或压缩图片。");
    const QString rejected = QStringLiteral("请求被模型服务拒绝（400），请检查模型配置或稍后重试。");
    const QString key = QStringLiteral("AI 密钥无效或访问被拒绝，请检查 API 配置。");
    const QString forbidden = QStringLiteral("AI 访问被拒绝，请检查 API 权限配置。");
    const QString missing = QStringLiteral("AI 模型不存在，请检查管理后台模型名称配置。");
    const QString credit = QStringLiteral("积分不足，请前往「会员中心」充值或升级套餐后重试。");
    const QString timeout = QStringLiteral("AI 响应超时，请简化问题或稍后重试。");
    const QString network = QStringLiteral("AI 服务网络连接失败，请检查网络后重试。");
    const QString server = QStringLiteral("AI 服务端异常，请稍后重试。");
    const QString config = QStringLiteral("AI 服务配置异常（供应商未注册或密钥无效），请联系管理员检查模型配置。");
    const QString other = QStringLiteral("AI 服务调用失败，请稍后重试。");
    // The messages are narrow literals with Chinese in them, so they have to be decoded as UTF-8.
    // The name stays plain, as newRow expects.
    auto row = [](const char *name, const char *message, const QString &text, bool detail) {
        QTest::newRow(name) << QString::fromUtf8(message) << text << detail;
    };
    // The message also carries (429), yet the setup text wins over the rate limit and no raw
    // detail is added.
    row("not configured", "NOT_CONFIGURED (429)", QStringLiteral("AI 服务尚未配置，请在设置中检查 API 密钥和模型配置。"),
        false);
    row("未配置 beats a time-out", "模型未配置，请求超时", QStringLiteral("AI 服务尚未配置，请在设置中检查 API 密钥和模型配置。"),
        false);
    row("rate limit", "LLM API error (429): rate limit", rate, true);
    row("频率超限", "频率超限", rate, true);
    row("429 by the status pattern", "error 429 slow down", rate, true);
    // Both 429 and the word image occur here. If the image rule came first, a rate limit would be
    // shown as a refused picture.
    row("rate limit before the image words", "LLM API error (429): image quota", rate, true);
    row("image refused", "LLM API error (400): image content parts not supported", image, true);
    row("content parts on Bad Request", "Bad Request: content parts invalid", image, true);
    // The same status as the refused image. Only the words in the message decide between the two
    // texts.
    row("400 without image words", "LLM API error (400): max_tokens too large", rejected, true);
    row("400 by the status pattern", "error 400 invalid", rejected, true);
    row("401", "LLM API error (401): invalid key", key, true);
    row("403", "LLM API error (403): forbidden", forbidden, true);
    row("404", "LLM API error (404): model_not_found", missing, true);
    row("404 by the status pattern", "error 404 gone", missing, true);
    row("402", "LLM API error (402): no money", credit, true);
    row("Payment Required", "Payment Required", credit, true);
    row("积分不足", "积分不足", credit, true);
    row("超时", "AI 服务响应超时，请简化问题或稍后重试", timeout, false);
    // Letter case is ignored for this word, whereas the status pattern wants a lower-case error,
    // as the upper case row of statusCodes shows.
    row("timeout in any case", "Read TIMEOUT after 30s", timeout, false);
    row("time-out before the connection", "连接失败: connect timeout", timeout, false);
    row("连接失败", "连接失败", network, false);
    row("ConnectError", "ConnectError: refused", network, false);
    // There is no error before the number that the status pattern could use, so the Chinese words
    // pick this text.
    row("服务端错误", "服务端错误 (500)", server, true);
    row("CALL_ERROR", "CALL_ERROR", config, false);
    row("unknown provider", "未知的 AI Provider: foo", config, false);
    // The colon keeps 500 from being read as a status, so the message ends up at the general text
    // and not at the server one.
    row("error: 500 has no status", "error: 500", other, false);
    row("anything else", "boom", other, false);
}

void RunRecordsTest::errorTexts()
{
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(bool, withDetail);
    // Expects the message word for word, so a row with detail must stay within 300 characters and
    // hold no runs of white space: the detail is collapsed and cut.
    const QString expected = withDetail ? text + QStringLiteral("\n\n[原始错误] ") + message : text;
    QCOMPARE(llmErrorText(message), expected);
}

void RunRecordsTest::errorDetail()
{
    // White space runs collapse to one space, the ends trimmed.
    QCOMPARE(detailOf(llmErrorText(QStringLiteral("  LLM API error (429):\n\n\trate\u3000 limit  "))),
             QStringLiteral("LLM API error (429): rate limit"));

    QString words;
    // Ends with 100 copies of five characters, 500 in all, well past the limit.
    while (words.size() < 500)
        words += QStringLiteral("word ");
    const QString cut = detailOf(appendRawError(QStringLiteral("m"), words));
    // The first 300 characters are 60 copies and end in a space. The full size shows that the ends
    // are trimmed before the cut and not again after it.
    QCOMPARE(cut.size(), 300);
    QVERIFY(words.startsWith(cut));
    // Once trimmed there is nothing left to show, so not even the marker is added.
    QCOMPARE(appendRawError(QStringLiteral("m"), QStringLiteral(" \n\t")), QStringLiteral("m"));

    // A cut through a pair keeps the pair out whole.
    const QString paired = QStringLiteral("error 404 ") + QString(289, u'a') + kPair + QStringLiteral("tail");
    // The words before the pair take 10 + 289 = 299 units, so the pair holds units 300 and 301 and
    // the limit would fall between its halves. The detail stops at 299.
    QCOMPARE(detailOf(llmErrorText(paired)), paired.left(299));

    // The detail reaches the screen: the call's key never does.
    const QString secret = QStringLiteral("sk-live-0123456789abcdef");
    const QString leaked =
        QStringLiteral("LLM API error (401): Incorrect API key provided: ") + secret + QStringLiteral(" (check it)");
    const QString shown = llmErrorText(leaked, secret);
    QVERIFY(!shown.contains(secret));
    // Only the key gives way to the stars. The words around it stay, so the cause can still be
    // read.
    QCOMPARE(detailOf(shown),
             QStringLiteral("LLM API error (401): Incorrect API key provided: *** (check it)"));
    // Masked before the cut, so a key across the 300th character leaves no piece of itself.
    const QString longLeak = QString(290, u'x') + QStringLiteral(" ") + secret;
    const QString longShown = appendRawError(QStringLiteral("m"), longLeak, secret);
    // The key starts at character 292. Cutting first would keep its first nine characters, which
    // no longer match the whole key and so would not be masked. Masking first gives 290 + 1 + 3 =
    // 294 characters, below the limit.
    QVERIFY(!longShown.contains(secret.left(8)));
    QVERIFY(longShown.endsWith(QStringLiteral(" ***")));

    QVERIFY(mentionsImageContent(QStringLiteral("image_url not allowed")));
    QVERIFY(mentionsImageContent(QStringLiteral("content parts must be text")));
    // The match is case-sensitive: a capital Image is not found.
    QVERIFY(!mentionsImageContent(QStringLiteral("Image refused")));
}

void RunRecordsTest::statusCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status"); // -1: none
    QTest::newRow("parenthesised") << QStringLiteral("LLM API error (429): slow") << 429;
    QTest::newRow("bare") << QStringLiteral("error 503 unavailable") << 503;
    QTest::newRow("colon") << QStringLiteral("error: 500") << -1;
    // The two numbers are written in different forms, so position decides and not the form with
    // parentheses.
    QTest::newRow("first match wins") << QStringLiteral("error 502 then error (401)") << 502;
    QTest::newRow("runs of white space") << QStringLiteral("error \t (404)") << 404;
    QTest::newRow("full-width space is white space") << QStringLiteral("error\u3000(404)") << 404;
    // A digit class that follows Unicode would accept these characters, so the pattern has to be
    // limited to ASCII digits.
    QTest::newRow("full-width digits are not digits") << QStringLiteral("error ４０４") << -1;
    QTest::newRow("upper case") << QStringLiteral("ERROR 500") << -1;
}

void RunRecordsTest::statusCodes()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    const std::optional<int> found = statusCodeFromErrorText(text);
    // -1 can stand for no match because the pattern reads digits only and never gives a negative
    // number.
    QCOMPARE(found.value_or(-1), status);
}

void RunRecordsTest::runRecordBody()
{
    ExecutionTrace trace = sampleTrace();
    const Json withConsent = localRunRecord(trace, true);
    QStringList keys;
    for (auto it = withConsent.begin(); it != withConsent.end(); ++it)
        keys.append(json::toQString(it.key()));
    // Compares the order of the keys as well, which works because Json keeps them as inserted and
    // does not sort them.
    QCOMPARE(keys, QStringList({QStringLiteral("routingSource"), QStringLiteral("sessionId"),
                                QStringLiteral("userInput"), QStringLiteral("executionTrace"),
                                QStringLiteral("planStatus"), QStringLiteral("totalCredit"),
                                QStringLiteral("totalIterations"), QStringLiteral("consentGranted")}));
    QCOMPARE(json::dump(withConsent["userInput"]), json::dump(Json("华兴科技最近怎么样")));
    QCOMPARE(json::dump(withConsent["executionTrace"]), json::dump(trace.executionTrace));
    QCOMPARE(json::dump(withConsent["consentGranted"]), QStringLiteral("true"));

    // Without consent the user's words and the steps stay here; the counters go.
    const Json without = localRunRecord(trace, false);
    // Comparing the dumped texts pins key order and value types too, and shows that the withheld
    // fields are sent empty instead of being left out.
    QCOMPARE(json::dump(without), json::dump(Json{{"routingSource", "react_loop"}, {"sessionId", "s-1"}, {"userInput", ""},
                            {"executionTrace", Json::array()}, {"planStatus", "done"}, {"totalCredit", 3},
                            {"totalIterations", 2}, {"consentGranted", false}}));

    trace.userInput = QString(2500, u'字');
    // The limit of 2000 counts UTF-16 units and not bytes, of which this character takes three in
    // UTF-8.
    QCOMPARE(json::toQString(localRunRecord(trace, true)["userInput"].get<std::string>()), QString(2000, u'字'));
    // The pair would take units 2000 and 2001. Since the cut must not split it, the text ends at
    // 1999 and the last letter goes as well.
    trace.userInput = QString(1999, u'a') + kPair + QStringLiteral("b");
    QCOMPARE(json::toQString(localRunRecord(trace, true)["userInput"].get<std::string>()), QString(1999, u'a'));
}

void RunRecordsTest::traceUpload()
{
    backend->route("POST", kTracePath, FakeReply::json(R"({"ok":true})", 201));
    const ExecutionTrace trace = sampleTrace();

    // Consent unset counts as off.
    QVERIFY(runTask(uploadExecutionTrace(trace)));
    // Switched on between two uploads of the same trace: consent is read at each upload, not once
    // at start.
    PreferencesStore::instance().setBool(QStringLiteral("settings_trace_consent_enabled"), true);
    QVERIFY(runTask(uploadExecutionTrace(trace)));

    const QList<RecordedRequest> sent = backend->requestsTo(kTracePath);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].method, QByteArray("POST"));
    // The device id travels in the query string. The body has no field for it.
    QCOMPARE(sent[0].query(QStringLiteral("device_id")), QStringLiteral("dev-7"));
    // The expected bodies come from localRunRecord itself, whose content runRecordBody checks.
    // What is tested here is the choice of consent and the way to the server.
    QCOMPARE(json::dump(*json::parse(sent[0].body)), json::dump(localRunRecord(trace, false)));
    QCOMPARE(json::dump(*json::parse(sent[1].body)), json::dump(localRunRecord(trace, true)));
    QVERIFY(uploadWarnings().isEmpty());
}

void RunRecordsTest::traceUploadSendsNothing_data()
{
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<std::optional<QString>>("deviceId");
    // Empty and unset are separate states of the client's optional device id, and each must stop
    // the upload.
    QTest::newRow("empty device id") << QStringLiteral("s-1") << std::optional<QString>(QString());
    QTest::newRow("no device id") << QStringLiteral("s-1") << std::optional<QString>();
    QTest::newRow("empty session") << QString() << std::optional<QString>(QStringLiteral("dev-7"));
}

// A missing id is not a failure: the call finishes with neither a request nor a warning.
void RunRecordsTest::traceUploadSendsNothing()
{
    QFETCH(QString, sessionId);
    QFETCH(std::optional<QString>, deviceId);
    // A working route is set up on purpose, so that a count of zero can only mean that no request
    // was made.
    backend->route("POST", kTracePath, FakeReply::json(R"({"ok":true})"));
    ApiClient::instance().setDeviceId(deviceId);
    ExecutionTrace trace = sampleTrace();
    trace.sessionId = sessionId;
    QVERIFY(runTask(uploadExecutionTrace(trace)));
    QCOMPARE(backend->countTo(kTracePath), 0);
    QVERIFY(uploadWarnings().isEmpty());
}

void RunRecordsTest::traceUploadFailureIsOneWarning_data()
{
    QTest::addColumn<int>("status"); // 0: the client is not set up yet
    QTest::newRow("server error") << 500;
    QTest::newRow("unrouted") << 404;
    QTest::newRow("client not ready") << 0;
}

// A failed upload must not disturb the run: the call still completes, and one line in the log is
// its only trace.
void RunRecordsTest::traceUploadFailureIsOneWarning()
{
    QFETCH(int, status);
    // The 404 row sets no route at all and gets the backend's answer for an unknown path.
    if (status == 500)
        backend->route("POST", kTracePath, FakeReply::json(R"({"detail":"down"})", 500));
    if (status == 0) {
        ServiceLocator::resetForTests();
        // The id is set again after the reset. Without it the upload would stop early and quietly,
        // as in traceUploadSendsNothing, and never reach the warning this row is about.
        ApiClient::instance().setDeviceId(QStringLiteral("dev-7"));
    }
    QVERIFY(runTask(uploadExecutionTrace(sampleTrace())));
    QCOMPARE(uploadWarnings().size(), 1);
    // One request for each HTTP failure, so the upload is not repeated. With no client set up,
    // nothing goes out.
    QCOMPARE(backend->countTo(kTracePath), status == 0 ? 0 : 1);
}

void RunRecordsTest::fastPathRecords()
{
    Json args = Json::object();
    args["keyword"] = "华兴";
    args["limit"] = 10;
    args["filters"] = Json{{"stage", "谈判中"}, {"tags", Json::array({"A", "B"})}};
    // The observation is longer than the 200 characters the summary keeps.
    const Json entry = fastPathTraceEntry(QStringLiteral("search_clients"), args, QString(250, u'客'));
    // The args are a single string and not JSON: keys and texts stand without quotes, and nested
    // maps and lists are written out the same way.
    const Json expected = Json{
        {"action", "fast_path_hit"},
        {"routing_source", "keyword"},
        {"tool_calls", Json::array({Json{{"name", "search_clients"},
                                         {"args", "{keyword: 华兴, limit: 10, filters: {stage: 谈判中, tags: [A, B]}}"}}})},
        {"observation_summary", QString(200, u'客').toStdString()},
    };
    QCOMPARE(json::dump(entry), json::dump(expected));
    const Json bare = fastPathTraceEntry(QStringLiteral("get_daily_briefing"), Json::object(), QStringLiteral("ok"));
    // The quotes in the dumped value prove that empty args are still a string and not an empty
    // object.
    QCOMPARE(json::dump(bare["tool_calls"][0]["args"]), QStringLiteral("\"{}\""));

    // The fast path's telemetry record as the router fills it.
    AgentRunTelemetry record;
    record.intentId = QStringLiteral("客户列表");
    record.route = QStringLiteral("local_fast_path");
    record.durationMs = 12;
    record.finishReason = QStringLiteral("fast_path");
    // Ends in 999 microseconds, which the milliseconds drop instead of rounding up: the result
    // ends in 123 and not in 124.
    record.createdAt = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'123'999);
    // Fields the fast path leaves unset are written as null, so the record has the same keys on
    // every path.
    QCOMPARE(json::dump(record.toJson()),
             json::dump(Json{{"intent_id", "客户列表"},
                             {"confidence", nullptr},
                             {"route", "local_fast_path"},
                             {"model_id", nullptr},
                             {"model_protocol", nullptr},
                             {"duration_ms", 12},
                             {"iterations", nullptr},
                             {"finish_reason", "fast_path"},
                             {"error_code", nullptr},
                             {"error_tier", nullptr},
                             {"tool_calls", nullptr},
                             {"engine_version", "1.5.21"},
                             {"created_at", 1'700'000'000'123}}));
    // Before the epoch the milliseconds floor, never round towards zero.
    record.createdAt = DateTime::fromMicrosecondsSinceEpoch(-1500);
    // -1500 microseconds are -1.5 milliseconds, which floor to -2. Plain integer division in C++
    // would give -1.
    QCOMPARE(record.toJson()["created_at"].get<qint64>(), qint64(-2));
}

void RunRecordsTest::skillSuggestions()
{
    // An executor of its own, not the shared instance, so its counts start empty.
    LocalToolExecutor executor;
    executor.countUnknownSkill(QStringLiteral("skill_deep_research"));
    executor.countUnknownSkill(QStringLiteral("skill_not_in_market"));
    executor.countUnknownSkill(QStringLiteral("skill_not_in_market"));
    // One call may be a slip; a name no market skill has is never offered.
    QCOMPARE(json::dump(skillSuggestionLookup(executor)), QStringLiteral("[]"));

    // The second miss of this name is what gets it offered.
    executor.countUnknownSkill(QStringLiteral("skill_deep_research"));
    const Json suggestions = skillSuggestionLookup(executor);
    // The underscore name is matched to the hyphenated skill_id. The description is copied from
    // the result, so its wording can change freely; the check below only asks that it is not
    // empty.
    QCOMPARE(json::dump(suggestions),
             json::dump(Json::array({Json{
                 {"missing_tool", "skill_deep_research"},
                 {"skills", Json::array({Json{{"id", "mkt_deep_research"},
                                              {"skill_id", "deep-research"},
                                              {"name", "深度研究报告"},
                                              {"description", suggestions[0]["skills"][0]["description"]}}})}}})));
    QVERIFY(!suggestions[0]["skills"][0]["description"].get<std::string>().empty());

    int resets = 0;
    QList<Json> cards;
    // The two callbacks stand in for the caller's side and record what they were asked to do, so
    // the test can see the reset and the card separately.
    const auto reset = [&] {
        ++resets;
        executor.resetSkillMissCounts();
    };
    const auto emitCard = [&](const Json &card) { cards.append(card); };

    // No list, an empty list or something else: no card, the counts stay.
    showSkillSuggestion(std::nullopt, reset, emitCard);
    showSkillSuggestion(Json{{"intent_id", "x"}}, reset, emitCard);
    showSkillSuggestion(Json{{"skill_suggestions", Json::array()}}, reset, emitCard);
    // A text where a list belongs must be ignored, not taken for a suggestion.
    showSkillSuggestion(Json{{"skill_suggestions", "skill_deep_research"}}, reset, emitCard);
    QCOMPARE(resets, 0);
    QVERIFY(cards.isEmpty());
    QCOMPARE(executor.missingSkillCounts().size(), 2);

    // Two suggestions go in and one card comes out, for the first of them.
    Json both = suggestions;
    both.push_back(Json{{"missing_tool", "skill_other"}, {"skills", Json::array()}});
    showSkillSuggestion(Json{{"skill_suggestions", both}}, reset, emitCard);
    QCOMPARE(resets, 1);
    // The reset drops the count of every name, including skill_not_in_market, which was never on a
    // card.
    QVERIFY(executor.missingSkillCounts().isEmpty());
    QCOMPARE(cards.size(), 1);
    QCOMPARE(json::dump(cards[0]), json::dump(Json{{"type", "skill_suggestion"},
                                                    {"missing_tool", "skill_deep_research"},
                                                    {"skills", suggestions[0]["skills"]},
                                                    {"source", "local"}}));
    // With the counts gone nothing is suggested again until a name has been missed twice more.
    QCOMPARE(json::dump(skillSuggestionLookup(executor)), QStringLiteral("[]"));
}

} // namespace corvana::test

#include "moc_run_records_test.cpp"
