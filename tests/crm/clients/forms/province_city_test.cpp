/*
 * Tests the table of provinces and cities, the functions that turn stored text into a pair and
 * back, and the picker built on them. In the picker tests an Owner plays the surrounding form:
 * callbacks log reports and keep the reported values, and the test hands the pair back through
 * setInputs as a rebuild would. Reports that come from normalising arrive after the event loop has
 * run, while those from a pick arrive at once. Tests therefore wait for the first kind and check
 * the second directly.
 */
#include "province_city_test.h"

#include "widget_host.h"

#include "app/crm/clients/forms/province_city_picker.h"
#include "app/crm/clients/forms/province_city_table.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/support/test_env.h"

#include <QSet>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;
using namespace std::chrono_literals;

namespace {

using Text = std::optional<QString>;

// Wraps a UTF-16 literal in an optional. t(u"") holds an empty string and is not the same as
// Text(), which holds nothing; several rows depend on that difference.
Text t(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// What the owner of a picker records: every report, and the pair it keeps.
struct Owner
{
    // Keeps the order of arrival, with the name of the callback as the first element, so tests can
    // check that the province is reported before the city.
    QList<QPair<QString, Text>> reports;
    Text province;
    Text city;
};

// The constructor does not show the window, so a test can add its pickers and look at the reports
// before the first frame.
struct Host : test::ThemedWindow
{
    explicit Host(AppThemeMode mode = AppThemeMode::dark)
        : ThemedWindow(mode, QSize(520, 420))
    {
    }
};

// A picker in the host's column, over the owner's pair.
ProvinceCityPicker *addPicker(Host &host, Owner &owner, Text province, Text city)
{
    // The owner starts with the raw values that the picker receives, so a later difference can
    // come only from a report.
    owner.province = province;
    owner.city = city;
    // The callbacks hold the owner by reference, so it must still exist whenever the picker
    // reports. The window is the picker's parent and deletes it.
    auto *picker = new ProvinceCityPicker({.label = QStringLiteral("所在地区"),
                                           .province = province,
                                           .city = city,
                                           .onProvinceChanged =
                                               [&owner](const Text &v) {
                                                   owner.reports.append({QStringLiteral("province"), v});
                                                   owner.province = v;
                                               },
                                           .onCityChanged =
                                               [&owner](const Text &v) {
                                                   owner.reports.append({QStringLiteral("city"), v});
                                                   owner.city = v;
                                               }},
                                          &host.window);
    host.column->addWidget(picker);
    return picker;
}

} // namespace

void ProvinceCityTest::tableIsTheDivision()
{
    const auto &table = provinceCityTable();
    QCOMPARE(table.size(), 34);
    int entries = 0;
    QSet<QString> seen;
    for (const auto &unit : table) {
        for (const QString &city : unit.cities) {
            // Works on a copy without "市", so 苏州 and 苏州市 would count as the same city. Being
            // unique across the provinces is what lets a bare city lead to one province.
            const QString key = QString(city).remove(u'市');
            QVERIFY2(!seen.contains(key), qPrintable(city));
            seen.insert(key);
            ++entries;
        }
    }
    QCOMPARE(entries, 392);
    // A municipality is its own single city, which is why its stored form has one name instead of
    // two.
    for (const QString &municipality : {QStringLiteral("北京市"), QStringLiteral("天津市"), QStringLiteral("上海市"),
                                        QStringLiteral("重庆市")})
        QCOMPARE(citiesOfProvince(municipality), QStringList{municipality});
    // The two special administrative regions have a city named differently from the region, so
    // they compose to two parts, unlike the municipalities.
    QCOMPARE(citiesOfProvince(QStringLiteral("香港特别行政区")), QStringList{QStringLiteral("香港")});
    QCOMPARE(citiesOfProvince(QStringLiteral("澳门特别行政区")), QStringList{QStringLiteral("澳门")});
    QCOMPARE(citiesOfProvince(QStringLiteral("浙江省")).size(), 11);
    QCOMPARE(citiesOfProvince(QStringLiteral("新疆维吾尔自治区")).size(), 25);
    // The last entries pin the order of the table, not just its contents.
    QCOMPARE(table.last().province, QStringLiteral("台湾省"));
    QCOMPARE(table.last().cities.last(), QStringLiteral("连江县"));
}

void ProvinceCityTest::storedValuesNormalise_data()
{
    QTest::addColumn<Text>("stored");
    QTest::addColumn<Text>("province");
    QTest::addColumn<Text>("city");
    QTest::addColumn<QString>("composed");
    // Space, slash, hyphen and middle dot all separate, "市" may be missing, and the province may
    // be left out. All six spellings lead to the same pair and compose to one form.
    for (const char16_t *s : {u"江苏省 苏州市", u"江苏省/苏州", u"江苏省-苏州市", u"苏州", u"苏州市", u" 江苏省 · 苏州 "})
        QTest::addRow("%s", qPrintable(QString::fromUtf16(s))) << t(s) << t(u"江苏省") << t(u"苏州市")
                                                               << QStringLiteral("江苏省 苏州市");
    // Province and city are equal here, so the composed text names the place once.
    for (const char16_t *s : {u"北京", u"北京市", u"北京市 北京市"})
        QTest::addRow("%s", qPrintable(QString::fromUtf16(s))) << t(s) << t(u"北京市") << t(u"北京市")
                                                               << QStringLiteral("北京市");
    QTest::newRow("香港") << t(u"香港") << t(u"香港特别行政区") << t(u"香港") << QStringLiteral("香港特别行政区 香港");
    // Parts after the city are dropped: 南山区 does not come back when the pair is composed.
    QTest::newRow("more parts") << t(u"广东省 深圳市 南山区") << t(u"广东省") << t(u"深圳市")
                                << QStringLiteral("广东省 深圳市");
    // The province is corrected to the city's own, because 上海 does not belong to 湖北省.
    QTest::newRow("city wins over its province") << t(u"湖北省 上海") << t(u"上海市") << t(u"上海市")
                                                 << QStringLiteral("上海市");
    // A first part that is not a full province name voids the whole text, even though 苏州 alone
    // would be found.
    QTest::newRow("province without 省") << t(u"江苏·苏州") << Text() << Text() << QString();
    QTest::newRow("district of a municipality") << t(u"上海 浦东") << Text() << Text() << QString();
    // The province survives while the unknown city is dropped. The composed column stays empty
    // because the test composes only when there is a city.
    QTest::newRow("city outside the table") << t(u"浙江省 义乌市") << t(u"浙江省") << Text() << QString();
    QTest::newRow("empty") << t(u"") << Text() << Text() << QString();
    QTest::newRow("none") << Text() << Text() << Text() << QString();
}

void ProvinceCityTest::storedValuesNormalise()
{
    QFETCH(Text, stored);
    QFETCH(Text, province);
    QFETCH(Text, city);
    QFETCH(QString, composed);
    const ProvinceCity pair = clientProvinceCity(stored);
    QCOMPARE(pair.province, province);
    QCOMPARE(pair.city, city);
    // Without a city there is nothing to compose, and dereferencing an empty optional would be
    // undefined.
    if (pair.city)
        QCOMPARE(composeCityValue(pair.province, *pair.city), composed);
}

void ProvinceCityTest::composesTheStoredForm_data()
{
    QTest::addColumn<Text>("province");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("stored");
    // An absent and an empty province behave alike: the city is stored alone, with no leading
    // space.
    QTest::newRow("no province") << Text() << QStringLiteral("苏州市") << QStringLiteral("苏州市");
    QTest::newRow("empty province") << t(u"") << QStringLiteral("苏州市") << QStringLiteral("苏州市");
    // Equal names are written once, as for the municipalities in the table.
    QTest::newRow("municipality") << t(u"重庆市") << QStringLiteral("重庆市") << QStringLiteral("重庆市");
    QTest::newRow("province") << t(u"台湾省") << QStringLiteral("新竹县") << QStringLiteral("台湾省 新竹县");
}

void ProvinceCityTest::composesTheStoredForm()
{
    QFETCH(Text, province);
    QFETCH(QString, city);
    QFETCH(QString, stored);
    QCOMPARE(composeCityValue(province, city), stored);
}

void ProvinceCityTest::resolvesPairs_data()
{
    QTest::addColumn<Text>("province");
    QTest::addColumn<Text>("city");
    QTest::addColumn<Text>("resolvedProvince");
    QTest::addColumn<Text>("resolvedCity");
    // Both parts are tidied: the spaces around the province go, and 吉林 becomes the table's 吉林市.
    QTest::newRow("city within its province") << t(u" 吉林省 ") << t(u"吉林") << t(u"吉林省") << t(u"吉林市");
    // A city without a province brings its province along from the table.
    QTest::newRow("city alone") << Text() << t(u"三沙") << t(u"海南省") << t(u"三沙市");
    QTest::newRow("blank city") << t(u"浙江省") << t(u"  ") << t(u"浙江省") << Text();
    // An unknown province is kept as given while the city is dropped. Resolving a pair is more
    // lenient here than parsing stored text, where 江苏 without "省" gives no province.
    QTest::newRow("unknown province and city") << t(u"火星") << t(u"某市") << t(u"火星") << Text();
    // An empty province comes out as no value, not as an empty string.
    QTest::newRow("nothing") << t(u"") << Text() << Text() << Text();
}

void ProvinceCityTest::resolvesPairs()
{
    QFETCH(Text, province);
    QFETCH(Text, city);
    QFETCH(Text, resolvedProvince);
    QFETCH(Text, resolvedCity);
    const ProvinceCity pair = resolveProvinceCity(province, city);
    QCOMPARE(pair.province, resolvedProvince);
    QCOMPARE(pair.city, resolvedCity);
}

void ProvinceCityTest::pickerReportsTheNormalisedPairAfterTheFirstFrame()
{
    Host host;
    Owner owner;
    // The pair that the plain function finds for the same text, used below to show that the owner
    // ends up with the same result.
    const ProvinceCity start = clientProvinceCity(QStringLiteral("苏州"));
    // What an owner holds before the picker normalises: the bare city.
    auto *picker = addPicker(host, owner, Text(), t(u"苏州"));
    QVERIFY(owner.reports.isEmpty()); // queued: never while the owner is still building
    // The picker's own state is normalised at construction; just the reports to the owner are
    // delayed.
    QCOMPARE(picker->province(), t(u"江苏省"));
    QVERIFY(host.show());
    // Both values changed, from none to 江苏省 and from 苏州 to 苏州市, so two reports are due.
    QVERIFY(test::waitUntil([&] { return owner.reports.size() == 2; }, 1s));
    QCOMPARE(owner.reports.at(0), (QPair<QString, Text>(QStringLiteral("province"), t(u"江苏省"))));
    QCOMPARE(owner.reports.at(1), (QPair<QString, Text>(QStringLiteral("city"), t(u"苏州市"))));
    QCOMPARE(ProvinceCity({owner.province, owner.city}), start);
    QCOMPARE(picker->provinceDropdown()->shownText(), QStringLiteral("江苏省"));
    QCOMPARE(picker->cityDropdown()->shownText(), QStringLiteral("苏州市"));
    QVERIFY(picker->cityDropdown()->isEnabledDropdown());
    QCOMPARE(picker->cityDropdown()->height(), 36);
    QCOMPARE(picker->provinceDropdown()->width(), picker->cityDropdown()->width());

    // The owner's rebuild with the normalised pair reports nothing more.
    picker->setInputs(owner.province, owner.city);
    // Lets the event loop run, so a report that was wrongly queued would have arrived before the
    // count is checked.
    QTest::qWait(20);
    QCOMPARE(owner.reports.size(), 2);
}

void ProvinceCityTest::pickerLeavesUnplaceableValuesUnchosen()
{
    Host host;
    Owner owner;
    // This text gives neither province nor city, so the picker starts with nothing and has nothing
    // to correct.
    const ProvinceCity start = clientProvinceCity(QStringLiteral("江苏·苏州"));
    auto *picker = addPicker(host, owner, start.province, start.city);
    QVERIFY(host.show());
    QTest::qWait(20);
    QVERIFY(owner.reports.isEmpty()); // nothing changed, so the stored text stays
    QCOMPARE(picker->provinceDropdown()->shownText(), QStringLiteral("选择省份"));
    QCOMPARE(picker->cityDropdown()->shownText(), QStringLiteral("选择城市"));
    // The city list depends on the province, so the city cannot be opened until there is one.
    QVERIFY(!picker->cityDropdown()->isEnabledDropdown());
}

void ProvinceCityTest::pickerOffersTheProvinceOfAnUnknownCity()
{
    Host host;
    Owner owner;
    // As an owner may hold it from a form: the city the table does not know.
    auto *picker = addPicker(host, owner, t(u"浙江省"), t(u"义乌市"));
    QVERIFY(host.show());
    // One report is enough: 浙江省 is already in its normal form, and only the city changes, from the
    // unknown text to none.
    QVERIFY(test::waitUntil([&] { return owner.reports.size() == 1; }, 1s));
    QCOMPARE(owner.reports.first(), (QPair<QString, Text>(QStringLiteral("city"), Text())));
    QCOMPARE(picker->provinceDropdown()->shownText(), QStringLiteral("浙江省"));
    QCOMPARE(picker->cityDropdown()->shownText(), QStringLiteral("选择城市"));
    QVERIFY(picker->cityDropdown()->isEnabledDropdown());
    QCOMPARE(picker->cityDropdown()->items().size(), 12); // "请选择" and the eleven cities
    // The first item stands for no choice. Its label differs from the text that the closed
    // dropdown shows when nothing is chosen.
    QCOMPARE(picker->cityDropdown()->labelFor(picker->cityDropdown()->items().first()), QStringLiteral("请选择"));
    QCOMPARE(picker->cityDropdown()->labelFor(picker->cityDropdown()->items().at(1)), QStringLiteral("杭州市"));
}

void ProvinceCityTest::choosingUpdatesAndReports()
{
    Host host;
    Owner owner;
    auto *picker = addPicker(host, owner, t(u"江苏省"), t(u"苏州市"));
    QVERIFY(host.show());
    QTest::qWait(20);
    // The pair was already in its normal form, so starting up reports nothing.
    QVERIFY(owner.reports.isEmpty());

    FormDropdown *provinces = picker->provinceDropdown();
    // The 34 provinces and the "请选择" item in front.
    QCOMPARE(provinces->items().size(), 35);
    QCOMPARE(provinces->labelFor(provinces->items().first()), QStringLiteral("请选择"));
    provinces->pick(QStringLiteral("广东省"));
    // No waiting here: a pick reports before it returns. The old city does not belong to the new
    // province, so it is reported as none right after it.
    QCOMPARE(owner.reports.size(), 2);
    QCOMPARE(owner.reports.at(0), (QPair<QString, Text>(QStringLiteral("province"), t(u"广东省"))));
    QCOMPARE(owner.reports.at(1), (QPair<QString, Text>(QStringLiteral("city"), Text())));
    QCOMPARE(picker->cityDropdown()->shownText(), QStringLiteral("选择城市"));
    // Holds the cities alone, without the extra first item of the dropdown.
    QCOMPARE(picker->cityList().size(), 21);
    // Stands for the owner's rebuild after a report. The pair equals what the picker already
    // shows, so the choice has to survive.
    picker->setInputs(owner.province, owner.city);

    picker->cityDropdown()->pick(QStringLiteral("深圳市"));
    QCOMPARE(owner.reports.last(), (QPair<QString, Text>(QStringLiteral("city"), t(u"深圳市"))));
    QCOMPARE(picker->cityDropdown()->shownText(), QStringLiteral("深圳市"));
    picker->setInputs(owner.province, owner.city);
    QCOMPARE(composeCityValue(owner.province, *owner.city), QStringLiteral("广东省 深圳市"));

    // "请选择" as province empties and disables the city.
    owner.reports.clear();
    // An invalid QVariant is the value for no choice.
    provinces->pick(QVariant());
    QCOMPARE(owner.reports.size(), 2);
    QCOMPARE(owner.reports.at(0), (QPair<QString, Text>(QStringLiteral("province"), Text())));
    QCOMPARE(owner.reports.at(1), (QPair<QString, Text>(QStringLiteral("city"), Text())));
    QCOMPARE(provinces->shownText(), QStringLiteral("选择省份"));
    QVERIFY(!picker->cityDropdown()->isEnabledDropdown());
    QCOMPARE(picker->cityDropdown()->shownText(), QStringLiteral("选择城市"));
    QVERIFY(picker->cityList().isEmpty());
    // Handing back two empty values must not start another round of reports; the short wait would
    // let one show up.
    picker->setInputs(owner.province, owner.city);
    QTest::qWait(20);
    QCOMPARE(owner.reports.size(), 2);
}

void ProvinceCityTest::identicalInputsChangeNothing()
{
    Host host;
    Owner owner;
    auto *picker = addPicker(host, owner, t(u"江苏省"), t(u"苏州市"));
    QVERIFY(host.show());
    // The picker now shows 无锡市, while the inputs it was last given still say 苏州市.
    picker->cityDropdown()->pick(QStringLiteral("无锡市"));
    owner.reports.clear();
    // An owner that did not take the choice rebuilds with its old pair: no re-init.
    picker->setInputs(t(u"江苏省"), t(u"苏州市"));
    // Inputs are compared with the ones given before, not with the current choice. 江苏省 and 苏州市 are
    // the same as at construction, so the pick of 无锡市 stands.
    QCOMPARE(picker->city(), t(u"无锡市"));
    // A different input re-initialises and reports its normalisation after the frame.
    picker->setInputs(Text(), t(u"杭州"));
    // The new state is in place at once, while its two reports again wait for the event loop, as
    // at construction.
    QCOMPARE(picker->province(), t(u"浙江省"));
    QVERIFY(owner.reports.isEmpty());
    QVERIFY(test::waitUntil([&] { return owner.reports.size() == 2; }, 1s));
    QCOMPARE(owner.reports.at(1), (QPair<QString, Text>(QStringLiteral("city"), t(u"杭州市"))));
}

void ProvinceCityTest::pickerInBothPalettes()
{
    for (const bool dark : {true, false}) {
        Host host(dark ? AppThemeMode::dark : AppThemeMode::light);
        // Taken from the host's own controller, so the expected colours follow the mode of this
        // pass.
        const AppPalette &palette = host.controller.palette();
        // Separate owners keep the reports of the two pickers apart.
        Owner first;
        Owner second;
        auto *chosen = addPicker(host, first, t(u"广东省"), t(u"深圳市"));
        auto *empty = addPicker(host, second, Text(), Text());
        // Takes up the spare height, so the pickers stay at the top of the column.
        host.column->addStretch(1);
        QVERIFY(host.show());
        QVERIFY(test::saveWindowPicture(
            &host.window, QStringLiteral("province-city-picker-") + test::paletteSuffix(dark) + QStringLiteral(".png")));
        QCOMPARE(chosen->cityDropdown()->shownText(), QStringLiteral("深圳市"));
        QVERIFY(!empty->cityDropdown()->isEnabledDropdown());
        // The dropdown's filled row in the palette's hover surface.
        const QImage shot = host.window.grab().toImage();
        // Half way down the 36 pixel row and 4 pixels in from its left edge, a spot meant to show
        // the fill and not the text.
        const QPoint inside = chosen->cityDropdown()->mapTo(&host.window, QPoint(4, 18));
        // The point is scaled to device pixels first. The colour has to match exactly, unlike the
        // tolerant check in the industry picker's test.
        QCOMPARE(shot.pixelColor(inside * shot.devicePixelRatio()).rgb(), palette.surfaceHover.rgb());

        chosen->cityDropdown()->open();
        QVERIFY(chosen->cityDropdown()->isOpen());
        QVERIFY(test::saveWindowPicture(&host.window, QStringLiteral("province-city-picker-open-")
                                                          + test::paletteSuffix(dark) + QStringLiteral(".png")));
        // Closes the open list before the host is destroyed at the end of the pass.
        chosen->cityDropdown()->close();
    }
}

#include "moc_province_city_test.cpp"
