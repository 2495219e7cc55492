/*
 * Checks the outbox rules on two levels. Some tests build rows in memory, hand them straight to
 * the coalescing, grouping and clean-up functions and compare row ids. Others open a SyncFixture,
 * write through writeWithOutbox and read the tables back, so they see what a write really left in
 * the database. The in-memory rows get times a few seconds apart inside one fixed minute, so a
 * small number says which row is newer.
 */
#include "outbox_test.h"

#include "sync_fixture.h"

#include "app/core/api_errors.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_first_write.h"
#include "app/data/sync/outbox.h"

#include "tests/data/local_db/local_db_fixtures.h"
#include "tests/support/zone_scope.h"

#include <QTest>

namespace corvana::test {

namespace {

// Counts seconds from a fixed UTC midnight, so at(9) lies before at(10) whatever the clock or zone
// of the machine. The values used here stay below 60.
DateTime at(int second)
{
    return DateTime::utc(2024, 5, 1, 0, 0, second);
}

// The values go in by position and must follow the column order of LocalSyncOutboxTable::def. The
// updated time comes before the created time; swapping the two would still compile and would turn
// the tie cases around.
LocalSyncOutboxData row(const QString &id, const QString &type, const QString &entity, const QString &op,
                        int updated, int created)
{
    return LocalSyncOutboxData(LocalRow(LocalSyncOutboxTable::def,
                                        {id, type, entity, op, QStringLiteral("{}"), at(updated), at(created),
                                         qint64(0)}));
}

QStringList ids(const OutboxRows &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.get(LocalSyncOutboxTable::id);
    return out;
}

// coalesceOutbox answers with positions in the vector it was given, so this overload needs that
// same, unchanged vector to turn them back into ids.
QStringList ids(const OutboxRows &rows, const std::vector<size_t> &indexes)
{
    QStringList out;
    for (const size_t i : indexes)
        out << rows[i].get(LocalSyncOutboxTable::id);
    return out;
}

} // namespace

// The updated time decides first, then the created time, and on a full tie the row that is read
// later. So 10/9 loses to the first row's 10/10 although it comes later in the vector.
void OutboxTest::coalescingKeepsNewestRow_data()
{
    QTest::addColumn<int>("secondUpdated");
    QTest::addColumn<int>("secondCreated");
    QTest::addColumn<QString>("survivor");
    // The first row: updated 10, created 10.
    QTest::newRow("later update wins") << 11 << 11 << QStringLiteral("b");
    QTest::newRow("earlier update loses") << 9 << 11 << QStringLiteral("a");
    QTest::newRow("tie, later queued wins") << 10 << 11 << QStringLiteral("b");
    QTest::newRow("tie, earlier queued loses") << 10 << 9 << QStringLiteral("a");
    QTest::newRow("full tie, read later wins") << 10 << 10 << QStringLiteral("b");
}

void OutboxTest::coalescingKeepsNewestRow()
{
    QFETCH(int, secondUpdated);
    QFETCH(int, secondCreated);
    QFETCH(QString, survivor);
    // Row x has another type and sits between the two rivals. It must survive beside either of
    // them, and its place shows where the contact entry lands in the result.
    const OutboxRows rows{row(QStringLiteral("a"), QStringLiteral("contact"), QStringLiteral("c1"),
                              QStringLiteral("create"), 10, 10),
                          row(QStringLiteral("x"), QStringLiteral("client"), QStringLiteral("k1"),
                              QStringLiteral("update"), 10, 10),
                          row(QStringLiteral("b"), QStringLiteral("contact"), QStringLiteral("c1"),
                              QStringLiteral("update"), secondUpdated, secondCreated)};
    const auto result = coalesceOutbox(rows);
    QCOMPARE(result.size(), size_t(2));
    // Types come in the order of their first surviving row.
    const bool contactFirst = survivor == QStringLiteral("a");
    // Survivor a stands at index 0, ahead of x at index 1, so contact is entry 0. Survivor b
    // stands at index 2, so client becomes entry 0 and contact entry 1.
    const auto &contacts = result[contactFirst ? 0 : 1];
    QCOMPARE(contacts.first, QStringLiteral("contact"));
    QCOMPARE(ids(rows, contacts.second), QStringList{survivor});
    QCOMPARE(ids(rows, result[contactFirst ? 1 : 0].second), QStringList{QStringLiteral("x")});
}

// The rows are queued in an order that would not do for sending: a follow-up first and a client
// after it. Grouping has to reorder by kind of change and type, and keep queue order inside a
// group.
void OutboxTest::groupsPutChildDeletesFirstAndClientsBeforeChildWrites()
{
    OutboxRows rows{
        row(QStringLiteral("r1"), QStringLiteral("followup"), QStringLiteral("f1"), QStringLiteral("create"), 1, 1),
        row(QStringLiteral("r2"), QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("delete"), 2, 2),
        row(QStringLiteral("r3"), QStringLiteral("contact"), QStringLiteral("a"), QStringLiteral("delete"), 3, 3),
        row(QStringLiteral("r4"), QStringLiteral("client"), QStringLiteral("k2"), QStringLiteral("update"), 4, 4),
        row(QStringLiteral("r5"), QStringLiteral("contact"), QStringLiteral("b"), QStringLiteral("create"), 5, 5),
        row(QStringLiteral("r6"), QStringLiteral("mystery"), QStringLiteral("m"), QStringLiteral("create"), 6, 6),
    };
    // The rows are moved in, so the groups own them from here on and the local vector must not be
    // read again.
    const auto groups = groupOutboxForPush(std::move(rows));
    QStringList order;
    for (const auto &g : groups)
        order << g.entityType + QStringLiteral(":") + ids(g.rows).join(QLatin1Char(','));
    // r2 is a client delete and still stays with the client update r4; only the child delete r3
    // moves ahead. The follow-up was queued first but goes after the contact write, and the
    // unknown type mystery is not dropped but comes last.
    QCOMPARE(order, (QStringList{QStringLiteral("contact:r3"), QStringLiteral("client:r2,r4"),
                                 QStringLiteral("contact:r5"), QStringLiteral("followup:r1"),
                                 QStringLiteral("mystery:r6")}));
}

// Seven rows shrink to four. Contact b ends as the delete r7. Client k1 keeps r2, whose updated
// time 2 beats the 1 of r5, although r5 was queued later. Contact a keeps r4, contact c keeps r3,
// and r4 follows r3 although a was seen first, at r1.
void OutboxTest::groupsCarryEachEntitysSurvivorAtItsPlace()
{
    // Superseded rows drop out, a later delete moves its entity to the deletes,
    // and a survivor keeps its own place, not its entity's first one.
    OutboxRows rows{
        row(QStringLiteral("r1"), QStringLiteral("contact"), QStringLiteral("a"), QStringLiteral("create"), 1, 1),
        row(QStringLiteral("r2"), QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), 2, 2),
        row(QStringLiteral("r3"), QStringLiteral("contact"), QStringLiteral("c"), QStringLiteral("create"), 3, 3),
        row(QStringLiteral("r4"), QStringLiteral("contact"), QStringLiteral("a"), QStringLiteral("update"), 5, 5),
        row(QStringLiteral("r5"), QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), 1, 6),
        row(QStringLiteral("r6"), QStringLiteral("contact"), QStringLiteral("b"), QStringLiteral("create"), 4, 4),
        row(QStringLiteral("r7"), QStringLiteral("contact"), QStringLiteral("b"), QStringLiteral("delete"), 6, 6),
    };
    const auto groups = groupOutboxForPush(std::move(rows));
    QStringList order;
    for (const auto &g : groups) {
        order << g.entityType + QStringLiteral(":") + ids(g.rows).join(QLatin1Char(','));
        for (const auto &r : g.rows)
            QVERIFY(r.get(LocalSyncOutboxTable::entityType) == g.entityType);
    }
    QCOMPARE(order, (QStringList{QStringLiteral("contact:r7"), QStringLiteral("client:r2"),
                                 QStringLiteral("contact:r3,r4")}));
    // What each survivor superseded goes with it, whether it came before or after.
    QCOMPARE(groups[0].superseded.value(QStringLiteral("b")), QStringList{QStringLiteral("r6")});
    QCOMPARE(groups[1].superseded.value(QStringLiteral("k1")), QStringList{QStringLiteral("r5")});
    QCOMPARE(groups[2].superseded.value(QStringLiteral("a")), QStringList{QStringLiteral("r1")});
    // Contact c replaced nothing and gets no entry, so the single entry is that of a.
    QCOMPARE(groups[2].superseded.size(), 1);
}

// The pushed rows belong to the entities x, y and z, and conflictIds holds what the answer's
// conflict entries name. When the entries do not explain the number of rejections, nothing is
// cleared: 2 rejected with 1 entry could mean that any other row was refused too.
void OutboxTest::clearSetFollowsRejections_data()
{
    QTest::addColumn<int>("rejected");
    QTest::addColumn<QStringList>("conflictIds");
    QTest::addColumn<QStringList>("cleared");
    const QStringList all{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    QTest::newRow("no rejections") << 0 << QStringList{} << all;
    QTest::newRow("rejections without matching entries") << 2 << QStringList{QStringLiteral("x")} << QStringList{};
    QTest::newRow("rejected entity kept") << 1 << QStringList{QStringLiteral("x")}
                                          << QStringList{QStringLiteral("y"), QStringLiteral("z")};
    // One rejection and one entry add up, but the entry names no entity, so there is nothing to
    // hold back and all three are cleared.
    QTest::newRow("entry without id removes nothing") << 1 << QStringList{QString()} << all;
    QTest::newRow("accepted with empty conflicts list") << 1 << QStringList{} << QStringList{};
}

void OutboxTest::clearSetFollowsRejections()
{
    QFETCH(int, rejected);
    QFETCH(QStringList, conflictIds);
    QFETCH(QStringList, cleared);
    PushResult response;
    // The accepted count is the same in each case, so the outcomes differ only through the
    // rejected count and the conflict entries.
    response.accepted = 3;
    response.rejected = rejected;
    for (const auto &id : conflictIds) {
        Json entry = Json::object();
        // An empty text in the data means an entry that lacks the entity_id key altogether, not
        // one with an empty value.
        if (!id.isEmpty())
            entry["entity_id"] = json::toStd(id);
        response.conflicts.push_back(entry);
    }
    const OutboxRows pushed{
        row(QStringLiteral("1"), QStringLiteral("contact"), QStringLiteral("x"), QStringLiteral("create"), 1, 1),
        row(QStringLiteral("2"), QStringLiteral("contact"), QStringLiteral("y"), QStringLiteral("create"), 1, 1),
        row(QStringLiteral("3"), QStringLiteral("contact"), QStringLiteral("z"), QStringLiteral("create"), 1, 1)};
    auto set = idsToClearAfterPush(response, pushed);
    QStringList got(set.begin(), set.end());
    // Sorting keeps the comparison from depending on the order of the set; the expected lists are
    // written in sorted order.
    got.sort();
    QCOMPARE(got, cleared);
    // Superseded rows of a cleared entity go with it; other types never.
    OutboxRows snapshot{
        row(QStringLiteral("old"), QStringLiteral("contact"), QStringLiteral("y"), QStringLiteral("create"), 0, 0),
        row(QStringLiteral("2"), QStringLiteral("contact"), QStringLiteral("y"), QStringLiteral("update"), 1, 1),
        row(QStringLiteral("k"), QStringLiteral("client"), QStringLiteral("y"), QStringLiteral("update"), 1, 1)};
    // Contact y has the rows old (second 0) and 2 (second 1), so 2 survives and old is noted as
    // superseded. The client row k has the same entity id y on purpose.
    const auto groups = groupOutboxForPush(std::move(snapshot));
    QCOMPARE(groups.size(), size_t(2));
    // No contact delete is queued here, so the client group comes first and the contacts are the
    // last group.
    const OutboxGroup &contacts = groups.back();
    QCOMPARE(contacts.entityType, QStringLiteral("contact"));
    // The set still comes from the answer above, so both outcomes are met: y is in it for three of
    // the data rows and missing from it for the two that clear nothing.
    const QStringList rowIds = outboxRowIdsFor(contacts, contacts.rows, set);
    QCOMPARE(rowIds, set.contains(QStringLiteral("y")) ? (QStringList{QStringLiteral("2"), QStringLiteral("old")})
                                                       : QStringList{});
    // An entity id counts only within its type: the contact rows of y must not show up as
    // superseded by the client row of y.
    QVERIFY(groups.front().superseded.isEmpty());
}

// Compares payloads as dumped text where it can, so the order of the keys and the exact form of
// the dates are part of what is checked.
void OutboxTest::payloadsHaveTheirKeysAndUtcDates()
{
    SyncFixture fx;
    const Json del = deleteChangePayload(QStringLiteral("c9"), DateTime::utc(2024, 5, 1, 1, 2, 3, 456789));
    // The microseconds 456789 must come through in full; cut to milliseconds, two edits close
    // together could look equally old.
    QCOMPARE(json::dump(del), QStringLiteral(R"({"id":"c9","op":"delete","updated_at":"2024-05-01T01:02:03.456789Z"})"));
    {
        // A local time in the hour a fall-back clock shows twice keeps its instant.
        const test::ZoneScope zone("America/New_York");
        // New York sets its clocks back at 06:00 UTC on that day, so 05:30 and 06:30 UTC both read
        // 01:30 on the wall. The payload must still give two different UTC texts.
        for (const int utcHour : {5, 6}) {
            const DateTime wall = DateTime::utc(2024, 11, 3, utcHour, 30).toLocal();
            QCOMPARE(json::dump(deleteChangePayload(QStringLiteral("c9"), wall)["updated_at"]),
                     QStringLiteral(R"("2024-11-03T0%1:30:00.000Z")").arg(utcHour));
        }
    }

    // What cannot be read as a date is left as it stands: the text stays, null stays null, and the
    // listed key gone, which the object lacks, is not added.
    Json odd = Json::object();
    odd["updated_at"] = "not a date";
    odd["created_at"] = nullptr;
    normalizeOutboxDates(odd, {QStringLiteral("updated_at"), QStringLiteral("created_at"), QStringLiteral("gone")});
    QCOMPARE(json::dump(odd), QStringLiteral(R"({"updated_at":"not a date","created_at":null})"));

    // A contract whose amount an edit cleared names it; an edit clearing nothing sends no key.
    LocalContractsCompanion contract;
    contract.set(LocalContractsTable::id, QStringLiteral("ct1"))
        .set(LocalContractsTable::clientId, QStringLiteral("k1"))
        .set(LocalContractsTable::contactId, std::optional<QString>(QStringLiteral("c1")))
        .set(LocalContractsTable::title, QStringLiteral("年度合同"))
        .set(LocalContractsTable::createdAt, DateTime::now());
    fx.insert(contract);
    const auto contracts = runTaskValue(fx.db()->selectRows<LocalContractsTable>(LocalQuery::of<LocalContractsTable>()));
    // This is the edit as it came in. The key amount is present with null, which means cleared; a
    // missing key would mean untouched.
    Json input = Json::object();
    input["amount"] = nullptr;
    const QStringList cleared = contractClearedFields(input, contracts.front());
    QCOMPARE(cleared, QStringList{QStringLiteral("amount")});
    // The stored row cannot tell an amount that was just cleared from one that was never set, so
    // the list of cleared fields has to be passed in.
    const Json cp = contractChangePayload(contracts.front(), QStringLiteral("update"), cleared);
    QVERIFY(cp["amount"].is_null());
    QVERIFY(cp["cleared_fields"] == Json::array({"amount"}));
    QCOMPARE(cp["client_id"].get<std::string>(), std::string("k1"));
    QCOMPARE(cp["contact_id"].get<std::string>(), std::string("c1"));
    // The contract names its client through client_id alone; the company and customer keys must
    // stay out of the payload.
    QVERIFY(!cp.contains("company_id") && !cp.contains("company_name") && !cp.contains("customer_name"));
    QVERIFY(!contractChangePayload(contracts.front(), QStringLiteral("update")).contains("cleared_fields"));
}

// A write leaves the contact and its outbox row together, or neither. The second write fails at
// the outbox insert, when the contact insert has already run in the same session, so the unchanged
// counts of 1 show that the contact was rolled back.
void OutboxTest::rowAndOutboxEntryCommitTogether()
{
    SyncFixture fx;
    // The job inserts the contact itself and returns the changes that writeWithOutbox then queues.
    // The id is captured by value because the job runs after this lambda has returned.
    auto write = [](const QString &id) -> LocalWriteJob {
        return [id](LocalDbSession &s) {
            LocalContactsCompanion contact;
            contact.set(LocalContactsTable::id, id)
                .set(LocalContactsTable::name, QStringLiteral("王敏"))
                .set(LocalContactsTable::createdAt, DateTime::now());
            s.insert(contact);
            Json payload = Json::object();
            payload["id"] = json::toStd(id);
            return std::vector<OutboxChange>{
                {QStringLiteral("contact"), id, QStringLiteral("create"), payload, DateTime::now()}};
        };
    };
    QVERIFY(runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("local_contact_repo"), write(QStringLiteral("c1")))));
    QCOMPARE(fx.rows(LocalContactsTable::def).size(), size_t(1));
    QCOMPARE(fx.outbox().size(), size_t(1));

    // Regression: a failing outbox insert used to leave a row that never synced.
    {
        // The trigger is created through a second handle on the same file and aborts each later
        // outbox insert. The path must be that of the fixture's database, or the trigger would sit
        // in a file the test never writes to.
        RawDb raw(LocalDatabase::filePathFor(QStringLiteral("t1")));
        QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER full_outbox BEFORE INSERT ON local_sync_outbox "
                                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    }
    // This failure comes back as false and not as an exception, and it is logged once under the
    // repository name passed in.
    QVERIFY(!runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("local_contact_repo"), write(QStringLiteral("c2")))));
    QCOMPARE(fx.rows(LocalContactsTable::def).size(), size_t(1));
    QCOMPARE(fx.outbox().size(), size_t(1));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("local_contact_repo: outbox enqueue failed: ")), 1);
}

namespace {

// What the user would read of a write that raised; "none" when it did not.
QCoro::Task<QString> outboxWriteFailure(QCoro::Task<bool> writing)
{
    // An exception other than a full disk is described in full instead, so a failed comparison in
    // the test shows what was really thrown.
    try {
        (void)co_await writing;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        co_return isDiskFullError(failure) ? userMessageForError(failure) : describeException(failure);
    }
    co_return QStringLiteral("none");
}

} // namespace

// Regression: a full disk at the outbox insert read as an outbox fault, and
// the form said "操作失败" instead of the disk being full.
void OutboxTest::fullDiskAtTheOutboxSaysSo()
{
    SyncFixture fx;
    auto write = [](const QString &id, int payloadSize) -> LocalWriteJob {
        // Both values are captured by value, since the job outlives this call.
        return [id, payloadSize](LocalDbSession &s) {
            LocalContactsCompanion contact;
            contact.set(LocalContactsTable::id, id)
                .set(LocalContactsTable::name, QStringLiteral("王敏"))
                .set(LocalContactsTable::createdAt, DateTime::now());
            s.insert(contact);
            Json payload = Json::object();
            payload["id"] = json::toStd(id);
            // The character takes three bytes in UTF-8, so 20000 of them make at least 60 kB. That
            // cannot fit in the space left inside a small database file, so the outbox insert has
            // to make the file grow.
            payload["notes"] = json::toStd(QString(payloadSize, QChar(0x8bb0)));
            return std::vector<OutboxChange>{
                {QStringLiteral("contact"), id, QStringLiteral("create"), payload, DateTime::now()}};
        };
    };
    QVERIFY(runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("local_contact_repo"), write(QStringLiteral("c1"), 1))));
    // The cap comes after the first write, which must succeed. The counts of 1 at the end then
    // show that contact c2 did not stay behind without its outbox row.
    QVERIFY(runTask(fx.db()->capGrowth(0)));
    // The trigger's abort above came back as false; a full disk has to reach the caller as an
    // exception, or the helper would answer "none" here.
    QCOMPARE(runTaskValue(outboxWriteFailure(
                 writeWithOutbox(fx.db(), QStringLiteral("local_contact_repo"), write(QStringLiteral("c2"), 20000)))),
             kDiskFullMessage);
    QCOMPARE(fx.rows(LocalContactsTable::def).size(), size_t(1));
    QCOMPARE(fx.outbox().size(), size_t(1));
}

// writeWithOutbox changes a follow-up's payload before storing it: a project_id equal to the
// client's defaultProjectId is taken out, and project_ref "default" goes in. p-default matches
// client k1, while p-other does not and is kept.
void OutboxTest::followupOnDefaultDealSendsProjectRef()
{
    SyncFixture fx;
    LocalClientsCompanion client;
    client.set(LocalClientsTable::id, QStringLiteral("k1"))
        .set(LocalClientsTable::name, QStringLiteral("澜海"))
        .set(LocalClientsTable::defaultProjectId, std::optional<QString>(QStringLiteral("p-default")))
        .set(LocalClientsTable::createdAt, DateTime::now());
    // The client has to be stored first, because its defaultProjectId is what the payload's
    // project_id is compared with.
    fx.insert(client);
    LocalWriteJob job = [](LocalDbSession &) {
        Json a = Json::object();
        a["id"] = "f1";
        a["client_id"] = "k1";
        a["project_id"] = "p-default";
        // b starts as a copy of a, so the two changes name the same client and differ only in id
        // and deal.
        Json b = a;
        b["id"] = "f2";
        b["project_id"] = "p-other";
        return std::vector<OutboxChange>{{QStringLiteral("followup"), QStringLiteral("f1"), QStringLiteral("create"), a, DateTime::now()},
                                         {QStringLiteral("followup"), QStringLiteral("f2"), QStringLiteral("create"), b, DateTime::now()}};
    };
    QVERIFY(runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("local_followup_repo"), job)));
    const auto rows = fx.outbox();
    QCOMPARE(rows.size(), size_t(2));
    // The outbox is read in the order in which the job returned its changes, so row 0 is f1 and
    // row 1 is f2.
    const Json first = *json::parse(rows[0].get(LocalSyncOutboxTable::dataJson));
    const Json second = *json::parse(rows[1].get(LocalSyncOutboxTable::dataJson));
    QVERIFY(!first.contains("project_id"));
    QCOMPARE(first["project_ref"].get<std::string>(), std::string("default"));
    QCOMPARE(second["project_id"].get<std::string>(), std::string("p-other"));
}

} // namespace corvana::test

#include "moc_outbox_test.cpp"
