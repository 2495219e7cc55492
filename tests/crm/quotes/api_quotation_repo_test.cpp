/*
 * Runs ApiQuotationRepo against a fake backend and checks both directions: what each call sends,
 * and what it makes of the answer. Every test builds its own SyncFixture, registers replies
 * through the quote_routes helpers, calls the repo through runTaskValue and then reads the
 * recorded requests. A route has to be registered before the call that uses it, and registering it
 * again swaps in the next answer. Failures are expected as empty results or a flag on the result.
 */
#include "quotes_test.h"

#include "app/crm/quotes/api_quotation_repo.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_quote_routes.h"

#include <QTest>
#include <QUrlQuery>

namespace corvana::test {

namespace {

const QString quotationsPath = QStringLiteral("/api/v1/quotations");

// Gives "key=value" strings in sorted order, so a test doesn't depend on the order in which the
// parameters were added.
QStringList queryKeys(const RecordedRequest &r)
{
    QStringList keys;
    for (const auto &[key, value] : QUrlQuery(r.url).queryItems())
        keys << key + u'=' + value;
    keys.sort();
    return keys;
}

} // namespace

void ApiQuotationRepoTest::listQuotationsQuery_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("skip");
    QTest::addColumn<QStringList>("query");
    // Customer and status are not set and so don't appear in the query, while skip and limit do.
    QTest::newRow("no filters") << QString() << qint64(50) << QString() << qint64(100)
                                << QStringList{QStringLiteral("device_id="), QStringLiteral("limit=50"),
                                               QStringLiteral("skip=100")};
    // Asks for 200 but expects limit=50 in the request. The skip of 0 is still sent.
    QTest::newRow("client and status; the page stays 50")
        << QStringLiteral("k1") << qint64(200) << QStringLiteral("sent") << qint64(0)
        << QStringList{QStringLiteral("customer_id=k1"), QStringLiteral("device_id="), QStringLiteral("limit=50"),
                       QStringLiteral("skip=0"), QStringLiteral("status=sent")};
}

void ApiQuotationRepoTest::listQuotationsQuery()
{
    QFETCH(QString, customer);
    QFETCH(qint64, limit);
    QFETCH(QString, status);
    QFETCH(qint64, skip);
    QFETCH(QStringList, query);
    SyncFixture fx;
    quote_routes::routeQuotations(fx.backend(),
                                  Json::array({quote_routes::quotationJson(QStringLiteral("q1"), QStringLiteral("Q-1"),
                                                                           QStringLiteral("k1"))}),
                                  120);
    ApiQuotationRepo repo;
    const QuotationPage page = runTaskValue(repo.listQuotations(customer, limit, status, skip));
    QVERIFY(!page.loadFailed);
    // The total is the backend's 120, not the length of the list, which holds a single quotation.
    QCOMPARE(page.total, qint64(120));
    QCOMPARE(page.quotations.at(0).quoteNumber, QStringLiteral("Q-1"));
    const auto sent = fx.backend().requestsTo(quotationsPath).front();
    QStringList keys = queryKeys(sent);
    // The device id's value is the device's; only its presence matters here.
    for (QString &k : keys)
        if (k.startsWith(QLatin1String("device_id=")))
            k = QStringLiteral("device_id=");
    QCOMPARE(keys, query);
}

// The create call answers 201 and the product call 200; both must be taken as success.
void ApiQuotationRepoTest::createAnswersOfAny2xx()
{
    SyncFixture fx;
    ApiQuotationRepo repo;
    Json answer = Json::object();
    answer["id"] = "q9";
    answer["quote_number"] = "QUO-9";
    answer["total"] = 88.5;
    answer["valid_until"] = "2025-04-30";
    quote_routes::routeCreateQuotation(fx.backend(), answer, 201);
    Json sent = Json::object();
    sent["customer_id"] = "k1";
    sent["items"] = Json::array({Json{{"product_id", "p1"}, {"quantity", 2}}});
    const auto created = runTaskValue(repo.createQuotation(sent));
    QVERIFY(created);
    QCOMPARE(created->id, QStringLiteral("q9"));
    QCOMPARE(created->quoteNumber, QStringLiteral("QUO-9"));
    // The answer has no customer id, so this one comes from the body that was sent.
    QCOMPARE(created->customerId, QStringLiteral("k1"));
    QCOMPARE(created->total, 88.5);
    // Neither the answer nor the body has a status, so a new quotation reads as a draft.
    QCOMPARE(created->status, QStringLiteral("draft"));
    // A date without a time is read as local midnight of that day.
    QCOMPARE(created->validUntil, DateTime::local(2025, 4, 30));
    // Compared as parsed JSON, so key order and spacing don't matter.
    QVERIFY(*json::parse(fx.backend().requestsTo(quotationsPath).front().body) == sent);

    // A product answer without an id still gives the product the dialog sent.
    quote_routes::routeCreateProduct(fx.backend(), Json::object(), 200);
    const auto product = runTaskValue(repo.createProduct(Json{{"name", "年费"}, {"base_price", 12}}));
    QVERIFY(product);
    // The id stays empty and the name is taken from the request body.
    QCOMPARE(product->id, QString());
    QCOMPARE(product->name, QStringLiteral("年费"));
}

void ApiQuotationRepoTest::commandsAndTheirBodies()
{
    SyncFixture fx;
    ApiQuotationRepo repo;
    quote_routes::routeQuotationCommands(fx.backend(), QStringLiteral("q1"));
    QVERIFY(runTaskValue(repo.approveQuotation(QStringLiteral("q1"))));
    // Approving sends an empty JSON object, while sending a quotation has no body at all.
    QCOMPARE(fx.backend().requestsTo(quotationsPath + QStringLiteral("/q1/approve")).front().body, QByteArray("{}"));
    QVERIFY(runTaskValue(repo.sendQuotation(QStringLiteral("q1"))));
    QVERIFY(fx.backend().requestsTo(quotationsPath + QStringLiteral("/q1/send")).front().body.isEmpty());
    QVERIFY(runTaskValue(repo.updateQuotation(QStringLiteral("q1"), Json{{"notes", "改"}})));
    QVERIFY(runTaskValue(repo.deleteQuotation(QStringLiteral("q1"))));

    // An id is one path segment, whatever it holds.
    fx.backend().clearRequests();
    QVERIFY(!runTaskValue(repo.getQuotation(QStringLiteral("a/b"))));
    const auto request = fx.backend().requests().front();
    // Must be read fully encoded: by default QUrl decodes the path and a%2Fb would look like two
    // segments.
    QCOMPARE(request.url.path(QUrl::FullyEncoded), QStringLiteral("/api/v1/quotations/a%2Fb"));

    quote_routes::routeProductCommands(fx.backend(), QStringLiteral("p1"));
    QVERIFY(runTaskValue(repo.updateProduct(QStringLiteral("p1"), Json{{"name", "新"}})));
    QVERIFY(runTaskValue(repo.archiveProduct(QStringLiteral("p1"))));
    // Archiving is a DELETE on the product. The update went to the same path before it, hence
    // back() and not front().
    QCOMPARE(fx.backend().requestsTo(QStringLiteral("/api/v1/products/p1")).back().method, QByteArray("DELETE"));
}

void ApiQuotationRepoTest::oneBadProductFailsTheCatalogue()
{
    SyncFixture fx;
    ApiQuotationRepo repo;
    Json products = Json::array({quote_routes::productJson(QStringLiteral("p1"), QStringLiteral("甲"), 10),
                                 quote_routes::productJson(QStringLiteral("p2"), QStringLiteral("乙"), 20)});
    quote_routes::routeProducts(fx.backend(), products);
    const ProductListResult good = runTaskValue(repo.listProducts(0, 200));
    QCOMPARE(good.products.size(), std::size_t(2));
    QCOMPARE(good.total, qint64(2));
    const auto request = fx.backend().requestsTo(QStringLiteral("/api/v1/products")).front();
    QCOMPARE(request.query(QStringLiteral("skip")), QStringLiteral("0"));
    QCOMPARE(request.query(QStringLiteral("limit")), QStringLiteral("200"));

    // A price given as text makes this product unreadable. The first product is still good, yet
    // the whole list is given up, so a partly read catalogue is never taken for the full one.
    products[1]["base_price"] = "20";
    quote_routes::routeProducts(fx.backend(), products);
    // Counted before the call, so that exactly one new log line is required.
    const int before = SyncFixture::logCount(QStringLiteral("获取产品目录失败"));
    const ProductListResult bad = runTaskValue(repo.listProducts());
    QVERIFY(bad.loadFailed);
    QVERIFY(bad.products.empty());
    QCOMPARE(SyncFixture::logCount(QStringLiteral("获取产品目录失败")), before + 1);
}

void ApiQuotationRepoTest::failuresAnswerEmpty()
{
    SyncFixture fx;
    ApiQuotationRepo repo;
    quote_routes::routeQuotations(fx.backend(), Json::array(), 0, 500);
    const QuotationPage page = runTaskValue(repo.listQuotations(std::nullopt, 50));
    // The flag tells a failed load from a client who simply has no quotations, since both have a
    // total of 0.
    QVERIFY(page.loadFailed);
    QCOMPARE(page.total, qint64(0));
    quote_routes::routeQuotation(fx.backend(), QStringLiteral("q1"),
                                 quote_routes::quotationJson(QStringLiteral("q1"), QStringLiteral("Q"), QStringLiteral("k")));
    // The successful read comes first, to show that the same fixture can answer before commands
    // are refused.
    QVERIFY(runTaskValue(repo.getQuotation(QStringLiteral("q1"))));
    // Same commands, now answered with 409: a refusal must come back as a failed result.
    quote_routes::routeQuotationCommands(fx.backend(), QStringLiteral("q1"), 409);
    QVERIFY(!runTaskValue(repo.sendQuotation(QStringLiteral("q1"))));
    QVERIFY(!runTaskValue(repo.getProduct(QStringLiteral("none"))));
}

} // namespace corvana::test
