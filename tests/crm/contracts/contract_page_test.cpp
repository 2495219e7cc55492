/*
 * Drives the client detail page, its deal and contract dialogs and the hub's contract tab as live
 * widgets, over a local database or a faked cloud backend. Each case gets a fresh fixture holding
 * client k1 from init(), and cleanup() restores the process-wide registry, prompt timings and data
 * mode. ContractsTab opens the page and waits out its loads, so data mode, rows, routes and
 * planned failures have to be in place before one is constructed. Dialogs are found through the
 * topmost DialogRoute, while the flow or save that opened them is held as a task and waited on.
 */
#include "contracts_test.h"

#include "app/crm/clients/hub/client_hub.h"
#include "app/crm/contracts/contracts_module.h"
#include "app/crm/contracts/screens/contract_list_page.h"
#include "app/crm/contracts/screens/contract_create_page.h"
#include "app/crm/contracts/screens/contract_form_dialog.h"
#include "app/crm/contracts/screens/contracts_section.h"
#include "app/crm/deals/widgets/project_flows.h"
#include "app/crm/deals/widgets/project_form_dialog.h"
#include "app/crm/deals/widgets/won_contract_prompt.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_text_field.h"
#include "screens_fixture.h"
#include "tests/crm/client_detail/detail_fixture.h"

#include <QLineEdit>
#include <QTest>

namespace corvana::test {

using contract_routes::ContractServer;
using contract_routes::contractJson;

namespace {

// Expected both as the block's headline and as the error in the page state, for local and cloud
// failures alike.
const QString kFailed = QStringLiteral("合同加载失败，请重试");

// The id has to match the client row from init() and the company id of the seeded contracts, or
// the block would come up empty.
ClientDetailArgs argsFor()
{
    ClientDetailArgs args;
    args.client = sampleClient(QStringLiteral("k1"), QStringLiteral("客户k1"));
    return args;
}

// The page's contracts block on screen (rebuilt on every redraw).
ContractsSection *shownSection(ClientDetailPage *page)
{
    // Hidden sections can still be among the children, so visibility decides. A pointer found
    // before a reload must not be reused after it; look the section up again.
    for (auto *s : page->findChildren<ContractsSection *>())
        if (s->isVisible())
            return s;
    return nullptr;
}

// The client page with its contracts tab open, the loads it started answered.
struct ContractsTab
{
    // A QVERIFY in here would leave only the constructor, not the test, so the outcome goes into
    // settled and callers check that.
    explicit ContractsTab(ClientDetailArgs args = argsFor())
        : h(std::move(args))
    {
        // Two conditions: the host's own loads are over, and the contracts state holds either data
        // or an error.
        settled = waitUntil([this] { return h.settled() && contractsAnswered(); });
        // Opening the tab reads again after a failed load.
        const bool again = !h.page->contracts().loaded;
        // Taken before the view is shown, because showing it may already start the second read.
        const quint64 revision = h.page->contracts().revision;
        h.page->showContractsView();
        // After a failed first load the old error already counts as an answer, so
        // contractsAnswered() alone would return at once. Requiring a higher revision proves the
        // second read has finished. If the first wait timed out, this one is skipped and settled
        // stays false.
        settled = settled && waitUntil([this, again, revision] {
            return contractsAnswered() && (!again || h.page->contracts().revision > revision);
        });
    }
    [[nodiscard]] bool contractsAnswered() const
    {
        const ClientContractsState &c = h.page->contracts();
        // Exactly one outcome must be present: loaded without an error, or an error without
        // loaded. A state that has not started (loaded false, no error) gives false == true and so
        // does not count as answered.
        return !c.loading && c.loaded == !c.error.has_value();
    }
    [[nodiscard]] ContractsSection *section() const
    {
        // Null when no section becomes visible in time; callers verify the pointer before using
        // it.
        ContractsSection *s = nullptr;
        (void)waitUntil([&] { return (s = shownSection(h.page)) != nullptr; });
        return s;
    }
    [[nodiscard]] QStringList banners() { return shownBanners(&h.host.window); }
    PageHost h;
    bool settled = false;
};

// The end date is midnight at the start of the day that lies the given number of days from today,
// so the rows stay valid whenever the test runs. Creation times differ by the same number in
// seconds: 0 gives 09:00:00 and 31 gives 09:00:31.
void addContractEnding(SyncFixture &fx, const QString &id, qint64 days)
{
    LocalContractsCompanion row;
    row.set(LocalContractsTable::id, id)
        .set(LocalContractsTable::clientId, QStringLiteral("k1"))
        .set(LocalContractsTable::title, QStringLiteral("合同") + id)
        .set(LocalContractsTable::status, QStringLiteral("active"))
        .set(LocalContractsTable::endDate,
             std::optional<DateTime>(DateTime::fromQDateTime(QDateTime(QDate::currentDate().addDays(days), QTime(0, 0)))))
        .set(LocalContractsTable::createdAt, DateTime::local(2024, 5, 1, 9).addSeconds(days));
    fx.insert(row);
}

// The contract table out of reach, as a damaged file would leave it.
void renameContracts(SyncFixture &fx, const QString &from, const QString &to)
{
    (void)runTaskValue(fx.db()->count(LocalClientsTable::def));
    // A second, raw connection to the fixture's database file, opened once the count above has
    // gone through the fixture's own connection.
    RawDb raw(LocalDatabase::filePathFor(QStringLiteral("t1")));
    // On failure QVERIFY records the error but returns from this helper only, so the calling test
    // runs on.
    QVERIFY(raw.exec(QStringLiteral("ALTER TABLE ") + from + QStringLiteral(" RENAME TO ") + to));
}

ContractCreatePage *shownCreatePage()
{
    // The creation page sits inside a route, so the search starts at the topmost one. Without such
    // a page the call uses up the whole wait and then gives null.
    if (!waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<ContractCreatePage *>(); }))
        return nullptr;
    return DialogRoute::topmost()->findChild<ContractCreatePage *>();
}

} // namespace

void ContractPageTest::init()
{
    m_fixture = std::make_unique<SyncFixture>();
    // Pushes succeed and pulls bring nothing, so background sync cannot add to or change the rows
    // a case seeds.
    m_fixture->acceptAllPushes();
    m_fixture->emptyPulls();
    addClient(*m_fixture, QStringLiteral("k1"));
    // Local mode is the starting point; cloud cases switch it off before they build a page.
    useLocalDataMode(true);
    // Ten milliseconds each keeps the won-deal prompt from slowing down the waits.
    setWonPromptTimings({std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
    auto &registry = ShellRegistry::instance();
    // The registry is one instance for the whole process, so it is emptied before the contracts
    // module registers itself.
    registry.reset();
    registerContractsInto(registry);
}

// Qt Test runs this after a failed case too, so a cloud case that stops halfway still hands local
// mode to the next one. The fixture goes last, after the shared settings are back.
void ContractPageTest::cleanup()
{
    ShellRegistry::instance().reset();
    setWonPromptTimings({});
    useLocalDataMode(true);
    m_fixture.reset();
}

void ContractPageTest::loadFailureShowsTheErrorBlock_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("local") << true;
    QTest::newRow("cloud") << false;
}

void ContractPageTest::loadFailureShowsTheErrorBlock()
{
    QFETCH(bool, local);
    auto &backend = m_fixture->backend();
    // Declared ahead of the tab so that it is destroyed after it: the page never outlives the
    // routes it reads from.
    std::unique_ptr<ContractServer> server;
    if (local) {
        // The row goes in before the rename, since afterwards there is no table under that name to
        // insert into.
        addContract(*m_fixture, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("p1"));
        renameContracts(*m_fixture, QStringLiteral("local_contracts"), QStringLiteral("local_contracts_gone"));
    } else {
        useLocalDataMode(false);
        routeQuietCloudPage(backend, QStringLiteral("k1"), {});
        server = std::make_unique<ContractServer>(backend);
        server->contracts.append(contractJson(QStringLiteral("c1"), QStringLiteral("k1")));
        // Zero makes the list request fail; the -1 set further down lets it answer.
        server->failingSkip = 0;
    }
    ContractsTab tab;
    QVERIFY(tab.settled);
    // A failed device read is the answer: the cloud list is never asked.
    const int cloudReads = backend.countTo(QStringLiteral("/api/v1/contracts"));
    // One comparison covers both rows: the local row needs exactly zero cloud reads, the cloud row
    // at least one.
    QCOMPARE(cloudReads == 0, local);
    // Guarded, because the redraw after the retry may delete this section.
    QPointer<ContractsSection> section = tab.section();
    QVERIFY(section);
    QCOMPARE(section->headline(), kFailed);
    QVERIFY(section->cards().isEmpty());
    QVERIFY(section->retryButton() && section->retryButton()->isVisible());
    QCOMPARE(tab.h.page->contracts().error, std::optional<QString>(kFailed));

    // 重试 reads again once the data answers.
    if (local)
        renameContracts(*m_fixture, QStringLiteral("local_contracts_gone"), QStringLiteral("local_contracts"));
    else
        server->failingSkip = -1;
    section->retryButton()->activate();
    // Waits for loaded rather than for loading to end, since the failed state is already not
    // loading.
    QVERIFY(waitUntil([&] { return tab.h.page->contracts().loaded; }));
    section = tab.section();
    QVERIFY(section);
    QCOMPARE(section->headline(), QStringLiteral("共 1 份合同"));
    QCOMPARE(section->cards().size(), 1);
    // Measured against the earlier count because opening the tab after a failure has already read
    // a second time. The retry may add one request and no more, for example from 2 to 3.
    QCOMPARE(backend.countTo(QStringLiteral("/api/v1/contracts")), local ? 0 : cloudReads + 1);
}

void ContractPageTest::expiryChipsOnThePage()
{
    // This end date is midnight today, already past when the test runs, yet the chip must read 0
    // days: calendar days count, not hours.
    addContractEnding(*m_fixture, QStringLiteral("today"), 0);
    addContractEnding(*m_fixture, QStringLiteral("later"), 31);
    ContractsTab tab;
    QVERIFY(tab.settled);
    ContractsSection *section = tab.section();
    QVERIFY(section);
    QCOMPARE(section->headline(), QStringLiteral("共 2 份合同"));
    QMap<QString, QString> chips;
    for (ContractCard *card : section->cards()) {
        QVERIFY(card->isVisible());
        chips.insert(card->contract().id, card->expiryChip());
    }
    QCOMPARE(chips.value(QStringLiteral("today")), QStringLiteral("0天后"));
    QCOMPARE(chips.value(QStringLiteral("later")), QString());
    // value() also gives an empty string for a missing key, so this shows that the later card
    // exists and simply has no chip.
    QVERIFY(chips.contains(QStringLiteral("later")));
}

void ContractPageTest::dealEditsLeadIntoContracts_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("warning");
    // An empty warning also selects the branch in the test that expects the creation dialog.
    QTest::newRow("won by edit") << QStringLiteral("negotiating") << QStringLiteral("won") << QString();
    QTest::newRow("back from won") << QStringLiteral("won") << QStringLiteral("negotiating")
                                   << QStringLiteral("请注意|已成交商机已回退阶段；已创建的合同仍保留在该商机下");
}

void ContractPageTest::dealEditsLeadIntoContracts()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, warning);
    addProject(*m_fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), before);
    if (before == u"won")
        addContract(*m_fixture, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("p1"));
    ContractsTab tab;
    QVERIFY(tab.settled);
    QCOMPARE(tab.h.page->deals().items.size(), size_t(1));
    // A copy, because the page's list is replaced while the edit is saved.
    const Project deal = tab.h.page->deals().items.front();
    // Held rather than awaited, as the flow cannot finish until the dialogs it opens have been
    // answered below.
    auto flow = updateProjectFromPage(tab.h.page->dealPage(), deal);
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<ProjectFormDialog *>(); }));
    auto *form = DialogRoute::topmost()->findChild<ProjectFormDialog *>();
    QVERIFY(form->isEditMode());
    form->chooseStage(after);
    form->submit();
    if (warning.isEmpty()) {
        // The edit is the decision: the creation dialog opens on its first step for that deal.
        ContractCreatePage *page = shownCreatePage();
        QVERIFY(page);
        QCOMPARE(page->step(), 0);
        QVERIFY(page->createButton()->isVisible());
        QCOMPARE(page->dealId(), std::optional<QString>(QStringLiteral("p1")));
        // The success banner is already up while the creation page is still open.
        QCOMPARE(tab.banners(), QStringList{QStringLiteral("商机已更新|")});
        // Closes the page without saving, which is why the contract counts below stay at 0 for
        // this row.
        page->dismiss();
    }
    QVERIFY(waitUntil([&] { return flow.isReady(); }));
    QCOMPARE(tab.h.page->deals().items.front().salesStage, after);
    QStringList expected{QStringLiteral("商机已更新|")};
    if (!warning.isEmpty())
        expected << warning;
    // Compares the whole list, so order matters and an extra banner fails: success first, then the
    // warning if the row has one.
    QCOMPARE(tab.banners(), expected);
    // Nothing was created or removed: a move back keeps the deal's contract.
    QCOMPARE(m_fixture->rows(LocalContractsTable::def).size(), size_t(before == u"won" ? 1 : 0));
    // The page state has to agree with the database count checked just above.
    QCOMPARE(tab.h.page->contracts().items.size(), size_t(before == u"won" ? 1 : 0));
    QVERIFY(!DialogRoute::topmost());
}

void ContractPageTest::wonPromptCreateOpensTheFirstStep()
{
    useLocalDataMode(false);
    auto &backend = m_fixture->backend();
    // The deal is already won on the server, so the prompt is started directly instead of through
    // a stage edit.
    routeQuietCloudPage(backend, QStringLiteral("k1"),
                        {deal_routes::projectJson(QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("won"))});
    ContractServer server(backend);
    ContractsTab tab;
    QVERIFY(tab.settled);
    auto choice = handleWonContractChoice(tab.h.page->dealPage(), QStringLiteral("p1"), QStringLiteral("年度项目"));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("createButton")); }));
    DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("createButton"))->activate();
    ContractCreatePage *page = shownCreatePage();
    QVERIFY(page);
    QCOMPARE(page->step(), 0);
    QVERIFY(page->congratsView()->isVisible());
    // The deal options arrive asynchronously; the preselected deal is read only once they are
    // there.
    QVERIFY(waitUntil([&] { return !page->dealOptions().empty(); }));
    QCOMPARE(page->dealId(), std::optional<QString>(QStringLiteral("p1")));
    // Declining must end the flow with no banner and with nothing stored on the server.
    page->laterButton()->activate();
    QVERIFY(waitUntil([&] { return choice.isReady(); }));
    QVERIFY(tab.banners().isEmpty());
    QVERIFY(server.contracts.isEmpty());
}

void ContractPageTest::createFromTheBlockReloadsThenToasts()
{
    addProject(*m_fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("won"));
    ContractsTab tab;
    QVERIFY(tab.settled);
    ContractsSection *section = tab.section();
    QVERIFY(section);
    QCOMPARE(section->headline(), QStringLiteral("共 0 份合同"));
    auto *first = section->findChild<CorvanaButton *>(QStringLiteral("sectionCreateFirst"));
    QVERIFY(first && first->isVisible());
    first->activate();
    QVERIFY(waitUntil([] { return topmostIn<ContractFormDialog>() != nullptr; }));
    auto *dialog = topmostIn<ContractFormDialog>();
    // The form takes its company from the page's client, without the user choosing one.
    QCOMPARE(dialog->companyId(), std::optional<QString>(QStringLiteral("k1")));
    // Saving waits for the won deals, so the form is not submitted while its options are still
    // loading.
    QVERIFY(waitUntil([&] { return !dialog->wonDealOptions().empty(); }));
    dialog->field(QStringLiteral("title"))->lineEdit()->insert(QStringLiteral("年度服务合同"));
    runTask(dialog->saveContract());
    // The toast comes after the awaited reload, so the block already holds the new card.
    QVERIFY(waitUntil([&] { return tab.banners().contains(QStringLiteral("合同创建成功|")); }));
    QCOMPARE(tab.h.page->contracts().items.size(), size_t(1));
    // Looked up again, since the reload redraws the block and the earlier pointer may be stale.
    section = tab.section();
    QVERIFY(section);
    QCOMPARE(section->cards().size(), 1);
    QCOMPARE(section->cards().front()->contract().title, QStringLiteral("年度服务合同"));
}

void ContractPageTest::clientPageWritesRefreshTheHub_data()
{
    QTest::addColumn<QString>("write");
    // The hub starts with one contract. Creating gives 2, deleting gives 0, and archiving leaves 1
    // because the archived contract is still counted.
    QTest::addColumn<qint64>("after");
    QTest::newRow("create") << QStringLiteral("create") << qint64(2);
    QTest::newRow("archive") << QStringLiteral("archive") << qint64(1);
    QTest::newRow("delete") << QStringLiteral("delete") << qint64(0);
    QTest::newRow("won prompt") << QStringLiteral("won prompt") << qint64(2);
}

void ContractPageTest::clientPageWritesRefreshTheHub()
{
    // Fault pinned: a contract written on a client page (or after its won-deal
    // prompt) left the hub's 合同 tab and its statistics as they were.
    QFETCH(QString, write);
    QFETCH(qint64, after);
    addProject(*m_fixture, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("年度项目"), QStringLiteral("won"));
    addContract(*m_fixture, QStringLiteral("c1"), QStringLiteral("k1"), QStringLiteral("p1"));
    ThemedWindow hubWindow(AppThemeMode::light, QSize(1200, 800));
    auto *hub = new ClientHub(QStringLiteral("hub"));
    hubWindow.column->addWidget(hub);
    QVERIFY(hubWindow.show());
    hub->switchTab(2);
    // The guarded pointer turns null when the hub deletes this page, which is how the refresh is
    // detected later.
    QPointer<ContractListPage> before = qobject_cast<ContractListPage *>(hub->tabPage(2));
    QVERIFY(before);
    QVERIFY(waitUntil([&] { return !before->isLoading() && before->statistics(); }));
    // Baseline: the hub has read its data before the write, so a changed total can only come from
    // a refresh.
    QCOMPARE(before->total(), qint64(1));

    // The hub refresh reaches the page the way the client list hands it over.
    ClientDetailArgs args = argsFor();
    QPointer<ClientHub> hubGuard(hub);
    // Despite its name, this callback is also the one that contract writes have to run. It holds
    // the hub weakly and does nothing once the hub is gone.
    args.onQuotationsChanged = [hubGuard] {
        if (hubGuard)
            hubGuard->refreshContractsTab();
    };
    ContractsTab tab(std::move(args));
    QVERIFY(tab.settled);
    ContractsSection *section = tab.section();
    QVERIFY(section);
    if (write == u"won prompt") {
        auto choice = handleWonContractChoice(tab.h.page->dealPage(), QStringLiteral("p1"), QStringLiteral("年度项目"));
        QVERIFY(waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("createButton")); }));
        DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("createButton"))->activate();
        ContractCreatePage *page = shownCreatePage();
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return !page->dealOptions().empty(); }));
        page->createButton()->activate();
        // Run as a task, so the test goes on only when the save has completed.
        runTask(page->saveNewContract());
        QVERIFY(waitUntil([&] { return choice.isReady(); }));
    } else if (write == u"create") {
        section->createButton()->activate();
        QVERIFY(waitUntil([] { return topmostIn<ContractFormDialog>() != nullptr; }));
        auto *dialog = topmostIn<ContractFormDialog>();
        QVERIFY(waitUntil([&] { return !dialog->wonDealOptions().empty(); }));
        dialog->field(QStringLiteral("title"))->lineEdit()->insert(QStringLiteral("年度服务合同"));
        runTask(dialog->saveContract());
    } else {
        QCOMPARE(section->cards().size(), 1);
        section->cards().front()->activate();
        QVERIFY(waitUntil([] { return topmostIn<ContractFormDialog>() != nullptr; }));
        auto *dialog = topmostIn<ContractFormDialog>();
        // Either call opens a confirmation and stays pending until that is answered, so the task
        // is kept and checked afterwards.
        auto confirming = write == u"archive" ? dialog->confirmArchiveContract() : dialog->confirmDeleteContract();
        // The form still exists underneath, so the confirmation is recognised as a topmost route
        // that does not contain the form.
        QVERIFY(waitUntil([dialog] { return DialogRoute::topmost() && !DialogRoute::topmost()->isAncestorOf(dialog); }));
        // Result 1 is the confirming answer.
        DialogRoute::topmost()->finish(1);
        QVERIFY(waitUntil([&] { return confirming.isReady(); }));
    }
    QVERIFY(waitUntil([] { return topmostIn<ContractFormDialog>() == nullptr && !shownCreatePage(); }));
    // One write must cause exactly one refresh; a second callback would give 2.
    QCOMPARE(hub->epoch(), 1);
    // The refresh replaces the tab's page instead of updating it, so the old one has to disappear
    // before the new one is fetched.
    QVERIFY(waitUntil([&] { return !before; }));
    auto *rebuilt = qobject_cast<ContractListPage *>(hub->tabPage(2));
    QVERIFY(rebuilt);
    QVERIFY(waitUntil([&] { return !rebuilt->isLoading() && rebuilt->statistics(); }));
    QCOMPARE(rebuilt->total(), after);
    // List total and statistics are checked separately, as either could stay stale while the other
    // is right.
    QCOMPARE(rebuilt->statistics()->total, after);
    if (write == u"archive")
        QCOMPARE(rebuilt->items().front().status, QStringLiteral("archived"));
}

} // namespace corvana::test
