/*
 * Tests the in-process method channel between application and host, and the login status, OCR and
 * deep link services built on it. Each test plays the host by registering a handler through
 * hostSide(), then calls from the application side and reads the answer or the log. Link, log and
 * retry units are process-wide, so init() resets what the tests of its class touch.
 */
#include "shell_tests.h"

#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/core/logger.h"
#include "tests/support/test_env.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

#include <optional>

using namespace corvana;
using namespace std::chrono_literals;

namespace {

// Counts lines that contain the text; a line with two matches still adds 1.
int countLines(const QString &needle)
{
    int n = 0;
    const QStringList lines = Logger::ringLines();
    for (const QString &line : lines)
        n += line.contains(needle) ? 1 : 0;
    return n;
}

// Folds the possible outcomes of a call into one string, so tests compare text instead of catching
// exceptions. The inputs are taken by value because they must survive suspension; the two pointers
// must stay valid until the task ends. After a failure `*value` keeps what an earlier call left
// there.
QCoro::Task<> invokeInto(MethodChannel channel, QString method, QVariant args, QVariant *value, QString *failure)
{
    try {
        auto call = channel.invokeMethod(method, args);
        *value = co_await call;
        *failure = QStringLiteral("ok");
    } catch (const PlatformException &e) {
        *failure = QStringLiteral("platform:") + e.code() + QLatin1Char('/') + e.message();
    } catch (const MissingPluginException &) {
        *failure = QStringLiteral("missing");
    }
}

// The host's end of the link. Tests set handlers on the temporary this returns, and they go on
// answering after it is gone, so a handler is not bound to the lifetime of the channel object.
MethodChannel hostSide(const QString &name)
{
    return MethodChannel(name, ChannelLink::instance().host());
}

} // namespace

void MethodChannelTest::init()
{
    ChannelLink::resetForTests();
}

void MethodChannelTest::answersReachTheCaller()
{
    QVariantMap seen;
    hostSide(QStringLiteral("t/echo")).setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
        seen = call.arguments.toMap();
        if (call.method == QStringLiteral("fail")) {
            reply.error(QStringLiteral("CAPTURE_FAILED"), QStringLiteral("截图失败"));
            reply.success(1); // a second answer is ignored
        } else if (call.method == QStringLiteral("later")) {
            // The reply is copied into the timer's lambda, so the handler can return first and
            // answer 20 ms later. As long as a copy lives, the call counts as pending.
            QTimer::singleShot(20, [reply] { reply.success(QStringLiteral("done")); });
        } else {
            // The explicit length keeps the two bytes as raw data, which shows that binary values
            // cross the channel unchanged beside numbers.
            reply.success(QVariantList{call.argument(QStringLiteral("n")), QByteArray("\x01\x02", 2)});
        }
    });
    auto app = applicationChannel(QStringLiteral("t/echo"));
    QVariant value;
    QString failure;
    const QVariantMap args{{QStringLiteral("n"), 42}, {QStringLiteral("nested"), QVariantList{true, 1.5, QString()}}};
    QVERIFY(test::runTask(invokeInto(app, QStringLiteral("echo"), args, &value, &failure)));
    QCOMPARE(failure, QStringLiteral("ok"));
    QCOMPARE(seen, args);
    QCOMPARE(value.toList().at(0).toInt(), 42);
    QCOMPARE(value.toList().at(1).toByteArray(), QByteArray("\x01\x02", 2));

    QVERIFY(test::runTask(invokeInto(app, QStringLiteral("fail"), {}, &value, &failure)));
    QCOMPARE(failure, QStringLiteral("platform:CAPTURE_FAILED/截图失败"));

    QVERIFY(test::runTask(invokeInto(app, QStringLiteral("later"), {}, &value, &failure)));
    QCOMPARE(failure, QStringLiteral("ok"));
    QCOMPARE(value.toString(), QStringLiteral("done"));
}

void MethodChannelTest::missingHandlerAndDroppedReplyAreMissingPlugin()
{
    auto app = applicationChannel(QStringLiteral("t/none"));
    QVariant value;
    QString failure;
    QVERIFY(test::runTask(invokeInto(app, QStringLiteral("anything"), {}, &value, &failure)));
    QCOMPARE(failure, QStringLiteral("missing"));

    // A handler that never answers must not leave the caller waiting forever.
    hostSide(QStringLiteral("t/none")).setMethodCallHandler([](const MethodCall &, const MethodReply &) {});
    QVERIFY(test::runTask(invokeInto(app, QStringLiteral("anything"), {}, &value, &failure)));
    QCOMPARE(failure, QStringLiteral("missing"));

    // The third way to the same result: no handler, a reply dropped unanswered and an explicit
    // notImplemented() all reach the caller as a missing plugin.
    hostSide(QStringLiteral("t/none")).setMethodCallHandler([](const MethodCall &, const MethodReply &r) {
        r.notImplemented();
    });
    QVERIFY(test::runTask(invokeInto(app, QStringLiteral("anything"), {}, &value, &failure)));
    QCOMPARE(failure, QStringLiteral("missing"));
}

void MethodChannelTest::refusesArgumentsThatAreNotPlainData()
{
    // An invalid QVariant counts as plain data, since it is how "no value" travels inside a list.
    QVERIFY(isPlainData(QVariantMap{{QStringLiteral("a"), QVariantList{1, QStringLiteral("x"), QVariant()}}}));
    QVERIFY(!isPlainData(QVariant::fromValue(QPointer<QObject>())));
    // The date sits inside a map, so the check has to descend into containers and not stop at the
    // outer type.
    QVERIFY(!isPlainData(QVariantMap{{QStringLiteral("when"), QDateTime::currentDateTime()}}));
    bool refused = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            // Call and await are both inside the try, so the test holds whether the refusal is
            // thrown at once or through the task.
            auto call = applicationChannel(QStringLiteral("t/x")).invokeMethod(QStringLiteral("m"), QDateTime());
            co_await call;
        } catch (const std::invalid_argument &) {
            refused = true;
        }
    };
    QVERIFY(test::runTask(run()));
    QVERIFY(refused);
}

void HostChannelsTest::init()
{
    ChannelLink::resetForTests();
    Logger::resetForTests();
    setLoginStatusRetryUnitForTests(5ms);
    DeepLink::instance().resetForTests(5ms);
}

void HostChannelsTest::cleanup()
{
    // The unit is process-wide; left at 5 ms it would carry over into tests that run later.
    setLoginStatusRetryUnitForTests(300ms);
    DeepLink::instance().resetForTests();
}

void HostChannelsTest::loginStatusRetriesSixTimesThenStops()
{
    // No host handler is set, so every attempt fails. Retries are numbered 0 to 5, which makes six
    // failure lines, one of them with count 5, and then a single line on giving up.
    QVERIFY(test::runTask(setLoginStatus(true)));
    QCOMPARE(countLines(QStringLiteral("通知原生端登录状态失败: ")), 6);
    QCOMPARE(countLines(QStringLiteral("(重试次数: 5)")), 1);
    QCOMPARE(countLines(QStringLiteral("已达到最大重试次数")), 1);
}

void HostChannelsTest::newerLoginStatusCancelsOlderRetries()
{
    // Regression: an older chain's retried `true` landed after a newer `false`.
    // The older call's failure is held back until the newer chain has started,
    // so the order does not hang on timers.
    QList<bool> calls;
    QList<bool> received;
    std::optional<MethodReply> held;
    bool newerFailed = false;
    hostSide(channel_names::screenshot).setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
        const bool value = call.argument(QStringLiteral("isLoggedIn")).toBool();
        calls.append(value);
        // Only the first `true` is held. Storing a copy of the reply also keeps the call open;
        // returning without one would drop the reply and fail the call at once.
        if (value && !held) {
            held = reply;
            return;
        }
        if (!value && !newerFailed) {
            newerFailed = true;
            reply.error(QStringLiteral("BUSY"), QStringLiteral("busy"));
            return;
        }
        // `received` lists only values that were accepted, `calls` every attempt. A retry by the
        // older chain would show up as a second `true` in `calls`.
        received.append(value);
        reply.success(true);
    });
    auto first = setLoginStatus(true);
    QVERIFY(test::waitUntil([&] { return held.has_value(); }));
    auto second = setLoginStatus(false); // fails once, then lands
    QVERIFY(test::waitUntil([&] { return newerFailed; }));
    // Released only after the newer chain has failed once, so both chains have a retry
    // outstanding. The newer one must land and the older one must end without calling again.
    held->error(QStringLiteral("BUSY"), QStringLiteral("busy")); // the older chain now waits for its retry
    QVERIFY(test::waitUntil([&] { return first.isReady() && second.isReady(); }));
    QCOMPARE(received, QList<bool>{false});
    QCOMPARE(calls, (QList<bool>{true, false, false}));
    QCOMPARE(countLines(QStringLiteral("已通知原生端登录状态: false")), 1);
    QCOMPARE(countLines(QStringLiteral("已通知原生端登录状态: true")), 0);
}

void HostChannelsTest::ocrAvailability_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("expected");
    QTest::newRow("no plugin") << 0 << false;
    QTest::newRow("answers none") << 1 << false;
    QTest::newRow("platform failure") << 2 << false;
    QTest::newRow("available") << 3 << true;
}

void HostChannelsTest::ocrAvailability()
{
    QFETCH(int, mode);
    QFETCH(bool, expected);
    // Mode 0 sets no handler at all, which is the "no plugin" row. Mode 1 answers successfully but
    // without a value, and that must read as not available.
    if (mode > 0) {
        hostSide(channel_names::visionOcr).setMethodCallHandler([mode](const MethodCall &, const MethodReply &r) {
            if (mode == 1)
                r.success();
            else if (mode == 2)
                r.error(QStringLiteral("OCR_FAILED"));
            else
                r.success(true);
        });
    }
    QCOMPARE(test::runTaskValue(VisionOcrChannel::isAvailable()), expected);
}

void HostChannelsTest::deepLinkHandshakeAndUrls()
{
    int readyCalls = 0;
    // The host answers "ready" only on the third try, then sends what it held back.
    auto host = hostSide(channel_names::deepLink);
    host.setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
        if (call.method != QStringLiteral("ready"))
            return reply.notImplemented();
        // Tries 1 and 2 are refused, try 3 is accepted, so the final count of 3 also shows that
        // the handshake stopped after its success.
        if (++readyCalls < 3)
            return reply.error(QStringLiteral("NOT_READY"));
        reply.success();
        host.invokeMethodNoReply(QStringLiteral("onUrl"), 7); // not a text: ignored
        host.invokeMethodNoReply(QStringLiteral("onUrl"),
                                 QStringLiteral("corvana://mcp-oauth-callback?code=A%20b&state=s1"));
    });
    QStringList urls;
    QObject::connect(&DeepLink::instance(), &DeepLink::urlReceived, this, [&](const QString &u) { urls.append(u); });
    // Started twice on purpose: a second handshake running beside the first would raise the number
    // of ready calls or deliver the address twice.
    DeepLink::instance().start();
    DeepLink::instance().start();
    QVERIFY(test::waitUntil([&] { return !urls.isEmpty(); }));
    QCOMPARE(readyCalls, 3);
    // The address must arrive exactly as sent, with `%20` still encoded; decoding it is left to
    // the receiver.
    QCOMPARE(urls, QStringList{QStringLiteral("corvana://mcp-oauth-callback?code=A%20b&state=s1")});
    QCOMPARE(countLines(QStringLiteral("握手 30 次未应答")), 0);
    // The slot writes to the local `urls`, while its context object outlives this function. Left
    // connected, a later address would be appended to a list that is gone.
    QObject::disconnect(&DeepLink::instance(), nullptr, this, nullptr);
}
