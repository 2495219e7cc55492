#include "summary_fixture.h"
#include "summary_test.h"

#include "app/core/json_reader.h"
#include "app/crm/deals/summary/sales_summary_api.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_summary_routes.h"

#include <QTest>
#include <QTimeZone>

namespace corvana::test {

namespace {

QString localTimeText(const QString &format)
{
    return QDateTime(QDate(2024, 5, 1), QTime(8, 5, 9), QTimeZone::utc()).toLocalTime().toString(format);
}

} // namespace

void SalesSummaryRecordTest::strictReading_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reads");
    QTest::newRow("complete") << QString() << true;
    QTest::newRow("no status") << QStringLiteral(R"({"status":null})") << false;
    QTest::newRow("numeric id") << QStringLiteral(R"({"id":7})") << false;
    QTest::newRow("no created_at") << QStringLiteral(R"({"created_at":null})") << false;
    QTest::newRow("bad created_at") << QStringLiteral(R"({"created_at":"gestern"})") << false;
    QTest::newRow("count as text") << QStringLiteral(R"({"cycle_days":"12"})") << false;
    QTest::newRow("unshown field mistyped") << QStringLiteral(R"({"decision_chain":3})") << false;
    QTest::newRow("no deal is a shared review") << QStringLiteral(R"({"project_id":null})") << true;
    QTest::newRow("unknown status still reads") << QStringLiteral(R"({"status":"archived"})") << true;
}

void SalesSummaryRecordTest::strictReading()
{
    QFETCH(QString, change);
    QFETCH(bool, reads);
    Json data = fullSummaryJson();
    if (!change.isEmpty())
        data.update(*json::parse(change));
    bool read = true;
    try {
        (void)SalesSummary::fromJson(data);
    } catch (const JsonReadError &) {
        read = false;
    }
    QCOMPARE(read, reads);
}

void SalesSummaryRecordTest::countsDropTheirFraction()
{
    const SalesSummary s = fullSummary();
    QCOMPARE(s.cycleDays, std::optional<qint64>(12));
    QCOMPARE(s.followupCount, std::optional<qint64>(8));
    QVERIFY(s.isDone());
    QCOMPARE(s.createdAt, DateTime::utc(2024, 5, 1, 8, 5, 9));
}

void SalesSummaryRecordTest::lookupByDeal()
{
    auto make = [](const QString &id, const std::optional<QString> &deal, const QString &outcome) {
        return SalesSummary::fromJson(summary_routes::summaryJson(id, deal, outcome, QStringLiteral("done")));
    };
    const QList<SalesSummary> list{make(QStringLiteral("s0"), std::nullopt, QStringLiteral("won")),
                                   make(QStringLiteral("s2"), QStringLiteral("p2"), QStringLiteral("lost")),
                                   make(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("won"))};
    const QString won = QStringLiteral("won");
    auto idOf = [](const SalesSummaryMatch &m) { return m.summary ? m.summary->id : QStringLiteral("none"); };

    auto own = salesSummaryForDeal(list, won, QStringLiteral("p1"));
    QCOMPARE(idOf(own), QStringLiteral("s1"));
    QVERIFY(!own.shared);
    auto shared = salesSummaryForDeal(list, won, QStringLiteral("p3"));
    QCOMPARE(idOf(shared), QStringLiteral("s0"));
    QVERIFY(shared.shared);
    QCOMPARE(idOf(salesSummaryForDeal(list, won, QStringLiteral("p3"), false)), QStringLiteral("none"));
    QCOMPARE(idOf(salesSummaryForDeal(list, QStringLiteral("lost"), QStringLiteral("p3"))), QStringLiteral("none"));
    QCOMPARE(idOf(salesSummaryForDeal(list, std::nullopt, QStringLiteral("p3"))), QStringLiteral("none"));
    QCOMPARE(idOf(salesSummaryForDeal(list, won, std::nullopt)), QStringLiteral("s0"));
    QCOMPARE(idOf(salesSummaryForDeal({}, won, std::nullopt)), QStringLiteral("none"));
}

void SalesSummaryRecordTest::clipboardText()
{
    const QString time = localTimeText(QStringLiteral("yyyy年MM月dd日 HH:mm:ss"));
    // Every list field comes fenced or without commas, as the model writes them.
    const QString wonText = QStringLiteral("【成交总结】华星科技\n生成时间：") + time
        + QStringLiteral("\n\n销售周期：12 天\n跟进次数：8 次\n阶段变更：3 次\n\n"
                         "【客户洞察】\n真实痛点：交付慢、报价高、售后弱、培训少\n选择原因：价格合适\n服务好\n\n"
                         "【成功因素】\n• 快速响应\n• 方案贴合\n\n"
                         "【有效动作】\n✓ 现场演示\n效果好\n✓ 试用\n\n"
                         "【改进建议】\n• 改进领域：报价\n  改进建议：提前准备\n");
    QCOMPARE(formatSalesSummaryText(fullSummary(), QStringLiteral("华星科技"), true), wonText);

    const QString lost = formatSalesSummaryText(fullSummary(QStringLiteral("lost")), QStringLiteral("华星科技"), false);
    QVERIFY(lost.startsWith(QStringLiteral("【流失分析】华星科技\n")));
    QVERIFY(lost.contains(QStringLiteral("流失原因：价格合适")));
    QVERIFY(lost.contains(QStringLiteral("【失败原因】\n• 价格\n\n")));
    QCOMPARE(formatSalesSummaryText(std::nullopt, QStringLiteral("华星科技"), true), QString());
}

void SalesSummaryRecordTest::clipboardWithoutCounts()
{
    const auto bare = SalesSummary::fromJson(summary_routes::summaryJson(
        QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("lost"), QStringLiteral("done"),
        QStringLiteral("2024-05-01T08:05:09Z")));
    QCOMPARE(formatSalesSummaryText(bare, QStringLiteral("X"), false),
             QStringLiteral("【流失分析】X\n生成时间：") + localTimeText(QStringLiteral("yyyy年MM月dd日 HH:mm:ss"))
                 + QStringLiteral("\n\n\n"));
}

void SalesSummaryRecordTest::restCalls()
{
    SyncFixture fx;
    const QString client = QStringLiteral("k1");
    summary_routes::routeSummaries(fx.backend(), client, {fullSummaryJson()});
    const auto listed = runTaskValue(apiListSalesSummaries(client));
    QVERIFY(listed && listed->size() == 1);
    QCOMPARE(fx.backend().requestsTo(summary_routes::listPath(client)).front().query(QStringLiteral("device_id")),
             QStringLiteral("dev-1"));

    // One unreadable entry fails the whole list.
    Json broken = fullSummaryJson();
    broken.erase("status");
    summary_routes::routeSummaries(fx.backend(), client, {fullSummaryJson(), broken});
    QVERIFY(!runTaskValue(apiListSalesSummaries(client)));
    fx.backend().route("GET", summary_routes::listPath(client), FakeReply::json(R"({"detail":"x"})", 500));
    QVERIFY(!runTaskValue(apiListSalesSummaries(client)));
    fx.backend().route("GET", summary_routes::listPath(client), FakeReply::json("{}"));
    QCOMPARE(runTaskValue(apiListSalesSummaries(client))->size(), 0);

    summary_routes::routeGenerate(fx.backend(), client);
    const auto started = runTaskValue(apiGenerateSalesSummary(client, QStringLiteral("p 1")));
    QVERIFY(started && started->success);
    const RecordedRequest sent = fx.backend().requestsTo(summary_routes::generatePath(client)).front();
    QCOMPARE(sent.query(QStringLiteral("project_id")), QStringLiteral("p 1"));
    QCOMPARE(sent.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QVERIFY(sent.body.isEmpty());

    struct Case
    {
        FakeReply reply;
        bool answered;
        QString detail;
    };
    const QList<Case> cases{
        {FakeReply::json(R"({"detail":"本月AI额度已用完"})", 400), true, QStringLiteral("本月AI额度已用完")},
        {FakeReply::json(R"({"success":false,"detail":"无可分析数据"})"), true, QStringLiteral("无可分析数据")},
        {FakeReply::json("{}", 500), true, QStringLiteral("服务器错误，请稍后重试")},
        {FakeReply::json(R"("busy")"), false, QString()},
    };
    for (const Case &c : cases) {
        summary_routes::routeGenerate(fx.backend(), client, c.reply);
        const auto answer = runTaskValue(apiGenerateSalesSummary(client, std::nullopt));
        QCOMPARE(bool(answer), c.answered);
        if (answer) {
            QVERIFY(!answer->success);
            QCOMPARE(answer->detail.value_or(QString()), c.detail);
        }
    }
    QCOMPARE(fx.backend().requestsTo(summary_routes::generatePath(client)).back().query(QStringLiteral("project_id")),
             QString());
}

} // namespace corvana::test
