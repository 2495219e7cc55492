/*
 * Checks the rules by which notices are merged, capped, stored and taken in from the server. Local
 * notices enter through add(), server items through mergeServerNotifications() or a poll of the
 * fake backend, and the tests then read the resulting list, backend ids and log lines. All of them
 * work on singletons, which init() and cleanup() renew around each test and data row. The clock
 * stands still at kNow unless a test moves it, so ages and window limits are exact.
 */
#include "notification_rules_test.h"

#include "app/data/local_db/tenant_scope.h"
#include "app/core/preferences_store.h"
#include "app/shell_api/shell_registry.h"
#include "app/insights/notifications/notifications_module.h"
#include "app/insights/notifications/notification_api.h"
#include "app/insights/notifications/notification_poller.h"
#include "app/insights/notifications/notification_service.h"
#include "insights_fixture.h"
#include "tests/support/fake_insights_routes.h"

#include <QSignalSpy>
#include <QTest>

using namespace corvana;
using namespace std::chrono_literals;
namespace routes = corvana::test::notification_routes;

namespace {

// Lives from init() to cleanup(); tests reach the fake backend through it.
std::unique_ptr<test::InsightsFixture> g_fixture;
// The frozen present. It sits at namespace scope so that the clock lambdas can use it without a
// capture.
const DateTime kNow = DateTime::local(2025, 3, 17, 10, 0, 0);

NotificationService &service()
{
    return NotificationService::instance();
}

// Unread and p1 by default, which makes two of the same type within five minutes merge. Tests that
// need separate entries pass p0, which is exempt from merging.
AppNotification notice(const QString &id, NotificationType type, const DateTime &createdAt,
                       NotificationPriority priority = NotificationPriority::p1)
{
    AppNotification n;
    n.id = id;
    n.type = type;
    n.priority = priority;
    n.title = QStringLiteral("通知 ") + id;
    n.createdAt = createdAt;
    return n;
}

// Gives a server-style UTC time counted back from the frozen clock: isoAgo(300) is 09:55 local
// time, written in UTC.
QString isoAgo(qint64 seconds)
{
    return kNow.addSeconds(-seconds).toUtc().toIso8601String();
}

// Each object must be valid JSON, since the parse result is dereferenced without a check.
std::vector<Json> items(const QList<QByteArray> &objects)
{
    std::vector<Json> out;
    for (const auto &o : objects)
        out.push_back(*json::parse(o));
    return out;
}

// Imitates an app restart: the preferences are opened anew on the same file and the emptied
// service loads from them, so only what was stored comes back. A failed QVERIFY here leaves just
// this helper; the calling test goes on.
void reloadService()
{
    PreferencesStore::resetInstanceForTests(PreferencesStore::instance().filePath());
    service().resetForTests();
    QVERIFY(test::runTask(service().init()));
}

} // namespace

void NotificationRulesTest::init()
{
    g_fixture = std::make_unique<test::InsightsFixture>();
    // Set after the fixture is built, so signing in still runs on the real clock. The fixture's
    // destructor removes the override.
    DateTime::setClockOverride([] { return kNow.microsecondsSinceEpoch(); });
}

void NotificationRulesTest::cleanup()
{
    // The poller is a singleton that outlives the fixture, so it is stopped before the backend
    // goes. Qt Test runs cleanup() after a failed test too, which covers a test that returned
    // before disabling it.
    NotificationPoller::instance().setEnabled(false);
    // A test may have installed a lambda that refers to its own local variable; dropping it here
    // keeps the poller from calling it after that variable is gone.
    NotificationPoller::instance().setLoggedInCheck({});
    NotificationPoller::instance().setInterval(NotificationPoller::defaultInterval);
    g_fixture.reset();
}

// Merging needs all of these: the same type, an unread first notice, a priority other than p0, and
// a gap below 300 seconds. 299 seconds gives one entry, 300 gives two. Each later row breaks just
// one of the other conditions.
void NotificationRulesTest::burstMerge_data()
{
    QTest::addColumn<int>("gapSeconds");
    QTest::addColumn<bool>("firstRead");
    QTest::addColumn<bool>("sameType");
    QTest::addColumn<bool>("urgent");
    QTest::addColumn<int>("entries");
    QTest::newRow("4 min 59 s apart") << 299 << false << true << false << 1;
    QTest::newRow("5 min apart") << 300 << false << true << false << 2;
    QTest::newRow("first already read") << 60 << true << true << false << 2;
    QTest::newRow("other type") << 60 << false << false << false << 2;
    QTest::newRow("p0 a second apart") << 1 << false << true << true << 2;
}

void NotificationRulesTest::burstMerge()
{
    QFETCH(int, gapSeconds);
    QFETCH(bool, firstRead);
    QFETCH(bool, sameType);
    QFETCH(bool, urgent);
    QFETCH(int, entries);
    const auto priority = urgent ? NotificationPriority::p0 : NotificationPriority::p1;
    // The first notice is ten minutes old, so even with the largest gap of 300 seconds the second
    // one is not in the future.
    AppNotification a = notice(QStringLiteral("a"), NotificationType::archiveSuccess, kNow.addSeconds(-600), priority);
    a.subtitle = QStringLiteral("A");
    a.actionTarget = QStringLiteral("星河科技");
    if (firstRead)
        a.readAt = kNow;
    AppNotification b = notice(QStringLiteral("b"), sameType ? a.type : NotificationType::archiveError,
                               a.createdAt.addSeconds(gapSeconds), priority);
    b.subtitle = QStringLiteral("B");
    b.actionTarget = QStringLiteral("远山物流");
    b.title = QStringLiteral("另一个标题");
    service().add(a);
    service().add(b);
    QCOMPARE(service().items().size(), entries);
    // The remaining checks describe a merged entry, so the rows that keep two entries end here.
    if (entries != 1)
        return;
    // A merged entry keeps the id, title, creation time and tap target of the first notice. From
    // the second it takes only the subtitle, joined on with "、", and the target, which is listed
    // in merged_targets.
    const AppNotification merged = service().items().first();
    QCOMPARE(merged.id, QStringLiteral("a"));
    QCOMPARE(merged.title, a.title);
    QVERIFY(merged.isMerged);
    QCOMPARE(merged.mergedCount, 2);
    QCOMPARE(merged.createdAt, a.createdAt);
    QCOMPARE(merged.subtitle, QStringLiteral("A、B"));
    QCOMPARE(merged.actionTarget, QStringLiteral("星河科技"));
    QCOMPARE(json::toStringList(merged.data.at("merged_targets")),
             (QStringList{QStringLiteral("星河科技"), QStringLiteral("远山物流")}));
}

// The window is measured from the entry's creation time, which merging does not move. The second
// notice comes at 240 seconds and merges; the third at 360 is only 120 seconds after the second
// but outside the first one's window, so it opens a new entry at the head of the list.
void NotificationRulesTest::thirdNoticeAfterTheWindowStartsANewEntry()
{
    const DateTime first = kNow.addSeconds(-3600);
    service().add(notice(QStringLiteral("a"), NotificationType::eventReminder, first));
    service().add(notice(QStringLiteral("b"), NotificationType::eventReminder, first.addSeconds(240)));
    service().add(notice(QStringLiteral("c"), NotificationType::eventReminder, first.addSeconds(360)));
    const auto list = service().items();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.first().id, QStringLiteral("c"));
    QCOMPARE(list.last().mergedCount, 2);
}

// A second subtitle that the first already contains adds nothing. Otherwise both are joined with
// "、" and cut to 48 UTF-16 units plus "…". 23 + 1 + 24 is exactly 48 and stays; one more letter
// makes 49 and is cut.
void NotificationRulesTest::subtitleMerge_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("merged");
    const QString x23 = QString(23, QLatin1Char('x'));
    const QString y24 = QString(24, QLatin1Char('y'));
    QTest::newRow("A with A") << QStringLiteral("A") << QStringLiteral("A") << QStringLiteral("A");
    QTest::newRow("ABC with B") << QStringLiteral("ABC") << QStringLiteral("B") << QStringLiteral("ABC");
    QTest::newRow("48 units stay whole") << x23 << y24 << x23 + QStringLiteral("、") + y24;
    QTest::newRow("49 units are cut") << x23 << y24 + QLatin1Char('z')
                                      << x23 + QStringLiteral("、") + y24 + QStringLiteral("…");
    // An emoji across the cut is dropped whole, never halved.
    QTest::newRow("surrogate pair at the cut")
        << x23 << QString(23, QLatin1Char('y')) + QStringLiteral("😀")
        << x23 + QStringLiteral("、") + QString(23, QLatin1Char('y')) + QStringLiteral("…");
}

void NotificationRulesTest::subtitleMerge()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, merged);
    QCOMPARE(mergeSubtitles(a, b), merged);
    // A missing second subtitle leaves the first as it is, and an empty first one yields the
    // second without a leading separator.
    QCOMPARE(mergeSubtitles(a, std::nullopt), a);
    QCOMPARE(mergeSubtitles(QString(), b), b);
}

void NotificationRulesTest::listKeepsTheNewestHundred()
{
    // p0 keeps these same-type, same-time notices from merging, so 101 separate entries are
    // offered. Ids run from 0 to 100, and the entry with id 0 is the one dropped.
    for (int i = 0; i < 101; ++i)
        service().add(notice(QString::number(i), NotificationType::archiveError, kNow, NotificationPriority::p0));
    const auto list = service().items();
    QCOMPARE(list.size(), NotificationService::listKept);
    QCOMPARE(list.first().id, QStringLiteral("100"));
    QCOMPARE(list.last().id, QStringLiteral("1")); // the oldest fell off
}

// Stored records written with names this build does not know must still load: an unknown type
// becomes screenshotDetected, an unknown priority p2, a missing merge count 1 and a missing title
// an empty text.
void NotificationRulesTest::unknownNamesLoadWithFallbacks()
{
    const QString stored = QStringLiteral(
        R"([{"id":"n1","type":"somethingNew","priority":"p9","title":"新","created_at":"2025-03-17T09:00:00.000"},)"
        R"({"id":"n2","type":"eventReminder","title":"缺时间"},)"
        R"({"id":"n3","type":"eventReminder","priority":"p0","created_at":"2025-03-17T09:30:00.000"}])");
    PreferencesStore::instance().setString(QStringLiteral("corvana_notifications_v1"), stored);
    reloadService();
    // The record without a creation time costs only itself.
    const auto list = service().items();
    QCOMPARE(list.size(), 2);
    // The 09:00 record comes before the 09:30 one: loading keeps the stored order and does not
    // sort by creation time.
    QCOMPARE(list.at(0).type, NotificationType::screenshotDetected);
    QCOMPARE(list.at(0).priority, NotificationPriority::p2);
    QCOMPARE(list.at(0).mergedCount, 1);
    QVERIFY(!list.at(0).isMerged);
    QCOMPARE(list.at(1).priority, NotificationPriority::p0);
    QCOMPARE(list.at(1).title, QString());
}

// Marking everything read stamps the current clock time on unread notices only. The one read 800
// seconds ago keeps its own time.
void NotificationRulesTest::markAllReadKeepsEarlierReadTimes()
{
    AppNotification read = notice(QStringLiteral("r"), NotificationType::archiveSuccess, kNow.addSeconds(-900));
    const DateTime earlier = kNow.addSeconds(-800);
    read.readAt = earlier;
    service().add(read);
    service().add(notice(QStringLiteral("u"), NotificationType::eventReminder, kNow));
    service().markAllRead();
    QVERIFY(service().unreadNotifications().isEmpty());
    // Index 0 is the notice added last, the unread one.
    QCOMPARE(service().items().at(0).readAt, kNow);
    QCOMPARE(service().items().at(1).readAt, earlier);
}

// Without a deal the notice takes the lost wording, is_won is false and both project fields are
// null. Won and lost summaries share one type, so the won one merges into it: title and data stay
// those of the first, while the subtitle gains the second company and its project.
void NotificationRulesTest::dealSummaryWithoutADeal()
{
    SalesSummaryJob lost;
    lost.companyId = QStringLiteral("c1");
    lost.companyName = QStringLiteral("星河科技");
    salesSummaryNotice(lost);
    SalesSummaryJob won;
    won.companyId = QStringLiteral("c2");
    won.companyName = QStringLiteral("远山物流");
    won.deal = SalesSummaryDeal{QStringLiteral("p7"), QStringLiteral("仓储系统"), QStringLiteral("won")};
    salesSummaryNotice(won);
    // Two within 5 minutes: one notice, both companies among the targets.
    QCOMPARE(service().items().size(), 1);
    const AppNotification n = service().items().first();
    QCOMPARE(n.type, NotificationType::aiSalesSummaryComplete);
    QCOMPARE(n.priority, NotificationPriority::p1);
    QCOMPARE(n.title, QStringLiteral("流失分析已生成"));
    QCOMPARE(n.subtitle, QStringLiteral("星河科技、远山物流 · 仓储系统"));
    QVERIFY(n.data.at("is_won") == Json(false));
    QVERIFY(n.data.at("project_id").is_null());
    QVERIFY(n.data.at("project_name").is_null());
    // For sales summaries the tap targets are company ids, so the merged list holds ids, not the
    // names shown in the subtitle.
    QCOMPARE(json::toStringList(n.data.at("merged_targets")), (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
}

void NotificationRulesTest::dealsAreaPostsThroughTheModule()
{
    SalesSummaryJob job;
    job.companyId = QStringLiteral("c3");
    job.companyName = QStringLiteral("青禾贸易");
    job.deal = SalesSummaryDeal{QStringLiteral("p3"), QStringLiteral("二期"), QStringLiteral("lost")};
    auto &registry = ShellRegistry::instance();
    // The registry is shared by the whole process; emptying it makes sure the slot is unset
    // whatever ran earlier.
    registry.reset();
    // Before the module: the unset slot logs one line, however often it is asked, and posts nothing.
    postSalesSummaryNotice(job);
    postSalesSummaryNotice(job);
    QVERIFY(service().items().isEmpty());
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("插槽未注册: 销售总结通知")).size(), 1);
    registerNotificationsInto(registry);
    postSalesSummaryNotice(job);
    // Emptied before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the module registered for later tests.
    registry.reset();
    QCOMPARE(service().items().size(), 1);
    QCOMPARE(service().items().first().subtitle, QStringLiteral("青禾贸易 · 二期"));
    QCOMPARE(service().items().first().actionTarget, std::optional<QString>(QStringLiteral("c3")));
}

// One server item per row and the notice it must become. The braces list, in order, id, kind,
// title, content, related id, creation time and read flag. Texts left out fall back to the kind's
// own wording.
void NotificationRulesTest::serverMapping_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("type"); // empty: no notice
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("read");
    using routes::NoticeFields;
    const auto row = [](const char *name, NoticeFields f, const char *type, const char *priority, QString title,
                        QString subtitle, QString target, QByteArray data, bool read = false) {
        // Derives an id from the row name, such as "s-recurring fa" for "recurring failure". Two
        // rows may get the same one, which does no harm as each row runs with a fresh fixture.
        if (!f.id)
            f.id = QStringLiteral("s-") + QString::fromLatin1(name).left(12);
        QTest::newRow(name) << routes::noticeJson(f) << QString::fromLatin1(type) << QString::fromLatin1(priority)
                            << title << subtitle << target << data << read;
    };
    const QString content = QStringLiteral("内容");
    row("ai summary", {{}, QStringLiteral("ai_summary_complete"), {}, content, QStringLiteral("c1")},
        "aiSalesSummaryComplete", "p1", QStringLiteral("AI总结已生成"), content, QStringLiteral("c1"),
        R"({"company_id":"c1"})");
    // The same kind of summary needs a company to open; without a related id no notice is made.
    row("ai summary without company", {{}, QStringLiteral("ai_sales_summary_complete"), {}, content}, "", "", {}, {},
        {}, {});
    // The company count is read out of the content text: "已完成12家客户" gives 12. With no content, as
    // in the next row, it is 0.
    row("recurring summary", {{}, QStringLiteral("recurring_ai_summary_complete"), {}, QStringLiteral("已完成12家客户")},
        "recurringAiSummaryComplete", "p1", QStringLiteral("定时AI汇总完成"), QStringLiteral("已完成12家客户"),
        QStringLiteral("pending"), R"({"company_count":12})");
    row("recurring archived, no content", {{}, QStringLiteral("recurring_ai_summary_archived")},
        "recurringAiSummaryComplete", "p1", QStringLiteral("定时AI汇总完成"), QStringLiteral("请进行确认哦"),
        QStringLiteral("pending"), R"({"company_count":0})");
    row("event reminder", {{}, QStringLiteral("event_reminder"), QStringLiteral("10:00 拜访"), content},
        "eventReminder", "p1", QStringLiteral("10:00 拜访"), content, QStringLiteral("schedule"), "null");
    // The failure kind is the same in both rows; the related id recurring_credits_9 is what sets
    // credits_blocked and sends the tap to credits instead of settings.
    row("recurring failure, credits",
        {{}, QStringLiteral("recurring_ai_summary_failed"), {}, content, QStringLiteral("recurring_credits_9")},
        "recurringAiSummaryFailed", "p0", QStringLiteral("定时AI汇总失败"), content, QStringLiteral("credits"),
        R"({"error_message":"内容","credits_blocked":true})");
    row("recurring failure", {{}, QStringLiteral("recurring_ai_summary_failed")}, "recurringAiSummaryFailed", "p0",
        QStringLiteral("定时AI汇总失败"), QStringLiteral("请检查设置"), QStringLiteral("settings"),
        R"({"error_message":null,"credits_blocked":false})");
    // Age decides how a finished automation arrives: at 5 minutes it is a normal notice, at 2
    // hours it is listed but marked silent, and at 25 hours it is not taken in.
    row("automation 5 min old",
        {{}, QStringLiteral("automation_completed"), {}, content, QStringLiteral("a1"), isoAgo(300)},
        "automationCompleted", "p1", QStringLiteral("自动任务已完成"), content, QStringLiteral("automation"),
        R"({"automation_id":"a1","silent":false})");
    row("automation 2 h old",
        {{}, QStringLiteral("automation_completed"), QStringLiteral("日报"), {}, QStringLiteral("a1"), isoAgo(7200)},
        "automationCompleted", "p1", QStringLiteral("日报"), {}, QStringLiteral("automation"),
        R"({"automation_id":"a1","silent":true})");
    row("automation 25 h old", {{}, QStringLiteral("automation_completed"), {}, {}, {}, isoAgo(25 * 3600)}, "", "",
        {}, {}, {}, {});
    // The title overrules the kind: an item sent as completed whose title reports a failure
    // becomes automationFailed with p0, and the title is kept whole.
    row("automation failed by title",
        {{}, QStringLiteral("automation_completed"), QStringLiteral("Automation completed: Automation failed: 超时")},
        "automationFailed", "p0", QStringLiteral("Automation completed: Automation failed: 超时"), {},
        QStringLiteral("automation"), R"({"automation_id":null,"silent":false})");
    row("automation failed", {{}, QStringLiteral("automation_failed")}, "automationFailed", "p0",
        QStringLiteral("自动任务执行失败"), {}, QStringLiteral("automation"),
        R"({"automation_id":null,"silent":false})");
    row("contract read on the server",
        {{}, QStringLiteral("contract_expiring"), {}, content, QStringLiteral("cl1"), isoAgo(60), true},
        "contractExpiring", "p1", QStringLiteral("合同即将到期"), content, QStringLiteral("clients"),
        R"({"client_id":"cl1"})", true);
    row("overdue action", {{}, QStringLiteral("action_overdue"), {}, content, QStringLiteral("act1")}, "actionOverdue",
        "p1", QStringLiteral("行动已逾期"), content, QStringLiteral("action_center"), R"({"action_id":"act1"})");
    // Overdue actions have an age limit too: at 25 hours the item yields no notice, while the row
    // above it does.
    row("overdue action a day old", {{}, QStringLiteral("action_overdue"), {}, {}, {}, isoAgo(25 * 3600)}, "", "", {},
        {}, {}, {});
    row("unknown kind", {{}, QStringLiteral("marketing")}, "", "", {}, {}, {}, {});
}

void NotificationRulesTest::serverMapping()
{
    QFETCH(QByteArray, item);
    QFETCH(QString, type);
    QFETCH(QString, priority);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, target);
    QFETCH(QByteArray, data);
    QFETCH(bool, read);
    service().mergeServerNotifications(items({item}));
    const auto list = service().items();
    if (type.isEmpty()) {
        QVERIFY(list.isEmpty());
        QVERIFY(service().backendIds().isEmpty()); // may still come when it qualifies
        return;
    }
    QCOMPARE(list.size(), 1);
    const AppNotification &n = list.first();
    QCOMPARE(notificationTypeName(n.type), type);
    QCOMPARE(notificationPriorityName(n.priority), priority);
    QCOMPARE(n.title, title);
    QCOMPARE(n.subtitle.value_or(QString()), subtitle);
    QCOMPARE(n.actionTarget.value_or(QString()), target);
    // The expected text is parsed and dumped again, so its spacing does not matter to the
    // comparison.
    QCOMPARE(json::dump(n.data), json::dump(*json::parse(data)));
    QCOMPARE(n.isRead(), read);
    // Holds for the row sent as two hours old as well: the notice is dated when it was taken in,
    // not when the server created it.
    QCOMPARE(n.createdAt, kNow);
    QVERIFY(service().isBackendId(n.id));
}

// A dismissal must outlast both a restart and the clearing at logout. The server goes on sending
// the item, so forgetting the dismissal would bring the notice back.
void NotificationRulesTest::dismissedServerNoticeStaysAway()
{
    const QByteArray item = routes::noticeJson({QStringLiteral("s1"), QStringLiteral("event_reminder")});
    service().mergeServerNotifications(items({item}));
    service().dismiss(QStringLiteral("s1"));
    reloadService();
    service().clearAll(); // the logout
    // Also when its backend id has fallen out of the kept 300.
    service().resetForTests();
    QVERIFY(test::runTask(service().init()));
    service().mergeServerNotifications(items({item}));
    QVERIFY(service().items().isEmpty());
}

// While an unread summary for a company is listed, another for the same company is held back, even
// within one batch. Its id is not recorded, so the next answer offers it again, and it gets in
// once s1 has been read.
void NotificationRulesTest::sameCompanySummaryWaitsUntilTheFirstIsRead()
{
    const auto summary = [](const char *id) {
        return routes::noticeJson({QString::fromLatin1(id), QStringLiteral("ai_summary_complete"), {},
                                   QStringLiteral("星河科技"), QStringLiteral("c1")});
    };
    service().mergeServerNotifications(items({summary("s1"), summary("s2")}));
    QCOMPARE(service().items().size(), 1);
    QVERIFY(!service().backendIds().contains(QStringLiteral("s2")));
    service().mergeServerNotifications(items({summary("s1"), summary("s2")}));
    QCOMPARE(service().items().size(), 1);
    service().markRead(QStringLiteral("s1"));
    service().mergeServerNotifications(items({summary("s1"), summary("s2")}));
    QCOMPARE(service().items().size(), 2);
    QCOMPARE(service().items().first().id, QStringLiteral("s2"));
}

// A recurring failure is held back for 30 minutes after the last one listed. f2 falls in the same
// batch as f1, and f3 is refused at 29 minutes but accepted at exactly 30.
void NotificationRulesTest::recurringFailureWithinHalfAnHourIsHeldBack()
{
    const auto failure = [](const char *id) {
        return routes::noticeJson({QString::fromLatin1(id), QStringLiteral("recurring_ai_summary_failed")});
    };
    service().mergeServerNotifications(items({failure("f1"), failure("f2")}));
    QCOMPARE(service().items().size(), 1);
    DateTime::setClockOverride([] { return kNow.addSeconds(29 * 60).microsecondsSinceEpoch(); });
    service().mergeServerNotifications(items({failure("f3")}));
    QCOMPARE(service().items().size(), 1);
    DateTime::setClockOverride([] { return kNow.addSeconds(30 * 60).microsecondsSinceEpoch(); });
    service().mergeServerNotifications(items({failure("f3")}));
    QCOMPARE(service().items().size(), 2);
}

// Three ways for a server notice to leave the list. None of them may make the service forget its
// id, or the next poll would list it again.
void NotificationRulesTest::takenInNoticesNeverReturn_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("pushed out by 100 local notices") << QStringLiteral("pushed");
    QTest::newRow("清除全部") << QStringLiteral("clearAll");
    QTest::newRow("logout and a new login") << QStringLiteral("relogin");
}

void NotificationRulesTest::takenInNoticesNeverReturn()
{
    QFETCH(QString, how);
    // Three different kinds, so that no rule about similar notices holds one of them back.
    const auto batch = items({routes::noticeJson({QStringLiteral("s1"), QStringLiteral("event_reminder")}),
                              routes::noticeJson({QStringLiteral("s2"), QStringLiteral("contract_expiring")}),
                              routes::noticeJson({QStringLiteral("s3"), QStringLiteral("action_overdue")})});
    service().mergeServerNotifications(batch);
    QCOMPARE(service().items().first().id, QStringLiteral("s3")); // the last mapped first
    if (how == QStringLiteral("pushed")) {
        // One hundred separate p0 entries fill the list and push out all three server notices.
        for (int i = 0; i < 100; ++i)
            service().add(notice(QString::number(i), NotificationType::archiveError, kNow, NotificationPriority::p0));
    } else {
        service().clearAll();
    }
    // Here the recorded ids have to come back from the preferences, not from memory.
    if (how == QStringLiteral("relogin"))
        reloadService();
    // Created after the setup, so it counts only the signal of the second merge.
    QSignalSpy changes(&service(), &NotificationService::changed);
    service().mergeServerNotifications(batch);
    QCOMPARE(changes.size(), 1); // saved and told, with nothing new
    const auto list = service().items();
    // Local notices have plain numbers as ids, so a leading "s" can only be one of the server's.
    QVERIFY(std::none_of(list.begin(), list.end(), [](const AppNotification &n) { return n.id.startsWith(u's'); }));
}

void NotificationRulesTest::serverReadMarkIsHonoured()
{
    service().mergeServerNotifications(items({routes::noticeJson(
        {QStringLiteral("s1"), QStringLiteral("event_reminder"), {}, {}, {}, {}, true})}));
    QCOMPARE(service().items().size(), 1);
    // The server sends just a read flag, so the read time is the moment the notice was taken in.
    QCOMPARE(service().items().first().readAt, kNow);
    // The banner host queues only unread notices: no banner for it.
    QVERIFY(service().unreadNotifications().isEmpty());
}

// An item without an id gets one derived from what it contains, so the repeated reminder is
// recognised while the one with other content counts as new. Both are unread reminders dated now,
// yet they stay two entries: the burst merging of add() does not touch them.
void NotificationRulesTest::noticeWithoutIdIsListedOnce()
{
    const QByteArray reminder = routes::noticeJson({std::nullopt, QStringLiteral("event_reminder"),
                                                    QStringLiteral("日程提醒"), QStringLiteral("10:00 拜访")});
    const QByteArray other = routes::noticeJson({std::nullopt, QStringLiteral("event_reminder"),
                                                 QStringLiteral("日程提醒"), QStringLiteral("14:00 电话")});
    service().mergeServerNotifications(items({reminder}));
    service().mergeServerNotifications(items({reminder, other}));
    const auto list = service().items();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.last().id, stableServerNoticeId(*json::parse(reminder)));
    QVERIFY(list.last().id.startsWith(QStringLiteral("srv-")));
    // "srv-" takes 4 characters, which leaves 32 for the derived part.
    QCOMPARE(list.last().id.size(), 36);
    QVERIFY(list.first().id != list.last().id);
    // Kept to know it again, but never sent to the server as a read mark.
    QVERIFY(service().backendIds().contains(list.last().id));
    QVERIFY(!service().isBackendId(list.last().id));
}

// Server ids may be text or whole numbers and end up as text. 9007199254740993 is 2^53 + 1, which
// a double cannot hold; read as one, it would turn into 9007199254740992 and name another notice.
// Fractions and booleans are not accepted as ids.
void NotificationRulesTest::serverIdOfEitherKind_data()
{
    QTest::addColumn<QByteArray>("idJson");
    QTest::addColumn<QString>("id"); // empty: the item is skipped
    QTest::newRow("text") << QByteArray(R"("s-7")") << QStringLiteral("s-7");
    QTest::newRow("whole number") << QByteArray("42") << QStringLiteral("42");
    QTest::newRow("beyond a double's precision") << QByteArray("9007199254740993")
                                                 << QStringLiteral("9007199254740993");
    QTest::newRow("fraction") << QByteArray("4.5") << QString();
    QTest::newRow("boolean") << QByteArray("true") << QString();
}

void NotificationRulesTest::serverIdOfEitherKind()
{
    // Regression: a number id was read as absent, so the notice was never read-marked on the server.
    QFETCH(QByteArray, idJson);
    QFETCH(QString, id);
    // The first item is assembled by hand so that the id goes in as raw JSON, whether number,
    // boolean or text. The second is an ordinary item that must arrive in either case.
    routes::routeList(*g_fixture->backend,
                      {R"({"id":)" + idJson + R"(,"notification_type":"event_reminder","title":null})",
                       routes::noticeJson({QStringLiteral("ok"), QStringLiteral("contract_expiring")})});
    QVERIFY(test::runTask(NotificationPoller::instance().pollOnce()));
    const auto list = service().items();
    QStringList ids;
    for (const auto &n : list)
        ids << n.id;
    const QString skipped = QStringLiteral("跳过无法读取的服务端通知: ");
    if (id.isEmpty()) {
        // One odd item costs only itself.
        QCOMPARE(ids, QStringList{QStringLiteral("ok")});
        QCOMPARE(Logger::ringLines().filter(skipped).size(), 1);
        return;
    }
    // The item taken in last is listed first, so "ok" precedes the id under test.
    QCOMPARE(ids, (QStringList{QStringLiteral("ok"), id}));
    QVERIFY(service().isBackendId(id));
    QVERIFY(Logger::ringLines().filter(skipped).isEmpty());
}

// A listed value of -1 means that list() returned no list at all, which differs from an empty one.
// In the first row the stray 3 is left out and only the object counts. Of the answers without a
// list, only the 500 is logged as a failure.
void NotificationRulesTest::listAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("errors");
    QTest::newRow("a list") << 200 << routes::listJson({routes::noticeJson({QStringLiteral("s1")}), "3"}) << 1 << 0;
    QTest::newRow("204") << 204 << QByteArray() << -1 << 0;
    QTest::newRow("no notifications key") << 200 << QByteArray(R"({"items":[]})") << -1 << 0;
    QTest::newRow("500") << 500 << QByteArray(R"({"detail":"boom"})") << -1 << 1;
}

void NotificationRulesTest::listAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, listed);
    QFETCH(int, errors);
    g_fixture->backend->route("GET", routes::listPath, test::FakeReply::json(body, status));
    const auto answer = test::runTaskValue(NotificationApi::list());
    QCOMPARE(answer ? int(answer->size()) : -1, listed);
    QCOMPARE(Logger::ringLines().filter(QStringLiteral("拉取服务端通知失败: ")).size(), errors);
    const auto sent = g_fixture->backend->requestsTo(routes::listPath);
    // A single request in every row, so the failed answer is not retried within the call.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().query(QStringLiteral("device_id")), QStringLiteral("dev-1"));
    QCOMPARE(sent.first().query(QStringLiteral("limit")), QStringLiteral("100"));
    QCOMPARE(sent.first().query(QStringLiteral("unread_only")), QStringLiteral("false"));
}

void NotificationRulesTest::pollerPollsAtOnceThenPerTick()
{
    routes::routeList(*g_fixture->backend, {routes::noticeJson({QStringLiteral("s1")})});
    auto &poller = NotificationPoller::instance();
    bool signedIn = true;
    // The check reads signedIn by reference, so changing the variable below signs the poller in or
    // out without installing a new check.
    poller.setLoggedInCheck([&] { return signedIn; });
    poller.setInterval(40ms);
    poller.setEnabled(true);
    QVERIFY(test::waitUntil([&] { return service().items().size() == 1; }, 2s));
    // The first request could be the immediate one; three or more show that the ticks are fetching
    // as well.
    QVERIFY(test::waitUntil([&] { return g_fixture->backend->countTo(routes::listPath) >= 3; }, 2s));
    // Signed out: the ticks go on and fetch nothing.
    signedIn = false;
    // Longer than one 40 ms tick, so a request already under way at sign-out is counted before the
    // number is noted.
    QTest::qWait(50);
    const int fetched = g_fixture->backend->countTo(routes::listPath);
    // Room for about three ticks, each of which would raise the count if it still fetched.
    QTest::qWait(150);
    QCOMPARE(g_fixture->backend->countTo(routes::listPath), fetched);
    // Disabled (the window went away): nothing at all.
    signedIn = true;
    // The check says signed in again by now, so being disabled is the only thing left to stop the
    // fetching.
    poller.setEnabled(false);
    QVERIFY(!poller.isEnabled());
    QTest::qWait(150);
    QCOMPARE(g_fixture->backend->countTo(routes::listPath), fetched);
}

// The answer comes 200 ms late, after the logout has ended the scope it was asked in. It must be
// dropped whole: a listed notice would show up for the next account, and a recorded id would keep
// it from being taken in later.
void NotificationRulesTest::pollerAnswerAfterLogoutChangesNothing()
{
    test::FakeReply slow = test::FakeReply::json(routes::listJson({routes::noticeJson({QStringLiteral("s1")})}));
    slow.delayMs = 200;
    g_fixture->backend->route("GET", routes::listPath, slow);
    auto polling = NotificationPoller::instance().pollOnce();
    // pollOnce() sends its request before the task is awaited. Waiting for it to reach the backend
    // makes sure the logout falls between request and answer.
    QVERIFY(test::waitUntil([&] { return g_fixture->backend->countTo(routes::listPath) == 1; }, 2s));
    resetRepositoriesAfterLogout(); // the logout's reset ends the poll's scope
    // Runs the poll to its end, so the checks below come after the late answer. The poll still
    // completes normally.
    QVERIFY(test::runTask(std::move(polling)));
    QVERIFY(service().items().isEmpty());
    QVERIFY(service().backendIds().isEmpty());
}

#include "moc_notification_rules_test.cpp"
