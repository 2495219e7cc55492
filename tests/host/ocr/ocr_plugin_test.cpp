/*
 * Exercises text recognition from end to end: the tests draw text with QPainter, save it to a
 * temporary folder and send the image path over the method channel to the OCR plugin. Replies are
 * read back as blocks with positions, or as error codes and messages. The plugin is registered
 * once, before the first test, and the later tests rely on that registration. A helper waits for
 * each reply, so requests run one after another. The last test bypasses the channel and calls the
 * text joining directly.
 */
#include "host/ocr/vision_ocr_plugin.h"

#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "tests/support/test_env.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace corvana::test {

namespace {

using host::VisionOcrPlugin;

// Dark text on white, one line per entry, the first in the top-left corner.
QString render(const QString &dir, const QStringList &lines, QSize size = QSize(900, 360))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Lines start at y 20, 120 and 220, each in a 60 pixel high rectangle, so three fit the
    // default height of 360. A fourth would end at 380 and be cut off, so more lines need a taller
    // size.
    int y = 20;
    for (const auto &line : lines) {
        painter.drawText(QRect(20, y, size.width() - 40, 60), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += 100;
    }
    painter.end();
    const QString path = dir + QStringLiteral("/shot.png");
    image.save(path);
    return path;
}

// A chat line as a messenger shows it: dark text in a rounded bubble of
// `bubble` on a light-grey page.
QString renderBubble(const QString &dir, const QString &line, const QColor &bubble, const QColor &ink)
{
    QImage image(QSize(900, 200), QImage::Format_RGB32);
    image.fill(QColor(0xED, 0xED, 0xED));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(28);
    painter.setFont(font);
    const QRect text(0, 0, QFontMetrics(font).horizontalAdvance(line), QFontMetrics(font).height());
    // The padding is 18 at the sides and 14 above and below. Moving by 900 - 40 - width - 18 puts
    // the right edge at x = 860 whatever the text width, and the top at 70 - 14 = 56.
    const QRect box = text.adjusted(-18, -14, 18, 14).translated(900 - 40 - text.width() - 18, 70);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bubble);
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter, line);
    painter.end();
    const QString path = dir + QStringLiteral("/bubble.png");
    image.save(path);
    return path;
}

// Turns the callback reply into a return value. After 60 seconds without one it answers an error
// with code TIMEOUT, so a test expecting success fails on its kind check instead of hanging.
MethodResult call(const QString &method, const QVariant &arguments)
{
    std::optional<MethodResult> result;
    ChannelLink::instance().application().send(channel_names::visionOcr, MethodCall{method, arguments},
                                               [&](MethodResult r) { result = r; });
    if (!waitUntil([&] { return result.has_value(); }, std::chrono::seconds(60)))
        return MethodResult::error(QStringLiteral("TIMEOUT"));
    return *result;
}

} // namespace

class OcrPluginTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The reset has to come before the registration, because the plugin is registered on the
        // link's host side and must end up on the fresh one.
        ChannelLink::resetForTests();
        VisionOcrPlugin::registerWith(ChannelLink::instance().host());
    }

    void availableOnceBothLanguagesLoaded()
    {
        const MethodResult r = call(QStringLiteral("isAvailable"), {});
        QCOMPARE(r.kind, MethodResult::Kind::success);
        QCOMPARE(r.value, QVariant(true));
        // An unknown method must be answered as not implemented; leaving it without a reply would
        // end in the TIMEOUT error.
        QCOMPARE(call(QStringLiteral("foo"), {}).kind, MethodResult::Kind::notImplemented);
    }

    void threeLinesThreeBlocks()
    {
        QTemporaryDir dir;
        const QString path = render(dir.path(), {QStringLiteral("张三"), QStringLiteral("Sales Director"),
                                                 QStringLiteral("13912345678")});
        const MethodResult r = call(QStringLiteral("recognizeText"), QVariantMap{{QStringLiteral("imagePath"), path}});
        QCOMPARE(r.kind, MethodResult::Kind::success);
        const OcrResult ocr = VisionOcrChannel::readReply(r.value);
        QCOMPARE(ocr.blocks.size(), 3);
        // Three blocks give two line breaks: the full text joins them with a newline between and
        // none at the end.
        QCOMPARE(ocr.fullText.count(QLatin1Char('\n')), 2);
        // Without the joining Tesseract answers "张 三".
        QCOMPARE(ocr.blocks[0].text, QStringLiteral("张三"));
        QCOMPARE(ocr.blocks[2].text, QStringLiteral("13912345678"));
        for (const auto &block : ocr.blocks) {
            // Positions, sizes and confidence are optional fractions from 0 to 1, not pixels. The
            // has_value check comes first because reading an empty optional is undefined.
            for (const auto value : {block.x, block.y, block.width, block.height, block.confidence}) {
                QVERIFY(value.has_value());
                QVERIFY(*value >= 0.0 && *value <= 1.0);
            }
        }
        // Lower-left origin: the top line's box reaches close to the top edge.
        const OcrTextBlock &top = ocr.blocks[0];
        // With y at the box's bottom, a box touching the top edge has y = 1 - height, so the
        // difference is the gap above it. The limit of 0.12 is about 43 of the 360 pixels, and the
        // first line's rectangle starts at 20.
        QVERIFY(qAbs(*top.y - (1.0 - *top.height)) < 0.12);
        // The third line is lower in the image, so its y is smaller, the reverse of Qt's own
        // coordinates.
        QVERIFY(*ocr.blocks[2].y < *top.y);
    }

    void textOnAColouredBubble_data()
    {
        QTest::addColumn<QColor>("bubble");
        QTest::addColumn<QColor>("ink");
        QTest::newRow("green own message") << QColor(0x95, 0xEC, 0x69) << QColor(0x11, 0x11, 0x11);
        // Same text and layout on white: if only the green row fails, the background colour is the
        // cause.
        QTest::newRow("white message") << QColor(Qt::white) << QColor(0x11, 0x11, 0x11);
    }

    // Fault pinned: the colour image went to Tesseract as it was, and the green bubble read nothing.
    void textOnAColouredBubble()
    {
        QFETCH(QColor, bubble);
        QFETCH(QColor, ink);
        QTemporaryDir dir;
        const QString path = renderBubble(dir.path(), QStringLiteral("好的，我们需要报价"), bubble, ink);
        const MethodResult r = call(QStringLiteral("recognizeText"), QVariantMap{{QStringLiteral("imagePath"), path}});
        QCOMPARE(r.kind, MethodResult::Kind::success);
        const OcrResult ocr = VisionOcrChannel::readReply(r.value);
        // Only the second half of the sentence is required, so a misread opening or comma does not
        // fail the test. The recognized text is printed on failure.
        QVERIFY2(ocr.fullText.contains(QStringLiteral("我们需要报价")), qPrintable(ocr.fullText));
    }

    void blankImageNoText()
    {
        QTemporaryDir dir;
        // An empty line list leaves the page plain white. Finding no text is a success with empty
        // results, not an error.
        const MethodResult r = call(QStringLiteral("recognizeText"),
                                    QVariantMap{{QStringLiteral("imagePath"), render(dir.path(), {})}});
        QCOMPARE(r.kind, MethodResult::Kind::success);
        const OcrResult ocr = VisionOcrChannel::readReply(r.value);
        QVERIFY(ocr.fullText.isEmpty());
        QVERIFY(ocr.blocks.isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The column's type is QVariant, so the map is wrapped explicitly; Qt Test rejects a value
        // whose type differs from its column's.
        QTest::newRow("number as path") << QVariant(QVariantMap{{QStringLiteral("imagePath"), 42}})
                                        << QStringLiteral("INVALID_ARGS") << QStringLiteral("imagePath required");
        QTest::newRow("no arguments") << QVariant() << QStringLiteral("INVALID_ARGS") << QStringLiteral("imagePath required");
        QTest::newRow("missing file") << QVariant(QVariantMap{{QStringLiteral("imagePath"), QStringLiteral("/nope/x.png")}})
                                      << QStringLiteral("IMAGE_LOAD_FAILED") << QStringLiteral("Cannot load image: /nope/x.png");
    }

    void refusals()
    {
        QFETCH(QVariant, arguments);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const MethodResult r = call(QStringLiteral("recognizeText"), arguments);
        QCOMPARE(r.kind, MethodResult::Kind::error);
        QCOMPARE(r.errorCode, code);
        QCOMPARE(r.errorMessage, message);
    }

    void textFileIsNoImage()
    {
        QTemporaryDir dir;
        // The file exists and is named .png but holds plain text, so neither its presence nor its
        // suffix is enough to load it. The answer is the same as for a missing file.
        QFile file(dir.filePath(QStringLiteral("notes.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello");
        // Closing flushes the text to disk before the plugin opens the path.
        file.close();
        const MethodResult r = call(QStringLiteral("recognizeText"), QVariantMap{{QStringLiteral("imagePath"), file.fileName()}});
        QCOMPARE(r.errorCode, QStringLiteral("IMAGE_LOAD_FAILED"));
        QCOMPARE(r.errorMessage, QStringLiteral("Cannot load image: ") + file.fileName());
    }

    void joinsOnlyBetweenCjk_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("joined");
        QTest::newRow("name") << QStringLiteral("张 三") << QStringLiteral("张三");
        // The full-width colon counts as CJK, so the space before it goes, while the one between
        // it and the digits stays.
        QTest::newRow("label") << QStringLiteral("电 话 ： 139") << QStringLiteral("电话： 139");
        QTest::newRow("latin kept") << QStringLiteral("Sales Director") << QStringLiteral("Sales Director");
        // A space with Latin text on one side is a real word gap and is kept.
        QTest::newRow("mixed") << QStringLiteral("星河 Tech 公司") << QStringLiteral("星河 Tech 公司");
    }

    void joinsOnlyBetweenCjk()
    {
        QFETCH(QString, line);
        QFETCH(QString, joined);
        QCOMPARE(VisionOcrPlugin::joinCjk(line), joined);
    }
};

} // namespace corvana::test

CORVANA_TEST_MAIN(corvana::test::OcrPluginTest)

#include "ocr_plugin_test.moc"
