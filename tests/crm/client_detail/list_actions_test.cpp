/*
 * Checks how the client list opens detail pages and the import wizard, and what it does when they
 * close. A real navigator builds its pages from the routes in the shell registry, and the router
 * sends the list's requests to that navigator. init sets up fixture, local mode, registry,
 * navigator and router in that order, and cleanup detaches the router before the navigator goes.
 * ListHost gives each test a loaded list, and shownDetail tells which detail page is on top.
 */
#include "client_detail_test.h"
#include "detail_fixture.h"

#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/crm/clients/detail/client_detail_header.h"
#include "app/crm/clients/detail/client_detail_module.h"
#include "app/crm/clients/list/client_list_page.h"
#include "app/ui_kit/icon_button.h"

#include <QSignalSpy>
#include <QTest>

namespace corvana::test {

namespace {

// The navigator of the tests: registered page routes, built without window buttons.
Route registeredRoute(const RouteSettings &settings)
{
    Route route;
    const NamedRoute *named = ShellRegistry::instance().route(settings.name, RouteGroup::page);
    PageBuilder build = named ? named->build : PageBuilder{};
    // The build function and the settings are captured by value, so the route can build its page
    // after this call has returned.
    route.build = [build, settings]() -> QWidget * {
        QString error;
        QWidget *page = build ? build(PageRequest{settings.arguments, nullptr}, &error) : nullptr;
        // An unknown name or a builder that refuses yields a plain widget, so the navigator still
        // gets a page; shownDetail answers null for it.
        return page ? page : new QWidget;
    };
    return route;
}

// Shared by the tests, shownDetail and the router's callback; init creates it and cleanup drops
// it.
std::unique_ptr<Navigator> navigator;

// Ids are padded to three digits, so i = 7 gives id007. Creation times lie one second apart, which
// gives every row its own place by time.
void addClients(SyncFixture &fx, int count)
{
    for (int i = 0; i < count; ++i) {
        LocalClientsCompanion row;
        row.set(LocalClientsTable::id, QStringLiteral("id%1").arg(i, 3, 10, QLatin1Char('0')))
            .set(LocalClientsTable::name, QStringLiteral("客户%1").arg(i, 3, 10, QLatin1Char('0')))
            .set(LocalClientsTable::createdAt, DateTime::local(2024, 5, 1, 9).addSeconds(i));
        fx.insert(row);
    }
}

// A client list page in a window; started unless told not to.
struct ListHost
{
    // Returns once the first load has ended or the wait has timed out, so tests can read rows()
    // directly. beforeStart runs with the window shown but nothing loaded yet.
    explicit ListHost(ClientListInputs inputs = {}, const std::function<void(ClientListPage &)> &beforeStart = {})
        : host(AppThemeMode::light, QSize(1280, 720))
        , page(new ClientListPage(std::move(inputs), &host.window))
    {
        host.column->setContentsMargins(0, 0, 0, 0);
        host.column->addWidget(page);
        page->setSearchDelay(0);
        (void)host.show();
        if (beforeStart)
            beforeStart(*page);
        // Connected before start(), so that a load finishing quickly is not missed.
        QSignalSpy settled(page, &ClientListPage::loadFinished);
        auto starting = page->start();
        Q_UNUSED(starting)
        (void)waitUntil([&] { return !settled.isEmpty() && !page->isLoading(); });
    }
    ThemedWindow host;
    ClientListPage *page;
};

// Null while only the start page is there, or when the top page is of another type, so tests can
// poll it until a detail page appears.
ClientDetailPage *shownDetail()
{
    QWidget *top = navigator && navigator->depth() > 1 ? navigator->topPage() : nullptr;
    return qobject_cast<ClientDetailPage *>(top);
}

} // namespace

void ClientListActionsTest::init()
{
    m_fixture = std::make_unique<SyncFixture>();
    // Local mode suits most tests here; the cloud rows of importByDataMode switch over themselves.
    useDataMode(true);
    ShellRegistry::instance().reset();
    // Without this, registeredRoute would find no detail route and hand out plain widgets.
    registerClientDetailInto(ShellRegistry::instance());
    navigator = std::make_unique<Navigator>(registeredRoute);
    navigator->start();
    AppRouter::attach(navigator.get(), [] { navigator->popUntilFirst(); });
}

void ClientListActionsTest::cleanup()
{
    // The router holds a bare pointer to the navigator, so it has to let go before the navigator
    // is destroyed.
    AppRouter::attach(nullptr, {});
    navigator.reset();
    ShellRegistry::instance().reset();
    // Runs pending deleteLater calls now, while the fixture still exists; otherwise the widgets
    // could outlive it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fixture.reset();
}

void ClientListActionsTest::closingThePageReloadsTheList()
{
    addClients(*m_fixture, 3);
    int hubRefreshes = 0;
    QStringList opened;
    ClientListInputs inputs;
    inputs.hubRefresh = [&] { ++hubRefreshes; };
    inputs.clientOpened = [&](const QString &id, const QString &) { opened.append(id); };
    ListHost list(inputs);
    QCOMPARE(int(list.page->rows().size()), 3);
    const Client first = list.page->rows().front();
    // The second and third arguments have to come back as showSalesSummary and initialProjectId in
    // the page's args.
    list.page->openClient(first, true, QStringLiteral("d9"));
    QVERIFY(waitUntil([] { return shownDetail() != nullptr; }));
    ClientDetailPage *detail = shownDetail();
    QCOMPARE(opened, QStringList{first.id});
    QCOMPARE(detail->client().id, first.id);
    QVERIFY(detail->args().showSalesSummary);
    QCOMPARE(detail->args().initialProjectId, std::optional<QString>(QStringLiteral("d9")));
    // The hub refresh is the page's quotation-change action.
    detail->args().onQuotationsChanged();
    QCOMPARE(hubRefreshes, 1);

    // Made after the first load, so it counts only what closing the page sets off.
    QSignalSpy reloads(list.page, &ClientListPage::loadFinished);
    detail->header()->backButton()->activate();
    QVERIFY(waitUntil([&] { return !reloads.isEmpty(); }));
    QCOMPARE(navigator->depth(), 1);

    // Closed after the list was left: the list stays as it is.
    list.page->openClient(first);
    QVERIFY(waitUntil([] { return shownDetail() != nullptr; }));
    list.page->hide();
    reloads.clear();
    navigator->pop();
    // A reload that must not happen can't be awaited, so a fixed time is given for one to show up.
    QTest::qWait(150);
    QVERIFY(reloads.isEmpty());
}

void ClientListActionsTest::pendingRequestOpensOnce()
{
    addClients(*m_fixture, 3);
    int consumed = 0;
    ClientListInputs inputs;
    inputs.requestConsumed = [&] { ++consumed; };
    ClientOpenRequest request;
    request.clientId = QStringLiteral("id001");
    request.dealId = QStringLiteral("d1");
    request.showSalesSummary = true;
    // Set before the first page: it waits for that page.
    ListHost list(inputs, [&](ClientListPage &page) {
        page.setOpenRequest(request);
        // Still at depth 1: the request is kept, not acted on, until rows have been loaded.
        QCOMPARE(navigator->depth(), 1);
    });
    QVERIFY(waitUntil([] { return shownDetail() != nullptr; }));
    QCOMPARE(shownDetail()->client().id, QStringLiteral("id001"));
    QCOMPARE(shownDetail()->args().initialProjectId, request.dealId);
    QVERIFY(shownDetail()->args().showSalesSummary);
    QCOMPARE(consumed, 1);
    // The same request again must neither open a further page nor be reported as consumed twice;
    // depth 2 is the start page plus one detail page.
    list.page->setOpenRequest(request);
    QTest::qWait(100);
    QCOMPARE(navigator->depth(), 2);
    QCOMPARE(consumed, 1);
}

void ClientListActionsTest::unknownIdAsksTheRepository()
{
    addClients(*m_fixture, 51);
    ListHost list;
    // 51 clients and 50 rows leave exactly one client off the page. The loop below finds it by id,
    // whatever the sort order.
    QCOMPARE(int(list.page->rows().size()), 50);
    QSet<QString> shown;
    for (const Client &c : list.page->rows())
        shown.insert(c.id);
    QString offPage;
    for (int i = 0; i < 51 && offPage.isEmpty(); ++i) {
        const QString id = QStringLiteral("id%1").arg(i, 3, 10, QLatin1Char('0'));
        if (!shown.contains(id))
            offPage = id;
    }
    ClientOpenRequest request;
    request.clientId = offPage;
    list.page->setOpenRequest(request);
    QVERIFY(waitUntil([] { return shownDetail() != nullptr; }));
    QCOMPARE(shownDetail()->client().id, offPage);
    navigator->pop();
    QVERIFY(waitUntil([] { return navigator->depth() == 1; }));

    // An id the repository does not know leads to a notice in the list's window and no page.
    request.clientId = QStringLiteral("gone");
    list.page->setOpenRequest(request);
    QVERIFY(waitUntil([&] {
        return bannerMessages(&list.host.window).join(u';').contains(QStringLiteral("未找到该客户，可能已被删除或不在当前空间"));
    }));
    QTest::qWait(50);
    QCOMPARE(navigator->depth(), 1);
}

// answer is what the wizard closes with, and an invalid QVariant means it closed without one. Only
// an explicit true may reload the list.
void ClientListActionsTest::importByDataMode_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("local space refuses") << true << QVariant() << false;
    QTest::newRow("cloud, imported") << false << QVariant(true) << true;
    QTest::newRow("cloud, nothing imported") << false << QVariant(false) << false;
    QTest::newRow("cloud, closed without answer") << false << QVariant() << false;
}

void ClientListActionsTest::importByDataMode()
{
    QFETCH(bool, local);
    QFETCH(QVariant, answer);
    QFETCH(bool, reloads);
    QVariantMap wizardArguments;
    ShellRegistry::instance().addRoute({QStringLiteral("/import-wizard"), RouteGroup::page,
                                        [&](const PageRequest &request, QString *) {
                                            // Kept so that the test can check what the list passed
                                            // to the wizard.
                                            wizardArguments = request.arguments;
                                            return new QWidget;
                                        },
                                        false});
    if (local) {
        addClients(*m_fixture, 2);
    } else {
        // Drops the repositories, so it has to come before the list is made.
        useDataMode(false);
        client_routes::routeListClients(m_fixture->backend(),
                                        client_routes::clientListJson({client_routes::clientJson(QStringLiteral("k1"), QStringLiteral("澜海"))}, 1));
        custom_field_routes::routeList(m_fixture->backend(), {});
    }
    ListHost list;
    // Starts counting after the first load, so that load can't pass for a reload.
    QSignalSpy loads(list.page, &ClientListPage::loadFinished);
    list.page->runMenuEntry(QStringLiteral("import"));
    if (local) {
        QTest::qWait(50);
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(bannerMessages(&list.host.window)
                    .contains(QStringLiteral("导入暂不可用|批量导入暂仅支持云端模式（需服务端解析与字段映射），可联网切换到云空间后导入")));
        // The local row ends here: no wizard was opened, so there is nothing to close.
        return;
    }
    QVERIFY(waitUntil([] { return navigator->depth() == 2; }));
    QCOMPARE(wizardArguments.value(QStringLiteral("deviceId")).toString(), QStringLiteral("dev-1"));
    // Closes the wizard with the row's answer, which the list then receives.
    navigator->pop(answer);
    QTest::qWait(150);
    QCOMPARE(!loads.isEmpty(), reloads);
}

} // namespace corvana::test
