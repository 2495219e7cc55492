#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class StitcherTest;

namespace corvana::host {

enum class LocalStitchDirection { vertical, horizontal };

// What one stitch step did; `message` is the status line for the user.
struct LocalStitchResult
{
    bool success = false;
    int offsetY = 0;
    int offsetX = 0;
    int overlapHeight = 0;
    int overlapWidth = 0;
    int matchedPoints = 0;
    float confidence = 0.0f;
    QString message;
    int scrollDelta = 0;
    int netScrollOffset = 0;
};

// Joins the frames of a scrolling window into one tall (or wide) image by
// matching sampled luminance. Owns the stitched image as a list of strips
// (the first frame, then each new band), so an append costs the band, not
// the whole image. Never throws: every refusal is a result with its text.
// Add operations run on a pool thread under `stateLock`; the counters and
// the preview are read from the main thread without waiting for a step.
class LongScreenshotStitcher
{
public:
    // The preview's image area (140 × 348) at ratio 2.
    static constexpr int kPreviewWidth = 280;
    static constexpr int kPreviewHeight = 696;

    explicit LongScreenshotStitcher(LocalStitchDirection direction);

    LocalStitchResult addInitialFrame(const QImage &frame);
    LocalStitchResult addFrameVertical(const QImage &frame, std::optional<int> scrollHint, bool trustedHint);
    LocalStitchResult addFrameHorizontal(const QImage &frame, std::optional<int> scrollHint);
    [[nodiscard]] std::optional<QByteArray> getResultPngData() const;
    void reset();
    // As reset(), for a worker: the strips go one at a time, with a short
    // pause after each that handed memory back to the system. Such a free
    // holds the allocator's lock while the heap shrinks, and back to back
    // they would keep the main thread's allocations waiting for all of them.
    void releaseInPieces();

    // The stitched image composed from its strips (export, tests); null when empty.
    [[nodiscard]] QImage resultImage() const;
    // The stitched image scaled to fit kPreviewWidth × kPreviewHeight; kept
    // per strip, so reading it costs a copy of a small image.
    [[nodiscard]] QImage previewImage() const;

    [[nodiscard]] int frameCount() const { return m_frameCount.load(std::memory_order_acquire); }
    [[nodiscard]] int totalHeight() const { return m_totalHeight.load(std::memory_order_acquire); }
    [[nodiscard]] int totalWidth() const { return m_totalWidth.load(std::memory_order_acquire); }
    [[nodiscard]] LocalStitchDirection direction() const { return m_direction; }
    [[nodiscard]] int anchorWidth() const;
    [[nodiscard]] int anchorHeight() const;
    [[nodiscard]] int netScrollOffset() const;

    // Test seams: the cut of a new strip in place of the slabs (a null image
    // stands for no memory), the largest side the stitched image may reach,
    // and a score per candidate overlap in place of the computed one.
    using StripCutter = std::function<QImage(const QImage &frame, const QRect &rect)>;
    void setStripCutter(StripCutter cutter);
    void setMaximumSide(qint64 side);
    using ScoreSeam = std::function<float(int overlap, float computed)>;
    void setScoreSeam(ScoreSeam seam);

private:
    friend class ::StitcherTest;

    // One band of the stitched image: `rows` × `columns` of `image` drawn at
    // `origin`, scaled to `drawWidth` (vertical joins scale narrower frames).
    struct Strip
    {
        QImage image;
        QPoint origin;
        int drawWidth = 0;
        int rows = 0;
    };

    struct NCCPeak
    {
        int overlap = 0;
        float confidence = 0.0f;
        int shift = 0;
    };

    struct VerticalMatchKind
    {
        enum Kind { forward, backward } kind = forward;
        int overlap = 0;
        int shift = 0;
        float confidence = 0.0f;
    };

    struct OverlapRange
    {
        int lo = 0;
        int hi = 0;
    };

    std::optional<VerticalMatchKind> matchWithTrustedAutoScrollHint(const QImage &reference, const QImage &newFrame,
                                                                    int hintPixels);
    std::optional<VerticalMatchKind> findVerticalMatch(const QImage &reference, const QImage &newFrame,
                                                       std::optional<int> hintPixels);
    std::optional<NCCPeak> findBestForwardOverlap(const QImage &reference, const QImage &newFrame,
                                                  OverlapRange overlapRange);
    std::optional<VerticalMatchKind> validateForwardPeak(const NCCPeak &peak, int refH, int newH);
    std::optional<VerticalMatchKind> findBackwardOverlap(const QImage &reference, const QImage &newFrame,
                                                         int minOverlap);
    static std::optional<OverlapRange> makeOverlapRange(int refH, int newH);
    static bool imagesNearlyIdentical(const QImage &a, const QImage &b);
    [[nodiscard]] bool blendVertical(const QImage &bottom, int overlapHeight, int width);
    [[nodiscard]] bool carveStrips(const QImage &bottom, int firstRow, int rows, int width, QList<Strip> &pieces);
    [[nodiscard]] int slabRowOf(const Strip &strip) const;
    [[nodiscard]] bool blendHorizontal(const QImage &right, int overlapWidth, int height);
    void trimResultToNetHeight();
    LocalStitchResult findHorizontalOverlap(const QImage &reference, const QImage &newFrame);

    LocalStitchResult applyForward(const VerticalMatchKind &match, const QImage &frame);
    LocalStitchResult applyBackward(const VerticalMatchKind &match, const QImage &frame);
    [[nodiscard]] bool sizeFits(qint64 width, qint64 height) const;
    float seamScore(int overlap, float computed) const;
    [[nodiscard]] bool hasImage() const;
    void publishCounters();
    void rebuildPreview();
    void appendToPreview(const Strip &strip);
    void publishPreview();
    [[nodiscard]] QImage workView() const;

    QList<Strip> m_strips; // the stitched image (resultImage)
    QImage m_lastFrame;
    int m_anchorHeight = 0;
    int m_anchorWidth = 0;
    const LocalStitchDirection m_direction;
    std::atomic<int> m_frameCount{0};
    std::atomic<int> m_totalHeight{0};
    std::atomic<int> m_totalWidth{0};
    int m_netScrollOffset = 0;
    std::optional<QString> m_lastMatchFailureReason;
    mutable QRecursiveMutex m_stateLock; // stateLock

    // Preview: a working copy at `m_workScale` (halved as the image grows,
    // so it stays within twice the fit), fitted once per strip into m_preview.
    QImage m_work;       // with room to grow; m_workSize of it is used
    QSize m_workSize;
    QSize m_workCovered; // the part of the stitched image it shows
    double m_workScale = 0.0;
    mutable QMutex m_previewLock; // only the published copy: readers never wait for a step
    QImage m_preview;

    // New rows go into a slab, a frame-sized block: mostly the reference a
    // step lets go, whose pages are resident. A band in memory of its own
    // took a page fault per 4 KB whenever the heap had no freed pages left,
    // so appends slowed as the capture went on.
    QImage m_slab;
    uchar *m_slabBits = nullptr;
    int m_slabRows = 0; // rows of m_slab holding strips

    StripCutter m_cutStrip; // the test seam; empty: strips go into slabs
    qint64 m_maximumSide;
    ScoreSeam m_scoreSeam;
};

} // namespace corvana::host
