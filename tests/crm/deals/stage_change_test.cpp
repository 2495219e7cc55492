#include "deals_test.h"

#include "app/crm/deals/project.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/crm/deals/stages/stage_change.h"
#include "app/crm/deals/widgets/project_form_dialog.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/support/test_env.h"

#include <QLineEdit>
#include <QTest>

namespace corvana::test {

namespace {

std::optional<QString> stage(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

void StageChangeTest::kinds_data()
{
    QTest::addColumn<QString>("newer");
    QTest::addColumn<QString>("older");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("kind");
    QTest::newRow("advance") << "negotiating" << "proposing" << true << "advance";
    QTest::newRow("rollback") << "proposing" << "negotiating" << true << "rollback";
    QTest::newRow("reactivate after won") << "qualifying" << "won" << true << "reactivate";
    QTest::newRow("reactivate after lost") << "initial" << "lost" << true << "reactivate";
    QTest::newRow("won after lost") << "won" << "lost" << true << "closed";
    QTest::newRow("lost after won") << "lost" << "won" << true << "lost";
    QTest::newRow("same stage") << "proposing" << "proposing" << false << "advance";
    QTest::newRow("oldest with a stage") << "proposing" << "" << true << "none";
    QTest::newRow("no stage") << "" << "proposing" << false << "none";
    // An unknown key sits at −1, below every stage.
    QTest::newRow("unknown newer") << "custom" << "initial" << true << "rollback";
    QTest::newRow("unknown older") << "initial" << "custom" << true << "advance";
}

void StageChangeTest::kinds()
{
    QFETCH(QString, newer);
    QFETCH(QString, older);
    QFETCH(bool, marked);
    QFETCH(QString, kind);
    QCOMPARE(isStageChange(stage(newer), stage(older)), marked);
    QCOMPARE(stageChangeKind(stage(newer), stage(older)), kind);
}

void StageChangeTest::bannerTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("label");
    QTest::newRow("closed") << "closed" << int(StageChangeType::closed) << "已成交";
    QTest::newRow("lost") << "lost" << int(StageChangeType::lost) << "已流失";
    QTest::newRow("reactivate") << "reactivate" << int(StageChangeType::reactivate) << "重新激活";
    QTest::newRow("rollback") << "rollback" << int(StageChangeType::rollback) << "销售阶段回退";
    QTest::newRow("advance") << "advance" << int(StageChangeType::advance) << "销售阶段推进";
    QTest::newRow("none") << "none" << int(StageChangeType::none) << "";
    QTest::newRow("other text") << "Closed" << int(StageChangeType::none) << "";
}

void StageChangeTest::bannerTexts()
{
    QFETCH(QString, kind);
    QFETCH(int, type);
    QFETCH(QString, label);
    QCOMPARE(int(stageChangeTypeFromText(kind)), type);
    QCOMPARE(stageChangeLabel(stageChangeTypeFromText(kind)), label);
}

void StageChangeTest::labelsAndOpenness()
{
    QCOMPARE(stageLabelOrUnknown(QStringLiteral("negotiating")), QStringLiteral("谈判中"));
    QCOMPARE(stageLabelOrUnknown(QStringLiteral("custom")), QStringLiteral("未知"));
    Project p;
    for (const auto &[key, open] : {std::pair{"initial", true}, {"negotiating", true}, {"won", false}, {"lost", false},
                                    {"custom", true}}) {
        p.salesStage = QString::fromLatin1(key);
        QCOMPARE(isProjectOpen(p), open);
        QCOMPARE(isProjectClosed(p), !open);
    }
}

// ---------------------------------------------------------------- the deal form

void DealFormTest::duplicateRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("own");
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("padded name of another deal") << " A " << "" << true;
    QTest::newRow("exact name of another deal") << "A" << "" << true;
    QTest::newRow("case counts") << "a" << "" << false;
    QTest::newRow("blank") << "   " << "" << false;
    QTest::newRow("edit keeps its own name") << "B" << "B" << false;
    QTest::newRow("edit takes a sibling's name") << "A " << "B" << true;
}

void DealFormTest::duplicateRule()
{
    QFETCH(QString, typed);
    QFETCH(QString, own);
    QFETCH(bool, duplicate);
    const QStringList names{QStringLiteral("A"), QStringLiteral("B")};
    QCOMPARE(ProjectFormDialog::isDuplicateName(typed, names, stage(own)), duplicate);
}

void DealFormTest::createFormResult()
{
    std::optional<std::optional<ProjectFormResult>> closed;
    ProjectFormDialog form(std::nullopt, {QStringLiteral("A")},
                           [&](std::optional<ProjectFormResult> r) { closed = std::move(r); });
    QCOMPARE(form.title(), QStringLiteral("新建商机"));
    QCOMPARE(form.confirmButton()->label(), QStringLiteral("创建"));
    QCOMPARE(form.chosenStage(), QStringLiteral("initial"));
    QVERIFY(!form.confirmButton()->hasAction());
    QLineEdit *name = form.field(QStringLiteral("name"))->lineEdit();
    // insert() edits as a user does (textEdited); keyClicks only types ASCII.
    name->insert(QStringLiteral(" A "));
    QVERIFY(form.isDuplicate());
    QVERIFY(!form.duplicateLine()->isHidden());
    QVERIFY(!form.confirmButton()->hasAction());
    name->selectAll();
    name->insert(QStringLiteral(" 新商机 "));
    QVERIFY(!form.isDuplicate());
    QVERIFY(form.duplicateLine()->isHidden());
    QVERIFY(form.confirmButton()->hasAction());
    form.chooseStage(QString()); // an empty choice is ignored
    form.chooseStage(QStringLiteral("proposing"));
    form.field(QStringLiteral("budget"))->lineEdit()->insert(QStringLiteral(" 10万 "));
    form.confirmButton()->activate();
    QVERIFY(closed && *closed);
    const ProjectFormResult &r = **closed;
    QCOMPARE(r.name, QStringLiteral("新商机"));
    QCOMPARE(r.salesStage, QStringLiteral("proposing"));
    QCOMPARE(r.budget, std::optional<QString>(QStringLiteral("10万")));
    QVERIFY(!r.projectType && !r.notes);
}

void DealFormTest::editFormKeepsItsOwnName()
{
    Project deal;
    deal.id = QStringLiteral("p1");
    deal.name = QStringLiteral("B");
    deal.salesStage = QStringLiteral("negotiating");
    deal.projectType = QStringLiteral("续约");
    deal.notes = QStringLiteral("旧备注");
    std::optional<std::optional<ProjectFormResult>> closed;
    ProjectFormDialog form(deal, {QStringLiteral("A"), QStringLiteral("B")},
                           [&](std::optional<ProjectFormResult> r) { closed = std::move(r); });
    QCOMPARE(form.title(), QStringLiteral("编辑商机"));
    QCOMPARE(form.confirmButton()->label(), QStringLiteral("保存"));
    QCOMPARE(form.field(QStringLiteral("name"))->text(), QStringLiteral("B"));
    QCOMPARE(form.field(QStringLiteral("type"))->text(), QStringLiteral("续约"));
    QCOMPARE(form.chosenStage(), QStringLiteral("negotiating"));
    QVERIFY(!form.isDuplicate());
    QVERIFY(form.confirmButton()->hasAction());
    // The user empties the notes: that field is sent empty, the untouched budget not at all.
    form.field(QStringLiteral("notes"))->setText(QString());
    form.confirmButton()->activate();
    QVERIFY(closed && *closed);
    QCOMPARE((*closed)->notes, std::optional<QString>(QString()));
    QCOMPARE((*closed)->projectType, std::optional<QString>(QStringLiteral("续约")));
    QVERIFY(!(*closed)->budget);

    // "取消" answers nothing.
    closed.reset();
    ProjectFormDialog other(deal, {}, [&](std::optional<ProjectFormResult> r) { closed = std::move(r); });
    other.cancelButton()->activate();
    QVERIFY(closed && !*closed);
}

void DealFormTest::stagePickIsShown_data()
{
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("keyboard") << true;
}

// The drop-down kept showing the deal's old stage after a pick, though 保存 stored the new one.
void DealFormTest::stagePickIsShown()
{
    QFETCH(bool, keyboard);
    ThemedWindow host(AppThemeMode::light, QSize(640, 720));
    QVERIFY(host.show());
    Project deal;
    deal.id = QStringLiteral("p1");
    deal.name = QStringLiteral("二期");
    deal.salesStage = QStringLiteral("negotiating");
    auto editing = ProjectFormDialog::show(&host.window, deal, {QStringLiteral("二期")});
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<ProjectFormDialog *>(); }));
    auto *form = DialogRoute::topmost()->findChild<ProjectFormDialog *>();
    FormDropdown *box = form->stageDropdown();
    QVERIFY(waitUntil([&] { return box->isVisible(); }));
    QCOMPARE(box->shownText(), salesStageLabel(QStringLiteral("negotiating")));

    // Mouse: the third row (方案报价); keyboard: one step down from the ticked row (已成交).
    const QString picked = keyboard ? QStringLiteral("won") : QStringLiteral("proposing");
    if (keyboard) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    } else {
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    }
    QVERIFY(waitUntil([&] { return box->popup() != nullptr; }));
    AnchoredMenu *menu = box->popup();
    if (keyboard) {
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    } else {
        QCOMPARE(menu->entries().at(2).value.toString(), picked);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(2).center());
    }
    QVERIFY(waitUntil([&] { return !box->isOpen(); }));
    QCOMPARE(box->value().toString(), picked);
    QCOMPARE(box->shownText(), salesStageLabel(picked));
    QCOMPARE(form->chosenStage(), picked);

    CorvanaButton *save = form->confirmButton();
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    const auto result = runTaskValue(std::move(editing));
    QVERIFY(result);
    QCOMPARE(result->salesStage, picked);
}

} // namespace corvana::test
