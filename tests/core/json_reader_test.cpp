/*
 * Checks typed reads from parsed JSON, the path an error carries, escaping of URL path segments
 * and the scanner that splits a list's text into items. The read cases are table driven: a row
 * brings a body and a callable, and the slot parses the body, runs the callable and compares its
 * text or expects a throw. The list cases go through compareWithLibrary, which takes the JSON
 * library's own parser as the reference, first on chosen rows and then on systematic mutations of
 * one base text.
 */
#include "json_reader_test.h"

#include "app/core/json_items.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"

#include <QTest>

#include <functional>

using namespace corvana;

using Read = std::function<QString(const JsonReader &)>;
// QTest columns accept only types known to Qt's meta-type system, so the alias is registered
// before addColumn<Read> uses it.
Q_DECLARE_METATYPE(Read)

void JsonReaderTest::readsAndRefuses_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<Read>("read");
    QTest::addColumn<QString>("expected"); // "!" = throws

    // These lambdas read the key k and return text, so that one expected column serves strings,
    // numbers, lists and dates. A marker text stands for an empty optional, which keeps it apart
    // from an empty string.
    auto text = [](const JsonReader &r) { return r.text("k"); };
    auto optText = [](const JsonReader &r) { return r.optText("k").value_or(QStringLiteral("<none>")); };
    auto integer = [](const JsonReader &r) { return QString::number(r.integer("k")); };
    auto number = [](const JsonReader &r) { return QString::number(r.number("k")); };
    auto truncated = [](const JsonReader &r) {
        const auto v = r.optTruncated("k");
        return v ? QString::number(*v) : QStringLiteral("<none>");
    };
    auto list = [](const JsonReader &r) { return r.textList("k").join(u'|'); };
    auto date = [](const JsonReader &r) {
        const auto d = r.optDateTime("k");
        return d ? QString::number(d->microsecondsSinceEpoch()) : QStringLiteral("<none>");
    };

    QTest::newRow("text") << R"({"k":"a"})" << Read(text) << "a";
    QTest::newRow("text missing") << R"({})" << Read(text) << "!";
    QTest::newRow("text null") << R"({"k":null})" << Read(text) << "!";
    QTest::newRow("text number") << R"({"k":1})" << Read(text) << "!";
    // Optional reads treat an absent key and null alike, but a value of the wrong type still
    // throws.
    QTest::newRow("opt absent") << R"({})" << Read(optText) << "<none>";
    QTest::newRow("opt null") << R"({"k":null})" << Read(optText) << "<none>";
    QTest::newRow("opt wrong type") << R"({"k":true})" << Read(optText) << "!";
    QTest::newRow("int") << R"({"k":3})" << Read(integer) << "3";
    // A whole value is not enough: the token 3.0 is a floating-point number to the parser, and the
    // integer read refuses it.
    QTest::newRow("int as 3.0 refused") << R"({"k":3.0})" << Read(integer) << "!";
    QTest::newRow("number 3.5") << R"({"k":3.5})" << Read(number) << "3.5";
    QTest::newRow("truncated 12.7") << R"({"k":12.7})" << Read(truncated) << "12";
    QTest::newRow("truncated -12.7") << R"({"k":-12.7})" << Read(truncated) << "-12";
    QTest::newRow("truncated absent") << R"({})" << Read(truncated) << "<none>";
    QTest::newRow("truncated 1e300 at the top") << R"({"k":1e300})" << Read(truncated) << "9223372036854775807";
    // The largest 64-bit integer has no exact double and rounds up to 2^63, so a range check
    // written as greater than the maximum would let this value through to an overflowing cast. It
    // must come out clamped, like 1e300.
    QTest::newRow("truncated 2^63 at the top") << R"({"k":9223372036854775808.0})" << Read(truncated)
                                               << "9223372036854775807";
    QTest::newRow("truncated -1e300 at the bottom") << R"({"k":-1e300})" << Read(truncated) << "-9223372036854775808";
    QTest::newRow("truncated text refused") << R"({"k":"3"})" << Read(truncated) << "!";
    QTest::newRow("list null empty") << R"({"k":null})" << Read(list) << "";
    QTest::newRow("list") << R"({"k":["a","b"]})" << Read(list) << "a|b";
    QTest::newRow("list with number") << R"({"k":["a",1]})" << Read(list) << "!";
    QTest::newRow("date") << R"({"k":"1970-01-01T00:00:01Z"})" << Read(date) << "1000000";
    QTest::newRow("bad date") << R"({"k":"yesterday"})" << Read(date) << "!";
    QTest::newRow("not an object") << R"([1])" << Read(optText) << "<none>";
}

void JsonReaderTest::readsAndRefuses()
{
    QFETCH(QString, body);
    QFETCH(Read, read);
    QFETCH(QString, expected);
    // The parse result is dereferenced unchecked, so a row's body must be valid JSON even where
    // the read is meant to throw.
    const Json value = *json::parse(body);
    const JsonReader reader(value);
    if (expected == u"!") {
        QVERIFY_THROWS_EXCEPTION(JsonReadError, read(reader));
        return;
    }
    QCOMPARE(read(reader), expected);
}

void JsonReaderTest::errorCarriesKeyPath()
{
    // The first name is valid and the second is a number, so the failure must name index 1, and
    // the reader's root name must lead the path.
    const Json value = *json::parse(QStringLiteral(R"({"items":[{"name":"a"},{"name":2}]})"));
    const JsonReader reader(value, QStringLiteral("answer"));
    try {
        for (const auto &item : reader.array("items"))
            (void)item.text("name");
        QFAIL("no error");
    } catch (const JsonReadError &error) {
        QCOMPARE(error.path(), QStringLiteral("answer.items[1].name"));
        QVERIFY(QString::fromUtf8(error.what()).contains(u"answer.items[1].name"));
    }
    // readObject refuses a root that is not an object, while a JsonReader built directly on an
    // array just finds no key, as the last row of the read table shows.
    QVERIFY_THROWS_EXCEPTION(FormatError, (void)readObject(Json::array()));
}

void JsonReaderTest::restHelpers_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("segment");
    QTest::newRow("plain") << "abc-1_2.3~" << "abc-1_2.3~";
    QTest::newRow("slash") << "a/b" << "a%2Fb";
    QTest::newRow("hash") << "e1#3" << "e1%233";
    QTest::newRow("query and percent") << "a?b%c" << "a%3Fb%25c";
    // A bare .. would read as a step to the parent path, so its dots are escaped, although the dot
    // inside the plain row stays.
    QTest::newRow("dot segment") << ".." << "%2E%2E";
    QTest::newRow("chinese") << "客户" << "%E5%AE%A2%E6%88%B7";
}

void JsonReaderTest::restHelpers()
{
    QFETCH(QString, id);
    QFETCH(QString, segment);
    QCOMPARE(rest::pathSegment(id), segment);
    QVERIFY(rest::isSuccessStatus(200) && rest::isSuccessStatus(201) && rest::isSuccessStatus(204));
    QVERIFY(!rest::isSuccessStatus(199) && !rest::isSuccessStatus(300) && !rest::isSuccessStatus(409));
}

namespace {

// The item reader must accept exactly what the library's parser accepts, and
// find the same items.
void compareWithLibrary(const QByteArray &text)
{
    // No callback and no exceptions: malformed text comes back as a discarded value. Valid JSON
    // that is not an array counts as refused too, so the scanner must return nothing for both.
    const Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    const bool list = !parsed.is_discarded() && parsed.is_array();
    const auto items = json::arrayItems(text);
    QVERIFY2(items.has_value() == list, text.constData());
    if (!items)
        return;
    QCOMPARE(items->size(), parsed.size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        const json::ItemSpan &item = (*items)[i];
        QCOMPARE(item.isObject, parsed[i].is_object());
        const auto one = json::parseItem(text, item);
        QVERIFY(one.has_value());
        QVERIFY2(*one == parsed[i], text.constData());
        // The span is the item's own text, nothing around it.
        QCOMPARE(QByteArrayView(text).sliced(item.begin, item.size).trimmed().size(), item.size);
    }
}

} // namespace

void JsonReaderTest::storedListItems_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty text") << QByteArray();
    QTest::newRow("empty list") << QByteArray(" [ ] ");
    QTest::newRow("not a list") << QByteArray(R"({"a":[1]})");
    QTest::newRow("scalar") << QByteArray("1");
    // Quotes, braces, commas and brackets inside strings must not end an item, and the byte order
    // mark and blanks around the list must not count toward one.
    QTest::newRow("mixed items") << QByteArray(
        "\xEF\xBB\xBF [ {\"id\":\"u1\",\"t\":\"\u4f60\\\"}\", \"n\":[1,{}]} ,-0.5e+3,\"a,]\",true,null,false,[[]],{}]\n");
    QTest::newRow("pretty") << QByteArray("[\n  {\n    \"k\": \"值\"\n  },\n  2\n]");
    QTest::newRow("surrogate pair") << QByteArray(R"(["\ud83d\ude00"])");
    QTest::newRow("lone low surrogate") << QByteArray(R"(["\ude00"])");
    QTest::newRow("high surrogate alone") << QByteArray(R"(["\ud83d"])");
    QTest::newRow("high then not low") << QByteArray(R"(["\ud83d\u0041"])");
    QTest::newRow("escaped nul") << QByteArray(R"(["\u0000"])");
    QTest::newRow("raw control character") << QByteArray("[\"a\tb\"]");
    // UTF-8 forbids such byte sequences, and a scanner looking only for the closing quote would
    // take them. The rows carry no expected verdict; it comes from the library at run time.
    QTest::newRow("overlong utf-8") << QByteArray("[\"\xC0\xAF\"]");
    QTest::newRow("utf-8 surrogate") << QByteArray("[\"\xED\xA0\x80\"]");
    QTest::newRow("past U+10FFFF") << QByteArray("[\"\xF4\x90\x80\x80\"]");
    QTest::newRow("four-byte character") << QByteArray("[\"\xF0\x9F\x98\x80\"]");
    QTest::newRow("cut character") << QByteArray("[\"\xE4\xBD\"]");
    QTest::newRow("leading zero") << QByteArray("[01]");
    QTest::newRow("bare minus") << QByteArray("[-]");
    QTest::newRow("trailing comma") << QByteArray("[1,]");
    QTest::newRow("comment") << QByteArray("[1/*x*/]");
    QTest::newRow("text after the list") << QByteArray("[1] x");
    QTest::newRow("two lists") << QByteArray("[1][2]");
    // The outer list holds one item, itself 9,999 levels deep, which would strain the stack of a
    // scanner recursing per bracket.
    QTest::newRow("deep nesting") << QByteArray(10000, '[') + QByteArray(10000, ']');
    QTest::newRow("unclosed deep nesting") << QByteArray("[") + QByteArray(10000, '[');
}

void JsonReaderTest::storedListItems()
{
    QFETCH(QByteArray, text);
    compareWithLibrary(text);
}

// Every one-byte change and every cut of a list with each kind of value
// agrees with the library too.
void JsonReaderTest::storedListMutations()
{
    const QByteArray base(
        "[{\"id\":\"m1\",\"text\":\"你好\\n\\u00e9\\ud83d\\ude00\",\"card\":{\"v\":[1.5e-2,-0,true]},\"n\":null},"
        "12,\"s\",false,[{}],{\"a\":\"\xF0\x9F\x98\x80\"}]");
    // Structure, number and escape characters, a control character and single bytes from the
    // non-ASCII range. With 21 of them, each position costs 43 comparisons: one cut, 21 swaps and
    // 21 insertions.
    const char replacements[] = {'"', '\\', ',', ':', '[', ']', '{', '}', '0', '-', 'e', '.', 'u', ' ', 'x', '\x01',
                                 '\x80', '\xBF', '\xC3', '\xED', '\xF4'};
    for (qsizetype at = 0; at < base.size(); ++at) {
        compareWithLibrary(base.left(at));
        for (const char c : replacements) {
            QByteArray changed = base;
            changed[at] = c;
            compareWithLibrary(changed);
            QByteArray inserted = base;
            inserted.insert(at, c);
            compareWithLibrary(inserted);
        }
        // A failed check returns only from compareWithLibrary, so the loop has to ask; otherwise
        // one disagreement could be followed by reports for the remaining positions.
        if (QTest::currentTestFailed())
            return;
    }
}

#include "moc_json_reader_test.cpp"
