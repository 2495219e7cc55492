/*
 * Drives the sales action tab, its dialogs and its text helpers through a fake backend or the
 * local database, and checks their texts, requests, row geometry and pictures. A slot that needs
 * data makes a SyncFixture, picks the data mode and registers replies before it builds a tab or
 * dialog, because building or showing one starts its loads. CentreHost then shows the tab and
 * clicks the painted buttons, while waitUntil and runTask run the event loop until the result is
 * there. A reply held by a ReplyHold keeps a request in flight, so a test can act in the middle of
 * it and release the answer later. The session role and the open dialogs outlive a slot, so
 * cleanup resets them.
 */
#include "action_centre_test.h"

#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/crm/deals/action_centre_api.h"
#include "app/crm/deals/actions/action_card.h"
#include "app/crm/deals/actions/action_center_empty_state.h"
#include "app/crm/deals/actions/action_center_tab.h"
#include "app/crm/deals/actions/action_list_view.h"
#include "app/crm/deals/actions/battle_pack_view.h"
#include "app/crm/deals/actions/score_weights_dialog.h"
#include "app/crm/deals/actions/team_action_dialog.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/snack_bar.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_deal_routes.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>

#include <array>

namespace corvana::test {

using deal_routes::ActionCentreCall;

namespace {

// Serves both as the list route whose requests are counted and as the prefix of the per-action
// routes, such as this path plus "/a1/complete".
const QString kListPath = QStringLiteral("/api/v1/agent/sales-actions");

// Builds one action as the server sends it. Without a score the key is left out, not sent as null.
// The title ends in the id, so "d1" gives "拜访d1" and the rows can be told apart in a picture.
Json centreAction(const QString &id, const QString &status, std::optional<qint64> score = std::nullopt)
{
    Json a = deal_routes::salesActionJson(id, status);
    a["title"] = json::toStd(QStringLiteral("拜访") + id);
    a["action_type"] = "visit";
    a["client_name_snapshot"] = "华为";
    a["created_at"] = "2024-05-01T08:00:00Z";
    if (score)
        a["score"] = *score;
    return a;
}

QByteArray centreBody(const Json &value)
{
    return json::dumpBytes(value);
}

// Closes the open dialogs from the top down with result 0, which the callers' tasks see as not
// confirmed. The loop ends when no route is left on top. processEvents does not deliver
// DeferredDelete events, so they are sent by hand before the next look at the top, and a closed
// dialog is really gone by then.
void closeCentreRoutes()
{
    while (DialogRoute *route = DialogRoute::topmost()) {
        route->finish(0);
        QTest::qWait(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Finds a button by its exact label, or returns null. A null root is accepted, so the result of
// topmost() or currentView() can be passed straight in. Under a visible root a hidden button does
// not count; when the root itself is not on screen, visibility is ignored and the label alone
// decides.
CorvanaButton *buttonOn(QWidget *root, const QString &label)
{
    if (!root)
        return nullptr;
    for (auto *b : root->findChildren<CorvanaButton *>())
        if (b->label() == label && (b->isVisibleTo(root) || !root->isVisible()))
            return b;
    return nullptr;
}

// Collects the texts of the labels that are not hidden below root. isVisibleTo asks relative to
// root, so the result does not depend on whether the window itself is showing.
QStringList labelTexts(QWidget *root)
{
    QStringList out;
    for (auto *l : root->findChildren<StyledLabel *>())
        if (l->isVisibleTo(root))
            out.append(l->plainText());
    return out;
}

// Returns the messages of the toasts still in the window's widget tree. Older toasts may be among
// them, so callers ask whether a text is contained instead of comparing the whole list.
QStringList toastTexts(QWidget *window)
{
    QStringList out;
    for (auto *t : window->findChildren<ToastView *>())
        out.append(t->message());
    return out;
}

// The tab in a shown window, with a counter the test moves.
struct CentreHost
{
    // The tab keeps two lambdas that capture this and a pointer to the notifier, so a CentreHost
    // has to stay where it was built. Adding the tab to the column puts it into the window's
    // widget tree, and the raw pointer here only observes it.
    explicit CentreHost(bool dark = false, QSize size = QSize(420, 760))
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, size)
    {
        tab = new ActionCenterTab([this](const QString &text) { filled.append(text); }, [this] { return counter; },
                                  &notifier);
        host.column->addWidget(tab, 1);
    }
    // Returns true once the list load is over. The side cards load separately after the list, so a
    // test that needs their rows has to wait for coolingRisks() or dealCountdowns() as well.
    bool showAndLoad()
    {
        return host.show() && waitUntil([this] { return !tab->isLoading(); });
    }
    // Clicks the centre of a painted button, named by its label or by "toggle" for a card's fold.
    // Row 0 is the header. False means the row does not offer that button. True means only that
    // the click was delivered: a busy tab may still ignore it, as cloudFlows checks.
    bool press(int row, const QString &name)
    {
        const QRect r = tab->hitRect(row, name);
        if (r.isEmpty())
            return false;
        QTest::mouseClick(tab->listView()->viewport(), Qt::LeftButton, {}, r.center());
        return true;
    }
    // No message reads as an empty string, so waits can poll this before the first message
    // appears.
    [[nodiscard]] QString message() const { return tab->tabMessage() ? tab->tabMessage()->message() : QString(); }

    ThemedWindow host;
    RefreshNotifier notifier;
    qint64 counter = 0;
    QStringList filled;
    ActionCenterTab *tab = nullptr;
};

// Answers both side cards with no items. A card without items takes no row, so the header is row 0
// and the actions start at row 1; the row numbers in the tests that call this rest on it.
void routeQuietCards(FakeBackend &backend)
{
    deal_routes::routeActionCentre(backend, ActionCentreCall::coolingRisks, FakeReply::json(R"({"items":[]})"));
    deal_routes::routeActionCentre(backend, ActionCentreCall::dealCountdowns, FakeReply::json(R"({"items":[]})"));
}

// Builds one row for either side card. They differ in the key of the level: "risk_level" for
// cooling risks, "urgency_level" for deal countdowns.
Json watchRow(const QString &name, const char *levelKey, const QString &level, double days = 1)
{
    Json r = Json::object();
    r["client_name"] = json::toStd(name);
    r[levelKey] = json::toStd(level);
    r["days_left"] = days;
    r["suggested_action"] = "约一次拜访";
    return r;
}

// Writes an action straight into the current local database, past the tab, so a SyncFixture has to
// exist first. The confidence matters: in localFlows the action made with 0.5 has to be confirmed
// before it can be completed.
SalesAction localAction(const QString &title, double confidence)
{
    SalesActionCreateRequest r;
    r.title = title;
    r.actionType = QStringLiteral("visit");
    r.aiConfidence = confidence;
    LocalSalesActionRepo repo(LocalDatabase::current());
    return *runTaskValue(repo.create(r));
}

} // namespace

// Qt Test runs this after each test function and data row, also after a failed check has left the
// function early. A dialog left open would be the topmost route of the next test, and a role left
// in the session singleton would change its header buttons.
void ActionCentreTest::cleanup()
{
    closeCentreRoutes();
    ApiClient::instance().session().role.reset();
}

// The offset counts from a fixed now, and a negative one is overdue. The text names the largest
// whole unit and drops the rest.
void ActionCentreTest::dueCountdown_data()
{
    QTest::addColumn<qint64>("offsetSeconds");
    QTest::addColumn<bool>("hasDue");
    QTest::addColumn<QString>("text");
    // Time ahead has no seconds: 30 s is 0 whole minutes, so the text says 0 minutes. Time overdue
    // does count seconds, as the next row shows.
    QTest::newRow("due in 30 s") << qint64(30) << true << "0 分钟后到期";
    QTest::newRow("30 s overdue") << qint64(-30) << true << "逾期 30 秒";
    QTest::newRow("59 min overdue") << qint64(-59 * 60) << true << "逾期 59 分钟";
    // One minute short of a day still reads 23 hours, so the value is cut, not rounded.
    QTest::newRow("23 h 59 min overdue") << qint64(-(23 * 3600 + 59 * 60)) << true << "逾期 23 小时";
    QTest::newRow("24 h overdue: whole 24-hour days") << qint64(-24 * 3600) << true << "逾期 1 天";
    QTest::newRow("due in 23 h 30 min") << qint64(23 * 3600 + 30 * 60) << true << "23 小时后到期";
    // 47 h is one full span of 24 h with 23 h left over, so it reads 1 day.
    QTest::newRow("due in 47 h") << qint64(47 * 3600) << true << "1 天后到期";
    // Without a due time the offset is ignored and the text is empty.
    QTest::newRow("no due_at") << qint64(0) << false << "";
}

void ActionCentreTest::dueCountdown()
{
    QFETCH(qint64, offsetSeconds);
    QFETCH(bool, hasDue);
    QFETCH(QString, text);
    const DateTime now = DateTime::local(2024, 3, 10, 1, 30); // a DST-free night: 24-hour spans, not calendar days
    // dueCountdownText gets only the action and takes the current time from the clock, so the
    // clock is fixed at now. With a running clock, the 30 s overdue could already read 31.
    ClockAt clock(now);
    SalesAction a;
    if (hasDue)
        a.dueAt = now.addSeconds(offsetSeconds);
    QCOMPARE(dueCountdownText(a), text);
}

void ActionCentreTest::cards()
{
    const AppPalette &p = AppPalette::light();
    // Scores on both sides of each limit: 14 is still the quiet colour, 15 to 29 warns, and from
    // 30 on the badge turns to danger. The text is the number plus " 分", such as "29 分".
    const std::array<std::pair<qint64, QColor>, 4> tiers{
        {{14, p.textTertiary}, {15, p.warning}, {29, p.warning}, {30, p.danger}}};
    for (const auto &[score, colour] : tiers) {
        const auto badge = ActionScoreBadge::of(score, p);
        QVERIFY(badge);
        QCOMPARE(badge->color, colour);
        QCOMPARE(badge->text, QString::number(score) + QStringLiteral(" 分"));
    }
    // No score means no badge at all, which is different from a badge that says 0.
    QVERIFY(!ActionScoreBadge::of(std::nullopt, p));

    // The meta line joins client, action type and state with " · ". A draft adds "待确认" and gets
    // the confirm button.
    SalesAction draft;
    draft.status = QStringLiteral("draft");
    draft.actionType = QStringLiteral("call");
    draft.clientNameSnapshot = QStringLiteral("华为");
    const ActionCard d = ActionCard::of(draft, p);
    QCOMPARE(d.meta, QStringLiteral("华为 · 电话 · 待确认"));
    QVERIFY(d.withConfirm);
    // The parts that do not apply vanish together with their separators: no client and no draft
    // state leave the type alone, and "demo" is printed as it came.
    SalesAction scheduled;
    scheduled.status = QStringLiteral("scheduled");
    scheduled.actionType = QStringLiteral("demo");
    const ActionCard s = ActionCard::of(scheduled, p);
    QCOMPARE(s.meta, QStringLiteral("demo"));
    QVERIFY(!s.withConfirm);

    // The painted card offers exactly its buttons; the header "团队" only to owners and admins.
    SyncFixture fx;
    useLocalDataMode(false);
    routeQuietCards(fx.backend());
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("d1"), QStringLiteral("draft")),
                                                                 centreAction(QStringLiteral("s1"), QStringLiteral("scheduled"))}));
    // The role is put into the session before the tab is built, and each role gets a fresh tab, so
    // the header is painted for that role from the start.
    for (const char *role : {"member", "owner", "admin"}) {
        ApiClient::instance().session().role = QString::fromLatin1(role);
        CentreHost h;
        QVERIFY(h.showAndLoad());
        QCOMPARE(h.tab->currentView(), static_cast<QWidget *>(h.tab->listView()));
        // Three rows: the header and two actions, since both side cards are empty.
        QCOMPARE(h.tab->listModel()->rowCount(), 3);
        QCOMPARE(!h.tab->hitRect(0, QStringLiteral("团队")).isEmpty(), QByteArray(role) != "member");
        QVERIFY(!h.tab->hitRect(0, QStringLiteral("权重设置")).isEmpty());
        // Row 1 is the draft d1 and row 2 the scheduled s1. The confirm button belongs to the
        // draft, while the battle pack is offered on the scheduled card.
        QVERIFY(!h.tab->hitRect(1, QStringLiteral("确认")).isEmpty());
        QVERIFY(h.tab->hitRect(2, QStringLiteral("确认")).isEmpty());
        QVERIFY(!h.tab->hitRect(2, QStringLiteral("作战包")).isEmpty());
    }
}

// Part days round away from zero on both sides: 0.2 left reads 1 day left, and half a day over
// reads 1 day overdue. Exactly 0 counts as left, not as overdue.
void ActionCentreTest::watchCards_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.2 left") << 0.2 << "剩 1 天";
    QTest::newRow("0 left") << 0.0 << "剩 0 天";
    QTest::newRow("half a day over") << -0.5 << "已逾期 1 天";
    QTest::newRow("3 over") << -3.0 << "已逾期 3 天";
}

void ActionCentreTest::watchCards()
{
    QFETCH(double, days);
    QFETCH(QString, text);
    QCOMPARE(countdownDaysText(days), text);

    // The three default rows differ from an empty risk only in their level "high", and the header
    // counts them as 3 customers.
    std::vector<CoolingRisk> risks(3);
    for (auto &r : risks)
        r.riskLevel = QStringLiteral("high");
    QCOMPARE(coolingRiskHeaderText(risks), QStringLiteral("冷却风险：3 个客户高风险"));
    // One countdown is "high" and the other has no level. The first counts for the urgent window
    // and the second for the group to watch, so the header says 1 and 1.
    std::vector<DealCountdown> countdowns(2);
    countdowns[0].urgencyLevel = QStringLiteral("high");
    QCOMPARE(dealCountdownHeaderText(countdowns), QStringLiteral("成交倒计时：1 个客户进入紧迫窗口，1 个临近关注"));
    // Without a customer level the name stands alone; with one, the level follows in full-width
    // brackets.
    QCOMPARE(watchRowName(QStringLiteral("华为"), std::nullopt), QStringLiteral("华为"));
    QCOMPARE(watchRowName(QStringLiteral("华为"), QStringLiteral("A")), QStringLiteral("华为（A 级）"));
}

void ActionCentreTest::watchAnswers()
{
    SyncFixture fx;
    useLocalDataMode(false);
    // A row with a text days_left is skipped with one warning (D18); the rest stays.
    Json bad = watchRow(QStringLiteral("乙"), "urgency_level", QStringLiteral("high"));
    // Text where a number belongs makes this row unreadable, while the row before it in the same
    // answer stays valid.
    bad["days_left"] = "soon";
    deal_routes::routeActionCentre(
        fx.backend(), ActionCentreCall::dealCountdowns,
        FakeReply::json(centreBody(Json{{"items", Json::array({watchRow(QStringLiteral("甲"), "urgency_level", QStringLiteral("low")), bad})}})));
    const auto list = runTaskValue(apiListDealCountdowns());
    QVERIFY(list);
    // One row in and one warning logged: the bad row costs neither the answer nor its neighbour.
    QCOMPARE(list->items.size(), size_t(1));
    QCOMPARE(list->items[0].clientName, QStringLiteral("甲"));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("Skipped an unreadable deal countdown")), 1);
    // The call above passes no arguments, so the limit and the device id are added by the API
    // function itself.
    const auto sent = fx.backend().requestsTo(deal_routes::actionCentrePath(ActionCentreCall::dealCountdowns)).last();
    QCOMPARE(sent.query(QStringLiteral("limit")), QStringLiteral("10"));
    QCOMPARE(sent.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));

    // Missing items hide the card; a non-object answer keeps the old rows.
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("a1"), QStringLiteral("scheduled"))}));
    // The countdown route from above still answers with one good and one bad row, so after loading
    // each card holds one row.
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::coolingRisks,
                                   FakeReply::json(centreBody(Json{{"items", Json::array({watchRow(QStringLiteral("丙"), "risk_level", QStringLiteral("high"))})}})));
    CentreHost h;
    QVERIFY(h.showAndLoad());
    // showAndLoad waits for the list alone, so the two cards need a wait of their own before rows
    // are counted.
    QVERIFY(waitUntil([&] { return h.tab->coolingRisks().size() == 1 && h.tab->dealCountdowns().size() == 1; }));
    // The header, two side cards and one action make four rows. The cooling risks come first,
    // which is why the toggle below is pressed on row 1.
    QCOMPARE(h.tab->listModel()->rowCount(), 4);
    // Both start collapsed; each opens on its own.
    QVERIFY(!h.tab->listModel()->isExpanded(ActionRowKind::coolingRisks));
    QVERIFY(h.press(1, QStringLiteral("toggle")));
    QVERIFY(h.tab->listModel()->isExpanded(ActionRowKind::coolingRisks));
    QVERIFY(!h.tab->listModel()->isExpanded(ActionRowKind::dealCountdowns));
    // Two answers with status 200 but unexpected shapes: an array where an object belongs, and an
    // object without "items".
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::coolingRisks, FakeReply::json(R"([1,2])"));
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::dealCountdowns, FakeReply::json(R"({"total":0})"));
    runTask(h.tab->loadCoolingRisks());
    runTask(h.tab->loadDealCountdowns());
    // The array is refused and the old risk stays. The object counts as an empty list, so the
    // countdown card goes and four rows become three.
    QCOMPARE(h.tab->coolingRisks().size(), size_t(1));
    QCOMPARE(h.tab->dealCountdowns().size(), size_t(0));
    QCOMPARE(h.tab->listModel()->rowCount(), 3);
}

void ActionCentreTest::reloadTriggers()
{
    SyncFixture fx;
    useLocalDataMode(false);
    routeQuietCards(fx.backend());
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("a1"), QStringLiteral("scheduled"))}));
    CentreHost h;
    QVERIFY(h.showAndLoad());
    // The baseline for the counts below; they compare with it instead of assuming how many list
    // requests the first load made.
    const int first = fx.backend().countTo(kListPath);
    // The counter is still the 0 that the tab saw at the start, so the signal alone must not cause
    // a request. The short wait gives an unwanted one time to show up.
    Q_EMIT h.notifier.changed();
    QTest::qWait(20);
    QCOMPARE(fx.backend().countTo(kListPath), first);

    // A different counter reloads silently: no progress ring, the new list.
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("a1"), QStringLiteral("scheduled")),
                                                                 centreAction(QStringLiteral("a2"), QStringLiteral("scheduled"))}));
    h.counter = 3;
    Q_EMIT h.notifier.changed();
    // Checked right after the signal, before the event loop runs again: a loud reload would
    // already be marked as loading here.
    QVERIFY(!h.tab->isLoading());
    QVERIFY(waitUntil([&] { return h.tab->actions().size() == 2; }));
    // The tab remembers the counter value it reloaded for, and the next signal is compared with
    // this 3.
    QCOMPARE(h.tab->lastRefresh(), qint64(3));

    // A failing silent reload keeps the list and says nothing.
    fx.backend().route("GET", kListPath, FakeReply::json(R"({"detail":"x"})", 500));
    h.counter = 4;
    Q_EMIT h.notifier.changed();
    // first + 2 is one request for counter 3 and one for counter 4. The count can rise before the
    // tab has handled the failed answer, so the wait after it lets that answer arrive before the
    // list is checked.
    QVERIFY(waitUntil([&] { return fx.backend().countTo(kListPath) == first + 2; }));
    QTest::qWait(20);
    QCOMPARE(h.tab->actions().size(), size_t(2));
    QVERIFY(!h.tab->error());
    QCOMPARE(h.tab->currentView(), static_cast<QWidget *>(h.tab->listView()));

    // Non-silent: "加载失败" with "重试", and no card loads after a null list.
    const int cardLoads = fx.backend().countTo(deal_routes::actionCentrePath(ActionCentreCall::coolingRisks));
    // The same failing route, now loud: the error takes the place of the list. The risk request
    // count stays as it was because the cards load only after a list has come back.
    runTask(h.tab->reload(false));
    QCOMPARE(h.tab->error(), std::optional<QString>(QStringLiteral("加载失败")));
    QVERIFY(buttonOn(h.tab->currentView(), QStringLiteral("重试")));
    QCOMPARE(fx.backend().countTo(deal_routes::actionCentrePath(ActionCentreCall::coolingRisks)), cardLoads);
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("a3"), QStringLiteral("draft"))}));
    // The retry button loads again through the route just replaced, and success has to clear the
    // error as well as bring the new list.
    buttonOn(h.tab->currentView(), QStringLiteral("重试"))->activate();
    QVERIFY(waitUntil([&] { return h.tab->actions().size() == 1 && !h.tab->isLoading(); }));
    QVERIFY(!h.tab->error());

    // A new source: the old notifier is let go.
    RefreshNotifier other;
    qint64 otherCounter = 9;
    // Changing the source takes over the new counter at once as the last value seen, so
    // lastRefresh() is 9 without a signal.
    h.tab->setRefreshSource([&otherCounter] { return otherCounter; }, &other);
    QCOMPARE(h.tab->lastRefresh(), qint64(9));
    const int before = fx.backend().countTo(kListPath);
    // 50 differs from the value last seen, so a tab still connected to the old notifier would have
    // to send a request here.
    h.counter = 50;
    Q_EMIT h.notifier.changed();
    QTest::qWait(20);
    QCOMPARE(fx.backend().countTo(kListPath), before);

    // An answer after the tab closed changes nothing (and does not crash).
    auto gate = std::make_shared<ReplyHold>();
    deal_routes::routeSalesActionList(fx.backend(), Json::array(), FakeReply().heldBy(gate));
    // No callbacks, no notifier and never shown: building the tab is enough to start its list
    // load, which the gate then holds.
    auto *late = new ActionCenterTab({}, {}, nullptr);
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
    // Deleted while its request is still waiting. The release then brings the answer to a load
    // whose tab is gone, and the wait gives that answer time to arrive and be dropped.
    delete late;
    gate->release();
    QTest::qWait(30);
}

// An action another device planned arrives with a sync pull while the tab is
// open: it joins the list without the progress ring.
void ActionCentreTest::syncPullReloadsQuietly()
{
    SyncFixture fx;
    useLocalDataMode(true);
    routeQuietCards(fx.backend());
    CentreHost h;
    QVERIFY(h.showAndLoad());
    QVERIFY(h.tab->actions().empty());
    // Stored behind the tab's back, so the tab cannot know about it until the sync run is
    // reported.
    const SalesAction pulled = localAction(QStringLiteral("别处计划的拜访"), 0.9);
    SyncResult run;
    // Marks the run as one that changed a row. Reporting it through the shared notifier makes the
    // open tab read the local database again.
    run.applied = 1;
    SyncRunNotifier::instance().reportRun(run);
    // The reload is silent, so it must not count as loading even before the new list is there.
    QVERIFY(!h.tab->isLoading());
    QVERIFY(waitUntil([&] { return h.tab->actions().size() == 1; }));
    QCOMPARE(h.tab->actions().front().id, pulled.id);
    QCOMPARE(h.tab->currentView(), static_cast<QWidget *>(h.tab->listView()));
}

void ActionCentreTest::listStates()
{
    SyncFixture fx;
    useLocalDataMode(false);
    // No actions but cooling risks: only the empty state; its example goes to the composer.
    deal_routes::routeSalesActionList(fx.backend(), Json::array());
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::coolingRisks,
                                   FakeReply::json(centreBody(Json{{"items", Json::array({watchRow(QStringLiteral("丙"), "risk_level", QStringLiteral("high"))})}})));
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::dealCountdowns, FakeReply::json(R"({"items":[]})"));
    CentreHost h;
    QVERIFY(h.showAndLoad());
    // The risk is loaded, yet the view below is the empty state: without actions, a side card
    // alone does not bring up the list.
    QVERIFY(waitUntil([&] { return h.tab->coolingRisks().size() == 1; }));
    auto *empty = qobject_cast<ActionCenterEmptyState *>(h.tab->currentView());
    QVERIFY(empty);
    QVERIFY(labelTexts(empty).contains(QStringLiteral("暂无行动")));
    buttonOn(empty, QStringLiteral("帮我记一条下周三拜访华为"))->activate();
    // The button hands its example sentence to the callback given to the tab, and CentreHost
    // collects those texts in filled.
    QCOMPARE(h.filled, QStringList{QStringLiteral("帮我记一条下周三拜访华为")});
}

void ActionCentreTest::localFlows()
{
    SyncFixture fx;
    useLocalDataMode(true);
    routeQuietCards(fx.backend());
    const SalesAction draft = localAction(QStringLiteral("草稿拜访"), 0.5);
    const SalesAction planned = localAction(QStringLiteral("计划拜访"), 0.9);
    CentreHost h;
    QVERIFY(h.showAndLoad());
    QCOMPARE(h.tab->actions().size(), size_t(2));
    // The row is looked up by id, so the test does not depend on how the tab sorts the two
    // actions.
    const int draftRow = h.tab->listModel()->rowOfAction(draft.id);
    // The side cards load from the backend in the local mode too.
    QVERIFY(waitUntil([&] { return fx.backend().countTo(deal_routes::actionCentrePath(ActionCentreCall::coolingRisks)) >= 1; }));

    // Completing a draft is refused with a message. The list stays as it is and the tab is free
    // again, so the confirm that follows is accepted.
    QVERIFY(h.press(draftRow, QStringLiteral("完成")));
    QVERIFY(waitUntil([&] { return !h.message().isEmpty(); }));
    QCOMPARE(h.message(), QStringLiteral("待确认的行动请先点「确认」，再标记完成"));
    QCOMPARE(h.tab->actions().size(), size_t(2));
    QVERIFY(!h.tab->isBusy());

    QVERIFY(h.press(draftRow, QStringLiteral("确认")));
    QVERIFY(waitUntil([&] { return h.message() == QStringLiteral("已确认"); }));
    // With no side cards the header is the one row before the actions, so the index into actions()
    // is the row minus 1.
    QCOMPARE(h.tab->actions()[size_t(draftRow - 1)].status, QStringLiteral("scheduled"));
    QVERIFY(h.press(draftRow, QStringLiteral("完成")));
    QVERIFY(waitUntil([&] { return h.message() == QStringLiteral("已标记完成"); }));
    // A finished action leaves the list, so its stored state is read from the database by id.
    QCOMPARE(h.tab->actions().size(), size_t(1));
    LocalSalesActionRepo repo(fx.db());
    const auto done = runTaskValue(repo.getById(draft.id));
    QVERIFY(done && done->completedAt);
    QCOMPARE(done->status, QStringLiteral("done"));

    // A cancelled skip changes nothing and leaves the tab free.
    const int plannedRow = h.tab->listModel()->rowOfAction(planned.id);
    QVERIFY(h.press(plannedRow, QStringLiteral("跳过")));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    buttonOn(DialogRoute::topmost(), QStringLiteral("取消"))->activate();
    QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    QVERIFY(!h.tab->isBusy());
    QCOMPARE(h.tab->actions().size(), size_t(1));

    // Confirmed with an empty field: skipped with the reason "".
    QVERIFY(h.press(plannedRow, QStringLiteral("跳过")));
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *field = DialogRoute::topmost()->findChild<FormTextField *>();
    QVERIFY(field);
    QCOMPARE(field->hint(), QStringLiteral("填写跳过原因（可选）"));
    field->setText(QStringLiteral("   "));
    buttonOn(DialogRoute::topmost(), QStringLiteral("确认跳过"))->activate();
    QVERIFY(waitUntil([&] { return h.message() == QStringLiteral("已跳过"); }));
    const auto skipped = runTaskValue(repo.getById(planned.id));
    QVERIFY(skipped);
    QCOMPARE(skipped->status, QStringLiteral("skipped"));
    QCOMPARE(skipped->skipReason.value_or(QStringLiteral("<none>")), QString());
    // Both actions are closed now, so the view changes from the list to the empty state.
    QVERIFY(h.tab->actions().empty());
    QVERIFY(qobject_cast<ActionCenterEmptyState *>(h.tab->currentView()));

    // Local mode: no battle pack and no weights dialog, each says so.
    runTask(h.tab->openBattlePack(draft));
    // The battle pack is refused before any request is sent, and trying again gives the same
    // answer; the request count of 0 for this action confirms it.
    QCOMPARE(h.tab->briefError(), std::optional<QString>(QStringLiteral("本地模式暂不支持作战包")));
    buttonOn(h.tab->currentView(), QStringLiteral("重试"))->activate();
    QVERIFY(waitUntil([&] { return h.tab->briefError().has_value(); }));
    QCOMPARE(h.tab->briefError(), std::optional<QString>(QStringLiteral("本地模式暂不支持作战包")));
    QCOMPARE(fx.backend().countTo(deal_routes::actionCentrePath(ActionCentreCall::prepBrief, draft.id)), 0);
    h.tab->closeBattlePack();
    // The weights do not open an error view as the battle pack does: the tab shows a message and
    // no dialog appears.
    h.tab->openScoreWeights();
    QCOMPARE(h.message(), QStringLiteral("本地模式暂不支持评分权重设置，清单按默认权重排序"));
    QVERIFY(!DialogRoute::topmost());
}

void ActionCentreTest::cloudFlows()
{
    SyncFixture fx;
    useLocalDataMode(false);
    routeQuietCards(fx.backend());
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("a1"), QStringLiteral("scheduled")),
                                                                 centreAction(QStringLiteral("a2"), QStringLiteral("scheduled"))}));
    CentreHost h;
    QVERIFY(h.showAndLoad());
    // "完成" then at once "跳过" on another card: the second press is ignored.
    auto gate = std::make_shared<ReplyHold>();
    // The held answer keeps the tab busy with a1 for as long as the test needs.
    fx.backend().route("POST", kListPath + QStringLiteral("/a1/complete"),
                       FakeReply::json(centreBody(centreAction(QStringLiteral("a1"), QStringLiteral("done")))).heldBy(gate));
    QVERIFY(h.press(1, QStringLiteral("完成")));
    QVERIFY(h.tab->isBusy());
    // The card is still painted, so the click lands and press returns true. The tab ignores it
    // because it is busy, so no skip dialog may open during the wait.
    QVERIFY(h.press(2, QStringLiteral("跳过")));
    QTest::qWait(20);
    QVERIFY(!DialogRoute::topmost());
    gate->release();
    QVERIFY(waitUntil([&] { return h.message() == QStringLiteral("已标记完成"); }));
    QVERIFY(!h.tab->isBusy());
    // a1 has left the list, so a2 is now at index 0, which the skip below relies on.
    QCOMPARE(h.tab->actions().size(), size_t(1));

    // A failed skip keeps the card and says so; the reason went as "reason".
    deal_routes::routeSkipSalesAction(fx.backend(), QStringLiteral("a2"), R"({"detail":"x"})", 500);
    // Called directly instead of through a click, so the task can be kept, the dialog answered
    // while it waits, and its end awaited after that.
    auto skipping = h.tab->skipAction(h.tab->actions()[0]);
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    // The blanks around the reason are cut before it is sent: the request body below holds the
    // bare text.
    DialogRoute::topmost()->findChild<FormTextField *>()->setText(QStringLiteral(" 客户出差 "));
    buttonOn(DialogRoute::topmost(), QStringLiteral("确认跳过"))->activate();
    QVERIFY(runTask(std::move(skipping)));
    QCOMPARE(h.message(), QStringLiteral("操作失败，请稍后重试"));
    // The server refused, so the card has to stay, otherwise an open action would vanish from the
    // list.
    QCOMPARE(h.tab->actions().size(), size_t(1));
    const auto body = json::parse(fx.backend().requestsTo(kListPath + QStringLiteral("/a2/skip")).last().body);
    QCOMPARE((*body)["reason"].get<std::string>(), std::string("客户出差"));
}

void ActionCentreTest::battlePack()
{
    SyncFixture fx;
    useLocalDataMode(false);
    routeQuietCards(fx.backend());
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("a1"), QStringLiteral("scheduled")),
                                                                 centreAction(QStringLiteral("a2"), QStringLiteral("scheduled"))}));
    CentreHost h;
    QVERIFY(h.showAndLoad());
    // The brief leaves out some keys and has one empty list. A missing key gives no section, so
    // four captions remain; the empty list keeps its section and reads "（无）".
    Json brief = Json::object();
    brief["customer_profile"] = "华东制造";
    brief["key_contact_attitude"] = "hesitant";
    brief["recent_followup_points"] = Json::array();
    brief["suggested_talk_track"] = Json::array({"先谈交付", "再谈价格"});
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::prepBrief,
                                   FakeReply::json(centreBody(Json{{"prep_brief", brief}})), QStringLiteral("a1"));
    QVERIFY(h.press(1, QStringLiteral("作战包")));
    QVERIFY(waitUntil([&] { return h.tab->brief().has_value(); }));
    auto *view = qobject_cast<BattlePackView *>(h.tab->currentView());
    QVERIFY(view);
    QStringList captions;
    for (auto *s : view->findChildren<BattlePackSection *>())
        captions.append(s->caption());
    QCOMPARE(captions, (QStringList{QStringLiteral("客户档案"), QStringLiteral("关键人态度"), QStringLiteral("最近跟进要点"),
                                    QStringLiteral("建议话术")}));
    const QStringList texts = labelTexts(view);
    // An attitude without a label of its own is shown as sent, whereas "positive" becomes "积极".
    // Empty text and a JSON null both read "（无）".
    QVERIFY(texts.contains(QStringLiteral("hesitant")));
    QVERIFY(texts.contains(QStringLiteral("（无）")));
    // Each entry of a list in the brief becomes a line of its own with a bullet in front.
    QVERIFY(texts.contains(QStringLiteral("• 再谈价格")));
    QCOMPARE(contactAttitudeLabel(Json("positive")), QStringLiteral("积极"));
    QCOMPARE(contactAttitudeLabel(Json("")), QStringLiteral("（无）"));
    QCOMPARE(contactAttitudeLabel(Json()), QStringLiteral("（无）"));

    // Back while loading, then another: only the second one's brief shows.
    auto gate = std::make_shared<ReplyHold>();
    // A different profile under the same id marks the late answer, so it cannot be mistaken for
    // the brief loaded before.
    Json first = brief;
    first["customer_profile"] = "第一份";
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::prepBrief,
                                   FakeReply::json(centreBody(Json{{"prep_brief", first}})).heldBy(gate), QStringLiteral("a1"));
    // The task is kept because the pack is closed while its request is held. The release further
    // down completes it.
    auto opening = h.tab->openBattlePack(h.tab->actions()[0]);
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
    // Closing does not wait for the request: the list is back at once while the answer for a1 is
    // still open.
    h.tab->closeBattlePack();
    QCOMPARE(h.tab->currentView(), static_cast<QWidget *>(h.tab->listView()));
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::prepBrief, FakeReply::json(R"({"detail":"x"})", 500),
                                   QStringLiteral("a2"));
    // The second pack fails on purpose. Its error is the state that the late success of a1 could
    // overwrite.
    runTask(h.tab->openBattlePack(h.tab->actions()[1]));
    QCOMPARE(h.tab->briefError(), std::optional<QString>(QStringLiteral("作战包加载失败，请稍后重试")));
    gate->release();
    QVERIFY(runTask(std::move(opening)));
    // After the late answer the tab still belongs to a2: no brief, and the error unchanged. An
    // answer counts only for the pack it was asked for, as long as that one is open.
    QCOMPARE(h.tab->battlePackAction()->id, QStringLiteral("a2"));
    QVERIFY(!h.tab->brief());
    QCOMPARE(h.tab->briefError(), std::optional<QString>(QStringLiteral("作战包加载失败，请稍后重试")));
}

// field is the position in the list of weights: 0 to 3 are the daily overdue weight, the overdue
// cap, the silent days and the silent bonus, and 4 to 7 the customer levels A to D.
void ActionCentreTest::scoreWeightRules_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // Blanks around a number are allowed; scoreWeightRules checks that the body then holds the
    // number 12.
    QTest::newRow("blanks around 12") << 0 << " 12 " << "";
    QTest::newRow("101 in the cap") << 1 << "101" << "需在 0–100 之间";
    // The silent days have a wider range than the weights: 365 passes here, while 101 already
    // fails in the cap.
    QTest::newRow("365 silent days") << 2 << "365" << "";
    QTest::newRow("366 silent days") << 2 << "366" << "需在 0–365 之间";
    QTest::newRow("-1") << 4 << "-1" << "需在 0–100 之间";
    QTest::newRow("7.5") << 3 << "7.5" << "请输入整数";
    QTest::newRow("8.5") << 5 << "8.5" << "请输入整数";
    QTest::newRow("empty") << 6 << "" << "请输入整数";
    // A load that lacks a key fills its field with the text "null", and this row makes sure that
    // such a field is refused like any other text that is not a number.
    QTest::newRow("null from a missing key") << 3 << "null" << "请输入整数";
}

void ActionCentreTest::scoreWeightRules()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, error);
    // Eight valid texts, of which one is replaced by the row's text. An error can then come only
    // from that field, so the error count is 0 or 1.
    QStringList texts{QStringLiteral("8"), QStringLiteral("40"), QStringLiteral("7"), QStringLiteral("15"),
                      QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("10"), QStringLiteral("5")};
    texts[field] = text;
    const ScoreWeightsCheck check = validateScoreWeights(texts);
    const QString label = scoreWeightSpecs()[size_t(field)].label;
    QCOMPARE(check.errors.value(label), error);
    QCOMPARE(check.errors.size(), error.isEmpty() ? 0 : 1);
    // The body exists exactly when there are no errors, so a set of texts with a mistake in it
    // cannot be sent.
    QCOMPARE(check.body.has_value(), error.isEmpty());
    if (check.body && field == 0)
        QCOMPARE((*check.body)["overdue_weight"].get<qint64>(), qint64(12));
    // The last text ends up nested as customer_level.D, which ties the flat order of the fields to
    // the nested shape of the body.
    if (check.body)
        QCOMPARE((*check.body)["customer_level"]["D"].get<qint64>(), qint64(5));
}

void ActionCentreTest::scoreWeightsDialog()
{
    SyncFixture fx;
    useLocalDataMode(false);
    ThemedWindow host(AppThemeMode::light, QSize(900, 800));
    QVERIFY(host.show());
    // A save pressed during the first load checks eight empty fields.
    auto gate = std::make_shared<ReplyHold>();
    // "silent_bonus" is left out of the loaded weights to see what the dialog makes of a missing
    // key.
    Json weights = Json{{"overdue_weight", 8}, {"overdue_cap", 40}, {"silent_days", 7},
                        {"customer_level", Json{{"A", 30}, {"B", 20}, {"C", 10}, {"D", 5}}}};
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::getScoreWeights,
                                   FakeReply::json(centreBody(Json{{"weights", weights}})).heldBy(gate));
    // show() returns a task that ends with a bool when the dialog closes. It is kept here and
    // awaited after the restore at the end.
    auto shown = ScoreWeightsDialog::show(&host.window);
    QVERIFY(waitUntil([] { return ScoreWeightsDialog::current() != nullptr; }));
    ScoreWeightsDialog *d = ScoreWeightsDialog::current();
    QVERIFY(d->isLoading());
    QVERIFY(d->saveButton()->isEnabled());
    // Saving is possible during the load, but the fields are still empty, so the check stops it
    // with one error per field.
    runTask(d->save());
    QCOMPARE(d->errors().size(), 8);
    QVERIFY(toastTexts(&host.window).contains(QStringLiteral("有 8 项未填写正确，请先修正")));
    gate->release();
    QVERIFY(waitUntil([d] { return !d->isLoading(); }));
    // No "silent_bonus": the text "null", which a save then refuses.
    QCOMPARE(d->fields()[3]->text(), QStringLiteral("null"));
    QCOMPARE(d->fields()[4]->text(), QStringLiteral("30"));
    // Together with the "null" in field 3 this makes two errors, one for the range and one for the
    // number.
    d->fields()[0]->setText(QStringLiteral("101"));
    runTask(d->save());
    // The keys come in the order of the map, not of the fields: the label of field 3 stands before
    // that of field 0.
    QCOMPARE(d->errors().keys(), (QList<QString>{QStringLiteral("沉默加分"), QStringLiteral("逾期每日权重")}));
    QVERIFY(toastTexts(&host.window).contains(QStringLiteral("有 2 项未填写正确，请先修正")));
    QCOMPARE(d->fields()[0]->error(), QStringLiteral("需在 0–100 之间"));
    // Real key presses, because editing a field is what removes its error. The error of the other
    // field has to stay until that one is corrected too.
    d->fields()[3]->lineEdit()->selectAll();
    QTest::keyClicks(d->fields()[3]->lineEdit(), QStringLiteral("15"));
    QCOMPARE(d->fields()[3]->text(), QStringLiteral("15"));
    QCOMPARE(d->errors().keys(), QList<QString>{QStringLiteral("逾期每日权重")});
    QCOMPARE(d->fields()[3]->error(), QString());

    // 200 without "weights" is a failed save; the dialog stays with what was typed.
    d->fields()[0]->setText(QStringLiteral("9"));
    // The answer has status 200 but does not return the weights, so the dialog treats it as not
    // saved.
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::saveScoreWeights, FakeReply::json(R"({"ok":true})"));
    runTask(d->save());
    QVERIFY(toastTexts(&host.window).contains(QStringLiteral("保存失败，请稍后重试")));
    QVERIFY(!d->isSaving());
    QCOMPARE(d->fields()[0]->text(), QStringLiteral("9"));
    const auto put = json::parse(fx.backend().requestsTo(deal_routes::actionCentrePath(ActionCentreCall::saveScoreWeights)).last().body);
    // The request did go out, with the fields packed under "weights" and the levels nested below
    // it.
    QCOMPARE((*put)["weights"]["overdue_weight"].get<qint64>(), qint64(9));
    QCOMPARE((*put)["weights"]["customer_level"]["A"].get<qint64>(), qint64(30));

    // Restore asks first, sends an empty weights object and closes with true.
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::saveScoreWeights,
                                   FakeReply::json(centreBody(Json{{"weights", weights}})));
    // The restore waits for its own confirm dialog, so the task is kept while the test answers it.
    auto restoring = d->restoreDefaults();
    // The weights dialog is open as well, so waiting for just any route would be met at once. The
    // title tells the confirm dialog apart, and the null checks cover the moments before it is
    // built.
    QVERIFY(waitUntil([] {
        auto *top = DialogRoute::topmost();
        return top && top->findChild<DialogFrame *>() && top->findChild<DialogFrame *>()->titleLabel()
               && top->findChild<DialogFrame *>()->titleLabel()->text() == QStringLiteral("恢复默认权重？");
    }));
    DialogRoute::topmost()->findChild<Clickable *>(QStringLiteral("confirmButton"))->activate();
    QVERIFY(runTask(std::move(restoring)));
    // The dialog opened at the start ends with true: a restore the server accepted counts as a
    // save.
    QVERIFY(runTaskValue(std::move(shown)));
    const auto restore = json::parse(fx.backend().requestsTo(deal_routes::actionCentrePath(ActionCentreCall::saveScoreWeights)).last().body);
    // The empty object carries no values at all; the dialog does not send default numbers of its
    // own.
    QCOMPARE(json::dumpBytes(*restore), QByteArray(R"({"weights":{}})"));

    // A failed load offers "重试" and nothing can be saved.
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::getScoreWeights, FakeReply::json(R"({"detail":"x"})", 500));
    auto again = ScoreWeightsDialog::show(&host.window);
    QVERIFY(waitUntil([] { return ScoreWeightsDialog::current() && !ScoreWeightsDialog::current()->isLoading(); }));
    // Both save and restore are off, unlike during the first load, when save can be pressed.
    QVERIFY(ScoreWeightsDialog::current()->loadFailed());
    QVERIFY(!ScoreWeightsDialog::current()->saveButton()->isEnabled());
    QVERIFY(!ScoreWeightsDialog::current()->restoreButton()->isEnabled());
    closeCentreRoutes();
    // Closed without a save, so the dialog reports false.
    QVERIFY(!runTaskValue(std::move(again)));
}

void ActionCentreTest::teamTexts()
{
    TeamActionOverview o;
    o.memberCount = 3;
    o.openTotal = 5;
    o.doneTotal = 2;
    QCOMPARE(TeamActionDialog::summaryText(o), QStringLiteral("3 名成员 · 未完成 5 · 已完成 2"));
    // The overdue part appears only once there is something overdue; with 0 the text ends after
    // the finished count.
    o.overdueTotal = 1;
    QCOMPARE(TeamActionDialog::summaryText(o), QStringLiteral("3 名成员 · 未完成 5 · 已完成 2 · 逾期 1"));
    // 0.875 is 87.5 percent and is rounded up to 88. No rate at all gives a dash instead of 0%.
    QCOMPARE(TeamActionDialog::completionText(0.875), QStringLiteral("88%"));
    QCOMPARE(TeamActionDialog::completionText(std::nullopt), QStringLiteral("—"));
    TeamMemberActions m;
    m.userName = QStringLiteral("王五");
    QCOMPARE(TeamActionDialog::memberNameText(m), QStringLiteral("王五"));
    m.role = QStringLiteral("owner");
    QCOMPARE(TeamActionDialog::memberNameText(m), QStringLiteral("王五（拥有者）"));
    // Both of these roles get the label "管理员", while "owner" has one of its own and a member
    // without a role shows just the name.
    for (const char *role : {"admin", "sales"}) {
        m.role = QString::fromLatin1(role);
        QCOMPARE(TeamActionDialog::memberNameText(m), QStringLiteral("王五（管理员）"));
    }
    // Three events test the reading: the first has no type, client or time, the second is
    // complete, and the third has a number as its type.
    const auto events = TeamActivityEvent::listFromJson(*json::parse(QByteArray(
        R"({"items":[{"member_name":"李四","action_title":"回访"},)"
        R"({"event_type":"skipped","member_name":"张三","action_title":"报价","client_name":"华为","occurred_at":"2024-03-07T09:05:00"},)"
        R"({"event_type":7}]})")));
    // The third event is dropped. The first one stays, because a missing type is accepted and
    // shown as "创建".
    QCOMPARE(events.size(), size_t(2));
    QCOMPARE(TeamActionDialog::eventBadgeText(events[0].eventType), QStringLiteral("创建"));
    QCOMPARE(TeamActionDialog::eventLineText(events[0]), QStringLiteral("李四 · 回访"));
    QCOMPARE(TeamActionDialog::eventTimeText(events[0].occurredAt), QString());
    QCOMPARE(TeamActionDialog::eventBadgeText(events[1].eventType), QStringLiteral("跳过"));
    QCOMPARE(TeamActionDialog::eventLineText(events[1]), QStringLiteral("张三 · 报价（华为）"));
    // The time is cut to month, day and minutes, without the year. An event without a time gives
    // an empty text, as checked above.
    QCOMPARE(TeamActionDialog::eventTimeText(events[1].occurredAt), QStringLiteral("03-07 09:05"));
}

void ActionCentreTest::teamDialog()
{
    SyncFixture fx;
    useLocalDataMode(true); // offered in every data mode
    ThemedWindow host(AppThemeMode::light, QSize(900, 700));
    QVERIFY(host.show());
    // The overview fails while the activity succeeds. That is an error for the whole dialog, as
    // the activity alone is not shown.
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::teamOverview, FakeReply::json(R"({"detail":"x"})", 500));
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::teamActivity, FakeReply::json(R"({"items":[]})"));
    auto shown = TeamActionDialog::show(&host.window);
    QVERIFY(waitUntil([] { return TeamActionDialog::current() && !TeamActionDialog::current()->isLoading(); }));
    TeamActionDialog *d = TeamActionDialog::current();
    QCOMPARE(d->error(), std::optional<QString>(QStringLiteral("团队数据加载失败")));
    QCOMPARE(fx.backend().requestsTo(deal_routes::actionCentrePath(ActionCentreCall::teamActivity)).last().query(QStringLiteral("limit")),
             QStringLiteral("30"));

    // Overview alone: the rows, and "暂无团队行动动态" for the failed activity.
    deal_routes::routeActionCentre(
        fx.backend(), ActionCentreCall::teamOverview,
        FakeReply::json(R"({"summary":{"member_count":2,"open_total":4,"done_total":1,"overdue_total":0},)"
                        R"("members":[{"user_name":"王五","role":"owner","overdue_count":2,"completion_rate":0.5},)"
                        R"({"user_name":"赵六","overdue_count":0},{"user_name":3}]})"));
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::teamActivity, FakeReply::json(R"({"detail":"x"})", 500));
    buttonOn(d, QStringLiteral("重试"))->activate();
    // After the failed load there is no overview, so waiting for one keeps the condition from
    // passing before the retry has answered.
    QVERIFY(waitUntil([d] { return !d->isLoading() && d->overview(); }));
    // The third member has a number for a name and is left out, while the other two stay. The
    // summary figures come from the server, not from counting these rows.
    QCOMPARE(d->overview()->members.size(), size_t(2));
    const QStringList texts = labelTexts(d->currentView());
    QVERIFY(texts.contains(QStringLiteral("2 名成员 · 未完成 4 · 已完成 1")));
    QVERIFY(texts.contains(QStringLiteral("暂无团队行动动态")));
    // The two overdue labels are told apart by colour: a count above 0 is in the danger colour and
    // 0 in the quiet one.
    for (auto *l : d->currentView()->findChildren<StyledLabel *>()) {
        if (l->plainText() == QStringLiteral("逾期 2"))
            QCOMPARE(l->currentStyle().color, AppPalette::light().danger);
        if (l->plainText() == QStringLiteral("逾期 0"))
            QCOMPARE(l->currentStyle().color, AppPalette::light().textTertiary);
    }
    // Closing the dialog is what ends the task from show(), so this has to come before the wait
    // for it.
    closeCentreRoutes();
    QVERIFY(runTask(std::move(shown)));
}

void ActionCentreTest::aConfirmSurvivesAnOlderReload()
{
    // C3: a list read before a confirm answered after it would bring the draft back.
    SyncFixture fx;
    useLocalDataMode(false);
    routeQuietCards(fx.backend());
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("a1"), QStringLiteral("draft"))}));
    CentreHost h;
    QVERIFY(h.showAndLoad());
    auto gate = std::make_shared<ReplyHold>();
    // The next list read is held and still carries the draft, so it stands for a read that began
    // before the confirm.
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("a1"), QStringLiteral("draft"))}),
                                      FakeReply().heldBy(gate));
    h.counter = 1;
    Q_EMIT h.notifier.changed();
    // The read has to be on its way before the confirm starts, otherwise the two would not
    // overlap.
    QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
    deal_routes::routeConfirmSalesAction(fx.backend(), QStringLiteral("a1"),
                                         centreBody(centreAction(QStringLiteral("a1"), QStringLiteral("scheduled"))));
    runTask(h.tab->confirmAction(h.tab->actions()[0]));
    QCOMPARE(h.message(), QStringLiteral("已确认"));
    // Registered before the release, so the repeated read finds the confirmed state while the held
    // one still delivers the draft.
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("a1"), QStringLiteral("scheduled"))}));
    // Counted while the old read is still held, so reads + 1 means one more request after the
    // release.
    const int reads = fx.backend().countTo(kListPath);
    gate->release();
    // The overtaken read runs again, silently; the confirmed card stays confirmed throughout.
    QVERIFY(waitUntil([&] { return fx.backend().countTo(kListPath) == reads + 1; }));
    QTest::qWait(30);
    QCOMPARE(h.tab->actions().size(), size_t(1));
    QCOMPARE(h.tab->actions()[0].status, QStringLiteral("scheduled"));
    // The confirm button would be back on the card if the old draft had been taken over.
    QVERIFY(h.tab->hitRect(1, QStringLiteral("确认")).isEmpty());
}

void ActionCentreTest::oneBadActionIsSkipped()
{
    // D18: one mistyped number used to empty the whole centre as "加载失败".
    SyncFixture fx;
    useLocalDataMode(false);
    routeQuietCards(fx.backend());
    Json bad = centreAction(QStringLiteral("a2"), QStringLiteral("scheduled"));
    // The bad action stands between two good ones, so the check shows that reading goes on after
    // it.
    bad["score"] = "high";
    deal_routes::routeSalesActionList(fx.backend(), Json::array({centreAction(QStringLiteral("a1"), QStringLiteral("draft")), bad,
                                                                 centreAction(QStringLiteral("a3"), QStringLiteral("draft"))}));
    CentreHost h;
    QVERIFY(h.showAndLoad());
    QVERIFY(!h.tab->error());
    QCOMPARE(h.tab->actions().size(), size_t(2));
    // a3 has moved up to index 1: the order of the others is kept and the gap is closed.
    QCOMPARE(h.tab->actions()[1].id, QStringLiteral("a3"));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("Skipped an unreadable sales action")), 1);
}

void ActionCentreTest::rowHeightsFitTheCards()
{
    // Rows are measured apart from painting: each row must end where its
    // painted card (buttons, padding, gap) ends, also after a card changes.
    SyncFixture fx;
    useLocalDataMode(false);
    routeQuietCards(fx.backend());
    deal_routes::routeSalesActionList(fx.backend(), Json::array());
    CentreHost h;
    QVERIFY(h.showAndLoad());
    const QString longText = QStringLiteral("下周三上午带方案去华为深圳总部拜访采购总监，确认二期预算、交付时间和付款节点，顺便约技术评审");
    auto action = [](const QString &id, const QString &title, std::optional<QString> reason, std::optional<qint64> score) {
        SalesAction a;
        a.id = id;
        a.title = title;
        a.reason = std::move(reason);
        a.score = score;
        return a;
    };
    // Five shapes that are hard to measure: a plain short card, a long title beside a score, line
    // breaks in title and reason, trailing blanks, and a long reason that wraps.
    std::vector<SalesAction> actions{
        action(QStringLiteral("short"), QStringLiteral("回电话"), std::nullopt, std::nullopt),
        action(QStringLiteral("long"), longText, std::nullopt, 30),
        action(QStringLiteral("break"), QStringLiteral("第一行\n第二行"), QStringLiteral("原因\n两行"), 14),
        action(QStringLiteral("spaces"), QStringLiteral("拜访      "), QStringLiteral("短原因"), std::nullopt),
        action(QStringLiteral("reason"), QStringLiteral("发报价"), longText, 20),
    };
    // Set on the model directly, past the backend, so the measuring is tested with exactly these
    // texts.
    h.tab->listModel()->setActions(actions);
    auto rowsFit = [&] {
        QCoreApplication::processEvents();
        for (const SalesAction &a : h.tab->listModel()->actions()) {
            const int row = h.tab->listModel()->rowOfAction(a.id);
            const QRect item = h.tab->listView()->visualRect(h.tab->listModel()->index(row));
            const QRect done = h.tab->hitRect(row, QStringLiteral("完成"));
            // 12 is the padding below the buttons and 8 the gap after the card: buttons that end
            // at 100 need a row that ends at 120. Both bottoms are inclusive QRect values, so
            // their offset cancels out.
            if (done.isEmpty() || item.bottom() != done.bottom() + 12 + 8) {
                qWarning("row %s: item bottom %d, buttons end %d", qPrintable(a.id), item.bottom(), done.bottom());
                return false;
            }
        }
        return true;
    };
    QVERIFY(rowsFit());
    // The id stays the same, so the card is replaced in its row. Its height must be measured
    // again: once after it grows and, with the long card below, once after it shrinks.
    SalesAction grown = actions[0];
    grown.title = longText;
    grown.reason = longText;
    QVERIFY(h.tab->listModel()->replaceAction(grown));
    QVERIFY(rowsFit());
    SalesAction shrunk = actions[1];
    shrunk.title = QStringLiteral("短");
    QVERIFY(h.tab->listModel()->replaceAction(shrunk));
    QVERIFY(rowsFit());
    // Trailing spaces do not wrap a line: a title whose letters fit but whose
    // spaces would not stays one line.
    SalesAction spaced = actions[3];
    const QModelIndex spacedAt = h.tab->listModel()->index(h.tab->listModel()->rowOfAction(spaced.id));
    const int inner = h.tab->listView()->visualRect(spacedAt).width() - 48; // list sides and card padding
    // The font has to match the one the card title is painted with, or the widths worked out here
    // say nothing about its wrapping.
    const QFontMetricsF titleMetrics(textStyle(14, 500, {}).font);
    spaced.title = QStringLiteral("拜");
    // Adds letters as long as at least 10 pixels stay free, so the letters alone fit on one line.
    while (titleMetrics.horizontalAdvance(spaced.title + QStringLiteral("访")) <= inner - 10)
        spaced.title += QStringLiteral("访");
    spaced.title += QString(16, QLatin1Char(' '));
    // Makes sure the case is the intended one: only with the 16 blanks is the title wider than the
    // card.
    QVERIFY(titleMetrics.horizontalAdvance(spaced.title) > inner);
    QVERIFY(h.tab->listModel()->replaceAction(spaced));
    QVERIFY(rowsFit());
    // A narrower window wraps the texts anew, so the heights measured for the old width must not
    // be kept.
    h.host.window.resize(300, 760);
    QVERIFY(rowsFit());
}

void ActionCentreTest::screens()
{
    SyncFixture fx;
    useLocalDataMode(false);
    ApiClient::instance().session().role = QStringLiteral("owner");
    const DateTime now = DateTime::now();
    // The scores 32, 18 and 9 fall into the three badge colours, so one picture shows them all.
    Json draft = centreAction(QStringLiteral("d1"), QStringLiteral("draft"), 32);
    draft["reason"] = "客户 A 级，已沉默 9 天，建议尽快拜访确认预算与决策链";
    // The due times count from the real clock, as the tab does here. The 50 h ahead below read as
    // 2 days, and the 30 h overdue as 1 day.
    draft["due_at"] = json::toStd(now.addSeconds(5 * 3600).toUtc().toIso8601String());
    Json planned = centreAction(QStringLiteral("s1"), QStringLiteral("scheduled"), 18);
    planned["action_type"] = "send_proposal";
    planned["title"] = "发送华东扩容项目方案与报价说明，附上交付计划和售后条款";
    planned["due_at"] = json::toStd(now.addSeconds(50 * 3600).toUtc().toIso8601String());
    Json late = centreAction(QStringLiteral("o1"), QStringLiteral("scheduled"), 9);
    late["action_type"] = "call";
    late["due_at"] = json::toStd(now.addSeconds(-30 * 3600).toUtc().toIso8601String());
    deal_routes::routeSalesActionList(fx.backend(), Json::array({draft, planned, late}));
    deal_routes::routeActionCentre(
        fx.backend(), ActionCentreCall::coolingRisks,
        FakeReply::json(centreBody(Json{{"items", Json::array({watchRow(QStringLiteral("华为"), "risk_level", QStringLiteral("high")),
                                                               watchRow(QStringLiteral("中兴"), "risk_level", QStringLiteral("medium"))})}})));
    // The days cover both directions: 0.4 is rounded up to 1 day left and -2 reads as 2 days
    // overdue.
    deal_routes::routeActionCentre(
        fx.backend(), ActionCentreCall::dealCountdowns,
        FakeReply::json(centreBody(Json{{"items", Json::array({watchRow(QStringLiteral("比亚迪"), "urgency_level", QStringLiteral("high"), 0.4),
                                                               watchRow(QStringLiteral("宁德"), "urgency_level", QStringLiteral("low"), -2)})}})));
    Json brief = Json{{"customer_profile", "华东制造企业，年采购额约 2 亿"}, {"key_contact_attitude", "positive"},
                      {"recent_followup_points", Json::array({"确认了二期预算", "关注交付周期"})},
                      {"open_objections", "价格偏高"}, {"opportunity_status", "方案报价"},
                      {"suggested_talk_track", Json::array({"先讲交付案例", "再谈分期付款"})}};
    deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::prepBrief,
                                   FakeReply::json(centreBody(Json{{"prep_brief", brief}})), QStringLiteral("d1"));

    // Runs once per palette with a new tab. The routes live in the fixture and carry over, so
    // whatever the first pass changes must be set again before the second needs it.
    for (const bool dark : {false, true}) {
        const QString suffix = paletteSuffix(dark);
        const AppPalette &p = dark ? AppPalette::dark() : AppPalette::light();
        CentreHost h(dark);
        QVERIFY(h.showAndLoad());
        QVERIFY(waitUntil([&] { return h.tab->coolingRisks().size() == 2 && h.tab->dealCountdowns().size() == 2; }));
        // The cards are unfolded within their own rows, so opening the first does not move the
        // second from row 2.
        QVERIFY(h.press(1, QStringLiteral("toggle")));
        QVERIFY(h.press(2, QStringLiteral("toggle")));
        QTest::qWait(20);
        // The primary "确认" of the draft is painted in the accent colour.
        const QRect confirm = h.tab->hitRect(3, QStringLiteral("确认"));
        QVERIFY(!confirm.isEmpty());
        const QImage shot = h.tab->listView()->viewport()->grab().toImage();
        // The hit rectangle is in logical pixels and the picture in device pixels, so the point is
        // scaled: at a ratio of 2, (10, 20) becomes (20, 40). Staying 4 pixels from the left edge
        // hits the fill instead of the label.
        const QColor at = shot.pixelColor(QPoint(confirm.left() + 4, confirm.center().y()) * h.tab->devicePixelRatioF());
        // A difference of up to 3 per channel is allowed.
        QVERIFY2(std::abs(at.red() - p.accent.red()) <= 3 && std::abs(at.blue() - p.accent.blue()) <= 3,
                 qPrintable(at.name()));
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("action_centre_list_%1.png").arg(suffix)));

        // The brief is routed for d1 alone, so this has to be the first action.
        runTask(h.tab->openBattlePack(h.tab->actions()[0]));
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("action_centre_battle_pack_%1.png").arg(suffix)));
        h.tab->closeBattlePack();

        auto skipping = h.tab->skipAction(h.tab->actions()[1]);
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("action_centre_skip_dialog_%1.png").arg(suffix)));
        // Closing the dialog counts as cancelling, so the skip task ends and the list is unchanged
        // for the pictures that follow.
        closeCentreRoutes();
        QVERIFY(runTask(std::move(skipping)));

        // Loading, error and empty.
        auto gate = std::make_shared<ReplyHold>();
        deal_routes::routeSalesActionList(fx.backend(), Json::array(), FakeReply::json(QByteArray(), 500).heldBy(gate));
        // One held failure serves two pictures: the progress view while it waits and the error
        // view after the release.
        auto loading = h.tab->reload(false);
        QTest::qWait(10);
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("action_centre_loading_%1.png").arg(suffix)));
        gate->release();
        QVERIFY(runTask(std::move(loading)));
        QVERIFY(buttonOn(h.tab->currentView(), QStringLiteral("重试"))->isVisible());
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("action_centre_error_%1.png").arg(suffix)));
        deal_routes::routeSalesActionList(fx.backend(), Json::array());
        runTask(h.tab->reload(false));
        QVERIFY(buttonOn(h.tab->currentView(), QStringLiteral("帮我记一条下周三拜访华为"))->isVisible());
        QVERIFY(saveWindowPicture(&h.host.window, QStringLiteral("action_centre_empty_%1.png").arg(suffix)));
        // Puts the three actions back, because the tab of the dark pass loads its list through
        // this route.
        deal_routes::routeSalesActionList(fx.backend(), Json::array({draft, planned, late}));

        // Weights: loading, failed, errors, saving.
        ThemedWindow wide(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(900, 860));
        QVERIFY(wide.show());
        auto weightsGate = std::make_shared<ReplyHold>();
        // Here too one held failure gives the loading picture first and the failed one after the
        // release.
        deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::getScoreWeights,
                                       FakeReply::json(R"({"detail":"x"})", 500).heldBy(weightsGate));
        auto weights = ScoreWeightsDialog::show(&wide.window);
        QVERIFY(waitUntil([] { return ScoreWeightsDialog::current() != nullptr; }));
        QVERIFY(saveWindowPicture(&wide.window, QStringLiteral("action_centre_weights_loading_%1.png").arg(suffix)));
        weightsGate->release();
        QVERIFY(waitUntil([] { return ScoreWeightsDialog::current()->loadFailed(); }));
        QVERIFY(saveWindowPicture(&wide.window, QStringLiteral("action_centre_weights_failed_%1.png").arg(suffix)));
        deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::getScoreWeights,
                                       FakeReply::json(R"({"weights":{"overdue_weight":8,"overdue_cap":40,"silent_days":7,"silent_bonus":15,"customer_level":{"A":30,"B":20,"C":10,"D":5}}})"));
        ScoreWeightsDialog *d = ScoreWeightsDialog::current();
        // Loads again in the same open dialog, now with a complete answer, so a failed load can be
        // recovered without closing.
        runTask(d->load());
        // 101 breaks the range of the cap and 7.5 is not a whole number, so the picture shows both
        // kinds of error.
        d->fields()[1]->setText(QStringLiteral("101"));
        d->fields()[6]->setText(QStringLiteral("7.5"));
        runTask(d->save());
        QCOMPARE(d->fields()[6]->belowText(), QStringLiteral("请输入整数"));
        QVERIFY(saveWindowPicture(&wide.window, QStringLiteral("action_centre_weights_errors_%1.png").arg(suffix)));
        // The save must pass the check to reach the server, so both fields are made valid before
        // the request is held.
        d->fields()[1]->setText(QStringLiteral("40"));
        d->fields()[6]->setText(QStringLiteral("10"));
        auto saveGate = std::make_shared<ReplyHold>();
        deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::saveScoreWeights,
                                       FakeReply::json(R"({"detail":"x"})", 500).heldBy(saveGate));
        auto saving = d->save();
        // The button is checked only once the request is waiting, because its text and its
        // disabled state last as long as the save does.
        QVERIFY(waitUntil([&] { return saveGate->waiting() == 1; }));
        QCOMPARE(d->saveButton()->label(), QStringLiteral("保存中…"));
        QVERIFY(!d->saveButton()->isEnabled());
        QVERIFY(saveWindowPicture(&wide.window, QStringLiteral("action_centre_weights_saving_%1.png").arg(suffix)));
        saveGate->release();
        QVERIFY(runTask(std::move(saving)));
        closeCentreRoutes();
        // The save failed and the dialog was then closed from outside, so the result is false.
        QVERIFY(!runTaskValue(std::move(weights)));

        // Team: loaded and failed.
        deal_routes::routeActionCentre(
            fx.backend(), ActionCentreCall::teamOverview,
            FakeReply::json(R"({"summary":{"member_count":3,"open_total":12,"done_total":30,"overdue_total":2},)"
                            R"("members":[{"user_name":"王五","role":"owner","open_count":5,"done_count":12,"overdue_count":2,"completion_rate":0.705},)"
                            R"({"user_name":"赵六","role":"admin","open_count":4,"done_count":10,"overdue_count":0,"completion_rate":0.714},)"
                            R"({"user_name":"钱七","role":"member","open_count":3,"done_count":8,"overdue_count":0}]})"));
        // The last event has no type and no time, so the picture also shows the fallback badge and
        // an empty time.
        deal_routes::routeActionCentre(
            fx.backend(), ActionCentreCall::teamActivity,
            FakeReply::json(R"({"items":[{"event_type":"completed","member_name":"王五","action_title":"拜访华为","client_name":"华为","occurred_at":"2024-03-07T09:05:00"},)"
                            R"({"event_type":"skipped","member_name":"赵六","action_title":"电话回访","occurred_at":"2024-03-06T16:40:00"},)"
                            R"({"member_name":"钱七","action_title":"发方案","client_name":"中兴"}]})"));
        auto team = TeamActionDialog::show(&wide.window);
        QVERIFY(waitUntil([] { return TeamActionDialog::current() && TeamActionDialog::current()->overview(); }));
        QVERIFY(saveWindowPicture(&wide.window, QStringLiteral("action_centre_team_%1.png").arg(suffix)));
        deal_routes::routeActionCentre(fx.backend(), ActionCentreCall::teamOverview, FakeReply::json(R"({"detail":"x"})", 500));
        // A failed reload replaces content that was already shown: the retry button takes over
        // although an overview had been loaded.
        runTask(TeamActionDialog::current()->load());
        QVERIFY(buttonOn(TeamActionDialog::current(), QStringLiteral("重试")));
        QVERIFY(saveWindowPicture(&wide.window, QStringLiteral("action_centre_team_failed_%1.png").arg(suffix)));
        // Closes the team dialog so that its task can end and the next pass starts without an open
        // route.
        closeCentreRoutes();
        QVERIFY(runTask(std::move(team)));
    }
}

} // namespace corvana::test
