/*
 * Tests how LocalToolExecutor turns a tool name and JSON arguments into a reply text, how aliases
 * map to the tools they run, and how skill misses and undo entries are kept. The executor is one
 * shared instance, so init() clears its hooks, miss counts and undo list and builds a new fixture
 * before every test row. Most tests add rows through the fixture and call runTool() or
 * runToolJson(). The stale scope test calls execute() itself, because it has to hold on to a
 * captured scope across a tenant switch.
 */
#include "tool_executor_test.h"

#include "engine_fixture.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_aliases.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/data/local_db/tenant_scope.h"

#include <QTest>

namespace corvana::test {

namespace {

// Records which hook steps a call reached.
class CountingHooks : public LocalToolHooks
{
public:
    // Keeps the caller's pointer, so the counter must outlive every tool call made while these
    // hooks are installed.
    explicit CountingHooks(int *calls)
        : m_calls(calls)
    {
    }
    // Counts the call and returns no value, which lets the executor go on to its built-in tool:
    // get_client_summary still succeeds in staleScopeReadsNothing() with the count at 1.
    QCoro::Task<std::optional<QString>> runExtensionTool(QString, Json) override
    {
        ++*m_calls;
        co_return std::nullopt;
    }

private:
    int *m_calls;
};

// Turns a reply into JSON and gives a null value when the text does not parse, so the comparison
// that follows works on null and not on an empty optional.
Json parsed(const QString &text)
{
    return json::parse(text).value_or(Json(nullptr));
}

} // namespace

// Runs before each data row as well as before each plain test, so counts and undo entries left by
// one row cannot change the next.
void ToolExecutorTest::init()
{
    m_fx = std::make_unique<SyncFixture>();
    LocalToolExecutor::instance().setHooks(nullptr);
    LocalToolExecutor::instance().resetSkillMissCounts();
    LocalToolExecutor::instance().clearUndo();
}

void ToolExecutorTest::cleanup()
{
    // The hooks go first because the executor outlives this test object and would otherwise carry
    // them into later tests.
    LocalToolExecutor::instance().setHooks(nullptr);
    m_fx.reset();
}

// Each row gives the exact reply text, so key order and punctuation count too. The warns column
// says whether the call writes one LocalToolExecutor log entry; in these rows that happens for
// names nothing handles.
void ToolExecutorTest::dispatch_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("warns");

    QTest::newRow("names are case-sensitive")
        << QByteArray("Search_clients") << QByteArray("{}") << QByteArray(R"({"status":"error","message":"该操作暂不支持本地执行：Search_clients"})") << true;
    // The raw string needs the j delimiter because the reply itself contains a closing bracket
    // followed by a quote, which would end a plain R"( literal early.
    QTest::newRow("empty name") << QByteArray("") << QByteArray("{}") << QByteArray(R"j({"status":"error","message":"该操作暂不支持本地执行：(空工具名)"})j")
                                << true;
    // A name with this prefix gets the missing-skill reply and no warning, unlike the unknown tool
    // names above.
    QTest::newRow("skill_ never reaches the table")
        << QByteArray("skill_help") << QByteArray("{}")
        << QByteArray(R"({"status":"error","message":"技能不存在或未启用：skill_help。请改用内置工具或提示用户在技能面板启用。"})") << false;
    QTest::newRow("bare propose_write") << QByteArray("propose_write") << QByteArray("{}")
                                        << QByteArray(R"({"status":"awaiting_user_confirm","preview":null})") << false;
    QTest::newRow("propose_write echoes its preview")
        << QByteArray("propose_write") << QByteArray(R"({"preview":{"tool":"save_client","args":{"name":"甲"}}})")
        << QByteArray(R"({"status":"awaiting_user_confirm","preview":{"tool":"save_client","args":{"name":"甲"}}})") << false;
    QTest::newRow("clarify") << QByteArray("clarify") << QByteArray(R"({"message":"是哪一家华兴？"})")
                             << QByteArray(R"({"status":"clarify","message":"是哪一家华兴？"})") << false;
    // The reply has the followups key of get_followups, and the list is empty because this test
    // adds no rows.
    QTest::newRow("alias runs its target") << QByteArray("list_followups") << QByteArray("{}") << QByteArray(R"({"followups":[]})") << false;
    QTest::newRow("pending alias") << QByteArray("get_pending_context") << QByteArray("{}")
                                   << QByteArray(R"({"status":"success","data":"当前没有待确认项。"})") << false;
    QTest::newRow("a draft name points at its write")
        << QByteArray("draft_followup") << QByteArray("{}")
        << QByteArray(R"({"status":"error","message":"「draft_followup」不是本地工具，请改用 save_followup（经用户确认后执行）。"})")
        << false;
    QTest::newRow("bulk export")
        << QByteArray("export_clients_xlsx") << QByteArray("{}")
        << QByteArray(R"({"status":"success","data":"全量导出属于 L2 能力，当前版本请在列表页使用导出功能。"})") << false;
    // The list [1] parses as JSON but holds no named arguments, so message comes out as null and
    // the call does not fail.
    QTest::newRow("arguments that are no object read as none")
        << QByteArray("clarify") << QByteArray("[1]") << QByteArray(R"({"status":"clarify","message":null})") << false;
}

void ToolExecutorTest::dispatch()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, reply);
    QFETCH(bool, warns);
    // Taken before the call because only the difference matters: entries logged earlier must not
    // count for this row.
    const int before = SyncFixture::logCount(QStringLiteral("LocalToolExecutor"));
    // The parse result is dereferenced unchecked, so the args column must hold valid JSON in every
    // row, even where it is not an object.
    QCOMPARE(runTool(QString::fromUtf8(name), *json::parse(args)), QString::fromUtf8(reply));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("LocalToolExecutor")) - before, warns ? 1 : 0);
}

void ToolExecutorTest::aliasTable()
{
    // The executor and the partner filters read the same rows.
    QCOMPARE(toolRunFor(QStringLiteral("list_followups")), QStringLiteral("get_followups"));
    // A name that is already a target, or has no alias, comes back unchanged, so callers can pass
    // any tool name through toolRunFor().
    QCOMPARE(toolRunFor(QStringLiteral("get_followups")), QStringLiteral("get_followups"));
    QCOMPARE(toolRunFor(QStringLiteral("list_pending")), QStringLiteral("list_pending_items"));
    QCOMPARE(toolRunFor(QStringLiteral("get_client_summary")), QStringLiteral("get_client_summary"));
    const ToolAlias *followups = findToolAlias(QStringLiteral("list_followups"));
    QVERIFY(followups);
    // The grants may name more than the tool that runs: list_followups runs get_followups, yet
    // list_followups_all is among its grants as well.
    QVERIFY(followups->grants.contains(QStringLiteral("list_followups_all")));
    QVERIFY(followups->grants.contains(QStringLiteral("get_followups")));
    QCOMPARE(findToolAlias(QStringLiteral("get_sales_funnel"))->grants, QStringList{QStringLiteral("get_sales_stats")});
    // The lookup goes one way. get_followups is the target of a row and not an alias, so it yields
    // a null pointer.
    QVERIFY(!findToolAlias(QStringLiteral("get_followups")));

    // Both names answer the same on the same data.
    addClient(*m_fx, {QStringLiteral("c1"), QStringLiteral("华兴机械")});
    addFollowup(*m_fx, {QStringLiteral("f1"), QStringLiteral("c1"), QStringLiteral("报价")});
    const Json args = {{"client_id", "c1"}};
    QCOMPARE(runTool(QStringLiteral("list_followups"), args), runTool(QStringLiteral("get_followups"), args));
    // Guards the comparison above, which two empty or two failed replies would also pass.
    QCOMPARE(runToolJson(QStringLiteral("list_followups"), args)["followups"].size(), 1u);
}

// Checks two lists the executor keeps between calls: how often each missing skill was asked for,
// and the writes that can be undone, newest last.
void ToolExecutorTest::skillMissesAndUndoList()
{
    auto &executor = LocalToolExecutor::instance();
    (void)runTool(QStringLiteral("skill_weekly"));
    (void)runTool(QStringLiteral("skill_weekly"));
    (void)runTool(QStringLiteral("skill_quote"));
    // Misses add up per name: two calls of skill_weekly give 2, while the single skill_quote stays
    // at 1.
    QCOMPARE(executor.missingSkillCounts().value(QStringLiteral("skill_weekly")), 2);
    QCOMPARE(executor.missingSkillCounts().value(QStringLiteral("skill_quote")), 1);
    executor.resetSkillMissCounts();
    QVERIFY(executor.missingSkillCounts().isEmpty());

    // Fixes the time before recording, since each undo entry is stamped from this clock and the
    // stamp is compared exactly below.
    fixClock(DateTime::local(2024, 6, 12, 12));
    executor.recordUndo(QStringLiteral("create_client"), QStringLiteral("c1"));
    executor.recordUndo(QStringLiteral("update_sales_stage"), QStringLiteral("c1"), Json{{"old_stage", "initial"}});
    QCOMPARE(executor.undoEntries().size(), 2u);
    QCOMPARE(executor.undoEntries().front().at, DateTime::local(2024, 6, 12, 12));
    // Takes the newest entry off the list, so the stage update comes back first and the count
    // falls from 2 to 1.
    const auto last = executor.takeLastUndo();
    QVERIFY(last);
    QCOMPARE(last->tool, QStringLiteral("update_sales_stage"));
    QCOMPARE(json::dump(last->args["old_stage"]), json::dump(Json("initial")));
    QCOMPARE(executor.undoEntries().size(), 1u);
    executor.clearUndo();
    // An empty list gives an empty optional, not an error.
    QVERIFY(!executor.takeLastUndo());
}

void ToolExecutorTest::wrongTypedArgumentFails_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("args");
    QTest::newRow("numeric client id") << QByteArray("get_client_detail") << QByteArray(R"({"client_id":5})");
    QTest::newRow("query as a list") << QByteArray("search_clients") << QByteArray(R"({"query":["华兴"]})");
    QTest::newRow("lookup key as a number") << QByteArray("get_client_summary") << QByteArray(R"({"client_name":12})");
    QTest::newRow("navigation target") << QByteArray("navigate_to") << QByteArray(R"({"target":{"page":"clients"}})");
    QTest::newRow("limit of every follow-up as text") << QByteArray("list_followups_all") << QByteArray(R"({"limit":"5"})");
}

// A wrong type leaves the executor as a ToolArgumentError instead of an error reply. The text "5"
// is not converted to a number for limit either.
void ToolExecutorTest::wrongTypedArgumentFails()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, args);
    QVERIFY_THROWS_EXCEPTION(ToolArgumentError, (void)runTool(QString::fromUtf8(name), *json::parse(args)));
}

// A scope belongs to the tenant state at its capture. The same call with the same arguments
// succeeds before noteTenantSwitch() and is refused after it.
void ToolExecutorTest::staleScopeReadsNothing()
{
    addClient(*m_fx, {QStringLiteral("c1"), QStringLiteral("华兴机械")});
    int hookCalls = 0;
    // The executor takes ownership of the hooks, while the counter stays a local of this test.
    LocalToolExecutor::instance().setHooks(std::make_unique<CountingHooks>(&hookCalls));
    auto scope = runTaskValue(TenantScope::capture());
    QVERIFY(scope);

    const Json args = {{"client_name", "华兴机械"}};
    const Json fresh = parsed(runTaskValue(LocalToolExecutor::instance().execute(QStringLiteral("get_client_summary"), args, *scope)));
    QCOMPARE(json::dump(fresh["status"]), json::dump(Json("success")));
    QCOMPARE(hookCalls, 1);

    TenantScope::noteTenantSwitch();
    const Json stale = parsed(runTaskValue(LocalToolExecutor::instance().execute(QStringLiteral("get_client_summary"), args, *scope)));
    QCOMPARE(json::dump(stale["status"]), json::dump(Json("error")));
    QVERIFY(QString::fromStdString(stale["message"].get<std::string>()).contains(QStringLiteral("空间已切换")));
    // Still 1, so the stale scope was refused before the extension hook was reached.
    QCOMPARE(hookCalls, 1);
}

void ToolExecutorTest::searchContacts()
{
    // The companies of k2 and k3 differ on purpose: as a LIKE pattern, 100%_ would match 远航1000科技
    // as well, but as plain text it is found only in 远航100%_科技.
    addContact(*m_fx, QStringLiteral("k1"), QStringLiteral("王经理"), QStringLiteral("13800000001"), QStringLiteral("华兴机械"));
    addContact(*m_fx, QStringLiteral("k2"), QStringLiteral("李工"), QStringLiteral("13900000002"), QStringLiteral("远航100%_科技"));
    addContact(*m_fx, QStringLiteral("k3"), QStringLiteral("赵总"), std::nullopt, QStringLiteral("远航1000科技"));
    for (int i = 0; i < 25; ++i)
        addContact(*m_fx, QStringLiteral("m%1").arg(i), QStringLiteral("批量%1").arg(i), std::nullopt, QStringLiteral("批量公司"));

    // Keeps the order of the reply, so the comparisons below check order as well as membership.
    auto ids = [](const Json &reply) {
        QStringList out;
        for (const auto &c : reply["contacts"])
            out.append(QString::fromStdString(c["id"].get<std::string>()));
        return out;
    };
    QCOMPARE(ids(runToolJson(QStringLiteral("search_contacts"), {{"keyword", "华兴"}})), QStringList{QStringLiteral("k1")});
    QCOMPARE(ids(runToolJson(QStringLiteral("search_contacts"), {{"keyword", "13900"}})), QStringList{QStringLiteral("k2")});
    // "%" and "_" are the text itself, not wildcards.
    QCOMPARE(ids(runToolJson(QStringLiteral("search_contacts"), {{"keyword", "100%_"}})), QStringList{QStringLiteral("k2")});
    // All 25 bulk contacts match the keyword, and the reply stops at 20.
    QCOMPARE(runToolJson(QStringLiteral("search_contacts"), {{"keyword", "批量"}})["contacts"].size(), 20u);
    const Json first = runToolJson(QStringLiteral("search_contacts"), {{"keyword", "王经理"}})["contacts"][0];
    QCOMPARE(json::dump(first["name"]), json::dump(Json("王经理")));
    // A keyword of spaces counts as missing and gives an error, not a list of every contact.
    QCOMPARE(json::dump(runToolJson(QStringLiteral("search_contacts"), {{"keyword", "  "}})["status"]), json::dump(Json("error")));
}

} // namespace corvana::test

#include "moc_tool_executor_test.cpp"
