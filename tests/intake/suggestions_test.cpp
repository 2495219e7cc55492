/*
 * Tests how customer suggestions are fetched, read and kept between runs. A fake backend answers
 * the autocomplete route, and the session in ApiClient decides both the request headers and the
 * scope under which lists are stored. The cases change tenant or user in that shared session to
 * show that one account never sees another's data. An absent result means there is no usable
 * answer, which is different from an empty list.
 */
#include "intake_test.h"

#include "app/core/api_client.h"
#include "app/core/preferences_store.h"
#include "app/intake/capture_suggestions.h"
#include "app/intake/intake_module.h"
#include "app/shell_api/shell_registry.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_client_routes.h"

#include <QTest>

namespace corvana::test {

namespace {

// Shared by the cases of this file: init builds a fresh one before each and cleanup drops it, so
// no routes or recorded requests carry over.
std::unique_ptr<SyncFixture> fixture;

// These are base names. The stored key also carries CaptureSuggestions::scopeSuffix(), so the
// logout check below compares prefixes.
const QString kCache = QStringLiteral("corvana.autocomplete_cache");
const QString kRecents = QStringLiteral("corvana_recent_customer_selections");

// Takes raw JSON fields rather than typed values, so a case can put a number where text belongs.
QByteArray item(const QByteArray &fields)
{
    return "{" + fields + "}";
}

std::optional<QList<CaptureSuggestion>> preloadNow()
{
    return runTaskValue(CaptureSuggestions::preload());
}

} // namespace

void CaptureSuggestionsTest::init()
{
    fixture = std::make_unique<SyncFixture>();
    ApiClient::instance().session().tenantId = QStringLiteral("t1");
    ApiClient::instance().session().userEmail = QStringLiteral("a@example.com");
}

void CaptureSuggestionsTest::cleanup()
{
    fixture.reset();
}

void CaptureSuggestionsTest::requestsCarryTheSession()
{
    client_routes::routeAutocomplete(fixture->backend(), FakeReply::json(client_routes::autocompleteJson({})));
    QVERIFY(preloadNow());
    // The text mixes query separators, a blank and a non-ASCII character, so any missing escape
    // changes the value read back.
    QVERIFY(runTaskValue(CaptureSuggestions::search(QStringLiteral("a&b=c+d 星"))));
    const QList<RecordedRequest> sent = fixture->backend().requestsTo(client_routes::autocompletePath);
    QCOMPARE(sent.size(), 2);
    for (const RecordedRequest &request : sent) {
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.header("X-Tenant-ID"), QByteArray("t1"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    }
    // Requests are recorded in sending order: index 0 is the preload, index 1 the search. The
    // preload asks for 100 entries and sends no search parameter at all, while a typed search asks
    // for 8.
    QCOMPARE(sent.at(0).query(QStringLiteral("limit")), QStringLiteral("100"));
    QVERIFY(!sent.at(0).url.query().contains(QStringLiteral("search=")));
    // One value: "&", "=" and "+" escaped, not read as separators or a blank.
    QCOMPARE(sent.at(1).query(QStringLiteral("search")), QStringLiteral("a&b=c+d 星"));
    QCOMPARE(sent.at(1).query(QStringLiteral("limit")), QStringLiteral("8"));
}

void CaptureSuggestionsTest::itemsAreReadOneByOne()
{
    const QByteArray body = client_routes::autocompleteJson({
        item(R"("id": "c1", "company_name": "AB商贸", "contact_name": "Abby", "last_active_at": "2024-05-01T08:30:00.250Z")"),
        item(R"("id": 42, "company_name": "数字编号")"),
        item(R"("id": "c3", "company_name": "")"),
        item(R"("company_name": 7)"),
        item(R"("id": "c5", "company_name": "空联系人", "contact_name": "", "last_active_at": "昨天")"),
        item(R"("id": "c6", "company_name": "非文本联系人", "contact_name": 5)"),
        "3",
    });
    const std::optional<QList<CaptureSuggestion>> items = CaptureSuggestions::readItems(*json::parse(body));
    QVERIFY(items);
    // Seven entries go in and four come out. The empty company name, the numeric one and the bare
    // 3 are dropped; a bad id, contact or date costs just that field.
    QCOMPARE(items->size(), 4);
    QCOMPARE(items->at(0).id, std::optional<QString>(QStringLiteral("c1")));
    QCOMPARE(items->at(0).contactName, std::optional<QString>(QStringLiteral("Abby")));
    // The fraction .250 becomes 250000, as the last argument counts microseconds.
    QCOMPARE(items->at(0).lastActiveAt, std::optional<DateTime>(DateTime::utc(2024, 5, 1, 8, 30, 0, 250000)));
    // A numeric id is no id of ours.
    QCOMPARE(items->at(1).companyName, QStringLiteral("数字编号"));
    QVERIFY(!items->at(1).id);
    // An empty contact name is kept as empty text, whereas the numeric one in the last item reads
    // as absent.
    QCOMPARE(items->at(2).contactName, std::optional<QString>(QString()));
    QVERIFY(!items->at(2).lastActiveAt);
    QVERIFY(!items->at(3).contactName);
    // No "items" array: nothing to apply; an empty one is an answer.
    QVERIFY(!CaptureSuggestions::readItems(*json::parse(QByteArray(R"({"data": []})"))));
    QVERIFY(!CaptureSuggestions::readItems(*json::parse(QByteArray(R"({"items": {}})"))));
    QCOMPARE(CaptureSuggestions::readItems(*json::parse(QByteArray(R"({"items": []})")))->size(), 0);
}

void CaptureSuggestionsTest::failuresAnswerNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("delayMs");
    // The body holds a valid item, so this row proves that the status is checked and not only the
    // content.
    QTest::newRow("500 with items") << 500 << 0;
    QTest::newRow("404") << 404 << 0;
    // The status is fine here; just the 6000 ms delay makes it fail.
    QTest::newRow("time-out after 5 s") << 200 << 6000;
}

void CaptureSuggestionsTest::failuresAnswerNothing()
{
    QFETCH(int, status);
    QFETCH(int, delayMs);
    FakeReply reply = FakeReply::json(client_routes::autocompleteJson({item(R"("company_name": "甲")")}), status);
    reply.delayMs = delayMs;
    client_routes::routeAutocomplete(fixture->backend(), reply);
    // The test waits up to 8 s, longer than both the 5 s limit and the delayed reply, so an empty
    // result comes from the request's own time-out and not from the test giving up.
    QVERIFY(!runTaskValue(CaptureSuggestions::preload(), std::chrono::seconds(8)));
}

void CaptureSuggestionsTest::anotherAccountsAnswerIsDropped()
{
    auto hold = std::make_shared<ReplyHold>();
    client_routes::routeAutocomplete(
        fixture->backend(), FakeReply::json(client_routes::autocompleteJson({item(R"("company_name": "甲")")})).heldBy(hold));
    // The outer optional says whether the task has finished, the inner one whether it brought a
    // list. A dropped answer is therefore set outside and empty inside.
    std::optional<std::optional<QList<CaptureSuggestion>>> answer;
    auto run = [&]() -> QCoro::Task<> {
        auto task = CaptureSuggestions::preload();
        answer = co_await task;
    };
    auto running = run();
    // The session may change only once the backend holds the request. Switching earlier would send
    // it as t2, and the answer would then match the session.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    ApiClient::instance().session().tenantId = QStringLiteral("t2");
    hold->release();
    QVERIFY(waitUntil([&] { return answer.has_value(); }));
    QVERIFY(!answer->has_value());
}

void CaptureSuggestionsTest::listsBelongToOneAccount()
{
    const CaptureStoredList mine{{{QStringLiteral("company"), QStringLiteral("甲公司")}, {QStringLiteral("id"), QStringLiteral("c1")}}};
    CaptureSuggestions::writeList(kCache, mine);
    CaptureSuggestions::writeList(kRecents, {{{QStringLiteral("company_name"), QStringLiteral("甲公司")}}});
    QCOMPARE(CaptureSuggestions::readList(kCache), mine);
    // Space B of the same user, or another user: none of A's clients.
    ApiClient::instance().session().tenantId = QStringLiteral("t2");
    // Tenant and email are both part of the scope: changing either one alone must hide the list.
    QVERIFY(CaptureSuggestions::readList(kCache).isEmpty());
    CaptureSuggestions::writeList(kCache, {{{QStringLiteral("company"), QStringLiteral("乙公司")}}});
    ApiClient::instance().session().tenantId = QStringLiteral("t1");
    ApiClient::instance().session().userEmail = QStringLiteral("b@example.com");
    QVERIFY(CaptureSuggestions::readList(kCache).isEmpty());
    ApiClient::instance().session().userEmail = QStringLiteral("a@example.com");
    // Back in the first scope the list is intact, so the write made under t2 did not overwrite it.
    QCOMPARE(CaptureSuggestions::readList(kCache), mine);
    // A value of another shape reads as empty.
    PreferencesStore::instance().setString(kRecents + CaptureSuggestions::scopeSuffix(), QStringLiteral("{\"x\":1}"));
    QVERIFY(CaptureSuggestions::readList(kRecents).isEmpty());

    // The logout's step leaves no proposal list behind.
    PreferencesStore::instance().setString(QStringLiteral("server_url"), QStringLiteral("http://keep"));
    ShellRegistry &registry = ShellRegistry::instance();
    // Starting from an empty registry means that just the intake module's logout steps run; the
    // reset afterwards keeps them out of later tests.
    registry.reset();
    registerIntakeInto(registry);
    const bool ran = runTask(registry.runLogoutSteps());
    registry.reset();
    QVERIFY(ran);
    // The cache was written under both t1 and t2. Matching by prefix shows that lists of other
    // scopes are gone too, not only those of the current session.
    const QStringList keys = PreferencesStore::instance().keys();
    for (const QString &key : keys)
        QVERIFY2(!key.startsWith(kCache) && !key.startsWith(kRecents), qPrintable(key));
    // The clean-up must be selective: a setting that belongs to no account survives the logout.
    QVERIFY(PreferencesStore::instance().containsKey(QStringLiteral("server_url")));
    QVERIFY(CaptureSuggestions::readList(kCache).isEmpty());
}

} // namespace corvana::test
