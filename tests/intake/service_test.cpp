/*
 * Runs `ScreenshotLocalService::process` against a fake backend and a fake OCR channel, then
 * checks the returned result, the multipart form that was posted and the rows left in the local
 * database. Tier and feature flags are set before `process` is called, because they decide whether
 * text is read on the device, whether the image is kept and whether an item is written locally.
 * The OCR handler and the parse route also have to be in place by then. `fixture` and `folder` are
 * shared by the helpers and the tests, and exist only between `init` and `cleanup`.
 */
#include "intake_test.h"

#include "intake_fixture.h"

#include "app/core/channels/method_channel.h"
#include "app/core/feature_flags.h"
#include "app/core/host_channels.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/intake/screenshot_local_service.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_intake_routes.h"

#include <QTemporaryDir>
#include <QTest>

namespace corvana::test {

namespace {

using P = LocalPendingItemsTable;

std::unique_ptr<SyncFixture> fixture;
std::unique_ptr<QTemporaryDir> folder;

// The host's OCR plugin as the service sees it: lines joined like the real one.
void fakeOcr(const QStringList &lines, bool available = true)
{
    // The handler copies `lines` and `available`, because it is called long after `fakeOcr` has
    // returned. Calling `fakeOcr` is what puts a plugin on the channel; a test that skips it runs
    // without one.
    MethodChannel(channel_names::visionOcr, ChannelLink::instance().host())
        .setMethodCallHandler([lines, available](const MethodCall &call, const MethodReply &reply) {
            if (call.method == QStringLiteral("isAvailable")) {
                reply.success(available);
                return;
            }
            // Any method other than `isAvailable` gets this answer. With the lines 张三 and
            // 13912345678, `fullText` is "张三\n13912345678", the same text the thumbnail test
            // expects back in the `raw_text` field.
            QVariantList blocks;
            for (const auto &line : lines)
                blocks.append(QVariantMap{{QStringLiteral("text"), line}, {QStringLiteral("confidence"), 0.9}});
            reply.success(QVariantMap{{QStringLiteral("texts"), blocks},
                                      {QStringLiteral("fullText"), lines.join(QLatin1Char('\n'))}});
        });
}

// Writes the tier and all three flags on each call, including those left at their defaults, so a
// flag switched on by an earlier test does not carry over into this one.
void personalSpace(bool localOcr, bool localMode = false, bool storage = false)
{
    UserTierState::set(UserTier::free);
    FeatureFlags::setLocalOcr(localOcr);
    FeatureFlags::setLocalMode(localMode);
    FeatureFlags::setLocalScreenshotStorage(storage);
}

ScreenshotParseResult process(const QString &path, const QString &company = {}, const QString &customer = {})
{
    // Test data uses an empty string for "not given", while the service takes an empty optional
    // for that. Without this step the service would receive a present but empty company id or
    // customer name.
    auto opt = [](const QString &v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
    return runTaskValue(ScreenshotLocalService::instance().process(path, opt(company), opt(customer)));
}

QList<FormPart> parseForm()
{
    // Takes the newest request, so a test that calls `process` several times can check the form
    // after each call. No request at all gives an empty list instead of a failed access.
    const auto requests = fixture->backend().requestsTo(intake_routes::parsePath);
    return requests.isEmpty() ? QList<FormPart>() : readMultipart(requests.last());
}

QStringList fieldNames(const QList<FormPart> &parts)
{
    // Keeps the order of the parts, so comparing with a list checks three things at once: which
    // fields were sent, that no others were, and in what order.
    QStringList names;
    for (const auto &part : parts)
        names << part.name;
    return names;
}

std::vector<LocalPendingItem> localItems()
{
    // Asks the fixture for its database on each call. After a space switch it therefore reads the
    // table of the space that is current then, not the one the test began in.
    return runTaskValue(fixture->db()->selectRows<P>(LocalQuery::of<P>()));
}

} // namespace

void ScreenshotServiceTest::init()
{
    // Qt Test calls `init` before each data row as well as before each plain test, so every row
    // starts with no recorded requests and an empty folder.
    fixture = std::make_unique<SyncFixture>();
    folder = std::make_unique<QTemporaryDir>();
}

void ScreenshotServiceTest::cleanup()
{
    // Runs even when a `QVERIFY` has left the test early. The channel link and the tier are
    // process-wide, so they are reset here and not left to the fixture's destructor.
    ChannelLink::resetForTests();
    UserTierState::reset();
    folder.reset();
    fixture.reset();
}

void ScreenshotServiceTest::teamSpaceParsesInTheCloud()
{
    UserTierState::set(UserTier::team);
    // On-device OCR is switched on and the plugin would answer, yet the form below has no
    // `raw_text`: for a team space the tier outweighs the flag and the picture itself is uploaded.
    FeatureFlags::setLocalOcr(true);
    fakeOcr({QStringLiteral("张三")});
    intake_routes::routeParse(fixture->backend(), FakeReply::json(intake_routes::parseSuccess(QStringLiteral("p1"))));
    const QString path = writePng(folder->path(), QStringLiteral("corvana_screenshot_1.png"), 20, 20);
    QVERIFY(process(path).success);
    const auto parts = parseForm();
    QCOMPARE(fieldNames(parts), (QStringList{QStringLiteral("device_id"), QStringLiteral("file")}));
    QCOMPARE(formPart(parts, QStringLiteral("file"))->fileName, std::optional<QString>(QStringLiteral("corvana_screenshot_1.png")));
    QCOMPARE(formPart(parts, QStringLiteral("device_id"))->data, QByteArray("dev-1"));
    // Without a company id the typed text is taken as a person and goes out as `customer_name`,
    // appended after `file`.
    QVERIFY(process(path, {}, QStringLiteral("王五")).success);
    QCOMPARE(fieldNames(parseForm()), (QStringList{QStringLiteral("device_id"), QStringLiteral("file"),
                                                   QStringLiteral("customer_name")}));
    // A pick of a client: its id, and no person (its text is the company's name).
    QVERIFY(process(path, QStringLiteral("c1"), QStringLiteral("上海远航科技有限公司")).success);
    QCOMPARE(fieldNames(parseForm()), (QStringList{QStringLiteral("device_id"), QStringLiteral("file"),
                                                   QStringLiteral("company_id")}));
}

void ScreenshotServiceTest::pickSendsNoCompanyAsCustomer_data()
{
    QTest::addColumn<QString>("companyId");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");     // empty: no "customer_name"
    QTest::addColumn<QString>("answered"); // the server's customer
    QTest::addColumn<QString>("stored");
    const QString company = QStringLiteral("上海远航科技有限公司");
    const QString person = QStringLiteral("周明远");
    // The typed text is the company's name and comes with an id, so it is dropped as a customer.
    // The name sent is the one OCR read off the card, 周明远. The team test sends no name for such a
    // pick, having no recognized text.
    QTest::newRow("a pick: the card's person") << QStringLiteral("c1") << company << person << person << person;
    QTest::newRow("a typed name") << QString() << QStringLiteral("王五") << QStringLiteral("王五")
                                  << QStringLiteral("王五") << QStringLiteral("王五");
    // Nothing is typed, so no name is sent although OCR found one. The server then answers with
    // the company's name as customer; because it equals the company, the person from the card is
    // stored instead.
    QTest::newRow("the server names the company") << QString() << QString() << QString() << company << person;
}

// Fault pinned: a capture filed to a client sent the client's (company) name
// as "customer_name", the server's customer overwrote the person read off the
// card, and the archive then proposed a contact named after the company.
void ScreenshotServiceTest::pickSendsNoCompanyAsCustomer()
{
    QFETCH(QString, companyId);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, answered);
    QFETCH(QString, stored);
    // Local data mode is on so that the item is written to the database, where the `stored` column
    // can be checked.
    personalSpace(true, true);
    fakeOcr({QStringLiteral("周明远"), QStringLiteral("上海远航科技有限公司"), QStringLiteral("13912345678")});
    const Json data{{"customer", json::toStd(answered)}, {"company", "上海远航科技有限公司"}};
    intake_routes::routeParse(fixture->backend(), FakeReply::json(intake_routes::parseSuccess(QStringLiteral("p1"), data)));
    QVERIFY(process(writePng(folder->path(), QStringLiteral("a.png"), 20, 20), companyId, typed).success);
    const auto parts = parseForm();
    // A missing part falls back to an empty `FormPart`, whose empty data matches the empty `sent`
    // of the third row.
    QCOMPARE(formPart(parts, QStringLiteral("customer_name")).value_or(FormPart{}).data, sent.toUtf8());
    QCOMPARE(formPart(parts, QStringLiteral("company_id")).has_value(), !companyId.isEmpty());
    const auto items = localItems();
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(items.front().get(P::customerName), std::optional<QString>(stored));
}

void ScreenshotServiceTest::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    // The body decides as well as the status: a 200 counts as success only with `success` set to
    // true. The text shown is the server's own where it gave one, and a fixed fallback otherwise.
    QTest::newRow("success")
        << 200 << QByteArray(R"({"success":true,"pending_id":"p9","message":"ok","data":{"customer":"张三","needs":["报价"]}})")
        << true << QStringLiteral("ok");
    QTest::newRow("refused with detail") << 200 << QByteArray(R"({"success":false,"detail":"额度不足"})") << false
                                         << QStringLiteral("额度不足");
    QTest::newRow("refused, no text") << 200 << QByteArray(R"({"success":false})") << false << QStringLiteral("截图识别失败");
    QTest::newRow("no success key") << 200 << QByteArray(R"({"pending_id":"p9"})") << false << QStringLiteral("截图识别失败");
    QTest::newRow("not an object") << 200 << QByteArray(R"([1])") << false << QStringLiteral("截图识别失败");
    // The answer claims success but its `data` is an array and cannot be read. That ends in the
    // longer fallback, which asks to try again, not in the one used for a refusal without text.
    QTest::newRow("data not an object") << 200 << QByteArray(R"({"success":true,"data":[1]})") << false
                                        << QStringLiteral("截图识别失败，请稍后重试");
    QTest::newRow("server error detail") << 422 << QByteArray(R"({"detail":"图片太大"})") << false
                                         << QStringLiteral("图片太大");
}

void ScreenshotServiceTest::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QFETCH(QString, message);
    // With local OCR off the picture goes to the server, so no plugin has to be faked here.
    personalSpace(false);
    intake_routes::routeParse(fixture->backend(), FakeReply::json(body, status));
    const auto result = process(writePng(folder->path(), QStringLiteral("a.png"), 20, 20));
    QCOMPARE(result.success, success);
    QCOMPARE(result.message.value_or(QString()), message);
    // The fields are checked for the accepted answer alone. Its `data` has no `company` key, which
    // must leave `company` empty and not set it to an empty string.
    if (success) {
        QCOMPARE(result.pendingId, std::optional<QString>(QStringLiteral("p9")));
        QCOMPARE(result.customer, std::optional<QString>(QStringLiteral("张三")));
        QVERIFY(!result.company);
        QCOMPARE(result.needs, QStringList{QStringLiteral("报价")});
    }
}

void ScreenshotServiceTest::onDeviceNeedsText_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("plugin");
    QTest::newRow("blank recognition") << QStringList{QStringLiteral("  "), QStringLiteral("\t")} << true;
    QTest::newRow("no plugin") << QStringList{QStringLiteral("张三")} << false;
    // The empty list makes the test pass `available` as false to `fakeOcr`, so the plugin is
    // present but reports that it is not ready.
    QTest::newRow("plugin not ready") << QStringList() << true;
}

void ScreenshotServiceTest::onDeviceNeedsText()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, plugin);
    personalSpace(true);
    if (plugin)
        fakeOcr(lines, !lines.isEmpty());
    // The route would accept an upload. The failure and the request count of 0 below therefore
    // show that the service gave up before sending, and did not fall back to uploading the picture
    // when there was no text.
    intake_routes::routeParse(fixture->backend(), FakeReply::json(intake_routes::parseSuccess(QStringLiteral("p1"))));
    const auto result = process(writePng(folder->path(), QStringLiteral("a.png"), 20, 20));
    QVERIFY(!result.success);
    QCOMPARE(result.message, std::optional<QString>(QStringLiteral("本地截图识别不可用，请稍后重试")));
    QCOMPARE(fixture->backend().countTo(intake_routes::parsePath), 0);
}

void ScreenshotServiceTest::thumbnailOnlyKeepsTheOriginal()
{
    // Storage is on and local data mode is off: the original stays on the device, and the server
    // gets the recognized text and a small copy.
    personalSpace(true, false, true);
    fakeOcr({QStringLiteral("张三"), QStringLiteral("13912345678")});
    intake_routes::routeParse(fixture->backend(),
                              FakeReply::json(intake_routes::parseSuccess(QStringLiteral("p1"), Json::object(), QStringLiteral("shot-9"))));
    const QString path = writePng(folder->path(), QStringLiteral("a.png"), 1200, 300);
    QVERIFY(process(path, {}, QStringLiteral("王五")).success);
    const auto parts = parseForm();
    QCOMPARE(fieldNames(parts), (QStringList{QStringLiteral("device_id"), QStringLiteral("raw_text"),
                                             QStringLiteral("thumbnail_only"), QStringLiteral("file"),
                                             QStringLiteral("customer_name")}));
    QCOMPARE(formPart(parts, QStringLiteral("thumbnail_only"))->data, QByteArray("true"));
    QCOMPARE(formPart(parts, QStringLiteral("raw_text"))->data, QStringLiteral("张三\n13912345678").toUtf8());
    const FormPart file = *formPart(parts, QStringLiteral("file"));
    QVERIFY(file.fileName->endsWith(QStringLiteral("_thumb.jpg")));
    QCOMPARE(file.contentType, QByteArray("image/jpeg"));
    // The 1200x300 picture is halved to 600x150, which keeps its 4:1 shape.
    QCOMPARE(QImage::fromData(file.data).size(), QSize(600, 150));
    const auto shots = runTaskValue(fixture->db()->selectRows<LocalScreenshotsTable>(LocalQuery::of<LocalScreenshotsTable>()));
    QCOMPARE(shots.size(), size_t(1));
    // The stored row carries the id from the server's answer. Until that answer is applied it has
    // an id beginning with "local_", as the space switch test shows.
    QCOMPARE(shots.front().get(LocalScreenshotsTable::id), QStringLiteral("shot-9"));
    // Not the local data mode: nothing written beside the server's item.
    QVERIFY(localItems().empty());
}

void ScreenshotServiceTest::localModeWritesTheItem()
{
    personalSpace(true, true);
    fakeOcr({QStringLiteral("张三"), QStringLiteral("星河科技有限公司"), QStringLiteral("13912345678")});
    // The server names a company but no customer or phone. The item is merged from both sources:
    // the server's company replaces 星河科技有限公司 from the card, while the customer and the phone come
    // from the recognized text.
    const Json data{{"company", "服务器公司"}, {"needs", {"报价"}}};
    intake_routes::routeParse(fixture->backend(), FakeReply::json(intake_routes::parseSuccess(QStringLiteral("p1"), data)));
    QVERIFY(process(writePng(folder->path(), QStringLiteral("a.png"), 20, 20)).success);
    auto items = localItems();
    QCOMPARE(items.size(), size_t(1));
    const auto &item = items.front();
    QCOMPARE(item.get(P::id), QStringLiteral("p1"));
    QCOMPARE(item.get(P::screenshotId), QStringLiteral("shot-1"));
    QCOMPARE(item.get(P::customerName), std::optional<QString>(QStringLiteral("张三")));
    QCOMPARE(item.get(P::company), std::optional<QString>(QStringLiteral("服务器公司")));
    QCOMPARE(item.get(P::phone), std::optional<QString>(QStringLiteral("13912345678")));
    QCOMPARE(item.get(P::status), QStringLiteral("pending"));
    QCOMPARE(item.get(P::rawText), std::optional<QString>(QStringLiteral("张三\n星河科技有限公司\n13912345678")));
    // The item already exists on the server, so writing it locally must not queue a change to be
    // sent back.
    QVERIFY(fixture->outbox().empty());

    // An accepted answer without a `pending_id` still counts as success, but there is no id to
    // store an item under, so the count stays at 1.
    intake_routes::routeParse(fixture->backend(), FakeReply::json(R"({"success":true,"data":{}})"));
    QVERIFY(process(writePng(folder->path(), QStringLiteral("b.png"), 20, 20, Qt::red)).success);
    QCOMPARE(localItems().size(), size_t(1));
}

void ScreenshotServiceTest::spaceSwitchMidUploadWritesNothing()
{
    personalSpace(true, true, true);
    fakeOcr({QStringLiteral("张三")});
    auto hold = std::make_shared<ReplyHold>();
    intake_routes::routeParse(fixture->backend(),
                              FakeReply::json(intake_routes::parseSuccess(QStringLiteral("p1"))).heldBy(hold));
    std::optional<ScreenshotParseResult> result;
    // The coroutine reaches `result` through the lambda's captures, which live in the lambda
    // object and not in the coroutine frame. `run` is therefore a named variable that outlives the
    // task; calling a temporary lambda would leave those captures dangling.
    auto run = [&]() -> QCoro::Task<> {
        auto task = ScreenshotLocalService::instance().process(writePng(folder->path(), QStringLiteral("a.png"), 20, 20),
                                                               std::nullopt, std::nullopt);
        result = co_await task;
    };
    auto running = run();
    // Waits until the upload has reached the backend. Switching earlier would test a switch before
    // the upload, not one in the middle of it.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    resetRepositoriesForTenant(QStringLiteral("t2"));
    hold->release();
    QVERIFY(waitUntil([&] { return result.has_value(); }));
    // The server's reply was a success, but it belongs to the space that was left, so the caller
    // gets a failure.
    QVERIFY(!result->success);
    QVERIFY(localItems().empty()); // the new space's database
    // Goes back to the first space to show that the late reply was not written there either, and
    // to read the screenshot row stored there before the upload.
    resetRepositoriesForTenant(QStringLiteral("t1"));
    QVERIFY(localItems().empty());
    // The stored image keeps its device id: the link is not written either.
    const auto shots = runTaskValue(fixture->db()->selectRows<LocalScreenshotsTable>(LocalQuery::of<LocalScreenshotsTable>()));
    QCOMPARE(shots.size(), size_t(1));
    QVERIFY(shots.front().get(LocalScreenshotsTable::id).startsWith(QStringLiteral("local_")));
}

} // namespace corvana::test
