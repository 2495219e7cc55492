/*
 * Runs the write tools through writeReply on a freshly seeded WritesFixture and compares the reply
 * with what the tool left behind: local rows, the undo list, the sync outbox and the report
 * folder. The refusal rows prove that a rejected call changes none of these. The landed writes run
 * as one chain in a single space, where later steps read what earlier ones stored. The report test
 * fixes the clock, because the file names carry the time to the second.
 */
#include "tests/agent/writes/writes_tests.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/crm/deals/local_project_repo.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/local_db/local_database.h"
#include "tests/agent/engine/engine_fixture.h"
#include "tests/crm/deals/deal_fixture.h"
#include "tests/crm/quotes/docx_package.h"
#include "tests/support/clock_at.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace corvana::test {

using namespace Qt::StringLiterals;

namespace {

// Three rows share this text. The stage 商务谈判 gets the same message with only the quoted label
// swapped.
const QString invalidSigning = QStringLiteral(
    "无效的销售阶段「签约」。可选值：初接触(initial)、需求确认(qualifying)、方案报价(proposing)、谈判中(negotiating)、已成交(won)、已流失(lost)");

Json parsedArgs(const QByteArray &text)
{
    // Text that does not parse becomes an empty object, so a typo in a row's JSON reaches the tool
    // as a call without arguments and shows up as a different refusal message.
    return json::parse(text).value_or(Json::object());
}

// Scans the table's local rows from the start and returns the first with this id, or nullopt when
// none has it. Table needs an id column and a def.
template<typename Table>
std::optional<TypedRow<Table>> rowById(WritesFixture &fx, const QString &id)
{
    for (const LocalRow &raw : fx.sync().rows(Table::def)) {
        TypedRow<Table> row(raw);
        if (row.get(Table::id) == id)
            return row;
    }
    return std::nullopt;
}

// A text field of a reply, empty when it has none.
QString field(const Json &reply, const char *key)
{
    return json::stringAt(reply, key).value_or(QString());
}

} // namespace

// QtTest calls this before each data row as well as before each plain test, so no row sees another
// row's writes.
void WriteToolsTest::init()
{
    m_fx = std::make_unique<WritesFixture>();
}

void WriteToolsTest::cleanup()
{
    // The old fixture must be gone before init builds the next. In a plain reassignment the new
    // one would be constructed first, and the old destructor would then take away the hooks the
    // new one had just set.
    m_fx.reset();
}

// Each row is one call that must be refused, with the exact message. The ids c-hx, c-yd, a-draft,
// a-done and a-s exist in the seed; c-x, a-x, x and y do not.
void WriteToolsTest::refusals_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("message");

    // The arguments stay raw bytes until the test parses them, so the Chinese text inside the JSON
    // is not converted on the way; only the ASCII tool name goes through Latin-1.
    auto row = [](const char *name, const char *tool, const char *args, const QString &message) {
        QTest::newRow(name) << QString::fromLatin1(tool) << QByteArray(args) << message;
    };
    // Three blanks count as no name, so this gets the message for a missing field.
    row("client name of blanks", "save_client", R"({"name":"   "})", QStringLiteral("缺少客户名称（name 必填）"));
    row("client name taken", "save_client", R"({"name":"华兴机械"})",
        QStringLiteral("客户创建失败：同名客户已存在（如需修改请用 update_client）"));
    row("update without id", "update_client", R"({"name":"新名"})", QStringLiteral("缺少客户 ID（client_id 必填）"));
    row("update of no client", "update_client", R"({"client_id":"c-x","industry":"制造"})",
        QStringLiteral("客户不存在：c-x"));
    // The client exists and the name belongs to c-hx, so the refusal comes from the name clash and
    // not from the lookup of the id.
    row("update to a taken name", "update_client", R"({"client_id":"c-yd","name":"华兴机械"})",
        QStringLiteral("客户更新失败"));
    row("follow-up without client", "save_followup", R"({"content":"电话沟通"})",
        QStringLiteral("缺少客户信息（client_id 或 client_name 必填）"));
    // Filler text is answered as if content were absent; otherwise a placeholder would be stored
    // as a real follow-up.
    row("follow-up placeholder", "save_followup", R"({"client_id":"c-hx","content":"待补充跟进内容"})",
        QStringLiteral("缺少跟进内容（content 必填）"));
    row("follow-up of an unknown name", "save_followup", R"({"client_name":"不存在公司","content":"电话"})",
        QStringLiteral("未找到客户「不存在公司」，可先说全称或先截图识别建档"));
    row("follow-up of an unknown id", "save_followup", R"({"client_id":"c-x","content":"电话"})",
        QStringLiteral("客户不存在：c-x"));
    row("follow-up stage 签约", "save_followup", R"({"client_id":"c-hx","content":"电话","stage":"签约"})",
        invalidSigning);
    row("contract of an unknown client", "save_contract", R"({"client_name":"不存在公司"})",
        QStringLiteral("未找到客户，请说全称或先建档"));
    row("action without title", "create_action", R"({"detail":"带资料"})", QStringLiteral("缺少行动标题"));
    row("complete without id", "complete_action", "{}", QStringLiteral("缺少 action_id"));
    row("complete of no action", "complete_action", R"({"action_id":"a-x"})", QStringLiteral("行动不存在：a-x"));
    row("complete a draft", "complete_action", R"({"action_id":"a-draft"})",
        QStringLiteral("行动当前状态为「draft」，不能标记完成（草稿需先确认，已完结/已跳过不可再流转）"));
    // A phrase is refused here, while create_action accepts an unreadable due_at and leaves the
    // time empty, as landedWrites shows.
    row("reschedule to a phrase", "reschedule_action", R"({"action_id":"a-s","new_due_at":"明天下午3点"})",
        QStringLiteral("new_due_at 无法解析：明天下午3点"));
    row("reschedule without time", "reschedule_action", R"({"action_id":"a-s"})", QStringLiteral("缺少 new_due_at"));
    // This call uses the short keys id and due_at. Getting as far as the status check proves that
    // both are read.
    row("reschedule a done action", "reschedule_action", R"({"id":"a-done","due_at":"2024-07-01T10:00:00"})",
        QStringLiteral("行动当前状态为「done」，不能改期（仅待执行行动可改期）"));
    row("archive of nothing", "archive_pending", R"({"pending_ids":[]})", QStringLiteral("缺少 pending_ids"));
    // The call fails because none of the ids is known. With one known id among them it succeeds
    // and lists the rest, as landedWrites shows.
    row("archive of unknown items", "archive_pending", R"({"pending_ids":["x","y"]})",
        QStringLiteral("待确认项不存在：x、y"));
    row("stage missing", "update_sales_stage", R"({"client_id":"c-hx"})",
        QStringLiteral("update_sales_stage 缺少 new_stage"));
    row("stage 签约", "update_sales_stage", R"({"client_id":"c-hx","stage":"签约"})", invalidSigning);
    // The replacement works on a copy, since replace changes the string it is called on and the
    // constant serves other rows.
    row("stage of the other label table", "update_sales_stage", R"({"client_id":"c-hx","new_stage":"商务谈判"})",
        QString(invalidSigning).replace(QStringLiteral("签约"), QStringLiteral("商务谈判")));
    row("stage of an unknown name", "update_sales_stage", R"({"client_name":"不存在公司","stage":"won"})",
        QStringLiteral("未找到客户「不存在公司」"));
    row("stage without client", "update_sales_stage", R"({"stage":"won"})", QStringLiteral("缺少客户信息"));
    row("stage of no client", "update_sales_stage", R"({"client_id":"c-x","stage":"won"})", QStringLiteral("客户不存在"));
    // A period alone is not a report, and the test also checks that no file was written for it.
    row("empty war report", "save_war_report", R"({"period":"weekly"})", QStringLiteral("缺少战报内容"));
}

void WriteToolsTest::refusals()
{
    QFETCH(QString, tool);
    QFETCH(QByteArray, args);
    QFETCH(QString, message);
    // Taken before the call, so the comparison afterwards covers just this one tool call.
    const QStringList before = m_fx->snapshot();
    const Json reply = writeReply(tool, parsedArgs(args));
    // The whole reply is compared, so an extra field fails the row just as a wrong message does.
    QCOMPARE(json::dump(reply), json::dump(Json{{"status", "error"}, {"message", json::toStd(message)}}));
    QVERIFY(LocalToolExecutor::instance().undoEntries().empty());
    QCOMPARE(m_fx->snapshot(), before);
    // The snapshot leaves out updatedAt and cannot show a row rewritten with equal values; a
    // change queued for the next push would show here.
    QVERIFY(m_fx->sync().outbox().empty());
    QVERIFY(QDir(m_fx->reportDir()).isEmpty());
}

// The order of the steps matters: the contract moves d-hx to won, the stage change then reports
// won as the old stage, and the undo list at the end is checked in call order.
void WriteToolsTest::landedWrites()
{
    using C = LocalClientsTable;
    auto &executor = LocalToolExecutor::instance();

    const Json client = writeReply(QStringLiteral("save_client"),
                                   Json{{"name", " 新客户 "}, {"industry", "制造"}, {"level", "A"}});
    QCOMPARE(field(client, "status"), u"success"_s);
    // The name comes back without its outer blanks, level returns as customer_level, and the city
    // that was not given is present as null.
    QCOMPARE(json::dump(client.at("client")),
             json::dump(Json{{"name", "新客户"}, {"industry", "制造"}, {"city", nullptr}, {"customer_level", "A"}}));
    QVERIFY(rowById<C>(*m_fx, field(client, "client_id")));

    // A field the device does not keep is logged and left out; an empty industry empties it.
    QCOMPARE(json::dump(writeReply(QStringLiteral("update_client"), Json{{"client_id", "c-yd"}, {"phone", "123"}})),
             json::dump(Json{{"status", "success"}, {"client_id", "c-yd"}}));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("update_client 忽略本地不支持的字段（仅支持 name/industry/city/level）：phone")), 1);
    QCOMPARE(clientOf(m_fx->sync(), QStringLiteral("c-yd"))->get(C::industry), std::optional<QString>(u"制造"_s));
    QCOMPARE(field(writeReply(QStringLiteral("update_client"), Json{{"client_id", "c-yd"}, {"industry", ""}}), "status"), u"success"_s);
    // The optional holds an empty text, so the column was emptied and not set to null.
    QCOMPARE(clientOf(m_fx->sync(), QStringLiteral("c-yd"))->get(C::industry), std::optional<QString>(QString()));

    // A client without a deal gets its default deal first, and the follow-up lands on it.
    const Json followup = writeReply(QStringLiteral("save_followup"), Json{{"client_name", "远达"}, {"content", "电话沟通"}});
    QCOMPARE(field(followup, "company_id"), u"c-yd"_s);
    // The seed gives c-yd no deal, so an id here can only come from the follow-up. The client was
    // found by 远达, a part of its name.
    const auto dealId = clientOf(m_fx->sync(), QStringLiteral("c-yd"))->get(C::defaultProjectId);
    QVERIFY(dealId);
    QCOMPARE(rowById<LocalProjectsTable>(*m_fx, *dealId)->get(LocalProjectsTable::name),
             QStringLiteral("默认商机"));
    const auto written = rowById<LocalFollowupsTable>(*m_fx, field(followup, "followup_id"));
    QCOMPARE(written->get(LocalFollowupsTable::projectId), dealId);
    QCOMPARE(written->get(LocalFollowupsTable::source), QStringLiteral("ai_agent"));

    // A contract without title is named after its client and moves the client's deal to won.
    const Json contract = writeReply(QStringLiteral("save_contract"), Json{{"client_name", "华兴机械"}, {"amount", 5000}});
    QCOMPARE(field(contract, "project_id"), u"d-hx"_s);
    const auto contractRow = rowById<LocalContractsTable>(*m_fx, field(contract, "contract_id"));
    QCOMPARE(contractRow->get(LocalContractsTable::title), QStringLiteral("华兴机械 合同"));
    QCOMPARE(contractRow->get(LocalContractsTable::status), QStringLiteral("draft"));
    QCOMPARE(rowById<LocalProjectsTable>(*m_fx, u"d-hx"_s)->get(LocalProjectsTable::salesStage),
             QStringLiteral("won"));

    // The old stage is the deal's, not the client's column.
    const Json stage = writeReply(QStringLiteral("update_sales_stage"), Json{{"client_name", "华兴机械"}, {"stage", "谈判中"}});
    // The label 谈判中 is turned into the key negotiating. The old stage is won because of the
    // contract above; the seed had negotiating.
    QCOMPARE(json::dump(stage), json::dump(Json{{"status", "success"}, {"client_id", "c-hx"}, {"project_id", "d-hx"},
                                                {"old_stage", "won"}, {"new_stage", "negotiating"}}));
    // The client row carries a copy of its default deal's stage, which has to follow the deal.
    QCOMPARE(clientOf(m_fx->sync(), QStringLiteral("c-hx"))->get(C::defaultProjectStage),
             std::optional<QString>(u"negotiating"_s));

    const Json action = writeReply(QStringLiteral("create_action"), Json{{"title", "回访"}, {"due_at", "明天"}});
    const auto actionRow = rowById<LocalSalesActionsTable>(*m_fx, field(action, "action_id"));
    // The word 明天 is not read as a time, so the action is still created but without a due time.
    // The missing type becomes other.
    QVERIFY(actionRow->get(LocalSalesActionsTable::dueAt) == std::nullopt);
    QCOMPARE(actionRow->get(LocalSalesActionsTable::actionType), QStringLiteral("other"));
    QCOMPARE(actionRow->get(LocalSalesActionsTable::status), QStringLiteral("scheduled"));

    // One known id is enough for success: p1 is archived and x is reported back.
    QCOMPARE(json::dump(writeReply(QStringLiteral("archive_pending"), Json{{"pending_ids", {"p1", "x"}}})),
             json::dump(Json{{"status", "success"}, {"archived", 1}, {"not_found", {"x"}}}));

    const Json moved = writeReply(QStringLiteral("reschedule_action"),
                                  Json{{"action_id", "a-s"}, {"new_due_at", "2024-07-01T10:00:00"}});
    // Rescheduling does not move the time in place. It closes a-s as rescheduled and creates a new
    // action, whose id is the reply's action_id.
    QCOMPARE(field(moved, "original_action_id"), u"a-s"_s);
    QCOMPARE(rowById<LocalSalesActionsTable>(*m_fx, u"a-s"_s)->get(LocalSalesActionsTable::status),
             QStringLiteral("rescheduled"));
    const auto successor = rowById<LocalSalesActionsTable>(*m_fx, field(moved, "action_id"));
    QCOMPARE(successor->get(LocalSalesActionsTable::status), QStringLiteral("scheduled"));
    // A time without an offset is taken as local time, so 10:00 in the call is 10:00 here.
    QCOMPARE(successor->get(LocalSalesActionsTable::dueAt),
             std::optional<DateTime>(DateTime::local(2024, 7, 1, 10)));

    QCOMPARE(json::dump(writeReply(QStringLiteral("complete_action"), Json{{"id", "a-d"}})),
             json::dump(Json{{"action_id", "a-d"}, {"status", "done"}}));

    QStringList kinds;
    for (const UndoEntry &entry : executor.undoEntries())
        kinds << entry.tool;
    // Ten writes leave ten entries, oldest first, under the undo list's own names: save_client
    // appears as create_client. The update that carried only an unsupported phone still has an
    // entry, and the default deal made for the follow-up has none of its own.
    QCOMPARE(kinds, (QStringList{u"create_client"_s, u"update_client"_s, u"update_client"_s, u"create_followup"_s,
                                 u"create_contract"_s, u"update_sales_stage"_s, u"create_action"_s,
                                 u"archive_pending"_s, u"reschedule_action"_s, u"complete_action"_s}));
    // Every write went out with its outbox entry (the device's default deal travels with its client).
    QVERIFY(m_fx->nextPush().contains(u"followup:create"_s));
    QVERIFY(m_fx->nextPush().contains(u"contract:create"_s));
}

// The seeded deal starts at negotiating, so the first two rows must move it and the last two must
// leave it there.
void WriteToolsTest::followupStage_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("dealStage");
    QTest::newRow("label") << QStringLiteral("方案报价") << QStringLiteral("proposing");
    QTest::newRow("key") << QStringLiteral("won") << QStringLiteral("won");
    QTest::newRow("the deal's own stage") << QStringLiteral("谈判中") << QStringLiteral("negotiating");
    // A null text makes the test omit the stage argument altogether, which differs from sending an
    // empty one.
    QTest::newRow("none") << QString() << QStringLiteral("negotiating");
}

void WriteToolsTest::followupStage()
{
    QFETCH(QString, stage);
    QFETCH(QString, dealStage);
    Json args{{"client_id", "c-hx"}, {"content", "报价沟通"}};
    if (!stage.isEmpty())
        args["stage"] = json::toStd(stage);
    QCOMPARE(field(writeReply(QStringLiteral("save_followup"), args), "status"), u"success"_s);
    // Both places that hold the stage are checked, the deal and the client's copy, since updating
    // one alone would let them drift apart.
    QCOMPARE(rowById<LocalProjectsTable>(*m_fx, u"d-hx"_s)->get(LocalProjectsTable::salesStage),
             dealStage);
    QCOMPARE(clientOf(m_fx->sync(), QStringLiteral("c-hx"))->get(LocalClientsTable::defaultProjectStage),
             std::optional<QString>(dealStage));
}

void WriteToolsTest::warReports()
{
    // The fixed time 18:30:05 on 12 June 2024 gives 20240612_183005 in the file name. It also puts
    // the second report in the same second, which the -2 suffix depends on.
    const ClockAt clock(DateTime::local(2024, 6, 12, 18, 30, 5));
    const QDir folder(m_fx->reportDir());
    const Json weekly = writeReply(QStringLiteral("save_war_report"),
                                   Json{{"report", "# 本周战报\n\n- 拜访 3 家\n- 签约 1 单"}, {"period", "weekly"}});
    const QString first = field(weekly, "path");
    QCOMPARE(first, folder.filePath(QStringLiteral("战报-本周-20240612_183005.docx")));
    QCOMPARE(field(weekly, "report_id"), field(weekly, "path"));
    QCOMPARE(field(weekly, "message"), QStringLiteral("战报已保存为 Word 文档：") + first
                                          + QStringLiteral("（5 分钟内可撤销）。请在回复中原样告知用户保存路径。"));

    // Read back: a package Word opens, with the title and the report's lines.
    QFile file(first);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(docxPackageFaults(bytes).isEmpty(), qPrintable(docxPackageFaults(bytes).join(u'\n')));
    QString document;
    for (const DocxEntry &entry : readDocxEntries(bytes))
        if (entry.name == u"word/document.xml")
            document = QString::fromUtf8(entry.bytes);
    QVERIFY(document.contains(u"战报·本周"));
    QVERIFY(document.contains(u"签约 1 单"));

    // The same second: a second file beside the first, none replaced.
    const Json again = writeReply(QStringLiteral("save_war_report"), Json{{"content", "第二份"}, {"period", "weekly"}});
    // The text may come as content instead of report. The name is already taken, so the file gets
    // -2 before its extension.
    QCOMPARE(field(again, "path"), folder.filePath(QStringLiteral("战报-本周-20240612_183005-2.docx")));
    QCOMPARE(QFileInfo(first).size(), bytes.size());

    // A period that looks like a path stays a name inside the folder.
    const Json escaped = writeReply(QStringLiteral("save_war_report"), Json{{"report", "内容"}, {"period", "../../x"}});
    const QFileInfo info(field(escaped, "path"));
    QVERIFY(info.exists());
    // Used as a path, ../../x would land two folders higher; the file's parent must be the report
    // folder itself.
    QCOMPARE(info.absolutePath(), QFileInfo(m_fx->reportDir()).canonicalFilePath());
    QVERIFY(info.fileName().startsWith(u"战报-"));
    // Two weekly reports and the one with the odd period make three files, each with its own undo
    // entry.
    QCOMPARE(folder.entryList(QDir::Files).size(), 3);
    QCOMPARE(LocalToolExecutor::instance().undoEntries().size(), 3u);
}

} // namespace corvana::test
