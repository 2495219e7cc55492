// The stitcher by hand, no display needed:
//   build/bench/host/bench-stitch
// 120 frames of 1600 × 1000 cut from a generated text page at known offsets of
// 60–240 rows (plain, hinted and trusted runs), and 60 frames scrolled sideways
// by 100–300 columns. The floor, on the same frames in the same run: a 64-bit
// hash per row of both frames, the overlap where the reference's last rows
// equal the new frame's first, and a memcpy of the new rows into a buffer
// allocated up front (columns sideways). Every run checks its image against
// the page. BENCH_STITCH_SERIES=1 prints the medians of every tenth append,
// with the page faults an append took (memory touched for the first time).

#include "bench/bench_median.h"
#include "host/long_capture/long_capture_log.h"
#include "host/long_capture/long_screenshot_stitcher.h"
#include "host/long_capture/png_encoder.h"
#include "tests/host/stitch_pages.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using corvana::host::LocalStitchDirection;
using corvana::host::LongScreenshotStitcher;

namespace {

// The width must stay even, because rowHashes reads two 32-bit pixels at a time: 1600 pixels are
// 800 words. Both sizes must also exceed the largest scroll step, or neighbouring frames would
// share nothing.
constexpr int kFrameWidth = 1600;
constexpr int kFrameHeight = 1000;

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The counter covers the whole process since its start, so callers take the difference of two
// readings.
long minorFaults()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Sums the bytes in use inside the heap arena and those in separately mapped blocks. Large buffers
// such as frame images may be mapped, so the first figure alone could miss them.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// The multiplication carries differences towards the high bits and the shift folds them back into
// the low ones. Since the running hash goes into each step, the order of the words counts as well
// as their values.
inline std::uint64_t mixWord(std::uint64_t hash, std::uint64_t word)
{
    hash ^= word;
    hash *= 0x9E3779B97F4A7C15ULL;
    return hash ^ (hash >> 29);
}

// One hash per row over 32-bit pixels, which must come in pairs: half the width is the number of
// words read.
std::vector<std::uint64_t> rowHashes(const QImage &frame)
{
    std::vector<std::uint64_t> hashes(size_t(frame.height()));
    const size_t words = size_t(frame.width()) / 2;
    for (int y = 0; y < frame.height(); ++y) {
        const auto *line = reinterpret_cast<const std::uint64_t *>(frame.constScanLine(y));
        std::uint64_t hash = 0;
        for (size_t i = 0; i < words; ++i)
            hash = mixWord(hash, line[i]);
        hashes[size_t(y)] = hash;
    }
    return hashes;
}

std::vector<std::uint64_t> columnHashes(const QImage &frame)
{
    std::vector<std::uint64_t> hashes(size_t(frame.width()), 0);
    // Goes through the image row by row and advances the hashes of all columns together. This
    // follows the memory layout; finishing one column at a time would jump a whole scan line for
    // each pixel.
    for (int y = 0; y < frame.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            hashes[size_t(x)] = mixWord(hashes[size_t(x)], line[x]);
    }
    return hashes;
}

// The largest overlap o with ref[n − o + k] == fresh[k] for every k < o.
int hashOverlap(const std::vector<std::uint64_t> &ref, const std::vector<std::uint64_t> &fresh)
{
    // Tries the longest overlap first, so the first match is the largest. With ref 1 2 3 4 and
    // fresh 3 4 5 6, overlaps 4 and 3 fail on their first element, and overlap 2 matches 3 and 4
    // and is returned.
    const int n = int(std::min(ref.size(), fresh.size()));
    for (int o = n; o > 0; --o) {
        const size_t start = ref.size() - size_t(o);
        // Comparing one hash first rejects most candidates without entering the inner loop.
        if (ref[start] != fresh[0])
            continue;
        bool equal = true;
        for (int k = 1; k < o && equal; ++k)
            equal = ref[start + size_t(k)] == fresh[size_t(k)];
        // A full overlap is not accepted, so two equal frames go on to the shorter candidates and
        // end at 0 unless their content repeats.
        if (equal && o < n)
            return o;
    }
    // With 0 the callers treat the whole frame as new and copy all of it.
    return 0;
}

// Prints each result and remembers whether all of them passed. Once ok turns false it stays false,
// and main turns it into the exit code.
struct Report
{
    bool ok = true;

    void goal(const char *what, double value, double limit, const char *unit)
    {
        // A value equal to the limit still meets the goal.
        const bool met = value <= limit;
        ok = ok && met;
        std::printf("  %-52s %8.3f%s (goal ≤ %.3f%s) %s\n", what, value, unit, limit, unit, met ? "ok" : "MISSED");
    }

    void check(const char *what, bool passed)
    {
        ok = ok && passed;
        std::printf("  %-52s %s\n", what, passed ? "ok" : "WRONG");
    }
};

double windowMedian(const std::vector<double> &times, size_t centre)
{
    // Takes up to five samples on either side of the centre and cuts the window off at the ends.
    // Centre 8 uses indices 3 to 13; centre 115 of 119 samples uses 110 to 118, which is nine.
    const size_t from = centre >= 5 ? centre - 5 : 0;
    const size_t to = std::min(times.size(), centre + 6);
    return corvana::bench::median(std::vector<double>(times.begin() + qsizetype(from), times.begin() + qsizetype(to)));
}

void vertical(Report &report)
{
    // The fixed seed gives the same offsets on each run, so figures from different runs describe
    // the same work.
    QRandomGenerator random(76);
    std::vector<int> offsets{0};
    // bounded(181) yields 0 to 180, so a step is 60 to 240 rows and neighbouring frames share at
    // least 760 of their 1000 rows.
    for (int i = 1; i < 120; ++i)
        offsets.push_back(offsets.back() + 60 + int(random.bounded(181)));
    const int height = offsets.back() + kFrameHeight;
    const QImage page = corvana::host::test::textPage(kFrameWidth, height, 1976);
    // Cuts a frame as a copy of its own. The loops call this before they start a timer, so the
    // cutting is not measured.
    const auto frameAt = [&](size_t i) { return page.copy(0, offsets[i], kFrameWidth, kFrameHeight); };
    const double finalBytes = double(kFrameWidth) * height * 4;
    const double frameBytes = double(kFrameWidth) * kFrameHeight * 4;

    // Floor.
    std::vector<double> floorTimes;
    {
        // The vector fills itself with zeros, which touches its memory before the timed copies;
        // the floor therefore pays nothing for first use.
        std::vector<uchar> buffer(static_cast<size_t>(finalBytes));
        QImage reference = frameAt(0);
        // A row is 1600 × 4 = 6400 bytes without padding, so the whole first frame can be copied
        // in one piece.
        std::memcpy(buffer.data(), reference.constBits(), size_t(frameBytes));
        size_t filled = size_t(kFrameHeight);
        bool right = true;
        for (size_t i = 1; i < offsets.size(); ++i) {
            const QImage frame = frameAt(i);
            int overlap = 0;
            // A step of 100 rows gives an overlap of 900: the copy starts at row 900 of the frame,
            // takes 100 rows, and filled grows from 1000 to 1100.
            floorTimes.push_back(elapsedMs([&] {
                overlap = hashOverlap(rowHashes(reference), rowHashes(frame));
                const size_t rows = size_t(kFrameHeight - overlap);
                std::memcpy(buffer.data() + filled * kFrameWidth * 4, frame.constScanLine(overlap),
                            rows * kFrameWidth * 4);
                filled += rows;
            }));
            // The expected overlap comes from the known offsets, so a floor that was fast but
            // wrong would show up in the check below.
            right = right && overlap == kFrameHeight - (offsets[i] - offsets[i - 1]);
            reference = frame;
        }
        report.check("floor: row-hash overlaps are the page's", right && filled == size_t(height));
    }
    const double floorMedian = corvana::bench::median(floorTimes);
    std::printf("vertical, %d frames of %dx%d, stitched height %d\n", int(offsets.size()), kFrameWidth, kFrameHeight,
                height);
    std::printf("  floor median add %.3f ms\n", floorMedian);

    const char *modes[] = {"plain", "hinted", "trusted"};
    // Mode 0 passes no hint, mode 1 passes the true movement, and mode 2 passes the same movement
    // with the last argument set.
    for (int mode = 0; mode < 3; ++mode) {
        // Three passes; each append's time is its median over them, so one
        // busy moment of the machine does not make a step look slow.
        constexpr int kPasses = 3;
        // Indexed by append, then by pass. Frame 0 is the initial frame and not an append, so 120
        // frames give 119 entries and frame i is stored at i - 1.
        std::vector<std::vector<double>> passes(offsets.size() - 1);
        std::vector<std::vector<double>> faultPasses(offsets.size() - 1);
        double peak = 0;
        bool right = true;
        std::unique_ptr<LongScreenshotStitcher> kept;
        for (int pass = 0; pass < kPasses; ++pass) {
            // Frees the stitcher of the pass before. If it were still alive at the baseline
            // reading, its later release would hide part of the new one's memory.
            kept.reset();
            const double baseline = heapBytes();
            auto stitcher = std::make_unique<LongScreenshotStitcher>(LocalStitchDirection::vertical);
            stitcher->addInitialFrame(frameAt(0));
            for (size_t i = 1; i < offsets.size(); ++i) {
                const QImage frame = frameAt(i);
                const int moved = offsets[i] - offsets[i - 1];
                const std::optional<int> hint = mode == 0 ? std::nullopt : std::optional<int>(moved);
                corvana::host::LocalStitchResult result;
                // Read after the frame has been cut, so the faults of that copy are not charged to
                // the append.
                const long faultsBefore = minorFaults();
                passes[i - 1].push_back(
                    elapsedMs([&] { result = stitcher->addFrameVertical(frame, hint, mode == 2); }));
                faultPasses[i - 1].push_back(double(minorFaults() - faultsBefore));
                // Prints the first mismatch of a mode and then stays quiet, because right remains
                // false through the later frames and passes.
                if (right && !(result.success && result.scrollDelta == moved))
                    std::printf("    frame %zu moved %d: %s\n", i, moved, qPrintable(result.message));
                right = right && result.success && result.scrollDelta == moved;
                // Sampled after each append while the current frame is still held, so that frame
                // is part of the peak. What an append allocates and frees again before it returns
                // is not seen.
                peak = std::max(peak, heapBytes() - baseline);
            }
            // The stitcher of the last pass outlives the loop, since the image, preview and PNG
            // checks below need a finished one.
            kept = std::move(stitcher);
        }
        LongScreenshotStitcher &stitcher = *kept;
        std::vector<double> times;
        for (const auto &samples : passes)
            times.push_back(corvana::bench::median(samples));
        if (std::getenv("BENCH_STITCH_SERIES")) {
            std::vector<double> faults;
            for (const auto &samples : faultPasses)
                faults.push_back(corvana::bench::median(samples));
            for (size_t i = 0; i < times.size(); i += 10)
                std::printf("    adds %zu…: median %.3f ms, %.0f page faults\n", i + 1, windowMedian(times, i + 5),
                            windowMedian(faults, i + 5));
        }
        const double median = corvana::bench::median(times);
        // Index 8 is the ninth append, which adds the tenth frame. Index 113 is the last centre
        // that still has five samples after it, so that window covers the final eleven appends.
        std::printf("  %s: median add %.3f ms (10th %.3f, 120th %.3f, medians of 11 around them)\n", modes[mode],
                    median, windowMedian(times, 8), windowMedian(times, times.size() - 6));
        report.goal("median add / floor", median / floorMedian, 1.5, "x");
        // Shows whether an append gets slower as the stitched image grows; the floor ratio above,
        // taken over all appends, could hide that.
        report.goal("120th append / 10th append", windowMedian(times, times.size() - 6) / windowMedian(times, 8), 1.2,
                    "x");
        // Four frames of 6.4 MB add 25.6 MB to the allowance that scales with the final image.
        // Megabytes are decimal here on both sides.
        report.goal("peak heap, MB (1.25 x final image + 4 frames)", peak / 1e6,
                    (1.25 * finalBytes + 4 * frameBytes) / 1e6, " MB");
        const QImage composed = stitcher.resultImage();
        report.check("stitched image equals the page", right && composed == page);
        // The preview and PNG figures are taken once, from the plain run.
        if (mode != 0)
            continue;

        // The preview is timed on the complete image of 120 frames, its largest size in this run.
        std::vector<double> previewTimes;
        for (int i = 0; i < 1000; ++i)
            previewTimes.push_back(elapsedMs([&] { (void)stitcher.previewImage(); }));
        report.goal("previewImage()", corvana::bench::median(previewTimes), 2.0, " ms");

        std::optional<QByteArray> png;
        QByteArray direct;
        std::vector<double> pngTimes;
        std::vector<double> encodeTimes;
        // The two encoders take turns, so a busy moment of the machine is likely to touch both
        // sides of the ratio.
        for (int round = 0; round < 3; ++round) {
            pngTimes.push_back(elapsedMs([&] { png = stitcher.getResultPngData(); }));
            encodeTimes.push_back(elapsedMs([&] { direct = corvana::host::encodePng(composed); }));
        }
        const double pngMs = corvana::bench::median(pngTimes);
        const double encodeMs = corvana::bench::median(encodeTimes);
        std::printf("  getResultPngData %.1f ms, encodePng of the composed image %.1f ms, %.1f MB\n", pngMs, encodeMs,
                    double(png ? png->size() : 0) / 1e6);
        report.goal("getResultPngData / encodePng", pngMs / encodeMs, 1.1, "x");
        // A missing PNG fails here before anything is decoded. Both sides are converted to one
        // format, since a decoded image may use another one than the page and the comparison would
        // then fail on equal colours.
        report.check("PNG decodes to the page",
                     png && QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32)
                                == page.convertToFormat(QImage::Format_RGB32));
    }
}

void horizontal(Report &report)
{
    QRandomGenerator random(77);
    std::vector<int> offsets{0};
    // A step is 100 to 300 columns, so neighbouring frames share at least 1300 of their 1600
    // columns.
    for (int i = 1; i < 60; ++i)
        offsets.push_back(offsets.back() + 100 + int(random.bounded(201)));
    const int width = offsets.back() + kFrameWidth;
    const QImage page = corvana::host::test::textPage(width, kFrameHeight, 1977);
    const auto frameAt = [&](size_t i) { return page.copy(offsets[i], 0, kFrameWidth, kFrameHeight); };
    const double finalBytes = double(width) * kFrameHeight * 4;
    const double frameBytes = double(kFrameWidth) * kFrameHeight * 4;

    std::vector<double> floorTimes;
    {
        std::vector<uchar> buffer(static_cast<size_t>(finalBytes));
        QImage reference = frameAt(0);
        // Rows in the buffer are as long as the whole page, while those of a frame are 1600
        // pixels, so the first frame has to be copied row by row.
        for (int y = 0; y < kFrameHeight; ++y)
            std::memcpy(buffer.data() + size_t(y) * size_t(width) * 4, reference.constScanLine(y),
                        size_t(kFrameWidth) * 4);
        size_t filled = size_t(kFrameWidth);
        bool right = true;
        for (size_t i = 1; i < offsets.size(); ++i) {
            const QImage frame = frameAt(i);
            int overlap = 0;
            // A step of 250 columns gives an overlap of 1350. The last 250 pixels of each row then
            // go to that row's place in the buffer, behind the columns already filled: 1000 short
            // copies instead of the single one of the vertical floor.
            floorTimes.push_back(elapsedMs([&] {
                overlap = hashOverlap(columnHashes(reference), columnHashes(frame));
                const size_t columns = size_t(kFrameWidth - overlap);
                for (int y = 0; y < kFrameHeight; ++y)
                    std::memcpy(buffer.data() + (size_t(y) * size_t(width) + filled) * 4,
                                frame.constScanLine(y) + size_t(overlap) * 4, columns * 4);
                filled += columns;
            }));
            right = right && overlap == kFrameWidth - (offsets[i] - offsets[i - 1]);
            reference = frame;
        }
        report.check("floor: column-hash overlaps are the page's", right && filled == size_t(width));
    }
    const double floorMedian = corvana::bench::median(floorTimes);
    std::printf("sideways, %d frames of %dx%d, stitched width %d\n", int(offsets.size()), kFrameWidth, kFrameHeight,
                width);
    std::printf("  floor median add %.3f ms\n", floorMedian);

    // Read before the stitcher exists, so its first frame counts towards the peak.
    const double baseline = heapBytes();
    double peak = 0;
    LongScreenshotStitcher stitcher(LocalStitchDirection::horizontal);
    stitcher.addInitialFrame(frameAt(0));
    std::vector<double> times;
    bool right = true;
    for (size_t i = 1; i < offsets.size(); ++i) {
        const QImage frame = frameAt(i);
        corvana::host::LocalStitchResult result;
        // Sideways there is one pass and no hint, so each time is a single sample; the median over
        // the 59 appends evens them out.
        times.push_back(elapsedMs([&] { result = stitcher.addFrameHorizontal(frame, std::nullopt); }));
        right = right && result.success && result.scrollDelta == offsets[i] - offsets[i - 1];
        peak = std::max(peak, heapBytes() - baseline);
    }
    const double median = corvana::bench::median(times);
    std::printf("  median add %.3f ms\n", median);
    // The limit is looser than the 1.5 of the vertical run.
    report.goal("median add / floor", median / floorMedian, 2.0, "x");
    report.goal("peak heap, MB (1.25 x final image + 4 frames)", peak / 1e6, (1.25 * finalBytes + 4 * frameBytes) / 1e6,
                " MB");
    // The image is compared only if all the reported movements were right.
    report.check("stitched image equals the page", right && stitcher.resultImage() == page);
}

} // namespace

int main()
{
    // The step lines would drown the figures.
    corvana::host::setLongCaptureLogSink([](const QString &) {});
    Report report;
    vertical(report);
    horizontal(report);
    std::printf(report.ok ? "all goals met\n" : "some goals missed or results wrong\n");
    // Unlike a plain printout, the exit code lets a script notice a missed goal or a wrong image.
    return report.ok ? 0 : 1;
}
