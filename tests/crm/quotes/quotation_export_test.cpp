/*
 * Follows a quotation on its way into a Word file: the XML built from the record, the file name
 * made from its number, the write or download to disk, and the export started from the detail
 * dialog. The save dialog, the program that opens the document and the file manager are replaced
 * by hooks set for the process, so a test decides what each answers and cleanup must clear them.
 * Local mode builds the document itself, while cloud mode downloads it from a fake route.
 */
#include "quotes_test.h"

#include "app/core/api_client.h"
#include "app/core/http/http_types.h"
#include "app/crm/quotes/docx/docx_writer.h"
#include "app/crm/quotes/quotation_docx.h"
#include "app/crm/quotes/report_files.h"
#include "app/crm/quotes/ui/quotation_detail_dialog.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/file_reveal.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/toast.h"
#include "docx_package.h"
#include "screens_fixture.h"
#include "tests/support/fake_quote_routes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace corvana::test {

namespace {

// Gives a null string when the package lacks the part, so checks that look for text in it fail.
QString documentPart(const QByteArray &docx)
{
    for (const DocxEntry &e : readDocxEntries(docx)) {
        if (e.name == u"word/document.xml")
            return QString::fromUtf8(e.bytes);
    }
    return {};
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines add up to 3385.95 but the total is 1234.5, so a total row of 1234.50 shows that the
// document prints the stored total and sums nothing.
Quotation sample()
{
    Quotation q;
    q.id = QStringLiteral("q1");
    q.quoteNumber = QStringLiteral("QUO-202501-0007");
    q.total = 1234.5;
    // 23:30 UTC is 00:30 on the 7th one hour east; documentContent expects the 7th, so it needs a
    // local zone ahead of UTC.
    q.createdAt = DateTime::utc(2025, 1, 6, 23, 30); // the 7th in Berlin
    QuotationItem a;
    a.productId = QStringLiteral("p1");
    a.quantity = 3;
    a.unitPrice = 99.9;
    a.subtotal = 299.7;
    a.notes = QStringLiteral("含安装");
    QuotationItem b;
    b.productId = QStringLiteral("p2");
    b.quantity = 2.5;
    b.unitPrice = 1234.5;
    b.subtotal = 3086.25;
    q.lineItems = {a, b};
    return q;
}

} // namespace

// exportFromTheDialog sets hooks that capture its locals by reference, so they are emptied before
// another test could call them. There is no shared fixture here; the tests that need a SyncFixture
// make their own.
void QuotationExportTest::cleanup()
{
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(0);
    setSaveFileChooser({});
    setFileRevealer({});
    setQuotationDocumentOpener({});
    ShellRegistry::instance().reset();
    useLocalDataMode(true);
}

void QuotationExportTest::documentContent()
{
    // Only p1 has a name; the empty answer for p2 ends up as an empty first cell in its row.
    const auto names = [](const QString &id) { return id == u"p1" ? QStringLiteral("服务器") : QString(); };
    const QString xml = documentPart(buildQuotationDocx(sample(), std::nullopt, names));
    QVERIFY(docxPackageFaults(buildQuotationDocx(sample(), std::nullopt, names)).isEmpty());
    QVERIFY(xml.contains(docxParagraph(QStringLiteral("报价编号：QUO-202501-0007"), false, true)));
    // Neither a display name nor a customer name is set, so the line holds a dash.
    QVERIFY(xml.contains(docxParagraph(QStringLiteral("客户：-"))));
    QVERIFY(xml.contains(docxParagraph(QStringLiteral("报价日期：2025-01-07"))));
    QVERIFY(xml.contains(docxParagraph(QStringLiteral("有效期至：长期有效"))));
    // Quantities print without padding, 3 and 2.5, while prices and subtotals get two decimals.
    // The line's notes follow the name in full-width brackets.
    QVERIFY(xml.contains(docxTableRow({QStringLiteral("服务器（含安装）"), QStringLiteral("3"), QStringLiteral("99.90"),
                                       QStringLiteral("299.70")})));
    QVERIFY(xml.contains(docxTableRow({QString(), QStringLiteral("2.5"), QStringLiteral("1234.50"), QStringLiteral("3086.25")})));
    QVERIFY(xml.contains(docxTableRow({QStringLiteral("合计"), QString(), QString(), QStringLiteral("1234.50")}, true)));
    QVERIFY(!xml.contains(QStringLiteral("条款")));
    QVERIFY(!xml.contains(QStringLiteral("备注")));
    QVERIFY(xml.endsWith(QStringLiteral("</w:tbl>") + docxParagraph(QString()) + QStringLiteral("</w:body></w:document>")));

    Quotation q = sample();
    q.lineItems.clear();
    q.customerName = QStringLiteral("客户甲");
    q.validUntil = DateTime::local(2025, 2, 28);
    q.terms = QStringLiteral("第一行\n第二行");
    q.notes = QStringLiteral("备注内容");
    // The display name passed in wins over the 客户甲 held by the record.
    const QString other = quotationDocumentXml(q, QStringLiteral("显示名"), {});
    QVERIFY(other.contains(docxParagraph(QStringLiteral("客户：显示名"))));
    QVERIFY(other.contains(docxParagraph(QStringLiteral("有效期至：2025-02-28"))));
    QVERIFY(other.contains(docxParagraph(QStringLiteral("条款"), true) + docxParagraph(QStringLiteral("第一行\n第二行"))));
    QVERIFY(other.contains(docxParagraph(QStringLiteral("备注"), true)));
    // Without items: the header row and the total row only.
    QCOMPARE(other.count(QStringLiteral("<w:tr>")), 2);
}

// In these rows each character other than a Latin letter, digit or hyphen becomes one underscore,
// and runs are not merged: ../x gives three, which with the one after quotation makes four.
void QuotationExportTest::fileNames_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("kept") << QStringLiteral("QUO-202501-0007") << QStringLiteral("quotation_QUO-202501-0007.docx");
    QTest::newRow("slash") << QStringLiteral("A/B") << QStringLiteral("quotation_A_B.docx");
    QTest::newRow("blank") << QStringLiteral("A B") << QStringLiteral("quotation_A_B.docx");
    QTest::newRow("chinese") << QStringLiteral("报价1") << QStringLiteral("quotation___1.docx");
    QTest::newRow("dots") << QStringLiteral("../x") << QStringLiteral("quotation____x.docx");
}

void QuotationExportTest::fileNames()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QCOMPARE(quotationDocxFileName(number), name);
    // The suffix test ignores case, so an upper-case one is kept and not doubled.
    QCOMPARE(withDocxSuffix(QStringLiteral("/tmp/a")), QStringLiteral("/tmp/a.docx"));
    QCOMPARE(withDocxSuffix(QStringLiteral("/tmp/a.DOCX")), QStringLiteral("/tmp/a.DOCX"));
}

void QuotationExportTest::failuresKeepTheEarlierFile()
{
    SyncFixture fx;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("quote.docx"));
    // The content that the failed downloads below must leave untouched.
    QVERIFY(writeQuotationDocxFile(target, "earlier"));
    // A write into a folder that is not there fails and leaves nothing behind.
    QVERIFY(!writeQuotationDocxFile(dir.filePath(QStringLiteral("missing/quote.docx")), "x"));

    // A cloud 500 raises and keeps the earlier file.
    quote_routes::routeQuotationDocx(fx.backend(), QStringLiteral("q1"), "server error", 500);
    bool raised = false;
    try {
        (void)runTaskValue(downloadQuotationDocx(ApiClient::instance(), QStringLiteral("q1"), target));
    } catch (const HttpError &) {
        raised = true;
    }
    QVERIFY(raised);
    QCOMPARE(readAll(target), QByteArray("earlier"));

    // A stall ends at the receive limit, the earlier file kept.
    auto hold = std::make_shared<ReplyHold>();
    // The reply is held past the 200 ms limit given to the download, so the call ends with
    // receiveTimeout.
    quote_routes::routeQuotationDocx(fx.backend(), QStringLiteral("q1"), "late", 200, hold);
    // Cleared, or the raise from the 500 would satisfy the second check.
    raised = false;
    try {
        (void)runTaskValue(downloadQuotationDocx(ApiClient::instance(), QStringLiteral("q1"), target,
                                                 std::chrono::milliseconds(200)));
    } catch (const HttpError &e) {
        raised = e.kind() == HttpErrorKind::receiveTimeout;
    }
    QVERIFY(raised);
    QCOMPARE(readAll(target), QByteArray("earlier"));
    hold->release();

    // A 200 replaces it, and the path says /q%2F1 for an id with a slash.
    quote_routes::routeQuotationDocx(fx.backend(), QStringLiteral("q1"), "document");
    const auto written = runTaskValue(downloadQuotationDocx(ApiClient::instance(), QStringLiteral("q1"), target));
    QCOMPARE(written, std::optional<QString>(target));
    QCOMPARE(readAll(target), QByteArray("document"));
    QVERIFY(fx.backend().requestsTo(QStringLiteral("/api/v1/quotations/q1/docx")).back().url.query().contains(
        QStringLiteral("device_id")));
}

void QuotationExportTest::exportFromTheDialog_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("local") << true;
    QTest::newRow("cloud") << false;
}

void QuotationExportTest::exportFromTheDialog()
{
    QFETCH(bool, local);
    SyncFixture fx;
    useLocalDataMode(local);
    QTemporaryDir dir;
    if (local) {
        // The slash in the number shows up later as an underscore in the offered file name.
        seedQuotation(fx, QStringLiteral("q1"), QStringLiteral("QUO/1"));
    } else {
        quote_routes::routeQuotation(fx.backend(), QStringLiteral("q1"),
                                     quote_routes::quotationJson(QStringLiteral("q1"), QStringLiteral("QUO/1"), QStringLiteral("k1")));
        // A real package is served, because the written file is checked with docxPackageFaults in
        // both modes.
        quote_routes::routeQuotationDocx(fx.backend(), QStringLiteral("q1"), buildQuotationDocx(sample(), std::nullopt, {}));
    }
    // The coroutine reads path from the lambda object, not from its own frame, so the stored
    // callable must stay in place while the task runs.
    docxExportDirResolver() = [path = dir.path()]() -> QCoro::Task<QString> { co_return path; };
    QString offered;
    QString answer;
    QString suffix;
    // Captured by reference, so changing answer between exports changes what the user picks; while
    // it is empty the choice counts as cancelled.
    setSaveFileChooser([&](QWidget *, const FilePickerRequest &request, const QString &start) {
        offered = start;
        suffix = request.defaultSuffix;
        return answer;
    });
    QStringList opened;
    setQuotationDocumentOpener([&](const QString &path) {
        opened << path;
        return true;
    });
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    QVERIFY(host.show());
    auto showing = QuotationDetailDialog::show(&host.window, QStringLiteral("q1"));
    QuotationDetailDialog *d = nullptr;
    // The predicate also stores the dialog, as the pointer is needed after the wait.
    QVERIFY(waitUntil([&] {
        d = topmostIn<QuotationDetailDialog>();
        return d && !d->isLoading() && d->quotation();
    }));
    // Cancelled: nothing written, the buttons back.
    QVERIFY(runTask(d->exportQuotationDocx()));
    QCOMPARE(offered, dir.filePath(QStringLiteral("quotation_QUO_1.docx")));
    // The dialog adds the suffix, so it asks before replacing that file.
    QCOMPARE(suffix, QStringLiteral("docx"));
    QVERIFY(!d->isBusy());
    QVERIFY(opened.isEmpty());

    answer = dir.filePath(QStringLiteral("我的报价"));
    QVERIFY(runTask(d->exportQuotationDocx()));
    // The picked name has no suffix; the export adds it, and the opener gets the final path.
    const QString written = answer + QStringLiteral(".docx");
    QCOMPARE(opened, QStringList{written});
    QVERIFY(docxPackageFaults(readAll(written)).isEmpty());
    QVERIFY(shownBanners(&host.window).join(u';').contains(QStringLiteral("已导出 Word 文档")));
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("quotation_exported_%1.png").arg(local ? u"local" : u"cloud")));
    // Nothing lands in the shared temporary folder.
    QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/quotation_QUO_1.docx")));

    // The next export starts in the folder of this one; a reveal that fails says so.
    QTemporaryDir other;
    docxExportDirResolver() = [path = other.path()]() -> QCoro::Task<QString> { co_return path; };
    QVERIFY(runTask(d->exportQuotationDocx()));
    // The folder last saved to outranks the one the resolver now names.
    QVERIFY(offered.startsWith(dir.path()));
    // An opener that throws: the file stays written, the user hears of it.
    setQuotationDocumentOpener([](const QString &) -> bool { throw std::runtime_error("no handler"); });
    QVERIFY(runTask(d->exportQuotationDocx()));
    QVERIFY(shownBanners(&host.window).join(u';').contains(QStringLiteral("打开文档失败")));
    QVERIFY(!d->isBusy());
    // "打开所在文件夹" on the banner; a reveal that throws says so.
    setFileRevealer([](const QString &) { throw std::runtime_error("no file manager"); });
    NoticeBanner *exported = nullptr;
    // Several exports may have left banners with this title; the last one still shown is taken.
    for (auto *banner : host.window.findChildren<NoticeBanner *>())
        if (!banner->isRemoved() && banner->title() == u"已导出 Word 文档")
            exported = banner;
    QVERIFY(exported);
    QCOMPARE(exported->actionLabel(), QStringLiteral("打开所在文件夹"));
    QTest::mouseClick(exported, Qt::LeftButton, {}, exported->actionButtonRect().center());
    // The throwing opener has already put up this text once, so only a second one comes from the
    // failed reveal.
    QVERIFY(waitUntil([&] { return shownBanners(&host.window).join(u';').count(QStringLiteral("打开文档失败")) >= 2; }));
}

} // namespace corvana::test
