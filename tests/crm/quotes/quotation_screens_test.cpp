/*
 * Drives the quotation wizard, the paged list, the detail dialog and the edit dialog in real
 * windows, on the local store or on fake server routes. Wizard tests start in local mode, list and
 * detail tests in cloud mode, and a test that needs the other mode switches before it builds its
 * widgets. A ReplyHold can keep an older answer back until a newer one has landed, which is how
 * tests check that late answers are dropped. A task that asks the user stays in a local while
 * answerConfirm replies.
 */
#include "quotes_test.h"

#include "app/core/revision_notifier.h"
#include "app/crm/clients/detail/client_detail_header.h"
#include "app/crm/clients/hub/client_hub.h"
#include "app/crm/quotes/quote_data_source.h"
#include "app/crm/quotes/quotes_module.h"
#include "app/crm/quotes/ui/quotation_detail_dialog.h"
#include "app/crm/quotes/ui/quotation_wizard.h"
#include "app/crm/quotes/ui/quotations_section.h"
#include "app/crm/quotes/ui/quote_view.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toggle_switch.h"
#include "screens_fixture.h"
#include "tests/support/fake_client_routes.h"
#include "tests/support/fake_quote_routes.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QTest>
#include <QUrlQuery>

#include <functional>

namespace corvana::test {

namespace {

const QString quotationsPath = QStringLiteral("/api/v1/quotations");

template <typename W>
struct Hosted
{
    explicit Hosted(bool dark = false) : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1200, 820)) {}
    ThemedWindow host;
};

// Opens the wizard and gives back its pointer, or null when it did not come up. An id with a name
// preselects that customer; the task behind the dialog is not followed.
QuotationWizard *openWizard(QWidget *context, std::optional<QString> id = {}, std::optional<QString> name = {})
{
    auto showing = QuotationWizard::show(context, std::move(id), std::move(name));
    Q_UNUSED(showing);
    waitUntil([] { return topmostIn<QuotationWizard>() != nullptr; });
    return topmostIn<QuotationWizard>();
}

// The detail dialog over `context` once it has loaded (and `ready` holds).
QuotationDetailDialog *openLoadedDetail(QWidget *context, const QString &id,
                                        const std::function<bool(QuotationDetailDialog *)> &ready = {})
{
    auto showing = QuotationDetailDialog::show(context, id);
    Q_UNUSED(showing);
    // Filled in by the predicate, and looked up again on each try because the dialog may not be on
    // top at first.
    QuotationDetailDialog *d = nullptr;
    waitUntil([&] {
        d = topmostIn<QuotationDetailDialog>();
        return d && !d->isLoading() && (!ready || ready(d));
    });
    // Null when the dialog never came up or is still loading, so callers verify the pointer before
    // use.
    return d && !d->isLoading() ? d : nullptr;
}

// Numbers rows from `from`: a count of 1 starting at 50 gives the single row q50 with the number
// QUO-50, as a second page would hold it.
Json quotations(int count, const QString &status = QStringLiteral("draft"), int from = 0)
{
    Json list = Json::array();
    for (int i = from; i < from + count; ++i)
        list.push_back(quote_routes::quotationJson(QStringLiteral("q%1").arg(i), QStringLiteral("QUO-%1").arg(i),
                                                   QStringLiteral("k1"), status));
    return list;
}

// The total is given apart from the list, so a reply can claim more rows than it carries, such as
// 50 rows of 500.
QByteArray quotationsBody(const Json &list, qint64 total)
{
    Json body = Json::object();
    body["quotations"] = list;
    body["total"] = total;
    return json::dumpBytes(body);
}

// What the user sees at a spot of a panel's scroll area: the panel's surface, or
// the window colour of a viewport that fills itself.
QRgb shownInScroll(QWidget *panel, const QString &scrollName, QPoint (*spot)(const QWidget *viewport))
{
    auto *scroll = panel->findChild<QScrollArea *>(scrollName);
    // Zero is a fully transparent value, while QColor::rgb gives opaque ones, so a scroll area
    // that is not found fails the comparison.
    if (!scroll)
        return 0;
    const QWidget *viewport = scroll->viewport();
    // Grabs the panel and not the viewport, so a viewport that paints nothing shows what lies
    // under it.
    const QImage shot = panel->grab().toImage();
    // The image is in device pixels: with a ratio of 2 the panel point (100, 50) is pixel (200,
    // 100).
    return shot.pixelColor(viewport->mapTo(panel, spot(viewport)) * shot.devicePixelRatio()).rgb();
}

// An absent skip gives an empty string, which differs from the "0" the tests look for.
QString skipOf(const RecordedRequest &r)
{
    return QUrlQuery(r.url).queryItemValue(QStringLiteral("skip"));
}

} // namespace

// ---------------------------------------------------------------- wizard

void QuotationWizardTest::init()
{
    m_fixture = std::make_unique<SyncFixture>();
    useLocalDataMode(true);
}

// Dialogs are closed before the fixture goes, as they may still read from it, and the data mode is
// put back for the next test.
void QuotationWizardTest::cleanup()
{
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(0);
    ShellRegistry::instance().reset();
    useLocalDataMode(true);
    m_fixture.reset();
}

// The preselected customer k120 is not among the 100 clients loaded of 150, so the wizard has to
// rely on the name it was opened with.
void QuotationWizardTest::clientsBeyondTheFirstHundred()
{
    useLocalDataMode(false);
    using namespace client_routes;
    QList<QByteArray> first;
    for (int i = 0; i < 100; ++i)
        first << clientJson(QStringLiteral("k%1").arg(i), QStringLiteral("客户%1").arg(i));
    auto hold = std::make_shared<ReplyHold>();
    const QByteArray all = clientListJson(first, 150);
    const QByteArray found = clientListJson({clientJson(QStringLiteral("k120"), QStringLiteral("远方客户"))}, 1);
    const QByteArray stale = clientListJson({clientJson(QStringLiteral("k7"), QStringLiteral("旧答案"))}, 1);
    // Replies by search text: none gives the first hundred, 远 gives the outdated answer and waits
    // for the hold, anything else gives k120.
    m_fixture->backend().route("GET", clientsPath, [&](const RecordedRequest &r) {
        const QString search = QUrlQuery(r.url).queryItemValue(QStringLiteral("search"));
        if (search == u"远")
            return FakeReply::json(stale).heldBy(hold);
        return FakeReply::json(search.isEmpty() ? all : found);
    });
    quote_routes::routeProducts(m_fixture->backend(), Json::array());
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    QVERIFY(host.show());
    QuotationWizard *w = openWizard(&host.window, QStringLiteral("k120"), QStringLiteral("远方客户"));
    QVERIFY(w);
    // No pause between typing and request, so each setClientSearch sends its own.
    w->setSearchDelay(std::chrono::milliseconds(0));
    QVERIFY(waitUntil([w] { return w->clients().size() == 100; }));
    QCOMPARE(w->selectedLabel()->plainText(), QStringLiteral("已选择：远方客户"));
    QVERIFY(w->nextButton()->isEnabled());
    // 150 clients exist and 100 are listed, so the note shows; after the search brings 1 of 1 it
    // is hidden.
    QVERIFY(w->clientNote()->isVisibleTo(w));
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("wizard_clients_light.png")));
    // A slow older search is dropped once a newer one answered.
    w->setClientSearch(QStringLiteral("远"));
    // The first load and the search for 远 have both reached the server; only then may the newer
    // search start, or the older one might not be under way.
    QVERIFY(waitUntil([&] { return m_fixture->backend().countTo(clientsPath) == 2; }));
    const int before = m_fixture->backend().countTo(clientsPath);
    w->setClientSearch(QStringLiteral("远方"));
    QVERIFY(waitUntil([w] { return w->clients().size() == 1; }));
    QCOMPARE(m_fixture->backend().countTo(clientsPath), before + 1);
    hold->release();
    // Time for the released answer to arrive; had it been taken, the list would hold k7.
    QTest::qWait(100);
    QCOMPARE(w->clients().front().id, QStringLiteral("k120"));
    QVERIFY(!w->clientNote()->isVisibleTo(w));
}

// Walks the three steps, numbered from 0: customer, products, confirmation. Both themes share one
// fixture; the light pass goes on to create its quotation and the dark one stops before that.
void QuotationWizardTest::quantitiesAndSteps()
{
    seedClient(*m_fixture, QStringLiteral("k1"), QStringLiteral("  "));
    seedProduct(*m_fixture, QStringLiteral("p1"), QStringLiteral("服务器"), 1000, std::nullopt, 1);
    seedProduct(*m_fixture, QStringLiteral("p2"), QStringLiteral("维保"), 99.5, std::nullopt, 2);
    for (bool dark : {false, true}) {
        ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1200, 820));
        QVERIFY(host.show());
        QuotationWizard *w = openWizard(&host.window);
        QVERIFY(waitUntil([w] { return w->clients().size() == 1 && w->products().size() == 2; }));
        // Pending step marks stay readable on their border-toned box.
        const AppPalette &palette = AppPalette::of(w);
        QCOMPARE(w->stepMark(0)->currentStyle().color, palette.onAccent);
        QCOMPARE(w->stepMark(2)->currentStyle().color, palette.textSecondary);
        // Below the steps the panel's surface shows, not the window colour.
        QCOMPARE(shownInScroll(w, QStringLiteral("wizardSteps"),
                               [](const QWidget *v) { return QPoint(v->width() / 2, v->height() - 3); }),
                 palette.surfaceRaised.rgb());
        // A blank name shows as 未命名客户 and is sent as held.
        QCOMPARE(w->clientRows().front()->accessibleName(), QStringLiteral("未命名客户"));
        QVERIFY(!w->nextButton()->isEnabled());
        w->selectClient(w->clients().front());
        QVERIFY(w->nextButton()->isEnabled());
        // Step 2 without lines stays put; step 1 opens.
        w->tapStep(2);
        // Tapping a step leads only where the earlier steps allow: without quantities the
        // confirmation stays shut.
        QCOMPARE(w->step(), 0);
        w->tapStep(1);
        QCOMPARE(w->step(), 1);
        QVERIFY(!w->nextButton()->isEnabled());
        w->setQuantity(QStringLiteral("p2"), 2);
        w->setQuantity(QStringLiteral("p1"), 3);
        // p2 gives 2 × 99.5 = 199 and p1 gives 3 × 1000 = 3000.
        QCOMPARE(w->estimate(), 3199.0);
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("wizard_products_%1.png").arg(paletteSuffix(dark))));
        // 0 keeps the entry but leaves the summary, the estimate and the body.
        w->setQuantity(QStringLiteral("p2"), 0);
        QCOMPARE(w->estimate(), 3000.0);
        QCOMPARE(w->quantities().selected().size(), std::size_t(1));
        w->tapStep(2);
        QCOMPARE(w->step(), 2);
        QCOMPARE(w->summaryLines()->plainText(), QStringLiteral("· 服务器 × 3 = ¥3,000.00"));
        QCOMPARE(w->estimateLabel()->plainText(), QStringLiteral("预估合计：¥3,000.00"));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("wizard_confirm_%1.png").arg(paletteSuffix(dark))));
        // Keys in order; blank terms send the default, blank notes no key.
        QCOMPARE(json::dump(w->createBody()),
                 QStringLiteral(R"({"customer_id":"k1","customer_name":"  ","items":[{"product_id":"p1","quantity":3.0}],)"
                                R"("valid_days":30,"terms":"自接受之日起 30 天内付款"})"));
        // Notes are trimmed before they are sent, and their key then follows the terms.
        w->notesField()->setText(QStringLiteral(" 加急 "));
        w->setValidityDays(15);
        QVERIFY(json::dump(w->createBody()).endsWith(QStringLiteral(R"("terms":"自接受之日起 30 天内付款","notes":"加急"})")));
        QVERIFY(json::dump(w->createBody()).contains(QStringLiteral(R"("valid_days":15)")));
        if (dark)
            continue;
        QVERIFY(runTask(w->create()));
        QVERIFY(waitUntil([] { return topmostIn<QuotationWizard>() == nullptr; }));
        QVERIFY(shownBanners(&host.window).join(u';').contains(QStringLiteral(" 已创建")));
    }
}

// A long product or client name once widened the confirmation past the
// dialog: the line's amount and the terms and notes fields were cut off.
void QuotationWizardTest::longNamesWrapInsideTheConfirmStep()
{
    // 72 characters without a space, so the text has to break between characters to fit.
    const QString longName = QStringLiteral("超长产品名称测试一二三四五六七八九十").repeated(4);
    seedClient(*m_fixture, QStringLiteral("k1"), QStringLiteral("本地客户有限公司").repeated(6));
    // The highest price the product form accepts; times 999 it is 998999999999001, still exact in
    // a double.
    seedProduct(*m_fixture, QStringLiteral("p1"), longName, 999999999999.0, std::nullopt, 1);
    ThemedWindow host(AppThemeMode::light, QSize(1200, 800));
    QVERIFY(host.show());
    QuotationWizard *w = openWizard(&host.window);
    QVERIFY(waitUntil([w] { return w->clients().size() == 1 && w->products().size() == 1; }));
    w->selectClient(w->clients().front());
    w->tapStep(1);
    w->setQuantity(QStringLiteral("p1"), 999);
    w->tapStep(2);
    QCOMPARE(w->step(), 2);
    auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("wizardSteps"));
    QVERIFY(scroll);
    // Every line is drawn whole once the layout has settled...
    for (StyledLabel *label : {w->summaryLines(), w->findChild<StyledLabel *>(QStringLiteral("summaryCustomer"))}) {
        // Lays the text out at the label's present width with next to no height limit and compares
        // the height it needs with the height it has.
        auto fits = [label] {
            const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                                   Qt::TextWordWrap, label->plainText());
            return needed.height() <= label->contentsRect().height();
        };
        // Retried, because wrapping changes the height only after the layout has run again.
        QTRY_VERIFY2(fits(), qPrintable(label->objectName()));
    }
    // ...and inside the dialog, as are the fields under it.
    QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
    for (QWidget *part : {static_cast<QWidget *>(w->summaryLines()), static_cast<QWidget *>(w->notesField())}) {
        // Taken in viewport coordinates, so a part that runs past the visible width is caught even
        // when its own layout looks right.
        const QRect shown(part->mapTo(scroll->viewport(), QPoint(0, 0)), part->size());
        QVERIFY2(shown.right() < scroll->viewport()->width(), qPrintable(part->objectName()));
    }
    QVERIFY(w->summaryLines()->plainText().endsWith(QStringLiteral("= ¥998,999,999,999,001.00")));
}

void QuotationWizardTest::quantityField()
{
    // Starts at a value the test never enters, so a callback that did not fire is noticed.
    double reported = -1;
    ThemedWindow host(AppThemeMode::light, QSize(300, 200));
    // A quantity of 0 shows as an empty field, both at the start and through setValue.
    auto *field = new QuantityField(0, [&](double v) { reported = v; });
    host.column->addWidget(field);
    QVERIFY(host.show());
    QCOMPARE(field->text(), QString());
    field->field()->lineEdit()->setFocus();
    // The letter is dropped from the paste and 12 is reported.
    QApplication::clipboard()->setText(QStringLiteral("12a"));
    field->field()->lineEdit()->paste();
    QCOMPARE(field->text(), QStringLiteral("12"));
    QCOMPARE(reported, 12.0);
    // The keys go on after 12, and the field stops at five digits: the 6 is refused.
    QTest::keyClicks(field->field()->lineEdit(), QStringLiteral("3456"));
    QCOMPARE(field->text(), QStringLiteral("12345"));
    QCOMPARE(reported, 12345.0);
    // A value equal to the typed integer keeps the text; another replaces it.
    field->setValue(12345);
    QCOMPARE(field->text(), QStringLiteral("12345"));
    field->setValue(0);
    QCOMPARE(field->text(), QString());
}

void QuotationWizardTest::quantityTypedAfterOneClick()
{
    // Fault pinned: one click on a quantity opened its editor without the
    // keyboard, so what was typed next never reached the quantity.
    seedClient(*m_fixture, QStringLiteral("k1"), QStringLiteral("客户甲"));
    seedProduct(*m_fixture, QStringLiteral("p1"), QStringLiteral("服务器"), 1000, std::nullopt, 1);
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    QVERIFY(host.show());
    QuotationWizard *w = openWizard(&host.window, QStringLiteral("k1"), QStringLiteral("客户甲"));
    QVERIFY(waitUntil([w] { return w->products().size() == 1; }));
    w->setStep(1);
    w->setQuantity(QStringLiteral("p1"), 3);
    QListView *view = w->productView();
    // The view must be laid out with its row before visualRect gives a usable rectangle.
    QVERIFY(waitUntil([view] { return view->isVisible() && view->model()->rowCount() == 1; }));
    const QRect item = view->visualRect(view->model()->index(0, 0));
    // The click point comes from the delegate's own geometry. The box passed in, 56 high and one
    // pixel narrower than the item, has to agree with the one the delegate draws in, or the click
    // lands beside the quantity.
    const QRect quantity = WizardProductDelegate::quantityRect(QRect(item.left(), item.top(), item.width() - 1, 56));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, quantity.center());
    QuantityField *editor = nullptr;
    // The editor is made on demand inside the viewport, so there is none to find before the click.
    QVERIFY(waitUntil([&] { return (editor = view->viewport()->findChild<QuantityField *>()) != nullptr; }));
    QVERIFY(waitUntil([editor] { return editor->field()->lineEdit()->hasFocus(); }));
    // The shown quantity is selected: a digit typed replaces it.
    QCOMPARE(editor->field()->lineEdit()->selectedText(), QStringLiteral("3"));
    // Sent to whatever holds the focus and not to the editor, as a keyboard would; aimed at the
    // editor, the keys would hide a lost focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    QCOMPARE(w->quantities().value(QStringLiteral("p1")), 5.0);
}

// A product archived after it was picked makes create fail; the wizard then drops it from the
// choice and the list, goes back to the products and lets the user submit again.
void QuotationWizardTest::vanishedProduct()
{
    seedClient(*m_fixture, QStringLiteral("k1"), QStringLiteral("客户甲"));
    seedProduct(*m_fixture, QStringLiteral("p1"), QStringLiteral("服务器"), 1000, std::nullopt, 1);
    seedProduct(*m_fixture, QStringLiteral("p2"), QStringLiteral("维保"), 50, std::nullopt, 2);
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    QVERIFY(host.show());
    QuotationWizard *w = openWizard(&host.window, QStringLiteral("k1"), QStringLiteral("客户甲"));
    QVERIFY(waitUntil([w] { return w->products().size() == 2; }));
    w->setQuantity(QStringLiteral("p1"), 1);
    w->setQuantity(QStringLiteral("p2"), 1);
    w->setStep(2);
    // Archived while the wizard is open.
    auto archived = quoteDataSource()->archiveProduct(QStringLiteral("p2"));
    // The change goes through the data source, past the wizard, whose loaded list still holds p2.
    QVERIFY(runTaskValue(std::move(archived)));
    QVERIFY(runTask(w->create()));
    QCOMPARE(w->step(), 1);
    QCOMPARE(w->quantities().selected().size(), std::size_t(1));
    QCOMPARE(w->products().size(), std::size_t(1));
    const QString banners = shownBanners(&host.window).join(u';');
    // A banner reads as its title, a bar and its text, so one string checks both.
    QVERIFY2(banners.contains(QStringLiteral("有产品已失效|有 1 个产品已失效，报价单未创建：维保。已从选择中移除，请确认后重新提交")),
             qPrintable(banners));
    QVERIFY(!w->isSubmitting());
}

// ---------------------------------------------------------------- list

void QuotationListTest::init()
{
    m_fixture = std::make_unique<SyncFixture>();
    // Cloud mode, because paging, the status filter and the order of answers are read from the
    // requests a fake server records.
    useLocalDataMode(false);
}

void QuotationListTest::cleanup()
{
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(0);
    ShellRegistry::instance().reset();
    useLocalDataMode(true);
    m_fixture.reset();
}

// A page holds 50 rows: a total of 50 fits on one and needs no pager, 51 makes two pages.
void QuotationListTest::pager_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("pager");
    QTest::addColumn<QString>("text");
    QTest::newRow("50") << 50 << false << QString();
    QTest::newRow("51") << 51 << true << QStringLiteral("第 1 / 2 页  共 51 条");
}

void QuotationListTest::pager()
{
    QFETCH(int, total);
    QFETCH(bool, pager);
    QFETCH(QString, text);
    // Both data rows get the same 50 quotations, so only the total can decide whether the pager
    // shows.
    quote_routes::routeQuotations(m_fixture->backend(), quotations(50), total);
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    auto *section = new QuotationsSection(std::nullopt, std::nullopt, {});
    host.column->addWidget(section);
    QVERIFY(host.show());
    QVERIFY(waitUntil([section] { return !section->isLoading(); }));
    QCOMPARE(section->pager()->isVisible(), pager);
    if (!pager)
        return;
    QCOMPARE(section->pagerText()->plainText(), text);
    QVERIFY(section->nextButton()->isEnabled());
    QVERIFY(!section->previousButton()->isEnabled());
}

// Covers an offset that points past the rows. The section asks again for the page the new total
// allows, but only once.
void QuotationListTest::repagesOnce()
{
    // The last page's only row went: one more request for the new last page.
    m_fixture->backend().routeSequence("GET", quotationsPath,
                                       {FakeReply::json(quotationsBody(quotations(1, QStringLiteral("draft"), 50), 51)),
                                        FakeReply::json(quotationsBody(Json::array(), 50)),
                                        FakeReply::json(quotationsBody(quotations(50), 50))});
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    auto *section = new QuotationsSection(std::nullopt, std::nullopt, {});
    host.column->addWidget(section);
    QVERIFY(host.show());
    QVERIFY(waitUntil([section] { return !section->isLoading(); }));
    // Asks from offset 50 and gets nothing with a total of 50; the last page now starts at 0, so
    // the section asks a third time by itself.
    section->nextPage();
    QVERIFY(waitUntil([section] { return !section->isLoading() && section->offset() == 0; }));
    QCOMPARE(m_fixture->backend().countTo(quotationsPath), 3);
    QCOMPARE(skipOf(m_fixture->backend().requestsTo(quotationsPath).at(2)), QStringLiteral("0"));
    QCOMPARE(section->loadedRows().size(), std::size_t(50));

    // A total that keeps pointing past the rows costs two requests, not a loop.
    m_fixture->backend().routeSequence("GET", quotationsPath,
                                       {FakeReply::json(quotationsBody(quotations(50), 500)),
                                        FakeReply::json(quotationsBody(Json::array(), 500))});
    QVERIFY(runTask(section->reloadQuotationList()));
    // Forgets the reload, so the count covers nextPage alone.
    m_fixture->backend().clearRequests();
    section->nextPage();
    QVERIFY(waitUntil([section] { return !section->isLoading(); }));
    // Room for a request too many to show up.
    QTest::qWait(100);
    QCOMPARE(m_fixture->backend().countTo(quotationsPath), 2);
    QCOMPARE(section->shownView(), section->emptyView());
}

// Requests without the draft filter are held, so the draft answer, asked last, arrives first.
// Releasing the older ones must not change the two rows.
void QuotationListTest::newestLoadWins()
{
    auto slow = std::make_shared<ReplyHold>();
    m_fixture->backend().route("GET", quotationsPath, [&](const RecordedRequest &r) {
        const QString status = QUrlQuery(r.url).queryItemValue(QStringLiteral("status"));
        if (status == u"draft")
            return FakeReply::json(quotationsBody(quotations(2), 2));
        // Five rows, q10 to q14, so an older answer taken by mistake would show in the row count.
        return FakeReply::json(quotationsBody(quotations(5, QStringLiteral("sent"), 10), 5)).heldBy(slow);
    });
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    auto *section = new QuotationsSection(std::nullopt, std::nullopt, {});
    host.column->addWidget(section);
    QVERIFY(host.show());
    section->setStatusFilter(std::nullopt);
    section->setStatusFilter(QStringLiteral("draft"));
    QVERIFY(waitUntil([section] { return section->loadedRows().size() == 2; }));
    slow->release();
    QTest::qWait(150);
    QCOMPARE(section->loadedRows().size(), std::size_t(2));
    QCOMPARE(section->statusFilter(), std::optional<QString>(QStringLiteral("draft")));
    QVERIFY(section->chips().at(1)->isSelected());
}

// Picking a status on page 3 must start again at the first page, as the old offset means nothing
// in the filtered list.
void QuotationListTest::chipGoesToPageOne()
{
    quote_routes::routeQuotations(m_fixture->backend(), quotations(50), 200);
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    auto *section = new QuotationsSection(std::nullopt, std::nullopt, {});
    host.column->addWidget(section);
    QVERIFY(host.show());
    QVERIFY(waitUntil([section] { return !section->isLoading(); }));
    section->nextPage();
    QVERIFY(waitUntil([section] { return !section->isLoading(); }));
    section->nextPage();
    QVERIFY(waitUntil([section] { return !section->isLoading(); }));
    // Two steps of 50 rows: offset 100 is page 3, and 200 rows make 4 pages.
    QCOMPARE(section->offset(), qint64(100));
    QCOMPARE(section->pagerText()->plainText(), QStringLiteral("第 3 / 4 页  共 200 条"));
    // A reload on page 3 keeps the rows under the small ring.
    auto hold = std::make_shared<ReplyHold>();
    m_fixture->backend().route("GET", quotationsPath,
                               FakeReply::json(quotationsBody(quotations(50), 200)).heldBy(hold));
    section->chips().at(2)->activate();
    // The offset falls to 0 at once, before the held answer arrives, while the old rows stay on
    // view.
    QCOMPARE(section->offset(), qint64(0));
    QCOMPARE(section->shownView(), section->rowsView());
    QVERIFY(section->busyRing()->isVisibleTo(&host.window));
    hold->release();
    QVERIFY(waitUntil([section] { return !section->isLoading(); }));
    QCOMPARE(skipOf(m_fixture->backend().requestsTo(quotationsPath).back()), QStringLiteral("0"));
}

// The search works on the loaded page alone and matches the quote number as well as the customer
// name, without regard to case.
void QuotationListTest::searchAndSort()
{
    Json list = quotations(50);
    list[3]["customer_name"] = "阿尔法";
    list[7]["quote_number"] = "QUO-ALPHA";
    quote_routes::routeQuotations(m_fixture->backend(), list, 50);
    for (bool dark : {false, true}) {
        ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1200, 820));
        auto *section = new QuotationsSection(std::nullopt, std::nullopt, {});
        host.column->addWidget(section);
        QVERIFY(host.show());
        QVERIFY(waitUntil([section] { return !section->isLoading(); }));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("quotations_rows_%1.png").arg(paletteSuffix(dark))));
        section->setSearchText(QStringLiteral("alpha"));
        QCOMPARE(section->visibleRows().size(), std::size_t(1));
        section->setSearchText(QStringLiteral("阿尔法"));
        QCOMPARE(section->visibleRows().size(), std::size_t(1));
        // The count line names the page and the matches.
        section->setSearchText(QStringLiteral("Alpha"));
        QVERIFY(section->matchLine()->isVisible());
        QCOMPARE(section->matchLine()->plainText(), QStringLiteral("在当前页 50 条中匹配 1 条"));
        section->setSearchText(QStringLiteral("没有"));
        QCOMPARE(section->shownView(), section->noMatchView());
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("quotations_nomatch_%1.png").arg(paletteSuffix(dark))));
    }

    // The filter itself, on a page with two matches.
    std::vector<Quotation> rows;
    for (int i = 0; i < 50; ++i) {
        Quotation q;
        q.id = QString::number(i);
        // Only rows 4 and 9 carry an X, and the lower-case search finds both.
        q.quoteNumber = i == 4 || i == 9 ? QStringLiteral("QUO-X%1").arg(i) : QStringLiteral("QUO-%1").arg(i);
        rows.push_back(q);
    }
    QCOMPARE(visibleQuotations(rows, QStringLiteral("x"), QuotationListSort::defaultOrder).size(), std::size_t(2));
}

// The letters stand for the rows built in stableSorts: b and d have 20, a and c 10, so b d a c
// shows ties kept in page order. c has no creation time and counts as the newest; c and d have no
// validity date and come last.
void QuotationListTest::stableSorts_data()
{
    QTest::addColumn<int>("sort");
    QTest::addColumn<QString>("order");
    // The sort travels as an int in the data table and is cast back in the test.
    QTest::newRow("default keeps the page") << int(QuotationListSort::defaultOrder) << QStringLiteral("a b c d");
    QTest::newRow("amount down, ties in page order") << int(QuotationListSort::amountDesc) << QStringLiteral("b d a c");
    QTest::newRow("amount up") << int(QuotationListSort::amountAsc) << QStringLiteral("a c b d");
    QTest::newRow("created down: timeless first") << int(QuotationListSort::createdDesc) << QStringLiteral("c d b a");
    QTest::newRow("created up: timeless last") << int(QuotationListSort::createdAsc) << QStringLiteral("a b d c");
    QTest::newRow("validity up: dateless last") << int(QuotationListSort::validUntilAsc) << QStringLiteral("b a c d");
}

void QuotationListTest::stableSorts()
{
    QFETCH(int, sort);
    QFETCH(QString, order);
    auto make = [](const char *id, double total, std::optional<DateTime> created, std::optional<DateTime> valid) {
        Quotation q;
        q.id = QString::fromLatin1(id);
        q.total = total;
        q.createdAt = created;
        q.validUntil = valid;
        return q;
    };
    const std::vector<Quotation> rows{
        make("a", 10, DateTime::local(2025, 1, 1), DateTime::local(2025, 6, 1)),
        make("b", 20, DateTime::local(2025, 2, 1), DateTime::local(2025, 5, 1)),
        make("c", 10, std::nullopt, std::nullopt),
        make("d", 20, DateTime::local(2025, 3, 1), std::nullopt),
    };
    QStringList ids;
    for (const Quotation &q : visibleQuotations(rows, {}, QuotationListSort(sort)))
        ids << q.id;
    QCOMPARE(ids.join(u' '), order);
}

// The hub tab and the client's dialog hold separate sections over the same data. Deleting in the
// dialog calls back into the hub, which raises its epoch and builds the tab anew.
void QuotationListTest::changesReachEverySection()
{
    // A change in the client's dialog reloads the hub's tab.
    useLocalDataMode(true);
    seedQuotation(*m_fixture, QStringLiteral("q1"), QStringLiteral("QUO-202503-0001"));
    // Registers before the hub is made, so that tabs 3 and 4 are there when the test switches to
    // them; cleanup resets the registry.
    registerQuotesInto(ShellRegistry::instance());
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    auto *hub = new ClientHub(QStringLiteral("hub"));
    host.column->addWidget(hub);
    QVERIFY(host.show());
    hub->switchTab(3);
    auto *tab = qobject_cast<QuotationsSection *>(hub->tabPage(3));
    QVERIFY(tab);
    QVERIFY(waitUntil([tab] { return !tab->isLoading(); }));
    QCOMPARE(tab->loadedRows().size(), std::size_t(1));
    hub->switchTab(4);
    QVERIFY(hub->tabPage(4)->objectName() == u"products");
    hub->switchTab(3);
    // Read after the last tab switch, so the one step expected later comes from the delete alone.
    const int epoch = hub->epoch();
    Client client;
    client.id = QStringLiteral("k1");
    client.name = QStringLiteral("客户k1");
    auto showing = ClientQuotationsDialog::show(&host.window, client, [hub] { hub->refreshContractsTab(); });
    QuotationsSection *inDialog = nullptr;
    QVERIFY(waitUntil([&] {
        inDialog = topmostIn<QuotationsSection>();
        return inDialog && !inDialog->isLoading();
    }));
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("client_quotations_light.png")));
    auto deleting = inDialog->deleteDraft(inDialog->loadedRows().front());
    answerConfirm(true);
    QVERIFY(waitUntil([hub, epoch] { return hub->epoch() == epoch + 1; }));
    // Fetched again, because the section behind tab belongs to the earlier epoch and may be gone.
    auto *rebuilt = qobject_cast<QuotationsSection *>(hub->tabPage(3));
    QVERIFY(rebuilt);
    QVERIFY(waitUntil([rebuilt] { return !rebuilt->isLoading() && rebuilt->loadedRows().empty(); }));
    QCOMPARE(rebuilt->shownView(), rebuilt->emptyView());
}

// ---------------------------------------------------------------- detail and edit

void QuotationDetailTest::init()
{
    m_fixture = std::make_unique<SyncFixture>();
    useLocalDataMode(false);
}

void QuotationDetailTest::cleanup()
{
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(0);
    ShellRegistry::instance().reset();
    useLocalDataMode(true);
    m_fixture.reset();
}

// Three lines cover what a name can be: no product id, an id whose product answers 404, and a
// product that loads. The quotation has no customer id either.
void QuotationDetailTest::placeholders()
{
    Json q = quote_routes::quotationJson(QStringLiteral("q1"), QStringLiteral("QUO-1"), QString());
    q["line_items"] = Json::array({quote_routes::lineJson(QStringLiteral("l1"), QString(), 1, 10),
                                   quote_routes::lineJson(QStringLiteral("l2"), QStringLiteral("0123456789abcdef0123456789abcdef0123"), 1, 10),
                                   quote_routes::lineJson(QStringLiteral("l3"), QStringLiteral("p-ok"), 2.5, 10)});
    m_fixture->backend().route("GET", QStringLiteral("/api/v1/products/p-ok"),
                               FakeReply::json(json::dumpBytes(quote_routes::productJson(QStringLiteral("p-ok"), QStringLiteral(" 服务器 "), 10))));
    quote_routes::routeQuotation(m_fixture->backend(), QStringLiteral("q1"), q);
    m_fixture->backend().route("GET", QStringLiteral("/api/v1/products/0123456789abcdef0123456789abcdef0123"),
                               FakeReply::json("{}", 404));
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    QVERIFY(host.show());
    QuotationDetailDialog *d = openLoadedDetail(&host.window, QStringLiteral("q1"));
    QVERIFY(d);
    // With an empty id the bracket ends right after ID.
    QCOMPARE(d->customerDisplayName(), QStringLiteral("未找到客户（可能已删除，ID ）"));
    QCOMPARE(d->quotationItemName(QString()), QStringLiteral("未找到产品"));
    // Of the 36 characters only the first eight are shown.
    QCOMPARE(d->quotationItemName(QStringLiteral("0123456789abcdef0123456789abcdef0123")),
             QStringLiteral("未找到产品（可能已删除，ID 01234567）"));
    // The server's name carries blanks on both sides, which are trimmed for display.
    QCOMPARE(d->quotationItemName(QStringLiteral("p-ok")), QStringLiteral("服务器"));
    // The dialog pads the quantity to two decimals, unlike the Word document, which prints 2.5.
    QVERIFY(d->contentTexts().contains(QStringLiteral("2.50 × ¥10.00")));
    // Between and beside the line cards the dialog's surface shows.
    QCOMPARE(shownInScroll(d, QStringLiteral("detailLines"), [](const QWidget *v) { return QPoint(v->width() - 2, 2); }),
             AppPalette::of(d).surfaceRaised.rgb());
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("quotation_detail_light.png")));
    QCOMPARE(shortIdForDisplay(QStringLiteral("abcde")), QStringLiteral("abcde"));

    // Not found: the error view; 关闭 answers the changed flag.
    auto gone = QuotationDetailDialog::show(&host.window, QStringLiteral("missing"));
    // The first dialog stays open below, so the wait has to skip it and look for a second one.
    QVERIFY(waitUntil([&] {
        auto *top = topmostIn<QuotationDetailDialog>();
        return top && top != d && top->shownView() == top->errorView();
    }));
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("quotation_detail_error_light.png")));
}

// A long product name once pushed the line's amount out of its card.
void QuotationDetailTest::longProductNameKeepsTheAmountInView()
{
    Json q = quote_routes::quotationJson(QStringLiteral("q1"), QStringLiteral("QUO-1"), QString());
    q["line_items"] = Json::array({quote_routes::lineJson(QStringLiteral("l1"), QStringLiteral("p-long"), 999, 999999999999.0)});
    const QString longName = QStringLiteral("超长产品名称测试一二三四五六七八九十").repeated(4);
    m_fixture->backend().route("GET", QStringLiteral("/api/v1/products/p-long"),
                               FakeReply::json(json::dumpBytes(quote_routes::productJson(QStringLiteral("p-long"), longName, 10))));
    quote_routes::routeQuotation(m_fixture->backend(), QStringLiteral("q1"), q);
    ThemedWindow host(AppThemeMode::light, QSize(1200, 800));
    QVERIFY(host.show());
    // Loaded is not enough here: the amount label is used below, so the wait goes on until it
    // exists.
    QuotationDetailDialog *d = openLoadedDetail(&host.window, QStringLiteral("q1"), [](QuotationDetailDialog *shown) {
        return shown->findChild<StyledLabel *>(QStringLiteral("detailLineAmount")) != nullptr;
    });
    QVERIFY(d);
    auto *scroll = d->findChild<QScrollArea *>(QStringLiteral("detailLines"));
    QVERIFY(scroll);
    auto *amount = d->findChild<StyledLabel *>(QStringLiteral("detailLineAmount"));
    QVERIFY(amount->plainText().startsWith(QStringLiteral("¥")));
    // The whole label must lie inside the viewport, not just its left edge.
    auto inView = [&] {
        const QRect shown(amount->mapTo(scroll->viewport(), QPoint(0, 0)), amount->size());
        return scroll->viewport()->rect().contains(shown);
    };
    QTRY_VERIFY(inView());
    // The name is kept in full, not shortened to make room.
    QCOMPARE(d->findChild<StyledLabel *>(QStringLiteral("detailLineName"))->plainText(), longName);
}

// Export is offered in each of these states. A draft can also be edited, sent and deleted, a sent
// quotation accepted, and an unknown state such as other adds nothing.
void QuotationDetailTest::buttonsByStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("buttons");
    const QString word = QStringLiteral("导出 Word");
    QTest::newRow("draft") << QStringLiteral("draft")
                           << QStringList{word, QStringLiteral("编辑信息"), QStringLiteral("标记为已发送"), QStringLiteral("删除")};
    QTest::newRow("sent") << QStringLiteral("sent") << QStringList{word, QStringLiteral("客户已接受")};
    for (const char *s : {"approved", "rejected", "client_review", "expired", "other"})
        QTest::newRow(s) << QString::fromLatin1(s) << QStringList{word};
}

void QuotationDetailTest::buttonsByStatus()
{
    QFETCH(QString, status);
    QFETCH(QStringList, buttons);
    QCOMPARE(quotationActionLabels(status), buttons);
}

// Takes one dialog through a refused accept, a send, a cancelled delete and a delete that goes
// through, with routes swapped in between.
void QuotationDetailTest::refusedAndCancelledMoves()
{
    Json q = quote_routes::quotationJson(QStringLiteral("q1"), QStringLiteral("QUO-1"), QStringLiteral("k1"), QStringLiteral("sent"));
    q["customer_name"] = "客户甲";
    quote_routes::routeQuotation(m_fixture->backend(), QStringLiteral("q1"), q);
    // Commands answer 409, so the accept is refused after the user has confirmed it.
    quote_routes::routeQuotationCommands(m_fixture->backend(), QStringLiteral("q1"), 409);
    ThemedWindow host(AppThemeMode::dark, QSize(1200, 820));
    QVERIFY(host.show());
    // Kept to the end, as its result tells whether the quotation was changed while the dialog was
    // open.
    auto showing = QuotationDetailDialog::show(&host.window, QStringLiteral("q1"));
    QuotationDetailDialog *d = nullptr;
    QVERIFY(waitUntil([&] {
        d = topmostIn<QuotationDetailDialog>();
        return d && !d->isLoading();
    }));
    QVERIFY(saveWindowPicture(&host.window, QStringLiteral("quotation_detail_dark.png")));
    auto accepting = d->acceptQuotation();
    answerConfirm(true);
    QVERIFY(waitUntil([d] { return !d->isBusy(); }));
    QVERIFY(!d->changed());
    QVERIFY(shownBanners(&host.window).join(u';').contains(QStringLiteral("操作失败（仅已发送状态可接受）")));
    QCOMPARE(d->quotation()->status, QStringLiteral("sent"));

    // Draft: a cancelled delete stays open, a done one answers true.
    q["status"] = "draft";
    quote_routes::routeQuotation(m_fixture->backend(), QStringLiteral("q1"), q);
    quote_routes::routeQuotationCommands(m_fixture->backend(), QStringLiteral("q1"), 200);
    // The dialog still holds the sent record; without this load the draft steps would run on the
    // old status.
    QVERIFY(runTask(d->load()));
    QCOMPARE(d->quotation()->status, QStringLiteral("draft"));
    auto sending = d->markSent();
    answerConfirm(true);
    // Waits for the reload after the send as well, so the delete below does not start in the
    // middle of it.
    QVERIFY(waitUntil([d] { return d->changed() && !d->isBusy() && !d->isLoading(); }));
    QVERIFY(shownBanners(&host.window).join(u';').contains(QStringLiteral("报价单已发送")));
    auto cancelled = d->deleteDraft();
    answerConfirm(false);
    QVERIFY(waitUntil([d] { return !d->isBusy(); }));
    QCOMPARE(topmostIn<QuotationDetailDialog>(), d);
    auto deleting = d->deleteDraft();
    answerConfirm(true);
    QVERIFY(waitUntil([] { return topmostIn<QuotationDetailDialog>() == nullptr; }));
    // The dialog has closed itself after the delete and hands true to whoever opened it.
    QVERIFY(runTaskValue(std::move(showing)));
}

// Three answers in order: a body that is no quotation, an old record held back, and a new one.
void QuotationDetailTest::loadsAndTheirOrder()
{
    Json q = quote_routes::quotationJson(QStringLiteral("q1"), QStringLiteral("QUO-OLD"), QStringLiteral("k1"));
    Json newer = q;
    newer["quote_number"] = "QUO-NEW";
    auto slow = std::make_shared<ReplyHold>();
    m_fixture->backend().routeSequence("GET", quotationsPath + QStringLiteral("/q1"),
                                       {FakeReply::json("[1]"), FakeReply::json(json::dumpBytes(q)).heldBy(slow),
                                        FakeReply::json(json::dumpBytes(newer))});
    client_routes::routeClientDetail(m_fixture->backend(), QStringLiteral("k1"),
                                     client_routes::clientJson(QStringLiteral("k1"), QStringLiteral(" 客户甲 ")));
    ThemedWindow host(AppThemeMode::light, QSize(1200, 820));
    QVERIFY(host.show());
    auto showing = QuotationDetailDialog::show(&host.window, QStringLiteral("q1"));
    QuotationDetailDialog *d = nullptr;
    // A body that reads as no quotation: the error view, not a spinner forever.
    QVERIFY(waitUntil([&] {
        d = topmostIn<QuotationDetailDialog>();
        return d && d->shownView() == d->errorView();
    }));
    auto older = d->load();
    // The older request must have reached the server before the next load starts, since answers
    // are handed out by arrival; otherwise the newer load could get the held one.
    QVERIFY(waitUntil([&] { return m_fixture->backend().countTo(quotationsPath + QStringLiteral("/q1")) == 2; }));
    QVERIFY(runTask(d->load()));
    QCOMPARE(d->quotation()->quoteNumber, QStringLiteral("QUO-NEW"));
    // Comes from the client record, with its blanks trimmed.
    QCOMPARE(d->customerDisplayName(), QStringLiteral("客户甲"));
    slow->release();
    // Time for the old record to arrive; the dialog must keep QUO-NEW.
    QTest::qWait(150);
    QCOMPARE(d->quotation()->quoteNumber, QStringLiteral("QUO-NEW"));
}

// Two kinds of failure are told apart. Text of an accepted shape that names no real day gives the
// example message, so 30 February is refused and not rolled into March; text of another shape
// gives the format message. Blank input gives neither a date nor a message.
void QuotationDetailTest::validUntil_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("日期无效（示例：2026-12-31）");
    const QString format = QStringLiteral("日期格式应为 yyyy-MM-dd");
    QTest::newRow("empty") << QStringLiteral("  ") << QString() << QString();
    QTest::newRow("dashes") << QStringLiteral("2026-12-31") << QStringLiteral("2026-12-31") << QString();
    QTest::newRow("eight digits") << QStringLiteral("20261231") << QStringLiteral("2026-12-31") << QString();
    QTest::newRow("with a time") << QStringLiteral("2026-12-31T10:00") << QStringLiteral("2026-12-31") << QString();
    QTest::newRow("30 Feb") << QStringLiteral("2026-02-30") << QString() << invalid;
    QTest::newRow("30 Feb, digits") << QStringLiteral("20260230") << QString() << invalid;
    QTest::newRow("30 Feb, time") << QStringLiteral("2026-02-30T10:00") << QString() << invalid;
    QTest::newRow("slashes") << QStringLiteral("2026/12/31") << QString() << format;
    // Dashes must be complete or absent: one of the two is not accepted.
    QTest::newRow("mixed") << QStringLiteral("2026-1231") << QString() << format;
}

void QuotationDetailTest::validUntil()
{
    QFETCH(QString, text);
    QFETCH(QString, date);
    QFETCH(QString, message);
    const ValidUntilCheck check = validateValidUntil(text);
    QCOMPARE(check.date ? check.date->toString(QStringLiteral("yyyy-MM-dd")) : QString(), date);
    QCOMPARE(check.message.value_or(QString()), message);
    QuotationEditResult result;
    result.validUntil = check.date;
    const Json patch = quotationEditPatch(result);
    // A patch without a date holds null under valid_until, whether the text was blank or refused.
    QCOMPARE(patch["valid_until"].is_null(), date.isEmpty());
}

// Types a bad date and then a good one into the same dialog, in both themes, and checks the patch
// that the saved result yields.
void QuotationDetailTest::editDialog()
{
    Quotation q;
    q.quoteNumber = QStringLiteral("QUO-9");
    q.validUntil = DateTime::local(2026, 3, 1);
    q.terms = QStringLiteral("老条款");
    for (bool dark : {false, true}) {
        ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1000, 760));
        QVERIFY(host.show());
        auto editing = QuotationEditDialog::show(&host.window, q);
        QVERIFY(waitUntil([] { return topmostIn<QuotationEditDialog>() != nullptr; }));
        QuotationEditDialog *e = topmostIn<QuotationEditDialog>();
        QCOMPARE(e->validUntilField()->text(), QStringLiteral("2026-03-01"));
        // Selected so that the typed digits replace the shown 2026-03-01 instead of extending it.
        e->validUntilField()->lineEdit()->selectAll();
        QTest::keyClicks(e->validUntilField()->lineEdit(), QStringLiteral("20260230"));
        QVERIFY(!e->saveButton()->isEnabled());
        QCOMPARE(e->messageLabel()->plainText(), QStringLiteral("日期无效（示例：2026-12-31）"));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("quotation_edit_invalid_%1.png").arg(paletteSuffix(dark))));
        e->validUntilField()->lineEdit()->selectAll();
        QTest::keyClicks(e->validUntilField()->lineEdit(), QStringLiteral("20261231"));
        QVERIFY(e->saveButton()->isEnabled());
        e->notesField()->setText(QStringLiteral(" 备注 "));
        // Ends the dialog, and with it the task in editing, which then gives the result.
        e->save();
        const auto result = runTaskValue(std::move(editing));
        QVERIFY(result);
        // Eight digits come out as a dashed date, the untouched terms are sent along as they were,
        // and the notes are trimmed.
        QCOMPARE(json::dump(quotationEditPatch(*result)),
                 QStringLiteral(R"({"valid_until":"2026-12-31","terms":"老条款","notes":"备注"})"));
    }
}

} // namespace corvana::test
