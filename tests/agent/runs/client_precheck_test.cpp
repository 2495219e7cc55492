/*
 * Checks that a request to act for a client gets a question back when it does not say which one,
 * and no question when a client is named. A table pairs each message with the exact question
 * expected, worded by three helpers for writes, reads and vague references, and one slot holds the
 * precheck to it. The last case sends such a message through the run layer to see the question
 * come out as a finished reply.
 */
#include "tests/agent/runs/client_precheck_test.h"

#include "app/agent/engine/react_engine.h"
#include "app/agent/engine/routing/fast_path.h"
#include "app/agent/engine/run/client_precheck.h"
#include "tests/support/test_env.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace corvana::test {

namespace {

QString writeQuestion(const QString &action)
{
    return u"要执行「"_s + action + u"」操作需要指定客户。请先在左侧选中一个客户，或者告诉我为哪个客户操作。"_s;
}

QString readQuestion(const QString &action)
{
    return u"要查看「"_s + action + u"」需要指定客户。请先在左侧选中一个客户，或者告诉我查看哪个客户的信息。"_s;
}

QString vagueQuestion(const QString &ref)
{
    return u"您提到的「"_s + ref + u"」需要明确指向哪个客户。请先在左侧选中一个客户，或者告诉我具体的客户名称。"_s;
}

} // namespace

void ClientPrecheckTest::precheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("question"); // empty: none
    QTest::newRow("记跟进") << u"记跟进"_s << writeQuestion(u"记跟进"_s);
    // The question quotes the matched action 记跟进, not the typed text with its 帮我 and white space.
    QTest::newRow("帮我记跟进, padded") << u"  帮我记跟进\n"_s << writeQuestion(u"记跟进"_s);
    QTest::newRow("添加联系人") << u"添加联系人 张经理"_s << writeQuestion(u"添加联系人"_s);
    QTest::newRow("named with 科技") << u"给华为科技记跟进"_s << QString();
    QTest::newRow("named after 为") << u"为张三写跟进"_s << QString();
    QTest::newRow("named company") << u"北京华为有限公司的跟进记录"_s << QString();
    // Only the matched phrase is quoted: 查看跟进记录 asks about 查看跟进, without 记录.
    QTest::newRow("first read match") << u"查看跟进记录"_s << readQuestion(u"查看跟进"_s);
    QTest::newRow("合同列表") << u"合同列表"_s << readQuestion(u"合同列表"_s);
    QTest::newRow("商机列表") << u"打开商机列表"_s << readQuestion(u"商机列表"_s);
    QTest::newRow("这个客户, read") << u"这个客户的跟进记录"_s << vagueQuestion(u"这个客户"_s);
    QTest::newRow("那个客户, write") << u"那个客户写战报"_s << vagueQuestion(u"那个客户"_s);
    QTest::newRow("他们的合同") << u"看看他们的合同列表"_s << vagueQuestion(u"他们的合同"_s);
    // A vague reference alone, with nothing to do for it, asks nothing.
    QTest::newRow("vague, no action") << u"那个客户挺难搞的"_s << QString();
    QTest::newRow("这家公司") << u"这家公司的合同列表"_s << vagueQuestion(u"这家公司"_s);
    // "给…记" names a client only when what stands there is no vague reference.
    QTest::newRow("vague reference is no name") << u"给那个客户记跟进"_s << vagueQuestion(u"那个客户"_s);
    QTest::newRow("pronoun statement") << u"他们说下周签约，帮我记跟进"_s << QString();
    QTest::newRow("pronoun after a comma") << u"帮我记跟进，他已经同意了"_s << QString();
    // ECMAScript white space includes U+3000; QRegularExpression's \s does not.
    QTest::newRow("pronoun after an ideographic space") << u"帮我记跟进\u3000他已经同意了"_s << QString();
    // The 他 inside 其他 is no pronoun, so the client is still unknown and the question is due.
    QTest::newRow("pronoun inside a word") << u"帮我记跟进其他已经同意了"_s << writeQuestion(u"记跟进"_s);
    QTest::newRow("unrelated") << u"今天天气"_s << QString();
    QTest::newRow("blank") << u" \u3000 "_s << QString();
}

void ClientPrecheckTest::precheck()
{
    QFETCH(QString, text);
    QFETCH(QString, question);
    const ClientReferenceCheck check = clientReferencePrecheck(text);
    // The flag and the message have to agree: a row with an empty question expects no need for a
    // client and an empty message.
    QCOMPARE(check.needsClient, !question.isEmpty());
    QCOMPARE(check.message, question);
}

void ClientPrecheckTest::runnerAsksFirst()
{
    // No engine: a question must come before any run is tried.
    LocalAgentRunner runner(nullptr, nullptr, false);
    const RunnerView view =
        runTaskValue(runner.run(u" 帮我记跟进 "_s, u"local-agent"_s, Json::array(), false, false)).routerView();
    QCOMPARE(view.text, writeQuestion(u"记跟进"_s));
    QCOMPARE(view.source, u"clarify_precheck"_s);
    QCOMPARE(view.status, u"clarify"_s);
    QCOMPARE(view.iterations, qint64(0));
    // The whole map is compared, so the reply may carry nothing beside its type.
    QVERIFY(view.data == (Json{{"type", "clarify"}}));
    QVERIFY(!view.intent);

    // Past the precheck a runner without an engine has nothing to run the turn on.
    const LocalRunResult next =
        runTaskValue(runner.run(u"今天天气"_s, u"local-agent"_s, Json::array(), false, false));
    QCOMPARE(next.source, u"degraded"_s);
    QCOMPARE(next.intent, std::optional<QString>(u"unknown"_s));
}

} // namespace corvana::test

#include "moc_client_precheck_test.cpp"
