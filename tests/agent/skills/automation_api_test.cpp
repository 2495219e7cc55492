/*
 * Runs the automation calls against faked backend routes and compares what comes back, and for
 * some calls what was sent. A backend test builds a SkillsFixture first, installs FakeAutomations
 * on its backend, sets the fake's status or body, then runs the coroutine to its end with
 * runTaskValue. Records, nulls and exceptions are mostly flattened to short strings, so one
 * expected column can cover several kinds of result. The wait loop and the notice and toast tests
 * need no backend: they feed scripted polls or hand-made records straight to the functions.
 */
#include "automations_test.h"

#include "app/agent/automations/automation_api.h"
#include "app/core/api_client.h"
#include "app/core/http/http_client.h"
#include "app/core/logger.h"
#include "skills_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_automation_routes.h"
#include "tests/support/zone_scope.h"

#include <QTest>

namespace corvana::test {

using automation_routes::FakeAutomations;
using automation_routes::automationJson;

namespace {


// Cuts every request's receive limit short while it is on.
struct ShortReceive : HttpInterceptor
{
    // The interceptor stays registered on the ApiClient singleton after the test, so clearing this
    // flag is what ends its effect on later requests.
    bool on = true;
    void onRequest(HttpRequest &request) override
    {
        if (on)
            request.receiveTimeout = std::chrono::milliseconds(150);
    }
};

// Turns a create call into text: "record:" plus the id on success, the exception's message on
// failure. A record without an id gives a bare "record:". Other exception types pass through and
// are not turned into text.
QString createOutcome(QCoro::Task<Json> task)
{
    try {
        const Json record = runTaskValue(std::move(task));
        return QStringLiteral("record:") + json::stringAt(record, "id").value_or(QString());
    } catch (const AutomationCreateException &error) {
        return error.message();
    }
}

} // namespace

void AutomationApiTest::restAnswers_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    // An empty body leaves the fake's own answer in place; it does not force an empty reply.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("list 204 is empty") << "list" << 204 << QByteArray() << "n=0";
    // Valid JSON that is not an array counts as a failure, so the caller can tell it from the
    // empty list of the 204 row.
    QTest::newRow("list object fails") << "list" << 200 << QByteArray(R"({"items":[]})") << "null";
    // One entry that is not an object is dropped with a logged warning, while the good entry
    // beside it survives.
    QTest::newRow("list skips 42") << "list" << 200 << QByteArray(R"([{"id":"a1","name":"晨报"},42])") << "n=1 warned";
    QTest::newRow("list 500 fails") << "list" << 500 << QByteArray() << "null";
    QTest::newRow("delete 204") << "delete" << 204 << QByteArray() << "true";
    QTest::newRow("delete 200 (D1)") << "delete" << 200 << QByteArray() << "true";
    QTest::newRow("delete 500") << "delete" << 500 << QByteArray() << "false";
    QTest::newRow("create 201") << "create" << 201 << QByteArray() << "record:created-1";
    QTest::newRow("create 200 (D1)") << "create" << 200 << QByteArray() << "record:created-1";
    QTest::newRow("create 422 detail") << "create" << 422 << QByteArray(R"({"detail":"cron 无效"})") << "创建失败：cron 无效";
    // Compare with the 422 row: without a usable detail the message falls back to the general
    // retry text.
    QTest::newRow("create 500") << "create" << 500 << QByteArray() << "创建失败，请稍后重试";
    // A success status is not enough, because an answer that is no object cannot serve as the
    // created record.
    QTest::newRow("create 201 array") << "create" << 201 << QByteArray("[1,2]") << "创建失败，请稍后重试";
    QTest::newRow("set 200") << "set" << 200 << QByteArray() << "enabled=false";
    QTest::newRow("set 500") << "set" << 500 << QByteArray() << "null";
    QTest::newRow("runs 200") << "runs" << 200 << QByteArray() << "n=2";
    QTest::newRow("runs 500") << "runs" << 500 << QByteArray() << "null";
}

void AutomationApiTest::restAnswers()
{
    QFETCH(QString, op);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    SkillsFixture fx;
    auto fake = FakeAutomations::install(*fx.backend, {automationJson(QStringLiteral("a1"), QStringLiteral("晨报"))});
    fake->runs = {Json::object({{"status", "success"}}), Json::object({{"status", "failed"}})};
    // Below 400 the body replaces both the list and the create answer; from 400 on it becomes the
    // error body. The row's op decides which of them is read.
    if (!body.isEmpty() && status < 400) {
        fake->listBody = body;
        fake->createBody = body;
    } else if (!body.isEmpty()) {
        fake->errorBody = body;
    }
    // The status goes to every route at once, which is harmless because a row calls just one
    // operation.
    fake->listStatus = status;
    fake->deleteStatus = status;
    fake->createStatus = status;
    fake->updateStatus = status;
    fake->runsStatus = status;
    QString got;
    if (op == u"list" || op == u"runs") {
        const auto list = runTaskValue(op == u"list" ? AutomationApi::listAutomations()
                                                     : AutomationApi::listAutomationRuns(QStringLiteral("a1")));
        // Null means the call failed and "n=0" means it worked with nothing to list, so the two
        // must stay distinct.
        got = list ? QStringLiteral("n=%1").arg(list->size()) : QStringLiteral("null");
        // Checked for every list and runs row, so rows without the suffix also prove that no such
        // line is in the ring. A warning left over from an earlier row would fail them.
        const bool warned = Logger::ringLines().join(u'\n').contains(QStringLiteral("跳过 1 个"));
        if (warned)
            got += QStringLiteral(" warned");
    } else if (op == u"delete") {
        got = runTaskValue(AutomationApi::deleteAutomation(QStringLiteral("a1"))) ? QStringLiteral("true")
                                                                                 : QStringLiteral("false");
        // Ties the returned bool to the backend's state: a1 must be gone exactly when the call
        // reports success.
        QCOMPARE(fake->automations.isEmpty(), got == u"true");
    } else if (op == u"set") {
        const auto record = runTaskValue(AutomationApi::setAutomationEnabled(QStringLiteral("a1"), false));
        got = record ? QStringLiteral("enabled=%1").arg(automationEnabled(*record) ? u"true" : u"false")
                     : QStringLiteral("null");
    } else {
        // Any op not matched above lands here, so a mistyped op in the table would run a create.
        // The trailing nullopt is the run time, which a cron schedule does without.
        got = createOutcome(AutomationApi::createAutomation(QStringLiteral("晨报"), QStringLiteral("生成晨报"),
                                                            QStringLiteral("cron"), QStringLiteral("0 9 * * *"),
                                                            std::nullopt));
    }
    QCOMPARE(got, expected);
}

void AutomationApiTest::receiveTimeoutNamesItself()
{
    SkillsFixture fx;
    auto fake = FakeAutomations::install(*fx.backend, {});
    // Ten times the 150 ms receive limit set by the interceptor, so the limit runs out well before
    // the answer is due.
    fake->delayMs = 1500;
    auto cut = std::make_shared<ShortReceive>();
    ApiClient::instance().http().addInterceptor(cut);
    const QString got = createOutcome(AutomationApi::createAutomation(QStringLiteral("晨报"), QStringLiteral("生成晨报"),
                                                                      QStringLiteral("cron"), QStringLiteral("0 9 * * *"),
                                                                      std::nullopt));
    // Stays empty if the update does not throw, which makes the comparison below fail.
    QString saved;
    try {
        (void)runTaskValue(AutomationApi::updateAutomation(QStringLiteral("created-1"), QStringLiteral("x"),
                                                           std::nullopt, std::nullopt));
    } catch (const AutomationSaveException &error) {
        saved = error.message();
    }
    // Switched off before the comparisons, since a failing QCOMPARE returns from the function at
    // once and would leave the short limit on for later tests.
    cut->on = false;
    // The timeout has its own text in place of the general retry message, and create and save
    // differ in the prefix alone.
    QCOMPARE(got, QStringLiteral("创建失败：网络连接超时，请检查网络后重试"));
    QCOMPARE(saved, QStringLiteral("保存失败：网络连接超时，请检查网络后重试"));
}

void AutomationApiTest::creationBody_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("runAt");
    // Both rows mean 09:00 local time on 1 March. Shanghai is UTC+8, giving 01:00Z; New York is
    // still on standard time, UTC-5, giving 14:00Z.
    QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << "2025-03-01T01:00:00.000Z";
    QTest::newRow("New York") << QByteArray("America/New_York") << "2025-03-01T14:00:00.000Z";
}

void AutomationApiTest::creationBody()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, runAt);
    // Must come before the local time is built below, or "nine" would be taken in the machine's
    // own zone.
    ZoneScope scope(zone.constData());
    SkillsFixture fx;
    auto fake = FakeAutomations::install(*fx.backend, {});
    const DateTime nine = DateTime::local(2025, 3, 1, 9, 0);
    QCOMPARE(createOutcome(AutomationApi::createAutomation(QStringLiteral("晨报"), QStringLiteral("生成晨报"),
                                                           QStringLiteral("one_time"), std::nullopt, nine)),
             QStringLiteral("record:created-1"));
    const RecordedRequest sent = fx.backend->requestsTo(QStringLiteral("/api/v1/agent/automations")).last();
    const Json body = json::parse(sent.body).value_or(Json());
    QStringList keys;
    // The expected list is not alphabetical, so this passes only while Json keeps its keys in the
    // order they were written.
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    // The backend reads the fields in this order; no cron key for a one-time task, no description.
    QCOMPARE(keys, QStringList({QStringLiteral("name"), QStringLiteral("prompt"), QStringLiteral("schedule_type"),
                                QStringLiteral("run_at"), QStringLiteral("timezone"), QStringLiteral("enabled"),
                                QStringLiteral("timeout_seconds"), QStringLiteral("max_retries")}));
    QCOMPARE(json::stringAt(body, "run_at"), std::optional<QString>(runAt));
    QCOMPARE(json::stringAt(body, "timezone"), std::optional<QString>(QString::fromLatin1(zone)));
    // The call passes neither a timeout nor a retry count; 60 and 1 are filled in by the API
    // itself.
    QCOMPARE(json::intAt(body, "timeout_seconds"), std::optional<qint64>(60));
    QCOMPARE(json::intAt(body, "max_retries"), std::optional<qint64>(1));
    // The device id travels in the query, and the key list above shows that it is not repeated in
    // the body.
    QCOMPARE(sent.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
}

void AutomationApiTest::presetAndPaths()
{
    SkillsFixture fx;
    auto fake = FakeAutomations::install(*fx.backend, {});
    QCOMPARE(createOutcome(AutomationApi::createAutomationFromPreset(QStringLiteral("weekly_report"))),
             QStringLiteral("record:created-1"));
    const RecordedRequest preset = fx.backend->requestsTo(QStringLiteral("/api/v1/agent/automations/presets/weekly_report")).last();
    // The preset is named by the path alone.
    QVERIFY(preset.body.isEmpty());
    QCOMPARE(preset.url.query(), QStringLiteral("device_id=dev-1"));
    // An id with a slash stays one segment of the path (C2).
    (void)runTaskValue(AutomationApi::deleteAutomation(QStringLiteral("a/b")));
    // Read in encoded form, because a decoded path would show a plain slash and hide the
    // difference. The "?" in the check proves that the segment ends right after the id.
    const QByteArray sent = fx.backend->requests().last().url.toEncoded();
    QVERIFY2(sent.contains("/api/v1/agent/automations/a%2Fb?"), sent.constData());
    // Run now asks for the asynchronous answer.
    fake->routeId(*fx.backend, QStringLiteral("a1"));
    // The fake was installed with no automations, so the route for a1 is added by hand before this
    // call.
    const AutomationRunOutcome outcome = runTaskValue(AutomationApi::triggerAutomationRun(QStringLiteral("a1")));
    QCOMPARE(outcome.kind, AutomationRunTriggerKind::accepted);
    QCOMPARE(fx.backend->requestsTo(QStringLiteral("/api/v1/agent/automations/a1/run")).last().header("Prefer"),
             QByteArray("respond-async"));
}

void AutomationApiTest::updateAutomationFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("errorBody");
    QTest::addColumn<QString>("expected");
    QTest::newRow("200") << 200 << QByteArray() << "ok";
    QTest::newRow("422 with detail") << 422 << QByteArray(R"({"detail":"名称过长"})") << "保存失败：名称过长";
    // This row carries a detail too, but the general text is expected: the server's wording is
    // shown for a 422 and held back for a 500.
    QTest::newRow("500") << 500 << QByteArray(R"({"detail":"内部"})") << "保存失败，请稍后重试";
}

void AutomationApiTest::updateAutomationFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, errorBody);
    QFETCH(QString, expected);
    SkillsFixture fx;
    auto fake = FakeAutomations::install(*fx.backend, {automationJson(QStringLiteral("a1"), QStringLiteral("晨报"))});
    fake->updateStatus = status;
    if (!errorBody.isEmpty())
        fake->errorBody = errorBody;
    QString got;
    try {
        // An absent optional leaves a field out, while a present but empty QString clears it. Here
        // the name is left out, the description is cleared and the prompt is changed.
        const Json record = runTaskValue(AutomationApi::updateAutomation(QStringLiteral("a1"), std::nullopt,
                                                                         QString(), QStringLiteral("新的提示")));
        // "stale" marks a call that succeeded but returned a record without the new prompt, so it
        // cannot pass as "ok".
        got = json::stringAt(record, "prompt") == QStringLiteral("新的提示") ? QStringLiteral("ok") : QStringLiteral("stale");
    } catch (const AutomationSaveException &error) {
        got = error.message();
    }
    QCOMPARE(got, expected);
    // Only the given fields go out; an emptied description is sent as "".
    const Json body = json::parse(fx.backend->requestsTo(QStringLiteral("/api/v1/agent/automations/a1")).last().body).value_or(Json());
    // Description and prompt make two. The check also holds for the failing rows, as the body was
    // sent before the error came back.
    QCOMPARE(body.size(), size_t(2));
    // A missing key would give an empty optional, which differs from an optional holding an empty
    // string.
    QCOMPARE(json::stringAt(body, "description"), std::optional<QString>(QString()));
}

void AutomationApiTest::waitLoop_data()
{
    QTest::addColumn<QByteArray>("answer");
    // Each poll's record: "-" no answer, "" no status, else the status.
    QTest::addColumn<QStringList>("polls");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QList<int>>("sleeps");
    const auto repeat = [](int n, int value) { return QList<int>(n, value); };
    // 30 sleeps of 2 s make the first 60 s, then 60 sleeps of 5 s add 300 s, which uses up the 360
    // s budget.
    QTest::newRow("defaults: 2 s for a minute, then 5 s, up to 360 s")
        << QByteArray("{}") << QStringList({QStringLiteral("running")}) << "timedOut" << repeat(30, 2) + repeat(60, 5);
    QTest::newRow("0.5 becomes 1")
        << QByteArray(R"({"poll_after_seconds":0.5,"max_wait_seconds":10})") << QStringList({QStringLiteral("running")})
        << "timedOut" << repeat(10, 1);
    // A value of the wrong type falls back to the 2 s default, so five sleeps fill the 10 s
    // budget.
    QTest::newRow("a text 3 counts as absent")
        << QByteArray(R"({"poll_after_seconds":"3","max_wait_seconds":10})") << QStringList({QStringLiteral("running")})
        << "timedOut" << repeat(5, 2);
    // The interval is capped at 30 s. Two sleeps reach the 60 s mark, where the step drops to 5 s,
    // and two more reach 70 s.
    QTest::newRow("45 becomes 30; 30, 30, then 5")
        << QByteArray(R"({"poll_after_seconds":45,"max_wait_seconds":70})") << QStringList({QStringLiteral("running")})
        << "timedOut" << QList<int>({30, 30, 5, 5});
    QTest::newRow("budget 5 becomes 10")
        << QByteArray(R"({"poll_after_seconds":5,"max_wait_seconds":5})") << QStringList({QStringLiteral("running")})
        << "timedOut" << QList<int>({5, 5});
    // 2 × 30 s plus 168 × 5 s is 900 s, the cap on the budget.
    QTest::newRow("budget 3600 becomes 900")
        << QByteArray(R"({"poll_after_seconds":30,"max_wait_seconds":3600})") << QStringList({QStringLiteral("running")})
        << "timedOut" << repeat(2, 30) + repeat(168, 5);
    // Three failures in a row end the wait. The first two are wiped out by "running", so the limit
    // is reached at the sixth poll.
    QTest::newRow("a running answer resets the failures")
        << QByteArray("{}") << words({"-", "-", "running", "-", "-", "-"}) << "unreachable" << repeat(6, 2);
    // A record without a status neither clears the count nor adds to it: the count goes 1, 2, 1,
    // 2, 3 and the wait ends at the fifth poll.
    QTest::newRow("no status after two failures sets the count to 1")
        << QByteArray("{}") << words({"-", "-", "", "-", "-"}) << "unreachable" << repeat(5, 2);
    // A sleep comes before every poll, the first included, hence two sleeps for two polls.
    QTest::newRow("finished") << QByteArray("{}") << words({"running", "success"}) << "finished:success" << repeat(2, 2);
    QTest::newRow("cancelled is a finish") << QByteArray("{}") << words({"cancelled"}) << "finished:cancelled"
                                           << QList<int>({2});
}

void AutomationApiTest::waitLoop()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, polls);
    QFETCH(QString, result);
    QFETCH(QList<int>, sleeps);
    const Json acceptance = json::parse(answer).value_or(Json::object());
    // Held by shared pointer so the lambda can append to the list and the test can still read it
    // after the wait.
    auto slept = std::make_shared<QList<int>>();
    auto script = std::make_shared<QStringList>(polls);
    AutomationRunPoller poller;
    poller.baseInterval = automationPollInterval(acceptance);
    // Records the step and returns at once, so a budget of 900 s takes no real time.
    poller.sleep = [slept](std::chrono::seconds step) -> QCoro::Task<> {
        slept->append(int(step.count()));
        co_return;
    };
    poller.query = [script](QString, QString) -> QCoro::Task<std::optional<Json>> {
        // The last entry is never removed, so a single "running" keeps answering until the budget
        // runs out.
        const QString next = script->size() > 1 ? script->takeFirst() : script->first();
        std::optional<Json> out;
        // "-" leaves the optional empty, as for a poll that got no answer; an empty entry gives an
        // object without a status.
        if (next != u"-")
            out = next.isEmpty() ? Json::object() : Json::object({{"status", json::toStd(next)}});
        co_return out;
    };
    // The callback never asks to stop, so "cancelled" in the table is a status of the run and ends
    // as finished:cancelled, not as the cancelled result below.
    const AutomationRunWaitOutcome outcome = runTaskValue(waitForAutomationRun(
        poller, QStringLiteral("a1"), [] { return false; }, automationWaitBudget(acceptance), QStringLiteral("run-1")));
    QString got;
    switch (outcome.result) {
    case AutomationRunWaitResult::finished:
        got = QStringLiteral("finished:") + json::stringAt(outcome.run, "status").value_or(QString());
        break;
    case AutomationRunWaitResult::timedOut: got = QStringLiteral("timedOut"); break;
    case AutomationRunWaitResult::unreachable: got = QStringLiteral("unreachable"); break;
    case AutomationRunWaitResult::cancelled: got = QStringLiteral("cancelled"); break;
    }
    QCOMPARE(got, result);
    // Comparing every step, not just the total, pins down the clamping and the point where the
    // interval changes.
    QCOMPARE(*slept, sleeps);
}

void AutomationApiTest::noticesAndToasts()
{
    Json a = automationJson(QStringLiteral("a1"), QStringLiteral("晨报"));
    Json b = automationJson(QStringLiteral("b1"), QStringLiteral("周报"));
    QHash<QString, AutomationRunNotice> notices;
    // Stores the print of the record as it is now, so this notice lasts until the automation's
    // record changes.
    notices.insert(QStringLiteral("a1"), {automationFingerprint(a), QStringLiteral("仍在后台执行")});
    notices.insert(QStringLiteral("b1"), {QString(), QStringLiteral("无法获取")});
    notices.insert(QStringLiteral("gone"), {QString(), QStringLiteral("x")});
    pruneAutomationNotices(notices, {a, b});
    QCOMPARE(notices.size(), 2); // the id no longer listed goes
    // The automation ran on schedule: its notice goes, the one without a print stays.
    a["last_run_at"] = "2025-03-01T01:00:00Z";
    // The new last_run_at changes a's print, so it no longer matches the stored one. An empty
    // stored print is not compared, which keeps b1.
    pruneAutomationNotices(notices, {a, b});
    QCOMPARE(notices.keys(), QList<QString>({QStringLiteral("b1")}));
    // An absent value and null print alike; "enabled" counts.
    Json bare = Json::object({{"id", "x"}});
    Json nulls = Json::object({{"id", "x"}, {"last_run_at", nullptr}, {"next_run_at", nullptr}});
    QCOMPARE(automationFingerprint(bare), automationFingerprint(nulls));
    // A missing "enabled" and an explicit false must not print alike, unlike the null times above.
    nulls["enabled"] = false;
    QVERIFY(automationFingerprint(bare) != automationFingerprint(nulls));

    const QString longText(230, QChar(u'长'));
    const auto toast = automationResultToast(Json::object({{"status", "success"}, {"result_summary", json::toStd(longText)}}));
    QCOMPARE(toast.type, CorvanaToastType::success);
    // The 230 characters are cut to 200 and the ellipsis is added on top, making 201.
    QCOMPARE(toast.detail, QString(200, QChar(u'长')) + QStringLiteral("…"));
    QCOMPARE(automationResultToast(Json::object({{"status", "timeout"}})).detail, QStringLiteral("执行超时，超过任务设定的时限"));
    QCOMPARE(automationResultToast(Json::object({{"status", "skipped"}})).type, CorvanaToastType::warning);
    // A status without wording of its own gets a neutral title, and its raw value is shown in the
    // detail.
    const auto other = automationResultToast(Json::object({{"status", "cancelled"}}));
    QCOMPARE(other.title, QStringLiteral("执行已结束"));
    QCOMPARE(other.detail, QStringLiteral("状态：cancelled"));
}

} // namespace corvana::test
