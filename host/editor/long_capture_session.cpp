// Long capture in the editor: the session, scroll scheduling, auto-scroll,
// the frame pipeline and the export. Main thread, except the stitch and
// export steps, which run off it and come back by queued calls.
#include "host/editor/long_capture_session.h"

#include "host/editor/customer_suggestions.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/editor/selection_overlay_view.h"

#include "host/editor/image_ops.h"
#include "host/long_capture/long_capture_log.h"
#include "host/long_capture/long_capture_scroll_tracker.h"
#include "host/long_capture/long_screenshot_stitcher.h"
#include "host/long_capture/png_encoder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>

#include <charconv>
#include <cmath>

namespace corvana::host {

namespace {

const QString kLongScreenshotStem = QStringLiteral("corvana_long_screenshot_");
// Floor in frame pixels for a hint measured through the tracker. A reported move of 3 points at
// density 2 gives 6 pixels and is raised to 16; a reported move of 0 also becomes 16.
constexpr int kMinimumMeasuredStep = 16;

// One thread: frames are stitched in order, one at a time, and the export
// waits behind the last of them.
QThreadPool &longCapturePool()
{
    // The pool is allocated once, on first use, and is not deleted. A static object would run the
    // pool's destructor at exit, and that destructor waits for running jobs.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Halves go away from zero in both directions, so 2.5 becomes 3 and -2.5 becomes -3. Upward and
// downward scrolls of the same size therefore give hints of the same size.
int roundAwayFromZero(double value)
{
    return int(std::lround(value));
}

// The shortest text that reads back as the value, with ".0" on whole numbers ("-60.0").
QString shortestDecimal(double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // If the conversion fails, Qt's own formatting is used, without the ".0" rule below.
    if (ec != std::errc())
        return QString::number(value);
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // Text with an exponent is left as it is, and so are infinity and NaN, which have neither a
    // point nor an "e" to stop the suffix. -60 becomes "-60.0", while 0.5 stays "0.5".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

// Handle for one scheduled timer. Dropping the last reference cancels the work, so whoever wants
// the work to run has to keep the handle.
class TimerWork : public LongCaptureWork
{
public:
    explicit TimerWork(QTimer *timer)
        : m_timer(timer)
    {
    }
    ~TimerWork() override { cancel(); }
    void cancel() override
    {
        // The pointer is empty once the timer object is gone, which makes repeated cancels
        // harmless. A cancel may also come from inside the timer's own callback: deleteLater
        // defers the deletion, so the running closure stays alive until it returns.
        if (m_timer) {
            // The deferred deletion leaves the timer alive for a while, so it is stopped first to
            // keep it from firing in between.
            m_timer->stop();
            m_timer->deleteLater();
        }
        m_timer = nullptr;
    }

private:
    QPointer<QTimer> m_timer;
};

// Clock counted in seconds from its own construction. Its values mean something only when compared
// with each other, which is how the minimum capture interval uses them.
class SystemLongCaptureClock : public LongCaptureClock
{
public:
    SystemLongCaptureClock() { m_elapsed.start(); }
    double now() const override { return double(m_elapsed.nsecsElapsed()) / 1e9; }
    std::shared_ptr<LongCaptureWork> schedule(double seconds, std::function<void()> work) override
    {
        // The application object is the parent, so a timer still pending at shutdown goes with it.
        // The QPointer in TimerWork then reads null.
        auto *timer = new QTimer(qApp);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // The timer is also the context object of the connection, so the closure and whatever it
        // captured are released together with the timer.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work = std::move(work)] {
            timer->deleteLater();
            work();
        });
        // Seconds are rounded to whole milliseconds, so 0.06 becomes 60. A negative delay is
        // raised to 0 and fires on the next pass of the event loop.
        timer->start(std::max(0, int(std::lround(seconds * 1000))));
        return std::make_shared<TimerWork>(timer);
    }

private:
    QElapsedTimer m_elapsed;
};

// The strokes (overlay points of the selection) burnt into the top of the
// stitched image at the frames' density: the first frame's width over the
// selection's, in both directions (a wide image's width is no measure of it).
std::optional<QImage> burnLongCaptureStrokes(QImage image, const QList<MosaicStroke> &strokes,
                                             const std::optional<QRectF> &selection, int anchorWidth)
{
    // An empty result means the strokes could not be applied. The export treats that as a failure
    // and does not fall back to the plain image.
    if (!selection || selection->width() <= 0 || anchorWidth <= 0 || image.isNull())
        return std::nullopt;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    // A conversion that can't get its memory gives a null image, which is a real case for a very
    // tall capture.
    if (image.isNull())
        return std::nullopt;
    // With a selection 400 points wide and a first frame 800 pixels wide the scale is 2. For a
    // selection starting at (100, 50), a stroke point at (110, 70) then lands at pixel (20, 40),
    // and its radius doubles too.
    const qreal scale = qreal(anchorWidth) / selection->width();
    QPainter painter;
    if (!painter.begin(&image))
        return std::nullopt;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const MosaicStroke &stroke : strokes) {
        QList<QPointF> mapped;
        mapped.reserve(stroke.points.size());
        for (const QPointF &point : stroke.points)
            mapped.append((point - selection->topLeft()) * scale);
        drawBurnStroke(painter, mapped, stroke.radius * scale);
    }
    // The painter has to let go of the image before the image is handed back.
    painter.end();
    return image;
}

} // namespace

std::shared_ptr<LongCaptureClock> makeSystemLongCaptureClock()
{
    return std::make_shared<SystemLongCaptureClock>();
}

LongCaptureSession::LongCaptureSession(ScreenshotEditorWindow &editor, PrivateFileMaker makeFile)
    : m_editor(editor)
    , m_makeFile(std::move(makeFile))
{
}

LongCaptureSession::~LongCaptureSession()
{
    // The listener stops first, so no new scroll event arrives while the rest is taken down.
    // Background jobs are not waited for: they hold their own references, and their queued results
    // find the session pointer null.
    removeLongCaptureScrollMonitor();
    cancelLongCaptureExport();
    for (int which = 0; which < int(m_longCaptureWork.size()); ++which)
        cancelLongCaptureWork(which);
}

void LongCaptureSession::setLongCaptureServices(LongCaptureServices services)
{
    m_longCaptureServices = std::move(services);
    // Several steps read the clock without checking it, so a service set that brings none gets the
    // system clock here.
    if (!m_longCaptureServices.clock)
        m_longCaptureServices.clock = makeSystemLongCaptureClock();
    m_editor.refreshEditingToolbar();
}

void LongCaptureSession::setLongCaptureRecording(bool on)
{
    // The same fact is kept twice: the plain field is for the main thread, the atomic for the
    // background frame step, which must not read the state. Change it only through this method, or
    // the two drift apart.
    state.isLongCaptureRecording = on;
    m_longCaptureRecordingFlag->store(on, std::memory_order_release);
}

bool LongCaptureSession::hasLongCaptureWork(int which) const
{
    // An index outside the slots counts as no work, unlike in cancelLongCaptureWork, where a bad
    // index throws.
    return which >= 0 && which < int(m_longCaptureWork.size()) && m_longCaptureWork.at(std::size_t(which));
}

void LongCaptureSession::cancelLongCaptureWork(int which)
{
    auto &slot = m_longCaptureWork.at(std::size_t(which));
    // The work is cancelled explicitly because the slot may not hold the last reference to it.
    // Resetting the slot alone would then leave the work armed.
    if (slot)
        slot->cancel();
    slot.reset();
}

void LongCaptureSession::armLongCaptureWork(int which, double after, std::function<void()> work)
{
    // There is one slot for each kind of work, and arming it replaces what was pending there.
    // Repeated calls push the moment back instead of piling up timers.
    cancelLongCaptureWork(which);
    if (!m_longCaptureServices.clock)
        m_longCaptureServices.clock = makeSystemLongCaptureClock();
    QPointer<LongCaptureSession> self(this);
    m_longCaptureWork.at(std::size_t(which)) =
        m_longCaptureServices.clock->schedule(after, [self, which, work = std::move(work)] {
            if (!self)
                return;
            // The slot is emptied before the work runs, since the work may arm the same slot
            // again, as the settle attempt does. Emptying it afterwards would cancel what was just
            // armed.
            self->m_longCaptureWork.at(std::size_t(which)).reset();
            work();
        });
}

void LongCaptureSession::runLongCaptureInBackground(std::function<void()> work)
{
    // A runner supplied with the services replaces the pool. The pool takes jobs in the order they
    // are handed in, and both the export and the release of the strips count on coming behind a
    // frame still being stitched.
    if (m_longCaptureServices.runInBackground)
        m_longCaptureServices.runInBackground(std::move(work));
    else
        longCapturePool().start(std::move(work));
}

double LongCaptureSession::longCaptureBackingScale() const
{
    // The density measured from the first frame wins, because hints have to be in the pixels of
    // the frames being matched. Until it is known, the ratio of the screen fixed at the start is
    // used, then the editor's current screen, and 2.0 if that one reports nothing usable.
    if (state.longCaptureBackingScale)
        return *state.longCaptureBackingScale;
    if (state.longCaptureCaptureScreen)
        return state.longCaptureCaptureScreen->devicePixelRatio;
    const ScreenInfo &screen = m_editor.screenInfo();
    return screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 2.0;
}

ScreenInfo LongCaptureSession::captureScreen() const
{
    // The screen noted at the start of the recording is preferred, so later frames come from the
    // same screen as the first even if the editor's screen information changes.
    return state.longCaptureCaptureScreen.value_or(m_editor.screenInfo());
}

qint64 LongCaptureSession::ownPid() const
{
    // A process id of 0 in the services means that none was supplied, and the real one is asked
    // for.
    return m_longCaptureServices.ownPid ? m_longCaptureServices.ownPid : QCoreApplication::applicationPid();
}

QImage LongCaptureSession::grabLongCaptureFrame(const QRectF &selection) const
{
    // A null image is the only sign of failure here; callers turn it into their own message.
    if (!m_longCaptureServices.screens)
        return {};
    const ScreenInfo screen = captureScreen();
    // The selection is relative to its screen and is moved into desktop coordinates first. The
    // rectangle is then grown outward to whole points: a span from 10.4 to 110.6 becomes 10 to
    // 111, so a frame can cover slightly more than the selection.
    const QRect logical = selection.translated(screen.geometry.topLeft()).toAlignedRect();
    QImage frame = m_longCaptureServices.screens->grab(screen, logical);
    if (frame.isNull())
        return {};
    // Frames are matched pixel for pixel: the stitcher wants 32-bit rows, the ratio stays out.
    if (frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32_Premultiplied)
        frame = frame.convertToFormat(QImage::Format_RGB32);
    // With a ratio of 1, width and height in later code are plain pixel counts.
    frame.setDevicePixelRatio(1.0);
    return frame;
}

// ---- session ----

void LongCaptureSession::toggleLongCaptureMode()
{
    // The same call switches the mode off again, and that path works even when the selection is
    // gone.
    if (state.isLongCaptureMode) {
        exitLongCaptureMode();
        m_editor.refreshEditingToolbar();
        return;
    }
    if (!m_editor.selectionRect || !m_editor.selectionView())
        return;
    m_editor.hideDropdown();
    if (m_editor.brushSizePanel())
        m_editor.brushSizePanel()->hide();
    m_editor.selectionView()->setActiveTool(EditorTool::selection);
    m_editor.selectionView()->update();
    state.isLongCaptureMode = true;
    state.longCaptureFrameCount = 0;
    showLongCaptureSubBar();
    showLongCapturePreview();
    applyLongCaptureVisualMode();
    m_editor.refreshEditingToolbar();
    // The flag goes up before the recording starts, because the delayed first-frame step returns
    // at once when it is down.
    setLongCaptureRecording(true);
    refreshLongCaptureSubBar();
    startLongCaptureRecording();
    // The start can give up right away on an unsupported desktop and clear the mode, so the mode
    // is tested again before success is logged.
    if (state.isLongCaptureMode)
        longCaptureLog(QStringLiteral("长截图: 已开启"));
}

void LongCaptureSession::abandonLongCaptureMode(const QString &title, const QString &message, const QString &line)
{
    state.isLongCaptureMode = false;
    // With the flag down, steps that still fire and frame jobs that have not begun end at their
    // first check.
    setLongCaptureRecording(false);
    m_editor.hideDropdown();
    disableLongCaptureMousePassThrough();
    restoreNormalCaptureVisualMode();
    teardownLongCaptureUI();
    m_editor.refreshEditingToolbar();
    // The message comes last, when the capture interface is gone and the normal look is back.
    showLongCaptureError(title, message);
    longCaptureLog(line);
}

void LongCaptureSession::startLongCaptureRecording()
{
    // A missing probe counts as unsupported.
    if (!m_longCaptureServices.supported || !m_longCaptureServices.supported()) {
        abandonLongCaptureMode(QStringLiteral("不支持长截图"), QStringLiteral("长截图需要 X11 桌面（XInput2、XTest 与 Shape 扩展）"),
                               QStringLiteral("长截图: 桌面不支持"));
        return;
    }
    const auto direction = state.longCaptureDirection == LongCaptureDirection::vertical
        ? LocalStitchDirection::vertical
        : LocalStitchDirection::horizontal;
    // Every recording gets a new stitcher, and its direction is fixed here. The frame step later
    // asks the stitcher for the direction, not the state, so a job keeps to the axis its stitcher
    // was built for.
    m_localStitcher = std::make_shared<LongScreenshotStitcher>(direction);
    state.longCaptureCaptureScreen = m_editor.screenInfo();
    // The density of an earlier recording must not carry over; until the first frame is measured,
    // the screen's ratio stands in.
    state.longCaptureBackingScale.reset();
    updateLongCaptureStatus(QStringLiteral("正在截取首帧…"));
    // The window below needs a moment to repaint what the hole uncovered.
    const QRectF selection = *m_editor.selectionRect;
    // The selection is copied into the step, so the first frame covers the area as it was when the
    // recording started.
    armLongCaptureWork(firstFrameWork, LongCaptureState::longCaptureSettleInterval,
                       [this, selection] { takeFirstLongCaptureFrame(selection); });
}

void LongCaptureSession::takeFirstLongCaptureFrame(const QRectF &selection)
{
    // The recording may have ended during the settle delay.
    if (!state.isLongCaptureRecording)
        return;
    const QImage frame = grabLongCaptureFrame(selection);
    if (frame.isNull()) {
        abandonLongCaptureMode(QStringLiteral("长截图截帧失败"), QStringLiteral("无法读取屏幕画面，请确认当前为 X11 桌面会话"),
                               QStringLiteral("长截图: 截帧失败"));
        return;
    }
    if (!m_localStitcher || selection.width() <= 0) {
        abandonLongCaptureMode(QStringLiteral("长截图截帧失败"), QStringLiteral("无法读取截图像素"),
                               QStringLiteral("长截图: CGImage 转换失败"));
        return;
    }
    // Hints, steps and the tracker use the frames' own density, whatever the grab gave.
    state.longCaptureBackingScale = double(frame.width()) / selection.width();
    // The first frame has nothing to be matched against, so it is added directly. Later frames go
    // through captureAndStitchNextFrame and the background queue.
    m_localStitcher->addInitialFrame(frame);
    state.longCaptureFrameCount = 1;
    // This id opens the gate: scroll events, auto-scroll and further frames are refused until it
    // is set. Only its presence is tested in the steps here, not its text.
    state.longCaptureSessionId = QStringLiteral("local");
    cacheLongCaptureTargetApp();
    installLongCaptureScrollMonitor();
    refreshLongCaptureSubBar();
    refreshLongCapturePreviewLocally();
    m_editor.raise();
    // Distances are counted from the last appended frame, which is now this one.
    state.longCaptureAccumulatedScrollX = 0;
    state.longCaptureAccumulatedScrollY = 0;
    // The first frame counts for the minimum interval too, so a scroll right after it can't
    // trigger a second grab too early.
    state.longCaptureLastCaptureTime = m_longCaptureServices.clock->now();
    attachLongCaptureScrollTracker();
    updateLongCaptureStatus(QStringLiteral("首帧已截取 — 点 ▶ 自动滚，或在选区内手动滚"));
    longCaptureLog(QStringLiteral("长截图: 本地拼接首帧成功，尺寸=%1x%2").arg(frame.width()).arg(frame.height()));
}

void LongCaptureSession::attachLongCaptureScrollTracker()
{
    std::shared_ptr<AccessibilityTree> tree =
        m_longCaptureServices.accessibility ? m_longCaptureServices.accessibility() : nullptr;
    // The tracker is created even without a tree, a selection or a process to attach to. In those
    // cases the hint comes from the summed wheel distance instead.
    m_longCaptureScrollTracker = std::make_unique<LongCaptureScrollTracker>(std::move(tree));
    state.longCaptureUsesAXScroll = false;
    if (!m_editor.selectionRect)
        return;
    // Accessibility extents are in the desktop's logical coordinates, as the toolkit's.
    const ScreenInfo screen = captureScreen();
    // The centre is moved into desktop coordinates: (300, 200) on a screen that starts at (1920,
    // 0) becomes (2220, 200).
    const QPointF point = m_editor.selectionRect->center() + QPointF(screen.geometry.topLeft());
    std::optional<qint64> pid = scrollTargetApp ? scrollTargetApp->pid : std::nullopt;
    // The application named as the scroll target comes first; the window under the pointer is
    // asked only if that one has no process id.
    if (!pid)
        pid = applicationPidUnderMouse();
    if (!pid)
        return;
    const auto axis = state.longCaptureDirection == LongCaptureDirection::vertical
        ? LongCaptureScrollTracker::ScrollAxis::vertical
        : LongCaptureScrollTracker::ScrollAxis::horizontal;
    state.longCaptureUsesAXScroll = m_longCaptureScrollTracker->attach(point, *pid, axis);
}

void LongCaptureSession::stopLongCaptureRecording()
{
    // Callers lower the recording flag before they call this, so it is usually the session id that
    // lets the call through. During the wait for the first frame there is no id yet, and the call
    // returns here.
    if (!state.isLongCaptureRecording && !state.longCaptureSessionId)
        return;
    if (state.longCaptureAutoScrollActive)
        stopLongCaptureAutoScroll();
    disableLongCaptureMousePassThrough();
    removeLongCaptureScrollMonitor();
    cancelLongCaptureWork(debounceWork);
    cancelLongCaptureWork(settleWork);
    cancelLongCaptureWork(firstFrameWork);
    state.longCaptureAccumulatedScrollX = 0;
    state.longCaptureAccumulatedScrollY = 0;
    // A frame job may still be running. Its result comes back to applyLongCaptureStitch, which
    // finds the recording ended and drops it. The frame itself may already be in the stitcher, and
    // an export queued behind it will then include it.
    state.longCaptureIsStitching = false;
    if (m_longCaptureScrollTracker) {
        m_longCaptureScrollTracker->setTrackedElement(std::nullopt);
        m_longCaptureScrollTracker->setLastScrollValue(std::nullopt);
    }
    m_longCaptureScrollTracker.reset();
    state.longCaptureUsesAXScroll = false;
    state.longCaptureCachedTargetPid.reset();
    // The stitcher is kept, because confirming exports from it after the recording has stopped.
    // Only cancelLongCaptureSession gives it up.
    state.longCaptureFrameCount = m_localStitcher ? m_localStitcher->frameCount() : 0;
    refreshLongCaptureSubBar();
}

void LongCaptureSession::cancelLongCaptureSession()
{
    // Without the id, a settle attempt that fires late returns at its first check.
    state.longCaptureSessionId.reset();
    // The member is emptied at once, so nothing on the main thread can reach the strips while the
    // background job frees them.
    std::shared_ptr<LongScreenshotStitcher> stitcher = std::exchange(m_localStitcher, nullptr);
    // An export in flight holds the stitcher while it encodes: clearing it
    // here would wait for the encode; the job's reference frees it after.
    if (!stitcher || m_longCaptureExporting)
        return;
    // A long session's strips run to hundreds of megabytes, and handing them
    // back to the system takes the main thread for frames: the pool lets them
    // go, after any frame still stitching there.
    runLongCaptureInBackground([stitcher = std::move(stitcher)]() mutable {
        // This runs on the queue behind any frame job, so the strips are not taken away from under
        // a stitch. A job that held the stitcher as well has finished by now on the single-thread
        // pool.
        stitcher->releaseInPieces();
        stitcher.reset();
    });
}

void LongCaptureSession::teardownLongCaptureUI()
{
    // The steps below can be repeated: cancelling an empty slot or stopping an idle listener does
    // nothing. That is why the exit paths may run this after parts of it have already been done.
    if (state.longCaptureAutoScrollActive)
        stopLongCaptureAutoScroll();
    disableLongCaptureMousePassThrough();
    removeLongCaptureScrollMonitor();
    cancelLongCaptureWork(debounceWork);
    // This cancel matters when the user leaves during the wait for the first frame, since
    // stopLongCaptureRecording returns early in that case.
    cancelLongCaptureWork(firstFrameWork);
    // Deletion is deferred, so a handler of one of these widgets that is still running can finish.
    if (m_longCaptureToolbarView)
        m_longCaptureToolbarView->deleteLater();
    if (m_longCapturePreviewView)
        m_longCapturePreviewView->deleteLater();
    // The widgets live on until the event loop deletes them, so the pointers are cleared now to
    // keep later status or preview updates from touching them.
    m_longCaptureToolbarView = nullptr;
    m_longCapturePreviewView = nullptr;
    m_longCaptureDirectionBtn = nullptr;
    m_longCaptureAutoScrollBtn = nullptr;
    m_longCaptureStatusLabel = nullptr;
    m_longCapturePreviewImageView = nullptr;
    m_longCapturePositionMarker = nullptr;
    state.longCaptureSessionId.reset();
    state.longCaptureIsStitching = false;
    state.longCaptureFrameCount = 0;
}

void LongCaptureSession::removeLongCaptureScrollMonitor()
{
    // Only a running listener is stopped, so this can be called at any point, including before the
    // first start.
    if (m_longCaptureServices.scrollInput && m_longCaptureServices.scrollInput->isRunning())
        m_longCaptureServices.scrollInput->stop();
}

void LongCaptureSession::exitLongCaptureMode()
{
    if (state.isLongCaptureRecording) {
        // The flag drops before the stop, so a frame job still waiting in the queue sees it and
        // skips its stitch.
        setLongCaptureRecording(false);
        stopLongCaptureRecording();
    }
    m_editor.hideDropdown();
    // This has to come before cancelLongCaptureExport, which clears the exporting flag that is
    // tested here. In the other order, a running export would no longer be noticed, and the strips
    // would be queued for release needlessly.
    cancelLongCaptureSession();
    restoreNormalCaptureVisualMode();
    teardownLongCaptureUI();
    state.isLongCaptureMode = false;
    cancelLongCaptureExport();
    // The refresh waits until the mode is off, so that the toolbar is rebuilt for normal editing.
    m_editor.refreshEditingToolbar();
    if (m_editor.customerTextField())
        m_editor.customerTextField()->setFocus(Qt::OtherFocusReason);
    if (m_editor.selectionView())
        m_editor.selectionView()->update();
    longCaptureLog(QStringLiteral("长截图: 已关闭"));
}

void LongCaptureSession::endWithEditor()
{
    // The same shutdown as exitLongCaptureMode, but without the toolbar refresh and the focus
    // change, which make no sense for an editor that is ending.
    if (state.isLongCaptureRecording) {
        setLongCaptureRecording(false);
        stopLongCaptureRecording();
    }
    cancelLongCaptureSession();
    // After the session: an export still running holds the stitcher until it ends.
    cancelLongCaptureExport();
    teardownLongCaptureUI();
    restoreNormalCaptureVisualMode();
    state.isLongCaptureMode = false;
    setLongCaptureRecording(false);
}

// ---- scroll input and scheduling ----

void LongCaptureSession::installLongCaptureScrollMonitor()
{
    // A listener left from before is stopped first, so one scroll is not counted twice.
    removeLongCaptureScrollMonitor();
    enableLongCaptureMousePassThrough();
    QPointer<LongCaptureSession> self(this);
    // A listener that can't start is only logged. The recording goes on, and auto-scroll can still
    // bring frames because it doesn't depend on these events.
    const bool started = m_longCaptureServices.scrollInput
        && m_longCaptureServices.scrollInput->start([self](const ScrollInputEvent &event) {
               if (self)
                   self->onLongCaptureScrollInput(event);
           });
    if (started)
        longCaptureLog(QStringLiteral("长截图: 已启用系统级滚动监听（鼠标滚轮 + 触控板双指）"));
    else
        longCaptureLog(QStringLiteral("长截图: 无法启用系统级滚动监听"));
}

void LongCaptureSession::onLongCaptureScrollInput(const ScrollInputEvent &event)
{
    if (!state.isLongCaptureRecording)
        return;
    // Only the axis being recorded is summed. Sideways drift in a vertical capture adds nothing to
    // the hint, though the event still asks for a frame.
    if (state.longCaptureDirection == LongCaptureDirection::horizontal)
        state.longCaptureAccumulatedScrollX += event.dx;
    else
        state.longCaptureAccumulatedScrollY += event.dy;
    onLongCaptureScrollEvent();
}

void LongCaptureSession::onLongCaptureScrollEvent()
{
    if (!state.isLongCaptureRecording || !state.longCaptureSessionId)
        return;
    // A scroll by the user takes over from auto-scroll. Clicks posted by auto-scroll are announced
    // to the listener beforehand so that they don't end up here.
    if (state.longCaptureAutoScrollActive)
        stopLongCaptureAutoScroll();
    // This lets the next attempt take a frame even when the measured distance rounds to zero.
    state.longCaptureScrollPending = true;
    // Both timers lead to the same attempt and are pushed back by every event, so frames are taken
    // when scrolling slows down. If the first attempt has dealt with everything, the second finds
    // neither a hint nor a pending scroll and returns.
    scheduleSettledLongCapture();
    armLongCaptureWork(debounceWork, LongCaptureState::longCaptureStopDebounceInterval,
                       [this] { longCaptureSettleAttempt(); });
}

void LongCaptureSession::scheduleSettledLongCapture(std::optional<double> after)
{
    armLongCaptureWork(settleWork, after.value_or(LongCaptureState::longCaptureSettleInterval),
                       [this] { longCaptureSettleAttempt(); });
}

void LongCaptureSession::longCaptureSettleAttempt()
{
    if (!state.isLongCaptureRecording || !state.longCaptureSessionId)
        return;
    // Only one frame may be in the pipeline, so the attempt is put off, not dropped, while a
    // stitch is running.
    if (state.longCaptureIsStitching) {
        scheduleSettledLongCapture();
        return;
    }
    const double now = m_longCaptureServices.clock->now();
    // A hair under the interval counts as under it: timers land on whole milliseconds.
    if (now - state.longCaptureLastCaptureTime < LongCaptureState::longCaptureMinCaptureInterval - 1e-9) {
        // The interval has nearly passed in most such cases, so the retry comes after 60 ms
        // instead of a full settle delay.
        scheduleSettledLongCapture(0.06);
        return;
    }
    const bool pending = state.longCaptureScrollPending;
    const std::optional<int> hint = resolveScrollSearchHint();
    // Either a distance or a pending scroll is enough. With a pending scroll and no distance, the
    // stitcher gets an empty hint and has to find the overlap by itself.
    if (!hint && !pending)
        return;
    // Cleared before the grab, so a scroll that arrives during the stitch can set it again. A
    // failed stitch sets it as well.
    state.longCaptureScrollPending = false;
    // The interval is counted from the start of one grab to the start of the next, not from the
    // end of the stitch.
    state.longCaptureLastCaptureTime = now;
    captureAndStitchNextFrame(hint, false, false);
}

int LongCaptureSession::currentScrollHintPixels() const
{
    const double points = state.longCaptureDirection == LongCaptureDirection::horizontal
        ? state.longCaptureAccumulatedScrollX
        : state.longCaptureAccumulatedScrollY;
    // The sign of the sum is kept: -30 points at density 2 give -60 pixels. A sum of 0.2 points
    // gives 0.4 and rounds to 0, which resolveScrollSearchHint reports as no hint.
    return roundAwayFromZero(longCaptureBackingScale() * points);
}

std::optional<int> LongCaptureSession::resolveScrollSearchHint()
{
    // The tracker's figure is preferred because it comes from the scrolled element. If it has none
    // or reports 0, the wheel sum decides, as many windows expose no readable offset.
    if (m_longCaptureScrollTracker) {
        const std::optional<int> peeked = m_longCaptureScrollTracker->peekScrollDeltaPixels(longCaptureBackingScale());
        if (peeked && *peeked != 0)
            return peeked;
    }
    const int pixels = currentScrollHintPixels();
    return pixels == 0 ? std::nullopt : std::optional<int>(pixels);
}

// ---- auto-scroll ----

void LongCaptureSession::toggleLongCaptureAutoScroll()
{
    if (state.longCaptureAutoScrollActive) {
        stopLongCaptureAutoScroll();
        updateLongCaptureStatus(QStringLiteral("已暂停 — 可手动滚或再点 ▶"));
    } else {
        startLongCaptureAutoScroll();
    }
}

void LongCaptureSession::startLongCaptureAutoScroll()
{
    if (!state.isLongCaptureRecording || !state.longCaptureSessionId)
        return;
    // The target and tracker are looked up again, since the pointer or the target may have changed
    // since the first frame.
    cacheLongCaptureTargetApp();
    attachLongCaptureScrollTracker();
    state.longCaptureAutoScrollActive = true;
    state.longCaptureAutoScrollFailCount = 0;
    refreshLongCaptureAutoScrollButton();
    updateLongCaptureStatus(QStringLiteral("自动滚动中 — 请确保辅助功能已开启"));
    longCaptureLog(QStringLiteral("长截图: 自动滚动开启 步长=%1px AX=%2")
                       .arg(autoScrollStepPixels())
                       .arg(state.longCaptureUsesAXScroll ? QStringLiteral("true") : QStringLiteral("false")));
    scheduleNextAutoScrollStep(0.5);
}

void LongCaptureSession::stopLongCaptureAutoScroll()
{
    // A stitch already running is not interrupted. Its result still reaches
    // handleAutoScrollAfterCapture, which returns because this flag is down.
    state.longCaptureAutoScrollActive = false;
    cancelLongCaptureWork(autoScrollWork);
    refreshLongCaptureAutoScrollButton();
}

void LongCaptureSession::scheduleNextAutoScrollStep(double after)
{
    if (!state.longCaptureAutoScrollActive || !state.isLongCaptureRecording)
        return;
    // The scroll step and the capture that follows it share one slot, so a single cancel stops
    // auto-scroll at either stage.
    armLongCaptureWork(autoScrollWork, after, [this] { performAutoScrollStep(); });
}

void LongCaptureSession::performAutoScrollStep()
{
    if (!state.longCaptureAutoScrollActive || !state.isLongCaptureRecording)
        return;
    // Reaching the limit ends only auto-scroll. The session stays open, and what has been stitched
    // can still be confirmed.
    if (state.longCaptureFrameCount >= LongCaptureState::longCaptureAutoScrollMaxFrames) {
        stopLongCaptureAutoScroll();
        updateLongCaptureStatus(QStringLiteral("已达最大帧数，请点击确认"));
        return;
    }
    // Scrolling on now could carry the content past the area the running stitch is matching, so
    // the step waits a quarter of a second.
    if (state.longCaptureIsStitching) {
        scheduleNextAutoScrollStep(0.25);
        return;
    }
    const std::optional<std::pair<int, bool>> hint = performAutoScrollAndMeasureHint();
    if (!hint) {
        state.longCaptureAutoScrollFailCount += 1;
        // The first and second failures are tried again after 0.6 seconds and the third ends
        // auto-scroll. The counter is shared with failed stitches and goes back to 0 when a frame
        // is appended.
        if (state.longCaptureAutoScrollFailCount < 3) {
            scheduleNextAutoScrollStep(0.6);
        } else {
            stopLongCaptureAutoScroll();
            updateLongCaptureStatus(QStringLiteral("无法滚动目标窗口 — 请开启辅助功能并在选区内手动滚"));
        }
        return;
    }
    const auto [pixels, trusted] = *hint;
    // The window gets time to repaint after the scroll. Conditions are tested again when the delay
    // ends, because the user may have stopped or left in the meantime.
    armLongCaptureWork(autoScrollWork, LongCaptureState::longCaptureAutoScrollSettle, [this, pixels, trusted] {
        if (!state.longCaptureAutoScrollActive || !state.isLongCaptureRecording
            || !state.longCaptureSessionId || !m_editor.selectionRect || state.longCaptureIsStitching)
            return;
        captureAndStitchNextFrame(pixels, true, trusted);
    });
}

void LongCaptureSession::handleAutoScrollAfterCapture(bool success, int scrollDelta)
{
    if (!state.longCaptureAutoScrollActive)
        return;
    // A stitch that succeeded without moving counts as a failure here. At the end of a page every
    // further frame looks like this, and that is how auto-scroll comes to a stop.
    if (success && scrollDelta != 0) {
        state.longCaptureAutoScrollFailCount = 0;
        // The current offset becomes the base for the next measurement, so the distance already
        // stitched isn't reported again.
        if (m_longCaptureScrollTracker && m_longCaptureScrollTracker->trackedElement())
            m_longCaptureScrollTracker->setLastScrollValue(
                m_longCaptureScrollTracker->readScrollOffset(m_longCaptureScrollTracker->trackedElement()));
        scheduleNextAutoScrollStep(LongCaptureState::longCaptureAutoScrollInterval);
        return;
    }
    const int count = ++state.longCaptureAutoScrollFailCount;
    updateLongCaptureStatus((success ? QStringLiteral("本帧未追加") : QStringLiteral("拼接失败"))
                            + QStringLiteral("（%1/4）— 检查辅助功能").arg(count));
    // Counts 1 to 3 lead to another step after 0.2 seconds and the fourth pauses. Earlier failed
    // scrolls count too: after two of them, the first failed stitch already shows 3/4.
    if (count > 3) {
        stopLongCaptureAutoScroll();
        updateLongCaptureStatus(QStringLiteral("自动滚动暂停 — 请手动滚动或检查辅助功能权限"));
    } else {
        scheduleNextAutoScrollStep(0.2);
    }
}

void LongCaptureSession::cacheLongCaptureTargetApp()
{
    const qint64 own = ownPid();
    // Our own process is refused as a target, because the editor lies over the window that should
    // scroll.
    if (scrollTargetApp && scrollTargetApp->pid && *scrollTargetApp->pid != own) {
        state.longCaptureCachedTargetPid = *scrollTargetApp->pid;
        longCaptureLog(QStringLiteral("长截图: 目标应用 PID=%1 ").arg(*scrollTargetApp->pid));
        return;
    }
    const std::optional<qint64> pid = applicationPidUnderMouse();
    // A process id cached earlier stays in place when the lookup finds nothing usable.
    if (!pid || *pid == own)
        return;
    state.longCaptureCachedTargetPid = *pid;
    longCaptureLog(QStringLiteral("长截图: 目标应用 PID(鼠标)=%1").arg(*pid));
}

std::optional<qint64> LongCaptureSession::applicationPidUnderMouse() const
{
    if (!m_longCaptureServices.desktop)
        return std::nullopt;
    const std::optional<RunningApplication> window = m_longCaptureServices.desktop->windowUnderPointer();
    // A window may be found and still name no process, which gives an empty result just like no
    // window at all.
    return window ? window->pid : std::nullopt;
}

double LongCaptureSession::autoScrollStepPoints() const
{
    const std::optional<QRectF> &selection = m_editor.selectionRect;
    if (!selection)
        return 40;
    const double side =
        state.longCaptureDirection == LongCaptureDirection::horizontal ? selection->width() : selection->height();
    // A step is 15% of the selection along the scroll axis, at least 24 points. A height of 600
    // gives 90; a height of 100 would give 15 and is raised to 24. When the window moves as asked,
    // most of the selection stays in view as overlap for matching.
    return std::max(0.15 * side, 24.0);
}

int LongCaptureSession::autoScrollStepPixels() const
{
    // With a step of 90 points and density 2 this is 180 pixels.
    return roundAwayFromZero(autoScrollStepPoints() * longCaptureBackingScale());
}

std::optional<std::pair<int, bool>> LongCaptureSession::performAutoScrollAndMeasureHint()
{
    const double step = autoScrollStepPoints();
    const qint64 own = ownPid();
    // An application that names no process also differs from our own id, so it is activated as
    // well.
    if (scrollTargetApp && scrollTargetApp->pid != std::optional<qint64>(own) && m_longCaptureServices.desktop)
        m_longCaptureServices.desktop->activate(*scrollTargetApp);
    if (m_longCaptureScrollTracker) {
        // The tracker is tried first because it reports how far the content really moved, so its
        // hint can be marked as trusted.
        if (const std::optional<double> moved = m_longCaptureScrollTracker->scrollByReturningDelta(step)) {
            // Only the size of the move is passed on: -60 points at density 2 become 120 pixels.
            const int pixels = roundAwayFromZero(std::abs(*moved) * longCaptureBackingScale());
            longCaptureLog(QStringLiteral("长截图: AX 滚动实际 ") + shortestDecimal(*moved) + QStringLiteral("pt → ")
                           + QString::number(pixels) + QStringLiteral("px"));
            return std::pair{std::max(pixels, kMinimumMeasuredStep), true};
        }
    }
    // A posted click moves by the toolkit's step, not ours: the hint is a guess.
    if (postSyntheticScrollEvents(step))
        return std::pair{autoScrollStepPixels(), false};
    // Neither way could scroll, and performAutoScrollStep counts this as a failure.
    return std::nullopt;
}

std::optional<QPoint> LongCaptureSession::cgEventLocationForSelection() const
{
    if (!m_editor.selectionRect)
        return std::nullopt;
    const ScreenInfo screen = captureScreen();
    // The centre is scaled to native pixels and then added to an origin that is native already. A
    // centre of (300.5, 200) at ratio 2 on a screen with native origin (3840, 0) gives (4441,
    // 400).
    const QPointF centre = m_editor.selectionRect->center() * screen.devicePixelRatio;
    const QPoint origin = screen.nativeGeometry().topLeft();
    return QPoint(origin.x() + int(std::lround(centre.x())), origin.y() + int(std::lround(centre.y())));
}

bool LongCaptureSession::postSyntheticScrollEvents(double stepPoints)
{
    if (stepPoints <= 0)
        return false;
    const qint64 own = ownPid();
    // The cached process is preferred, then the named target, and the window under the pointer
    // comes last. The result decides whether a click is posted and what is logged; the click
    // itself goes to the selection's centre.
    std::optional<qint64> pid = state.longCaptureCachedTargetPid;
    if (!pid && scrollTargetApp && scrollTargetApp->pid && *scrollTargetApp->pid != own)
        pid = scrollTargetApp->pid;
    // X11 clicks go to the window under the pointer, not to a process: a
    // client that names no process (Tk, plain X programs) is a target too.
    std::optional<quint32> window;
    if (!pid && m_longCaptureServices.desktop) {
        const std::optional<RunningApplication> under = m_longCaptureServices.desktop->windowUnderPointer();
        if (under && under->pid != std::optional<qint64>(own)) {
            pid = under->pid;
            window = under->window;
        }
    }
    // From here on at least one of the two is set, which the log line at the end relies on when it
    // reads the window without a process id.
    if (!pid && !window) {
        longCaptureLog(QStringLiteral("长截图: 无目标 PID"));
        return false;
    }
    const std::optional<QPoint> location = cgEventLocationForSelection();
    if (!location || !m_longCaptureServices.poster)
        return false;
    const bool horizontal = state.longCaptureDirection == LongCaptureDirection::horizontal;
    // Announced before posting: the listener must not take our click for the user's.
    if (m_longCaptureServices.scrollInput)
        m_longCaptureServices.scrollInput->expectPostedClicks(1);
    // One wheel click is posted whatever the step size; the step in points appears only in the
    // check at the top and in the log.
    if (!m_longCaptureServices.poster->postWheelClick(*location, horizontal)) {
        if (m_longCaptureServices.scrollInput)
            m_longCaptureServices.scrollInput->expectPostedClicks(-1);
        return false;
    }
    const QString target = pid ? QStringLiteral("pid ") + QString::number(*pid)
                               : QStringLiteral("window 0x") + QString::number(*window, 16);
    longCaptureLog(QStringLiteral("长截图: XTest 滚动 ") + shortestDecimal(stepPoints) + QStringLiteral("pt → ") + target);
    return true;
}

// ---- frame pipeline ----

void LongCaptureSession::captureAndStitchNextFrame(std::optional<int> scrollHint, bool fromAutoScroll,
                                                       bool trustedHint)
{
    if (!state.isLongCaptureRecording || !state.longCaptureSessionId || !m_editor.selectionRect
        || state.longCaptureIsStitching)
        return;
    // Set before the grab and cleared again by a step posted to the main thread. Every way out of
    // the job below has to post such a step, or no further frame would be taken in this recording.
    state.longCaptureIsStitching = true;
    const QImage frame = grabLongCaptureFrame(*m_editor.selectionRect);
    // The job holds its own references to the stitcher and the flag, so both outlive the session
    // if it ends while the job runs.
    std::shared_ptr<LongScreenshotStitcher> stitcher = m_localStitcher;
    std::shared_ptr<std::atomic<bool>> recording = m_longCaptureRecordingFlag;
    QPointer<LongCaptureSession> self(this);
    runLongCaptureInBackground([self, frame, stitcher, recording, scrollHint, fromAutoScroll, trustedHint] {
        // Brings a result back to the main thread. The application object receives the call, and
        // the session pointer is tested there, in the thread where the session is destroyed, so it
        // can't vanish between the test and the call.
        auto post = [self](std::function<void(LongCaptureSession &)> step) {
            QMetaObject::invokeMethod(
                qApp,
                [self, step = std::move(step)] {
                    if (self)
                        step(*self);
                },
                Qt::QueuedConnection);
        };
        if (!recording->load(std::memory_order_acquire)) {
            post([](LongCaptureSession &session) { session.state.longCaptureIsStitching = false; });
            return;
        }
        // A failed grab is reported through the queue like the other outcomes, so the stitching
        // flag is cleared in the same way.
        if (frame.isNull()) {
            post([fromAutoScroll](LongCaptureSession &session) {
                session.state.longCaptureIsStitching = false;
                session.updateLongCaptureStatus(QStringLiteral("截帧失败"));
                if (fromAutoScroll)
                    session.handleAutoScrollAfterCapture(false, 0);
            });
            return;
        }
        if (!stitcher) {
            post([](LongCaptureSession &session) {
                session.state.longCaptureIsStitching = false;
                session.updateLongCaptureStatus(QStringLiteral("拼接器未初始化"));
            });
            return;
        }
        // Only the vertical matcher takes the trusted mark; the horizontal one gets just the hint.
        const LocalStitchResult result = stitcher->direction() == LocalStitchDirection::vertical
            ? stitcher->addFrameVertical(frame, scrollHint, trustedHint)
            : stitcher->addFrameHorizontal(frame, scrollHint);
        post([result, fromAutoScroll](LongCaptureSession &session) {
            session.applyLongCaptureStitch(result, fromAutoScroll);
        });
    });
}

void LongCaptureSession::applyLongCaptureStitch(const LocalStitchResult &result, bool fromAutoScroll)
{
    // Cleared before the recording check, so a result that arrives after the stop doesn't leave
    // the flag up.
    state.longCaptureIsStitching = false;
    if (!state.isLongCaptureRecording)
        return;
    m_editor.raise();
    if (result.success) {
        if (m_localStitcher)
            state.longCaptureFrameCount = m_localStitcher->frameCount();
        // No movement means the frame was accepted but added nothing. The summed distance is then
        // kept, and neither the preview nor the marker needs redrawing.
        if (result.scrollDelta != 0) {
            confirmScrollHintsAfterSuccessfulStitch();
            refreshLongCapturePreviewLocally();
            updateLongCapturePositionMarkerLocally();
        }
        updateLongCaptureStatus(result.message);
        // The content moved on during the stitch: worth another frame.
        if (std::abs(currentScrollHintPixels()) >= 24) {
            scheduleSettledLongCapture();
        } else if (m_longCaptureScrollTracker) {
            const std::optional<int> peeked =
                m_longCaptureScrollTracker->peekScrollDeltaPixels(longCaptureBackingScale());
            if (peeked && std::abs(*peeked) >= 24)
                scheduleSettledLongCapture();
        }
    } else {
        // The next attempt may run even without a hint. The summed distance is kept too, so the
        // next hint still reaches back to the last frame that was appended.
        state.longCaptureScrollPending = true;
        updateLongCaptureStatus(result.message);
    }
    if (fromAutoScroll)
        handleAutoScrollAfterCapture(result.success, result.scrollDelta);
}

void LongCaptureSession::confirmScrollHintsAfterSuccessfulStitch()
{
    // Called once a frame has been appended: both sources of distance start again from there.
    // Without this, the next hint would include a stretch that is already stitched.
    state.longCaptureAccumulatedScrollX = 0;
    state.longCaptureAccumulatedScrollY = 0;
    if (m_longCaptureScrollTracker && m_longCaptureScrollTracker->trackedElement())
        m_longCaptureScrollTracker->setLastScrollValue(
            m_longCaptureScrollTracker->readScrollOffset(m_longCaptureScrollTracker->trackedElement()));
}

void LongCaptureSession::updateLongCapturePositionMarkerLocally()
{
    if (!m_localStitcher)
        return;
    // The length along the scroll axis, in frame pixels.
    const int total = m_localStitcher->direction() == LocalStitchDirection::vertical ? m_localStitcher->totalHeight()
                                                                                    : m_localStitcher->totalWidth();
    state.longCaptureFrameCount = m_localStitcher->frameCount();
    // While recording the bar shows nothing a frame changes; setting its
    // line here would flash it before the step's status and blur it twice.
    if (!state.isLongCaptureRecording)
        refreshLongCaptureSubBar();
    updateLongCapturePositionMarker(total);
}

// ---- export ----

void LongCaptureSession::confirmLongCaptureScreenshot(const QString &customerName)
{
    // A second confirm while an export is running is ignored.
    if (m_longCaptureExporting)
        return;
    if (state.isLongCaptureRecording) {
        // Recording ends before the export is queued, so no new frame is started. A frame already
        // being stitched is finished first by the single-thread pool.
        setLongCaptureRecording(false);
        stopLongCaptureRecording();
        refreshLongCaptureSubBar();
        m_editor.refreshEditingToolbar();
    }
    updateLongCaptureStatus(QStringLiteral("正在导出长截图…"));
    std::shared_ptr<LongScreenshotStitcher> stitcher = m_localStitcher;
    // The mode stays on after this message, and the user can still leave it in the usual way.
    if (!stitcher || stitcher->frameCount() <= 0) {
        updateLongCaptureStatus(QStringLiteral("暂无拼接结果，请先滚动截取"));
        showLongCaptureError(QStringLiteral("无法确认"), QStringLiteral("请先在选区内缓慢滚动目标窗口"));
        return;
    }
    m_longCaptureExporting = true;
    // Every export gets its own flag. One that was cancelled keeps a flag that stays set, so
    // starting another can't bring it back to life.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_longCaptureExportCancelled = cancelled;
    // Strokes and selection are copied on the main thread, because the job must not touch the view
    // or the editor.
    const QList<MosaicStroke> strokes =
        m_editor.selectionView() ? m_editor.selectionView()->currentMosaicStrokes() : QList<MosaicStroke>{};
    const std::optional<QRectF> selection = m_editor.selectionRect;
    QPointer<LongCaptureSession> self(this);
    const PrivateFileMaker makeFile = m_makeFile;
    runLongCaptureInBackground([self, stitcher, customerName, strokes, selection, makeFile, cancelled] {
        // Without strokes the rows go to the encoder straight from the strips;
        // with them, one composed image burnt in memory and encoded once,
        // never decoded (the image reader refuses tall images past its
        // allocation limit). Either way the stitched image is held at most twice.
        QString failure;
        QByteArray png;
        QImage image;
        if (strokes.isEmpty()) {
            png = stitcher->getResultPngData().value_or(QByteArray());
        } else {
            image = stitcher->resultImage();
            if (image.isNull()) {
                failure = QStringLiteral("无法生成 PNG 数据");
            } else {
                std::optional<QImage> burnt =
                    burnLongCaptureStrokes(std::move(image), strokes, selection, stitcher->anchorWidth());
                // Saving it unburnt would hand out what the user redacted.
                if (burnt)
                    image = std::move(*burnt);
                else
                    failure = QStringLiteral("无法将马赛克写入长截图");
            }
            // The burn leaves 32-bit opaque rows the encoder takes as they are:
            // no converted copy of a tall image.
            if (failure.isEmpty())
                png = encodePngRows(image.width(), image.height(),
                                    [&image](int y) { return image.constScanLine(y); });
        }
        // Catches an encoder that returned nothing, on either path, without hiding a more exact
        // message set earlier.
        if (failure.isEmpty() && png.isEmpty())
            failure = QStringLiteral("无法生成 PNG 数据");
        // The pixels are released before the file is written, so the image and the write don't
        // hold memory together.
        image = QImage();
        // Written here too: a tall PNG takes the main thread for frames.
        QString path;
        QString writeError;
        // A cancelled export skips the write. One cancelled after this point is caught again on
        // the main thread, where the file is removed.
        if (failure.isEmpty() && !cancelled->load(std::memory_order_acquire))
            path = writePrivatePng(png, makeFile, kLongScreenshotStem, &writeError);
        png = QByteArray();
        // The cancel flag is set on the main thread and tested there again, so an export can't be
        // cancelled between that test and its completion.
        QMetaObject::invokeMethod(
            qApp,
            [self, path, failure, writeError, customerName, cancelled] {
                // Left while it ran: nobody takes the file, and it holds what the user captured.
                if (!self || cancelled->load(std::memory_order_acquire)) {
                    if (!path.isEmpty())
                        QFile::remove(path);
                    return;
                }
                self->finishLongCaptureExport(path, failure, writeError, customerName);
            },
            Qt::QueuedConnection);
    });
}

std::optional<QImage> LongCaptureSession::burnMosaicOnLongCaptureResult(QImage image, int anchorWidth) const
{
    const QList<MosaicStroke> strokes =
        m_editor.selectionView() ? m_editor.selectionView()->currentMosaicStrokes() : QList<MosaicStroke>{};
    // Uses the same burning step as the export, with the strokes on the view right now, and is
    // just as strict: an empty result means failure, not an image without strokes.
    return burnLongCaptureStrokes(std::move(image), strokes, m_editor.selectionRect, anchorWidth);
}

void LongCaptureSession::finishLongCaptureExport(const QString &path, const QString &failure,
                                                     const QString &writeError, const QString &customerName)
{
    // The exporting flag is cleared first for every outcome. The stitcher is still held after a
    // failure, so the user can confirm again without capturing anew.
    m_longCaptureExporting = false;
    m_longCaptureExportCancelled.reset();
    if (!failure.isEmpty()) {
        updateLongCaptureStatus(QStringLiteral("导出失败"));
        showLongCaptureError(QStringLiteral("导出失败"), failure);
        return;
    }
    // An empty path without a failure text means that the image was encoded but could not be
    // written.
    if (path.isEmpty()) {
        longCaptureLog(QStringLiteral("保存长截图失败: ") + writeError);
        updateLongCaptureStatus(QStringLiteral("保存文件失败"));
        return;
    }
    completeLongCaptureWithPath(path, customerName);
}

void LongCaptureSession::cancelLongCaptureExport()
{
    m_longCaptureExporting = false;
    // This doesn't wait for the job. It only raises the flag, which the job tests before writing
    // and again when its result comes back.
    if (const std::shared_ptr<std::atomic<bool>> cancelled = std::exchange(m_longCaptureExportCancelled, nullptr))
        cancelled->store(true, std::memory_order_release);
}

void LongCaptureSession::completeLongCaptureWithPath(const QString &path, const QString &customerName)
{
    // The selection is recorded only here, after the file exists, so failed or cancelled exports
    // leave no entry.
    m_editor.saveRecentSelection(
        CustomerSuggestion{m_editor.selectedCompanyId, customerName, std::nullopt, QDateTime::currentDateTime()});
    m_editor.hideDropdown();
    teardownLongCaptureUI();
    state.isLongCaptureMode = false;
    setLongCaptureRecording(false);
    restoreNormalCaptureVisualMode();
    // Handed over last, with the mode off and the normal look restored. The session doesn't touch
    // the file after this.
    m_editor.handOverCapture(path, customerName);
}

} // namespace corvana::host

#include "moc_long_capture_session.cpp"
