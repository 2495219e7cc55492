/*
 * Checks the soft validation of client form fields: phone and website plausibility, the company
 * size choices, and a field that draws its label above its input. Data rows give a text and the
 * expected verdict, and the matching test also holds the warning function to that verdict. A
 * warning is expected for text that is filled in but implausible, so blank input stays silent. The
 * widget test shows a real window first, because it reads laid-out geometry and resolved styles.
 */
#include "field_checks_test.h"

#include "app/crm/clients/forms/client_field_checks.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;

// The rows pin the accepted digit count at both ends: 4 fails and 5 passes, 20 passes and 21
// fails. The others cover separators, extension markers and characters from Chinese input methods.
void FieldChecksTest::phonePlausibility_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plausible");
    QTest::newRow("mobile in groups") << QStringLiteral("138 1234 5678") << true;
    QTest::newRow("country code and hyphens") << QStringLiteral("+86-138-1234-5678") << true;
    QTest::newRow("area code and 转 extension") << QStringLiteral("(021)6123-4567 转 123") << true;
    QTest::newRow("EXT. in capitals") << QStringLiteral("021 61234567 EXT. 12") << true;
    // The marker may touch the digits on both sides; no space or dot is required.
    QTest::newRow("ext without dot") << QStringLiteral("02161234567ext12") << true;
    QTest::newRow("full-width brackets and plus") << QStringLiteral("＋86（021）61234567") << true;
    // QRegularExpression's own \s would leave the ideographic spaces in.
    QTest::newRow("ideographic spaces") << QStringLiteral("138\u30001234\u30005678") << true;
    QTest::newRow("no-break space") << QStringLiteral("138\u00A012345678") << true;
    QTest::newRow("four digits") << QStringLiteral("1234") << false;
    QTest::newRow("five digits") << QStringLiteral("12345") << true;
    QTest::newRow("twenty digits") << QString(20, u'1') << true;
    QTest::newRow("21 digits") << QString(21, u'1') << false;
    // A marker must be followed by digits; the valid number in front of it does not rescue the
    // text.
    QTest::newRow("分机 without digits") << QStringLiteral("02161234567分机") << false;
    QTest::newRow("trailing letter") << QStringLiteral("0216123456a") << false;
    // The Unicode-property option would let \d take these.
    QTest::newRow("full-width digits") << QStringLiteral("１３８１２３４５６７８") << false;
    // Blank text is not plausible, yet it must not raise a warning either, which the test below
    // handles apart from the verdict.
    QTest::newRow("blank") << QStringLiteral("   ") << false;
    QTest::newRow("empty") << QString() << false;
}

void FieldChecksTest::phonePlausibility()
{
    QFETCH(QString, text);
    QFETCH(bool, plausible);
    QCOMPARE(isPlausiblePhone(text), plausible);
    const bool blank = text.trimmed().isEmpty();
    // The warning follows from both facts: "1234" is implausible and not blank, so a warning is
    // due, while "   " is implausible but blank, so none is.
    QCOMPARE(phoneSoftWarning(text).has_value(), !plausible && !blank);
}

void FieldChecksTest::websitePlausibility_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plausible");
    // Keeps the app's own example acceptable to the check.
    QTest::newRow("the example") << kWebsiteExample << true;
    QTest::newRow("without scheme") << QStringLiteral("www.example.com") << true;
    QTest::newRow("upper-case final label") << QStringLiteral("www.example.COM") << true;
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTP://Example.org/a?b=1#c") << true;
    QTest::newRow("Chinese label") << QStringLiteral("中文域名.cn") << true;
    // The port is limited by its number of digits: the five of 65535 pass here, the six of 123456
    // fail below.
    QTest::newRow("five-digit port") << QStringLiteral("example.com:65535/x") << true;
    QTest::newRow("outer spaces trimmed") << QStringLiteral("\u3000example.com ") << true;
    QTest::newRow("no dot") << QStringLiteral("localhost") << false;
    // Dots alone are not enough; a purely numeric address is refused.
    QTest::newRow("IPv4") << QStringLiteral("192.168.0.1") << false;
    QTest::newRow("six-digit port") << QStringLiteral("example.com:123456") << false;
    QTest::newRow("inner space") << QStringLiteral("www.exa mple.com") << false;
    QTest::newRow("inner ideographic space") << QStringLiteral("example.com/a\u3000b") << false;
    QTest::newRow("ftp scheme") << QStringLiteral("ftp://example.com") << false;
    // The final label needs more than one letter: ".c" fails where ".cn" above passes.
    QTest::newRow("one-letter final label") << QStringLiteral("example.c") << false;
}

void FieldChecksTest::websitePlausibility()
{
    QFETCH(QString, text);
    QFETCH(bool, plausible);
    QCOMPARE(isPlausibleWebsite(text), plausible);
    // None of the rows is blank, so the warning is compared with the plain inverse of the verdict.
    // Blank text is covered by warningsOnlyForImplausibleText.
    QCOMPARE(websiteSoftWarning(text).has_value(), !plausible);
}

void FieldChecksTest::warningsOnlyForImplausibleText()
{
    // The expected text is wrapped in an optional, so a missing warning fails as a mismatch and is
    // not dereferenced. The full wording is pinned, including the part that says saving still
    // works.
    QCOMPARE(websiteSoftWarning(QStringLiteral("localhost")),
             std::optional<QString>(QStringLiteral("看起来不像网址（如 https://www.example.com）；不修改也能保存")));
    QCOMPARE(phoneSoftWarning(QStringLiteral("1234")),
             std::optional<QString>(QStringLiteral("看起来不像电话号码（手机或座机，可带分机）；不修改也能保存")));
    // A null string, ASCII whitespace and an ideographic space all count as blank.
    for (const QString &blank : {QString(), QStringLiteral(" \t"), QStringLiteral("\u3000")}) {
        QVERIFY(!websiteSoftWarning(blank));
        QVERIFY(!phoneSoftWarning(blank));
    }
}

// The list has seven fixed buckets. A current size that is none of them is added in front, giving
// eight, so an older free-text value can still be shown.
void FieldChecksTest::companySizeOptionsKeepTheCurrentSize_data()
{
    QTest::addColumn<std::optional<QString>>("current");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("count");
    QTest::newRow("none") << std::optional<QString>() << QStringLiteral("1-10人") << 7;
    QTest::newRow("empty") << std::optional<QString>(QString()) << QStringLiteral("1-10人") << 7;
    QTest::newRow("a bucket") << std::optional<QString>(QStringLiteral("51-100人")) << QStringLiteral("1-10人") << 7;
    QTest::newRow("free text") << std::optional<QString>(QStringLiteral("200人")) << QStringLiteral("200人") << 8;
    // The leading space makes this differ from the bucket "1-10人", so it is kept as an option of
    // its own; the comparison does not trim.
    QTest::newRow("exact comparison") << std::optional<QString>(QStringLiteral(" 1-10人")) << QStringLiteral(" 1-10人")
                                      << 8;
}

void FieldChecksTest::companySizeOptionsKeepTheCurrentSize()
{
    QFETCH(std::optional<QString>, current);
    QFETCH(QString, first);
    QFETCH(int, count);
    const QStringList options = companySizeOptions(current);
    QCOMPARE(options.size(), count);
    QCOMPARE(options.first(), first);
    // Skips the added entry if there is one: a count of 8 starts at index 1, a count of 7 at index
    // 0. The buckets must follow complete and in their own order.
    QCOMPARE(options.mid(count - 7), companySizeBuckets());
    QCOMPARE(companySizeBuckets().last(), QStringLiteral("5000人以上"));
}

void FieldChecksTest::labeledFieldDrawsItsOwnLabel()
{
    // Locals are destroyed in reverse order, so the provider goes before the window, and the
    // controller outlives both.
    ThemeController controller(AppThemeMode::light);
    QWidget window;
    ThemeProvider provider(&controller, &window);
    auto *layout = new QVBoxLayout(&window);
    const LabeledField plain = buildLabeledField(&window, QStringLiteral("公司名称"), {.hint = QStringLiteral("请输入")});
    const LabeledField failing = buildLabeledField(
        &window, QStringLiteral("电话"), {.text = QStringLiteral("12"), .error = QStringLiteral("必填")});
    layout->addWidget(plain.widget);
    layout->addWidget(failing.widget);
    window.show();
    // Visibility and geometry below are meaningful only after the window is exposed and its layout
    // has run.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY(!plain.input->isMultiLine());
    QVERIFY(plain.input->labelText().isEmpty()); // no second label inside the input
    QCOMPARE(plain.input->hint(), QStringLiteral("请输入"));
    for (const LabeledField &field : {plain, failing}) {
        auto *label = field.widget->findChild<StyledLabel *>(QStringLiteral("fieldLabel"));
        QVERIFY(label);
        QVERIFY(label->isVisible());
        QCOMPARE(label->currentStyle().color, AppPalette::light().textSecondary);
        QCOMPARE(label->currentStyle().font.pixelSize(), 12);
        // QRect::bottom() is the last row inside the label, hence the extra 1. A label with top 0
        // and height 16 has bottom 15, so an input at 20 gives 20 - 15 - 1 = 4 pixels of gap.
        QCOMPARE(field.input->geometry().top() - label->geometry().bottom() - 1, 4);
    }
    QCOMPARE(failing.widget->findChild<StyledLabel *>(QStringLiteral("fieldLabel"))->plainText(), QStringLiteral("电话"));
    QCOMPARE(failing.input->error(), QStringLiteral("必填"));
    QCOMPARE(failing.input->text(), QStringLiteral("12"));
}

#include "moc_field_checks_test.cpp"
