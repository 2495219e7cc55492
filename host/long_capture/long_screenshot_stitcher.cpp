/*
 * Joins successive frames of a scrolling view into one long image, held as a list of strips
 * instead of one growing bitmap. A new frame is compared with m_lastFrame by correlating sampled
 * luminance, and the best overlap tells how many rows or columns are new. Those are appended as
 * strips, while a vertical move back cuts strips off the end. After the strips change, the size
 * counters have to be published before the preview is drawn, because the preview takes its scale
 * from them. m_stateLock guards the strips and the reference frame; m_previewLock guards just the
 * finished preview, so showing it does not wait for a match.
 */
#include "host/long_capture/long_screenshot_stitcher.h"

#include "host/long_capture/long_capture_log.h"
#include "host/long_capture/png_encoder.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace corvana::host {

namespace {

// Smallest shift, in pixels, that changes the vertical result. A smaller forward move leaves the
// reference frame in place, and a smaller backward move is not accepted as a match.
constexpr int kMinimumShift = 16;
constexpr float kAcceptScore = 0.55f;
// Lower than kAcceptScore because the trusted search looks at most 24 rows to either side of the
// expected overlap, where a weak score still has the hint behind it.
constexpr float kTrustedMinimumScore = 0.32f;
constexpr qint64 kLargestJoinedSide = 4294967295LL;
// A QImage holds int rows of int bytes.
constexpr qint64 kLargestImageSide = qint64(INT_MAX) / 4;

// The rest of the code reads pixels as 32-bit QRgb and copies rows at 4 bytes per pixel, so frames
// and cut bands pass through here first. A frame already in that format comes back as a shared
// copy without a pixel being touched.
QImage toStitchFormat(const QImage &frame)
{
    if (frame.isNull() || frame.format() == QImage::Format_ARGB32_Premultiplied)
        return frame;
    return frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Luminance of the premultiplied pixel, as the matching has always read it.
inline float stitchLuminance(QRgb pixel)
{
    // The weights add up to 1, so the result runs from 0 to 255. Because the channels are
    // premultiplied, a fully transparent pixel counts as black.
    return 0.299f * float(qRed(pixel)) + 0.587f * float(qGreen(pixel)) + 0.114f * float(qBlue(pixel));
}

inline float lumaAt(const QImage &image, int x, int y)
{
    // constScanLine keeps a shared image from detaching, which would copy the whole frame for one
    // pixel. Neither x nor y is checked.
    return stitchLuminance(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]);
}

// Running sums of one candidate's pairs, in 32-bit float like the score.
// The sums are taken about the first pair: the correlation is the same, but a
// flat strip sums to exact zeros. Raw squares of ~240 over hundreds of pairs
// pass 2^24, and their rounding left a flat strip a variance of a few tenths,
// which scored it 1.0 and made every text page with blank line gaps at the
// sampled rows look repeated.
struct PairSums
{
    float sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    float x0 = 0, y0 = 0;
    int n = 0;

    void add(float rawX, float rawY)
    {
        // The first pair becomes the origin and so adds zeros to the sums. A strip of constant 240
        // then adds 0 for its other pairs too, and its variance is exactly 0.
        if (n == 0) {
            x0 = rawX;
            y0 = rawY;
        }
        const float x = rawX - x0;
        const float y = rawY - y0;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        ++n;
    }

    // Normalised cross-correlation; nothing for a candidate without pairs.
    [[nodiscard]] std::optional<float> score() const
    {
        // No pairs and a flat strip are different answers: the first makes the caller skip the
        // candidate, the second is a real score of 0. Example: pairs (10, 20) and (20, 40) are
        // stored as (0, 0) and (10, 20), giving vx = 25, vy = 100, s = 50 and a covariance of 100
        // - 50 = 50, so the score is 1.
        if (n == 0)
            return std::nullopt;
        const float count = float(n);
        const float mx = sx / count;
        const float my = sy / count;
        // Rounding can push a variance slightly below zero; without the clamp the square root
        // could become NaN, and a NaN score fails the comparisons that pick the best candidate.
        const float vx = std::max(0.0f, sxx / count - mx * mx);
        const float vy = std::max(0.0f, syy / count - my * my);
        const float s = std::sqrt(vx * vy);
        // If either side is flat there is nothing to correlate. Returning 0 avoids a division by
        // zero and stays below both acceptance limits.
        if (s <= 0.001f)
            return 0.0f;
        return (sxy / count - mx * my) / s;
    }
};

// Sampled columns c, 2c, … below W − c, with their luminance on every row of
// a frame: the vertical searches read only these.
struct ColumnLuma
{
    std::vector<int> columns;
    std::vector<float> values; // row-major, columns.size() per row
    int rows = 0;

    // Neither index is checked here; scoreRows tests the row before it reads and takes the smaller
    // column count of the two frames.
    [[nodiscard]] float at(int row, size_t column) const { return values[size_t(row) * columns.size() + column]; }
};

// Leaves out a margin of one step at both edges. A width of 1000 with step 35 gives 35, 70, … 945,
// which is 27 columns. A width of 2 with step 1 gives none; the candidates then have no pairs, and
// the search finds no match.
std::vector<int> sampledColumns(int width, int step)
{
    std::vector<int> columns;
    for (int x = step; x < width - step; x += step)
        columns.push_back(x);
    return columns;
}

// Luminance is worked out once per frame, so trying hundreds of overlaps costs array reads instead
// of pixel conversions. The columns must lie inside the image; callers derive them from the
// narrower of the two frames.
ColumnLuma columnLuma(const QImage &image, const std::vector<int> &columns)
{
    ColumnLuma luma;
    luma.columns = columns;
    luma.rows = image.height();
    luma.values.resize(size_t(luma.rows) * columns.size());
    float *out = luma.values.data();
    for (int y = 0; y < luma.rows; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (const int x : columns)
            *out++ = stitchLuminance(line[x]);
    }
    return luma;
}

// Pairs reference row refStart + k with new row newStart + k over the
// sampled rows k = 0, r, 2r, … below `overlap`.
std::optional<float> scoreRows(const ColumnLuma &ref, const ColumnLuma &fresh, int overlap, int refStart,
                               int newStart)
{
    PairSums sums;
    // The number of sampled rows stays nearly constant however large the overlap is. An overlap of
    // 400 steps by 25 and reads 16 rows, one of 47 steps by 2 and reads 24, and one below 32 reads
    // each row.
    const int step = std::max(1, overlap / 16);
    const size_t columns = std::min(ref.columns.size(), fresh.columns.size());
    for (int k = 0; k < overlap; k += step) {
        const int refRow = refStart + k;
        const int newRow = newStart + k;
        // A row outside either frame is skipped, not clamped: repeating an edge row would add
        // pairs that do not belong to the overlap.
        if (refRow < 0 || refRow >= ref.rows || newRow < 0 || newRow >= fresh.rows)
            continue;
        for (size_t j = 0; j < columns; ++j)
            sums.add(ref.at(refRow, j), fresh.at(newRow, j));
    }
    return sums.score();
}

QString scoreText(float score, int decimals)
{
    return QString::asprintf(decimals == 2 ? "%.2f" : decimals == 3 ? "%.3f" : "%.4f", double(score));
}

// Used when no vertical match was found. Strips, reference and offset are untouched at that point,
// so the unchanged offset is handed back and the next frame is compared with the same reference.
LocalStitchResult failedStep(const QString &message, int netScrollOffset)
{
    LocalStitchResult result;
    result.message = message;
    result.netScrollOffset = netScrollOffset;
    return result;
}

} // namespace

// Of the two limits the QImage one is smaller, INT_MAX / 4 = 536870911, so that is the ceiling
// until setMaximumSide lowers it.
LongScreenshotStitcher::LongScreenshotStitcher(LocalStitchDirection direction)
    : m_direction(direction)
    , m_maximumSide(std::min(kLargestJoinedSide, kLargestImageSide))
{
}

// Once a cutter is set, the new band of a frame comes from it instead of from the slab or QRect
// copy, and a null band refuses the step. It is called while m_stateLock is held.
void LongScreenshotStitcher::setStripCutter(StripCutter cutter)
{
    QMutexLocker locker(&m_stateLock);
    m_cutStrip = std::move(cutter);
}

// Can lower the ceiling but not raise it past the built-in limits. A side below 1 makes sizeFits
// refuse every step, since no width can be both at least 1 and at most that side.
void LongScreenshotStitcher::setMaximumSide(qint64 side)
{
    QMutexLocker locker(&m_stateLock);
    m_maximumSide = std::min(side, std::min(kLargestJoinedSide, kLargestImageSide));
}

void LongScreenshotStitcher::setScoreSeam(ScoreSeam seam)
{
    QMutexLocker locker(&m_stateLock);
    m_scoreSeam = std::move(seam);
}

// Each search passes its computed score through here before comparing it, so a seam can replace
// the score of a single overlap. Callers already hold m_stateLock.
float LongScreenshotStitcher::seamScore(int overlap, float computed) const
{
    return m_scoreSeam ? m_scoreSeam(overlap, computed) : computed;
}

int LongScreenshotStitcher::anchorWidth() const
{
    QMutexLocker locker(&m_stateLock);
    return m_anchorWidth;
}

int LongScreenshotStitcher::anchorHeight() const
{
    QMutexLocker locker(&m_stateLock);
    return m_anchorHeight;
}

int LongScreenshotStitcher::netScrollOffset() const
{
    QMutexLocker locker(&m_stateLock);
    return m_netScrollOffset;
}

// Takes no lock itself, so the caller must hold m_stateLock. Both the first strip and the
// reference are needed: without either, the next frame has to be taken as the first.
bool LongScreenshotStitcher::hasImage() const
{
    return !m_strips.isEmpty() && !m_strips.first().image.isNull() && !m_lastFrame.isNull();
}

// The totals are the bounding box of the strips, worked out afresh, so a trim shrinks them just as
// an append grows them. Strips of 600 rows at y 0 and 200 rows at y 600 give a height of 800.
void LongScreenshotStitcher::publishCounters()
{
    int width = 0;
    int height = 0;
    for (const Strip &strip : std::as_const(m_strips)) {
        width = std::max(width, strip.origin.x() + strip.drawWidth);
        height = std::max(height, strip.origin.y() + strip.rows);
    }
    m_totalWidth.store(width, std::memory_order_release);
    m_totalHeight.store(height, std::memory_order_release);
}

// Starts a new result and drops whatever was there. After a null frame hasImage still answers
// false, so the next frame added starts over as the first one.
LocalStitchResult LongScreenshotStitcher::addInitialFrame(const QImage &frame)
{
    QMutexLocker locker(&m_stateLock);
    const QImage pixels = toStitchFormat(frame);
    m_strips.clear();
    m_slab = QImage();
    // A raw pointer into m_slab's pixels. It has to be cleared together with the slab, or it would
    // point at memory the slab no longer keeps alive.
    m_slabBits = nullptr;
    m_slabRows = 0;
    m_strips.append(Strip{pixels, QPoint(0, 0), pixels.width(), pixels.height()});
    // Implicit sharing makes it the private copy: a caller that paints on its
    // frame afterwards detaches from this one.
    m_lastFrame = pixels;
    // The anchor is the size of the first frame. In the vertical path the result height equals
    // m_anchorHeight + m_netScrollOffset, which is what trimResultToNetHeight relies on.
    m_anchorHeight = pixels.height();
    m_anchorWidth = pixels.width();
    m_netScrollOffset = 0;
    m_frameCount.store(1, std::memory_order_release);
    publishCounters();
    // Has to follow publishCounters, as the preview's scale is computed from the published totals.
    rebuildPreview();

    LocalStitchResult result;
    result.success = true;
    result.confidence = 1.0f;
    result.message = QStringLiteral("首帧已记录");
    return result;
}

void LongScreenshotStitcher::reset()
{
    QMutexLocker locker(&m_stateLock);
    m_strips.clear();
    m_slab = QImage();
    m_slabBits = nullptr;
    m_slabRows = 0;
    m_lastFrame = QImage();
    m_anchorHeight = 0;
    m_anchorWidth = 0;
    m_netScrollOffset = 0;
    m_frameCount.store(0, std::memory_order_release);
    m_totalHeight.store(0, std::memory_order_release);
    m_totalWidth.store(0, std::memory_order_release);
    m_work = QImage();
    m_workSize = QSize();
    m_workCovered = QSize();
    m_workScale = 0.0;
    // Taken inside m_stateLock, the same order as in publishPreview. Taking the two locks the
    // other way round elsewhere could deadlock.
    QMutexLocker previewLocker(&m_previewLock);
    m_preview = QImage();
}

// Frees a long capture without one long stall. The images are moved out under the lock, reset
// clears the remaining state, and the memory is then given back item by item with no lock held.
void LongScreenshotStitcher::releaseInPieces()
{
    QList<Strip> strips;
    QList<QImage> kept;
    {
        QMutexLocker locker(&m_stateLock);
        strips.swap(m_strips);
        kept = {std::exchange(m_slab, QImage()), std::exchange(m_lastFrame, QImage()),
                std::exchange(m_work, QImage())};
    }
    reset();
    const auto letGo = [](auto &list) {
        while (!list.isEmpty()) {
            QElapsedTimer took;
            took.start();
            list.removeLast();
            // A strip view costs microseconds; a slab or frame given back
            // costs a millisecond or more, and then the lock is handed over.
            if (took.nsecsElapsed() > 200'000)
                QThread::msleep(1);
        }
    };
    // Strip views hold references to their slabs, so dropping m_slab here may free nothing yet; a
    // slab's memory goes with the last strip that views it.
    letGo(kept);
    letGo(strips);
}

// --- vertical path ---------------------------------------------------------

std::optional<LongScreenshotStitcher::OverlapRange> LongScreenshotStitcher::makeOverlapRange(int refH, int newH)
{
    // Overlaps from 5% of the shorter frame up to all of it. Two frames of 800 rows give 40 to
    // 800. A shorter side of 1 or 0 leaves no range, because lo is at least 1 and must stay below
    // m.
    const int m = std::min(refH, newH);
    int lo = int(0.05f * float(m));
    if (lo < 1)
        lo = 1;
    if (lo >= m)
        return std::nullopt;
    return OverlapRange{lo, m};
}

// Compares a coarse grid of about 12 by 12 points and accepts a mean luminance difference below
// 2.5 out of 255, so slight noise still counts as unchanged. Null frames or frames of different
// size are never identical.
bool LongScreenshotStitcher::imagesNearlyIdentical(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull() || a.width() != b.width() || a.height() != b.height())
        return false;
    const int width = a.width();
    const int height = a.height();
    // Below 12 rows the division would give a step of 0 and the loop would not end.
    const int rowStep = height >= 12 ? height / 12 : 1;
    const int columnStep = std::max(1, width / 12);
    float sum = 0.0f;
    int points = 0;
    for (int y = 0; y < height; y += rowStep) {
        for (int x = 0; x < width; x += columnStep) {
            sum += std::fabs(lumaAt(a, x, y) - lumaAt(b, x, y));
            ++points;
        }
    }
    return points > 0 && sum / float(points) < 2.5f;
}

// Tries the trusted hint first, then the wider search, and hands the match to the step that
// appends or trims. A frame that matches nothing changes neither the result nor the reference.
LocalStitchResult LongScreenshotStitcher::addFrameVertical(const QImage &frame, std::optional<int> scrollHint,
                                                           bool trustedHint)
{
    QMutexLocker locker(&m_stateLock);
    // addInitialFrame locks m_stateLock again on this thread, so the lock has to be a recursive
    // one.
    if (!hasImage())
        return addInitialFrame(frame);
    const QImage pixels = toStitchFormat(frame);
    // Not a copy: the reference held once can become the next slab.
    const QImage &reference = m_lastFrame;

    std::optional<VerticalMatchKind> match;
    // A trusted hint must be positive, as this shortcut finds forward moves only. When it finds
    // nothing, the same hint still narrows the first range of the ordinary search.
    if (trustedHint && scrollHint && *scrollHint > 0)
        match = matchWithTrustedAutoScrollHint(reference, pixels, *scrollHint);
    if (!match)
        match = findVerticalMatch(reference, pixels, scrollHint);
    if (!match)
        return failedStep(m_lastMatchFailureReason.value_or(QStringLiteral("画面未对齐，请再滚动一小段")),
                          m_netScrollOffset);
    return match->kind == VerticalMatchKind::forward ? applyForward(*match, pixels) : applyBackward(*match, pixels);
}

// Searches a narrow band around the overlap the hint predicts and prefers candidates near it. With
// two 800-row frames and a hint of 200, the expected overlap is 600 and the search covers 576 to
// 624. There is no test for a close runner-up here: on repeating content, nearness to the hint
// decides.
std::optional<LongScreenshotStitcher::VerticalMatchKind>
LongScreenshotStitcher::matchWithTrustedAutoScrollHint(const QImage &reference, const QImage &newFrame,
                                                       int hintPixels)
{
    const int refH = reference.height();
    const int newH = newFrame.height();
    const auto range = makeOverlapRange(refH, newH);
    if (!range)
        return std::nullopt;
    // The lower bound keeps a tiny hint from predicting a shift that would be refused later; the
    // upper one leaves at least one row of overlap when the frames are equally tall.
    const int hint = std::max(kMinimumShift, std::min(hintPixels, newH - 1));
    const int expected = refH - hint;
    if (expected < range->lo || expected > range->hi)
        return std::nullopt;
    // The view did not move, for example at the end of a page. Following the hint regardless could
    // append rows that are already in the result.
    if (imagesNearlyIdentical(reference, newFrame))
        return std::nullopt;
    if (reference.isNull() || newFrame.isNull())
        return std::nullopt;

    const auto columns = sampledColumns(std::min(reference.width(), newFrame.width()),
                                        std::max(1, std::min(reference.width(), newFrame.width()) / 24));
    const ColumnLuma ref = columnLuma(reference, columns);
    const ColumnLuma fresh = columnLuma(newFrame, columns);
    float bestRating = -1.0f;
    int chosen = expected;
    float chosenScore = -1.0f;
    for (int o = std::max(range->lo, expected - 24); o <= std::min(range->hi, expected + 24); ++o) {
        const auto score = scoreRows(ref, fresh, o, refH - o, 0);
        if (!score)
            continue;
        const float s = seamScore(o, *score);
        // Each row away from the expected overlap costs 0.0015, so a candidate 24 rows off must
        // score more than 0.036 higher to win. The penalty only ranks candidates; chosenScore
        // keeps the plain score for the limit below.
        const float rating = s - 0.0015f * float(std::abs(o - expected));
        if (rating > bestRating) {
            bestRating = rating;
            chosen = o;
            chosenScore = s;
        }
    }
    // Rows of the new frame below the overlap. If no candidate had pairs, chosenScore is still -1
    // and the match is refused here.
    const int shift = newH - chosen;
    if (shift < kMinimumShift || chosenScore < kTrustedMinimumScore)
        return std::nullopt;
    longCaptureLog(QStringLiteral("长截图 Stitcher: 自动滚动信任拼接 overlap=%1 delta=%2 ncc=%3")
                       .arg(chosen)
                       .arg(shift)
                       .arg(scoreText(chosenScore, 3)));
    return VerticalMatchKind{VerticalMatchKind::forward, chosen, shift, chosenScore};
}

// Searches near the hint first, if there is a positive one, then the full range. For 800-row
// frames and a hint of 300 the expected overlap is 500, so 380 to 620 is tried first. Failed
// attempts overwrite m_lastMatchFailureReason, so the user sees the reason of the latest one that
// set it.
std::optional<LongScreenshotStitcher::VerticalMatchKind>
LongScreenshotStitcher::findVerticalMatch(const QImage &reference, const QImage &newFrame,
                                          std::optional<int> hintPixels)
{
    m_lastMatchFailureReason.reset();
    const int refH = reference.height();
    const int newH = newFrame.height();
    const auto range = makeOverlapRange(refH, newH);
    if (!range) {
        m_lastMatchFailureReason = QStringLiteral("帧尺寸过小");
        return std::nullopt;
    }
    QList<OverlapRange> ranges;
    if (hintPixels && *hintPixels > 0) {
        const int expected = refH - std::min(newH - 1, *hintPixels);
        const OverlapRange hinted{std::max(range->lo, expected - 120), std::min(range->hi, expected + 120)};
        // A hint far outside the frames can leave the clamped range empty; the full range below
        // then does the work alone.
        if (hinted.lo <= hinted.hi)
            ranges.append(hinted);
    }
    ranges.append(*range);
    for (const OverlapRange &searched : std::as_const(ranges)) {
        const auto peak = findBestForwardOverlap(reference, newFrame, searched);
        if (!peak)
            continue;
        // A peak that fails validation does not end the search, since the full range may still
        // hold a better overlap.
        if (auto match = validateForwardPeak(*peak, refH, newH))
            return match;
    }
    // Moving back is considered only with a negative hint and only after the forward ranges
    // failed, so an accepted forward match wins over a backward one.
    if (hintPixels && *hintPixels < 0) {
        if (auto match = findBackwardOverlap(reference, newFrame, range->lo))
            return match;
    }
    if (!m_lastMatchFailureReason)
        m_lastMatchFailureReason = QStringLiteral("未找到可靠重叠区，请再滚动一小段");
    return std::nullopt;
}

// Compares the bottom rows of the reference with the top rows of the new frame for a range of
// overlaps, coarse first and then closely around the best. Besides a good score it demands a clear
// lead over the second best, because repeating content aligns equally well in several places.
std::optional<LongScreenshotStitcher::NCCPeak>
LongScreenshotStitcher::findBestForwardOverlap(const QImage &reference, const QImage &newFrame,
                                               OverlapRange overlapRange)
{
    if (reference.isNull() || newFrame.isNull())
        return std::nullopt;
    const int refH = reference.height();
    const int newH = newFrame.height();
    const int width = std::min(reference.width(), newFrame.width());
    const auto columns = sampledColumns(width, std::max(1, width / 28));
    const ColumnLuma ref = columnLuma(reference, columns);
    const ColumnLuma fresh = columnLuma(newFrame, columns);

    float best = -1.0f;
    float runnerUp = -1.0f;
    int bestOverlap = 0;
    // Scores one overlap and keeps the two highest scores. The old best moves down to runner-up
    // when it is beaten, so the gap is right whatever order the candidates come in. Overlaps next
    // to the best count as rivals too.
    const auto consider = [&](int o) {
        const auto score = scoreRows(ref, fresh, o, refH - o, 0);
        if (!score)
            return;
        const float s = seamScore(o, *score);
        if (s > best) {
            runnerUp = best;
            best = s;
            bestOverlap = o;
        } else if (s > runnerUp) {
            runnerUp = s;
        }
    };
    // With more than 40 candidates every second one is tried first. The range 40 to 800 then needs
    // 381 scorings instead of 761.
    const int step = overlapRange.hi - overlapRange.lo + 1 > 40 ? 2 : 1;
    for (int o = overlapRange.lo; o <= overlapRange.hi; o += step)
        consider(o);
    // Tested before the close pass, so the coarse pass alone must already reach the limit.
    if (best < kAcceptScore) {
        m_lastMatchFailureReason = QStringLiteral("相似度不足(%1)，请匀速滚动").arg(scoreText(best, 2));
        return std::nullopt;
    }
    // A fixed copy, because consider may move bestOverlap while the loop below uses it for its
    // bounds.
    const int coarseBest = bestOverlap;
    for (int o = std::max(overlapRange.lo, coarseBest - 10); o <= std::min(overlapRange.hi, coarseBest + 10); ++o) {
        // Scoring the coarse best a second time would make it its own runner-up, and a gap of 0
        // would refuse the match as ambiguous.
        if (o != coarseBest)
            consider(o);
    }
    const float gap = best - runnerUp;
    // A strong match may lead by less. A best of 0.90 against 0.885 has a gap of 0.015 and passes
    // the 0.012 limit; 0.70 against 0.68 has 0.02 and fails the 0.025 one.
    const float limit = best >= 0.78f ? 0.012f : 0.025f;
    if (gap < limit) {
        longCaptureLog(QStringLiteral("长截图 Stitcher: 匹配模糊 gap=%1 best=%2")
                           .arg(scoreText(gap, 3), scoreText(best, 3)));
        m_lastMatchFailureReason = QStringLiteral("页面对称重复，请换速度滚动");
        return std::nullopt;
    }
    return NCCPeak{bestOverlap, best, newH - bestOverlap};
}

std::optional<LongScreenshotStitcher::VerticalMatchKind>
LongScreenshotStitcher::validateForwardPeak(const NCCPeak &peak, int refH, int newH)
{
    const float fraction = float(peak.overlap) / float(std::min(refH, newH));
    if (fraction < 0.05f) {
        m_lastMatchFailureReason = QStringLiteral("滚动过大，请放慢");
        return std::nullopt;
    }
    if (fraction > 0.97f) {
        m_lastMatchFailureReason = QStringLiteral("滚动过小，请再多滚一点");
        return std::nullopt;
    }
    longCaptureLog(QStringLiteral("长截图 Stitcher: NCC overlap=%1 delta=%2 ncc=%3")
                       .arg(peak.overlap)
                       .arg(peak.shift)
                       .arg(scoreText(peak.confidence, 3)));
    return VerticalMatchKind{VerticalMatchKind::forward, peak.overlap, peak.shift, peak.confidence};
}

// The mirror of the forward search: the top rows of the reference are compared with the bottom
// rows of the new frame. Overlaps are tried in steps of 2, and the best one needs no lead over the
// others.
std::optional<LongScreenshotStitcher::VerticalMatchKind>
LongScreenshotStitcher::findBackwardOverlap(const QImage &reference, const QImage &newFrame, int minOverlap)
{
    if (reference.isNull() || newFrame.isNull())
        return std::nullopt;
    const int newH = newFrame.height();
    const int width = std::min(reference.width(), newFrame.width());
    const auto columns = sampledColumns(width, std::max(1, width / 28));
    const ColumnLuma ref = columnLuma(reference, columns);
    const ColumnLuma fresh = columnLuma(newFrame, columns);
    const int m = std::min(reference.height(), newH);
    float best = -1.0f;
    int bestOverlap = 0;
    for (int o = minOverlap; o <= m; o += 2) {
        const auto score = scoreRows(ref, fresh, o, 0, newH - o);
        if (!score)
            continue;
        const float s = seamScore(o, *score);
        if (s > best) {
            best = s;
            bestOverlap = o;
        }
    }
    const int shift = newH - bestOverlap;
    // The last test keeps the result from shrinking below the first frame: with a net offset of
    // 100, a backward shift of 150 is refused.
    if (best < kAcceptScore || shift < kMinimumShift || m_netScrollOffset < shift)
        return std::nullopt;
    return VerticalMatchKind{VerticalMatchKind::backward, bestOverlap, shift, best};
}

// Takes 64-bit sizes so that callers can add to the current totals without overflowing int before
// the limit is checked.
bool LongScreenshotStitcher::sizeFits(qint64 width, qint64 height) const
{
    return width >= 1 && height >= 1 && width <= m_maximumSide && height <= m_maximumSide;
}

// Appends the rows below the overlap, and moves the reference and counters on only once the strips
// exist. Every earlier return leaves the reference as it was. If a first move of 10 rows is not
// appended and another 10 follow, the second frame measures 20 against the same reference and is
// appended.
LocalStitchResult LongScreenshotStitcher::applyForward(const VerticalMatchKind &match, const QImage &frame)
{
    const int refH = m_lastFrame.height();
    LocalStitchResult result;
    result.offsetY = refH - match.overlap;
    result.overlapHeight = match.overlap;
    result.confidence = match.confidence;
    result.netScrollOffset = m_netScrollOffset;
    if (match.shift < kMinimumShift) {
        // lastFrame stays: small moves add up against the same reference.
        result.success = true;
        result.message = QStringLiteral("滚动距离过小，未追加");
        return result;
    }
    // Height grows by the shift, while width grows only if this frame is wider than the result so
    // far.
    const qint64 height = qint64(totalHeight()) + match.shift;
    const qint64 width = std::max(qint64(totalWidth()), qint64(frame.width()));
    const QString sizeRefusal = QStringLiteral("拼接结果尺寸异常 (%1x%2)").arg(width).arg(height);
    if (!sizeFits(width, height)) {
        result.message = sizeRefusal;
        return result;
    }
    // A strip that cannot be made fails the whole step: advancing the counters
    // over an unchanged image would make every later trim cut the wrong rows.
    if (!blendVertical(frame, match.overlap, int(width))) {
        result.message = sizeRefusal;
        return result;
    }
    // Must come after blendVertical, which may reuse the memory of the outgoing reference as its
    // next slab.
    m_lastFrame = frame;
    // The shift equals the rows just appended, which keeps the total height at m_anchorHeight +
    // m_netScrollOffset.
    m_netScrollOffset += match.shift;
    m_frameCount.fetch_add(1, std::memory_order_acq_rel);
    publishCounters();
    longCaptureLog(QStringLiteral("长截图 Stitcher: 向下追加 %1px overlap=%2 conf=%3")
                       .arg(match.shift)
                       .arg(match.overlap)
                       .arg(scoreText(match.confidence, 3)));
    result.success = true;
    result.message = QStringLiteral("向下拼接 +%1px，累计 %2px").arg(match.shift).arg(m_netScrollOffset);
    result.scrollDelta = match.shift;
    result.netScrollOffset = m_netScrollOffset;
    return result;
}

// Adds the part of the frame below the overlap as one or two strips. width is the result's width
// after this step; a strip whose image is narrower is stretched to it when the result or PNG is
// made.
bool LongScreenshotStitcher::blendVertical(const QImage &bottom, int overlapHeight, int width)
{
    const int add = bottom.height() - overlapHeight;
    // The new frame lies entirely within the overlap: nothing to add, and not a failure.
    if (add <= 0)
        return true;
    QList<Strip> pieces;
    if (m_cutStrip) {
        const QImage band = m_cutStrip(bottom, QRect(0, overlapHeight, bottom.width(), add));
        if (band.isNull())
            return false;
        pieces.append(Strip{toStitchFormat(band), QPoint(0, totalHeight()), width, add});
    } else if (!carveStrips(bottom, overlapHeight, add, width, pieces)) {
        return false;
    }
    // Read before the counters are published, since afterwards totalWidth() already includes the
    // new pieces.
    const int previousWidth = totalWidth();
    m_strips.append(pieces);
    publishCounters();
    // A wider frame changes the preview's scale: drawn again from the strips.
    if (width != previousWidth) {
        rebuildPreview();
    } else {
        for (const Strip &piece : std::as_const(pieces))
            appendToPreview(piece);
    }
    return true;
}

// Copies the new rows into shared blocks instead of allocating one image per step. The current
// slab is filled first and the remainder starts a new one, so a step makes at most two strips.
// With 700 of 800 slab rows used and 200 new rows, 100 go here, 100 open the next slab, and
// m_slabRows ends at 100.
bool LongScreenshotStitcher::carveStrips(const QImage &bottom, int firstRow, int rows, int width,
                                         QList<Strip> &pieces)
{
    const int frameWidth = bottom.width();
    // A slab of another width cannot take these rows; it counts as full and a new one is started.
    const int room = !m_slab.isNull() && m_slab.width() == frameWidth ? m_slab.height() - m_slabRows : 0;
    const int here = std::min(room, rows);
    // What does not fit goes to a new slab from row 0: the outgoing reference
    // when nobody else holds it (the caller's frames are never written),
    // else a block of its own.
    QImage next;
    uchar *nextBits = nullptr;
    if (here < rows) {
        // isDetached is true only while nobody else shares the pixels. The first frame, for
        // instance, is shared with the first strip, so it is not overwritten. An old reference
        // held here alone can be, as its rows are already in the strips.
        if (m_lastFrame.isDetached() && m_lastFrame.width() == frameWidth && m_lastFrame.height() >= rows - here
            && m_lastFrame.format() == QImage::Format_ARGB32_Premultiplied) {
            // The pointer is taken before next shares the image. In the other order bits() would
            // detach and give m_lastFrame a fresh copy, and the pointer would not belong to next's
            // pixels.
            nextBits = m_lastFrame.bits();
            next = m_lastFrame;
        } else {
            // As tall as the frame although fewer rows are needed now, so later steps find room in
            // it.
            next = QImage(frameWidth, bottom.height(), QImage::Format_ARGB32_Premultiplied);
            if (next.isNull())
                return false;
            nextBits = next.bits();
        }
    }
    // Each strip is a read-only view on its slab's rows and keeps the slab.
    const auto view = [frameWidth](const QImage &slab, const uchar *bits, int row, int count) {
        // A heap copy of the QImage handle, not of the pixels. It holds a reference to the slab
        // until the last copy of the strip is gone, when the cleanup function deletes it.
        auto *kept = new QImage(slab);
        const qsizetype stride = slab.bytesPerLine();
        QImage strip(bits + row * stride, frameWidth, count, stride, QImage::Format_ARGB32_Premultiplied,
                     [](void *info) { delete static_cast<QImage *>(info); }, kept);
        // A null image never runs the cleanup function, so the handle has to be deleted here.
        if (strip.isNull())
            delete kept;
        return strip;
    };
    const int top = totalHeight();
    if (here > 0)
        pieces.append(Strip{view(m_slab, m_slabBits, m_slabRows, here), QPoint(0, top), width, here});
    if (here < rows)
        pieces.append(Strip{view(next, nextBits, 0, rows - here), QPoint(0, top + here), width, rows - here});
    for (const Strip &piece : std::as_const(pieces)) {
        if (piece.image.isNull()) {
            // Emptied so that the caller cannot append half a step. Views made so far release
            // their slab references with it.
            pieces.clear();
            return false;
        }
    }
    // Nothing is written before every piece exists: a refused step leaves the
    // reference frame as it was.
    const size_t rowBytes = size_t(frameWidth) * 4;
    // Written through the saved pointer, not through scanLine: strips share the slab, so a
    // non-const access would detach it, and the rows would land in a copy the strips do not see.
    for (int y = 0; y < here; ++y)
        std::memcpy(m_slabBits + qsizetype(m_slabRows + y) * m_slab.bytesPerLine(),
                    bottom.constScanLine(firstRow + y), rowBytes);
    if (here < rows) {
        for (int y = 0; y < rows - here; ++y)
            std::memcpy(nextBits + qsizetype(y) * next.bytesPerLine(), bottom.constScanLine(firstRow + here + y),
                        rowBytes);
        // The previous slab is let go here but lives on for as long as strips view it.
        m_slab = next;
        m_slabBits = nextBits;
        m_slabRows = rows - here;
    } else {
        m_slabRows += here;
    }
    return true;
}

// Finds the slab row at which a strip's pixels start by comparing addresses, since strips do not
// record their slab. With a stride of 3200 bytes, a strip 320000 bytes in starts at row 100. A
// strip stored elsewhere, such as the first frame, gives -1.
int LongScreenshotStitcher::slabRowOf(const Strip &strip) const
{
    if (m_slab.isNull() || m_slabBits == nullptr)
        return -1;
    const auto begin = quintptr(m_slabBits);
    const auto at = quintptr(strip.image.constBits());
    if (at < begin || at >= begin + quintptr(m_slab.sizeInBytes()))
        return -1;
    return int((at - begin) / quintptr(m_slab.bytesPerLine()));
}

// Lowers the net offset first, because the trim computes the height to keep from it.
// findBackwardOverlap has made sure that the offset covers the shift, so it does not go below
// zero.
LocalStitchResult LongScreenshotStitcher::applyBackward(const VerticalMatchKind &match, const QImage &frame)
{
    m_netScrollOffset -= match.shift;
    m_lastFrame = frame;
    trimResultToNetHeight();
    longCaptureLog(
        QStringLiteral("长截图 Stitcher: 向上回退 %1px，净位移 %2px").arg(match.shift).arg(m_netScrollOffset));
    LocalStitchResult result;
    result.success = true;
    result.overlapHeight = match.overlap;
    result.confidence = match.confidence;
    result.message = QStringLiteral("向上回退 %1px，累计 %2px").arg(match.shift).arg(m_netScrollOffset);
    result.scrollDelta = -match.shift;
    result.netScrollOffset = m_netScrollOffset;
    return result;
}

void LongScreenshotStitcher::trimResultToNetHeight()
{
    // Cutting strips from the end allocates nothing, so a trim cannot fail
    // half-way and the height stays anchorHeight + netScrollOffset.
    const int keep = m_anchorHeight + m_netScrollOffset;
    // With an anchor of 800 and a net offset of 300, 1100 rows are kept. A strip starting at 1100
    // is removed whole, and one covering 1000 to 1299 is cut to 100 rows.
    if (keep <= 0 || keep >= totalHeight())
        return;
    while (!m_strips.isEmpty() && m_strips.last().origin.y() >= keep)
        m_strips.removeLast();
    if (!m_strips.isEmpty()) {
        Strip &last = m_strips.last();
        // Only the row count changes, the image keeps its full height. Code that draws a strip
        // must therefore go by rows and not by the image's height.
        last.rows = std::min(last.rows, keep - last.origin.y());
    }
    // The slab's rows past the last kept strip are free again; a shortened
    // strip's view never shows more than its rows.
    m_slabRows = 0;
    // Searches backwards for the last strip that lies in the current slab; new rows may be written
    // right after it. If none is left there, the slab is free from row 0.
    for (qsizetype i = m_strips.size() - 1; i >= 0; --i) {
        const int row = slabRowOf(m_strips.at(i));
        if (row >= 0) {
            m_slabRows = row + m_strips.at(i).rows;
            break;
        }
    }
    publishCounters();
    if (m_workScale > 0.0 && !m_work.isNull()) {
        // The working copy keeps its scale and pixels and just shows fewer rows. The rows hidden
        // here are stale, and appendToPreview clears them when it grows over them again.
        m_workSize.setHeight(std::clamp(qRound(keep * m_workScale), 1, m_workSize.height()));
        m_workCovered.setHeight(keep);
    }
    publishPreview();
}

// --- horizontal path -------------------------------------------------------

LocalStitchResult LongScreenshotStitcher::findHorizontalOverlap(const QImage &reference, const QImage &newFrame)
{
    // Compares the right columns of the reference with the left columns of the new frame for each
    // overlap from 5% of the narrower width up to all of it. Nothing is stored, so the caller
    // decides whether the match is usable.
    LocalStitchResult result;
    result.netScrollOffset = m_netScrollOffset;
    const int height = std::min(reference.height(), newFrame.height());
    const int width = std::min(reference.width(), newFrame.width());
    int lo = int(0.05f * float(width));
    if (lo < 1)
        lo = 1;
    if (lo >= width) {
        result.message = QStringLiteral("帧尺寸过小，无法匹配");
        return result;
    }
    if (reference.isNull() || newFrame.isNull() || height < 1) {
        result.message = QStringLiteral("无法读取像素数据");
        return result;
    }
    const int refW = reference.width();
    const int newW = newFrame.width();
    // Up to a few dozen rows are spread over the height, with one step left out at both ends. A
    // height of 600 steps by 30 and reads rows 30 to 540, which is 18. A very low frame yields no
    // rows, hence no pairs, and is refused with the starting score of -1.
    const int rowStep = std::max(1, height / 20);
    std::vector<int> rows;
    for (int y = rowStep; y < height - rowStep; y += rowStep)
        rows.push_back(y);
    // Luminance of the sampled rows, every column: candidates walk along x.
    const auto rowLuma = [&rows](const QImage &image) {
        const int columns = image.width();
        std::vector<float> values(rows.size() * size_t(columns));
        float *out = values.data();
        for (const int y : rows) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < columns; ++x)
                *out++ = stitchLuminance(line[x]);
        }
        return values;
    };
    const std::vector<float> ref = rowLuma(reference);
    const std::vector<float> fresh = rowLuma(newFrame);

    float best = -1.0f;
    int bestOverlap = 0;
    for (int o = lo; o <= width; ++o) {
        PairSums sums;
        // As in scoreRows, the step keeps the number of sampled columns between 16 and 31 once the
        // overlap reaches 16.
        const int step = std::max(1, o / 16);
        for (int k = 0; k < o; k += step) {
            const int refColumn = refW - o + k;
            if (refColumn < 0 || refColumn >= refW || k >= newW)
                continue;
            for (size_t j = 0; j < rows.size(); ++j)
                sums.add(ref[j * size_t(refW) + size_t(refColumn)], fresh[j * size_t(newW) + size_t(k)]);
        }
        const auto score = sums.score();
        if (!score)
            continue;
        const float s = seamScore(o, *score);
        if (s > best) {
            best = s;
            bestOverlap = o;
        }
    }
    longCaptureLog(QStringLiteral("长截图 Stitcher: NCC 水平匹配 — bestOverlap=%1, bestNCC=%2, offsetX=%3")
                       .arg(bestOverlap)
                       .arg(scoreText(best, 4))
                       .arg(refW - bestOverlap));
    // With no usable candidate bestOverlap is 0, and the offset is then the full width of the
    // reference.
    result.offsetX = refW - bestOverlap;
    result.overlapWidth = bestOverlap;
    result.confidence = best;
    if (best >= kAcceptScore) {
        result.success = true;
        result.matchedPoints = 16 * int(rows.size());
    } else {
        result.message = QStringLiteral("匹配置信度过低 (%1)，请尝试缓慢滚动").arg(scoreText(best, 2));
    }
    return result;
}

// Finds the overlap, checks that it means a plausible move to the right, and appends the new
// columns. There is no step back here: the result never shrinks in this direction, and a refused
// frame leaves the reference as it was.
LocalStitchResult LongScreenshotStitcher::addFrameHorizontal(const QImage &frame, std::optional<int> scrollHint)
{
    Q_UNUSED(scrollHint) // taken for symmetry with the vertical path
    QMutexLocker locker(&m_stateLock);
    if (!hasImage())
        return addInitialFrame(frame);
    const QImage pixels = toStitchFormat(frame);
    const LocalStitchResult found = findHorizontalOverlap(m_lastFrame, pixels);
    if (!found.success)
        return found;

    const int overlap = m_lastFrame.width() - found.offsetX;
    const int narrower = std::min(m_lastFrame.width(), pixels.width());
    LocalStitchResult result;
    result.offsetX = found.offsetX;
    result.confidence = found.confidence;
    result.netScrollOffset = m_netScrollOffset;
    // The overlap spans the whole reference, so the offset is 0 and there is no forward movement
    // to append.
    if (found.offsetX <= 0) {
        result.message = QStringLiteral("检测到反向滚动或无滚动");
        return result;
    }
    result.overlapWidth = overlap;
    const float fraction = narrower > 0 ? float(overlap) / float(narrower) : 0.0f;
    const QString percent = QString::asprintf("%.1f%%", double(fraction * 100.0f));
    // The same limits as in validateForwardPeak, taken of the narrower frame. For a width of 1000,
    // an overlap of 980 is refused as hardly any movement.
    if (fraction < 0.05f) {
        result.message = QStringLiteral("重叠区域过小 (%1)，滚动可能过大").arg(percent);
        return result;
    }
    if (fraction > 0.97f) {
        result.message = QStringLiteral("重叠区域过大 (%1)，几乎无滚动").arg(percent);
        return result;
    }
    const int add = pixels.width() - overlap;
    const qint64 width = qint64(totalWidth()) + add;
    const qint64 height = std::max(qint64(totalHeight()), qint64(pixels.height()));
    const QString sizeRefusal = QStringLiteral("拼接结果尺寸异常 (%1x%2)").arg(width).arg(height);
    // The size is checked first, so a result that would be too large is refused before any band is
    // cut.
    if (!sizeFits(width, height) || !blendHorizontal(pixels, overlap, int(height))) {
        result.message = sizeRefusal;
        return result;
    }
    m_lastFrame = pixels;
    // In this path the net offset counts columns, not rows.
    m_netScrollOffset += add;
    m_frameCount.fetch_add(1, std::memory_order_acq_rel);
    publishCounters();
    result.success = true;
    result.matchedPoints = found.matchedPoints;
    result.message = QStringLiteral("向右拼接 +%1px，累计 %2px").arg(add).arg(m_netScrollOffset);
    result.scrollDelta = add;
    result.netScrollOffset = m_netScrollOffset;
    return result;
}

// Adds the columns right of the overlap as one strip at its natural width. The band is a copy of
// its own, not a slab view, because a column range is not a run of whole rows.
bool LongScreenshotStitcher::blendHorizontal(const QImage &right, int overlapWidth, int height)
{
    const int add = right.width() - overlapWidth;
    if (add <= 0)
        return true;
    const QRect rect(overlapWidth, 0, add, right.height());
    const QImage band = m_cutStrip ? m_cutStrip(right, rect) : right.copy(rect);
    if (band.isNull())
        return false;
    const Strip strip{toStitchFormat(band), QPoint(totalWidth(), 0), add, right.height()};
    const int previousHeight = totalHeight();
    m_strips.append(strip);
    publishCounters();
    // In this direction the preview is scaled by height, so a taller frame changes the scale and
    // the older strips must be drawn again.
    if (height != previousHeight)
        rebuildPreview();
    else
        appendToPreview(strip);
    return true;
}

// --- result ----------------------------------------------------------------

QImage LongScreenshotStitcher::resultImage() const
{
    QMutexLocker locker(&m_stateLock);
    if (m_strips.isEmpty() || m_strips.first().image.isNull())
        return {};
    QImage image(totalWidth(), totalHeight(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // Fresh image memory is not initialised, and strips narrower or shorter than the result leave
    // areas uncovered.
    image.fill(Qt::transparent);
    for (const Strip &strip : std::as_const(m_strips)) {
        QImage source = strip.image;
        // Cut to the strip's rows before scaling: a trimmed strip's image may still be taller, and
        // scaling all of it would squeeze removed rows into view.
        if (strip.drawWidth != source.width())
            source = source.copy(0, 0, source.width(), strip.rows)
                         .scaled(strip.drawWidth, strip.rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const size_t bytes = size_t(std::min(strip.drawWidth, source.width())) * 4;
        for (int y = 0; y < strip.rows && y < source.height(); ++y)
            std::memcpy(image.scanLine(strip.origin.y() + y) + size_t(strip.origin.x()) * 4, source.constScanLine(y),
                        bytes);
    }
    return image;
}

// Encodes the result row by row while holding m_stateLock, so adding a frame waits until the
// encoding is done. Nothing is returned when there is no first image or the encoder gives no
// bytes.
std::optional<QByteArray> LongScreenshotStitcher::getResultPngData() const
{
    QMutexLocker locker(&m_stateLock);
    if (m_strips.isEmpty() || m_strips.first().image.isNull())
        return std::nullopt;
    const int width = totalWidth();
    const int height = totalHeight();
    // Rows go to the encoder straight from the strips: the stitched image is
    // never held twice, however tall it grew.
    std::vector<uchar> row(size_t(width) * 4, 0);
    QByteArray png;
    if (m_direction == LocalStitchDirection::vertical) {
        qsizetype current = -1;
        QImage scaled;
        png = encodePngRows(width, height, [&](int y) -> const uchar * {
            // Moves on to the strip that covers row y, stretching it once on entry if needed. The
            // position only goes forward, so rows have to be requested from top to bottom.
            while (current + 1 < m_strips.size() && m_strips.at(current + 1).origin.y() <= y) {
                ++current;
                const Strip &strip = m_strips.at(current);
                scaled = strip.drawWidth == strip.image.width()
                             ? strip.image
                             : strip.image.copy(0, 0, strip.image.width(), strip.rows)
                                   .scaled(strip.drawWidth, strip.rows, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
            }
            if (current < 0)
                return nullptr;
            const Strip &strip = m_strips.at(current);
            const int line = y - strip.origin.y();
            if (line >= strip.rows || line >= scaled.height() || scaled.isNull())
                return nullptr;
            const size_t bytes = size_t(std::min(width, scaled.width())) * 4;
            // A row of full width is handed out straight from the strip's memory. Narrower ones
            // are copied into the buffer, which is cleared first so that the remainder is
            // transparent and not left over from the row before.
            if (bytes == row.size())
                return scaled.constScanLine(line);
            std::fill(row.begin(), row.end(), uchar(0));
            std::memcpy(row.data(), scaled.constScanLine(line), bytes);
            return row.data();
        });
    } else {
        png = encodePngRows(width, height, [&](int y) -> const uchar * {
            // Here a row crosses all strips side by side. Strips of different heights need the
            // cleared buffer, as one that ends above y writes nothing.
            std::fill(row.begin(), row.end(), uchar(0));
            for (const Strip &strip : m_strips) {
                if (y >= strip.rows || y >= strip.image.height())
                    continue;
                std::memcpy(row.data() + size_t(strip.origin.x()) * 4, strip.image.constScanLine(y),
                            size_t(std::min(strip.drawWidth, strip.image.width())) * 4);
            }
            return row.data();
        });
    }
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

// --- preview ---------------------------------------------------------------

QImage LongScreenshotStitcher::previewImage() const
{
    // Takes just the preview lock, so the caller gets the last published preview even while a
    // frame is being matched. Returning the QImage shares its pixels instead of copying them.
    QMutexLocker locker(&m_previewLock);
    return m_preview;
}

// Drops the working copy and draws the strips again at a new scale. The totals already cover all
// strips, so the first one sizes the working copy for the whole result and the rest are drawn into
// it.
void LongScreenshotStitcher::rebuildPreview()
{
    m_work = QImage();
    m_workSize = QSize();
    m_workCovered = QSize();
    m_workScale = 0.0;
    const int width = totalWidth();
    const int height = totalHeight();
    if (width < 1 || height < 1 || m_strips.isEmpty()) {
        publishPreview();
        return;
    }
    // The fixed side fits exactly; the growing side is halved as it grows.
    m_workScale = m_direction == LocalStitchDirection::vertical ? double(kPreviewWidth) / width
                                                                : double(kPreviewHeight) / height;
    const QList<Strip> strips = m_strips;
    for (const Strip &strip : strips)
        appendToPreview(strip);
}

// Draws one strip into the scaled working copy and publishes the outcome. The strip must already
// be counted in the totals, since they decide the scale and the size of the copy.
void LongScreenshotStitcher::appendToPreview(const Strip &strip)
{
    if (m_workScale <= 0.0 || strip.image.isNull() || strip.rows < 1) {
        publishPreview();
        return;
    }
    const int width = totalWidth();
    const int height = totalHeight();
    const bool vertical = m_direction == LocalStitchDirection::vertical;
    // Halved while it holds twice the rows (columns) the fit needs: the
    // working copy stays small however long the capture grows.
    while (vertical ? height * m_workScale / 2 >= kPreviewHeight : width * m_workScale / 2 >= kPreviewWidth) {
        m_workScale /= 2;
        if (!m_work.isNull()) {
            // m_workCovered is the result size drawn so far, without the new strip. Scaling from
            // it keeps the older strips where they belong at the new scale.
            m_work = workView().scaled(std::max(1, qRound(m_workCovered.width() * m_workScale)),
                                       std::max(1, qRound(m_workCovered.height() * m_workScale)),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_workSize = m_work.size();
        }
    }
    const int workWidth = std::max(1, qRound(width * m_workScale));
    const int workHeight = std::max(1, qRound(height * m_workScale));
    if (workWidth > m_work.width() || workHeight > m_work.height()) {
        // Room for the growing side up to the next halving: the working copy
        // is not copied again for every strip.
        const QSize capacity(vertical ? workWidth : std::max(workWidth, 2 * kPreviewWidth + 16),
                             vertical ? std::max(workHeight, 2 * kPreviewHeight + 16) : workHeight);
        QImage grown(capacity, QImage::Format_ARGB32_Premultiplied);
        // Without memory for a larger copy the step ends here, and the preview published before
        // stays visible.
        if (grown.isNull())
            return;
        const size_t bytes = size_t(m_workSize.width()) * 4;
        for (int y = 0; y < m_workSize.height(); ++y)
            std::memcpy(grown.scanLine(y), m_work.constScanLine(y), bytes);
        m_work = grown;
    }
    // What the working copy newly shows starts transparent.
    for (int y = 0; y < workHeight; ++y) {
        const size_t from = y < m_workSize.height() ? size_t(m_workSize.width()) * 4 : 0;
        if (size_t(workWidth) * 4 > from)
            std::memset(m_work.scanLine(y) + from, 0, size_t(workWidth) * 4 - from);
    }
    m_workSize = QSize(workWidth, workHeight);
    m_workCovered = QSize(width, height);
    // Both edges are rounded from positions in the full result, so neighbouring strips meet
    // without a gap. At a scale of 0.25, a strip covering 802 to 902 is drawn from 201 up to 226,
    // and the next one starts at 903, which also rounds to 226.
    const int x0 = qRound(strip.origin.x() * m_workScale);
    const int y0 = qRound(strip.origin.y() * m_workScale);
    const int x1 = std::min(workWidth, qRound((strip.origin.x() + strip.drawWidth) * m_workScale));
    const int y1 = std::min(workHeight, qRound((strip.origin.y() + strip.rows) * m_workScale));
    // A strip thinner than one scaled pixel can round to nothing and is then not drawn.
    if (x1 > x0 && y1 > y0) {
        const QImage source =
            strip.rows == strip.image.height() ? strip.image : strip.image.copy(0, 0, strip.image.width(), strip.rows);
        const QImage band = source.scaled(x1 - x0, y1 - y0, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < band.height(); ++y)
            std::memcpy(m_work.scanLine(y0 + y) + size_t(x0) * 4, band.constScanLine(y), size_t(band.width()) * 4);
    }
    publishPreview();
}

// The returned image borrows m_work's pixels and owns none, so it must not be used after m_work is
// replaced or released.
QImage LongScreenshotStitcher::workView() const
{
    // The used part of the working copy, without copying it.
    return QImage(m_work.constBits(), m_workSize.width(), m_workSize.height(), m_work.bytesPerLine(),
                  QImage::Format_ARGB32_Premultiplied);
}

// Fits the working copy into the preview box and swaps it in. With nothing to show, a null image
// is published, which removes the old preview.
void LongScreenshotStitcher::publishPreview()
{
    QImage fitted;
    const int width = totalWidth();
    const int height = totalHeight();
    if (!m_work.isNull() && !m_workSize.isEmpty() && width > 0 && height > 0) {
        // The smaller ratio keeps both sides inside the box and preserves the proportions. It is
        // not capped at 1, so a very small result is enlarged.
        const double fit = std::min(double(kPreviewWidth) / width, double(kPreviewHeight) / height);
        const QSize size(std::max(1, qRound(width * fit)), std::max(1, qRound(height * fit)));
        // The working copy is at most twice the fit on each side and already
        // smoothed: picking pixels keeps this per-strip step small and flat.
        const QImage work = workView();
        // When the size already fits, scaled() would return the borrowed view itself; copy() gives
        // the preview pixels of its own, which outlive the working copy.
        fitted = work.size() == size ? work.copy() : work.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // Locked after the scaling, so a reader waits no longer than the assignment takes.
    QMutexLocker locker(&m_previewLock);
    m_preview = fitted;
}

} // namespace corvana::host
