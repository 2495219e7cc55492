/*
 * Drives the capture flow from opening the editor to the announcement, over fake screens, a fake
 * desktop session and a real application window. Flow wires the hooks so that whatever would reach
 * the application is appended to one list, which shows both what was sent and in which order. Its
 * confirm helper plays the user's part: drag a region, type a name, confirm and wait for the
 * toast. Captures are announced only after a hold, so many checks look once before the hold ends
 * and again after it. The later tests cover what happens to the application window and to the
 * previously active program.
 */
#include "host_tests.h"

#include "fake_screen_source.h"
#include "fake_suggestion_source.h"
#include "host/editor/corvana_toast_panel.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/editor/selection_overlay_view.h"
#include "host/shell/capture_flow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace corvana::host;

namespace {

// Passed to the flow as its announcement delay in milliseconds, and the lower bound for the
// measured times below.
constexpr int kHoldMs = 300;

// sendEvent delivers at once, so a press, move and release sent in a row are fully handled before
// the next statement. On release no button is reported as held, which is how Qt describes letting
// go of the last one.
void mouse(QWidget *view, QEvent::Type type, const QPointF &at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// The flow over a fake 800 × 600 screen and desktop, recording what reaches the application.
struct Flow
{
    test::FakeScreenSource screens;
    test::FakeDesktopSession desktop;
    bool signedIn = true;
    QWidget appWindow;
    QStringList sent; // "captured:<name>", "undone", "navigate"
    QElapsedTimer sinceConfirm;
    // Stays -1 until a capture is announced, so a check against kHoldMs also fails when nothing
    // was sent.
    qint64 capturedAtMs = -1;
    // Declared last and so destroyed first, while the screens, the desktop and the window that its
    // hooks point to still exist.
    std::unique_ptr<CaptureFlow> flow;

    explicit Flow(const QString &folder)
    {
        screens.setScreens({{QSize(800, 600), 1.0}});
        appWindow.setGeometry(100, 100, 300, 200);
        appWindow.show();
        CaptureFlow::Hooks hooks;
        hooks.screens = &screens;
        hooks.desktop = &desktop;
        hooks.makeFile = test::folderFileMaker(folder);
        hooks.isLoggedIn = [this] { return signedIn; };
        hooks.appWindow = [this] { return &appWindow; };
        // Only the customer name is recorded. A missing name and an empty one both give
        // "captured:".
        hooks.sendCaptured = [this](const QString &, const std::optional<QString> &name, const std::optional<QString> &) {
            capturedAtMs = sinceConfirm.elapsed();
            sent.append(QStringLiteral("captured:") + name.value_or(QString()));
        };
        hooks.sendUndone = [this](const QString &) { sent.append(QStringLiteral("undone")); };
        hooks.sendNavigateToPending = [this] { sent.append(QStringLiteral("navigate")); };
        hooks.suggestions = [] { return std::make_shared<test::FakeSuggestionSource>(); };
        flow = std::make_unique<CaptureFlow>(std::move(hooks));
        flow->setAnnouncementDelayForTests(std::chrono::milliseconds(kHoldMs));
    }

    // Null means that no editor appeared within a second. If one is already open the wait can end
    // at once with that old one, so a test that replaces an editor has to wait for the pointer to
    // change.
    ScreenshotEditorWindow *open()
    {
        flow->showNativeScreenshotEditor();
        if (!QTest::qWaitFor([&] { return flow->screenshotEditorWindow() != nullptr; }, 1000))
            return nullptr;
        return flow->screenshotEditorWindow();
    }

    // Selects a region, names the customer and confirms; the toast it ends with.
    CorvanaToastPanel *confirm(const QString &name)
    {
        ScreenshotEditorWindow *editor = open();
        if (!editor)
            return nullptr;
        SelectionOverlayView *view = editor->selectionView();
        // Drags from (100, 100) to (300, 200), which selects an area 200 wide and 100 high, well
        // inside the 800 × 600 screen.
        mouse(view, QEvent::MouseButtonPress, QPointF(100, 100));
        mouse(view, QEvent::MouseMove, QPointF(200, 150));
        mouse(view, QEvent::MouseButtonRelease, QPointF(300, 200));
        editor->customerTextField()->setText(name);
        // Started before the confirmation, so the time measured at the announcement cannot come
        // out shorter than the hold itself.
        sinceConfirm.start();
        editor->confirmScreenshot();
        // With a blank name no toast comes, so this waits out the full second and answers null
        // while the editor stays open.
        if (!QTest::qWaitFor([&] { return CorvanaToastPanel::current() != nullptr; }, 1000))
            return nullptr;
        return CorvanaToastPanel::current();
    }
};

QString labelText(QWidget *toast, const char *name)
{
    auto *label = toast->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// Sends the release alone, without a press before it; the toast reacts to that.
void tap(QWidget *toast)
{
    const QPoint at(30, 30);
    QMouseEvent release(QEvent::MouseButtonRelease, at, toast->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(toast, &release);
}

} // namespace

void CaptureFlowTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// The current toast is shared by the whole process and not owned by Flow, so one left over would
// be taken for the next test's toast.
void CaptureFlowTest::cleanup()
{
    if (CorvanaToastPanel *toast = CorvanaToastPanel::current())
        delete toast;
    m_dir.reset();
}

void CaptureFlowTest::confirmAnnouncesAtTheHold()
{
    Flow f(m_dir->path());
    CorvanaToastPanel *toast = f.confirm(QStringLiteral("星河科技"));
    QVERIFY(toast);
    QCOMPARE(labelText(toast, "toastTitle"), QStringLiteral("星河科技"));
    QCOMPARE(labelText(toast, "toastMessage"), QStringLiteral("截图已保存"));
    QCOMPARE(toast->type(), CorvanaToastPanel::ToastType::success);
    QVERIFY(!f.flow->screenshotEditorWindow());
    // The toast is already up, yet nothing has been announced: the user sees the confirmation
    // first and the application hears of it after the hold.
    QVERIFY(f.sent.isEmpty());
    QTRY_COMPARE(f.sent, QStringList{QStringLiteral("captured:星河科技")});
    QVERIFY2(f.capturedAtMs >= kHoldMs, qPrintable(QString::number(f.capturedAtMs)));
    // Sent: the toast (still up, its own timer later) offers no undo any more.
    QPointer<CorvanaToastPanel> watched(toast);
    // The toast may remove its button, hide it, or be gone altogether by now. The QPointer turns
    // null in the last case, so nothing touches a deleted widget.
    QTRY_VERIFY(!watched || !watched->undoButton() || !watched->undoButton()->isVisible());
    // click() also works on a button that is merely hidden, so this shows that undo itself no
    // longer acts, not just that it is out of sight.
    if (watched && watched->undoButton())
        watched->undoButton()->click();
    QTest::qWait(50);
    QCOMPARE(f.sent, QStringList{QStringLiteral("captured:星河科技")});
    QVERIFY(!watched || !watched->findChild<QLabel *>(QStringLiteral("toastFeedback")));
    QVERIFY(!f.flow->hasPendingAnnouncement());
}

void CaptureFlowTest::undoWithinTheHold()
{
    Flow f(m_dir->path());
    CorvanaToastPanel *toast = f.confirm(QString());
    QVERIFY(!toast); // a blank name keeps the editor open
    f.flow->screenshotEditorWindow()->customerTextField()->setText(QStringLiteral("甲"));
    f.flow->screenshotEditorWindow()->confirmScreenshot();
    QTRY_VERIFY(CorvanaToastPanel::current());
    toast = CorvanaToastPanel::current();
    QVERIFY(toast->undoButton());
    toast->undoButton()->click();
    QCOMPARE(f.sent, QStringList{QStringLiteral("undone")});
    QCOMPARE(labelText(toast, "toastFeedback"), QStringLiteral("已撤销"));
    // Waits 450 ms, well past the 300 ms hold, to show that undo cancelled the announcement
    // instead of only adding a message before it.
    QTest::qWait(kHoldMs + 150);
    QCOMPARE(f.sent, QStringList{QStringLiteral("undone")});
}

void CaptureFlowTest::tapNavigatesAndKeepsTheAnnouncement()
{
    Flow f(m_dir->path());
    f.appWindow.hide();
    CorvanaToastPanel *toast = f.confirm(QStringLiteral("乙"));
    QVERIFY(toast);
    tap(toast);
    QCOMPARE(f.sent, QStringList{QStringLiteral("navigate")});
    QVERIFY(f.appWindow.isVisible());
    // The tap brings the hidden window back and navigates at once, but does not hurry or cancel
    // the capture, which follows as the second entry after the full hold.
    QTRY_COMPARE(f.sent.size(), 2);
    QCOMPARE(f.sent.at(1), QStringLiteral("captured:乙"));
    QVERIFY(f.capturedAtMs >= kHoldMs);
}

void CaptureFlowTest::replacingToastRunsNothing()
{
    Flow f(m_dir->path());
    QVERIFY(f.confirm(QStringLiteral("丙")));
    CorvanaToastPanel::show(QStringLiteral("另一条"), std::nullopt, CorvanaToastPanel::ToastType::info);
    // The exact list shows that a toast pushed aside counts neither as an undo nor as a tap, and
    // that the announcement does not depend on its toast staying up.
    QTRY_COMPARE(f.sent, QStringList{QStringLiteral("captured:丙")});
    QVERIFY(f.capturedAtMs >= kHoldMs);
}

// Walks one flow through the gates of the hotkey: signed out gives a hint and no editor, an open
// editor is kept, and a failed grab gives an error toast and no editor.
void CaptureFlowTest::hotkeyNeedsSignInAndNoEditor()
{
    Flow f(m_dir->path());
    f.signedIn = false;
    f.flow->triggerScreenshot();
    QVERIFY(!f.flow->screenshotEditorWindow());
    QTRY_VERIFY(CorvanaToastPanel::current());
    QCOMPARE(labelText(CorvanaToastPanel::current(), "toastTitle"), QStringLiteral("请先登录"));
    QCOMPARE(labelText(CorvanaToastPanel::current(), "toastMessage"), QStringLiteral("登录后才能使用截图功能"));
    QCOMPARE(CorvanaToastPanel::current()->type(), CorvanaToastPanel::ToastType::info);

    f.signedIn = true;
    f.flow->triggerScreenshot();
    QPointer<ScreenshotEditorWindow> first = f.flow->screenshotEditorWindow();
    QVERIFY(first);
    // A second press must leave the same window in place, so that the user's selection is not lost
    // to a new capture.
    f.flow->triggerScreenshot();
    QCOMPARE(f.flow->screenshotEditorWindow(), first.data());
    QVERIFY(first->isVisible());
    // The channel's entry replaces it instead.
    QVERIFY(f.open() == first.data() ? QTest::qWaitFor([&] { return f.flow->screenshotEditorWindow() != first; }) : true);
    QVERIFY(f.flow->screenshotEditorWindow() && f.flow->screenshotEditorWindow() != first);

    f.flow->closeScreenshotOverlay();
    // The editor may go away in a later turn of the event loop, so its absence is polled for.
    QTRY_VERIFY(!f.flow->screenshotEditorWindow());
    f.screens.nullGrabs = true;
    f.flow->triggerScreenshot();
    QVERIFY(!f.flow->screenshotEditorWindow());
    QTRY_COMPARE(labelText(CorvanaToastPanel::current(), "toastTitle"), QStringLiteral("截图失败"));
}

void CaptureFlowTest::windowHandOver_data()
{
    QTest::addColumn<bool>("compositor");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("compositor: transparent") << true << false;
    QTest::newRow("no compositor: hidden") << false << false;
    // The compositor is on in this row, so it shows that being minimised takes precedence over the
    // transparent way of hiding.
    QTest::newRow("minimised: hidden after") << true << true;
}

void CaptureFlowTest::windowHandOver()
{
    QFETCH(bool, compositor);
    QFETCH(bool, minimised);
    Flow f(m_dir->path());
    f.desktop.compositor = compositor;
    if (minimised)
        f.appWindow.setWindowState(Qt::WindowMinimized);
    QVERIFY(f.open());
    const bool inputTransparent = f.appWindow.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput);
    if (minimised) {
        // A minimised window is not in the picture anyway, so opacity and input flag stay
        // untouched.
        QCOMPARE(f.appWindow.windowOpacity(), 1.0);
        QVERIFY(!inputTransparent);
    } else if (compositor) {
        // Opacity 0 alone would still let the invisible window catch clicks, so it must let input
        // through too. It stays mapped and therefore still counts as visible.
        QCOMPARE(f.appWindow.windowOpacity(), 0.0);
        QVERIFY(inputTransparent);
        QVERIFY(f.appWindow.isVisible());
    } else {
        QVERIFY(!f.appWindow.isVisible());
        QCOMPARE(f.appWindow.windowOpacity(), 1.0);
    }
    f.flow->closeScreenshotOverlay();
    QTRY_VERIFY(!f.flow->screenshotEditorWindow());
    QCOMPARE(f.appWindow.windowOpacity(), 1.0);
    QVERIFY(!f.appWindow.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    // The window returns only if it was not minimised; a minimised one ends up hidden.
    QCOMPARE(f.appWindow.isVisible(), !minimised);
}

// The risk here is that the second capture takes the opacity 0 set by the first for the user's own
// setting and restores that at the end. The final 1.0 shows that the window was put back before
// its state was noted again.
void CaptureFlowTest::replacedEditorLeavesTheWindowAsItWas()
{
    Flow f(m_dir->path());
    QPointer<ScreenshotEditorWindow> first = f.open();
    QVERIFY(first);
    QCOMPARE(f.appWindow.windowOpacity(), 0.0);
    f.flow->showNativeScreenshotEditor();
    QTRY_VERIFY(f.flow->screenshotEditorWindow() && f.flow->screenshotEditorWindow() != first);
    // The new capture found the window as the user left it and hid it again.
    QCOMPARE(f.appWindow.windowOpacity(), 0.0);
    f.flow->closeScreenshotOverlay();
    QTRY_VERIFY(!f.flow->screenshotEditorWindow());
    QTest::qWait(20); // the replaced editor's late cancel restores nothing more
    QCOMPARE(f.appWindow.windowOpacity(), 1.0);
    QVERIFY(!f.appWindow.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(f.appWindow.isVisible());
}

// Focus goes back only if another program was active and a window manager is there to carry it
// out.
void CaptureFlowTest::reactivation_data()
{
    QTest::addColumn<bool>("ownPid");
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<int>("activations");
    QTest::newRow("another program") << false << true << 1;
    QTest::newRow("our own window") << true << true << 0;
    QTest::newRow("no window manager") << false << false << 0;
}

void CaptureFlowTest::reactivation()
{
    QFETCH(bool, ownPid);
    QFETCH(bool, windowManager);
    QFETCH(int, activations);
    Flow f(m_dir->path());
    f.desktop.windowManager = windowManager;
    f.desktop.active = RunningApplication{0x400001, ownPid ? QCoreApplication::applicationPid() : qint64(4242)};
    ScreenshotEditorWindow *editor = f.open();
    QVERIFY(editor);
    // The scroll target is noted in all three rows, including those that never reactivate
    // anything, so it does not depend on the conditions in the table.
    QCOMPARE(editor->longCapture().scrollTargetApp ? editor->longCapture().scrollTargetApp->window : 0u, 0x400001u);
    QElapsedTimer since;
    since.start();
    f.flow->closeScreenshotOverlay();
    // Brackets the delay: nothing may happen in the first 100 ms after closing, and the activation
    // must have come by about 300 ms.
    QTest::qWait(100);
    QVERIFY(f.desktop.activations.isEmpty());
    QTest::qWait(200);
    QCOMPARE(int(f.desktop.activations.size()), activations);
    if (activations)
        QCOMPARE(f.desktop.activations.first().window, 0x400001u);
}
