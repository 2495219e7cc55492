/*
 * Checks the colour palettes, the choice of palette by theme mode and platform brightness, and how
 * open widgets take a theme. A ThemeController turns the mode, and in system mode the platform's
 * answer, into one of two palette objects; a ThemeProvider attaches that controller to a widget
 * subtree, where AppPalette::of finds it. Many checks compare palette addresses, since the light
 * and dark palettes are single shared objects. FakeBrightness takes the desktop's part, and the
 * stored mode is read back from PreferencesStore. init gives each test function and data row its
 * own TestEnv.
 */
#include "app/core/preferences_store.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/app_style.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/design_enums.h"
#include "app/ui_kit/portal_brightness.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/support/test_env.h"

#include <QDBusVariant>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

using namespace corvana;

namespace {

using Role = QColor AppPalette::*;

// Stands in for the desktop's light/dark setting.
class FakeBrightness : public PlatformBrightness
{
public:
    // Starts dark. Tests that need a light platform from the beginning set this field directly,
    // before the controller is built, so that no signal is sent.
    bool dark = true;
    bool isDark() const override { return dark; }
    // Emits even when the value is unchanged, which lets a test check that the controller itself
    // ignores a repeated brightness.
    void set(bool value)
    {
        dark = value;
        Q_EMIT brightnessChanged();
    }
};

// Shows `area` at 240 x 240 over content of `contentSize`, so its bars scroll.
bool showScrolling(QScrollArea &area, QSize contentSize)
{
    // setWidget passes ownership to the scroll area, so the content needs no parent and no delete
    // here.
    auto *content = new QWidget;
    content->setFixedSize(contentSize);
    area.setWidget(content);
    area.resize(240, 240);
    area.show();
    return QTest::qWaitForWindowExposed(&area);
}

// Empty when no mode has been stored, which is how a test tells "nothing written" from a written
// value.
std::optional<QString> storedMode()
{
    return PreferencesStore::instance().getString(QStringLiteral("app_theme_mode"));
}

} // namespace

// QTest columns and QFETCH carry values as QVariant, which needs these types registered. The macro
// must stand outside any namespace, hence the lines between the helpers and the test class.
Q_DECLARE_METATYPE(Role)
Q_DECLARE_METATYPE(corvana::AppThemeMode)
Q_DECLARE_METATYPE(corvana::LayoutSize)
Q_DECLARE_METATYPE(corvana::TextStyle)

class ThemeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row too. setModeSameModeWritesNothing and the "absent" row of
    // storedModeParsing expect no stored mode, although tests before them have stored one.
    void init() { m_env = std::make_unique<test::TestEnv>(); }
    void cleanup() { m_env.reset(); }

    void paletteRoles_data();
    void paletteRoles();
    void greyLadder();
    void paletteOutsideAnyScopeIsDark();
    void scopesNestAndEndWithTheirProvider();
    void systemModeFollowsPlatform();
    void fixedModesIgnorePlatform_data();
    void fixedModesIgnorePlatform();
    void toggleLeavesSystem_data();
    void toggleLeavesSystem();
    void setModeSameModeWritesNothing();
    void storedModeParsing_data();
    void storedModeParsing();
    void darkToSystemOnDarkPlatformKeepsPaletteObject();
    void systemWithoutBindingCountsAsDark();
    void themeSwitchRestylesOpenWindow();
    void textStyles_data();
    void textStyles();
    void hanTakesTheCjkFaceAtTheTextWeight_data();
    void hanTakesTheCjkFaceAtTheTextWeight();
    void scrollBarsTakeThePalette_data();
    void scrollBarsTakeThePalette();
    void scrollBarHandleLightsUnderPointer();
    void layoutSizeBoundaries_data();
    void layoutSizeBoundaries();
    void portalSchemeParsing();

private:
    std::unique_ptr<test::TestEnv> m_env;
};

void ThemeTest::paletteRoles_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<uint>("dark");
    QTest::addColumn<uint>("light");
    // Fixes the argument types: the literals become uint and the member pointer becomes Role,
    // matching the columns exactly, as QTest demands.
    auto row = [](const char *name, Role role, uint dark, uint light) {
        QTest::newRow(name) << role << dark << light;
    };
    row("background", &AppPalette::background, 0xFF090A10, 0xFFF7F8F9);
    row("surface", &AppPalette::surface, 0xFF0F1017, 0xFFFFFFFF);
    row("surfaceRaised", &AppPalette::surfaceRaised, 0xFF14161F, 0xFFF9F9FB);
    row("surfaceHover", &AppPalette::surfaceHover, 0xFF1C1F2B, 0xFFF0F1F4);
    row("border", &AppPalette::border, 0xFF262A3D, 0xFFE7E8EB);
    row("borderStrong", &AppPalette::borderStrong, 0xFF2B3044, 0xFFD6D8DC);
    row("textPrimary", &AppPalette::textPrimary, 0xFFEFF2F7, 0xFF1C1E25);
    row("textSecondary", &AppPalette::textSecondary, 0xFF9BA3B5, 0xFF6B7280);
    row("textTertiary", &AppPalette::textTertiary, 0xFF5A6A82, 0xFF9CA1A8);
    row("accent", &AppPalette::accent, 0xFF6E67F0, 0xFF5046E5);
    row("accentStrong", &AppPalette::accentStrong, 0xFF5B50D8, 0xFF4338CA);
    // Values are alpha, red, green, blue. The tint is the accent colour at low alpha: 6E67F0 at
    // 0x26, or 38 of 255, in the dark palette, and 5046E5 at 0x1F, or 31 of 255, in the light one.
    row("accentTint", &AppPalette::accentTint, 0x266E67F0, 0x1F5046E5);
    row("info", &AppPalette::info, 0xFF34E0EF, 0xFF22D3EE);
    row("success", &AppPalette::success, 0xFF34D399, 0xFF10B981);
    row("warning", &AppPalette::warning, 0xFFFBBF24, 0xFFD97706);
    row("danger", &AppPalette::danger, 0xFFF87171, 0xFFDC2626);
    row("dangerBorder", &AppPalette::dangerBorder, 0xCCF87171, 0x99DC2626);
    row("shadow", &AppPalette::shadow, 0x80090A10, 0x0F000000);
    row("scrim", &AppPalette::scrim, 0xDD000000, 0x42000000);
    row("violet", &AppPalette::violet, 0xFF8B5CF6, 0xFF8B5CF6);
    row("onAccent", &AppPalette::onAccent, 0xFFFFFFFF, 0xFFFFFFFF);
}

void ThemeTest::paletteRoles()
{
    QFETCH(Role, role);
    QFETCH(uint, dark);
    QFETCH(uint, light);
    // The member pointer picks the same field from either palette. rgba() keeps the alpha, which
    // rgb() would replace with 255, so the translucent roles are compared in full.
    QCOMPARE((AppPalette::dark().*role).rgba(), QRgb(dark));
    QCOMPARE((AppPalette::light().*role).rgba(), QRgb(light));
    // Only the two shared colours are the same in both palettes.
    const bool shared = role == &AppPalette::violet || role == &AppPalette::onAccent;
    // Works in both directions: a role outside the shared pair fails if its two colours become
    // equal, and a shared one fails if they drift apart. A new shared colour has to be added to
    // the condition above.
    QCOMPARE(AppPalette::dark().*role == AppPalette::light().*role, shared);
}

// Each grey must stand out from the one below it: steps get lighter in the dark palette and darker
// in the light one.
void ThemeTest::greyLadder()
{
    // The order of this list is what is tested, from the page background up to the strongest
    // border.
    const QList<Role> ladder{&AppPalette::background,   &AppPalette::surface, &AppPalette::surfaceRaised,
                             &AppPalette::surfaceHover, &AppPalette::border,  &AppPalette::borderStrong};
    for (int i = 1; i < ladder.size(); ++i) {
        QVERIFY((AppPalette::dark().*ladder[i]).lightnessF() > (AppPalette::dark().*ladder[i - 1]).lightnessF());
        // The light ladder starts falling at the second step, because its surface is pure white
        // and so lighter than the background F7F8F9. From white to surfaceRaised F9F9FB and
        // onwards each step is darker.
        if (i >= 2)
            QVERIFY((AppPalette::light().*ladder[i]).lightnessF() < (AppPalette::light().*ladder[i - 1]).lightnessF());
    }
    QCOMPARE(AppPalette::light().surface, QColor(Qt::white));
    QCOMPARE(AppPalette::dark().name, QStringLiteral("深空蓝"));
    QCOMPARE(AppPalette::light().name, QStringLiteral("极光白"));
    QVERIFY(AppPalette::dark().isDark);
    QVERIFY(!AppPalette::light().isDark);
}

// AppPalette::of has a fallback, also for a null widget, while ThemeProvider::of throws when no
// provider is found. Code that may run outside a scope can therefore use the first but not the
// second.
void ThemeTest::paletteOutsideAnyScopeIsDark()
{
    QWidget orphan;
    QCOMPARE(&AppPalette::of(&orphan), &AppPalette::dark());
    QCOMPARE(&AppPalette::of(nullptr), &AppPalette::dark());
    try {
        (void)ThemeProvider::of(&orphan);
        // Reached only when nothing was thrown; QFAIL records the failure and leaves the function.
        QFAIL("expected a state error");
    } catch (const std::logic_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("ThemeProvider not found in widget tree"));
    }
}

// Follows one widget through providers that are added, replaced, deleted and moved, checking after
// each step which scope it finds.
void ThemeTest::scopesNestAndEndWithTheirProvider()
{
    // Both controllers are declared before root, so they are destroyed after the widgets and
    // providers that point at them.
    ThemeController lightMode(AppThemeMode::light);
    ThemeController darkMode(AppThemeMode::dark);
    auto root = std::make_unique<QWidget>();
    new ThemeProvider(&lightMode, root.get());
    auto *side = new QWidget(root.get());
    auto *dialog = new QWidget(root.get());
    auto *inner = new ThemeProvider(&darkMode, dialog);
    // Two levels below the dialog, so the lookup has to climb through a parent that has no
    // provider of its own.
    auto *field = new QWidget(new QWidget(dialog));
    QCOMPARE(&AppPalette::of(field), &AppPalette::dark());
    QCOMPARE(&AppPalette::of(side), &AppPalette::light());

    // A newer provider on the same root wins; the older one ending leaves it.
    auto *newer = new ThemeProvider(&lightMode, dialog);
    QCOMPARE(&AppPalette::of(field), &AppPalette::light());
    // The older provider goes while the newer one still serves the dialog; its end must not take
    // the newer scope along.
    delete inner;
    QCOMPARE(ThemeProvider::find(field), newer);
    // The newest ending ends the scope: the one above takes over.
    delete newer;
    // side has no provider yet, so both lookups must end at the one on root.
    QCOMPARE(ThemeProvider::find(field), ThemeProvider::find(side));

    // A provider moved off its root ends its scope with the root.
    auto *moved = new ThemeProvider(&darkMode, side);
    QObject keeper;
    // The new parent keeps the provider alive when root is destroyed below. What remains is a
    // living provider whose scope widget is gone.
    moved->setParent(&keeper);
    root.reset();
    // Proves that the provider survived, so the lookups below really run with it still around.
    QCOMPARE(keeper.children().size(), 1);
    // New widgets take the freed addresses: none may find an ended scope.
    std::vector<std::unique_ptr<QWidget>> later;
    // Keeping all 64 widgets alive at once gives each an address of its own, which makes it likely
    // that some land where the destroyed widgets were. A registry keyed by a stale pointer would
    // show up here.
    for (int i = 0; i < 64; ++i)
        later.push_back(std::make_unique<QWidget>());
    for (const auto &widget : later)
        QCOMPARE(ThemeProvider::find(widget.get()), nullptr);
}

// In system mode a change of platform brightness swaps the palette and sends both signals once
// each; a repeat of the same brightness sends neither a second time.
void ThemeTest::systemModeFollowsPlatform()
{
    FakeBrightness platform;
    platform.dark = false;
    // Declared after the platform, so the controller is destroyed first and does not outlive the
    // object it listens to.
    ThemeController controller(AppThemeMode::system, &platform);
    QCOMPARE(&controller.palette(), &AppPalette::light());
    QVERIFY(controller.isFollowing());

    QSignalSpy changed(&controller, &ThemeController::changed);
    QSignalSpy themeChanged(&controller, &ThemeController::themeChanged);
    platform.set(true);
    QCOMPARE(&controller.palette(), &AppPalette::dark());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(themeChanged.count(), 1);
    platform.set(true); // same brightness again
    QCOMPARE(changed.count(), 1);
}

void ThemeTest::fixedModesIgnorePlatform_data()
{
    QTest::addColumn<AppThemeMode>("mode");
    QTest::newRow("dark") << AppThemeMode::dark;
    QTest::newRow("light") << AppThemeMode::light;
}

void ThemeTest::fixedModesIgnorePlatform()
{
    QFETCH(AppThemeMode, mode);
    FakeBrightness platform;
    ThemeController controller(mode, &platform);
    // Kept as a pointer, so the last comparison asks for the very same palette object and not just
    // equal colours.
    const AppPalette *before = &controller.palette();
    QVERIFY(!controller.isFollowing());
    QSignalSpy changed(&controller, &ThemeController::changed);
    // The platform starts dark, so this turns it light and sends the signal; a controller that
    // followed it would report a change.
    platform.set(!platform.dark);
    controller.onPlatformBrightnessChanged(); // even a direct call is ignored
    QCOMPARE(changed.count(), 0);
    QCOMPARE(&controller.palette(), before);
}

void ThemeTest::toggleLeavesSystem_data()
{
    QTest::addColumn<bool>("platformDark");
    QTest::addColumn<QString>("stored");
    QTest::newRow("dark platform") << true << QStringLiteral("light");
    QTest::newRow("light platform") << false << QStringLiteral("dark");
}

// Toggling out of system mode goes to the opposite of what is on screen, not to a fixed mode: on a
// dark platform the palette shown is dark, so the result is a fixed, stored "light".
void ThemeTest::toggleLeavesSystem()
{
    QFETCH(bool, platformDark);
    QFETCH(QString, stored);
    FakeBrightness platform;
    platform.dark = platformDark;
    ThemeController controller(AppThemeMode::system, &platform);
    controller.toggle();
    QCOMPARE(storedMode(), stored);
    QVERIFY(controller.mode() != AppThemeMode::system);
    QVERIFY(!controller.isFollowing());
    QCOMPARE(controller.palette().isDark, !platformDark);
}

void ThemeTest::setModeSameModeWritesNothing()
{
    ThemeController controller(AppThemeMode::light);
    QSignalSpy changed(&controller, &ThemeController::changed);
    controller.setMode(AppThemeMode::light);
    QCOMPARE(changed.count(), 0);
    // Still empty, so neither building the controller nor setting the mode it already has wrote to
    // the store. Only the real change below does.
    QVERIFY(!storedMode().has_value());
    controller.setMode(AppThemeMode::dark);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(storedMode(), QStringLiteral("dark"));
}

void ThemeTest::storedModeParsing_data()
{
    QTest::addColumn<QString>("stored"); // null: no stored value
    QTest::addColumn<AppThemeMode>("mode");
    // No stored value and an unknown word both fall back to dark, not to system.
    QTest::newRow("absent") << QString() << AppThemeMode::dark;
    QTest::newRow("unknown") << QStringLiteral("blue") << AppThemeMode::dark;
    QTest::newRow("light") << QStringLiteral("light") << AppThemeMode::light;
    QTest::newRow("system") << QStringLiteral("system") << AppThemeMode::system;
    QTest::newRow("dark") << QStringLiteral("dark") << AppThemeMode::dark;
}

void ThemeTest::storedModeParsing()
{
    QFETCH(QString, stored);
    QFETCH(AppThemeMode, mode);
    // isNull and not isEmpty: a null string marks the row where nothing is written, while an empty
    // one would be stored as a value.
    if (!stored.isNull())
        QVERIFY(PreferencesStore::instance().setString(QStringLiteral("app_theme_mode"), stored));
    QCOMPARE(loadThemeMode(), mode);
    // This text is a different spelling from the stored one, which is plain "system"; the two must
    // not be mixed up when saving.
    QCOMPARE(appThemeModeText(AppThemeMode::system), QStringLiteral("AppThemeMode.system"));
}

// Separates the two signals: changed reports a new mode, themeChanged a new palette. Going from
// fixed dark to system on a dark platform alters the first but not the second.
void ThemeTest::darkToSystemOnDarkPlatformKeepsPaletteObject()
{
    FakeBrightness platform;
    ThemeController controller(AppThemeMode::dark, &platform);
    QWidget root;
    ThemeProvider provider(&controller, &root);
    QSignalSpy changed(&controller, &ThemeController::changed);
    QSignalSpy themeChanged(&controller, &ThemeController::themeChanged);
    controller.setMode(AppThemeMode::system);
    QCOMPARE(changed.count(), 1);      // listeners hear about the mode
    QCOMPARE(themeChanged.count(), 0); // but dependants need not restyle
    QCOMPARE(&provider.palette(), &AppPalette::dark());
    QVERIFY(controller.isFollowing());
}

// System mode without a platform to ask shows dark and does not count as following, though the
// mode is already system.
void ThemeTest::systemWithoutBindingCountsAsDark()
{
    ThemeController controller(AppThemeMode::system, nullptr);
    QCOMPARE(&controller.palette(), &AppPalette::dark());
    QVERIFY(!controller.isFollowing());
    FakeBrightness platform;
    platform.dark = false;
    // Takes effect at once: the platform's present value is read here, with no need to wait for
    // its next signal.
    controller.setPlatform(&platform); // the binding appears later
    QVERIFY(controller.isFollowing());
    QCOMPARE(&controller.palette(), &AppPalette::light());
}

void ThemeTest::themeSwitchRestylesOpenWindow()
{
    ThemeController controller(AppThemeMode::dark);
    QWidget root;
    // Declared after root, so the provider ends first, while the widget it serves still exists.
    ThemeProvider provider(&controller, &root);
    auto *layout = new QVBoxLayout(&root);
    auto *label = new StyledLabel(QStringLiteral("标题"), [](const AppPalette &p) { return AppTextStyles::title(p); });
    auto *button = new CorvanaButton(QStringLiteral("保存"), [] {}, CorvanaButtonVariant::secondary);
    layout->addWidget(label);
    layout->addWidget(button);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    // Neither widget was given a palette; each found the provider through its parents once the
    // layout had placed it under root.
    QCOMPARE(label->palette().color(QPalette::WindowText), AppPalette::dark().textPrimary);
    QCOMPARE(&ThemeProvider::of(button), &controller);

    controller.setMode(AppThemeMode::light);
    // Read straight after setMode with no events processed in between, so the restyling must
    // happen within that call.
    QCOMPARE(label->palette().color(QPalette::WindowText), AppPalette::light().textPrimary);
    QCOMPARE(root.palette().color(QPalette::Window), AppPalette::light().background);
    QCOMPARE(button->targetForeground(), AppPalette::light().textSecondary);
    // Painted afresh, so this proves the picture changed and not just the palette values. The
    // pixel at 1,1 lies in the layout's margin, where no child covers the background.
    const QImage shot = root.grab().toImage();
    QCOMPARE(shot.pixelColor(1, 1), AppPalette::light().background);
}

// Also feeds hanTakesTheCjkFaceAtTheTextWeight, so a style added here is checked for its Han face
// as well.
void ThemeTest::textStyles_data()
{
    QTest::addColumn<TextStyle>("style");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QColor>("color");
    const AppPalette &p = AppPalette::light();
    QTest::newRow("caption") << AppTextStyles::caption(p) << 12 << 400 << p.textSecondary;
    QTest::newRow("captionStrong") << AppTextStyles::captionStrong(p) << 12 << 600 << p.textSecondary;
    QTest::newRow("label") << AppTextStyles::label(p) << 11 << 600 << p.textTertiary;
    QTest::newRow("body") << AppTextStyles::body(p) << 14 << 500 << p.textPrimary;
    // The two action styles are free functions beside AppTextStyles, but keep the same family
    // order and so pass the same checks.
    QTest::newRow("muted") << actionTextStyleMuted(p) << 14 << 400 << p.textSecondary;
    QTest::newRow("primary") << actionTextStylePrimary(p) << 15 << 400 << p.textPrimary;
    QTest::newRow("title") << AppTextStyles::title(p) << 20 << 600 << p.textPrimary;
}

void ThemeTest::textStyles()
{
    QFETCH(TextStyle, style);
    QFETCH(int, size);
    QFETCH(int, weight);
    QFETCH(QColor, color);
    QCOMPARE(style.font.pixelSize(), size);
    QCOMPARE(int(style.font.weight()), weight);
    QCOMPARE(style.color, color);
    // The desktop's Latin family first (the family its alias stands for), the CJK family after it.
    const QString latin = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    // Order matters: Qt takes each character from the first family that has it, so Latin text uses
    // the desktop's face and Han characters reach the CJK one. Reversed, the CJK face would draw
    // the Latin letters too.
    QCOMPARE(style.font.families().first(), latin);
    QCOMPARE(style.font.families().last(), kCjkFontFamily);
}

void ThemeTest::hanTakesTheCjkFaceAtTheTextWeight_data()
{
    textStyles_data();
}

// Regression: Han characters in mixed text came from a fallback face (a
// Japanese one, heavier than the Latin around it in some weights).
void ThemeTest::hanTakesTheCjkFaceAtTheTextWeight()
{
    QFETCH(TextStyle, style);
    // Without the family installed some fallback face would draw the Han text, and the result
    // would say nothing about the style.
    if (!QFontDatabase::families().contains(kCjkFontFamily))
        QSKIP("the CJK family is not installed (scripts/setup installs it)");
    QTextLayout layout(QStringLiteral("Beta 云帆 Logistics"), style.font);
    // glyphRuns has something to return only after a line was created between beginLayout and
    // endLayout.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::optional<QRawFont> latin;
    std::optional<QRawFont> han;
    // Sorts runs by the face that really drew them, not by script. Han text drawn by another face
    // therefore lands in latin, leaves han empty and fails the check below.
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (run.rawFont().familyName() == kCjkFontFamily)
            han = run.rawFont();
        else
            latin = run.rawFont();
    }
    QVERIFY2(han, "no Han run drawn in the CJK family");
    // Empty when the CJK family drew the Latin letters too; there is then no second face to
    // compare weights with.
    if (latin) {
        const bool latinBold = latin->styleName().contains(QStringLiteral("Bold"));
        // Compares whether both style names contain "Bold", which also matches "SemiBold", so a
        // 600 style passes when each family supplies its own kind of bold.
        QCOMPARE(han->styleName().contains(QStringLiteral("Bold")), latinBold);
    }
}

void ThemeTest::scrollBarsTakeThePalette_data()
{
    QTest::addColumn<bool>("dark");
    // True puts a scope on the scroll area itself; false leaves it to an application-wide provider
    // made before the area exists.
    QTest::addColumn<bool>("ownScope");
    QTest::newRow("dark, own scope") << true << true;
    QTest::newRow("light, own scope") << false << true;
    // Regression: a dialog window opened after the application scope got Qt's
    // stock light scroll bar on the dark theme.
    QTest::newRow("dark, window opened later") << true << false;
    QTest::newRow("light, window opened later") << false << false;
}

void ThemeTest::scrollBarsTakeThePalette()
{
    QFETCH(bool, dark);
    QFETCH(bool, ownScope);
    const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
    ThemeController controller(dark ? AppThemeMode::dark : AppThemeMode::light);
    std::unique_ptr<ThemeProvider> applicationScope;
    if (!ownScope)
        applicationScope = std::make_unique<ThemeProvider>(&controller, nullptr);
    // Declared after the provider, which makes it a window opened later; it is also destroyed
    // before the provider and the controller.
    QScrollArea area;
    if (ownScope)
        scopeToPalette(&area, palette);
    // At 600 x 1600 the content is larger than the 240 x 240 area both ways, so both bars show and
    // leave a corner square between them.
    QVERIFY(showScrolling(area, QSize(600, 1600)));
    QScrollBar *bar = area.verticalScrollBar();
    QVERIFY(bar->isVisible() && area.horizontalScrollBar()->isVisible());

    const QImage shot = area.grab().toImage();
    // The picture is of the whole area, so positions on the bar are converted to the area's
    // coordinates before a pixel is read.
    const QPoint origin = bar->mapTo(&area, QPoint(0, 0));
    const int x = origin.x() + bar->width() / 2;
    // The view shows about a seventh of the content's height, so the handle is short and sits at
    // the top. Three pixels above the bar's end there is bare track.
    QCOMPARE(shot.pixelColor(x, origin.y() + bar->height() - 3), palette.surface); // the track
    QCOMPARE(shot.pixelColor(x, origin.y() + 12), palette.borderStrong);         // the handle, at the top
    // Comes out as x and two pixels below the bar's end: under the vertical bar and beside the
    // horizontal one, the square that belongs to neither.
    const QPoint corner = origin + QPoint(x - origin.x(), bar->height() + 2);
    QCOMPARE(shot.pixelColor(corner), palette.surface);
    // Theme and scope both go into the name, for example scroll-bar-dark-late.png, so the four
    // rows do not overwrite each other's picture.
    QVERIFY(shot.save(test::artifactPath(QStringLiteral("scroll-bar-") + (dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                         + (ownScope ? QString() : QStringLiteral("-late")) + QStringLiteral(".png"))));
}

void ThemeTest::scrollBarHandleLightsUnderPointer()
{
    QScrollArea area;
    scopeToPalette(&area, AppPalette::dark());
    QVERIFY(showScrolling(area, QSize(200, 1600)));
    QScrollBar *bar = area.verticalScrollBar();
    // The same point serves for the pointer and for the colour sample: 12 px down is inside the
    // handle while the view is scrolled to the top.
    const QPoint onHandle(bar->width() / 2, 12);
    // Grabs a new picture on each call. QTRY_COMPARE evaluates it repeatedly, so a stored colour
    // would never change.
    auto handleColour = [&] { return bar->grab().toImage().pixelColor(onHandle); };
    QCOMPARE(handleColour(), AppPalette::dark().borderStrong);
    QTest::mouseMove(bar, onHandle);
    QTRY_COMPARE(handleColour(), AppPalette::dark().textTertiary);
}

void ThemeTest::layoutSizeBoundaries_data()
{
    QTest::addColumn<double>("width"); // negative: undefined
    QTest::addColumn<LayoutSize>("size");
    QTest::newRow("767.9") << 767.9 << LayoutSize::mobile;
    // Each limit belongs to the larger class: 767.9 is still mobile and 768 is tablet; 1099.9 is
    // tablet and 1100 desktop.
    QTest::newRow("768") << 768.0 << LayoutSize::tablet;
    QTest::newRow("1099.9") << 1099.9 << LayoutSize::tablet;
    QTest::newRow("1100") << 1100.0 << LayoutSize::desktop;
    QTest::newRow("undefined") << -1.0 << LayoutSize::desktop;
}

void ThemeTest::layoutSizeBoundaries()
{
    QFETCH(double, width);
    QFETCH(LayoutSize, size);
    // QTest rows hold a plain double here, so the negative marker is turned into an empty optional
    // at the call. An unknown width counts as desktop.
    QCOMPARE(layoutSizeForWidth(width < 0 ? std::nullopt : std::optional<double>(width)), size);
}

void ThemeTest::portalSchemeParsing()
{
    // Read() answers a variant wrapped in a variant.
    const QVariant nested = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(1u)))));
    // Both wrappers have to come off to reach the 1; the next line shows that a bare number is
    // accepted as well.
    QCOMPARE(PortalBrightness::schemeFromVariant(nested), std::optional<uint>(1u));
    QCOMPARE(PortalBrightness::schemeFromVariant(QVariant(2u)), std::optional<uint>(2u));
    // A number out of the accepted range and a value of the wrong type both give an empty result,
    // not a default scheme.
    QCOMPARE(PortalBrightness::schemeFromVariant(QVariant(7u)), std::nullopt);
    QCOMPARE(PortalBrightness::schemeFromVariant(QVariant(QStringLiteral("x"))), std::nullopt);
}

// The test class exists only in this source file, so a caller elsewhere starts it through this
// function. The result is qExec's: zero when all tests passed. Because of Q_OBJECT here, the
// generated .moc has to be included at the end.
int runThemeTests(int argc, char **argv)
{
    ThemeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "theme_test.moc"
