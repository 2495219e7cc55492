/*
 * Checks how a client's deals are picked, grouped and drawn: first the plain functions for
 * selection, follow-up ownership and card rows, then the widgets built on them. The helpers build
 * deals and follow-ups that share one company, so a test gives only the ids, stages and times it
 * cares about. `ColumnHost` ties a shown window, a follow-up timeline and the column to one shared
 * state; a test changes that state, refreshes or selects, and then reads the widgets. Callbacks
 * only record indexes and counts, which the tests compare afterwards. The last tests sample pixels
 * from grabbed windows in the light and dark themes.
 */
#include "deal_panel_test.h"

#include "app/crm/clients/detail/client_deal_parts.h"
#include "app/crm/contacts/followups/ui/followup_timeline_state.h"
#include "app/crm/deals/panel/client_panel_tabs.h"
#include "app/crm/deals/panel/deal_bar.h"
#include "app/crm/deals/panel/deals_column.h"
#include "app/crm/deals/panel/project_selection.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/motion.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/support/test_env.h"

#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

// An empty name falls back to a label made from the id, so two deals in one test stay distinct by
// name. The default stage is an open one; tests about closed deals pass "won" or "lost".
Project deal(const QString &id, const QString &stage = QStringLiteral("initial"), const QString &name = {})
{
    Project p;
    p.id = id;
    p.companyId = QStringLiteral("k1");
    p.name = name.isEmpty() ? QStringLiteral("商机") + id : name;
    p.salesStage = stage;
    return p;
}

// Keeps the order of the ids, which matters because selection results and chip callbacks are
// expressed as positions in this list.
std::vector<Project> deals(const QStringList &ids)
{
    std::vector<Project> out;
    for (const QString &id : ids)
        out.push_back(deal(id));
    return out;
}

QStringList idsOf(const std::vector<Project> &list)
{
    QStringList out;
    for (const auto &p : list)
        out.append(p.id);
    return out;
}

// Data tables hold plain strings, so an empty cell stands for "no value" and becomes nullopt here.
std::optional<QString> opt(const QString &s)
{
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

// A null project makes a follow-up that belongs to no deal, which only the default deal may take.
// The stage stays null unless given, so such a note records no stage.
Followup note(const QString &id, const std::optional<QString> &project, const DateTime &created,
              const std::optional<QString> &stage = std::nullopt)
{
    Followup f;
    f.id = id;
    f.companyId = QStringLiteral("k1");
    f.projectId = project;
    f.createdAt = created;
    f.summary = QStringLiteral("沟通 ") + id;
    f.salesStage = stage;
    f.source = QStringLiteral("manual");
    return f;
}

// Marks a change when the newer one has a stage that differs from the older one's.
bool testStageChange(const std::optional<QString> &newer, const std::optional<QString> &older)
{
    // A missing older stage counts as a change: "proposing" over nothing is true, "proposing" over
    // "proposing" is false, and a missing newer stage is false whatever came before.
    return newer && (!older || *older != *newer);
}

QString testKind(const std::optional<QString> &newer, const std::optional<QString> &older)
{
    // Without both stages there is no direction to tell, even where `testStageChange` reports a
    // change.
    if (!newer || !older)
        return QStringLiteral("none");
    // Only a strictly lower index is a rollback, so equal indexes give "advance". A stage without
    // an index counts as -1, which keeps the comparison defined.
    return salesStageIndex(*newer).value_or(-1) < salesStageIndex(*older).value_or(-1) ? QStringLiteral("rollback") : QStringLiteral("advance");
}

// The page side the column reads: its follow-ups come from a fixed list.
struct ColumnHost
{
    explicit ColumnHost(std::vector<Followup> followups, AppThemeMode mode = AppThemeMode::light)
        : host(mode, QSize(720, 760))
        , list(std::move(followups))
    {
        FollowupTimelineState::Sources sources;
        sources.companyId = QStringLiteral("k1");
        // The request is ignored, so each fetch yields the whole list whatever page is asked for.
        // The captured `this` lives in the lambda object and not in the coroutine frame, so the
        // stored function must outlive a running task.
        sources.fetch = [this](FollowupPageRequest) -> QCoro::Task<std::optional<std::vector<Followup>>> {
            co_return std::vector<Followup>(list); // a copy: the page keeps its list
        };
        // Reads `state` at call time instead of capturing a deal, so a later selection is seen
        // without rebuilding the timeline. It also means `state` must be up to date before a load
        // starts.
        sources.selection = [this] { return currentProjectSelection(state.selectedDeal, state.defaultProjectId); };
        // The timeline exists before the column does, so a change reported in between finds a null
        // `column` and is dropped.
        sources.changed = [this] {
            if (column)
                column->refresh(state);
        };
        // Must come before the column, which takes this pointer. Both get the window as their last
        // argument and nothing here deletes them.
        timeline = new FollowupTimelineState(std::move(sources), &host.window);
        DealPanelParts parts = clientDealPanelParts({});
        // Replaces the stage rules with the two local functions, so the expected marks depend on
        // this file alone; the other parts stay as `clientDealPanelParts` made them.
        parts.isStageChange = testStageChange;
        parts.stageChangeKind = testKind;
        DealsPanelActions actions;
        // The actions only record what was asked for. They don't change `state`, so a click in a
        // test has no further effect until the test itself updates the state.
        actions.selectProjectAt = [this](int i) { selected.append(i); };
        actions.showTab = [this](int i) { tabs.append(i); };
        actions.startCreateProject = [this] { ++creates; };
        actions.reloadProjects = [this] { ++projectReloads; };
        actions.loadMoreFollowups = [this] { ++loadMores; };
        column = new DealsColumn(parts, actions, timeline, &host.window);
        host.column->addWidget(column);
        (void)host.show();
    }
    // Fills the state first, then refreshes the column, then loads the follow-ups, because the
    // timeline's selection callback reads the state. Tests look at the rows right after this
    // returns, so the load has to be finished by then. Fields not set here, such as the error or
    // the contract count, keep their values.
    void select(const std::vector<Project> &all, int index, const std::optional<QString> &defaultId)
    {
        state.deals = all;
        state.defaultProjectId = defaultId;
        state.selectedIndex = index;
        // An index of -1 means no deal is selected. Any other index must lie within `all`, since
        // the access isn't checked.
        state.selectedDeal = index >= 0 ? std::optional<Project>(all[size_t(index)]) : std::nullopt;
        column->refresh(state);
        (void)runTask(timeline->loadProjectFollowups());
    }

    ThemedWindow host;
    std::vector<Followup> list;
    // The one state shared by the column, the timeline callbacks and the tests, which may write to
    // it directly and then refresh.
    DealsPanelState state;
    FollowupTimelineState *timeline = nullptr;
    DealsColumn *column = nullptr;
    QList<int> selected;
    QList<int> tabs;
    int creates = 0;
    int projectReloads = 0;
    int loadMores = 0;
};

} // namespace

void DealPanelTest::init()
{
    // Qt Test calls `init` before each test function and data row. With animations off, the checks
    // and grabbed pictures don't catch a widget halfway through a transition.
    motion::setAnimationsEnabled(false);
}

// The rows give the order of precedence: a deal not known before, the current selection, the
// route's deal, the default deal, and then the first in the list. An empty string or list means
// the value is absent.
void DealPanelTest::selectionTable_data()
{
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QString>("defaultId");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("selected");
    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Only "c" is on the server but not among the known ids, so it wins although both the
    // selection and the route name "b".
    QTest::newRow("new id beats the selection") << abc << "a" << "b" << "b" << QStringList{QStringLiteral("a"), QStringLiteral("b")} << abc << "c";
    QTest::newRow("selection beats the route") << abc << "a" << "b" << "c" << QStringList() << abc << "b";
    QTest::newRow("route beats the default") << abc << "a" << "" << "c" << QStringList() << abc << "c";
    // "x" is not on the server, so it is passed over and the route's "c" is taken, not the default
    // "a".
    QTest::newRow("vanished selection falls to the route") << abc << "a" << "x" << "c" << QStringList() << abc << "c";
    // The default deal moves to the front while the others keep their order: a, b, c becomes c, a,
    // b. With no selection and no route, "c" is also the one selected.
    QTest::newRow("default third shows first") << abc << "c" << "" << "" << QStringList() << QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")} << "c";
    QTest::newRow("unknown default, the first") << abc << "x" << "" << "" << QStringList() << abc << "a";
    // All three ids are known, so none counts as new and the selection "b" stays.
    QTest::newRow("nothing known is new") << abc << "" << "b" << "" << abc << abc << "b";
    QTest::newRow("empty") << QStringList() << "a" << "a" << "a" << QStringList() << QStringList() << "";
}

void DealPanelTest::selectionTable()
{
    QFETCH(QStringList, server);
    QFETCH(QString, defaultId);
    QFETCH(QString, current);
    QFETCH(QString, route);
    QFETCH(QStringList, known);
    QFETCH(QStringList, order);
    QFETCH(QString, selected);
    // An empty cell becomes nullopt, so rows without known ids test the case where no earlier list
    // exists, not an earlier list that was empty.
    const std::optional<QStringList> knownIds = known.isEmpty() ? std::nullopt : std::optional<QStringList>(known);
    const auto result = selectProjectAfterLoad(deals(server), opt(defaultId), opt(current), opt(route), knownIds);
    QCOMPARE(idsOf(result.deals), order);
    // With nothing selected this compares a null string to an empty one, which Qt treats as equal.
    QCOMPARE(result.selected ? result.selected->id : QString(), selected);
    // The index refers to the reordered list: in the "default third" row "c" is at 2 on the server
    // but at 0 here. With no deals the index is 0, so it alone can't tell whether a deal is
    // selected.
    QCOMPARE(result.index, selected.isEmpty() ? 0 : int(order.indexOf(selected)));
}

void DealPanelTest::routeDealOnlyOnTheFirstLoad()
{
    const auto server = deals({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // No current selection marks the first load, and only then does the route's "c" win over the
    // default "a".
    auto first = selectProjectAfterLoad(server, QStringLiteral("a"), std::nullopt, QStringLiteral("c"));
    QCOMPARE(first.selected->id, QStringLiteral("c"));
    // The user picks another deal; the reload keeps it over the route's.
    auto later = selectProjectAfterLoad(server, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    QCOMPARE(later.selected->id, QStringLiteral("b"));
    const auto selection = currentProjectSelection(later.selected, QStringLiteral("a"));
    QVERIFY(!selection.isDefault);
    QCOMPARE(selection.dealId, std::optional<QString>(QStringLiteral("b")));
    // The front deal is "a", as the default leads the list even though the route selected "c".
    QVERIFY(currentProjectSelection(first.deals.front(), QStringLiteral("a")).isDefault);
    // Without a selected deal there is no id, although a default id is given.
    QVERIFY(!currentProjectSelection(std::nullopt, QStringLiteral("a")).dealId);
}

void DealPanelTest::followupBelongsToTheDeal_data()
{
    QTest::addColumn<QString>("followupDeal");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("belongs");
    QTest::newRow("own") << "p1" << false << true;
    // The default flag is true here on purpose: being the default deal doesn't let it take a
    // follow-up that names another deal.
    QTest::newRow("another deal's") << "p2" << true << false;
    QTest::newRow("no deal, default") << "" << true << true;
    QTest::newRow("no deal, not default") << "" << false << false;
}

void DealPanelTest::followupBelongsToTheDeal()
{
    QFETCH(QString, followupDeal);
    QFETCH(bool, isDefault);
    QFETCH(bool, belongs);
    QCOMPARE(isFollowupOfProject(note(QStringLiteral("f"), opt(followupDeal), DateTime::now()), deal(QStringLiteral("p1")),
                                 isDefault),
             belongs);
    const auto list = deals({QStringLiteral("p1"), QStringLiteral("p2")});
    QCOMPARE(projectStageOf(list, QStringLiteral("p2")), std::optional<QString>(QStringLiteral("initial")));
    // Both a missing id and an id that isn't in the list give no stage, so callers needn't tell
    // them apart.
    QCOMPARE(projectStageOf(list, std::nullopt), std::nullopt);
    QCOMPARE(projectStageOf(list, QStringLiteral("p9")), std::nullopt);
}

void DealPanelTest::sameLocalDayCountsCalendarDays()
{
    // Almost 24 hours apart but on one date, while the next pair is two seconds apart across
    // midnight. An elapsed-time rule would get both wrong.
    QVERIFY(sameLocalDay(DateTime::local(2024, 3, 5, 0, 0, 1), DateTime::local(2024, 3, 5, 23, 59, 59)));
    QVERIFY(!sameLocalDay(DateTime::local(2024, 3, 5, 23, 59, 59), DateTime::local(2024, 3, 6, 0, 0, 1)));
    // A UTC instant is compared by its local calendar day.
    const DateTime utc = DateTime::local(2024, 3, 5, 12).toUtc();
    // In a zone 13 hours ahead of UTC, local noon on 5 March is 23:00 on 4 March in UTC, so
    // comparing the stored dates without converting them would fail.
    QVERIFY(sameLocalDay(utc, DateTime::local(2024, 3, 5, 1)));
}

void DealPanelTest::cardRowsGroupDaysAndMarkStages()
{
    // Newest first, as a row's older stage comes from the entry after it. Two notes share 5 March,
    // one without a deal is on 4 March, and the last belongs to "p2".
    const std::vector<Followup> list{
        note(QStringLiteral("n"), QStringLiteral("p1"), DateTime::local(2024, 3, 5, 15), QStringLiteral("negotiating")),
        note(QStringLiteral("m"), QStringLiteral("p1"), DateTime::local(2024, 3, 5, 10), QStringLiteral("proposing")),
        note(QStringLiteral("o"), std::nullopt, DateTime::local(2024, 3, 4, 9)),
        note(QStringLiteral("x"), QStringLiteral("p2"), DateTime::local(2024, 3, 3, 9)),
    };
    const auto all = std::vector<Project>{deal(QStringLiteral("p1"), QStringLiteral("won")), deal(QStringLiteral("p2"))};
    const auto rows = followupCardRows(list, all.front(), true, all, testStageChange, testKind);
    // The note of "p2" is left out. The one without a deal stays because "p1" is passed as the
    // default.
    QCOMPARE(int(rows.size()), 3);
    // Day flags are set among the rows that are kept: "n" opens 5 March, "m" closes it, and "o" is
    // alone on its day and so does both.
    QVERIFY(rows[0].firstOfDay && !rows[0].lastOfDay);
    QVERIFY(!rows[1].firstOfDay && rows[1].lastOfDay);
    QVERIFY(rows[2].firstOfDay && rows[2].lastOfDay);
    QVERIFY(rows[0].stageChanged);
    QCOMPARE(rows[0].olderStage, std::optional<QString>(QStringLiteral("proposing")));
    QCOMPARE(rows[0].changeKind, QStringLiteral("advance"));
    // This is the present stage of the deal, "won", and not the "negotiating" recorded on the
    // follow-up.
    QCOMPARE(rows[0].dealStage, std::optional<QString>(QStringLiteral("won")));
    QVERIFY(rows[1].stageChanged && !rows[1].olderStage); // marked, but nothing older to show
    // The row has no deal of its own, so it gets no deal stage, even though it is listed under
    // "p1".
    QVERIFY(!rows[2].stageChanged && !rows[2].olderStage && !rows[2].dealStage);
}

void DealPanelTest::dealBarChipsAndHistory()
{
    ThemedWindow host(AppThemeMode::light, QSize(720, 200));
    // Open and closed deals are mixed on purpose, so positions among the chips or menu entries
    // differ from positions in the full list: "o2" is at 2 here but is the second chip, and "l" is
    // at 3 but is the second menu entry.
    const std::vector<Project> list{deal(QStringLiteral("o1")), deal(QStringLiteral("w"), QStringLiteral("won")),
                                    deal(QStringLiteral("o2"), QStringLiteral("negotiating")),
                                    deal(QStringLiteral("l"), QStringLiteral("lost"))};
    QList<int> picked;
    int creates = 0;
    auto *bar = new DealBar(list, 2, QStringLiteral("o2"), {[&](int i) { picked.append(i); }, [&] { ++creates; }},
                            &host.window);
    host.column->addWidget(bar);
    QVERIFY(host.show());
    const auto chips = bar->chips();
    // Only "o1" and "o2" get chips; the won and lost deals go to the history menu.
    QCOMPARE(chips.size(), 2);
    QCOMPARE(chips[0]->deal().id, QStringLiteral("o1"));
    QVERIFY(!chips[0]->isSelected() && !chips[0]->showsDefaultTag());
    QVERIFY(chips[1]->isSelected() && chips[1]->showsDefaultTag());
    chips[0]->activate();
    bar->newDealButton()->activate();
    QCOMPARE(picked, QList<int>{0});
    QCOMPARE(creates, 1);
    QVERIFY(!bar->historyMenu()->isEmpty());
    QCOMPARE(bar->historyMenu()->toolTip(), QStringLiteral("历史商机"));
    AnchoredMenu *menu = bar->historyMenu()->openMenu();
    QVERIFY(menu);
    QCOMPARE(menu->entries().size(), 2);
    QCOMPARE(menu->entries()[0].tag, QStringLiteral("成交"));
    // Colour roles are pointers to palette members, so this checks which role is used and holds
    // for either theme.
    QCOMPARE(menu->entries()[0].iconRole, &AppPalette::success);
    QCOMPARE(menu->entries()[1].tag, QStringLiteral("流失"));
    QCOMPARE(menu->entries()[1].tagRole, &AppPalette::danger);
    QVERIFY(menu->listRect().width() >= DealHistoryMenu::menuMinWidth);
    QVERIFY(menu->listRect().width() <= DealHistoryMenu::menuMaxWidth);
    menu->pickAt(1);
    // Picked by its place in the full list.
    QCOMPARE(picked, (QList<int>{0, 3}));
}

void DealPanelTest::onlyClosedDealsLeaveNoChips()
{
    ThemedWindow host(AppThemeMode::light, QSize(720, 200));
    const std::vector<Project> list{deal(QStringLiteral("w"), QStringLiteral("won")),
                                    deal(QStringLiteral("l"), QStringLiteral("lost"))};
    // The selected index points at a closed deal, which must not bring up a chip for it.
    auto *bar = new DealBar(list, 0, std::nullopt, {}, &host.window);
    host.column->addWidget(bar);
    QVERIFY(host.show());
    QVERIFY(bar->chips().isEmpty());
    QVERIFY(!bar->historyMenu()->isEmpty());
    QCOMPARE(bar->historyMenu()->openMenu()->entries().size(), 2);
    // Without a history there is no menu to open.
    DealBar open(deals({QStringLiteral("a")}), 0, std::nullopt, {});
    // This bar holds one open deal, so its history is empty and `openMenu` returns null. Callers
    // have to check the result before using it.
    QVERIFY(open.historyMenu()->isEmpty());
    QVERIFY(!open.historyMenu()->openMenu());
}

void DealPanelTest::defaultDealPanelTakesUnassigned()
{
    const DateTime now = DateTime::local(2024, 3, 5, 12);
    // One follow-up for "p1", one without a deal and one for "p2", a minute apart, so each
    // selection below shows a different set.
    ColumnHost h({note(QStringLiteral("f1"), QStringLiteral("p1"), now), note(QStringLiteral("f2"), std::nullopt, now.addSeconds(-60)),
                  note(QStringLiteral("f3"), QStringLiteral("p2"), now.addSeconds(-120))});
    const auto all = deals({QStringLiteral("p1"), QStringLiteral("p2")});
    h.select(all, 0, QStringLiteral("p1"));
    ProjectStagePanel *panel = h.column->stagePanel();
    QVERIFY(panel);
    // "p1" is the default, so it shows its own "f1" and the unassigned "f2".
    QCOMPARE(panel->list()->rowCount(), 2);
    QVERIFY(panel->list()->cardFor(QStringLiteral("f2")));
    h.select(all, 1, QStringLiteral("p1"));
    // The panel is fetched again after each selection, so the check doesn't rely on the column
    // keeping the earlier one. Only "f3" is left, as "p2" is not the default.
    QCOMPARE(h.column->stagePanel()->list()->rowCount(), 1);
    QVERIFY(h.column->stagePanel()->list()->cardFor(QStringLiteral("f3")));
    // After the default deal was deleted no deal takes follow-ups without one, and no chip says "默认".
    h.select(all, 0, std::nullopt);
    // Same deal as in the first step, but without a default id "f2" drops out and only "f1"
    // remains.
    QCOMPARE(h.column->stagePanel()->list()->rowCount(), 1);
    for (const DealChip *chip : h.column->dealBar()->chips())
        QVERIFY(!chip->showsDefaultTag());
}

// Walks one column through its bodies by changing the shared state step by step. Flags carry over
// from step to step, so each one is cleared before the next body is expected.
void DealPanelTest::columnStates()
{
    ColumnHost h({});
    h.state.dealsLoading = true;
    h.column->refresh(h.state);
    QCOMPARE(h.column->body(), DealsColumn::Body::loading);
    h.state.dealsLoading = false;
    h.state.dealsError = QStringLiteral("商机列表加载失败，请重试");
    h.column->refresh(h.state);
    QCOMPARE(h.column->body(), DealsColumn::Body::error);
    auto *retry = h.column->findChild<CorvanaButton *>(QStringLiteral("retryDealsButton"));
    QVERIFY(retry && retry->isVisible());
    retry->activate();
    QCOMPARE(h.projectReloads, 1);
    // `select` leaves the error alone, so it has to be reset here first.
    h.state.dealsError.reset();
    h.select({}, -1, std::nullopt);
    QCOMPARE(h.column->body(), DealsColumn::Body::noDeals);
    auto *create = h.column->findChild<CorvanaButton *>(QStringLiteral("createFirstDealButton"));
    QVERIFY(create && create->isVisible());
    QCOMPARE(create->label(), QStringLiteral("创建第一个商机"));
    create->activate();
    QCOMPARE(h.creates, 1);
    // Tabs with counts; a badge only above 0.
    h.state.contractsCount = 2;
    h.select(deals({QStringLiteral("p1")}), 0, QStringLiteral("p1"));
    QCOMPARE(h.column->body(), DealsColumn::Body::deal);
    // The deal itself is there but has no follow-ups, which is the panel's own empty body and not
    // the column's `noDeals`.
    QCOMPARE(h.column->stagePanel()->body(), ProjectStagePanel::Body::empty);
    QCOMPARE(h.column->tabs()->labels(), (QStringList{QStringLiteral("商机"), QStringLiteral("合同"), QStringLiteral("资产")}));
    // The first badge counts the deals in the list, one here; the second comes from
    // `contractsCount`. The asset count was left alone, and its badge is blank.
    QCOMPARE(h.column->tabs()->badgeText(0), QStringLiteral("1"));
    QCOMPARE(h.column->tabs()->badgeText(1), QStringLiteral("2"));
    QCOMPARE(h.column->tabs()->badgeText(2), QString());
    QCOMPARE(h.column->tabs()->selectedIndex(), 0);
    QVERIFY(h.column->dealBar());
    h.state.contractsShown = true;
    h.state.contractsLoading = true;
    h.column->refresh(h.state);
    QCOMPARE(h.column->body(), DealsColumn::Body::contracts);
    QCOMPARE(h.column->tabs()->selectedIndex(), 1);
    // The deal bar belongs to the deals tab, so it is null while contracts are shown and callers
    // must check for that.
    QVERIFY(!h.column->dealBar());
    h.state.contractsShown = false;
    h.state.assetsShown = true;
    h.column->refresh(h.state);
    QCOMPARE(h.column->body(), DealsColumn::Body::assets);
}

void DealPanelTest::summarySlotOnlyForClosedDeals()
{
    ThemedWindow host(AppThemeMode::light, QSize(720, 600));
    FollowupTimelineState::Sources sources;
    sources.fetch = [](FollowupPageRequest) -> QCoro::Task<std::optional<std::vector<Followup>>> {
        co_return std::vector<Followup>{};
    };
    auto *timeline = new FollowupTimelineState(std::move(sources), &host.window);
    QStringList asked;
    QList<bool> handed;
    DealPanelParts parts = clientDealPanelParts({});
    // Records which deals a summary is requested for. The widget has no parent, so whoever
    // receives it must take it over.
    parts.summaryButton = [&asked](const Project &deal) -> QWidget * {
        asked.append(deal.id);
        return new QWidget;
    };
    parts.headerCard = [&handed](const Project &, bool, QWidget *summary) -> QWidget * {
        handed.append(summary != nullptr);
        delete summary;
        return new QWidget;
    };
    auto *column = new DealsColumn(parts, {}, timeline, &host.window);
    host.column->addWidget(column);
    QVERIFY(host.show());
    const std::vector<Project> all{deal(QStringLiteral("o")), deal(QStringLiteral("w"), QStringLiteral("won")),
                                   deal(QStringLiteral("l"), QStringLiteral("lost"))};
    DealsPanelState state;
    state.deals = all;
    // Goes through the open, won and lost deal in turn. Each gets a header, but only the last two
    // come with a summary.
    for (int i = 0; i < 3; ++i) {
        state.selectedIndex = i;
        state.selectedDeal = all[size_t(i)];
        column->refresh(state);
    }
    QCOMPARE(asked, (QStringList{QStringLiteral("w"), QStringLiteral("l")}));
    QCOMPARE(handed, (QList<bool>{false, true, true}));
    // A redraw of the same deal keeps its header.
    column->refresh(state);
    // Building the header again would add a fourth entry; the count stays at 3 because the
    // selected deal didn't change.
    QCOMPARE(handed.size(), 3);
}

void DealPanelTest::pagingScopeNeverAsksWhenItShouldNot()
{
    int asks = 0;
    FollowupPagingScope scope([&asks] { ++asks; });
    // The arguments are the number of loaded entries, whether a further page exists, and whether a
    // load is running.
    scope.update(50, true, false);
    // Lets the event loop run, so an ask that was put off would show up in the count before it is
    // compared.
    QTest::qWait(5);
    QCOMPARE(asks, 0); // a full first page waits for the load-more row
    // A reload that shrank the list marks the scope; it asks once per idle state.
    scope.update(30, true, false);
    QVERIFY(scope.autoLoading());
    // A second update in the same idle state, before the event loop has run, must not add another
    // ask: the two calls give one.
    scope.update(30, true, false);
    QTest::qWait(5);
    QCOMPARE(asks, 1);
    scope.update(30, true, true);
    QTest::qWait(5);
    QCOMPARE(asks, 1); // busy
    // The busy update in between ended the earlier idle state, so being idle again with 40 entries
    // allows a second ask.
    scope.update(40, true, false);
    QTest::qWait(5);
    QCOMPARE(asks, 2);
    scope.update(45, false, false);
    QVERIFY(!scope.autoLoading()); // no further page
    // Marked while busy, so nothing is asked yet. The next update brings 60 entries and clears the
    // mark before the scope is idle, which is why the count is still 2 at the end.
    scope.update(20, true, true);
    QVERIFY(scope.autoLoading());
    scope.update(60, true, false);
    QVERIFY(!scope.autoLoading()); // a full page again
    QTest::qWait(5);
    QCOMPARE(asks, 2);
}

void DealPanelTest::panelPictures()
{
    for (const bool dark : {false, true}) {
        const DateTime now = DateTime::local(2024, 3, 5, 15);
        std::vector<Followup> list;
        list.push_back(note(QStringLiteral("f1"), QStringLiteral("p1"), now, QStringLiteral("negotiating")));
        list.push_back(note(QStringLiteral("f2"), QStringLiteral("p1"), now.addSeconds(-3600), QStringLiteral("proposing")));
        // 90000 seconds is 25 hours, which puts this note at 14:00 on 4 March and starts a second
        // day group.
        list.push_back(note(QStringLiteral("f3"), std::nullopt, now.addSeconds(-90000)));
        // With the three notes above this makes 51, all shown under the default deal "p1": one
        // more than the full page of 50, so the load-more row is there to check.
        for (int i = 0; i < 48; ++i)
            list.push_back(note(QStringLiteral("g%1").arg(i), QStringLiteral("p1"), now.addSeconds(-100000 - 3600 * i)));
        ColumnHost h(list, dark ? AppThemeMode::dark : AppThemeMode::light);
        const std::vector<Project> all{deal(QStringLiteral("p1"), QStringLiteral("negotiating"), QStringLiteral("年度采购")),
                                       deal(QStringLiteral("p2"), QStringLiteral("proposing"), QStringLiteral("二期扩容")),
                                       deal(QStringLiteral("w"), QStringLiteral("won"), QStringLiteral("试点项目")),
                                       deal(QStringLiteral("l"), QStringLiteral("lost"), QStringLiteral("旧系统替换"))};
        h.select(all, 0, QStringLiteral("p1"));
        ProjectStagePanel *panel = h.column->stagePanel();
        QVERIFY(panel->addButton() && panel->addButton()->isVisible());
        QVERIFY(panel->list()->cardFor(QStringLiteral("f1"))->showsStageChange());
        QCOMPARE(panel->loadMoreText(), QStringLiteral("加载更多跟进记录"));
        const QString suffix = paletteSuffix(dark);
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("deals_column_%1.png").arg(suffix)));
        // The selected chip is drawn in the accent.
        const DealChip *chip = h.column->dealBar()->chips().first();
        const QImage shot = h.host.window.grab().toImage();
        // Samples the middle of the chip's top edge, where its border is drawn, in window
        // coordinates. The picture is in device pixels, so the point is scaled by the pixel ratio
        // before it is read.
        const QPoint border = chip->mapTo(&h.host.window, QPoint(chip->width() / 2, 0));
        const QColor sampled = shot.pixelColor(border * shot.devicePixelRatio());
        // Compares the hue with a margin of 20 degrees and not the exact colour, because a thin
        // border can be blended with what lies around it.
        QVERIFY2(qAbs(sampled.hue() - AppPalette::of(chip).accent.hue()) < 20, qPrintable(sampled.name()));

        AnchoredMenu *menu = h.column->dealBar()->historyMenu()->openMenu();
        QVERIFY(menu && menu->isVisible());
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("deals_history_menu_%1.png").arg(suffix)));
        // Closed before the next picture, which should show the column without deals and no menu
        // on top.
        menu->closeMenu();

        h.select({}, -1, std::nullopt);
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("deals_none_%1.png").arg(suffix)));
    }
}

// Two themes times three tabs give six rows, with the theme in each name so that a failure tells
// which one broke.
void DealPanelTest::panelTabsAccentPerCell_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("selected");
    for (bool dark : {false, true}) {
        QTest::newRow(dark ? "dark deals" : "light deals") << dark << int(ClientPanelTabs::deals);
        QTest::newRow(dark ? "dark contracts" : "light contracts") << dark << int(ClientPanelTabs::contracts);
        QTest::newRow(dark ? "dark assets" : "light assets") << dark << int(ClientPanelTabs::assets);
    }
}

// The selected cell is underlined and its pill tinted in its own accent; the
// others keep the strip's border and a neutral pill. A tap reports its cell.
void DealPanelTest::panelTabsAccentPerCell()
{
    QFETCH(bool, dark);
    QFETCH(int, selected);
    ThemedWindow host(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(480, 120));
    QList<int> taps;
    auto *tabs = new ClientPanelTabs([&taps](int i) { taps.append(i); }, &host.window);
    host.column->addWidget(tabs);
    host.column->addStretch();
    tabs->setCounts(3, 2, 28);
    tabs->setSelectedIndex(selected);
    QVERIFY(host.show());
    const AppPalette &p = AppPalette::of(tabs);
    const QImage shot = host.window.grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const QPointF origin = tabs->mapTo(&host.window, QPoint(0, 0));
    // Takes a point in the strip's own coordinates, moves it to the window and scales it to device
    // pixels, so the offsets below hold at any pixel ratio.
    auto at = [&](QPointF pt) { return shot.pixelColor(((origin + pt) * dpr).toPoint()); };
    // Allows a difference of 4 per channel, enough for rounding when colours are blended.
    auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) <= 4 && qAbs(a.green() - b.green()) <= 4 && qAbs(a.blue() - b.blue()) <= 4;
    };
    // Taken from the strip's corner, outside the pills, as the base for the expected tint.
    const QColor background = at(QPointF(1, 1));
    for (int cell = 0; cell < 3; ++cell) {
        const QRect r = tabs->segmentRect(cell);
        QVERIFY(!r.isEmpty());
        const QColor accent = ClientPanelTabs::accentOf(cell, p);
        const QColor underline = at(QPointF(r.center().x(), tabs->height() - 1));
        // The offsets count from the cell's right edge and the strip's middle to land inside the
        // pill. A change to the pill's size or place moves the sample off it, and they must then
        // be adjusted.
        const QColor pill = at(QPointF(r.right() - 14, tabs->height() / 2.0 - 6));
        if (cell == selected) {
            QVERIFY2(near(underline, accent), qPrintable(underline.name() + QLatin1Char(' ') + accent.name()));
            // The tint is 15% accent over 85% background. For a channel with 255 in the background
            // and 55 in the accent, that is 216.75 + 8.25 = 225.
            const QColor tint = QColor::fromRgbF(background.redF() * 0.85 + accent.redF() * 0.15,
                                                 background.greenF() * 0.85 + accent.greenF() * 0.15,
                                                 background.blueF() * 0.85 + accent.blueF() * 0.15);
            QVERIFY2(near(pill, tint), qPrintable(pill.name() + QLatin1Char(' ') + tint.name()));
        } else {
            QVERIFY2(!near(underline, accent), qPrintable(underline.name()));
            QVERIFY2(near(pill, p.surfaceHover), qPrintable(pill.name() + QLatin1Char(' ') + p.surfaceHover.name()));
        }
    }
    // Deals, contracts and assets have three different accents.
    QVERIFY(ClientPanelTabs::accentOf(0, p) != ClientPanelTabs::accentOf(1, p));
    QVERIFY(ClientPanelTabs::accentOf(1, p) != ClientPanelTabs::accentOf(2, p));
    QCOMPARE(tabs->badgeText(2), QStringLiteral("28"));
    tabs->setCounts(3, 0, 28);
    // A count that falls to 0 removes the badge text again, so the update must clear the old "2".
    QCOMPARE(tabs->badgeText(1), QString());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(2).center());
    // One click gives exactly one report, with the index of the cell that was hit and not the
    // selected one.
    QCOMPARE(taps, QList<int>{2});
}

} // namespace corvana::test

#include "moc_deal_panel_test.cpp"
