/*
 * Runs long-capture sessions in a real ScreenshotEditorWindow with the platform replaced by fakes,
 * plus some checks of placement and shadow drawing. Capture wires the fakes together: a posted
 * wheel click moves the page offset, the next grab cuts the page there, and the stitcher must
 * rebuild the page from those cuts. The session's delays run on ManualClock, so a test can stop
 * just before and just after a deadline. A session needs a selection, then the mode toggle, then
 * 0.07 s for its first frame; record() does these in order. Results are read from the live state,
 * the status label, the log lines and the completions.
 */
#include "host_tests.h"

#include "fake_accessibility_tree.h"
#include "fake_suggestion_source.h"
#include "host/editor/corvana_toast_panel.h"
#include "host/editor/editor_layout.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/editor/selection_overlay_view.h"
#include "host/long_capture/long_capture_log.h"
#include "host/long_capture/long_screenshot_stitcher.h"
#include "stitch_pages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <map>

using namespace corvana::host;

namespace {

// Time the test moves by hand: items run in order of their due time.
class ManualClock : public LongCaptureClock
{
public:
    // Shared by the clock and whoever scheduled it. Cancelling just sets a flag: the item stays in
    // the list and advance() passes over it, so a cancel from inside running work doesn't disturb
    // the list.
    struct Item : LongCaptureWork
    {
        double due = 0;
        std::function<void()> work;
        bool cancelled = false;
        void cancel() override { cancelled = true; }
    };
    double t = 100.0;
    std::vector<std::shared_ptr<Item>> items;

    double now() const override { return t; }
    std::shared_ptr<LongCaptureWork> schedule(double seconds, std::function<void()> work) override
    {
        auto item = std::make_shared<Item>();
        // Due times are absolute: 0.07 s scheduled at t = 100 falls due at 100.07.
        item->due = t + seconds;
        item->work = std::move(work);
        items.push_back(item);
        return item;
    }
    // Runs whatever falls due within the step, including work that running work schedules, because
    // the search starts again after each item. One advance(20.0) therefore carries a whole chain
    // of auto-scroll steps and frames.
    void advance(double seconds)
    {
        const double end = t + seconds;
        for (;;) {
            std::shared_ptr<Item> next;
            // The strict comparison lets the earlier entry win a tie, so items due at the same
            // moment run in the order they were scheduled. The 1e-9 absorbs rounding when several
            // small steps add up to a deadline.
            for (const auto &item : items)
                if (!item->cancelled && item->due <= end + 1e-9 && (!next || item->due < next->due))
                    next = item;
            if (!next)
                break;
            // Taken out before it runs: the work may schedule more and reallocate the vector, and
            // an item left in would be picked again without end. The shared pointer in next keeps
            // it alive meanwhile.
            std::erase(items, next);
            // Work sees its own due time as now. The max keeps time from running backwards if an
            // item was already overdue.
            t = std::max(t, next->due);
            next->work();
            // Queued calls the work posted are delivered while the time is still the item's own,
            // before a later item runs.
            QCoreApplication::processEvents();
        }
        // Ends on the requested time even when nothing was due, or when the tolerance let an item
        // run a hair past it.
        t = end;
    }
};

// The wheel as the session hears it. It tells posted clicks from the user's by count alone: as
// long as expected is above zero, the next click is taken for one of ours, whoever made it.
class FakeWheel : public ScrollInputSource
{
public:
    std::function<void(const ScrollInputEvent &)> handler;
    int expected = 0;
    bool start(std::function<void(const ScrollInputEvent &)> onScroll) override
    {
        handler = std::move(onScroll);
        return true;
    }
    void stop() override { handler = {}; }
    bool isRunning() const override { return bool(handler); }
    // Has to be called before the click is posted. ClickPoster reports its click from inside the
    // post, so a click announced afterwards would reach the handler as the user's and stop the
    // auto-scroll.
    void expectPostedClicks(int clicks) override { expected += clicks; }
    // One click as the server reports it: ours are skipped, as the X11 source does.
    void click(double dy)
    {
        if (expected > 0) {
            --expected;
            return;
        }
        // No handler before start() or after stop(): the click is dropped, as when no session
        // listens.
        if (handler)
            handler({0, dy});
    }
};

// Frames cut from a tall page at an offset that posted clicks move.
class PageScreens : public ScreenSource
{
public:
    QImage page;
    int offset = 0;      // page rows above the selection's top, in pixels
    int clickPixels = 90;
    bool nullGrabs = false;
    ScreenInfo screen;
    FakeWheel *wheel = nullptr;
    int grabs = 0;

    QString platformName() const override { return QStringLiteral("xcb"); }
    QList<ScreenInfo> screens() const override { return {screen}; }
    QPoint pointerPosition() const override { return {}; }
    QImage grab(const ScreenInfo &on, const QRect &logicalRect) override
    {
        // Counted ahead of the nullGrabs exit, so an empty grab is still counted as an attempt.
        ++grabs;
        if (nullGrabs)
            return {};
        const qreal ratio = on.devicePixelRatio;
        const int height = qRound(logicalRect.height() * ratio);
        // Past the page's end the frames repeat the last rows however far offset goes on. With
        // 1400 rows and a frame of 200, top stops at 1200.
        const int top = std::min(offset, page.height() - height);
        // Column 0 of the page lies at the selection's left edge: at ratio 2 a rect at x = 100
        // gives 200 - 200 = 0. The rect's y plays no part, since offset alone picks the rows.
        QImage frame = page.copy(qRound(logicalRect.x() * ratio) - qRound(selectionLeft * ratio), top,
                                 qRound(logicalRect.width() * ratio), height);
        // The page itself has ratio 1, so the cut needs the screen's ratio set on it.
        frame.setDevicePixelRatio(ratio);
        return frame;
    }
    QImage grabDesktop(const QRect &) override { return {}; }
    // In points; grab() scales it with the same rounding as the rect's x, so the two cancel out.
    qreal selectionLeft = 0;
};

// Stands in for both the X server and the scrolled window: one post moves the page and reports the
// wheel click before it returns.
class ClickPoster : public ScrollPoster
{
public:
    PageScreens *screens = nullptr;
    FakeWheel *wheel = nullptr;
    QList<QPoint> posted;
    bool fail = false;
    // The second argument is ignored, so each click that succeeds moves the page forward.
    bool postWheelClick(QPoint rootPixel, bool) override
    {
        // A failed post leaves the page where it was and reports no click.
        if (fail)
            return false;
        posted.append(rootPixel);
        // The page moves by clickPixels, 90 by default, whatever distance the wheel report names,
        // as a real application picks its own line height.
        screens->offset += screens->clickPixels;
        wheel->click(16);
        return true;
    }
};

// An empty value stands for no foreign window under the pointer.
class PointerDesktop : public test::FakeDesktopSession
{
public:
    std::optional<RunningApplication> under;
    std::optional<RunningApplication> windowUnderPointer() const override { return under; }
};

// In overlay points. The fake screen starts at (0, 0), so these are screen points too; at ratio 2
// the selection is 600 × 400 pixels.
const QRectF kSelection(100, 100, 300, 200);

// One editor with its fakes. The window is declared after screens and desktop and so is destroyed
// before them, which matters because the services hold plain pointers to both. The poster and the
// lambdas point into this object as well, so it must stay where it was built.
struct Capture
{
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeWheel> wheel = std::make_shared<FakeWheel>();
    std::shared_ptr<ClickPoster> poster = std::make_shared<ClickPoster>();
    PageScreens screens;
    PointerDesktop desktop;
    // Read through a lambda at each call, like queueBackground and tree, so a test can change it
    // after construction.
    bool supported = true;
    std::unique_ptr<ScreenshotEditorWindow> window;
    QStringList completions;
    QStringList lines;
    // Off: background work runs in place. On: it waits here, as on the pool's thread.
    bool queueBackground = false;
    // Nothing here runs by itself: the test takes the work out and calls it when the scenario
    // needs it.
    QList<std::function<void()>> queued;
    std::shared_ptr<test::FakeAccessibilityTree> tree; // none: the tracker finds nothing

    // pageHeight is in pixels and isn't scaled, while the page's width follows the ratio. At ratio
    // 2 the default 2400 rows hold six screenfuls of 400, not twelve.
    explicit Capture(qreal ratio = 1.0, int pageHeight = 2400)
    {
        ScreenInfo info;
        info.name = QStringLiteral("fake");
        info.geometry = QRect(0, 0, 1000, 700);
        info.availableGeometry = info.geometry;
        info.devicePixelRatio = ratio;
        info.primary = true;
        screens.screen = info;
        screens.selectionLeft = kSelection.left();
        // RGB32 is also what the tests convert results to, so an image comparison sees the same
        // format on both sides.
        screens.page = test::textPage(qRound(kSelection.width() * ratio), pageHeight, 7).convertToFormat(QImage::Format_RGB32);
        screens.wheel = wheel.get();
        poster->screens = &screens;
        poster->wheel = wheel.get();
        // The second value is the process id, and it differs from the 777 below, so a test can
        // tell which source the session took its target from.
        desktop.under = RunningApplication{42, 4242};
        QImage shot(1000, 700, QImage::Format_RGB32);
        shot.fill(QColor(236, 240, 244));
        window = std::make_unique<ScreenshotEditorWindow>(info, shot, test::folderFileMaker(dir->path()));
        // The target the session prefers: sessionEntersRecordsAndLeaves expects 777 although 4242
        // lies under the pointer.
        window->longCapture().scrollTargetApp = RunningApplication{7, 777};
        LongCaptureServices services;
        services.screens = &screens;
        services.desktop = &desktop;
        services.scrollInput = wheel;
        services.poster = poster;
        services.clock = clock;
        services.supported = [this] { return supported; };
        // Run in place, the work is finished before the call returns. Queued, it waits for the
        // test, which can then act between the confirm and the end of the write.
        services.runInBackground = [this](std::function<void()> work) {
            if (queueBackground)
                queued.append(std::move(work));
            else
                work();
        };
        // A scrollTargetApp with process id 1 therefore means the host itself, which must not be
        // scrolled.
        services.ownPid = 1;
        services.accessibility = [this]() -> std::shared_ptr<AccessibilityTree> { return tree; };
        window->longCapture().setLongCaptureServices(std::move(services));
        window->onComplete = [this](const QString &path, const std::optional<QString> &name,
                                    const std::optional<QString> &id) {
            completions.append(path + QLatin1Char('|') + name.value_or(QString()) + QLatin1Char('|')
                               + id.value_or(QStringLiteral("<none>")));
        };
        // The sink is one for the whole process: a second Capture takes it over, and the first
        // one's lines stop growing.
        setLongCaptureLogSink([this](const QString &line) { lines.append(line); });
        window->makeKeyAndOrderFront();
        QApplication::setActiveWindow(window.get());
    }
    // The sink holds this, and lines is destroyed before the window. Clearing it here keeps a line
    // logged during teardown from landing in a dead list.
    ~Capture() { setLongCaptureLogSink({}); }

    void select()
    {
        QWidget *view = window->selectionView();
        auto send = [view](QEvent::Type type, const QPointF &at) {
            // Qt reports in buttons() what is still held after the event, so a release carries
            // none.
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, kSelection.topLeft());
        // Two moves, so the drag passes through a midpoint before it reaches its final corner.
        send(QEvent::MouseMove, kSelection.center());
        send(QEvent::MouseMove, kSelection.bottomRight());
        send(QEvent::MouseButtonRelease, kSelection.bottomRight());
    }
    // Into the mode with its first frame taken.
    void record()
    {
        select();
        window->longCapture().toggleLongCaptureMode();
        // The first grab is due 0.07 s after the toggle. A test that needs the state before any
        // frame calls select() and the toggle itself.
        clock->advance(0.07);
        settle();
    }
    static void settle()
    {
        // Several rounds, because handling one queued call can post the next.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // Settles first so that a pending update is in the text. No label, as outside the mode, gives
    // an empty string.
    [[nodiscard]] QString status() const
    {
        settle();
        QLabel *label = window->longCapture().longCaptureStatusLabel();
        return label ? label->text() : QString();
    }
    // The live state, not a copy: tests write to it to force a situation such as a stitch in
    // flight.
    LongCaptureState &state() { return window->longCapture().state; }
    // The user's wheel click: the page moves one line and the source reports it.
    void userClick()
    {
        // The page moves before the wheel reports, so a grab set off by the click finds the new
        // rows. The step is 16 points, 32 rows at ratio 2.
        screens.offset += qRound(16 * screens.screen.devicePixelRatio);
        wheel->click(16);
    }
};

// Finds the label by its object name; no toast gives an empty string, which fails a title
// comparison rather than crashing.
QString toastTitle()
{
    Capture::settle();
    CorvanaToastPanel *toast = CorvanaToastPanel::current();
    auto *label = toast ? toast->findChild<QLabel *>(QStringLiteral("toastTitle")) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

void LongCaptureTest::cleanup()
{
    // Qt Test calls cleanup() after each test function and data row. The toast is shared by the
    // whole process, so one left over would answer the next toastTitle().
    if (CorvanaToastPanel *toast = CorvanaToastPanel::current())
        toast->dismiss();
    Capture::settle();
}

void LongCaptureTest::sessionEntersRecordsAndLeaves()
{
    Capture c;
    c.window->longCapture().toggleLongCaptureMode(); // no selection: nothing
    QVERIFY(!c.state().isLongCaptureMode);
    c.select();
    QVERIFY(c.window->longCaptureBtn()->isEnabled());
    c.window->longCapture().toggleLongCaptureMode();
    QVERIFY(c.state().isLongCaptureMode && c.state().isLongCaptureRecording);
    // The session id comes with the first frame, so mode and recording are on while no session
    // exists yet.
    QVERIFY(!c.state().longCaptureSessionId);
    QVERIFY(!c.window->mask().isEmpty());
    // The mask leaves the selection out: the window is neither drawn there nor hit by the mouse,
    // so the window below shows through and takes the wheel.
    QVERIFY(!c.window->mask().contains(kSelection.center().toPoint()));
    QCOMPARE(c.screens.grabs, 0); // the first grab waits for the window below to repaint
    c.clock->advance(0.07);
    Capture::settle();
    QCOMPARE(c.state().longCaptureSessionId, QStringLiteral("local"));
    QCOMPARE(c.state().longCaptureFrameCount, 1);
    // The preferred target wins over the window under the pointer, which is 4242.
    QCOMPARE(c.state().longCaptureCachedTargetPid, qint64(777));
    QVERIFY(c.wheel->isRunning());
    QCOMPARE(c.status(), QStringLiteral("首帧已截取 — 点 ▶ 自动滚，或在选区内手动滚"));
    QVERIFY(c.lines.contains(QStringLiteral("长截图: 本地拼接首帧成功，尺寸=300x200")));
    QVERIFY(!c.window->longCapture().longCaptureDirectionBtn()->isEnabled());

    c.window->longCapture().toggleLongCaptureMode(); // again: leaves, and the image goes
    QVERIFY(!c.state().isLongCaptureMode && !c.state().isLongCaptureRecording);
    QVERIFY(!c.wheel->isRunning());
    QVERIFY(c.window->mask().isEmpty());
    // Leaving drops the stitcher and with it the image, whereas stopping keeps it, as
    // stopKeepsTheImageAndDirectionSurvives shows.
    QVERIFY(!c.window->longCapture().localStitcher());
    Capture::settle();
    QVERIFY(!c.window->longCapture().longCaptureToolbarView() && !c.window->longCapture().longCapturePreviewView());
    // The selection outlives the mode, so the user can go on with an ordinary screenshot.
    QVERIFY(c.window->selectionRect);
}

void LongCaptureTest::escapeBeforeTheFirstFrameDropsIt()
{
    Capture c;
    c.select();
    c.window->longCapture().toggleLongCaptureMode();
    QTest::keyClick(c.window->customerTextField(), Qt::Key_Escape);
    QVERIFY(!c.state().isLongCaptureMode);
    // Well past the 0.07 s of the first grab: work still pending from the abandoned mode would
    // show in the grab count.
    c.clock->advance(1.0);
    QCOMPARE(c.screens.grabs, 0);
    QVERIFY(!c.state().longCaptureSessionId);
    QVERIFY(c.window->isVisible()); // the editor stays, only the mode went
}

void LongCaptureTest::refusalsReturnToTheEditor_data()
{
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    // Grabs are empty in both rows, so the log line shows which refusal came first: an unsupported
    // desktop is turned away before any frame is tried.
    QTest::newRow("no X11 desktop") << false << QStringLiteral("不支持长截图") << QStringLiteral("长截图: 桌面不支持");
    QTest::newRow("empty grab") << true << QStringLiteral("长截图截帧失败") << QStringLiteral("长截图: 截帧失败");
}

void LongCaptureTest::refusalsReturnToTheEditor()
{
    QFETCH(bool, supported);
    QFETCH(QString, title);
    QFETCH(QString, line);
    Capture c;
    c.supported = supported;
    c.screens.nullGrabs = true;
    c.select();
    c.window->longCapture().toggleLongCaptureMode();
    c.clock->advance(0.07);
    QVERIFY(!c.state().isLongCaptureMode);
    QVERIFY(c.lines.contains(line));
    QCOMPARE(toastTitle(), title);
    // After a refusal the selection is kept, the hole in the window is closed and the selection
    // tool is active again, so the user can carry on.
    QVERIFY(c.window->selectionRect);
    QVERIFY(c.window->mask().isEmpty());
    QCOMPARE(c.window->selectionView()->activeTool(), EditorTool::selection);
}

void LongCaptureTest::stopKeepsTheImageAndDirectionSurvives()
{
    Capture c;
    c.select();
    c.window->longCapture().toggleLongCaptureMode();
    // The call has to leave the direction alone even though it bypasses the disabled button.
    c.window->longCapture().toggleLongCaptureDirection(); // locked while recording
    QCOMPARE(c.state().longCaptureDirection, LongCaptureDirection::vertical);
    c.window->longCapture().exitLongCaptureMode();
    c.window->longCapture().toggleLongCaptureMode();
    c.clock->advance(0.07);
    c.state().isLongCaptureRecording = false;
    c.window->longCapture().stopLongCaptureRecording();
    // Stopping keeps the stitched image, since a confirm still has to write it.
    QVERIFY(c.window->longCapture().localStitcher());
    QCOMPARE(c.status(), QStringLiteral("已拼接 1 帧 — 双击选区或点击确认归档"));
    QVERIFY(c.window->longCapture().longCaptureDirectionBtn()->isEnabled());
    // Stopping swaps the two controls: the direction opens up again and auto-scroll closes.
    QVERIFY(!c.window->longCapture().longCaptureAutoScrollBtn()->isEnabled());
    c.window->longCapture().toggleLongCaptureDirection();
    QCOMPARE(c.state().longCaptureDirection, LongCaptureDirection::horizontal);
    c.window->longCapture().exitLongCaptureMode();
    // Leaving the mode resets the session but not the chosen direction.
    QCOMPARE(c.state().longCaptureDirection, LongCaptureDirection::horizontal);
}

void LongCaptureTest::settleTiming_data()
{
    QTest::addColumn<double>("sinceLastFrame");
    QTest::addColumn<QList<double>>("attempts");
    // A scroll right after a frame: the settle attempt 0.07 s later is too
    // early, and retries 0.06 s on until 0.12 s have passed.
    QTest::newRow("0.07 then 0.13") << 0.0 << QList<double>{0.07, 0.13};
    // Attempts are counted from the last frame, here 0.02 s after the scroll. The settle at 0.07 s
    // is thus 0.05 after the frame, the retries 0.11 and 0.17, and 0.17 is the first past 0.12.
    QTest::newRow("0.05, 0.11, 0.17") << 0.02 << QList<double>{0.05, 0.11, 0.17};
}

void LongCaptureTest::settleTiming()
{
    QFETCH(double, sinceLastFrame);
    QFETCH(QList<double>, attempts);
    Capture c;
    c.record();
    // Lies ahead of the clock when sinceLastFrame is positive, as if the frame had finished just
    // after the scroll.
    c.state().longCaptureLastCaptureTime = c.clock->t + sinceLastFrame;
    const double start = c.state().longCaptureLastCaptureTime;
    const int before = c.screens.grabs;
    c.wheel->click(16);
    // Stops 1 ms short of the last attempt. In the second row t - start is -0.02, so the step is
    // 0.17 + 0.02 - 0.001 = 0.189 s; the earlier attempts fall inside it and must not grab.
    c.clock->advance(attempts.constLast() - (c.clock->t - start) - 0.001);
    QCOMPARE(c.screens.grabs, before);
    c.clock->advance(0.002);
    QCOMPARE(c.screens.grabs, before + 1);
}

void LongCaptureTest::burstsWaitForQuiet()
{
    Capture c;
    c.record();
    // Moves clear of the 0.12 s gap between frames, so the quiet time alone decides when the grab
    // comes.
    c.clock->advance(1.0);
    const int before = c.screens.grabs;
    // Clicks 0.05 s apart each come before the 0.07 s are up, so every one puts the grab off
    // again.
    for (int i = 0; i < 6; ++i) {
        c.userClick();
        c.clock->advance(0.05);
    }
    QCOMPARE(c.screens.grabs, before);
    // The loop already waited 0.05 s after its last click: 0.0699 s of quiet here, 0.0701 s after
    // the next step.
    c.clock->advance(0.0199);
    QCOMPARE(c.screens.grabs, before);
    c.clock->advance(0.0002); // 0.07 s after the last event
    QCOMPARE(c.screens.grabs, before + 1);
    QCOMPARE(c.state().longCaptureAccumulatedScrollY, 0.0); // the frame moved the image
    // The debounce 0.2 s after the last event finds nothing pending and no hint.
    c.clock->advance(0.2);
    QCOMPARE(c.screens.grabs, before + 1);
}

void LongCaptureTest::inFlightRetriesEverySettle()
{
    Capture c;
    c.record();
    c.clock->advance(1.0);
    // Set by hand to hold a stitch in flight for as long as the test needs it.
    c.state().longCaptureIsStitching = true;
    const int before = c.screens.grabs;
    c.wheel->click(16);
    // Covers three settle attempts, at 0.07, 0.14 and 0.21 s, each turned away. The scroll isn't
    // lost: the attempt at 0.28 s grabs once the flag is off.
    c.clock->advance(0.07 * 3 + 0.001);
    QCOMPARE(c.screens.grabs, before);
    c.state().longCaptureIsStitching = false;
    c.clock->advance(0.07);
    QCOMPARE(c.screens.grabs, before + 1);
}

void LongCaptureTest::hintsAtTheFramesDensity_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("pixels");
    // 12.25 × 2 = 24.5 goes to 25, and -24.5 to -25: halves round away from zero, so scrolling up
    // and down by the same distance gives hints of the same size.
    QTest::newRow("12.25 at 2") << 2.0 << 12.25 << 25;
    QTest::newRow("-12.25 at 2") << 2.0 << -12.25 << -25;
    QTest::newRow("one click at 1") << 1.0 << 16.0 << 16;
}

void LongCaptureTest::hintsAtTheFramesDensity()
{
    QFETCH(qreal, ratio);
    QFETCH(double, points);
    QFETCH(int, pixels);
    Capture c(ratio);
    c.record();
    QCOMPARE(c.window->longCapture().longCaptureBackingScale(), ratio);
    c.state().longCaptureAccumulatedScrollY = points;
    QCOMPARE(c.window->longCapture().currentScrollHintPixels(), pixels);
    QCOMPARE(c.window->longCapture().resolveScrollSearchHint(), std::optional<int>(pixels)); // the tracker has nothing
    c.state().longCaptureAccumulatedScrollY = 0;
    // No movement gives no hint at all, which the stitcher can tell from a hint of 0 pixels.
    QCOMPARE(c.window->longCapture().resolveScrollSearchHint(), std::nullopt);
}

void LongCaptureTest::trackerHintCountsForward_data()
{
    QTest::addColumn<bool>("fromBar");
    QTest::addColumn<double>("scrolled");
    QTest::addColumn<int>("hint");
    // A browser's text moves up past the selection; a bar's value grows.
    QTest::newRow("content's place, down 120") << false << 120.0 << 240;
    // 120 points at ratio 2 are 240 pixels. The text's place falls from 180 to 60 when scrolled
    // down while the bar's value rises from 300 to 420, so one of the two has to be subtracted the
    // other way round.
    QTest::newRow("content's place, up 120") << false << -120.0 << -240;
    QTest::newRow("bar value, down 120") << true << 120.0 << 240;
    QTest::newRow("bar value, up 120") << true << -120.0 << -240;
}

void LongCaptureTest::trackerHintCountsForward()
{
    QFETCH(bool, fromBar);
    QFETCH(double, scrolled);
    QFETCH(int, hint);
    Capture c(2.0);
    c.tree = std::make_shared<test::FakeAccessibilityTree>();
    c.tree->add(QStringLiteral("/app"), {}, QStringLiteral("AXApplication"));
    auto &area = c.tree->add(QStringLiteral("/area"), QStringLiteral("/app"), QStringLiteral("AXScrollArea"));
    auto &text = c.tree->add(QStringLiteral("/area/text"), QStringLiteral("/area"), QStringLiteral("AXStaticText"));
    if (fromBar)
        area.value = QPointF(0, 300);
    else
        text.position = QPointF(100, 180);
    // The node under the pointer decides what is tracked: the scroll area has just a value, the
    // text just a position.
    c.tree->hit = fromBar ? QStringLiteral("/area") : QStringLiteral("/area/text");
    // The tree must be complete by now: the change made further down is measured against what the
    // tracker read while the session began.
    c.record();
    QVERIFY(c.state().longCaptureUsesAXScroll);
    if (fromBar)
        c.tree->nodes[QStringLiteral("/area")].value = QPointF(0, 300 + scrolled);
    else
        c.tree->nodes[QStringLiteral("/area/text")].position = QPointF(100, 180 - scrolled);
    // The wheel reported nothing: the tracker alone gives the hint, forward positive as the stitcher reads it.
    QCOMPARE(c.state().longCaptureAccumulatedScrollY, 0.0);
    QCOMPARE(c.window->longCapture().resolveScrollSearchHint(), std::optional<int>(hint));
}

void LongCaptureTest::autoScrollSteps_data()
{
    QTest::addColumn<qreal>("height");
    QTest::addColumn<int>("pixels");
    // 150 is three tenths of 500. The same share of 100 would be 30, but 48 comes back, so a low
    // selection gets a minimum step.
    QTest::newRow("500 high") << 500.0 << 150;
    QTest::newRow("100 high") << 100.0 << 48;
}

void LongCaptureTest::autoScrollSteps()
{
    QFETCH(qreal, height);
    QFETCH(int, pixels);
    Capture c(2.0);
    c.record();
    c.window->selectionRect = QRectF(100, 100, 300, height);
    QCOMPARE(c.window->longCapture().autoScrollStepPixels(), pixels);
    c.window->selectionRect.reset();
    // Without a selection there is no height to take a share of, and a fixed step is used.
    QCOMPARE(c.window->longCapture().autoScrollStepPixels(), 80);
}

void LongCaptureTest::autoScrollToTheEndStitchesThePage()
{
    // Each step posts one click of 90 rows. After the first 200 rows, 1200 remain: 13 clicks cover
    // 1170 and the fourteenth adds the last 30, so the end falls between two steps and the final
    // frame overlaps more than the others.
    Capture c(1.0, 1400);
    c.record();
    c.window->longCapture().longCaptureAutoScrollBtn()->click();
    QVERIFY(c.state().longCaptureAutoScrollActive);
    QCOMPARE(c.window->longCapture().longCaptureAutoScrollBtn()->glyph(), ToolGlyph::pause);
    QCOMPARE(c.window->longCapture().longCaptureAutoScrollBtn()->toolTip(), QStringLiteral("暂停自动滚动"));
    // The first step comes 0.5 s after the button, so nothing may be posted yet.
    c.clock->advance(0.49);
    QVERIFY(c.poster->posted.isEmpty());
    // Time for the fourteen steps that reach the end and the four fruitless frames that follow.
    c.clock->advance(20.0);
    // The page ends: frames add nothing, the fourth pauses.
    QVERIFY(!c.state().longCaptureAutoScrollActive);
    QCOMPARE(c.status(), QStringLiteral("自动滚动暂停 — 请手动滚动或检查辅助功能权限"));
    QCOMPARE(c.poster->posted.constFirst(), QPoint(250, 200)); // the selection's centre, root pixels
    // Each announced click was used up by one that arrived. A remainder would swallow the user's
    // next click.
    QCOMPARE(c.wheel->expected, 0);                              // our clicks were never the user's
    const QImage result = c.window->longCapture().localStitcher()->resultImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(result.size(), c.screens.page.size());
    // Pixel for pixel: a single row doubled or lost at a seam fails here or in the size check
    // above.
    QCOMPARE(result, c.screens.page);
    // A marker moved down the preview, and the preview shows an image.
    QVERIFY(c.window->longCapture().longCapturePositionMarker()->y() < 420 - 12 - 6);
    QVERIFY(!c.window->longCapture().longCapturePreviewImageView()->pixmap().isNull());
    test::saveArtifact(c.window->grab().toImage(), QStringLiteral("long-capture-editor.png"));
    test::saveArtifact(c.window->longCapture().longCapturePreviewView()->grab().toImage(), QStringLiteral("long-capture-preview.png"));
}

void LongCaptureTest::userWheelStopsAutoScroll()
{
    Capture c;
    c.record();
    c.window->longCapture().toggleLongCaptureAutoScroll();
    // 0.5 s until the first step, 0.16 s until its frame, and a margin that stays short of the
    // second step.
    c.clock->advance(0.5 + 0.16 + 0.01); // one posted step and its frame
    QVERIFY(c.state().longCaptureAutoScrollActive);
    QCOMPARE(c.poster->posted.size(), 1);
    // The posted click has already used up its announcement, so this one reaches the session as
    // the user's.
    c.userClick(); // the user's
    QVERIFY(!c.state().longCaptureAutoScrollActive);
    QCOMPARE(c.window->longCapture().longCaptureAutoScrollBtn()->glyph(), ToolGlyph::play);
    const int before = c.screens.grabs;
    c.clock->advance(0.3);
    // The user's scroll takes the usual settle path, so its rows are captured although auto-scroll
    // has ended.
    QCOMPARE(c.screens.grabs, before + 1); // and yields a frame of its own
    QCOMPARE(c.poster->posted.size(), 1);
}

void LongCaptureTest::autoScrollFailures()
{
    Capture c;
    c.record();
    c.poster->fail = true;
    c.window->longCapture().toggleLongCaptureAutoScroll();
    // Failed scrolls at 0.5, 1.1 and 1.7 s; the first two are tolerated and the third ends
    // auto-scroll.
    c.clock->advance(0.5);
    QVERIFY(c.state().longCaptureAutoScrollActive);
    c.clock->advance(0.6);
    QVERIFY(c.state().longCaptureAutoScrollActive);
    c.clock->advance(0.6); // the third failed scroll
    QVERIFY(!c.state().longCaptureAutoScrollActive);
    QCOMPARE(c.status(), QStringLiteral("无法滚动目标窗口 — 请开启辅助功能并在选区内手动滚"));

    // Frames that add nothing count to four; an append in between resets.
    c.window->longCapture().toggleLongCaptureAutoScroll();
    // Called directly, with no time passing, so the poster that still fails isn't asked. The
    // status starts at 1/4: the failed scrolls before the restart are not carried over.
    c.window->longCapture().handleAutoScrollAfterCapture(true, 0);
    QCOMPARE(c.status(), QStringLiteral("本帧未追加（1/4）— 检查辅助功能"));
    // A failed stitch and a frame without new rows share one count, here the second of four.
    c.window->longCapture().handleAutoScrollAfterCapture(false, 0);
    QCOMPARE(c.status(), QStringLiteral("拼接失败（2/4）— 检查辅助功能"));
    c.window->longCapture().handleAutoScrollAfterCapture(true, 40);
    QCOMPARE(c.state().longCaptureAutoScrollFailCount, 0);
    // Four in a row after the reset are needed to pause; the two before it no longer count.
    for (int i = 0; i < 4; ++i)
        c.window->longCapture().handleAutoScrollAfterCapture(true, 0);
    QVERIFY(!c.state().longCaptureAutoScrollActive);

    // The frame limit.
    c.window->longCapture().toggleLongCaptureAutoScroll();
    // Set by hand to reach the limit without 120 stitches. The next step, 0.5 s on, finds it and
    // ends auto-scroll instead of posting.
    c.state().longCaptureFrameCount = 120;
    c.clock->advance(0.5);
    QVERIFY(!c.state().longCaptureAutoScrollActive);
    QCOMPARE(c.status(), QStringLiteral("已达最大帧数，请点击确认"));
}

void LongCaptureTest::targetUnderThePointerWhenTheHostWasFrontmost()
{
    Capture c;
    c.window->longCapture().scrollTargetApp = RunningApplication{3, 1}; // the host itself
    c.record();
    // The preferred target is the host, so the session takes the window under the pointer instead.
    QCOMPARE(c.state().longCaptureCachedTargetPid, qint64(4242));
    QVERIFY(c.lines.contains(QStringLiteral("长截图: 目标应用 PID(鼠标)=4242")));

    // A window that names no process (Tk, plain X clients) is still scrolled.
    Capture nameless;
    nameless.window->longCapture().scrollTargetApp = RunningApplication{3, 1};
    // A window id without a process id: the session caches no pid but can still aim at the window.
    nameless.desktop.under = RunningApplication{0x2a00007, std::nullopt};
    nameless.record();
    QVERIFY(!nameless.state().longCaptureCachedTargetPid);
    // 45 points come to a single wheel click.
    QVERIFY(nameless.window->longCapture().postSyntheticScrollEvents(45));
    QCOMPARE(nameless.poster->posted.size(), 1);
    QVERIFY(nameless.lines.contains(QStringLiteral("长截图: XTest 滚动 45.0pt → window 0x2a00007")));
    // Nothing under the pointer but ourselves: no target.
    nameless.desktop.under.reset();
    // The target is looked up anew for this call. With none it returns false and posts nothing.
    QVERIFY(!nameless.window->longCapture().postSyntheticScrollEvents(45));
    QVERIFY(nameless.lines.contains(QStringLiteral("长截图: 无目标 PID")));
}

void LongCaptureTest::pipelineGuards()
{
    Capture c;
    c.record();
    c.clock->advance(1.0);
    const int before = c.screens.grabs;
    c.state().longCaptureIsStitching = true;
    c.window->longCapture().captureAndStitchNextFrame(20, false, false);
    QCOMPARE(c.screens.grabs, before); // one in flight: nothing
    c.state().longCaptureIsStitching = false;
    const auto kept = c.window->selectionRect;
    c.window->selectionRect.reset();
    // Without a selection the call gives up before the grab and leaves the in-flight flag off; a
    // flag left on would block every later frame.
    c.window->longCapture().captureAndStitchNextFrame(20, false, false);
    QCOMPARE(c.screens.grabs, before);
    QVERIFY(!c.state().longCaptureIsStitching);
    c.window->selectionRect = kept;

    // A failed capture tells auto-scroll (false, 0).
    c.window->longCapture().toggleLongCaptureAutoScroll();
    c.screens.nullGrabs = true;
    // The empty grab happens inside this call, and the status then shows that the failure was
    // counted against auto-scroll and the flag came off again.
    c.window->longCapture().captureAndStitchNextFrame(20, true, false);
    Capture::settle();
    QVERIFY(!c.state().longCaptureIsStitching);
    QCOMPARE(c.status(), QStringLiteral("拼接失败（1/4）— 检查辅助功能"));
}

void LongCaptureTest::markerAndPlacements_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("bottom");
    // The rows fit 33 + 344 × 200 / total: the marker's bottom is 377 while the image still fits
    // the selection, and nears 33 as the image grows.
    QTest::newRow("within the selection") << 200.0 << 377.0;
    QTest::newRow("twice") << 400.0 << 205.0;
    QTest::newRow("twenty times") << 4000.0 << 50.2;
}

void LongCaptureTest::markerAndPlacements()
{
    QFETCH(double, total);
    QFETCH(double, bottom);
    QVERIFY(qAbs(longCaptureMarkerBottom(400, 200, total) - bottom) < 1e-9);

    const QRect toolbar(300, 500, 540, 88);
    // Below the toolbar with a gap of 6: 500 + 88 + 6 = 594. Above it, the bar's own height comes
    // off too: 500 - 34 - 6 = 460.
    QCOMPARE(placeLongCaptureSubBar(toolbar, false), QRect(300, 594, 540, 34));
    QCOMPARE(placeLongCaptureSubBar(toolbar, true), QRect(300, 460, 540, 34));
    // Narrow: no side leaves room, so 12 from the right edge even over things.
    const PreviewPlacement narrow =
        placeLongCapturePreview(QRect(10, 300, 540, 88), std::nullopt, QRectF(20, 20, 520, 260), QSize(600, 400));
    QCOMPARE(narrow.label, QStringLiteral("fallback"));
    QCOMPARE(narrow.rect, QRect(600 - 160 - 12, 12, 160, 420)); // a short overlay: y = 12
    // A selection 2 wide is no obstacle and gives no place.
    const PreviewPlacement thin =
        placeLongCapturePreview(std::nullopt, std::nullopt, QRectF(900, 0, 2, 900), QSize(1000, 1000));
    QCOMPARE(thin.label, QStringLiteral("fallback"));
    // The fallback place spans x 828 to 988 and crosses the strip at x = 900, yet counts as clear
    // because so thin a selection is no obstacle.
    QVERIFY(thin.clear);
}

void LongCaptureTest::previewShadowIsTheStockOne()
{
    // The preview's build: a surface, an opaque image well and a translucent marker.
    struct Panel
    {
        // The host is a plain member and Qt's parent chain owns the rest, so well, marker and
        // shadow stay valid for as long as the Panel does.
        QWidget host;
        QLabel *well = nullptr;
        QWidget *marker = nullptr;
        explicit Panel(QGraphicsDropShadowEffect *shadow)
        {
            host.resize(200, 460);
            auto *surface = new EditorSurface(10, &host);
            surface->setGeometry(20, 20, 160, 420);
            shadow->setParent(surface);
            shadow->setBlurRadius(10);
            shadow->setOffset(0, 2);
            shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.12f));
            surface->setGraphicsEffect(shadow);
            well = new QLabel(surface);
            well->setGeometry(10, 36, 140, 348);
            well->setAutoFillBackground(true);
            marker = new QWidget(surface);
            marker->setGeometry(10, 402, 140, 6);
            marker->setAutoFillBackground(true);
            QPalette green = marker->palette();
            // Alpha 178 lets what lies beneath show through, which is why the marker's place can
            // change the outline's alpha.
            green.setColor(QPalette::Window, QColor(40, 167, 69, 178));
            marker->setPalette(green);
        }
    };
    Panel stock(new QGraphicsDropShadowEffect);
    auto *cachedEffect = new CachedDropShadowEffect;
    Panel cached(cachedEffect);
    // Applies one change to both panels and compares their whole pictures, so the cached shadow
    // has to match Qt's own exactly after each step.
    const auto both = [&](const std::function<void(Panel &)> &change) {
        change(stock);
        change(cached);
        return stock.host.grab().toImage() == cached.host.grab().toImage();
    };
    QVERIFY(both([](Panel &) {}));
    // The first drawing has to blur once; the later counts build on this one.
    QCOMPARE(cachedEffect->shadowBlurCount(), 1);
    // New preview pixels inside the opaque well: the outline holds, no new blur.
    for (const QColor colour : {QColor(200, 30, 30), QColor(20, 90, 220)}) {
        QVERIFY(both([&](Panel &p) {
            QPixmap preview(140, 348);
            preview.fill(colour);
            p.well->setPixmap(preview);
        }));
    }
    // A count of 1 proves the cached blur was reused, and the equal pictures that the reuse was
    // right.
    QCOMPARE(cachedEffect->shadowBlurCount(), 1);
    // The marker leaving the bare surface for the well changes the alpha there.
    QVERIFY(both([](Panel &p) { p.marker->move(10, 200); }));
    QCOMPARE(cachedEffect->shadowBlurCount(), 2);
    // The well covers y 36 to 384, so from 200 to 100 the marker stays over opaque pixels and the
    // alpha is unchanged.
    QVERIFY(both([](Panel &p) { p.marker->move(10, 100); }));
    QCOMPARE(cachedEffect->shadowBlurCount(), 2);
    // At 390 the marker is below the well, on the bare surface again, and needs a third blur.
    QVERIFY(both([](Panel &p) { p.marker->move(10, 390); }));
    QCOMPARE(cachedEffect->shadowBlurCount(), 3);
}

void LongCaptureTest::confirmBeforeAnyFrameKeepsTheMode()
{
    Capture c;
    c.select();
    // The clock isn't advanced, so the first frame is still pending when the confirm comes.
    c.window->longCapture().toggleLongCaptureMode();
    c.window->customerTextField()->setText(QStringLiteral("星海科技"));
    c.window->confirmScreenshot();
    QCOMPARE(c.status(), QStringLiteral("暂无拼接结果，请先滚动截取"));
    QCOMPARE(toastTitle(), QStringLiteral("无法确认"));
    // The confirm ends recording even though it can't write, while the mode stays on and the user
    // isn't thrown back to the editor.
    QVERIFY(c.state().isLongCaptureMode && !c.state().isLongCaptureRecording);
    QVERIFY(c.completions.isEmpty());
}

void LongCaptureTest::confirmWritesThePrivateFile()
{
    Capture c;
    c.record();
    // The spaces around the name must be gone in the completion.
    c.window->customerTextField()->setText(QStringLiteral("  星海科技 "));
    c.window->selectedCompanyId = QStringLiteral("c-9");
    c.window->confirmScreenshot();
    Capture::settle();
    // The completion may arrive through the event loop, so the check polls rather than looking
    // once.
    QTRY_COMPARE(c.completions.size(), 1);
    const QStringList parts = c.completions.constFirst().split(QLatin1Char('|'));
    QCOMPARE(parts.at(1), QStringLiteral("星海科技"));
    QCOMPARE(parts.at(2), QStringLiteral("c-9"));
    const QFileInfo file(parts.at(0));
    QCOMPARE(file.absolutePath(), QDir(c.dir->path()).absolutePath());
    QVERIFY(file.fileName().startsWith(QStringLiteral("corvana_long_screenshot_")));
    // Neither the group nor others may read the file: the masked bits have to be empty.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QImage saved(parts.at(0));
    // One frame was taken and nothing scrolled, so the file holds the page's first 200 rows.
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), c.screens.page.copy(0, 0, 300, 200));
    QVERIFY(!c.window->isVisible());
}

void LongCaptureTest::leavingDuringTheExportDropsIt_data()
{
    QTest::addColumn<QString>("leave");
    QTest::addColumn<bool>("written");
    QTest::newRow("Esc while encoding") << QStringLiteral("esc") << false;
    // A true in the second column runs the export before the user leaves, so a finished file
    // already exists and has to be removed again.
    QTest::newRow("Esc after the write") << QStringLiteral("esc") << true;
    QTest::newRow("Esc twice: the editor closes") << QStringLiteral("esc twice") << true;
    QTest::newRow("the mode's toggle") << QStringLiteral("toggle") << false;
    QTest::newRow("the host closes the editor") << QStringLiteral("close") << true;
}

void LongCaptureTest::leavingDuringTheExportDropsIt()
{
    QFETCH(QString, leave);
    QFETCH(bool, written);
    Capture c;
    c.record();
    // Switched on after record(), so the queue holds nothing but the confirm's work, as the size
    // check below makes sure.
    c.queueBackground = true;
    c.window->customerTextField()->setText(QStringLiteral("星海科技"));
    c.window->confirmScreenshot();
    QCOMPARE(c.queued.size(), 1);
    // The pool's thread may be done with the file before the user's key arrives.
    if (written)
        std::exchange(c.queued, {}).constFirst()();
    if (leave == QLatin1String("toggle")) {
        QTest::mouseClick(c.window->longCaptureBtn(), Qt::LeftButton);
    } else if (leave == QLatin1String("close")) {
        c.window->close();
    } else {
        QTest::keyClick(c.window->customerTextField(), Qt::Key_Escape);
        QVERIFY(!c.state().isLongCaptureMode);
        // The first Esc just leaves the mode; the second reaches the plain editor and closes it.
        if (leave == QLatin1String("esc twice"))
            QTest::keyClick(c.window->customerTextField(), Qt::Key_Escape);
    }
    QVERIFY(!c.state().isLongCaptureMode);
    // Encoding that finishes after the user has left must bring neither a completion nor a file.
    // The exchange empties the queue first, so work that queues more can't disturb the loop.
    for (const auto &work : std::exchange(c.queued, {}))
        work();
    Capture::settle();
    // Real time, unlike the manual clock, for a late completion or removal to show up.
    QTest::qWait(20);
    Capture::settle();
    QVERIFY(c.completions.isEmpty());
    // Hidden files are listed too, so a temporary file left behind also fails.
    QCOMPARE(QDir(c.dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // One Esc or the toggle ends the mode alone; Esc twice and close take the editor with them.
    QCOMPARE(c.window->isVisible(), leave == QLatin1String("esc") || leave == QLatin1String("toggle"));
}

void LongCaptureTest::strokesAreBurntAtTheFramesDensity_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("vertical") << false;
    QTest::newRow("horizontal") << true;
}

void LongCaptureTest::strokesAreBurntAtTheFramesDensity()
{
    QFETCH(bool, horizontal);
    Capture c(2.0);
    c.select();
    // A stroke at (150, 150) of the overlay, radius 10: (100, 100) px at ratio 2, radius 20.
    QWidget *view = c.window->selectionView();
    c.window->mosaicToolBtn()->click();
    auto press = [view](QEvent::Type type, const QPointF &at) {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    c.window->setBrushSizeFromTag(0);
    // Press and release without a move: a single click must already make a stroke.
    press(QEvent::MouseButtonPress, QPointF(150, 150));
    press(QEvent::MouseButtonRelease, QPointF(150, 150));
    QCOMPARE(c.window->selectionView()->currentMosaicStrokes().size(), 1);
    if (horizontal)
        c.state().longCaptureDirection = LongCaptureDirection::horizontal;
    c.window->longCapture().toggleLongCaptureMode();
    c.clock->advance(0.07);
    Capture::settle();
    // A stitched image twice as wide must not double the scale.
    QImage wide(horizontal ? 1200 : 600, horizontal ? 400 : 1000, QImage::Format_RGB32);
    wide.fill(Qt::white);
    // 600 is the frame's width, so the scale is 600 / 300 = 2. Taking the horizontal image's own
    // 1200 would give 4 and put the dot at (200, 200).
    const std::optional<QImage> burnt = c.window->longCapture().burnMosaicOnLongCaptureResult(wide, 600);
    QVERIFY(burnt);
    QCOMPARE(burnt->pixelColor(100, 100), QColor(Qt::black));
    // 24 pixels off the centre lies beyond the radius of 20, so a dot burnt at too large a scale
    // fails here.
    QCOMPARE(burnt->pixelColor(100, 100 + 24), QColor(Qt::white));
    QCOMPARE(burnt->pixelColor(100 + 24, 100), QColor(Qt::white));
    QVERIFY(!c.window->longCapture().burnMosaicOnLongCaptureResult(QImage(), 600)); // no image: no burn, so no file

    c.window->customerTextField()->setText(QStringLiteral("星海科技"));
    c.window->confirmScreenshot();
    QTRY_COMPARE(c.completions.size(), 1);
    const QImage saved(c.completions.constFirst().section(QLatin1Char('|'), 0, 0));
    // The export has to burn the stroke as well, not just the direct call above.
    QCOMPARE(saved.pixelColor(100, 100), QColor(Qt::black));
}

void LongCaptureTest::failedWriteStaysStopped()
{
    Capture c;
    c.record();
    // The folder is gone: the write fails, the mode stays, a later confirm writes anew.
    const QString folder = c.dir->path();
    // Destroying the QTemporaryDir deletes the folder, which is why its path was copied first.
    c.dir.reset();
    c.window->customerTextField()->setText(QStringLiteral("星海科技"));
    c.window->confirmScreenshot();
    QTRY_COMPARE(c.status(), QStringLiteral("保存文件失败"));
    QVERIFY(c.state().isLongCaptureMode && !c.state().isLongCaptureRecording);
    QVERIFY(c.completions.isEmpty());
    // The file maker was given this path at construction, so the same folder has to come back for
    // the next confirm.
    QVERIFY(QDir().mkpath(folder));
    c.window->confirmScreenshot();
    // No new frame was taken: the second confirm writes the image kept from before the failure.
    QTRY_COMPARE(c.completions.size(), 1);
    // The QTemporaryDir is gone, so the recreated folder has to be removed by hand.
    QDir(folder).removeRecursively();
}

void LongCaptureTest::savesScreenshots()
{
    Capture c;
    c.record();
    test::saveArtifact(c.window->longCapture().longCaptureToolbarView()->grab().toImage(), QStringLiteral("long-capture-subbar-recording.png"));
    // Green while auto-scroll waits to be started, orange while it runs.
    QCOMPARE(c.window->longCapture().longCaptureAutoScrollBtn()->tint(), QColor(40, 167, 69));
    c.window->longCapture().toggleLongCaptureAutoScroll();
    QCOMPARE(c.window->longCapture().longCaptureAutoScrollBtn()->tint(), QColor(255, 149, 0));
    test::saveArtifact(c.window->longCapture().longCaptureToolbarView()->grab().toImage(), QStringLiteral("long-capture-subbar-auto.png"));
    c.state().isLongCaptureRecording = false;
    c.window->longCapture().stopLongCaptureRecording();
    QVERIFY(c.window->longCapture().longCaptureToolbarView()->isVisible());
    test::saveArtifact(c.window->longCapture().longCaptureToolbarView()->grab().toImage(), QStringLiteral("long-capture-subbar-stopped.png"));
    // The veil outside the hole over the frozen shot (never black).
    const QImage editor = c.window->selectionView()->grab().toImage();
    // (20, 20) lies outside the selection, which starts at (100, 100). The shot's red there is
    // 236: less means the veil darkens it, more than 100 that the shot still shows through.
    const QColor outside = editor.pixelColor(20, 20);
    QVERIFY(outside.red() > 100 && outside.red() < 236);
}
