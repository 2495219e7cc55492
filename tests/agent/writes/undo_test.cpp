/*
 * Runs the agent's write tools against a seeded local database and checks what undoing them does
 * to rows, outgoing sync changes and report files. A test makes writes through writeReply, moves
 * the fake clock, calls undoLast, and compares the answer text and a snapshot of the data with
 * what it expects. Several tests share the writes() table, so its ids must match records the
 * fixture seeds. Undo entries live in the LocalToolExecutor singleton, while fixture and clock are
 * set anew before each test.
 */
#include "tests/agent/writes/writes_tests.h"

#include "app/agent/engine/routing/agent_router.h"
#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/writes/write_steps.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contracts/local_contract_repo.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/data/sync/sync_engine.h"
#include "app/intake/local_pending_item_repository.h"
#include "tests/agent/engine/engine_fixture.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/support/clock_at.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace corvana::test {

using namespace Qt::StringLiterals;

namespace {

// Start time of each test; later moments are offsets from it, so t0 + 301 s reads 10:05:01.
const DateTime t0 = DateTime::local(2024, 6, 12, 10);

// A text field of a reply, empty when it has none.
QString field(const Json &reply, const char *key)
{
    return json::stringAt(reply, key).value_or(QString());
}

bool wrote(const Json &reply)
{
    return field(reply, "status") == u"success" || field(reply, "status") == u"done";
}

// The id a write answers, whatever key its tool gives it under.
QString writtenId(const Json &reply)
{
    // The first key present wins, so the order matters for a reply with more than one. Callers
    // pass the answer on as a contract, follow-up or action id, which holds only while those
    // replies carry no client_id.
    for (const char *key : {"client_id", "followup_id", "contract_id", "action_id", "path"})
        if (reply.contains(key))
            return field(reply, key);
    return {};
}

const std::vector<std::pair<QString, Json>> &writes()
{
    // Built once, on first use, so the reference handed out and the bindings taken from it in
    // loops stay valid. A tool added here also needs an edit branch in changedTargetLeftAlone:
    // without one nothing changes after the write, the undo goes through and the row fails.
    static const std::vector<std::pair<QString, Json>> all{
        {u"save_client"_s, Json{{"name", "新客户"}, {"industry", "制造"}}},
        {u"update_client"_s, Json{{"client_id", "c-yd"}, {"name", "远达智能"}, {"industry", ""}, {"city", "苏州"}}},
        {u"update_sales_stage"_s, Json{{"client_id", "c-hx"}, {"stage", "won"}}},
        {u"save_contract"_s, Json{{"client_id", "c-hx"}, {"title", "年框"}}},
        {u"save_followup"_s, Json{{"client_id", "c-hx"}, {"content", "已签约"}, {"stage", "已成交"}}},
        {u"archive_pending"_s, Json{{"pending_ids", {"p1", "p2", "p3"}}}},
        {u"create_action"_s, Json{{"title", "回访"}, {"client_id", "c-hx"}}},
        {u"complete_action"_s, Json{{"action_id", "a-d"}}},
        {u"reschedule_action"_s, Json{{"action_id", "a-s"}, {"new_due_at", "2024-07-01T10:00:00"}}},
        {u"save_war_report"_s, Json{{"report", "今日拜访 2 家"}}},
    };
    return all;
}

Json writeOf(const QString &tool)
{
    for (const auto &[name, args] : writes())
        if (name == tool)
            return writeReply(name, args);
    return nullptr;
}

} // namespace

void UndoTest::init()
{
    m_fx = std::make_unique<WritesFixture>();
    ClockAt::set(t0);
}

void UndoTest::cleanup()
{
    // Destroys the old fixture before init builds the next. Left to the assignment in init, the
    // new one would be constructed while the old still existed.
    m_fx.reset();
}

void UndoTest::restoresTheStateBefore_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("said");
    // Changes the undo leaves for the next push, as entity:operation. They are compared sorted, so
    // order is free but repeats count.
    QTest::addColumn<QStringList>("pushed");

    // Saving a client also creates a default deal, so its undo has two records to delete.
    QTest::newRow("client") << u"save_client"_s << u"已撤销：删除了刚才创建的客户。"_s
                            << QStringList{u"project:delete"_s, u"client:delete"_s};
    // The industry it had, the city it lacked: both back.
    QTest::newRow("client fields") << u"update_client"_s << u"已撤销：客户字段已恢复原值。"_s
                                   << QStringList{u"client:update"_s};
    QTest::newRow("stage") << u"update_sales_stage"_s << u"已撤销：销售阶段已恢复为「谈判中」。"_s
                           << QStringList{u"project:update"_s};
    // The contract write had moved the client's deal to won. The undo therefore updates the deal
    // as well as deleting the contract.
    QTest::newRow("contract on a negotiating deal") << u"save_contract"_s << u"已撤销：删除了刚才创建的合同。"_s
                                                    << QStringList{u"project:update"_s, u"contract:delete"_s};
    QTest::newRow("follow-up with a stage") << u"save_followup"_s << u"已撤销：删除了刚才创建的跟进记录。"_s
                                            << QStringList{u"project:update"_s, u"followup:delete"_s};
    QTest::newRow("pending, confirmed and archived items")
        << u"archive_pending"_s << u"已撤销：3 条待确认项已恢复为待确认状态。"_s
        << QStringList{u"pending_item:update"_s, u"pending_item:update"_s, u"pending_item:update"_s};
    QTest::newRow("action") << u"create_action"_s << u"已撤销：删除了刚才创建的行动。"_s
                            << QStringList{u"sales_action:delete"_s};
    QTest::newRow("completed from doing") << u"complete_action"_s << u"已撤销：行动已恢复为未完成。"_s
                                          << QStringList{u"sales_action:update"_s};
    // Rescheduling leaves the first action changed and adds a successor, hence one update and one
    // delete.
    QTest::newRow("reschedule") << u"reschedule_action"_s << u"已撤销：改期已回退（新行动已删除，原行动恢复待执行）。"_s
                                << QStringList{u"sales_action:update"_s, u"sales_action:delete"_s};
    QTest::newRow("war report") << u"save_war_report"_s << u"已撤销：删除了刚才保存的战报文件。"_s << QStringList{};
}

void UndoTest::restoresTheStateBefore()
{
    QFETCH(QString, tool);
    QFETCH(QString, said);
    QFETCH(QStringList, pushed);
    const QStringList before = m_fx->snapshot();
    const Json reply = writeOf(tool);
    QVERIFY2(wrote(reply), qPrintable(json::dump(reply)));
    // Without a visible change the comparison after the undo would pass for a write that did
    // nothing. The war report is exempt because it is a file and not a row; the report directory
    // check below covers it.
    QVERIFY(m_fx->snapshot() != before || tool == u"save_war_report");
    ClockAt::set(t0.addSeconds(30));
    QCOMPARE(undoLast(), said);
    QCOMPARE(m_fx->snapshot(), before);
    QStringList next = m_fx->nextPush();
    next.sort();
    pushed.sort();
    QCOMPARE(next, pushed);
    QVERIFY(LocalToolExecutor::instance().undoEntries().empty());
    QVERIFY(QDir(m_fx->reportDir()).isEmpty());
    QCOMPARE(undoLast(), u"没有可撤销的写操作。"_s);
}

void UndoTest::undoneClientStaysGoneAfterSync()
{
    const QString id = writtenId(writeOf(u"save_client"_s));
    QCOMPARE(undoLast(), u"已撤销：删除了刚才创建的客户。"_s);
    // The answers are set up before the sync runs. Pulls bring nothing, so the client can neither
    // return from the server nor vanish because of it.
    m_fx->sync().acceptAllPushes();
    m_fx->sync().emptyPulls();
    auto engine = runTaskValue(SyncEngine::create());
    (void)runTaskValue(engine->syncNow());
    // Keeps the last operation pushed for this client, over all push requests. If the client were
    // never pushed it would stay empty and the comparison would fail.
    QString pushedOp;
    for (const RecordedRequest &push : m_fx->sync().backend().requestsTo(u"/api/v1/sync/push"_s)) {
        const Json body = json::parse(push.body).value_or(Json::object());
        if (body.value("entity_type", std::string()) != "client")
            continue;
        for (const Json &change : body.value("changes", Json::array()))
            if (change.value("id", std::string()) == json::toStd(id))
                pushedOp = json::toQString(change.value("op", std::string()));
    }
    QCOMPARE(pushedOp, u"delete"_s);
    QVERIFY(m_fx->sync().outbox().empty());
    QVERIFY(!clientOf(m_fx->sync(), id));
}

void UndoTest::windowAndOrder()
{
    auto &executor = LocalToolExecutor::instance();
    const QString first = writtenId(writeOf(u"save_followup"_s));
    ClockAt::set(t0.addSeconds(1));
    (void)writeOf(u"create_action"_s);
    // 300 s after the newer write: it goes first (the undo banner asks the router).
    ClockAt::set(t0.addSeconds(301));
    // At t0 + 301 s the action is exactly 300 s old and still undoable: the limit is inclusive.
    // The follow-up, one second older, is past it.
    QCOMPARE(runTaskValue(AgentRouter::instance().undoLastWrite()), u"已撤销：删除了刚才创建的行动。"_s);
    // 301 s after the older one: the window text, and the entry stays.
    QCOMPARE(undoLast(), u"已超过 5 分钟撤销窗口，无法撤销该操作。"_s);
    // Expiry does not consume the entry, so asking again gives the same answer rather than saying
    // there is nothing to undo.
    QCOMPARE(executor.undoEntries().size(), 1u);
    QCOMPARE(undoLast(), u"已超过 5 分钟撤销窗口，无法撤销该操作。"_s);
    // A newer write is undone past the expired one, which stays.
    (void)writeOf(u"archive_pending"_s);
    QCOMPARE(undoLast(), u"已撤销：3 条待确认项已恢复为待确认状态。"_s);
    QCOMPARE(executor.undoEntries().size(), 1u);
    QCOMPARE(m_fx->sync().rows(LocalFollowupsTable::def).size(), 1u);
    QCOMPARE(LocalFollowup(m_fx->sync().rows(LocalFollowupsTable::def).front()).get(LocalFollowupsTable::id), first);
}

void UndoTest::otherSpaceWritesNothing()
{
    (void)writeOf(u"save_followup"_s);
    const QStringList after = m_fx->snapshot();
    const size_t queued = m_fx->sync().outbox().size();
    resetRepositoriesForTenant(u"t2"_s);
    QCOMPARE(undoLast(), u"撤销失败：该写入属于其他空间。"_s);
    // Unlike an expired entry, one from another space is dropped once refused.
    QVERIFY(LocalToolExecutor::instance().undoEntries().empty());
    // Back in the first space (a scope of before the switches stays stale): nothing was reverted there.
    resetRepositoriesForTenant(u"t1"_s);
    QCOMPARE(m_fx->snapshot(), after);
    QCOMPARE(m_fx->sync().outbox().size(), queued);
}

void UndoTest::changedTargetLeftAlone_data()
{
    QTest::addColumn<QString>("tool");
    for (const auto &[tool, args] : writes())
        QTest::newRow(qPrintable(tool)) << tool;
}

void UndoTest::changedTargetLeftAlone()
{
    QFETCH(QString, tool);
    const Json reply = writeOf(tool);
    QVERIFY2(wrote(reply), qPrintable(json::dump(reply)));
    const QString id = writtenId(reply);
    auto db = m_fx->sync().db();
    // The user (or a pull) changes the target a minute later.
    ClockAt::set(t0.addSeconds(60));
    if (tool == u"save_client" || tool == u"update_client") {
        ClientWriteRequest edit;
        edit.name = u"手工改名"_s;
        QVERIFY(runTaskValue(LocalClientRepo(db).update(id, edit)));
    } else if (tool == u"update_sales_stage") {
        // The stage write is keyed by client, while the record it moved is the deal d-hx, so that
        // is what gets edited. A rename alone, with the stage untouched, already blocks the undo.
        ProjectCreateRequest rename;
        rename.clientId = u"c-hx"_s;
        rename.name = u"改名商机"_s;
        QVERIFY(runTaskValue(LocalProjectRepo(db).update(u"d-hx"_s, rename)));
    } else if (tool == u"save_followup") {
        QVERIFY(runTaskValue(LocalFollowupRepo(db).update(id, u"手工补充"_s)));
    } else if (tool == u"save_contract") {
        QVERIFY(runTaskValue(LocalContractRepo(db).update(id, Json{{"title", "手工改名"}})));
    } else if (tool == u"create_action") {
        QVERIFY(runTaskValue(LocalSalesActionRepo(db).transition(id, u"doing"_s)));
    } else if (tool == u"complete_action") {
        QVERIFY(runTaskValue(LocalSalesActionRepo(db).changeStatus(id, u"doing"_s)));
    } else if (tool == u"reschedule_action") {
        QVERIFY(runTaskValue(LocalSalesActionRepo(db).transition(id, u"done"_s))); // the successor, done
    } else if (tool == u"archive_pending") {
        // One edited item of three is enough to refuse the undo whole: the snapshot check below
        // requires p1 and p3 to stay archived too. p2 keeps the status archived, so the edit alone
        // is what counts.
        QVERIFY(runTaskValue(LocalPendingItemRepository(db).update(u"p2"_s, u"手工改过"_s, u"archived"_s)));
    } else if (tool == u"save_war_report") {
        // For this tool the id is the file's path. The QFile closes at the end of the branch,
        // which flushes the appended text before the undo looks at the file.
        QFile file(id);
        QVERIFY(file.open(QIODevice::Append));
        file.write("edited");
    }
    const QStringList changed = m_fx->snapshot();
    const size_t queued = m_fx->sync().outbox().size();
    // 90 s after the write is inside the window, so the refusal comes from the edit and not from
    // expiry.
    ClockAt::set(t0.addSeconds(90));
    QCOMPARE(undoLast(), write_steps::changedSinceText);
    QCOMPARE(m_fx->snapshot(), changed);
    QCOMPARE(m_fx->sync().outbox().size(), queued);
    if (tool == u"save_war_report")
        QVERIFY(QFile::exists(id));
}

void UndoTest::goneTargets_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("said");
    QTest::newRow("one of three pending items") << u"archive_pending"_s
                                                << u"已部分撤销：2/3 条恢复成功，其余条目已不存在。"_s;
    QTest::newRow("the successor") << u"reschedule_action"_s
                                   << u"已部分撤销：原行动恢复待执行，但新行动已不存在（可能已被单独处理）。"_s;
    QTest::newRow("the action") << u"create_action"_s << u"撤销失败：行动不存在。"_s;
    QTest::newRow("the follow-up") << u"save_followup"_s << u"撤销失败：跟进记录不存在。"_s;
    QTest::newRow("the contract") << u"save_contract"_s << u"撤销失败：合同不存在。"_s;
    QTest::newRow("the client") << u"save_client"_s << u"撤销失败：客户不存在。"_s;
}

// Removed by hand after the write: the undo says so and goes on to the entry before it.
void UndoTest::goneTargets()
{
    QFETCH(QString, tool);
    QFETCH(QString, said);
    const QString id = writtenId(writeOf(tool));
    (void)writeOf(u"update_client"_s);
    // The client update is newer and so is undone first, which leaves the entry of the tested
    // write next in line.
    QVERIFY(undoLast().startsWith(u"已撤销"));
    auto db = m_fx->sync().db();
    if (tool == u"archive_pending")
        QVERIFY(runTaskValue(LocalPendingItemRepository(db).remove(u"p3"_s)));
    else if (tool == u"save_followup")
        QVERIFY(runTaskValue(LocalFollowupRepo(db).remove(id)));
    else if (tool == u"save_contract")
        QVERIFY(runTaskValue(LocalContractRepo(db).remove(id)));
    else if (tool == u"save_client")
        QVERIFY(runTaskValue(LocalClientRepo(db).remove(id)));
    else
        QVERIFY(runTaskValue(LocalSalesActionRepo(db).remove(id)));
    QCOMPARE(undoLast(), said);
    // Partial and failed undos alike use up the entry when a target is gone.
    QVERIFY(LocalToolExecutor::instance().undoEntries().empty());
}

void UndoTest::clientWithHandMadeRecordsStays()
{
    const QString id = writtenId(writeOf(u"save_client"_s));
    FollowupCreateRequest note;
    // companyId ties the note to the new client. The test does not edit the client itself; a
    // record that depends on it is enough to keep it.
    note.companyId = id;
    note.summary = u"手工记录的拜访"_s;
    QVERIFY(runTaskValue(LocalFollowupRepo(m_fx->sync().db()).create(note)));
    const QStringList after = m_fx->snapshot();
    QCOMPARE(undoLast(), write_steps::changedSinceText);
    QCOMPARE(m_fx->snapshot(), after);
    QVERIFY(clientOf(m_fx->sync(), id));
}

// A write and its undo reach only the records the write itself touched, and
// an undo that cannot put everything back says so.
void UndoTest::onlyWhatTheWriteTouched()
{
    SyncFixture &fx = m_fx->sync();
    auto db = fx.db();
    const auto stageOf = [&db](const QString &id) {
        const auto deal = runTaskValue(LocalProjectRepo(db).getById(id));
        return deal ? deal->salesStage : QString();
    };
    // A contract naming another client's deal marks its own client's deal won.
    addProject(fx, u"d-yd"_s, u"c-yd"_s, u"远达项目"_s, u"proposing"_s);
    // client_id is c-hx while project_id names a deal of c-yd. The client decides: d-hx goes from
    // negotiating to won and d-yd stays at proposing.
    QVERIFY(wrote(writeReply(u"save_contract"_s, Json{{"client_id", "c-hx"}, {"project_id", "d-yd"}})));
    QCOMPARE(stageOf(u"d-yd"_s), u"proposing"_s);
    QCOMPARE(stageOf(u"d-hx"_s), u"won"_s);
    QVERIFY(undoLast().startsWith(u"已撤销"));
    QCOMPARE(stageOf(u"d-hx"_s), u"negotiating"_s);

    // An item missing at the archive that turns up later is not this undo's.
    QVERIFY(wrote(writeReply(u"archive_pending"_s, Json{{"pending_ids", {"p1", "p9"}}})));
    // Added as archived already, so an undo that went by the ids asked for and their status, and
    // not by what the write changed, would reopen it too.
    addPending(fx, u"p9"_s, u"华兴机械"_s, u"赵六"_s, u"archived"_s);
    QCOMPARE(undoLast(), u"已撤销：1 条待确认项已恢复为待确认状态。"_s);
    const auto items = runTaskValue(LocalPendingItemRepository(db).getByIds({u"p1"_s, u"p9"_s}));
    QCOMPARE(items.size(), size_t(2));
    for (const PendingItem &item : items)
        QCOMPARE(item.status, item.id == u"p1" ? u"pending"_s : u"archived"_s);

    // The follow-up goes; the deal it moved, changed since, keeps its stage.
    QVERIFY(wrote(writeReply(u"save_followup"_s, Json{{"client_id", "c-hx"}, {"content", "已签约"}, {"stage", "已成交"}})));
    ClockAt::set(t0.addSeconds(60));
    ProjectCreateRequest rename;
    rename.clientId = u"c-hx"_s;
    rename.name = u"改名商机"_s;
    QVERIFY(runTaskValue(LocalProjectRepo(db).update(u"d-hx"_s, rename)));
    // Here a later change to the deal costs only the stage; the follow-up is still deleted. The
    // same rename after update_sales_stage blocks the undo, as there the deal is all the write
    // moved.
    QCOMPARE(undoLast(), u"已撤销：删除了刚才创建的跟进记录（商机已在之后被修改，阶段未恢复）。"_s);
    QCOMPARE(stageOf(u"d-hx"_s), u"won"_s);

    // A new client whose default deal was filled in since stays, deal and all.
    const QString made = writtenId(writeReply(u"save_client"_s, Json{{"name", "新远客户"}}));
    const auto row = clientOf(fx, made);
    QVERIFY(row && row->get(LocalClientsTable::defaultProjectId));
    const QString deal = *row->get(LocalClientsTable::defaultProjectId);
    // The client was made at t0 + 60 s, so this edit comes a minute later and the undo is still in
    // time.
    ClockAt::set(t0.addSeconds(120));
    ProjectCreateRequest budget;
    budget.clientId = made;
    budget.name = u"默认商机"_s;
    budget.budget = u"50万"_s;
    QVERIFY(runTaskValue(LocalProjectRepo(db).update(deal, budget)));
    QCOMPARE(undoLast(), write_steps::changedSinceText);
    QVERIFY(clientOf(fx, made));
    QVERIFY(runTaskValue(LocalProjectRepo(db).getById(deal)));
}

void UndoTest::outboxFailureChangesNothing()
{
    auto &executor = LocalToolExecutor::instance();
    QVERIFY(wrote(writeOf(u"save_contract"_s)));
    breakOutbox(m_fx->sync());
    const QStringList written = m_fx->snapshot();
    // The undo rolls back whole and keeps its entry for another try.
    QCOMPARE(undoLast(), u"撤销失败：本地写入失败，请重试。"_s);
    QCOMPARE(m_fx->snapshot(), written);
    // A local write failure keeps the entry, unlike a missing target, because a retry can still
    // succeed.
    QCOMPARE(executor.undoEntries().size(), 1u);
    // A write rolls back whole and records nothing.
    for (const auto &[tool, args] : writes()) {
        // The report goes to a file and needs no outbox, so it would not fail here.
        if (tool == u"save_war_report")
            continue;
        QCOMPARE(json::dump(writeReply(tool, args)),
                 json::dump(Json{{"status", "error"}, {"message", json::toStd(write_steps::writeFailedText)}}));
    }
    QCOMPARE(m_fx->snapshot(), written);
    // Still one after nine failing writes: the contract's.
    QCOMPARE(executor.undoEntries().size(), 1u);
}

} // namespace corvana::test
