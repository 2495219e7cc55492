// The host's screen work against a real X server (Xvfb): the grabs and the
// whole road from the tray's call to the saved PNG and its toast.
#include "atspi_x11_test.h"
#include "long_capture_x11_test.h"
#include "x11_test_widgets.h"

#include "app/core/channels/method_channel.h"
#include "app/core/host_channels.h"
#include "app/core/private_files.h"
#include "host/editor/corvana_toast_panel.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/editor/selection_overlay_view.h"
#include "host/shell/capture_flow.h"
#include "host/shell/screenshot_channel_host.h"
#include "host/x11/x11_desktop_session.h"
#include "host/x11/x11_screen_source.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

using namespace corvana;
using namespace corvana::host;
using corvana::host::test::ratioTag;
using corvana::host::test::saveArtifact;
using corvana::host::test::Swatch;

namespace {

// Goes straight to the view through sendEvent, so the event is handled before this returns and the
// X server's pointer, stacking and grabs play no part. `at` is in the view's own coordinates.
void mouse(QWidget *view, QEvent::Type type, const QPointF &at)
{
    // Qt reports the buttons held after the event: none once the left one is released, the left
    // one during a press or a drag move.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// A second client of the same X server: types by XTest, grabs as a rival
// program would, and plays the compositor and window manager.
class OtherClient
{
public:
    // A null display name makes xcb read DISPLAY, the same server Qt uses. The connection of its
    // own is what makes this a different client: a key grab conflicts with the grabs of other
    // clients, not with those of its own.
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        corvana::host::test::waitForServer(m_connection);
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    // Maps a symbol to the first key that carries it in the server's current layout, or to 0 when
    // no key does. xcb allocates the list, so it is freed here.
    xcb_keycode_t keycode(xcb_keysym_t symbol)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, symbol);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    // Presses the keys in order and lets them go in reverse.
    void chord(const QList<xcb_keysym_t> &symbols)
    {
        // The order of the list matters: a grab fires when its key goes down with the modifiers
        // already held, so the letter comes last. {Control, Shift, E} presses Control, Shift, E
        // and then releases E, Shift, Control.
        for (const xcb_keysym_t symbol : symbols)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, keycode(symbol), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // The index is signed, so counting down ends at -1, and an empty list skips the loop.
        for (qsizetype i = symbols.size() - 1; i >= 0; --i)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, keycode(symbols.at(i)), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        corvana::host::test::waitForServer(m_connection);
    }

    // The X error of a grab of E under `modifiers` (0: granted).
    int grab(quint16 modifiers)
    {
        // The checked request with xcb_request_check waits for the server's verdict, so the answer
        // is known on return. A combination held by another client gives error 10 (BadAccess).
        // Modifiers match exactly: Ctrl+Shift and Ctrl+Shift+CapsLock are two separate grabs.
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode(kE), XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }
    // Has to name the same modifiers as the grab, because one call releases one combination. No
    // reply is awaited here, so the flush is what sends the request.
    void ungrab(quint16 modifiers)
    {
        xcb_ungrab_key(m_connection, keycode(kE), m_root, modifiers);
        xcb_flush(m_connection);
    }

    // The 0 (only_if_exists) lets the server create the atom when nobody has used the name yet.
    // Both clients get the same value for the same name, which lets them meet on properties and
    // selections.
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // An unmapped window of "another program" (pid 4242) that has the focus.
    xcb_window_t makeFocusedWindow()
    {
        // The id is made on the client's side, so the requests below can use it without waiting
        // for the server. The window is not mapped: it exists for its properties and as a
        // selection owner.
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const quint32 pid = 4242;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        // A window manager would normally keep this root property. Writing it here decides which
        // window counts as focused, and that is the window the flow must later ask to have
        // activated.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                            &window);
        // Activation requests are client messages sent to the root window, and this mask is enough
        // to hear them. SubstructureRedirect would also do, but the server grants that to one
        // client at a time. From here on events queue on this connection until activationsDuring()
        // reads them.
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        // ownSelection() uses this window as the owner, so makeFocusedWindow() has to run first:
        // with 0 here, claiming a selection would mean giving it up.
        m_owner = window;
        return window;
    }
    // Plays the compositor or window manager of screen 0 (or stops playing it).
    void ownSelection(const char *name, bool own)
    {
        // Naming no window as the owner releases the selection, and that is how the compositor or
        // window manager "quits".
        xcb_set_selection_owner(m_connection, own ? m_owner : xcb_window_t(XCB_WINDOW_NONE), atom(name), XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        // Runs this process's event loop for a moment, so that Qt's side can take in the change of
        // owner before the next step.
        QTest::qWait(20);
    }
    // Keeps "no such property" apart from a value of 0. That matters for the opacity, where 0
    // means fully transparent and a missing property means opaque.
    std::optional<quint32> cardinal(xcb_window_t window, const char *name)
    {
        // Offset 0 and length 1 count 32-bit units, so at most 4 bytes come back. A missing
        // property, or one of another type, yields a length of 0 and thus no value.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<quint32> value;
        if (reply && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<quint32 *>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }
    // The _NET_ACTIVE_WINDOW requests heard on the root during `ms`.
    QList<xcb_window_t> activationsDuring(int ms)
    {
        // Listens for the whole of `ms` even after a hit, so a second, unwanted request would show
        // up in the list. Requests that arrived before the call are still queued and count too;
        // once read they are gone, so a later call does not report them again.
        QList<xcb_window_t> heard;
        const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            // The flow runs in this same thread, and its timers fire only while Qt's loop runs.
            // The loop therefore alternates between Qt's events and this connection's queue.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                // The top bit marks an event that was sent by a client, as these requests are.
                // Without the mask the comparison would miss them.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                    // The mask chosen in makeFocusedWindow() also brings news of windows being
                    // created, mapped and moved, and other client messages may pass by, so both
                    // the kind and the message type are checked.
                    if (message->type == active)
                        heard.append(message->window);
                }
                // xcb hands over each polled event as allocated memory, so it is freed whether it
                // matched or not.
                std::free(event);
            }
            QTest::qWait(5);
        }
        return heard;
    }

    // These are X keysyms, not keycodes; keycode() finds the key for them. 0x65 is the lower-case
    // e, which sits on the same key as E.
    static constexpr xcb_keysym_t kE = 0x65;
    static constexpr xcb_keysym_t kShift = 0xffe1;
    static constexpr xcb_keysym_t kControl = 0xffe3;
    static constexpr xcb_keysym_t kAlt = 0xffe9;
    static constexpr xcb_keysym_t kCapsLock = 0xffe5;
    static constexpr xcb_keysym_t kNumLock = 0xff7f;

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t *m_symbols = nullptr;
    xcb_window_t m_owner = 0;
};

// What the host writes on standard output while `run` runs.
QString capturedStdout(const std::function<void()> &run)
{
    // Redirects file descriptor 1 itself, so both printf and direct writes to the descriptor end
    // up in the file. Whatever else prints to standard output during `run` lands there too. The
    // directory goes away with the function, after the text has been read.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("out.txt")));
    // Text still buffered from earlier would otherwise be written into the file and be taken for
    // the output of `run`.
    std::fflush(stdout);
    // A second descriptor for the real output, needed to put it back afterwards.
    const int saved = ::dup(1);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    run();
    // Must come before descriptor 1 is restored, or the buffered part of the output would go to
    // the real one and be missing from the result.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// A CaptureFlow over the real X11 screen source and desktop session, with the login state and the
// app window left for the test to set. The flow holds pointers to the members and its hooks
// capture `this`, so the struct has to stay where it was built.
struct HotkeyFlow
{
    X11ScreenSource source;
    X11DesktopSession desktop;
    bool signedIn = true;
    QPointer<QWidget> appWindow;
    // Declared last and so destroyed first, while the source and the desktop session it points to
    // are still alive.
    std::unique_ptr<CaptureFlow> flow;

    HotkeyFlow()
    {
        CaptureFlow::Hooks hooks;
        hooks.screens = &source;
        hooks.desktop = &desktop;
        hooks.makeFile = [](const QString &stem, const QString &suffix, QString *error) {
            return createPrivateNamedFile(stem, suffix, error);
        };
        // Read when the flow asks, not when it is built, so a test can sign out or set a window
        // after the hotkey is registered.
        hooks.isLoggedIn = [this] { return signedIn; };
        hooks.appWindow = [this]() -> QWidget * { return appWindow; };
        flow = std::make_unique<CaptureFlow>(std::move(hooks));
    }

    // Whether the chord opened an editor (closed again before returning).
    bool opens(OtherClient &keys, const QList<xcb_keysym_t> &chord)
    {
        keys.chord(chord);
        // The key press reaches the flow through the event loop that qWaitFor runs. A "no" costs
        // the full 600 ms, because there is no event that says nothing will come.
        const bool opened = QTest::qWaitFor([&] { return flow->screenshotEditorWindow() != nullptr; }, 600);
        if (opened) {
            flow->closeScreenshotOverlay();
            // The next call must start without an editor; otherwise it would find the old one and
            // report success for a chord that did nothing.
            if (!QTest::qWaitFor([&] { return flow->screenshotEditorWindow() == nullptr; }, 1000))
                return false;
        }
        return opened;
    }
};

} // namespace

// Qt Test runs init() before and cleanup() after each test slot, so every test starts with an
// empty runtime directory and without the toast of the one before.
class HostX11Test : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sourceGrabsAtFullPixels();
    void trayCaptureEndsInAPrivatePng();
    void hotkeyOpensTheEditorWhateverTheLocks();
    void rivalGrabLeavesNoneOfOurs();
    void windowHandOverOnTheDesktop();

private:
    // Owns the directory XDG_RUNTIME_DIR points to during a test. The saved screenshots land below
    // it and are removed with it.
    std::unique_ptr<QTemporaryDir> m_runtime;
};

void HostX11Test::init()
{
    // The grabs and key presses go through the X server, so another Qt platform would have nothing
    // to show them. When a check fails here, Qt Test does not run the test slot.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_runtime = std::make_unique<QTemporaryDir>();
    // Set before the test makes its first private file; the tray test checks that the saved path
    // begins with this directory.
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toUtf8());
}

void HostX11Test::cleanup()
{
    // The current toast belongs to the process, not to a flow, so it can outlast the test that
    // caused it. Left alone, it would satisfy the next test's wait for a toast at once. It is
    // deleted directly rather than by a deferred delete, so it is gone before the next test
    // begins.
    if (CorvanaToastPanel *toast = CorvanaToastPanel::current())
        delete toast;
    m_runtime.reset();
}

void HostX11Test::sourceGrabsAtFullPixels()
{
    Swatch swatch(QColor(220, 30, 30));
    // Covers x 100 to 299 and y 80 to 199 in logical points. The samples below lie in its middle,
    // one point inside its top left corner and just outside two opposite corners, so a grab
    // shifted by a couple of points fails.
    swatch.setGeometry(100, 80, 200, 120);
    swatch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&swatch));
    // Being exposed means the window may paint, not that its pixels have reached the server, hence
    // the extra wait before the grab.
    QTest::qWait(100);

    X11ScreenSource source;
    const std::optional<ScreenInfo> screen = source.screenUnderPointer();
    QVERIFY(screen);
    const qreal ratio = screen->devicePixelRatio;
    const QImage image = source.grab(*screen, screen->geometry);
    // The geometry is logical and the image is in device pixels: at a ratio of 2 a 1280 × 720
    // screen has to come back as 2560 × 1440.
    QCOMPARE(image.size(), (QSizeF(screen->geometry.size()) * ratio).toSize());
    QCOMPARE(image.devicePixelRatio(), ratio);
    // Takes logical points: at a ratio of 2, sample(200, 140) reads pixel (400, 280).
    const auto sample = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    QCOMPARE(sample(200, 140), QColor(220, 30, 30));
    QCOMPARE(sample(101, 81), QColor(220, 30, 30));
    QVERIFY(sample(99, 79) != QColor(220, 30, 30));
    QVERIFY(sample(301, 201) != QColor(220, 30, 30));
    // The root at device pixels: the whole 2560 × 1440 server whatever the ratio.
    const QImage desktop = source.grabDesktop(desktopNativeRect(source.screens()));
    QCOMPARE(desktop.size(), QSize(2560, 1440));
    QCOMPARE(desktop.pixelColor(int(200 * ratio), int(140 * ratio)), QColor(220, 30, 30));
    // A part of the screen comes at the same density.
    const QImage part = source.grab(*screen, QRect(150, 100, 50, 40));
    // At a ratio of 1.5 these 50 × 40 points become 75 × 60 pixels. The part starts inside the
    // swatch, so its first pixel is red only if the grab honours the offset.
    QCOMPARE(part.size(), (QSizeF(50, 40) * ratio).toSize());
    QCOMPARE(part.pixelColor(0, 0), QColor(220, 30, 30));
    // Through the shared segment or not, the pixels are the toolkit's grab's,
    // opaque, across an edge of the swatch.
    const QImage edge = source.grab(*screen, QRect(280, 180, 60, 50));
    // This part spans x 280 to 339 and y 180 to 229, across the swatch's right edge at 300 and its
    // lower edge at 200. With two colours in it, a wrong offset or row length would show.
    const QImage toolkit = screen->screen->grabWindow(0, 280, 180, 60, 50).toImage();
    QCOMPARE(edge.format(), QImage::Format_RGB32);
    QCOMPARE(edge.devicePixelRatio(), ratio);
    // QImage equality also compares the formats, so the toolkit's image is converted first.
    QVERIFY(edge == toolkit.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(qAlpha(edge.pixel(edge.width() - 1, edge.height() - 1)), 255);
}

// Follows one capture round the whole circle: the app's call reaches showOverlay, the flow opens
// the editor, Return saves the file, and sendCaptured hands it to the channel host, whose message
// ends in the handler below.
void HostX11Test::trayCaptureEndsInAPrivatePng()
{
    // The link is shared by the whole process, so handlers from before must not answer in this
    // test.
    ChannelLink::resetForTests();
    Swatch backdrop(QColor(40, 120, 200));
    backdrop.setGeometry(0, 0, 600, 400);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    QTest::qWait(100);

    X11ScreenSource source;
    const PrivateFileMaker makeFile = [](const QString &stem, const QString &suffix, QString *error) {
        return createPrivateNamedFile(stem, suffix, error);
    };
    // Declared empty because the two sides need each other: the channel host's hooks call the
    // flow, and the flow's hooks call the channel host. The lambdas hold the variable by reference
    // and are run after it has been filled.
    std::unique_ptr<CaptureFlow> flow;
    ScreenshotChannelHost::Hooks hooks;
    hooks.screens = &source;
    hooks.makeFile = makeFile;
    hooks.showOverlay = [&] { flow->showNativeScreenshotEditor(); };
    hooks.closeOverlay = [&] { flow->closeScreenshotOverlay(); };
    hooks.hasAppView = [] { return true; };
    ScreenshotChannelHost channelHost(std::move(hooks));
    X11DesktopSession desktop;
    CaptureFlow::Hooks flowHooks;
    flowHooks.screens = &source;
    flowHooks.desktop = &desktop;
    flowHooks.makeFile = makeFile;
    flowHooks.isLoggedIn = [] { return true; };
    flowHooks.sendCaptured = [&](const QString &path, const std::optional<QString> &name,
                                 const std::optional<QString> &id) { channelHost.sendScreenshotCaptured(path, name, id); };
    flow = std::make_unique<CaptureFlow>(std::move(flowHooks));
    flow->setAnnouncementDelayForTests(std::chrono::milliseconds(50));
    channelHost.setupChannel(ChannelLink::instance().host());
    QList<MethodCall> received;
    applicationChannel(channel_names::screenshot)
        .setMethodCallHandler([&](const MethodCall &call, const MethodReply &reply) {
            received.append(call);
            reply.success();
        });
    QCursor::setPos(300, 200);

    // What the tray's "截图识别" runs.
    showScreenshotOverlay();
    QTRY_VERIFY(flow->screenshotEditorWindow());
    ScreenshotEditorWindow *editor = flow->screenshotEditorWindow();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // The window bypasses the window manager, so nothing moves it or keeps it clear of panels. It
    // covers the screen exactly, which makes the view's coordinates below the screen's own.
    QCOMPARE(editor->geometry(), QGuiApplication::primaryScreen()->geometry());
    QVERIFY(editor->windowHandle()->flags() & Qt::BypassWindowManagerHint);

    SelectionOverlayView *view = editor->selectionView();
    // Drags out a region from (50, 60) to (250, 160), that is 200 × 100 points, well inside the
    // backdrop. The PNG is checked against this size.
    mouse(view, QEvent::MouseButtonPress, QPointF(50, 60));
    mouse(view, QEvent::MouseMove, QPointF(150, 120));
    mouse(view, QEvent::MouseMove, QPointF(250, 160));
    mouse(view, QEvent::MouseButtonRelease, QPointF(250, 160));
    QLineEdit *field = editor->customerTextField();
    QVERIFY(field);
    // Focus arrives through the event loop some time after the release, so it is polled.
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("Acme"));
    // keyClicks() types Latin characters only, so the Chinese part of the name is set as text.
    field->setText(field->text() + QStringLiteral(" 星河"));
    QTest::qWait(100);
    saveArtifact(source.grabDesktop(desktopNativeRect(source.screens())),
                 QStringLiteral("host-x11-editor-") + ratioTag() + QStringLiteral(".png"));
    QTest::keyClick(field, Qt::Key_Return);

    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).method, QStringLiteral("onScreenshotCaptured"));
    const QVariantMap announced = received.at(0).arguments.toMap();
    QCOMPARE(announced.value(QStringLiteral("customerName")).toString(), QStringLiteral("Acme 星河"));
    const QString path = announced.value(QStringLiteral("imagePath")).toString();
    QVERIFY(path.startsWith(m_runtime->path() + QStringLiteral("/corvana/corvana_screenshot_")));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits. What remains must be exactly read and write for the
    // owner, with nothing for group or others.
    QCOMPARE(int(info.st_mode & 0777), 0600);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QImage png(path);
    // 200 × 100 points at the screen's ratio: 400 × 200 pixels at a ratio of 2.
    QCOMPARE(png.size(), (QSizeF(200, 100) * ratio).toSize());
    // The region as it was under the editor: the backdrop's blue.
    QCOMPARE(png.pixelColor(png.width() / 2, png.height() / 2), QColor(40, 120, 200));

    QTRY_VERIFY(CorvanaToastPanel::current() && CorvanaToastPanel::current()->isVisible());
    // The toast fades in. Sampled too early, its accent colour would still be mixed with what lies
    // behind it.
    QTRY_VERIFY(CorvanaToastPanel::current()->windowOpacity() > 0.99);
    QVERIFY(!flow->screenshotEditorWindow());
    const QImage withToast = source.grabDesktop(desktopNativeRect(source.screens()));
    saveArtifact(withToast, QStringLiteral("host-x11-toast-") + ratioTag() + QStringLiteral(".png"));
    const QRect toastRect = CorvanaToastPanel::current()->geometry();
    QCOMPARE(toastRect.top(), QGuiApplication::primaryScreen()->availableGeometry().top() + 16);
    // One point in from the left edge and 36 down, turned into device pixels because the grab is
    // in those: a toast whose top is at 16 is read at y 52, or pixel 104 at a ratio of 2.
    const QColor accent = withToast.pixelColor(int((toastRect.left() + 1) * ratio), int((toastRect.top() + 36) * ratio));
    QCOMPARE(accent.rgb(), CorvanaToastPanel::accentColour(CorvanaToastPanel::ToastType::success).rgb());
    // The handler holds `received` by reference, so it must be gone before this function's
    // variables are.
    ChannelLink::resetForTests();
}

void HostX11Test::hotkeyOpensTheEditorWhateverTheLocks()
{
    OtherClient keys;
    HotkeyFlow f;
    // The outcome of the registration is written to standard output, so the call runs inside the
    // capture.
    const QString log = capturedStdout([&] { f.flow->registerGlobalHotKey(); });
    QVERIFY2(log.contains(QStringLiteral("全局热键 Ctrl+Shift+E 注册成功")), qPrintable(log));
    QVERIFY(f.flow->isHotKeyRegistered());
    QTest::qWait(50);

    using K = OtherClient;
    QVERIFY(f.opens(keys, {K::kControl, K::kShift, K::kE}));
    keys.chord({K::kNumLock}); // NumLock on
    // The lock keys are part of the modifier state a grab must match exactly. A grab of plain
    // Ctrl+Shift+E would stay silent with NumLock on, so the host needs grabs for the lock states
    // as well.
    QVERIFY(f.opens(keys, {K::kControl, K::kShift, K::kE}));
    // Lock keys toggle in the server and outlast the test, so each one is pressed again to switch
    // it off.
    keys.chord({K::kNumLock});
    keys.chord({K::kCapsLock}); // CapsLock on
    // Shift goes down before Control here: the order of the modifiers must not matter.
    QVERIFY(f.opens(keys, {K::kShift, K::kControl, K::kE}));
    keys.chord({K::kCapsLock});
    // The opposite check: an added Alt or a missing Control is a different chord and must open
    // nothing.
    QVERIFY(!f.opens(keys, {K::kControl, K::kAlt, K::kShift, K::kE}));
    QVERIFY(!f.opens(keys, {K::kShift, K::kE}));

    // The editor open: a second press is ignored, the open one stays.
    keys.chord({K::kControl, K::kShift, K::kE});
    QTRY_VERIFY(f.flow->screenshotEditorWindow());
    // Turns null if that editor is destroyed, so a replacement would fail the comparison even at
    // the same address.
    QPointer<ScreenshotEditorWindow> open = f.flow->screenshotEditorWindow();
    keys.chord({K::kControl, K::kShift, K::kE});
    QTest::qWait(200);
    QCOMPARE(f.flow->screenshotEditorWindow(), open.data());
    f.flow->closeScreenshotOverlay();
    QTRY_VERIFY(!f.flow->screenshotEditorWindow());

    // Signed out: the toast, no editor.
    f.signedIn = false;
    // The hotkey stays registered while signed out; the login is asked for at the press.
    QVERIFY(!f.opens(keys, {K::kControl, K::kShift, K::kE}));
    QTRY_VERIFY(CorvanaToastPanel::current());
    QCOMPARE(CorvanaToastPanel::current()->findChild<QLabel *>(QStringLiteral("toastTitle"))->text(), QStringLiteral("请先登录"));
    QCOMPARE(CorvanaToastPanel::current()->findChild<QLabel *>(QStringLiteral("toastMessage"))->text(),
             QStringLiteral("登录后才能使用截图功能"));
}

void HostX11Test::rivalGrabLeavesNoneOfOurs()
{
    OtherClient rival;
    const quint16 ctrlShiftCaps = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK;
    // Taken before the flow registers, so the host meets a conflict on one lock variant while the
    // plain chord is still free. That is the case where some of its grabs go through and one
    // fails.
    QCOMPARE(rival.grab(ctrlShiftCaps), 0);
    HotkeyFlow f;
    const QString log = capturedStdout([&] { f.flow->registerGlobalHotKey(); });
    QVERIFY2(log.contains(QStringLiteral("全局热键注册失败，错误码: 10 (BadAccess)")), qPrintable(log));
    QVERIFY(!f.flow->isHotKeyRegistered());
    QTRY_VERIFY(CorvanaToastPanel::current());
    QCOMPARE(CorvanaToastPanel::current()->findChild<QLabel *>(QStringLiteral("toastTitle"))->text(),
             QStringLiteral("截图热键注册失败"));
    // The toast's 278 points cut the sentence at its end.
    QVERIFY(CorvanaToastPanel::current()->findChild<QLabel *>(QStringLiteral("toastMessage"))->text().startsWith(
        QStringLiteral("Ctrl+Shift+E 可能被其他应用占用，仍可")));
    // The grabs that had gone through were given back: the rival gets them all.
    QCOMPARE(rival.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
    // The plain chord now belongs to the rival, which types it itself; the host must not react.
    QVERIFY(!f.opens(rival, {OtherClient::kControl, OtherClient::kShift, OtherClient::kE}));
    rival.ungrab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    rival.ungrab(ctrlShiftCaps);
}

void HostX11Test::windowHandOverOnTheDesktop()
{
    OtherClient desk;
    // Needs to come before the editor opens, as this is the window the flow should give the focus
    // back to.
    const xcb_window_t focused = desk.makeFocusedWindow();
    Swatch app(QColor(30, 160, 90));
    app.setGeometry(200, 200, 300, 200);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    HotkeyFlow f;
    f.appWindow = &app;
    // Both helpers wait for the editor to appear or go, so the checks after them look at a settled
    // state.
    auto open = [&] {
        f.flow->showNativeScreenshotEditor();
        return QTest::qWaitFor([&] { return f.flow->screenshotEditorWindow() != nullptr; }, 1000);
    };
    auto cancel = [&] {
        f.flow->closeScreenshotOverlay();
        return QTest::qWaitFor([&] { return f.flow->screenshotEditorWindow() == nullptr; }, 1000);
    };
    const xcb_window_t appX = xcb_window_t(app.winId());

    // A compositor and a window manager: transparent, then one activation at 150 ms.
    desk.ownSelection("_NET_WM_CM_S0", true);
    // By X convention the owner of _NET_WM_CM_S0 is the compositor of screen 0 and the owner of
    // WM_S0 its window manager. The three rounds below differ only in who owns these two.
    desk.ownSelection("WM_S0", true);
    QVERIFY(open());
    // 0 is fully transparent and 0xffffffff opaque. A transparent window would still catch clicks,
    // so input has to pass through it too, and it stays shown throughout.
    QCOMPARE(desk.cardinal(appX, "_NET_WM_WINDOW_OPACITY"), std::optional<quint32>(0u));
    QVERIFY(app.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(app.isVisible());
    QVERIFY(cancel());
    QVERIFY(app.isVisible());
    QVERIFY(!app.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    // Accepts both ways back to opaque: the property removed, or set to its highest value.
    QVERIFY(desk.cardinal(appX, "_NET_WM_WINDOW_OPACITY").value_or(0xffffffffu) == 0xffffffffu);
    // The request is delayed, so the first 100 ms must stay silent.
    QVERIFY(desk.activationsDuring(100).isEmpty());
    // Due at 150 ms; a loaded machine fires the timer late, so listen longer than that.
    QCOMPARE(desk.activationsDuring(1000), QList<xcb_window_t>{focused});

    // No compositor: hidden, then shown.
    desk.ownSelection("_NET_WM_CM_S0", false);
    QVERIFY(open());
    // Without a compositor nothing applies the opacity property, so the app window has to be
    // hidden to stay out of the picture.
    QVERIFY(!app.isVisible());
    QVERIFY(cancel());
    QVERIFY(app.isVisible());
    QCOMPARE(desk.activationsDuring(1000).size(), 1);

    // No window manager: nothing would act on a request, none is sent.
    desk.ownSelection("WM_S0", false);
    QVERIFY(open());
    QVERIFY(cancel());
    // 400 ms is well past the 150 ms after which a request would have been sent.
    QVERIFY(desk.activationsDuring(400).isEmpty());
}

// The three classes share one program, and with it process-wide state such as the current toast
// and the channel link.
CORVANA_TEST_MAIN(HostX11Test, AtspiX11Test, LongCaptureX11Test)

#include "host_x11_test.moc"
