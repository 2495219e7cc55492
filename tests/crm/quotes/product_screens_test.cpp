/*
 * Drives the product catalogue page and its form dialog through real widgets in a themed window,
 * and checks rows, views, field errors, banners and saved values. Tests begin on a fresh
 * SyncFixture in local data mode; those that need server replies turn that mode off and set their
 * fake routes before they build a CatalogueHost, since the page starts to load as soon as it is
 * hosted. Dialogs are reached through the topmost route, so one test's leftovers would be taken
 * for the next test's dialog, and cleanup closes them.
 */
#include "quotes_test.h"

#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/crm/quotes/ui/product_catalog_page.h"
#include "app/ui_kit/app_palette.h"
#include "app/crm/quotes/ui/product_form_dialog.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "screens_fixture.h"
#include "tests/support/fake_quote_routes.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace corvana::test {

// Answers the confirmation on top of the route stack; the quotation tests use it too, hence its
// place outside the unnamed namespace. The caller first starts the task that asks and keeps it in
// a local, then calls this. A QVERIFY that fails here leaves only this function, so the calling
// test records the failure and runs on.
void answerConfirm(bool confirm)
{
    // Any topmost route ends the wait, so with another dialog already open the question must be on
    // top before this call.
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *button = DialogRoute::topmost()->findChild<Clickable *>(confirm ? QStringLiteral("confirmButton")
                                                                          : QStringLiteral("cancelButton"));
    QVERIFY(button);
    button->activate();
    // Lets the event loop run, so the task waiting for the answer can go on before the caller's
    // next check.
    QTest::qWait(20);
}

namespace {

struct CatalogueHost
{
    explicit CatalogueHost(bool dark = false)
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1100, 760))
    {
        page = new ProductCatalogPage;
        host.column->addWidget(page);
        (void)host.show();
    }
    // Waits for the load in flight to end, be it the first one or a reload. A failed load counts
    // as settled too; the tests tell the two apart by shownView and the banners.
    [[nodiscard]] bool settled() const
    {
        return waitUntil([this] { return !page->isLoading(); });
    }
    ThemedWindow host;
    ProductCatalogPage *page = nullptr;
};

// An empty product opens a blank form, a given one a filled form. The opening task is let go on
// return, so tests follow the dialog through the returned pointer, which is null when no form came
// up.
ProductFormDialog *openForm(ProductCatalogPage *page, std::optional<Product> product)
{
    auto opening = page->openProductDialog(std::move(product));
    Q_UNUSED(opening);
    waitUntil([] { return topmostIn<ProductFormDialog>() != nullptr; });
    return topmostIn<ProductFormDialog>();
}

// Replaces the field's text by way of the clipboard, which runs the line edit's own input handling
// as a user's paste would. The selection comes first, or the text would be inserted into what is
// there. It overwrites the clipboard.
void paste(FormTextField *field, const QString &text)
{
    field->lineEdit()->setFocus();
    field->lineEdit()->selectAll();
    QApplication::clipboard()->setText(text);
    field->lineEdit()->paste();
}

} // namespace

void ProductScreensTest::init()
{
    m_fixture = std::make_unique<SyncFixture>();
    useLocalDataMode(true);
}

// Runs after every test and data row, also when a check failed midway. Open dialogs go first,
// while the fixture they may read still exists. The loop relies on finish taking a route off the
// top.
void ProductScreensTest::cleanup()
{
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(0);
    ShellRegistry::instance().reset();
    useLocalDataMode(true);
    m_fixture.reset();
}

// An expected message left empty means that the field passes. The row past the ceiling exceeds it
// by one hundredth: 999999999999 passes in both fields, 999999999999.01 fails in both.
void ProductScreensTest::priceChecks_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("cost");
    // The base price is required and the cost price is not, so the same empty input gives one
    // message.
    QTest::newRow("empty") << QString() << false << QString() << QStringLiteral("请输入单价") << QString();
    QTest::newRow("1.2.3") << QStringLiteral("1.2.3") << false << QStringLiteral("1.2.3")
                           << QStringLiteral("请输入合法数字") << QStringLiteral("请输入合法数字");
    QTest::newRow("dot") << QStringLiteral(".") << false << QStringLiteral(".") << QStringLiteral("请输入合法数字")
                         << QStringLiteral("请输入合法数字");
    // A paste loses the characters a price cannot hold: -1 keeps 1, and 1e3 keeps 13 rather than
    // turning into 1000.
    QTest::newRow("pasted -1") << QStringLiteral("-1") << true << QStringLiteral("1") << QString() << QString();
    QTest::newRow("pasted 1e3") << QStringLiteral("1e3") << true << QStringLiteral("13") << QString() << QString();
    QTest::newRow("ceiling") << QStringLiteral("999999999999") << false << QStringLiteral("999999999999") << QString()
                             << QString();
    QTest::newRow("past the ceiling") << QStringLiteral("999999999999.01") << false
                                      << QStringLiteral("999999999999.01")
                                      << QStringLiteral("单价过大，请检查后重新输入")
                                      << QStringLiteral("成本价过大，请检查后重新输入");
}

void ProductScreensTest::priceChecks()
{
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(QString, kept);
    QFETCH(QString, base);
    QFETCH(QString, cost);
    CatalogueHost h;
    QVERIFY(h.settled());
    ProductFormDialog *form = openForm(h.page, std::nullopt);
    QVERIFY(form);
    form->nameField()->setText(QStringLiteral("服务器"));
    for (FormTextField *field : {form->basePriceField(), form->costPriceField()}) {
        if (pasted)
            paste(field, input);
        else
            field->setText(input);
        QCOMPARE(field->text(), kept);
    }
    // A form that saved closes and may be gone by the time submit returns.
    const QPointer<ProductFormDialog> alive(form);
    QVERIFY(runTask(form->submit()));
    // Worked out from the expected messages, not from the form, so the checks below test the form
    // against the data row.
    const bool saved = base.isEmpty() && cost.isEmpty();
    if (alive) {
        QCOMPARE(alive->basePriceField()->error(), base);
        QCOMPARE(alive->costPriceField()->error(), cost);
    } else {
        QVERIFY(saved);
    }
    // A passing form saved and closed; a failing one sent nothing.
    QCOMPARE(topmostIn<ProductFormDialog>() == nullptr, saved);
    QVERIFY(waitUntil([&] { return h.page->products().size() == std::size_t(saved ? 1 : 0) && !h.page->isLoading(); }));
}

void ProductScreensTest::formOpensAndSaves()
{
    Product p;
    p.id = QStringLiteral("p1");
    p.name = QStringLiteral("旧名");
    p.basePrice = 12;
    p.attributes = {{QStringLiteral("版本"), QStringLiteral("Pro")}};
    useLocalDataMode(false);
    quote_routes::routeProducts(m_fixture->backend(), Json::array({quote_routes::productJson(p.id, p.name, 12)}));
    // The list loads but commands on p1 answer 500, which the submit at the end runs into.
    quote_routes::routeProductCommands(m_fixture->backend(), p.id, 500);
    CatalogueHost h;
    QVERIFY(h.settled());
    const int loads = h.page->loads();
    ProductFormDialog *form = openForm(h.page, p);
    QVERIFY(form);
    QCOMPARE(form->basePriceField()->text(), QStringLiteral("12.00"));
    QCOMPARE(form->costPriceField()->text(), QString());
    QCOMPARE(form->attributeRowCount(), 1);
    // The last remaining attribute row cannot be removed; with four rows the same button works.
    QVERIFY(!form->attributeRemove(0)->isEnabled());
    form->addAttributeRow();
    form->addAttributeRow();
    form->addAttributeRow();
    QVERIFY(form->attributeRemove(0)->isEnabled());
    // (版本, "") kept at the first place with the later value; ("", Pro) dropped.
    form->attributeName(0)->setText(QStringLiteral("版本"));
    form->attributeValue(0)->setText(QString());
    form->attributeName(1)->setText(QString());
    form->attributeValue(1)->setText(QStringLiteral("Pro"));
    form->attributeName(2)->setText(QStringLiteral("颜色"));
    form->attributeValue(2)->setText(QStringLiteral("黑"));
    // The blanks around the name are trimmed before names are compared, so row 3 hits the entry
    // row 0 made and replaces its empty value without moving it.
    form->attributeName(3)->setText(QStringLiteral(" 版本 "));
    form->attributeValue(3)->setText(QStringLiteral("企业版"));
    const auto fields = form->productFields();
    QVERIFY(fields);
    QCOMPARE(json::dump((*fields)["attributes"]), QStringLiteral(R"({"版本":"企业版","颜色":"黑"})"));
    QVERIFY((*fields)["code"].is_null());

    // Cancel closes without a reload.
    form->cancelButton()->activate();
    QVERIFY(waitUntil([] { return topmostIn<ProductFormDialog>() == nullptr; }));
    QTest::qWait(50);
    QCOMPARE(h.page->loads(), loads);

    // A refused save keeps every input and gives the buttons back.
    form = openForm(h.page, p);
    form->nameField()->setText(QStringLiteral("新名"));
    QVERIFY(runTask(form->submit()));
    QVERIFY(topmostIn<ProductFormDialog>() == form);
    QCOMPARE(form->nameField()->text(), QStringLiteral("新名"));
    QVERIFY(!form->isSaving());
    QVERIFY(form->saveButton()->isEnabled());
    QVERIFY(shownBanners(&h.host.window).join(u';').contains(QStringLiteral("保存失败，请稍后重试")));
    QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("product_form_failed_light.png")));
}

void ProductScreensTest::catalogueOfManyProducts()
{
    // Ids run from p000 to p200 and names from 产品0 to 产品200, so a search for 产品200 has a single
    // match.
    for (int i = 0; i < 201; ++i)
        seedProduct(*m_fixture, QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("产品%1").arg(i), 10 + i,
                    std::nullopt, i);
    seedProduct(*m_fixture, QStringLiteral("x1"), QStringLiteral("Office Pro"), 5, std::nullopt, 300);
    seedProduct(*m_fixture, QStringLiteral("x2"), QStringLiteral("键盘"), 5, QStringLiteral("KB-PRO-1"), 301);
    CatalogueHost h;
    QVERIFY(h.settled());
    QCOMPARE(h.page->products().size(), std::size_t(203));
    h.page->setSearchText(QStringLiteral("产品200"));
    QCOMPARE(h.page->rows().size(), 1);
    QCOMPARE(h.page->rows().front()->product().id, QStringLiteral("p200"));
    h.page->setSearchText(QStringLiteral("pro"));
    // One match comes from the name Office Pro, the other from KB-PRO-1, as 键盘 holds no such
    // letters; case does not count.
    QCOMPARE(h.page->filteredProducts().size(), std::size_t(2));
    h.page->setSearchText(QStringLiteral("没有这个"));
    QCOMPARE(h.page->shownView(), h.page->noMatchView());

    // The 201st is edited and archived.
    h.page->setSearchText(QStringLiteral("产品200"));
    ProductFormDialog *form = openForm(h.page, h.page->rows().front()->product());
    form->basePriceField()->setText(QStringLiteral("99.5"));
    QVERIFY(runTask(form->submit()));
    QVERIFY(waitUntil([&] { return !h.page->rows().isEmpty() && h.page->rows().front()->product().basePrice == 99.5; }));
    auto archiving = h.page->confirmArchiveProduct(h.page->rows().front()->product());
    answerConfirm(true);
    QVERIFY(waitUntil([&] { return h.page->products().size() == 202 && !h.page->isLoading(); }));
    // The search still stands and its only match is gone: 202 products remain, none of them shown.
    QCOMPARE(h.page->shownView(), h.page->noMatchView());
}

void ProductScreensTest::catalogueFailures()
{
    useLocalDataMode(false);
    quote_routes::routeProducts(m_fixture->backend(), Json::array(), 500);
    {
        // Without rows: the error view and no toast.
        CatalogueHost h;
        QVERIFY(h.settled());
        QCOMPARE(h.page->shownView(), h.page->errorView());
        QVERIFY(shownBanners(&h.host.window).isEmpty());
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("catalogue_error_light.png")));
    }
    Json three = Json::array();
    for (int i = 0; i < 3; ++i)
        three.push_back(quote_routes::productJson(QStringLiteral("c%1").arg(i), QStringLiteral("云产品%1").arg(i), 10));
    quote_routes::routeProducts(m_fixture->backend(), three);
    // Dark runs first because the light pass ends by making the route fail, which would leave a
    // later host without rows.
    for (bool dark : {true, false}) {
        CatalogueHost h(dark);
        QVERIFY(h.settled());
        QCOMPARE(h.page->rows().size(), 3);
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("catalogue_rows_%1.png").arg(paletteSuffix(dark))));
        QCOMPARE(h.page->rows().front()->typeChip()->tone(), AppPalette::of(h.page).success);
        if (dark)
            continue;
        quote_routes::routeProducts(m_fixture->backend(), Json::array(), 500);
        auto reloading = h.page->reloadProductCatalog();
        // Read before the event loop turns again, so the reload is still under way; the old rows
        // must stay during it and after its failure.
        QVERIFY(h.page->busyRing()->isVisibleTo(&h.host.window));
        QCOMPARE(h.page->rows().size(), 3);
        QVERIFY(h.settled());
        QCOMPARE(h.page->rows().size(), 3);
        QVERIFY(shownBanners(&h.host.window).join(u';').contains(QStringLiteral("产品目录刷新失败，请检查网络后重试")));
    }
}

void ProductScreensTest::catalogueRowsShowWholeLines()
{
    useLocalDataMode(false);
    Json plain = quote_routes::productJson(QStringLiteral("a1"), QStringLiteral("Cloud Suite Basic"), 800);
    Json full = quote_routes::productJson(QStringLiteral("a2"), QStringLiteral("Cloud Suite Pro"), 12800);
    full["code"] = "CS-PRO";
    full["unit_of_measure"] = "year";
    full["attributes"] = Json{{"Edition", "Pro"}, {"Seats", "50"}};
    Json both = Json::array();
    both.push_back(plain);
    both.push_back(full);
    quote_routes::routeProducts(m_fixture->backend(), both);
    for (bool dark : {false, true}) {
        CatalogueHost h(dark);
        QVERIFY(h.settled());
        QCOMPARE(h.page->rows().size(), 2);
        QTest::qWait(20);
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("catalogue_attributes_%1.png").arg(paletteSuffix(dark))));
        for (ProductCatalogRow *row : h.page->rows()) {
            auto *name = row->findChild<StyledLabel *>(QStringLiteral("productName"));
            QVERIFY(name);
            // The whole name, never cut while the row has room for it.
            QCOMPARE(name->text(), row->product().name);
            QVERIFY(name->width() >= name->fontMetrics().horizontalAdvance(row->product().name));
        }
        // The chips and the code add their lines, and nothing more.
        const int plainHeight = h.page->rows().at(0)->height();
        // Row 0 is the plain product, row 1 the one with code, unit and attributes; the page keeps
        // the order of the reply.
        const int fullHeight = h.page->rows().at(1)->height();
        // Two extra lines of 28 pixels are the limit: a plain row of 60 would allow 116.
        QVERIFY2(fullHeight - plainHeight <= 2 * 28, qPrintable(QStringLiteral("%1 vs %2").arg(fullHeight).arg(plainHeight)));
    }
}

void ProductScreensTest::emptyCatalogue()
{
    for (bool dark : {false, true}) {
        CatalogueHost h(dark);
        QVERIFY(h.settled());
        QCOMPARE(h.page->shownView(), h.page->emptyView());
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("catalogue_empty_%1.png").arg(paletteSuffix(dark))));
        // A search of blanks over an empty catalogue says nothing matched.
        h.page->setSearchText(QStringLiteral("  "));
        QCOMPARE(h.page->shownView(), h.page->noMatchView());
        if (!dark) {
            ProductFormDialog *form = openForm(h.page, std::nullopt);
            QVERIFY(form);
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("product_form_light.png")));
            form->cancelButton()->activate();
        }
    }
}

} // namespace corvana::test
