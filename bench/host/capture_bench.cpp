// Screenshot capture by hand, against a real X server:
//   xvfb-run -a -s "-screen 0 2560x1440x24" env QT_QPA_PLATFORM=xcb build/bench/host/bench-capture
//   xvfb-run -a -s "-screen 0 3840x2160x24" env QT_QPA_PLATFORM=xcb build/bench/host/bench-capture
// The editor's road (grab, whole-screen crop, three burnt strokes, PNG into the
// private folder) against a bare grab + QImage::save of the same screen into
// the same folder, medians of 5 in one run, over a screen of dense text. Then
// Ctrl+Shift+E typed by XTest to the editor's first paint, against a bare
// grab shown in a frameless window to its first paint.

#include "app/core/private_files.h"
#include "host/editor/image_ops.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/editor/selection_overlay_view.h"
#include "host/long_capture/png_encoder.h"
#include "host/shell/capture_flow.h"
#include "host/x11/x11_desktop_session.h"
#include "host/x11/x11_screen_source.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>

namespace {

// Rows of small mixed text in several colours: what a CRM or chat window shows.
class DenseText : public QWidget
{
public:
    // Bypassing the window manager keeps it from decorating or moving the window, so the text can
    // cover the whole screen.
    DenseText()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(250, 250, 252));
        QFont font;
        font.setPixelSize(13);
        painter.setFont(font);
        const QString words = QStringLiteral("客户 星河科技 跟进 2026-12-17 报价 ¥128,000 Acme Corp. 需求确认 联系人 张三 "
                                             "13800138000 方案报价 谈判中 meeting notes follow-up ");
        const QColor inks[] = {QColor(31, 35, 43), QColor(60, 90, 160), QColor(150, 60, 40), QColor(90, 90, 90)};
        int line = 0;
        for (int y = 14; y < height(); y += 17, ++line) {
            painter.setPen(inks[line % 4]);
            const QString text = words.mid(line % 23) + words + words + words;
            painter.drawText(4 + (line * 7) % 40, y, text);
        }
    }
};

// Sorts five timings and returns the third. The callback's side effects happen five times as well:
// a callback that appends a path to the written list adds five files.
double medianMs(const std::function<void()> &run)
{
    QList<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(2);
}

// Notes the first paint of a widget that `matches`.
class FirstPaint : public QObject
{
public:
    // Decides which object counts. main replaces it between the two paint measurements, and while
    // it is empty nothing matches.
    std::function<bool(QObject *)> matches;
    bool painted = false;

protected:
    // Installed on the application, so it sees an event before its receiver does. It returns false
    // to let the paint go on as usual. The flag stays set until the caller clears it, so it must
    // be cleared before each run.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted && matches && matches(watched))
            painted = true;
        return false;
    }
};

class PixmapWindow : public QWidget
{
public:
    explicit PixmapWindow(QPixmap pixmap)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
        , m_pixmap(std::move(pixmap))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawPixmap(0, 0, m_pixmap); }

private:
    QPixmap m_pixmap;
};

// Types the chord through XTest, which takes keycodes rather than keysyms, so the symbols are
// looked up in the current keyboard layout first. Presses go in chord order and releases in
// reverse, so both modifiers are held while the letter goes down and up.
void typeHotkey(xcb_connection_t *c, xcb_key_symbols_t *symbols)
{
    const xcb_keysym_t chord[] = {0xffe3, 0xffe1, 0x65}; // Control_L, Shift_L, e
    QList<xcb_keycode_t> codes;
    for (const xcb_keysym_t symbol : chord) {
        // The library allocates this list and the caller frees it. A symbol may sit on several
        // keys; the first one is used.
        xcb_keycode_t *found = xcb_key_symbols_get_keycode(symbols, symbol);
        codes.append(found ? found[0] : 0);
        std::free(found);
    }
    for (const xcb_keycode_t code : codes)
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // The index is signed on purpose: the loop ends when it falls to -1, which an unsigned index
    // could not do.
    for (qsizetype i = codes.size() - 1; i >= 0; --i)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, codes.at(i), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // xcb buffers requests. Without the flush the key events could stay in this process while the
    // caller waits for the paint they should cause.
    xcb_flush(c);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvana"));
    // The screen source, the desktop session and the typed keys all need an X server, so another
    // Qt platform ends the run here.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        std::fprintf(stderr, "bench-capture needs X11 (QT_QPA_PLATFORM=xcb)\n");
        return 1;
    }
    DenseText text;
    text.setGeometry(QGuiApplication::primaryScreen()->geometry());
    text.show();
    if (!QTest::qWaitForWindowExposed(&text))
        return 1;
    // Exposure says the window is visible, not that its text has been drawn; the pause gives the
    // server time to show it before the first grab.
    QTest::qWait(200);

    const QString folder = corvana::privateTempFolder();
    corvana::host::X11ScreenSource source;
    const corvana::host::ScreenInfo screen = *source.screenUnderPointer();
    // Passed both to the direct PNG writes and to the capture flow, so their files are made in the
    // same way.
    const corvana::host::PrivateFileMaker makeFile = [](const QString &stem, const QString &suffix, QString *error) {
        return corvana::createPrivateNamedFile(stem, suffix, error);
    };
    // The crop starts at (0, 0) wherever the screen lies on the desktop; just its size comes from
    // the screen geometry.
    const QRectF whole(QPointF(0, 0), QSizeF(screen.geometry.size()));
    const QList<corvana::host::MosaicStroke> strokes{
        {{QPointF(100, 100), QPointF(400, 120), QPointF(700, 90)}, 8},
        {{QPointF(300, 500), QPointF(900, 520)}, 14},
        {{QPointF(1000, 300)}, 22},
    };
    // Collects the path of each file written directly here, so that they can be removed at the
    // end.
    QStringList written;

    // Where the editor's time goes, one median each.
    QImage grabbed;
    QImage cut;
    QByteArray encoded;
    // The order matters: each stage works on what the last run of the stage before left in
    // grabbed, cut and encoded.
    const double grabMs = medianMs([&] { grabbed = source.grab(screen, screen.geometry); });
    const double burnMs = medianMs([&] { cut = corvana::host::cropImage(grabbed, whole, strokes); });
    const double encodeMs = medianMs([&] { encoded = corvana::host::encodePng(cut); });
    const double writeMs = medianMs([&] {
        QString error;
        written.append(corvana::host::writePrivatePng(encoded, makeFile, corvana::host::kScreenshotStem, &error));
    });
    std::printf("grab %.1f ms, crop and burn %.1f ms, encode %.1f ms, write %.1f ms\n", grabMs, burnMs, encodeMs,
                writeMs);

    qint64 editorBytes = 0;
    // Runs the four stages again as one piece, starting from a fresh grab each time, so this
    // figure can be set against the bare road as a whole.
    const double editor = medianMs([&] {
        const QImage image = source.grab(screen, screen.geometry);
        const QImage cut = corvana::host::cropImage(image, whole, strokes);
        const QByteArray png = corvana::host::encodePng(cut);
        QString error;
        const QString path = corvana::host::writePrivatePng(png, makeFile, corvana::host::kScreenshotStem, &error);
        editorBytes = png.size();
        written.append(path);
    });

    qint64 bareBytes = 0;
    int n = 0;
    // The counter gives the five runs the names bench_bare_0.png to bench_bare_4.png, so each save
    // creates a file instead of overwriting the last. The size is read back from disk because
    // save() does not return the encoded bytes.
    const double bare = medianMs([&] {
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString path = folder + QStringLiteral("/bench_bare_") + QString::number(n++) + QStringLiteral(".png");
        image.save(path);
        bareBytes = QFileInfo(path).size();
        written.append(path);
    });

    // Ctrl+Shift+E to the editor's first paint.
    corvana::host::X11DesktopSession desktop;
    corvana::host::CaptureFlow::Hooks hooks;
    // The hooks hold plain pointers to source and desktop. Both are declared before the flow and
    // so outlive it.
    hooks.screens = &source;
    hooks.desktop = &desktop;
    hooks.makeFile = makeFile;
    hooks.isLoggedIn = [] { return true; };
    corvana::host::CaptureFlow flow(std::move(hooks));
    flow.registerGlobalHotKey();
    // Without the grab no overlay would open, and the wait for its paint below has no time limit,
    // so the run must stop here.
    if (!flow.isHotKeyRegistered()) {
        std::fprintf(stderr, "bench-capture: Ctrl+Shift+E could not be grabbed\n");
        return 1;
    }
    // The keys are sent over a connection of their own, apart from the one Qt uses.
    xcb_connection_t *typist = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(typist);
    FirstPaint paints;
    app.installEventFilter(&paints);
    paints.matches = [](QObject *o) { return qobject_cast<corvana::host::SelectionOverlayView *>(o) != nullptr; };
    const double hotkey = medianMs([&] {
        // Cleared before the keys are typed; a flag left over from the previous run would end the
        // wait at once.
        paints.painted = false;
        typeHotkey(typist, symbols);
        while (!paints.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        flow.closeScreenshotOverlay();
        // The editor window has to be gone before the next run, so that the next chord opens a new
        // one and brings a new first paint.
        while (flow.screenshotEditorWindow())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    QWidget *floorWindow = nullptr;
    // Captures the pointer by reference, so the same test follows the new window of each run.
    paints.matches = [&](QObject *o) { return o == floorWindow; };
    const double shown = medianMs([&] {
        paints.painted = false;
        // The grab happens before the window is shown, so the picture is of the text screen and
        // not of this window.
        auto *window = new PixmapWindow(QGuiApplication::primaryScreen()->grabWindow(0));
        floorWindow = window;
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        window->show();
        while (!paints.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Deleted inside the run, so the next grab does not start with this window still open. The
        // pointer is then cleared and cannot match a later object at the same address.
        delete window;
        floorWindow = nullptr;
    });
    app.removeEventFilter(&paints);
    // The symbol table was allocated on this connection, so it is freed before the connection
    // closes.
    xcb_key_symbols_free(symbols);
    xcb_disconnect(typist);

    for (const QString &path : written)
        QFile::remove(path);

    // The geometry is in logical units: 1280 × 720 at ratio 2 is printed as 2560 × 1440 pixels.
    const QSize pixels = (QSizeF(screen.geometry.size()) * screen.devicePixelRatio).toSize();
    std::printf("screen %dx%d pixels (ratio %.0f)\n", pixels.width(), pixels.height(), screen.devicePixelRatio);
    std::printf("editor road: %.1f ms, %lld bytes\n", editor, static_cast<long long>(editorBytes));
    std::printf("bare grab + save: %.1f ms, %lld bytes\n", bare, static_cast<long long>(bareBytes));
    // The size ratio compares the two PNG files of one screen: 3 MB from the editor against 2 MB
    // from the bare save gives 1.50, just within the goal.
    std::printf("time ratio %.2f (goal <= 1.3), capture to file %.0f ms (goal <= 200), size ratio %.2f (goal <= 1.5)\n",
                editor / bare, editor, double(editorBytes) / double(bareBytes));
    std::printf("Ctrl+Shift+E to the editor's first paint: %.1f ms; bare grab shown to first paint: %.1f ms\n", hotkey,
                shown);
    std::printf("hotkey ratio %.2f (goal <= 1.3), %.0f ms (goal < 300)\n", hotkey / shown, hotkey);
    // Exit code 0 means the measurements ran to the end. Whether the goals were met has to be read
    // from the printed ratios.
    return 0;
}
