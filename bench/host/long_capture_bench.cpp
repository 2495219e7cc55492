// Long capture by hand, against a real X server at ratio 1 and 2:
//   xvfb-run -a -s "-screen 0 2560x1440x24" env QT_QPA_PLATFORM=xcb build/bench/host/bench-long-capture
//   xvfb-run -a -s "-screen 0 2560x1440x24" env QT_QPA_PLATFORM=xcb QT_SCREEN_SCALE_FACTORS=2 build/bench/host/bench-long-capture
// A scroll area over a tall page of text under the editor, a 1600 × 1000
// selection (less at ratio 2, where the screen is 1280 × 720), 120 frames each
// after one posted wheel click. Per frame: the editor's frame (grab, stitch
// on the pool, result applied) against the floor of the same run: a bare
// grabWindow of the rectangle plus addFrameVertical on it. Also the longest
// main-thread gap during the frames and during the export, and the peak memory.

#include "app/core/private_files.h"
#include "bench/bench_median.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/long_capture/long_screenshot_stitcher.h"
#include "host/x11/x11_desktop_session.h"
#include "host/x11/x11_long_capture.h"
#include "host/x11/x11_screen_source.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace corvana::host;

namespace {

class TallText : public QWidget
{
public:
    TallText() { setFixedSize(1700, 12000); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(250, 250, 252));
        QFont font;
        font.setPixelSize(13);
        painter.setFont(font);
        const QColor inks[] = {QColor(31, 35, 43), QColor(60, 90, 160), QColor(150, 60, 40), QColor(90, 90, 90)};
        const int first = std::max(0, event->rect().top() / 17 - 1);
        const int last = event->rect().bottom() / 17 + 1;
        for (int line = first; line <= last; ++line) {
            painter.setPen(inks[line % 4]);
            painter.drawText(8 + (line * 37) % 90, line * 17 + 14,
                             QStringLiteral("%1 客户 星河科技 跟进 报价 ¥%2 Acme Corp. 需求确认 联系人 张三 meeting notes %3")
                                 .arg(line)
                                 .arg(line * 1373 % 100000)
                                 .arg(QString(QChar(u'a' + line % 26)).repeated(5 + line % 40)));
        }
    }
};

// The longest wait between two turns of the main loop while it runs.
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last)
                m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Turns the main loop until `done` holds. QTest::qWaitFor sleeps 10 ms between
// its turns, which would add up to 10 ms to every frame and stretch every gap
// the meter sees; this checks after every turn instead.
template <typename Done>
bool turnUntil(Done done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// Starts the high-water mark again from the current resident size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!longCaptureSupported()) {
        std::printf("long capture needs an X11 desktop with XInput2, XTest and Shape\n");
        return 1;
    }
    X11ScreenSource screens;
    X11DesktopSession desktop;
    const std::optional<ScreenInfo> screen = screens.screenUnderPointer();
    const qreal ratio = screen->devicePixelRatio;
    const QSize logical = screen->geometry.size();

    QScrollArea area;
    area.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    area.setFrameShape(QFrame::NoFrame);
    area.setWidget(new TallText);
    area.setGeometry(QRect(QPoint(0, 0), logical));
    area.show();
    if (!QTest::qWaitForWindowExposed(&area))
        return 1;
    QTest::qWait(200);

    const QRect selection(40, 40, std::min(1600, logical.width() - 200), std::min(1000, logical.height() - 200));
    ScreenshotEditorWindow editor(*screen, screens.grab(*screen, screen->geometry),
                                  [](const QString &stem, const QString &suffix, QString *error) {
                                      return corvana::createPrivateNamedFile(stem, suffix, error);
                                  });
    editor.longCapture().scrollTargetApp = RunningApplication{0, 4242};
    LongCaptureServices services;
    services.screens = &screens;
    services.desktop = &desktop;
    services.scrollInput = std::make_shared<X11ScrollInputSource>();
    auto poster = std::make_shared<X11ScrollPoster>();
    services.poster = poster;
    services.clock = makeSystemLongCaptureClock();
    services.supported = [] { return true; };
    editor.longCapture().setLongCaptureServices(std::move(services));
    QString completedPath;
    editor.onComplete = [&completedPath](const QString &path, const std::optional<QString> &, const std::optional<QString> &) {
        completedPath = path;
    };
    editor.makeKeyAndOrderFront();
    if (!QTest::qWaitForWindowExposed(&editor))
        return 1;
    auto send = [&editor](QEvent::Type type, const QPointF &at) {
        QWidget *view = editor.selectionView();
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, selection.topLeft());
    send(QEvent::MouseMove, selection.bottomRight());
    send(QEvent::MouseButtonRelease, QPointF(selection.bottomRight()) + QPointF(1, 1));
    editor.longCapture().toggleLongCaptureMode();
    if (!QTest::qWaitFor([&] { return editor.longCapture().state.longCaptureSessionId.has_value(); }, 3000)) {
        std::printf("no first frame\n");
        return 1;
    }
    // Posted clicks would schedule frames of their own: the bench frames by hand.
    editor.longCapture().longCaptureServices().scrollInput->stop();

    const QPoint centre = screen->nativeGeometry().topLeft() + (QPointF(selection.center()) * ratio).toPoint();
    QScrollBar *bar = area.verticalScrollBar();
    auto scrollOnce = [&] {
        const int before = bar->value();
        poster->postWheelClick(centre, false);
        if (!QTest::qWaitFor([&] { return bar->value() != before; }, 1000))
            return 0.0;
        QTest::qWait(30); // the page repaints what scrolled in
        return (bar->value() - before) * ratio;
    };

    std::vector<double> frames;
    std::vector<double> floors;
    double frameGap = 0;
    GapMeter gaps;
    QScreen *qscreen = screen->screen;
    {
        // The floor first, on its own pass, so its image is gone before the capture's is measured.
        LongScreenshotStitcher floorStitcher(LocalStitchDirection::vertical);
        const QImage firstFloor =
            qscreen->grabWindow(0, selection.x(), selection.y(), selection.width(), selection.height()).toImage();
        floorStitcher.addInitialFrame(firstFloor.convertToFormat(QImage::Format_RGB32));
        for (int i = 1; i < 120; ++i) {
            const int moved = int(scrollOnce());
            QElapsedTimer timer;
            timer.start();
            const QImage floorFrame =
                qscreen->grabWindow(0, selection.x(), selection.y(), selection.width(), selection.height()).toImage();
            floorStitcher.addFrameVertical(floorFrame.convertToFormat(QImage::Format_RGB32), moved, true);
            floors.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    // Back to the top, and the capture starts again from its first frame.
    bar->setValue(0);
    QTest::qWait(200);
    editor.longCapture().exitLongCaptureMode();
    const long baselineKb = peakKb();
    resetPeak();
    editor.longCapture().toggleLongCaptureMode();
    if (!QTest::qWaitFor([&] { return editor.longCapture().state.longCaptureSessionId.has_value(); }, 3000)) {
        std::printf("no first frame\n");
        return 1;
    }
    editor.longCapture().longCaptureServices().scrollInput->stop();
    for (int i = 1; i < 120; ++i) {
        const int moved = int(scrollOnce());
        QElapsedTimer timer;
        gaps.start();
        timer.start();
        editor.longCapture().captureAndStitchNextFrame(moved, false, true);
        if (!turnUntil([&] { return !editor.longCapture().state.longCaptureIsStitching; }, 5000))
            return 1;
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        frameGap = std::max(frameGap, gaps.stopMs());
    }
    const QImage result = editor.longCapture().localStitcher()->resultImage();
    const double finalBytes = double(result.sizeInBytes());
    const int frameCount = editor.longCapture().localStitcher()->frameCount();

    editor.customerTextField()->setText(QStringLiteral("星海科技"));
    gaps.start();
    QElapsedTimer exportTimer;
    exportTimer.start();
    editor.confirmScreenshot();
    if (!turnUntil([&] { return !completedPath.isEmpty(); }, 60000)) {
        std::printf("export did not complete\n");
        return 1;
    }
    const double exportMs = double(exportTimer.nsecsElapsed()) / 1e6;
    const double exportGap = gaps.stopMs();

    const double frame = corvana::bench::median(frames);
    const double floor = corvana::bench::median(floors);
    std::printf("screen %dx%d logical, ratio %.0f, selection %dx%d, result %dx%d (%d frames)\n", logical.width(),
                logical.height(), ratio, selection.width(), selection.height(), result.width(), result.height(), frameCount);
    std::printf("frame %.1f ms vs floor %.1f ms: ratio %.2f (goal <= 1.2, under 100 ms)\n", frame, floor, frame / floor);
    std::printf("longest main-thread gap: frames %.1f ms, export %.1f ms (goal < 16); export %.0f ms\n", frameGap,
                exportGap, exportMs);
    const double peakMb = double(peakKb() - baselineKb) / 1024.0;
    std::printf("peak memory of capture and export %.0f MB above the %.0f MB before it, goal %.0f MB (2 x %.0f MB image + 100 MB)\n",
                peakMb, double(baselineKb) / 1024.0, 2 * finalBytes / 1048576.0 + 100, finalBytes / 1048576.0);
    QFile::remove(completedPath);
    return 0;
}
