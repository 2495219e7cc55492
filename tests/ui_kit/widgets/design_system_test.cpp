/*
 * Drives the shared widgets the way a user would and checks what they then report or paint. Most
 * tests put widgets in a Host window, show it, send mouse and key events through QTest and read
 * the widget's state back; the theme tests build their own window with a ThemeController and
 * ThemeProvider and look at grabbed pixels. Timers and animations are pushed forward by hand, so
 * few checks depend on real time. The date picker tests run a coroutine beside the test body and
 * let the event loop turn until it answers. A fresh environment surrounds every run, and widgets
 * waiting for deletion go before it does.
 */
#include "tests/ui_kit/widgets/design_system_test.h"

#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/date_picker_calendar.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/info_chip.h"
#include "app/ui_kit/inline_info_bar.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"
#include "app/ui_kit/typewriter_text.h"
#include "app/ui_kit/warned_text_field.h"
#include "app/ui_kit/window_dot_button.h"
#include "tests/ui_kit/widgets/widget_host.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace corvana;
using namespace std::chrono_literals;
using test::Host;
using test::hover;

namespace {

// The pixel of `image` farthest from `background`: a glyph's core, not its antialiased edge.
QColor inkOf(const QImage &image, const QColor &background)
{
    // An image without pixels gives back the background itself.
    QColor best = background;
    // Starts below any real distance, so the first pixel is taken even if it equals the
    // background.
    int bestDistance = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Sums the three channel differences and ignores alpha. Against white, a grey of 200
            // scores 55 * 3 = 165 and black scores 765, so black wins.
            const int d = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                + qAbs(c.blue() - background.blue());
            // Strictly greater: among equally distant pixels the first in reading order is kept.
            if (d > bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    }
    return best;
}

// Runs a timer's timeout now instead of waiting for it.
void fire(QTimer *timer)
{
    // timeout is a private signal that other classes cannot emit, so it is invoked by name through
    // the meta-object. The slots run before this returns, and the timer's own schedule is not
    // touched. A failure here leaves fire() but not the test that called it.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

// Compares channel by channel, limit included, without alpha: with a tolerance of 6, 100 matches
// 106 but not 107, and one channel out of range fails the pair.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

void DesignSystemTest::init()
{
    m_env = std::make_unique<test::TestEnv>();
}

void DesignSystemTest::cleanup()
{
    // Objects handed to deleteLater() during the test are destroyed here, while the environment
    // still exists. Swapping the two lines would run their destructors after it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_env.reset();
}

void DesignSystemTest::buttonStates_data()
{
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("active");
    QTest::addColumn<qreal>("opacity");
    QTest::addColumn<bool>("transparent");
    // Loading alone does not dim a button: with an action it keeps its full opacity and its fill,
    // though it takes no input. It is the missing action that gives 0.4 and a transparent fill,
    // loading or not.
    QTest::newRow("loading with action") << true << true << false << 1.0 << false;
    QTest::newRow("loading without action") << false << true << false << 0.4 << true;
    QTest::newRow("no action") << false << false << false << 0.4 << true;
    QTest::newRow("plain") << true << false << true << 1.0 << false;
}

void DesignSystemTest::buttonStates()
{
    QFETCH(bool, withAction);
    QFETCH(bool, loading);
    QFETCH(bool, active);
    QFETCH(qreal, opacity);
    QFETCH(bool, transparent);
    Host host;
    int taps = 0;
    // An empty std::function stands for "no action". Both branches are spelled as std::function
    // because the conditional operator needs one common type.
    auto *button = host.add(new CorvanaButton(QStringLiteral("保存"), withAction ? std::function<void()>([&] { ++taps; })
                                                                               : std::function<void()>()));
    button->setLoading(loading);
    QVERIFY(host.show());
    QCOMPARE(button->isActive(), active);
    QCOMPARE(button->currentOpacity(), opacity);
    QCOMPARE(button->targetFill().alpha() == 0, transparent);
    // A button that cannot act must also drop out of the Tab order.
    QCOMPARE(button->focusPolicy() != Qt::NoFocus, active);
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    // One mouse click and one Return were sent, so an active button counts 2; an inactive one must
    // ignore both.
    QCOMPARE(taps, active ? 2 : 0);
    QCOMPARE(CorvanaButton::spinnerSize, 16);
}

void DesignSystemTest::cardAndRow()
{
    Host host;
    int taps = 0;
    auto *card = host.add(new CorvanaCard(new QWidget, CorvanaCardVariant::defaultCard, [&] { ++taps; }));
    // Selected but without a callback; the fourth argument is what marks it.
    auto *selected = host.add(new CorvanaCard(new QWidget, CorvanaCardVariant::interactive, {}, true));
    auto *plain = host.add(new CorvanaCard(new QWidget));
    auto *row = host.add(new CorvanaListItem(nullptr, QStringLiteral("客户A"), QStringLiteral("上海")));
    QVERIFY(host.show());

    // The cards differ in callback and selection, and the hover layer depends on both: the first
    // has a callback, the second is selected, the third has neither.
    hover(card, true);
    QVERIFY(card->isInteractive());
    QCOMPARE(card->targetHoverFill(), AppPalette::of(card).surfaceHover);
    QTest::mouseClick(card, Qt::LeftButton);
    QCOMPARE(taps, 1);
    hover(selected, true);
    QCOMPARE(selected->targetHoverFill().alpha(), 0); // a selected card shows no hover layer
    hover(plain, true);
    QVERIFY(!plain->isHovered()); // a plain card ignores the pointer

    // The row was given no callback, so it offers no hand cursor and takes no focus, yet it still
    // lights up under the pointer.
    QCOMPARE(row->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(row->focusPolicy(), Qt::NoFocus);
    hover(row, true);
    QCOMPARE(row->targetHoverFill(), AppPalette::of(row).surfaceHover);
}

void DesignSystemTest::keyboardOrderAndActivation()
{
    Host host;
    int buttonTaps = 0;
    auto *first = host.add(new QLineEdit);
    auto *button = host.add(new CorvanaButton(QStringLiteral("确定"), [&] { ++buttonTaps; }));
    auto *dot = host.add(WindowDotButton::minimize([] {}));
    auto *search = host.add(new SearchInput(QStringLiteral("搜索")));
    auto *select = host.add(new FormDropdown({.items = {QStringLiteral("A"), QStringLiteral("B")}}));
    QVERIFY(host.show());
    first->setFocus(Qt::OtherFocusReason);
    // The window dot between them is a mouse target: Tab passes it by.
    const QList<QWidget *> order = {button, search->lineEdit(), select};
    for (QWidget *expected : order) {
        // The key goes to whichever widget has the focus now, so each pass continues from where
        // the previous Tab landed and the loop walks the whole chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }

    // The reason matters: focus that arrives by Tab is the case in which the ring is expected.
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->showsFocusRing());
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    // One tap from Return and one from Space.
    QCOMPARE(buttonTaps, 2);
    button->setLoading(true);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(buttonTaps, 2); // not while loading

    QCOMPARE(dot->focusPolicy(), Qt::NoFocus);

    // Three ways to open the list from the keyboard. The first entry names std::pair so that the
    // element type can be deduced; the braces after it are converted to that type.
    for (const auto &[key, modifier] : {std::pair{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier},
                                        {Qt::Key_Down, Qt::AltModifier}}) {
        select->setFocus(Qt::TabFocusReason);
        QTest::keyClick(select, key, modifier);
        QVERIFY(select->isOpen());
        QTest::keyClick(select->popup(), Qt::Key_Escape);
        // Must hold before the next pass: a list left open would let the next isOpen() check
        // succeed without its key doing anything.
        QVERIFY(!select->isOpen());
        QCOMPARE(QApplication::focusWidget(), select); // focus goes back to the field
    }
}

void DesignSystemTest::selectStates()
{
    Host host;
    // The empty and the disabled field report into this one list, so a single emptiness check at
    // the end covers both.
    QList<QVariant> reported;
    auto onChanged = [&](const QVariant &v) { reported.append(v); };
    auto *empty = host.add(new FormDropdown({.placeholder = QString(), .onChanged = onChanged, .clearable = true}));
    // Has a value and is clearable, so that there is a clear icon to click on; being disabled must
    // win over both.
    auto *disabled = host.add(new FormDropdown({.items = {QStringLiteral("x")}, .value = QStringLiteral("x"),
                                                .onChanged = onChanged, .clearable = true, .enabled = false}));
    auto *enabled = host.add(new FormDropdown({.items = {QStringLiteral("x")}, .value = QStringLiteral("x")}));
    QVERIFY(host.show());
    QCOMPARE(empty->shownText(), QStringLiteral("请选择..."));
    QVERIFY(empty->clearIconRect().isNull()); // clearable without a value: no clear icon
    QTest::mouseClick(empty, Qt::LeftButton);
    // With no items there is nothing to show, and a click leaves the list closed.
    QVERIFY(!empty->isOpen());

    QTest::mouseClick(disabled, Qt::LeftButton);
    // The first click hits the field's middle, this one the clear icon, which has its own action
    // and so needs its own check.
    QTest::mouseClick(disabled, Qt::LeftButton, {}, disabled->clearIconRect().center());
    QVERIFY(!disabled->isOpen());
    QVERIFY(reported.isEmpty());
    QCOMPARE(disabled->cursor().shape(), Qt::ArrowCursor);
    // Compared with an enabled field holding the same value, so the test does not depend on
    // particular colours.
    QVERIFY(disabled->textColor() != enabled->textColor()); // the value dims while disabled
    QVERIFY(disabled->arrowColor() != enabled->arrowColor());
}

void DesignSystemTest::selectMenuKeys()
{
    Host host;
    // Stays an invalid QVariant until onChanged runs, which is how the test tells "nothing picked"
    // from a picked value.
    QVariant picked;
    auto *select = host.add(new FormDropdown(
        {.items = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
         .onChanged = [&](const QVariant &v) { picked = v; },
         .itemEnabled = [](const QVariant &v) { return v.toString() != QStringLiteral("B"); }}));
    QVERIFY(host.show());
    select->open();
    AnchoredMenu *menu = select->popup();
    QVERIFY(menu);
    // Indexes count all entries, disabled ones too: A is 0, B is 1 and C is 2.
    QCOMPARE(menu->currentIndex(), 0);
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->currentIndex(), 2); // the disabled entry is skipped
    QTest::keyClick(menu, Qt::Key_Up);
    QCOMPARE(menu->currentIndex(), 0);
    // Row 1 is B. The click must neither report a value nor close the list, as the keys below
    // still go to the same menu.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(1).center());
    QVERIFY(!picked.isValid()); // a disabled entry cannot be picked
    // The current entry is still A, so Down skips B and lands on C, which Return then picks.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QCOMPARE(picked, QVariant(QStringLiteral("C")));
    QVERIFY(!select->isOpen());
}

void DesignSystemTest::searchFieldController()
{
    // Declared outside the block so that it outlives the host and the field, the order in which a
    // page's own controller may outlive its widgets.
    TextController holder;
    QStringList changes;
    {
        Host host;
        auto *field = host.add(new SearchInput(&holder, QStringLiteral("搜索"), 36,
                                               [&](const QString &t) { changes.append(t); }));
        QVERIFY(host.show());
        QVERIFY(field->clearButton()->isHidden());
        QTest::keyClicks(field->lineEdit(), QStringLiteral("a"));
        QVERIFY(!field->clearButton()->isHidden()); // from the first character
        QCOMPARE(holder.text(), QStringLiteral("a"));
        // The other direction: typing went from the field to the holder, and now a change in the
        // holder must show up in the field.
        holder.setText(QStringLiteral("abc"));
        QCOMPARE(field->text(), QStringLiteral("abc"));
        field->clear();
        QVERIFY(field->clearButton()->isHidden());
        // Clearing from code goes through the same callback as typing, so a listener hears of it.
        QCOMPARE(changes.last(), QString());
    }
    // Would reach a destroyed widget if the field had left a connection to the holder behind.
    holder.setText(QStringLiteral("after")); // the field is gone; the holder still works
    QCOMPARE(holder.text(), QStringLiteral("after"));
}

void DesignSystemTest::windowDotTooltip()
{
    Host host;
    auto *dot = host.add(WindowDotButton::maximizeRestore([] {}));
    QVERIFY(host.show());
    QCOMPARE(dot->toolTip(), QStringLiteral("最大化/还原"));
    // The delay is read from the timer instead of being waited for.
    QCOMPARE(dot->tooltipTimer()->interval(), 500);
    QVERIFY(!dot->showsIcon());
    // The icon appears at once, while the tooltip only starts its countdown.
    hover(dot, true);
    QVERIFY(dot->showsIcon());
    QVERIFY(dot->tooltipTimer()->isActive());
    hover(dot, false);
    // Leaving early has to stop the countdown, or the tooltip would pop up with the pointer
    // already elsewhere.
    QVERIFY(!dot->tooltipTimer()->isActive());
    QVERIFY(!dot->showsIcon());
}

void DesignSystemTest::chips()
{
    const QString longLabel = QStringLiteral("华东区域重点客户年度框架采购需求与交付计划跟进说明（第二版）");
    // Neither hosted nor shown: the label is already shortened and the size hint known without a
    // layout pass.
    InfoChip chip(QIcon(), longLabel, Qt::white, Qt::blue);
    // U+2026 is the ellipsis, the sign that the label was cut.
    QVERIFY(chip.shownLabel().endsWith(QChar(0x2026)));
    // The label gets at most 200 pixels and each side 8, so the chip stays within 216 however long
    // its text.
    QVERIFY(chip.sizeHint().width() <= 8 + 200 + 8);
    SmallTag tag(QStringLiteral("新"), Qt::white, Qt::red);
    QCOMPARE(tag.labelLeft(), 6); // no icon: the label starts at the margin
    SmallTag withIcon(QStringLiteral("新"), Qt::white, Qt::red, QIcon(QPixmap(4, 4)));
    // The icon pushes the label from 6 to 20; the 4 x 4 pixmap shows that the offset does not
    // follow the source picture's size.
    QCOMPARE(withIcon.labelLeft(), 6 + 11 + 3);
}

void DesignSystemTest::warnedField()
{
    Host host;
    auto *field = new FormTextField({.text = QStringLiteral("有限公司")});
    // The rule returns a message to warn with, or nullopt when the text is fine.
    auto *warned = host.add(new WarnedTextField(field, [](const QString &t) -> std::optional<QString> {
        if (t.endsWith(QStringLiteral("有限公司")))
            return QStringLiteral("名称里不必写“有限公司”");
        return std::nullopt;
    }));
    QVERIFY(host.show());
    QVERIFY(!warned->warning().isEmpty()); // before any typing
    QVERIFY(warned->warningRow()->isVisible());
    field->lineEdit()->setFocus();
    // Puts the cursor behind the last character without selecting, so Backspace removes one
    // character: 有限公司 becomes 有限公, which no longer has the ending the rule looks for.
    field->lineEdit()->end(false);
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QVERIFY(warned->warning().isEmpty());
    // The row itself must go, not just its text, or it would keep an empty line under the field.
    QVERIFY(!warned->warningRow()->isVisible());
}

void DesignSystemTest::banner()
{
    // The checks below follow the slide animation, so animations must run here; the last line
    // turns them off again because the switch is not tied to this test's widgets.
    motion::setAnimationsEnabled(true);
    Host host;
    auto *error = host.add(new InlineNoticeBanner(QStringLiteral("提交失败"), {}, NoticeSeverity::error));
    auto *success = host.add(new InlineNoticeBanner(QStringLiteral("已保存"), {}, NoticeSeverity::success));
    QVERIFY(host.show());
    QVERIFY(!error->autoDismissTimer()); // an error stays until tapped
    QVERIFY(success->autoDismissTimer());
    QCOMPARE(success->autoDismissTimer()->interval(), 3000);
    int dismissals = 0;
    connect(success, &InlineInfoBar::dismissed, this, [&] { ++dismissals; });
    fire(success->autoDismissTimer());
    // Dismissing plays the entry slide in reverse instead of using a second animation.
    QCOMPARE(success->slideAnimation()->direction(), QAbstractAnimation::Backward);
    // An animation running backward ends at time 0, so jumping there completes it without the
    // wait.
    success->slideAnimation()->setCurrentTime(0); // 250 ms on
    // Lets the event loop turn, in case the end of the slide is handled later than the jump.
    QTRY_VERIFY(success->isDismissed());
    QVERIFY(success->isHidden()); // takes no space
    QCOMPARE(dismissals, 1);

    auto *tapped = host.add(new InlineNoticeBanner(QStringLiteral("提示"), {}, NoticeSeverity::info));
    int tappedCount = 0;
    connect(tapped, &InlineInfoBar::dismissed, this, [&] { ++tappedCount; });
    QTest::mouseClick(tapped, Qt::LeftButton);
    // The second click arrives while the banner is already sliding out and must not start another
    // dismissal.
    QTest::mouseClick(tapped, Qt::LeftButton);
    // A tap has to stop the countdown too, or it would fire on a banner that is already leaving.
    QVERIFY(!tapped->autoDismissTimer()->isActive());
    tapped->slideAnimation()->setCurrentTime(0);
    QTRY_COMPARE(tappedCount, 1);

    // QPointer turns null when its object is destroyed; a plain pointer would dangle and could not
    // be checked.
    QPointer<QTimer> timer;
    {
        QWidget screen;
        // A child of the screen on the stack, so the end of the block destroys the banner and,
        // with it, the timer.
        auto *left = new InlineNoticeBanner(QStringLiteral("x"), {}, NoticeSeverity::warning, &screen);
        timer = left->autoDismissTimer();
        QVERIFY(timer);
    }
    QVERIFY(!timer); // closing the screen leaves no timer
    motion::setAnimationsEnabled(false);
}

void DesignSystemTest::typewriterStep_data()
{
    QTest::addColumn<int>("hidden");
    QTest::addColumn<int>("step");
    // The expected steps fit the hidden count divided by 150, rounded up and held at 12: 150 gives
    // 1, 151 gives 2, 1000 gives 6.67 and so 7, and 10000 would give 67 but stops at 12. Long
    // texts thus speed up by larger steps, not by a faster timer.
    QTest::newRow("10") << 10 << 1;
    QTest::newRow("150") << 150 << 1;
    QTest::newRow("151") << 151 << 2;
    QTest::newRow("1000") << 1000 << 7;
    QTest::newRow("10000") << 10000 << 12;
}

void DesignSystemTest::typewriterStep()
{
    QFETCH(int, hidden);
    QFETCH(int, step);
    TypewriterText text(QString(hidden, QLatin1Char('x')));
    // Read before the first tick, while the whole text is still hidden.
    QCOMPARE(text.step(), step);
    QCOMPARE(text.revealTimer()->interval(), 33); // never 0 ms, however long the text
    fire(text.revealTimer());
    // The minimum covers a text shorter than its step, which cannot show more than it has.
    QCOMPARE(text.shownCount(), qMin(step, hidden));
}

void DesignSystemTest::typewriterText()
{
    // Three emoji joined by two U+200D characters. That is 3 * 2 + 2 = 8 QChars but a single
    // character to the reader, so counting QChars would split it midway.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    TypewriterText text(family + QStringLiteral("好"));
    // The joined emoji and 好, not the 9 QChars they take.
    QCOMPARE(text.totalCount(), 2);
    fire(text.revealTimer());
    QCOMPARE(text.text(), family); // a joined emoji is one step
    fire(text.revealTimer());
    QVERIFY(!text.isRevealing());

    text.setText(QStringLiteral("短"));
    // Two were shown before; the count must never pass the length of the new text.
    QCOMPARE(text.shownCount(), 1); // a shorter text cuts the shown count
    text.setText(QStringLiteral("短句加长"));
    // A longer text keeps what was shown and goes on from there, so text that grows does not start
    // over.
    QCOMPARE(text.shownCount(), 1);
    text.setAnimate(false);
    QCOMPARE(text.text(), QStringLiteral("短句加长"));
    QVERIFY(!text.isRevealing());
}

void DesignSystemTest::datePicker()
{
    Host host;
    QVERIFY(host.show());
    const QDate first(2024, 3, 10);
    const QDate last(2024, 3, 20);
    // Two levels: the outer optional says whether the dialog has answered at all, the inner one
    // holds the date or, after a cancel, nothing.
    std::optional<std::optional<QDate>> answer;
    // The coroutine reads its captures through this closure after it resumes, so the closure needs
    // a name and must live, like the captured locals, until the answer is in.
    auto task = [&]() -> QCoro::Task<> {
        answer = co_await showDatePicker(&host.window, QDate(2024, 3, 15), first, last);
    };
    // Runs at once up to the co_await and then returns here, leaving the dialog open while the
    // test goes on.
    auto running = task();
    QTRY_VERIFY(DialogRoute::topmost());
    QVERIFY(!DialogRoute::topmost()->findChild<QCalendarWidget *>()); // ui_kit's own look, not the stock calendar
    auto *calendar = DialogRoute::topmost()->findChild<DatePickerCalendar *>();
    QVERIFY(calendar);
    QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
    QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 15));
    QCOMPARE(calendar->monthTitle(), QStringLiteral("2024年3月"));
    // The whole range lies within March 2024, so neither neighbouring month has a day to offer.
    QVERIFY(!calendar->canShowPrevious() && !calendar->canShowNext());
    // Weeks from Monday: 2024-03-11 is a Monday, first in its row.
    QCOMPARE(calendar->dayRect(QDate(2024, 3, 11)).left(), calendar->dayRect(QDate(2024, 3, 4)).left());
    // 2024-03-10 is a Sunday and so sits in the last column, right of any Monday.
    QVERIFY(calendar->dayRect(QDate(2024, 3, 10)).left() > calendar->dayRect(QDate(2024, 3, 11)).left());
    // Days outside the range never become the selection; the calendar holds it at the ends.
    calendar->setSelectedDate(QDate(2024, 3, 5));
    QCOMPARE(calendar->selectedDate(), first);
    calendar->setSelectedDate(QDate(2024, 3, 25));
    QCOMPARE(calendar->selectedDate(), last);
    // A click on a day outside the range changes nothing; one inside selects it.
    QTest::mouseClick(calendar, Qt::LeftButton, {}, calendar->dayRect(QDate(2024, 3, 22)).center());
    QCOMPARE(calendar->selectedDate(), last);
    QTest::mouseClick(calendar, Qt::LeftButton, {}, calendar->dayRect(QDate(2024, 3, 12)).center());
    QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 12));
    QTest::keyClick(calendar, Qt::Key_Right);
    // One day on from the 12th.
    QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 13));
    QTest::keyClick(calendar, Qt::Key_Down); // a week on: held at the range's end
    QCOMPARE(calendar->selectedDate(), last);
    auto *cancel = DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("cancelButton"));
    // Activated directly, so this part does not depend on the button's position or on focus.
    cancel->activate();
    QTRY_VERIFY(answer.has_value());
    QVERIFY(!answer->has_value()); // cancel answers nothing

    // Return picks the selection. Fault pinned: the keyboard went to the dialog's
    // frame on open, so no key reached the calendar until a click.
    answer.reset();
    // Needs the reset above: with the old answer in place, the wait for has_value() further down
    // would succeed at once.
    auto picking = task();
    QTRY_VERIFY(DialogRoute::topmost());
    // Looked up again because the earlier pointer belongs to the dialog that was closed.
    calendar = DialogRoute::topmost()->findChild<DatePickerCalendar *>();
    // Keys go to whatever holds the focus. Sent straight to the calendar, they would arrive even
    // if the dialog had given the focus to something else.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_Left);
    QCOMPARE(calendar->selectedDate(), QDate(2024, 3, 14));
    QTest::keyClick(focus, Qt::Key_Return);
    QTRY_VERIFY(answer.has_value());
    // The picker opened on the 15th and Left moved one day back.
    QCOMPARE(*answer, std::optional<QDate>(QDate(2024, 3, 14)));
}

void DesignSystemTest::datePickerLooks_data()
{
    QTest::addColumn<AppThemeMode>("mode");
    QTest::newRow("dark") << AppThemeMode::dark;
    QTest::newRow("light") << AppThemeMode::light;
}

void DesignSystemTest::datePickerLooks()
{
    // Fault pinned: the picker was Qt's stock calendar (its own arrows, header
    // and white grid) inside the dark dialog.
    QFETCH(AppThemeMode, mode);
    // Locals are destroyed in reverse, so the provider goes first, then the window, and the
    // controller they refer to last.
    ThemeController controller(mode);
    QWidget window;
    window.resize(640, 640);
    ThemeProvider provider(&controller, &window);
    // Makes the window paint its own background, so the grab has no unpainted areas around the
    // dialog.
    window.setAutoFillBackground(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const AppPalette &p = controller.palette();
    // Taken once and reused, so the expectations below agree with the date the picker was opened
    // on.
    const QDate today = QDate::currentDate();
    std::optional<std::optional<QDate>> answer;
    auto task = [&]() -> QCoro::Task<> {
        // A year on either side keeps the next month within the range, which showNextMonth() needs
        // further down.
        answer = co_await showDatePicker(&window, today, today.addYears(-1), today.addYears(1));
    };
    auto running = task();
    QTRY_VERIFY(DialogRoute::topmost());
    auto *calendar = DialogRoute::topmost()->findChild<DatePickerCalendar *>();
    QVERIFY(calendar);
    // Gives the event loop time to lay out and paint the dialog before the picture is taken.
    QTest::qWait(50);
    const QImage shot = window.grab().toImage();
    // The picture is of the whole window, so calendar coordinates are mapped to it first. This
    // assumes one image pixel per logical pixel.
    const auto at = [&](const QPoint &inCalendar) { return shot.pixelColor(calendar->mapTo(&window, inCalendar)); };
    // Between the days the dialog's own surface shows; the selected day is the accent.
    const QRect selected = calendar->dayRect(today);
    // The cell's corner: the accent mark must leave it free, so the surface shows through.
    QVERIFY(near(at(QPoint(selected.left() + 1, selected.top() + 1)), p.surfaceRaised, 6));
    QVERIFY(near(at(QPoint(calendar->width() / 2, calendar->height() - 2)), p.surfaceRaised, 6));
    // Centred and 6 pixels below the cell's top, where the mark itself should be seen.
    QVERIFY(near(at(QPoint(selected.center().x(), selected.top() + 6)), p.accent, 6));
    // The month's title and the days are the palette's text, not a stock ink.
    const QRect title(calendar->previousRect().right() + 8, 0,
                      calendar->nextRect().left() - calendar->previousRect().right() - 16, calendar->previousRect().bottom() + 8);
    // Text is antialiased, so its strongest pixel may fall short of the full colour; hence a
    // tolerance of 40 here against 6 for flat areas.
    const QColor ink = inkOf(calendar->grab(title).toImage(), p.surfaceRaised);
    QVERIFY2(near(ink, p.textPrimary, 40), qPrintable(ink.name() + QStringLiteral(" vs ") + p.textPrimary.name()));
    QVERIFY(shot.save(test::artifactPath(
        QStringLiteral("date-picker-%1.png").arg(mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")))));
    calendar->showNextMonth();
    // Year and month both come from the shifted date, so December rolls over to month 1 of the
    // next year. addMonths() shortens a day that does not exist, so January 31 still lands in
    // February.
    QCOMPARE(calendar->monthTitle(), QStringLiteral("%1年%2月").arg(today.addMonths(1).year()).arg(today.addMonths(1).month()));
    // Closes the dialog so that the coroutine finishes while the locals it refers to are still
    // alive.
    DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("cancelButton"))->activate();
    QTRY_VERIFY(answer.has_value());
}

void DesignSystemTest::designedFontPair()
{
    // Fault pinned: the desktop's sans came before Noto Sans CJK SC, so Han
    // read heavier than the Latin of another design beside it.
    if (!QFontDatabase::families().contains(kLatinFontFamily) || !QFontDatabase::families().contains(kCjkFontFamily))
        QSKIP("Noto Sans or Noto Sans CJK SC is not installed (scripts/setup installs both)");
    // Order matters: the CJK family has Latin letters of its own and would draw them too if it
    // came first.
    QCOMPARE(appFontFamilies(), (QStringList{kLatinFontFamily, kCjkFontFamily}));
    // What each script is drawn with in a mixed line of a text style.
    QTextLayout layout(QStringLiteral("Acme 报价单 2026"), textStyle(14, QFont::Medium, {}).font);
    // Glyph runs exist only after a line has been created between beginLayout() and endLayout().
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun &run : layout.glyphRuns())
        faces.append(run.rawFont().familyName());
    // The Latin face occurs on both sides of the Han text, so it can be listed twice.
    faces.removeDuplicates();
    // A third face would mean that some character fell back to a font outside the pair.
    QCOMPARE(faces.size(), 2);
    QVERIFY2(faces.contains(kLatinFontFamily) && faces.contains(kCjkFontFamily), qPrintable(faces.join(u',')));
}

void DesignSystemTest::dialogBodyColour_data()
{
    QTest::addColumn<AppThemeMode>("mode");
    QTest::newRow("dark") << AppThemeMode::dark;
    QTest::newRow("light") << AppThemeMode::light;
}

void DesignSystemTest::dialogBodyColour()
{
    QFETCH(AppThemeMode, mode);
    ThemeController controller(mode);
    QWidget window;
    window.resize(600, 400);
    ThemeProvider provider(&controller, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *frame = makeConfirmDialogContent(QStringLiteral("退出登录"), QStringLiteral("确定要退出登录吗？"),
                                           QStringLiteral("退出"), [] {}, [] {}, false, &window);
    // No layout manages the frame, so it gets its preferred size by hand.
    frame->setGeometry(20, 20, frame->sizeHint().width(), frame->sizeHint().height());
    frame->show();
    QCoreApplication::processEvents();
    const AppPalette &p = controller.palette();
    StyledLabel *body = nullptr;
    // Found by its text, since the frame holds other labels as well, such as the title.
    for (auto *label : frame->findChildren<StyledLabel *>())
        if (label->plainText() == QStringLiteral("确定要退出登录吗？"))
            body = label;
    QVERIFY(body);
    // The colour the user sees, not the one asked for: a copied palette once painted it black.
    const QColor ink = inkOf(frame->grab(body->geometry().translated(body->parentWidget()->mapTo(frame, QPoint())))
                                 .toImage(),
                             p.surfaceRaised);
    QVERIFY2(near(ink, p.textSecondary, 40), qPrintable(ink.name() + QStringLiteral(" vs ") + p.textSecondary.name()));

    // A field made visible before it had a parent takes the window's palette, not the dark default.
    auto *field = new FormTextField({.label = QStringLiteral("客户名称"), .helpText = QStringLiteral("将用于查重")});
    // The field was built without a parent, so its labels could not know this window's theme until
    // now; setParent() also hides a widget, hence the show() below.
    field->setParent(&window);
    field->setGeometry(20, 250, 300, 100);
    field->show();
    QCoreApplication::processEvents();
    // Covers the caption and the help text alike, whichever labels the field is made of.
    for (auto *label : field->findChildren<StyledLabel *>())
        QVERIFY(label->showsStyle());
    QVERIFY(frame->grab().save(test::artifactPath(
        QStringLiteral("confirm-dialog-%1.png").arg(mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")))));
}

void DesignSystemTest::gallery()
{
    // Everything is built anew per mode, so nothing carries a colour over from the previous theme.
    for (const auto mode : {AppThemeMode::dark, AppThemeMode::light}) {
        ThemeController controller(mode);
        QWidget window;
        window.resize(760, 760);
        ThemeProvider provider(&controller, &window);
        window.setAutoFillBackground(true);
        const AppPalette &p = controller.palette();
        // Installed on the window, so the widgets added below become its children and are deleted
        // with it.
        auto *grid = new QGridLayout(&window);
        grid->setSpacing(12);
        // Passing row leaves room for a neighbour in the same row, row++ closes it; items spanning
        // both columns use row++ straight away.
        int row = 0;
        grid->addWidget(new PageHeader(QStringLiteral("客户管理"),
                                       {new TextButton(QStringLiteral("导出"), [] {}),
                                        new CorvanaButton(QStringLiteral("新建"), [] {}, CorvanaButtonVariant::primary,
                                                          CorvanaButtonSize::small)}),
                        row++, 0, 1, 2);
        auto *dots = new QHBoxLayout;
        dots->setSpacing(0);
        dots->addWidget(WindowDotButton::closeToTray([] {}));
        auto *hovered = WindowDotButton::minimize([] {});
        dots->addWidget(hovered);
        // Set before the window is shown, so the picture has one dot in its hovered look beside
        // two at rest.
        hover(hovered, true);
        dots->addWidget(WindowDotButton::maximizeRestore([] {}));
        auto *chips = new QHBoxLayout;
        chips->addLayout(dots);
        chips->addWidget(new InfoChip(glyphIcon(Glyph::inventory), QStringLiteral("采购需求：服务器扩容与三年维保"),
                                      withAlpha(p.accent, 0.15), p.accent));
        chips->addWidget(new InfoChip(glyphIcon(Glyph::check), QStringLiteral("¥ 120,000"), withAlpha(p.success, 0.15),
                                      p.success));
        chips->addWidget(new SmallTag(QStringLiteral("重点"), withAlpha(p.warning, 0.15), p.warning));
        chips->addWidget(new SmallTag(QStringLiteral("新"), withAlpha(p.danger, 0.15), p.danger, glyphIcon(Glyph::bell)));
        chips->addStretch();
        grid->addLayout(chips, row++, 0, 1, 2);
        grid->addWidget(new WarnedTextField(new FormTextField({.label = QStringLiteral("公司名称"),
                                                               .text = QStringLiteral("上海某某有限公司")}),
                                            [](const QString &) { return std::optional(QStringLiteral("与已有客户重名")); }),
                        row, 0);
        grid->addWidget(new FormDropdown({.items = {QStringLiteral("A级")}, .placeholder = QStringLiteral("客户等级"),
                                          .enabled = false}),
                        row++, 1);
        grid->addWidget(new InlineNoticeBanner(QStringLiteral("已提交"), QStringLiteral("我们会尽快处理你的反馈"),
                                               NoticeSeverity::success),
                        row, 0);
        grid->addWidget(new InlineNoticeBanner(QStringLiteral("提交失败"), QStringLiteral("网络异常"), NoticeSeverity::error),
                        row++, 1);
        grid->addWidget(new OptionTile(Glyph::gear, QStringLiteral("通用设置"), QStringLiteral("主题、语言与通知"), [] {}),
                        row, 0);
        grid->addWidget(new LabeledSwitchRow(QStringLiteral("显示通知"), true, [](bool) {}), row++, 1);
        auto *selected = new CorvanaCard(new TypewriterText(QStringLiteral("本周新增客户 12 家。"), false),
                                         CorvanaCardVariant::interactive, [] {}, true);
        grid->addWidget(selected, row, 0);
        // No callback, which is the read-only form of the row, to compare with the switch above.
        grid->addWidget(new LabeledSwitchRow(QStringLiteral("自动同步（不可更改）"), false), row++, 1);
        grid->addWidget(new SkeletonRows(3), row++, 0, 1, 2);
        // The empty row after the last one takes the spare height, so the rows above are not
        // stretched apart.
        grid->setRowStretch(row, 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString name = QStringLiteral("design-system-%1.png")
                                 .arg(mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // The test asks only that everything can be built, shown and saved; the pictures are there
        // to be looked at.
        QVERIFY(window.grab().save(test::artifactPath(name)));
    }
}

#include "moc_design_system_test.cpp"
