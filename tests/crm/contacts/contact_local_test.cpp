/*
 * Tests the local contact repository against a database set up by SyncFixture. Starting rows are
 * inserted directly, bypassing the repository, so the outbox holds only what the call under test
 * queued. After a call the tests compare what must change together: the contact rows, the client's
 * stored contact count and the outbox entries waiting for sync. Repository calls return tasks,
 * which runTaskValue() runs to their result.
 */
#include "contacts_test.h"

#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/record/local_contact_repo.h"
#include "app/data/local_db/local_database.h"
#include "tests/data/local_db/local_db_fixtures.h"
#include "tests/data/sync/sync_fixture.h"

#include <QTest>

namespace corvana::test {

namespace {

using T = LocalContactsTable;

// Inserts the row without queuing a sync entry. The contact count stays at its default of 0 until
// the repository recounts it.
void addClient(SyncFixture &fx, const QString &id, const QString &name)
{
    LocalClientsCompanion row;
    row.set(LocalClientsTable::id, id).set(LocalClientsTable::name, name).set(LocalClientsTable::createdAt,
                                                                              DateTime::local(2024, 5, 1, 9));
    fx.insert(row);
}

// The client need not exist: several tests use "k2" without ever adding such a client. All
// contacts share one creation time unless a test passes another, which leaves their order to the
// id.
void addContact(SyncFixture &fx, const QString &id, const QString &clientId, const QString &name,
                const std::optional<QString> &phone = {}, const DateTime &created = DateTime::local(2024, 5, 1, 9))
{
    LocalContactsCompanion row;
    row.set(T::id, id)
        .set(T::clientId, std::optional<QString>(clientId))
        .set(T::name, name)
        .set(T::phone, phone)
        .set(T::needsJson, QStringLiteral("[]"))
        .set(T::tagsJson, QStringLiteral("[]"))
        .set(T::createdAt, created);
    fx.insert(row);
}

// Only name and client are filled in; the optional fields stay unset, which an update reads as
// "keep the stored value".
ContactInput input(const QString &name, const QString &clientId = QStringLiteral("k1"))
{
    ContactInput in;
    in.name = name;
    in.clientId = clientId;
    return in;
}

// Turns each entry into "id:operation", such as "c1:update", in outbox order, so one comparison
// checks which changes were queued, how many and in what order.
QStringList outboxLines(SyncFixture &fx)
{
    QStringList lines;
    for (const auto &e : fx.outbox())
        lines.append(e.get(LocalSyncOutboxTable::entityId) + QLatin1Char(':') + e.get(LocalSyncOutboxTable::op));
    return lines;
}

std::vector<Contact> listOf(SyncFixture &fx, const QString &clientId = QStringLiteral("k1"))
{
    return *runTaskValue(LocalContactRepo(fx.db()).listByClient(clientId));
}

// Reads the count stored on the client instead of counting contacts, since the stored number is
// what the repository must keep right. A missing client gives -1, which no real count can equal.
qint64 contactCountOf(SyncFixture &fx, const QString &clientId)
{
    for (const auto &row : fx.rows(LocalClientsTable::def)) {
        const LocalClient client(row);
        if (client.get(LocalClientsTable::id) == clientId)
            return client.get(LocalClientsTable::contactCount);
    }
    return -1;
}

} // namespace

// Creating a contact whose name already exists under the same client completes the stored one
// instead of adding a second. A null phone means "not given", and rows is the number of contacts
// expected afterwards.
void ContactLocalTest::sameNameCreate_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedPhone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("outbox");
    QTest::addColumn<QString>("phoneAfter");
    QTest::newRow("fills the empty phone") << "张三" << QString() << "张三" << "138" << 1
                                           << QStringList{QStringLiteral("c1:update")} << "138";
    // A merge that changes nothing must not queue anything either.
    QTest::newRow("nothing new") << "张三" << "138" << "张三" << QString() << 1 << QStringList{} << "138";
    // Merging fills gaps but never overwrites: the stored "138" wins over the new "139".
    QTest::newRow("filled phone stays") << "张三" << "138" << "张三" << "139" << 1 << QStringList{} << "138";
    // Names are compared exactly, so a trailing blank or another letter case makes a new contact.
    QTest::newRow("trailing blank is another name") << "张三" << QString() << "张三 " << "138" << 2
                                                    << QStringList{QStringLiteral("new:create")} << QString();
    QTest::newRow("letter case is another name") << "Li" << QString() << "li" << "138" << 2
                                                 << QStringList{QStringLiteral("new:create")} << QString();
}

void ContactLocalTest::sameNameCreate()
{
    QFETCH(QString, storedName);
    QFETCH(QString, storedPhone);
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(int, rows);
    QFETCH(QStringList, outbox);
    QFETCH(QString, phoneAfter);
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("澜海"));
    // A null string from the table has to become an unset optional, or the contact would be stored
    // with an empty phone instead of none.
    addContact(fx, QStringLiteral("c1"), QStringLiteral("k1"), storedName,
               storedPhone.isNull() ? std::nullopt : std::optional<QString>(storedPhone));
    ContactInput in = input(name);
    if (!phone.isNull())
        in.phone = phone;
    const auto saved = runTaskValue(LocalContactRepo(fx.db()).create(in));
    QVERIFY(saved);
    QCOMPARE(int(fx.rows(T::def).size()), rows);
    QStringList lines = outboxLines(fx);
    if (rows == 2) {
        QVERIFY(saved->id != QStringLiteral("c1"));
        // The id of a new contact is not known beforehand, so it is replaced by "new" to match the
        // line expected in the table.
        lines.replaceInStrings(saved->id, QStringLiteral("new"));
    } else {
        // A merge returns the stored contact under its old id, with the phone as it stands after
        // the merge.
        QCOMPARE(saved->id, QStringLiteral("c1"));
        QCOMPARE(saved->phone.value_or(QString()), phoneAfter);
    }
    QCOMPARE(lines, outbox);
}

// Unlike a create, an update that meets another contact's name under the same client does not
// merge: it reports nameTaken and writes nothing.
void ContactLocalTest::renameOntoAnotherNameIsRefused()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("澜海"));
    addContact(fx, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("张三"));
    addContact(fx, QStringLiteral("c2"), QStringLiteral("k1"), QStringLiteral("李四"));
    // The same name under another client is there to show that names need to be unique only within
    // one client.
    addContact(fx, QStringLiteral("c3"), QStringLiteral("k2"), QStringLiteral("王五"));
    LocalContactRepo repo(fx.db());
    ContactInput in = input(QStringLiteral("张三"));
    // The phone goes along with the refused name so that a partial write would be noticed.
    in.phone = QStringLiteral("138");
    const auto refused = runTaskValue(repo.update(QStringLiteral("c2"), in));
    QVERIFY(refused.nameTaken);
    QVERIFY(!refused.contact);
    // Both contacts were created at the same time, so the list falls back to id order and c2 is at
    // index 1.
    QCOMPARE(listOf(fx)[1].name, QStringLiteral("李四"));
    QVERIFY(!listOf(fx)[1].phone);
    QVERIFY(fx.outbox().empty());
    // Another client's name and the contact's own name are no conflict.
    const auto renamed = runTaskValue(repo.update(QStringLiteral("c2"), input(QStringLiteral("王五"))));
    QVERIFY(!renamed.nameTaken && renamed.contact);
    // Saving the contact's own name again is accepted, and it queues a second update although
    // nothing differs.
    QVERIFY(runTaskValue(repo.update(QStringLiteral("c2"), input(QStringLiteral("王五")))).contact);
    QCOMPARE(outboxLines(fx), (QStringList{QStringLiteral("c2:update"), QStringLiteral("c2:update")}));
}

// Separates an optional field that is given but empty from one that is not given. The client id in
// the input decides only what happens to the stored company name.
void ContactLocalTest::updateClearsOrKeeps_data()
{
    QTest::addColumn<bool>("givePhone");
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("phoneAfter");
    QTest::addColumn<QString>("companyAfter");
    QTest::newRow("empty phone clears") << true << "k1" << "" << "澜海新名";
    QTest::newRow("no phone keeps") << false << "k1" << "138" << "澜海新名";
    // An empty client id means no lookup, so the old company name stays.
    QTest::newRow("no client keeps the company") << false << "" << "138" << "澜海";
    // A client id that finds no row clears the company name rather than leaving a stale one.
    QTest::newRow("unknown client clears the company") << false << "k404" << "138" << QString();
}

void ContactLocalTest::updateClearsOrKeeps()
{
    QFETCH(bool, givePhone);
    QFETCH(QString, clientId);
    QFETCH(QString, phoneAfter);
    QFETCH(QString, companyAfter);
    SyncFixture fx;
    // The client's name differs from the company stored on the contact, so a refresh can be told
    // from a value left alone.
    addClient(fx, QStringLiteral("k1"), QStringLiteral("澜海新名"));
    LocalContactsCompanion row;
    row.set(T::id, QStringLiteral("c1"))
        .set(T::clientId, std::optional<QString>(QStringLiteral("k1")))
        .set(T::name, QStringLiteral("张三"))
        .set(T::company, std::optional<QString>(QStringLiteral("澜海")))
        .set(T::phone, std::optional<QString>(QStringLiteral("138")))
        .set(T::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(row);
    ContactInput in = input(QStringLiteral("张三"), clientId);
    // An optional that holds an empty string asks for the phone to be cleared; leaving it unset
    // would keep "138".
    if (givePhone)
        in.phone = QString();
    const auto updated = runTaskValue(LocalContactRepo(fx.db()).update(QStringLiteral("c1"), in)).contact;
    QVERIFY(updated);
    QCOMPARE(updated->phone, std::optional<QString>(phoneAfter));
    QCOMPARE(updated->clientName, companyAfter.isNull() ? std::nullopt : std::optional<QString>(companyAfter));
    // The contact stays with k1 in all four cases, even when the input names k404: this update
    // does not move a contact to another client.
    QCOMPARE(updated->clientId, std::optional<QString>(QStringLiteral("k1")));
    const auto payload = json::parse(fx.outbox().front().get(LocalSyncOutboxTable::dataJson));
    QVERIFY((*payload)["op"] == Json("update"));
    // The trailing Z marks the queued time as UTC.
    QVERIFY(QString::fromStdString((*payload)["updated_at"].get<std::string>()).endsWith(QLatin1Char('Z')));
}

void ContactLocalTest::updateOfUnknownIdWritesNothing()
{
    SyncFixture fx;
    const auto result = runTaskValue(LocalContactRepo(fx.db()).update(QStringLiteral("nope"), input(QStringLiteral("张三"))));
    // Both members are checked because an unknown id must be distinguishable from a refused name,
    // which sets nameTaken.
    QVERIFY(!result.contact && !result.nameTaken);
    QVERIFY(fx.outbox().empty());
}

// A client id passed to remove() must match the contact's own, and an empty one skips that check.
// A refused or unknown deletion returns false and queues nothing.
void ContactLocalTest::deleteChecksTheClient()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("澜海"));
    addContact(fx, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("张三"));
    LocalContactRepo repo(fx.db());
    QVERIFY(!runTaskValue(repo.remove(QStringLiteral("c1"), QStringLiteral("k2"))));
    QCOMPARE(fx.rows(T::def).size(), size_t(1));
    QVERIFY(fx.outbox().empty());
    QVERIFY(!runTaskValue(repo.remove(QStringLiteral("nope"), QString())));
    QVERIFY(runTaskValue(repo.remove(QStringLiteral("c1"), QString())));
    QVERIFY(fx.rows(T::def).empty());
    QCOMPARE(outboxLines(fx), QStringList{QStringLiteral("c1:delete")});
}

// The contact row, the client's count and the outbox entry belong to one transaction, so when the
// entry cannot be written the other two must go as well.
void ContactLocalTest::outboxFailureRollsBackAndRaises()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("澜海"));
    {
        // A separate connection installs a trigger that aborts every insert into the outbox. It
        // has to open the fixture's own database file, or the create below would succeed; the
        // block closes it before the repository writes.
        RawDb raw(LocalDatabase::filePathFor(QStringLiteral("t1")));
        QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER full_outbox BEFORE INSERT ON local_sync_outbox "
                                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
    }
    QVERIFY_THROWS_EXCEPTION(LocalWriteError,
                             runTaskValue(LocalContactRepo(fx.db()).create(input(QStringLiteral("张三")))));
    QVERIFY(fx.rows(T::def).empty());
    QCOMPARE(contactCountOf(fx, QStringLiteral("k1")), qint64(0));
}

// Follows one contact from creation to deletion and checks the effects on other rows: the client's
// count goes to 1 and back to 0, and a follow-up that points to the contact loses the link but is
// kept.
void ContactLocalTest::createAndDeleteRecountAndDetach()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("澜海"));
    LocalContactRepo repo(fx.db());
    ContactInput in = input(QStringLiteral("张三"));
    in.nickname = QStringLiteral("老张");
    const auto made = runTaskValue(repo.create(in));
    QVERIFY(made);
    // The input carries just the client id; the name is looked up from the client row and also
    // sent as "company" in the payload.
    QCOMPARE(made->clientName, std::optional<QString>(QStringLiteral("澜海")));
    QVERIFY(made->needs.isEmpty() && !made->phone);
    QCOMPARE(contactCountOf(fx, QStringLiteral("k1")), qint64(1));
    const auto payload = json::parse(fx.outbox().front().get(LocalSyncOutboxTable::dataJson));
    QVERIFY((*payload)["company"] == Json("澜海"));
    QVERIFY((*payload)["nickname"] == Json("老张"));
    QVERIFY(!payload->contains("screenshot_count"));

    LocalFollowupsCompanion followup;
    // companyId refers to the client and customerId to the contact, so deleting the contact must
    // empty only the latter.
    followup.set(LocalFollowupsTable::id, QStringLiteral("f1"))
        .set(LocalFollowupsTable::companyId, std::optional<QString>(QStringLiteral("k1")))
        .set(LocalFollowupsTable::customerId, std::optional<QString>(made->id))
        .set(LocalFollowupsTable::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(followup);
    QVERIFY(runTaskValue(repo.remove(made->id, QStringLiteral("k1"))));
    QCOMPARE(contactCountOf(fx, QStringLiteral("k1")), qint64(0));
    const LocalFollowup after(fx.rows(LocalFollowupsTable::def).front());
    QVERIFY(!after.get(LocalFollowupsTable::customerId));
    // The creation was queued first, so the deletion is the last entry.
    const auto deletion = json::parse(fx.outbox().back().get(LocalSyncOutboxTable::dataJson));
    QVERIFY((*deletion)["op"] == Json("delete"));

    // Without a client: no company, no count, no same-name lookup.
    const auto loose = runTaskValue(repo.create(input(QStringLiteral("张三"), QString())));
    const auto again = runTaskValue(repo.create(input(QStringLiteral("张三"), QString())));
    QVERIFY(loose && again && loose->id != again->id);
    QVERIFY(!loose->clientName);
}

void ContactLocalTest::listOrderAndClientName()
{
    SyncFixture fx;
    // "b" goes in before "a", so a list in insertion order would fail. Expected is creation time
    // first, then id: "c" is a month older, and "a" and "b" share a time.
    addContact(fx, QStringLiteral("b"), QStringLiteral("k1"), QStringLiteral("乙"), {}, DateTime::local(2024, 5, 1, 9));
    addContact(fx, QStringLiteral("a"), QStringLiteral("k1"), QStringLiteral("甲"), {}, DateTime::local(2024, 5, 1, 9));
    addContact(fx, QStringLiteral("c"), QStringLiteral("k1"), QStringLiteral("丙"), {}, DateTime::local(2024, 4, 1, 9));
    addContact(fx, QStringLiteral("x"), QStringLiteral("k2"), QStringLiteral("丁"));
    QStringList ids;
    for (const auto &c : listOf(fx))
        ids.append(c.id);
    QCOMPARE(ids, (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    QVERIFY(runTaskValue(LocalContactRepo(fx.db()).getById(QStringLiteral("x"), QStringLiteral("k2"))));
    // The lookup needs both ids to fit, so an existing contact is not found through the wrong
    // client.
    QVERIFY(!runTaskValue(LocalContactRepo(fx.db()).getById(QStringLiteral("x"), QStringLiteral("k1"))));
}

// createIn() works inside the caller's session and adds its changes to the caller's list, so
// several steps can share one transaction. writeWithOutbox() queues the list that the job returns.
void ContactLocalTest::stepsShareOneCallerJob()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("澜海"));
    // Shared ownership keeps the id alive wherever and whenever the job runs, and lets the test
    // read it afterwards.
    auto made = std::make_shared<QString>();
    LocalWriteJob job = [made](LocalDbSession &s) {
        std::vector<OutboxChange> outbox;
        *made = LocalContactRepo::createIn(s, input(QStringLiteral("张三")), outbox).contact->id;
        ContactInput more = input(QStringLiteral("张三"));
        more.phone = QStringLiteral("138");
        // The second save of the same name inside the job completes the first.
        const auto merged = LocalContactRepo::createIn(s, more, outbox);
        // QVERIFY cannot be used here, because it expands to a plain return and this lambda
        // returns a list; throwing fails the job instead.
        if (!merged.merged || merged.contact->id != *made)
            throw std::runtime_error("not merged");
        return outbox;
    };
    QVERIFY(runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("archive"), job)));
    // The merge adds its own entry after the create instead of folding into it, while there is
    // still one contact row and a count of 1.
    QCOMPARE(outboxLines(fx), (QStringList{*made + QStringLiteral(":create"), *made + QStringLiteral(":update")}));
    QCOMPARE(fx.rows(T::def).size(), size_t(1));
    QCOMPARE(contactCountOf(fx, QStringLiteral("k1")), qint64(1));
}

// A contact that came from the server is stored in a plain transaction and must not enter the
// outbox, or it would be sent straight back.
void ContactLocalTest::pulledContactIsStored()
{
    SyncFixture fx;
    Contact c;
    c.id = QStringLiteral("c7");
    c.name = QStringLiteral("赵六");
    c.clientId = QStringLiteral("k1");
    c.tags = {QStringLiteral("重点")};
    c.createdAt = DateTime::utc(2024, 5, 1, 8);
    c.screenshotCount = 4;
    auto job = [c](LocalDbSession &s) { LocalContactRepo::upsertFromServer(s, c); };
    QVERIFY(runTask(fx.db()->transaction(job)));
    const auto stored = listOf(fx);
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored.front().tags, c.tags);
    // The server's count of 4 is not carried over: a locally listed contact reports 0.
    QCOMPARE(stored.front().screenshotCount, qint64(0));
    QVERIFY(fx.outbox().empty());
}

} // namespace corvana::test
