/*
 * Converts products and quotations from backend JSON and from local database rows into the same
 * plain records, so later code need not know the source. It also holds the label tables for types
 * and statuses, the text form of product attributes, and the rounding and formatting of money. The
 * JSON readers nest: a page reads its quotations, and each quotation reads its line items, so one
 * bad line fails the whole page. The only shared state is constant tables and key lists built on
 * first use.
 */
#include "app/crm/quotes/quote_records.h"

#include "app/core/json_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace corvana {

namespace {

struct KeyLabel
{
    const char *key;
    const char16_t *label;
};

// The order here is the order keys() returns. The array size must match the number of entries: a
// larger one would leave entries with null pointers.
constexpr std::array<KeyLabel, 3> productTypes{{{"product", u"产品"}, {"service", u"服务"}, {"subscription", u"订阅"}}};
constexpr std::array<KeyLabel, 6> quotationStatuses{{{"draft", u"草稿"},
                                                     {"sent", u"已发送"},
                                                     {"client_review", u"客户审阅中"},
                                                     {"approved", u"客户已接受"},
                                                     {"rejected", u"已拒绝"},
                                                     {"expired", u"已过期"}}};

template<std::size_t N>
QStringList keysOf(const std::array<KeyLabel, N> &table)
{
    QStringList keys;
    for (const auto &entry : table)
        keys << QLatin1String(entry.key);
    return keys;
}

template<std::size_t N>
QString labelOf(const std::array<KeyLabel, N> &table, const QString &key)
{
    for (const auto &entry : table)
        if (key == QLatin1String(entry.key))
            return QString::fromUtf16(entry.label);
    // An unknown key, such as a status newer than this table, comes back as its own text.
    return key;
}

// Lenient about the text only: a date that does not parse gives none, while a value that is not
// text still fails in optText.
std::optional<DateTime> lenientDate(const JsonReader &r, const char *key)
{
    const auto text = r.optText(key);
    return text ? tryParseDateTime(*text) : std::nullopt;
}

} // namespace

QString quotationListSortName(QuotationListSort sort)
{
    // Indexed by the enumerator's value, so the names must follow the enum's order and grow with
    // it. For example, createdDesc is 3 and gives "QuotationListSort.createdDesc".
    static const char *const names[] = {"defaultOrder", "amountDesc", "amountAsc", "createdDesc", "createdAsc", "validUntilAsc"};
    return QStringLiteral("QuotationListSort.") + QLatin1String(names[static_cast<int>(sort)]);
}

QString quotationDeleteOutcomeName(QuotationDeleteOutcome outcome)
{
    // Follows the order of QuotationDeleteOutcome, with the same indexing rule as the sort names.
    static const char *const names[] = {"deleted", "failed", "cancelled"};
    return QStringLiteral("QuotationDeleteOutcome.") + QLatin1String(names[static_cast<int>(outcome)]);
}

const QStringList &ProductType::keys()
{
    static const QStringList keys = keysOf(productTypes);
    return keys;
}

QString ProductType::label(const QString &key)
{
    return labelOf(productTypes, key);
}

const QStringList &QuotationStatus::keys()
{
    static const QStringList keys = keysOf(quotationStatuses);
    return keys;
}

QString QuotationStatus::label(const QString &key)
{
    return labelOf(quotationStatuses, key);
}

// Fields read into void are not kept, but reading them still checks their type, so a malformed
// answer is refused even where the record ignores the value. The other JSON readers do the same.
Product productFromJson(const Json &object)
{
    const JsonReader r = readObject(object, QStringLiteral("product"));
    Product p;
    p.id = r.text("id");
    p.name = r.textOr("name", QString());
    p.code = r.optText("code");
    p.type = r.textOr("type", QStringLiteral("product"));
    (void)r.optText("category_id");
    p.unitOfMeasure = r.optText("unit_of_measure");
    // A missing base price becomes 0, while a missing cost price stays empty, so an unknown cost
    // can be told from a cost of zero.
    p.basePrice = r.optNumber("base_price").value_or(0);
    p.costPrice = r.optNumber("cost_price");
    (void)r.optText("currency");
    p.description = r.optText("description");
    p.attributes = attributesFromJson(r.at("attributes"));
    (void)r.optText("status");
    return p;
}

QuotationItem quotationItemFromJson(const Json &object)
{
    const JsonReader r = readObject(object, QStringLiteral("line_item"));
    QuotationItem item;
    (void)r.text("id");
    item.productId = r.textOr("product_id", QString());
    item.quantity = r.optNumber("quantity").value_or(0);
    item.unitPrice = r.optNumber("unit_price").value_or(0);
    (void)r.optNumber("discount_rate");
    (void)r.optNumber("discount_amount");
    // Subtotal and total are taken as the backend sent them; nothing is recomputed from quantity
    // and price.
    item.subtotal = r.optNumber("subtotal").value_or(0);
    item.total = r.optNumber("total").value_or(0);
    item.notes = r.optText("notes");
    (void)r.optInteger("sort_order");
    return item;
}

Quotation quotationFromJson(const Json &object)
{
    const JsonReader r = readObject(object, QStringLiteral("quotation"));
    Quotation q;
    q.id = r.text("id");
    q.quoteNumber = r.textOr("quote_number", QString());
    (void)r.optText("tenant_id");
    (void)r.optText("created_by");
    q.customerId = r.textOr("customer_id", QString());
    q.customerName = r.optText("customer_name");
    q.validUntil = lenientDate(r, "valid_until");
    q.terms = r.optText("terms");
    q.status = r.textOr("status", QStringLiteral("draft"));
    (void)r.optNumber("subtotal");
    (void)r.optNumber("discount_amount");
    q.total = r.optNumber("total").value_or(0);
    q.notes = r.optText("notes");
    for (const JsonReader &line : r.array("line_items"))
        q.lineItems.push_back(quotationItemFromJson(line.json()));
    q.createdAt = lenientDate(r, "created_at");
    return q;
}

QuotationPage quotationPageFromJson(const Json &object)
{
    const JsonReader r = readObject(object, QStringLiteral("quotations"));
    QuotationPage page;
    for (const JsonReader &item : r.array("quotations"))
        page.quotations.push_back(quotationFromJson(item.json()));
    // A missing total reads as 0 here, even when quotations came with the page; the product list
    // below falls back to the number of products received.
    page.total = r.integerOr("total", 0);
    return page;
}

ProductListResult productListFromJson(const Json &object)
{
    const JsonReader r = readObject(object, QStringLiteral("products"));
    ProductListResult result;
    for (const JsonReader &item : r.array("products"))
        result.products.push_back(productFromJson(item.json()));
    result.total = r.optInteger("total").value_or(qint64(result.products.size()));
    return result;
}

Product productFromRow(const LocalProduct &row)
{
    using P = LocalProductsTable;
    Product p;
    p.id = row.get(P::id);
    p.name = row.get(P::name);
    p.code = row.get(P::code);
    p.type = row.get(P::type);
    p.unitOfMeasure = row.get(P::unitOfMeasure);
    p.basePrice = row.get(P::basePrice);
    p.costPrice = row.get(P::costPrice);
    p.description = row.get(P::description);
    p.attributes = attributesFromJsonText(row.get(P::attributesJson));
    return p;
}

// Without items the quotation comes back with empty line items, so an empty list may mean "not
// loaded" rather than "has none".
Quotation quotationFromRow(const LocalQuotation &row, const std::optional<std::vector<LocalQuotationItem>> &items)
{
    using Q = LocalQuotationsTable;
    using I = LocalQuotationItemsTable;
    Quotation q;
    q.id = row.get(Q::id);
    q.quoteNumber = row.get(Q::quoteNumber);
    q.customerId = row.get(Q::customerId);
    q.customerName = row.get(Q::customerName);
    q.validUntil = row.get(Q::validUntil);
    q.terms = row.get(Q::terms);
    q.notes = row.get(Q::notes);
    q.status = row.get(Q::status);
    q.total = row.get(Q::total);
    q.createdAt = row.get(Q::createdAt);
    if (items) {
        for (const auto &item : *items) {
            // Filled by position: quantity, unit price, subtotal and total are four doubles in a
            // row, so reordering the fields of QuotationItem would still compile and swap the
            // amounts.
            q.lineItems.push_back(QuotationItem{item.get(I::productId), item.get(I::quantity), item.get(I::unitPrice),
                                                item.get(I::subtotal), item.get(I::total), item.get(I::notes)});
        }
    }
    return q;
}

ProductAttributes attributesFromJson(const Json &value)
{
    ProductAttributes out;
    if (!value.is_object())
        return out;
    for (auto it = value.begin(); it != value.end(); ++it)
        out.emplace_back(json::toQString(it.key()), json::textOf(it.value()));
    return out;
}

// Values go through the same json::textOf as in attributesFromJson, so every stored value is text.
// The result can be read back by attributesFromJsonText.
QString attributesToJsonText(const Json &value)
{
    Json object = Json::object();
    if (value.is_object())
        for (auto it = value.begin(); it != value.end(); ++it)
            object[it.key()] = json::toStd(json::textOf(it.value()));
    return json::dump(object);
}

ProductAttributes attributesFromJsonText(const QString &text)
{
    const auto parsed = json::parse(text);
    return parsed ? attributesFromJson(*parsed) : ProductAttributes{};
}

double roundMoney2(double x)
{
    if (!std::isfinite(x))
        return x;
    // Shortest round-trip text in positional notation: 1.005 reads "1.005",
    // although the nearest binary value lies just below it.
    std::array<char, 400> buffer{};
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale. 400 characters hold any finite double in this notation.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed);
    if (written.ec != std::errc())
        return x;
    const std::string_view text(buffer.data(), std::size_t(written.ptr - buffer.data()));
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digits = [](std::string_view s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // The minus sign fails the digit test, which is how negatives leave unchanged. Past this point
    // the fraction has at least three digits, so the indexing below stays in range.
    if (!digits(whole) || (point != std::string_view::npos && !digits(fraction)) || fraction.size() <= 2)
        return x;
    qint64 integer = 0;
    if (std::from_chars(whole.data(), whole.data() + whole.size(), integer).ec != std::errc())
        return x;
    // For 2.345 the cents are 34 and the third digit, 5, carries 1, giving 235 / 100 = 2.35. Later
    // digits are not looked at, as they cannot change a half-up result.
    const qint64 cents = (fraction[0] - '0') * 10 + (fraction[1] - '0');
    const qint64 carry = fraction[2] >= '5' ? 1 : 0;
    // Adding the carry to the whole sum lets it roll over: 1.999 gives 100 + 99 + 1 = 200, so 2.0.
    // The product cannot overflow, because a double with a fractional part is below 2^53.
    return double(integer * 100 + cents + carry) / 100.0;
}

QString moneyFormat(double value)
{
    // Built by hand: the C locale groups nothing, and a user's locale may group otherwise.
    const QString fixed = QString::number(std::fabs(value), 'f', 2);
    const qsizetype point = fixed.indexOf(u'.');
    QString grouped;
    for (qsizetype i = 0; i < point; ++i) {
        // A comma goes in where the digits left before the point are a multiple of three:
        // "1234.50" gets one before the 2. The test on i keeps "123.00" from starting with a
        // comma.
        if (i > 0 && (point - i) % 3 == 0)
            grouped += u',';
        grouped += fixed[i];
    }
    // The sign is decided after rounding, so -0.001 shows as "0.00" and not "-0.00".
    const bool negative = value < 0 && fixed != QStringLiteral("0.00");
    return (negative ? QStringLiteral("-") : QString()) + grouped + fixed.mid(point);
}

} // namespace corvana
