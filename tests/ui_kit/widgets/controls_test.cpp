/*
 * Drives the kit's controls with simulated mouse, key and focus events and compares what they
 * report: colours, geometry, texts and callback values. Tests that need focus, hover or layout
 * place the widgets in a shown Host or window, while simpler ones question a widget that was never
 * shown. Callbacks write into local variables captured by reference, which tell whether an action
 * ran and with what value. Tests of painting render into an image and read its pixels back. init
 * gives each function and data row a new TestEnv, and cleanup finishes pending deletions before
 * dropping it. The pictures saved along the way are artifacts and are not compared with anything.
 */
#include "tests/ui_kit/widgets/controls_test.h"

#include "app/ui_kit/api_key_field.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/image_preview_dialog.h"
#include "app/ui_kit/inline_info_bar.h"
#include "app/ui_kit/labeled_text_field.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/rounded_box.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"
#include "app/ui_kit/window_dot_button.h"
#include "tests/ui_kit/widgets/widget_host.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace corvana;
using namespace std::chrono_literals;
using test::Host;
using test::hover;

// Needed so that these types can be columns of a QTest table and be read with QFETCH; the macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(corvana::CorvanaButtonSize)
Q_DECLARE_METATYPE(corvana::CorvanaButtonVariant)
Q_DECLARE_METATYPE(corvana::CorvanaBadgeType)
Q_DECLARE_METATYPE(corvana::CorvanaBadgeVariant)
Q_DECLARE_METATYPE(Qt::Key)

namespace {

// Presses and releases the left button at pos, in the widget's own coordinates. QPoint(0, 0)
// counts as null, so the top-left pixel cannot be asked for: it gives the centre, like no position
// at all.
void clickOn(QWidget *w, QPoint pos = {})
{
    QTest::mouseClick(w, Qt::LeftButton, {}, pos.isNull() ? w->rect().center() : pos);
}

} // namespace

void ControlsTest::init()
{
    m_env = std::make_unique<test::TestEnv>();
}

void ControlsTest::cleanup()
{
    // Objects given to deleteLater wait for the event loop, which may not run again before the
    // next test. They are destroyed here, while the TestEnv they were created under still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_env.reset();
}

void ControlsTest::buttonSizes_data()
{
    QTest::addColumn<CorvanaButtonSize>("size");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("labelSize");
    QTest::newRow("small") << CorvanaButtonSize::small << 32 << 12 << 13;
    QTest::newRow("medium") << CorvanaButtonSize::medium << 40 << 20 << 14;
    QTest::newRow("large") << CorvanaButtonSize::large << 48 << 24 << 15;
}

// Checks a size against its height, padding and label font, then derives the width from them.
void ControlsTest::buttonSizes()
{
    QFETCH(CorvanaButtonSize, size);
    QFETCH(int, height);
    QFETCH(int, padding);
    QFETCH(int, labelSize);
    CorvanaButton button(QStringLiteral("保存"), [] {}, CorvanaButtonVariant::primary, size);
    QCOMPARE(button.sizeHint().height(), height);
    QCOMPARE(CorvanaButton::paddingFor(size), padding);
    QCOMPARE(CorvanaButton::labelSizeFor(size), labelSize);
    QCOMPARE(button.accessibleName(), QStringLiteral("保存"));
    // Label widths are kept between buttons: each row's size still measures
    // the label in its own font, and a new label is measured anew.
    const QFontMetrics metrics(textStyle(labelSize, QFont::Medium, {}).font);
    // The width is the label's advance in the button's own font plus the padding on both sides, so
    // a small button adds 24 px and a large one 48.
    QCOMPARE(button.sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("保存")) + 2 * padding);
    button.setLabel(QStringLiteral("保存并关闭"));
    QCOMPARE(button.sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("保存并关闭")) + 2 * padding);
}

void ControlsTest::buttonColours_data()
{
    QTest::addColumn<CorvanaButtonVariant>("variant");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("foreground");
    // The test buttons have no provider of their own, and the expected colours are those of the
    // dark palette.
    const AppPalette &p = AppPalette::dark();
    const QColor none(Qt::transparent);
    using V = CorvanaButtonVariant;
    QTest::newRow("primary") << V::primary << false << false << p.accent << p.onAccent;
    // Pressed rows set hovered too, because a real press happens under the pointer and the test
    // enters the button before pressing it.
    QTest::newRow("primary pressed") << V::primary << true << true << p.accentStrong << p.onAccent;
    QTest::newRow("danger") << V::danger << false << false << withAlpha(p.danger, 0.12) << p.danger;
    // The danger button keeps its hue and text colour; the press shows only in the fill's alpha,
    // which goes from 0.12 to 0.3.
    QTest::newRow("danger pressed") << V::danger << true << true << withAlpha(p.danger, 0.3) << p.danger;
    QTest::newRow("success") << V::success << false << false << withAlpha(p.success, 0.12) << p.success;
    QTest::newRow("secondary") << V::secondary << false << false << none << p.textSecondary;
    QTest::newRow("secondary hovered") << V::secondary << true << false << p.surfaceHover << p.accent;
    QTest::newRow("ghost") << V::ghost << false << false << none << p.textTertiary;
    QTest::newRow("ghost hovered") << V::ghost << true << false << p.surfaceHover << p.textPrimary;
}

void ControlsTest::buttonColours()
{
    QFETCH(CorvanaButtonVariant, variant);
    QFETCH(bool, hovered);
    QFETCH(bool, pressed);
    QFETCH(QColor, fill);
    QFETCH(QColor, foreground);
    Host host;
    auto *button = host.add(new CorvanaButton(QStringLiteral("确定"), [] {}, variant));
    QVERIFY(host.show());
    // Hover comes before the press, and the press is not released until the colours have been
    // read, since the release ends the state under test.
    if (hovered)
        hover(button, true);
    if (pressed)
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(button->targetFill(), fill);
    QCOMPARE(button->targetForeground(), foreground);
    if (pressed)
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
}

// Covers the ways a button can be off: no action given, loading, and an icon button disabled
// through setEnabled. runs is shared by the loading button and both icon buttons, so it counts any
// action that slipped through.
void ControlsTest::buttonInertStates()
{
    Host host;
    int runs = 0;
    // Having no callback is what makes this button disabled; setEnabled is not called.
    auto *disabled = host.add(new CorvanaButton(QStringLiteral("保存")));
    auto *loading = host.add(new CorvanaButton(QStringLiteral("保存"), [&] { ++runs; }));
    loading->setLoading(true);
    QVERIFY(host.show());

    QCOMPARE(disabled->drawOpacity(), 0.4);
    QCOMPARE(disabled->targetFill(), QColor(Qt::transparent));
    QCOMPARE(disabled->targetForeground(), AppPalette::dark().textTertiary);
    QCOMPARE(disabled->focusPolicy(), Qt::NoFocus);
    QCOMPARE(disabled->cursor().shape(), Qt::ForbiddenCursor);

    // Loading: full opacity, but clicks and keys do nothing.
    QCOMPARE(loading->drawOpacity(), 1.0);
    clickOn(loading);
    loading->setFocus();
    QTest::keyClick(loading, Qt::Key_Return);
    // Covers the click and the Return key together. The button looks fully opaque while loading,
    // so only its cursor and its silence show that it is off.
    QCOMPARE(runs, 0);
    QCOMPARE(loading->cursor().shape(), Qt::ForbiddenCursor);
    loading->setLoading(false);
    clickOn(loading);
    // The action given at construction survived loading: the first click after it runs it once.
    QCOMPARE(runs, 1);

    // An icon button shows it is off as a text button does: dimmed, no action.
    auto *iconOn = host.add(new IconButton(Glyph::close, 16, &AppPalette::textPrimary));
    auto *iconOff = host.add(new IconButton(Glyph::close, 16, &AppPalette::textPrimary));
    for (IconButton *icon : {iconOn, iconOff}) {
        // A fixed circle colour gives both icon buttons the same known pixel, so any difference
        // comes from the disabled state alone.
        icon->setFixedColors(Qt::white, QColor(200, 0, 0));
        icon->setOnTap([&] { ++runs; });
    }
    iconOff->setEnabled(false);
    QVERIFY(host.show());
    // Centred and 3 px below the top edge: inside the filled circle but clear of the glyph in the
    // middle.
    const QPoint inCircle(iconOn->width() / 2, 3);
    QCOMPARE(iconOn->grab().toImage().pixelColor(inCircle), QColor(200, 0, 0));
    const QColor dimmed = iconOff->grab().toImage().pixelColor(inCircle);
    // Asks only that the colour differs from the full one, so the exact strength of the dimming
    // may change without breaking the test.
    QVERIFY2(dimmed != QColor(200, 0, 0), qPrintable(dimmed.name(QColor::HexArgb)));
    clickOn(iconOff);
    // Still the one run from the loading button above; the disabled icon added none.
    QCOMPARE(runs, 1);
}

void ControlsTest::buttonLeavingClearsPressed()
{
    Host host;
    int runs = 0;
    auto *button = host.add(new CorvanaButton(QStringLiteral("提交"), [&] { ++runs; }));
    QVERIFY(host.show());
    hover(button, true);
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    QVERIFY(button->isPressed());
    // Leaves with the mouse button still held down. Both flags have to be cleared here, because
    // the release may happen elsewhere.
    hover(button, false);
    QVERIFY(!button->isPressed());
    QVERIFY(!button->isHovered());
    QCOMPARE(button->targetFill(), AppPalette::dark().accent); // not left darkened
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    // The release is sent to the button itself, yet must not count as a click, since leaving had
    // already called the press off.
    QCOMPARE(runs, 0);
}

void ControlsTest::buttonKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("runs");
    // Return and keypad Enter are separate key codes in Qt, so each needs a row of its own.
    QTest::newRow("enter") << Qt::Key_Return << 1;
    QTest::newRow("keypad enter") << Qt::Key_Enter << 1;
    QTest::newRow("space") << Qt::Key_Space << 1;
    QTest::newRow("letter") << Qt::Key_A << 0;
    QTest::newRow("escape") << Qt::Key_Escape << 0;
}

void ControlsTest::buttonKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(int, runs);
    Host host;
    int count = 0;
    auto *button = host.add(new CorvanaButton(QStringLiteral("发送"), [&] { ++count; }));
    QVERIFY(host.show());
    button->setFocus();
    // Checked first, so that a count of 0 in the last two rows means the key was ignored and not
    // that the button lacked focus.
    QVERIFY(button->hasFocus());
    QTest::keyClick(button, key);
    QCOMPARE(count, runs);
}

// Compares three cards: one made interactive by its callback, one selected, and one with neither.
void ControlsTest::cardHover()
{
    Host host;
    int taps = 0;
    auto *plain = host.add(new CorvanaCard(new QLabel(QStringLiteral("内容")), CorvanaCardVariant::defaultCard, [&] {
        ++taps;
    }));
    // Interactive by variant although its callback is empty; the final true marks it as selected.
    auto *selected = host.add(new CorvanaCard(new QLabel(QStringLiteral("选中")), CorvanaCardVariant::interactive, {},
                                              true));
    auto *still = host.add(new CorvanaCard(new QLabel(QStringLiteral("静态"))));
    QVERIFY(host.show());
    // A defaultCard with onTap is interactive.
    QVERIFY(plain->isInteractive());
    hover(plain, true);
    QCOMPARE(plain->targetHoverFill(), AppPalette::dark().surfaceHover);
    clickOn(plain);
    QCOMPARE(taps, 1);
    // A selected card shows no hover fill.
    hover(selected, true);
    QCOMPARE(selected->targetHoverFill(), QColor(Qt::transparent));
    QVERIFY(!still->isInteractive());
    hover(still, true);
    // Without a callback the default card is not interactive, so the pointer changes nothing.
    QCOMPARE(still->targetHoverFill(), QColor(Qt::transparent));
}

void ControlsTest::windowDotGlow()
{
    Host host;
    int taps = 0;
    auto *dot = host.add(WindowDotButton::closeToTray([&] { ++taps; }));
    auto *other = host.add(new CorvanaButton(QStringLiteral("x"), [] {}));
    QVERIFY(host.show());
    QCOMPARE(dot->toolTip(), QStringLiteral("关闭（隐藏到托盘）"));
    QVERIFY(!dot->isGlowing());
    hover(dot, true);
    QVERIFY(dot->isGlowing());
    hover(dot, false);
    QVERIFY(!dot->isGlowing());
    // A mouse target only: the keyboard never lands on it (Space there would
    // close the window), and a click leaves the focus where it was.
    other->setFocus();
    // With no focus policy, neither Tab nor a click can move the focus to the dot, which is why
    // other still has it after the click below.
    QCOMPARE(dot->focusPolicy(), Qt::NoFocus);
    QVERIFY(!dot->isGlowing());
    clickOn(dot);
    QCOMPARE(taps, 1);
    QVERIFY(other->hasFocus());
}

// The switch does not change itself: a tap reports the wanted value and the owner answers with
// setValue, which starts the slide.
void ControlsTest::toggleSwitch()
{
    // The slide exists only with animations on. They are turned off again once it has been watched
    // to its end.
    motion::setAnimationsEnabled(true);
    std::optional<bool> reported;
    ToggleSwitch toggle(false, [&](bool v) { reported = v; });
    QCOMPARE(toggle.knobLeft(), 2.0);
    toggle.setValue(false); // same value: no animation
    QVERIFY(!toggle.isAnimating());
    // A tap reports the negation and leaves the switch to its owner.
    clickOn(&toggle);
    QCOMPARE(reported, std::optional<bool>(true));
    // Still off after the tap. An owner that refuses the change only has to do nothing.
    QVERIFY(!toggle.value());
    toggle.setValue(true);
    QVERIFY(toggle.isAnimating());
    QVERIFY(test::waitUntil([&] { return !toggle.isAnimating(); }, 1s));
    // The knob's left edge travels 16 px, from 2 when off to 18 when on, and is read only after
    // the animation has stopped.
    QCOMPARE(toggle.knobLeft(), 18.0);
    motion::setAnimationsEnabled(false);

    // Without a callback the switch cannot report anything, so it is dimmed and a click leaves its
    // value alone.
    ToggleSwitch inert(true);
    QCOMPARE(inert.drawOpacity(), 0.4);
    clickOn(&inert);
    QVERIFY(inert.value());
}

void ControlsTest::checkboxWithoutCallback()
{
    LabeledCheckbox inert(false, {}, QStringLiteral("记住我"));
    QCOMPARE(inert.drawOpacity(), 0.4);
    clickOn(&inert);
    QVERIFY(!inert.isTicked());
    std::optional<bool> reported;
    LabeledCheckbox live(true, [&](bool v) { reported = v; }, QStringLiteral("记住我"));
    // Two pixels from the right edge is on the text, far from the box at the left.
    clickOn(&live, QPoint(live.width() - 2, live.height() / 2)); // the label counts too
    // The box was ticked, so the click asks for the opposite value.
    QCOMPARE(reported, std::optional<bool>(false));
}

void ControlsTest::badgeColours_data()
{
    QTest::addColumn<CorvanaBadgeType>("kind");
    QTest::addColumn<CorvanaBadgeVariant>("variant");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("text");
    const AppPalette &p = AppPalette::dark();
    using T = CorvanaBadgeType;
    using V = CorvanaBadgeVariant;
    QTest::newRow("subtle success") << T::success << V::subtle << withAlpha(p.success, 0.12) << p.success;
    QTest::newRow("subtle error") << T::error << V::subtle << withAlpha(p.danger, 0.12) << p.danger;
    // Subtle badges share one rule: the kind's colour for the text, and the same colour at alpha
    // 0.12 behind it.
    QTest::newRow("subtle neutral") << T::neutral << V::subtle << withAlpha(p.textSecondary, 0.12) << p.textSecondary;
    QTest::newRow("filled info") << T::info << V::filled << p.accent << QColor(Qt::white);
    QTest::newRow("filled error") << T::error << V::filled << p.danger << QColor(Qt::white);
    // The one filled row whose text is not white: a warning takes the palette's primary text
    // colour.
    QTest::newRow("filled warning") << T::warning << V::filled << p.warning << p.textPrimary;
}

void ControlsTest::badgeColours()
{
    QFETCH(CorvanaBadgeType, kind);
    QFETCH(CorvanaBadgeVariant, variant);
    QFETCH(QColor, fill);
    QFETCH(QColor, text);
    StatusBadge badge(QStringLiteral("进行中"), kind, variant);
    QCOMPARE(badge.fillColor(), fill);
    QCOMPARE(badge.textColor(), text);
    QCOMPARE(badge.sizeHint().height(), 24);
}

void ControlsTest::tintedIconFillsItsRect()
{
    // Fault pinned: on a scaled screen (a HiDPI desktop, QT_SCALE_FACTOR) the
    // icons of buttons, chips and empty states were drawn at a fraction of their
    // size in the top-left corner of their place.
    const qreal ratio = qApp->devicePixelRatio();
    // Set by the child processes started below. It tells them to check that the ratio really is
    // above 1, and to stop before starting children of their own.
    const bool scaledRun = qEnvironmentVariableIsSet("CORVANA_SCALED_SCREEN_RUN");
    if (scaledRun)
        QVERIFY(ratio > 1.0);
    const QSize logical(48, 48);
    // Allocated in device pixels: 48 logical pixels at ratio 1.5 make 72. With the ratio set on
    // the image, the painter below can keep using logical coordinates.
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The braces end the painter before the pixels are read; painting has to be finished by
        // then.
        QPainter painter(&image);
        paintTintedIcon(painter, glyphIcon(Glyph::inbox), QRectF(QPointF(), logical), Qt::white);
    }
    // The inbox outline runs from 3.5 to 20.5 of its 24 units.
    int right = -1;
    // Starting at -1 makes an image with nothing drawn on it fail the limits below.
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any trace of alpha counts, so the antialiased rim of the glyph is included.
            if (qAlpha(image.pixel(x, y)) > 0) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    // The outline should end at about 20.5 / 24, or 0.85 of the width: near pixel 61 of 72 at
    // ratio 1.5, where the limit is 54. Drawn at 1 / 1.5 of its size it would end at 0.57 and
    // fail.
    QVERIFY2(right > image.width() * 0.75 && bottom > image.height() * 0.7,
             qPrintable(QStringLiteral("glyph ends at %1,%2 of %3x%4").arg(right).arg(bottom).arg(image.width()).arg(image.height())));
    if (scaledRun)
        return;

    // The screen's ratio is fixed when the application starts: once more in a process of its own.
    for (const QString &scale : {QStringLiteral("1.5"), QStringLiteral("2")}) {
        // Starts from the present environment, so the child keeps settings such as the display
        // platform and differs only in the two variables added.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        env.insert(QStringLiteral("CORVANA_SCALED_SCREEN_RUN"), QStringLiteral("1"));
        QProcess run;
        run.setProcessEnvironment(env);
        // Qt Test takes a function name as an argument, so the child runs this one test and not
        // the whole class.
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("tintedIconFillsItsRect")});
        QVERIFY(run.waitForFinished(60000));
        const QString output = QString::fromUtf8(run.readAllStandardOutput());
        // Looks for the PASS line itself and not for an exit code, so a child that crashed early
        // or ran nothing fails as well. On failure the last 1500 characters of its output are
        // shown.
        QVERIFY2(output.contains(QStringLiteral("PASS   : ControlsTest::tintedIconFillsItsRect()")),
                 qPrintable(QStringLiteral("at scale ") + scale + QLatin1Char('\n') + output.right(1500)));
    }
}

void ControlsTest::roundedBoxHasNoSeams_data()
{
    QTest::addColumn<qreal>("ratio");
    // Shifts the box so that its edges land on other fractions of a device pixel: the top, at 1
    // logical pixel, lies at 1.5 device pixels for ratio 1.5, and at 3 with an offset of 1.
    QTest::addColumn<int>("offset"); // the widget's place in its window, in logical pixels
    QTest::addColumn<bool>("stroked");
    QTest::newRow("1.5") << 1.5 << 0 << false;
    QTest::newRow("1.5 at an odd offset") << 1.5 << 1 << false;
    QTest::newRow("1.25 at an odd offset, bordered") << 1.25 << 3 << true;
    QTest::newRow("1.75") << 1.75 << 0 << false;
    QTest::newRow("2 at an odd offset") << 2.0 << 1 << true;
}

void ControlsTest::roundedBoxHasNoSeams()
{
    // Fault pinned: on a screen scaled by 1.5 every button and card showed thin
    // lines across it, where its rows were filled in pieces that met inside a pixel row.
    QFETCH(qreal, ratio);
    QFETCH(int, offset);
    QFETCH(bool, stroked);
    const QColor background(10, 10, 20);
    const QColor fill(108, 99, 255);
    // The height grows with the offset, so the shifted box, which ends at 47 plus the offset,
    // still fits.
    const QSize logical(160, 48 + offset);
    QImage image(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    const QRectF box(1, 1, 158, 46);
    {
        QPainter painter(&image);
        // Seams come from partly covered rows being blended, which happens only with antialiasing
        // on.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, offset);
        paintRoundedBox(painter, box, 8, fill, stroked ? QPen(QColor(200, 200, 220), 2) : QPen(Qt::NoPen));
    }
    // Down the middle, from below the top edge to above the bottom one, only the fill.
    const int x = qRound(80 * ratio);
    // Skips the blended edge and, if there is one, the border. At ratio 1.5 without offset the top
    // edge is at 1.5, so checking starts at row 3; the bottom edge is at 70.5, so it ends at row
    // 68.
    const int first = int(std::ceil((box.top() + offset + (stroked ? 2 : 0)) * ratio)) + 1;
    const int last = int(std::floor((box.bottom() + offset - (stroked ? 2 : 0)) * ratio)) - 2;
    // Exact equality is intended: two pieces meeting inside a row each cover it partly, and the
    // background shows through as a slightly different colour.
    for (int y = first; y <= last; ++y)
        QVERIFY2(image.pixelColor(x, y) == fill,
                 qPrintable(QStringLiteral("row %1 of %2..%3 is %4").arg(y).arg(first).arg(last).arg(image.pixelColor(x, y).name())));
}

// Checks which buttons appear depending on the callbacks given. An empty callback removes the
// action, retry or reload button, but only disables the report button.
void ControlsTest::emptyAndErrorViews()
{
    EmptyState noAction(glyphIcon(Glyph::inbox), QStringLiteral("暂无客户"), QStringLiteral("点击右上角新建"),
                        QStringLiteral("新建客户"));
    QVERIFY(noAction.actionButton() == nullptr); // a label without onAction shows no button
    EmptyState withAction(glyphIcon(Glyph::inbox), QStringLiteral("暂无客户"), {}, QStringLiteral("新建客户"), [] {});
    QVERIFY(withAction.actionButton() != nullptr);
    QCOMPARE(withAction.actionButton()->buttonSize(), CorvanaButtonSize::small);

    ErrorState noRetry(QStringLiteral("加载失败"));
    QVERIFY(noRetry.retryButton() == nullptr);
    ErrorState retry(QStringLiteral("加载失败"), QStringLiteral("超时"), [] {});
    QCOMPARE(retry.retryButton()->label(), QStringLiteral("重新加载"));
    // Fault pinned: a list's "重试" had neither fill nor border and read as plain text.
    RetryErrorView listError(QStringLiteral("合同列表加载失败"), [] {});
    QCOMPARE(listError.retryButton()->label(), QStringLiteral("重试"));
    // A fully transparent fill would leave the label looking like plain text; any visible fill
    // passes.
    QVERIFY(listError.retryButton()->targetFill().alpha() > 0);

    // The third argument is the reload action and the fourth the report action, so this card can
    // report but not reload. The next card is the other way round.
    ErrorCard routeError(QStringLiteral("路由错误"), QStringLiteral("页面不存在"), {}, [] {});
    QVERIFY(routeError.reloadButton() == nullptr);
    QCOMPARE(routeError.reportButton()->label(), QStringLiteral("报告此问题"));
    QVERIFY(routeError.reportButton()->isActive());
    ErrorCard noReport(QStringLiteral("加载失败"), QStringLiteral("超时"), [] {}, {}, true);
    QCOMPARE(noReport.reloadButton()->variant(), CorvanaButtonVariant::primary);
    QVERIFY(!noReport.reportButton()->isActive()); // disabled without onReport
    auto *bar = noReport.findChild<InlineInfoBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->severity(), InfoBarSeverity::error);
}

void ControlsTest::textFieldBelowLine_data()
{
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("below");
    QTest::newRow("help only") << QStringLiteral("选填") << QString() << QStringLiteral("选填");
    QTest::newRow("error wins") << QStringLiteral("选填") << QStringLiteral("格式不正确") << QStringLiteral("格式不正确");
    // Empty but not null: a form that clears its error with an empty string must get the help text
    // back.
    QTest::newRow("empty error") << QStringLiteral("选填") << QStringLiteral("") << QStringLiteral("选填");
    QTest::newRow("nothing") << QString() << QString() << QString();
}

void ControlsTest::textFieldBelowLine()
{
    QFETCH(QString, help);
    QFETCH(QString, error);
    QFETCH(QString, below);
    FormTextField field({.label = QStringLiteral("邮箱"), .helpText = help, .error = error});
    QCOMPARE(field.belowText(), below);
    QCOMPARE(field.frameBorderColor(), error.isEmpty() ? AppPalette::dark().borderStrong : AppPalette::dark().danger);
    // The error is shown by width as well as colour: the border goes from 1 to 2 px.
    QCOMPARE(field.frameBorderWidth(), error.isEmpty() ? 1 : 2);
}

// Checks that password mode overrides the line count, that focus changes the frame, and that the
// length limit holds while typing.
void ControlsTest::textFieldFrameAndPassword()
{
    Host host;
    auto *password = host.add(new FormTextField({.label = QStringLiteral("密码"), .obscure = true, .maxLines = 3}));
    auto *notes = host.add(new FormTextField({.label = QStringLiteral("备注"), .maxLines = 3, .maxLength = 5,
                                              .showCounter = true}));
    QVERIFY(host.show());
    // Password mode is one line whatever the max lines say.
    QVERIFY(password->lineEdit() != nullptr);
    QVERIFY(!password->isMultiLine());
    QCOMPARE(password->lineEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(notes->isMultiLine());

    // Moves the focus to the other field first, so the password field's resting look is checked
    // before its focused one.
    notes->plainTextEdit()->setFocus();
    QVERIFY(test::waitUntil([&] { return !password->isFocused(); }, 1s));
    QCOMPARE(password->frameFillColor(), AppPalette::dark().surfaceHover);
    password->lineEdit()->setFocus();
    QVERIFY(test::waitUntil([&] { return password->isFocused(); }, 1s));
    QCOMPARE(password->frameFillColor(), AppPalette::dark().surfaceRaised);
    QCOMPARE(password->frameBorderColor(), AppPalette::dark().accent);
    QCOMPARE(password->frameBorderWidth(), 2);

    QString last;
    // Keeps only the latest text reported, to compare it with what the field holds after typing.
    connect(notes, &FormTextField::textChanged, this, [&](const QString &t) { last = t; });
    notes->plainTextEdit()->setFocus();
    // Seven letters against a limit of five: the last two are dropped, and the final report
    // carries the shortened text.
    QTest::keyClicks(notes->plainTextEdit(), QStringLiteral("abcdefg"));
    QCOMPARE(notes->text(), QStringLiteral("abcde")); // input beyond the limit is refused
    QCOMPARE(notes->counterText(), QStringLiteral("5/5"));
    QCOMPARE(last, QStringLiteral("abcde"));
}


void ControlsTest::textFieldGrowsToItsText()
{
    // A text set before the field has its width (a template filled in as a
    // form opens) still gets its lines, up to the maximum, with no horizontal bar.
    Host host;
    // The size is set before the fields exist, while both texts are set before the window is
    // shown; the line count must be worked out again once the real width is known.
    host.window.resize(600, 500);
    auto *shortText = host.add(new FormTextField({.hint = QStringLiteral("描述"), .maxLines = 6, .minLines = 3}));
    auto *longText = host.add(new FormTextField({.hint = QStringLiteral("描述"), .maxLines = 6, .minLines = 3}));
    shortText->setText(QStringLiteral("你是澜序平台的数据分析师。"));
    longText->setText(QStringLiteral("你是澜序平台的数据分析师。你能回答各类销售问题，什么都可以聊；").repeated(8));
    QVERIFY(host.show());
    QPlainTextEdit *brief = shortText->plainTextEdit();
    QPlainTextEdit *full = longText->plainTextEdit();
    // An editor's height is its line count times the line height plus 4 px. The short text stands
    // at the minimum of three lines, so at 64 px a line is 20 px and the full field must reach
    // 124.
    const int line = (brief->height() - 4) / 3;
    // Waits, since the height follows from the layout and may take a few rounds of events to
    // settle.
    QVERIFY(test::waitUntil([&] { return full->height() == line * 6 + 4; }, 1s));
    QVERIFY(!full->horizontalScrollBar()->isVisible());
    QVERIFY(full->verticalScrollBar()->isVisible()); // more than six lines: the rest scrolls

    // Wider, the same text takes fewer lines, never less than the minimum.
    host.window.resize(1600, 500);
    QVERIFY(test::waitUntil([&] { return full->height() < line * 6 + 4; }, 1s));
    // The short text needs one line or so, yet keeps its three however wide the window becomes.
    QCOMPARE(brief->height(), line * 3 + 4);
}

void ControlsTest::textFieldWrapsWithoutSideScroll_data()
{
    QTest::addColumn<QString>("text");
    const QString han = QStringLiteral("李经理：报价单收到了，需要再对比一下竞品价格，月底前给回复。");
    QTest::newRow("Han text") << han.repeated(4);
    QTest::newRow("Latin and Han") << QStringLiteral("Q1 目标 review 会议 notes ").repeated(12);
    // A run of 300 letters without a space cannot wrap between words, so the editor has to break
    // inside it.
    QTest::newRow("one long word") << QStringLiteral("https://example.cn/") + QString(300, QLatin1Char('a'));
}

// The lines wrap at the field's width, so a bar to scroll sideways has nothing to show at any width.
void ControlsTest::textFieldWrapsWithoutSideScroll()
{
    QFETCH(QString, text);
    Host host;
    auto *field = host.add(new FormTextField({.label = QStringLiteral("识别文字"), .text = text, .maxLines = 10}));
    QVERIFY(host.show());
    QScrollBar *bar = field->plainTextEdit()->horizontalScrollBar();
    // Steps through 87 widths, from 300 to 558, because a bar may appear at just a few of them,
    // where a line ends right at the edge.
    for (int width = 300; width <= 560; width += 3) {
        host.window.resize(width, 420);
        // Lets the resize and the new line breaks happen before the bar is looked at.
        QCoreApplication::processEvents();
        QVERIFY2(!bar->isVisible(), qPrintable(QStringLiteral("width %1, range %2").arg(width).arg(bar->maximum())));
    }
}

void ControlsTest::textFieldValidator()
{
    FormTextField field({.label = QStringLiteral("名称"), .helpText = QStringLiteral("必填"),
                         .validator = [](const QString &t) -> std::optional<QString> {
                             // Trimmed, so a name made of spaces counts as missing too.
                             if (t.trimmed().isEmpty())
                                 return QStringLiteral("请输入名称");
                             return std::nullopt;
                         }});
    QCOMPARE(field.belowText(), QStringLiteral("必填")); // no validation until the form asks
    // Stores the message as well as returning false; the line below the field and its frame change
    // through this call.
    QVERIFY(!field.validate());
    QCOMPARE(field.belowText(), QStringLiteral("请输入名称"));
    QCOMPARE(field.frameBorderColor(), AppPalette::dark().danger);
    field.setText(QStringLiteral("华东客户"));
    // Passing removes the earlier message, and the help text takes its place again.
    QVERIFY(field.validate());
    QCOMPARE(field.belowText(), QStringLiteral("必填"));
}

void ControlsTest::textFieldBoxEdgesFocus_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<QString>("typed");
    const QStringList kinds{QStringLiteral("form line"),     QStringLiteral("form lines"),
                            QStringLiteral("form compact"),  QStringLiteral("api key"),
                            QStringLiteral("labeled line"),  QStringLiteral("labeled lines"),
                            QStringLiteral("search")};
    // Seven kinds with three edges each make 21 rows. The typed text shows where the caret landed:
    // "xy" after the existing text or before it.
    for (const QString &kind : kinds) {
        // Right of the text the caret goes to its end, on the left padding to its start.
        QTest::newRow(qPrintable(kind + QStringLiteral(", top edge"))) << kind << QStringLiteral("top") << QStringLiteral("字段xy");
        QTest::newRow(qPrintable(kind + QStringLiteral(", bottom edge"))) << kind << QStringLiteral("bottom") << QStringLiteral("字段xy");
        QTest::newRow(qPrintable(kind + QStringLiteral(", left padding"))) << kind << QStringLiteral("left") << QStringLiteral("xy字段");
    }
}

// Regression: a click on the box's padding (the top and bottom 14 px of a
// 53 px form field) focused nothing, so typing went nowhere.
void ControlsTest::textFieldBoxEdgesFocus()
{
    QFETCH(QString, kind);
    QFETCH(QString, edge);
    QFETCH(QString, typed);
    Host host;
    // Takes the focus before the click, so the check at the end proves that the click moved it.
    auto *before = host.add(new FormTextField({.label = QStringLiteral("之前")}));
    // The kinds share no single interface, so each branch fills in these three: the widget that
    // takes the typing, the padded box around it, and a way to read the text.
    QWidget *editor = nullptr;
    QWidget *box = nullptr;
    std::function<QString()> text;
    if (kind.startsWith(u"form") || kind == u"api key") {
        FormTextField *field = nullptr;
        if (kind == u"api key")
            field = host.add(new ApiKeyField(false));
        else
            field = host.add(new FormTextField({.label = QStringLiteral("名称"), .maxLines = kind == u"form lines" ? 3 : 1,
                                                .compact = kind == u"form compact"}));
        field->setText(QStringLiteral("字段"));
        editor = field->editor();
        box = editor->parentWidget();
        text = [field] { return field->text(); };
    } else if (kind.startsWith(u"labeled")) {
        auto *field = host.add(new LabeledTextField(QStringLiteral("名称"), {}, kind == u"labeled lines" ? 3 : 1));
        field->setText(QStringLiteral("字段"));
        editor = field->editor();
        box = editor->parentWidget();
        text = [field] { return field->text(); };
    } else {
        auto *field = host.add(new SearchInput(QStringLiteral("搜索"), 36));
        field->setText(QStringLiteral("字段"));
        editor = field->lineEdit();
        // The search input is its own box: its line edit sits directly inside it.
        box = field;
        text = [field] { return field->text(); };
    }
    host.layout->addStretch(1);
    QVERIFY(host.show());
    before->editor()->setFocus();
    QVERIFY(test::waitUntil([&] { return before->editor()->hasFocus(); }, 1s));

    // The editor's place in the box; the area between the two is the padding under test.
    const QRect inner = editor->geometry();
    QPoint at;
    if (edge == u"top")
        at = QPoint(box->width() / 2, 2);
    else if (edge == u"bottom")
        at = QPoint(box->width() / 2, box->height() - 3);
    else
        at = QPoint(3, inner.top() + 6); // level with the first line
    QVERIFY2(!inner.contains(at), "the press must land on the box, beside its editor");
    // The click is sent straight to the box, which matches a real one only if no child widget lies
    // at that point.
    QCOMPARE(box->childAt(at), nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, at);
    QVERIFY(test::waitUntil([&] { return editor->hasFocus(); }, 1s));
    // Types into whatever has the focus, as a user would. Sending the keys to the editor directly
    // would pass even if the click had focused nothing.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xy"));
    QCOMPARE(text(), typed);
}

// Goes through an empty, a working and a disabled dropdown. All three append to the same list, so
// an empty list shows that none of them reported.
void ControlsTest::dropdown()
{
    Host host;
    QList<QVariant> reported;
    auto *empty = host.add(new FormDropdown({.onChanged = [&](const QVariant &v) { reported.append(v); }}));
    auto *box = host.add(new FormDropdown({.items = {QStringLiteral("A级"), QStringLiteral("B级")},
                                           .value = QStringLiteral("A级"),
                                           .onChanged = [&](const QVariant &v) { reported.append(v); },
                                           .clearable = true}));
    auto *disabled = host.add(new FormDropdown({.items = {QStringLiteral("x")}, .value = QStringLiteral("x"),
                                                .onChanged = [&](const QVariant &v) { reported.append(v); },
                                                .clearable = true, .enabled = false}));
    QVERIFY(host.show());
    QCOMPARE(empty->shownText(), QStringLiteral("请选择..."));
    clickOn(empty);
    QVERIFY(!empty->isOpen()); // no items: never opens

    clickOn(disabled);
    QVERIFY(!disabled->isOpen());
    // The disabled box has both a value and clearable set, so being disabled is the only reason
    // for the clear icon to do nothing.
    clickOn(disabled, disabled->clearIconRect().center());
    QVERIFY(reported.isEmpty()); // a disabled clear icon does nothing

    clickOn(box);
    QVERIFY(box->isOpen());
    DropdownPopup *popup = box->popup();
    // The list is 16 px wider than its box and starts 46 px below the box's top, measured in the
    // window's coordinates.
    QCOMPARE(popup->listRect().width(), box->width() + 16);
    QCOMPARE(popup->listRect().top(), box->mapTo(&host.window, QPoint()).y() + 46);
    // The popup covers more than the list, so a press beside the list reaches the popup, which
    // closes without reporting a choice.
    clickOn(popup, QPoint(popup->width() - 2, popup->height() - 2)); // outside the list
    QVERIFY(test::waitUntil([&] { return !box->isOpen(); }, 1s));
    QVERIFY(reported.isEmpty());

    clickOn(box);
    // Rows count from 0, so this is the second item.
    clickOn(box->popup(), box->popup()->rowRect(1).center());
    QCOMPARE(reported, QList<QVariant>{QStringLiteral("B级")});
    QVERIFY(!box->isOpen());

    clickOn(box, box->clearIconRect().center());
    QCOMPARE(reported.size(), 2);
    // Clearing reports an invalid QVariant, which a listener can tell apart from an item that is
    // an empty string.
    QVERIFY(!reported.last().isValid()); // cleared: nothing
}

void ControlsTest::dropdownNearTheWindowsEdge_data()
{
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("upwards");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("room below") << 420 << 20 << false << false;
    QTest::newRow("at the bottom") << 420 << 340 << true << false;
    // In a window 220 px high with the box at 100, neither side has room for five rows, so the
    // list is shortened and has to scroll.
    QTest::newRow("little room either side") << 220 << 100 << true << true;
}

void ControlsTest::dropdownNearTheWindowsEdge()
{
    // Fault pinned: the list always opened below its box, so near the window's
    // bottom it was cut off at the edge (2 of 5 options shown).
    QFETCH(int, windowHeight);
    QFETCH(int, top);
    QFETCH(bool, upwards);
    QFETCH(bool, scrolls);
    // A bare window without a layout, so setGeometry can put the box at an exact height.
    QWidget window;
    window.resize(480, windowHeight);
    QVariantList items;
    for (int i = 1; i <= 5; ++i)
        items.append(QStringLiteral("选项%1").arg(i));
    QVariant picked;
    auto *box = new FormDropdown({.items = items, .onChanged = [&](const QVariant &v) { picked = v; }}, &window);
    box->setGeometry(20, top, 240, box->sizeHint().height());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    clickOn(box);
    QVERIFY(box->isOpen());
    DropdownPopup *popup = box->popup();
    const QRect list = popup->listRect();
    const QRect anchor(box->mapTo(&window, QPoint()), box->size());
    QVERIFY2(list.top() >= 0 && list.bottom() < window.height(),
             qPrintable(QStringLiteral("list %1..%2 in %3").arg(list.top()).arg(list.bottom()).arg(window.height())));
    // Holds both ways: an upward list must end above the box, and a downward one must not.
    QCOMPARE(list.bottom() < anchor.top(), upwards);
    QVERIFY(!list.intersects(anchor));
    // Every option is within reach: shown at once, or scrolled to by the keyboard.
    const int last = int(items.size()) - 1;
    // rowRect gives a row's place even when the list does not show it, so a last row outside the
    // list means that it has to scroll.
    QCOMPARE(!list.contains(popup->rowRect(last)), scrolls);
    // Four presses of Down go from the first row, index 0, to the last, index 4.
    for (int i = 0; i < last; ++i)
        QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(popup->currentIndex(), last);
    // The same row is asked for again: moving the highlight must have scrolled it into the list,
    // where it can be clicked.
    QVERIFY(list.contains(popup->rowRect(last)));
    clickOn(popup, popup->rowRect(last).center());
    QCOMPARE(picked, items.at(last));
}

// The tabs only report a tap. The highlight stays at 0 until the parent moves it, as the last
// check shows.
void ControlsTest::segmentedTabs()
{
    int tapped = -1;
    SegmentedTabs tabs({QStringLiteral("全部客户"), QStringLiteral("待处理"), QStringLiteral("合同")}, 0,
                       [&](int i) { tapped = i; }, QList<int>{0, 3});
    // The tabs are not shown and have no layout, so they get their size here; the segment
    // positions used for the click depend on it.
    tabs.resize(tabs.sizeHint());
    QVERIFY(tabs.badgeText(0).isEmpty()); // a count of 0
    QCOMPARE(tabs.badgeText(1), QStringLiteral("3"));
    QVERIFY(tabs.badgeText(2).isEmpty()); // no count given
    clickOn(&tabs, tabs.segmentRect(1).center());
    QCOMPARE(tapped, 1);
    QCOMPARE(tabs.selectedIndex(), 0); // the parent moves the highlight
}

void ControlsTest::searchInputClear()
{
    Host host;
    QStringList reported;
    auto *search = host.add(new SearchInput(QStringLiteral("搜索技能"), 36, [&](const QString &t) { reported << t; }));
    QVERIFY(host.show());
    QCOMPARE(search->height(), 36);
    // isHidden tells whether the button itself was hidden, whatever the state of its parents, so
    // it suits both the shown and the hidden checks.
    QVERIFY(search->clearButton()->isHidden());
    QTest::keyClicks(search->lineEdit(), QStringLiteral("ab"));
    // One report for each key, with the whole text so far and no delay.
    QCOMPARE(reported, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
    QVERIFY(!search->clearButton()->isHidden());
    clickOn(search->clearButton());
    // Clearing with the button also reports, with an empty text, so a filtered list learns that
    // the filter is gone.
    QCOMPARE(reported.last(), QString());
    QVERIFY(search->text().isEmpty());
    QVERIFY(search->clearButton()->isHidden());
}

void ControlsTest::apiKeyField_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("hint");
    QTest::newRow("no stored key") << false << QStringLiteral("API Key") << QStringLiteral("sk-...");
    QTest::newRow("stored key") << true << QStringLiteral("API Key（留空保持不变）") << QStringLiteral("••••••••");
}

// The same field serves for a first key and for replacing a stored one; with a stored key the hint
// shows dots, and the label says that empty keeps it.
void ControlsTest::apiKeyField()
{
    QFETCH(bool, stored);
    QFETCH(QString, label);
    QFETCH(QString, hint);
    ApiKeyField field(stored);
    QCOMPARE(field.labelText(), label);
    QCOMPARE(field.hint(), hint);
    QVERIFY(field.isObscured());
    // The glyph shows what a click will do: an open eye while the text is hidden, and the crossed
    // one while it can be read.
    QCOMPARE(field.toggleButton()->glyph(), Glyph::eye);
    clickOn(field.toggleButton());
    QVERIFY(!field.isObscured());
    QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Normal);
    QCOMPARE(field.toggleButton()->glyph(), Glyph::eyeOff);
}

void ControlsTest::imagePreview()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir dir;
    QImage picture(300, 200, QImage::Format_ARGB32);
    picture.fill(QColor(0x44, 0x88, 0xcc));
    const QString good = dir.filePath(QStringLiteral("good.png"));
    QVERIFY(picture.save(good));
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.png"));
    {
        // The block ends the life of the file object, which writes and closes the file before the
        // dialogs read it.
        QFile f(corrupt);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a png");
    }

    auto *ok = new ImagePreviewDialog({}, {}, good);
    // QPointer turns null when the route is deleted, which is how the test sees the preview close.
    QPointer<DialogRoute> route = showImagePreviewDialog(&window, ok);
    QVERIFY(!ok->showsPlaceholder());
    QVERIFY(!ok->zoomView()->pixmap().isNull());
    // An inset of 16 px on each side leaves 768 x 568 of the 800 x 600 window. The close button
    // then sits 6 px from the top and right edges of that area.
    QCOMPARE(ok->geometry(), QRect(16, 16, 800 - 32, 600 - 32));
    QCOMPARE(ok->closeButton()->geometry(), QRect(ok->width() - 6 - 32, 6, 32, 32));
    // The factors are far beyond what anyone would zoom, so both ends of the allowed range are hit
    // whatever the starting scale.
    ok->zoomView()->zoomBy(100);
    QCOMPARE(ok->zoomView()->scale(), ZoomView::maxScale);
    ok->zoomView()->zoomBy(0.0001);
    QCOMPARE(ok->zoomView()->scale(), ZoomView::minScale);
    QVERIFY(window.grab().save(test::artifactPath(QStringLiteral("image-preview.png"))));
    clickOn(ok->closeButton());
    QVERIFY(test::waitUntil([&] { return route.isNull(); }, 1s));

    // A corrupt file, and a deleted file with no address, show the placeholder.
    ImagePreviewDialog broken({}, {}, corrupt);
    QVERIFY(broken.showsPlaceholder());
    broken.resize(600, 400);
    QVERIFY(broken.grab().save(test::artifactPath(QStringLiteral("image-preview-placeholder.png"))));
    // This path was never written, so the dialog has neither a file nor an address to load from.
    ImagePreviewDialog missing({}, {}, dir.filePath(QStringLiteral("gone.png")));
    QVERIFY(missing.showsPlaceholder());

    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(picture.save(&buffer, "PNG"));
    ImageBytesPreviewDialog fromBytes(bytes);
    // The bytes are an encoded PNG, so getting the full 300 x 200 back proves they were decoded
    // and not scaled down.
    QCOMPARE(fromBytes.zoomView()->pixmap().size(), QSize(300, 200));
    QVERIFY(!fromBytes.showsPlaceholder());

    // Escape closes the preview too.
    QPointer<DialogRoute> escaping = showImagePreview(&window, good);
    QTest::keyClick(escaping, Qt::Key_Escape);
    QVERIFY(test::waitUntil([&] { return escaping.isNull(); }, 1s));
}

// Builds one window with most of the kit's controls for each theme, saves a picture, switches the
// theme and saves another. The pictures are for viewing; the checks cover that they were saved and
// that one field took the new colours.
void ControlsTest::screenshots()
{
    for (const auto mode : {AppThemeMode::dark, AppThemeMode::light}) {
        // Declared before the window and its provider, so it is destroyed after both.
        ThemeController controller(mode);
        QWidget window;
        window.resize(760, 900);
        ThemeProvider provider(&controller, &window);
        // A child-like fill of the whole window with its palette's background, so the picture
        // shows the theme's colour between the controls.
        window.setAutoFillBackground(true);
        auto *grid = new QGridLayout(&window);
        grid->setSpacing(14);
        // The grid row in use. It moves on with the right-hand cell or a full-width one, so two
        // calls with the same row sit side by side.
        int row = 0;
        auto *buttons = new QHBoxLayout;
        using V = CorvanaButtonVariant;
        for (auto [label, variant] : {std::pair{"保存", V::primary}, {"取消", V::secondary}, {"删除", V::danger},
                                      {"完成", V::success}, {"更多", V::ghost}})
            buttons->addWidget(new CorvanaButton(QString::fromUtf8(label), [] {}, variant, CorvanaButtonSize::small));
        auto *disabled = new CorvanaButton(QStringLiteral("禁用"));
        buttons->addWidget(disabled);
        auto *loading = new CorvanaButton(QStringLiteral("加载"), [] {});
        loading->setLoading(true);
        buttons->addWidget(loading);
        grid->addLayout(buttons, row++, 0, 1, 2);

        auto *badges = new QHBoxLayout;
        using T = CorvanaBadgeType;
        badges->addWidget(new StatusBadge(QStringLiteral("已成交"), T::success));
        badges->addWidget(new StatusBadge(QStringLiteral("待跟进"), T::warning, CorvanaBadgeVariant::filled));
        badges->addWidget(new StatusBadge(QStringLiteral("已流失"), T::error, CorvanaBadgeVariant::filled));
        badges->addWidget(new StatusBadge(QStringLiteral("进行中"), T::info));
        badges->addWidget(new StatusBadge(QStringLiteral("草稿"), T::neutral));
        badges->addWidget(new ToggleSwitch(true, [](bool) {}));
        badges->addWidget(new ToggleSwitch(false, [](bool) {}));
        badges->addWidget(new ToggleChip(QStringLiteral("本周"), true, [] {}));
        badges->addWidget(new ToggleChip(QStringLiteral("本月"), false, [] {}));
        badges->addWidget(new LabeledCheckbox(true, [](bool) {}, QStringLiteral("记住我")));
        badges->addStretch();
        grid->addLayout(badges, row++, 0, 1, 2);

        grid->addWidget(new SegmentedTabs({QStringLiteral("全部客户"), QStringLiteral("待处理"), QStringLiteral("合同"),
                                           QStringLiteral("报价")},
                                          1, [](int) {}, QList<int>{0, 12}),
                        row, 0);
        grid->addWidget(new SearchInput(QStringLiteral("搜索客户、联系人"), 36), row++, 1);

        auto *name = new FormTextField({.label = QStringLiteral("客户名称"), .hint = QStringLiteral("请输入客户全称"),
                                        .helpText = QStringLiteral("将用于查重")});
        auto *phone = new FormTextField({.label = QStringLiteral("手机号"), .error = QStringLiteral("手机号格式不正确"),
                                         .text = QStringLiteral("1380000")});
        grid->addWidget(name, row, 0);
        grid->addWidget(phone, row++, 1);
        grid->addWidget(new ApiKeyField(true), row, 0);
        grid->addWidget(new FormDropdown({.items = {QStringLiteral("A级"), QStringLiteral("B级")},
                                          .value = QStringLiteral("A级"), .clearable = true}),
                        row++, 1);

        // Given to the card below, which shows it as its content; the zero margins leave the
        // spacing to the card.
        auto *cardBody = new QWidget;
        auto *cardLayout = new QVBoxLayout(cardBody);
        cardLayout->setContentsMargins(0, 0, 0, 0);
        cardLayout->addWidget(new StyledLabel(QStringLiteral("华东大区季度目标"),
                                              [](const AppPalette &p) { return AppTextStyles::title(p); }));
        cardLayout->addWidget(new StyledLabel(QStringLiteral("已完成 68%，距离目标还差 32 万"),
                                              [](const AppPalette &p) { return AppTextStyles::caption(p); }));
        grid->addWidget(new CorvanaCard(cardBody), row, 0);
        grid->addWidget(new StatTile(glyphIcon(Glyph::checkCircle), QStringLiteral("本月成交"), QStringLiteral("128")),
                        row++, 1);
        grid->addWidget(new CorvanaListTile(new StatusBadge(QStringLiteral("A"), T::info), QStringLiteral("上海云启科技"),
                                            QStringLiteral("最近跟进：3 天前"), new QLabel(QStringLiteral(">")), [] {}),
                        row, 0);
        auto *dots = new QHBoxLayout;
        dots->setSpacing(8);
        dots->addWidget(WindowDotButton::closeToTray([] {}));
        dots->addWidget(WindowDotButton::minimize([] {}));
        dots->addWidget(WindowDotButton::maximizeRestore([] {}));
        dots->addStretch();
        grid->addLayout(dots, row++, 1);
        grid->addWidget(new EmptyState(glyphIcon(Glyph::inbox), QStringLiteral("暂无待处理事项"),
                                       QStringLiteral("截图后会在这里出现"), QStringLiteral("去截图"), [] {}),
                        row, 0);
        grid->addWidget(new ErrorCard(QStringLiteral("加载失败"), QStringLiteral("网络连接超时"), [] {}, [] {}), row++, 1);
        grid->addWidget(new PageFrame(QStringLiteral("合同详情"), new QWidget, true), row++, 0, 1, 2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Gives the controls a moment to settle before the picture is taken.
        QTest::qWait(20);
        const QString suffix = mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        QVERIFY(window.grab().save(test::artifactPath(QStringLiteral("controls-") + suffix + QStringLiteral(".png"))));

        // The same window restyled in place by a theme switch.
        controller.toggle();
        // The field is already on screen and does not have the focus, so it must show the resting
        // fill of the other palette without being rebuilt.
        QCOMPARE(name->frameFillColor(), controller.palette().surfaceHover);
        // The suffix still names the starting mode: controls-dark-toggled.png shows the light
        // theme.
        QVERIFY(window.grab().save(
            test::artifactPath(QStringLiteral("controls-") + suffix + QStringLiteral("-toggled.png"))));
    }
}

#include "moc_controls_test.cpp"
