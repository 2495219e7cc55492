/*
 * Checks how a contract is read from server JSON, turned into a local row and written to the
 * outbox, and how its amounts, labels and dates are displayed. Reading is strict: a missing
 * required key or a wrong type throws JsonReadError, whereas unreadable tags in a stored row just
 * become an empty list. Cases that depend on time set the zone through ZoneScope before building
 * any local DateTime, and daysUntil() also stops the clock with freezeAt(), which cleanup()
 * undoes.
 */
#include "contracts_test.h"

#include "app/core/json_reader.h"
#include "app/crm/contracts/contract.h"
#include "app/data/sync/local_first_write.h"
#include "app/ui_kit/app_palette.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/zone_scope.h"

#include <QTest>

namespace corvana::test {

namespace {

// The instant is stored as microseconds and captured by value, so the clock keeps returning it
// until cleanup(). The caller's zone must be set first, because a local time is turned into an
// instant using that zone.
void freezeAt(const DateTime &now)
{
    const qint64 us = now.microsecondsSinceEpoch();
    DateTime::setClockOverride([us] { return us; });
}

// Only the keys a record cannot do without; what a case lays over them is then the only difference
// under test.
Json minimal()
{
    return Json{{"id", "c1"}, {"company_id", "k1"}, {"created_at", "2024-05-01T08:00:00Z"}};
}

} // namespace

void ContractRecordTest::cleanup()
{
    // An empty function removes the override. This runs after failed cases too, so a frozen clock
    // does not leak into the next one.
    DateTime::setClockOverride({});
}

void ContractRecordTest::readsTheRecord_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // Read as title, type, status, currency, renewable and tag count joined by bars; the leading
    // bar means the title is empty.
    QTest::newRow("defaults") << QByteArray("{}") << "defaults" << "|other|draft|CNY|false|0";
    QTest::newRow("decimal amount") << QByteArray(R"({"amount":1200.5})") << "amount" << "1200.5";
    // Numbers become text without a trailing fraction, so 5000 stays "5000". An amount that
    // arrives as text keeps its grouping comma.
    QTest::newRow("whole amount") << QByteArray(R"({"amount":5000})") << "amount" << "5000";
    QTest::newRow("text amount") << QByteArray(R"({"amount":"5,000"})") << "amount" << "5,000";
    QTest::newRow("display names") << QByteArray(R"({"company_name":"甲","project_name":"乙","customer_name":"丙"})")
                                   << "names" << "甲/乙/丙";
    // The server's figure is taken as it is; this record has no end date to compute it from.
    QTest::newRow("server's days") << QByteArray(R"({"days_until_expiry":12})") << "days" << "12";
    QTest::newRow("tags") << QByteArray(R"({"tags":["续约","大客户"]})") << "tags" << "续约,大客户";
}

void ContractRecordTest::readsTheRecord()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    Json data = minimal();
    // Keys in extra replace or join the minimal ones.
    data.update(*json::parse(extra));
    const Contract c = Contract::fromJson(data);
    QString actual;
    if (field == QLatin1String("defaults"))
        actual = QStringList{c.title, c.contractType, c.status, c.currency,
                             c.isRenewable ? QStringLiteral("true") : QStringLiteral("false"),
                             QString::number(c.tags.size())}
                     .join(QLatin1Char('|'));
    else if (field == QLatin1String("amount"))
        actual = c.amount.value_or(QStringLiteral("<none>"));
    else if (field == QLatin1String("names"))
        actual = QStringList{*c.companyName, *c.projectName, *c.customerName}.join(QLatin1Char('/'));
    else if (field == QLatin1String("days"))
        actual = QString::number(c.daysUntilExpiry.value_or(-999));
    else
        actual = c.tags.join(QLatin1Char(','));
    QCOMPARE(actual, expected);
}

void ContractRecordTest::refusesBadRecords_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("no created_at") << QByteArray(R"({"id":"c1","company_id":"k1"})");
    QTest::newRow("no id") << QByteArray(R"({"company_id":"k1","created_at":"2024-05-01T08:00:00Z"})");
    // A null required key is refused just like a missing one.
    QTest::newRow("null company") << QByteArray(R"({"id":"c1","company_id":null,"created_at":"2024-05-01T08:00:00Z"})");
    // An impossible month is an error and does not roll over into the next year.
    QTest::newRow("month 13") << QByteArray(R"({"id":"c1","company_id":"k1","created_at":"2024-13-01"})");
    // An end date may be absent, as in the minimal record, but one that is present has to be
    // readable.
    QTest::newRow("bad end date")
        << QByteArray(R"({"id":"c1","company_id":"k1","created_at":"2024-05-01T08:00:00Z","end_date":"下个月"})");
    QTest::newRow("renewable as text")
        << QByteArray(R"({"id":"c1","company_id":"k1","created_at":"2024-05-01T08:00:00Z","is_renewable":"yes"})");
    QTest::newRow("tags not texts")
        << QByteArray(R"({"id":"c1","company_id":"k1","created_at":"2024-05-01T08:00:00Z","tags":"a"})");
}

void ContractRecordTest::refusesBadRecords()
{
    QFETCH(QByteArray, data);
    // The inputs are all well-formed JSON, so the exception has to come from reading the record
    // and not from parsing.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)Contract::fromJson(*json::parse(data)));
}

// The record's JSON and the outbox payload come from one writer: the same
// contract gives the same bytes for every key they share.
void ContractRecordTest::oneWriterForRecordAndPayload()
{
    // Eight hours ahead of UTC, so local and UTC times cannot be confused: 08:00Z appears as 16:00
    // in the record's JSON and stays 08:00Z in the payload.
    ZoneScope zone("Asia/Shanghai");
    Json data = minimal();
    data.update(Json{{"company_name", "甲公司"},
                     {"project_id", "p1"},
                     {"customer_id", "u1"},
                     {"title", "年度服务"},
                     {"amount", 1200.5},
                     {"end_date", "2025-03-07T00:00:00"},
                     {"reminder_days", 30},
                     {"tags", {"续约"}},
                     {"owner_id", "o1"}});
    const Contract c = Contract::fromJson(data);
    // Compared as bytes, which fixes key order and requires absent values to be written as null.
    // The end date came without a zone, so it is local time and keeps its clock reading.
    QCOMPARE(json::dump(c.toOutboxJson()),
             QStringLiteral(
                 R"({"id":"c1","company_id":"k1","company_name":"甲公司","project_id":"p1","project_name":null,)"
                 R"("customer_id":"u1","customer_name":null,"contract_no":null,"title":"年度服务",)"
                 R"("contract_type":"other","status":"draft","amount":"1200.5","currency":"CNY",)"
                 R"("signed_date":null,"start_date":null,"end_date":"2025-03-07T00:00:00.000","is_renewable":false,)"
                 R"("reminder_days":30,"payment_terms":null,"tags":["续约"],"notes":null,)"
                 R"("created_at":"2024-05-01T16:00:00.000","updated_at":null})"));
    // The payload names the ids client_id and contact_id, leaves out the display names, and adds
    // the owner, the operation and the cleared fields. Cleared fields are the caller's list as
    // passed: amount is named here although the row still holds 1200.5.
    QCOMPARE(json::dump(contractChangePayload(c.toRow(), QStringLiteral("update"), {QStringLiteral("amount")})),
             QStringLiteral(
                 R"({"id":"c1","client_id":"k1","project_id":"p1","contact_id":"u1","contract_no":null,)"
                 R"("title":"年度服务","contract_type":"other","status":"draft","amount":"1200.5","currency":"CNY",)"
                 R"("signed_date":null,"start_date":null,"end_date":"2025-03-07T00:00:00.000","is_renewable":false,)"
                 R"("reminder_days":30,"payment_terms":null,"tags":["续约"],"notes":null,)"
                 R"("created_at":"2024-05-01T08:00:00.000Z","updated_at":null,"owner_id":"o1","owner_name":null,)"
                 R"("op":"update","cleared_fields":["amount"]})"));
    // A record read back from its row writes no display names.
    QVERIFY(contractFromRow(c.toRow()).toOutboxJson()["company_name"].is_null());
}

void ContractRecordTest::rowTags()
{
    using T = LocalContractsTable;
    Contract base = Contract::fromJson(minimal());
    // Rebuilds the row column by column and swaps in raw text for the tags, since toRow() would
    // only ever store a proper list.
    auto withTags = [&](const QString &text) {
        LocalContract full = base.toRow();
        std::vector<LocalValue> values;
        // Values must follow the table's column order, as the row finds them by index.
        for (int i = 0; i < T::def.columnCount(); ++i)
            values.push_back(i == T::tagsJson.index ? LocalValue(text) : full.value(i));
        return contractFromRow(LocalContract(LocalRow(T::def, std::move(values))));
    };
    QCOMPARE(withTags(QStringLiteral(R"(["a","b"])")).tags, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // Valid JSON of the wrong shape and text that is not JSON both give no tags, so one damaged
    // cell does not make the whole contract unreadable.
    QVERIFY(withTags(QStringLiteral(R"({"a":1})")).tags.isEmpty());
    QVERIFY(withTags(QStringLiteral("not json")).tags.isEmpty());
}

void ContractRecordTest::amounts_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("shown");
    // Thousands are grouped and the decimals stay as given: .5 is not padded to .50.
    QTest::newRow("grouped") << "1234567.5" << true << "CNY" << "¥1,234,567.5";
    QTest::newRow("dollars") << "100" << true << "USD" << "$100";
    // The code is trimmed and upper-cased, then put before the amount with a space because it has
    // no symbol here.
    QTest::newRow("other code") << "800" << true << " eur " << "EUR 800";
    // A blank currency counts as CNY.
    QTest::newRow("blank currency") << "5000" << true << "" << "¥5,000";
    QTest::newRow("lower-case usd") << "10" << true << " usd " << "$10";
    QTest::newRow("two decimals") << "0.5" << true << "CNY" << "¥0.5";
    // The text is parsed as a number first, so 1e3 is 1000 and prints grouped.
    QTest::newRow("exponent") << "1e3" << true << "CNY" << "¥1,000";
    QTest::newRow("not a number") << "面议" << true << "CNY" << "面议";
    // The comma keeps this from being read as a number, so it is returned unchanged and without a
    // currency symbol.
    QTest::newRow("grouped text") << "5,000" << true << "CNY" << "5,000";
    QTest::newRow("empty") << "" << true << "CNY" << "--";
    QTest::newRow("none") << "" << false << "CNY" << "--";
}

void ContractRecordTest::amounts()
{
    QFETCH(QString, amount);
    QFETCH(bool, present);
    QFETCH(QString, currency);
    QFETCH(QString, shown);
    // The separate flag lets the table tell an empty amount from a missing one; both are shown as
    // "--".
    QCOMPARE(formatContractAmount(present ? std::optional<QString>(amount) : std::nullopt, currency), shown);
}

void ContractRecordTest::labelsAndColours()
{
    QCOMPARE(contractTypeLabel(QStringLiteral("annual_subscription")), QStringLiteral("年订阅合同"));
    // An unknown code is shown as it is, so a new server value stays visible instead of turning
    // blank.
    QCOMPARE(contractTypeLabel(QStringLiteral("barter")), QStringLiteral("barter"));
    QCOMPARE(contractStatusLabel(QStringLiteral("active")), QStringLiteral("生效中"));
    QCOMPARE(contractStatusLabel(QStringLiteral("paused")), QStringLiteral("paused"));
    for (const AppPalette *palette : {&AppPalette::dark(), &AppPalette::light()}) {
        QCOMPARE(contractStatusColor(QStringLiteral("active"), *palette), palette->success);
        QCOMPARE(contractStatusColor(QStringLiteral("expired"), *palette), palette->danger);
        // Cancelled is set apart by transparency: alpha 128 of 255, about half.
        QCOMPARE(contractStatusColor(QStringLiteral("cancelled"), *palette).alpha(), 128);
        // A status without a colour of its own falls back to the secondary text colour.
        QCOMPARE(contractStatusColor(QStringLiteral("paused"), *palette), palette->textSecondary);
        QCOMPARE(contractStatusColors(*palette).size(), size_t(5));
    }
    QCOMPARE(formatContractDate(std::nullopt), QStringLiteral("—"));
    // The time is dropped without rounding, so 23:59 still belongs to the 7th.
    QCOMPARE(formatContractDate(DateTime::local(2025, 3, 7, 23, 59)), QStringLiteral("2025-03-07"));
}

void ContractRecordTest::daysUntil_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("nowDay");
    QTest::addColumn<int>("endMonth");
    QTest::addColumn<int>("endDay");
    QTest::addColumn<int>("endHour");
    QTest::addColumn<int>("days");
    // Now is 2024-06-10 15:00 (or 2024-03-09 15:00 before a DST change).
    QTest::newRow("tomorrow midnight") << QByteArray("Asia/Shanghai") << 10 << 6 << 11 << 0 << 1;
    // Seven hours past, but on the same date, so 0 and not yet negative.
    QTest::newRow("this morning") << QByteArray("Asia/Shanghai") << 10 << 6 << 10 << 8 << 0;
    QTest::newRow("later today") << QByteArray("Asia/Shanghai") << 10 << 6 << 10 << 23 << 0;
    // Only 19 hours ago, yet one date back, so -1.
    QTest::newRow("yesterday evening") << QByteArray("Asia/Shanghai") << 10 << 6 << 9 << 20 << -1;
    QTest::newRow("thirty days on") << QByteArray("Asia/Shanghai") << 10 << 7 << 10 << 16 << 30;
    // The clocks change on 10 March, leaving 32 real hours between the two times. Dividing hours
    // by 24 would give 1, while counting dates gives 2.
    QTest::newRow("across spring forward") << QByteArray("America/New_York") << 9 << 3 << 11 << 0 << 2;
}

void ContractRecordTest::daysUntil()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, nowDay);
    QFETCH(int, endMonth);
    QFETCH(int, endDay);
    QFETCH(int, endHour);
    QFETCH(int, days);
    ZoneScope scope(zone.constData());
    // The day picks the month: 9 means March, anything else June. A new June row therefore cannot
    // use day 9.
    freezeAt(DateTime::local(2024, nowDay == 9 ? 3 : 6, nowDay, 15));
    // Qualified because the test method of the same name hides the function.
    QCOMPARE(corvana::daysUntil(DateTime::local(2024, endMonth, endDay, endHour)), std::optional<qint64>(days));
    QCOMPARE(corvana::daysUntil(std::nullopt), std::nullopt);
}

void ContractRecordTest::statisticsAndPages()
{
    const ContractStats s = ContractStats::fromJson(
        *json::parse(QByteArray(R"({"total_count":3,"active_count":2,"expiring_soon_count":1,"total_amount":10.5,)"
                                R"("total_amount_by_currency":{"CNY":10.5,"USD":0,"EUR":null},"monthly_breakdown":[{}]})")));
    QCOMPARE(s.total, qint64(3));
    QCOMPARE(s.totalAmount, 10.5);
    // The -1 fallback separates a stored zero from a missing key. USD is 0 in the data and EUR is
    // null, and both must be present as 0.
    QCOMPARE(s.amountsByCurrency.value(QStringLiteral("USD"), -1), 0.0);
    QCOMPARE(s.amountsByCurrency.value(QStringLiteral("EUR"), -1), 0.0);
    // An empty object is accepted; the fields checked above are not required.
    QVERIFY(ContractStats::fromJson(Json::object()).amountsByCurrency.isEmpty());
    // A fractional count is refused rather than cut to 1, and a wrong type inside a nested list or
    // map fails the whole read.
    for (const char *bad : {R"({"total_count":1.5})", R"({"total_amount":"x"})", R"({"monthly_breakdown":[1]})",
                            R"({"total_amount_by_currency":{"CNY":"x"}})"})
        QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)ContractStats::fromJson(*json::parse(QByteArray(bad))));

    Json page = Json{{"items", Json::array({minimal()})}, {"total", 7}};
    const ContractPage read = ContractPage::fromJson(page);
    QCOMPARE(read.items.size(), size_t(1));
    // The total is the server's figure, not the number of items on this page, so 7 stands beside a
    // single item.
    QCOMPARE(read.total, qint64(7));
    QVERIFY(!read.failed);
    // This item lacks its company and creation time. One bad item fails the entire page; it is not
    // skipped.
    page["items"].push_back(Json{{"id", "c2"}});
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)ContractPage::fromJson(page));
}

} // namespace corvana::test
