/*
 * Drives the client list page and the client hub as real widgets and checks what they show, store
 * and request. The data comes either from the local tables, filled by addClients, or from canned
 * replies of a fake backend; useLocalDataMode picks which, and it has to be set before the page or
 * hub is built. List tests build a ListHost, whose constructor returns after the first load, and
 * then wrap each change that loads in settle, so their checks see settled rows. Hub tests place a
 * ClientHub in a window or a FakeShell and replace the pending count with a fixed coroutine. That
 * override and the ShellRegistry slots outlive a single test, so the tests that set them empty
 * them again at the end.
 */
#include "clients_ui_test.h"

#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/shell_api/page_with_header.h"
#include "app/shell_api/pending_count.h"
#include "app/shell_api/shell_registry.h"
#include "app/crm/clients/hub/client_hub.h"
#include "app/crm/clients/list/client_list_page.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_client_routes.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QStackedWidget>
#include <QTest>
#include <QUrlQuery>

namespace corvana::test {

namespace {

using T = LocalClientsTable;

// Fills the local table with rows whose values follow from the index, so a test can work out its
// expected rows. With count 4 the odd rows 001 and 003 are in 上海 and carry the tag 重点, while the
// even rows 000 and 002 are in 北京 with no tags. Changing these patterns changes the results that
// the filter and sort tests expect.
void addClients(SyncFixture &fx, int count, const QString &prefix = QStringLiteral("客户"))
{
    for (int i = 0; i < count; ++i) {
        LocalClientsCompanion row;
        // Padding to three digits keeps text order equal to number order: unpadded, 客户10 would
        // sort before 客户2. This holds for counts up to 1000.
        row.set(T::id, QStringLiteral("id%1").arg(i, 3, 10, QLatin1Char('0')))
            .set(T::name, prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')))
            .set(T::createdAt, DateTime::local(2024, 5, 1, 9).addSeconds(i))
            .set(T::city, std::optional<QString>(i % 2 ? QStringLiteral("上海") : QStringLiteral("北京")))
            .set(T::customerLevel, std::optional<QString>(i % 3 ? QStringLiteral("A") : QStringLiteral("c")))
            .set(T::tagsJson, i % 2 ? QStringLiteral(R"(["重点","老客户"])") : QStringLiteral("[]"));
        fx.insert(row);
    }
}

// A shell that records what the hub reports.
struct FakeShell : QWidget, ShellServices
{
    void showSection(SectionId) override {}
    void switchSection(SectionId) override {}
    void openInSection(const SectionRequest &) override {}
    void reloadSection(SectionId, bool) override {}
    void openPending(const std::optional<QString> &, bool) override { ++pendingOpens; }
    void openClient(const QString &, const std::optional<QString> &, const std::optional<QString> &) override {}
    void focusClient(const std::optional<QString> &) override {}
    void openTimeline(int) override {}
    void openAgentWorkspace(bool) override {}
    void pushRoute(const QString &) override {}
    void refreshPendingCount() override {}
    // Appends instead of keeping the last value, so a test can check both the order of the reports
    // and that none came twice.
    void reportPendingCount(int count) override { counts.append(count); }
    void reportClientOpened(const QString &id, const std::optional<QString> &) override { opened.append(id); }
    void reportNavigationConsumed() override { ++consumed; }

    QList<int> counts;
    QStringList opened;
    int consumed = 0;
    int pendingOpens = 0;
};

// A started list page inside a themed window, first page loaded.
struct ListHost
{
    // The window is built before the page because the page takes it as parent; the order in which
    // the members are declared secures this, whatever the order in the initializer list. Inputs
    // are moved into the page, so the caller must have filled them beforehand.
    explicit ListHost(bool dark = true, ClientListInputs inputs = {})
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1280, 720))
        , page(new ClientListPage(std::move(inputs), &host.window))
    {
        host.column->setContentsMargins(0, 0, 0, 0);
        host.column->addWidget(page);
        // With no delay a search text leads to its load without a wait for typing to pause, which
        // keeps settle short.
        page->setSearchDelay(0);
        (void)host.show();
        // The spy has to exist before start() runs, or a load that finishes early would go unseen
        // and the wait below would run to its timeout. The result of that wait is dropped, so a
        // first load that never settles only shows up in the checks of the test itself.
        QSignalSpy settled(page, &ClientListPage::loadFinished);
        auto starting = page->start();
        Q_UNUSED(starting)
        (void)waitUntil([&] { return !settled.isEmpty() && !page->isLoading(); });
    }
    // Runs `change` and waits until the loads it started have settled.
    void settle(const std::function<void()> &change)
    {
        // The spy counts only the loads that finish after this point. Waiting for one signal alone
        // would not do: a change that starts two loads emits after the first while the second is
        // still under way, hence the isLoading check. A change that starts no load at all times
        // out and fails, so settle also proves that a load took place.
        QSignalSpy settled(page, &ClientListPage::loadFinished);
        change();
        QVERIFY(waitUntil([&] { return !settled.isEmpty() && !page->isLoading(); }));
    }
    // Must stay above page, since members are built in the order of declaration and the page needs
    // the window. The window also owns the page as its child, so nothing here deletes it.
    ThemedWindow host;
    ClientListPage *page;
};

// Names in the order the page holds its rows, which lets one comparison check content and sorting
// together.
QStringList names(const ClientListPage &page)
{
    QStringList out;
    for (const Client &c : page.rows())
        out.append(c.name);
    return out;
}

} // namespace

// ---------------------------------------------------------------- list page

void ClientListPageTest::sortCyclesAndMoves()
{
    SyncFixture fx;
    useLocalDataMode(true);
    addClients(fx, 3);
    ListHost h;
    QCOMPARE(h.page->rows().size(), std::size_t(3));
    // Taps on one header go from ascending to descending to no sort. The name column takes the
    // first two steps here, and the city column later goes through all three.
    h.settle([&] { h.page->toggleSort(QStringLiteral("name")); });
    QCOMPARE(h.page->sortOrder(), SortOrder::asc);
    QCOMPARE(names(*h.page).front(), QStringLiteral("客户000"));
    h.settle([&] { h.page->toggleSort(QStringLiteral("name")); });
    QCOMPARE(h.page->sortOrder(), SortOrder::desc);
    QCOMPARE(names(*h.page).front(), QStringLiteral("客户002"));
    h.settle([&] { h.page->toggleSort(QStringLiteral("city")); });
    QCOMPARE(h.page->sortColumn(), std::optional<QString>(QStringLiteral("city")));
    // Only one column sorts at a time. Sorting by city leaves the entry of the name column in the
    // filters but sets its order to none.
    QCOMPARE(h.page->filters().find(QStringLiteral("name"))->sortOrder, SortOrder::none);
    // The city column is ascending at this point, so the first of these two taps makes it
    // descending and the second clears the sort. With no filter set either, the summary row has
    // nothing to report and hides.
    h.settle([&] { h.page->toggleSort(QStringLiteral("city")); });
    h.settle([&] { h.page->toggleSort(QStringLiteral("city")); });
    QVERIFY(!h.page->sortColumn());
    QCOMPARE(h.page->summary()->isVisible(), false);
}

void ClientListPageTest::tagsFilterKeepsAnotherColumnsSort()
{
    SyncFixture fx;
    useLocalDataMode(true);
    addClients(fx, 4);
    ListHost h;
    // Both taps happen before the first load has finished, so the page ends up descending by name
    // only if the second tap builds on the state left by the first, not on loaded rows.
    h.settle([&] {
        h.page->toggleSort(QStringLiteral("name"));
        h.page->toggleSort(QStringLiteral("name"));
    });
    h.page->toggleFilterPopup(QStringLiteral("tags"));
    QVERIFY(h.page->popup());
    h.page->popup()->keywordInput()->setText(QStringLiteral("重点"));
    h.settle([&] { h.page->popup()->apply(); });
    QCOMPARE(h.page->sortColumn(), std::optional<QString>(QStringLiteral("name")));
    QCOMPARE(h.page->sortOrder(), SortOrder::desc);
    // Of the rows 000 to 003 only the odd ones carry the tag 重点, and the descending name sort that
    // was set before the filter puts 003 ahead of 001.
    QCOMPARE(names(*h.page), (QStringList{QStringLiteral("客户003"), QStringLiteral("客户001")}));
    QVERIFY(!h.page->popupColumn());
    // The summary counts filtered columns and mentions the sort separately, so the sorted name
    // column does not raise the count to 2.
    QCOMPARE(h.page->summaryLabel()->text(), QStringLiteral("已筛选 1 列 · 已排序"));
}

void ClientListPageTest::selectionRules()
{
    SyncFixture fx;
    useLocalDataMode(true);
    addClients(fx, 3);
    ListHost h;
    h.page->setRowSelected(QStringLiteral("id001"), true);
    QCOMPARE(h.page->countLabel()->text(), QStringLiteral("已选 1 项"));
    h.settle([&] { h.page->toggleSort(QStringLiteral("name")); });
    // There is no city filter to clear, yet the page still loads, as settle requires. Neither this
    // nor the sort before it may drop the selection.
    h.settle([&] { h.page->clearColumnFilter(QStringLiteral("city")); });
    QCOMPARE(h.page->selection().size(), 1);
    // The text 客户 occurs in all three names, so the selected row is still in the result. The
    // selection is emptied because a filter was applied, not because its row went away, and the
    // count label returns from the selected number to the total.
    h.settle([&] {
        h.page->applyColumnFilter({QStringLiteral("name"), QStringLiteral("客户")});
    });
    QVERIFY(h.page->selection().isEmpty());
    QCOMPARE(h.page->countLabel()->text(), QStringLiteral("共 3 家客户"));
}

void ClientListPageTest::staleFailureShowsNothing()
{
    SyncFixture fx;
    useLocalDataMode(false);
    using namespace client_routes;
    routeListClients(fx.backend(), clientListJson({clientJson(QStringLiteral("a"), QStringLiteral("甲"))}, 1));
    ListHost h;
    QCOMPARE(names(*h.page), QStringList{QStringLiteral("甲")});
    // The older load gets this reply and the newer one the quick success. After 400 ms the failure
    // arrives when the rows of the newer load are already in place, which is the order of events
    // the test needs.
    FakeReply slowFailure = FakeReply::json("{}", 500);
    slowFailure.delayMs = 400;
    fx.backend().routeSequence("GET", clientsPath,
                               {slowFailure, FakeReply::json(clientListJson({clientJson(QStringLiteral("b"), QStringLiteral("乙"))}, 1))});
    QSignalSpy settled(h.page, &ClientListPage::loadFinished);
    auto first = h.page->load();
    auto second = h.page->load();
    // An overtaken load also emits loadFinished, so two signals mean that the late failure has
    // been received. Checking after the first signal would pass before the failure had any chance
    // to do harm.
    QVERIFY(waitUntil([&] { return settled.size() >= 2; }));
    QCOMPARE(names(*h.page), QStringList{QStringLiteral("乙")});
    QVERIFY(!h.page->hasError());
    QVERIFY(h.host.window.findChildren<NoticeBanner *>().isEmpty());
}

void ClientListPageTest::emptyLastPageGoesToPageOne()
{
    SyncFixture fx;
    useLocalDataMode(false);
    using namespace client_routes;
    routeListClients(fx.backend(), clientListJson({clientJson(QStringLiteral("a"), QStringLiteral("甲"))}, 1));
    ListHost h;
    // The first reply has no rows but a total of 51, as when the last page was emptied by
    // deletions. The page must take this as a sign to go back to page one, not as an empty list,
    // and so sends a second request that gets the second reply.
    fx.backend().routeSequence("GET", clientsPath,
                               {FakeReply::json(clientListJson({}, 51)),
                                FakeReply::json(clientListJson({clientJson(QStringLiteral("a"), QStringLiteral("甲"))}, 51))});
    QSignalSpy settled(h.page, &ClientListPage::loadFinished);
    auto going = h.page->load(2);
    QVERIFY(waitUntil([&] { return !settled.isEmpty() && !h.page->isLoading(); }));
    QCOMPARE(h.page->page(), 1);
    // The request itself is checked too: the page number could read 1 while the rows were still
    // asked for with the old offset.
    QCOMPARE(fx.backend().requestsTo(clientsPath).back().query(QStringLiteral("skip")), QStringLiteral("0"));
}

// The first page loaded again for an emptied last page is one more load: a
// newer one overtakes it and its late answer is dropped.
void ClientListPageTest::pageOneFallbackYieldsToANewerLoad()
{
    SyncFixture fx;
    useLocalDataMode(false);
    using namespace client_routes;
    routeListClients(fx.backend(), clientListJson({clientJson(QStringLiteral("a"), QStringLiteral("甲"))}, 1));
    ListHost h;
    // Holds back the second reply, the one for page one, until release() is called, so the test
    // decides when the late answer comes in and does not depend on timing.
    auto hold = std::make_shared<ReplyHold>();
    fx.backend().routeSequence("GET", clientsPath,
                               {FakeReply::json(clientListJson({}, 51)),
                                FakeReply::json(clientListJson({clientJson(QStringLiteral("a"), QStringLiteral("甲"))}, 51)).heldBy(hold),
                                FakeReply::json(clientListJson({clientJson(QStringLiteral("b"), QStringLiteral("乙"))}, 1))});
    auto going = h.page->load(2);
    // One waiting reply means that the empty page 2 was handled and the request for page one is
    // out. The page number is already 1 at this moment, before that answer arrives.
    QVERIFY(waitUntil([&] { return hold->waiting() == 1; }));
    QCOMPARE(h.page->page(), 1);
    h.settle([&] { h.page->onSearchChanged(QStringLiteral("乙")); });
    QCOMPARE(names(*h.page), QStringList{QStringLiteral("乙")});

    QSignalSpy settled(h.page, &ClientListPage::loadFinished);
    // The spy is created after the search has settled, so the signal awaited here belongs to the
    // released fallback load. Its answer carries 甲 and a total of 51; the rows must stay at 乙 and
    // the total at 1.
    hold->release();
    QVERIFY(waitUntil([&] { return !settled.isEmpty(); }));
    QCOMPARE(names(*h.page), QStringList{QStringLiteral("乙")});
    QCOMPARE(h.page->total(), 1);
    QVERIFY(!h.page->isLoading());
}

void ClientListPageTest::searchKeywordRules()
{
    SyncFixture fx;
    useLocalDataMode(true);
    addClients(fx, 3);
    ListHost h;
    // Blanks alone count as no keyword, though the page still loads for them.
    h.settle([&] { h.page->onSearchChanged(QStringLiteral("   ")); });
    QVERIFY(!h.page->keyword());
    h.settle([&] { h.page->onSearchChanged(QStringLiteral("a")); });
    h.page->setRowSelected(QStringLiteral("id001"), true);
    // A trailing blank does not make a new keyword: "a " is treated like "a", so the selection
    // stays. The change to "b" further down is a different keyword and empties it.
    h.settle([&] { h.page->onSearchChanged(QStringLiteral("a ")); });
    QCOMPARE(h.page->selection().size(), 1);
    QCOMPARE(h.page->page(), 1);
    h.settle([&] { h.page->onSearchChanged(QStringLiteral("b")); });
    QVERIFY(h.page->selection().isEmpty());
    // Only a keyword: the filtered empty state.
    QCOMPARE(h.page->body(), h.page->filteredEmptyView());
}

void ClientListPageTest::failedReloadKeepsRowsFirstFailureShowsError()
{
    SyncFixture fx;
    useLocalDataMode(false);
    using namespace client_routes;
    // The very first load fails, so there are no rows to fall back on and the error view takes up
    // the body.
    routeListClients(fx.backend(), "{}", 500);
    {
        ListHost h;
        QVERIFY(h.page->hasError());
        QCOMPARE(h.page->body(), static_cast<QWidget *>(h.page->errorView()));
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client-list-error-dark.png")));
    }
    // From here the first load succeeds and only the refresh fails. The route is changed after the
    // host is built, because the constructor has already waited for the load that brings 甲.
    routeListClients(fx.backend(), clientListJson({clientJson(QStringLiteral("a"), QStringLiteral("甲"))}, 1));
    ListHost h;
    routeListClients(fx.backend(), "{}", 500);
    h.settle([&] { h.page->runMenuEntry(QStringLiteral("refresh")); });
    QVERIFY(h.page->hasError());
    // A failed reload leaves the old rows on screen and reports the failure in a notice banner, so
    // the user does not lose the list over one bad answer.
    QCOMPARE(names(*h.page), QStringList{QStringLiteral("甲")});
    QVERIFY(h.page->body() != h.page->emptyView());
    QVERIFY(!h.host.window.findChildren<NoticeBanner *>().isEmpty());
}

void ClientListPageTest::localModeTextsAndMenu()
{
    SyncFixture fx;
    useLocalDataMode(true);
    ListHost h;
    QCOMPARE(h.page->searchInput()->lineEdit()->placeholderText(), QStringLiteral("搜索客户名称、行业、城市或电话..."));
    // The third element of an entry tells whether it is enabled. Local mode offers 4 entries and
    // cloud mode 6, and entries that depend on an unfilled slot are listed but switched off.
    const auto entries = h.page->menuEntries();
    QCOMPARE(entries.size(), 4);
    QVERIFY(std::get<2>(entries.at(3)));  // refresh always works
    QVERIFY(!std::get<2>(entries.at(0))); // an empty slot stays off
    QVERIFY(!h.page->addButton()->isActive());
    QVERIFY(!h.page->banner()->isVisible());
    QCOMPARE(h.page->body(), h.page->emptyView());
    // The mode is switched before the second host is built; the checks that follow look at that
    // new page only, while the first one just stays alive beside it.
    useLocalDataMode(false);
    client_routes::routeListClients(fx.backend(), client_routes::clientListJson({}, 0));
    ListHost cloud;
    QCOMPARE(cloud.page->searchInput()->lineEdit()->placeholderText(),
             QStringLiteral("搜索客户名称、行业、城市或联系人..."));
    QCOMPARE(cloud.page->menuEntries().size(), 6);
    // No custom-field route: the banner with its retry.
    QVERIFY(waitUntil([&] { return cloud.page->customColumnsFailed(); }));
    QVERIFY(cloud.page->banner()->isVisible());
}

// The first sync of a new device fills the local tables after the page read
// them: the pull reloads the page, which otherwise kept "暂无客户" over them.
void ClientListPageTest::pulledClientsReplaceTheEmptyState()
{
    SyncFixture fx;
    useLocalDataMode(true);
    ListHost h;
    QCOMPARE(h.page->body(), h.page->emptyView());
    // The rows go straight into the table behind the back of the page, which has already read it
    // as empty.
    addClients(fx, 3);
    SyncResult run;
    run.applied = 3;
    // Reporting a run with applied rows is what a finished pull does, and the page must answer
    // with a load; without one, settle times out and the test fails.
    h.settle([&] { SyncRunNotifier::instance().reportRun(run); });
    QCOMPARE(h.page->total(), 3);
    QCOMPARE(h.page->rows().size(), std::size_t(3));
    QVERIFY(h.page->body() != h.page->emptyView());
}

void ClientListPageTest::restoredUnsortableSortIsStoredCleared_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("local");
    // Which columns cannot be sorted depends on the mode, so each row pairs a column with the mode
    // that refuses it.
    QTest::newRow("tags") << QStringLiteral("tags") << true;
    QTest::newRow("phone in the cloud") << QStringLiteral("phone") << false;
}

void ClientListPageTest::restoredUnsortableSortIsStoredCleared()
{
    QFETCH(QString, column);
    QFETCH(bool, local);
    SyncFixture fx;
    useLocalDataMode(local);
    if (local)
        addClients(fx, 2);
    else
        client_routes::routeListClients(
            fx.backend(), client_routes::clientListJson({client_routes::clientJson(QStringLiteral("a"), QStringLiteral("甲"))}, 1));
    // Has to be stored before the host is built, since the page restores its filters as it starts.
    // Both %1 marks are filled by the one arg call, so the key and the columnId name the same
    // column, next to a city filter that is valid and must survive.
    QVERIFY(PreferencesStore::instance().setString(
        clientListFiltersKey,
        QStringLiteral(R"({"%1":{"columnId":"%1","sortOrder":2},"city":{"columnId":"city","selectedValues":["上海"]}})")
            .arg(column)));
    ListHost h;
    QVERIFY(!h.page->sortColumn());
    // One filtered column and no mention of a sort: the city filter counts, the refused sort does
    // not.
    QCOMPARE(h.page->summaryLabel()->text(), QStringLiteral("已筛选 1 列"));
    // Stored back at once, before any header tap: the sort gone, the city filter kept.
    const QJsonObject stored =
        QJsonDocument::fromJson(PreferencesStore::instance().getString(clientListFiltersKey).value_or(QString()).toUtf8())
            .object();
    // The fallback of -1 tells a missing entry from a stored 0, so the test fails if the column or
    // its sortOrder was dropped instead of reset.
    QCOMPARE(stored.value(column).toObject().value(QStringLiteral("sortOrder")).toInt(-1), 0);
    QCOMPARE(stored.value(QStringLiteral("city")).toObject().value(QStringLiteral("selectedValues")).toArray().size(), 1);
    // In the cloud the refused sort must not reach the server either, so the latest list request
    // is checked for the absence of the parameter.
    if (!local)
        QVERIFY(!QUrlQuery(fx.backend().requestsTo(client_routes::clientsPath).back().url).hasQueryItem(
            QStringLiteral("sort_by")));
}

void ClientListPageTest::fractionalNumberFilterIsRefused()
{
    SyncFixture fx;
    useLocalDataMode(false);
    using namespace client_routes;
    routeListClients(fx.backend(), clientListJson({clientJson(QStringLiteral("a"), QStringLiteral("甲"))}, 1));
    ListHost h;
    // Counted after the first load has settled, so equality at the end proves that the refused
    // input sent no further list request.
    const auto before = fx.backend().requestsTo(clientsPath).size();
    h.page->toggleFilterPopup(QStringLiteral("followups"));
    QVERIFY(h.page->popup());
    h.page->popup()->numberFromInput()->setText(QStringLiteral("1.5"));
    h.page->popup()->footer()->applyButton()->activate();
    // Refused in place: the popup stays with its message, nothing filtered or loaded.
    QVERIFY(h.page->popup() && h.page->popup()->isVisible());
    QVERIFY(h.page->popup()->numberError()->isVisible());
    QCOMPARE(h.page->popup()->numberError()->text(), QStringLiteral("请输入整数数值"));
    QCOMPARE(h.page->popupColumn(), std::optional<QString>(QStringLiteral("followups")));
    QCOMPARE(h.page->filters().activeCount(), 0);
    QVERIFY(!h.page->summary()->isVisible());
    QCOMPARE(fx.backend().requestsTo(clientsPath).size(), before);
}

void ClientListPageTest::emptyStateButtons_data()
{
    QTest::addColumn<bool>("filled");
    QTest::newRow("empty slots") << false;
    QTest::newRow("filled slots") << true;
}

void ClientListPageTest::emptyStateButtons()
{
    QFETCH(bool, filled);
    SyncFixture fx;
    useLocalDataMode(true);
    int dialogs = 0;
    int pendingOpens = 0;
    // An unfilled slot leaves the button visible but inactive, and activating it then does
    // nothing. The slot is set before the host is built, and the call must bring no client,
    // because this button adds a new one.
    if (filled)
        ShellRegistry::instance().setSlot<AreaSlot::companyDialog>([&](ClientListPage &, std::optional<Client> c) {
            QVERIFY(!c);
            ++dialogs;
        });
    ClientListInputs inputs;
    // The pending button depends on this input and not on a registry slot, so the two buttons are
    // switched on by different means.
    if (filled)
        inputs.openPending = [&] { ++pendingOpens; };
    ListHost h(true, std::move(inputs));
    QCOMPARE(h.page->body(), h.page->emptyView());
    CorvanaButton *add = h.page->emptyAddButton();
    auto *pending = h.page->emptyView()->findChild<CorvanaButton *>(QStringLiteral("goPending"));
    QVERIFY(add && pending);
    QVERIFY(add->isVisible() && pending->isVisible());
    QCOMPARE(add->label(), QStringLiteral("添加第一位客户"));
    QCOMPARE(pending->label(), QStringLiteral("去「待处理」查看识别结果"));
    QCOMPARE(add->isActive(), filled);
    QCOMPARE(pending->isActive(), filled);
    add->activate();
    pending->activate();
    QCOMPARE(dialogs, filled ? 1 : 0);
    QCOMPARE(pendingOpens, filled ? 1 : 0);
    // The slot holds a lambda that refers to locals of this test, so it must be emptied before
    // they go out of scope.
    ShellRegistry::instance().setSlot<AreaSlot::companyDialog>({});
}

void ClientListPageTest::emptyTextsReadAcross_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("no clients") << false << "点击右上角\"添加客户\"手动录入，或通过截图快捷键自动识别" << 2;
    QTest::newRow("nothing matches") << true << "当前筛选条件下没有客户，尝试调整或清除筛选" << 1;
}

// Both texts once wrapped into a three-line column, taking the label's narrow size hint.
void ClientListPageTest::emptyTextsReadAcross()
{
    QFETCH(bool, filtered);
    QFETCH(QString, text);
    QFETCH(int, lines);
    SyncFixture fx;
    useLocalDataMode(true);
    // The list needs rows for the filtered case: the search then matches none of them, which gives
    // the other empty view than a list without clients.
    if (filtered)
        addClients(fx, 2);
    ListHost h;
    if (filtered)
        h.settle([&] { h.page->onSearchChanged(QStringLiteral("没有这家")); });
    QWidget *view = filtered ? h.page->filteredEmptyView() : h.page->emptyView();
    QCOMPARE(h.page->body(), view);
    StyledLabel *description = nullptr;
    for (auto *label : view->findChildren<StyledLabel *>())
        if (label->plainText() == text)
            description = label;
    QVERIFY(description && description->isVisible());
    const QRect area = description->contentsRect();
    QVERIFY2(area.width() <= 360, qPrintable(QString::number(area.width())));
    // Centred in the block.
    QVERIFY(qAbs(description->mapTo(view, area.center()).x() - view->width() / 2) <= 12);
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. For a label 400
    // wide whose text area spans 20 to 379, the right gap is 400 - 379 - 1 = 20, equal to the left
    // one.
    QVERIFY(qAbs(area.left() - (description->width() - area.right() - 1)) <= 1);
    const QMargins sides = description->contentsMargins();
    // The margins are taken off so that heightForWidth measures the text alone; otherwise the
    // margin height would be counted once in both values and the comparison by lines would be off.
    // They are put back at the end.
    description->setContentsMargins(0, 0, 0, 0);
    const int oneLine = description->heightForWidth(2000);
    const int shown = description->heightForWidth(area.width());
    // Half a line of tolerance separates line counts without asking for exact heights. If one line
    // is 20 high, two expected lines accept 31 to 49, so neither one line nor three would pass.
    QVERIFY2(qAbs(shown - lines * oneLine) < oneLine / 2,
             qPrintable(QStringLiteral("%1 high, one line %2").arg(shown).arg(oneLine)));
    // Balanced lines: any narrower and the text takes one more, so no last line stands nearly empty.
    QVERIFY(description->heightForWidth(area.width() - 1) > shown);
    description->setContentsMargins(sides);
}

void ClientListPageTest::toolbarIcons()
{
    SyncFixture fx;
    useLocalDataMode(true);
    addClients(fx, 2);
    ListHost h;
    // QIcon has no comparison of its own, so both icons are drawn at the same size and compared as
    // images. The null check comes first because two missing icons would give equal empty images.
    const auto same = [](const QIcon &shown, Glyph glyph) {
        return !shown.isNull() && shown.pixmap(18).toImage() == glyphIcon(glyph).pixmap(18).toImage();
    };
    QVERIFY(h.page->addButton()->isVisible());
    QVERIFY(same(h.page->addButton()->icon(), Glyph::add));
    QCOMPARE(h.page->menuButton()->glyph(), Glyph::moreHorizontal);
    QCOMPARE(h.page->menuButton()->toolTip(), QStringLiteral("更多操作"));
    // The batch delete button is looked at only after a row is selected, since it works on the
    // selection.
    h.page->setRowSelected(h.page->rows().front().id, true);
    QVERIFY(h.page->batchDeleteButton()->isVisible());
    QCOMPARE(h.page->batchDeleteButton()->label(), QStringLiteral("批量删除"));
    QVERIFY(same(h.page->batchDeleteButton()->icon(), Glyph::trash));
}

void ClientListPageTest::pictures()
{
    for (bool dark : {true, false}) {
        SyncFixture fx;
        useLocalDataMode(false);
        using namespace client_routes;
        QList<QByteArray> items;
        for (int i = 0; i < 12; ++i)
            items.append(clientJson(QStringLiteral("c%1").arg(i), QStringLiteral("澜序科技%1号").arg(i)));
        routeListClients(fx.backend(), clientListJson(items, 120));
        ListHost h(dark);
        // The custom columns have no route here and fail in their own time. Waiting for that keeps
        // the layout from changing between one run's picture and the next.
        QVERIFY(waitUntil([&] { return h.page->customColumnsFailed(); }));
        // Selected before the sort, which keeps the selection, so the picture shows a selected row
        // and a sorted header together.
        h.page->setRowSelected(QStringLiteral("c1"), true);
        h.settle([&] { h.page->toggleSort(QStringLiteral("name")); });
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client-list-rows-") + paletteSuffix(dark)
                                                        + QStringLiteral(".png")));
        h.page->toggleFilterPopup(QStringLiteral("city"));
        QVERIFY(h.page->popup()->isVisible());
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("client-list-popup-") + paletteSuffix(dark)
                                                        + QStringLiteral(".png")));
        // The route is changed before the second host is built, so its first load already brings
        // the empty list, while the first host keeps its rows.
        routeListClients(fx.backend(), clientListJson({}, 0));
        ListHost empty(dark);
        QCOMPARE(empty.page->body(), empty.page->emptyView());
        QVERIFY(saveWindowPicture(&empty.host.window, QStringLiteral("client-list-empty-") + paletteSuffix(dark)
                                                            + QStringLiteral(".png")));
        empty.settle([&] { empty.page->searchInput()->lineEdit()->setText(QStringLiteral("没有这家")); });
        QCOMPARE(empty.page->body(), empty.page->filteredEmptyView());
        QVERIFY(saveWindowPicture(&empty.host.window, QStringLiteral("client-list-filtered-empty-")
                                                            + paletteSuffix(dark) + QStringLiteral(".png")));
    }
}

// ---------------------------------------------------------------- hub

void ClientHubTest::tabsBuildOnceAndEpochRebuildsOpenedOnes()
{
    SyncFixture fx;
    useLocalDataMode(true);
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 0; });
    FakeShell shell;
    auto *hub = new ClientHub(QStringLiteral("client_hub_0"), &shell);
    QVERIFY(hub->isOpened(0) && !hub->isOpened(2));
    hub->switchTab(2);
    // A QPointer turns null when its page is deleted, so the later comparison fails if the tab was
    // rebuilt, even if a new page were to land at the same address.
    QPointer<QWidget> contracts = hub->tabPage(2);
    QCOMPARE(contracts->objectName(), QStringLiteral("contracts_epoch_0"));
    hub->switchTab(0);
    hub->switchTab(2);
    QCOMPARE(hub->tabPage(2), contracts.data());
    ClientListPage *list = hub->clientList();
    // Raises the epoch from 0 to 1 and rebuilds the tabs that are already open. Tab 3 has not been
    // opened and stays unbuilt; when it is opened below, it starts out with epoch 1. The list page
    // must be the same object throughout, or its rows, page and selection would be lost.
    hub->refreshContractsTab();
    QCOMPARE(hub->tabPage(2)->objectName(), QStringLiteral("contracts_epoch_1"));
    QVERIFY(!hub->isOpened(3));
    QCOMPARE(hub->clientList(), list);
    hub->switchTab(3);
    QCOMPARE(hub->tabPage(3)->objectName(), QStringLiteral("quotations_epoch_1"));
    PendingCountSource::setOverride({});
}

void ClientHubTest::pendingBadge()
{
    SyncFixture fx;
    useLocalDataMode(true);
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 3; });
    FakeShell shell;
    auto *hub = new ClientHub(QStringLiteral("client_hub_0"), &shell);
    // Built before the session restore: nothing loads until the hub is on screen.
    QTest::qWait(50);
    QCOMPARE(hub->pendingCount(), 0);
    QVERIFY(shell.counts.isEmpty());
    // Showing the parent brings the hub on screen, and that is what starts the first count.
    shell.show();
    QVERIFY(waitUntil([&] { return hub->pendingCount() == 3; }));
    QCOMPARE(hub->tabBar()->badgeText(1), QStringLiteral("3"));
    QCOMPARE(shell.counts, QList<int>{3});
    // A count handed in from outside takes the same path as a loaded one: it is reported to the
    // shell and sets the badge, where 0 shows no text.
    hub->onPendingCountChanged(0);
    QVERIFY(hub->tabBar()->badgeText(1).isEmpty());
    // Regression: a new screenshot item refreshed the sidebar and the tray but
    // not this badge, also with the pending tab open (its page is a stand-in).
    int count = 5;
    // Captured by reference, so count must live until the override is emptied at the end of the
    // test.
    PendingCountSource::setOverride([&count]() -> QCoro::Task<int> { co_return count; });
    hub->switchTab(1);
    hub->open({SectionId::clients, section_target::pendingView.toString(), {}});
    QVERIFY(waitUntil([&] { return hub->tabBar()->badgeText(1) == QStringLiteral("5"); }));
    // One report for each change: 3 from the first load, 0 handed in directly and 5 from the
    // pending request. Switching to the tab adds none of its own, and a second load would show up
    // here as a further entry.
    QCOMPARE(shell.counts, (QList<int>{3, 0, 5}));
    PendingCountSource::setOverride({});
}

void ClientHubTest::outOfRangeTabsAreIgnored()
{
    SyncFixture fx;
    useLocalDataMode(true);
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 0; });
    // Built without a shell, so the hub also has to work when there is nobody to report to.
    ClientHub hub(QStringLiteral("client_hub_0"));
    hub.switchTab(4);
    // Tabs run from 0 to 5, so 6 and -1 lie just outside on either side. Both leave the current
    // tab at 4, and index 5 then shows that the last valid tab can still be reached through a
    // request.
    hub.switchTab(6);
    hub.switchTab(-1);
    QCOMPARE(hub.currentTab(), 4);
    hub.open({SectionId::clients, section_target::tab.toString(), {{QStringLiteral("index"), 5}}});
    QCOMPARE(hub.currentTab(), 5);
    PendingCountSource::setOverride({});
}

void ClientHubTest::requestOpensOnceAndKeepsTheList()
{
    SyncFixture fx;
    useLocalDataMode(true);
    addClients(fx, 60);
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 0; });
    QList<ClientOpenRequest> opens;
    ShellRegistry::instance().setSlot<AreaSlot::clientOpenById>(
        [&](ClientListPage &, const ClientOpenRequest &r) { opens.append(r); });
    FakeShell shell;
    shell.resize(1200, 700);
    auto *hub = new ClientHub(QStringLiteral("client_hub_0"), &shell);
    shell.show();
    ClientListPage *list = hub->clientList();
    QVERIFY(waitUntil([&] { return !list->isLoading() && list->total() == 60; }));
    // Created after the first load is done, so its signal can only stand for the load of page 2.
    QSignalSpy settled(list, &ClientListPage::loadFinished);
    auto paging = list->load(2);
    QVERIFY(waitUntil([&] { return !settled.isEmpty(); }));
    list->setRowSelected(QStringLiteral("id055"), true);
    // The request names its values differently from what the slot receives: projectId arrives as
    // dealId and openSalesSummary as showSalesSummary.
    const QVariantMap args{{QStringLiteral("clientId"), QStringLiteral("id003")},
                           {QStringLiteral("projectId"), QStringLiteral("p1")},
                           {QStringLiteral("openSalesSummary"), true}};
    hub->open({SectionId::clients, section_target::navigationFocus.toString(), args});
    // The slot is slow; the same request arrives again, then the cleared one.
    hub->open({SectionId::clients, section_target::navigationFocus.toString(), args});
    hub->open({SectionId::clients, section_target::navigationFocus.toString(),
               {{QStringLiteral("openSalesSummary"), false}}});
    QCOMPARE(hub->clientList(), list);
    // Opening a client by id must not reset the list: it stays on page 2 with the row id055 still
    // selected, though the request was for id003.
    QCOMPARE(list->page(), 2);
    QCOMPARE(list->selection().size(), 1);
    QCOMPARE(opens.size(), 1);
    QCOMPARE(opens.front().clientId, std::optional<QString>(QStringLiteral("id003")));
    QCOMPARE(opens.front().dealId, std::optional<QString>(QStringLiteral("p1")));
    QVERIFY(opens.front().showSalesSummary);
    // Of three requests only the first is reported as consumed. The repeat is recognised as the
    // same request, and the last one carries no client id to open.
    QCOMPARE(shell.consumed, 1);
    ShellRegistry::instance().setSlot<AreaSlot::clientOpenById>({});
    PendingCountSource::setOverride({});
}

// The table's sideways scroll bar once lay on the window's bottom 5 px, which
// the frameless window keeps for resizing: a press there resized the window.
void ClientHubTest::sideScrollBarClearsTheResizeBorder()
{
    SyncFixture fx;
    useLocalDataMode(true);
    addClients(fx, 3);
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 0; });
    FakeShell shell;
    auto *column = new QVBoxLayout(&shell);
    column->setContentsMargins(0, 0, 0, 0);
    auto *hub = new ClientHub(QStringLiteral("client_hub_0"), &shell);
    column->addWidget(hub);
    shell.resize(1200, 800);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    ClientListPage *list = hub->clientList();
    QVERIFY(waitUntil([&] { return !list->isLoading() && list->total() == 3; }));
    QScrollBar *bar = list->table()->findChild<QTableView *>()->horizontalScrollBar();
    // A maximum above 0 means that the columns are wider than the view. Without that there is no
    // sideways scrolling and the click below could not move anything.
    QTRY_VERIFY(bar->isVisible() && bar->maximum() > 0);
    constexpr int resizeBorder = 5;
    // Maps the lower edge of the bar into window coordinates. In a window 800 high, the edge may
    // lie at 795 at most to leave the 5 px free.
    const int barBottom = bar->mapTo(&shell, QPoint(0, bar->height())).y();
    QVERIFY2(shell.height() - barBottom >= resizeBorder, "the scroll bar reaches into the resize border");
    // Aims at the right end of the bar, beyond the handle that stands at the left while the value
    // is 0, so the press scrolls to the right. The event goes to the bar itself, so it is the
    // distance check above that covers the resize border.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
    QTRY_VERIFY(bar->value() > 0);
    PendingCountSource::setOverride({});
}

void ClientHubTest::pictures()
{
    for (bool dark : {true, false}) {
        SyncFixture fx;
        useLocalDataMode(true);
        addClients(fx, 8);
        PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 5; });
        ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1280, 720));
        host.column->setContentsMargins(0, 0, 0, 0);
        auto *hub = new ClientHub(QStringLiteral("client_hub_0"), &host.window);
        host.column->addWidget(hub);
        QVERIFY(host.show());
        // Count and list load independently of each other, so the picture has to wait for both.
        QVERIFY(waitUntil([&] { return hub->pendingCount() == 5 && !hub->clientList()->isLoading(); }));
        QVERIFY(saveWindowPicture(&host.window, QStringLiteral("client-hub-") + paletteSuffix(dark)
                                                      + QStringLiteral(".png")));
        PendingCountSource::setOverride({});
    }
}

void ClientHubTest::toastLeavesTheTabBarItsClicks_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void ClientHubTest::toastLeavesTheTabBarItsClicks()
{
    // Fault pinned: the hub answered a header height of 0, so every toast lay
    // over its tab bar for its whole duration and took the tab click meant for it.
    QFETCH(bool, dark);
    SyncFixture fx;
    useLocalDataMode(true);
    addClients(fx, 3);
    PendingCountSource::setOverride([]() -> QCoro::Task<int> { co_return 0; });
    ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(760, 560));
    host.column->setContentsMargins(0, 0, 0, 0);
    auto *hub = new ClientHub(QStringLiteral("client_hub_0"), &host.window);
    host.column->addWidget(hub);
    QWidget *window = &host.window;
    // What the main window answers while the hub is its section.
    setNoticeTopSource(window, [hub, window] { return headerBottomIn(hub, window); });
    QVERIFY(host.show());
    QVERIFY(waitUntil([&] { return !hub->clientList()->isLoading(); }));
    SegmentedTabs *tabs = hub->tabBar();
    const QRect tabRow(tabs->mapTo(window, QPoint(0, 0)), tabs->size());
    ToastOptions lasting;
    // Longer than the test takes, so the toast cannot run out between measuring it and clicking.
    lasting.duration = std::chrono::seconds(30);
    ToastView *toast = showToast(hub, QStringLiteral("客户信息已更新"), lasting);
    QVERIFY(toast);
    // The card is only a part of the toast widget, so its rectangle is mapped to the window on its
    // own; comparing the whole widget would count the empty area around the card.
    const QRect card(toast->mapTo(window, toast->cardRect().topLeft().toPoint()), toast->cardRect().size().toSize());
    QVERIFY2(card.top() > tabRow.bottom(), qPrintable(QStringLiteral("card %1, tabs %2").arg(card.top()).arg(tabRow.bottom())));
    QTest::qWait(300); // the slide-in
    QVERIFY(saveWindowPicture(window, QStringLiteral("client-hub-toast-") + paletteSuffix(dark) + QStringLiteral(".png")));
    toast->dismiss();

    // A notice that does lie over a tab (nothing answers the window's notice
    // top) lets the click through to the tab; its close icon still takes its own.
    setNoticeTopSource(window, [] { return 0; });
    ToastView *over = showToast(hub, QStringLiteral("客户信息已更新"), lasting);
    // Positions are read once the slide-in is over, because a card measured on its way would not
    // match the place where the click lands.
    QTest::qWait(300);
    const QRect overCard(over->mapTo(window, over->cardRect().topLeft().toPoint()), over->cardRect().size().toSize());
    const QRect closeIcon(over->mapTo(window, over->closeButtonRect().topLeft()), over->closeButtonRect().size());
    int covered = -1;
    QPoint at;
    // Starts at 1 because tab 0 is already the current one, and a click on it would change nothing
    // that could be checked. The search stops at the first tab whose centre lies under the card
    // and at least 4 px away from the close icon, so the click cannot be meant for the icon.
    for (int i = 1; i < ClientHub::tabCount && covered < 0; ++i) {
        const QPoint centre = tabs->mapTo(window, tabs->segmentRect(i).center());
        if (overCard.contains(centre) && !closeIcon.adjusted(-4, -4, 4, 4).contains(centre)) {
            covered = i;
            at = centre;
        }
    }
    QVERIFY2(covered > 0, "no tab lies under the toast's card");
    // Sent to the window and not to the tab bar, so the normal delivery decides which widget gets
    // it. A click sent to the tabs directly would pass even with the toast in the way.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    QVERIFY(waitUntil([&] { return hub->currentTab() == covered; }));
    // The click went through to the tab without closing the toast, which is still needed for the
    // click on its close icon.
    QVERIFY(over->isVisible());
    QSignalSpy gone(over, &ToastView::dismissed);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, closeIcon.center());
    QVERIFY(waitUntil([&] { return !gone.isEmpty(); }));
    PendingCountSource::setOverride({});
}

} // namespace corvana::test
