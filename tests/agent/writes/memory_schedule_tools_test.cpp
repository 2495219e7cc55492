/*
 * Saves memories and creates calendar events through the agent's tools, then takes them back. A
 * successful write leaves an undo entry in the LocalToolExecutor; the tests copy it with lastEntry
 * right after the write and later pass it to undoMemoryScheduleWrite, which answers with a
 * message, or with nothing for a kind it does not handle. Replies are checked together with what
 * was stored, and refused calls must leave no record and no undo entry. The clock is fixed in init
 * because relative dates, the check for past times and the row's timestamps depend on it.
 */
#include "tests/agent/writes/memory_schedule_tools_test.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/agent/engine/writes/memory_schedule_tools.h"
#include "app/agent/memory/local_memory_store.h"
#include "app/data/local_db/local_database.h"
#include "app/insights/schedule/local_schedule_event_repository.h"
#include "tests/agent/engine/engine_fixture.h"
#include "tests/data/sync/sync_fixture.h"

#include <QTest>

namespace corvana::test {

namespace {

// The same refusal serves memories and events: a target changed since its write is left alone.
const QString kChanged = QStringLiteral("撤销失败：目标已在之后被修改，未撤销。");
// A Wednesday morning.
const DateTime kNow = DateTime::local(2025, 3, 19, 10, 0);

Json parsed(const QString &text)
{
    return json::parse(text).value_or(Json(nullptr));
}

// Gives a null string for anything that is not text, including a JSON null, so an absent
// parse_note can be compared like a present one.
QString text(const Json &value)
{
    return value.is_string() ? json::toQString(value.get<std::string>()) : QString();
}

// Builds expected times in the local zone and in 2025, the year of the fixed clock, so they can be
// compared with the reply as text.
QString iso(int month, int day, int hour, int minute)
{
    return DateTime::local(2025, month, day, hour, minute).toIso8601String();
}

// Searches all records, superseded ones included, which LocalMemoryStore::list leaves out. The
// result is a copy and stays valid over later writes.
std::optional<LocalMemory> memoryWithId(const QString &id)
{
    for (const LocalMemory &memory : LocalMemoryStore::readAll())
        if (memory.id == id)
            return memory;
    return std::nullopt;
}

// Returns a copy, since later writes and undos change the executor's list. With no entry it gives
// a blank one, so the checks fail plainly where back() on an empty list would be undefined.
UndoEntry lastEntry()
{
    const auto &entries = LocalToolExecutor::instance().undoEntries();
    return entries.empty() ? UndoEntry{} : entries.back();
}

// Passes a kept entry straight to the undo function, whatever the executor's own list holds by
// then. "(none)" stands for no answer and equals none of the expected messages.
QString undo(const SyncFixture &fx, const UndoEntry &entry)
{
    return runTaskValue(undoMemoryScheduleWrite(fx.db(), entry)).value_or(QStringLiteral("(none)"));
}

// Reads the whole table without a filter, so a row written by mistake is counted too.
std::vector<LocalScheduleEvent> events(const SyncFixture &fx)
{
    return runTaskValue(fx.db()->selectRows<LocalScheduleEventsTable>(LocalQuery::of<LocalScheduleEventsTable>()));
}

// Clients known by name, as the proposal step's resolver will answer.
class KnownClients : public LocalToolHooks
{
public:
    // Only "华兴" has an id. Tests that do not install this class see the same name as unknown,
    // because init removes the hooks.
    QCoro::Task<std::optional<QString>> resolveClientId(std::shared_ptr<LocalDatabase>, QString name) override
    {
        if (name == u"华兴")
            co_return QStringLiteral("c-hx");
        co_return std::nullopt;
    }
};

} // namespace

void MemoryScheduleToolsTest::init()
{
    m_fx = std::make_unique<SyncFixture>();
    LocalToolExecutor::instance().setHooks(nullptr);
    LocalToolExecutor::instance().clearUndo();
    // Fixes 19 March 10:00 as the present, so "明天" is 20 March in each expected time below.
    fixClock(kNow);
}

void MemoryScheduleToolsTest::cleanup()
{
    // The executor outlives this class, so KnownClients must not stay in it and go on resolving
    // names for later tests.
    LocalToolExecutor::instance().setHooks(nullptr);
    LocalToolExecutor::instance().clearUndo();
    m_fx.reset();
}

void MemoryScheduleToolsTest::saveMemory_data()
{
    QTest::addColumn<QByteArray>("args");
    // Rows with an error leave the remaining columns blank; the test returns before it reads them.
    QTest::addColumn<QString>("error"); // empty: saved
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("confidence");

    // With neither category nor confidence given, the memory is saved as a preference at 0.8.
    QTest::newRow("a preference by default") << QByteArray(R"({"key":"汇报格式","value":"周报用表格"})") << QString()
                                             << QStringLiteral("preference") << QStringLiteral("汇报格式")
                                             << QStringLiteral("周报用表格") << 0.8;
    // Category, key and text are all trimmed, and content is used because value is absent.
    QTest::newRow("decision, trimmed, content for value")
        << QByteArray(R"({"category":" decision ","key":" 预算 ","content":" 年底前定 ","confidence":0.6})") << QString()
        << QStringLiteral("decision") << QStringLiteral("预算") << QStringLiteral("年底前定") << 0.6;
    // A confidence of 3 is brought down to 1.0; the call is not refused.
    QTest::newRow("confidence clamped") << QByteArray(R"({"key":"称呼","value":"王工","confidence":3})") << QString()
                                        << QStringLiteral("preference") << QStringLiteral("称呼") << QStringLiteral("王工")
                                        << 1.0;
    QTest::newRow("entity is no category") << QByteArray(R"({"category":"entity","key":"k","value":"v"})")
                                           << QStringLiteral("save_memory 仅支持 preference/decision") << QString()
                                           << QString() << QString() << 0.0;
    // A key of spaces only counts as missing, because it is trimmed first.
    QTest::newRow("no key") << QByteArray(R"({"key":"  ","value":"v"})") << QStringLiteral("缺少记忆主题（key 必填）")
                            << QString() << QString() << QString() << 0.0;
    // Both sources of the text are blank here, so falling back from value to content does not
    // help.
    QTest::newRow("no value") << QByteArray(R"({"key":"k","value":" ","content":""})")
                              << QStringLiteral("缺少记忆内容（value 必填）") << QString() << QString() << QString() << 0.0;
}

void MemoryScheduleToolsTest::saveMemory()
{
    QFETCH(QByteArray, args);
    QFETCH(QString, error);
    QFETCH(QString, category);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(double, confidence);

    const QString reply = runTool(QStringLiteral("save_memory"), *json::parse(args));
    const std::vector<LocalMemory> all = LocalMemoryStore::readAll();
    if (!error.isEmpty()) {
        QCOMPARE(reply, toolError(error));
        // A refused call may leave neither a memory nor an undo entry, or a later undo would aim
        // at something never saved.
        QVERIFY(all.empty());
        QVERIFY(LocalToolExecutor::instance().undoEntries().empty());
        return;
    }
    // One record in total, so the store has to be empty when the row starts.
    QCOMPARE(all.size(), std::size_t(1));
    const LocalMemory &saved = all.front();
    QCOMPARE(saved.category, category);
    QCOMPARE(saved.key, key);
    QCOMPARE(saved.value, value);
    // QCOMPARE allows for rounding in doubles, so 0.8 and 0.6 need not match to the last bit.
    QCOMPARE(saved.confidence, confidence);
    QCOMPARE(saved.source, QStringLiteral("agent_tool"));
    QVERIFY(saved.isActive());
    // The whole reply is compared as text, so the order of its fields matters as well.
    QCOMPARE(reply, QStringLiteral(R"({"status":"success","memory_id":"%1","key":"%2","superseded_old":false})")
                        .arg(saved.id, key));
    const UndoEntry entry = lastEntry();
    // The entry is recorded as create_memory although the tool called was save_memory; the undo
    // goes by the recorded name.
    QCOMPARE(entry.tool, QStringLiteral("create_memory"));
    QCOMPARE(entry.targetId, saved.id);
    // Nothing was replaced, so there is no old_id to record.
    QVERIFY(entry.args == Json::object());
}

void MemoryScheduleToolsTest::saveMemorySupersedesTheActiveOne()
{
    const Json first = runToolJson(QStringLiteral("save_memory"), Json{{"key", "汇报格式"}, {"value", "周报用表格"}});
    // Another category with the same key is another memory.
    (void)runToolJson(QStringLiteral("save_memory"), Json{{"category", "decision"}, {"key", "汇报格式"}, {"value", "月报"}});
    const Json second = runToolJson(QStringLiteral("save_memory"), Json{{"key", "汇报格式"}, {"value", "周报用图表"}});
    QVERIFY(first["superseded_old"] == false);
    QVERIFY(second["superseded_old"] == true);
    const QString oldId = text(first["memory_id"]);
    const QString newId = text(second["memory_id"]);
    QVERIFY(oldId != newId);
    // The old memory is not deleted but points to its successor, which is what lets an undo bring
    // it back.
    QCOMPARE(memoryWithId(oldId)->supersededById, std::optional<QString>(newId));
    // Three saves and one replacement leave two: the decision and the newer preference.
    QCOMPARE(LocalMemoryStore::list().size(), std::size_t(2));
    const UndoEntry entry = lastEntry();
    QCOMPARE(entry.targetId, newId);
    // Besides the new memory to remove, the entry names the old one that has to become active
    // again.
    QCOMPARE(text(entry.args["old_id"]), oldId);
}

void MemoryScheduleToolsTest::calendarEvent_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QString>("error"); // empty: created
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("note"); // null: no parse_note

    // Tomorrow at three in the afternoon is 20 March 15:00, and with no duration given the event
    // lasts an hour, to 16:00.
    QTest::newRow("phrase, unknown client")
        << QByteArray(R"({"title":"拜访华兴","when":"明天下午3点","client_name":"华兴"})") << QString() << iso(3, 20, 15, 0)
        << iso(3, 20, 16, 0) << QStringLiteral("客户「华兴」未建档，日程以名称快照关联");
    // "下午" alone is taken as 14:00, and 1.5 hours become 90 minutes, so the end is 15:30. The
    // assumed date is reported in the note.
    QTest::newRow("no date: today, hours to minutes")
        << QByteArray(R"({"title":"回访","when":"下午","duration_hours":1.5})") << QString() << iso(3, 19, 14, 0)
        << iso(3, 19, 15, 30) << QStringLiteral("未识别日期按今天");
    // time_text and company_name are accepted in place of when and client_name.
    QTest::newRow("time_text, company_name")
        << QByteArray(R"({"title":"电话","time_text":"明天上午10点","company_name":"远景"})") << QString()
        << iso(3, 20, 10, 0) << iso(3, 20, 11, 0) << QStringLiteral("客户「远景」未建档，日程以名称快照关联");
    // 3 minutes is not raised to some minimum but replaced by the default hour.
    QTest::newRow("too short is an hour") << QByteArray(R"({"title":"t","when":"2025-03-20T09:00:00","duration_minutes":3})")
                                          << QString() << iso(3, 20, 9, 0) << iso(3, 20, 10, 0) << QString();
    // 2000 minutes is likewise replaced by an hour and not cut to a maximum.
    QTest::newRow("too long is an hour") << QByteArray(R"({"title":"t","when":"2025-03-20T09:00:00","duration_minutes":2000})")
                                         << QString() << iso(3, 20, 9, 0) << iso(3, 20, 10, 0) << QString();
    // 45.9 becomes 45, not 46, so the event ends at 09:45.
    QTest::newRow("minutes truncated") << QByteArray(R"({"title":"t","when":"2025-03-20T09:00:00","duration_minutes":45.9})")
                                       << QString() << iso(3, 20, 9, 0) << iso(3, 20, 9, 45) << QString();
    // The clock stands at 10:00. A start at 09:56 still passes and the one at 09:54 in the next
    // row does not, so the tolerance lies between four and six minutes.
    QTest::newRow("four minutes past is accepted") << QByteArray(R"({"title":"t","when":"2025-03-19T09:56:00"})") << QString()
                                                   << iso(3, 19, 9, 56) << iso(3, 19, 10, 56) << QString();
    QTest::newRow("six minutes past") << QByteArray(R"({"title":"t","when":"2025-03-19T09:54:00"})")
                                      << QStringLiteral("解析出的时间 3/19 09:54 已过去，请确认时间是否正确") << QString()
                                      << QString() << QString();
    // A past date is refused and not moved to the following year. The message leaves the year out.
    QTest::newRow("New Year is past") << QByteArray(R"({"title":"t","when":"2025-01-01T09:00:00"})")
                                      << QStringLiteral("解析出的时间 1/1 09:00 已过去，请确认时间是否正确") << QString()
                                      << QString() << QString();
    QTest::newRow("no title") << QByteArray(R"({"title":" ","when":"明天"})")
                              << QStringLiteral("缺少日程标题（title），请补全后重试") << QString() << QString() << QString();
    QTest::newRow("no when") << QByteArray(R"({"title":"t"})")
                             << QStringLiteral("缺少时间信息（when，如「明天下午3点」或 ISO 时间）") << QString() << QString()
                             << QString();
    // The Chinese word for a visit is not mapped to "visit"; only the listed English names are
    // accepted.
    QTest::newRow("a type the calendar does not know")
        << QByteArray(R"({"title":"t","when":"明天","event_type":"拜访"})")
        << QStringLiteral("日程类型（event_type）仅支持 visit/call/report/training/meeting") << QString() << QString()
        << QString();
}

void MemoryScheduleToolsTest::calendarEvent()
{
    QFETCH(QByteArray, args);
    QFETCH(QString, error);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, note);

    const QString reply = runTool(QStringLiteral("create_calendar_event"), *json::parse(args));
    if (!error.isEmpty()) {
        QCOMPARE(reply, toolError(error));
        QVERIFY(events(*m_fx).empty());
        // A refused event must not be offered for undo either.
        QVERIFY(LocalToolExecutor::instance().undoEntries().empty());
        return;
    }
    const Json answer = parsed(reply);
    QVERIFY2(answer["status"] == "success", qPrintable(reply));
    QCOMPARE(text(answer["start"]), start);
    QCOMPARE(text(answer["end"]), end);
    // Null in the rows that name a client too, because no hooks are set and the name cannot be
    // resolved.
    QVERIFY(answer["client_id"].is_null());
    // Without anything to report the field is left out altogether, not sent as null.
    QCOMPARE(answer.contains("parse_note"), !note.isNull());
    QCOMPARE(text(answer.value("parse_note", Json(nullptr))), note.isNull() ? QString() : note);
    const auto rows = events(*m_fx);
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows.front().get(LocalScheduleEventsTable::id), text(answer["event_id"]));
}

// Looks at the stored row field by field, since the reply shows only part of it.
void MemoryScheduleToolsTest::calendarEventRow()
{
    const Json answer = runToolJson(QStringLiteral("create_calendar_event"),
                                    Json{{"title", " 拜访华兴 "}, {"when", "明天下午3点"}, {"description", "带样品"},
                                         {"event_type", "call"}, {"client_name", "华兴"}});
    const auto rows = events(*m_fx);
    QCOMPARE(rows.size(), std::size_t(1));
    using T = LocalScheduleEventsTable;
    const LocalScheduleEvent &row = rows.front();
    QCOMPARE(row.get(T::title), QStringLiteral("拜访华兴"));
    QCOMPARE(row.get(T::description), std::optional<QString>(QStringLiteral("带样品")));
    QCOMPARE(row.get(T::eventType), QStringLiteral("call"));
    // An unknown client leaves the id empty, while the name itself is kept as a snapshot, so the
    // event still says whom it is about.
    QCOMPARE(row.get(T::clientId), std::nullopt);
    QCOMPARE(row.get(T::clientNameSnapshot), std::optional<QString>(QStringLiteral("华兴")));
    QVERIFY(row.get(T::aiGenerated));
    // The call gives neither priority nor status, so 3 and "confirmed" are the defaults for a new
    // event.
    QCOMPARE(row.get(T::priority), qint64(3));
    QCOMPARE(row.get(T::status), QStringLiteral("confirmed"));
    // Both times come from the fixed clock, so a new event starts with updatedAt equal to
    // createdAt.
    QCOMPARE(row.get(T::createdAt), kNow);
    QCOMPARE(row.get(T::updatedAt), std::optional<DateTime>(kNow));
    QCOMPARE(text(answer["title"]), QStringLiteral("拜访华兴"));
    // Schedule events never sync: nothing queued.
    QVERIFY(m_fx->outbox().empty());
    const UndoEntry entry = lastEntry();
    QCOMPARE(entry.tool, QStringLiteral("create_calendar_event"));
    QCOMPARE(entry.targetId, row.get(T::id));
}

void MemoryScheduleToolsTest::calendarEventWithAKnownClient()
{
    // Has to follow init, which clears the hooks. The executor takes ownership, and cleanup
    // removes them again.
    LocalToolExecutor::instance().setHooks(std::make_unique<KnownClients>());
    const Json answer =
        runToolJson(QStringLiteral("create_calendar_event"), Json{{"title", "拜访"}, {"when", "明天下午3点"}, {"client_name", "华兴"}});
    QCOMPARE(text(answer["client_id"]), QStringLiteral("c-hx"));
    // Date and time were both read and the client is known: nothing to note.
    QVERIFY(!answer.contains("parse_note"));
    QCOMPARE(events(*m_fx).front().get(LocalScheduleEventsTable::clientId), std::optional<QString>(QStringLiteral("c-hx")));
}

void MemoryScheduleToolsTest::undoMemory()
{
    const QString a = text(runToolJson(QStringLiteral("save_memory"), Json{{"key", "汇报格式"}, {"value", "A"}})["memory_id"]);
    // Copied before the second save, because this entry is used again at the end, after its memory
    // has been replaced.
    const UndoEntry saveA = lastEntry();
    const QString b = text(runToolJson(QStringLiteral("save_memory"), Json{{"key", "汇报格式"}, {"value", "B"}})["memory_id"]);
    const UndoEntry saveB = lastEntry();

    // Memory over A: B goes and A is active again, in one write, through the
    // executor's undo as the banner asks for it.
    QCOMPARE(runTaskValue(LocalToolExecutor::instance().undoLast()), QStringLiteral("已撤销：删除了刚才保存的记忆。"));
    // B is removed outright and not just made inactive.
    QVERIFY(!memoryWithId(b));
    QVERIFY(memoryWithId(a)->isActive());
    // Undoing the same save twice finds no record and says so; A, active again by now, is not
    // touched.
    QCOMPARE(undo(*m_fx, saveB), QStringLiteral("撤销失败：记忆条目不存在。"));

    // A memory replaced after its save is left as it is.
    const UndoEntry again = saveA;
    (void)runTool(QStringLiteral("save_memory"), Json{{"key", "汇报格式"}, {"value", "C"}});
    // A is superseded by C at this point. The count taken here shows that the refused undo neither
    // deletes nor adds a record.
    const auto before = LocalMemoryStore::readAll();
    QCOMPARE(undo(*m_fx, again), kChanged);
    QCOMPARE(LocalMemoryStore::readAll().size(), before.size());
    // A stays superseded by C: undoing an older save must not bring back a value that a later one
    // replaced.
    QVERIFY(!memoryWithId(a)->isActive());
}

// Takes three events through the three outcomes: undone, refused after an edit, and already
// deleted. Each has its own entry, so one case does not affect the next.
void MemoryScheduleToolsTest::undoEvent()
{
    using T = LocalScheduleEventsTable;
    const Json args{{"title", "拜访"}, {"when", "明天下午3点"}};
    LocalScheduleEventRepository repository(m_fx->db());

    // Undone: the row is gone.
    const QString first = text(runToolJson(QStringLiteral("create_calendar_event"), args)["event_id"]);
    QCOMPARE(undo(*m_fx, lastEntry()), QStringLiteral("已撤销：删除了刚才创建的日程。"));
    QVERIFY(events(*m_fx).empty());

    // Edited by the user after the write: kept with the edit.
    const QString edited = text(runToolJson(QStringLiteral("create_calendar_event"), args)["event_id"]);
    const UndoEntry editedEntry = lastEntry();
    // Moves the clock on, so that the edit does not carry the same time as the creation.
    fixClock(kNow.addSeconds(30));
    QVERIFY(runTaskValue(repository.updateEvent(edited, Json{{"title", "拜访（改）"}})));
    QCOMPARE(undo(*m_fx, editedEntry), kChanged);
    // Only the edited event is left, as the first one was removed by its undo.
    QCOMPARE(events(*m_fx).size(), std::size_t(1));
    QCOMPARE(events(*m_fx).front().get(T::title), QStringLiteral("拜访（改）"));

    // Deleted meanwhile.
    const QString gone = text(runToolJson(QStringLiteral("create_calendar_event"), args)["event_id"]);
    const UndoEntry goneEntry = lastEntry();
    QVERIFY(runTaskValue(repository.deleteEvent(gone)));
    // A missing event gets its own message and not the one for a changed target.
    QCOMPARE(undo(*m_fx, goneEntry), QStringLiteral("撤销失败：日程不存在。"));
    // The ids differ even though the arguments are the same, so each entry can only mean its own
    // event.
    QVERIFY(first != edited && edited != gone);
}

// An empty answer lets a caller tell "not handled here" from a failure message. The kind is judged
// before the target, so nothing is said about whether f1 exists.
void MemoryScheduleToolsTest::otherKindsAreNotOurs()
{
    UndoEntry followup;
    followup.tool = QStringLiteral("create_followup");
    followup.targetId = QStringLiteral("f1");
    QCOMPARE(runTaskValue(undoMemoryScheduleWrite(m_fx->db(), followup)), std::nullopt);
    QCOMPARE(runTaskValue(runMemoryScheduleTool(LocalToolExecutor::instance(), m_fx->db(), QStringLiteral("save_followup"),
                                                Json::object())),
             std::nullopt);
}

} // namespace corvana::test

#include "moc_memory_schedule_tools_test.cpp"
