/*
 * Drives the toast panel through its static show() and current() and reads the result off the live
 * widget: title, dismiss timer, fade and callback counts. Most cases raise a toast with shown(),
 * act on it by click, timer or dismiss(), then poll until the expected state comes. The current
 * toast is state shared by the whole process, so cleanup() deletes it between cases. The last case
 * renders one toast per type, stores the images and samples a few pixels.
 */
#include "host_tests.h"

#include "host/editor/corvana_toast_panel.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using namespace corvana::host;

namespace {

using Type = CorvanaToastPanel::ToastType;

// Returns the new toast, or null when none has become current within a second, so callers check
// the pointer before use.
CorvanaToastPanel *shown(const QString &title, const std::optional<QString> &message, Type type,
                         std::function<void()> undo = {}, std::function<void()> tap = {})
{
    // Read before show(): the wait tells the new toast from an older one by pointer alone, and
    // without this it could return the toast about to be replaced.
    CorvanaToastPanel *before = CorvanaToastPanel::current();
    CorvanaToastPanel::show(title, message, type, std::move(undo), std::move(tap));
    if (!QTest::qWaitFor([&] { return CorvanaToastPanel::current() && CorvanaToastPanel::current() != before; }, 1000))
        return nullptr;
    return CorvanaToastPanel::current();
}

// Takes a point in the widget's own coordinates and sends the pair straight to that widget.
// sendEvent() returns after the handlers have run, so counters can be checked at once.
void click(QWidget *widget, const QPoint &at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// A missing label gives an empty text, so a comparison fails instead of reading through null.
QString titleOf(CorvanaToastPanel *toast)
{
    auto *label = toast->findChild<QLabel *>(QStringLiteral("toastTitle"));
    return label ? label->text() : QString();
}

} // namespace

// Qt Test runs this after a failed case too. Callbacks capture counters on the stack of the case
// by reference, so a toast must not live on into the next one.
void ToastTest::cleanup()
{
    if (CorvanaToastPanel *toast = CorvanaToastPanel::current())
        delete toast;
}

void ToastTest::newerToastReplacesWithoutActions()
{
    // One counter serves both callbacks, so zero at the end proves that neither undo nor tap ran.
    int firstActions = 0;
    CorvanaToastPanel::show(QStringLiteral("第一条"), std::nullopt, Type::success, [&] { ++firstActions; },
                            [&] { ++firstActions; });
    CorvanaToastPanel *second = shown(QStringLiteral("第二条"), std::nullopt, Type::info);
    QVERIFY(second);
    QCOMPARE(titleOf(second), QStringLiteral("第二条"));
    QTest::qWait(20);
    const auto visible = QApplication::topLevelWidgets();
    int toasts = 0;
    // Each match adds 1, and a toast that is hidden but not yet deleted adds 0.
    for (QWidget *w : visible)
        toasts += w->objectName() == QStringLiteral("corvanaToast") && w->isVisible();
    QCOMPARE(toasts, 1);
    QCOMPARE(firstActions, 0);
    QVERIFY(second->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(second->windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

void ToastTest::dismissDelays()
{
    CorvanaToastPanel *plain = shown(QStringLiteral("已同步"), std::nullopt, Type::success);
    QVERIFY(plain);
    QVERIFY(plain->autoDismissTimer()->isActive());
    QCOMPARE(plain->autoDismissTimer()->interval(), 3000);
    // An empty lambda still makes a non-empty std::function, so it counts as an undo action and
    // raises the delay from 3000 to 5000 ms.
    CorvanaToastPanel *withUndo = shown(QStringLiteral("截图已保存"), std::nullopt, Type::success, [] {});
    QVERIFY(withUndo);
    QCOMPARE(withUndo->autoDismissTimer()->interval(), 5000);
    // When the timer runs out the toast fades and leaves.
    QPointer<CorvanaToastPanel> watched(withUndo);
    // Ten milliseconds replace the 5000 so the case need not wait them out. The QPointer turns
    // null on deletion, where the plain pointer would dangle.
    withUndo->autoDismissTimer()->setInterval(10);
    withUndo->autoDismissTimer()->start();
    QTRY_VERIFY(watched && watched->isFadingOut());
    QTRY_VERIFY(!CorvanaToastPanel::current());
    QTRY_VERIFY(!watched);
}

void ToastTest::undoRunsOnlyUndo()
{
    int undos = 0;
    int taps = 0;
    CorvanaToastPanel *toast =
        shown(QStringLiteral("张三"), QStringLiteral("截图已保存"), Type::success, [&] { ++undos; }, [&] { ++taps; });
    QVERIFY(toast && toast->undoButton());
    QCOMPARE(toast->undoButton()->text(), QStringLiteral("撤销"));
    QPointer<CorvanaToastPanel> watched(toast);
    toast->undoButton()->click();
    // The first click may already have removed the button, so it is looked up again. If it is
    // still there, a second click must not run undo twice.
    toast->undoButton() ? toast->undoButton()->click() : void();
    QCOMPARE(undos, 1);
    QCOMPARE(taps, 0);
    QTRY_VERIFY(toast->findChild<QLabel *>(QStringLiteral("toastFeedback")));
    QCOMPARE(toast->findChild<QLabel *>(QStringLiteral("toastFeedback"))->text(), QStringLiteral("已撤销"));
    QVERIFY(!toast->autoDismissTimer()->isActive());
    // Shown for a second, then faded out.
    QTest::qWait(700);
    // At 700 ms the feedback must still be up; the 2000 ms limit then covers the rest of its
    // second and the fade.
    QVERIFY(watched && !watched->isFadingOut());
    QTRY_VERIFY_WITH_TIMEOUT(!watched, 2000);
    QCOMPARE(undos, 1);
    QCOMPARE(taps, 0);
}

void ToastTest::clickElsewhereTapsAndDismisses()
{
    int undos = 0;
    int taps = 0;
    CorvanaToastPanel *toast =
        shown(QStringLiteral("张三"), QStringLiteral("截图已保存"), Type::success, [&] { ++undos; }, [&] { ++taps; });
    QVERIFY(toast);
    click(toast, QPoint(100, 36));
    QCOMPARE(taps, 1);
    QCOMPARE(undos, 0);
    QVERIFY(toast->isFadingOut());
    // A second click lands during the fade, and the count must stay at 1.
    click(toast, QPoint(100, 36));
    QCOMPARE(taps, 1);
    // Without a tap action a click only dismisses.
    CorvanaToastPanel *plain = shown(QStringLiteral("已同步"), std::nullopt, Type::info);
    QVERIFY(plain);
    click(plain, QPoint(200, 20));
    QVERIFY(plain->isFadingOut());
}

void ToastTest::titleAloneIsCentred()
{
    // A message that is present but empty is treated like none: no message label is made and the
    // title takes the middle.
    CorvanaToastPanel *alone = shown(QStringLiteral("截图已保存"), QString(), Type::success);
    QVERIFY(alone);
    auto *title = alone->findChild<QLabel *>(QStringLiteral("toastTitle"));
    QVERIFY(!alone->findChild<QLabel *>(QStringLiteral("toastMessage")));
    QCOMPARE(title->geometry().top() + title->geometry().height() / 2, CorvanaToastPanel::panelH / 2);
    CorvanaToastPanel *longTitle =
        shown(QStringLiteral("这是一个非常非常非常非常非常非常非常非常非常非常长的标题"), std::nullopt, Type::success);
    QVERIFY(longTitle);
    QVERIFY(titleOf(longTitle).endsWith(QStringLiteral("…")));
}

void ToastTest::showDuringFadeOutStaysCurrent()
{
    CorvanaToastPanel *old = shown(QStringLiteral("旧"), std::nullopt, Type::info);
    QVERIFY(old);
    // The old toast's fade ends after the new one has become current. That late end must not clear
    // or hide its successor.
    old->dismiss();
    CorvanaToastPanel *fresh = shown(QStringLiteral("新"), std::nullopt, Type::success);
    QVERIFY(fresh);
    QTest::qWait(500); // past the old one's fade-out
    QCOMPARE(CorvanaToastPanel::current(), fresh);
    QVERIFY(fresh->isVisible());
}

void ToastTest::savesScreenshots()
{
    struct Case
    {
        Type type;
        QString file;
        bool undo;
    };
    const QList<Case> cases{{Type::success, QStringLiteral("host-toast-success.png"), true},
                            {Type::error, QStringLiteral("host-toast-error.png"), false},
                            {Type::info, QStringLiteral("host-toast-info.png"), false}};
    for (const Case &c : cases) {
        CorvanaToastPanel *toast = c.undo
            ? shown(QStringLiteral("星河科技"), QStringLiteral("截图已保存"), c.type, [] {})
            : shown(QStringLiteral("截图失败"), QStringLiteral("请重试，或按 ESC 取消截图"), c.type);
        QVERIFY(toast);
        // grab() renders the widget itself, so other windows on the screen cannot cover the
        // sampled points.
        const QImage image = toast->grab().toImage();
        test::saveArtifact(image, c.file);
        const qreal r = image.devicePixelRatio();
        // Points are given in widget units and scaled to image pixels: at a ratio of 1.5, (200,
        // 64) reads pixel (300, 96).
        const auto at = [&](int x, int y) { return image.pixelColor(int(x * r), int(y * r)); };
        const QColor accent = CorvanaToastPanel::accentColour(c.type);
        // The accent bar on the left, the dark body, the undo button's blue.
        QCOMPARE(at(1, 36).rgb(), accent.rgb());
        const QColor body = at(200, 64);
        QVERIFY2(body.red() < 50 && body.blue() < 60, qPrintable(body.name()));
        if (c.undo) {
            const QColor undo = at(290, 24);
            QVERIFY2(undo.blue() > 220 && undo.red() < 80, qPrintable(undo.name()));
        }
    }
}
