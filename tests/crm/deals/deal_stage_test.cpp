/*
 * Checks that a sales stage carries one label wherever it is shown, that labels read back to stage
 * keys, and that a deal's JSON becomes a record or is refused. Keys such as "won" go through the
 * label functions and the badge, chip and bar, and the resulting texts are compared. The tests
 * share no state, so they can run in any order.
 */
#include "deals_test.h"

#include "app/core/json_reader.h"
#include "app/crm/deals/project.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/crm/deals/stages/stage_change.h"
#include "app/crm/deals/widgets/stage_marks.h"
#include "app/ui_kit/app_palette.h"
#include "tests/crm/deals/stage_label_rows.h"

#include <QTest>

namespace corvana::test {

void DealStageTest::everyLabelReadsBack()
{
    // Key to label and back must end at the same key, so no two stages may share a label: the
    // lookup could return only one of them.
    for (const auto &key : salesStageOrder())
        QCOMPARE(stageKeyByLabel(salesStageLabel(key)), std::optional<QString>(key));
    // The long labels older screens showed, and the short forms, still read back.
    QCOMPARE(stageKeyByLabel(QStringLiteral("初步接触")), std::optional<QString>(QStringLiteral("initial")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("商务谈判")), std::optional<QString>(QStringLiteral("negotiating")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("报价")), std::optional<QString>(QStringLiteral("proposing")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("谈判")), std::optional<QString>(QStringLiteral("negotiating")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("成交")), std::optional<QString>(QStringLiteral("won")));
    QCOMPARE(stageKeyByLabel(QStringLiteral("流失")), std::optional<QString>(QStringLiteral("lost")));
    // 初步 begins the accepted 初步接触 yet reads back as nothing, so a short form counts only when it
    // is known, not because it starts a label.
    QCOMPARE(stageKeyByLabel(QStringLiteral("初步")), std::nullopt);
}

void DealStageTest::oneLabelPerStage_data()
{
    // The shared rows must define the columns key and label, since the test fetches both by name.
    addStageLabelRows();
}

// The deal badge and the stage-change chip once said 商务谈判 where the stage bar said 谈判中.
void DealStageTest::oneLabelPerStage()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(salesStageLabel(key), label);
    QCOMPARE(ProjectStageBadge(key).text(), label);
    const StageTransitionChip chip(QStringLiteral("initial"), key);
    QCOMPARE(chip.newerText(), label);
    QCOMPARE(chip.olderText(), QStringLiteral("初接触"));
    // Some stages draw as a pill, which has no steps, so the label is read from another place.
    // currentStep() is dereferenced unchecked: a row that isn't a pill must name a stage with a
    // step.
    const ProjectStageBar bar(key);
    if (bar.isPill())
        QCOMPARE(bar.pillText(), label);
    else
        QCOMPARE(bar.stepLabel(*bar.currentStep()), label);
    if (key == u"won")
        QCOMPARE(stageChangeLabel(StageChangeType::closed), label);
    if (key == u"lost")
        QCOMPARE(stageChangeLabel(StageChangeType::lost), label);
}

void DealStageTest::unknownStages()
{
    QCOMPARE(salesStageLabel(QStringLiteral("closing")), QStringLiteral("closing"));
    // The label function hands an unknown key back as it came, while the badge shows 未知 instead of
    // the raw key.
    QCOMPARE(ProjectStageBadge(QStringLiteral("closing")).text(), QStringLiteral("未知"));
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
    // An empty key gets the neutral look, whose tint is 15% of the text colour instead of the 12%
    // used for won.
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
    // The budget is free text: 10万元 must come through unchanged, not as a number.
    QTest::newRow("budget text") << QByteArray(R"({"id":"p","company_id":"c","name":"n","budget":"10万元","sales_stage":"won"})")
                                 << true << "won";
}

void DealStageTest::projectRecord()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    QFETCH(QString, stage);
    // The parse result is dereferenced unchecked, so each row needs well-formed JSON; a refused
    // row must fail in fromJson().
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
