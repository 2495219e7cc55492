/*
 * Exercises custom field handling against a fake HTTP backend: decoding definitions, turning typed
 * text into options and back, and the list, create, update, delete and value requests. init()
 * builds a new environment, backend and service set before each test function or data row, and
 * cleanup() takes them down, so recorded requests and log counts belong to one run. A test usually
 * sets up a route, runs the coroutine to its end, then checks the result, the request that arrived
 * and the log lines. The failure style differs by call and is pinned here: loading gives an absent
 * result, writing a value gives false, and create and delete raise.
 */
#include "custom_fields_test.h"

#include "app/core/api_client.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"
#include "app/crm/clients/custom_fields/custom_field_service.h"
#include "tests/support/fake_custom_field_routes.h"
#include "tests/support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace corvana;
using namespace std::chrono_literals;
namespace routes = corvana::test::custom_field_routes;

namespace {

// Rebuilt by init() for each run. Declared before g_backend, so at program exit it is destroyed
// after it, the same order that cleanup() uses.
std::unique_ptr<test::TestEnv> g_env;
std::unique_ptr<test::FakeBackend> g_backend;

ApiClient &api()
{
    return ApiClient::instance();
}

// Matches by substring: the level "ERROR" keeps the lines that contain "[ERROR]". Message text is
// narrowed with a second filter() by the caller.
QStringList logLines(const QString &level)
{
    return Logger::ringLines().filter(QStringLiteral("[") + level + QStringLiteral("]"));
}

// The parse result is dereferenced without a check, so the text must be valid JSON. Rows meant to
// fail therefore hold well-formed JSON with wrong content.
Json parsed(const QByteArray &text)
{
    return *json::parse(text);
}

// Reads the latest request to the path, whatever its method, so call it again after each new
// request. No request, or a body that is not a JSON object, gives an empty object.
QJsonObject sentBody(const QString &path)
{
    const auto sent = g_backend->requestsTo(path);
    return sent.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(sent.last().body).object();
}

// Runs a raising call to its end: the exception it raised, or null.
template<typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        (void)test::runTaskValue(std::move(task), 5s);
    } catch (...) {
        // The exception_ptr keeps the exception alive after this handler ends, so a caller can
        // rethrow it or ask for its user text.
        return std::current_exception();
    }
    return nullptr;
}

// Overload for tasks without a result: wraps the task in one that yields true, so the template
// above can run it. An exception from the inner task passes through co_await unchanged.
std::exception_ptr failureOf(QCoro::Task<> task)
{
    // The task comes in as a parameter, not a capture, so the coroutine frame owns it for as long
    // as the wrapper runs.
    auto wrap = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    return failureOf(wrap(std::move(task)));
}

} // namespace

// Qt Test runs this before each test function and each data row. If a check here fails, the test
// body is skipped.
void CustomFieldsTest::init()
{
    g_env = std::make_unique<test::TestEnv>();
    g_backend = std::make_unique<test::FakeBackend>();
    // Later checks count log lines exactly, some of them over a whole level, so lines from an
    // earlier run must not remain.
    Logger::resetForTests();
    ServiceLocator::resetForTests();
    TokenStore::install(nullptr);
    QVERIFY(test::runTask(ServiceLocator::init()));
    // Each run has its own backend, so the shared client has to be pointed at the new address once
    // the services are up.
    ServiceLocator::sharedClient().setBaseUrl(g_backend->baseUrl());
    // Tests dereference deviceId() directly when they compare the device_id query, so a missing id
    // must stop the run here.
    QVERIFY(api().deviceId().has_value());
}

void CustomFieldsTest::cleanup()
{
    // Undoes init() in reverse: the services go while the backend they talk to still exists, and
    // the environment goes last. Qt Test also calls this after a failed test.
    ServiceLocator::resetForTests();
    g_backend.reset();
    g_env.reset();
}

void CustomFieldsTest::readsFieldOptions_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("array") << QByteArray(R"(["电话咨询","官网"])")
                           << std::optional<QString>(QStringLiteral(R"(["电话咨询","官网"])"));
    // The JSON value is a string whose content happens to look like an array. The space after the
    // comma must survive, which shows that the text is not parsed and written out again.
    QTest::newRow("string used unchanged") << QByteArray(R"("[\"A\", \"B\"]")")
                                           << std::optional<QString>(QStringLiteral(R"(["A", "B"])"));
    // A value that is neither array nor string counts as no options and raises nothing, unlike a
    // wrongly typed id or display_order.
    QTest::newRow("number") << QByteArray("3") << std::optional<QString>();
    QTest::newRow("null") << QByteArray("null") << std::optional<QString>();
}

void CustomFieldsTest::readsFieldOptions()
{
    QFETCH(QByteArray, options);
    QFETCH(std::optional<QString>, expected);
    // The row's bytes are spliced in without quotes, so each row must supply a complete JSON
    // value, including the quotes of a string.
    const auto def = CustomFieldDef::fromJson(parsed(R"({"id":"cf-1","field_options":)" + options + "}"));
    QCOMPARE(def.fieldOptions, expected);
}

void CustomFieldsTest::absentKeysTakeDefaults()
{
    // Two inputs with one outcome: keys left out, and keys present with null. Either way the type
    // falls back to "text", the order to 0 and the field to active.
    for (const QByteArray &text : {QByteArray("{}"), QByteArray(R"({"id":null,"field_name":null,"field_type":null,
                                  "display_order":null,"is_active":null,"created_at":null})")}) {
        const auto def = CustomFieldDef::fromJson(parsed(text));
        QCOMPARE(def.id, QString());
        QCOMPARE(def.fieldName, QString());
        QCOMPARE(def.fieldType, QStringLiteral("text"));
        QVERIFY(!def.fieldOptions);
        QCOMPARE(def.displayOrder, 0);
        QVERIFY(def.isActive);
    }
}

void CustomFieldsTest::mistypedDefinitionFails_data()
{
    // Null takes a default, but a value of the wrong type must raise. The rows cover an id, an
    // order, both timestamps and the outer value itself.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("numeric id") << QByteArray(R"({"id":7})");
    QTest::newRow("textual order") << QByteArray(R"({"display_order":"1"})");
    QTest::newRow("bad created_at") << QByteArray(R"({"created_at":"yesterday"})");
    // Has the shape of a date, but month 13 and day 45 do not exist, so matching the pattern alone
    // would not be enough to reject it.
    QTest::newRow("bad updated_at") << QByteArray(R"({"updated_at":"2025-13-45"})");
    QTest::newRow("not an object") << QByteArray(R"(["id"])");
}

void CustomFieldsTest::mistypedDefinitionFails()
{
    QFETCH(QByteArray, text);
    // Each row parses as JSON, so the JsonReadError has to come from fromJson().
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)CustomFieldDef::fromJson(parsed(text)));
}

void CustomFieldsTest::optionsFromEntry_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<std::optional<QStringList>>("expected");
    // Qt Test requires the streamed type to match the column type exactly, so a plain QStringList
    // has to be wrapped in the optional first.
    const auto list = [](QStringList l) { return std::optional<QStringList>(std::move(l)); };
    // The spaces at both ends must not create empty options: the ideographic space and the line
    // break split the rest into exactly three.
    QTest::newRow("outer spaces, U+3000, line break")
        << QStringLiteral("select") << QStringLiteral("  电话\u3000官网\n展会 ")
        << list({QStringLiteral("电话"), QStringLiteral("官网"), QStringLiteral("展会")});
    // Only whitespace separates, so punctuation may be part of an option: "A,B" is one option, not
    // two.
    QTest::newRow("comma is no separator") << QStringLiteral("radio") << QStringLiteral("A,B")
                                           << list({QStringLiteral("A,B")});
    QTest::newRow("enumeration comma either") << QStringLiteral("checkbox") << QStringLiteral("甲、乙")
                                              << list({QStringLiteral("甲、乙")});
    // Duplicates are kept in the order typed; "A A" gives two equal options.
    QTest::newRow("repeat stays") << QStringLiteral("checkbox") << QStringLiteral("A A")
                                  << list({QStringLiteral("A"), QStringLiteral("A")});
    QTest::newRow("no-break and tab") << QStringLiteral("select") << QStringLiteral("A\u00A0B\tC")
                                      << list({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Nothing but separators gives an absent value, not an empty JSON array.
    QTest::newRow("spaces only") << QStringLiteral("select") << QStringLiteral(" \u3000 ")
                                 << std::optional<QStringList>();
    // Types without a choice list ignore the entry: "A B" would be two options for a select, but
    // is absent for text.
    QTest::newRow("text type") << QStringLiteral("text") << QStringLiteral("A B") << std::optional<QStringList>();
    QTest::newRow("number type") << QStringLiteral("number") << QStringLiteral("1 2") << std::optional<QStringList>();
    QTest::newRow("date type") << QStringLiteral("date") << QStringLiteral("A") << std::optional<QStringList>();
}

void CustomFieldsTest::optionsFromEntry()
{
    QFETCH(QString, type);
    QFETCH(QString, entry);
    QFETCH(std::optional<QStringList>, expected);
    const auto options = customFieldOptionsFromEntry(type, entry);
    // Compared first because QCOMPARE returns on a mismatch, so both optionals are known to agree
    // before either is dereferenced.
    QCOMPARE(options.has_value(), expected.has_value());
    // The options come back as JSON text. Comparing the parsed list leaves the spacing of that
    // text open.
    if (expected)
        QCOMPARE(json::toStringList(*json::parse(*options)), *expected);
}

void CustomFieldsTest::parsesOptionsForInputs_data()
{
    QTest::addColumn<std::optional<QString>>("options");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("warns");
    QTest::newRow("none") << std::optional<QString>() << QStringList() << false;
    // A present but empty text is treated like an absent one: no options and no warning.
    QTest::newRow("empty") << std::optional<QString>(QString()) << QStringList() << false;
    // The missing bracket makes this unparsable, the one row in which each parser has to log a
    // warning.
    QTest::newRow("not JSON") << std::optional<QString>(QStringLiteral("[A, B")) << QStringList() << true;
    // Valid JSON that is not an array gives an empty list silently; the warning is kept for text
    // that fails to parse.
    QTest::newRow("object") << std::optional<QString>(QStringLiteral(R"({"a":1})")) << QStringList() << false;
    // Elements that are not strings are converted, so 1 and 2 become "1" and "2".
    QTest::newRow("numbers") << std::optional<QString>(QStringLiteral("[1, 2]"))
                             << QStringList{QStringLiteral("1"), QStringLiteral("2")} << false;
    QTest::newRow("texts") << std::optional<QString>(QStringLiteral(R"(["电话咨询","官网"])"))
                           << QStringList{QStringLiteral("电话咨询"), QStringLiteral("官网")} << false;
}

void CustomFieldsTest::parsesOptionsForInputs()
{
    QFETCH(std::optional<QString>, options);
    QFETCH(QStringList, expected);
    QFETCH(bool, warns);
    CustomFieldDef def;
    def.fieldOptions = options;
    // Each parser may run only once here, since a further call on the unparsable row would add
    // another line and break the counts below.
    QCOMPARE(parseSelectOptions(def), expected);
    QCOMPARE(logLines(QStringLiteral("WARNING")).filter(QStringLiteral("解析下拉选项失败（可忽略）")).size(), warns ? 1 : 0);
    QCOMPARE(parseMultiSelectOptions(def), expected);
    QCOMPARE(logLines(QStringLiteral("WARNING")).filter(QStringLiteral("解析多选选项失败（可忽略）")).size(), warns ? 1 : 0);
    // The total rules out any further warning: for "[A, B" it is 2, one from each parser, and
    // otherwise 0.
    QCOMPARE(logLines(QStringLiteral("WARNING")).size(), warns ? 2 : 0);
}

void CustomFieldsTest::checkboxValueReadAndToggle()
{
    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    QCOMPARE(readCheckboxValue(QStringLiteral(R"(["A","B"])")), ab);
    // Text that is not JSON falls back to splitting at whitespace, with the ideographic space on
    // the next line treated alike.
    QCOMPARE(readCheckboxValue(QStringLiteral("A B")), ab);
    QCOMPARE(readCheckboxValue(QStringLiteral("A\u3000B")), ab);
    // This one does parse, as a JSON string and not an array, so the whitespace fallback does not
    // apply and nothing is chosen.
    QCOMPARE(readCheckboxValue(QStringLiteral(R"("A")")), QStringList());
    QCOMPARE(readCheckboxValue(std::nullopt), QStringList());
    QCOMPARE(readCheckboxValue(QString()), QStringList());

    // Toggling adds a missing choice at the end and removes a present one: ["A"] with B becomes
    // ["A","B"], then with A becomes ["B"].
    QStringList chosen = readCheckboxValue(QStringLiteral(R"(["A"])"));
    chosen = toggleCheckboxChoice(chosen, QStringLiteral("B"));
    QCOMPARE(checkboxValueText(chosen), std::optional<QString>(QStringLiteral(R"(["A","B"])")));
    chosen = toggleCheckboxChoice(chosen, QStringLiteral("A"));
    QCOMPARE(checkboxValueText(chosen), std::optional<QString>(QStringLiteral(R"(["B"])")));
    chosen = toggleCheckboxChoice(chosen, QStringLiteral("B"));
    // Removing the last choice gives an absent value instead of "[]", so an emptied checkbox field
    // reads as having no value.
    QCOMPARE(checkboxValueText(chosen), std::optional<QString>());
}

void CustomFieldsTest::loadsDefinitionsInOrder()
{
    routes::DefinitionFields second;
    second.id = QStringLiteral("cf-2");
    second.fieldName = QStringLiteral("签约日期");
    second.fieldType = QStringLiteral("date");
    second.fieldOptions = "null";
    second.displayOrder = 0;
    second.isActive = false;
    routes::routeList(*g_backend, {routes::definitionJson(), routes::definitionJson(second)});
    const auto defs = test::runTaskValue(CustomFieldService::loadDefinitions(api()), 5s);
    QVERIFY(defs.has_value());
    QCOMPARE(defs->size(), 2);
    QCOMPARE(defs->at(0).id, QStringLiteral("cf-1")); // the backend's order, not display_order
    QCOMPARE(defs->at(0).fieldOptions, std::optional<QString>(QStringLiteral(R"(["电话咨询","官网"])")));
    QCOMPARE(defs->at(1).fieldType, QStringLiteral("date"));
    // Inactive definitions are returned too, so a caller that wants only active ones has to filter
    // them.
    QVERIFY(!defs->at(1).isActive);
    const auto sent = g_backend->requestsTo(routes::definitionsPath);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("GET"));
    QCOMPARE(sent.first().query(QStringLiteral("device_id")), *api().deviceId());
}

void CustomFieldsTest::failedLoadIsAbsent_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    routes::DefinitionFields badDate;
    badDate.createdAt = QStringLiteral("not a date");
    // One unreadable entry fails the whole load: the good definition beside it is not returned as
    // a partial list.
    QTest::newRow("one bad created_at")
        << routes::definitionListJson({routes::definitionJson(), routes::definitionJson(badDate)}) << 200;
    // Status 200 is not enough; the body has to be an array.
    QTest::newRow("object body") << QByteArray(R"({"items":[]})") << 200;
    QTest::newRow("server error") << QByteArray(R"({"detail":"boom"})") << 500;
}

void CustomFieldsTest::failedLoadIsAbsent()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    g_backend->route("GET", routes::definitionsPath, test::FakeReply::json(body, status));
    // Failure comes back as an empty optional rather than an exception, which keeps it distinct
    // from a successful load of zero definitions.
    QVERIFY(!test::runTaskValue(CustomFieldService::loadDefinitions(api()), 5s).has_value());
    QCOMPARE(logLines(QStringLiteral("ERROR")).filter(QStringLiteral("获取自定义字段")).size(), 1);
}

void CustomFieldsTest::createSendsOptions()
{
    routes::routeCreate(*g_backend);
    const auto options = customFieldOptionsFromEntry(QStringLiteral("select"), QStringLiteral("电话咨询 官网"));
    const auto def = test::runTaskValue(
        CustomFieldService::create(api(), QStringLiteral("客户来源"), options, QStringLiteral("select")), 5s);
    QCOMPARE(def.id, QStringLiteral("cf-new"));
    QCOMPARE(def.fieldName, QStringLiteral("客户来源"));
    QCOMPARE(parseSelectOptions(def), (QStringList{QStringLiteral("电话咨询"), QStringLiteral("官网")}));
    QJsonObject body = sentBody(routes::definitionsPath);
    // toArray() on a JSON string would give an empty array, so a size of 2 shows that the options
    // text was sent as a real array.
    QCOMPARE(body.value(QStringLiteral("field_options")).toArray().size(), 2);
    QCOMPARE(g_backend->requestsTo(routes::definitionsPath).last().query(QStringLiteral("device_id")),
             *api().deviceId());

    // Without options the key is still sent, as null.
    (void)test::runTaskValue(
        CustomFieldService::create(api(), QStringLiteral("备注"), std::nullopt, QStringLiteral("text")), 5s);
    body = sentBody(routes::definitionsPath);
    QVERIFY(body.contains(QStringLiteral("field_options")));
    QVERIFY(body.value(QStringLiteral("field_options")).isNull());
    // Has to come before the next call, which logs an error on purpose.
    QVERIFY(logLines(QStringLiteral("ERROR")).isEmpty());

    // An options text that is not JSON goes as the text itself, logged.
    (void)test::runTaskValue(
        CustomFieldService::create(api(), QStringLiteral("渠道"), QStringLiteral("[A, B"), QStringLiteral("select")), 5s);
    // toString() gives text only for a JSON string, so this shows that the unparsable options were
    // sent as a plain string and did not stop the request.
    QCOMPARE(sentBody(routes::definitionsPath).value(QStringLiteral("field_options")).toString(),
             QStringLiteral("[A, B"));
    QCOMPARE(logLines(QStringLiteral("ERROR")).filter(QStringLiteral("解析 fieldOptions JSON 失败，使用原始值: ")).size(), 1);
}

void CustomFieldsTest::createAcceptsAny2xx()
{
    // A 201 was read as a failure, and a retry made a second field.
    routes::routeCreate(*g_backend, 201);
    const auto def = test::runTaskValue(
        CustomFieldService::create(api(), QStringLiteral("客户来源"), std::nullopt, QStringLiteral("text")), 5s);
    QCOMPARE(def.id, QStringLiteral("cf-new"));
    // Exactly one request: success on 201 must not lead to a second POST.
    QCOMPARE(g_backend->countTo(routes::definitionsPath), 1);
}

void CustomFieldsTest::createFailuresAreLoggedAndRaised_data()
{
    // httpLayer tells the two kinds of failure apart: true when the status itself is refused and
    // HttpError is raised, false when the status is fine but the body cannot be read as a
    // definition.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("httpLayer");
    QTest::newRow("refused") << 400 << QByteArray(R"({"detail":"字段名已存在"})") << true;
    QTest::newRow("2xx without a definition") << 200 << QByteArray("[]") << false;
    // The id is a number where text is required, the same mistake that makes fromJson() raise.
    QTest::newRow("2xx with a broken definition") << 200 << QByteArray(R"({"id":1})") << false;
}

void CustomFieldsTest::createFailuresAreLoggedAndRaised()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, httpLayer);
    routes::routeCreate(*g_backend, status, body);
    const auto failure = failureOf(
        CustomFieldService::create(api(), QStringLiteral("客户来源"), std::nullopt, QStringLiteral("text")));
    // Must come before the rethrow, because rethrowing a null exception_ptr is undefined
    // behaviour.
    QVERIFY(failure);
    bool isHttp = false;
    // An exception_ptr cannot be inspected directly, so it is rethrown to learn its type. The
    // catch-all leaves isHttp false for anything else.
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError &) {
        isHttp = true;
    } catch (...) {
    }
    QCOMPARE(isHttp, httpLayer);
    // One line for a failure that is also raised, so the error is not logged twice on its way to
    // the caller.
    QCOMPARE(logLines(QStringLiteral("ERROR")).filter(QStringLiteral("创建自定义字段")).size(), 1);
}

void CustomFieldsTest::updateSendsOptionsOnlyWhenGiven()
{
    // The id contains a slash on purpose, to test how it is encoded in the path.
    const QString path = routes::definitionPath(QStringLiteral("cf/9"));
    routes::routeUpdate(*g_backend, QStringLiteral("cf/9"));
    auto def = test::runTaskValue(
        CustomFieldService::update(api(), QStringLiteral("cf/9"), QStringLiteral("来源"), std::nullopt,
                                   QStringLiteral("select")),
        5s);
    QCOMPARE(def.fieldName, QStringLiteral("来源"));
    // Without options the key is left out entirely, whereas create() sends it as null. keys() is
    // sorted, so the comparison does not depend on the order of writing.
    QCOMPARE(sentBody(path).keys(), (QStringList{QStringLiteral("field_name"), QStringLiteral("field_type")}));
    QCOMPARE(g_backend->requestsTo(path).last().method, QByteArray("PUT"));
    // The id goes into the path as one segment.
    QVERIFY(g_backend->requestsTo(path).last().url.path(QUrl::FullyEncoded).endsWith(u"/custom-fields/cf%2F9"));

    def = test::runTaskValue(CustomFieldService::update(api(), QStringLiteral("cf/9"), QStringLiteral("来源"),
                                                        QStringLiteral(R"(["A","B"])"), QStringLiteral("radio")),
                             5s);
    QCOMPARE(parseSelectOptions(def), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(sentBody(path).value(QStringLiteral("field_options")).toArray().size(), 2);
}

void CustomFieldsTest::deleteSucceedsOnAny2xx_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("200") << 200;
    // A 204 reply carries no content, so success must not depend on reading a body.
    QTest::newRow("204") << 204;
}

void CustomFieldsTest::deleteSucceedsOnAny2xx()
{
    QFETCH(int, status);
    routes::routeDelete(*g_backend, QStringLiteral("cf-1"), status);
    // A null exception_ptr means that the task finished without raising.
    QVERIFY(!failureOf(CustomFieldService::deleteField(api(), QStringLiteral("cf-1"))));
    const auto sent = g_backend->requestsTo(routes::definitionPath(QStringLiteral("cf-1")));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("DELETE"));
    QVERIFY(sent.first().body.isEmpty());
    QVERIFY(logLines(QStringLiteral("ERROR")).isEmpty());
}

void CustomFieldsTest::failedDeleteIsLoggedAndRaised()
{
    // Deleting a field that the backend does not find counts as a failure, not as already done.
    routes::routeDelete(*g_backend, QStringLiteral("cf-1"), 404);
    QVERIFY(failureOf(CustomFieldService::deleteField(api(), QStringLiteral("cf-1"))));
    QCOMPARE(logLines(QStringLiteral("ERROR")).filter(QStringLiteral("删除自定义字段")).size(), 1);
}

void CustomFieldsTest::setsAndClearsValue()
{
    const QString path = routes::valuePath(QStringLiteral("c-1"), QStringLiteral("cf-1"));
    routes::routeSetValue(*g_backend, QStringLiteral("c-1"), QStringLiteral("cf-1"));
    QVERIFY(test::runTaskValue(
        setClientCustomFieldValue(api(), QStringLiteral("c-1"), QStringLiteral("cf-1"), QStringLiteral("官网")), 5s));
    QJsonObject body = sentBody(path);
    QCOMPARE(body.value(QStringLiteral("custom_field_id")).toString(), QStringLiteral("cf-1"));
    QCOMPARE(body.value(QStringLiteral("field_value")).toString(), QStringLiteral("官网"));
    QCOMPARE(g_backend->requestsTo(path).last().query(QStringLiteral("device_id")), *api().deviceId());

    routes::routeSetValue(*g_backend, QStringLiteral("c-1"), QStringLiteral("cf-1"), 204);
    // Clearing is the same call with an absent value. The key must still be in the body, as null,
    // rather than be dropped.
    QVERIFY(test::runTaskValue(
        setClientCustomFieldValue(api(), QStringLiteral("c-1"), QStringLiteral("cf-1"), std::nullopt), 5s));
    body = sentBody(path);
    QVERIFY(body.contains(QStringLiteral("field_value")));
    QVERIFY(body.value(QStringLiteral("field_value")).isNull());
}

void CustomFieldsTest::failedValueWriteIsFalse()
{
    routes::routeSetValue(*g_backend, QStringLiteral("c-1"), QStringLiteral("cf-1"), 500);
    // Unlike create and delete, this call reports failure through its result: an exception here
    // would escape runTaskValue() and fail the test.
    QVERIFY(!test::runTaskValue(
        setClientCustomFieldValue(api(), QStringLiteral("c-1"), QStringLiteral("cf-1"), QStringLiteral("A")), 5s));
    QCOMPARE(logLines(QStringLiteral("ERROR")).filter(QStringLiteral("设置公司自定义字段值")).size(), 1);
}

void CustomFieldsTest::errorTextPrefersBackendExplanation()
{
    // An error that did not come from the backend gets a fixed general text; its own message,
    // "broken", is not shown.
    QCOMPARE(customFieldErrorText(std::make_exception_ptr(FormatError("broken"))), QStringLiteral("请稍后重试"));

    routes::routeCreate(*g_backend, 409, R"({"detail":"字段名已存在"})");
    const auto withDetail = failureOf(
        CustomFieldService::create(api(), QStringLiteral("来源"), std::nullopt, QStringLiteral("text")));
    // The detail of the 409 reply is shown word for word, since it tells the user what to change.
    QCOMPARE(customFieldErrorText(withDetail), QStringLiteral("字段名已存在"));

    // A body that is no JSON object: the transport's own text.
    g_backend->route("POST", routes::definitionsPath, [](const test::RecordedRequest &) {
        test::FakeReply reply;
        reply.status = 502;
        reply.body = "Bad Gateway";
        reply.contentType = "text/plain";
        return reply;
    });
    const auto plain = failureOf(
        CustomFieldService::create(api(), QStringLiteral("来源"), std::nullopt, QStringLiteral("text")));
    // Both text functions below take this exception, so first make sure that there is one.
    QVERIFY(plain);
    QCOMPARE(customFieldErrorText(plain), userMessageForError(plain));
    // The comparison above would also hold if both texts were empty, so this makes sure the user
    // gets some message.
    QVERIFY(!customFieldErrorText(plain).isEmpty());
}

#include "moc_custom_fields_test.cpp"
