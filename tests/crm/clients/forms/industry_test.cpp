/*
 * Tests the industry table, the splitting and display of stored industry values, and the dialog
 * that picks one. A dialog test opens the picker over a themed host window, finds it through the
 * topmost dialog route, clicks chips and buttons, and then runs the pending task to read the
 * answer. The answer is a "category-subcategory" text, an empty string after clearing, or no value
 * after the dialog was dismissed. The topmost route is reached through a static call, so cleanup
 * closes whatever a failed test left open before the next one looks for its picker.
 */
#include "industry_test.h"

#include "widget_host.h"

#include "app/crm/clients/forms/industry_picker_dialog.h"
#include "app/crm/clients/forms/industry_table.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/support/test_env.h"

#include <QSet>
#include <QTest>

using namespace corvana;
using namespace std::chrono_literals;

namespace {

using Answer = std::optional<QString>;

// Gives nullptr when no dialog is open or when the topmost one holds no picker, so tests verify
// the result before using it.
IndustryPickerDialog *shownPicker()
{
    DialogRoute *route = DialogRoute::topmost();
    return route ? route->findChild<IndustryPickerDialog *>() : nullptr;
}

// Returns the first chip whose accessible name matches exactly, or nullptr. tap dereferences its
// argument, so a name passed on to it must be among the chips shown at that moment.
ToggleChip *chipNamed(const QList<ToggleChip *> &chips, const QString &name)
{
    for (ToggleChip *chip : chips)
        if (chip->accessibleName() == name)
            return chip;
    return nullptr;
}

// Keeps the order of the chips. Comparing the result with a one-element list therefore proves both
// which chip is selected and that no other is.
QStringList selectedNames(const QList<ToggleChip *> &chips)
{
    QStringList names;
    for (ToggleChip *chip : chips)
        if (chip->isSelected())
            names.append(chip->accessibleName());
    return names;
}

// Sends a press and release to the centre of the widget, so the widget's own mouse handling
// decides what happens. That is how an inactive button can be shown to do nothing.
void tap(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The window a picker opens over, in the given theme scope.
struct Host : test::ThemedWindow
{
    explicit Host(AppThemeMode mode)
        : ThemedWindow(mode, QSize(760, 620))
    {
        // The result is stored rather than verified here, because a failing QVERIFY would merely
        // leave the constructor and the test would go on. Tests check the field instead.
        shown = show();
    }
    bool shown = false;
};

} // namespace

void IndustryTest::cleanup()
{
    // Closes dialogs from the top down. The loop ends because finish takes a route off the top,
    // which brings up the one beneath it or none.
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(DialogRoute::gone);
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }, 1s));
}

void IndustryTest::tableIsTheClassification()
{
    const auto &table = industryTable();
    QCOMPARE(table.size(), 8);
    int subcategories = 0;
    QSet<QString> names;
    // Every name once, also with every "市" removed; none holds the separator "-".
    auto admit = [&names](const QString &name) {
        // remove edits the string in place, so it works on a copy and the table's name stays
        // intact for the failure message.
        const QString key = QString(name).remove(u'市');
        // Has to be computed before the insert below, or the name would be found as its own
        // duplicate. Unique names let a bare subcategory lead to one category, and the ban on "-"
        // keeps the stored form splittable.
        const bool fresh = !name.contains(u'-') && !names.contains(key);
        names.insert(key);
        return fresh;
    };
    // Categories and subcategories go into the same set, so a subcategory may not repeat a
    // category's name either.
    for (const auto &entry : table) {
        QVERIFY2(admit(entry.name), qPrintable(entry.name));
        for (const QString &name : entry.subcategories) {
            QVERIFY2(admit(name), qPrintable(name));
            ++subcategories;
        }
    }
    // The total catches an entry lost or added in a category whose size is not checked on its own.
    QCOMPARE(subcategories, 137);
    QCOMPARE(table.first().name, QStringLiteral("信息科技"));
    QCOMPARE(table.first().subcategories.size(), 19);
    QCOMPARE(industrySubcategories(QStringLiteral("大健康")).size(), 10);
    // Pins the position as well as the name, since the order is part of the table.
    QCOMPARE(industrySubcategories(QStringLiteral("传统行业")).last(), QStringLiteral("商业贸易"));
    for (const QString &exact : {QStringLiteral("VRAR"), QStringLiteral("互联网+"), QStringLiteral("3D技术")})
        QVERIFY(industrySubcategories(QStringLiteral("信息科技")).contains(exact));
    QVERIFY(industrySubcategories(QStringLiteral("节能环保")).contains(QStringLiteral("ESG")));
    QVERIFY(industrySubcategories(QStringLiteral("先进制造")).contains(QStringLiteral("LED")));
}

void IndustryTest::splitsAndFormats_data()
{
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<std::optional<QString>>("category");
    QTest::addColumn<std::optional<QString>>("subcategory");
    QTest::addColumn<QString>("formatted");
    // Qt Test requires the streamed type to match the column type, so literals are wrapped in an
    // optional first.
    const auto t = [](const char16_t *s) { return std::optional<QString>(QString::fromUtf16(s)); };
    const std::optional<QString> none;
    // A value without a hyphen is looked up as a subcategory, and its category is filled in from
    // the table.
    QTest::newRow("bare subcategory") << t(u"大数据") << t(u"信息科技") << t(u"大数据") << QStringLiteral("信息科技 > 大数据");
    QTest::newRow("stored form") << t(u"信息科技-大数据") << t(u"信息科技") << t(u"大数据")
                                 << QStringLiteral("信息科技 > 大数据");
    QTest::newRow("steel") << t(u"传统行业-钢铁") << t(u"传统行业") << t(u"钢铁") << QStringLiteral("传统行业 > 钢铁");
    QTest::newRow("bare steel") << t(u"钢铁") << t(u"传统行业") << t(u"钢铁") << QStringLiteral("传统行业 > 钢铁");
    // The first two parts are used and the rest is dropped: "a-b-c" gives a and b.
    QTest::newRow("more parts") << t(u"a-b-c") << t(u"a") << t(u"b") << QStringLiteral("a > b");
    // Once a hyphen is present the parts are taken as written, even if the table knows neither.
    QTest::newRow("outside the table") << t(u"foo-bar") << t(u"foo") << t(u"bar") << QStringLiteral("foo > bar");
    // The empty part before the hyphen stays an empty category. It is not replaced by a lookup,
    // although 大数据 alone would find 信息科技.
    QTest::newRow("leading dash") << t(u"-大数据") << t(u"") << t(u"大数据") << QStringLiteral(" > 大数据");
    // A text that is neither split nor found becomes a subcategory without a category and is
    // displayed unchanged.
    QTest::newRow("free text") << t(u"某行业") << none << t(u"某行业") << QStringLiteral("某行业");
    // Empty and absent values split alike but display differently: nothing here, "未设置" in the next
    // row.
    QTest::newRow("empty") << t(u"") << none << none << QString();
    QTest::newRow("none") << none << none << none << QStringLiteral("未设置");
}

void IndustryTest::splitsAndFormats()
{
    QFETCH(std::optional<QString>, value);
    QFETCH(std::optional<QString>, category);
    QFETCH(std::optional<QString>, subcategory);
    QFETCH(QString, formatted);
    const IndustryParts parts = splitIndustry(value);
    // Whole optionals are compared, so an absent category and an empty one count as different
    // results.
    QCOMPARE(parts.category, category);
    QCOMPARE(parts.subcategory, subcategory);
    QCOMPARE(formatIndustry(value), formatted);
}

void IndustryTest::pickerStartsFromTheStoredValue()
{
    Host host(AppThemeMode::dark);
    QVERIFY(host.shown);
    // The dialog is open by the time this call returns, which is why the picker can be looked up
    // at once. The task stays pending until the dialog closes.
    auto task = pickIndustry(&host.window, QStringLiteral("节能环保-ESG"));
    IndustryPickerDialog *picker = shownPicker();
    QVERIFY(picker);
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QCOMPARE(frame->titleLabel()->text(), QStringLiteral("选择行业"));
    QCOMPARE(frame->panelWidth(), 500);
    QCOMPARE(picker->height(), 400);
    QCOMPARE(picker->categoryChips().size(), 8);
    QCOMPARE(selectedNames(picker->categoryChips()), QStringList{QStringLiteral("节能环保")});
    // The subcategory chips belong to the stored category, not to the whole table.
    QCOMPARE(picker->subcategoryChips().size(), 15);
    QCOMPARE(selectedNames(picker->subcategoryChips()), QStringList{QStringLiteral("ESG")});
    QVERIFY(picker->statusLabel()->isVisible());
    QCOMPARE(picker->statusLabel()->plainText(), QStringLiteral("已选择: 节能环保 - ESG"));
    QVERIFY(picker->confirmButton()->isActive());
    QVERIFY(!picker->isCategoryHintShown());
    // The status is on the left of the buttons.
    QVERIFY(picker->statusLabel()->mapTo(frame, QPoint()).x()
            < picker->confirmButton()->mapTo(frame, QPoint()).x());

    tap(picker->confirmButton());
    // Confirming without a change gives back the stored form with a bare hyphen, not the spaced "
    // - " of the status text. The task is moved in, so it can be run just once.
    QCOMPARE(test::runTaskValue(std::move(task), 2s), Answer(QStringLiteral("节能环保-ESG")));
}

void IndustryTest::tappingACategoryStartsItsSubcategoryAfresh()
{
    Host host(AppThemeMode::dark);
    QVERIFY(host.shown);
    auto task = pickIndustry(&host.window, QStringLiteral("节能环保-ESG"));
    IndustryPickerDialog *picker = shownPicker();
    QVERIFY(picker);
    // Switching the category replaces the 15 chips of 节能环保 by the 10 of 大健康 and drops ESG.
    tap(chipNamed(picker->categoryChips(), QStringLiteral("大健康")));
    QCOMPARE(selectedNames(picker->categoryChips()), QStringList{QStringLiteral("大健康")});
    QCOMPARE(picker->subcategoryChips().size(), 10);
    // The new chips are counted right after the click but become visible later, so the test waits
    // before it clicks one.
    QVERIFY(test::waitUntil([&] { return picker->subcategoryChips().first()->isVisible(); }, 1s));
    QVERIFY(selectedNames(picker->subcategoryChips()).isEmpty());
    QCOMPARE(picker->statusLabel()->plainText(), QStringLiteral("已选择大类: 大健康"));
    // A category alone cannot be confirmed; the button needs a subcategory too.
    QVERIFY(!picker->confirmButton()->isActive());

    tap(chipNamed(picker->subcategoryChips(), QStringLiteral("疫苗")));
    QCOMPARE(picker->statusLabel()->plainText(), QStringLiteral("已选择: 大健康 - 疫苗"));
    QVERIFY(picker->confirmButton()->isActive());
    // The chosen category again also clears the subcategory.
    tap(chipNamed(picker->categoryChips(), QStringLiteral("大健康")));
    QVERIFY(!picker->subcategory());
    QVERIFY(!picker->confirmButton()->isActive());
    // Chooses a different subcategory than before, so the answer cannot be a leftover of the first
    // choice.
    tap(chipNamed(picker->subcategoryChips(), QStringLiteral("药店")));
    tap(picker->confirmButton());
    QCOMPARE(test::runTaskValue(std::move(task), 2s), Answer(QStringLiteral("大健康-药店")));
}

void IndustryTest::valuesOutsideTheTableSurviveOnlyUnchanged()
{
    Host host(AppThemeMode::dark);
    // Splits into a category and a subcategory that match no chip. The picker keeps both, and
    // confirming returns them untouched.
    auto foreign = pickIndustry(&host.window, QStringLiteral("foo-bar"));
    IndustryPickerDialog *picker = shownPicker();
    QVERIFY(picker);
    QVERIFY(selectedNames(picker->categoryChips()).isEmpty());
    QVERIFY(picker->subcategoryChips().isEmpty());
    // The hint depends on whether a category is set, not on whether a chip shows it: "foo" counts
    // as one.
    QVERIFY(!picker->isCategoryHintShown());
    QCOMPARE(picker->statusLabel()->plainText(), QStringLiteral("已选择: foo - bar"));
    tap(picker->confirmButton());
    QCOMPARE(test::runTaskValue(std::move(foreign), 2s), Answer(QStringLiteral("foo-bar")));

    // 医疗 is not in the table, although 医疗服务 is, because lookup takes whole names. It therefore
    // arrives as a subcategory without a category.
    auto bare = pickIndustry(&host.window, QStringLiteral("医疗"));
    // The first dialog has been answered, so its picker must not be used again.
    picker = shownPicker();
    QVERIFY(picker);
    QVERIFY(picker->isCategoryHintShown());
    QCOMPARE(picker->statusLabel()->plainText(), QStringLiteral("已选择: 医疗"));
    QVERIFY(!picker->confirmButton()->isActive());
    tap(picker->confirmButton()); // inert
    // The dialog is still open, which shows that the click on the inactive button did not answer
    // the task.
    QVERIFY(shownPicker());
    tap(chipNamed(picker->categoryChips(), QStringLiteral("大健康")));
    QVERIFY(!picker->isCategoryHintShown());
    // Choosing the category removed the free text 医疗 as well, so a subcategory has to be chosen
    // before confirming.
    QVERIFY(!picker->confirmButton()->isActive());
    tap(chipNamed(picker->subcategoryChips(), QStringLiteral("医疗服务")));
    tap(picker->confirmButton());
    QCOMPARE(test::runTaskValue(std::move(bare), 2s), Answer(QStringLiteral("大健康-医疗服务")));
}

// The column "how" holds the label of a button, or the words close and escape for the frame's
// control and the key. An empty string as answer means cleared, and no value means dismissed; the
// two must stay distinct.
void IndustryTest::closingAnswers_data()
{
    QTest::addColumn<std::optional<QString>>("initial");
    QTest::addColumn<QString>("how");
    QTest::addColumn<std::optional<QString>>("answer");
    const std::optional<QString> none;
    const std::optional<QString> stored(QStringLiteral("信息科技-软件"));
    QTest::newRow("清空 with nothing chosen") << none << QStringLiteral("清空") << std::optional<QString>(QString());
    QTest::newRow("清空 after a choice") << stored << QStringLiteral("清空") << std::optional<QString>(QString());
    QTest::newRow("取消 after changes") << stored << QStringLiteral("取消") << none;
    QTest::newRow("close control") << stored << QStringLiteral("close") << none;
    QTest::newRow("Escape") << stored << QStringLiteral("escape") << none;
}

void IndustryTest::closingAnswers()
{
    QFETCH(std::optional<QString>, initial);
    QFETCH(QString, how);
    QFETCH(std::optional<QString>, answer);
    Host host(AppThemeMode::light);
    auto task = showIndustryPickerDialog(&host.window, initial, AppPalette::light());
    IndustryPickerDialog *picker = shownPicker();
    QVERIFY(picker);
    // The status line is empty exactly when the picker starts without a value.
    QCOMPARE(picker->statusLabel()->plainText().isEmpty(), !initial.has_value());
    // A complete choice is made in all rows, including the one that starts with nothing, so the
    // answers show that it is discarded by clearing and dismissing alike.
    tap(chipNamed(picker->categoryChips(), QStringLiteral("金融地产")));
    tap(chipNamed(picker->subcategoryChips(), QStringLiteral("银行")));
    DialogRoute *route = DialogRoute::topmost();
    // Anything but the two special words is matched against the button labels. The cast relies on
    // the picker's actions all being CorvanaButtons, and a label that matches none would leave the
    // task unanswered.
    if (how == QStringLiteral("close"))
        tap(route->findChild<DialogFrame *>()->closeButton());
    else if (how == QStringLiteral("escape"))
        QTest::keyClick(route, Qt::Key_Escape);
    else
        for (QWidget *action : picker->actions())
            if (static_cast<CorvanaButton *>(action)->label() == how)
                tap(action);
    QCOMPARE(test::runTaskValue(std::move(task), 2s), answer);
    // The answer may arrive before the route is gone, so the test waits for it to disappear.
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }, 1s));
}

void IndustryTest::closingTheWindowAnswersNone()
{
    // Held on the heap so that the window can be destroyed while the task is still pending.
    auto host = std::make_unique<Host>(AppThemeMode::dark);
    auto task = pickIndustry(&host->window, QStringLiteral("信息科技-软件"));
    QVERIFY(shownPicker());
    // Destroying the host has to end the task with no value; otherwise the run below would not get
    // its answer within two seconds.
    host.reset();
    QCOMPARE(test::runTaskValue(std::move(task), 2s), Answer());
}

void IndustryTest::pickerInBothPalettes()
{
    for (const bool dark : {true, false}) {
        // The host in the other palette: the chooser must follow the one it is given.
        Host host(dark ? AppThemeMode::light : AppThemeMode::dark);
        // A dark pass uses a light host and the other way round, so colours taken from the host by
        // mistake would show.
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        auto task = showIndustryPickerDialog(&host.window, QStringLiteral("信息科技-人工智能"), palette);
        IndustryPickerDialog *picker = shownPicker();
        QVERIFY(picker);
        // Compares addresses: the picker has to use the very palette object it was given, not one
        // with equal colours.
        QCOMPARE(&AppPalette::of(picker), &palette);
        QVERIFY(test::saveWindowPicture(&host.window, QStringLiteral("industry-picker-") + test::paletteSuffix(dark)
                                                          + QStringLiteral(".png")));
        // What the user sees: the title, the chosen chip drawn in the accent, the status.
        QImage panel = DialogRoute::topmost()->grab().toImage();
        ToggleChip *chosen = chipNamed(picker->subcategoryChips(), QStringLiteral("人工智能"));
        QVERIFY(chosen->isVisible());
        QCOMPARE(chosen->textColor(), QColor(Qt::white));
        // A point 6 pixels in from the chip's left edge, meant to hit its fill rather than its
        // text, in the route's coordinates.
        const QPoint chipLeft = chosen->mapTo(DialogRoute::topmost(), QPoint(6, 15));
        // The grabbed image is in device pixels, so the logical point is scaled: at a ratio of 2,
        // (40, 60) is read at (80, 120).
        const QColor sampled = panel.pixelColor(chipLeft * panel.devicePixelRatio());
        // Red and blue may each differ from the accent by up to 23, so a red of 100 accepts 77 to
        // 123. An exact match is not required.
        QVERIFY2(qAbs(sampled.red() - palette.accent.red()) < 24 && qAbs(sampled.blue() - palette.accent.blue()) < 24,
                 qPrintable(sampled.name() + QStringLiteral(" vs ") + palette.accent.name()));
        QCOMPARE(chipNamed(picker->categoryChips(), QStringLiteral("大消费"))->textColor(), palette.textPrimary);
        QVERIFY(picker->statusLabel()->isVisible());
        QCOMPARE(picker->statusLabel()->currentStyle().color, palette.textSecondary);
        // Changes the category so that the second picture shows a state with no subcategory
        // chosen.
        tap(chipNamed(picker->categoryChips(), QStringLiteral("先进制造")));
        QCOMPARE(picker->subcategoryChips().size(), 23);
        QVERIFY(test::saveWindowPicture(&host.window, QStringLiteral("industry-picker-category-")
                                                          + test::paletteSuffix(dark) + QStringLiteral(".png")));
        // Ends the dialog with no value, so the next pass starts without a route on top.
        picker->cancel();
        QCOMPARE(test::runTaskValue(std::move(task), 2s), Answer());
    }
}

#include "moc_industry_test.cpp"
