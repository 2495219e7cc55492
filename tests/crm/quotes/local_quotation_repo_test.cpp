/*
 * Runs the local quotation repository against the database of a SyncFixture and checks what it
 * stores, refuses and returns. Rows are either planted directly through the companions, which
 * allows states the repository would not write itself, or made through its own calls. Nearly every
 * call yields a task that runTaskValue waits for, and the stored rows are then read back. Expected
 * quote numbers and validity dates depend on the current time, so tests that check them pass a
 * date or fix the clock first. A refusal comes back as an empty or false result, while JSON of the
 * wrong kind generally raises JsonReadError.
 */
#include "quotes_test.h"

#include "app/core/feature_flags.h"
#include "app/core/json_reader.h"
#include "app/crm/quotes/local_quotation_repo.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/clock_at.h"

#include <QTest>

namespace corvana::test {

using P = LocalProductsTable;
using Q = LocalQuotationsTable;
using I = LocalQuotationItemsTable;

namespace {

// Plants a row without going through the repository, so a test can store any quote number, even a
// malformed one.
void addQuotation(SyncFixture &fx, const QString &id, const QString &number, const QString &status = QStringLiteral("draft"))
{
    LocalQuotationsCompanion q;
    q.set(Q::id, id)
        .set(Q::quoteNumber, number)
        .set(Q::customerId, QStringLiteral("k1"))
        .set(Q::status, status)
        .set(Q::subtotal, 0.0)
        .set(Q::total, 0.0)
        .set(Q::createdAt, DateTime::now());
    fx.insert(q);
}

// Bypasses the rounding and the checks of createProduct. This is how a base price of 0.145, an
// archived status or a chosen creation time gets into the table.
void addProduct(SyncFixture &fx, const QString &id, double price, const QString &status = QStringLiteral("active"),
                qint64 sortOrder = 0, const DateTime &createdAt = DateTime::now())
{
    LocalProductsCompanion p;
    p.set(P::id, id)
        .set(P::name, QStringLiteral("产品") + id)
        .set(P::basePrice, price)
        .set(P::status, status)
        .set(P::sortOrder, sortOrder)
        .set(P::createdAt, createdAt);
    fx.insert(p);
}

// The smallest request the repository accepts once it has a line; tests add terms, notes or
// valid_days as they need them.
Json request(const Json &items)
{
    Json r = Json::object();
    r["customer_id"] = "k1";
    r["customer_name"] = "客户甲";
    r["items"] = items;
    return r;
}

Json line(const char *productId, double quantity)
{
    Json l = Json::object();
    l["product_id"] = productId;
    l["quantity"] = quantity;
    return l;
}

} // namespace

// The next number is the highest sequence of the month plus one, whatever the order of insertion
// or the count of rows. With no usable number in the month it starts at 0001.
void LocalQuotationRepoTest::numbering()
{
    SyncFixture fx;
    LocalQuotationRepo repo(fx.db());
    const DateTime march = DateTime::local(2025, 3, 15, 10);
    QCOMPARE(runTaskValue(repo.nextQuoteNumber(march)), QStringLiteral("QUO-202503-0001"));
    addQuotation(fx, QStringLiteral("a"), QStringLiteral("QUO-202503-0041"));
    addQuotation(fx, QStringLiteral("b"), QStringLiteral("QUO-202503-0007"));
    addQuotation(fx, QStringLiteral("c"), QStringLiteral("QUO-202502-0099"));
    addQuotation(fx, QStringLiteral("d"), QStringLiteral("QUO-2025031-0500")); // no month of ours
    // 41 is the highest for March, so 42 follows although 7 was added later. The February row and
    // the one with seven digits before the second dash do not count.
    QCOMPARE(runTaskValue(repo.nextQuoteNumber(march)), QStringLiteral("QUO-202503-0042"));
    addQuotation(fx, QStringLiteral("e"), QStringLiteral("QUO-202504-abc"));
    // A suffix that is no number is passed over, which leaves April without a sequence.
    QCOMPARE(runTaskValue(repo.nextQuoteNumber(DateTime::local(2025, 4, 1))), QStringLiteral("QUO-202504-0001"));
    // Past 9,999 the sequence keeps counting: 10000 ranks above 9999.
    addQuotation(fx, QStringLiteral("f"), QStringLiteral("QUO-202505-9999"));
    QCOMPARE(runTaskValue(repo.nextQuoteNumber(DateTime::local(2025, 5, 2))), QStringLiteral("QUO-202505-10000"));
    addQuotation(fx, QStringLiteral("g"), QStringLiteral("QUO-202505-10000"));
    // Compared as text, "9999" would rank above "10000", and 10000 would be handed out a second
    // time.
    QCOMPARE(runTaskValue(repo.nextQuoteNumber(DateTime::local(2025, 5, 2))), QStringLiteral("QUO-202505-10001"));
    // "_" and "%" in a stored number match only themselves.
    addQuotation(fx, QStringLiteral("h"), QStringLiteral("QUO-202506_0900"));
    QCOMPARE(runTaskValue(repo.nextQuoteNumber(DateTime::local(2025, 6, 2))), QStringLiteral("QUO-202506-0001"));
}

// Both creations are called before either result is waited for. If finding the highest number and
// storing the new row could be interleaved, both would find an empty month and take 0001.
void LocalQuotationRepoTest::concurrentCreatesTakeDifferentNumbers()
{
    SyncFixture fx;
    // Fixes the month that appears in the expected numbers.
    ClockAt clock(DateTime::local(2025, 3, 15, 10));
    addProduct(fx, QStringLiteral("p1"), 10);
    LocalQuotationRepo repo(fx.db());
    auto first = repo.createQuotation(request(Json::array({line("p1", 1)})));
    auto second = repo.createQuotation(request(Json::array({line("p1", 2)})));
    const auto a = runTaskValue(std::move(first));
    const auto b = runTaskValue(std::move(second));
    QVERIFY(a && b);
    QCOMPARE(QStringList({a->quoteNumber, b->quoteNumber}),
             QStringList({QStringLiteral("QUO-202503-0001"), QStringLiteral("QUO-202503-0002")}));
}

void LocalQuotationRepoTest::createQuotationAmountsAndLines()
{
    SyncFixture fx;
    ClockAt clock(DateTime::local(2025, 3, 15, 10));
    addProduct(fx, QStringLiteral("p1"), 0.145);
    addProduct(fx, QStringLiteral("p2"), 19.99);
    LocalQuotationRepo repo(fx.db());
    Json items = Json::array({line("p1", 7), line("p2", 3)});
    items[1]["notes"] = "加急";
    Json r = request(items);
    // Terms of nothing but spaces count as not given and are replaced by the default text.
    r["terms"] = "   ";
    r["notes"] = "备注";
    const auto q = runTaskValue(repo.createQuotation(r));
    QVERIFY(q);
    QCOMPARE(q->status, QStringLiteral("draft"));
    QCOMPARE(q->customerName, QStringLiteral("客户甲"));
    QCOMPARE(q->terms, DEFAULT_QUOTE_TERMS);
    QCOMPARE(q->notes, QStringLiteral("备注"));
    QCOMPARE(q->lineItems.size(), std::size_t(2));
    // The double nearest to 1.015 lies slightly below it, so rounding the binary value would give
    // 1.01. The rounding has to follow the printed decimal.
    QCOMPARE(q->lineItems[0].total, 1.02); // 7 × 0.145 prints as 1.015
    QCOMPARE(q->lineItems[0].subtotal, 1.02);
    QCOMPARE(q->lineItems[1].total, 59.97);
    QCOMPARE(q->lineItems[1].notes, QStringLiteral("加急"));
    // The total adds up the rounded lines, so it agrees with the figures printed above it.
    QCOMPARE(q->total, 1.02 + 59.97);
    // Without valid_days the quotation runs for 30 days: 15 March plus 30 is 14 April.
    QCOMPARE(q->validUntil->date(), QDate(2025, 4, 14));
    // The product name is stored with the line, so a quotation does not depend on the catalogue
    // for it.
    const auto rows = fx.rows(I::def);
    QCOMPARE(LocalQuotationItem(rows.at(0)).get(I::productName), QStringLiteral("产品p1"));
    // Nothing may be queued for the server by a quotation made locally.
    QVERIFY(fx.outbox().empty());
    // A later price change leaves the quotation as it was made.
    QVERIFY(runTaskValue(repo.updateProduct(QStringLiteral("p1"), Json{{"base_price", 1}})));
    QCOMPARE(runTaskValue(repo.getQuotation(q->id))->lineItems[0].unitPrice, 0.145);
}

// One archived or unknown product refuses the whole request, even when another line is good. The
// same goes for an empty list of lines and an empty customer id.
void LocalQuotationRepoTest::createQuotationRefusals()
{
    SyncFixture fx;
    addProduct(fx, QStringLiteral("p1"), 10);
    addProduct(fx, QStringLiteral("old"), 10, QStringLiteral("archived"));
    LocalQuotationRepo repo(fx.db());
    QVERIFY(!runTaskValue(repo.createQuotation(request(Json::array({line("p1", 1), line("old", 1)})))));
    QVERIFY(!runTaskValue(repo.createQuotation(request(Json::array({line("p1", 1), line("missing", 1)})))));
    QVERIFY(!runTaskValue(repo.createQuotation(request(Json::array()))));
    Json noCustomer = request(Json::array({line("p1", 1)}));
    noCustomer["customer_id"] = "";
    QVERIFY(!runTaskValue(repo.createQuotation(noCustomer)));
    // Checked after four refusals: neither a quotation nor a stray line may be left, not even for
    // p1, which was valid.
    QVERIFY(fx.rows(Q::def).empty());
    QVERIFY(fx.rows(I::def).empty());
    // A value of the wrong kind is the caller's fault and raised.
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)runTaskValue(repo.createQuotation(request(Json::array({3})))));
    QVERIFY(fx.rows(Q::def).empty());
}

void LocalQuotationRepoTest::validityCountsCalendarDays()
{
    // The test runs in Europe/Berlin: summer time starts on 30 March 2025.
    SyncFixture fx;
    ClockAt clock(DateTime::local(2025, 3, 27, 12));
    addProduct(fx, QStringLiteral("p1"), 10);
    LocalQuotationRepo repo(fx.db());
    Json r = request(Json::array({line("p1", 1)}));
    // The fraction is cut off, not rounded: 7.9 counts as 7, and 27 March plus 7 days is 3 April.
    r["valid_days"] = 7.9;
    const auto q = runTaskValue(repo.createQuotation(r));
    QVERIFY(q && q->validUntil);
    QCOMPARE(q->validUntil->toLocal().date(), QDate(2025, 4, 3));
    // Noon stays noon across the clock change. Adding 7 × 24 hours instead would end at 13:00.
    QCOMPARE(q->validUntil->toLocal().hour(), 12);
}

// A draft has to be sent before it can be approved, whether by approveQuotation or by a status
// update. Once sent it can no longer be deleted, and once approved it can no longer be rejected.
// Asking for the status it already has succeeds, so a repeated call does no harm.
void LocalQuotationRepoTest::statusMoves()
{
    SyncFixture fx;
    addProduct(fx, QStringLiteral("p1"), 10);
    LocalQuotationRepo repo(fx.db());
    const auto q = runTaskValue(repo.createQuotation(request(Json::array({line("p1", 1)}))));
    QVERIFY(q);
    QVERIFY(!runTaskValue(repo.updateQuotation(q->id, Json{{"status", "approved"}})));
    QVERIFY(!runTaskValue(repo.approveQuotation(q->id)));
    QVERIFY(runTaskValue(repo.sendQuotation(q->id)));
    QVERIFY(runTaskValue(repo.sendQuotation(q->id))); // the status it has: accepted, nothing moves
    QVERIFY(!runTaskValue(repo.deleteQuotation(q->id)));
    QVERIFY(runTaskValue(repo.approveQuotation(q->id)));
    QVERIFY(runTaskValue(repo.approveQuotation(q->id)));
    QVERIFY(!runTaskValue(repo.updateQuotation(q->id, Json{{"status", "rejected"}})));
    QCOMPARE(runTaskValue(repo.getQuotation(q->id))->status, QStringLiteral("approved"));
    QVERIFY(!runTaskValue(repo.sendQuotation(QStringLiteral("nope"))));

    // Two lines with the same product stay two rows. With the one from above that makes three, and
    // deleting the draft must take its own two along and leave the other quotation untouched.
    const auto draft = runTaskValue(repo.createQuotation(request(Json::array({line("p1", 1), line("p1", 2)}))));
    QCOMPARE(fx.rows(I::def).size(), std::size_t(3));
    QVERIFY(runTaskValue(repo.deleteQuotation(draft->id)));
    QVERIFY(!runTaskValue(repo.getQuotation(draft->id)));
    QCOMPARE(fx.rows(I::def).size(), std::size_t(1));
    QVERIFY(fx.outbox().empty());
}

void LocalQuotationRepoTest::validityChanges()
{
    SyncFixture fx;
    addProduct(fx, QStringLiteral("p1"), 10);
    LocalQuotationRepo repo(fx.db());
    const auto q = runTaskValue(repo.createQuotation(request(Json::array({line("p1", 1)}))));
    const QString id = q->id;
    // Blank text, a day that does not exist, a number and plain words are all answered with false,
    // even the number, which is not raised here as a wrong kind. The failing value is printed with
    // the message.
    for (const Json &bad : {Json(""), Json("  "), Json("2025-02-30"), Json(5), Json("明天")})
        QVERIFY2(!runTaskValue(repo.updateQuotation(id, Json{{"valid_until", bad}})), bad.dump().c_str());
    QCOMPARE(runTaskValue(repo.getQuotation(id))->validUntil, q->validUntil);

    // The date is trimmed and read as local midnight. A null clears the terms, while a key that is
    // not given, such as the quote number, leaves its column alone.
    QVERIFY(runTaskValue(repo.updateQuotation(id, Json{{"valid_until", " 2025-12-31 "}, {"terms", nullptr}})));
    auto changed = runTaskValue(repo.getQuotation(id));
    QCOMPARE(changed->validUntil, DateTime::local(2025, 12, 31));
    QVERIFY(!changed->terms);
    QCOMPARE(changed->quoteNumber, q->quoteNumber);

    // Only null removes the validity; the empty string was refused above.
    QVERIFY(runTaskValue(repo.updateQuotation(id, Json{{"valid_until", nullptr}, {"notes", "改"}})));
    changed = runTaskValue(repo.getQuotation(id));
    QVERIFY(!changed->validUntil);
    QCOMPARE(changed->notes, QStringLiteral("改"));
}

void LocalQuotationRepoTest::productWrites()
{
    SyncFixture fx;
    LocalQuotationRepo repo(fx.db());
    // A blank name or a negative price is refused, a name of the wrong kind is raised, and none of
    // the three may leave a row.
    QVERIFY(!runTaskValue(repo.createProduct(Json{{"name", "  "}, {"base_price", 1}})));
    QVERIFY(!runTaskValue(repo.createProduct(Json{{"name", "x"}, {"base_price", -1}})));
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)runTaskValue(repo.createProduct(Json{{"name", 5}})));
    QVERIFY(fx.rows(P::def).empty());

    // The name is trimmed and the base price rounded to cents, 10.005 to 10.01, while the cost
    // price keeps its 3.333. A null type becomes "product". Attributes keep the order in which
    // they were given, and the number 5 is stored as text.
    const auto p = runTaskValue(repo.createProduct(
        Json{{"name", " 年费 "}, {"base_price", 10.005}, {"cost_price", 3.333}, {"code", nullptr}, {"type", nullptr},
             {"attributes", Json{{"版本", "Pro"}, {"席位", 5}}}}));
    QVERIFY(p);
    QCOMPARE(p->name, QStringLiteral("年费"));
    QCOMPARE(p->basePrice, 10.01);
    QCOMPARE(p->costPrice, 3.333);
    QCOMPARE(p->type, QStringLiteral("product"));
    QCOMPARE(p->attributes.size(), std::size_t(2));
    QCOMPARE(p->attributes[1], std::make_pair(QStringLiteral("席位"), QStringLiteral("5")));

    // An update applies as a whole or not at all: the negative price also keeps the new name from
    // being stored.
    QVERIFY(!runTaskValue(repo.updateProduct(p->id, Json{{"name", "新"}, {"base_price", -0.5}})));
    QCOMPARE(runTaskValue(repo.getProduct(p->id))->name, QStringLiteral("年费"));
    // Null depends on the field: the name, which a product must have, stays as it was, while the
    // optional cost price is cleared.
    QVERIFY(runTaskValue(repo.updateProduct(p->id, Json{{"name", nullptr}, {"description", "说明"}, {"cost_price", nullptr}})));
    auto updated = runTaskValue(repo.getProduct(p->id));
    QCOMPARE(updated->name, QStringLiteral("年费"));
    QCOMPARE(updated->description, QStringLiteral("说明"));
    QVERIFY(!updated->costPrice);
    QCOMPARE(updated->basePrice, 10.01);
    QVERIFY(!runTaskValue(repo.updateProduct(QStringLiteral("nope"), Json{{"name", "x"}})));

    // Archiving twice succeeds. The product then disappears from the catalogue but can still be
    // fetched by id.
    QVERIFY(runTaskValue(repo.archiveProduct(p->id)));
    QVERIFY(runTaskValue(repo.archiveProduct(p->id)));
    QVERIFY(runTaskValue(repo.getProduct(p->id))); // still readable by id
    QCOMPARE(runTaskValue(repo.getProductRow(p->id))->get(P::status), QStringLiteral("archived"));
    QVERIFY(runTaskValue(repo.listProducts()).products.empty());
    QVERIFY(fx.outbox().empty());
}

void LocalQuotationRepoTest::productCatalogue()
{
    SyncFixture fx;
    const DateTime base = DateTime::local(2025, 1, 1);
    // Creation times are one second apart and the first three products have the lower sort order,
    // so the full order is known in advance.
    for (int i = 0; i < 203; ++i)
        addProduct(fx, QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')), 1, QStringLiteral("active"), i < 3 ? 0 : 1,
                   base.addSeconds(i));
    // Its sort order would put it in front of everything, so it would show up in the first place
    // if archived products were listed.
    addProduct(fx, QStringLiteral("gone"), 1, QStringLiteral("archived"), -1);
    LocalQuotationRepo repo(fx.db());
    const ProductListResult first = runTaskValue(repo.listProducts());
    QVERIFY(!first.loadFailed);
    // The total counts all active products, not just the 200 on this page.
    QCOMPARE(first.total, qint64(203));
    QCOMPARE(first.products.size(), std::size_t(200));
    // Lowest sort order first; within one, the newest first.
    QCOMPARE(first.products[0].id, QStringLiteral("p002"));
    // p002, p001 and p000 share sort order 0 and come newest first; the group with order 1 then
    // begins at its newest, p202.
    QCOMPARE(first.products[2].id, QStringLiteral("p000"));
    QCOMPARE(first.products[3].id, QStringLiteral("p202"));
    const ProductListResult rest = runTaskValue(repo.listProducts(200, 200));
    QCOMPARE(rest.products.size(), std::size_t(3));
    QCOMPARE(rest.total, qint64(203));
}

// Asks for more than a thousand ids in one call and none may be lost. An archived product is found
// as well, while the empty and the unknown id are simply absent from the result.
void LocalQuotationRepoTest::productsByIds()
{
    SyncFixture fx;
    QStringList ids;
    for (int i = 0; i < 1001; ++i) {
        ids << QStringLiteral("p%1").arg(i);
        addProduct(fx, ids.back(), 1, i == 700 ? QStringLiteral("archived") : QStringLiteral("active"));
    }
    ids << QString() << QStringLiteral("missing");
    LocalQuotationRepo repo(fx.db());
    const auto found = runTaskValue(repo.getProductsByIds(ids));
    QCOMPARE(found.size(), 1001);
    QCOMPARE(found.value(QStringLiteral("p700")).name, QStringLiteral("产品p700"));
}

void LocalQuotationRepoTest::quotationList()
{
    SyncFixture fx;
    addProduct(fx, QStringLiteral("p1"), 10);
    LocalQuotationRepo repo(fx.db());
    QStringList made;
    for (int i = 0; i < 5; ++i) {
        // One creation per day gives the five quotations distinct times, which the order of the
        // list depends on.
        ClockAt::set(DateTime::local(2025, 3, 1 + i, 9));
        Json r = request(Json::array({line("p1", 1)}));
        r["customer_id"] = i < 3 ? "k1" : "k2";
        made << runTaskValue(repo.createQuotation(r))->id;
    }
    // Lifts the clock setting by hand, because this test holds no ClockAt object.
    DateTime::setClockOverride({});
    QVERIFY(runTaskValue(repo.sendQuotation(made[1])));

    // Empty strings mean no filter. With a limit of 2 and one row skipped, made[4] is passed over
    // and made[3] comes first, while the total still counts all five.
    const QuotationPage all = runTaskValue(repo.listQuotations(QString(), 2, QString(), 1));
    QCOMPARE(all.total, qint64(5));
    QCOMPARE(all.quotations.size(), std::size_t(2));
    QCOMPARE(all.quotations[0].id, made[3]); // newest first, after skipping one
    // The list leaves out the lines; getQuotation returns them.
    QVERIFY(all.quotations[0].lineItems.empty());
    const QuotationPage client = runTaskValue(repo.listQuotations(QStringLiteral("k1"), 200));
    QCOMPARE(client.total, qint64(3));
    // A missing customer filter works like the empty one above.
    const QuotationPage sent = runTaskValue(repo.listQuotations(std::nullopt, 50, QStringLiteral("sent")));
    QCOMPARE(sent.total, qint64(1));
    QCOMPARE(sent.quotations[0].id, made[1]);
}

void LocalQuotationRepoTest::dataSourceFollowsTheResets()
{
    SyncFixture fx;
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    const auto local = quoteDataSource();
    QVERIFY(local->isLocal());
    // Repeated calls return the same source until a reset.
    QCOMPARE(quoteDataSource(), local);
    resetRepositoriesForTenant(QStringLiteral("t1"));
    // Switching the tenant must give a new object, so that nothing held for the former tenant is
    // used again, but it stays local.
    const auto again = quoteDataSource();
    QVERIFY(again != local && again->isLocal());
    resetRepositorySingletons();
    // This wider reset also ends local operation, unlike the tenant reset before it.
    QVERIFY(!quoteDataSource()->isLocal());
    RepositoryRegistry::resetAll();
}

} // namespace corvana::test
