/*
 * Checks how contacts are read from JSON and written back, how the note for a same-name save is
 * worded, and how contacts travel to the cloud or the local table. The record and note tests are
 * pure calls on values, mostly fed by data rows. The cloud tests build a SyncFixture, register
 * fake routes on its backend, run a repository call to its end and then inspect the requests sent
 * and the log lines left. The last two tests change the global data mode and the cached
 * repositories, so they reset the singletons before and after.
 */
#include "contacts_test.h"

#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/crm/contacts/record/contact_api.h"
#include "app/crm/contacts/record/local_contact_repo.h"
#include "app/crm/contacts/record/same_name_merge.h"
#include "app/data/local_db/tenant_scope.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_contact_routes.h"

#include <QTest>

namespace corvana::test {

namespace {

// The smallest object the reader accepts. Tests add or remove one key at a time, so a failure
// points at that key.
Json base()
{
    return Json{{"id", "c1"}, {"name", "张三"}, {"created_at", "2024-05-01T08:00:00Z"}};
}

// Builds a contact with a fixed name, so two contacts made here count as same-named even when
// their ids differ. The optional callback runs last and can override any field, the name included.
Contact contact(const QString &id, std::function<void(Contact &)> more = {})
{
    Contact c;
    c.id = id;
    c.name = QStringLiteral("张三");
    if (more)
        more(c);
    return c;
}

} // namespace

// ---------------------------------------------------------------- record

void ContactRecordTest::fallbackKeys_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("client id") << "client_id" << "company_id";
    QTest::newRow("client name") << "client_name" << "company";
    QTest::newRow("client address") << "client_address" << "company_address";
}

// Walks one field through three states: older key alone, newer key present but null, newer key
// with a value. A null under the newer key must not hide the older value; for "client_name" the
// reads give "old", "old", then "new".
void ContactRecordTest::fallbackKeys()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // Picks the member that belongs to the key under test, so the three rows share one body. A new
    // row needs its own branch here, or it would be compared with clientAddress.
    auto read = [&](const Json &j) {
        const Contact c = Contact::fromJson(j);
        return first == QStringLiteral("client_id") ? c.clientId
            : first == QStringLiteral("client_name") ? c.clientName
                                                       : c.clientAddress;
    };
    Json j = base();
    j[json::toStd(second)] = "old";
    QCOMPARE(read(j), std::optional<QString>(QStringLiteral("old")));
    j[json::toStd(first)] = nullptr;
    QCOMPARE(read(j), std::optional<QString>(QStringLiteral("old")));
    j[json::toStd(first)] = "new";
    QCOMPARE(read(j), std::optional<QString>(QStringLiteral("new")));
}

// Null and absent keys both become the default: "needs" is null and "tags" is missing, yet both
// lists are empty. Optional members stay unset and do not turn into empty text.
void ContactRecordTest::readFillsDefaults()
{
    Json j = base();
    j["needs"] = nullptr;
    j["screenshot_count"] = nullptr;
    const Contact c = Contact::fromJson(j);
    QVERIFY(c.needs.isEmpty());
    QVERIFY(c.tags.isEmpty());
    QCOMPARE(c.screenshotCount, qint64(0));
    QVERIFY(!c.updatedAt);
    QVERIFY(!c.phone);
}

void ContactRecordTest::readRefusesWhatIsNotAContact_data()
{
    QTest::addColumn<QByteArray>("patch");
    QTest::newRow("numeric amount") << QByteArray(R"({"amount": 12})");
    QTest::newRow("numeric phone") << QByteArray(R"({"phone": 138})");
    // In a JSON merge patch a null deletes the key, so this row tests an absent created_at, not a
    // null one.
    QTest::newRow("missing created_at") << QByteArray(R"({"created_at": null})");
    QTest::newRow("numeric id") << QByteArray(R"({"id": 7})");
    QTest::newRow("non-text tag") << QByteArray(R"({"tags": ["a", 1]})");
    QTest::newRow("fractional screenshot count") << QByteArray(R"({"screenshot_count": 1.5})");
    QTest::newRow("unparseable date") << QByteArray(R"({"updated_at": "yesterday"})");
}

void ContactRecordTest::readRefusesWhatIsNotAContact()
{
    QFETCH(QByteArray, patch);
    Json j = base();
    // The parse result is dereferenced unchecked, so each row's patch has to be valid JSON.
    j.merge_patch(*json::parse(patch));
    if (patch.contains("created_at"))
        j.erase("created_at");
    // The reader throws for the whole record; a wrongly typed optional field such as a numeric
    // phone is not quietly dropped.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)Contact::fromJson(j));
}

void ContactRecordTest::writesAndReadsBack()
{
    const Contact c = contact(QStringLiteral("c1"), [](Contact &c) {
        c.clientId = QStringLiteral("k1");
        c.clientName = QStringLiteral("澜海");
        // An engaged optional holding empty text, which is different from an unset phone. The
        // round trip must bring it back as set.
        c.phone = QString();
        c.needs = {QStringLiteral("报价")};
        c.tags = {QStringLiteral("A"), QStringLiteral("B")};
        c.gender = QStringLiteral("女");
        // One UTC time with a microsecond part and one local time go through the text form, and
        // the final comparison needs both to come back equal.
        c.createdAt = DateTime::utc(2024, 5, 1, 8, 0, 0, 123456);
        c.updatedAt = DateTime::local(2024, 5, 2, 9);
        c.screenshotCount = 3;
    });
    const Json j = c.toJson();
    // The callback and the helper set 11 members, yet 24 keys are written: unset members appear
    // too, as client_address does with null.
    QCOMPARE(j.size(), size_t(24));
    // A map sorted by key would put "client_address" before "id", so this also pins that keys keep
    // the order they were written in.
    QCOMPARE(QString::fromStdString(j.begin().key()), QStringLiteral("id"));
    QVERIFY(j.contains("client_address") && j["client_address"].is_null());
    // The older key is understood when reading but is not written.
    QVERIFY(!j.contains("company"));
    QCOMPARE(Contact::fromJson(j), c);
}

void ContactRecordTest::rowTextListsAreForgiving_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two texts") << QStringLiteral(R"(["a","b"])") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("object") << QStringLiteral(R"({"a":1})") << QStringList{};
    QTest::newRow("not JSON") << QStringLiteral("a,b") << QStringList{};
}

// Unlike Contact::fromJson, which throws on a bad list, this decoder turns text it can't use into
// an empty list, so one bad column does not make the row unreadable.
void ContactRecordTest::rowTextListsAreForgiving()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, expected);
    QCOMPARE(decodeTextList(stored), expected);
}

// ---------------------------------------------------------------- notes

void ContactNoteTest::notes_data()
{
    QTest::addColumn<bool>("readBefore");
    QTest::addColumn<QString>("storedPhone");
    QTest::addColumn<QString>("savedPhone");
    QTest::addColumn<QString>("typedPhone");
    QTest::addColumn<QString>("savedId");
    QTest::addColumn<QString>("expected");
    // Base sentence for a same-name save that changed nothing; the conflict rows append their
    // clause to it.
    const QString same = QStringLiteral("已存在同名联系人，信息无变化，未新增");
    // Stored phone absent, saved phone "138": one field differs between the two, hence the count
    // of 1 in the note.
    QTest::newRow("phone filled") << true << QString() << "138" << "138" << "c1"
                                  << QStringLiteral("已存在同名联系人，已补充 1 个字段");
    QTest::newRow("nothing new") << true << "138" << "138" << QString() << "c1" << same;
    QTest::newRow("differing phone") << true << "138" << "138" << "139" << "c1"
                                     << same + QStringLiteral("；你填的电话与已有记录不同，未保存");
    QTest::newRow("blanks around are no conflict") << true << "138" << "138" << "  138 " << "c1" << same;
    // Blanks count as a filled phone, so the save leaves them in place and the typed "139" is
    // reported as not saved.
    QTest::newRow("stored blanks are not filled") << true << "  " << "  " << "139" << "c1"
                                                  << same + QStringLiteral("；你填的电话与已有记录不同，未保存");
    // The saved id "c2" is not among the contacts read before, so this is a real addition and gets
    // no note.
    QTest::newRow("new contact") << true << QString() << "138" << "138" << "c2" << QString();
    // With no earlier list there is nothing to compare against, so no note is given although the
    // save landed on "c1".
    QTest::newRow("unreadable before the save") << false << QString() << "138" << "138" << "c1" << QString();
}

void ContactNoteTest::notes()
{
    QFETCH(bool, readBefore);
    QFETCH(QString, storedPhone);
    QFETCH(QString, savedPhone);
    QFETCH(QString, typedPhone);
    QFETCH(QString, savedId);
    QFETCH(QString, expected);
    // Null text in a data row stands for an absent value, while "" stands for a present but empty
    // one.
    auto opt = [](const QString &s) { return s.isNull() ? std::nullopt : std::optional<QString>(s); };
    std::vector<Contact> before;
    if (readBefore)
        before.push_back(contact(QStringLiteral("c1"), [&](Contact &c) { c.phone = opt(storedPhone); }));
    const Contact saved = contact(savedId, [&](Contact &c) { c.phone = opt(savedPhone); });
    // The phone is the fifth of nine arguments; the others stay absent, so no other field can add
    // to the note.
    const auto typed = contactFieldsMap({}, {}, {}, {}, opt(typedPhone), {}, {}, {}, {});
    const auto note = sameNameConflictNote(before, saved, typed, clientPageContactLabels());
    // A missing note and an empty one compare equal here.
    QCOMPARE(note.value_or(QString()), expected);
}

void ContactNoteTest::fillIfEmptyKeepsFilledValues_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty takes") << QString() << "1" << "1";
    QTest::newRow("empty text takes") << "" << "1" << "1";
    QTest::newRow("filled keeps") << "0" << "1" << QString();
    QTest::newRow("spaces count as filled") << " " << "1" << QString();
    QTest::newRow("empty incoming") << QString() << "" << QString();
}

// The result is the value to write, or nothing when the stored value should stay. Stored "0" with
// incoming "1" gives nothing, and so does an empty incoming text.
void ContactNoteTest::fillIfEmptyKeepsFilledValues()
{
    QFETCH(QString, stored);
    QFETCH(QString, incoming);
    QFETCH(QString, expected);
    auto opt = [](const QString &s) { return s.isNull() ? std::nullopt : std::optional<QString>(s); };
    QCOMPARE(fillIfEmpty(opt(stored), opt(incoming)), opt(expected));
}

// ---------------------------------------------------------------- cloud

void ContactRestTest::createAcceptsAny2xx()
{
    SyncFixture fx;
    using namespace contact_routes;
    // Regression: a created contact (201) read as a failure, and the retry made a second one.
    routeCreateContact(fx.backend(), QStringLiteral("k1"),
                       contactJson(QStringLiteral("c9"), QStringLiteral("张三"), QStringLiteral("k1")), 201);
    ApiContactRepo repo;
    ContactInput in;
    in.name = QStringLiteral("张三");
    in.clientId = QStringLiteral("k1");
    // Set but empty, so the body below carries "phone":"" while the fields left unset are omitted.
    in.phone = QString();
    const auto created = runTaskValue(repo.create(in));
    QVERIFY(created);
    QCOMPARE(created->id, QStringLiteral("c9"));
    const auto sent = fx.backend().requestsTo(contactsPath(QStringLiteral("k1")));
    // Exactly one request: a 201 must not lead to a second attempt.
    QCOMPARE(sent.size(), 1);
    const auto body = json::parse(sent.front().body);
    // The client id is missing from the body because it already stands in the path. The text
    // comparison also fixes the key order.
    QCOMPARE(body->dump(), std::string(R"({"name":"张三","phone":""})"));
    QCOMPARE(sent.front().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
}

// The same route is registered twice, first answering 204 and then 404. The first removal succeeds
// and the second fails, and together they leave one log entry.
void ContactRestTest::deleteAcceptsNoContent()
{
    SyncFixture fx;
    contact_routes::routeDeleteContact(fx.backend(), QStringLiteral("k1"), QStringLiteral("c1"), 204);
    QVERIFY(runTaskValue(ApiContactRepo().remove(QStringLiteral("c1"), QStringLiteral("k1"))));
    contact_routes::routeDeleteContact(fx.backend(), QStringLiteral("k1"), QStringLiteral("c1"), 404);
    QVERIFY(!runTaskValue(ApiContactRepo().remove(QStringLiteral("c1"), QStringLiteral("k1"))));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("删除联系人")), 1);
}

// The endpoints are addressed by client, so a write without one is refused before any request.
// Both forms of "without" are covered: create gets an unset id, update and remove get an empty
// one.
void ContactRestTest::writesWithoutClientSendNothing()
{
    SyncFixture fx;
    ApiContactRepo repo;
    ContactInput in;
    in.name = QStringLiteral("张三");
    QVERIFY(!runTaskValue(repo.create(in)));
    in.clientId = QString();
    QVERIFY(!runTaskValue(repo.update(QStringLiteral("c1"), in)).contact);
    QVERIFY(!runTaskValue(repo.remove(QStringLiteral("c1"), QString())));
    QVERIFY(fx.backend().requests().isEmpty());
    QCOMPARE(SyncFixture::logCount(QStringLiteral("api_contact_repo: clientId 为空，云端创建被拒（云端须挂公司）")), 1);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("api_contact_repo: mutation 未携带 clientId，云端更新被拒")), 1);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("api_contact_repo: 未提供 clientId，云端删除被拒（端点按客户定位）")), 1);
}

// A list is read whole or not at all. The second answer holds one good contact and one without an
// id, and the result is a failure, not a list of one.
void ContactRestTest::listWithOneUnreadableElementFails()
{
    SyncFixture fx;
    using namespace contact_routes;
    routeListContacts(fx.backend(), QStringLiteral("k1"),
                      {contactJson(QStringLiteral("c1"), QStringLiteral("张三"), QStringLiteral("k1")),
                       contactJson(QStringLiteral("c2"), QStringLiteral("李四"), QStringLiteral("k1"))});
    const auto listed = runTaskValue(apiListCompanyContacts(QStringLiteral("k1")));
    QVERIFY(listed);
    QCOMPARE(listed->size(), size_t(2));
    QCOMPARE(listed->back().name, QStringLiteral("李四"));

    routeListContacts(fx.backend(), QStringLiteral("k1"),
                      {contactJson(QStringLiteral("c1"), QStringLiteral("张三"), QStringLiteral("k1")),
                       QByteArrayLiteral(R"({"name":"无编号","created_at":"2024-05-01T08:00:00Z"})")});
    QVERIFY(!runTaskValue(apiListCompanyContacts(QStringLiteral("k1"))));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("获取公司联系人")), 1);
}

// A slash would split the path and a hash would start the fragment, so ids holding them must be
// percent-encoded to stay one segment each: "k/1" becomes k%2F1 and "c#1" becomes c%231.
void ContactRestTest::updateSendsGivenValuesInOneSegmentPath()
{
    SyncFixture fx;
    using namespace contact_routes;
    routeUpdateContact(fx.backend(), QStringLiteral("k/1"), QStringLiteral("c#1"),
                       contactJson(QStringLiteral("c#1"), QStringLiteral("张三"), QStringLiteral("k/1"), QStringLiteral("139")));
    ContactInput in;
    in.name = QStringLiteral("张三");
    in.clientId = QStringLiteral("k/1");
    in.phone = QStringLiteral("139");
    const auto updated = runTaskValue(ApiContactRepo().update(QStringLiteral("c#1"), in));
    QVERIFY(updated.contact);
    QCOMPARE(updated.contact->phone, std::optional<QString>(QStringLiteral("139")));
    const auto sent = fx.backend().requestsTo(contactPath(QStringLiteral("k/1"), QStringLiteral("c#1")));
    QCOMPARE(sent.size(), 1);
    // The fully encoded form is asked for so that the escapes are visible in the compared text.
    QVERIFY(sent.front().url.toString(QUrl::FullyEncoded).contains(QStringLiteral("/clients/k%2F1/contacts/c%231")));
}

void ContactRestTest::factoryFollowsDataMode()
{
    SyncFixture fx;
    resetRepositorySingletons();
    resetRepositoriesForTenant(QStringLiteral("t1"));
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    const auto held = contactRepository();
    QVERIFY(held->isLocal());
    // Repeated calls return the held instance, which is why the mode switch below is followed by a
    // reset before the factory is asked again.
    QCOMPARE(contactRepository(), held);
    FeatureFlags::setLocalMode(false);
    resetRepositoriesForTenant(QStringLiteral("t1"));
    QVERIFY(!contactRepository()->isLocal());
    resetRepositorySingletons();
}

// Runs the same call in both modes. The cloud pass returns the backend's "c9"; the local pass must
// give another id, leave the request count at 1 and put one row in the local table.
void ContactRestTest::createForClientFollowsDataMode()
{
    SyncFixture fx;
    using namespace contact_routes;
    routeCreateContact(fx.backend(), QStringLiteral("k1"),
                       contactJson(QStringLiteral("c9"), QStringLiteral("王五"), QStringLiteral("k1")));
    resetRepositorySingletons();
    FeatureFlags::setLocalMode(false);
    NewContactValues v;
    v.name = QStringLiteral("王五");
    QCOMPARE(runTaskValue(createContactForClient(QStringLiteral("k1"), v))->id, QStringLiteral("c9"));

    resetRepositoriesForTenant(QStringLiteral("t1"));
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::pro);
    const auto local = runTaskValue(createContactForClient(QStringLiteral("k1"), v));
    QVERIFY(local && local->id != QStringLiteral("c9"));
    QCOMPARE(fx.backend().countTo(contactsPath(QStringLiteral("k1"))), 1);
    QCOMPARE(fx.rows(LocalContactsTable::def).size(), size_t(1));
    resetRepositorySingletons();
}

} // namespace corvana::test
