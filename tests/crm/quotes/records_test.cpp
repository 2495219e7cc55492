/*
 * Pins down how quote data is rounded, formatted, read from JSON and turned into labels. The
 * table-driven slots feed single values through roundMoney2() and moneyFormat(), while the reader
 * tests parse small JSON texts and hand them to the product, quotation, page and list readers. Two
 * kinds of odd input are kept apart: missing or null fields fall back to defaults, and fields of
 * the wrong type raise JsonReadError. The tests share no state, so their order does not matter.
 */
#include "quotes_test.h"

#include "app/core/json_reader.h"
#include "app/crm/quotes/quote_records.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace corvana::test {

namespace {

// The text must be valid JSON, because the parse result is dereferenced without a check. The value
// is returned by copy, as the result it comes from ends with this statement.
Json parsed(const char *text)
{
    return *json::parse(QByteArray(text));
}

} // namespace

// Rows where rounding the binary value and rounding its decimal text part ways. The double written
// 1.005 is slightly below 1.005, so multiplying by 100 and rounding can give 1.00, while its text
// ends in a 5 and goes up to 1.01. In 1.2345 the third decimal is 4, so the result is 1.23;
// rounding digit by digit from the right would pass through 1.235 and end at 1.24.
void QuoteRecordsTest::roundMoney2_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("1.005 half-up on its text") << 1.005 << 1.01;
    QTest::newRow("2.675") << 2.675 << 2.68;
    QTest::newRow("only the third decimal decides") << 1.2345 << 1.23;
    QTest::newRow("carry into the units") << 1.999 << 2.0;
    QTest::newRow("0.1 + 0.2") << (0.1 + 0.2) << 0.3;
    QTest::newRow("two decimals unchanged") << 12.0 << 12.0;
    QTest::newRow("one decimal unchanged") << 3.5 << 3.5;
    // Negative amounts come back as they went in, third decimal included, so a caller can't count
    // on two decimals below zero.
    QTest::newRow("negative unchanged") << -1.005 << -1.005;
    QTest::newRow("1e21 unchanged") << 1e21 << 1e21;
    // Expects a true zero: the fuzzy comparison QCOMPARE uses for doubles has no tolerance when
    // one side is 0.0.
    QTest::newRow("tiny to zero") << 1.234e-7 << 0.0;
    QTest::newRow("0.145 * 7") << (0.145 * 7) << 1.02;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << std::numeric_limits<double>::infinity();
}

void QuoteRecordsTest::roundMoney2()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(corvana::roundMoney2(value), expected);
    // NaN is unequal to itself under ==, so isnan asks directly. The check uses no column and
    // simply repeats with each row.
    QVERIFY(std::isnan(corvana::roundMoney2(std::nan(""))));
}

// The 999.999 row fixes the order of the steps: rounding comes first and gives 1000.00, and
// grouping then sees four digits and sets the comma. Grouping before rounding would leave the
// carry without a separator. The minus sign stays outside the grouping, as in -1,234.50.
void QuoteRecordsTest::moneyFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped") << 1234.5 << QStringLiteral("1,234.50");
    QTest::newRow("small") << 0.0 << QStringLiteral("0.00");
    QTest::newRow("millions") << 1234567.891 << QStringLiteral("1,234,567.89");
    QTest::newRow("three digits") << 999.999 << QStringLiteral("1,000.00");
    QTest::newRow("negative") << -1234.5 << QStringLiteral("-1,234.50");
}

void QuoteRecordsTest::moneyFormat()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(corvana::moneyFormat(value), expected);
}

void QuoteRecordsTest::readersFollowTheirTables()
{
    // A nearly empty product shows the defaults: a missing name is an empty string, a missing type
    // is "product", and a missing code or cost price stays unset instead of becoming zero. The
    // whole number 12 is accepted for a double, and the attribute value 3 is kept as the text "3".
    const Product p = productFromJson(parsed(R"({"id":"p1","base_price":12,"attributes":{"版本":"Pro","数量":3}})"));
    QCOMPARE(p.name, QString());
    QCOMPARE(p.type, QStringLiteral("product"));
    QCOMPARE(p.basePrice, 12.0);
    QVERIFY(!p.costPrice && !p.code);
    QCOMPARE(p.attributes, (ProductAttributes{{QStringLiteral("版本"), QStringLiteral("Pro")},
                                              {QStringLiteral("数量"), QStringLiteral("3")}}));
    // Attributes that are a list and not an object read as none; this is one wrong shape that does
    // not raise an error.
    QVERIFY(productFromJson(parsed(R"({"id":"p1","attributes":[1,2]})")).attributes.empty());

    // A valid_until text that is no date leaves the field unset and the rest of the quotation
    // usable. A number in the same field is refused, as readersRefuseWrongTypes_data() shows.
    const Quotation q = quotationFromJson(parsed(
        R"({"id":"q1","valid_until":"不是日期","created_at":"2025-03-01T08:00:00Z","total":9.5,"customer_name":null,
            "line_items":[{"id":"l1","product_id":"p1","quantity":2,"unit_price":4.75,"subtotal":9.5,"total":9.5,"sort_order":1}]})"));
    QCOMPARE(q.status, QStringLiteral("draft"));
    QVERIFY(!q.validUntil);
    QVERIFY(!q.customerName);
    QCOMPARE(q.createdAt, DateTime::utc(2025, 3, 1, 8));
    QCOMPARE(q.lineItems.size(), std::size_t(1));
    // The line is 2 times 4.75, so 9.5. The last member stays unset because the JSON has no field
    // for it, and the line's own id and sort_order have no place in the compared value.
    QCOMPARE(q.lineItems[0], (QuotationItem{QStringLiteral("p1"), 2, 4.75, 9.5, 9.5, std::nullopt}));

    // Null in place of the list gives an empty page with loadFailed false, so an empty answer can
    // be told from a failed one.
    const QuotationPage page = quotationPageFromJson(parsed(R"({"quotations":null})"));
    QVERIFY(page.quotations.empty() && page.total == 0 && !page.loadFailed);
    // The total is the number sent, 7, and not the 2 products that came along, because a list may
    // be one page of a longer result.
    const ProductListResult list = productListFromJson(parsed(R"({"products":[{"id":"a"},{"id":"b"}],"total":7})"));
    QCOMPARE(list.products.size(), std::size_t(2));
    QCOMPARE(list.total, qint64(7));
}

// Each object is valid JSON with one fault, and kind picks the reader that must refuse it. One bad
// line refuses the whole quotation, and one bad product the whole list, even though product "a"
// before it is fine; no partial result is returned.
void QuoteRecordsTest::readersRefuseWrongTypes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("object");
    QTest::newRow("price sent as text") << QStringLiteral("product") << QByteArray(R"({"id":"p","base_price":"12.5"})");
    QTest::newRow("product without id") << QStringLiteral("product") << QByteArray(R"({"name":"x"})");
    QTest::newRow("validity as a number") << QStringLiteral("quotation") << QByteArray(R"({"id":"q","valid_until":5})");
    QTest::newRow("line without id") << QStringLiteral("quotation") << QByteArray(R"({"id":"q","line_items":[{"product_id":"p"}]})");
    QTest::newRow("fractional sort order")
        << QStringLiteral("quotation") << QByteArray(R"({"id":"q","line_items":[{"id":"l","sort_order":1.5}]})");
    QTest::newRow("line that is no object") << QStringLiteral("quotation") << QByteArray(R"({"id":"q","line_items":[3]})");
    QTest::newRow("total as text in a page") << QStringLiteral("page") << QByteArray(R"({"quotations":[],"total":"3"})");
    QTest::newRow("bad product in a list") << QStringLiteral("list") << QByteArray(R"({"products":[{"id":"a"},{"id":"b","cost_price":"1"}]})");
}

void QuoteRecordsTest::readersRefuseWrongTypes()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, object);
    // Parsed outside the exception checks, so that the JsonReadError can come only from the reader
    // under test.
    const Json value = *json::parse(object);
    // The last branch takes "list" and any other word, so a new kind needs its own branch before
    // it.
    if (kind == u"product")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)productFromJson(value));
    else if (kind == u"quotation")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)quotationFromJson(value));
    else if (kind == u"page")
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)quotationPageFromJson(value));
    else
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)productListFromJson(value));
}

void QuoteRecordsTest::attributeText()
{
    // Order kept both ways, values in their text form.
    const QString text = attributesToJsonText(parsed(R"({"z":"1","a":2,"m":true})"));
    // The keys stay in the order z, a, m. A container that sorts its keys would give a, m, z and
    // fail here.
    QCOMPARE(text, QStringLiteral(R"({"z":"1","a":"2","m":"true"})"));
    QCOMPARE(attributesFromJsonText(text).front().first, QStringLiteral("z"));
    QCOMPARE(attributesToJsonText(parsed("[1]")), QStringLiteral("{}"));
    // Stored text that can't be read as an object gives no attributes and raises nothing, unlike
    // the readers for products and quotations.
    for (const char *bad : {"[1,2]", "", "{broken"})
        QVERIFY(attributesFromJsonText(QString::fromLatin1(bad)).empty());
}

// An unknown key is its own label, so "odd" and "bundle" are shown as they are and not as a blank.
void QuoteRecordsTest::labelsAndNames()
{
    QCOMPARE(QuotationStatus::keys().size(), 6);
    QCOMPARE(QuotationStatus::label(QStringLiteral("approved")), QStringLiteral("客户已接受"));
    QCOMPARE(QuotationStatus::label(QStringLiteral("odd")), QStringLiteral("odd"));
    QCOMPARE(ProductType::label(QStringLiteral("service")), QStringLiteral("服务"));
    QCOMPARE(ProductType::label(QStringLiteral("bundle")), QStringLiteral("bundle"));
    QCOMPARE(quotationListSortName(QuotationListSort::validUntilAsc), QStringLiteral("QuotationListSort.validUntilAsc"));
    QCOMPARE(quotationDeleteOutcomeName(QuotationDeleteOutcome::cancelled),
             QStringLiteral("QuotationDeleteOutcome.cancelled"));
}

} // namespace corvana::test
