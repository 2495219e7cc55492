/*
 * Checks the contract list page, its rows, cards and figures, and the contracts block with its
 * error and empty states. PageHost puts a page into a themed window, and settled() waits for its
 * load to end before anything is compared. Data comes either from rows written straight into the
 * local tables or from a ContractServer whose failures are switched on and off during a case. List
 * and figures load separately, so one can fail or finish without the other and the cases wait for
 * each on its own terms. The last cases cover the reload after a sync, the rebuild of the tab
 * after a save, and the pictures.
 */
#include "contracts_test.h"

#include "app/crm/clients/hub/client_hub.h"
#include "app/crm/contracts/contract_repository.h"
#include "app/crm/contracts/contracts_module.h"
#include "app/crm/contracts/screens/contract_form_dialog.h"
#include "app/crm/contracts/screens/contract_list_page.h"
#include "app/crm/contracts/screens/contracts_section.h"
#include "app/data/sync/sync_runner.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "screens_fixture.h"

#include <QTest>

namespace corvana::test {

using contract_routes::ContractServer;
using contract_routes::contractJson;

namespace {

void seedLocal(SyncFixture &fx, int count)
{
    for (int i = 0; i < count; ++i) {
        LocalContractsCompanion row;
        // The number is padded to three digits, so i = 7 gives c007 and text order equals number
        // order. Creation times are one second apart, so no two rows tie when sorted by time.
        row.set(LocalContractsTable::id, QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')))
            .set(LocalContractsTable::clientId, QStringLiteral("k1"))
            .set(LocalContractsTable::title, QStringLiteral("合同%1").arg(i))
            .set(LocalContractsTable::status, QStringLiteral("active"))
            .set(LocalContractsTable::createdAt, DateTime::local(2024, 5, 1, 9).addSeconds(i));
        fx.insert(row);
    }
}

// Holds a page that starts loading in its window. Local rows or server settings must be in place
// before it is built if the first load is to see them.
struct PageHost
{
    explicit PageHost(bool dark = false)
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1200, 800))
    {
        page = new ContractListPage(nullptr);
        host.column->addWidget(page);
        (void)host.show();
    }
    // Tells only that no load is running. It is also true after a failed load, so callers check
    // the view or the rows themselves.
    [[nodiscard]] bool settled() const
    {
        return waitUntil([this] { return !page->isLoading(); });
    }
    ThemedWindow host;
    ContractListPage *page = nullptr;
};

// Counts from the real current date, so the distance to the end date stays the same whenever the
// test runs. The time is midnight because only the day matters for the marks.
Contract endingIn(qint64 days)
{
    Contract c;
    c.id = QStringLiteral("e");
    c.companyId = QStringLiteral("k1");
    c.title = QStringLiteral("到期测试");
    c.endDate = DateTime::fromQDateTime(QDateTime(QDate::currentDate().addDays(days), QTime(0, 0)));
    return c;
}

} // namespace

void ContractListTest::init()
{
    m_fixture = std::make_unique<SyncFixture>();
    addClient(*m_fixture, QStringLiteral("k1"));
    useLocalDataMode(true);
}

// The registry is a single shared object and saveRebuildsTheTabOnce registers screens into it.
// Resetting it here keeps those out of the next case, even after a failure.
void ContractListTest::cleanup()
{
    ShellRegistry::instance().reset();
    useLocalDataMode(true);
    m_fixture.reset();
}

// The two rows sit on either side of the page size: 50 contracts fill one page and need no pager,
// and one more makes a second page.
void ContractListTest::pager_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("pager");
    QTest::addColumn<QString>("text");
    QTest::newRow("50") << 50 << false << QString();
    QTest::newRow("51") << 51 << true << QStringLiteral("第 1 / 2 页  共 51 条");
}

void ContractListTest::pager()
{
    QFETCH(int, count);
    QFETCH(bool, pager);
    QFETCH(QString, text);
    seedLocal(*m_fixture, count);
    PageHost h;
    QVERIFY(h.settled());
    QCOMPARE(h.page->rows().size(), 50);
    QCOMPARE(h.page->pager()->isVisible(), pager);
    // With a single page there is nothing to step through, so the rest applies only to the row
    // with 51 contracts.
    if (!pager)
        return;
    QCOMPARE(h.page->pagerText()->plainText(), text);
    QVERIFY(!h.page->previousButton()->isActive());
    h.page->nextButton()->activate();
    QVERIFY(h.settled());
    // The offset counts contracts and not pages: page 2 starts at 50 and holds the one contract
    // left over.
    QCOMPARE(h.page->offset(), qint64(50));
    QCOMPARE(h.page->rows().size(), 1);
    QCOMPARE(h.page->pagerText()->plainText(), QStringLiteral("第 2 / 2 页  共 51 条"));
    QVERIFY(!h.page->nextButton()->isActive());
    // A filter on page 2 goes back to page 1.
    h.page->setStatusFilter(QStringLiteral("active"));
    // All 51 seeded contracts are active, so the filter removes nothing. The offset of 0 therefore
    // comes from the filter change itself and not from a shorter list.
    QVERIFY(h.settled());
    QCOMPARE(h.page->offset(), qint64(0));
}

// Takes the page through a failed first load, a failed next page and a failed filter change. Only
// the first may show the error view, because later there are rows on screen that are still valid.
void ContractListTest::failuresKeepTheRows()
{
    useLocalDataMode(false);
    ContractServer server(m_fixture->backend());
    // Names the offset at which the fake server refuses the list: 0 fails the first page, 50 fails
    // the second, and -1 matches no page, so all loads succeed.
    server.failingSkip = 0;
    PageHost h;
    QVERIFY(h.settled());
    // The first load fails: the error view with 重试.
    QCOMPARE(h.page->shownView(), h.page->errorView());
    for (int i = 0; i < 51; ++i)
        server.contracts.append(contractJson(QStringLiteral("c%1").arg(i), QStringLiteral("k1")));
    server.failingSkip = 50;
    h.page->retryButton()->activate();
    QVERIFY(waitUntil([&] { return h.page->rows().size() == 50; }));
    QCOMPARE(h.page->shownView(), h.page->rowsView());
    // A failed next page keeps the rows, says so, and steps back.
    const int loads = h.page->listLoads();
    h.page->nextPage();
    // Looked at before the reply has arrived. The ring shows over the old rows, which must not
    // disappear while the next page loads.
    QVERIFY(h.page->busyRing()->isVisible());
    QCOMPARE(h.page->shownView(), h.page->rowsView());
    QVERIFY(h.settled());
    // Exactly one more load: stepping back to offset 0 restores the old position without asking
    // the server for the first page again.
    QCOMPARE(h.page->listLoads(), loads + 1);
    QCOMPARE(h.page->rows().size(), 50);
    QCOMPARE(h.page->offset(), qint64(0));
    QVERIFY(h.page->listError());
    QVERIFY(shownBanners(&h.host.window).join(QLatin1Char(';')).contains(QStringLiteral("加载合同列表失败，请稍后重试")));
    // A failed filter change puts the filter back to what the rows show.
    server.failingSkip = 0;
    h.page->setTypeFilter(QStringLiteral("service"));
    QVERIFY(h.settled());
    QCOMPARE(h.page->typeFilter(), std::optional<QString>());
    QCOMPARE(h.page->rows().size(), 50);
    // Typing searches once, after the pause, trimmed, from the first page.
    server.failingSkip = -1;
    h.page->setSearchDelay(std::chrono::milliseconds(30));
    // Forgets the earlier loads, so the count of 1 below can only come from the typing. The three
    // texts are set in one go, well within the 30 ms pause, and only the last of them is sent.
    m_fixture->backend().clearRequests();
    for (const QString &t : {QStringLiteral("a"), QStringLiteral(" ab"), QStringLiteral(" abc ")})
        h.page->searchInput()->setText(t);
    QVERIFY(waitUntil([&] { return m_fixture->backend().countTo(QStringLiteral("/api/v1/contracts")) == 1; }));
    QVERIFY(h.settled());
    QCOMPARE(m_fixture->backend().requests().back().query(QStringLiteral("search")), QStringLiteral("abc"));
    QCOMPARE(h.page->search(), std::optional<QString>(QStringLiteral("abc")));
}

void ContractListTest::statistics()
{
    useLocalDataMode(false);
    ContractServer server(m_fixture->backend());
    server.statisticsStatus = 500;
    PageHost h;
    // Waits for the figures and not for settled(), which follows the loading of the list only.
    QVERIFY(waitUntil([&] { return h.page->statisticsError(); }));
    for (StatTile *tile : h.page->statTiles())
        QCOMPARE(tile->value(), QStringLiteral("--"));
    QVERIFY(h.page->statsRetry()->isVisible());
    QCOMPARE(h.page->statsRetry()->toolTip(), QStringLiteral("统计加载失败，点击重试"));
    server.statisticsStatus = 200;
    // The reply has both a plain total and a breakdown. The last tile follows the breakdown, with
    // the yuan amount first and the number of currencies after it.
    server.statistics = Json{{"total_count", 3}, {"active_count", 2}, {"expiring_soon_count", 1},
                             {"total_amount", 1000}, {"total_amount_by_currency", {{"USD", 10}, {"CNY", 1000}}}};
    h.page->statsRetry()->activate();
    QVERIFY(waitUntil([&] { return !h.page->statisticsError(); }));
    QVERIFY(!h.page->statsRetry()->isVisible());
    QStringList values;
    for (StatTile *tile : h.page->statTiles())
        values << tile->value();
    QCOMPARE(values, QStringList({QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1"),
                                  QStringLiteral("¥1,000 等2种币种")}));
}

// The warning covers today up to and including day 30. A contract that ended yesterday gets no
// mark, since the text counts days still to come.
void ContractListTest::expiryMarks_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("warned");
    QTest::newRow("today") << 0 << true;
    QTest::newRow("30 days") << 30 << true;
    QTest::newRow("31 days") << 31 << false;
    QTest::newRow("yesterday") << -1 << false;
}

// Builds the list row and the card from the same contract, so the two must agree on when to warn.
// They differ in colour: the row uses the warning colour and the card the danger colour.
void ContractListTest::expiryMarks()
{
    QFETCH(int, days);
    QFETCH(bool, warned);
    ThemedWindow host(AppThemeMode::light, QSize(900, 300));
    auto *row = new ContractListRow(endingIn(days), {});
    auto *card = new ContractCard(endingIn(days), {});
    host.column->addWidget(row);
    host.column->addWidget(card);
    QVERIFY(host.show());
    const AppPalette &palette = AppPalette::of(row);
    const QString day = QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(row->endDateLabel()->plainText(),
             QStringLiteral("到期: ") + day + (warned ? QStringLiteral(" (%1天后)").arg(days) : QString()));
    // Compares the result of the colour test with the flag, so an end date outside the range must
    // also be shown not to have the warning colour.
    QCOMPARE(row->endDateLabel()->currentStyle().color == palette.warning, warned);
    QCOMPARE(card->expiryChip(), warned ? QStringLiteral("%1天后").arg(days) : QString());
    QCOMPARE(card->endDateLabel()->currentStyle().color == palette.danger, warned);
}

// Local contracts store only ids, so the names have to be looked up in other tables. The second
// contract points to a deal that does not exist: it must stay in the list with its company name
// and simply have no deal name.
void ContractListTest::localRowsShowNames()
{
    addProject(*m_fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("won"));
    addContact(*m_fixture, QStringLiteral("u1"), QStringLiteral("k1"), QStringLiteral("王五"));
    addContract(*m_fixture, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("p1"));
    addContract(*m_fixture, QStringLiteral("c2"), QStringLiteral("k1"), QStringLiteral("gone"));
    PageHost h;
    QVERIFY(h.settled());
    QCOMPARE(h.page->rows().size(), 2);
    QStringList names;
    for (const Contract &c : h.page->items())
        names << c.companyName.value_or(QStringLiteral("-")) + QLatin1Char('/') + c.projectName.value_or(QStringLiteral("-"));
    QCOMPARE(names.size(), 2);
    // Looks for each entry anywhere in the list, so the case does not depend on how the two
    // contracts are sorted.
    QVERIFY(names.contains(QStringLiteral("客户k1/年度项目")));
    QVERIFY(names.contains(QStringLiteral("客户k1/-")));
    bool shown = false;
    for (ContractListRow *row : h.page->rows())
        shown = shown || row->texts().contains(QStringLiteral("年度项目"));
    QVERIFY(shown);
    // The client page's list is filled the same way; the outbox keeps ids only.
    const auto forClient = runTaskValue(contractRepository()->listForClient(QStringLiteral("k1")));
    QCOMPARE(forClient.front().companyName, std::optional<QString>(QStringLiteral("客户k1")));
}

// A new device's first pull lands after the open list read its empty tables:
// the pull reloads the rows and the figures above them.
void ContractListTest::pullReloadsRowsAndFigures()
{
    PageHost h;
    QVERIFY(h.settled());
    QVERIFY(h.page->items().empty());
    // Written directly into the table, as a pull would do. The open page learns of the rows only
    // from the sync report below.
    seedLocal(*m_fixture, 3);
    SyncResult run;
    run.applied = 3;
    SyncRunNotifier::instance().reportRun(run);
    // Both parts are awaited because they reload separately. A page that refreshed only its rows
    // would keep the old total and run into the time limit.
    QVERIFY(waitUntil([&] { return h.page->items().size() == 3 && h.page->statistics() && h.page->statistics()->total == 3; }));
    QVERIFY(h.settled());
    QCOMPARE(h.page->statistics()->active, 3);
}

// Opens the list as a tab of the client hub, saves a contract from it and checks that the hub
// replaces the page once. The new title must come from the rebuilt page's own single load.
void ContractListTest::saveRebuildsTheTabOnce()
{
    auto &registry = ShellRegistry::instance();
    registry.reset();
    registerContractsInto(registry);
    seedLocal(*m_fixture, 1);
    ThemedWindow host(AppThemeMode::light, QSize(1200, 800));
    auto *hub = new ClientHub(QStringLiteral("hub"));
    host.column->addWidget(hub);
    QVERIFY(host.show());
    hub->switchTab(2);
    // The rebuild deletes this page, so a QPointer is used; a plain pointer could not tell that
    // the page is gone.
    QPointer<ContractListPage> first = qobject_cast<ContractListPage *>(hub->tabPage(2));
    QVERIFY(first);
    QVERIFY(waitUntil([&] { return !first->isLoading(); }));
    QCOMPARE(hub->tabKey(2), QStringLiteral("contracts_epoch_0"));
    const int loads = first->listLoads();
    // Kept without waiting, because it ends only when the dialog closes. It is awaited after the
    // save and then reports true.
    auto opening = first->openContractFormFromList(first->items().front());
    auto *dialog = topmostIn<ContractFormDialog>();
    QVERIFY(dialog);
    dialog->field(QStringLiteral("title"))->setText(QStringLiteral("改名合同"));
    runTask(dialog->saveContract());
    QVERIFY(runTask(std::move(opening)));
    QCOMPARE(hub->epoch(), 1);
    QVERIFY(waitUntil([&] { return !first; }));
    auto *rebuilt = qobject_cast<ContractListPage *>(hub->tabPage(2));
    QVERIFY(rebuilt);
    QVERIFY(waitUntil([&] { return !rebuilt->isLoading(); }));
    // One load means that the new page only did its opening load and was not told to reload on top
    // of that.
    QCOMPARE(rebuilt->listLoads(), 1);
    QCOMPARE(rebuilt->items().front().title, QStringLiteral("改名合同"));
    Q_UNUSED(loads);
}

// Shows the block in its error state and in its empty state side by side, and checks that the
// button in each one calls its own callback once.
void ContractListTest::section()
{
    ThemedWindow host(AppThemeMode::light, QSize(700, 500));
    int retries = 0;
    int creates = 0;
    ContractsSectionInputs failed;
    failed.error = QStringLiteral("合同加载失败，请重试");
    failed.onRetry = [&] { ++retries; };
    auto *error = new ContractsSection(failed);
    ContractsSectionInputs empty;
    empty.onCreate = [&] { ++creates; };
    auto *none = new ContractsSection(empty);
    host.column->addWidget(error);
    host.column->addWidget(none);
    QVERIFY(host.show());
    QCOMPARE(error->headline(), QStringLiteral("合同加载失败，请重试"));
    error->retryButton()->activate();
    QCOMPARE(retries, 1);
    QCOMPARE(none->headline(), QStringLiteral("共 0 份合同"));
    // Found by object name below the empty block only, so the button of the other block cannot be
    // taken by mistake.
    auto *first = none->findChild<CorvanaButton *>(QStringLiteral("sectionCreateFirst"));
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->label(), QStringLiteral("创建第一份合同"));
    first->activate();
    QCOMPARE(creates, 1);
}

void ContractListTest::pictures()
{
    for (const bool dark : {false, true}) {
        // Each palette starts from an empty space.
        m_fixture.reset();
        // Qt Test calls init() once for the whole function, so the second palette needs this call
        // to start without the rows of the first.
        init();
        addProject(*m_fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("won"));
        const QString suffix = paletteSuffix(dark) + QStringLiteral(".png");
        {
            // Each state has its own scope, so its window is gone before the data for the next
            // picture is changed.
            PageHost h(dark);
            QVERIFY(h.settled());
            QCOMPARE(h.page->shownView(), h.page->emptyView());
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("contract-list-empty-") + suffix));
        }
        {
            useLocalDataMode(false);
            ContractServer server(m_fixture->backend());
            server.failingSkip = 0;
            server.statisticsStatus = 500;
            PageHost h(dark);
            QVERIFY(h.settled());
            QVERIFY(waitUntil([&] { return h.page->statisticsError(); }));
            QCOMPARE(h.page->shownView(), h.page->errorView());
            QVERIFY(h.page->retryButton()->isVisible());
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("contract-list-error-") + suffix));
            useLocalDataMode(true);
        }
        {
            // With the extra contract inserted below there are 52, which is more than one page, so
            // the pager is part of the picture.
            seedLocal(*m_fixture, 51);
            LocalContractsCompanion row;
            row.set(LocalContractsTable::id, QStringLiteral("z%1").arg(dark))
                .set(LocalContractsTable::clientId, QStringLiteral("k1"))
                .set(LocalContractsTable::projectId, std::optional<QString>(QStringLiteral("p1")))
                .set(LocalContractsTable::title, QStringLiteral("2025 年度服务合同"))
                .set(LocalContractsTable::contractNo, std::optional<QString>(QStringLiteral("HT-2025-001")))
                .set(LocalContractsTable::amount, std::optional<QString>(QStringLiteral("120000")))
                .set(LocalContractsTable::status, QStringLiteral("active"))
                .set(LocalContractsTable::endDate,
                     std::optional<DateTime>(DateTime::fromQDateTime(QDateTime(QDate::currentDate().addDays(12), QTime(0, 0)))))
                .set(LocalContractsTable::createdAt, DateTime::local(2026, 1, 1, 9));
            m_fixture->insert(row);
            PageHost h(dark);
            QVERIFY(h.settled());
            QCOMPARE(h.page->shownView(), h.page->rowsView());
            QVERIFY(h.page->createButton()->isVisible());
            QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("contract-list-rows-") + suffix));
        }
        {
            ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(760, 560));
            ContractsSectionInputs inputs;
            // Ends in 5 days and so carries the expiry mark, while the one ending in 200 days does
            // not; the picture shows both looks next to each other.
            Contract soon = endingIn(5);
            soon.title = QStringLiteral("维护服务合同");
            soon.contractNo = QStringLiteral("HT-07");
            soon.amount = QStringLiteral("8800");
            soon.projectName = QStringLiteral("年度项目");
            soon.startDate = DateTime::local(2025, 1, 1);
            Contract later = endingIn(200);
            later.title = QStringLiteral("一次性采购");
            later.status = QStringLiteral("draft");
            inputs.contracts = {soon, later};
            host.column->addWidget(new ContractsSection(inputs));
            QVERIFY(host.show());
            QVERIFY(saveWindowPicture(&host.window, QStringLiteral("contract-page-block-") + suffix));
        }
    }
}

} // namespace corvana::test
