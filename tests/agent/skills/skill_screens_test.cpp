#include "skills_fixture.h"
#include "skills_test.h"

#include "app/agent/config/skills/skill_command_prompt.h"
#include "app/agent/config/skills/skill_picker_dialog.h"
#include "app/agent/config/skills/skill_store.h"
#include "app/agent/config/skills/skills_page.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/support/fake_skill_routes.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

LocalSkill registered(const QString &id, const QString &name, const QString &command, bool enabled = true)
{
    LocalSkill skill;
    skill.id = id;
    skill.name = name;
    skill.command = command;
    skill.enabled = enabled;
    return skill;
}

QString allLabelText(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root->window()))
            texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

template<typename T>
T *topmostContent()
{
    DialogRoute *route = DialogRoute::topmost();
    return route ? route->findChild<T *>() : nullptr;
}

} // namespace

void SkillScreensTest::promptRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    const QString rule = QStringLiteral("命令须为 1–64 位小写字母、数字、- 或 _");
    QTest::newRow("upper case") << QStringLiteral("Ab") << rule;
    QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << rule;
    QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << QString();
    QTest::newRow("a name-only skill's name") << QStringLiteral("report") << QStringLiteral("「/report」已被技能「report」使用");
    QTest::newRow("a command") << QStringLiteral("weekly") << QStringLiteral("「/weekly」已被技能「周报」使用");
}

void SkillScreensTest::promptRule()
{
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    const QList<LocalSkill> skills{registered(QStringLiteral("a"), QStringLiteral("Report"), QString()),
                                   registered(QStringLiteral("b"), QStringLiteral("周报"), QStringLiteral("weekly"))};
    const std::optional<QString> got = SkillCommandPromptBody::refusalFor(typed, skills);
    QCOMPARE(got.value_or(QString()), refusal.replace(QStringLiteral("「report」"), QStringLiteral("「Report」")));
}

void SkillScreensTest::promptDialog_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("reason");
    QTest::newRow("dark, invalid") << true << int(SkillCommandPromptReason::invalid);
    QTest::newRow("light, conflict") << false << int(SkillCommandPromptReason::conflict);
    QTest::newRow("light, invalid") << false << int(SkillCommandPromptReason::invalid);
    QTest::newRow("dark, conflict") << true << int(SkillCommandPromptReason::conflict);
}

void SkillScreensTest::promptDialog()
{
    QFETCH(bool, dark);
    QFETCH(int, reason);
    SkillsFixture fx;
    SkillStore::instance().saveLocalSkills({registered(QStringLiteral("b"), QStringLiteral("周报"), QStringLiteral("weekly"))});
    ThemedHost host(dark, QSize(900, 600));
    QVERIFY(host.show());
    SkillCommandPrompt request;
    request.skillName = QStringLiteral("周复盘");
    request.reason = SkillCommandPromptReason(reason);
    request.suggestedCommand = QStringLiteral("  weekly-2  ");
    if (request.reason == SkillCommandPromptReason::conflict) {
        request.conflictingSkillName = QStringLiteral("周报");
        request.conflictingCommand = QStringLiteral("weekly");
    }
    auto asking = promptSkillCommand(&host.window, request);
    QVERIFY(waitUntil([] { return topmostContent<SkillCommandPromptBody>() != nullptr; }));
    SkillCommandPromptBody *body = topmostContent<SkillCommandPromptBody>();
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    const bool conflict = request.reason == SkillCommandPromptReason::conflict;
    QCOMPARE(frame->titleLabel()->text(), conflict ? QStringLiteral("斜杠命令冲突") : QStringLiteral("设置斜杠命令"));
    QCOMPARE(frame->panelWidth(), 480);
    QVERIFY(allLabelText(frame).contains(conflict ? QStringLiteral("「/weekly」已被技能「周报」使用。两个技能不能共用同一个命令")
                                                  : QStringLiteral("「周复盘」的 SKILL.md 没有给出可用的斜杠命令")));
    QVERIFY(body->installButton()->isActive());
    QCOMPARE(body->installButton()->label(), QStringLiteral("安装"));
    // A taken command stays open with the error; the first keystroke clears it.
    body->field()->setText(QStringLiteral("weekly"));
    body->submit();
    QCOMPARE(body->error(), QStringLiteral("「/weekly」已被技能「周报」使用"));
    QVERIFY(savePicture(&host.window, QStringLiteral("skills_prompt_%1_%2.png")
                                          .arg(conflict ? QStringLiteral("conflict") : QStringLiteral("invalid"),
                                               dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    QTest::keyClick(body->field()->lineEdit(), Qt::Key_X);
    QVERIFY(body->error().isEmpty());
    if (conflict) {
        // The close control cancels.
        frame->closeButton()->activate();
        QCOMPARE(runTaskValue(std::move(asking)), std::optional<QString>());
    } else {
        body->field()->setText(QStringLiteral("  weekly-2  "));
        body->submit();
        QCOMPARE(runTaskValue(std::move(asking)), std::optional<QString>(QStringLiteral("weekly-2")));
    }
}

void SkillScreensTest::pickerErrorAndList_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void SkillScreensTest::pickerErrorAndList()
{
    QFETCH(bool, dark);
    SkillsFixture fx;
    SkillStore::instance().saveLocalSkills({registered(QStringLiteral("a"), QStringLiteral("周报"), QStringLiteral("weekly")),
                                            registered(QStringLiteral("b"), QStringLiteral("关掉的"), QStringLiteral("off"), false)});
    SkillStore::instance().saveCloudSkillsCache({skill_routes::cloudSkillJson(QStringLiteral("c1"), QStringLiteral("云端"), true, QStringLiteral("cloud-cmd"))});
    ThemedHost host(dark, QSize(900, 640));
    QVERIFY(host.show());
    int calls = 0;
    SkillPickerDialog::Loader loader = [&calls]() -> QCoro::Task<std::optional<QList<SlashCommandItem>>> {
        ++calls;
        std::optional<QList<SlashCommandItem>> out;
        if (calls > 1)
            out = loadSlashCommandEntries();
        co_return out;
    };
    auto picking = SkillPickerDialog::open(&host.window, loader);
    QVERIFY(waitUntil([] { auto *p = topmostContent<SkillPickerDialog>(); return p && p->showsError(); }));
    SkillPickerDialog *picker = topmostContent<SkillPickerDialog>();
    QVERIFY(allLabelText(picker).contains(QStringLiteral("技能列表加载失败")));
    QVERIFY(picker->retryButton()->isVisibleTo(picker));
    QVERIFY(picker->retryButton()->isActive());
    QCOMPARE(picker->retryButton()->label(), QStringLiteral("重试"));
    QVERIFY(savePicture(&host.window, QStringLiteral("skills_picker_error_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    picker->retryButton()->activate();
    QVERIFY(waitUntil([picker] { return !picker->isLoading() && !picker->showsError(); }));
    const QList<SlashCommandItem> shown = picker->visibleEntries();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].commandKey, QStringLiteral("weekly"));
    QCOMPARE(shown[1].commandKey, QStringLiteral("cloud-cmd"));
    QVERIFY(shown[1].localCommand.isEmpty());
    QCOMPARE(shown[1].icon, QStringLiteral("☁️"));
    picker->setQuery(QStringLiteral("  CLOUD "));
    QCOMPARE(picker->visibleEntries().size(), 1);
    picker->choose(picker->visibleEntries()[0]);
    const std::optional<SlashCommandItem> chosen = runTaskValue(std::move(picking));
    QVERIFY(chosen);
    QCOMPARE(chosen->id, QStringLiteral("sk_c1"));
}

void SkillScreensTest::skillsPage_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("role");
    QTest::newRow("dark, owner") << true << QStringLiteral("owner");
    QTest::newRow("light, owner") << false << QStringLiteral("owner");
    QTest::newRow("light, member") << false << QStringLiteral("member");
}

void SkillScreensTest::skillsPage()
{
    QFETCH(bool, dark);
    QFETCH(QString, role);
    SkillsFixture fx(role);
    const bool owner = role == u"owner";
    skill_routes::routeCloudSkills(*fx.backend, Json::array({skill_routes::cloudSkillJson(QStringLiteral("c1"), QStringLiteral("客户画像"), true),
                                                             skill_routes::cloudSkillJson(QStringLiteral("c2"), QStringLiteral("合同审阅"), false)}));
    skill_routes::routeSetCloudSkillEnabled(*fx.backend, QStringLiteral("c2"));
    SkillStore::instance().saveLocalSkills({registered(QStringLiteral("local_a"), QStringLiteral("周报"), QStringLiteral("weekly"))});
    ThemedHost host(dark, QSize(1200, 860));
    auto *page = new SkillsPage(QStringLiteral("skills_1"));
    host.window.layout()->addWidget(page);
    QVERIFY(host.show());
    QVERIFY(runTask(page->load()));
    QTest::qWait(1); // the rows are rebuilt from the event loop
    QCOMPARE(page->canInstall(), owner);
    const QString text = allLabelText(page);
    QVERIFY(text.contains(QStringLiteral("/weekly")));
    QVERIFY(text.contains(QStringLiteral("客户画像")));
    QVERIFY(text.contains(QStringLiteral("深度研究报告")));
    QCOMPARE(text.contains(QStringLiteral("仅所有者 / 管理员可安装")), !owner);
    auto *folder = page->findChild<CorvanaButton *>(QStringLiteral("skillsInstallFolder"));
    auto *market = page->findChild<CorvanaButton *>(QStringLiteral("marketInstall_mkt_weekly_review"));
    auto *cloudToggle = page->findChild<ToggleSwitch *>(QStringLiteral("cloudToggle_c2"));
    QVERIFY(folder && market && cloudToggle);
    QCOMPARE(folder->isActive(), owner);
    QCOMPARE(market->isActive(), owner);
    QCOMPARE(market->label(), QStringLiteral("安装"));
    QVERIFY(page->findChild<CorvanaButton *>(QStringLiteral("skillsOpenPicker"))->isActive());
    QVERIFY(savePicture(&host.window, QStringLiteral("skills_page_%1_%2.png").arg(role, dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    if (!owner)
        return;
    // The market install lands in the list; a cloud switch goes to the backend and the cache.
    QVERIFY(runTask(page->installMarket(marketSkillCatalogue().value(3))));
    QCOMPARE(page->localSkills().size(), 2);
    QVERIFY(runTask(page->setCloudEnabled(QStringLiteral("c2"), true)));
    QCOMPARE(fx.backend->countTo(QStringLiteral("/api/v1/agent/skills/c2")), 1);
    QCOMPARE(SkillStore::instance().loadCloudSkills().size(), 2);
    // A failed list shows the retry, the installed skills stay.
    skill_routes::routeCloudSkills(*fx.backend, Json::object(), 500);
    QVERIFY(runTask(page->load()));
    QTest::qWait(1);
    QVERIFY(page->cloudFailed());
    QVERIFY(page->findChild<CorvanaButton *>(QStringLiteral("skillsRetry")));
    QCOMPARE(page->localSkills().size(), 2);
    QCOMPARE(SkillStore::instance().loadCloudSkills().size(), 2);
}

} // namespace corvana::test
