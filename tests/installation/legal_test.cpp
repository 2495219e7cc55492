/*
 * Checks the legal documents from the inside out: the title, text and web link chosen for a type,
 * the labels made from the Markdown text, and the page opened by its route name. The first two
 * need no shown window. For the route, LegalHost registers the module, then builds a navigator
 * that looks page names up in the shell registry, so a push goes through the same lookup for the
 * user agreement and the privacy policy. The value a page leaves behind when it closes is read
 * from the awaitable that pushNamed() returned.
 */
#include "installation_tests.h"

#include "tests/account/account_fixture.h"

#include "app/installation/legal/legal_document_page.h"
#include "app/installation/installation_module.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

// Gives one "kind:text" entry per label, in the order the labels were added to the column, so one
// comparison covers kind, text and order. A label without the property shows up as ":text".
QStringList renderedKinds(QWidget *column)
{
    QStringList kinds;
    for (StyledLabel *label : column->findChildren<StyledLabel *>())
        kinds << label->property("legalKind").toString() + QLatin1Char(':') + label->text();
    return kinds;
}

// The router's named route over a root navigator, as the program has it.
struct LegalHost
{
    explicit LegalHost(AppThemeMode mode = AppThemeMode::light)
        : controller(mode)
        , theme(&controller, &window)
    {
        // Has to come before the first pushNamed(), because names are looked up in the registry at
        // the time of the push.
        registerInstallationInto(ShellRegistry::instance());
        navigator = new Navigator([](const RouteSettings &settings) {
            Route route;
            if (const NamedRoute *named = ShellRegistry::instance().route(settings.name, RouteGroup::page)) {
                // The builder and the arguments are copied into the lambda, since route.build is
                // called later, when settings may no longer exist.
                const PageBuilder build = named->build;
                const QVariantMap arguments = settings.arguments;
                route.build = [build, arguments] { return build(PageRequest{arguments}, nullptr); };
            } else {
                // A name without a page in the registry gets an empty widget, so the navigator
                // still has something to show.
                route.build = [] { return new QWidget; };
            }
            return route;
        });
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(navigator);
        navigator->start();
        AppRouter::attach(navigator, {});
        window.resize(900, 700);
        window.show();
    }
    // Detaches the router before the window destroys the navigator it holds.
    ~LegalHost() { AppRouter::attach(nullptr, {}); }

    // Null while another page is on top, such as the empty start page, so the waits test the
    // result before using it.
    LegalDocumentPage *page() const { return qobject_cast<LegalDocumentPage *>(navigator->topPage()); }

    // The provider points to controller and window, so it must stay declared after both.
    ThemeController controller;
    QWidget window;
    ThemeProvider theme;
    Navigator *navigator = nullptr;
};

} // namespace

// The title, the text and the agree button are chosen separately. "terms" has its own title but
// the built-in text of the user agreement, and only "user" has the button. An unknown type, also
// one that looks like a path, falls back to the user agreement without the button.
void LegalTest::documentTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("builtInHeading");
    QTest::addColumn<bool>("agree");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("user") << QStringLiteral("user") << QStringLiteral("用户服务协议") << QStringLiteral("# 用户服务协议") << true
                          << QStringLiteral("terms");
    QTest::newRow("privacy") << QStringLiteral("privacy") << QStringLiteral("隐私政策") << QStringLiteral("# 隐私政策") << false
                             << QStringLiteral("privacy");
    QTest::newRow("terms") << QStringLiteral("terms") << QStringLiteral("服务条款") << QStringLiteral("# 用户服务协议") << false
                           << QStringLiteral("terms");
    QTest::newRow("other") << QStringLiteral("cookies") << QStringLiteral("用户服务协议") << QStringLiteral("# 用户服务协议")
                           << false << QStringLiteral("terms");
    QTest::newRow("a path is no type") << QStringLiteral("../user") << QStringLiteral("用户服务协议")
                                       << QStringLiteral("# 用户服务协议") << false << QStringLiteral("terms");
}

void LegalTest::documentTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, title);
    QFETCH(QString, builtInHeading);
    QFETCH(bool, agree);
    QFETCH(QString, fragment);
    AccountFixture fx;
    QCOMPARE(legalDocumentTitle(type), title);
    QVERIFY(builtInLegalText(type).startsWith(builtInHeading + QLatin1Char('\n')));
    LegalDocumentPage page(type);
    // The page counts as loading from its construction on, before load() is called.
    QVERIFY(page.isLoading());
    runTask(page.load());
    QVERIFY(!page.isLoading());
    const bool hasAsset = type == u"user" || type == u"privacy" || type == u"terms";
    if (hasAsset) {
        // The type is part of the resource name: "privacy" gives
        // :/assets/docs/privacy_agreement.md. The other types have no such document and must show
        // the built-in text.
        QFile asset(QStringLiteral(":/assets/docs/") + type + QStringLiteral("_agreement.md"));
        QVERIFY(asset.open(QIODevice::ReadOnly));
        QCOMPARE(page.documentText(), QString::fromUtf8(asset.readAll()));
    } else {
        QCOMPARE(page.documentText(), builtInLegalText(type));
    }
    QCOMPARE(page.agreeButton() != nullptr, agree);
    qobject_cast<IconButton *>(page.webAction())->activate();
    // The fixture records the address, so the test sees that one press opens exactly one page.
    QCOMPARE(fx.openedUrls().size(), 1);
    QCOMPARE(fx.openedUrls().first().fragment(), fragment);
    QVERIFY(fx.openedUrls().first().path().endsWith(QStringLiteral("/legal")));
}

void LegalTest::renderer()
{
    // Ten lines give eight labels, because the empty line and the one of blanks give none. A
    // marker counts only with a blank after it, "###" is no heading here, and bold needs the whole
    // line between the asterisks. Leading blanks of a paragraph are kept.
    QWidget *column = renderLegalMarkdown(QStringLiteral("# 标题\n## 小节\n**加粗**\n- 条目\n### 三级\n#无空格\n   \n\n  缩进段落\n正文 **不** 解析"));
    QCOMPARE(renderedKinds(column),
             (QStringList{QStringLiteral("h1:标题"), QStringLiteral("h2:小节"), QStringLiteral("bold:加粗"),
                          QStringLiteral("bullet:•  条目"), QStringLiteral("paragraph:### 三级"),
                          QStringLiteral("paragraph:#无空格"), QStringLiteral("paragraph:  缩进段落"),
                          QStringLiteral("paragraph:正文 **不** 解析")}));
    const auto labels = column->findChildren<StyledLabel *>();
    QCOMPARE(labels[0]->font().pixelSize(), 24);
    QCOMPARE(labels[1]->font().pixelSize(), 18);
    QCOMPARE(labels[2]->font().weight(), QFont::Bold);
    // The column was made without a parent, so the test owns it; its labels go with it.
    delete column;
}

void LegalTest::routeAndAgreement()
{
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString suffix = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        AccountFixture fx;
        LegalHost host(mode);
        // No "agreementType": the user agreement with its agree button.
        auto pushed = host.navigator->pushNamed(QStringLiteral("/agreement"));
        QVERIFY(waitUntil([&] { return host.page() && !host.page()->isLoading(); }));
        QCOMPARE(host.page()->type(), QStringLiteral("user"));
        CorvanaButton *agree = host.page()->agreeButton();
        QVERIFY(agree && agree->isVisible() && agree->isActive());
        QCOMPARE(agree->label(), QStringLiteral("我已阅读并同意"));
        QCOMPARE(agree->targetFill(), host.controller.palette().accent);
        QVERIFY(host.window.grab().save(artifactPath(QStringLiteral("legal-user-") + suffix + QStringLiteral(".png"))));
        agree->activate();
        // Agreeing closes the page, which completes the push. The wait keeps the event loop
        // running until then, so that the result can be read on the next line.
        QVERIFY(waitUntil([&] { return pushed.isReady(); }));
        QCOMPARE(QCoro::waitFor(pushed), QVariant(true));
        auto privacy = host.navigator->pushNamed(QStringLiteral("/agreement"),
                                                 {{QStringLiteral("agreementType"), QStringLiteral("privacy")}});
        QVERIFY(waitUntil([&] { return host.page() && !host.page()->isLoading(); }));
        QVERIFY(!host.page()->agreeButton());
        QVERIFY(host.window.grab().save(artifactPath(QStringLiteral("legal-privacy-") + suffix + QStringLiteral(".png"))));
        host.navigator->pop();
        QVERIFY(waitUntil([&] { return privacy.isReady(); }));
        // Leaving the page without agreeing gives an invalid QVariant, not false, so a caller can
        // tell it from the true of the agree button.
        QVERIFY(!QCoro::waitFor(privacy).isValid());
    }
}

} // namespace corvana::test
