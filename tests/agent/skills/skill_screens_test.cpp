/*
 * Runs the slash-command prompt and the skill picker as open dialogs, checking texts, errors and
 * the values they hand back. Tests set up a fixture first and, where rows or conflicts matter,
 * seed the SkillStore singleton before opening anything, because that is where the picker's
 * default load gets its skills. Opening a dialog gives a task that stays pending while the test
 * polls for the topmost route, acts on its widgets and closes it; the task is then run to its end
 * for the result. The store and DesktopShellBridge are shared singletons, so steps within one test
 * build on what earlier steps left there.
 */
#include "skills_fixture.h"
#include "skills_test.h"

#include "app/agent/skills/skill_command_prompt.h"
#include "app/agent/skills/skill_picker_dialog.h"
#include "app/agent/skills/skill_settings_page.h"
#include "app/agent/skills/skill_store.h"
#include "app/agent/skills/skill_widgets.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"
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

// An empty command is a valid input: such a skill answers to its name instead, which the
// promptRule table relies on.
LocalSkill registered(const QString &id, const QString &name, const QString &command, bool enabled = true)
{
    return makeLocalSkill(id, name, command, enabled);
}

// Looks the route up afresh on each call and gives null when no route is open or the topmost one
// holds no T. That makes it usable as a polling condition, but a prompt opened above the picker
// hides the picker from it until the prompt closes.
template<typename T>
T *topmostContent()
{
    DialogRoute *route = DialogRoute::topmost();
    return route ? route->findChild<T *>() : nullptr;
}

} // namespace

// Covers the length limit from both sides (64 accepted, 65 refused) and both ways a command can be
// taken: by another skill's command, or by the name of a skill that has none.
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
    // The first skill has no command, so typing "report" collides with its name "Report"; the
    // comparison therefore ignores case.
    const QList<LocalSkill> skills{registered(QStringLiteral("a"), QStringLiteral("Report"), QString()),
                                   registered(QStringLiteral("b"), QStringLiteral("周报"), QStringLiteral("weekly"))};
    const std::optional<QString> got = SkillCommandPromptBody::refusalFor(typed, skills);
    // An accepted command gives nullopt, folded here into the empty string the table uses. The
    // message quotes the skill's name as stored, so 「report」 in the expected text becomes
    // 「Report」; 「/report」 keeps its lower case because the slash stops it from matching the
    // replaced text.
    QCOMPARE(got.value_or(QString()), refusal.replace(QStringLiteral("「report」"), QStringLiteral("「Report」")));
}

// Crosses both themes with both reasons. The reason travels through the table as an int and is
// cast back in the test.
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
    // Needed by both reasons: the "invalid" request names no conflicting skill, yet submitting
    // "weekly" must still be refused as taken.
    SkillStore::instance().saveLocalSkills({registered(QStringLiteral("b"), QStringLiteral("周报"), QStringLiteral("weekly"))});
    ThemedHost host(dark, QSize(900, 600));
    QVERIFY(host.show());
    SkillCommandPrompt request;
    request.skillName = QStringLiteral("周复盘");
    request.reason = SkillCommandPromptReason(reason);
    request.suggestedCommand = QStringLiteral("  weekly-2  ");
    // Only a conflict carries the other skill's name and command, which the dialog's explanation
    // quotes.
    if (request.reason == SkillCommandPromptReason::conflict) {
        request.conflictingSkillName = QStringLiteral("周报");
        request.conflictingCommand = QStringLiteral("weekly");
    }
    // Held pending while the dialog is open; its result is read at the end, after the dialog was
    // cancelled or submitted.
    auto asking = promptSkillCommand(&host.window, request);
    QVERIFY(waitUntil([] { return topmostContent<SkillCommandPromptBody>() != nullptr; }));
    SkillCommandPromptBody *body = topmostContent<SkillCommandPromptBody>();
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    const bool conflict = request.reason == SkillCommandPromptReason::conflict;
    QCOMPARE(frame->titleLabel()->text(), conflict ? QStringLiteral("斜杠命令冲突") : QStringLiteral("设置斜杠命令"));
    QCOMPARE(frame->panelWidth(), 480);
    QVERIFY(visibleTexts(frame).contains(conflict ? QStringLiteral("「/weekly」已被技能「周报」使用。两个技能不能共用同一个命令")
                                                  : QStringLiteral("「周复盘」的 SKILL.md 没有给出可用的斜杠命令")));
    // Checked before the test touches the field, so the button has to be active as the dialog
    // opens.
    QVERIFY(body->installButton()->isActive());
    QCOMPARE(body->installButton()->label(), QStringLiteral("安装"));
    // A taken command stays open with the error; the first keystroke clears it.
    body->field()->setText(QStringLiteral("weekly"));
    body->submit();
    QCOMPARE(body->error(), QStringLiteral("「/weekly」已被技能「周报」使用"));
    QVERIFY(savePicture(&host.window, QStringLiteral("skills_prompt_%1_%2.png")
                                          .arg(conflict ? QStringLiteral("conflict") : QStringLiteral("invalid"),
                                               dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    // Sends a key event to the inner line edit, the path real typing takes, instead of setting the
    // text from code.
    QTest::keyClick(body->field()->lineEdit(), Qt::Key_X);
    QVERIFY(body->error().isEmpty());
    if (conflict) {
        // The close control cancels.
        frame->closeButton()->activate();
        QCOMPARE(runTaskValue(std::move(asking)), std::optional<QString>());
    } else {
        // The surrounding spaces must be trimmed before the rule is applied and before the value
        // is returned. "weekly-2" is free although "weekly" is taken, since only a full match
        // conflicts.
        body->field()->setText(QStringLiteral("  weekly-2  "));
        body->submit();
        QCOMPARE(runTaskValue(std::move(asking)), std::optional<QString>(QStringLiteral("weekly-2")));
    }
}

namespace {

// Registered: an enabled local skill, a market entry switched off; cached: two
// enabled cloud skills, one without description or command.
void seedPickerSkills()
{
    SkillStore &store = SkillStore::instance();
    // Reuses the catalogue entry's own id, which ties the stored skill to that entry: the picker
    // lists it as installed but disabled and leaves it out of the market section.
    LocalSkill off = registered(marketSkillCatalogue().value(1).id, marketSkillCatalogue().value(1).name,
                                marketSkillCatalogue().value(1).command, false);
    off.source = QStringLiteral("marketplace");
    store.saveLocalSkills({registered(QStringLiteral("a"), QStringLiteral("report helper"), QStringLiteral("wk-digest")), off});
    // Has neither description nor command, to exercise the fallbacks: a fixed subtitle, and the
    // skill's name as its command key.
    Json bare = skill_routes::cloudSkillJson(QStringLiteral("c2"), QStringLiteral("合同审阅"), true);
    bare.erase("description");
    store.saveCloudSkillsCache({skill_routes::cloudSkillJson(QStringLiteral("c1"), QStringLiteral("云端"), true, QStringLiteral("cloud-cmd")), bare});
}

// Keeps display order, so comparing the result checks the order of the sections as well as their
// presence.
QStringList sectionHeadings(const QList<SkillPickerSection> &sections)
{
    QStringList out;
    for (const SkillPickerSection &section : sections)
        out << section.heading;
    return out;
}

} // namespace

void SkillScreensTest::pickerErrorAndSections_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void SkillScreensTest::pickerErrorAndSections()
{
    QFETCH(bool, dark);
    SkillsFixture fx;
    seedPickerSkills();
    ThemedHost host(dark, QSize(900, 900));
    QVERIFY(host.show());
    int calls = 0;
    // The first load yields nullopt, which the picker shows as an error; later loads read the
    // seeded stores. The counter is captured by reference and has to outlive every load.
    SkillPickerDialog::Loader loader = [&calls]() -> QCoro::Task<std::optional<SkillPickerData>> {
        ++calls;
        std::optional<SkillPickerData> out;
        if (calls > 1)
            out = loadSkillPickerData();
        co_return out;
    };
    auto picking = SkillPickerDialog::open(&host.window, loader);
    // The null check matters because the poll can run before the dialog exists.
    QVERIFY(waitUntil([] { auto *p = topmostContent<SkillPickerDialog>(); return p && p->showsError(); }));
    SkillPickerDialog *picker = topmostContent<SkillPickerDialog>();
    QVERIFY(visibleTexts(picker).contains(QStringLiteral("技能列表加载失败")));
    QVERIFY(picker->retryButton()->isVisibleTo(picker));
    QCOMPARE(picker->retryButton()->label(), QStringLiteral("重试"));
    QVERIFY(savePicture(&host.window, QStringLiteral("skills_picker_error_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    picker->retryButton()->activate();
    // Both conditions are needed: an error still on screen means the retry has not taken effect,
    // and the absence of an error alone could be a load in progress.
    QVERIFY(waitUntil([picker] { return !picker->isLoading() && !picker->showsError(); }));
    const QList<SkillPickerSection> sections = picker->visibleSections();
    QCOMPARE(sectionHeadings(sections), (QStringList{QStringLiteral("已安装"), QStringLiteral("云端技能"),
                                                     QStringLiteral("已安装 · 已停用"), QStringLiteral("市场 · 未安装")}));
    QCOMPARE(sections[0].rows.size(), 1);
    QCOMPARE(sections[0].rows[0].subtitle, QStringLiteral("/wk-digest"));
    QCOMPARE(sections[1].rows[0].subtitle, QStringLiteral("云端的说明"));
    // A cloud skill without description or command.
    QCOMPARE(sections[1].rows[1].subtitle, QStringLiteral("已启用的云端技能"));
    // With no command of its own, the cloud skill is keyed by its name.
    QCOMPARE(sections[1].rows[1].item.commandKey, QStringLiteral("合同审阅"));
    QCOMPARE(sections[1].rows[1].icon, QStringLiteral("☁️"));
    QCOMPARE(sections[2].rows[0].entry.id, marketSkillCatalogue().value(1).id);
    QCOMPARE(sections[2].rows[0].subtitle, QStringLiteral("已安装，当前停用——启用后即可在对话里使用"));
    // One less than the catalogue, because the entry seeded as switched off already sits in the
    // disabled section.
    QCOMPARE(sections[3].rows.size(), marketSkillCatalogue().size() - 1);
    const MarketSkill first = marketSkillCatalogue().first();
    QCOMPARE(sections[3].rows[0].subtitle, QStringLiteral("/") + first.command + QStringLiteral(" · ") + first.description);
    QVERIFY(picker->findChild<CorvanaButton *>(QStringLiteral("skillPickerInstall_") + first.id));
    QVERIFY(picker->findChild<CorvanaButton *>(QStringLiteral("skillPickerEnable_") + marketSkillCatalogue().value(1).id));
    // Rows added to a shown list are shown from the event loop.
    QCoreApplication::processEvents();
    int badges = 0;
    for (SkillPill *badge : picker->findChildren<SkillPill *>(QStringLiteral("skillWebKeyBadge"))) {
        if (!badge->isVisibleTo(picker))
            continue; // a row of the first, failed load on its way out
        ++badges;
        QCOMPARE(badge->tint(), AppPalette::of(picker).info);
    }
    // Keeps the loop above from passing without having checked a single badge.
    QVERIFY(badges > 0);
    QVERIFY(savePicture(&host.window, QStringLiteral("skills_picker_sections_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    // Tapping the cloud row returns it with the cloud icon and its command key.
    QList<QWidget *> rows;
    for (QWidget *row : picker->findChildren<QWidget *>(QStringLiteral("skillPickerRow")))
        if (row->isVisibleTo(picker))
            rows.append(row);
    // The first section has one row (index 0), so index 1 is the first cloud skill. A missing row
    // gives null, which the cast passes on to the check below.
    auto *cloudRow = qobject_cast<Clickable *>(rows.value(1));
    QVERIFY(cloudRow && cloudRow->hasAction());
    cloudRow->activate();
    const std::optional<SlashCommandItem> chosen = runTaskValue(std::move(picking));
    QVERIFY(chosen);
    // The last key stays empty for a cloud skill, whereas a local one fills both.
    QCOMPARE(*chosen, (SlashCommandItem{QStringLiteral("sk_c1"), QStringLiteral("云端"), QStringLiteral("☁️"), QStringLiteral("cloud-cmd"), QString()}));
}

// The queries show that surrounding spaces and case are ignored, that part of a command is enough
// ("digest" in "wk-digest"), and that ids are searched too. The id seeded as "c2" is found as
// "sk_c2".
void SkillScreensTest::pickerQueries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("upper case finds a lower-case name") << QStringLiteral("  REPORT ") << QStringList{QStringLiteral("report helper")};
    QTest::newRow("a command only") << QStringLiteral("digest") << QStringList{QStringLiteral("report helper")};
    QTest::newRow("a cloud skill's id") << QStringLiteral("sk_c2") << QStringList{QStringLiteral("合同审阅")};
    QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList();
}

void SkillScreensTest::pickerQueries()
{
    QFETCH(QString, query);
    QFETCH(QStringList, names);
    SkillsFixture fx;
    seedPickerSkills();
    // Built directly, without host window or route; with both arguments empty the rows still come
    // from the seeded stores.
    SkillPickerDialog picker({}, {});
    QVERIFY(waitUntil([&picker] { return !picker.isLoading(); }));
    picker.setQuery(query);
    QStringList shown;
    // Flattens all sections into one list that is compared whole, so a market entry matching the
    // query would fail the row too.
    for (const SkillPickerSection &section : picker.visibleSections())
        for (const SkillPickerRow &row : section.rows)
            shown << row.name;
    QCOMPARE(shown, names);
    // The hint quotes the query. "zzz" is spelled out because it is the one row expecting no
    // names; another such row would need its own text here.
    QCOMPARE(picker.emptyText(), names.isEmpty() ? QStringLiteral("没有匹配「zzz」的技能") : QString());
}

// A member sees the same rows, but explanatory text takes the place of the enable and install
// buttons.
void SkillScreensTest::pickerMemberRows()
{
    SkillsFixture fx(QStringLiteral("member"));
    seedPickerSkills();
    std::optional<SlashCommandItem> closed = SlashCommandItem{};
    bool closedCalled = false;
    SkillPickerDialog picker({}, [&](std::optional<SlashCommandItem> item) {
        closedCalled = true;
        closed = item;
    });
    QVERIFY(waitUntil([&picker] { return !picker.isLoading(); }));
    const QString text = visibleTexts(&picker);
    QVERIFY(!picker.findChild<CorvanaButton *>(QStringLiteral("skillPickerEnable_") + marketSkillCatalogue().value(1).id));
    QVERIFY(!picker.findChild<CorvanaButton *>(QStringLiteral("skillPickerInstall_") + marketSkillCatalogue().first().id));
    picker.show();
    QVERIFY(visibleTexts(&picker).contains(QStringLiteral("仅所有者 / 管理员可启用")));
    QVERIFY(visibleTexts(&picker).contains(QStringLiteral("仅所有者 / 管理员可安装")));
    // The disabled row does nothing when tapped by a member.
    QList<QWidget *> rows = picker.findChildren<QWidget *>(QStringLiteral("skillPickerRow"));
    QVERIFY(rows.size() >= 4);
    // One local row and two cloud rows come first (indexes 0 to 2), so index 3 is the switched-off
    // market skill.
    auto *disabled = qobject_cast<Clickable *>(rows.value(3));
    QVERIFY(disabled && !disabled->hasAction());
    QVERIFY(!closedCalled);
    Q_UNUSED(text);
}

// One continuous scenario on a single window and store. Each picker task is run to its end before
// the variable is reused for the next dialog.
void SkillScreensTest::pickerActions()
{
    SkillsFixture fx;
    seedPickerSkills();
    ThemedHost host(false, QSize(900, 900));
    QVERIFY(host.show());
    // Go-enable without the skills callback: the hint, closed with nothing.
    DesktopShellBridge::instance().clear();
    auto picking = SkillPickerDialog::open(&host.window);
    QVERIFY(waitUntil([] { auto *p = topmostContent<SkillPickerDialog>(); return p && !p->isLoading(); }));
    topmostContent<SkillPickerDialog>()->goEnable();
    // Going to enable a skill picks nothing, so the task ends with nullopt, with or without the
    // callback.
    QCOMPARE(runTaskValue(std::move(picking)), std::optional<SlashCommandItem>());
    QStringList toasts = toastMessages(&host.window);
    QVERIFY(toasts.contains(QStringLiteral("请到「技能」页的已安装列表中打开开关")));

    // With it: the installed tab is asked for, then the section opens.
    int opened = 0;
    DesktopShellBridge::instance().openSkills = [&opened] { ++opened; };
    picking = SkillPickerDialog::open(&host.window);
    QVERIFY(waitUntil([] { auto *p = topmostContent<SkillPickerDialog>(); return p && !p->isLoading(); }));
    topmostContent<SkillPickerDialog>()->goEnable();
    QCOMPARE(runTaskValue(std::move(picking)), std::optional<SlashCommandItem>());
    QCOMPARE(opened, 1);
    QVERIFY(SkillSettingsPage::installedTabRequested());
    // The callback refers to the local counter, so it must not stay in the singleton after this
    // test.
    DesktopShellBridge::instance().clear();

    // A local row returns its command as both keys.
    picking = SkillPickerDialog::open(&host.window);
    QVERIFY(waitUntil([] { auto *p = topmostContent<SkillPickerDialog>(); return p && !p->isLoading(); }));
    SkillPickerDialog *picker = topmostContent<SkillPickerDialog>();
    // Entry 2 is not among the seeded skills, so it starts out in the market section.
    const MarketSkill entry = marketSkillCatalogue().value(2);
    // Cancelled prompt: nothing changes, no toast. The entry's command is taken first.
    SkillStore::instance().upsertLocalSkill(registered(QStringLiteral("holder"), QStringLiteral("占用"), entry.command));
    // The store was changed behind the open picker, hence the reload. The holder has a different
    // id but the same command, which makes installing the entry ask for another one.
    auto reloading = picker->reload();
    Q_UNUSED(reloading);
    QVERIFY(waitUntil([picker] { return !picker->isLoading(); }));
    // A count is compared instead of expecting none, since the hint toast from the first part may
    // still be listed.
    const int toastCount = int(toastMessages(&host.window).size());
    const QList<SkillPickerSection> before = picker->visibleSections();
    auto installing = picker->install(entry);
    QVERIFY(waitUntil([] { return topmostContent<SkillCommandPromptBody>() != nullptr; }));
    // The prompt is now the topmost route, so this closes the prompt and leaves the picker open
    // beneath it.
    DialogRoute::topmost()->findChild<DialogFrame *>()->closeButton()->activate();
    // True here as well as after a successful install, so it tells only that the task finished,
    // not that anything was installed.
    QVERIFY(runTask(std::move(installing)));
    QCOMPARE(toastMessages(&host.window).size(), toastCount);
    QCOMPARE(picker->visibleSections().size(), before.size());
    QCOMPARE(picker->visibleSections().last().rows.size(), before.last().rows.size());
    // A successful install keeps the picker open and moves the entry to "已安装".
    installing = picker->install(entry);
    QVERIFY(waitUntil([] { return topmostContent<SkillCommandPromptBody>() != nullptr; }));
    topmostContent<SkillCommandPromptBody>()->field()->setText(QStringLiteral("picked-cmd"));
    topmostContent<SkillCommandPromptBody>()->submit();
    QVERIFY(runTask(std::move(installing)));
    QVERIFY(waitUntil([picker] { return !picker->isLoading(); }));
    // The same picker object is on top again: the prompt has gone and the picker was not closed
    // and reopened.
    QCOMPARE(topmostContent<SkillPickerDialog>(), picker);
    QStringList installed;
    // The named copy keeps the list alive during the loop; a range-for does not reliably do that
    // for a member reached through a temporary.
    const QList<SkillPickerSection> after = picker->visibleSections();
    for (const SkillPickerRow &row : after.first().rows)
        installed << row.item.commandKey;
    QVERIFY(installed.contains(QStringLiteral("picked-cmd")));
    QVERIFY(toastMessages(&host.window).contains(QStringLiteral("已安装并启用「") + entry.name + QStringLiteral("」——仅在本机直连模式的对话里生效")));
    // The first installed row is still the seeded "report helper", even with the new skill in the
    // same section.
    picker->choose(picker->visibleSections().first().rows.first().item);
    const std::optional<SlashCommandItem> chosen = runTaskValue(std::move(picking));
    QCOMPARE(*chosen, (SlashCommandItem{QStringLiteral("a"), QStringLiteral("report helper"), QStringLiteral("⚡"), QStringLiteral("wk-digest"), QStringLiteral("wk-digest")}));
}

} // namespace corvana::test
