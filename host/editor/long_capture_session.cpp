// Long capture in the editor: the session, scroll scheduling, auto-scroll,
// the frame pipeline and the export. Main thread, except the stitch and
// export steps, which run off it and come back by queued calls.
#include "host/editor/screenshot_editor_window.h"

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
constexpr int kMinimumMeasuredStep = 16;

// One thread: frames are stitched in order, one at a time, and the export
// waits behind the last of them.
QThreadPool &longCapturePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

int roundAwayFromZero(double value)
{
    return int(std::lround(value));
}

// The shortest text that reads back as the value, with ".0" on whole numbers ("-60.0").
QString shortestDecimal(double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return QString::number(value);
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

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
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
        m_timer = nullptr;
    }

private:
    QPointer<QTimer> m_timer;
};

class SystemLongCaptureClock : public LongCaptureClock
{
public:
    SystemLongCaptureClock() { m_elapsed.start(); }
    double now() const override { return double(m_elapsed.nsecsElapsed()) / 1e9; }
    std::shared_ptr<LongCaptureWork> schedule(double seconds, std::function<void()> work) override
    {
        auto *timer = new QTimer(qApp);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work = std::move(work)] {
            timer->deleteLater();
            work();
        });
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
    if (!selection || selection->width() <= 0 || anchorWidth <= 0 || image.isNull())
        return std::nullopt;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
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
    painter.end();
    return image;
}

} // namespace

std::shared_ptr<LongCaptureClock> makeSystemLongCaptureClock()
{
    return std::make_shared<SystemLongCaptureClock>();
}

void ScreenshotEditorWindow::setLongCaptureServices(LongCaptureServices services)
{
    m_longCaptureServices = std::move(services);
    if (!m_longCaptureServices.clock)
        m_longCaptureServices.clock = makeSystemLongCaptureClock();
    refreshEditingToolbar();
}

void ScreenshotEditorWindow::setLongCaptureRecording(bool on)
{
    longCapture.isLongCaptureRecording = on;
    m_longCaptureRecordingFlag->store(on, std::memory_order_release);
}

bool ScreenshotEditorWindow::hasLongCaptureWork(int which) const
{
    return which >= 0 && which < int(m_longCaptureWork.size()) && m_longCaptureWork.at(std::size_t(which));
}

void ScreenshotEditorWindow::cancelLongCaptureWork(int which)
{
    auto &slot = m_longCaptureWork.at(std::size_t(which));
    if (slot)
        slot->cancel();
    slot.reset();
}

void ScreenshotEditorWindow::armLongCaptureWork(int which, double after, std::function<void()> work)
{
    cancelLongCaptureWork(which);
    if (!m_longCaptureServices.clock)
        m_longCaptureServices.clock = makeSystemLongCaptureClock();
    QPointer<ScreenshotEditorWindow> self(this);
    m_longCaptureWork.at(std::size_t(which)) =
        m_longCaptureServices.clock->schedule(after, [self, which, work = std::move(work)] {
            if (!self)
                return;
            self->m_longCaptureWork.at(std::size_t(which)).reset();
            work();
        });
}

void ScreenshotEditorWindow::runLongCaptureInBackground(std::function<void()> work)
{
    if (m_longCaptureServices.runInBackground)
        m_longCaptureServices.runInBackground(std::move(work));
    else
        longCapturePool().start(std::move(work));
}

double ScreenshotEditorWindow::longCaptureBackingScale() const
{
    if (longCapture.longCaptureBackingScale)
        return *longCapture.longCaptureBackingScale;
    if (longCapture.longCaptureCaptureScreen)
        return longCapture.longCaptureCaptureScreen->devicePixelRatio;
    return m_screen.devicePixelRatio > 0 ? m_screen.devicePixelRatio : 2.0;
}

QImage ScreenshotEditorWindow::grabLongCaptureFrame(const QRectF &selection) const
{
    if (!m_longCaptureServices.screens)
        return {};
    const ScreenInfo screen = longCapture.longCaptureCaptureScreen.value_or(m_screen);
    const QRect logical = selection.translated(screen.geometry.topLeft()).toAlignedRect();
    QImage frame = m_longCaptureServices.screens->grab(screen, logical);
    if (frame.isNull())
        return {};
    // Frames are matched pixel for pixel: the stitcher wants 32-bit rows, the ratio stays out.
    if (frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32_Premultiplied)
        frame = frame.convertToFormat(QImage::Format_RGB32);
    frame.setDevicePixelRatio(1.0);
    return frame;
}

// ---- session ----

void ScreenshotEditorWindow::toggleLongCaptureMode()
{
    if (longCapture.isLongCaptureMode) {
        exitLongCaptureMode();
        refreshEditingToolbar();
        return;
    }
    if (!selectionRect || !m_selectionView)
        return;
    hideDropdown();
    if (m_brushSizePanel)
        m_brushSizePanel->hide();
    m_selectionView->setActiveTool(EditorTool::selection);
    m_selectionView->update();
    longCapture.isLongCaptureMode = true;
    longCapture.longCaptureFrameCount = 0;
    showLongCaptureSubBar();
    showLongCapturePreview();
    applyLongCaptureVisualMode();
    refreshEditingToolbar();
    setLongCaptureRecording(true);
    refreshLongCaptureSubBar();
    startLongCaptureRecording();
    if (longCapture.isLongCaptureMode)
        longCaptureLog(QStringLiteral("长截图: 已开启"));
}

void ScreenshotEditorWindow::abandonLongCaptureMode(const QString &title, const QString &message, const QString &line)
{
    longCapture.isLongCaptureMode = false;
    setLongCaptureRecording(false);
    hideDropdown();
    disableLongCaptureMousePassThrough();
    restoreNormalCaptureVisualMode();
    teardownLongCaptureUI();
    refreshEditingToolbar();
    showLongCaptureError(title, message);
    longCaptureLog(line);
}

void ScreenshotEditorWindow::startLongCaptureRecording()
{
    if (!m_longCaptureServices.supported || !m_longCaptureServices.supported()) {
        abandonLongCaptureMode(QStringLiteral("不支持长截图"), QStringLiteral("长截图需要 X11 桌面（XInput2、XTest 与 Shape 扩展）"),
                               QStringLiteral("长截图: 桌面不支持"));
        return;
    }
    const auto direction = longCapture.longCaptureDirection == LongCaptureDirection::vertical
        ? LocalStitchDirection::vertical
        : LocalStitchDirection::horizontal;
    m_localStitcher = std::make_shared<LongScreenshotStitcher>(direction);
    longCapture.longCaptureCaptureScreen = m_screen;
    longCapture.longCaptureBackingScale.reset();
    updateLongCaptureStatus(QStringLiteral("正在截取首帧…"));
    // The window below needs a moment to repaint what the hole uncovered.
    const QRectF selection = *selectionRect;
    armLongCaptureWork(firstFrameWork, LongCaptureState::longCaptureSettleInterval,
                       [this, selection] { takeFirstLongCaptureFrame(selection); });
}

void ScreenshotEditorWindow::takeFirstLongCaptureFrame(const QRectF &selection)
{
    if (!longCapture.isLongCaptureRecording)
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
    longCapture.longCaptureBackingScale = double(frame.width()) / selection.width();
    m_localStitcher->addInitialFrame(frame);
    longCapture.longCaptureFrameCount = 1;
    longCapture.longCaptureSessionId = QStringLiteral("local");
    cacheLongCaptureTargetApp();
    installLongCaptureScrollMonitor();
    refreshLongCaptureSubBar();
    refreshLongCapturePreviewLocally();
    raise();
    longCapture.longCaptureAccumulatedScrollX = 0;
    longCapture.longCaptureAccumulatedScrollY = 0;
    longCapture.longCaptureLastCaptureTime = m_longCaptureServices.clock->now();
    attachLongCaptureScrollTracker();
    updateLongCaptureStatus(QStringLiteral("首帧已截取 — 点 ▶ 自动滚，或在选区内手动滚"));
    longCaptureLog(QStringLiteral("长截图: 本地拼接首帧成功，尺寸=%1x%2").arg(frame.width()).arg(frame.height()));
}

void ScreenshotEditorWindow::attachLongCaptureScrollTracker()
{
    std::shared_ptr<AccessibilityTree> tree =
        m_longCaptureServices.accessibility ? m_longCaptureServices.accessibility() : nullptr;
    m_longCaptureScrollTracker = std::make_unique<LongCaptureScrollTracker>(std::move(tree));
    longCapture.longCaptureUsesAXScroll = false;
    if (!selectionRect)
        return;
    // Accessibility extents are in the desktop's logical coordinates, as the toolkit's.
    const ScreenInfo screen = longCapture.longCaptureCaptureScreen.value_or(m_screen);
    const QPointF point = selectionRect->center() + QPointF(screen.geometry.topLeft());
    std::optional<qint64> pid = scrollTargetApp ? scrollTargetApp->pid : std::nullopt;
    if (!pid)
        pid = applicationPidUnderMouse();
    if (!pid)
        return;
    const auto axis = longCapture.longCaptureDirection == LongCaptureDirection::vertical
        ? LongCaptureScrollTracker::ScrollAxis::vertical
        : LongCaptureScrollTracker::ScrollAxis::horizontal;
    longCapture.longCaptureUsesAXScroll = m_longCaptureScrollTracker->attach(point, *pid, axis);
}

void ScreenshotEditorWindow::stopLongCaptureRecording()
{
    if (!longCapture.isLongCaptureRecording && !longCapture.longCaptureSessionId)
        return;
    if (longCapture.longCaptureAutoScrollActive)
        stopLongCaptureAutoScroll();
    disableLongCaptureMousePassThrough();
    removeLongCaptureScrollMonitor();
    cancelLongCaptureWork(debounceWork);
    cancelLongCaptureWork(settleWork);
    cancelLongCaptureWork(firstFrameWork);
    longCapture.longCaptureAccumulatedScrollX = 0;
    longCapture.longCaptureAccumulatedScrollY = 0;
    longCapture.longCaptureIsStitching = false;
    if (m_longCaptureScrollTracker) {
        m_longCaptureScrollTracker->setTrackedElement(std::nullopt);
        m_longCaptureScrollTracker->setLastScrollValue(std::nullopt);
    }
    m_longCaptureScrollTracker.reset();
    longCapture.longCaptureUsesAXScroll = false;
    longCapture.longCaptureCachedTargetPid.reset();
    longCapture.longCaptureFrameCount = m_localStitcher ? m_localStitcher->frameCount() : 0;
    refreshLongCaptureSubBar();
}

void ScreenshotEditorWindow::cancelLongCaptureSession()
{
    longCapture.longCaptureSessionId.reset();
    std::shared_ptr<LongScreenshotStitcher> stitcher = std::exchange(m_localStitcher, nullptr);
    // An export in flight holds the stitcher while it encodes: clearing it
    // here would wait for the encode; the job's reference frees it after.
    if (!stitcher || m_longCaptureExporting)
        return;
    // A long session's strips run to hundreds of megabytes, and handing them
    // back to the system takes the main thread for frames: the pool lets them
    // go, after any frame still stitching there.
    runLongCaptureInBackground([stitcher = std::move(stitcher)]() mutable {
        stitcher->releaseInPieces();
        stitcher.reset();
    });
}

void ScreenshotEditorWindow::teardownLongCaptureUI()
{
    if (longCapture.longCaptureAutoScrollActive)
        stopLongCaptureAutoScroll();
    disableLongCaptureMousePassThrough();
    removeLongCaptureScrollMonitor();
    cancelLongCaptureWork(debounceWork);
    cancelLongCaptureWork(firstFrameWork);
    if (m_longCaptureToolbarView)
        m_longCaptureToolbarView->deleteLater();
    if (m_longCapturePreviewView)
        m_longCapturePreviewView->deleteLater();
    m_longCaptureToolbarView = nullptr;
    m_longCapturePreviewView = nullptr;
    m_longCaptureDirectionBtn = nullptr;
    m_longCaptureAutoScrollBtn = nullptr;
    m_longCaptureStatusLabel = nullptr;
    m_longCapturePreviewImageView = nullptr;
    m_longCapturePositionMarker = nullptr;
    longCapture.longCaptureSessionId.reset();
    longCapture.longCaptureIsStitching = false;
    longCapture.longCaptureFrameCount = 0;
}

void ScreenshotEditorWindow::removeLongCaptureScrollMonitor()
{
    if (m_longCaptureServices.scrollInput && m_longCaptureServices.scrollInput->isRunning())
        m_longCaptureServices.scrollInput->stop();
}

void ScreenshotEditorWindow::exitLongCaptureMode()
{
    if (longCapture.isLongCaptureRecording) {
        setLongCaptureRecording(false);
        stopLongCaptureRecording();
    }
    hideDropdown();
    cancelLongCaptureSession();
    restoreNormalCaptureVisualMode();
    teardownLongCaptureUI();
    longCapture.isLongCaptureMode = false;
    cancelLongCaptureExport();
    refreshEditingToolbar();
    if (m_customerTextField)
        m_customerTextField->setFocus(Qt::OtherFocusReason);
    if (m_selectionView)
        m_selectionView->update();
    longCaptureLog(QStringLiteral("长截图: 已关闭"));
}

// ---- scroll input and scheduling ----

void ScreenshotEditorWindow::installLongCaptureScrollMonitor()
{
    removeLongCaptureScrollMonitor();
    enableLongCaptureMousePassThrough();
    QPointer<ScreenshotEditorWindow> self(this);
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

void ScreenshotEditorWindow::onLongCaptureScrollInput(const ScrollInputEvent &event)
{
    if (!longCapture.isLongCaptureRecording)
        return;
    if (longCapture.longCaptureDirection == LongCaptureDirection::horizontal)
        longCapture.longCaptureAccumulatedScrollX += event.dx;
    else
        longCapture.longCaptureAccumulatedScrollY += event.dy;
    onLongCaptureScrollEvent();
}

void ScreenshotEditorWindow::onLongCaptureScrollEvent()
{
    if (!longCapture.isLongCaptureRecording || !longCapture.longCaptureSessionId)
        return;
    if (longCapture.longCaptureAutoScrollActive)
        stopLongCaptureAutoScroll();
    longCapture.longCaptureScrollPending = true;
    scheduleSettledLongCapture();
    armLongCaptureWork(debounceWork, LongCaptureState::longCaptureStopDebounceInterval,
                       [this] { longCaptureSettleAttempt(); });
}

void ScreenshotEditorWindow::scheduleSettledLongCapture(std::optional<double> after)
{
    armLongCaptureWork(settleWork, after.value_or(LongCaptureState::longCaptureSettleInterval),
                       [this] { longCaptureSettleAttempt(); });
}

void ScreenshotEditorWindow::longCaptureSettleAttempt()
{
    if (!longCapture.isLongCaptureRecording || !longCapture.longCaptureSessionId)
        return;
    if (longCapture.longCaptureIsStitching) {
        scheduleSettledLongCapture();
        return;
    }
    const double now = m_longCaptureServices.clock->now();
    // A hair under the interval counts as under it: timers land on whole milliseconds.
    if (now - longCapture.longCaptureLastCaptureTime < LongCaptureState::longCaptureMinCaptureInterval - 1e-9) {
        scheduleSettledLongCapture(0.06);
        return;
    }
    const bool pending = longCapture.longCaptureScrollPending;
    const std::optional<int> hint = resolveScrollSearchHint();
    if (!hint && !pending)
        return;
    longCapture.longCaptureScrollPending = false;
    longCapture.longCaptureLastCaptureTime = now;
    captureAndStitchNextFrame(hint, false, false);
}

int ScreenshotEditorWindow::currentScrollHintPixels() const
{
    const double points = longCapture.longCaptureDirection == LongCaptureDirection::horizontal
        ? longCapture.longCaptureAccumulatedScrollX
        : longCapture.longCaptureAccumulatedScrollY;
    return roundAwayFromZero(longCaptureBackingScale() * points);
}

std::optional<int> ScreenshotEditorWindow::resolveScrollSearchHint()
{
    if (m_longCaptureScrollTracker) {
        const std::optional<int> peeked = m_longCaptureScrollTracker->peekScrollDeltaPixels(longCaptureBackingScale());
        if (peeked && *peeked != 0)
            return peeked;
    }
    const int pixels = currentScrollHintPixels();
    return pixels == 0 ? std::nullopt : std::optional<int>(pixels);
}

// ---- auto-scroll ----

void ScreenshotEditorWindow::toggleLongCaptureAutoScroll()
{
    if (longCapture.longCaptureAutoScrollActive) {
        stopLongCaptureAutoScroll();
        updateLongCaptureStatus(QStringLiteral("已暂停 — 可手动滚或再点 ▶"));
    } else {
        startLongCaptureAutoScroll();
    }
}

void ScreenshotEditorWindow::startLongCaptureAutoScroll()
{
    if (!longCapture.isLongCaptureRecording || !longCapture.longCaptureSessionId)
        return;
    cacheLongCaptureTargetApp();
    attachLongCaptureScrollTracker();
    longCapture.longCaptureAutoScrollActive = true;
    longCapture.longCaptureAutoScrollFailCount = 0;
    refreshLongCaptureAutoScrollButton();
    updateLongCaptureStatus(QStringLiteral("自动滚动中 — 请确保辅助功能已开启"));
    longCaptureLog(QStringLiteral("长截图: 自动滚动开启 步长=%1px AX=%2")
                       .arg(autoScrollStepPixels())
                       .arg(longCapture.longCaptureUsesAXScroll ? QStringLiteral("true") : QStringLiteral("false")));
    scheduleNextAutoScrollStep(0.5);
}

void ScreenshotEditorWindow::stopLongCaptureAutoScroll()
{
    longCapture.longCaptureAutoScrollActive = false;
    cancelLongCaptureWork(autoScrollWork);
    refreshLongCaptureAutoScrollButton();
}

void ScreenshotEditorWindow::scheduleNextAutoScrollStep(double after)
{
    if (!longCapture.longCaptureAutoScrollActive || !longCapture.isLongCaptureRecording)
        return;
    armLongCaptureWork(autoScrollWork, after, [this] { performAutoScrollStep(); });
}

void ScreenshotEditorWindow::performAutoScrollStep()
{
    if (!longCapture.longCaptureAutoScrollActive || !longCapture.isLongCaptureRecording)
        return;
    if (longCapture.longCaptureFrameCount >= LongCaptureState::longCaptureAutoScrollMaxFrames) {
        stopLongCaptureAutoScroll();
        updateLongCaptureStatus(QStringLiteral("已达最大帧数，请点击确认"));
        return;
    }
    if (longCapture.longCaptureIsStitching) {
        scheduleNextAutoScrollStep(0.25);
        return;
    }
    const std::optional<std::pair<int, bool>> hint = performAutoScrollAndMeasureHint();
    if (!hint) {
        longCapture.longCaptureAutoScrollFailCount += 1;
        if (longCapture.longCaptureAutoScrollFailCount < 3) {
            scheduleNextAutoScrollStep(0.6);
        } else {
            stopLongCaptureAutoScroll();
            updateLongCaptureStatus(QStringLiteral("无法滚动目标窗口 — 请开启辅助功能并在选区内手动滚"));
        }
        return;
    }
    const auto [pixels, trusted] = *hint;
    armLongCaptureWork(autoScrollWork, LongCaptureState::longCaptureAutoScrollSettle, [this, pixels, trusted] {
        if (!longCapture.longCaptureAutoScrollActive || !longCapture.isLongCaptureRecording
            || !longCapture.longCaptureSessionId || !selectionRect || longCapture.longCaptureIsStitching)
            return;
        captureAndStitchNextFrame(pixels, true, trusted);
    });
}

void ScreenshotEditorWindow::handleAutoScrollAfterCapture(bool success, int scrollDelta)
{
    if (!longCapture.longCaptureAutoScrollActive)
        return;
    if (success && scrollDelta != 0) {
        longCapture.longCaptureAutoScrollFailCount = 0;
        if (m_longCaptureScrollTracker && m_longCaptureScrollTracker->trackedElement())
            m_longCaptureScrollTracker->setLastScrollValue(
                m_longCaptureScrollTracker->readScrollOffset(m_longCaptureScrollTracker->trackedElement()));
        scheduleNextAutoScrollStep(LongCaptureState::longCaptureAutoScrollInterval);
        return;
    }
    const int count = ++longCapture.longCaptureAutoScrollFailCount;
    updateLongCaptureStatus((success ? QStringLiteral("本帧未追加") : QStringLiteral("拼接失败"))
                            + QStringLiteral("（%1/4）— 检查辅助功能").arg(count));
    if (count > 3) {
        stopLongCaptureAutoScroll();
        updateLongCaptureStatus(QStringLiteral("自动滚动暂停 — 请手动滚动或检查辅助功能权限"));
    } else {
        scheduleNextAutoScrollStep(0.2);
    }
}

void ScreenshotEditorWindow::cacheLongCaptureTargetApp()
{
    const qint64 own = m_longCaptureServices.ownPid ? m_longCaptureServices.ownPid : QCoreApplication::applicationPid();
    if (scrollTargetApp && scrollTargetApp->pid && *scrollTargetApp->pid != own) {
        longCapture.longCaptureCachedTargetPid = *scrollTargetApp->pid;
        longCaptureLog(QStringLiteral("长截图: 目标应用 PID=%1 ").arg(*scrollTargetApp->pid));
        return;
    }
    const std::optional<qint64> pid = applicationPidUnderMouse();
    if (!pid || *pid == own)
        return;
    longCapture.longCaptureCachedTargetPid = *pid;
    longCaptureLog(QStringLiteral("长截图: 目标应用 PID(鼠标)=%1").arg(*pid));
}

std::optional<qint64> ScreenshotEditorWindow::applicationPidUnderMouse() const
{
    if (!m_longCaptureServices.desktop)
        return std::nullopt;
    const std::optional<RunningApplication> window = m_longCaptureServices.desktop->windowUnderPointer();
    return window ? window->pid : std::nullopt;
}

double ScreenshotEditorWindow::autoScrollStepPoints() const
{
    if (!selectionRect)
        return 40;
    const double side =
        longCapture.longCaptureDirection == LongCaptureDirection::horizontal ? selectionRect->width() : selectionRect->height();
    return std::max(0.15 * side, 24.0);
}

int ScreenshotEditorWindow::autoScrollStepPixels() const
{
    return roundAwayFromZero(autoScrollStepPoints() * longCaptureBackingScale());
}

std::optional<std::pair<int, bool>> ScreenshotEditorWindow::performAutoScrollAndMeasureHint()
{
    const double step = autoScrollStepPoints();
    const qint64 own = m_longCaptureServices.ownPid ? m_longCaptureServices.ownPid : QCoreApplication::applicationPid();
    if (scrollTargetApp && scrollTargetApp->pid != std::optional<qint64>(own) && m_longCaptureServices.desktop)
        m_longCaptureServices.desktop->activate(*scrollTargetApp);
    if (m_longCaptureScrollTracker) {
        if (const std::optional<double> moved = m_longCaptureScrollTracker->scrollByReturningDelta(step)) {
            const int pixels = roundAwayFromZero(std::abs(*moved) * longCaptureBackingScale());
            longCaptureLog(QStringLiteral("长截图: AX 滚动实际 ") + shortestDecimal(*moved) + QStringLiteral("pt → ")
                           + QString::number(pixels) + QStringLiteral("px"));
            return std::pair{std::max(pixels, kMinimumMeasuredStep), true};
        }
    }
    // A posted click moves by the toolkit's step, not ours: the hint is a guess.
    if (postSyntheticScrollEvents(step))
        return std::pair{autoScrollStepPixels(), false};
    return std::nullopt;
}

std::optional<QPoint> ScreenshotEditorWindow::cgEventLocationForSelection() const
{
    if (!selectionRect)
        return std::nullopt;
    const ScreenInfo screen = longCapture.longCaptureCaptureScreen.value_or(m_screen);
    const QPointF centre = selectionRect->center() * screen.devicePixelRatio;
    const QPoint origin = screen.nativeGeometry().topLeft();
    return QPoint(origin.x() + int(std::lround(centre.x())), origin.y() + int(std::lround(centre.y())));
}

bool ScreenshotEditorWindow::postSyntheticScrollEvents(double stepPoints)
{
    if (stepPoints <= 0)
        return false;
    const qint64 own = m_longCaptureServices.ownPid ? m_longCaptureServices.ownPid : QCoreApplication::applicationPid();
    std::optional<qint64> pid = longCapture.longCaptureCachedTargetPid;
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
    if (!pid && !window) {
        longCaptureLog(QStringLiteral("长截图: 无目标 PID"));
        return false;
    }
    const std::optional<QPoint> location = cgEventLocationForSelection();
    if (!location || !m_longCaptureServices.poster)
        return false;
    const bool horizontal = longCapture.longCaptureDirection == LongCaptureDirection::horizontal;
    // Announced before posting: the listener must not take our click for the user's.
    if (m_longCaptureServices.scrollInput)
        m_longCaptureServices.scrollInput->expectPostedClicks(1);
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

void ScreenshotEditorWindow::captureAndStitchNextFrame(std::optional<int> scrollHint, bool fromAutoScroll,
                                                       bool trustedHint)
{
    if (!longCapture.isLongCaptureRecording || !longCapture.longCaptureSessionId || !selectionRect
        || longCapture.longCaptureIsStitching)
        return;
    longCapture.longCaptureIsStitching = true;
    const QImage frame = grabLongCaptureFrame(*selectionRect);
    std::shared_ptr<LongScreenshotStitcher> stitcher = m_localStitcher;
    std::shared_ptr<std::atomic<bool>> recording = m_longCaptureRecordingFlag;
    QPointer<ScreenshotEditorWindow> self(this);
    runLongCaptureInBackground([self, frame, stitcher, recording, scrollHint, fromAutoScroll, trustedHint] {
        auto post = [self](std::function<void(ScreenshotEditorWindow &)> step) {
            QMetaObject::invokeMethod(
                qApp,
                [self, step = std::move(step)] {
                    if (self)
                        step(*self);
                },
                Qt::QueuedConnection);
        };
        if (!recording->load(std::memory_order_acquire)) {
            post([](ScreenshotEditorWindow &editor) { editor.longCapture.longCaptureIsStitching = false; });
            return;
        }
        if (frame.isNull()) {
            post([fromAutoScroll](ScreenshotEditorWindow &editor) {
                editor.longCapture.longCaptureIsStitching = false;
                editor.updateLongCaptureStatus(QStringLiteral("截帧失败"));
                if (fromAutoScroll)
                    editor.handleAutoScrollAfterCapture(false, 0);
            });
            return;
        }
        if (!stitcher) {
            post([](ScreenshotEditorWindow &editor) {
                editor.longCapture.longCaptureIsStitching = false;
                editor.updateLongCaptureStatus(QStringLiteral("拼接器未初始化"));
            });
            return;
        }
        const LocalStitchResult result = stitcher->direction() == LocalStitchDirection::vertical
            ? stitcher->addFrameVertical(frame, scrollHint, trustedHint)
            : stitcher->addFrameHorizontal(frame, scrollHint);
        post([result, fromAutoScroll](ScreenshotEditorWindow &editor) {
            editor.applyLongCaptureStitch(result, fromAutoScroll);
        });
    });
}

void ScreenshotEditorWindow::applyLongCaptureStitch(const LocalStitchResult &result, bool fromAutoScroll)
{
    longCapture.longCaptureIsStitching = false;
    if (!longCapture.isLongCaptureRecording)
        return;
    raise();
    if (result.success) {
        if (m_localStitcher)
            longCapture.longCaptureFrameCount = m_localStitcher->frameCount();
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
        longCapture.longCaptureScrollPending = true;
        updateLongCaptureStatus(result.message);
    }
    if (fromAutoScroll)
        handleAutoScrollAfterCapture(result.success, result.scrollDelta);
}

void ScreenshotEditorWindow::confirmScrollHintsAfterSuccessfulStitch()
{
    longCapture.longCaptureAccumulatedScrollX = 0;
    longCapture.longCaptureAccumulatedScrollY = 0;
    if (m_longCaptureScrollTracker && m_longCaptureScrollTracker->trackedElement())
        m_longCaptureScrollTracker->setLastScrollValue(
            m_longCaptureScrollTracker->readScrollOffset(m_longCaptureScrollTracker->trackedElement()));
}

void ScreenshotEditorWindow::updateLongCapturePositionMarkerLocally()
{
    if (!m_localStitcher)
        return;
    const int total = m_localStitcher->direction() == LocalStitchDirection::vertical ? m_localStitcher->totalHeight()
                                                                                    : m_localStitcher->totalWidth();
    longCapture.longCaptureFrameCount = m_localStitcher->frameCount();
    // While recording the bar shows nothing a frame changes; setting its
    // line here would flash it before the step's status and blur it twice.
    if (!longCapture.isLongCaptureRecording)
        refreshLongCaptureSubBar();
    updateLongCapturePositionMarker(total);
}

// ---- export ----

void ScreenshotEditorWindow::confirmLongCaptureScreenshot(const QString &customerName)
{
    if (m_longCaptureExporting)
        return;
    if (longCapture.isLongCaptureRecording) {
        setLongCaptureRecording(false);
        stopLongCaptureRecording();
        refreshLongCaptureSubBar();
        refreshEditingToolbar();
    }
    updateLongCaptureStatus(QStringLiteral("正在导出长截图…"));
    std::shared_ptr<LongScreenshotStitcher> stitcher = m_localStitcher;
    if (!stitcher || stitcher->frameCount() <= 0) {
        updateLongCaptureStatus(QStringLiteral("暂无拼接结果，请先滚动截取"));
        showLongCaptureError(QStringLiteral("无法确认"), QStringLiteral("请先在选区内缓慢滚动目标窗口"));
        return;
    }
    m_longCaptureExporting = true;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_longCaptureExportCancelled = cancelled;
    const QList<MosaicStroke> strokes =
        m_selectionView ? m_selectionView->currentMosaicStrokes() : QList<MosaicStroke>{};
    const std::optional<QRectF> selection = selectionRect;
    QPointer<ScreenshotEditorWindow> self(this);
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
        if (failure.isEmpty() && png.isEmpty())
            failure = QStringLiteral("无法生成 PNG 数据");
        image = QImage();
        // Written here too: a tall PNG takes the main thread for frames.
        QString path;
        QString writeError;
        if (failure.isEmpty() && !cancelled->load(std::memory_order_acquire))
            path = writePrivatePng(png, makeFile, kLongScreenshotStem, &writeError);
        png = QByteArray();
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

std::optional<QImage> ScreenshotEditorWindow::burnMosaicOnLongCaptureResult(QImage image, int anchorWidth) const
{
    const QList<MosaicStroke> strokes =
        m_selectionView ? m_selectionView->currentMosaicStrokes() : QList<MosaicStroke>{};
    return burnLongCaptureStrokes(std::move(image), strokes, selectionRect, anchorWidth);
}

void ScreenshotEditorWindow::finishLongCaptureExport(const QString &path, const QString &failure,
                                                     const QString &writeError, const QString &customerName)
{
    m_longCaptureExporting = false;
    m_longCaptureExportCancelled.reset();
    if (!failure.isEmpty()) {
        updateLongCaptureStatus(QStringLiteral("导出失败"));
        showLongCaptureError(QStringLiteral("导出失败"), failure);
        return;
    }
    if (path.isEmpty()) {
        longCaptureLog(QStringLiteral("保存长截图失败: ") + writeError);
        updateLongCaptureStatus(QStringLiteral("保存文件失败"));
        return;
    }
    completeLongCaptureWithPath(path, customerName);
}

void ScreenshotEditorWindow::cancelLongCaptureExport()
{
    m_longCaptureExporting = false;
    if (const std::shared_ptr<std::atomic<bool>> cancelled = std::exchange(m_longCaptureExportCancelled, nullptr))
        cancelled->store(true, std::memory_order_release);
}

void ScreenshotEditorWindow::completeLongCaptureWithPath(const QString &path, const QString &customerName)
{
    saveRecentSelection(CustomerSuggestion{selectedCompanyId, customerName, std::nullopt, QDateTime::currentDateTime()});
    hideDropdown();
    teardownLongCaptureUI();
    longCapture.isLongCaptureMode = false;
    setLongCaptureRecording(false);
    restoreNormalCaptureVisualMode();
    CompleteHandler handler = std::exchange(onComplete, {});
    const std::optional<QString> companyId = std::exchange(selectedCompanyId, std::nullopt);
    onCancel = {};
    close();
    QTimer::singleShot(0, qApp, [handler, path, customerName, companyId] {
        if (handler)
            handler(path, customerName, companyId);
    });
}

} // namespace corvana::host
