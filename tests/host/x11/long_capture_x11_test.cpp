/*
 * Runs the editor's long capture against a live X server. A page or colour swatch is put on screen
 * first, LiveCapture then grabs the screen and opens the editor over it, and record() selects a
 * region and starts recording. The tests compare the outcome with what the page itself knows: its
 * pixels, its scroll bar, or the window that gets the pointer. Selections are sent straight to the
 * view, while wheel clicks and pointer moves go through the server on a separate connection.
 * Positions are logical, and are scaled by the screen's ratio wherever images or the server are
 * involved.
 */
#include "long_capture_x11_test.h"

#include "../stitch_pages.h"
#include "x11_test_widgets.h"

#include "app/core/private_files.h"
#include "host/editor/corvana_toast_panel.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/long_capture/atspi_accessibility.h"
#include "host/long_capture/long_capture_log.h"
#include "host/long_capture/long_screenshot_stitcher.h"
#include "host/x11/x11_desktop_session.h"
#include "host/x11/x11_long_capture.h"
#include "host/x11/x11_screen_source.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace corvana;
using namespace corvana::host;

namespace {

// A frameless scroll area at a fixed place (no window manager runs).
struct PageArea
{
    QScrollArea area;
    // Handed to the scroll area by setWidget(), which then owns and deletes it.
    QLabel *label = new QLabel;
    // The page in device pixels, kept as the reference for the stitched result.
    QImage page;

    PageArea(const QRect &geometry, const QSize &pageSize, qreal ratio)
    {
        area.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        // With no frame and no scroll bars the viewport fills the whole geometry, so a point on
        // screen maps to the page by subtracting the area's corner and adding the scroll offset.
        area.setFrameShape(QFrame::NoFrame);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Drawn at device size, so nothing is rescaled on the way to the screen: 700 × 1800 points
        // at a ratio of 1.5 give a page of 1050 × 2700 pixels. An exact comparison depends on
        // this.
        page = corvana::host::test::textPage(qRound(pageSize.width() * ratio), qRound(pageSize.height() * ratio), 11)
                   .convertToFormat(QImage::Format_RGB32);
        QPixmap pixmap = QPixmap::fromImage(page);
        // Makes the pixmap take up pageSize in logical points, one image pixel for each device
        // pixel.
        pixmap.setDevicePixelRatio(ratio);
        label->setPixmap(pixmap);
        label->setFixedSize(pageSize);
        area.setWidget(label);
        area.setGeometry(geometry);
        area.show();
    }
};

// The click enters through the server like a real device's, so window shapes and anything
// listening for scroll input see it, unlike a QMouseEvent sent to a widget. In X the wheel is a
// button: a press and release of 5 is one notch down.
void clickButton(quint8 button, QPoint rootPixel)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The pointer moves first because a button event goes to wherever the pointer is. The position
    // is in device pixels on the root.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(rootPixel.x()),
                        qint16(rootPixel.y()), 0);
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    corvana::host::test::waitForServer(connection);
    xcb_disconnect(connection);
}

// The top-level window that holds the pointer once it is moved to `rootPixel`.
quint32 topLevelUnder(QPoint rootPixel)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(rootPixel.x()),
                        qint16(rootPixel.y()), 0);
    // Sent on the same connection as the move, and the server handles one connection's requests in
    // order, so the answer is for the new position.
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    // The child is the window directly below the root that takes the pointer, with input shapes
    // counted, or 0 over the bare root. No window manager wraps the windows in frames, so it can
    // be compared with a winId().
    const quint32 child = reply ? reply->child : 0;
    std::free(reply);
    xcb_disconnect(connection);
    return child;
}

// The editor wired to the real X11 services. The window is declared after the screen source and
// the desktop session its services point to, so it is destroyed before them.
struct LiveCapture
{
    X11ScreenSource screens;
    X11DesktopSession desktop;
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<ScreenshotEditorWindow> window;

    explicit LiveCapture(std::function<std::shared_ptr<AccessibilityTree>()> accessibility = {},
                         std::optional<RunningApplication> target = RunningApplication{1, 4242})
    {
        const std::optional<ScreenInfo> screen = screens.screenUnderPointer();
        // Grabbed before the editor exists, so the shot shows the page and not the editor. The
        // page must therefore be on screen before this struct is built.
        const QImage shot = screens.grab(*screen, screen->geometry);
        window = std::make_unique<ScreenshotEditorWindow>(*screen, shot, [](const QString &stem, const QString &suffix,
                                                                            QString *error) {
            return createPrivateNamedFile(stem, suffix, error);
        });
        window->longCapture().scrollTargetApp = target;
        LongCaptureServices services;
        services.screens = &screens;
        services.desktop = &desktop;
        services.scrollInput = std::make_shared<X11ScrollInputSource>();
        services.poster = std::make_shared<X11ScrollPoster>();
        services.clock = makeSystemLongCaptureClock();
        services.accessibility = std::move(accessibility);
        services.supported = [] { return longCaptureSupported(); };
        services.ownPid = QCoreApplication::applicationPid();
        // Handed over before record() switches the mode on, because the recording works through
        // these services.
        window->longCapture().setLongCaptureServices(std::move(services));
        window->makeKeyAndOrderFront();
    }

    ~LiveCapture()
    {
        if (window)
            window->close();
    }

    // Selects `area` (logical), enters the mode and waits for the first frame.
    bool record(const QRectF &area)
    {
        // The three events are delivered directly and in turn, so the selection is complete when
        // the mode is switched on. The result is false if no session id turns up within 3 seconds.
        QWidget *view = window->selectionView();
        auto send = [view](QEvent::Type type, const QPointF &at) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, area.topLeft());
        send(QEvent::MouseMove, area.bottomRight());
        send(QEvent::MouseButtonRelease, area.bottomRight());
        window->longCapture().toggleLongCaptureMode();
        return QTest::qWaitFor([this] { return window->longCapture().state.longCaptureSessionId.has_value(); }, 3000);
    }

    [[nodiscard]] QPoint rootPixelOf(const QPointF &logical) const
    {
        // Scales first, then adds the screen's corner in device pixels: (500, 400) at a ratio of 2
        // on a screen at the origin gives (1000, 800).
        const qreal ratio = window->screenInfo().devicePixelRatio;
        return window->screenInfo().nativeGeometry().topLeft() + (logical * ratio).toPoint();
    }
};

} // namespace

void LongCaptureX11Test::init()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // A failure, not a skip: on this server long capture has to be available.
    QVERIFY(longCaptureSupported());
}

void LongCaptureX11Test::cleanup()
{
    // The current toast is shared by the process and would otherwise still be there for the next
    // test.
    if (CorvanaToastPanel *toast = CorvanaToastPanel::current())
        delete toast;
}

void LongCaptureX11Test::autoScrollToTheEnd_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("down") << false;
    QTest::newRow("sideways") << true;
}

// Lets auto-scroll run to the end of the page and expects the stitched image to equal that part of
// the page pixel for pixel, with no tolerance.
void LongCaptureX11Test::autoScrollToTheEnd()
{
    QFETCH(bool, horizontal);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRect viewport(200, 150, 700, 500);
    // The page is larger than the viewport in one direction only: 1700 points of scrolling
    // sideways, or 1300 down.
    const QSize pageSize = horizontal ? QSize(2400, 500) : QSize(700, 1800);
    PageArea page(viewport, pageSize, ratio);
    QVERIFY(QTest::qWaitForWindowExposed(&page.area));
    QTest::qWait(100);

    LiveCapture capture;
    QVERIFY(QTest::qWaitForWindowExposed(capture.window.get()));
    if (horizontal)
        capture.window->longCapture().state.longCaptureDirection = LongCaptureDirection::horizontal;
    // Lies inside the viewport, 100 points from its left, top and bottom edges and 200 from the
    // right, so the page's outermost strips are not part of the result.
    const QRectF selection(300, 250, 400, 300);
    QVERIFY(capture.record(selection));
    capture.window->longCapture().toggleLongCaptureAutoScroll();
    QVERIFY(capture.window->longCapture().state.longCaptureAutoScrollActive);
    // Until the page ends: frames then add nothing and the fourth pauses.
    QTRY_VERIFY_WITH_TIMEOUT(!capture.window->longCapture().state.longCaptureAutoScrollActive, 60000);
    QScrollBar *bar = horizontal ? page.area.horizontalScrollBar() : page.area.verticalScrollBar();
    // The hidden bar still keeps the range, so this shows that auto-scroll stopped at the end and
    // not halfway.
    QCOMPARE(bar->value(), bar->maximum());

    // The selection's part of the page from where it began to where it ended.
    const QRect inPage = (selection.translated(-QPointF(viewport.topLeft())).toRect());
    // At a ratio of 1 the selection starts at (100, 100) in the page. Going down, its lower edge
    // ends 100 points above the page's end: 1800 - (500 - 399 - 1) = 1700, so the height is 1700 -
    // 100 = 1600. Sideways the width is 2200 - 100 = 2100. The extra 1 is there because QRect's
    // right() and bottom() name the last pixel inside. Both edges are rounded before they are
    // subtracted, so a fractional ratio adds no drift.
    const QRect expectedRect = horizontal
        ? QRect(qRound(inPage.x() * ratio), qRound(inPage.y() * ratio),
                qRound((pageSize.width() - (viewport.width() - inPage.right() - 1)) * ratio) - qRound(inPage.x() * ratio),
                qRound(inPage.height() * ratio))
        : QRect(qRound(inPage.x() * ratio), qRound(inPage.y() * ratio), qRound(inPage.width() * ratio),
                qRound((pageSize.height() - (viewport.height() - inPage.bottom() - 1)) * ratio) - qRound(inPage.y() * ratio));
    const QImage expected = page.page.copy(expectedRect);
    const QImage result = capture.window->longCapture().localStitcher()->resultImage().convertToFormat(QImage::Format_RGB32);
    // A strip lost or added twice shows up here as a plain difference in size, before the pixels
    // are compared.
    QCOMPARE(result.size(), expected.size());
    QCOMPARE(result, expected);
}

void LongCaptureX11Test::userWheelStopsAutoScroll()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRect viewport(200, 150, 700, 500);
    // 2500 points of scrolling keep the page's end far away, so that auto-scroll stops because of
    // the wheel and not because the page ran out.
    PageArea page(viewport, QSize(700, 3000), ratio);
    QVERIFY(QTest::qWaitForWindowExposed(&page.area));
    LiveCapture capture;
    QVERIFY(QTest::qWaitForWindowExposed(capture.window.get()));
    const QRectF selection(300, 250, 400, 300);
    QVERIFY(capture.record(selection));
    capture.window->longCapture().toggleLongCaptureAutoScroll();
    QTest::qWait(100);
    // The user's click: not one of ours, so it stops auto-scroll.
    clickButton(5, capture.rootPixelOf(selection.center()));
    QTRY_VERIFY(!capture.window->longCapture().state.longCaptureAutoScrollActive);
    // And the wheel's own frame follows (auto-scroll may have added some first).
    const int frames = capture.window->longCapture().state.longCaptureFrameCount;
    // The wheel's frame may already be in the count read above, in which case no further one need
    // come. Two frames, the first one and one after a scroll, are therefore accepted as well.
    QTRY_VERIFY_WITH_TIMEOUT(capture.window->longCapture().state.longCaptureFrameCount > frames
                                 || capture.window->longCapture().state.longCaptureFrameCount >= 2,
                             3000);
    QVERIFY(page.area.verticalScrollBar()->value() > 0);
}

void LongCaptureX11Test::clickInTheHoleReachesTheWindow()
{
    corvana::host::test::Swatch pad(QColor(30, 140, 90));
    pad.setGeometry(200, 150, 700, 500);
    pad.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pad));
    LiveCapture capture;
    QVERIFY(QTest::qWaitForWindowExposed(capture.window.get()));
    const QRectF selection(300, 250, 400, 300);
    QVERIFY(capture.record(selection));
    // The server's own answer: which top-level takes the pointer there (the
    // input shape decides it, as it does for clicks and the wheel).
    QCOMPARE(topLevelUnder(capture.rootPixelOf(selection.center())), quint32(pad.winId()));
    // This point is over the pad but outside the selection, which starts at (300, 250). The editor
    // must still take the pointer there, so the hole is no larger than the selection.
    QCOMPARE(topLevelUnder(capture.rootPixelOf(QPointF(250, 200))), quint32(capture.window->winId()));
    // What the user sees in the hole is the live window, not the frozen shot.
    X11ScreenSource source;
    const QImage seen = source.grab(capture.window->screenInfo(), selection.toRect());
    QCOMPARE(seen.pixelColor(seen.width() / 2, seen.height() / 2), QColor(30, 140, 90));
    corvana::host::test::saveArtifact(source.grab(capture.window->screenInfo(), capture.window->screenInfo().geometry),
                 QStringLiteral("long-capture-see-through-") + corvana::host::test::ratioTag() + QStringLiteral(".png"));
    // Leaving the mode gives the editor its whole shape back.
    capture.window->longCapture().exitLongCaptureMode();
    // Polled, because the editor's new shape and this question travel on different connections,
    // and the server promises no order between those.
    QTRY_COMPARE(topLevelUnder(capture.rootPixelOf(selection.center())), quint32(capture.window->winId()));
}

void LongCaptureX11Test::trackerHintsOverThisProcess()
{
    auto tree = std::make_shared<AtspiAccessibility>(AtspiAccessibility::Wait::withGui);
    if (!tree->isConnected())
        QSKIP("no accessibility bus answers (org.a11y.Bus on the session bus)");
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRect viewport(200, 150, 700, 500);
    PageArea page(viewport, QSize(700, 3000), ratio);
    // Overrides PageArea's hidden bar; here the scroll position is read through the accessibility
    // tree.
    page.area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QVERIFY(QTest::qWaitForWindowExposed(&page.area));
    const qint64 pid = QCoreApplication::applicationPid();
    // The application appears on the bus some time after start. It has to be there before
    // recording begins, when the tracker looks for something to follow.
    QTRY_VERIFY_WITH_TIMEOUT(tree->applicationElement(pid).has_value(), 10000);

    // Hands the editor the tree that is already connected, and names this process as the target
    // because the page belongs to it.
    LiveCapture capture([tree] { return tree; }, RunningApplication{0, pid});
    QVERIFY(QTest::qWaitForWindowExposed(capture.window.get()));
    const QRectF selection(300, 250, 400, 300);
    QVERIFY(capture.record(selection));
    // Makes sure the hint below rests on the accessibility value before its number is checked.
    QVERIFY(capture.window->longCapture().state.longCaptureUsesAXScroll);
    // A scroll the wheel did not report: the tracker's peek is the hint.
    page.area.verticalScrollBar()->setValue(page.area.verticalScrollBar()->value() + 90);
    QCoreApplication::processEvents();
    const std::optional<int> hint = capture.window->longCapture().resolveScrollSearchHint();
    QVERIFY(hint);
    // The bar moves in logical points while the frames are in device pixels: 90 points at a ratio
    // of 1.5 must give a hint of 135.
    QCOMPARE(*hint, qRound(90 * ratio)); // down is forward
}

#include "moc_long_capture_x11_test.cpp"
