/*
 * Runs the long-screenshot stitcher on frames cut from generated pages at known offsets, so the
 * right overlap, shift, message and final pixels are known before each step. A typical case
 * records a first frame, adds a shifted one, then compares the returned result, the counters and
 * the stitched image with the same region of the page. The score seam records or replaces match
 * scores, and the strip cutter can be swapped to make an append fail. Log lines collect in m_log,
 * which is emptied before each test so that a text found there comes from that test. The long runs
 * at the end add many frames in a row, two of them while another thread reads the counters and the
 * preview.
 */
#include "host_tests.h"
#include "stitch_pages.h"

#include "host/long_capture/long_capture_log.h"
#include "host/long_capture/long_screenshot_stitcher.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <cmath>
#include <thread>

using corvana::host::LocalStitchDirection;
using corvana::host::LocalStitchResult;
using corvana::host::LongScreenshotStitcher;
using namespace corvana::host::test;

namespace {

// Cuts a frame as a vertical scroll would show it. A negative width means the full page width; a
// smaller one keeps the left columns. copy() fills any part outside the page with transparent
// pixels, so top + height must stay within the page or the expected image gains empty rows.
QImage rowsOf(const QImage &page, int top, int height, int width = -1)
{
    return page.copy(0, top, width < 0 ? page.width() : width, height);
}

// The sideways counterpart of rowsOf: a frame starts at column left and at row 0, and a negative
// height means the full page height.
QImage columnsOf(const QImage &page, int left, int width, int height = -1)
{
    return page.copy(left, 0, width, height < 0 ? page.height() : height);
}

// Mean absolute difference of two images of one size, over all channels.
double meanDifference(const QImage &a, const QImage &b)
{
    // Both images are brought to one 32-bit format first, because the loops read scan lines as
    // QRgb, which would misread any other pixel layout. The loops take their bounds from the first
    // image, so the second must be at least as large.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            sum += std::abs(qRed(p[column]) - qRed(q[column])) + std::abs(qGreen(p[column]) - qGreen(q[column]))
                   + std::abs(qBlue(p[column]) - qBlue(q[column]));
    }
    // Three channels are summed, alpha is left out, and 3.0 keeps the division in floating point.
    // If every grey is off by 2, each pixel adds 2 + 2 + 2, and the result is 2.0.
    return sum / (3.0 * x.width() * x.height());
}

// The preview is scaled in steps as the image grows, the reference in one go:
// glyph-sized detail differs, the page's layout at a quarter of the size not.
bool previewsAgree(const QImage &preview, const QImage &direct)
{
    // Rounding up keeps a side of one pixel from becoming 0: 280 gives 70, 5 gives 2 and 1 gives
    // 1.
    const QSize quarter((preview.width() + 3) / 4, (preview.height() + 3) / 4);
    const auto shrink = [&quarter](const QImage &image) {
        return image.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    // The size test comes first and short-circuits, since meanDifference indexes the second image
    // by the first one's size. Full-size detail may differ by just under 16 levels of 255 on
    // average, the reduced layout by just under 4.
    return preview.size() == direct.size() && meanDifference(preview, direct) < 16.0
           && meanDifference(shrink(preview), shrink(direct)) < 4.0;
}

// Matches a part of a line, so callers may leave out the numbers that vary between data rows. An
// empty log gives false.
bool logHas(const QStringList &log, const QString &text)
{
    for (const QString &line : log) {
        if (line.contains(text))
            return true;
    }
    return false;
}

} // namespace

void StitcherTest::init()
{
    m_log.clear();
    // The sink captures this, so it must not outlive the test object; cleanup replaces it after
    // every test function and data row.
    corvana::host::setLongCaptureLogSink([this](const QString &line) { m_log.append(line); });
}

void StitcherTest::cleanup()
{
    // The collected lines are printed just for a failed test. noquote keeps the line breaks and
    // the Chinese text readable instead of escaped.
    if (QTest::currentTestFailed())
        qWarning().noquote() << m_log.join(QLatin1Char('\n'));
    corvana::host::setLongCaptureLogSink({});
}

// An expected hi of 0 stands for "no range at all". The expected lower ends are a twentieth of the
// height, but at least 1: 1000 gives 50, 20 gives 1, and 19, which would round down to 0, also
// gives 1.
void StitcherTest::overlapRange_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::newRow("19 rows") << 19 << 1 << 19;
    QTest::newRow("20 rows") << 20 << 1 << 20;
    QTest::newRow("1000 rows") << 1000 << 50 << 1000;
    QTest::newRow("1 row: none") << 1 << 0 << 0;
}

void StitcherTest::overlapRange()
{
    QFETCH(int, height);
    QFETCH(int, lo);
    QFETCH(int, hi);
    const auto range = LongScreenshotStitcher::makeOverlapRange(height, height);
    // The presence of a range is compared before its ends, so the optional is not read when it is
    // empty.
    QCOMPARE(range.has_value(), hi > 0);
    if (range) {
        QCOMPARE(range->lo, lo);
        QCOMPARE(range->hi, hi);
        return;
    }
    // Reached just by the one-row case, as the others have returned above. It shows the same limit
    // through the public path: a one-row frame is refused with a message instead of being matched.
    const QImage page = textPage(60, 40, 1);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, 0, 1));
    const LocalStitchResult result = stitcher.addFrameVertical(rowsOf(page, 5, 1), std::nullopt, false);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("帧尺寸过小"));
}

void StitcherTest::nearlyIdentical_data()
{
    QTest::addColumn<int>("difference");
    QTest::addColumn<bool>("identical");
    QTest::newRow("off by 2") << 2 << true;
    QTest::newRow("off by 3") << 3 << false;
}

void StitcherTest::nearlyIdentical()
{
    QFETCH(int, difference);
    QFETCH(bool, identical);
    // The noise greys lie between 10 and 239, so adding 3 reaches 242 at most. No channel wraps
    // past 255, and the mean difference is exactly the number in the data row.
    const QImage a = noisePage(240, 180, 7);
    // The copy shares its pixels with a until scanLine() on the non-const b detaches it, so a
    // keeps its values while b is shifted.
    QImage b = a;
    for (int y = 0; y < b.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(b.scanLine(y));
        for (int x = 0; x < b.width(); ++x) {
            const int grey = qRed(line[x]) + difference;
            line[x] = qRgb(grey, grey, grey);
        }
    }
    QCOMPARE(LongScreenshotStitcher::imagesNearlyIdentical(a, b), identical);
}

void StitcherTest::flatStripScoresZero()
{
    // At overlap 226 every sampled row (every 14th) is a blank line gap: the
    // strip is flat and must not pass for a perfect match.
    QImage frame = noisePage(500, 800, 52);
    // With 800 rows, an overlap of 226 starts at row 574 of the earlier frame, and 574 is 41 × 14,
    // so sampling every 14th row from there meets nothing but the blank lines. The later frame's
    // strip starts at row 0, also a multiple of 14.
    for (int y = 0; y < frame.height(); y += 14)
        fillGrey(frame, QRect(0, y, frame.width(), 1), 244);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    QList<float> scores;
    // The seam sees each candidate overlap with its computed score and returns the value to use.
    // Returning it unchanged makes this a plain recorder.
    stitcher.setScoreSeam([&scores](int, float computed) {
        scores.append(computed);
        return computed;
    });
    // Both ends of the range are 226, so exactly one candidate is scored. The same frame on both
    // sides would tempt a naive comparison into a perfect match.
    const auto peak = stitcher.findBestForwardOverlap(frame, frame, {226, 226});
    QCOMPARE(scores, QList<float>{0.0f});
    QVERIFY(!peak);
}

void StitcherTest::appendsTheNewRows()
{
    const QImage page = textPage(600, 1400, 11);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    QCOMPARE(stitcher.addInitialFrame(rowsOf(page, 0, 800)).message, QStringLiteral("首帧已记录"));
    // The second frame starts 200 rows further down, so 800 - 200 = 600 rows are shared and the
    // image grows from 800 to 1000 rows.
    const LocalStitchResult result = stitcher.addFrameVertical(rowsOf(page, 200, 800), std::nullopt, false);
    QVERIFY(result.success);
    QCOMPARE(result.overlapHeight, 600);
    QCOMPARE(result.offsetY, 200);
    QCOMPARE(result.scrollDelta, 200);
    QCOMPARE(result.netScrollOffset, 200);
    QCOMPARE(result.message, QStringLiteral("向下拼接 +200px，累计 200px"));
    QVERIFY(result.confidence > 0.999f);
    QCOMPARE(stitcher.totalHeight(), 1000);
    QCOMPARE(stitcher.totalWidth(), 600);
    QCOMPARE(stitcher.frameCount(), 2);
    // The anchor sizes keep describing the first frame while the total height grows. Their
    // difference is the net scroll offset, here 1000 - 800 = 200.
    QCOMPARE(stitcher.anchorHeight(), 800);
    QCOMPARE(stitcher.anchorWidth(), 600);
    // Compared pixel by pixel with one uncut piece of the page, so a seam off by a single row
    // fails even when all the counters are right.
    QVERIFY(stitcher.resultImage() == rowsOf(page, 0, 1000));
    QVERIFY(logHas(m_log, QStringLiteral("长截图 Stitcher: NCC overlap=600 delta=200 ncc=1.000")));
    QVERIFY(logHas(m_log, QStringLiteral("长截图 Stitcher: 向下追加 200px overlap=600 conf=1.000")));
}

void StitcherTest::smallMovesAddUpAgainstTheReference()
{
    const QImage page = textPage(500, 600, 12);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, 0, 400));
    const LocalStitchResult small = stitcher.addFrameVertical(rowsOf(page, 13, 400), std::nullopt, false);
    // A move too small to append still counts as success, so callers must look at scrollDelta or
    // the frame count, not at success, to learn whether the image grew.
    QVERIFY(small.success);
    QCOMPARE(small.message, QStringLiteral("滚动距离过小，未追加"));
    QCOMPARE(small.overlapHeight, 387);
    QCOMPARE(small.scrollDelta, 0);
    QCOMPARE(stitcher.frameCount(), 1);
    QCOMPARE(stitcher.totalHeight(), 400);
    // Measured against the first frame still: 26 rows in all.
    const LocalStitchResult appended = stitcher.addFrameVertical(rowsOf(page, 26, 400), std::nullopt, false);
    QCOMPARE(appended.message, QStringLiteral("向下拼接 +26px，累计 26px"));
    // 400 - 26 = 374 proves that the reference was still the first frame. Had the small step
    // replaced it, the overlap here would be 387 again and the first 13 new rows would be lost.
    QCOMPARE(appended.overlapHeight, 374);
    QVERIFY(stitcher.resultImage() == rowsOf(page, 0, 426));
}

// Each row leads to a different refusal. The page must hold moved + height rows, for example 770 +
// 810 = 1580 of 1700, or the second frame would end in transparent rows.
void StitcherTest::refusals_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("moved");
    QTest::addColumn<QString>("message");
    QTest::newRow("10 rows on 800: too little") << textPage(500, 900, 21) << 800 << 10
                                                << QStringLiteral("滚动过小，请再多滚一点");
    // The true overlap is 810 - 770 = 40, which is also the lowest overlap the search tries for
    // this height (810 / 20, rounded down). The match can therefore be found, and is refused for
    // its distance rather than for its score.
    QTest::newRow("overlap 40 of 810: too far") << textPage(500, 1700, 22) << 810 << 770
                                                << QStringLiteral("滚动过大，请放慢");
    // A page without contrast has nothing to correlate, so its score counts as 0.00 and is
    // reported as too little likeness, not as a perfect match.
    QTest::newRow("flat page") << flatPage(500, 900) << 800 << 100
                               << QStringLiteral("相似度不足(0.00)，请匀速滚动");
    QTest::newRow("identical rows") << repeatedRowsPage(500, 900, 23) << 800 << 100
                                    << QStringLiteral("页面对称重复，请换速度滚动");
}

void StitcherTest::refusals()
{
    QFETCH(QImage, page);
    QFETCH(int, height);
    QFETCH(int, moved);
    QFETCH(QString, message);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, 0, height));
    const LocalStitchResult result = stitcher.addFrameVertical(rowsOf(page, moved, height), std::nullopt, false);
    QVERIFY(!result.success);
    QCOMPARE(result.message, message);
    // Whatever the reason, these refusals report no confidence and no movement, and they leave the
    // frame count and the height as they were, so the caller can simply offer another frame.
    QCOMPARE(result.confidence, 0.0f);
    QCOMPARE(result.scrollDelta, 0);
    QCOMPARE(stitcher.frameCount(), 1);
    QCOMPARE(stitcher.totalHeight(), height);
    // Just the repeated rows get this far with a perfect score. Two overlaps both score 1.000, so
    // the gap between best and rival is 0.000 and neither can be preferred.
    if (message.startsWith(QStringLiteral("页面对称")))
        QVERIFY(logHas(m_log, QStringLiteral("长截图 Stitcher: 匹配模糊 gap=0.000 best=1.000")));
}

void StitcherTest::ambiguityGap_data()
{
    // The rival is placed in both passes because each must remember it. With 800 rows the coarse
    // pass goes 40, 42, 44 and so on, so it meets 300 but not the odd 601, which is scored when
    // the neighbours of 600 are refined.
    QTest::addColumn<float>("best");
    QTest::addColumn<float>("other");
    QTest::addColumn<int>("otherOverlap");
    QTest::addColumn<bool>("accepted");
    // 300 is scored in the coarse pass, 601 only in the refinement.
    QTest::newRow("0.95 vs 0.90 coarse") << 0.95f << 0.90f << 300 << true;
    QTest::newRow("0.95 vs 0.90 refined") << 0.95f << 0.90f << 601 << true;
    QTest::newRow("0.95 vs 0.945") << 0.95f << 0.945f << 601 << false;
    QTest::newRow("0.95 vs 0.945 coarse") << 0.95f << 0.945f << 300 << false;
    // At a best score of 0.70 a lead of 0.03 is enough and 0.02 is not, which places the required
    // gap between these two values.
    QTest::newRow("0.70 vs 0.67") << 0.70f << 0.67f << 601 << true;
    QTest::newRow("0.70 vs 0.68") << 0.70f << 0.68f << 601 << false;
}

void StitcherTest::ambiguityGap()
{
    QFETCH(float, best);
    QFETCH(float, other);
    QFETCH(int, otherOverlap);
    QFETCH(bool, accepted);
    const QImage page = textPage(500, 1100, 31);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, 0, 800));
    // The seam decides every score here: best at the true overlap of 600, other at the rival, and
    // 0.1 elsewhere. The page content has no say, so the outcome depends on the gap alone.
    stitcher.setScoreSeam([&](int overlap, float) {
        return overlap == 600 ? best : overlap == otherOverlap ? other : 0.1f;
    });
    const LocalStitchResult result = stitcher.addFrameVertical(rowsOf(page, 200, 800), std::nullopt, false);
    QCOMPARE(result.success, accepted);
    if (accepted) {
        QCOMPARE(result.overlapHeight, 600);
        QCOMPARE(result.confidence, best);
    } else {
        QCOMPARE(result.message, QStringLiteral("页面对称重复，请换速度滚动"));
        // The gap differs from row to row, so the text is matched up to the equals sign.
        QVERIFY(logHas(m_log, QStringLiteral("匹配模糊 gap=")));
    }
}

// Up to 40 candidates are all scored; from 41 on, every second one is. 100…140 is 41 overlaps,
// giving 100, 102 … 140 = 21 scores, while 100…139 is 40 overlaps and gives 40 scores.
void StitcherTest::coarsePassStep_data()
{
    QTest::addColumn<int>("hi");
    QTest::addColumn<int>("scored");
    QTest::newRow("41 overlaps: every second") << 140 << 21;
    QTest::newRow("40 overlaps: every one") << 139 << 40;
}

void StitcherTest::coarsePassStep()
{
    QFETCH(int, hi);
    QFETCH(int, scored);
    // A flat page fails before the refinement: only the coarse pass is scored.
    const QImage frame = flatPage(300, 400);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    QList<int> overlaps;
    stitcher.setScoreSeam([&overlaps](int overlap, float computed) {
        overlaps.append(overlap);
        return computed;
    });
    // The range is passed in directly, which lets one frame size serve both counts. The empty
    // result confirms that no peak came out of the coarse pass.
    QVERIFY(!stitcher.findBestForwardOverlap(frame, frame, {100, hi}));
    QCOMPARE(overlaps.size(), scored);
    QCOMPARE(overlaps.first(), 100);
    // The second value tells the step apart: 101 for a step of one, 102 for a step of two. The
    // total alone would not show where the scored overlaps lie.
    QCOMPARE(overlaps.at(1), scored == 40 ? 101 : 102);
    QCOMPARE(overlaps.last(), hi);
}

void StitcherTest::hintedRangeFirst()
{
    const QImage frame = flatPage(300, 800);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(frame);
    QList<int> overlaps;
    stitcher.setScoreSeam([&overlaps](int overlap, float computed) {
        overlaps.append(overlap);
        return computed;
    });
    // A hint of 150 on 800 rows predicts an overlap of 650, and the first pass covers 120 to each
    // side: 530…770, or 240 / 2 + 1 = 121 scores. As the flat frame fails there, the full range
    // follows with 760 / 2 + 1 = 381 scores. Overlaps tried in the first pass are scored again.
    const LocalStitchResult result = stitcher.addFrameVertical(frame, 150, false);
    QCOMPARE(result.message, QStringLiteral("相似度不足(0.00)，请匀速滚动"));
    // 530…770 at every second overlap (121), then 40…800 (381).
    QCOMPARE(overlaps.size(), 121 + 381);
    QCOMPARE(overlaps.first(), 530);
    QCOMPARE(overlaps.at(120), 770);
    QCOMPARE(overlaps.at(121), 40);
    QCOMPARE(overlaps.last(), 800);
}

void StitcherTest::stepsBackWithANegativeHint()
{
    const QImage page = textPage(500, 1400, 41);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, 0, 800));
    QCOMPARE(stitcher.addFrameVertical(rowsOf(page, 300, 800), std::nullopt, false).scrollDelta, 300);
    // The frame at 100 lies 200 rows above the reference at 300, so the two share 600 rows. The
    // negative hint is what allows the search to look upward at all; backwardRefused covers its
    // absence.
    const LocalStitchResult back = stitcher.addFrameVertical(rowsOf(page, 100, 800), -200, false);
    QVERIFY(back.success);
    QCOMPARE(back.message, QStringLiteral("向上回退 200px，累计 100px"));
    QCOMPARE(back.scrollDelta, -200);
    QCOMPARE(back.overlapHeight, 600);
    QCOMPARE(back.offsetY, 0);
    QCOMPARE(back.netScrollOffset, 100);
    // A step back adds no frame to the count. It shortens the image instead: the net offset falls
    // from 300 to 100, the height from 1100 to 900, and rows 900 to 1099 are cut off.
    QCOMPARE(stitcher.frameCount(), 2);
    QCOMPARE(stitcher.totalHeight(), stitcher.anchorHeight() + 100);
    QVERIFY(stitcher.resultImage() == rowsOf(page, 0, 900));
    // Encoding must still work after the trim, when the last stored band is no longer used in
    // full.
    QVERIFY(stitcher.getResultPngData().has_value());
    QVERIFY(logHas(m_log, QStringLiteral("长截图 Stitcher: 向上回退 200px，净位移 100px")));
    // The new reference is the frame at 100: going down 250 appends after row 899.
    const LocalStitchResult down = stitcher.addFrameVertical(rowsOf(page, 350, 800), std::nullopt, false);
    QCOMPARE(down.message, QStringLiteral("向下拼接 +250px，累计 350px"));
    QVERIFY(stitcher.resultImage() == rowsOf(page, 0, 1150));
    // The preview is 280 wide, and 1150 × 280 / 500 gives 644 rows, which is still within the
    // height limit, so here the width sets the scale.
    QCOMPARE(stitcher.previewImage().size(), QSize(280, qRound(1150 * 280.0 / 500)));
}

// A step back needs a negative hint, a shift of at least 16 rows, and a shift no larger than the
// net offset. In the third row the net offset is 300 - 200 = 100 but the move up is 200, which
// would lead above the first frame.
void StitcherTest::backwardRefused_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("third");
    QTest::addColumn<std::optional<int>>("hint");
    QTest::newRow("absent hint") << 0 << 300 << 100 << std::optional<int>();
    QTest::newRow("positive hint") << 0 << 300 << 100 << std::optional<int>(200);
    QTest::newRow("shift above the net offset") << 200 << 300 << 100 << std::optional<int>(-200);
    QTest::newRow("shift below 16") << 0 << 300 << 290 << std::optional<int>(-10);
}

void StitcherTest::backwardRefused()
{
    QFETCH(int, start);
    QFETCH(int, second);
    QFETCH(int, third);
    QFETCH(std::optional<int>, hint);
    const QImage page = textPage(500, 1400, 42);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, start, 800));
    QVERIFY(stitcher.addFrameVertical(rowsOf(page, second, 800), std::nullopt, false).success);
    const int height = stitcher.totalHeight();
    const LocalStitchResult result = stitcher.addFrameVertical(rowsOf(page, third, 800), hint, false);
    QVERIFY(!result.success);
    // The exact refusal depends on what the forward search makes of a frame that lies above its
    // reference, so the test asks just that the message is not the one for a step back.
    QVERIFY2(!result.message.startsWith(QStringLiteral("向上")), qPrintable(result.message));
    QCOMPARE(stitcher.totalHeight(), height);
    // The offset must still describe the second frame, for example 300 - 200 = 100 in the third
    // row. A changed offset would make the next append land on the wrong row.
    QCOMPARE(stitcher.netScrollOffset(), second - start);
}

void StitcherTest::trustedHint()
{
    // A 16-row move on 800 rows is "too little" for the general search; the
    // trusted match takes a hint of 5 as 16 and appends it.
    const QImage page = textPage(500, 900, 51);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, 0, 800));
    // The untrusted try comes first and is refused, which leaves the reference at row 0. The very
    // same frame can therefore be offered again below, with trust as the one difference.
    const LocalStitchResult untrusted = stitcher.addFrameVertical(rowsOf(page, 16, 800), 5, false);
    QCOMPARE(untrusted.message, QStringLiteral("滚动过小，请再多滚一点"));
    const LocalStitchResult trusted = stitcher.addFrameVertical(rowsOf(page, 16, 800), 5, true);
    QCOMPARE(trusted.message, QStringLiteral("向下拼接 +16px，累计 16px"));
    QCOMPARE(trusted.overlapHeight, 784);
    QVERIFY(logHas(m_log, QStringLiteral("长截图 Stitcher: 自动滚动信任拼接 overlap=784 delta=16 ncc=1.000")));
    QVERIFY(stitcher.resultImage() == rowsOf(page, 0, 816));
}

// firstGeneral is the predicted overlap less 120, but not below 40. A hint of 780 predicts 20, so
// the search starts at 40; a hint of 100 predicts 700 and starts at 580; a hint of 50 predicts 750
// and starts at 630.
void StitcherTest::trustedFallbacks_data()
{
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("hint");
    QTest::addColumn<bool>("lowScores");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("firstGeneral");
    QTest::newRow("expected outside the range") << 200 << 780 << false << QStringLiteral("向下拼接 +200px，累计 200px")
                                                << 40;
    QTest::newRow("identical frames") << 0 << 100 << false << QStringLiteral("滚动过小，请再多滚一点") << 580;
    QTest::newRow("score under 0.32") << 200 << 50 << true << QStringLiteral("向下拼接 +200px，累计 200px") << 630;
}

void StitcherTest::trustedFallbacks()
{
    QFETCH(int, moved);
    QFETCH(int, hint);
    QFETCH(bool, lowScores);
    QFETCH(QString, message);
    QFETCH(int, firstGeneral);
    const QImage page = textPage(500, 1100, 52);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, 0, 800));
    QList<int> overlaps;
    // A hint of 50 predicts overlap 750, and the trusted match tries 24 to each side: 726…774,
    // which is 49 candidates. All of them are forced to 0.1, under the limit of 0.32. The true
    // overlap of 600 lies outside this band, so the general search can still find it.
    stitcher.setScoreSeam([&](int overlap, float computed) {
        overlaps.append(overlap);
        return lowScores && overlap >= 726 && overlap <= 774 ? 0.1f : computed;
    });
    const LocalStitchResult result = stitcher.addFrameVertical(rowsOf(page, moved, 800), hint, true);
    QCOMPARE(result.message, message);
    QVERIFY(!logHas(m_log, QStringLiteral("自动滚动信任拼接")));
    // The general search starts on the hinted range of the same hint.
    const qsizetype trustedCandidates = lowScores ? 49 : 0;
    // In the first two rows the trusted match gives up before scoring anything, so the first
    // recorded overlap already belongs to the general search. The size check must precede at(),
    // which asserts on an index out of range.
    QVERIFY(overlaps.size() > trustedCandidates);
    QCOMPARE(overlaps.at(trustedCandidates), firstGeneral);
}

void StitcherTest::sizeOutOfRange()
{
    const QImage page = textPage(600, 1400, 61);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    // The limit is inclusive: the first append reaches exactly 1000 rows and passes, while the
    // next would need 1200 and is refused.
    stitcher.setMaximumSide(1000);
    stitcher.addInitialFrame(rowsOf(page, 0, 800));
    QVERIFY(stitcher.addFrameVertical(rowsOf(page, 200, 800), std::nullopt, false).success);
    const LocalStitchResult refused = stitcher.addFrameVertical(rowsOf(page, 400, 800), std::nullopt, false);
    QVERIFY(!refused.success);
    QCOMPARE(refused.message, QStringLiteral("拼接结果尺寸异常 (600x1200)"));
    // The match itself succeeded, so its overlap is still reported. Just the append is refused,
    // which is why scrollDelta is 0 and the counters below keep the values of the previous step.
    QCOMPARE(refused.overlapHeight, 600);
    QCOMPARE(refused.scrollDelta, 0);
    QCOMPARE(stitcher.frameCount(), 2);
    QCOMPARE(stitcher.totalHeight(), 1000);
    QCOMPARE(stitcher.netScrollOffset(), 200);
    QVERIFY(stitcher.resultImage() == rowsOf(page, 0, 1000));
}

void StitcherTest::failedStripChangesNothing()
{
    // No memory for the new band: the step fails whole, the counters, the
    // reference and the height stay, and the next frame is measured against
    // the same first frame (300 rows from it, not 100 from the refused one).
    const QImage page = textPage(600, 1400, 62);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, 0, 800));
    // A null image is also what QImage returns when it cannot allocate its pixels, so the stitcher
    // meets the same condition without memory really running out.
    stitcher.setStripCutter([](const QImage &, const QRect &) { return QImage(); });
    const LocalStitchResult failed = stitcher.addFrameVertical(rowsOf(page, 200, 800), std::nullopt, false);
    QVERIFY(!failed.success);
    QCOMPARE(failed.message, QStringLiteral("拼接结果尺寸异常 (600x1000)"));
    QCOMPARE(failed.netScrollOffset, 0);
    QCOMPARE(stitcher.frameCount(), 1);
    QCOMPARE(stitcher.netScrollOffset(), 0);
    QCOMPARE(stitcher.totalHeight(), 800);
    stitcher.setStripCutter([](const QImage &frame, const QRect &rect) { return frame.copy(rect); });
    const LocalStitchResult next = stitcher.addFrameVertical(rowsOf(page, 300, 800), std::nullopt, false);
    QCOMPARE(next.message, QStringLiteral("向下拼接 +300px，累计 300px"));
    // This relation must hold after every vertical step, here 1100 = 800 + 300. A failed step that
    // had already moved the offset would break it.
    QCOMPARE(stitcher.totalHeight(), stitcher.anchorHeight() + stitcher.netScrollOffset());
    QVERIFY(stitcher.resultImage() == rowsOf(page, 0, 1100));
}

void StitcherTest::framesOfOtherWidths()
{
    const QImage page = textPage(600, 1400, 64);
    // A narrower frame's new rows are stretched to the stitched width.
    LongScreenshotStitcher narrower(LocalStitchDirection::vertical);
    narrower.addInitialFrame(rowsOf(page, 0, 800, 600));
    // The frames share just their left 500 columns, so the match has to come from those. The
    // overlap is still 600 rows, as if the widths were equal.
    const LocalStitchResult joined = narrower.addFrameVertical(rowsOf(page, 200, 800, 500), std::nullopt, false);
    QCOMPARE(joined.message, QStringLiteral("向下拼接 +200px，累计 200px"));
    QCOMPARE(narrower.totalWidth(), 600);
    QImage image = narrower.resultImage();
    QVERIFY(image.copy(0, 0, 600, 800) == rowsOf(page, 0, 800, 600));
    // The expected band repeats the stretch with the same scaling mode. Smooth scaling blends
    // neighbouring pixels, so any other mode, or scaling a taller piece, would not compare equal.
    const QImage band = page.copy(0, 800, 500, 200).scaled(600, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY(image.copy(0, 800, 600, 200) == band.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // The decoder picks its own pixel format, so both sides are converted to RGB32 before they are
    // compared.
    QVERIFY(QImage::fromData(*narrower.getResultPngData(), "PNG").convertToFormat(QImage::Format_RGB32)
            == image.convertToFormat(QImage::Format_RGB32));

    // A wider one widens the image; what was there keeps its own width.
    LongScreenshotStitcher wider(LocalStitchDirection::vertical);
    wider.addInitialFrame(rowsOf(page, 0, 800, 500));
    QVERIFY(wider.addFrameVertical(rowsOf(page, 200, 800, 600), std::nullopt, false).success);
    QCOMPARE(wider.totalWidth(), 600);
    image = wider.resultImage();
    QVERIFY(image.copy(0, 0, 500, 800) == rowsOf(page, 0, 800, 500));
    // Column 550 at row 400 lies to the right of the first frame, which is just 500 wide. It must
    // be fully transparent rather than stretched or filled with leftover memory.
    QCOMPARE(image.pixel(550, 400), qRgba(0, 0, 0, 0));
    QVERIFY(image.copy(0, 800, 600, 200) == page.copy(0, 800, 600, 200));
    QCOMPARE(wider.previewImage().size(), QSize(280, qRound(1000 * 280.0 / 600)));
}

void StitcherTest::resetStartsAgain_data()
{
    QTest::addColumn<bool>("inPieces");
    QTest::newRow("reset") << false;
    QTest::newRow("released in pieces") << true;
}

void StitcherTest::resetStartsAgain()
{
    QFETCH(bool, inPieces);
    const QImage page = textPage(400, 900, 63);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, 0, 600));
    // Two appends precede the reset, so there is more than the first frame to let go of. Both ways
    // of letting go must end in the same empty state.
    QVERIFY(stitcher.addFrameVertical(rowsOf(page, 200, 600), std::nullopt, false).success);
    QVERIFY(stitcher.addFrameVertical(rowsOf(page, 300, 600), std::nullopt, false).success);
    if (inPieces)
        stitcher.releaseInPieces();
    else
        stitcher.reset();
    QCOMPARE(stitcher.frameCount(), 0);
    QCOMPARE(stitcher.totalHeight(), 0);
    QCOMPARE(stitcher.totalWidth(), 0);
    QCOMPARE(stitcher.netScrollOffset(), 0);
    QCOMPARE(stitcher.anchorHeight(), 0);
    QVERIFY(stitcher.resultImage().isNull());
    QVERIFY(stitcher.previewImage().isNull());
    QVERIFY(!stitcher.getResultPngData());
    // The direction is a setting, not captured data, so it survives the reset and the stitcher can
    // be used again at once.
    QCOMPARE(stitcher.direction(), LocalStitchDirection::vertical);
    // After a reset, the next frame given to the ordinary add call becomes the first frame. The
    // image starts at that frame's own top row, with no trace of the earlier offset.
    const LocalStitchResult first = stitcher.addFrameVertical(rowsOf(page, 300, 600), std::nullopt, false);
    QVERIFY(first.success);
    QCOMPARE(first.message, QStringLiteral("首帧已记录"));
    QCOMPARE(first.confidence, 1.0f);
    QCOMPARE(stitcher.frameCount(), 1);
    QVERIFY(stitcher.resultImage() == rowsOf(page, 300, 600));
}

// --- horizontal ------------------------------------------------------------

void StitcherTest::horizontalRange()
{
    const QImage narrow = noisePage(19, 200, 70);
    LongScreenshotStitcher stitcher(LocalStitchDirection::horizontal);
    QList<int> overlaps;
    stitcher.setScoreSeam([&overlaps](int overlap, float computed) {
        overlaps.append(overlap);
        return computed;
    });
    // The return value is not needed, as the recorded overlaps show the range. A twentieth of 19
    // is less than 1, so the range starts at 1, and 19 candidates are few enough to be scored one
    // by one.
    stitcher.findHorizontalOverlap(narrow, narrow);
    QCOMPARE(overlaps.size(), 19);
    QCOMPARE(overlaps.first(), 1);
    QCOMPARE(overlaps.last(), 19);

    // One column leaves no usable range, so the frame is refused before any matching, with a
    // message that differs from the vertical one.
    const QImage single = noisePage(1, 200, 71);
    stitcher.addInitialFrame(single);
    const LocalStitchResult result = stitcher.addFrameHorizontal(single, std::nullopt);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("帧尺寸过小，无法匹配"));
    QCOMPARE(result.offsetX, 0);
}

void StitcherTest::horizontalAppend()
{
    const QImage page = textPage(1400, 200, 72);
    LongScreenshotStitcher stitcher(LocalStitchDirection::horizontal);
    stitcher.addInitialFrame(columnsOf(page, 0, 1000));
    const LocalStitchResult result = stitcher.addFrameHorizontal(columnsOf(page, 300, 1000), std::nullopt);
    QVERIFY(result.success);
    // The shift is 300, the shared part 1000 - 300 = 700 columns and the new width 1300. The
    // vertical members stay 0, so a reader of the result must pick the pair that fits the
    // direction.
    QCOMPARE(result.offsetX, 300);
    QCOMPARE(result.overlapWidth, 700);
    QCOMPARE(result.offsetY, 0);
    QCOMPARE(result.overlapHeight, 0);
    QCOMPARE(result.matchedPoints, 16 * 18);
    QCOMPARE(result.scrollDelta, 300);
    QCOMPARE(result.message, QStringLiteral("向右拼接 +300px，累计 300px"));
    QCOMPARE(stitcher.totalWidth(), 1300);
    QCOMPARE(stitcher.totalHeight(), 200);
    QVERIFY(stitcher.resultImage() == columnsOf(page, 0, 1300));
    QVERIFY(logHas(m_log, QStringLiteral("长截图 Stitcher: NCC 水平匹配 — bestOverlap=700, bestNCC=1.0000, offsetX=300")));
}

void StitcherTest::horizontalRefusals_data()
{
    QTest::addColumn<QImage>("page");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("moved");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("overlapWidth");
    QTest::newRow("identical") << textPage(1100, 200, 73) << 1000 << 0 << QStringLiteral("检测到反向滚动或无滚动") << 0;
    // One shared column of 39 is 1 / 39 = 2.6 %. Noise is used because a single column of it is
    // unlike any other, so an overlap this thin can still win the search and be refused for its
    // size alone.
    QTest::newRow("39 columns, overlap 1") << noisePage(80, 200, 74) << 39 << 38
                                           << QStringLiteral("重叠区域过小 (2.6%)，滚动可能过大") << 1;
    // 980 of 1000 columns is 98.0 %: the match is right, but too little is new to be worth a step.
    QTest::newRow("980 of 1000") << textPage(1100, 200, 75) << 1000 << 20
                                 << QStringLiteral("重叠区域过大 (98.0%)，几乎无滚动") << 980;
}

void StitcherTest::horizontalRefusals()
{
    QFETCH(QImage, page);
    QFETCH(int, width);
    QFETCH(int, moved);
    QFETCH(QString, message);
    QFETCH(int, overlapWidth);
    LongScreenshotStitcher stitcher(LocalStitchDirection::horizontal);
    stitcher.addInitialFrame(columnsOf(page, 0, width));
    const LocalStitchResult result = stitcher.addFrameHorizontal(columnsOf(page, moved, width), std::nullopt);
    QVERIFY(!result.success);
    QCOMPARE(result.message, message);
    // Unlike scrollDelta, which stays 0 because nothing was appended, offsetX reports the shift
    // that was measured, even in a refusal.
    QCOMPARE(result.offsetX, moved);
    QCOMPARE(result.overlapWidth, overlapWidth);
    QCOMPARE(result.scrollDelta, 0);
    QCOMPARE(stitcher.frameCount(), 1);
    QCOMPARE(stitcher.totalWidth(), width);
}

void StitcherTest::horizontalLowScoreKeepsTheMatch()
{
    const QImage page = textPage(1400, 200, 76);
    LongScreenshotStitcher stitcher(LocalStitchDirection::horizontal);
    stitcher.addInitialFrame(columnsOf(page, 0, 1000));
    // A correlation is at most 1, so every other overlap ends at 0.4 or less. 700 therefore stays
    // the best match while its own score of 0.5 is still too low to accept.
    stitcher.setScoreSeam([](int overlap, float computed) { return overlap == 700 ? 0.5f : computed * 0.4f; });
    const LocalStitchResult result = stitcher.addFrameHorizontal(columnsOf(page, 300, 1000), std::nullopt);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("匹配置信度过低 (0.50)，请尝试缓慢滚动"));
    QCOMPARE(result.offsetX, 300);
    QCOMPARE(result.overlapWidth, 700);
    QCOMPARE(result.matchedPoints, 0);
    // The rejected score and position are handed back, whereas the vertical refusals report a
    // confidence of 0. matchedPoints is 0 here because nothing was accepted.
    QCOMPARE(result.confidence, 0.5f);
    QCOMPARE(stitcher.totalWidth(), 1000);
}

// The hints are absent, wrong, negative and far larger than the 600-column frame. All must lead to
// the same shift of 240 and overlap of 360, so a horizontal caller gains nothing by passing one.
void StitcherTest::horizontalIgnoresTheHint_data()
{
    QTest::addColumn<std::optional<int>>("hint");
    QTest::newRow("none") << std::optional<int>();
    QTest::newRow("50") << std::optional<int>(50);
    QTest::newRow("-300") << std::optional<int>(-300);
    QTest::newRow("5000") << std::optional<int>(5000);
}

void StitcherTest::horizontalIgnoresTheHint()
{
    QFETCH(std::optional<int>, hint);
    const QImage page = textPage(900, 160, 77);
    LongScreenshotStitcher stitcher(LocalStitchDirection::horizontal);
    stitcher.addInitialFrame(columnsOf(page, 0, 600));
    const LocalStitchResult result = stitcher.addFrameHorizontal(columnsOf(page, 240, 600), hint);
    QCOMPARE(result.message, QStringLiteral("向右拼接 +240px，累计 240px"));
    QCOMPARE(result.overlapWidth, 360);
    QVERIFY(stitcher.resultImage() == columnsOf(page, 0, 840));
}

void StitcherTest::horizontalTallerFrame()
{
    const QImage page = textPage(1400, 210, 78);
    LongScreenshotStitcher stitcher(LocalStitchDirection::horizontal);
    stitcher.addInitialFrame(page.copy(0, 0, 1000, 200));
    // The first frame has 200 rows and this one 210, so the match has to come from the shared
    // rows. The stitched image then takes the larger height.
    const LocalStitchResult result = stitcher.addFrameHorizontal(page.copy(300, 0, 1000, 210), std::nullopt);
    QVERIFY(result.success);
    QCOMPARE(stitcher.totalWidth(), 1300);
    QCOMPARE(stitcher.totalHeight(), 210);
    const QImage image = stitcher.resultImage();
    QVERIFY(image.copy(0, 0, 1000, 200) == page.copy(0, 0, 1000, 200));
    QVERIFY(image.copy(1000, 0, 300, 210) == page.copy(1000, 0, 300, 210));
    // Below the shorter left part nothing is drawn.
    QCOMPARE(image.pixel(500, 205), qRgba(0, 0, 0, 0));
    // The image is wider than it is tall, so the width of 280 sets the scale: 210 × 280 / 1300 is
    // 45.2, rounded to 45 rows.
    QCOMPARE(stitcher.previewImage().size(), QSize(280, qRound(210 * 280.0 / 1300)));
}

void StitcherTest::horizontalFailedStripChangesNothing()
{
    const QImage page = textPage(1400, 200, 79);
    LongScreenshotStitcher stitcher(LocalStitchDirection::horizontal);
    stitcher.addInitialFrame(columnsOf(page, 0, 1000));
    stitcher.setStripCutter([](const QImage &, const QRect &) { return QImage(); });
    const LocalStitchResult failed = stitcher.addFrameHorizontal(columnsOf(page, 200, 1000), std::nullopt);
    QCOMPARE(failed.message, QStringLiteral("拼接结果尺寸异常 (1200x200)"));
    QCOMPARE(stitcher.frameCount(), 1);
    QCOMPARE(stitcher.totalWidth(), 1000);
    stitcher.setStripCutter([](const QImage &frame, const QRect &rect) { return frame.copy(rect); });
    // The shift is measured from the first frame, 300 columns, and not from the refused one, which
    // would have given 100. This shows that the failed step left the reference alone.
    QCOMPARE(stitcher.addFrameHorizontal(columnsOf(page, 300, 1000), std::nullopt).message,
             QStringLiteral("向右拼接 +300px，累计 300px"));
    QVERIFY(stitcher.resultImage() == columnsOf(page, 0, 1300));
}

// --- long runs -------------------------------------------------------------

namespace {

// Adds every frame on a second thread while this one reads what the session
// reads between steps; fails the test on a counter going back.
template<typename Add>
void addWhileReading(LongScreenshotStitcher &stitcher, int frames, Add add, int *readsOut)
{
    // Set by the worker after its last frame and polled by the reading loop. It must be atomic
    // because two threads touch it without a lock.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Starts at 1, as the caller has already added frame 0. Without that first frame the
        // preview would be null and the loop below would report a failure.
        for (int i = 1; i < frames; ++i)
            add(i);
        done = true;
    });
    int reads = 0;
    int lastCount = 0;
    int lastExtent = 0;
    // Failures are gathered here instead of being checked with QVERIFY in the loop. That macro
    // returns from the function, and destroying a std::thread that has not been joined ends the
    // program.
    bool ordered = true;
    while (!done) {
        // The count and the extent are read by separate calls, and a frame may be added in
        // between, so each is compared with its own earlier value and not with the other. The run
        // must not step back, or the extent would rightly shrink.
        const int count = stitcher.frameCount();
        const int extent = stitcher.direction() == LocalStitchDirection::vertical ? stitcher.totalHeight()
                                                                                 : stitcher.totalWidth();
        const QImage preview = stitcher.previewImage();
        ordered = ordered && count >= lastCount && extent >= lastExtent && !preview.isNull()
                  && preview.width() <= LongScreenshotStitcher::kPreviewWidth
                  && preview.height() <= LongScreenshotStitcher::kPreviewHeight;
        lastCount = count;
        lastExtent = extent;
        ++reads;
    }
    // join() also makes everything the worker wrote visible to the caller, so its result list may
    // be read afterwards. A broken order is then passed on as -1, which fails the callers' check
    // for a count above 0.
    worker.join();
    *readsOut = ordered ? reads : -1;
}

} // namespace

void StitcherTest::longVerticalRun()
{
    // A fixed seed gives the same offsets on every run. Each step is 60 to 240 rows on a 400-row
    // frame, which leaves an overlap of 160 to 340.
    QRandomGenerator random(2024);
    QList<int> offsets{0};
    for (int i = 1; i < 120; ++i)
        offsets.append(offsets.last() + 60 + int(random.bounded(181)));
    const QImage page = textPage(300, offsets.last() + 400, 80);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    stitcher.addInitialFrame(rowsOf(page, 0, 400));
    // Sized before the worker starts, so each step writes its own existing element and the list
    // does not grow while the thread runs. Element 0 stays unused.
    QList<LocalStitchResult> results(120);
    int reads = 0;
    addWhileReading(
        stitcher, 120,
        [&](int i) {
            const int moved = offsets.at(i) - offsets.at(i - 1);
            // Plain, hinted and trusted steps in turn.
            const std::optional<int> hint = i % 3 == 0 ? std::nullopt : std::optional<int>(moved);
            // Remainder 0 gives no hint, 1 a hint for the ordinary search, and 2 the same hint
            // with trust. Consecutive steps thus take different paths and must agree on the same
            // reference.
            results[i] = stitcher.addFrameVertical(rowsOf(page, offsets.at(i), 400), hint, i % 3 == 2);
        },
        &reads);
    QVERIFY2(reads > 0, "a counter went back or the preview was missing");
    // The results are checked after the run, because a failing QVERIFY2 inside the lambda would
    // leave just the lambda and let the worker go on.
    for (int i = 1; i < 120; ++i)
        QVERIFY2(results.at(i).success && results.at(i).scrollDelta == offsets.at(i) - offsets.at(i - 1),
                 qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(results.at(i).message)));
    QCOMPARE(stitcher.frameCount(), 120);
    const int height = offsets.last() + 400;
    QCOMPARE(stitcher.totalHeight(), height);
    const QImage image = stitcher.resultImage();
    QVERIFY(image == rowsOf(page, 0, height));
    const auto png = stitcher.getResultPngData();
    QVERIFY(png.has_value());
    const QImage decoded = QImage::fromData(*png, "PNG");
    QVERIFY(decoded.convertToFormat(QImage::Format_RGB32) == image.convertToFormat(QImage::Format_RGB32));
    const QImage preview = stitcher.previewImage();
    // The page is at least 119 × 60 + 400 = 7540 rows tall, so the height limit of 696 sets the
    // scale and the width comes to 28 pixels at most.
    const QSize fitted(qRound(300 * 696.0 / height), 696);
    QCOMPARE(preview.size(), fitted);
    const QImage direct = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Both previews are saved before they are compared, so they are there to look at when the
    // comparison fails.
    saveArtifact(preview, QStringLiteral("stitcher_preview_vertical.png"));
    saveArtifact(direct, QStringLiteral("stitcher_preview_vertical_direct.png"));
    QVERIFY2(previewsAgree(preview, direct), qPrintable(QString::number(meanDifference(preview, direct))));
}

void StitcherTest::recycledRowsBackAndForth_data()
{
    QTest::addColumn<bool>("callerKeepsFrames");
    QTest::newRow("frames dropped after the step") << false;
    QTest::newRow("frames kept by the caller") << true;
}

void StitcherTest::recycledRowsBackAndForth()
{
    // New rows go into frame-sized slabs, reused from the reference a step
    // lets go. Steps back free the slab rows past the kept height, across a
    // slab's start too; a frame the caller still holds is never written.
    QFETCH(bool, callerKeepsFrames);
    QRandomGenerator random(2026);
    QList<int> offsets{0};
    // Back by 40 to 230 every fifth step (even: the backward search steps by
    // two rows), some within the newest slab, some past its first row.
    for (int i = 1; i < 48; ++i) {
        // 40 + 2 × 95 = 230 is the largest step back. It is always preceded by four steps down of
        // at least 60, or 240 rows together, so the net offset gains at least 10 in every group of
        // five. It therefore stays above 0, and no step back is refused for reaching above the
        // first frame.
        const int back = 40 + 2 * int(random.bounded(96));
        offsets.append(offsets.last() + (i % 5 == 0 ? -back : 60 + int(random.bounded(181))));
    }
    // The last offset need not be the furthest, because the run moves both ways, so the page
    // height follows from the largest one.
    int reach = 0;
    for (const int offset : std::as_const(offsets))
        reach = std::max(reach, offset);
    const QImage page = textPage(300, reach + 400, 82);
    LongScreenshotStitcher stitcher(LocalStitchDirection::vertical);
    // The first frame is kept in both data rows, so that index i in this list matches index i in
    // offsets when the others are added.
    QList<QImage> kept{rowsOf(page, 0, 400)};
    stitcher.addInitialFrame(kept.first());
    for (int i = 1; i < offsets.size(); ++i) {
        const int moved = offsets.at(i) - offsets.at(i - 1);
        const QImage frame = rowsOf(page, offsets.at(i), 400);
        // A kept copy shares its pixels with the frame handed to the stitcher. If the stitcher
        // wrote new rows into that memory, the copy here would change too, which the last loop
        // would notice.
        if (callerKeepsFrames)
            kept.append(frame);
        // Steps up need the negative hint to be considered; steps down go without one and use the
        // full range.
        const LocalStitchResult result =
            stitcher.addFrameVertical(frame, moved < 0 ? std::optional<int>(moved) : std::nullopt, false);
        QVERIFY2(result.success && result.scrollDelta == moved,
                 qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(result.message)));
        // The whole image is compared after each step, not just at the end, because later rows
        // could cover a wrong one. After a step back this also checks that the cut-off rows are
        // gone.
        QVERIFY2(stitcher.resultImage() == rowsOf(page, 0, offsets.at(i) + 400), qPrintable(QString::number(i)));
    }
    // Runs over kept, not over offsets: when frames are dropped, it holds just the first one.
    for (int i = 0; i < kept.size(); ++i)
        QVERIFY2(kept.at(i) == rowsOf(page, offsets.at(i), 400), qPrintable(QString::number(i)));
}

void StitcherTest::longHorizontalRun()
{
    // Steps of 100 to 300 columns on a 500-column frame leave an overlap of 200 to 400. All go
    // without a hint, as the horizontal search does not use one.
    QRandomGenerator random(2025);
    QList<int> offsets{0};
    for (int i = 1; i < 60; ++i)
        offsets.append(offsets.last() + 100 + int(random.bounded(201)));
    const QImage page = textPage(offsets.last() + 500, 200, 81);
    LongScreenshotStitcher stitcher(LocalStitchDirection::horizontal);
    stitcher.addInitialFrame(columnsOf(page, 0, 500));
    QList<LocalStitchResult> results(60);
    int reads = 0;
    addWhileReading(
        stitcher, 60,
        [&](int i) { results[i] = stitcher.addFrameHorizontal(columnsOf(page, offsets.at(i), 500), std::nullopt); },
        &reads);
    QVERIFY2(reads > 0, "a counter went back or the preview was missing");
    for (int i = 1; i < 60; ++i)
        QVERIFY2(results.at(i).success && results.at(i).scrollDelta == offsets.at(i) - offsets.at(i - 1),
                 qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(results.at(i).message)));
    const int width = offsets.last() + 500;
    QCOMPARE(stitcher.totalWidth(), width);
    const QImage image = stitcher.resultImage();
    QVERIFY(image == columnsOf(page, 0, width));
    const auto png = stitcher.getResultPngData();
    QVERIFY(png.has_value());
    QVERIFY(QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32)
            == image.convertToFormat(QImage::Format_RGB32));
    const QImage preview = stitcher.previewImage();
    // The page is at least 59 × 100 + 500 = 6400 columns wide, so the width of 280 is the limit
    // and the preview is at most 9 rows high.
    const QSize fitted(280, qRound(200 * 280.0 / width));
    QCOMPARE(preview.size(), fitted);
    QVERIFY(previewsAgree(preview, image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}
