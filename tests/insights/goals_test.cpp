/*
 * Exercises the goals feature from reading JSON up to clicks on a shown page, with a fake backend
 * for the server and a fixed clock. Before each test or data row, init builds a new
 * g_goalsFixture; a page test then registers replies on its backend, builds a GoalsHost, acts
 * through clicks and menu picks, and checks the view, the banners and the recorded requests.
 * Replies have to be routed before the host is built, because the page starts loading by itself.
 * Results come in through the event loop, so tests wait for a condition instead of checking
 * straight after a click.
 */
#include "goals_test.h"

#include "app/core/json_reader.h"
#include "app/ui_kit/icon_button.h"
#include "app/core/logger.h"
#include "app/insights/goals/goal.h"
#include "app/insights/goals/goal_card.h"
#include "app/insights/goals/goal_edit_dialog.h"
#include "app/insights/goals/goal_list_state.h"
#include "app/insights/goals/goal_service.h"
#include "app/insights/goals/goals_module.h"
#include "app/insights/goals/goals_page.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/page_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"
#include "insights_fixture.h"
#include "tests/support/clock_at.h"
#include "tests/support/fake_insights_routes.h"
#include "tests/support/zone_scope.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace corvana;
using namespace std::chrono_literals;
namespace gr = corvana::test::goal_routes;

namespace {

// Held by pointer and filled in init, because a plain global would be built before main and so
// before the application object exists. Tests reach the backend through it and must not use it
// after cleanup.
std::unique_ptr<test::InsightsFixture> g_goalsFixture;
// A Monday at 10:00 local time. The expected texts and dates in the metaLine rows, the date range
// rows and the screenshot goals are worked out from this day, so changing it means reworking them
// too.
const DateTime kGoalsNow = DateTime::local(2025, 3, 17, 10, 0, 0);

// Local midnight at the start of the given day, written as UTC, which is how requestBodies expects
// a due date to travel. In Shanghai, 21 March 2025 becomes 16:00 UTC on 20 March.
QString localDueIso(int year, int month, int day)
{
    return DateTime::local(year, month, day).toUtc().toIso8601String();
}

// A goal built in memory, with no backend involved. Its progress of 0.4 matches 2 of 5 plans. The
// description and completedAt stay unset: writesGoalInTableOrder expects null for the first, and
// metaLine sets the second only for rows that need it.
Goal sampleGoal(const QString &status = QStringLiteral("active"), std::optional<DateTime> due = std::nullopt)
{
    Goal g;
    g.id = QStringLiteral("g1");
    g.title = QStringLiteral("签约 10 家新客户");
    g.status = status;
    g.priority = QStringLiteral("P1");
    g.dueDate = due;
    g.createdAt = DateTime::local(2025, 3, 1, 9);
    g.updatedAt = g.createdAt;
    g.progress = 0.4;
    g.totalPlans = 5;
    g.completedPlans = 2;
    return g;
}

// A themed window holding the page, as the router shows it.
struct GoalsHost
{
    // The order of these members matters: provider takes pointers to controller and window, so
    // both must exist before it, and because members are destroyed in reverse, provider goes
    // first.
    ThemeController controller{AppThemeMode::dark};
    QWidget window;
    ThemeProvider provider{&controller, &window};
    // Owned by window as its child. A test may delete it earlier, as
    // resultsAfterPageClosedChangeNothing does; the child then leaves its parent and is not
    // deleted twice, but this pointer must not be used any more.
    GoalsPage *page;
    int backs = 0;

    // With show set to false the caller can still change the theme mode before the first paint and
    // then shows the window itself, as screenshots does.
    explicit GoalsHost(bool show = true)
    {
        window.resize(720, 760);
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        page = new GoalsPage([this] { ++backs; }, &window);
        column->addWidget(page);
        if (show) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
    }

    // True for the list, empty and error views alike. It can still be true from an earlier load
    // right after a click, so tests that trigger a reload pair it with a request count or another
    // sign that the new load has begun.
    bool settled() const { return page->shownView() != u"loading"; }
};

// A banner can still be found among the window's children after it was removed, so those are left
// out here; otherwise a toast that is gone could satisfy a later check.
QList<NoticeBanner *> goalBanners(QWidget *window)
{
    QList<NoticeBanner *> out;
    for (NoticeBanner *b : window->findChildren<NoticeBanner *>()) {
        if (!b->isRemoved())
            out.append(b);
    }
    return out;
}

// Compares the whole text, not a part of it, and accepts it either as the banner's message or as
// its title.
bool hasBanner(QWidget *window, const QString &message)
{
    for (NoticeBanner *b : goalBanners(window)) {
        if (b->message() == message || b->title() == message)
            return true;
    }
    return false;
}

// Delivers the click straight to w at its centre, so the centre must lie on the part that should
// react. For a smaller target inside a widget, such as a menu row or the clear mark, tests call
// mouseClick with that part's rectangle.
void clickWidget(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Null means either that no dialog came up within two seconds or that the topmost one holds no
// goal editor. Callers verify the pointer before using it.
GoalEditDialog *openDialog()
{
    if (!test::waitUntil([] { return DialogRoute::topmost() != nullptr; }, 2s))
        return nullptr;
    return DialogRoute::topmost()->findChild<GoalEditDialog *>();
}

// Looks up the button by its object name inside the topmost dialog, so the argument must match the
// name set on the widget. It then waits until no dialog is open at all, which means it fits only a
// confirmation with no other dialog beneath it.
void answerGoalConfirm(const char *button)
{
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() != nullptr; }, 2s));
    auto *target = DialogRoute::topmost()->findChild<QWidget *>(QLatin1String(button));
    QVERIFY(target);
    clickWidget(target);
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }, 2s));
}

// The path alone is not enough to tell requests apart: loading the list and creating a goal share
// gr::listPath, while PATCH and DELETE share the path of a single goal.
int countMethod(const test::FakeBackend &backend, const QByteArray &method, const QString &path)
{
    int n = 0;
    for (const auto &r : backend.requestsTo(path))
        n += r.method == method ? 1 : 0;
    return n;
}

// Keeps overwriting the result, so the last match in the order given by requestsTo wins. With no
// match it returns a default-constructed record instead of failing.
test::RecordedRequest lastRequest(const test::FakeBackend &backend, const QByteArray &method, const QString &path)
{
    test::RecordedRequest found;
    for (const auto &r : backend.requestsTo(path)) {
        if (r.method == method)
            found = r;
    }
    return found;
}

// A body that does not parse gives a default Json value, for which contains is false whatever the
// key. A test that expects a key to be missing therefore first makes sure that the request was
// sent.
Json bodyOf(const test::RecordedRequest &r)
{
    return json::parse(r.body).value_or(Json());
}

} // namespace

// By now cleanup has reset the previous fixture, so two never exist side by side. The fixed clock
// makes day counts and date bounds come out the same on every run.
void GoalsTest::init()
{
    g_goalsFixture = std::make_unique<test::InsightsFixture>();
    test::ClockAt::set(kGoalsNow);
}

// A test can end with a dialog still open, after a failed check or by design, as
// archivedCardIgnoresTapAndHasNoArchive does. The loop ends because finish takes the topmost route
// away and uncovers the next one.
void GoalsTest::cleanup()
{
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(0);
    g_goalsFixture.reset();
}

// ---------------------------------------------------------------- record

void GoalsTest::readsGoal_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("reads");
    // This column and hasDue are looked at only in rows that read. Rows that must be refused carry
    // 0.0 and false as fillers.
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("hasDue");

    const QByteArray full = gr::goalJson({QStringLiteral("g7"), QStringLiteral("冲刺"), QStringLiteral("说明"),
                                          QStringLiteral("completed"), QStringLiteral("P1"),
                                          QStringLiteral("2025-03-20T16:00:00.000Z"),
                                          QStringLiteral("2025-03-01T02:00:00.000Z"),
                                          QStringLiteral("2025-03-15T08:30:00Z"), 1.0, 4, 4});
    QTest::newRow("every key") << full << true << 1.0 << true;
    // The edited rows start from the default text of goalJson. The fragment passed to replace must
    // match it byte for byte; otherwise nothing is replaced and the row carries the unedited goal.
    QByteArray integerProgress = gr::goalJson();
    integerProgress.replace("\"progress\":0.25", "\"progress\":1");
    QTest::newRow("progress as an integer") << integerProgress << true << 1.0 << false;
    QByteArray noOptional = gr::goalJson();
    // The key goes together with its comma so that the text stays valid JSON. The row above keeps
    // due_date as null, so between them they show that null and absent both read as no due date.
    noOptional.replace("\"due_date\":null,", "");
    QTest::newRow("optional time absent") << noOptional << true << 0.25 << false;
    // The creation time is required, unlike the due date. unreadableGoalIsSkipped feeds the same
    // input to the page to check what becomes of such a goal in a list.
    QTest::newRow("no created_at") << gr::goalJson({.createdAt = std::nullopt}) << false << 0.0 << false;
    QByteArray textProgress = gr::goalJson();
    textProgress.replace("\"progress\":0.25", "\"progress\":\"0.25\"");
    QTest::newRow("progress as text") << textProgress << false << 0.0 << false;
    QByteArray realPlans = gr::goalJson();
    // Number types are checked in one direction: the integer 1 is accepted for progress, but 4.5
    // is refused as a plan count instead of being cut to 4.
    realPlans.replace("\"total_plans\":4", "\"total_plans\":4.5");
    QTest::newRow("plan count as a real") << realPlans << false << 0.0 << false;
    QByteArray numberTitle = gr::goalJson();
    numberTitle.replace("\"title\":\"本季度签约 10 家\"", "\"title\":10");
    QTest::newRow("title as a number") << numberTitle << false << 0.0 << false;
}

void GoalsTest::readsGoal()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, reads);
    QFETCH(double, progress);
    QFETCH(bool, hasDue);
    // Must be in place before fromJson, which converts to local time. The hours checked below hold
    // at UTC+8: the completion at 08:30 UTC reads as 16:30, hence hour 16.
    test::ZoneScope zone("Asia/Shanghai");
    const Json json = json::parse(body).value();
    // A refused row yields no goal to look at, so the test ends once the exception of the expected
    // type has been thrown.
    if (!reads) {
        QVERIFY_THROWS_EXCEPTION(JsonReadError, Goal::fromJson(json));
        return;
    }
    const Goal g = Goal::fromJson(json);
    QCOMPARE(g.progress, progress);
    QCOMPARE(g.dueDate.has_value(), hasDue);
    QVERIFY(!g.createdAt.isUtc());
    QVERIFY(!g.archivedAt);
    // The remaining fields are compared for this row only, since it is the one that spells out a
    // value for each of them.
    if (QByteArray(QTest::currentDataTag()) == "every key") {
        QCOMPARE(g.id, QStringLiteral("g7"));
        QCOMPARE(g.title, QStringLiteral("冲刺"));
        QCOMPARE(g.description, std::optional<QString>(QStringLiteral("说明")));
        QCOMPARE(g.status, QStringLiteral("completed"));
        QCOMPARE(g.priority, QStringLiteral("P1"));
        // Read into local time: 16:00 UTC is the next day's midnight in Shanghai.
        QCOMPARE(g.dueDate->date(), QDate(2025, 3, 21));
        QCOMPARE(g.dueDate->hour(), 0);
        QCOMPARE(g.completedAt->hour(), 16);
        QCOMPARE(g.totalPlans, 4);
        QCOMPARE(g.completedPlans, 4);
        QCOMPARE(g.toString(), QStringLiteral("Goal(id: g7, title: 冲刺, status: completed, progress: 1.0)"));
    }
}

// The expected order is not alphabetical, so this test also fails if Json is ever changed to a
// type that sorts its keys.
void GoalsTest::writesGoalInTableOrder()
{
    Goal g = sampleGoal();
    g.progress = 0.25;
    const Json j = g.toJson();
    QStringList keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    QCOMPARE(keys, (test::utf8List({"id", "title", "description", "status", "priority", "due_date", "created_at",
                                "updated_at", "completed_at", "archived_at", "progress", "total_plans",
                                "completed_plans"})));
    QVERIFY(j["due_date"].is_null());
    QVERIFY(j["description"].is_null());
    // A local time is written without a zone suffix and without conversion, so nine o'clock stays
    // 09:00 whatever zone the machine is in.
    QCOMPARE(j["created_at"].get<std::string>(), std::string("2025-03-01T09:00:00.000"));
    // toString carries the id, title, status and progress, so the round trip is compared on those
    // four.
    QCOMPARE(Goal::fromJson(j).toString(), g.toString());
}

void GoalsTest::requestBodies()
{
    test::ZoneScope zone("Asia/Shanghai");
    GoalFields plain;
    // The surrounding spaces must be trimmed and the empty description left out altogether, which
    // leaves just two keys in the body. Comparing the dumped text also fixes the order of the
    // keys.
    plain.title = QStringLiteral("  回款 50 万  ");
    plain.description = QString();
    plain.priority = QStringLiteral("P1");
    const Json created = goalCreateBody(plain);
    QCOMPARE(created.dump(), std::string(R"({"title":"回款 50 万","priority":"P1"})"));

    GoalFields dated = plain;
    dated.description = QStringLiteral("Q2");
    // Midnight of 21 March in Shanghai is 16:00 UTC on the day before, which is why the expected
    // text says the 20th.
    dated.dueDate = DateTime::local(2025, 3, 21);
    const Json withDate = goalCreateBody(dated);
    QCOMPARE(withDate["due_date"].get<std::string>(), std::string("2025-03-20T16:00:00.000Z"));
    QCOMPARE(withDate["description"].get<std::string>(), std::string("Q2"));
    // With the optional fields filled in, no value may go out as null or as a number.
    for (const auto &item : withDate.items())
        QVERIFY2(item.value().is_string(), item.key().c_str());

    // An update has to tell two cases apart. A field left unset is missing from the body, while
    // clearDescription sends an explicit null. The unset priority is missing here as well.
    GoalFields unchanged;
    unchanged.title = QStringLiteral("回款");
    QCOMPARE(goalUpdateBody(unchanged).dump(), std::string(R"({"title":"回款"})"));
    GoalFields cleared = unchanged;
    cleared.clearDescription = true;
    QCOMPARE(goalUpdateBody(cleared).dump(), std::string(R"({"title":"回款","description":null})"));
}

void GoalsTest::requestQueries()
{
    auto &backend = *g_goalsFixture->backend;
    gr::routeList(backend, {gr::goalJson()});
    // The service is called directly, without a page, so the list holds exactly what the reply
    // contained.
    GoalService service;
    QCOMPARE(test::runTaskValue(service.listGoals(QString())).size(), std::size_t(1));
    auto r = backend.requestsTo(gr::listPath).last();
    QCOMPARE(r.query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    // No filter means that the parameter is absent, not sent with an empty value. The raw query
    // text is searched because query() gives an empty string for a missing key too.
    QVERIFY(!r.url.query().contains(QStringLiteral("status")));
    QCOMPARE(r.query(QStringLiteral("limit")), QStringLiteral("100"));
    QCOMPARE(r.query(QStringLiteral("offset")), QStringLiteral("0"));

    // An empty device id removes the parameter altogether, in the same way as an empty status.
    ApiClient::instance().setDeviceId(QString());
    std::ignore = test::runTaskValue(service.listGoals(QStringLiteral("archived")));
    r = backend.requestsTo(gr::listPath).last();
    QVERIFY(!r.url.query().contains(QStringLiteral("device_id")));
    QCOMPARE(r.query(QStringLiteral("status")), QStringLiteral("archived"));

    // Not an object, or "goals" not a list: nothing, and no failure.
    backend.route("GET", gr::listPath, test::FakeReply::json("[1,2]"));
    QVERIFY(test::runTaskValue(service.listGoals(QString())).empty());
    backend.route("GET", gr::listPath, test::FakeReply::json("{\"goals\":{}}"));
    QVERIFY(test::runTaskValue(service.listGoals(QString())).empty());
}

// ---------------------------------------------------------------- meta line

void GoalsTest::metaLine_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("dueInDays"); // 999: no due date
    QTest::addColumn<int>("completedDaysAgo"); // -1: none
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("overdue");

    // The full-width space, which stands between the due part and the completion part. When only
    // one part is present it does not appear.
    const QString sep(QChar(0x3000));
    // Days are counted by calendar date, not in steps of 24 hours. Now is 10:00 and due times are
    // midnight, so today's due time is ten hours past and still gives 0, and tomorrow's is 14
    // hours ahead and gives 1.
    QTest::newRow("due today") << "active" << 0 << -1 << QStringLiteral("📅 剩余 0 天") << false;
    QTest::newRow("due tomorrow") << "active" << 1 << -1 << QStringLiteral("📅 剩余 1 天") << false;
    QTest::newRow("in 7 days") << "active" << 7 << -1 << QStringLiteral("📅 剩余 7 天") << false;
    // Seven is the last distance shown as a number of days. From eight on, the date itself is
    // shown: 17 + 8 gives 25 March.
    QTest::newRow("in 8 days") << "active" << 8 << -1 << QStringLiteral("📅 3月25日") << false;
    QTest::newRow("due yesterday") << "active" << -1 << -1 << QStringLiteral("⚠️ 逾期 1 天") << true;
    QTest::newRow("completed, future due") << "completed" << 3 << 2
                                           << QStringLiteral("📅 剩余 3 天") + sep + QStringLiteral("✅ 3月15日 完成")
                                           << false;
    QTest::newRow("no due date") << "active" << 999 << -1 << QString() << false;
    // A past due date is a delay only while the goal is active. A completed or archived goal shows
    // the plain date instead: 17 - 7 gives 10 March, and completion nine days ago gives 8 March.
    QTest::newRow("completed past due") << "completed" << -7 << 9
                                        << QStringLiteral("📅 3月10日") + sep + QStringLiteral("✅ 3月8日 完成")
                                        << false;
    QTest::newRow("archived past due") << "archived" << -2 << -1 << QStringLiteral("📅 3月15日") << false;
}

void GoalsTest::metaLine()
{
    QFETCH(QString, status);
    QFETCH(int, dueInDays);
    QFETCH(int, completedDaysAgo);
    QFETCH(QString, expected);
    QFETCH(bool, overdue);
    Goal g = sampleGoal(status);
    if (dueInDays != 999)
        g.dueDate = DateTime::fromQDateTime(QDateTime(kGoalsNow.date().addDays(dueInDays), QTime(0, 0)));
    // Counting in seconds can shift the clock time by an hour across a daylight saving change, but
    // starting from 10:00 that cannot move the result to another date.
    if (completedDaysAgo >= 0)
        g.completedAt = kGoalsNow.addSeconds(-qint64(completedDaysAgo) * 86400);
    QCOMPARE(goalMetaLine(g, kGoalsNow), expected);
    QCOMPARE(isGoalOverdue(g, kGoalsNow), overdue);
    // The last moment of the due day is still in time.
    if (dueInDays == 0)
        QVERIFY(!isGoalOverdue(g, DateTime::local(2025, 3, 17, 23, 59, 59)));
}

void GoalsTest::overdueCardLook()
{
    // The cards are built without a window or a theme provider, and their colours are expected to
    // come from the dark palette in that case.
    const AppPalette &p = AppPalette::dark();
    GoalCard late(sampleGoal(QStringLiteral("active"), DateTime::local(2025, 3, 16)), {});
    GoalCard today(sampleGoal(QStringLiteral("active"), DateTime::local(2025, 3, 17)), {});
    // Has the same past due date as the late card. Its completed status alone must keep the danger
    // colour and the wide border away and dim the title.
    GoalCard done(sampleGoal(QStringLiteral("completed"), DateTime::local(2025, 3, 16)), {});
    QCOMPARE(late.borderColor(), withAlpha(p.danger, 0.4));
    QCOMPARE(late.borderWidth(), 2.0);
    QCOMPARE(late.titleColor(), p.danger);
    QCOMPARE(today.borderColor(), p.border);
    QCOMPARE(today.borderWidth(), 1.0);
    QCOMPARE(today.titleColor(), p.textPrimary);
    QCOMPARE(done.titleColor(), p.textTertiary);
    QCOMPARE(done.borderWidth(), 1.0);
}

// ---------------------------------------------------------------- dialog

void GoalsTest::dialogDateRange_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("chosen"); // invalid: none
    QTest::addColumn<QDate>("initial");
    QTest::addColumn<QDate>("last");

    const QDate today(2025, 3, 17);
    // With nothing chosen yet, the picker starts a week ahead, on 24 March 2025. The last day is
    // 365 days ahead, on 17 March 2026.
    QTest::newRow("new goal") << today << QDate() << today.addDays(7) << today.addDays(365);
    // A chosen day outside the bounds is moved to the nearer bound, so the initial day stays
    // between first and last: 1 May 2019 becomes 1 January 2020, and in the next row 1 January
    // 2027 becomes 17 March 2026.
    QTest::newRow("edited, due long ago") << QDate(2020, 1, 1) << QDate(2019, 5, 1) << QDate(2020, 1, 1)
                                          << today.addDays(365);
    QTest::newRow("edited, past the last day") << QDate(2020, 1, 1) << QDate(2027, 1, 1) << today.addDays(365)
                                               << today.addDays(365);
    QTest::newRow("new goal, earlier choice kept in") << today << QDate(2025, 3, 1) << today << today.addDays(365);
}

void GoalsTest::dialogDateRange()
{
    QFETCH(QDate, first);
    QFETCH(QDate, chosen);
    QFETCH(QDate, initial);
    QFETCH(QDate, last);
    const std::optional<DateTime> picked = chosen.isValid()
        ? std::optional<DateTime>(DateTime::fromQDateTime(QDateTime(chosen, QTime(0, 0))))
        : std::nullopt;
    // The time passed in is 10:00, yet the bounds are compared as plain dates, so the hour must
    // have no influence on them.
    const GoalDateRange range = goalDateRange(picked, first, kGoalsNow);
    QCOMPARE(range.first, first);
    QCOMPARE(range.initial, initial);
    QCOMPARE(range.last, last);
}

void GoalsTest::dialogPriorityTakesThePick_data()
{
    QTest::addColumn<int>("row"); // -1: the clear mark
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sent");
    // P2 is the value the field starts with. Picking it would look the same as a pick that was not
    // taken, so the rows use the other two choices and the clear mark.
    QTest::newRow("high") << 0 << QStringLiteral("高优先级 (P1)") << QStringLiteral("P1");
    QTest::newRow("low") << 2 << QStringLiteral("低优先级 (P3)") << QStringLiteral("P3");
    // Clearing shows the placeholder in the field, but the request still carries P2 as the
    // default.
    QTest::newRow("cleared") << -1 << QStringLiteral("请选择...") << QStringLiteral("P2");
}

// The drop-down shows what its owner puts back; a pick the dialog did not take stayed "P2"
// on screen and in the saved goal.
void GoalsTest::dialogPriorityTakesThePick()
{
    QFETCH(int, row);
    QFETCH(QString, shown);
    QFETCH(QString, sent);
    auto &backend = *g_goalsFixture->backend;
    // The same body serves as the list entry and as the answer to the PATCH, so the reply never
    // shows the new priority. The check therefore looks at the request that was sent.
    const QByteArray goal = gr::goalJson({.id = QStringLiteral("p1")});
    gr::routeList(backend, {goal});
    gr::routeUpdate(backend, QStringLiteral("p1"), goal);
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));
    clickWidget(host.page->cards().at(0));
    GoalEditDialog *dialog = openDialog();
    QVERIFY(dialog);
    FormDropdown *priority = dialog->priorityField();
    QCOMPARE(priority->value().toString(), QStringLiteral("P2"));
    // The clear mark lies within the field and has its own rectangle; a click at the centre of the
    // field opens the menu instead.
    if (row < 0) {
        QTest::mouseClick(priority, Qt::LeftButton, {}, priority->clearIconRect().center());
    } else {
        clickWidget(priority);
        QVERIFY(test::waitUntil([&] { return priority->popup() != nullptr; }, 2s));
        AnchoredMenu *menu = priority->popup();
        // rowRect is in the menu's own coordinates, so the click goes to the menu and not to the
        // field. The shown text is read only after the popup has gone.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->rowRect(row).center());
        QVERIFY(test::waitUntil([&] { return priority->popup() == nullptr; }, 2s));
    }
    QCOMPARE(priority->shownText(), shown);
    clickWidget(dialog->confirmButton());
    // This banner appears once the update has been answered, so the PATCH is already recorded when
    // its body is read below.
    QVERIFY(test::waitUntil([&] { return hasBanner(&host.window, QStringLiteral("已更新")); }));
    const Json body = bodyOf(lastRequest(backend, "PATCH", gr::goalPath(QStringLiteral("p1"))));
    QCOMPARE(QString::fromStdString(body["priority"].get<std::string>()), sent);
}

void GoalsTest::dialogRefusesBlankTitleAndDefaultsPriority()
{
    // A bare window is enough here: the dialog is opened without a GoalsPage, so its answer can be
    // examined directly instead of through a request.
    QWidget window;
    window.resize(800, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    GoalDialogInputs inputs;
    inputs.dialogTitle = QStringLiteral("创建新目标");
    inputs.confirmLabel = QStringLiteral("创建");
    inputs.firstDate = kGoalsNow.date();
    // The outer optional tells whether the dialog has answered at all; the inner one is the answer
    // itself, which may be empty. While the dialog stays open after a refused title, the outer one
    // must remain empty.
    std::optional<std::optional<GoalEditResult>> answer;
    // The coroutine reaches its captures through the lambda object, so run has to be a named
    // variable that lives until the dialog has answered. Calling a temporary lambda instead would
    // leave those references dangling.
    auto run = [&]() -> QCoro::Task<> {
        auto opening = openGoalEditDialog(&window, inputs);
        answer = co_await opening;
    };
    auto running = run();
    GoalEditDialog *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(test::waitUntil([&] { return dialog->titleField()->editor()->hasFocus(); }, 2s));
    // A title of nothing but spaces counts as empty. Three things have to follow: the notice
    // appears, the dialog stays open, and no answer is delivered.
    dialog->titleField()->setText(QStringLiteral("   "));
    clickWidget(dialog->confirmButton());
    QVERIFY(test::waitUntil([&] { return hasBanner(&window, QStringLiteral("标题不能为空")); }, 2s));
    QVERIFY(DialogRoute::topmost());
    QVERIFY(!answer);

    // The date tile opens the picker within the bounds; a dismissed picker changes nothing.
    clickWidget(dialog->dateTile());
    // The picker is recognised by what the topmost route lacks: a route is open, but it holds no
    // goal editor. The wait after finish uses the opposite condition to see that the editor is on
    // top again.
    QVERIFY(test::waitUntil([&] { return DialogRoute::topmost() && !DialogRoute::topmost()->findChild<GoalEditDialog *>(); }, 2s));
    DialogRoute::topmost()->finish(0);
    QVERIFY(test::waitUntil([&] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<GoalEditDialog *>(); }, 2s));
    QVERIFY(!dialog->dueDate());
    QCOMPARE(dialog->dateTile()->text(), QStringLiteral("不设置截止日期"));

    dialog->titleField()->setText(QStringLiteral("  新客户 5 家 "));
    // An empty QVariant puts the field in its cleared state. The answer must still say P2, so the
    // default is filled in by the time the dialog answers.
    dialog->priorityField()->setValue(QVariant());
    clickWidget(dialog->confirmButton());
    QVERIFY(test::waitUntil([&] { return answer.has_value(); }, 2s));
    QVERIFY(answer->has_value());
    QCOMPARE((*answer)->title, QStringLiteral("新客户 5 家"));
    QCOMPARE((*answer)->priority, QStringLiteral("P2"));
    // The untouched description and due date must come back as no value, not as an empty text or
    // an invalid date.
    QVERIFY(!(*answer)->description);
    QVERIFY(!(*answer)->dueDate);
}

// ---------------------------------------------------------------- page

void GoalsTest::pageShowsLoadingErrorAndRetry()
{
    auto &backend = *g_goalsFixture->backend;
    // The hold keeps the reply back for as long as the test wants, so the loading view can be
    // examined without racing against the answer. release then lets the 500 through.
    auto hold = std::make_shared<test::ReplyHold>();
    backend.route("GET", gr::listPath, test::FakeReply::json("{\"detail\":\"x\"}", 500).heldBy(hold));
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return hold->waiting() == 1; }));
    QCOMPARE(host.page->shownView(), QStringLiteral("loading"));
    // Creating a goal must already be possible while the list is loading. newestLoadWins depends
    // on this as well.
    QVERIFY(host.page->createButton()->isVisible());
    QVERIFY(host.page->createButton()->isActive());
    hold->release();
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->shownView(), QStringLiteral("error"));
    // The user sees a fixed text, not the detail "x" from the reply. The failure is also written
    // to the log, under a different wording.
    QCOMPARE(host.page->state()->error(), QStringLiteral("加载失败，请稍后重试"));
    QVERIFY(host.page->retryButton()->isVisible());
    QCOMPARE(host.page->retryButton()->label(), QStringLiteral("重试"));
    QVERIFY(Logger::ringLines().join(u'\n').contains(QStringLiteral("加载目标列表失败")));

    // The working route has to replace the failing one before the click, because the click sends
    // the request.
    gr::routeList(backend, {gr::goalJson()});
    clickWidget(host.page->retryButton());
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));
    QCOMPARE(host.page->cards().size(), 1);
    // One failed load and one retry make two, so the page must not have tried again by itself in
    // between.
    QCOMPARE(countMethod(backend, "GET", gr::listPath), 2);
}

void GoalsTest::pageEmptyTextsAndList()
{
    auto &backend = *g_goalsFixture->backend;
    gr::routeList(backend, {});
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->shownView(), QStringLiteral("empty"));
    // findChildren also returns hidden labels, which could belong to a view that is not on screen,
    // so only visible ones are collected. The lambda looks them up anew on each call and thus
    // follows every change of view.
    auto texts = [&] {
        QStringList out;
        for (StyledLabel *l : host.page->list()->findChildren<StyledLabel *>())
            if (l->isVisible())
                out.append(l->plainText());
        return out;
    };
    QVERIFY(texts().contains(QStringLiteral("暂无目标")));
    QVERIFY(texts().contains(QStringLiteral("点击「新目标」创建第一个目标")));

    // Under a filter, an empty answer means that nothing matches, not that there are no goals, so
    // a different pair of texts is expected.
    clickWidget(host.page->filterChips().at(1));
    // settled may still hold from the first load, so the filter is checked along with it, and the
    // new text is waited for separately in the next step.
    QVERIFY(test::waitUntil([&] { return host.settled() && host.page->state()->statusFilter() == u"active"; }));
    QVERIFY(test::waitUntil([&] { return texts().contains(QStringLiteral("没有符合条件的目标")); }));
    QVERIFY(texts().contains(QStringLiteral("试试切换其他过滤条件")));

    gr::routeList(backend, {gr::goalJson({.id = QStringLiteral("a"), .title = QStringLiteral("甲")}),
                            gr::goalJson({.id = QStringLiteral("b"), .title = QStringLiteral("乙")})});
    clickWidget(host.page->filterChips().at(0));
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));
    const auto cards = host.page->cards();
    QCOMPARE(cards.size(), 2);
    // The cards must appear in the order of the reply.
    QCOMPARE(cards.at(0)->goal().title, QStringLiteral("甲"));
    QCOMPARE(cards.at(1)->goal().title, QStringLiteral("乙"));
    QVERIFY(cards.at(0)->isVisible());
    QVERIFY(host.page->filterChips().at(0)->isSelected());
    QVERIFY(!host.page->filterChips().at(1)->isSelected());
}

void GoalsTest::everyChipReloads()
{
    auto &backend = *g_goalsFixture->backend;
    gr::routeList(backend, {gr::goalJson()});
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    // In the same order as the chips. The first key is empty because that chip sends no status
    // parameter, which query() reports as an empty string.
    const QStringList keys{QString(), QStringLiteral("active"), QStringLiteral("completed"), QStringLiteral("archived")};
    for (int i = 0; i < 4; ++i) {
        for (int twice = 0; twice < 2; ++twice) { // the selected chip reloads too
            // Taken anew before each click, so the check below demands exactly one more request
            // per click, whatever earlier rounds added.
            const int before = countMethod(backend, "GET", gr::listPath);
            clickWidget(host.page->filterChips().at(i));
            QVERIFY(test::waitUntil([&] { return countMethod(backend, "GET", gr::listPath) == before + 1 && host.settled(); }));
            const auto r = backend.requestsTo(gr::listPath).last();
            QCOMPARE(r.query(QStringLiteral("status")), keys.at(i));
            QVERIFY(host.page->filterChips().at(i)->isSelected());
        }
    }
}

void GoalsTest::archivedCardIgnoresTapAndHasNoArchive()
{
    auto &backend = *g_goalsFixture->backend;
    gr::routeList(backend, {gr::goalJson({.id = QStringLiteral("a1"), .status = QStringLiteral("archived")}),
                            gr::goalJson({.id = QStringLiteral("b1")})});
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));
    GoalCard *archived = host.page->cards().at(0);
    GoalCard *active = host.page->cards().at(1);
    clickWidget(archived);
    // An ignored tap leaves no sign to wait for, so the event loop runs for a moment to give an
    // unwanted dialog the chance to appear.
    QTest::qWait(50);
    QVERIFY(!DialogRoute::topmost());
    auto labels = [](GoalCard *card) {
        QStringList out;
        for (const MenuEntry &e : card->menuEntries())
            out.append(e.label);
        return out;
    };
    // pickAt works by position, and without the archive entry the delete entry moves from index 2
    // to index 1. Tests that pick 1 for archive and 2 for delete therefore need an active card.
    QCOMPARE(labels(archived), (test::utf8List({"编辑", "删除"})));
    QCOMPARE(labels(active), (test::utf8List({"编辑", "归档", "删除"})));
    QCOMPARE(archived->menuButton()->toolTip(), QStringLiteral("操作"));

    // The archived card's menu still edits.
    AnchoredMenu *menu = archived->openMenu();
    QVERIFY(menu);
    menu->pickAt(0);
    GoalEditDialog *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(DialogRoute::topmost()->findChild<DialogFrame *>()->titleLabel()->text(), QStringLiteral("编辑目标"));
    // A goal being edited may have a due date in the past, so the range starts at this fixed early
    // day. For a new goal it starts today, as createFlow checks.
    QCOMPARE(dialog->dateRange().first, QDate(2020, 1, 1));
    clickWidget(dialog->cancelButton());
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    // The editor was opened and cancelled, so no update may have been sent.
    QCOMPARE(countMethod(backend, "PATCH", gr::goalPath(QStringLiteral("a1"))), 0);

    // A tap on an active card edits.
    clickWidget(active);
    QVERIFY(openDialog());
}

void GoalsTest::createFlow()
{
    test::ZoneScope zone("Asia/Shanghai");
    auto &backend = *g_goalsFixture->backend;
    gr::routeList(backend, {});
    gr::routeCreate(backend, gr::goalJson({.id = QStringLiteral("n1"), .title = QStringLiteral("新目标甲")}));
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));

    clickWidget(host.page->createButton());
    // The dialog for a new goal differs from the editor in its title, its button label and the
    // first day of its date range, all of which are checked below.
    GoalEditDialog *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(DialogRoute::topmost()->findChild<DialogFrame *>()->titleLabel()->text(), QStringLiteral("创建新目标"));
    QCOMPARE(dialog->confirmButton()->label(), QStringLiteral("创建"));
    QCOMPARE(dialog->priorityField()->value().toString(), QStringLiteral("P2"));
    QCOMPARE(dialog->dateRange().first, kGoalsNow.date());
    QCOMPARE(dialog->dateRange().initial, kGoalsNow.date().addDays(7));

    // Cancel sends nothing.
    clickWidget(dialog->cancelButton());
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    QCOMPARE(countMethod(backend, "POST", gr::listPath), 0);

    // The first round needed an empty list. The reload that follows a successful create must now
    // find the new goal, so the route is replaced before the dialog is confirmed.
    gr::routeList(backend, {gr::goalJson({.id = QStringLiteral("n1"), .title = QStringLiteral("新目标甲")})});
    clickWidget(host.page->createButton());
    dialog = openDialog();
    QVERIFY(dialog);
    dialog->titleField()->setText(QStringLiteral(" 新目标甲 "));
    // A description of spaces alone counts as empty and must be missing from the body, and the
    // title must be trimmed. Compare the expected text below, which has only a title and a
    // priority.
    dialog->descriptionField()->setText(QStringLiteral("  "));
    clickWidget(dialog->confirmButton());
    QVERIFY(test::waitUntil([&] { return hasBanner(&host.window, QStringLiteral("已创建")); }));
    QCOMPARE(bodyOf(lastRequest(backend, "POST", gr::listPath)).dump(),
             std::string(R"({"title":"新目标甲","priority":"P2"})"));
    // The notice can appear before the reload has finished, so the card is waited for on its own.
    QVERIFY(test::waitUntil([&] { return host.page->cards().size() == 1; }));
}

// An accepted create whose answer holds no goal must still be treated as done: the notice appears
// and the list is loaded once more, and that load brings in whatever the backend now has.
void GoalsTest::createAnsweredWithoutGoalCountsAsDone()
{
    auto &backend = *g_goalsFixture->backend;
    gr::routeList(backend, {});
    gr::routeCreate(backend, "{\"ok\":true}");
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    const int loads = countMethod(backend, "GET", gr::listPath);
    clickWidget(host.page->createButton());
    GoalEditDialog *dialog = openDialog();
    QVERIFY(dialog);
    dialog->titleField()->setText(QStringLiteral("甲"));
    clickWidget(dialog->confirmButton());
    QVERIFY(test::waitUntil([&] { return hasBanner(&host.window, QStringLiteral("已创建")); }));
    QVERIFY(test::waitUntil([&] { return countMethod(backend, "GET", gr::listPath) == loads + 1; }));
}

void GoalsTest::editSendsNullForEmptiedDescription()
{
    auto &backend = *g_goalsFixture->backend;
    const QByteArray goal = gr::goalJson({.id = QStringLiteral("e1"), .description = QStringLiteral("旧说明")});
    gr::routeList(backend, {goal});
    gr::routeUpdate(backend, QStringLiteral("e1"), goal);
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));
    clickWidget(host.page->cards().at(0));
    GoalEditDialog *dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->confirmButton()->label(), QStringLiteral("保存"));
    QCOMPARE(dialog->descriptionField()->text(), QStringLiteral("旧说明"));
    // The goal had a text, so emptying it is a change and must go out as null. A missing key would
    // mean that the description is left as it was.
    dialog->descriptionField()->setText(QString());
    clickWidget(dialog->confirmButton());
    QVERIFY(test::waitUntil([&] { return hasBanner(&host.window, QStringLiteral("已更新")); }));
    const Json body = bodyOf(lastRequest(backend, "PATCH", gr::goalPath(QStringLiteral("e1"))));
    QVERIFY(body.contains("description"));
    QVERIFY(body["description"].is_null());
    QCOMPARE(body["priority"].get<std::string>(), std::string("P2"));

    // An unchanged empty description still sends nothing.
    const QByteArray bare = gr::goalJson({.id = QStringLiteral("e2")});
    gr::routeList(backend, {bare});
    gr::routeUpdate(backend, QStringLiteral("e2"), bare);
    // Reloads through the state, without a click. runTask returns when the task is done, so the
    // first card is already the goal e2 when it is clicked next.
    QVERIFY(test::runTask(host.page->state()->loadGoals()));
    clickWidget(host.page->cards().at(0));
    dialog = openDialog();
    QVERIFY(dialog);
    clickWidget(dialog->confirmButton());
    // The notice from the first save may still be on screen, so the second save is recognised by
    // its own request instead of by a banner.
    QVERIFY(test::waitUntil([&] { return countMethod(backend, "PATCH", gr::goalPath(QStringLiteral("e2"))) == 1; }));
    QVERIFY(!bodyOf(lastRequest(backend, "PATCH", gr::goalPath(QStringLiteral("e2")))).contains("description"));
}

void GoalsTest::archiveAndDeleteConfirm()
{
    auto &backend = *g_goalsFixture->backend;
    const QByteArray goal = gr::goalJson({.id = QStringLiteral("d1"), .title = QStringLiteral("甲")});
    gr::routeList(backend, {goal});
    gr::routeArchive(backend, QStringLiteral("d1"), goal);
    gr::routeDelete(backend, QStringLiteral("d1"));
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));

    // Picking the entry only opens a question; the PUT may go out after confirmation and not
    // before. The cards are fetched anew for each step, since a reload may have replaced them.
    host.page->cards().at(0)->openMenu()->pickAt(1);
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QCOMPARE(frame->titleLabel()->text(), QStringLiteral("归档目标？"));
    answerGoalConfirm("cancelButton");
    // Gives a request sent by mistake time to reach the backend before the count is checked.
    QTest::qWait(30);
    QCOMPARE(countMethod(backend, "PUT", gr::archivePath(QStringLiteral("d1"))), 0);

    host.page->cards().at(0)->openMenu()->pickAt(1);
    answerGoalConfirm("confirmButton");
    QVERIFY(test::waitUntil([&] { return hasBanner(&host.window, QStringLiteral("已归档")); }));
    QCOMPARE(countMethod(backend, "PUT", gr::archivePath(QStringLiteral("d1"))), 1);
    // The list must be on screen again before the next step reaches for its first card.
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));

    host.page->cards().at(0)->openMenu()->pickAt(2);
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    frame = DialogRoute::topmost()->findChild<DialogFrame *>();
    QCOMPARE(frame->titleLabel()->text(), QStringLiteral("删除目标？"));
    QStringList shown;
    // The warning may sit in any label of the frame, so all texts are joined and searched. The bar
    // keeps neighbouring texts apart, and the joined text is printed if the check fails.
    for (QLabel *l : frame->findChildren<QLabel *>())
        shown.append(l->text());
    QVERIFY2(shown.join(u'|').contains(QStringLiteral("「甲」将被永久删除，无法恢复。")), qPrintable(shown.join(u'|')));
    answerGoalConfirm("cancelButton");
    QCOMPARE(countMethod(backend, "DELETE", gr::goalPath(QStringLiteral("d1"))), 0);
    // Taken after the archive step has run its course, so the single extra load expected below
    // belongs to the deletion.
    const int loads = countMethod(backend, "GET", gr::listPath);
    host.page->cards().at(0)->openMenu()->pickAt(2);
    answerGoalConfirm("confirmButton");
    QVERIFY(test::waitUntil([&] { return hasBanner(&host.window, QStringLiteral("已删除")); }));
    QVERIFY(test::waitUntil([&] { return countMethod(backend, "GET", gr::listPath) == loads + 1; }));
}

void GoalsTest::writeFailuresToast()
{
    auto &backend = *g_goalsFixture->backend;
    const QByteArray goal = gr::goalJson({.id = QStringLiteral("f1")});
    gr::routeList(backend, {goal});
    // Each kind of write fails with a different status, 500, 404 and 422, and each must lead to
    // its own message. As the texts differ, a banner still showing from one step cannot satisfy
    // the wait of the next.
    gr::routeArchive(backend, QStringLiteral("f1"), "{\"detail\":\"no\"}", 500);
    gr::routeDelete(backend, QStringLiteral("f1"), 404);
    gr::routeCreate(backend, "{\"detail\":\"no\"}", 422);
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));
    const int loads = countMethod(backend, "GET", gr::listPath);

    host.page->cards().at(0)->openMenu()->pickAt(1);
    answerGoalConfirm("confirmButton");
    QVERIFY(test::waitUntil([&] { return hasBanner(&host.window, QStringLiteral("归档失败")); }));
    host.page->cards().at(0)->openMenu()->pickAt(2);
    answerGoalConfirm("confirmButton");
    QVERIFY(test::waitUntil([&] { return hasBanner(&host.window, QStringLiteral("删除失败")); }));
    clickWidget(host.page->createButton());
    GoalEditDialog *dialog = openDialog();
    QVERIFY(dialog);
    dialog->titleField()->setText(QStringLiteral("甲"));
    clickWidget(dialog->confirmButton());
    QVERIFY(test::waitUntil([&] { return hasBanner(&host.window, QStringLiteral("创建失败")); }));
    // A failed write changes nothing in the list, so no reload may follow. The count must be the
    // one taken before the three attempts.
    QCOMPARE(countMethod(backend, "GET", gr::listPath), loads);
    const QString log = Logger::ringLines().join(u'\n');
    QVERIFY(log.contains(QStringLiteral("归档目标失败")));
    QVERIFY(log.contains(QStringLiteral("删除目标失败")));
    QVERIFY(log.contains(QStringLiteral("创建目标失败")));
    // The log lines must name their source as well as the operation that failed.
    QVERIFY(log.contains(QStringLiteral("GoalService")));
}

void GoalsTest::resultsAfterPageClosedChangeNothing()
{
    auto &backend = *g_goalsFixture->backend;
    const QByteArray goal = gr::goalJson({.id = QStringLiteral("c1")});
    gr::routeList(backend, {goal});
    auto hold = std::make_shared<test::ReplyHold>();
    // The delete answer is held back so that the page can be closed while the request is still
    // under way.
    backend.route("DELETE", gr::goalPath(QStringLiteral("c1")), test::FakeReply::json(QByteArray(), 204).heldBy(hold));
    auto host = std::make_unique<GoalsHost>();
    QVERIFY(test::waitUntil([&] { return host->page->shownView() == u"list"; }));
    host->page->cards().at(0)->openMenu()->pickAt(2);
    answerGoalConfirm("confirmButton");
    QVERIFY(test::waitUntil([&] { return hold->waiting() == 1; }));
    const int loads = countMethod(backend, "GET", gr::listPath);
    // Only the page goes away; the window stays open, so a notice shown by mistake would still
    // have a place to appear and can be looked for below.
    delete host->page;
    hold->release();
    // There is no event to wait for when nothing is supposed to happen, so the late answer simply
    // gets time to come in.
    QTest::qWait(100);
    QCOMPARE(countMethod(backend, "GET", gr::listPath), loads);
    QVERIFY(!hasBanner(&host->window, QStringLiteral("已删除")));
}

void GoalsTest::newestLoadWins()
{
    auto &backend = *g_goalsFixture->backend;
    auto hold = std::make_shared<test::ReplyHold>();
    const QByteArray older = gr::listJson({gr::goalJson({.id = QStringLiteral("old"), .title = QStringLiteral("旧")})});
    const QByteArray newer = gr::listJson({gr::goalJson({.id = QStringLiteral("old"), .title = QStringLiteral("旧")}),
                                           gr::goalJson({.id = QStringLiteral("new"), .title = QStringLiteral("新")})});
    // The first load gets the held older list and the second the newer one at once, so the answers
    // arrive in the opposite order to the requests.
    backend.routeSequence("GET", gr::listPath, {test::FakeReply::json(older).heldBy(hold), test::FakeReply::json(newer)});
    gr::routeCreate(backend, gr::goalJson({.id = QStringLiteral("new"), .title = QStringLiteral("新")}));
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return hold->waiting() == 1; }));
    // Creating a goal while the first load hangs is what starts the second one.
    clickWidget(host.page->createButton());
    GoalEditDialog *dialog = openDialog();
    QVERIFY(dialog);
    dialog->titleField()->setText(QStringLiteral("新"));
    clickWidget(dialog->confirmButton());
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));
    QCOMPARE(host.page->cards().size(), 2);
    // The old answer, with one goal, now comes in last. It must be dropped: if it were applied,
    // the number of cards would fall from two to one.
    hold->release();
    QTest::qWait(100);
    QCOMPARE(host.page->cards().size(), 2);
    QCOMPARE(host.page->shownView(), QStringLiteral("list"));
}

void GoalsTest::unreadableGoalIsSkipped()
{
    auto &backend = *g_goalsFixture->backend;
    // The first goal cannot be read because its creation time is missing. It must cost neither the
    // good goal nor the view, which would otherwise turn into an error, and it must leave exactly
    // one line in the log.
    gr::routeList(backend, {gr::goalJson({.id = QStringLiteral("bad"), .createdAt = std::nullopt}),
                            gr::goalJson({.id = QStringLiteral("good")})});
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.settled(); }));
    QCOMPARE(host.page->shownView(), QStringLiteral("list"));
    QCOMPARE(host.page->cards().size(), 1);
    QCOMPARE(host.page->cards().at(0)->goal().id, QStringLiteral("good"));
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("跳过无法解析的目标")).size(), 1);
}

void GoalsTest::pullToRefreshReloads()
{
    auto &backend = *g_goalsFixture->backend;
    gr::routeList(backend, {gr::goalJson()});
    GoalsHost host;
    QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));
    const int loads = countMethod(backend, "GET", gr::listPath);
    QWidget *viewport = host.page->list()->viewport();
    // Drags 100 pixels down, from y 40 to y 140, while the list is at its top. Press, move and
    // release all go to the viewport, the part of a scroll area that receives mouse input.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 40));
    // A move is not caused by a button, so button() is none, while buttons() reports the left one
    // as held down. Without the latter the event would not count as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 140), viewport->mapToGlobal(QPointF(200, 140)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 140));
    QVERIFY(test::waitUntil([&] { return countMethod(backend, "GET", gr::listPath) == loads + 1 && host.settled(); }));

    // An angle delta of 120 is one notch of a common mouse wheel, here turned upwards. With the
    // list already at its top, this must reload once more, as the drag did.
    QWheelEvent wheel(QPointF(200, 100), viewport->mapToGlobal(QPointF(200, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QVERIFY(test::waitUntil([&] { return countMethod(backend, "GET", gr::listPath) == loads + 2; }));
}

void GoalsTest::goalsRouteRegistered()
{
    // The registry is shared by the whole process. Emptying it first makes sure that the route
    // found comes from the call below, and emptying it at the end keeps the route out of later
    // tests.
    ShellRegistry::instance().reset();
    registerGoalsInto(ShellRegistry::instance());
    const NamedRoute *route = ShellRegistry::instance().route(QStringLiteral("/goals"), RouteGroup::page);
    QVERIFY(route);
    gr::routeList(*g_goalsFixture->backend, {});
    QString error;
    // The unique_ptr takes over the widget returned by build, which has no parent here to delete
    // it.
    std::unique_ptr<QWidget> page(route->build(PageRequest{}, &error));
    // Checks the real type, which is what makes the static casts below valid.
    QVERIFY(qobject_cast<GoalsPage *>(page.get()));
    QCOMPARE(static_cast<GoalsPage *>(page.get())->frame()->findChild<QLabel *>()->text(), QStringLiteral("我的目标"));
    QVERIFY(static_cast<GoalsPage *>(page.get())->frame()->backButton());
    ShellRegistry::instance().reset();
}

void GoalsTest::screenshots()
{
    auto &backend = *g_goalsFixture->backend;
    // Each theme gets a host of its own. The requested state is checked before each picture is
    // saved, so a wrong view fails the test instead of ending up in an image.
    for (const bool dark : {true, false}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        // One goal for each look: overdue by three days, completed, and archived. The checks below
        // address cards 0 and 1 by position, so this order has to stay.
        gr::routeList(backend, {gr::goalJson({.id = QStringLiteral("o"), .title = QStringLiteral("逾期的回款目标"),
                                              .description = QStringLiteral("三月底前收回星河科技尾款"),
                                              .priority = QStringLiteral("P1"),
                                              .dueDate = localDueIso(2025, 3, 14)}),
                                gr::goalJson({.id = QStringLiteral("c"), .title = QStringLiteral("完成 20 次拜访"),
                                              .status = QStringLiteral("completed"), .priority = QStringLiteral("P2"),
                                              .dueDate = localDueIso(2025, 3, 20),
                                              .completedAt = QStringLiteral("2025-03-15T08:00:00.000Z"),
                                              .progress = 1.0, .totalPlans = 4, .completedPlans = 4}),
                                gr::goalJson({.id = QStringLiteral("a"), .title = QStringLiteral("旧季度目标"),
                                              .status = QStringLiteral("archived"), .priority = QStringLiteral("P3"),
                                              .progress = 0.6})});
        // Kept hidden until the mode is set, so the window is first painted in the theme under
        // test.
        GoalsHost host(false);
        host.controller.setMode(dark ? AppThemeMode::dark : AppThemeMode::light);
        host.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QVERIFY(test::waitUntil([&] { return host.page->shownView() == u"list"; }));
        QTest::qWait(30);
        const auto cards = host.page->cards();
        QCOMPARE(cards.size(), 3);
        QVERIFY(cards.at(0)->isOverdue());
        QVERIFY(cards.at(0)->isVisible());
        const QImage shot = host.window.grab().toImage();
        // The overdue card's 2-px border, sampled on its left edge.
        const QPoint edge = cards.at(0)->mapTo(&host.window, QPoint(0, cards.at(0)->height() / 2));
        // One pixel in from the edge still lies within the 2-pixel border. The danger colour is
        // drawn at 40 percent over the background, so no exact value is compared, only that red
        // outweighs blue.
        const QColor border = shot.pixelColor(edge.x() + 1, edge.y());
        QVERIFY2(border.red() > border.blue(), qPrintable(border.name()));
        // The completed card's bar in the success colour.
        const QRectF track = cards.at(1)->progressTrackRect();
        // Progress is 1.0, so the bar fills its track and the centre shows the bar colour. Widget
        // coordinates serve as pixel positions in the picture, which needs a device pixel ratio of
        // 1.
        const QPoint barAt = cards.at(1)->mapTo(&host.window, track.center().toPoint());
        QCOMPARE(shot.pixelColor(barAt), palette.success);
        QVERIFY(shot.save(test::artifactPath(QStringLiteral("goals-list") + suffix)));

        // The same host is taken from the list to the empty view and then to the error view, by
        // changing the route and loading again through the state.
        gr::routeList(backend, {});
        QVERIFY(test::runTask(host.page->state()->loadGoals()));
        QCOMPARE(host.page->shownView(), QStringLiteral("empty"));
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("goals-empty") + suffix)));

        gr::routeList(backend, {}, 500);
        // The task has to finish normally on a 500 as well; the failure shows in the view, not in
        // the result of runTask.
        QVERIFY(test::runTask(host.page->state()->loadGoals()));
        QCOMPARE(host.page->shownView(), QStringLiteral("error"));
        QVERIFY(host.page->retryButton()->isVisible());
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("goals-error") + suffix)));

        GoalDialogInputs inputs;
        inputs.dialogTitle = QStringLiteral("编辑目标");
        inputs.confirmLabel = QStringLiteral("保存");
        inputs.title = QStringLiteral("完成 20 次拜访");
        inputs.description = QStringLiteral("每周至少 5 次");
        inputs.priority = QStringLiteral("P1");
        inputs.dueDate = DateTime::local(2025, 3, 20);
        inputs.firstDate = QDate(2020, 1, 1);
        // The task is kept but not awaited, because the test itself has to go on and operate the
        // dialog. Its answer is not needed here.
        auto opening = openGoalEditDialog(host.page, inputs);
        GoalEditDialog *dialog = openDialog();
        QVERIFY(dialog);
        QTest::qWait(30);
        QCOMPARE(dialog->dateTile()->text(), QStringLiteral("3月20日"));
        QVERIFY(dialog->confirmButton()->isVisible());
        QVERIFY(host.window.grab().save(test::artifactPath(QStringLiteral("goal-dialog") + suffix)));
        // Closed before this pass ends, since host and opening go out of scope with it, and the
        // next pass must not find an old dialog on top.
        clickWidget(dialog->cancelButton());
        QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    }
}

#include "moc_goals_test.cpp"
