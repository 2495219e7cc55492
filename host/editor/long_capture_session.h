#pragma once

#include "host/editor/desktop_session.h"
#include "host/editor/editor_widgets.h"
#include "host/editor/long_capture_services.h"
#include "host/editor/screen_source.h"
#include "host/editor/screenshot_types.h"

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvana::host {

class LongCaptureScrollTracker;
class LongScreenshotStitcher;
class ScreenshotEditorWindow;
struct LocalStitchResult;

enum class LongCaptureDirection { vertical, horizontal };

// The long capture's fields (times in seconds of the capture's clock).
struct LongCaptureState
{
    bool isLongCaptureMode = false;
    bool isLongCaptureRecording = false;
    LongCaptureDirection longCaptureDirection = LongCaptureDirection::vertical;
    std::optional<QString> longCaptureSessionId;
    bool longCaptureIsStitching = false;
    int longCaptureFrameCount = 0;
    double longCaptureAccumulatedScrollX = 0;
    double longCaptureAccumulatedScrollY = 0;
    double longCaptureLastCaptureTime = 0;
    static constexpr double longCaptureSettleInterval = 0.07;
    static constexpr double longCaptureMinCaptureInterval = 0.12;
    static constexpr double longCaptureStopDebounceInterval = 0.2;
    bool longCaptureUsesAXScroll = false;
    bool longCaptureScrollPending = false;
    bool longCaptureAutoScrollActive = false;
    int longCaptureAutoScrollFailCount = 0;
    static constexpr double longCaptureAutoScrollSettle = 0.16;
    static constexpr double longCaptureAutoScrollInterval = 0.1;
    static constexpr int longCaptureAutoScrollMaxFrames = 120;
    std::optional<qint64> longCaptureCachedTargetPid;
    // The screen frames come from, and the frames' own pixels per point
    // (first frame's width over the selection's), whatever the grab gives.
    std::optional<ScreenInfo> longCaptureCaptureScreen;
    std::optional<double> longCaptureBackingScale;
};

// One editor's long capture of its selection over a scrolling window (X11
// only): the recording, scroll scheduling, auto-scroll, the frame pipeline,
// its controls over the overlay and the export. Main thread, except the
// stitch and export steps, which run off it and come back by queued calls.
// Reads the editor's selection and toolbar and hands the file back through
// it; refuses to start without the desktop's services.
class LongCaptureSession : public QObject
{
    Q_OBJECT
public:
    LongCaptureSession(ScreenshotEditorWindow &editor, PrivateFileMaker makeFile);
    ~LongCaptureSession() override;

    // The host hands in the desktop's services; without them the mode refuses.
    void setLongCaptureServices(LongCaptureServices services);
    [[nodiscard]] const LongCaptureServices &longCaptureServices() const { return m_longCaptureServices; }
    void toggleLongCaptureMode();
    void startLongCaptureRecording();
    void attachLongCaptureScrollTracker();
    void stopLongCaptureRecording();
    void cancelLongCaptureSession();
    void teardownLongCaptureUI();
    void removeLongCaptureScrollMonitor();
    void exitLongCaptureMode();
    // The editor closes: recording stops, the image and any running export go.
    void endWithEditor();
    [[nodiscard]] double longCaptureBackingScale() const;
    // Scroll input and frame scheduling.
    void installLongCaptureScrollMonitor();
    void onLongCaptureScrollInput(const ScrollInputEvent &event);
    void onLongCaptureScrollEvent();
    void scheduleSettledLongCapture(std::optional<double> after = std::nullopt);
    [[nodiscard]] int currentScrollHintPixels() const;
    [[nodiscard]] std::optional<int> resolveScrollSearchHint();
    // Auto-scroll.
    void toggleLongCaptureAutoScroll();
    void startLongCaptureAutoScroll();
    void stopLongCaptureAutoScroll();
    void scheduleNextAutoScrollStep(double after);
    void performAutoScrollStep();
    void handleAutoScrollAfterCapture(bool success, int scrollDelta);
    void cacheLongCaptureTargetApp();
    [[nodiscard]] std::optional<qint64> applicationPidUnderMouse() const;
    [[nodiscard]] int autoScrollStepPixels() const;
    [[nodiscard]] double autoScrollStepPoints() const;
    // The hint in pixels and whether the tracker measured it.
    [[nodiscard]] std::optional<std::pair<int, bool>> performAutoScrollAndMeasureHint();
    [[nodiscard]] std::optional<QPoint> cgEventLocationForSelection() const;
    bool postSyntheticScrollEvents(double stepPoints);
    // Frame pipeline.
    void captureAndStitchNextFrame(std::optional<int> scrollHint, bool fromAutoScroll, bool trustedHint);
    void confirmScrollHintsAfterSuccessfulStitch();
    void updateLongCapturePositionMarkerLocally();
    void updateLongCapturePositionMarker(int totalHeight);
    // Controls.
    void showLongCaptureSubBar();
    void refreshLongCaptureSubBar();
    void refreshLongCaptureAutoScrollButton();
    void showLongCapturePreview();
    void refreshLongCapturePreviewLocally();
    void applyLongCaptureVisualMode();
    void restoreNormalCaptureVisualMode();
    void enableLongCaptureMousePassThrough();
    void disableLongCaptureMousePassThrough();
    void toggleLongCaptureDirection();
    void updateLongCaptureStatus(const QString &text);
    void showLongCaptureError(const QString &title, const std::optional<QString> &message);
    // Export and hand-off.
    void confirmLongCaptureScreenshot(const QString &customerName);
    void completeLongCaptureWithPath(const QString &path, const QString &customerName);
    // The composed image with the strokes burnt in at the frames' density; none when it fails.
    [[nodiscard]] std::optional<QImage> burnMosaicOnLongCaptureResult(QImage image, int anchorWidth) const;

    [[nodiscard]] QWidget *longCaptureToolbarView() const { return m_longCaptureToolbarView; }
    [[nodiscard]] QWidget *longCapturePreviewView() const { return m_longCapturePreviewView; }
    [[nodiscard]] ToolGlyphButton *longCaptureDirectionBtn() const { return m_longCaptureDirectionBtn; }
    [[nodiscard]] ToolGlyphButton *longCaptureAutoScrollBtn() const { return m_longCaptureAutoScrollBtn; }
    [[nodiscard]] QLabel *longCaptureStatusLabel() const { return m_longCaptureStatusLabel; }
    [[nodiscard]] QLabel *longCapturePreviewImageView() const { return m_longCapturePreviewImageView; }
    [[nodiscard]] QWidget *longCapturePositionMarker() const { return m_longCapturePositionMarker; }
    [[nodiscard]] LongScreenshotStitcher *localStitcher() const { return m_localStitcher.get(); }
    [[nodiscard]] LongCaptureScrollTracker *longCaptureScrollTracker() const { return m_longCaptureScrollTracker.get(); }
    [[nodiscard]] bool hasLongCaptureWork(int which) const;
    enum LongCaptureWorkKind { settleWork = 0, debounceWork = 1, autoScrollWork = 2, firstFrameWork = 3 };

    LongCaptureState state;
    // The application that had the focus when the capture began (the capture scrolls it).
    std::optional<RunningApplication> scrollTargetApp;

private:
    void setLongCaptureRecording(bool on);
    void longCaptureSettleAttempt();
    void abandonLongCaptureMode(const QString &title, const QString &message, const QString &line);
    void takeFirstLongCaptureFrame(const QRectF &selection);
    void applyLongCaptureStitch(const LocalStitchResult &result, bool fromAutoScroll);
    void cancelLongCaptureWork(int which);
    void armLongCaptureWork(int which, double after, std::function<void()> work);
    void runLongCaptureInBackground(std::function<void()> work);
    [[nodiscard]] QImage grabLongCaptureFrame(const QRectF &selection) const;
    [[nodiscard]] ScreenInfo captureScreen() const;
    [[nodiscard]] qint64 ownPid() const;
    void finishLongCaptureExport(const QString &path, const QString &failure, const QString &writeError,
                                 const QString &customerName);
    void cancelLongCaptureExport();

    ScreenshotEditorWindow &m_editor;
    PrivateFileMaker m_makeFile;
    LongCaptureServices m_longCaptureServices;
    std::shared_ptr<LongScreenshotStitcher> m_localStitcher;
    std::unique_ptr<LongCaptureScrollTracker> m_longCaptureScrollTracker;
    std::shared_ptr<std::atomic<bool>> m_longCaptureRecordingFlag = std::make_shared<std::atomic<bool>>(false);
    std::array<std::shared_ptr<LongCaptureWork>, 4> m_longCaptureWork;
    QPointer<EditorSurface> m_longCaptureToolbarView;
    QPointer<EditorSurface> m_longCapturePreviewView;
    QPointer<ToolGlyphButton> m_longCaptureDirectionBtn;
    QPointer<ToolGlyphButton> m_longCaptureAutoScrollBtn;
    QPointer<QLabel> m_longCaptureStatusLabel;
    QPointer<QLabel> m_longCapturePreviewImageView;
    QPointer<QWidget> m_longCapturePositionMarker;
    bool m_longCaptureExporting = false;
    // Set when the running export is left (Esc, the mode's toggle, the editor
    // closing): its file is then removed instead of handed on.
    std::shared_ptr<std::atomic<bool>> m_longCaptureExportCancelled;
};

} // namespace corvana::host
