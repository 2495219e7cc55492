/*
 * Builds one window per palette with a line edit above seven controls and works it by keyboard
 * alone. Tab from the line edit has to visit the six controls that have an action, in layout
 * order, each with a focus ring and an accessible name. The ring is then looked for in grabbed
 * images, and at the end Return, Enter and Space have to run the actions, most of which append to
 * one shared list.
 */
#include "shell_tests.h"

#include "app/shell/main_window_chrome.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/support/test_env.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;

namespace {

// Whether a few pixels across the control's left edge, halfway down, hold the accent ring.
bool ringOnLeftEdge(const QImage &shot, const QWidget *control, const QWidget *window, const QColor &accent)
{
    for (int x = 0; x < 4; ++x) {
        // The image is in device pixels while mapTo gives logical ones, hence the scaling: at
        // ratio 2 the point (10, 50) is read at (20, 100).
        const QPoint at = control->mapTo(window, QPoint(x, control->height() / 2)) * shot.devicePixelRatio();
        const QColor c = shot.pixelColor(at);
        if (qAbs(c.red() - accent.red()) < 10 && qAbs(c.green() - accent.green()) < 10
            && qAbs(c.blue() - accent.blue()) < 10)
            return true;
    }
    return false;
}

} // namespace

void ChromeKeyboardTest::tabEnterAndSpaceReachEveryControl()
{
    for (const bool dark : {true, false}) {
        ThemeController controller(dark ? AppThemeMode::dark : AppThemeMode::light);
        QWidget window;
        ThemeProvider provider(&controller, &window);
        window.setAutoFillBackground(true);
        window.resize(260, 360);
        auto *column = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        column->addWidget(field);
        QStringList ran;
        auto *bell = new ShellIconButton(Glyph::bell, QStringLiteral("通知中心"), [&] { ran << QStringLiteral("bell"); },
                                         &window);
        auto *entry = new SidebarEntry(Glyph::people, QStringLiteral("客户"), [&] { ran << QStringLiteral("entry"); },
                                       &window);
        auto *chip = new SpaceChip([&] { ran << QStringLiteral("chip"); }, &window);
        chip->setSpaceName(QStringLiteral("销售一组"));
        auto *theme = new ThemeSwitchButton(&window);
        auto *icon = new IconButton(Glyph::close, 20, &AppPalette::textTertiary, &window);
        icon->setAccessibleName(QStringLiteral("关闭"));
        icon->setOnTap([&] { ran << QStringLiteral("icon"); });
        bool switched = false;
        auto *toggle = new ToggleSwitch(false, [&](bool on) { switched = on; }, &window);
        // The empty callback makes this one inert. It sits in the layout but is missing from the
        // order list below.
        auto *inert = new ShellIconButton(Glyph::chat, QStringLiteral("问题反馈"), {}, &window);
        for (QWidget *w : QList<QWidget *>{bell, entry, chip, theme, icon, toggle, inert})
            column->addWidget(w, 0, Qt::AlignLeft);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The walk starts here, so the first Tab has to land on the bell.
        field->setFocus(Qt::OtherFocusReason);

        // Qt chains widgets for Tab in the order they are created under the window, so this list
        // repeats the construction order above and has to change with it.
        const QList<Clickable *> order{bell, entry, chip, theme, icon, toggle};
        for (Clickable *control : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control);
            QVERIFY(control->showsFocusRing());
            QVERIFY(!control->accessibleName().isEmpty());
        }
        // Without an action a control stays out of the Tab order.
        QCOMPARE(inert->focusPolicy(), Qt::NoFocus);

        // The ring in the palette's accent, sampled on the focused switch.
        const QColor accent = AppPalette::of(&window).accent;
        // The loop ended on the switch, so it still holds the focus when the window is grabbed.
        QImage shot = window.grab().toImage();
        QVERIFY(ringOnLeftEdge(shot, toggle, &window, accent));
        QVERIFY(shot.save(test::artifactPath(QStringLiteral("shell-controls-focus-") +
                                             (dark ? QStringLiteral("dark") : QStringLiteral("light")) +
                                             QStringLiteral(".png"))));
        for (Clickable *control : QList<Clickable *>{bell, entry, chip, icon}) {
            control->setFocus(Qt::TabFocusReason);
            QImage focused = window.grab().toImage();
            QVERIFY2(ringOnLeftEdge(focused, control, &window, accent), qPrintable(control->accessibleName()));
        }

        QTest::keyClick(bell, Qt::Key_Return);
        QTest::keyClick(entry, Qt::Key_Space);
        // The keypad's Enter is a different key from Return and carries a modifier of its own, yet
        // it has to count as a plain press.
        QTest::keyClick(chip, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(icon, Qt::Key_Space);
        QCOMPARE(ran, QStringList({QStringLiteral("bell"), QStringLiteral("entry"), QStringLiteral("chip"),
                                   QStringLiteral("icon")}));
        QTest::keyClick(toggle, Qt::Key_Return);
        QVERIFY(switched);
        // Pressed only after the images are taken, because it changes the palette. The button got
        // no controller of its own, but the one behind the window's provider has to flip.
        QTest::keyClick(theme, Qt::Key_Space);
        QCOMPARE(controller.mode(), dark ? AppThemeMode::light : AppThemeMode::dark);
        // Modified keys are left to shortcuts.
        QTest::keyClick(bell, Qt::Key_Return, Qt::ControlModifier);
        // Still the four entries from above; a fifth would mean that Ctrl+Return ran the bell.
        QCOMPARE(ran.size(), 4);
    }
}
