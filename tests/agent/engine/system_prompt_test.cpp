/*
 * Checks how the system prompt text is put together, first block by block and then as one whole
 * build. A table feeds small inputs to the block functions and compares the text they return,
 * either in full or at one end. The later tests fill the local stores, run the asynchronous build
 * to its end and look at the order, the shared skill budget and the time block of the result.
 * Those tests share the process-wide skill store and the resource overrides, so the store is reset
 * before a build and the overrides are cleared after each test.
 */
#include "tests/agent/engine/system_prompt_test.h"

#include "app/agent/engine/run/resource_text.h"
#include "app/agent/engine/run/system_prompt.h"
#include "app/agent/memory/local_memory_store.h"
#include "app/agent/memory/user_profile.h"
#include "app/agent/skills/skill_store.h"
#include "app/core/date_time.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/zone_scope.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <vector>

namespace corvana::test {

namespace {

// Prompts from composeSystemPrompt are long, so their rows pin down only the beginning or the end;
// the rows for single blocks compare the full text.
enum class Match { exact, startsWith, endsWith };

// The first paragraph begins with 你是, which marks it as the identity that a partner prompt
// replaces. The two rule paragraphs have to survive that replacement.
const QString kPlatform = QStringLiteral("你是助手。\n\n规则一\n\n规则二");
// The line breaks are part of each expected header, because exact rows also fail on a missing or
// extra blank line.
const QString kRulesHeading = QStringLiteral("\n\n以下是平台级工作规则（必须遵守）：\n");
const QString kProfileHeader = QStringLiteral("【用户画像（用户自填，与长期记忆冲突时以此为准）】");
const QString kMemoryHeader = QStringLiteral("\n\n【用户长期记忆】\n");
const QString kCloudHeader = QStringLiteral("\n\n【云端技能（用户已启用；用户输入 /技能名 时严格执行，遇到相关请求时遵循）】\n");
const QString kLocalHeader = QStringLiteral("\n\n【可用技能（用户输入 /命令 时严格执行）】\n");
const QString kOmitted = QStringLiteral("（其余技能说明已省略，调用对应 skill_ 工具获取方法论）\n");

// The category is fixed, so a memory with key k0 and value v is expected as the line "- fact/k0:
// v".
LocalMemory memory(const QString &key, const QString &value)
{
    LocalMemory m;
    m.category = QStringLiteral("fact");
    m.key = key;
    m.value = value;
    return m;
}

// The name doubles as the id, and the body goes into SKILL.md, whose text the skill block prints
// under the heading.
LocalSkill localSkill(const QString &name, const QString &command, const QString &markdown, bool enabled = true)
{
    LocalSkill s;
    s.id = name;
    s.name = name;
    s.command = command;
    s.enabled = enabled;
    s.files.insert(QStringLiteral("SKILL.md"), markdown);
    return s;
}

// No command is set, so the trigger line has to fall back to the name. Rows that need a command or
// a description add it themselves.
Json cloudSkill(const QString &name, const QString &append)
{
    return Json{{"skill_id", "c-" + name.toStdString()},
                {"name", name.toStdString()},
                {"system_prompt_append", append.toStdString()}};
}

// Puts the name inside "function". The form with the name at the top level is built by hand where
// it is tested.
Json definition(const char *name)
{
    return Json{{"type", "function"}, {"function", {{"name", name}, {"description", "d"}}}};
}

} // namespace

void SystemPromptTest::cleanup()
{
    // Qt Test calls this after each test function and each data row, so a broken asset set by one
    // row can't reach the next build.
    clearResourceTextOverrides();
}

void SystemPromptTest::pieces_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Match>("match");

    SystemPromptParts plain;
    plain.platformPrompt = kPlatform;
    // Compared at the start only: with neither web search nor MCP tools, the boundary block
    // follows the platform text.
    QTest::newRow("no partner: the platform prompt follows the time block")
        << composeSystemPrompt(plain, QStringLiteral("T"))
        << QStringLiteral("【当前时间】T\n\n") + kPlatform + QStringLiteral("\n\n")
        << Match::startsWith;
    // The spaces around the partner prompt are trimmed, and 你是助手。 is dropped together with the
    // blank line after it.
    QTest::newRow("a partner leads and the identity paragraph goes")
        << mergePartnerPrompt(kPlatform, QStringLiteral("  我是小澜  "))
        << QStringLiteral("我是小澜") + kRulesHeading + QStringLiteral("规则一\n\n规则二") << Match::exact;
    QTest::newRow("a platform prompt without 你是 stays whole")
        << mergePartnerPrompt(QStringLiteral("规则一\n\n规则二"), QStringLiteral("角色"))
        << QStringLiteral("角色") + kRulesHeading + QStringLiteral("规则一\n\n规则二") << Match::exact;
    QTest::newRow("a partner prompt of spaces counts as absent")
        << mergePartnerPrompt(kPlatform, QStringLiteral(" \n ")) << kPlatform << Match::exact;

    UserProfile notesOnly;
    notesOnly.extraNotes = QStringLiteral("喜欢表格");
    QTest::newRow("profile with only extra notes")
        << userProfilePromptBlock(notesOnly) << kProfileHeader + QStringLiteral("\n其他: 喜欢表格") << Match::exact;
    UserProfile full;
    full.displayName = QStringLiteral("王工");
    // This role is the unknown option of the row: it yields no label, while small, brief and
    // natural are turned into their display text.
    full.role = QStringLiteral("ceo");
    full.industry = QStringLiteral("制造");
    full.clientCalling = QStringLiteral("王经理");
    full.teamSize = QStringLiteral("small");
    full.reportDetail = QStringLiteral("brief");
    full.tone = QStringLiteral("natural");
    QTest::newRow("profile labels in order, an unknown option left out")
        << userProfilePromptBlock(full)
        << kProfileHeader + QStringLiteral("\n称呼: 王工 | 行业: 制造 | 客户称呼你: 王经理 | 团队规模: 2-10人\n战报详略: 简洁直给 | 语气: 自然亲和")
        << Match::exact;
    // An unknown value as the only entry must give an empty string, not a header with nothing
    // below it.
    UserProfile unknownOnly;
    unknownOnly.tone = QStringLiteral("loud");
    QTest::newRow("profile with nothing usable") << userProfilePromptBlock(unknownOnly) << QString() << Match::exact;

    const QString notesPrefix = kProfileHeader + QStringLiteral("\n其他: ");
    UserProfile longNotes;
    // The filler is sized so that header, label and notes together make 450 characters. The limit
    // of 400 therefore counts the header too, not just the notes.
    longNotes.extraNotes = QString(450 - notesPrefix.size(), QLatin1Char('x'));
    const QString longBlock = notesPrefix + *longNotes.extraNotes;
    QTest::newRow("450 characters cut to 400")
        << userProfilePromptBlock(longNotes) << longBlock.left(400) << Match::exact;
    UserProfile emojiAt400;
    // Header and filler fill units 0 to 398, and the emoji takes the two units 399 and 400. A
    // plain cut at 400 would keep half of the surrogate pair, so the block has to stop at 399.
    emojiAt400.extraNotes = QString(399 - notesPrefix.size(), QLatin1Char('x')) + QStringLiteral("😀tail");
    QTest::newRow("an emoji across unit 400 ends the block at 399")
        << userProfilePromptBlock(emojiAt400) << (notesPrefix + *emojiAt400.extraNotes).left(399) << Match::exact;

    std::vector<LocalMemory> twelve;
    QString tenLines;
    // Keys run from k0 to k11, but only k0 to k9 are expected, in the order given.
    for (int i = 0; i < 12; ++i) {
        twelve.push_back(memory(QStringLiteral("k%1").arg(i), QStringLiteral("v")));
        if (i < 10)
            tenLines += QStringLiteral("- fact/k%1: v\n").arg(i);
    }
    QTest::newRow("12 memories give 10 lines") << memoryPromptBlock(twelve) << kMemoryHeader + tenLines << Match::exact;
    // The line for a takes 12 characters and the line for b takes 1491, so b passes 1500 even
    // without the header. The line for c would still fit, yet it is expected to be missing: the
    // block ends at the first line that is too long instead of skipping it.
    const std::vector<LocalMemory> overLong{memory(QStringLiteral("a"), QStringLiteral("1")),
                                            memory(QStringLiteral("b"), QString(1480, QLatin1Char('y'))),
                                            memory(QStringLiteral("c"), QStringLiteral("3"))};
    QTest::newRow("a line past 1500 characters ends the block")
        << memoryPromptBlock(overLong) << kMemoryHeader + QStringLiteral("- fact/a: 1\n") << Match::exact;
    QTest::newRow("no memories, no header") << memoryPromptBlock({}) << QString() << Match::exact;

    SkillPromptBudget budget;
    // Cloud skills that are listed but have no text still produce the header, unlike a local list
    // with only disabled skills, which gives an empty string.
    QTest::newRow("cloud skills without an append keep the header")
        << cloudSkillsPromptBlock({Json{{"name", "周报"}}, Json{{"name", "日报"}, {"system_prompt_append", ""}}}, budget)
        << kCloudHeader << Match::exact;
    // The command is padded with spaces and must come out as /周报, not as the name 周报助手. With no
    // description, an empty line stands between the trigger line and the text.
    Json withCommand = cloudSkill(QStringLiteral("周报助手"), QStringLiteral("按模板写"));
    withCommand["command"] = "  周报 ";
    // An empty name falls back to the id, both in the heading and in the trigger line.
    Json idOnly{{"skill_id", "s-42"}, {"name", ""}, {"description", "只有 id"}, {"system_prompt_append", "步骤"}};
    QTest::newRow("cloud skill lines")
        << cloudSkillsPromptBlock({withCommand, idOnly}, budget)
        << kCloudHeader + QStringLiteral("### 周报助手\n触发命令：/周报——用户消息以它开头时严格执行本技能\n\n按模板写\n\n") +
               QStringLiteral("### s-42\n触发命令：/s-42——用户消息以它开头时严格执行本技能\n说明：只有 id\n步骤\n\n")
        << Match::exact;
    // The cut marker comes on top of the 8192 characters kept; the other 1808 are dropped.
    QTest::newRow("a 10,000-character skill text is cut at 8192")
        << localSkillsPromptBlock(
               {localSkill(QStringLiteral("长文"), QStringLiteral("long"), QString(10000, QLatin1Char('a')))}, budget)
        << kLocalHeader + QStringLiteral("### /long — 长文\n") + QString(8192, QLatin1Char('a')) +
               QStringLiteral("…（截断）\n\n")
        << Match::exact;
    // A separate budget keeps the two rows below independent of what the calls above did with
    // theirs.
    SkillPromptBudget fresh;
    QTest::newRow("disabled skills left out, the name stands in for a missing command")
        << localSkillsPromptBlock({localSkill(QStringLiteral("关"), QStringLiteral("off"), QStringLiteral("x"), false),
                                   localSkill(QStringLiteral("拜访"), QString(), QStringLiteral("先查客户"))},
                                  fresh)
        << kLocalHeader + QStringLiteral("### /拜访 — 拜访\n先查客户\n\n") << Match::exact;
    QTest::newRow("only disabled skills, no block")
        << localSkillsPromptBlock({localSkill(QStringLiteral("关"), QString(), QString(), false)}, fresh) << QString()
        << Match::exact;

    // An MCP tool alone is enough to get the web block in place of the boundary block, though that
    // block then reports web_search as not enabled.
    SystemPromptParts mcpOnly = plain;
    mcpOnly.hasMcpTools = true;
    QTest::newRow("MCP tools without web_search: the web block says 未启用")
        << composeSystemPrompt(mcpOnly)
        << kPlatform + QStringLiteral("\n\n【联网与外部工具】\n你有 web_search 工具（未启用）和外部 MCP 工具。") << Match::startsWith;
    SystemPromptParts online = plain;
    online.hasWebSearch = true;
    online.profileBlock = QStringLiteral("画像");
    online.localSkillsBlock = QStringLiteral("\n\nL");
    online.cloudSkillsBlock = QStringLiteral("\n\nC");
    online.memoryBlock = QStringLiteral("\n\nM");
    QTest::newRow("online: profile, web block, then skills and memories")
        << composeSystemPrompt(online)
        << kPlatform + QStringLiteral("\n\n画像\n\n【联网与外部工具】\n你有 web_search 工具（已启用）") << Match::startsWith;
    QTest::newRow("online: nothing after the memories")
        << composeSystemPrompt(online) << QStringLiteral("直接调用 web_fetch。\n\nL\n\nC\n\nM") << Match::endsWith;
    // Only the web flag differs from the online case. The four line breaks expected before L are
    // the separator after the profile plus the two that L itself starts with.
    SystemPromptParts offline = online;
    offline.hasWebSearch = false;
    QTest::newRow("offline: skills and memories, then the boundary block")
        << composeSystemPrompt(offline)
        << kPlatform + QStringLiteral("\n\n画像\n\n\n\nL\n\nC\n\nM\n\n【本地模式能力边界（最高优先级）】\n当前为本地模式")
        << Match::startsWith;
    QTest::newRow("offline: the boundary block ends the prompt")
        << composeSystemPrompt(offline)
        << QStringLiteral("\n3. 用户抱怨或情绪化输入（如「怎么这么笨」）时：简短诚恳道歉 + 明确说明你能做什么、不能做什么，"
                          "不要反复重试同一个失败动作。")
        << Match::endsWith;
}

void SystemPromptTest::pieces()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QFETCH(Match, match);
    // Cutting the actual text to the expected length lets QCOMPARE print both strings on a
    // mismatch. If the actual text is shorter, the whole of it is compared and the row fails. An
    // empty expected text would pass any prefix row, so those rows use exact.
    switch (match) {
    case Match::exact:
        QCOMPARE(actual, expected);
        break;
    case Match::startsWith:
        QCOMPARE(actual.left(expected.size()), expected);
        break;
    case Match::endsWith:
        QCOMPARE(actual.right(expected.size()), expected);
        break;
    }
}

void SystemPromptTest::timeLineFollowsTheDeviceZone_data()
{
    // Both rows use the same instant, 23:30 UTC on 5 January. Eight hours ahead it is 07:30 on
    // Monday the 6th, eight hours behind it is 15:30 on Sunday the 5th, so date and weekday must
    // both come from the local zone.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Shanghai: already Monday")
        << QByteArray("Asia/Shanghai") << QStringLiteral("当前时间：2025-01-06 星期一 07:30（Asia/Shanghai）");
    QTest::newRow("Los Angeles: still Sunday")
        << QByteArray("America/Los_Angeles") << QStringLiteral("当前时间：2025-01-05 星期日 15:30（America/Los_Angeles）");
}

void SystemPromptTest::timeLineFollowsTheDeviceZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, expected);
    // The zone has to be in place before the line is built.
    ZoneScope scope(zone.constData());
    // 2025-01-05 is a Sunday.
    QCOMPARE(currentTimeLine(DateTime::utc(2025, 1, 5, 23, 30)), expected);
}

void SystemPromptTest::buildReadsTheAccountsStores()
{
    SyncFixture fx;
    QTemporaryDir skills;
    // The folder is deleted when this test returns, while the store is shared by the process. Each
    // test that builds a prompt therefore passes its own folder before it saves or builds.
    SkillStore::resetInstanceForTests(skills.path());
    UserProfile profile;
    profile.displayName = QStringLiteral("王工");
    UserProfile::saveLocal(profile);
    (void)LocalMemoryStore::save(QStringLiteral("preference"), QStringLiteral("称呼"), QStringLiteral("王工"), 0.9);
    SkillStore::instance().saveLocalSkills(
        {localSkill(QStringLiteral("拜访"), QStringLiteral("visit"), QStringLiteral("先查客户"))});
    SkillStore::instance().saveCloudSkillsCache({cloudSkill(QStringLiteral("周报"), QStringLiteral("按模板写"))});

    PartnerConfig partner;
    partner.system_prompt = QStringLiteral("我是小澜");
    // mcp_crm_x is the tool that brings the web block here; search_clients alone leads to the
    // boundary block, as the last build in this test shows.
    const Json tools = Json::array({definition("search_clients"), definition("mcp_crm_x")});
    const QString prompt = runTaskValue(buildSystemPrompt(partner, tools));

    QVERIFY2(!prompt.contains(u"【当前时间】"), "the cached prompt holds no time");
    QVERIFY(prompt.startsWith(QStringLiteral("我是小澜") + kRulesHeading + QStringLiteral("数据来源规则")));
    // The name 王工 is stored in both the profile and a memory, so each piece carries its header or
    // line prefix and one can't be mistaken for the other.
    const QStringList inOrder{kProfileHeader + QStringLiteral("\n称呼: 王工"),
                              QStringLiteral("你有 web_search 工具（未启用）"),
                              kLocalHeader + QStringLiteral("### /visit — 拜访\n先查客户\n"),
                              kCloudHeader + QStringLiteral("### 周报\n"),
                              kMemoryHeader + QStringLiteral("- preference/称呼: 王工\n")};
    // Each search starts behind the previous match, so a piece that is present but too early fails
    // just like a missing one.
    qsizetype from = 0;
    for (const QString &piece : inOrder) {
        const qsizetype at = prompt.indexOf(piece, from);
        QVERIFY2(at >= 0, qPrintable(piece));
        from = at + piece.size();
    }
    QVERIFY(!prompt.contains(u"【本地模式能力边界"));

    // A top-level name counts as well; no outside tool brings the boundary block.
    const Json topLevelName = Json::array({Json{{"name", "web_search"}}});
    const QString webPrompt = runTaskValue(buildSystemPrompt(std::nullopt, topLevelName));
    QVERIFY(webPrompt.startsWith(u"你是澜序智能助手"));
    QVERIFY(webPrompt.contains(u"你有 web_search 工具（已启用）"));
    const QString offline = runTaskValue(buildSystemPrompt(std::nullopt, Json::array({definition("search_clients")})));
    QVERIFY(offline.endsWith(u"不要反复重试同一个失败动作。"));
}

void SystemPromptTest::cachedPromptTakesEachRunsTime()
{
    SyncFixture fx;
    QTemporaryDir skills;
    SkillStore::resetInstanceForTests(skills.path());
    ZoneScope scope("Asia/Shanghai");
    // Built once and used for both runs below, so the two results may differ only in the time
    // block in front.
    const QString cached = runTaskValue(buildSystemPrompt(std::nullopt, Json::array()));

    QString beforeMidnight;
    QString afterMidnight;
    {
        // The two clocks are two minutes apart across midnight, so date, weekday and time all have
        // to change. The braces end the first clock before the second is set.
        ClockAt clock(DateTime::local(2025, 3, 1, 23, 59));
        beforeMidnight = withCurrentTime(cached, DateTime::now());
    }
    {
        ClockAt clock(DateTime::local(2025, 3, 2, 0, 1));
        afterMidnight = withCurrentTime(cached, DateTime::now());
    }
    QCOMPARE(beforeMidnight, QStringLiteral("【当前时间】当前时间：2025-03-01 星期六 23:59（Asia/Shanghai）\n\n") + cached);
    QCOMPARE(afterMidnight, QStringLiteral("【当前时间】当前时间：2025-03-02 星期日 00:01（Asia/Shanghai）\n\n") + cached);
}

void SystemPromptTest::skillsShareOneBudget()
{
    SyncFixture fx;
    QTemporaryDir skills;
    SkillStore::resetInstanceForTests(skills.path());
    // At 6000 characters a body stays below the 8192 cut for a single skill, so only the shared
    // budget can leave it out.
    const QString body(6000, QLatin1Char('m'));
    SkillStore::instance().saveLocalSkills({localSkill(QStringLiteral("一"), QStringLiteral("one"), body),
                                            localSkill(QStringLiteral("二"), QStringLiteral("two"), body),
                                            localSkill(QStringLiteral("三"), QStringLiteral("three"), body)});
    // Local skills draw on the budget first: two bodies, 12,000 characters, fit, and a third would
    // make 18,000. The cloud skills then find no room either, which shows that they don't get a
    // budget of their own.
    SkillStore::instance().saveCloudSkillsCache(
        {cloudSkill(QStringLiteral("四"), body), cloudSkill(QStringLiteral("五"), body)});

    const QString prompt = runTaskValue(buildSystemPrompt(std::nullopt, Json::array()));
    // QString::count includes overlapping matches, so 2 means two separate runs of exactly 6000
    // characters; one longer run would count higher.
    QCOMPARE(prompt.count(body), 2);
    QVERIFY(prompt.contains(QStringLiteral("### /one — 一\n") + body));
    QVERIFY(prompt.contains(QStringLiteral("### /two — 二\n") + body));
    // The third local skill and both cloud ones keep their headings only.
    QVERIFY(prompt.contains(QStringLiteral("### /three — 三\n") + kOmitted + kCloudHeader +
                            QStringLiteral("### 四\n### 五\n") + kOmitted));
    // These cloud skills have no command, so a trigger line would have used the name. Its absence
    // shows that the trigger line is left out together with the skill text.
    QVERIFY(!prompt.contains(u"触发命令：/四"));
}

void SystemPromptTest::brokenAssetFailsTheBuild_data()
{
    // An empty optional stands for an asset that doesn't exist, as opposed to one with bad text.
    // The other rows fail one step later each: parsing, the top-level type, the key and the type
    // of its value.
    QTest::addColumn<std::optional<QString>>("asset");
    QTest::newRow("missing") << std::optional<QString>();
    QTest::newRow("not JSON") << std::optional<QString>(QStringLiteral("{content"));
    QTest::newRow("not an object") << std::optional<QString>(QStringLiteral("[\"你是\"]"));
    QTest::newRow("no content") << std::optional<QString>(QStringLiteral("{}"));
    QTest::newRow("content not text") << std::optional<QString>(QStringLiteral("{\"content\": 5}"));
}

void SystemPromptTest::brokenAssetFailsTheBuild()
{
    QFETCH(std::optional<QString>, asset);
    SyncFixture fx;
    QTemporaryDir skills;
    SkillStore::resetInstanceForTests(skills.path());
    overrideResourceTextForTests(kSystemPromptAsset, asset);
    bool failed = false;
    // The coroutine reads its capture through the lambda object, so the lambda is kept in a named
    // variable that outlives the run. Only BundleAssetError sets the flag, which tells the
    // expected failure apart from a build that simply finished.
    const auto build = [&failed]() -> QCoro::Task<> {
        try {
            (void)co_await buildSystemPrompt(std::nullopt, Json::array());
        } catch (const BundleAssetError &) {
            failed = true;
        }
    };
    QVERIFY(runTask(build()));
    QVERIFY(failed);
}

void SystemPromptTest::bundledPromptMatchesTheBuiltInOne()
{
    const Json asset = resourceJsonObject(kSystemPromptAsset);
    // A missing or non-text content reaches the comparison below as an empty string.
    const QString content = json::stringAt(asset, "content").value_or(QString());
    // The step requests fall back to the built-in text; the two must not drift apart.
    QCOMPARE(content, builtInSystemPrompt());
    // The bundled text must keep its 你是 paragraph first and the data source rules right after it;
    // otherwise a partner's prompt would not replace the identity cleanly.
    const QString merged = mergePartnerPrompt(content, QStringLiteral("我是小澜"));
    QVERIFY(merged.startsWith(QStringLiteral("我是小澜") + kRulesHeading + QStringLiteral("数据来源规则")));
    QVERIFY(!merged.contains(u"你是澜序智能助手"));
}

} // namespace corvana::test

#include "moc_system_prompt_test.cpp"
