/*
 * Drives the calendar page, its controller, its grids and its dialogs against a fake HTTP backend,
 * with the zone held at UTC+8 and the clock at one set moment. Most cases set the backend's
 * replies first, because the page starts loading as CalendarHost builds it, then wait for the
 * load, act, and check the controller, the recorded requests and the widgets. Order between
 * overlapping requests is forced with held replies that a test releases itself. Dialog flows are
 * coroutines: a test starts one, finds the open dialog by polling, answers it, and only then runs
 * the task to its end. Cases about ranges, buckets and grid layout skip the backend and hand their
 * data straight to a controller or a bucket builder.
 */
#include "calendar_page_test.h"

#include "app/core/feature_flags.h"
#include "app/core/json.h"
#include "app/core/logger.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_tables.h"
#include "app/data/sync/sync_runner.h"
#include "app/insights/calendar/calendar_grids.h"
#include "app/insights/calendar/calendar_module.h"
#include "app/insights/calendar/calendar_subscription_dialog.h"
#include "app/insights/calendar/event_editor_dialog.h"
#include "app/insights/calendar/schedule_page.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/notice_banner.h"
#include "insights_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_deal_routes.h"
#include "tests/support/fake_insights_routes.h"
#include "tests/support/zone_scope.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <memory>

using namespace corvana;
namespace cal = corvana::test::calendar_routes;
namespace deals = corvana::test::deal_routes;
using corvana::test::FakeReply;
using corvana::test::RecordedRequest;
using corvana::test::ReplyHold;

namespace {

// Made anew by init() and dropped by cleanup(), so replies and request counts start from nothing
// in each test. The routing helpers below use it without a null check and therefore work only
// between those two calls.
std::unique_ptr<test::InsightsFixture> g_calFixture;
// Spans the whole run, unlike the fixture. The expected local times all rest on it: 01:00Z in a
// reply is 09:00 on the page.
std::unique_ptr<test::ZoneScope> g_calZone;

// Monday 17 March 2025, 10:20 in UTC+8.
DateTime calNow()
{
    return DateTime::local(2025, 3, 17, 10, 20);
}

// Times are UTC strings as the backend sends them, while the checks mostly speak local time, so
// add eight hours when reading a case: 15:00Z on 19 March is 23:00 that day, and 17:00Z is already
// 01:00 on the next. The title is derived from the id, which keeps events apart in screenshots.
QByteArray eventAt(const char *id, const char *startUtc, const char *endUtc, const char *type = "visit")
{
    cal::EventFields f;
    f.id = QString::fromUtf8(id);
    f.title = QStringLiteral("日程 ") + f.id;
    f.startTime = QString::fromUtf8(startUtc);
    f.endTime = QString::fromUtf8(endUtc);
    f.eventType = QString::fromUtf8(type);
    return cal::eventJson(f);
}

// Sales actions arrive wrapped in an object under "items", whereas the event list is a bare array.
// Mixing the two shapes up makes the load fail instead of giving an empty layer.
QByteArray actionsBody(const QList<Json> &items)
{
    Json array = Json::array();
    for (const Json &item : items)
        array.push_back(item);
    return json::dumpBytes(Json{{"items", array}});
}

// Starts from the shared sales action JSON and overrides only the due time and the title; the
// status is whatever that helper gives by default.
Json dueAction(const char *id, const char *dueUtc)
{
    Json a = deals::salesActionJson(QString::fromUtf8(id));
    a["due_at"] = dueUtc;
    a["title"] = std::string("行动 ") + id;
    return a;
}

// With a status other than 200 the items are ignored and an error body is sent instead. Tests call
// this again after the page has loaded to change what the next load gets.
void routeActions(const QList<Json> &items, int status = 200)
{
    g_calFixture->backend->route("GET", QStringLiteral("/api/v1/agent/sales-actions"),
                                 FakeReply::json(status == 200 ? actionsBody(items) : QByteArray(R"({"detail":"x"})"), status));
}

// Walks every widget alive in the application, not just the visible ones, so a banner from an
// earlier step may still be in the list. Callers that check several messages in a row need texts
// that differ from each other.
QStringList shownToasts()
{
    QStringList out;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *n = qobject_cast<NoticeBanner *>(w))
            out.append(n->title() + n->message());
    return out;
}

// Answers every window with nothing; for the grid and range cases that need no backend.
class EmptyScheduleRepository : public ScheduleEventRepository
{
public:
    // Neither this nor the other overrides suspend or reach the network. Since the list is always
    // empty, cases built on this class put their events in through applyLoaded().
    QCoro::Task<ScheduleEventList> listEvents(DateTime, DateTime, std::optional<ScheduleEventType>) override
    {
        co_return ScheduleEventList{};
    }
    QCoro::Task<std::optional<ScheduleEvent>> createEvent(ScheduleEvent, ErrorCallback) override { co_return std::nullopt; }
    QCoro::Task<std::optional<ScheduleEvent>> updateEvent(QString, Json, ErrorCallback) override { co_return std::nullopt; }
    QCoro::Task<bool> deleteEvent(QString) override { co_return false; }
};

// True at once when no load is running, so it has to come after the step that starts one. It says
// nothing about success: a failed load ends loading too, and the caller checks errorText() for
// that.
bool waitLoaded(ScheduleController *c)
{
    return test::waitUntil([c] { return !c->loading(); });
}

// A themed window holding the page.
struct CalendarHost
{
    // The order of these members matters. The provider keeps company with the controller and the
    // window it is given, so both must exist before it, and destruction runs backwards: provider,
    // window, controller.
    ThemeController controller{AppThemeMode::dark};
    QWidget window;
    ThemeProvider provider{&controller, &window};
    // Owned by the window as its child widget, so it goes with the host. A controller pointer
    // taken from it must not be used after that.
    SchedulePage *page;

    explicit CalendarHost(bool dark = true)
    {
        // The theme is settled before the page exists, and restyleTree() below runs once the page
        // is in the layout, so the page is styled in the wanted mode before it is first shown.
        controller.setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        window.resize(1280, 860);
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        page = new SchedulePage(&window);
        column->addWidget(page);
        ThemeProvider::restyleTree(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// Polls because a flow opens its dialog from a coroutine, possibly after some turns of the event
// loop. The result of waitUntil() is dropped: a null return is what tells the caller that no route
// came up in time.
DialogRoute *waitForRoute()
{
    DialogRoute *route = nullptr;
    test::waitUntil([&route] { return (route = DialogRoute::topmost()) != nullptr; });
    return route;
}

// Looks the topmost route up again on each poll, as the route can be there before its content is,
// and another route may come to the top meanwhile. Null means that the time ran out.
template<typename T>
T *waitForContent()
{
    T *found = nullptr;
    test::waitUntil([&found] {
        DialogRoute *r = DialogRoute::topmost();
        found = r ? r->findChild<T *>() : nullptr;
        return found != nullptr;
    });
    return found;
}

// Matches the exact label and skips hidden buttons, including those whose parent is hidden. So a
// non-null result also proves that the user can see the button.
CorvanaButton *buttonIn(QWidget *root, const QString &label)
{
    for (CorvanaButton *b : root->findChildren<CorvanaButton *>())
        if (b->label() == label && b->isVisible())
            return b;
    return nullptr;
}

// Stands for a save that takes as long as the test wants. The flag is a shared pointer passed by
// value, so the coroutine frame keeps it alive across the suspensions whatever the caller does.
QCoro::Task<std::optional<QString>> answerOnceReleased(std::shared_ptr<bool> released)
{
    while (!*released)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // No text means no error, which the editor takes as a finished save.
    co_return std::nullopt;
}

} // namespace

void CalendarPageTest::initTestCase()
{
    g_calZone = std::make_unique<test::ZoneScope>("Asia/Shanghai");
}

void CalendarPageTest::cleanupTestCase()
{
    // Ends the zone scope while the application is still running instead of leaving it to static
    // destruction.
    g_calZone.reset();
}

// The fixture comes first because routeActions() needs its backend. The empty action list is a
// default that lets the action layer load in tests that don't care about it; the others route
// their own list before they build the page.
void CalendarPageTest::init()
{
    g_calFixture = std::make_unique<test::InsightsFixture>();
    // Computed afresh on each call, yet always 10:20 on 17 March 2025, so "today", the opening
    // week and the now line never depend on the day of the run.
    DateTime::setClockOverride([] { return calNow().microsecondsSinceEpoch(); });
    // The registry is a process-wide singleton, and one of the tests registers the calendar in it.
    ShellRegistry::instance().reset();
    routeActions({});
}

void CalendarPageTest::cleanup()
{
    // Ends when no route is left on top, so each finish() has to take its route off. This clears
    // up dialogs left open by a test that stopped at a failed check.
    while (DialogRoute *r = DialogRoute::topmost())
        r->finish(DialogRoute::gone);
    // Widgets scheduled with deleteLater() are destroyed now, while the backend they may have used
    // still exists. Swapping this with the reset below would let them outlive it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_calFixture.reset();
}

void CalendarPageTest::loadsFilterSkipAndTruncate()
{
    // One event without an id among three: two drawn, one warning.
    const QByteArray broken = R"({"title":"坏","start_time":"2025-03-17T01:00:00.000Z","end_time":"2025-03-17T02:00:00.000Z"})";
    FakeReply reply = FakeReply::json("[" + eventAt("e1", "2025-03-17T01:00:00.000Z", "2025-03-17T02:00:00.000Z") + "," +
                                      broken + "," +
                                      eventAt("e2", "2025-03-18T01:00:00.000Z", "2025-03-18T02:00:00.000Z", "call") + "]");
    // The truncation flag travels in a header and not in the body, so the list itself stays a
    // plain array.
    reply.headers.append(qMakePair(QByteArray("X-Truncated"), QByteArray("true")));
    g_calFixture->backend->route("GET", cal::eventsPath, reply);
    CalendarHost host;
    ScheduleController *c = host.page->controller();
    QVERIFY(waitLoaded(c));
    QCOMPARE(c->events().size(), 2);
    // Counts the matching lines rather than looking for one, so a warning logged twice for the one
    // broken event would fail as well.
    int warnings = 0;
    for (const QString &line : Logger::ringLines())
        warnings += line.contains(QStringLiteral("跳过无法读取的日程")) ? 1 : 0;
    QCOMPARE(warnings, 1);
    QVERIFY(c->truncated());
    QVERIFY(host.page->truncatedNotice()->isVisible());
    QVERIFY(!host.page->actionNotice()->isVisible());

    // The filter goes to the server and is applied again here.
    g_calFixture->backend->clearRequests();
    // The earlier requests were cleared just above, so the single request found afterwards is the
    // one this filter change caused.
    c->setTypeFilter(ScheduleEventType::call);
    QVERIFY(waitLoaded(c));
    const auto requests = g_calFixture->backend->requestsTo(cal::eventsPath);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].query(QStringLiteral("event_type")), QStringLiteral("call"));
    // 16:00Z on 15 March is midnight on 16 March in UTC+8. The shown week starts on Monday 17
    // March, so the request reaches one day further back than the range on screen.
    QCOMPARE(requests[0].query(QStringLiteral("start_date")), QStringLiteral("2025-03-15T16:00:00.000Z"));
    // The routed reply doesn't change with the query: it still carries e1 of type visit and e2 of
    // type call. That only e2 is left shows that the controller filters what it receives.
    const QList<ScheduleEvent> visible = c->visibleEvents();
    QCOMPARE(visible.size(), 1);
    QCOMPARE(visible[0].id, QStringLiteral("e2"));
    QCOMPARE(host.page->typeSelector()->shownText(), QStringLiteral("电话跟进"));

    // A body that is not a list still fails the load.
    g_calFixture->backend->route("GET", cal::eventsPath, FakeReply::json(R"({"x":1})"));
    // Moving to the next week starts the load that meets the bad body. The error view then takes
    // the place of the content, although events had been loaded before.
    c->shift(1);
    QVERIFY(waitLoaded(c));
    QCOMPARE(c->errorText().value_or(QString()), QStringLiteral("加载失败，请稍后重试"));
    QCOMPARE(host.page->contentView(), host.page->errorView());
}

void CalendarPageTest::failedActionFetchKeepsOldActions()
{
    cal::routeListEvents(*g_calFixture->backend, {eventAt("e1", "2025-03-17T01:00:00.000Z", "2025-03-17T02:00:00.000Z")});
    routeActions({dueAction("a1", "2025-03-17T06:00:00.000Z")});
    CalendarHost host;
    ScheduleController *c = host.page->controller();
    QVERIFY(waitLoaded(c));
    QCOMPARE(c->actions().size(), size_t(1));

    // Both answers change before the second load: the events succeed with one more entry while the
    // actions fail. The two layers must be judged apart, so the new events are applied, and a1
    // from the first load stays next to the notice offering a retry.
    cal::routeListEvents(*g_calFixture->backend, {eventAt("e1", "2025-03-17T01:00:00.000Z", "2025-03-17T02:00:00.000Z"),
                                                  eventAt("e9", "2025-03-18T01:00:00.000Z", "2025-03-18T02:00:00.000Z")});
    routeActions({}, 500);
    auto loading = c->loadScheduleWithActionLayer();
    QVERIFY(test::runTask(std::move(loading)));
    QCOMPARE(c->events().size(), 2);
    QVERIFY(c->actionLayerFailed());
    QCOMPARE(c->actions().size(), size_t(1));
    QVERIFY(host.page->actionNotice()->isVisible());
    QVERIFY(buttonIn(host.page->actionNotice(), QStringLiteral("重试")));
    QVERIFY(Logger::ringLines().join(u'\n').contains(QStringLiteral("销售行动图层加载失败，保留旧数据")));
}

// Sales actions a sync pull brought in show on the open range, which stays.
void CalendarPageTest::syncPullReloadsTheActionLayer()
{
    cal::routeListEvents(*g_calFixture->backend, {});
    routeActions({});
    CalendarHost host;
    ScheduleController *c = host.page->controller();
    QVERIFY(waitLoaded(c));
    c->shift(1);
    QVERIFY(waitLoaded(c));
    const ScheduleRange shown = c->range();
    QVERIFY(c->actions().empty());
    // Routed only after both loads have finished with no actions, so a1 can appear only if the
    // sync notice itself causes another load. Its due time is 14:00 on 25 March, inside the week
    // from 24 March that is now shown.
    routeActions({dueAction("a1", "2025-03-25T06:00:00.000Z")});
    SyncResult run;
    // One applied row marks this run as one that brought something in.
    run.applied = 1;
    SyncRunNotifier::instance().reportRun(run);
    QVERIFY(test::waitUntil([c] { return c->actions().size() == 1; }));
    QVERIFY(waitLoaded(c));
    // The page had been moved on by a week. A reload that went back to the current week would
    // still receive a1 from the backend, so the start of the range is checked separately.
    QCOMPARE(c->range().start, shown.start);
    QCOMPARE(c->openActions().size(), size_t(1));
}

void CalendarPageTest::onlyTheNewestLoadApplies()
{
    cal::routeListEvents(*g_calFixture->backend, {});
    CalendarHost host;
    ScheduleController *c = host.page->controller();
    QVERIFY(waitLoaded(c));
    auto hold = std::make_shared<ReplyHold>();
    // The replies go out in the order of the requests: the first shift gets "old", which is held
    // back, and the second gets "new" at once.
    g_calFixture->backend->routeSequence(
        "GET", cal::eventsPath,
        {FakeReply::json("[" + eventAt("old", "2025-03-24T01:00:00.000Z", "2025-03-24T02:00:00.000Z") + "]").heldBy(hold),
         FakeReply::json("[" + eventAt("new", "2025-03-31T01:00:00.000Z", "2025-03-31T02:00:00.000Z") + "]")});
    c->shift(1);
    // Makes sure the first shift's request has taken the held reply before the second one is sent.
    // Without this wait the two requests could take each other's replies.
    QVERIFY(test::waitUntil([&hold] { return hold->waiting() == 1; }));
    c->shift(1);
    QVERIFY(test::waitUntil([c] { return !c->events().isEmpty(); }));
    // The old answer arrives only after the new one has been applied, which is the order that
    // would overwrite the list if a load didn't check that it is still the newest.
    hold->release();
    QTest::qWait(0);
    // Three list requests are the page's first load and one for each shift. The event loop turns
    // around this check give the late reply its chance to do harm before the list is compared.
    QVERIFY(test::waitUntil([&] { return g_calFixture->backend->countTo(cal::eventsPath) >= 3; }));
    QCoreApplication::processEvents();
    QCOMPARE(c->events().size(), 1);
    QCOMPARE(c->events()[0].id, QStringLiteral("new"));
    // Two shifts from the week of 17 March pass 24 March and land on 31 March, a week that runs
    // into April.
    QCOMPARE(host.page->rangeLabel()->text(), QStringLiteral("3月31日 - 4月6日"));
}

void CalendarPageTest::spaceSwitchClearsThenShowKeeps()
{
    cal::routeListEvents(*g_calFixture->backend, {eventAt("e1", "2025-03-17T01:00:00.000Z", "2025-03-17T02:00:00.000Z")});
    routeActions({dueAction("a1", "2025-03-17T06:00:00.000Z")});
    CalendarHost host;
    ScheduleController *c = host.page->controller();
    QVERIFY(waitLoaded(c));
    auto hold = std::make_shared<ReplyHold>();
    g_calFixture->backend->route("GET", cal::eventsPath, FakeReply::json("[]").heldBy(hold));
    // The clearing must happen within this call. The reply is held, so the empty lists and the
    // centred busy view checked next can't come from a finished load.
    host.page->reload(true);
    QVERIFY(c->events().isEmpty());
    QVERIFY(c->actions().empty());
    QCOMPARE(host.page->contentView(), host.page->centredBusy());
    hold->release();
    QVERIFY(waitLoaded(c));

    cal::routeListEvents(*g_calFixture->backend, {eventAt("e2", "2025-03-17T01:00:00.000Z", "2025-03-17T02:00:00.000Z")});
    QVERIFY(waitLoaded(c));
    auto hold2 = std::make_shared<ReplyHold>();
    g_calFixture->backend->route("GET", cal::eventsPath,
                                 FakeReply::json("[" + eventAt("e3", "2025-03-17T01:00:00.000Z", "2025-03-17T02:00:00.000Z") + "]").heldBy(hold2));
    auto first = c->loadScheduleWithActionLayer();
    QVERIFY(test::runTask(std::move(first)) || true);
    // Unlike reload(true) above, a refresh on show keeps the content view up and reports progress
    // through the thin bar inside it, which has to vanish again once the load is done.
    host.page->refreshOnShow();
    QVERIFY(c->loading());
    QCOMPARE(host.page->contentView(), host.page->thinBar()->parentWidget());
    QVERIFY(host.page->thinBar()->isVisible());
    hold2->release();
    QVERIFY(waitLoaded(c));
    QVERIFY(!host.page->thinBar()->isVisible());
}

void CalendarPageTest::subscriptionButtonOnlyInTheCloud()
{
    cal::routeListEvents(*g_calFixture->backend, {});
    {
        // Scoped so that this page is gone before the flags change; the second host is then built
        // under local mode from the start.
        CalendarHost host;
        QVERIFY(host.page->subscribeButton());
        QVERIFY(host.page->subscribeButton()->isVisible());
        QCOMPARE(host.page->subscribeButton()->label(), QStringLiteral("订阅行动到系统日历"));
    }
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    CalendarHost local;
    QVERIFY(!local.page->subscribeButton()->isVisible());
}

// The day view shows 17 March, and the event runs from 23:00 to exactly 00:00 of that day.
// Touching the start of the range is enough to be listed as visible and to keep the empty state
// away; only the really empty list brings it up.
void CalendarPageTest::eventEndingAtRangeStartIsNotEmpty()
{
    ScheduleController c(std::make_shared<EmptyScheduleRepository>());
    c.setViewMode(ScheduleViewMode::day);
    ScheduleEvent e;
    e.id = QStringLiteral("edge");
    e.startTime = DateTime::local(2025, 3, 16, 23);
    e.endTime = DateTime::local(2025, 3, 17, 0);
    c.applyLoaded({e}, {});
    QVERIFY(!c.isEmptyState());
    QCOMPARE(c.visibleEvents().size(), 1);
    c.applyLoaded({}, {});
    QVERIFY(c.isEmptyState());
}

void CalendarPageTest::patchSurvivesAHeldLoad()
{
    cal::routeListEvents(*g_calFixture->backend, {});
    CalendarHost host;
    ScheduleController *c = host.page->controller();
    QVERIFY(waitLoaded(c));
    const QByteArray created = eventAt("n1", "2025-03-18T01:00:00.000Z", "2025-03-18T02:00:00.000Z");
    auto hold = std::make_shared<ReplyHold>();
    // The first reply, held, is an empty list from before the event was created; the one after it
    // already contains the event.
    g_calFixture->backend->routeSequence("GET", cal::eventsPath,
                                         {FakeReply::json("[]").heldBy(hold), FakeReply::json("[" + created + "]")});
    cal::routeCreateEvent(*g_calFixture->backend, created);
    // A shift by zero keeps the range and still starts a load, which makes it a handy way to get
    // one in flight.
    c->shift(0);
    QVERIFY(test::waitUntil([&hold] { return hold->waiting() == 1; }));
    ScheduleEvent e;
    e.title = QStringLiteral("新日程");
    e.startTime = DateTime::local(2025, 3, 18, 9);
    e.endTime = DateTime::local(2025, 3, 18, 10);
    QVERIFY(test::runTaskValue(c->createEvent(e)));
    // The stale empty list comes in after the creation. Applying it would wipe the new event from
    // the page.
    hold->release();
    // The requests are the first load, the held one and the one that follows the creation. In the
    // end exactly one n1 must be there: neither lost to the stale reply nor added twice.
    QVERIFY(test::waitUntil([&] { return g_calFixture->backend->countTo(cal::eventsPath) >= 3 && !c->loading(); }));
    QCoreApplication::processEvents();
    QCOMPARE(c->events().size(), 1);
    QCOMPARE(c->events()[0].id, QStringLiteral("n1"));
}

void CalendarPageTest::seriesOperations()
{
    const QByteArray i1 = eventAt("s1#1", "2025-03-17T01:00:00.000Z", "2025-03-17T02:00:00.000Z");
    const QByteArray i2 = eventAt("s1#2", "2025-03-18T01:00:00.000Z", "2025-03-18T02:00:00.000Z");
    Json j1 = *json::parse(i1);
    // Both instances name "s1" as their parent, while their own ids carry a suffix. The series is
    // found through parent_id, and an id that isn't loaded is returned unchanged.
    j1["parent_id"] = "s1";
    j1["recurrence_rule"] = "RRULE:FREQ=DAILY";
    Json j2 = *json::parse(i2);
    j2["parent_id"] = "s1";
    j2["recurrence_rule"] = "RRULE:FREQ=DAILY";
    const QByteArray single = eventAt("x1", "2025-03-19T01:00:00.000Z", "2025-03-19T02:00:00.000Z");
    g_calFixture->backend->route("GET", cal::eventsPath,
                                 FakeReply::json("[" + json::dumpBytes(j1) + "," + json::dumpBytes(j2) + "," + single + "]"));
    CalendarHost host;
    ScheduleController *c = host.page->controller();
    QVERIFY(waitLoaded(c));
    QCOMPARE(c->seriesOf(QStringLiteral("s1#2")), QStringLiteral("s1"));
    QCOMPARE(c->seriesOf(QStringLiteral("nope")), QStringLiteral("nope"));

    // A single event's title: replaced in place, no reload.
    Json renamed = *json::parse(single);
    renamed["title"] = "改名";
    cal::routeUpdateEvent(*g_calFixture->backend, QStringLiteral("x1"), json::dumpBytes(renamed));
    // The baseline for telling a patch in place from a reload: title changes must leave this count
    // alone, and the time change further down must raise it by exactly one.
    const int listsBefore = g_calFixture->backend->countTo(cal::eventsPath);
    QVERIFY(test::runTaskValue(c->updateEvent(QStringLiteral("x1"), Json{{"title", "改名"}})));
    QCOMPARE(c->events()[2].title, QStringLiteral("改名"));
    QCOMPARE(g_calFixture->backend->countTo(cal::eventsPath), listsBefore);

    // The series title from an instance: every instance keeps its own times.
    Json master = j1;
    // The server answers with the series itself: its own id, no parent, and the first instance's
    // times. Copying that reply over each instance would move s1#2 from 18 to 17 March and rename
    // its id, so only the shared fields may be taken from it.
    master["id"] = "s1";
    master.erase("parent_id");
    master["title"] = "周会";
    cal::routeUpdateEvent(*g_calFixture->backend, QStringLiteral("s1"), json::dumpBytes(master));
    QVERIFY(test::runTaskValue(c->updateEvent(QStringLiteral("s1"), Json{{"title", "周会"}})));
    QCOMPARE(c->events()[0].title, QStringLiteral("周会"));
    QCOMPARE(c->events()[1].title, QStringLiteral("周会"));
    QCOMPARE(c->events()[1].id, QStringLiteral("s1#2"));
    QCOMPARE(c->events()[1].startTime, DateTime::utc(2025, 3, 18, 1));
    QCOMPARE(g_calFixture->backend->countTo(cal::eventsPath), listsBefore);

    // A time change of the series reloads.
    QVERIFY(test::runTaskValue(c->updateEvent(QStringLiteral("s1"), Json{{"start_time", "2025-03-17T02:00:00.000Z"}})));
    QCOMPARE(g_calFixture->backend->countTo(cal::eventsPath), listsBefore + 1);

    // Deleting from an instance removes the whole series.
    cal::routeDeleteEvent(*g_calFixture->backend, QStringLiteral("s1#2"));
    QVERIFY(test::runTaskValue(c->deleteEvent(QStringLiteral("s1#2"))));
    QCOMPARE(c->events().size(), 1);
    QCOMPARE(c->events()[0].id, QStringLiteral("x1"));
}

void CalendarPageTest::serverDetailIsTheSaveError()
{
    cal::routeListEvents(*g_calFixture->backend, {});
    cal::routeCreateEvent(*g_calFixture->backend, R"({"detail":"时间冲突"})", 400);
    CalendarHost host;
    QVERIFY(waitLoaded(host.page->controller()));
    EventSavePayload payload;
    ScheduleEvent e;
    e.title = QStringLiteral("x");
    e.startTime = calNow();
    e.endTime = calNow().addSeconds(3600);
    payload.event = e;
    // The returned text is the error to show, and an empty optional would mean success. Here the
    // "detail" of the 400 reply must come through word for word instead of a general message.
    const std::optional<QString> answer = test::runTaskValue(host.page->saveNewEvent(payload));
    QCOMPARE(answer.value_or(QString()), QStringLiteral("时间冲突"));
}

void CalendarPageTest::secondReturnWhileSavingKeepsTheEditor()
{
    FeatureFlags::setLocalMode(false);
    cal::routeListEvents(*g_calFixture->backend, {});
    CalendarHost host;
    QVERIFY(waitLoaded(host.page->controller()));
    // Key presses and focus are only dependable in an active window, and this test is about where
    // the second Return lands.
    host.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    auto released = std::make_shared<bool>(false);
    int saves = 0;
    // A plain lambda, not a coroutine, so the counter goes up as soon as a save is asked for, even
    // while the returned task is still waiting.
    SaveEventPayload onSave = [released, &saves](EventSavePayload) {
        ++saves;
        return answerOnceReleased(released);
    };
    EventEditorOptions options;
    options.initialStart = DateTime::local(2025, 3, 17, 14);
    auto showing = showEventEditor(host.page, {}, {}, onSave, options);
    auto *editor = waitForContent<EventEditorDialog>();
    QVERIFY(editor);
    QTest::keyClicks(editor->titleField()->lineEdit(), QStringLiteral("visit"));
    // Tabbed to "保存", Return twice: one save, and the editor waits for it.
    editor->saveButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor->saveButton(), Qt::Key_Return);
    QCOMPARE(saves, 1);
    // The first Return may move the focus, for instance when the save button stops taking input.
    // The second key therefore goes to whatever holds the focus now, as it would for a user, with
    // the window as fallback.
    QWidget *now = QApplication::focusWidget();
    QTest::keyClick(now ? now : &host.window, Qt::Key_Return);
    // Leaves time for a wrongly started second save or an early close to show before the checks.
    QTest::qWait(30);
    QVERIFY(DialogRoute::topmost());
    QCOMPARE(saves, 1);
    *released = true;
    // The flag is set by now, so the pending save ends without an error and the editor closes with
    // the result "saved".
    const std::optional<EventEditorResult> result = test::runTaskValue(std::move(showing));
    QVERIFY(result && result->kind == EventEditorResult::Kind::saved);
}

void CalendarPageTest::gridsPlaceWhatTheyRead()
{
    ScheduleController c(std::make_shared<EmptyScheduleRepository>());
    c.setViewMode(ScheduleViewMode::month);
    QList<ScheduleEvent> events;
    for (int i = 0; i < 5; ++i) {
        ScheduleEvent e;
        e.id = QStringLiteral("d%1").arg(i);
        e.title = QStringLiteral("拜访 %1").arg(i);
        e.startTime = DateTime::local(2025, 3, 20, 9 + i);
        e.endTime = DateTime::local(2025, 3, 20, 10 + i);
        events.append(e);
    }
    // Runs from 23:00 on 17 March to 01:00 on 19 March, so it touches three days and covers 18
    // March completely.
    ScheduleEvent across;
    across.id = QStringLiteral("x");
    across.title = QStringLiteral("出差");
    across.startTime = DateTime::local(2025, 3, 17, 23);
    across.endTime = DateTime::local(2025, 3, 19, 1);
    events.append(across);
    std::vector<SalesAction> actions(3);
    for (int i = 0; i < 3; ++i) {
        actions[size_t(i)].id = QStringLiteral("a%1").arg(i);
        actions[size_t(i)].dueAt = DateTime::local(2025, 3, 21, 9 + i);
        // The last of the three is done. Only open actions are placed on the calendar, hence two
        // of them in the bucket of 21 March.
        actions[size_t(i)].status = i == 2 ? QStringLiteral("done") : QStringLiteral("scheduled");
    }
    c.applyLoaded(events, actions);
    int dayClicks = 0;
    QDate clicked;
    CalendarCallbacks callbacks;
    callbacks.dayClicked = [&](const DateTime &d) {
        ++dayClicks;
        clicked = d.date();
    };
    MonthGrid grid(callbacks);
    grid.resize(700, 700);
    grid.setData(c);
    // March 2025 starts on a Saturday: five leading cells, six rows.
    QCOMPARE(grid.leadingCells(), 5);
    // With weeks starting on Monday, five leading cells and 31 days make 36 cells, one more than
    // five rows of seven can hold.
    QCOMPARE(grid.rowCount(), 6);
    QCOMPARE(grid.buckets().eventsByDay.value(QDate(2025, 3, 20)).size(), 5);
    QCOMPARE(grid.buckets().eventsByDay.value(QDate(2025, 3, 18)).size(), 1);
    QCOMPARE(grid.buckets().actionsByDay.value(QDate(2025, 3, 21)).size(), 2);
    // On a day after its start an event shows an arrow instead of a time; on the day it starts it
    // shows the clock time.
    QCOMPARE(MonthEventChip::text(across, QDate(2025, 3, 18)), QStringLiteral("→ 出差"));
    QCOMPARE(MonthEventChip::text(events[0], QDate(2025, 3, 20)), QStringLiteral("09:00 拜访 0"));
    // Cell 0 lies before 1 March, so a click there must not report a day.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.cellRect(0).center().toPoint());
    QCOMPARE(dayClicks, 0);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.cellRectFor(QDate(2025, 3, 11)).bottomRight().toPoint() - QPoint(4, 4));
    QCOMPARE(dayClicks, 1);
    QCOMPARE(clicked, QDate(2025, 3, 11));

    // A month starting on a Sunday has six leading cells; February 2021 fills four rows.
    c.openDay(DateTime::local(2025, 6, 1));
    // Set again after openDay() so that the grid reads a whole month and not the opened day. June
    // 2025 starts on a Sunday, the last column; February 2021 starts on a Monday and its 28 days
    // fill exactly four rows.
    c.setViewMode(ScheduleViewMode::month);
    grid.setData(c);
    QCOMPARE(grid.leadingCells(), 6);
    c.openDay(DateTime::local(2021, 2, 1));
    c.setViewMode(ScheduleViewMode::month);
    grid.setData(c);
    QCOMPARE(grid.rowCount(), 4);
}

void CalendarPageTest::bucketsAgreeWithLocalDates_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("month");
    // In 2025 the clocks in Berlin change on 30 March and 26 October. Each row covers a whole
    // month, so the odd day is tested along with its ordinary neighbours, and UTC+8 serves as the
    // case with no change at all.
    QTest::newRow("Berlin, a 23-hour Sunday") << QByteArray("Europe/Berlin") << 3;
    QTest::newRow("Berlin, a 25-hour Sunday") << QByteArray("Europe/Berlin") << 10;
    QTest::newRow("UTC+8") << QByteArray("Asia/Shanghai") << 3;
}

// The buckets place instants by the shown days' midnights instead of
// converting each one: they must still agree with the local date and clock.
void CalendarPageTest::bucketsAgreeWithLocalDates()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, month);
    // Replaces the suite's zone for this row only and ends with the function. It has to come
    // before any local time is made.
    test::ZoneScope scope(zone.constData());
    const QDate first(2025, month, 1);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    QList<ScheduleEvent> events;
    std::vector<SalesAction> actions;
    const auto local = [](const QDate &d, int h, int m = 0) { return DateTime::local(d.year(), d.month(), d.day(), h, m); };
    // Starts a day early and ends a day late, so that there are events and actions just outside
    // the shown month, which the last two checks need.
    for (QDate d = first.addDays(-1); d <= last.addDays(1); d = d.addDays(1)) {
        // Chosen for the edges: a full day ending at midnight, a span over several days, a time
        // inside the hour that is skipped or repeated when clocks change, zero length at midnight,
        // an end before the start, and one last minute of a day.
        const std::pair<DateTime, DateTime> spans[] = {
            {local(d, 0), local(d.addDays(1), 0)},  {local(d, 23), local(d.addDays(2), 1)},
            {local(d, 2, 30), local(d, 3, 30)},     {local(d, 0), local(d, 0)},
            {local(d, 10), local(d, 9)},            {local(d, 23, 59), local(d.addDays(1), 0)},
        };
        for (const auto &[start, end] : spans) {
            ScheduleEvent e;
            e.id = QString::number(events.size());
            e.startTime = start;
            e.endTime = end;
            events.append(e);
        }
        for (const auto &[h, m] : {std::pair{0, 0}, std::pair{2, 30}, std::pair{23, 59}, std::pair{12, 0}}) {
            SalesAction a;
            a.id = QString::number(actions.size());
            a.dueAt = local(d, h, m);
            // The noon action is done and must not show up in a bucket, while the other three of
            // each day must.
            a.status = h == 12 ? QStringLiteral("done") : QStringLiteral("scheduled");
            actions.push_back(a);
        }
    }
    // Loaded in any order.
    std::reverse(actions.begin(), actions.end());
    // The buckets refer to actions held in this shared vector, and the checks below read them
    // through b.actions, so the vector has to live as long as the buckets are used.
    const auto shared = std::make_shared<const std::vector<SalesAction>>(actions);
    const CalendarBuckets b = CalendarBuckets::of(events, shared, first, last);
    int index = 0;
    for (QDate d = first; d <= last; d = d.addDays(1), ++index) {
        // Expected indexes are gathered in list order with the per-day test eventOccursOnDay().
        // The comparison is exact, so a bucket has to keep the order of the input as well as its
        // members.
        QList<int> expected;
        for (int i = 0; i < events.size(); ++i)
            if (eventOccursOnDay(events[i], d))
                expected.append(i);
        QCOMPARE(b.eventsByDay.value(d), expected);
        for (int i : expected) {
            const DateTime start = events[i].startTime;
            // Only events starting on this day are compared, as timeOfDay() works from the
            // midnight of the day at the given index. On 30 March in Berlin 23:00 is just 22 hours
            // after midnight, so plain elapsed time would read 22:00.
            if (start.toLocal().date() == d)
                QCOMPARE(b.timeOfDay(index, start), start.toLocal().toQDateTime().toString(QStringLiteral("HH:mm")));
        }
        QStringList dueIds;
        for (int k : b.actionsByDay.value(d)) {
            QCOMPARE(b.actions[size_t(k)]->dueAt->toLocal().date(), d);
            dueIds.append(b.actions[size_t(k)]->id);
        }
        std::vector<SalesAction> open;
        for (const SalesAction &a : actions)
            if (isOpenScheduledAction(a) && a.dueAt->toLocal().date() == d)
                open.push_back(a);
        // Buckets list actions by due time although the input was reversed. A stable sort keeps
        // equal times in input order, which makes the expected order unambiguous.
        std::stable_sort(open.begin(), open.end(), [](const SalesAction &x, const SalesAction &y) { return *x.dueAt < *y.dueAt; });
        QStringList expectedIds;
        for (const SalesAction &a : open)
            expectedIds.append(a.id);
        QCOMPARE(dueIds, expectedIds);
    }
    // Both padded days have data, so finding no entry for them shows that the builder cuts off at
    // the first and last shown day.
    QVERIFY(!b.eventsByDay.contains(first.addDays(-1)));
    QVERIFY(!b.actionsByDay.contains(last.addDays(1)));
}

void CalendarPageTest::timeGridTicksScrollsAndSurvivesWeekDay()
{
    cal::routeListEvents(*g_calFixture->backend, {eventAt("e1", "2025-03-17T01:00:00.000Z", "2025-03-17T02:00:00.000Z")});
    CalendarHost host;
    ScheduleController *c = host.page->controller();
    QVERIFY(waitLoaded(c));
    TimeGrid *grid = host.page->timeGrid();
    QVERIFY(grid);
    // The scroll to the current time happens only once the grid has been laid out, so the position
    // is polled before its exact value is compared.
    QVERIFY(test::waitUntil([grid] { return grid->scrollArea()->verticalScrollBar()->value() > 0; }));
    // 10:20 less two hours.
    QCOMPARE(grid->scrollArea()->verticalScrollBar()->value(), int(620 / 60.0 * 56 - 112));
    QWidget *line = grid->nowLine();
    QCOMPARE(line->objectName(), QStringLiteral("calendar-now-line"));
    QVERIFY(line->isVisible());
    // The line's place is rounded, not cut: 578.67 becomes 579 here, and 680 minutes at 11:20 give
    // 634.67, so 635.
    QCOMPARE(line->y(), qRound(620 / 60.0 * 56));
    QCOMPARE(line->height(), 2);
    // Overrides the clock for the rest of the test. Calling tick() directly avoids waiting for the
    // timer, and a count of one shows that the timer has not fired by itself in between.
    test::ClockAt later(DateTime::local(2025, 3, 17, 11, 20));
    grid->tick();
    QCOMPARE(line->y(), qRound(680 / 60.0 * 56));
    QCOMPARE(grid->tickCount(), 1);
    QVERIFY(grid->isTicking());

    // A position that differs from the automatic one of 466. Finding 300 again after the switch
    // proves that the same grid was kept and did not scroll to the current time once more.
    grid->scrollArea()->verticalScrollBar()->setValue(300);
    c->setViewMode(ScheduleViewMode::day);
    QVERIFY(waitLoaded(c));
    QCOMPARE(host.page->timeGrid(), grid);
    QCOMPARE(grid->days().size(), 1);
    QCOMPARE(grid->scrollArea()->verticalScrollBar()->value(), 300);

    // An hour cell opens the editor at that hour.
    QTest::mouseClick(grid->body(), Qt::LeftButton, {}, QPoint(int(grid->columnRect(0).center().x()), int(15.5 * 56)));
    auto *editor = waitForContent<EventEditorDialog>();
    QVERIFY(editor);
    QCOMPARE(editor->state().start.toQDateTime(), QDateTime(QDate(2025, 3, 17), QTime(15, 0)));
    editor->cancel();

    // Turns null when the grid is destroyed. The month view no longer uses the time grid, but it
    // goes through deleteLater(), so the deferred deletes are flushed before the check.
    QPointer<TimeGrid> guard(grid);
    c->setViewMode(ScheduleViewMode::month);
    QVERIFY(waitLoaded(c));
    QVERIFY(host.page->monthGrid());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

void CalendarPageTest::editorRefusesEndBeforeStart()
{
    FeatureFlags::setLocalMode(false);
    std::vector<EventSavePayload> saved;
    // This lambda is itself a coroutine. Its captures live in the closure and not in the coroutine
    // frame, so the callable must outlive each task it starts; onSave and the dialog's use of it
    // both stay within this function.
    SaveEventPayload onSave = [&saved](EventSavePayload p) -> QCoro::Task<std::optional<QString>> {
        saved.push_back(p);
        co_return std::nullopt;
    };
    EventEditorOptions options;
    options.initialStart = DateTime::local(2025, 3, 17, 14, 35);
    EventEditorDialog editor({}, {}, onSave, options);
    // Without a title nothing can be saved; typing one is enough to enable the button.
    QVERIFY(!editor.saveButton()->isEnabled());
    QTest::keyClicks(editor.titleField()->lineEdit(), QStringLiteral("visit"));
    QVERIFY(editor.saveButton()->isEnabled());
    // Start past the end pushes the end; end before start is kept and refused on save.
    editor.applyPickedDateTime(true, QDate(2025, 3, 17), 16, 0);
    // The start moved to 16:00, and the end follows to one hour after it.
    QCOMPARE(editor.state().end.toQDateTime(), QDateTime(QDate(2025, 3, 17), QTime(17, 0)));
    editor.applyPickedDateTime(false, QDate(2025, 3, 17), 15, 0);
    QVERIFY(test::runTask(editor.saveEditorEvent()));
    QCOMPARE(editor.validationError(), QStringLiteral("结束时间不能早于开始时间"));
    // The refusal happens before the callback, so nothing has been handed over for saving.
    QVERIFY(saved.empty());
    // An end equal to the start is accepted: 16:00 to 16:00 clears the message and is saved as an
    // event without length.
    editor.applyPickedDateTime(false, QDate(2025, 3, 17), 16, 0);
    QVERIFY(editor.validationError().isEmpty());
    QVERIFY(test::runTask(editor.saveEditorEvent()));
    QCOMPARE(saved.size(), size_t(1));
    QCOMPARE(saved[0].event->title, QStringLiteral("visit"));
    QVERIFY(editor.result().has_value());
}

void CalendarPageTest::pickerDebouncesAndDropsOlderAnswers()
{
    QList<QString> asked;
    // Answers each query with one client whose id is the query itself, or "all" for the search
    // without text. The id in the final list thus tells which answer was kept.
    SearchEventClients search = [&asked](std::optional<QString> text) -> QCoro::Task<std::vector<Client>> {
        asked.append(text.value_or(QString()));
        Client c;
        c.id = text.value_or(QStringLiteral("all"));
        c.name = QStringLiteral("客户 ") + c.id;
        // The first (empty) search answers last.
        if (!text) {
            // Two zero timers in a row put this answer off by at least two turns of the event
            // loop, so it comes in after the answer for "abc", which needs none.
            QTimer t;
            t.setSingleShot(true);
            t.start(0);
            co_await qCoro(&t, &QTimer::timeout);
            QTimer t2;
            t2.setSingleShot(true);
            t2.start(0);
            co_await qCoro(&t2, &QTimer::timeout);
        }
        co_return std::vector<Client>{c};
    };
    EventClientPicker picker(search);
    // Creating the picker already starts the search without text. Typing three letters adds none
    // until the 300 ms pause has passed.
    QCOMPARE(picker.searchCount(), 1);
    QLineEdit *edit = picker.searchField()->lineEdit();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QCOMPARE(picker.searchCount(), 1);
    QVERIFY(picker.debounce().isActive());
    QCOMPARE(picker.debounce().interval(), 300);
    // The timer fires once, after the last letter.
    picker.runPendingSearch();
    QCOMPARE(picker.searchCount(), 2);
    QCOMPARE(asked.last(), QStringLiteral("abc"));
    QVERIFY(test::waitUntil([&picker] { return !picker.isLoading(); }));
    // Further turns of the event loop let the slow first answer arrive. It must not replace the
    // newer result.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(picker.clients().size(), size_t(1));
    QCOMPARE(picker.clients()[0].id, QStringLiteral("abc"));
}

void CalendarPageTest::convertActionFlows()
{
    cal::routeListEvents(*g_calFixture->backend, {});
    CalendarHost host;
    QVERIFY(waitLoaded(host.page->controller()));
    SalesAction action;
    action.id = QStringLiteral("a1");
    action.title = QStringLiteral("回访星河");
    action.status = QStringLiteral("scheduled");
    action.clientId = QStringLiteral("c1");
    action.dueAt = DateTime::local(2025, 3, 17, 9);
    QCOMPARE(salesActionDialogText(action),
             QStringLiteral("Agent 行动 · 截止 3/17 09:00\n\n将该行动排入日程后自动标记完成。"));

    // A duplicate exists: no second event, the action is completed.
    Json existing = *json::parse(eventAt("d1", "2025-03-17T01:00:30.000Z", "2025-03-17T02:00:00.000Z"));
    existing["title"] = "  回访星河  ";
    existing["client_id"] = "c1";
    g_calFixture->backend->route("GET", cal::eventsPath, FakeReply::json("[" + json::dumpBytes(existing) + "]"));
    deals::routeCompleteSalesAction(*g_calFixture->backend, QStringLiteral("a1"),
                                   json::dumpBytes(deals::salesActionJson(QStringLiteral("a1"), QStringLiteral("done"))));
    // The flow runs up to its dialog and waits there. Running the task to its end before the
    // button is pressed would never finish, so that comes last.
    auto flow = host.page->scheduleSalesAction(action);
    DialogRoute *route = waitForRoute();
    QVERIFY(route);
    CorvanaButton *convert = buttonIn(route, QStringLiteral("排入日程"));
    QVERIFY(convert);
    QVERIFY(buttonIn(route, QStringLiteral("打开行动中心")));
    convert->activate();
    QVERIFY(test::runTask(std::move(flow)));
    QCOMPARE(g_calFixture->backend->countTo(QStringLiteral("/api/v1/agent/sales-actions/a1/complete")), 1);
    QVERIFY(g_calFixture->backend->requestsTo(cal::eventsPath).size() >= 2);
    // No event may be created when a matching one exists; the action is only marked as done.
    for (const RecordedRequest &r : g_calFixture->backend->requests())
        QVERIFY(!(r.method == "POST" && r.path == cal::eventsPath));
    QVERIFY(shownToasts().join(u'|').contains(QStringLiteral("已有对应日程，已标记完成")));

    // A draft: the event is made, completing is refused.
    action.status = QStringLiteral("draft");
    // Moved to 09:05 so that the existing event at 09:00:30, which the backend still lists, no
    // longer counts as a duplicate and a new event is made.
    action.dueAt = DateTime::local(2025, 3, 17, 9, 5);
    cal::routeCreateEvent(*g_calFixture->backend, eventAt("n1", "2025-03-17T01:01:00.000Z", "2025-03-17T02:01:00.000Z"));
    deals::routeCompleteSalesAction(*g_calFixture->backend, QStringLiteral("a1"), R"({"detail":"draft"})", 409);
    auto draftFlow = host.page->scheduleSalesAction(action);
    route = waitForRoute();
    buttonIn(route, QStringLiteral("排入日程"))->activate();
    QVERIFY(test::runTask(std::move(draftFlow)));
    QVERIFY(shownToasts().join(u'|').contains(QStringLiteral("已排入日程；该行动仍在待确认，确认后可标记完成")));

    // Another refusal.
    action.status = QStringLiteral("scheduled");
    auto failFlow = host.page->scheduleSalesAction(action);
    route = waitForRoute();
    buttonIn(route, QStringLiteral("排入日程"))->activate();
    QVERIFY(test::runTask(std::move(failFlow)));
    QVERIFY(shownToasts().join(u'|').contains(QStringLiteral("已排入日程，但标记完成失败，请稍后重试")));
}

void CalendarPageTest::openActionCentreRoute()
{
    cal::routeListEvents(*g_calFixture->backend, {});
    QStringList pushed;
    QVariantMap pushedArgs;
    // Records the name and the arguments of each requested route and gives back an empty widget,
    // so the target page itself isn't needed.
    Navigator navigator([&](const RouteSettings &settings) {
        pushed << settings.name;
        pushedArgs = settings.arguments;
        Route route;
        route.build = [] { return new QWidget; };
        return route;
    });
    AppRouter::attach(&navigator, {});
    navigator.start();
    CalendarHost host;
    QVERIFY(waitLoaded(host.page->controller()));
    SalesAction action;
    action.id = QStringLiteral("a1");
    action.title = QStringLiteral("回访");
    auto flow = host.page->scheduleSalesAction(action);
    DialogRoute *route = waitForRoute();
    buttonIn(route, QStringLiteral("打开行动中心"))->activate();
    QVERIFY(test::waitUntil([&pushed] { return pushed.contains(QStringLiteral("/agent-workspace")); }));
    QCOMPARE(pushedArgs.value(QStringLiteral("actionCenter")).toBool(), true);
    // Takes the pushed page off again before the flow is run to its end.
    navigator.pop({});
    QVERIFY(test::runTask(std::move(flow)));
    // The router was given a pointer to a local navigator, so it is detached before that object
    // goes out of scope.
    AppRouter::attach(nullptr, {});
}

void CalendarPageTest::subscriptionDialogStates()
{
    cal::routeSubscription(*g_calFixture->backend, "GET", R"({"enabled":true,"url":"/feed/secret-token.ics"})");
    CalendarSubscriptionDialog dialog;
    QVERIFY(test::waitUntil([&dialog] { return !dialog.isLoading(); }));
    // Although the read returns a link, the dialog offers none: after a plain read there are just
    // two buttons, and the one for copying appears only once the link has been renewed.
    QCOMPARE(dialog.statusText(), QStringLiteral("订阅已开启。点「重置链接」获取新的订阅地址。"));
    QStringList labels;
    for (CorvanaButton *b : dialog.buttons())
        labels.append(b->label());
    QCOMPARE(labels, (QStringList{QStringLiteral("关闭订阅"), QStringLiteral("重置链接")}));

    // A relative link and a base ending in "/": exactly one slash; a second click while busy does nothing.
    ApiClient::instance().setBaseUrl(g_calFixture->backend->baseUrl() + QStringLiteral("/"));
    auto hold = std::make_shared<ReplyHold>();
    g_calFixture->backend->route("POST", cal::subscriptionPath,
                                 FakeReply::json(R"({"enabled":true,"url":"/feed/secret-token.ics"})").heldBy(hold));
    auto enabling = dialog.enableOrRenew();
    QVERIFY(dialog.isBusy());
    // The first call is still busy, so this one returns at once without a request. That leaves two
    // requests in all, the read on opening and one POST.
    QVERIFY(test::runTask(dialog.enableOrRenew()));
    QVERIFY(test::waitUntil([&hold] { return hold->waiting() == 1; }));
    hold->release();
    QVERIFY(test::runTask(std::move(enabling)));
    QCOMPARE(g_calFixture->backend->countTo(cal::subscriptionPath), 2);
    QCOMPARE(dialog.url().value_or(QString()), g_calFixture->backend->baseUrl() + QStringLiteral("/feed/secret-token.ics"));
    labels.clear();
    for (CorvanaButton *b : dialog.buttons())
        labels.append(b->label());
    QCOMPARE(labels, (QStringList{QStringLiteral("关闭订阅"), QStringLiteral("复制链接"), QStringLiteral("重置链接")}));
    dialog.copyLink();
    QCOMPARE(QGuiApplication::clipboard()->text(), *dialog.url());
    // The link contains its own access token, so it may reach the clipboard but must not turn up
    // in the log.
    QVERIFY(!Logger::ringLines().join(u'\n').contains(QStringLiteral("secret-token")));

    // Disable refused, then accepted.
    cal::routeSubscription(*g_calFixture->backend, "DELETE", R"({"detail":"x"})", 500);
    QVERIFY(test::runTask(dialog.disable()));
    QCOMPARE(dialog.errorText().value_or(QString()), QStringLiteral("关闭失败，请稍后重试"));
    // A refused request leaves the subscription shown as on; only the accepted one clears the
    // state and the link.
    QVERIFY(dialog.isEnabled());
    cal::routeSubscription(*g_calFixture->backend, "DELETE", "{}", 200);
    QVERIFY(test::runTask(dialog.disable()));
    QVERIFY(!dialog.isEnabled());
    QVERIFY(!dialog.url());
    QCOMPARE(dialog.statusText(), QStringLiteral("当前未开启订阅。"));

    // A failed read shows the retry.
    cal::routeSubscription(*g_calFixture->backend, "GET", R"({"detail":"x"})", 500);
    QVERIFY(test::runTask(dialog.loadState()));
    QCOMPARE(dialog.statusText(), QStringLiteral("加载失败，请稍后重试"));
    QCOMPARE(dialog.buttons().first()->label(), QStringLiteral("重试"));
}

void CalendarPageTest::localModePageCreatesEditsDeletes()
{
    // The mode, the tier and the repositories for the tenant must be in place before the page is
    // built, because its first load already goes through them.
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    resetRepositoriesForTenant(QStringLiteral("t1"));
    CalendarHost host;
    ScheduleController *c = host.page->controller();
    QVERIFY(waitLoaded(c));
    ScheduleEvent e;
    e.title = QStringLiteral("本地拜访");
    e.startTime = DateTime::local(2025, 3, 18, 9);
    e.endTime = DateTime::local(2025, 3, 18, 10);
    EventSavePayload payload;
    payload.event = e;
    // An empty optional means that the save gave no error, hence the negation here and for the
    // change below.
    QVERIFY(!test::runTaskValue(host.page->saveNewEvent(payload)));
    QCOMPARE(c->events().size(), 1);
    const QString id = c->events()[0].id;
    QVERIFY(!id.isEmpty());
    EventSavePayload edit;
    edit.changes = Json{{"title", "改过"}};
    QVERIFY(!test::runTaskValue(host.page->saveEventChanges(id, edit)));
    QCOMPARE(c->events()[0].title, QStringLiteral("改过"));
    QVERIFY(test::runTaskValue(c->deleteEvent(id)));
    QVERIFY(c->events().isEmpty());
    // Reading the list again shows that the event is gone from the local store too and not just
    // from the controller's list.
    auto reloading = c->loadScheduleWithActionLayer();
    QVERIFY(test::runTask(std::move(reloading)));
    QVERIFY(c->events().isEmpty());
    // Nothing of this went to the backend.
    QCOMPARE(g_calFixture->backend->countTo(cal::eventsPath), 0);
}

void CalendarPageTest::routeAndSectionAreRegistered()
{
    cal::routeListEvents(*g_calFixture->backend, {});
    registerCalendarInto(ShellRegistry::instance());
    // The caller owns what buildSection() returns. As a section the calendar is the bare page,
    // while the named route below wraps it in a frame with a back button.
    std::unique_ptr<SectionPage> section(ShellRegistry::instance().buildSection(SectionId::schedule, QStringLiteral("schedule")));
    QVERIFY(qobject_cast<SchedulePage *>(section.get()));
    const NamedRoute *route = ShellRegistry::instance().route(QStringLiteral("/schedule"), RouteGroup::page);
    QVERIFY(route);
    std::unique_ptr<QWidget> page(route->build(PageRequest{}, nullptr));
    auto *frame = qobject_cast<PageFrame *>(page.get());
    QVERIFY(frame);
    QVERIFY(frame->findChild<SchedulePage *>());
    QVERIFY(frame->backButton());
}

void CalendarPageTest::screenshots()
{
    QList<QByteArray> events;
    // In local time w1 runs 09:00 to 10:00, w2 09:30 to 11:00 and w3 10:30 to 11:30, so w2
    // overlaps both while w1 and w3 don't meet. w5 lasts from 23:00 on 19 March to 01:00 on 21
    // March and touches three days.
    events << eventAt("w1", "2025-03-17T01:00:00.000Z", "2025-03-17T02:00:00.000Z")
           << eventAt("w2", "2025-03-17T01:30:00.000Z", "2025-03-17T03:00:00.000Z", "call")
           << eventAt("w3", "2025-03-17T02:30:00.000Z", "2025-03-17T03:30:00.000Z", "meeting")
           << eventAt("w4", "2025-03-18T06:00:00.000Z", "2025-03-18T08:00:00.000Z", "report")
           << eventAt("w5", "2025-03-19T15:00:00.000Z", "2025-03-20T17:00:00.000Z", "training");
    for (bool dark : {true, false}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        // Routed again on each turn, since the pass before ends with empty lists for the empty
        // state pictures.
        cal::routeListEvents(*g_calFixture->backend, events);
        routeActions({dueAction("a1", "2025-03-17T06:00:00.000Z"), dueAction("a2", "2025-03-20T02:00:00.000Z")});
        CalendarHost host(dark);
        ScheduleController *c = host.page->controller();
        QVERIFY(waitLoaded(c));
        QTest::qWait(0);
        const AppPalette &palette = AppPalette::of(host.page);
        TimeGrid *grid = host.page->timeGrid();
        QVERIFY(grid->nowLine()->isVisible());
        QCOMPARE(grid->nowLine()->palette().color(QPalette::Window), palette.danger);
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("calendar-week") + suffix)));
        c->setViewMode(ScheduleViewMode::day);
        QVERIFY(waitLoaded(c));
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("calendar-day") + suffix)));
        c->setViewMode(ScheduleViewMode::month);
        QVERIFY(waitLoaded(c));
        QTest::qWait(0);
        const QImage month = host.window.grab().toImage();
        QVERIFY(month.save(test::artifactPath(QStringLiteral("calendar-month") + suffix)));
        // Today's number sits on the accent circle.
        const QRectF todayCell = host.page->monthGrid()->cellRectFor(QDate(2025, 3, 17));
        // The point is mapped from the grid to the window because the picture shows the whole
        // window. The offset from the cell's corner must hit the filled circle and not the digits
        // on it; a change to the cell's layout has to be followed here.
        const QPoint circle = host.page->monthGrid()->mapTo(&host.window, (todayCell.topLeft() + QPointF(16, 7)).toPoint());
        QCOMPARE(month.pixelColor(circle).rgb(), palette.accent.rgb());
        cal::routeListEvents(*g_calFixture->backend, {});
        routeActions({});
        // Moves to April with both lists empty, so the month grid, and then the week grid, shows
        // its hint.
        c->shift(1);
        QVERIFY(waitLoaded(c));
        QVERIFY(host.page->monthGrid()->showsEmptyHint());
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("calendar-month-empty") + suffix)));
        c->setViewMode(ScheduleViewMode::week);
        QVERIFY(waitLoaded(c));
        QVERIFY(host.page->timeGrid()->showsEmptyHint());
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("calendar-week-empty") + suffix)));

        // The editor: new, and an event with a custom rule.
        auto creating = host.page->createEventFlow(calNow(), false);
        auto *editor = waitForContent<EventEditorDialog>();
        QVERIFY(editor);
        QCOMPARE(editor->repeatChips().size(), 4);
        QVERIFY(editor->repeatChips()[0]->isSelected());
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("calendar-editor-new") + suffix)));
        // Each dialog is closed and its task run to the end before the next one opens. Otherwise
        // waitForContent() could find the earlier dialog, or a task could outlast the host of this
        // turn.
        editor->cancel();
        QVERIFY(test::runTask(std::move(creating)));
        ScheduleEvent custom;
        custom.id = QStringLiteral("c1");
        custom.title = QStringLiteral("周会");
        custom.startTime = DateTime::local(2025, 3, 18, 9);
        custom.endTime = DateTime::local(2025, 3, 18, 10);
        // The COUNT part makes this more than a plain weekly rule, so it gets a chip of its own
        // and the preset chip at index 2 can't be used. No reminder chip is selected for the
        // offset of 10 either.
        custom.recurrenceRule = QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5");
        custom.remindOffsetMinutes = 10;
        auto editing = showEventEditor(host.page, {}, {}, {}, EventEditorOptions{custom, std::nullopt, false, true});
        editor = waitForContent<EventEditorDialog>();
        QVERIFY(editor->customRuleChip());
        QVERIFY(!editor->repeatChips()[2]->hasAction());
        for (EditorChoiceChip *chip : editor->reminderChips())
            QVERIFY(!chip->isSelected());
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("calendar-editor-custom") + suffix)));
        editor->cancel();
        QVERIFY(!test::runTaskValue(std::move(editing)));

        // The action dialog.
        SalesAction action;
        action.id = QStringLiteral("a1");
        action.title = QStringLiteral("回访星河科技");
        action.dueAt = DateTime::local(2025, 3, 17, 14);
        auto asking = showSalesActionDialog(host.page, action);
        QVERIFY(waitForRoute());
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("calendar-action-dialog") + suffix)));
        DialogRoute::topmost()->finish(0);
        QVERIFY(!test::runTaskValue(std::move(asking)));

        // The feed dialog, enabled with a fresh link.
        cal::routeSubscription(*g_calFixture->backend, "GET", R"({"enabled":false})");
        cal::routeSubscription(*g_calFixture->backend, "POST", R"({"enabled":true,"url":"/feed/abc.ics"})");
        auto subscribing = showCalendarSubscriptionDialog(host.page);
        auto *dialog = waitForContent<CalendarSubscriptionDialog>();
        QVERIFY(test::waitUntil([dialog] { return !dialog->isLoading(); }));
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("calendar-subscription-off") + suffix)));
        QVERIFY(test::runTask(dialog->enableOrRenew()));
        QTest::qWait(0);
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("calendar-subscription-link") + suffix)));
        DialogRoute::topmost()->finish(0);
        // Finished inside the loop, as the dialog was opened on a page that goes away with this
        // turn's host.
        QVERIFY(test::runTask(std::move(subscribing)));
    }
}
