/*
 * Tests how follow-up attachments are addressed, described, uploaded, deleted, downloaded and
 * opened. The network cases build a SyncFixture, register routes on its fake backend, run the
 * coroutine to its end with runTaskValue, then check the returned value along with recorded
 * requests, log counts or files on disk. A route has to be registered before the call that uses
 * it. Table tests pair a _data method, which fills the rows, with a method of the same name that
 * runs once per row. Downloads are checked against two folders: the attachment download folder and
 * the private temporary one.
 */
#include "followups_test.h"

#include "app/account/device_flow.h"
#include "app/core/api_client.h"
#include "app/core/private_files.h"
#include "app/crm/contacts/followups/attachment_transfer.h"
#include "app/ui_kit/toast.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_deal_routes.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <QWidget>

namespace corvana::test {

namespace {

// The slash makes this id unfit as a bare path segment. uploadAnswers expects it in the request as
// f%2F1, so a call that pasted the id in unescaped would fail there.
const QString kFollowup = QStringLiteral("f/1");

// Fixes the id and the type so that a test varies just the two names and the address. In the
// rename tests filename plays the server's name and original the name the user should end up with.
FollowupAttachment cloudAttachment(const QString &filename, const QString &original, const QString &url)
{
    FollowupAttachment a;
    a.id = QStringLiteral("a1");
    a.filename = filename;
    a.originalFilename = original;
    a.fileType = QStringLiteral("document");
    a.downloadUrl = url;
    return a;
}

// Hidden files are listed too; without them a leftover dot file, or the expected name .env, would
// slip past the checks. The list is sorted by name, and a folder that does not exist gives an
// empty one.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Creates missing parent folders first, because QFile does not. The file closes when it goes out
// of scope, so the bytes are flushed before the caller uses the path. If it cannot be opened, the
// result is an empty string.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

} // namespace

// Each row gives a stored address, whether it counts as a file on this machine, and the address
// expected from it. Only the server path is joined to the base; the other rows have to come back
// unchanged.
void AttachmentTransferTest::addressRules_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("address");
    QTest::newRow("server path") << "/uploads/a.png" << false << "https://api.example.cn/uploads/a.png";
    QTest::newRow("absolute https kept") << "https://cdn.example.cn/a.png" << false << "https://cdn.example.cn/a.png";
    // The upper-case scheme checks that absolute addresses are recognised without regard to case.
    // Taken for a relative path, this one would get the base put in front of it.
    QTest::newRow("absolute http kept") << "HTTP://cdn.example.cn/a.png" << false << "HTTP://cdn.example.cn/a.png";
    QTest::newRow("local file kept") << "/home/u/.local/share/corvana/a.png" << true
                                     << "/home/u/.local/share/corvana/a.png";
    QTest::newRow("empty stays empty") << "" << false << "";
    QTest::newRow("file URL is local") << "file:///home/u/a.png" << true << "file:///home/u/a.png";
}

void AttachmentTransferTest::addressRules()
{
    QFETCH(QString, stored);
    QFETCH(bool, local);
    QFETCH(QString, address);
    QCOMPARE(isLocalFilePath(stored), local);
    // The base ends in a slash and the server path begins with one, yet the expected address has a
    // single slash between them.
    QCOMPARE(attachmentAddress(QStringLiteral("https://api.example.cn/"), stored), address);
}

// Sizes sit on both sides of the unit limits: 1023 stays in bytes and 1024 becomes 1.0 KB, while
// 1048575 is 1023.999 KB, which rounds to 1024.0 KB, and 1048576 becomes 1.0 MB. The kind follows
// the extension, without regard to case, unless the stored type decides it.
void AttachmentTransferTest::fileFacts_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fileType");
    QTest::newRow("bytes") << qint64(1023) << "报价单.PDF" << "1023 B" << int(AttachmentFileKind::pdf) << QString();
    QTest::newRow("kilobytes") << qint64(1536) << "方案.docx" << "1.5 KB" << int(AttachmentFileKind::word) << QString();
    QTest::newRow("megabytes") << qint64(2 * 1024 * 1024) << "清单.xlsx" << "2.0 MB" << int(AttachmentFileKind::excel) << QString();
    // The product is 1610612736 bytes. Divided by 1048576 that gives 1536, and there is no step up
    // to a larger unit.
    QTest::newRow("past a gibibyte still MB") << qint64(1536) * 1024 * 1024 << "备份.zip" << "1536.0 MB" << int(AttachmentFileKind::other)
                                              << QString();
    QTest::newRow("slides") << qint64(0) << "汇报.pptx" << "0 B" << int(AttachmentFileKind::powerpoint) << QString();
    QTest::newRow("image") << qint64(10) << "现场.jpeg" << "10 B" << int(AttachmentFileKind::image) << QString();
    QTest::newRow("audio") << qint64(10) << "录音.m4a" << "10 B" << int(AttachmentFileKind::audio) << QString();
    QTest::newRow("no extension") << qint64(10) << "说明" << "10 B" << int(AttachmentFileKind::other) << QString();
    QTest::newRow("one kilobyte, upper-case name") << qint64(1024) << "Report.DOCX" << "1.0 KB"
                                                  << int(AttachmentFileKind::word) << QString();
    QTest::newRow("just below a megabyte, double extension") << qint64(1048575) << "archive.tar.gz" << "1024.0 KB"
                                                             << int(AttachmentFileKind::other) << QString();
    QTest::newRow("one megabyte, csv is generic") << qint64(1048576) << "名单.csv" << "1.0 MB"
                                                  << int(AttachmentFileKind::other) << QString();
    // The name alone would give other, as the row for 说明 shows, so the expected kind can come from
    // nothing but the stored type.
    QTest::newRow("stored type image over the name") << qint64(5) << "photo" << "5 B" << int(AttachmentFileKind::image)
                                                     << QStringLiteral("image");
}

void AttachmentTransferTest::fileFacts()
{
    QFETCH(qint64, size);
    QFETCH(QString, name);
    QFETCH(QString, sizeText);
    QFETCH(int, kind);
    QFETCH(QString, fileType);
    FollowupAttachment a;
    a.fileSize = size;
    a.originalFilename = name;
    a.fileType = fileType;
    QCOMPARE(formatFileSize(a), sizeText);
    QCOMPARE(int(fileKindFromName(a)), kind);
}

// Status and record both count. The 200 row is refused because its record lacks created_at, and
// the 500 row is refused although its record is complete.
void AttachmentTransferTest::uploadAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("withCreatedAt");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("201 with a record") << 201 << true << true;
    QTest::newRow("200 without created_at") << 200 << false << false;
    QTest::newRow("server error") << 500 << true << false;
}

// Checks both ends of an upload: what the caller gets for each answer, and the request that went
// out, which has to be the same whether or not the answer is accepted.
void AttachmentTransferTest::uploadAnswers()
{
    QFETCH(int, status);
    QFETCH(bool, withCreatedAt);
    QFETCH(bool, accepted);
    SyncFixture fx;
    // The name holds a double quote, which would end the quoted filename parameter too early if it
    // were sent raw.
    const QString file = writeFile(QDir::homePath() + QStringLiteral("/picked/报\"价\".pdf"), "%PDF-1.4 body");
    const Json answer = deal_routes::attachmentJson(QStringLiteral("a9"), QStringLiteral("srv.pdf"),
                                                    QStringLiteral("报价.pdf"), QStringLiteral("/uploads/srv.pdf"),
                                                    withCreatedAt ? QStringLiteral("2024-05-01T08:00:00Z") : QString());
    deal_routes::routeUploadAttachment(fx.backend(), kFollowup, json::dumpBytes(answer), status);
    const auto uploaded = runTaskValue(uploadFollowupAttachment(ApiClient::instance(), kFollowup, file));
    QCOMPARE(uploaded.has_value(), accepted);
    if (uploaded)
        QCOMPARE(uploaded->id, QStringLiteral("a9"));
    // An incomplete record is logged just like a failed status: one entry for a refused upload,
    // none for an accepted one.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("上传附件")), accepted ? 0 : 1);

    const auto sent = fx.backend().requestsTo(QStringLiteral("/api/v1/followups/") + kFollowup + QStringLiteral("/attachments"));
    QCOMPARE(sent.size(), 1);
    const RecordedRequest &r = sent.front();
    // FullyEncoded compares the path as sent. As a plain slash, the one inside the id would split
    // it into two segments and name a different route.
    QCOMPARE(r.url.path(QUrl::FullyEncoded), QStringLiteral("/api/v1/followups/f%2F1/attachments"));
    QCOMPARE(r.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QVERIFY(r.header("Content-Type").startsWith("multipart/form-data; boundary=----corvana-"));
    // One part "file": the name's last segment, quotes escaped, the type by extension.
    QVERIFY(r.body.contains(QStringLiteral("name=\"file\"; filename=\"报%22价%22.pdf\"").toUtf8()));
    QVERIFY(r.body.contains("Content-Type: application/pdf\r\n\r\n%PDF-1.4 body\r\n"));
    QCOMPARE(r.body.count("Content-Disposition"), 1);
}

// The statuses 200 and 204 both count as removed. No route is registered for a3, so that call has
// to fail, and it accounts for the single log entry after three calls.
void AttachmentTransferTest::remoteRemoval()
{
    SyncFixture fx;
    deal_routes::routeDeleteAttachment(fx.backend(), kFollowup, QStringLiteral("a1"), 200);
    deal_routes::routeDeleteAttachment(fx.backend(), kFollowup, QStringLiteral("a2"), 204);
    QVERIFY(runTaskValue(deleteFollowupAttachmentRemote(ApiClient::instance(), kFollowup, QStringLiteral("a1"))));
    QVERIFY(runTaskValue(deleteFollowupAttachmentRemote(ApiClient::instance(), kFollowup, QStringLiteral("a2"))));
    QVERIFY(!runTaskValue(deleteFollowupAttachmentRemote(ApiClient::instance(), kFollowup, QStringLiteral("a3"))));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("删除附件")), 1);
}

// Fetches one attachment three times. The original name is free only for the first copy, so the
// later ones get a number in front of the extension instead of replacing the earlier file.
void AttachmentTransferTest::downloadsKeepOriginalNames()
{
    SyncFixture fx;
    deal_routes::routeFileDownload(fx.backend(), QStringLiteral("/uploads/a1b2.pdf"), "pdf-bytes");
    const FollowupAttachment a = cloudAttachment(QStringLiteral("a1b2.pdf"), QStringLiteral("报价单.pdf"),
                                                 QStringLiteral("/uploads/a1b2.pdf"));
    QStringList saved;
    for (int i = 0; i < 3; ++i) {
        const auto path = runTaskValue(downloadThenRename(a, sharedAttachmentDownload()));
        QVERIFY(path);
        saved.append(QFileInfo(*path).fileName());
        QCOMPARE(QFileInfo(*path).absolutePath(), attachmentDownloadFolder());
    }
    QCOMPARE(saved, (QStringList{QStringLiteral("报价单.pdf"), QStringLiteral("报价单 (1).pdf"),
                                 QStringLiteral("报价单 (2).pdf")}));
    QFile first(attachmentDownloadFolder() + QStringLiteral("/报价单.pdf"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("pdf-bytes"));
    // Nothing is left under the server's name, nor in the private temporary folder.
    QVERIFY(!QFileInfo::exists(attachmentDownloadFolder() + QStringLiteral("/a1b2.pdf")));
    QVERIFY(filesIn(privateTempFolder()).isEmpty());
    // The stored address is a path on the service itself, so the request has to carry the session
    // and the device id. anotherHostGetsNoSession covers the opposite case.
    const RecordedRequest r = fx.backend().requestsTo(QStringLiteral("/uploads/a1b2.pdf")).front();
    QCOMPARE(r.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-1"));
}

// An original name that is empty, blank, a dot, two dots or equal to the server's leaves the
// server's name in place. Otherwise just the part after the last slash or backslash is used, so
// ../../合同/报价单.pdf is stored in the download folder as 报价单.pdf.
void AttachmentTransferTest::renameKeepsTheServerName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same as the server's") << "a1b2.pdf" << "a1b2.pdf" << "a1b2.pdf";
    QTest::newRow("empty") << "a1b2.pdf" << "" << "a1b2.pdf";
    QTest::newRow("blank") << "a1b2.pdf" << "   " << "a1b2.pdf";
    QTest::newRow("dot") << "a1b2.pdf" << "." << "a1b2.pdf";
    QTest::newRow("dot dot") << "a1b2.pdf" << ".." << "a1b2.pdf";
    QTest::newRow("folder parts dropped") << "x/../y/a1b2.pdf" << "../../合同/报价单.pdf" << "报价单.pdf";
    QTest::newRow("backslash folders dropped") << "a1b2.pdf" << "C:\\文件\\报价单.pdf" << "报价单.pdf";
    // Split at its dot, this name would have an empty stem and the extension env, and the number
    // of a second copy would land in front of the dot.
    QTest::newRow("leading dot has no extension") << "a1b2" << ".env" << ".env";
}

void AttachmentTransferTest::renameKeepsTheServerName()
{
    QFETCH(QString, stored);
    QFETCH(QString, original);
    QFETCH(QString, expected);
    SyncFixture fx;
    // The address ends in file, which is neither name in any row, so a file name taken from the
    // URL would be caught.
    deal_routes::routeFileDownload(fx.backend(), QStringLiteral("/uploads/file"), "bytes");
    const auto path = runTaskValue(
        downloadThenRename(cloudAttachment(stored, original, QStringLiteral("/uploads/file")), sharedAttachmentDownload()));
    QVERIFY(path);
    QCOMPARE(*path, attachmentDownloadFolder() + QLatin1Char('/') + expected);
    // The whole listing is compared, so a copy left behind under the server's name fails the test
    // as well.
    QCOMPARE(filesIn(attachmentDownloadFolder()), QStringList{expected});
    // A second download with a leading-dot name numbers the whole name.
    if (expected == u".env") {
        const auto again = runTaskValue(downloadThenRename(
            cloudAttachment(stored, original, QStringLiteral("/uploads/file")), sharedAttachmentDownload()));
        QCOMPARE(QFileInfo(*again).fileName(), QStringLiteral(".env (1)"));
    }
}

// A timeout and a 404 both have to give no value and one log entry each. The slow route holds its
// answer for 1500 ms, ten times the 150 ms that the caller allows.
void AttachmentTransferTest::stalledDownloadLeavesNothing()
{
    SyncFixture fx;
    deal_routes::routeFileDownload(fx.backend(), QStringLiteral("/uploads/slow.pdf"), "late", 200, 1500);
    deal_routes::routeFileDownload(fx.backend(), QStringLiteral("/uploads/gone.pdf"), "{}", 404);
    // This file has the very name the stalled download would use, so a download that opened its
    // target before the bytes had arrived would destroy the content checked below.
    const QString earlier = writeFile(attachmentDownloadFolder() + QStringLiteral("/slow.pdf"), "earlier copy");
    const auto stalled = runTaskValue(downloadFollowupAttachment(
        ApiClient::instance(), cloudAttachment(QStringLiteral("slow.pdf"), QString(), QStringLiteral("/uploads/slow.pdf")),
        std::chrono::milliseconds(150)));
    QVERIFY(!stalled);
    const auto missing = runTaskValue(downloadFollowupAttachment(
        ApiClient::instance(), cloudAttachment(QStringLiteral("gone.pdf"), QString(), QStringLiteral("/uploads/gone.pdf"))));
    QVERIFY(!missing);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("下载附件")), 2);
    // The earlier file of that name is untouched and no partial file is left anywhere.
    QFile kept(earlier);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier copy"));
    QCOMPARE(filesIn(attachmentDownloadFolder()), QStringList{QStringLiteral("slow.pdf")});
    QVERIFY(filesIn(privateTempFolder()).isEmpty());
}

// The second FakeBackend has a base address of its own, so a request to it leaves the service.
// Session headers sent there would hand the login to another host. The stored query has to arrive
// as it is, sig=1, with no device_id added.
void AttachmentTransferTest::anotherHostGetsNoSession()
{
    SyncFixture fx;
    FakeBackend files;
    deal_routes::routeFileDownload(files, QStringLiteral("/store/a.pdf"), "elsewhere");
    const FollowupAttachment a = cloudAttachment(QStringLiteral("a.pdf"), QStringLiteral("a.pdf"),
                                                 files.baseUrl() + QStringLiteral("/store/a.pdf?sig=1"));
    const auto path = runTaskValue(downloadFollowupAttachment(ApiClient::instance(), a));
    QVERIFY(path);
    const RecordedRequest r = files.requestsTo(QStringLiteral("/store/a.pdf")).front();
    QVERIFY(!r.hasHeader("Authorization"));
    QVERIFY(!r.hasHeader("X-Device-ID"));
    QVERIFY(!r.hasHeader("X-Tenant-ID"));
    QCOMPARE(r.url.query(), QStringLiteral("sig=1"));
}

// Takes one attachment through four calls: opened, refused by the opener, file deleted, page
// hidden. The recorded URLs and the toasts add up across the steps, so each count includes the
// earlier ones.
void AttachmentTransferTest::localAttachmentOpening()
{
    SyncFixture fx;
    QWidget page;
    page.resize(400, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QList<QUrl> asked;
    bool answer = true;
    // The opener is set globally and refers to locals of this function, which is why the last line
    // puts an empty one in its place.
    setUrlOpener([&](const QUrl &url) {
        asked.append(url);
        return answer;
    });
    auto toasts = [&page] {
        QStringList out;
        for (auto *t : page.window()->findChildren<ToastView *>())
            out.append(t->message());
        return out;
    };
    FollowupAttachment a;
    a.originalFilename = QStringLiteral("合同.pdf");
    a.downloadUrl = writeFile(QDir::homePath() + QStringLiteral("/store/合同.pdf"), "x");
    QVERIFY(runTaskValue(openLocalAttachment(&page, a)));
    QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(a.downloadUrl)});
    QVERIFY(toasts().isEmpty());

    answer = false;
    QVERIFY(!runTaskValue(openLocalAttachment(&page, a)));
    QCOMPARE(toasts(), QStringList{QStringLiteral("打开失败")});

    // A file deleted from disk is refused without asking the system.
    answer = true;
    QFile::remove(a.downloadUrl);
    QVERIFY(!runTaskValue(openLocalAttachment(&page, a)));
    // The two requests are the success and the refusal. The deleted file adds none, but it does
    // add the second toast.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(toasts().size(), 2);

    // A page that is gone gets no toast.
    page.hide();
    // The file is still missing, so the call fails as before; the difference is that no third
    // toast appears.
    QVERIFY(!runTaskValue(openLocalAttachment(&page, a)));
    QCOMPARE(toasts().size(), 2);
    setUrlOpener({});
}

} // namespace corvana::test
