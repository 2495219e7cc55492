/*
 * Exercises the card that suggests marketplace skills: its rows, the install in place, the way to
 * switch a skill on, and what remains for a card from another source. Each test starts with an
 * empty skill store in a temporary folder, puts cards into a SuggestionHost window and reads the
 * rows, notices and recorded targets. Navigation has two paths: a handler set on
 * DesktopShellBridge is used if there is one, else the card falls back to a notice or to its own
 * target callback. Stored skills and the sign-in are set up before the card is built.
 */
#include "tests/agent/workspace/skill_suggestion_card_test.h"

#include "app/agent/skills/skill_command_prompt.h"
#include "app/agent/skills/skill_settings_page.h"
#include "app/agent/skills/skill_store.h"
#include "app/agent/skills/skill_widgets.h"
#include "app/agent/workspace/cards/skill_suggestion_card.h"
#include "app/core/api_client.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"
#include "tests/agent/workspace/card_test_support.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace corvana::test {

namespace {

std::unique_ptr<TestEnv> g_suggestionEnv;

const QString kDeepResearch = QStringLiteral("深度研究报告");

// An empty tool name or list leaves its key out altogether instead of writing an empty value, so
// the card is also tested on absent fields.
Json suggestionCard(const QString &missing, const QStringList &names, const QString &source = QStringLiteral("local"))
{
    Json card = Json::object();
    card["type"] = "skill_suggestion";
    if (!missing.isEmpty())
        card["missing_tool"] = json::toStd(missing);
    card["source"] = json::toStd(source);
    if (!names.isEmpty()) {
        Json skills = Json::array();
        for (const QString &name : names) {
            Json skill = Json::object();
            skill["name"] = json::toStd(name);
            skill["description"] = json::toStd(name + QStringLiteral("：可以补上这块能力"));
            skills.push_back(skill);
        }
        card["skills"] = skills;
    }
    return card;
}

MarketSkill deepResearch()
{
    return findMarketSkill(kDeepResearch).value_or(MarketSkill());
}

// Signs in to a team space with the role (the card reads the rights only).
void signInSuggestion(const QString &role)
{
    ApiClient::SessionUpdate update;
    update.tenantId = QStringLiteral("t1");
    update.tenantName = QStringLiteral("团队空间");
    update.tenantType = QStringLiteral("team");
    update.token = QStringLiteral("tok-1");
    update.role = role;
    // The restore comes last, once both the session and its token have been stored.
    runTask(ApiClient::instance().saveSession(update));
    runTask(saveAuthToken(QStringLiteral("tok-1")));
    runTaskValue(ApiClient::instance().restoreSession());
}

QStringList suggestionToasts(const QWidget *window)
{
    return noticeTexts(window);
}

// One window with its own theme. The provider and the cards' callbacks point into this object, so
// it must not be copied or moved.
struct SuggestionHost
{
    explicit SuggestionHost(bool dark = false)
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light)
        , provider(&controller, &window)
    {
        window.resize(720, 420);
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 24, 24, 24);
        column->addStretch();
    }

    SkillSuggestionCard *add(const Json &card)
    {
        auto *view = new SkillSuggestionCard(card, [this](const QString &target) { targets << target; });
        // Inserted at the top, so the card added last stands first and the stretch stays at the
        // bottom.
        static_cast<QVBoxLayout *>(window.layout())->insertWidget(0, view);
        return view;
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // Members are built in this order: the provider takes pointers to the controller and the
    // window, so it has to come after both, and it is destroyed before them.
    ThemeController controller;
    QWidget window;
    ThemeProvider provider;
    QStringList targets;
};

} // namespace

// The order matters: the skill store's folder lies inside the test environment, so that is created
// first. The bridge is cleared so that no handler of another test answers a click.
void SkillSuggestionCardTest::init()
{
    g_suggestionEnv = std::make_unique<TestEnv>();
    SkillStore::resetInstanceForTests(g_suggestionEnv->path(QStringLiteral("support")));
    ServiceLocator::resetForTests();
    runTask(ServiceLocator::init());
    TokenStore::install(std::make_shared<InMemoryTokenStore>());
    DesktopShellBridge::instance().clear();
}

void SkillSuggestionCardTest::cleanup()
{
    runTask(ApiClient::instance().clearSession());
    // Handlers set by a test capture its local variables by reference. They are removed here so
    // that none is called after those variables have gone.
    DesktopShellBridge::instance().clear();
    g_suggestionEnv.reset();
}

void SkillSuggestionCardTest::suggestionRows_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Nothing is installed, so the row offers the install. For a local card the name is shown as icon,
// space and name.
void SkillSuggestionCardTest::suggestionRows()
{
    QFETCH(bool, dark);
    SuggestionHost host(dark);
    SkillSuggestionCard *card = host.add(suggestionCard(QStringLiteral("web_search"), {kDeepResearch}));
    QVERIFY(host.show());
    QCOMPARE(card->headline(), QStringLiteral("「web_search」尚未启用——技能市场里可能有现成的技能"));
    QCOMPARE(card->rows().size(), 1);
    SkillSuggestionRow *row = card->rows().first();
    const QString name = row->findChild<QLabel *>(QStringLiteral("skillSuggestionName"))->text();
    QCOMPARE(name, deepResearch().icon + QLatin1Char(' ') + kDeepResearch);
    QVERIFY(row->webKeyBadge() && row->webKeyBadge()->isVisibleTo(card));
    QCOMPARE(row->webKeyBadge()->tint(), AppPalette::of(card).info);
    QVERIFY(row->actionButton() && row->actionButton()->isActive());
    QCOMPARE(row->actionButton()->label(), QStringLiteral("安装"));
    QVERIFY(card->marketButton()->isVisibleTo(card));
    // Gives pending layout and paint events time to run before the picture is taken.
    QTest::qWait(30);
    QVERIFY(host.window.grab().save(artifactPath(QStringLiteral("skills_suggestion_card_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")))));
    // The badge: the MCP section when the window offers it, else where to go.
    row->webKeyBadge()->activate();
    QVERIFY(suggestionToasts(&host.window).contains(QStringLiteral("请到「插件（MCP）」页配置联网搜索（Tavily）API Key")));
    int mcp = 0;
    // With a handler set, the same click opens the section instead of giving the notice, so the
    // count goes from 0 to 1.
    DesktopShellBridge::instance().openMcp = [&mcp] { ++mcp; };
    row->webKeyBadge()->activate();
    QCOMPARE(mcp, 1);
    // No openSkills handler is set here, so the card reports its target "skills" to the callback
    // from the host.
    card->marketButton()->activate();
    QCOMPARE(host.targets, QStringList{QStringLiteral("skills")});
}

void SkillSuggestionCardTest::installInPlace()
{
    // Another skill holds the entry's command: the prompt picks another one.
    LocalSkill holder;
    holder.id = QStringLiteral("local_holder");
    holder.name = QStringLiteral("占用");
    holder.command = deepResearch().command;
    // Stored before the card is built, so the conflict exists when the install looks for a free
    // command.
    SkillStore::instance().saveLocalSkills({holder});
    SuggestionHost host;
    SkillSuggestionCard *card = host.add(suggestionCard(QStringLiteral("web_search"), {kDeepResearch}));
    QVERIFY(host.show());
    const int reads = SkillStore::instance().fileReads();
    // The task is kept and not run to its end here: it waits for the prompt, which the test itself
    // has to answer below.
    auto installing = card->installEntry(deepResearch());
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<SkillCommandPromptBody *>(); }));
    QVERIFY(!card->rows().first()->actionButton()->isActive()); // busy while it installs
    auto *prompt = DialogRoute::topmost()->findChild<SkillCommandPromptBody *>();
    prompt->field()->setText(QStringLiteral("my-research"));
    prompt->submit();
    // With the prompt submitted, the install can finish.
    QVERIFY(runTask(std::move(installing)));
    // The row changes in place: the button gives way to plain text, and the same card is used
    // throughout.
    QCOMPARE(card->rows().first()->trailingText(), QStringLiteral("已安装"));
    QVERIFY(!card->rows().first()->actionButton());
    // The notice names the command typed into the prompt, not the entry's own one, which is taken.
    QVERIFY(suggestionToasts(&host.window).contains(QStringLiteral("已安装并启用「") + kDeepResearch
                                                    + QStringLiteral("」，对话输入 /my-research 即可使用")));
    Q_UNUSED(reads);
}

// The same installed but disabled skill gives a manager a way to enable it and a member only an
// explanation.
void SkillSuggestionCardTest::switchedOffRows_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("trailing");
    QTest::newRow("manager") << QStringLiteral("owner") << QStringLiteral("已安装·去启用");
    QTest::newRow("member") << QStringLiteral("member") << QStringLiteral("仅所有者 / 管理员可启用");
}

void SkillSuggestionCardTest::switchedOffRows()
{
    QFETCH(QString, role);
    QFETCH(QString, trailing);
    signInSuggestion(role);
    LocalSkill off;
    // The marketplace entry's own id marks this stored skill as that entry, so the row counts as
    // installed and, with enabled false, as switched off.
    off.id = deepResearch().id;
    off.name = kDeepResearch;
    off.command = deepResearch().command;
    off.enabled = false;
    off.source = QStringLiteral("marketplace");
    SkillStore::instance().saveLocalSkills({off});
    SuggestionHost host;
    SkillSuggestionCard *card = host.add(suggestionCard(QString(), {kDeepResearch}));
    QVERIFY(host.show());
    SkillSuggestionRow *row = card->rows().first();
    QCOMPARE(row->trailingText(), trailing);
    // A member's row has no button, and the clicks below would dereference null.
    if (role != u"owner") {
        QVERIFY(!row->actionButton());
        return;
    }
    // Go-enable: the installed tab is asked for, then the section (or the card's target).
    row->actionButton()->activate();
    QVERIFY(SkillSettingsPage::installedTabRequested());
    QCOMPARE(host.targets, QStringList{QStringLiteral("skills")});
    int opened = 0;
    // Once the window offers the section, goEnable() opens it directly; targets stays at the one
    // entry from the click before.
    DesktopShellBridge::instance().openSkills = [&opened] { ++opened; };
    card->goEnable();
    QCOMPARE(opened, 1);
    QCOMPARE(host.targets.size(), 1);
}

// Three cards share the window: one with neither tool nor skills, one from a source other than
// "local", and a copy of that with a long description. The first still offers the way to the
// market.
void SkillSuggestionCardTest::withoutSkillsOrLocalSource()
{
    SuggestionHost host;
    SkillSuggestionCard *bare = host.add(suggestionCard(QString(), {}));
    SkillSuggestionCard *remote = host.add(suggestionCard(QStringLiteral("x"), {kDeepResearch}, QStringLiteral("cloud")));
    Json longer = suggestionCard(QStringLiteral("x"), {kDeepResearch}, QStringLiteral("cloud"));
    // 16 characters repeated 12 times give 192, too many for two lines in a column at most 720 - 2
    // × 24 = 672 pixels wide.
    longer["skills"][0]["description"] = json::toStd(QStringLiteral("按行业、规模和地区汇总公开信息，").repeated(12));
    SkillSuggestionCard *wordy = host.add(longer);
    QVERIFY(host.show());
    QCOMPARE(bare->headline(), QStringLiteral("技能面板里可能有更适合的技能"));
    QVERIFY(bare->rows().isEmpty());
    QVERIFY(bare->marketButton()->isVisibleTo(bare));
    // Not the on-device agent: name and description only.
    SkillSuggestionRow *row = remote->rows().first();
    QVERIFY(!row->actionButton() && !row->webKeyBadge());
    QVERIFY(row->trailingText().isEmpty());
    auto *name = row->findChild<StyledLabel *>(QStringLiteral("skillSuggestionName"));
    QCOMPARE(name->text(), kDeepResearch);
    QCOMPARE(name->font().pixelSize(), 13);
    QCOMPARE(name->font().weight(), QFont::Medium);
    // A long description: two lines at most, the second cut with an ellipsis.
    auto *description = wordy->rows().first()->findChild<StyledLabel *>(QStringLiteral("skillSuggestionDescription"));
    QVERIFY(description && description->isVisibleTo(wordy));
    // The line breaks are part of the label's text, so splitting at the newline counts the lines
    // shown.
    const QStringList lines = description->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.last().endsWith(QStringLiteral("…")));
}

void SkillSuggestionCardTest::failedInstallStaysInstallable()
{
    // The registry cannot be written: its folder is a file.
    const QString blocked = g_suggestionEnv->path(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // The store is reset onto the blocked path before the card exists, so both the card and the
    // install work with it.
    SkillStore::resetInstanceForTests(blocked);
    SuggestionHost host;
    SkillSuggestionCard *card = host.add(suggestionCard(QStringLiteral("web_search"), {kDeepResearch}));
    QVERIFY(host.show());
    // True means only that the task ran to its end. The failed install does not show in this
    // result, so the notice is searched for it.
    QVERIFY(runTask(card->installEntry(deepResearch())));
    bool failed = false;
    // Only the start of the notice is compared, since the reason after it can vary.
    for (const QString &text : suggestionToasts(&host.window))
        failed = failed || text.startsWith(QStringLiteral("安装失败："));
    QVERIFY(failed);
    // The busy state must be lifted after a failure too, or the user could not try again.
    QVERIFY(card->rows().first()->actionButton()->isActive());
    // For a row with a button, trailingText() gives the button's label, here the install offer
    // again.
    QCOMPARE(card->rows().first()->trailingText(), QStringLiteral("安装"));
}

} // namespace corvana::test

#include "moc_skill_suggestion_card_test.cpp"
