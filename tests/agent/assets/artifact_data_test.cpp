/*
 * Checks how artifacts are read, listed, shared, changed, downloaded and saved, with a fake
 * backend as the server. A test that needs the backend builds a SyncFixture, registers its
 * answers, runs an ArtifactRepository coroutine to its end with runTaskValue, and then looks at
 * the result, the recorded requests, the log or the private temp folder. Failures come back in two
 * forms that must stay apart: an empty value or false for a plain failure, and a typed exception
 * with a message for a refusal. Saving is tested through replaceable actions for the download, the
 * save panel and the fallback.
 */
#include "tests/agent/assets/agent_assets_test.h"

#include "app/agent/assets/artifact.h"
#include "app/agent/assets/artifact_files.h"
#include "app/agent/assets/artifact_repository.h"
#include "app/agent/assets/experience_card.h"
#include "app/agent/memory/memory_records.h"
#include "app/core/api_client.h"
#include "app/core/private_files.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_asset_routes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>

namespace corvana::test {

using namespace asset_routes;

namespace {

// The record read from `text` as its JSON form, or "failed".
QString readBack(const QString &type, const QByteArray &text)
{
    // Parsed outside the try block, so a row with malformed JSON is not mistaken for a record that
    // its fromJson refused.
    const Json value = Json::parse(text.toStdString());
    try {
        if (type == u"artifact")
            return json::dump(Artifact::fromJson(value).toJson());
        if (type == u"card") {
            // Just two fields of a card are written back, so the rows for cards say nothing about
            // its other fields; the remaining types are compared whole.
            const ExperienceCard card = ExperienceCard::fromJson(value);
            return json::dump(Json{{"confidence", card.confidence}, {"stage", json::toStd(card.stage)}});
        }
        if (type == u"cloud")
            return json::dump(CloudMemory::fromJson(value).toJson());
        // Every other type name ends up here, so a misspelt one in a row is read as a local
        // memory.
        return json::dump(LocalMemory::fromJson(value).toJson());
    } catch (const std::exception &) {
        return QStringLiteral("failed");
    }
}

// Hidden files are included, so a leftover temporary file whose name starts with a dot shows up
// too. Sorting by name allows a comparison with a fixed list, and a missing folder gives an empty
// one.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray itemsPage(const QList<QByteArray> &items, qint64 total)
{
    return pageJson(items, total);
}

} // namespace

// Each row holds a type, an input and either the JSON expected back or "failed". The comparison is
// made on text, so the order of the keys counts as well as their values.
void ArtifactDataTest::records_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    // The expected form of the first row. The text "true" is not accepted as a flag, so has_pdf
    // reads false; 1536.7 is cut to 1536, not rounded to 1537; a missing sensitivity becomes
    // "redacted".
    const QString emptyArtifact = QStringLiteral(
        R"({"id":"a1","kind":"","title":"","status":"","sensitivity":"redacted","has_html":false,"has_pdf":false,)"
        R"("has_png":false,"public_share_enabled":false,"storage_bytes":1536,"parent_artifact_id":null,)"
        R"("is_template":false,"created_at":null,"rendered_at":null,"client_id":null,"client_name":null})");
    QTest::newRow("flag as text, real size, no sensitivity")
        << "artifact" << QByteArray(R"({"id":"a1","has_pdf":"true","storage_bytes":1536.7})") << emptyArtifact;
    // Wrong types are not all forgiven: a flag given as text falls back to false, but a title
    // given as a number refuses the whole record.
    QTest::newRow("title as number") << "artifact" << QByteArray(R"({"id":"a1","title":42})") << "failed";
    QTest::newRow("details as array") << "card" << QByteArray(R"({"id":"c1","details_json":[1]})") << "failed";
    QTest::newRow("card defaults") << "card" << QByteArray(R"({"id":"c1"})") << R"({"confidence":0.5,"stage":"draft"})";
    QTest::newRow("memory confidence as text")
        << "cloud" << QByteArray(R"({"id":"m1","confidence":"0.9"})") << "failed";
    QTest::newRow("cloud memory defaults")
        << "cloud" << QByteArray(R"({"id":"m1"})")
        << R"({"id":"m1","category":"","key":"","value":null,"confidence":0.5,"metadata_json":{},"created_at":""})";
    // The same missing confidence reads 0.8 here and 0.5 for a cloud memory, and the key is
    // createdAt instead of created_at, so the two record types are not interchangeable.
    QTest::newRow("local memory defaults")
        << "local" << QByteArray("{}")
        << R"({"id":"","category":"preference","key":"","value":"","confidence":0.8,"createdAt":"","supersededById":null,"source":"agent_tool"})";
}

void ArtifactDataTest::records()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(readBack(type, input), expected);
}

// The title 42 makes the second item unreadable, and in a page that costs only this item. Of three
// items a1 and a3 remain, so index 1 holds a3. The total stays at the server's 3 and can therefore
// be larger than the number of items held.
void ArtifactDataTest::pageSkipsBadItem()
{
    SyncFixture fx;
    routeArtifacts(fx.backend(), itemsPage({artifactJson(QStringLiteral("a1"), QStringLiteral("周报"), {}),
                                            QByteArray(R"({"id":"a2","title":42})"),
                                            artifactJson(QStringLiteral("a3"), QStringLiteral("月报"), {})},
                                           3));
    const auto page = runTaskValue(ArtifactRepository::list({}));
    QVERIFY(page);
    QCOMPARE(int(page->items.size()), 2);
    QCOMPARE(page->items[1].id, QStringLiteral("a3"));
    QCOMPARE(page->total, 3);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("获取资产列表：跳过无法读取的条目")), 1);
}

// Three filters are set to an empty string and are not treated alike: q and partner_id are left
// out of the request, while client_id is sent with an empty value. Dropping all empty filters in
// one place would break this.
void ArtifactDataTest::listQuery()
{
    SyncFixture fx;
    routeArtifacts(fx.backend(), itemsPage({}, 0));
    ArtifactListQuery query;
    query.q = QString();
    query.partnerId = QString();
    query.clientId = QString();
    QVERIFY(runTaskValue(ArtifactRepository::list(query)));
    const QUrlQuery sent(fx.backend().requestsTo(artifactsPath).front().url);
    QVERIFY(!sent.hasQueryItem(QStringLiteral("q")));
    QVERIFY(!sent.hasQueryItem(QStringLiteral("partner_id")));
    QVERIFY(sent.hasQueryItem(QStringLiteral("client_id")));
    QCOMPARE(sent.queryItemValue(QStringLiteral("client_id")), QString());
    // The test sets neither of these two: 20 is the limit used when the caller gives none, and the
    // device id is added to the query by the tested code.
    QCOMPARE(sent.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));
    QCOMPARE(sent.queryItemValue(QStringLiteral("device_id")), QStringLiteral("dev-1"));
}

// A 403 becomes ArtifactShareRejected. Its message is the server's detail if there is one, as for
// a1, and a fixed text otherwise, as for a2 with its empty body. The 201 for a3 shows that success
// is not limited to status 200.
void ArtifactDataTest::shareAnswers()
{
    SyncFixture fx;
    routeArtifactShare(fx.backend(), QStringLiteral("a1"), QByteArray(R"({"detail":"本空间禁止外链"})"), 403);
    routeArtifactShare(fx.backend(), QStringLiteral("a2"), QByteArray(), 403);
    routeArtifactShare(fx.backend(), QStringLiteral("a3"),
                       QByteArray(R"({"share_url":"/s/1","expires_at":null,"enabled":true})"), 201);
    // Returns a marker text if nothing is thrown, so a missing refusal fails the comparison with a
    // readable value. Exceptions of other types pass through.
    const auto refusal = [](const QString &id) -> QString {
        try {
            (void)runTaskValue(ArtifactRepository::share(id));
        } catch (const ArtifactShareRejected &rejected) {
            return rejected.message();
        }
        return QStringLiteral("not refused");
    };
    QCOMPARE(refusal(QStringLiteral("a1")), QStringLiteral("本空间禁止外链"));
    QCOMPARE(refusal(QStringLiteral("a2")), QStringLiteral("企业空间默认禁止公开外链"));
    const auto link = runTaskValue(ArtifactRepository::share(QStringLiteral("a3")));
    QVERIFY(link);
    QCOMPARE(link->shareUrl, QStringLiteral("/s/1"));
    // share() was called without a lifetime, so the 7 days in the body are its default.
    QCOMPARE(fx.backend().requestsTo(artifactsPath + QStringLiteral("/a3/share")).front().body,
             QByteArray(R"({"ttl_days":7})"));
    // The base ends with a slash and the path starts with one, yet the result has a single slash
    // between them. An address that is already absolute is returned as it is, and the base is
    // ignored.
    QCOMPARE(absoluteShareUrl(QStringLiteral("https://h/"), QStringLiteral("/s/1")), QStringLiteral("https://h/s/1"));
    QCOMPARE(absoluteShareUrl(QStringLiteral("https://h/"), QStringLiteral("https://x/s")), QStringLiteral("https://x/s"));
}

// Deleting succeeds with 200 and with 204, while 500 gives false instead of an exception.
// Archiving and changing the template flag are each checked with a 200.
void ArtifactDataTest::writesAcceptAnySuccess()
{
    SyncFixture fx;
    routeArtifactWrite(fx.backend(), "DELETE", QStringLiteral("a1"), {}, 200);
    routeArtifactWrite(fx.backend(), "DELETE", QStringLiteral("a2"), {}, 204);
    routeArtifactWrite(fx.backend(), "DELETE", QStringLiteral("a3"), {}, 500);
    routeArtifactWrite(fx.backend(), "POST", QStringLiteral("a1"), QStringLiteral("/archive"), 200);
    routeArtifactWrite(fx.backend(), "PATCH", QStringLiteral("a1"), {}, 200);
    QVERIFY(runTaskValue(ArtifactRepository::remove(QStringLiteral("a1"))));
    QVERIFY(runTaskValue(ArtifactRepository::remove(QStringLiteral("a2"))));
    QVERIFY(!runTaskValue(ArtifactRepository::remove(QStringLiteral("a3"))));
    QVERIFY(runTaskValue(ArtifactRepository::archive(QStringLiteral("a1"))));
    QVERIFY(runTaskValue(ArtifactRepository::setTemplate(QStringLiteral("a1"), false)));
    // The delete of a1 went to this same path earlier, so back() is needed to get the newest
    // request, the PATCH.
    QCOMPARE(fx.backend().requestsTo(artifactsPath + QStringLiteral("/a1")).back().body,
             QByteArray(R"({"is_template":false})"));
    // Three deletes ran and one failed, so one line means that the successful ones do not log this
    // text.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("删除资产")), 1);
}

// encoded is the id as it must stand in the address. hashed tells whether the file name has to use
// a replacement for the id. extension can differ from format: excel is stored as xlsx and poster
// as png.
void ArtifactDataTest::downloadTargets_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<bool>("hashed");
    QTest::addColumn<QString>("extension");
    QTest::newRow("excel") << "a1" << "excel" << "a1" << false << "xlsx";
    QTest::newRow("poster") << "a1" << "poster" << "a1" << false << "png";
    // The slash in ../x must be escaped to stay within one segment of the address, and the id
    // cannot serve as a file name, because its slash would point to another folder.
    QTest::newRow("dots") << "../x" << "pdf" << "..%2Fx" << true << "pdf";
    QTest::newRow("slash") << "a/b" << "html" << "a%2Fb" << true << "html";
    // These 200 letters need no escaping, but the id is too long for a stem of at most 64
    // characters, so it is replaced too.
    QTest::newRow("long") << QString(200, QLatin1Char('z')) << "docx" << QString(200, QLatin1Char('z')) << true
                          << "docx";
}

void ArtifactDataTest::downloadTargets()
{
    QFETCH(QString, id);
    QFETCH(QString, format);
    QFETCH(QString, encoded);
    QFETCH(bool, hashed);
    QFETCH(QString, extension);
    SyncFixture fx;
    // The fake sees the path as the server would: one segment per encoded id.
    FakeReply body;
    body.body = "file-bytes";
    body.contentType = "application/octet-stream";
    // For ..%2Fx the route is registered as ../x. The decoded path cannot show whether the slash
    // was escaped, so that is checked below on the recorded address in its fully encoded form.
    fx.backend().route("GET", artifactsPath + QLatin1Char('/') + QUrl::fromPercentEncoding(encoded.toUtf8()) +
                                  QLatin1Char('/') + format, body);
    const auto path = runTaskValue(ArtifactRepository::download(id, format));
    QVERIFY(path);
    const RecordedRequest request = fx.backend().requests().back();
    QVERIFY2(request.url.toString(QUrl::FullyEncoded).contains(QStringLiteral("/artifacts/") + encoded + u'/' + format),
             qPrintable(request.url.toString(QUrl::FullyEncoded)));
    const QFileInfo info(*path);
    QCOMPARE(info.absolutePath(), QFileInfo(privateTempFolder()).absoluteFilePath());
    // Cutting off the prefix leaves the id or its replacement. completeBaseName removes only the
    // last suffix, so a dot left inside the stem would still be noticed.
    const QString stem = info.completeBaseName().mid(QStringLiteral("artifact_").size());
    if (hashed)
        QVERIFY(!stem.contains(u'/') && !stem.contains(u'.') && stem != id && stem.size() <= 64);
    else
        QCOMPARE(info.fileName(), QStringLiteral("artifact_") + id + u'.' + extension);
    QCOMPARE(info.suffix(), extension);
    // Qt can report the rights of the current user next to those of the owner, so the user bits
    // are masked out first. What remains must be read and write for the owner, with nothing for
    // group or others.
    QCOMPARE(QFile::permissions(*path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile file(*path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("file-bytes"));
}

// A text in refusal means that ArtifactDownloadRejected must carry exactly this message; an empty
// one means that nothing is thrown and no path comes back. The server's detail wins over the fixed
// texts, a 403 without detail has its own wording, and a 500 is a plain failure.
void ArtifactDataTest::downloadRefusals_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("403 plain") << "pdf" << 403 << QByteArray("{}") << "权限不足，无法执行此操作";
    // Fault pinned: the download's raw bytes lost the server's reason for a refusal.
    QTest::newRow("403 detail") << "pdf" << 403 << QByteArray(R"({"detail": "仅交付物的创建者可以下载"})")
                                << "仅交付物的创建者可以下载";
    QTest::newRow("503 detail") << "docx" << 503 << QByteArray(R"({"detail": "文档转换服务繁忙"})")
                                << "文档转换服务繁忙";
    QTest::newRow("503 plain") << "pdf" << 503 << QByteArray("{}") << "下载失败，请稍后重试";
    QTest::newRow("422 plain") << "pdf" << 422 << QByteArray("{}") << "下载失败，请稍后重试";
    QTest::newRow("500 none") << "pdf" << 500 << QByteArray("{}") << "";
    // The answer would be a success, so only the format can stop this download.
    QTest::newRow("unknown format refused") << "exe" << 200 << QByteArray("x") << "";
}

void ArtifactDataTest::downloadRefusals()
{
    QFETCH(QString, format);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, refusal);
    SyncFixture fx;
    routeArtifactDownload(fx.backend(), QStringLiteral("a1"), format, body, status);
    // Stays null if nothing is thrown. A null QString equals an empty one, so this matches the
    // rows with an empty refusal.
    QString seen;
    std::optional<QString> path;
    try {
        path = runTaskValue(ArtifactRepository::download(QStringLiteral("a1"), format));
    } catch (const ArtifactDownloadRejected &rejected) {
        seen = rejected.message();
    }
    QVERIFY(!path);
    QCOMPARE(seen, refusal);
    // An unknown format has to be turned down before a request is sent, not after the answer.
    if (format == u"exe")
        QCOMPARE(fx.backend().requests().size(), 0);
    // Holds for every row: the body of a refused answer must not end up as a file.
    QVERIFY(filesIn(privateTempFolder()).isEmpty());
}

// The answers marked "late" are held back for 1500 ms while the downloads may take 150 ms, so both
// time out. The html file exists from an earlier download and must survive its failed replacement;
// the pdf never existed and must leave nothing behind.
void ArtifactDataTest::brokenTransferLeavesNoFile()
{
    SyncFixture fx;
    routeArtifactDownload(fx.backend(), QStringLiteral("a1"), QStringLiteral("pdf"), "late", 200, 1500);
    routeArtifactDownload(fx.backend(), QStringLiteral("a1"), QStringLiteral("html"), "<p>earlier</p>");
    const auto earlier = runTaskValue(ArtifactRepository::download(QStringLiteral("a1"), QStringLiteral("html")));
    QVERIFY(earlier);
    // Has to come after the first html download, which needs the good answer registered before it.
    routeArtifactDownload(fx.backend(), QStringLiteral("a1"), QStringLiteral("html"), "late", 200, 1500);
    const auto stalledPdf = runTaskValue(
        ArtifactRepository::download(QStringLiteral("a1"), QStringLiteral("pdf"), std::chrono::milliseconds(150)));
    const auto stalledHtml = runTaskValue(
        ArtifactRepository::download(QStringLiteral("a1"), QStringLiteral("html"), std::chrono::milliseconds(150)));
    QVERIFY(!stalledPdf && !stalledHtml);
    // The earlier copy stays whole and nothing half-written is left.
    QCOMPARE(filesIn(privateTempFolder()), QStringList{QStringLiteral("artifact_a1.html")});
    QFile kept(*earlier);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("<p>earlier</p>"));
}

// Each reserved character becomes one underscore and spaces stay, so "Q3/Q4: 报告*" turns into
// "Q3_Q4_ 报告_.pdf". The fallback name applies to an empty title only: "///" becomes three
// underscores and is kept.
void ArtifactDataTest::saveNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("reserved characters") << "Q3/Q4: 报告*" << "pdf" << "Q3_Q4_ 报告_.pdf";
    QTest::newRow("empty") << "" << "pdf" << "corvana.pdf";
    QTest::newRow("slashes only") << "///" << "pdf" << "___.pdf";
    QTest::newRow("excel") << "报表" << "excel" << "报表.xlsx";
}

void ArtifactDataTest::saveNames()
{
    QFETCH(QString, title);
    QFETCH(QString, format);
    QFETCH(QString, name);
    QCOMPARE(artifactFileName(title, format), name);
}

// Takes saveArtifactToDisk through its outcomes: cancelled, saved, opened without saving and copy
// failed. The cases share the folder, the temporary file and the counters, so their order matters:
// the check for zero downloads holds only because the cancelled case runs first.
void ArtifactDataTest::saveOutcomes()
{
    SyncFixture fx;
    const QString folder = QDir::homePath() + QStringLiteral("/下载");
    QVERIFY(QDir().mkpath(folder));
    // Every download action returns this one file, so saving has to copy it. If it were moved, the
    // next case would find nothing to save.
    const QString temporary = QDir::homePath() + QStringLiteral("/tmp-download.bin");
    {
        // The inner block closes the file at its end, so the content is written out before the
        // first save reads it.
        QFile f(temporary);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("rendition");
    }
    QWidget screen;
    screen.show();
    int downloads = 0;
    const ArtifactDownloadAction download = [&downloads, temporary]() -> QCoro::Task<std::optional<QString>> {
        ++downloads;
        co_return temporary;
    };
    bool fallbackOpened = false;
    const ArtifactOpenAction fallback = [&fallbackOpened]() -> QCoro::Task<bool> {
        fallbackOpened = true;
        co_return true;
    };
    // Plays the save panel: a path is the user's choice, no path without failure is a cancel, and
    // failed means that the panel itself did not work, which must lead to the fallback.
    const auto panelAnswer = [](std::optional<QString> path, bool failed) {
        return [path, failed](QWidget *, const QString &) { return ArtifactSavePanelAnswer{path, failed}; };
    };
    const auto save = [&](ArtifactSavePanel panel, QWidget *on) {
        return runTaskValue(saveArtifactToDisk(on, download, fallback, QStringLiteral("excel"),
                                               QStringLiteral("ArtifactCard"), QStringLiteral("报表"), panel));
    };

    // The panel is asked before anything is fetched, so a cancel costs no download.
    QCOMPARE(save(panelAnswer(std::nullopt, false), &screen), ArtifactSaveOutcome::cancelled);
    QCOMPARE(downloads, 0);

    // The chosen name has no extension, so the one for excel is added. The next case ends in
    // .XLSX, which counts as the same extension despite its capitals and is kept without a second
    // one.
    QCOMPARE(save(panelAnswer(folder + QStringLiteral("/报表"), false), &screen), ArtifactSaveOutcome::saved);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/报表.xlsx")));
    QCOMPARE(save(panelAnswer(folder + QStringLiteral("/报表.XLSX"), false), &screen), ArtifactSaveOutcome::saved);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/报表.XLSX")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/报表.XLSX.xlsx")));

    QCOMPARE(save(panelAnswer(std::nullopt, true), &screen), ArtifactSaveOutcome::openedWithoutSave);
    QVERIFY(fallbackOpened);

    // A folder that cannot be written (here: a plain file where the folder should be).
    const QString notAFolder = QDir::homePath() + QStringLiteral("/not-a-folder");
    {
        QFile f(notAFolder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(save(panelAnswer(notAFolder + QStringLiteral("/报表.xlsx"), false), &screen), ArtifactSaveOutcome::copyFailed);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("保存交付物失败")), 1);

    // A screen closed during the download: the file is still saved.
    auto closing = std::make_unique<QWidget>();
    closing->show();
    // A plain pointer, because the unique_ptr is reset while the save is running. It dangles from
    // then on and must not be used after the call.
    QWidget *closingScreen = closing.get();
    const ArtifactDownloadAction closeThenDownload = [&closing, temporary]() -> QCoro::Task<std::optional<QString>> {
        // Destroys the screen in the middle of the save. The target path has been chosen by then,
        // so the copy can still finish, provided that the remaining steps do not touch the widget.
        closing.reset();
        co_return temporary;
    };
    const auto outcome = runTaskValue(saveArtifactToDisk(
        closingScreen, closeThenDownload, fallback, QStringLiteral("pdf"), QStringLiteral("ArtifactCard"),
        QStringLiteral("周报"), panelAnswer(folder + QStringLiteral("/周报.pdf"), false)));
    QCOMPARE(outcome, ArtifactSaveOutcome::saved);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/周报.pdf")));
}

} // namespace corvana::test
