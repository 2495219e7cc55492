/*
 * Checks when one user request is cut into several sub-goals and when it stays a single turn. The
 * table runs whole requests through planDecomposition and compares intent, text, order and the
 * truncation flag; helpers() then tests the splitting, merging and routing functions on their own,
 * which makes it easier to see which rule broke. A plan without sub-goals is the normal answer for
 * a request that is not split.
 */
#include "engine_tests.h"

#include "app/agent/engine/goals/decomposition.h"

#include <QTest>

using namespace corvana;
using namespace Qt::StringLiterals;

void DecompositionTest::plans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("goals"); // "intent|text" per sub-goal; empty: one turn
    QTest::addColumn<bool>("truncated");

    const QStringList single;
    QTest::newRow("empty") << QString() << single << false;
    // Asking for an excel file keeps the request whole, although the same ； does cut the text in
    // the "read and web" row.
    QTest::newRow("excel") << u"帮我导出客户列表为excel；再帮我搜索华为的新闻"_s << single << false;
    QTest::newRow("PDF") << u"生成PDF报告"_s << single << false;
    QTest::newRow("one fragment") << u"客户有多少"_s << single << false;
    QTest::newRow("read and web") << u"查一下客户数量；再帮我搜索华为的新闻"_s
                                  << QStringList{u"INT-CRM-READ|查一下客户数量"_s, u"INT-EXPLICIT-WEB|再帮我搜索华为的新闻"_s}
                                  << false;
    // The ？ stays with the first goal while the connective 另外 is dropped. When a comma is the cut,
    // as further down, the comma goes too.
    QTest::newRow("connective after ？") << u"华为最近怎么样？另外客户有多少"_s
                                         << QStringList{u"INT-HYBRID-INTEL|华为最近怎么样？"_s, u"INT-CRM-READ|客户有多少"_s}
                                         << false;
    QTest::newRow("connective after 。") << u"客户有多少。另外帮我写跟进"_s
                                         << QStringList{u"INT-CRM-READ|客户有多少。"_s, u"INT-WRITE-FLOW|帮我写跟进"_s}
                                         << false;
    QTest::newRow("connective mid-sentence") << u"客户有多少另外帮我写跟进"_s << single << false;
    QTest::newRow("comma connective") << u"客户有多少，再帮我搜索华为的新闻"_s
                                      << QStringList{u"INT-CRM-READ|客户有多少"_s, u"INT-EXPLICIT-WEB|帮我搜索华为的新闻"_s}
                                      << false;
    // Both halves are writes, a pair that isWorthSplitting refuses, so the request remains one
    // turn.
    QTest::newRow("two writes") << u"帮我记跟进；写战报"_s << single << false;
    // Three fragments shrink to two goals, because the repeated read is merged with its neighbour.
    QTest::newRow("repeat merged") << u"客户有多少；客户有多少；华为最近怎么样"_s
                                   << QStringList{u"INT-CRM-READ|客户有多少"_s, u"INT-HYBRID-INTEL|华为最近怎么样"_s} << false;
    // Four goals are the limit here: the fifth line is dropped and truncated reports it. The
    // number prefixes stay in the text after a newline cut, whereas the CR-only row loses them.
    QTest::newRow("five lines truncated")
        << u"1. 客户有多少\n2. 华为最近怎么样\n3. 帮我写跟进\n4. 什么是SPIN销售法\n5. 搜索华为的新闻"_s
        << QStringList{u"INT-CRM-READ|1. 客户有多少"_s, u"INT-HYBRID-INTEL|2. 华为最近怎么样"_s,
                       u"INT-WRITE-FLOW|3. 帮我写跟进"_s, u"INT-GENERAL-KNOWLEDGE|4. 什么是SPIN销售法"_s}
        << true;
    QTest::newRow("numbered on one line") << u"1. 客户有多少 2. 华为最近怎么样"_s << single << false;
    QTest::newRow("numbered, CR only") << u"1. 客户有多少\r2. 华为最近怎么样"_s
                                       << QStringList{u"INT-CRM-READ|客户有多少"_s, u"INT-HYBRID-INTEL|华为最近怎么样"_s}
                                       << false;
    QTest::newRow("empty first item") << u"1.\r2. 客户有多少\r3. 华为最近怎么样"_s << single << false;
    // This text and the next one each have a route from detectOwnershipRoute, checked in
    // helpers(), and both stay whole. Adding a question about news to the visit gives two goals.
    QTest::newRow("visit preparation") << u"张总是我的客户，明天去拜访，我应该准备什么资料？"_s << single << false;
    QTest::newRow("single sales action") << u"张总是我的客户，明天去演示"_s << single << false;
    QTest::newRow("visit and news") << u"张总是我的客户，明天去拜访，帮我看看他们最近有没有什么新闻"_s
                                    << QStringList{u"INT-WRITE-FLOW|张总是我的客户，明天去拜访"_s,
                                                   u"INT-EXPLICIT-WEB|帮我看看他们最近有没有什么新闻"_s}
                                    << false;
}

void DecompositionTest::plans()
{
    QFETCH(QString, text);
    QFETCH(QStringList, goals);
    QFETCH(bool, truncated);
    const auto plan = planDecomposition(text);
    QStringList got;
    // The strings compared below leave out the index, so it is checked here: it must run from 0
    // without gaps, even after duplicates were merged.
    for (std::size_t i = 0; i < plan.subGoals.size(); ++i) {
        QCOMPARE(plan.subGoals[i].index, int(i));
        got << plan.subGoals[i].intentId + u'|' + plan.subGoals[i].goalText;
    }
    QCOMPARE(got, goals);
    QCOMPARE(plan.truncated, truncated);
}

void DecompositionTest::helpers()
{
    QCOMPARE(splitRequestFragments(u"  "_s), QStringList());
    // A run of newlines and ； acts as one separator and yields no empty fragment. The extra
    // parentheses keep the commas inside the braces from being taken as macro argument separators.
    QCOMPARE(splitRequestFragments(u"先查客户\n\n；然后写跟进"_s), (QStringList{u"先查客户"_s, u"然后写跟进"_s}));
    QCOMPARE(splitRequestFragments(u"先查客户"_s), QStringList{u"先查客户"_s});

    // Two reads are worth splitting even with the same intent; two writes are not, but a write
    // beside a read is.
    QVERIFY(isWorthSplitting({u"INT-CRM-READ"_s, u"INT-CRM-READ"_s}));
    QVERIFY(!isWorthSplitting({u"INT-WRITE-FLOW"_s, u"INT-WRITE-FLOW"_s}));
    QVERIFY(isWorthSplitting({u"INT-WRITE-FLOW"_s, u"INT-CRM-READ"_s}));
    QVERIFY(!isWorthSplitting({u"INT-CRM-READ"_s}));

    // Writes with the same text are both kept, so a repeated write request is not silently lost.
    const std::vector<SubGoal> writes{{0, u"记跟进"_s, u"INT-WRITE-FLOW"_s}, {1, u" 记跟进"_s, u"INT-WRITE-FLOW"_s}};
    QCOMPARE(mergeAdjacentDuplicates(writes).size(), std::size_t(2));
    const std::vector<SubGoal> reads{{0, u"客户有多少"_s, u"INT-CRM-READ"_s}, {1, u"客户有多少 "_s, u"INT-CRM-READ"_s},
                                     {2, u"华为"_s, u"INT-UNKNOWN"_s}};
    // The trailing space does not count, so the first two reads become one, and the goal that had
    // index 2 is renumbered to 1.
    const auto merged = mergeAdjacentDuplicates(reads);
    QCOMPARE(merged.size(), std::size_t(2));
    QCOMPARE(merged[1].index, 1);

    QCOMPARE(detectOwnershipRoute(u"张总是我的客户，明天去拜访，我应该准备什么资料？"_s),
             std::optional<QString>(u"ownership_sales_visit_prep_advice"_s));
    QCOMPARE(detectOwnershipRoute(u"张总是我的客户，明天去演示"_s), std::optional<QString>(u"ownership_sales_action_single"_s));
    QCOMPARE(detectOwnershipRoute(u"客户有多少"_s), std::nullopt);
    // The cut works with the news question before or after the visit. A ？ remains in its fragment,
    // while a comma, here a half-width one, is removed.
    QCOMPARE(splitVisitRequest(u"他们最近有没有什么新闻？明天去拜访要带什么？"_s),
             (QStringList{u"他们最近有没有什么新闻？"_s, u"明天去拜访要带什么？"_s}));
    QCOMPARE(splitVisitRequest(u"明天拜访张总,他们最近有没有新闻"_s),
             (QStringList{u"明天拜访张总"_s, u"他们最近有没有新闻"_s}));
}
