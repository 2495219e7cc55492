#include "deals_test.h"

#include "app/core/json_reader.h"
#include "app/crm/deals/project.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/app_palette.h"

#include <QTest>

namespace corvana::test {

void DealStageTest::everyLabelReadsBack()
{
    for (const auto table : {StageLabelTable::stage, StageLabelTable::project, StageLabelTable::followup,
                             StageLabelTable::agent})
        for (const auto &key : salesStageOrder())
            QCOMPARE(stageKeyByLabel(stageLabelIn(table, key)), std::optional<QString>(key));
    // The two labels the back-reading table used to miss.
    QCOMPARE(stageKeyByLabel(QStringLiteral("初步接触")), std::optional<QString>(QStringLiteral("initial")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("商务谈判")), std::optional<QString>(QStringLiteral("negotiating")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("报价")), std::optional<QString>(QStringLiteral("proposing")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("谈判")), std::optional<QString>(QStringLiteral("negotiating")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("成交")), std::optional<QString>(QStringLiteral("won")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("流失")), std::optional<QString>(QStringLiteral("lost")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("初步")), std::nullopt);
}

void DealStageTest::tablesDifferInTwoCells()
{
    QCOMPARE(projectStageLabel(QStringLiteral("negotiating")), QStringLiteral("商务谈判"));
    QCOMPARE(salesStageLabel(QStringLiteral("negotiating")), QStringLiteral("谈判中"));
    QCOMPARE(followupStageLabel(QStringLiteral("initial")), QStringLiteral("初步接触"));
    QCOMPARE(projectStageLabel(QStringLiteral("initial")), QStringLiteral("初接触"));
    QCOMPARE(salesStageLabel(QStringLiteral("closing")), QStringLiteral("closing"));
    QVERIFY(isOpenSalesStage(QStringLiteral("negotiating")));
    QVERIFY(!isOpenSalesStage(QStringLiteral("won")));
    QVERIFY(!isOpenSalesStage(QString()));
}

void DealStageTest::badgeColours()
{
    const AppPalette &p = AppPalette::light();
    const auto won = stageBadgeStyle(QStringLiteral("won"), p);
    QCOMPARE(won.foreground, p.success);
    QCOMPARE(won.background, withAlpha(p.success, 0.12));
    const auto other = stageBadgeStyle(QString(), p);
    QCOMPARE(other.foreground, p.textSecondary);
    QCOMPARE(other.background, withAlpha(p.textSecondary, 0.15));
    QCOMPARE(stageColor(QStringLiteral("negotiating"), AppPalette::dark()), QColor(0x8B, 0x5C, 0xF6));
}

void DealStageTest::projectRecord_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("stage");
    QTest::newRow("no stage") << QByteArray(R"({"id":"p","company_id":"c","name":"n"})") << true << "initial";
    QTest::newRow("null stage") << QByteArray(R"({"id":"p","company_id":"c","name":"n","sales_stage":null})") << true
                                << "initial";
    QTest::newRow("no name") << QByteArray(R"({"id":"p","company_id":"c"})") << false << QString();
    QTest::newRow("bad created_at") << QByteArray(R"({"id":"p","company_id":"c","name":"n","created_at":"昨天"})")
                                    << false << QString();
    QTest::newRow("budget text") << QByteArray(R"({"id":"p","company_id":"c","name":"n","budget":"10万元","sales_stage":"won"})")
                                 << true << "won";
}

void DealStageTest::projectRecord()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    QFETCH(QString, stage);
    const Json data = *json::parse(json);
    if (!reads) {
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)Project::fromJson(data));
        return;
    }
    const Project p = Project::fromJson(data);
    QCOMPARE(p.salesStage, stage);
    QCOMPARE(p.companyId, QStringLiteral("c"));
    if (data.contains("budget"))
        QCOMPARE(p.budget, std::optional<QString>(QStringLiteral("10万元")));
}

} // namespace corvana::test
