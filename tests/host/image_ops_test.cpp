/*
 * Checks cropImage and ScreenCoordinate::toCGRect against exact pixels and numbers. The crop tests
 * cut from one synthetic image at ratio 2 and compare with QImage::copy of the same area in device
 * pixels, so a point value in the call shows up doubled in the expectation. The mosaic checks
 * probe single pixels on both sides of a stroke's edge, and the coordinate test runs a table
 * through the conversion and back.
 */
#include "host_tests.h"

#include "host/editor/image_ops.h"

#include <QTest>

using namespace corvana::host;

namespace {

// A 400 × 300 point screen at ratio 2: every pixel its own colour, so a
// shifted or scaled cut shows.
QImage noisyRatioTwo()
{
    QImage image(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
    }
    // The ratio is metadata: width(), height() and setPixel stay in device pixels.
    image.setDevicePixelRatio(2.0);
    return image;
}

bool isBlack(const QColor &c)
{
    return c.red() < 32 && c.green() < 32 && c.blue() < 32;
}

} // namespace

void ImageOpsTest::cropKeepsPixelsAtRatioTwo()
{
    const QImage source = noisyRatioTwo();
    const QImage cut = cropImage(source, QRectF(30, 20, 100, 50), {});
    QCOMPARE(cut.size(), QSize(200, 100));
    QCOMPARE(cut.devicePixelRatio(), 2.0);
    // The cut starts at pixel 30 × 2 = 60, 20 × 2 = 40. In the next case 10.25 to 20.25 points is
    // 20.5 to 40.5 pixels, which widens to 20 up to 41, so 21.
    QCOMPARE(cut, source.copy(60, 40, 200, 100));
    // A half-point edge widens to whole pixels rather than cutting one short.
    QCOMPARE(cropImage(source, QRectF(10.25, 10.25, 10, 10), {}).size(), QSize(21, 21));
}

void ImageOpsTest::burnsAtTheCaptureDensity()
{
    const QImage source = noisyRatioTwo();
    const QRectF selection(100, 100, 100, 80);
    // Strokes come in the source's points, not the selection's: (150 - 100) × 2 = 100 and (140 -
    // 100) × 2 = 80 in the cut.
    const QImage cut = cropImage(source, selection, {MosaicStroke{{QPointF(150, 140)}, 14}});
    QCOMPARE(cut.size(), QSize(200, 160));
    // One point of radius 14 points: a disc 56 pixels across around (100, 80).
    const QPoint centre(100, 80);
    for (const QPoint &offset : {QPoint(0, 0), QPoint(27, 0), QPoint(-27, 0), QPoint(0, 27), QPoint(19, 19)})
        QVERIFY2(isBlack(cut.pixelColor(centre + offset)),
                 qPrintable(QStringLiteral("%1,%2 %3").arg(offset.x()).arg(offset.y()).arg(cut.pixelColor(centre + offset).name())));
    // Beyond the disc the captured pixels stay as they were.
    const QImage plain = source.copy(200, 200, 200, 160);
    // (22, 22) is about 31 pixels from the centre, past the radius of 28 yet inside the disc's
    // bounding square, so a square brush fails here.
    for (const QPoint &offset : {QPoint(30, 0), QPoint(0, -30), QPoint(22, 22)})
        QCOMPARE(cut.pixelColor(centre + offset), plain.pixelColor(centre + offset));
    QCOMPARE(cut.pixelColor(0, 0), plain.pixelColor(0, 0));

    // A line: 2r wide in points, round ends reaching r past the end points.
    const QImage line = cropImage(source, selection, {MosaicStroke{{QPointF(120, 140), QPointF(180, 140)}, 8}});
    // Radius 8 is 16 pixels and the line starts at x = (120 - 100) × 2 = 40: 15 off is covered, 18
    // off is not.
    QVERIFY(isBlack(line.pixelColor(100, 80 + 15)));
    QVERIFY(!isBlack(line.pixelColor(100, 80 + 18)));
    QVERIFY(isBlack(line.pixelColor(40 - 15, 80)));
    QVERIFY(!isBlack(line.pixelColor(40 - 18, 80)));
}

void ImageOpsTest::cropReachesFirstAndLastRow()
{
    const QImage source = noisyRatioTwo();
    const QImage top = cropImage(source, QRectF(0, 0, 50, 20), {});
    QCOMPARE(top, source.copy(0, 0, 100, 40));
    const QImage bottom = cropImage(source, QRectF(0, 280, 50, 20), {});
    QCOMPARE(bottom, source.copy(0, 560, 100, 40));
    QCOMPARE(bottom.pixel(0, 39), source.pixel(0, 599));
    QVERIFY(cropImage(source, QRectF(500, 500, 10, 10), {}).isNull());
}

void ImageOpsTest::toCGRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("hasScreen");
    QTest::addColumn<qreal>("y");
    const QRectF primary(0, 0, 1440, 900);
    QTest::newRow("the primary's own frame") << primary << true << 0.0;
    QTest::newRow("a screen above the primary") << QRectF(0, 900, 1920, 1080) << true << -1080.0;
    // The formula is screen height - y - height; with no screen the height counts as 0, so 0 - 20
    // - 40 = -60.
    QTest::newRow("no screen") << QRectF(10, 20, 30, 40) << false << -60.0;
}

void ImageOpsTest::toCGRect()
{
    QFETCH(QRectF, rect);
    QFETCH(bool, hasScreen);
    QFETCH(qreal, y);
    const std::optional<QRectF> firstScreen =
        hasScreen ? std::optional<QRectF>(QRectF(0, 0, 1440, 900)) : std::nullopt;
    const QRectF converted = ScreenCoordinate::toCGRect(rect, firstScreen);
    QCOMPARE(converted, QRectF(rect.x(), y, rect.width(), rect.height()));
    // The same formula goes back.
    QCOMPARE(ScreenCoordinate::toCGRect(converted, firstScreen), rect);
}
