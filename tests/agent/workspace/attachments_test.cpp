/*
 * Checks attachments from the pick to the sent turn: which files are accepted, how file text
 * enters the prompt, and how images become data URLs. The helpers build the inputs: records with
 * no file behind them for the count and budget rules, records of real files, and a JPEG with
 * hand-built orientation data. Tests that need files make them through a ComposerFixture of their
 * own. Tests of a late failure take the attachment record first and delete or grow the file
 * afterwards, because the record keeps the size it saw. Warnings are checked by counting log
 * lines.
 */
#include "tests/agent/workspace/attachments_test.h"

#include "app/agent/workspace/session/attachments.h"
#include "app/core/date_time.h"
#include "tests/agent/workspace/composer_fixture.h"
#include "tests/support/clock_at.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTest>

namespace corvana::test {

namespace {

// Enough of a PNG to pass the content check, but not to decode. Tests append text to it, or resize
// the file, when they need a believable image without pixels.
const QByteArray kPngHead("\x89PNG\r\n\x1a\n", 8);

// The image a data URL carries.
QImage decodedDataUrl(const QString &url, QString *mime)
{
    // In "data:image/jpeg;base64,…" the MIME starts after the 5 characters of "data:" and ends at
    // the semicolon: index 15 minus 5 gives the 10 characters of "image/jpeg". The payload starts
    // after the comma.
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    *mime = url.mid(5, url.indexOf(QLatin1Char(';')) - 5);
    const QByteArray bytes = QByteArray::fromBase64(url.mid(comma + 1).toLatin1());
    // Bytes that do not decode give a null image, so a size comparison in the caller then fails.
    return QImage::fromData(bytes);
}

// A JPEG as a phone writes a portrait photo: landscape pixels (left half red,
// right half blue) and an EXIF orientation of 6, "turn 90° clockwise to show".
QByteArray portraitPhotoJpeg(QSize stored)
{
    // The two halves differ in colour so that a test can tell a turned picture from one that was
    // merely resized.
    QImage pixels(stored, QImage::Format_RGB32);
    pixels.fill(Qt::blue);
    // The painter is a temporary, so it has finished with the image by the end of this statement
    // and the save below sees the red half.
    QPainter(&pixels).fillRect(0, 0, stored.width() / 2, stored.height(), Qt::red);
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    pixels.save(&out, "JPEG", 30);
    // APP1: "Exif", a big-endian TIFF header and one IFD entry, Orientation (0x0112), SHORT, 6.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray("MM\0\x2a\0\0\0\x08", 8)
        + QByteArray("\0\x01", 2) + QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) + QByteArray(4, '\0');
    // A JPEG segment length counts its own two bytes but not the marker. The EXIF block is 6 + 8 +
    // 2 + 12 + 4 = 32 bytes, so the length is 34, written high byte first.
    const int length = int(exif.size()) + 2;
    const QByteArray app1 = QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + exif;
    // After SOI and the JFIF segment Qt writes first.
    const int app0End = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    // The 4 skips the two-byte SOI and the two-byte APP0 marker, and the length read at offset 4
    // covers the rest of that segment. A length of 16, for example, puts the new segment at offset
    // 20. Inserting between whole segments keeps the remaining JPEG data intact.
    return jpeg.left(app0End) + app1 + jpeg.mid(app0End);
}

// An attachment the composer already holds, as the limits see it: a type and a size, with no path.
// The size can be any number, as no file has to match it.
ChatAttachment heldAttachment(const QString &id, AttachmentType type, qint64 size)
{
    ChatAttachment a;
    a.id = id;
    a.name = id + (type == AttachmentType::image ? QStringLiteral(".png") : QStringLiteral(".txt"));
    a.type = type;
    a.size = size;
    return a;
}

// A record of a file on disk. The size is read here, so the file must exist at this call, and a
// later delete or resize leaves the record with the old value. The id is the same for every record
// made here.
ChatAttachment attachedFile(const QString &path, AttachmentType type)
{
    ChatAttachment a;
    a.id = QStringLiteral("att_1");
    a.name = QFileInfo(path).fileName();
    a.type = type;
    a.path = path;
    a.size = QFileInfo(path).size();
    return a;
}

} // namespace

// A refused row carries type -1, which is never compared. The refusal column holds the whole
// message, so a change of wording fails the row.
void AttachmentsTest::pickJudgesEachFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "sized:<n>", "text", "png"
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::addColumn<int>("type");

    QTest::newRow("empty") << "a.txt" << "sized:0" << "a.txt 文件为空或大小不可读" << -1;
    // 10 × 1048576 = 10485760 bytes is the last size accepted. One byte more is refused, and its
    // message still reads 10.0MB because the size is shown with one decimal.
    QTest::newRow("exactly 10 MiB") << "big.txt" << "sized:10485760" << "" << int(AttachmentType::document);
    QTest::newRow("one byte more") << "big.txt" << "sized:10485761" << "big.txt 超过 10MB 上限（10.0MB）" << -1;
    QTest::newRow("gif") << "a.gif" << "text" << "a.gif 暂不支持 GIF，请转存为 PNG/JPG 后重试" << -1;
    QTest::newRow("heic") << "a.HEIC" << "text" << "a.HEIC 暂不支持 HEIC，请先转换为 JPG" << -1;
    QTest::newRow("pdf") << "a.pdf" << "text"
                         << "a.pdf 暂不支持读取 PDF 内容，请把关键内容粘贴到对话中，或另存为 TXT/MD" << -1;
    QTest::newRow("docx") << "a.docx" << "text"
                          << "a.docx 暂不支持读取 Word 内容，请把关键内容粘贴到对话中，或另存为 TXT/MD" << -1;
    // A spreadsheet container gets the advice to save as CSV, not the general "type not supported"
    // text. That depends on this case being judged ahead of the general one.
    QTest::newRow("xlsx before the type test") << "a.xlsx" << "text"
                                               << "a.xlsx 暂不支持读取 Excel 内容，请另存为 CSV 后重试" << -1;
    QTest::newRow("bmp") << "a.bmp" << "text" << "a.bmp 类型不支持" << -1;
    QTest::newRow("markdown is not md") << "notes.markdown" << "text" << "notes.markdown 类型不支持" << -1;
    // The extension is acceptable here and the bytes are not, so this row reaches the content
    // check.
    QTest::newRow("text named png") << "fake.png" << "text" << "fake.png 文件内容与扩展名不符（非真实图片）" << -1;
    QTest::newRow("upper-case image") << "PHOTO.PNG" << "png" << "" << int(AttachmentType::image);
    // The type comes from "csv" and not from "backup", and the name keeps both parts.
    QTest::newRow("last extension counts") << "data.backup.csv" << "text" << "" << int(AttachmentType::spreadsheet);
    QTest::newRow("md document") << "Notes.MD" << "text" << "" << int(AttachmentType::document);
}

void AttachmentsTest::pickJudgesEachFile()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QFETCH(int, type);
    ComposerFixture fx;
    QString path;
    // The byte count follows the six characters of "sized:", so "sized:10485761" asks for a file
    // of 10485761 bytes.
    if (kind.startsWith(QLatin1String("sized:")))
        path = fx.sizedFile(name, kind.mid(6).toLongLong());
    else if (kind == u"png")
        path = fx.image(name, QSize(4, 4));
    else
        path = fx.file(name, "plain text, not a picture\n");
    // Nothing is held yet, so the image count and the total budget cannot be what refuses the
    // file.
    const AttachmentPick pick = prepareAttachmentFiles({}, {path});
    if (refusal.isEmpty()) {
        QCOMPARE(pick.refusals, QStringList());
        // A failed QCOMPARE leaves the function, so the size check has to stand before accepted[0]
        // is read.
        QCOMPARE(pick.accepted.size(), 1);
        QCOMPARE(int(pick.accepted[0].type), type);
        QCOMPARE(pick.accepted[0].name, name);
        QCOMPARE(pick.accepted[0].path, std::optional<QString>(path));
        QCOMPARE(pick.accepted[0].size, std::optional<qint64>(QFileInfo(path).size()));
    } else {
        QCOMPARE(pick.accepted.size(), 0);
        // The accepted list is empty and there is exactly one message: a file is refused for one
        // reason, not for several at once.
        QCOMPARE(pick.refusals, QStringList{refusal});
    }
}

// Covers the rules that depend on what is already held: at most 4 images, and at most 20MB for all
// attachments together. Files of one pick are judged in order, each against the held ones plus
// those accepted before it.
void AttachmentsTest::pickCountsImagesAndBudget()
{
    ComposerFixture fx;
    // Three images held, two more picked: the fourth fits, the fifth does not.
    const QList<ChatAttachment> three = {heldAttachment(QStringLiteral("i1"), AttachmentType::image, 100),
                                         heldAttachment(QStringLiteral("i2"), AttachmentType::image, 100),
                                         heldAttachment(QStringLiteral("i3"), AttachmentType::image, 100)};
    const QString a = fx.image(QStringLiteral("a.png"), QSize(4, 4));
    const QString b = fx.image(QStringLiteral("b.jpg"), QSize(4, 4), "JPEG");
    // Both files are good by themselves, so the refusal of b.jpg can come from the count alone: 3
    // held + a.png = 4, and b.jpg would be the fifth.
    AttachmentPick pick = prepareAttachmentFiles(three, {a, b});
    QCOMPARE(pick.accepted.size(), 1);
    QCOMPARE(pick.accepted[0].name, QStringLiteral("a.png"));
    QCOMPARE(pick.refusals, QStringList{QStringLiteral("b.jpg 图片超过 4 张上限")});

    // 18 MiB held in three images: a 5 MiB image is over the budget and takes
    // no slot, so a 1 MiB image after it still fits.
    const QList<ChatAttachment> heavy = {heldAttachment(QStringLiteral("h1"), AttachmentType::image, 6 * 1048576),
                                         heldAttachment(QStringLiteral("h2"), AttachmentType::image, 6 * 1048576),
                                         heldAttachment(QStringLiteral("h3"), AttachmentType::image, 6 * 1048576)};
    const QString five = fx.file(QStringLiteral("five.png"), kPngHead);
    // Growing the file gives it the wanted size while the signature at its start still passes the
    // content check.
    QFile::resize(five, 5 * 1048576);
    const QString one = fx.file(QStringLiteral("one.png"), kPngHead);
    QFile::resize(one, 1048576);
    pick = prepareAttachmentFiles(heavy, {five, one});
    // 18 + 5 = 23 MiB is over the budget, while 18 + 1 = 19 MiB fits. Had the refused image been
    // counted as the fourth, one.png would have been refused as the fifth.
    QCOMPARE(pick.refusals, QStringList{QStringLiteral("five.png 附件总大小超过 20MB 预算")});
    QCOMPARE(pick.accepted.size(), 1);
    QCOMPARE(pick.accepted[0].name, QStringLiteral("one.png"));

    // A missing size counts 0 towards the budget.
    QList<ChatAttachment> unknown = heavy;
    // The list is a copy, so the sizes in the first one stay as they were. Now 6 + 6 + 4 = 16 MiB
    // fits, where the full sizes would give 18 + 4 = 22 MiB and a refusal.
    unknown[0].size.reset();
    const QString four = fx.file(QStringLiteral("four.txt"), "x");
    QFile::resize(four, 4 * 1048576);
    QCOMPARE(prepareAttachmentFiles(unknown, {four}).accepted.size(), 1);
}

void AttachmentsTest::chooserFilterAndIds()
{
    ComposerFixture fx;
    // The ids contain the clock's microseconds, so the clock is fixed to make them predictable.
    ClockAt clock(DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'123'456));
    fx.nextPick = {fx.file(QStringLiteral("a.txt"), "a"), fx.file(QStringLiteral("b.GIF"), "b"),
                   fx.file(QStringLiteral("c.csv"), "c")};
    const AttachmentPick pick = pickAttachments(nullptr, {});
    QCOMPARE(fx.chooserRequests.size(), 1);
    const FilePickerRequest request = fx.chooserRequests[0];
    QCOMPARE(request.purpose, QStringLiteral("agent_attachment"));
    // Linux choosers match names case-sensitively: both cases are offered.
    for (const QString &ext : acceptedAttachmentExtensions()) {
        // The space after the pattern marks its end. Without it a longer extension with the same
        // beginning would satisfy the check for the shorter one.
        QVERIFY2(request.nameFilter.contains(QStringLiteral("*.") + ext + QLatin1Char(' ')), qPrintable(ext));
        QVERIFY2(request.nameFilter.contains(QStringLiteral("*.") + ext.toUpper()), qPrintable(ext));
    }
    QVERIFY(!request.nameFilter.contains(QStringLiteral("markdown")));
    QCOMPARE(pick.accepted.size(), 2);
    QCOMPARE(pick.accepted[0].id, QStringLiteral("att_1700000000123456_0"));
    // The third file picked gets the suffix 1: the GIF between the two was refused and used up no
    // number.
    QCOMPARE(pick.accepted[1].id, QStringLiteral("att_1700000000123456_1"));
    QCOMPARE(pick.accepted[1].mime, std::optional<QString>(QStringLiteral("text/csv")));
    QCOMPARE(pick.refusals.size(), 1);

    // Cancelled: nothing either way.
    const AttachmentPick none = pickAttachments(nullptr, {});
    QVERIFY(none.accepted.isEmpty());
    QVERIFY(none.refusals.isEmpty());
}

// The check reads the first bytes of a file and not its name or its pixels, so a few bytes are
// enough for each case.
void AttachmentsTest::contentCheck()
{
    ComposerFixture fx;
    QVERIFY(isRealImageFile(fx.file(QStringLiteral("p.png"), kPngHead + "rest")));
    QVERIFY(isRealImageFile(fx.file(QStringLiteral("j.jpg"), QByteArray("\xFF\xD8\xFF", 3))));
    // The explicit length is needed because the data contains zero bytes, where a plain C string
    // would end. The 16 bytes are 4 of "RIFF", 4 of size and 8 of "WEBPVP8 ".
    QVERIFY(isRealImageFile(fx.file(QStringLiteral("w.webp"), QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16))));
    // Shorter than the signature: no match.
    QVERIFY(!isRealImageFile(fx.file(QStringLiteral("short.png"), "\x89PN")));
    // RIFF is a container shared by several formats, so the first four bytes do not settle it: the
    // tag at offset 8 must be WEBP, and here it is WAVE.
    QVERIFY(!isRealImageFile(fx.file(QStringLiteral("riff.webp"), QByteArray("RIFF\x10\x00\x00\x00WAVE", 12))));
    // A file that cannot be read passes; the send reports it.
    const QString folder = fx.env.path(QStringLiteral("files/folder.png"));
    // A directory stands in for an unreadable file, as it cannot be opened and read like one.
    QDir().mkpath(folder);
    QVERIFY(isRealImageFile(folder));
}

void AttachmentsTest::formatByteSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0B";
    QTest::newRow("1023") << qint64(1023) << "1023B";
    QTest::newRow("1024") << qint64(1024) << "1.0KB";
    QTest::newRow("1536") << qint64(1536) << "1.5KB";
    // 1048575 / 1024 rounds up to 1024.0, yet the unit stays KB: it is chosen from the byte count
    // before the number is rounded.
    QTest::newRow("1048575") << qint64(1048575) << "1024.0KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.0MB";
    QTest::newRow("10485761") << qint64(10485761) << "10.0MB";
}

void AttachmentsTest::formatByteSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The namespace is spelled out because the plain name would find this test method, which takes
    // no arguments.
    QCOMPARE(corvana::formatByteSize(bytes), text);
}

void AttachmentsTest::promptParts()
{
    ComposerFixture fx;
    // No part at all: the text goes as it is.
    ChatAttachment pathless;
    pathless.name = QStringLiteral("x.txt");
    // An attachment without a path adds nothing, not even the heading that introduces attachment
    // content.
    QCOMPARE(runTaskValue(buildPromptWithAttachments(QStringLiteral("你好"), {pathless})), QStringLiteral("你好"));

    const QString notes = fx.file(QStringLiteral("notes.md"), "第一行\n第二行");
    const QString photo = fx.image(QStringLiteral("p.png"), QSize(4, 4));
    const QString prompt = runTaskValue(buildPromptWithAttachments(
        QStringLiteral("看看"), {attachedFile(notes, AttachmentType::document), attachedFile(photo, AttachmentType::image)}));
    // The encoded size of the PNG is read from disk, so the expected text does not depend on how
    // well the picture compresses.
    const QString imageSize = corvana::formatByteSize(QFileInfo(photo).size());
    // One heading stands before all parts, and a blank line separates them. The image enters as a
    // note with its name and size, as its pixels travel separately.
    QCOMPARE(prompt, QStringLiteral("看看\n\n[用户附件内容]\n--- 附件：notes.md ---\n第一行\n第二行\n\n--- 附件：p.png ---\n"
                                    "[用户上传图片 p.png（")
                         + imageSize
                         + QStringLiteral("）]（若你能看到随消息附带的图片请基于其内容回答；若看不到图片，请直接告知用户你无法查看图片，不要猜测图片内容）"));

    // Deleted since the pick, or grown past the file limit: no part, one warning.
    const QString gone = fx.file(QStringLiteral("gone.txt"), "x");
    // Taken while the file still exists, so the failure shows up when the prompt is built, not
    // here.
    const ChatAttachment goneAttachment = attachedFile(gone, AttachmentType::document);
    QFile::remove(gone);
    const QString grown = fx.file(QStringLiteral("grown.csv"), "a,b\n");
    const ChatAttachment grownAttachment = attachedFile(grown, AttachmentType::spreadsheet);
    // The record still says 4 bytes, so the limit has to be tested again against the file itself.
    QFile::resize(grown, kAttachmentFileLimit + 2);
    QCOMPARE(runTaskValue(buildPromptWithAttachments(QStringLiteral("t"), {goneAttachment, grownAttachment})),
             QStringLiteral("t"));
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("附件内容提取失败 grown.csv")), 1);
}

void AttachmentsTest::promptCutsAndDecodes()
{
    ComposerFixture fx;
    // A table of 7000 characters enters as its first 6000 and the note.
    const QString csv = fx.file(QStringLiteral("t.csv"), QByteArray(7000, 'a'));
    // This call returns its text directly, without a task to run.
    QCOMPARE(promptWithAttachments(QStringLiteral("q"), {attachedFile(csv, AttachmentType::spreadsheet)}),
             QStringLiteral("q\n\n[用户附件内容]\n--- 附件：t.csv ---\n") + QString(6000, QLatin1Char('a'))
                 + QStringLiteral("\n...[文件 t.csv 内容已截断至 6000 字符]"));

    // A cut through a surrogate pair keeps the whole pair out.
    const QString emojiText = QString(5999, QLatin1Char('b')) + QStringLiteral("😀") + QString(10, QLatin1Char('c'));
    // The pair takes positions 5999 and 6000, so a plain cut at 6000 would keep its first half
    // alone. The cut moves back to 5999 characters, and the note still names the limit of 6000.
    const QString cut = truncateAttachmentText(emojiText, 6000, QStringLiteral("e.csv"));
    QVERIFY(cut.startsWith(QString(5999, QLatin1Char('b')) + QStringLiteral("\n...[文件 e.csv 内容已截断至 6000 字符]")));
    // 0xD83D is the first half of that emoji, the part a plain cut would have left behind.
    QVERIFY(!cut.contains(QChar(0xD83D)));
    QCOMPARE(truncateAttachmentText(QStringLiteral("short"), 6000, QStringLiteral("e.csv")), QStringLiteral("short"));

    // Latin-1 bytes: U+FFFD in place of each bad sequence and one warning.
    const QString latin = fx.file(QStringLiteral("latin.txt"), QByteArray("caf\xe9 cr\xe8me"));
    const QString prompt = runTaskValue(buildPromptWithAttachments(QStringLiteral("q"), {attachedFile(latin, AttachmentType::document)}));
    // Each accented byte announces a longer UTF-8 sequence that the next character does not
    // continue, so each becomes one replacement character. Two replacements in one file still make
    // a single warning.
    QVERIFY(prompt.endsWith(QStringLiteral("caf\uFFFD cr\uFFFDme")));
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("附件非 UTF-8 编码，已容错解码")), 1);
}

void AttachmentsTest::imagesAsDataUrls()
{
    ComposerFixture fx;
    QString mime;
    // Larger than 1568 on its longer side: a JPEG at 1568 × 523.
    const QString wide = fx.image(QStringLiteral("wide.png"), QSize(3000, 1000));
    const std::optional<QString> wideUrl = imageToDataUrl(wide);
    QVERIFY(wideUrl);
    QVERIFY(wideUrl->startsWith(QStringLiteral("data:image/jpeg;base64,")));
    // 1000 × 1568 / 3000 = 522.67, rounded to 523.
    QCOMPARE(decodedDataUrl(*wideUrl, &mime).size(), QSize(1568, 523));

    // A transparent picture goes on white: JPEG keeps no alpha.
    QImage clear(2000, 1000, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // The empty file is made for its path, and the save below fills it.
    const QString clearPath = fx.file(QStringLiteral("clear.png"), QByteArray());
    QVERIFY(clear.save(clearPath, "PNG"));
    const std::optional<QString> clearUrl = imageToDataUrl(clearPath);
    QVERIFY(clearUrl);
    // The result is 1568 × 784, so this is its centre. Transparent pixels here have a colour value
    // of black, so dropping alpha without a white ground would give a dark pixel. The threshold
    // leaves room for JPEG loss.
    const QColor centre = decodedDataUrl(*clearUrl, &mime).pixelColor(784, 392);
    QVERIFY2(centre.lightness() > 240, qPrintable(centre.name()));

    // Small enough: its own bytes and MIME.
    const QString small = fx.image(QStringLiteral("small.jpg"), QSize(800, 600), "JPEG");
    QFile smallFile(small);
    QVERIFY(smallFile.open(QIODevice::ReadOnly));
    // Compared byte for byte, so encoding the picture a second time would fail even if it looked
    // the same.
    QCOMPARE(imageToDataUrl(small), std::optional<QString>(QStringLiteral("data:image/jpeg;base64,")
                                                           + QString::fromLatin1(smallFile.readAll().toBase64())));

    // A portrait phone photo over the limit goes upright: the new JPEG has no
    // EXIF to turn it on the model's side.
    const QByteArray photo = portraitPhotoJpeg(QSize(2000, 1000));
    QBuffer photoBytes;
    photoBytes.setData(photo);
    QImageReader photoReader(&photoBytes);
    // Confirms that Qt reads the hand-built orientation. Otherwise a mistake in the helper would
    // look like a fault in the conversion.
    QCOMPARE(int(photoReader.transformation()), int(QImageIOHandler::TransformationRotate90));
    const std::optional<QString> photoUrl = imageToDataUrl(fx.file(QStringLiteral("portrait.jpg"), photo));
    QVERIFY(photoUrl);
    const QImage upright = decodedDataUrl(*photoUrl, &mime);
    // Stored as 2000 × 1000, shown as 1000 × 2000, then scaled by 1568 / 2000 to 784 × 1568.
    QCOMPARE(upright.size(), QSize(784, 1568));
    // The stored left half (red) is the top once turned clockwise.
    QVERIFY2(upright.pixelColor(392, 300).red() > 200 && upright.pixelColor(392, 300).blue() < 60,
             qPrintable(upright.pixelColor(392, 300).name()));
    // Both samples lie 300 pixels from an end, far from the colour border at 784 where JPEG blurs
    // red into blue.
    QVERIFY2(upright.pixelColor(392, 1268).blue() > 200 && upright.pixelColor(392, 1268).red() < 60,
             qPrintable(upright.pixelColor(392, 1268).name()));

    // Not decodable: the raw bytes, as PNG when the name says nothing.
    const QByteArray magic = kPngHead + "not really an image";
    const QString odd = fx.file(QStringLiteral("odd.bin"), magic);
    QCOMPARE(imageToDataUrl(odd), std::optional<QString>(QStringLiteral("data:image/png;base64,")
                                                         + QString::fromLatin1(magic.toBase64())));

    // WebP decodes (the image-formats plugin) and is scaled like the others.
    QVERIFY2(QImageReader::supportedImageFormats().contains("webp"), "qt6-image-formats-plugins missing");
    const QString webp = fx.image(QStringLiteral("big.webp"), QSize(2000, 1000), "WEBP");
    const std::optional<QString> webpUrl = imageToDataUrl(webp);
    QVERIFY(webpUrl);
    QCOMPARE(decodedDataUrl(*webpUrl, &mime).size(), QSize(1568, 784));
    // The helper overwrites this variable on each call, so the value belongs to the WebP result
    // decoded just above.
    QCOMPARE(mime, QStringLiteral("image/jpeg"));

    // Through the worker: a deleted and a grown image are reported by name.
    const QString gone = fx.image(QStringLiteral("gone.png"), QSize(4, 4));
    const ChatAttachment goneAttachment = attachedFile(gone, AttachmentType::image);
    QFile::remove(gone);
    const QString grown = fx.image(QStringLiteral("grown.png"), QSize(4, 4));
    const ChatAttachment grownAttachment = attachedFile(grown, AttachmentType::image);
    QFile::resize(grown, kAttachmentFileLimit + 1);
    // A document among the images must be passed over: it belongs neither to the data URLs nor to
    // the failed names.
    ChatAttachment text = attachedFile(fx.file(QStringLiteral("t.txt"), "x"), AttachmentType::document);
    const PreparedImages prepared = runTaskValue(prepareImageAttachments(
        {attachedFile(small, AttachmentType::image), goneAttachment, text, grownAttachment}));
    QCOMPARE(prepared.dataUrls.size(), 1);
    // The failed names keep the order of the attachments, and one failure does not stop the images
    // after it.
    QCOMPARE(prepared.failedNames, (QStringList{QStringLiteral("gone.png"), QStringLiteral("grown.png")}));
    QCOMPARE(WorkspaceBackendFixture::logLinesWith(QStringLiteral("发送时跳过")), 2);
}

} // namespace corvana::test
