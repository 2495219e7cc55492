/*
 * Drives sync runs against a fake backend and judges them by the requests it received, the rows
 * left in the tables and the log. The first half covers when a run starts and how failures,
 * retries, token renewals and a change of tenant end; the second half settles conflicts from
 * either side and shows the status card and the conflicts panel as live widgets. Many tests have
 * one shape: a SyncFixture, routes, rows in the outbox, a run, then the checks. A route set later
 * replaces the earlier one for that path, so emptyPulls() comes first and the path under test is
 * overridden after it. Runs, retries and the trigger are process-wide and go on in the background,
 * so tests wait for them with waitUntil() before they check.
 */
#include "sync_run_test.h"

#include "sync_fixture.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/http/http_client.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"
#include "app/core/feature_flags.h"
#include "app/shell_api/section_page.h"
#include "app/shell_api/shell_registry.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_first_write.h"
#include "app/data/sync/sync_conflict_store.h"
#include "app/data/sync/sync_conflicts_panel.h"
#include "app/data/sync/sync_engine.h"
#include "app/data/sync/sync_module.h"
#include "app/data/sync/sync_runner.h"
#include "app/data/sync/sync_status_card.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

// Starts from an object, so an empty list gives {} and not null. A key named twice keeps its last
// value.
Json jsonObject(std::initializer_list<std::pair<const char *, Json>> entries)
{
    Json o = Json::object();
    for (const auto &[k, v] : entries)
        o[k] = v;
    return o;
}

// Counts runs by their request for the client page. A run that ends before the pull is not
// counted, and a client pull of two pages would count twice, so the pages in these tests say that
// there are no more.
int runsSeen(SyncFixture &fx)
{
    return fx.backend().countTo(QStringLiteral("/api/v1/sync/pull/client"));
}

// The settings' two sync cards, one above the other, in a themed page.
struct SyncCardsPage
{
    explicit SyncCardsPage(AppThemeMode mode)
        : controller(mode)
        , theme(&controller, &page)
    {
        page.resize(520, 480);
        auto *column = new QVBoxLayout(&page);
        card = new SyncStatusCard(&page);
        panel = new SyncConflictsPanel(&page);
        column->addWidget(card);
        column->addWidget(panel);
        column->addStretch(1);
    }
    // The order of these members matters: theme is built from the addresses of controller and
    // page, so both must be declared before it. On destruction theme goes first, then page, then
    // controller.
    ThemeController controller;
    QWidget page;
    ThemeProvider theme;
    // Both cards are children of page, which deletes them; these are borrowed pointers.
    SyncStatusCard *card = nullptr;
    SyncConflictsPanel *panel = nullptr;
};

// Writes a conflict row by hand and reads it back, so the caller holds the row as the table has
// it, with the columns not set here at their defaults. One moment serves as first and last time
// seen. The row is looked up by entity id alone, so a test must not store two conflicts with the
// same id under different types.
LocalSyncConflictData storedConflict(SyncFixture &fx, const QString &type, const QString &id, const Json &data,
                                     const DateTime &seen = DateTime::now())
{
    LocalSyncConflictCompanion c;
    c.set(LocalSyncConflictTable::entityType, type)
        .set(LocalSyncConflictTable::entityId, id)
        .set(LocalSyncConflictTable::dataJson, json::dump(data))
        .set(LocalSyncConflictTable::reason, SyncConflictStore::reasonText(nullptr))
        .set(LocalSyncConflictTable::firstSeenAt, seen)
        .set(LocalSyncConflictTable::lastSeenAt, seen);
    fx.insert(c);
    for (auto &row : fx.conflicts())
        if (row.get(LocalSyncConflictTable::entityId) == id)
            return row;
    // qFatal() ends the process and does not return, which is why no value follows it.
    qFatal("conflict not stored");
}

// Client k9, only on this device, with contact c9, follow-up f9 (with c9) and
// sales action a9 (on f9).
void addLocalOnlyClient(SyncFixture &fx)
{
    // The client columns of the three tables below are nullable, so the id is wrapped as an
    // optional once and reused.
    const std::optional<QString> k9(QStringLiteral("k9"));
    LocalClientsCompanion local;
    local.set(LocalClientsTable::id, QStringLiteral("k9")).set(LocalClientsTable::name, QStringLiteral("仅本机"))
        .set(LocalClientsTable::createdAt, DateTime::now());
    fx.insert(local);
    LocalContactsCompanion contact;
    contact.set(LocalContactsTable::id, QStringLiteral("c9")).set(LocalContactsTable::name, QStringLiteral("甲"))
        .set(LocalContactsTable::clientId, k9).set(LocalContactsTable::createdAt, DateTime::now());
    fx.insert(contact);
    LocalFollowupsCompanion followup;
    followup.set(LocalFollowupsTable::id, QStringLiteral("f9")).set(LocalFollowupsTable::companyId, k9)
        .set(LocalFollowupsTable::customerId, std::optional<QString>(QStringLiteral("c9")))
        .set(LocalFollowupsTable::createdAt, DateTime::now());
    fx.insert(followup);
    LocalSalesActionsCompanion action;
    action.set(LocalSalesActionsTable::id, QStringLiteral("a9")).set(LocalSalesActionsTable::clientId, k9)
        .set(LocalSalesActionsTable::followupId, std::optional<QString>(QStringLiteral("f9")))
        .set(LocalSalesActionsTable::actionType, QStringLiteral("call")).set(LocalSalesActionsTable::title, QStringLiteral("回访"))
        .set(LocalSalesActionsTable::status, QStringLiteral("draft")).set(LocalSalesActionsTable::source, QStringLiteral("manual"))
        .set(LocalSalesActionsTable::createdAt, DateTime::now());
    fx.insert(action);
}

} // namespace

void SyncRunTest::fiveWritesGiveOneRun()
{
    SyncFixture fx;
    fx.acceptAllPushes();
    fx.emptyPulls();
    // The 3 s debounce and 1 s gaps, scaled down by ten.
    SyncAutoTrigger::instance().setDelay(std::chrono::milliseconds(300));
    SyncAutoTrigger::instance().start();
    // Writes come 100 ms apart under a delay of 300 ms. After the fifth wait 500 ms have passed
    // and still no run has started, although the first write's 300 ms were over long before: each
    // write starts the wait again.
    for (int i = 0; i < 5; ++i) {
        fx.queue(QStringLiteral("contact"), QStringLiteral("c%1").arg(i), QStringLiteral("create"), jsonObject({{"id", i}}), DateTime::now());
        QTest::qWait(100);
        QCOMPARE(runsSeen(fx), 0);
    }
    QVERIFY(waitUntil([&] { return runsSeen(fx) == 1 && !isSyncRunning(); }));
    // Longer than the delay, so a second run set off by the outbox rows the push removed would
    // have shown itself by now.
    QTest::qWait(400);
    QCOMPARE(runsSeen(fx), 1);
    QVERIFY(fx.outbox().empty());
    // The applier's and the push's own writes never start another run.
    QVERIFY(!SyncAutoTrigger::instance().isPending());
}

void SyncRunTest::callsDuringRunGiveOneExtraRun()
{
    SyncFixture fx;
    fx.emptyPulls();
    FakeReply slow = FakeReply::json(R"({"accepted":1})");
    // The slow answer keeps the first run open while the three further calls arrive.
    slow.delayMs = 200;
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), slow);
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), jsonObject({{"id", "k1"}}), DateTime::now());
    requestSync();
    // The run has to count as running by the time requestSync() returns. Otherwise the next call,
    // made without a turn of the event loop between, would start a second run beside it.
    QVERIFY(isSyncRunning());
    requestSync();
    requestSync();
    requestSync();
    QVERIFY(waitUntil([] { return !isSyncRunning(); }));
    // The first run and one more for all three calls made during it, not four. The extra run is
    // needed because a change queued after the first run had read the outbox would otherwise be
    // left behind.
    QCOMPARE(runsSeen(fx), 2);
    // Off: requestSync does nothing, the manual run still runs a whole run.
    FeatureFlags::setSyncEnabled(false);
    requestSync();
    QVERIFY(!isSyncRunning());
    const SyncResult manual = runTaskValue(syncNowGuarded());
    QCOMPARE(manual.applied, qint64(0));
    QCOMPARE(runsSeen(fx), 3);
}

void SyncRunTest::failedRunQuietsTheTrigger()
{
    SyncFixture fx;
    fx.emptyPulls();
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), FakeReply::json(R"({"detail":"boom"})", 500));
    qint64 clock = DateTime::utc(2024, 5, 1, 9).microsecondsSinceEpoch();
    // The lambda reads the local variable by reference, so adding to clock moves the time the app
    // sees. It has to be taken off again before the variable goes out of scope, which the last
    // line of the test does.
    DateTime::setClockOverride([&clock] { return clock; });
    SyncAutoTrigger::instance().setDelay(std::chrono::milliseconds(50));
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), jsonObject({{"id", "k1"}}), DateTime::now());
    requestSync();
    requestSync(); // asked again during the failing run: still no further run
    QVERIFY(waitUntil([] { return !isSyncRunning(); }));
    QVERIFY(lastSyncFailureAt().has_value());
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/push")), 1);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("syncNow 失败（outbox 保留，下次重试）: SyncException: Push failed: 500")), 1);

    // Ten seconds after the failure is inside the 30 s quiet period. The wait of 200 ms is four
    // times the trigger's delay, so the count staying at 1 means the write was held back and not
    // merely late.
    clock += 10'000'000;
    fx.queue(QStringLiteral("client"), QStringLiteral("k2"), QStringLiteral("update"), jsonObject({{"id", "k2"}}), DateTime::now());
    QTest::qWait(200);
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/push")), 1);

    // Now 40 s after the failure, so the quiet period is over. The backend is put right before the
    // write, and the push that follows is the second in the count, which still includes the failed
    // one. Its success clears the time of the last failure.
    clock += 30'000'000;
    fx.acceptAllPushes();
    fx.queue(QStringLiteral("client"), QStringLiteral("k3"), QStringLiteral("update"), jsonObject({{"id", "k3"}}), DateTime::now());
    QVERIFY(waitUntil([&] { return fx.backend().countTo(QStringLiteral("/api/v1/sync/push")) == 2 && !isSyncRunning(); }));
    QVERIFY(!lastSyncFailureAt().has_value());
    DateTime::setClockOverride({});
}

// After a failed run nothing retried until a restart, a space switch or the button.
void SyncRunTest::failedPushIsRetriedWithoutAUserAction()
{
    SyncFixture fx;
    fx.emptyPulls();
    // First wait 20 ms, longest wait 40 ms. The three failures below are followed by waits of 20,
    // 40 and again 40 ms, since doubling 40 would go past the cap; hence one log line with 0.02
    // and two with 0.04.
    setSyncRetryDelays(std::chrono::milliseconds(20), std::chrono::milliseconds(40));
    const FakeReply fail = FakeReply::json(R"({"detail":"boom"})", 503);
    // The answers are used up in order, so exactly the fourth push is taken and empties the
    // outbox.
    fx.backend().routeSequence("POST", QStringLiteral("/api/v1/sync/push"),
                               {fail, fail, fail, FakeReply::json(R"({"accepted":1})")});
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), jsonObject({{"id", "k1"}}), DateTime::now());
    requestSync();
    QVERIFY(waitUntil([&] { return fx.backend().countTo(QStringLiteral("/api/v1/sync/push")) == 4 && !isSyncRunning(); }));
    QVERIFY(fx.outbox().empty());
    QVERIFY(!pendingSyncRetry());
    // The quiet period, then doubling up to the cap.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("同步失败，0.02 秒后重试（outbox 剩余 1）")), 1);
    QCOMPARE(SyncFixture::logCount(QStringLiteral("同步失败，0.04 秒后重试（outbox 剩余 1）")), 2);

    // Regression: a failed pull with nothing queued was never retried (a new device's first pull that timed out
    // left an empty client list until the user wrote, restarted or pressed the button).
    const QString pullClient = QStringLiteral("/api/v1/sync/pull/client");
    fx.backend().routeSequence("GET", pullClient, {FakeReply::json("{}", 500), FakeReply::json(pageJson(Json::array()))});
    // Forgets the requests of the first half, so that the count of 2 below means the failed pull
    // and its one retry.
    fx.backend().clearRequests();
    QVERIFY(!runTaskValue(runSyncOnce()));
    QVERIFY(pendingSyncRetry());
    QVERIFY(!lastSyncFailureMessage().isEmpty());
    QVERIFY(waitUntil([&] { return fx.backend().countTo(pullClient) == 2 && !isSyncRunning(); }));
    QVERIFY(!lastSyncFailureAt().has_value());
    QVERIFY(lastSyncFailureMessage().isEmpty());
    QVERIFY(!pendingSyncRetry());
    // The success in between put the wait back to its start: this failure logs 0.02 s and not
    // 0.04. The outbox count of 0 in the text tells the line apart from those of the first half,
    // which had one row waiting.
    QCOMPARE(SyncFixture::logCount(QStringLiteral("同步失败，0.02 秒后重试（outbox 剩余 0）")), 1);
}

// Regression: a full disk stopped the run under SQLite's own words; its reason
// reads as every save's does, and the run goes through once there is room.
void SyncRunTest::fullDiskStopsTheRunWithItsReason()
{
    SyncFixture fx;
    fx.emptyPulls();
    Json record = clientRecord(QStringLiteral("k1"), QStringLiteral("云端客户"));
    record["notes"] = json::toStd(QString(20000, QChar(0x8bb0))); // more than the pages left
    Json change = Json::object();
    change["op"] = "update";
    change["data"] = record;
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"), FakeReply::json(pageJson(Json::array({change}))));
    // From here the database may not grow. The notes hold 20,000 characters of three UTF-8 bytes
    // each, about 60 KB, so writing the record runs out of room as it would on a full disk.
    QVERIFY(runTask(fx.db()->capGrowth(0)));
    QVERIFY(!runTaskValue(runSyncOnce()));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("syncNow 失败（outbox 保留，下次重试）: ") + kDiskFullMessage), 1);
    QVERIFY(lastSyncFailureAt().has_value());
    // The record that did not fit must leave no row behind, not even one without its notes.
    QVERIFY(fx.rows(LocalClientsTable::def).empty());

    // With room again the same run succeeds without further help. The route gives the same page to
    // every request, so k1 arrives a second time and is stored.
    QVERIFY(runTask(fx.db()->capGrowth(1'000'000)));
    QVERIFY(runTaskValue(runSyncOnce()));
    QCOMPARE(fx.rows(LocalClientsTable::def).size(), size_t(1));
}

void SyncRunTest::writeAfterAFailureGoesOutOnTheRetry_data()
{
    QTest::addColumn<bool>("queuedAtFailure");
    QTest::newRow("failed push, a change queued") << true;
    // Regression: the failure left no retry, and the held-back write waited for the next write or a restart.
    QTest::newRow("failed pull, nothing queued") << false;
}

void SyncRunTest::writeAfterAFailureGoesOutOnTheRetry()
{
    QFETCH(bool, queuedAtFailure);
    SyncFixture fx;
    const QString push = QStringLiteral("/api/v1/sync/push");
    fx.emptyPulls();
    if (queuedAtFailure) {
        fx.backend().route("POST", push, FakeReply::json(R"({"detail":"boom"})", 500));
        fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), jsonObject({{"id", "k1"}}), DateTime::now());
    } else {
        fx.acceptAllPushes();
        fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"), FakeReply::json("{}", 500));
    }
    // The 30 s quiet period on a settable clock; the retry's 30 s scaled down.
    qint64 clock = DateTime::utc(2024, 5, 1, 9).microsecondsSinceEpoch();
    DateTime::setClockOverride([&clock] { return clock; });
    // Two kinds of time are at work. The quiet period is read from the clock override and moves
    // only when the test adds to it; the retry waits 1000 ms of real time. The trigger's 20 ms
    // must stay well below that, so that the trigger has fired and been turned away before the
    // retry comes.
    setSyncRetryDelays(std::chrono::milliseconds(1000), std::chrono::milliseconds(1000));
    SyncAutoTrigger::instance().setDelay(std::chrono::milliseconds(20));
    SyncAutoTrigger::instance().start();
    QVERIFY(!runTaskValue(runSyncOnce()));
    QVERIFY(pendingSyncRetry().has_value());
    // Taken as a base instead of a fixed number, because the two rows get here in different ways:
    // in one it was the push that failed, in the other the pull.
    const int pushesBefore = fx.backend().countTo(push);

    // The backend is well again before k2 is written. What holds the write back can then only be
    // the quiet period, not another failure.
    fx.acceptAllPushes();
    fx.emptyPulls();
    clock += 10'000'000;
    fx.queue(QStringLiteral("client"), QStringLiteral("k2"), QStringLiteral("update"), jsonObject({{"id", "k2"}}), DateTime::now());
    // Once the trigger is no longer pending it has fired and made its decision. Checked earlier,
    // the lines below would also pass for a trigger that was still counting down.
    QVERIFY(waitUntil([] { return !SyncAutoTrigger::instance().isPending(); }));
    // Held back by the quiet period, with a retry waiting for it.
    QVERIFY(!isSyncRunning());
    QVERIFY(pendingSyncRetry().has_value());
    QCOMPARE(fx.backend().countTo(push), pushesBefore);

    // No further write and no step of the clock from here on: the run that empties the outbox
    // comes from the waiting retry.
    QVERIFY(waitUntil([&] { return fx.outbox().empty() && !isSyncRunning(); }));
    const auto pushes = fx.backend().requestsTo(push);
    QCOMPARE(pushes.size(), pushesBefore + 1);
    const Json body = json::parse(pushes.last().body).value_or(Json::object());
    QStringList sent;
    for (const auto &change : body["changes"])
        sent.append(QString::fromStdString(change["id"].get<std::string>()));
    sent.sort();
    // After a failed push k1 is still queued and goes out in the same request as k2; after a
    // failed pull k2 is alone. The ids were sorted because their order in the request is not what
    // is checked here.
    const QStringList expected = queuedAtFailure ? QStringList{QStringLiteral("k1"), QStringLiteral("k2")}
                                                 : QStringList{QStringLiteral("k2")};
    QCOMPARE(sent, expected);
    QVERIFY(!lastSyncFailureAt().has_value());
    QVERIFY(!pendingSyncRetry());
}

// Regression: one answer that left a change out failed every run, 5 minutes apart, without end and without a word.
void SyncRunTest::shortPushAnswerRetriesUntilTheCapThenWaits()
{
    SyncFixture fx;
    fx.emptyPulls();
    // Retries far enough out that none fires by itself here; the runs are driven by hand.
    setSyncRetryDelays(std::chrono::hours(1), std::chrono::hours(1));
    // Takes everything but k1, which it never counts.
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), [](const RecordedRequest &r) {
        const Json body = *json::parse(r.body);
        // Adds 1 for each change other than k1. A group that holds k1 alone is answered with
        // accepted 0 and rejected 0, one short of what was sent, which is neither a success nor a
        // refusal of that change.
        qint64 accepted = 0;
        for (const auto &c : body["changes"])
            accepted += c["id"] != "k1";
        return FakeReply::json(json::dumpBytes(jsonObject({{"accepted", accepted}, {"rejected", 0}})));
    });
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), jsonObject({{"id", "k1"}, {"name", "甲"}}),
             DateTime::now());
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("create"), jsonObject({{"id", "c1"}}), DateTime::now());
    // A change the answer leaves out does not fail the run: it returns true, the contact is taken,
    // the pull takes place and k1 alone stays queued.
    QVERIFY(runTaskValue(runSyncOnce()));
    // The run went on: the later group and the pull.
    QCOMPARE(fx.outbox().size(), size_t(1));
    QCOMPARE(runsSeen(fx), 1);
    QCOMPARE(runTaskValue(readSyncStatus()).unconfirmedCount, qint64(1));
    // The run above was attempt 1, so the loop starts at 2 and ends with the attempt that reaches
    // the cap; a cap of 3 would mean two rounds here and three runs in all. The checks stand
    // before the run of each round, because the last run is the one that ends the retries and
    // records the conflict.
    for (qint64 attempt = 2; attempt <= SyncEngine::maxUnaccountedAttempts; ++attempt) {
        QVERIFY(pendingSyncRetry());
        QVERIFY(fx.conflicts().empty());
        QVERIFY(runTaskValue(runSyncOnce()));
    }
    // At the cap it waits as a conflict: no more retries of its own.
    QVERIFY(!pendingSyncRetry());
    QCOMPARE(fx.conflicts().size(), size_t(1));
    // The change itself is not thrown away: its row stays in the outbox with the attempts at the
    // cap, beside the conflict that now speaks for it.
    QCOMPARE(fx.outbox().front().get(LocalSyncOutboxTable::attempts), SyncEngine::maxUnaccountedAttempts);
    QCOMPARE(runsSeen(fx), int(SyncEngine::maxUnaccountedAttempts));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("syncNow 失败")), 0);
    // Reported as a conflict, k1 no longer counts as unconfirmed, so the user is not told of it
    // twice.
    QCOMPARE(runTaskValue(readSyncStatus()).unconfirmedCount, qint64(0));
}

// The start-up run went out with the expired token while the shared client renewed it: push 401, no retry.
void SyncRunTest::unauthorizedRunWaitsForTheTokenRenewal()
{
    SyncFixture fx;
    fx.emptyPulls();
    ApiClient::instance().session().isLoggedIn = true;
    runTask(saveRefreshToken(QStringLiteral("r1")));
    FakeReply renewed = FakeReply::json(R"({"success":true,"access_token":"tok-2","refresh_token":"r2"})");
    // Holds the renewal open for 300 ms, the span in which the sync run must send its push with
    // the old token.
    renewed.delayMs = 300;
    fx.backend().route("POST", QStringLiteral("/api/v1/auth/refresh"), renewed);
    // Goes by the token a request carries and not by how many came before, so a request with the
    // expired token gets its 401 however late it arrives.
    auto onlyNewToken = [](const RecordedRequest &r, const QByteArray &ok) {
        return r.header("Authorization") == "Bearer tok-2" ? FakeReply::json(ok) : FakeReply::json(R"({"detail":"expired"})", 401);
    };
    fx.backend().route("GET", QStringLiteral("/api/v1/me"), [&](const RecordedRequest &r) { return onlyNewToken(r, "{}"); });
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"),
                       [&](const RecordedRequest &r) { return onlyNewToken(r, R"({"accepted":1})"); });
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), jsonObject({{"id", "k1"}}), DateTime::now());

    // The shared client asks first, meets the 401 and starts the renewal. Waiting for the refresh
    // request to reach the backend puts the sync run inside that renewal; started sooner, the run
    // could be the one to begin it, which is another case.
    auto shared = ServiceLocator::sharedClient().get(QStringLiteral("/api/v1/me"));
    QVERIFY(waitUntil([&] { return fx.backend().countTo(QStringLiteral("/api/v1/auth/refresh")) == 1; }));
    QVERIFY(runTaskValue(runSyncOnce()));
    const auto pushes = fx.backend().requestsTo(QStringLiteral("/api/v1/sync/push"));
    // One push with the old token and one with the new. Had the run tried again at once instead of
    // waiting, the second would have carried tok-1 too and been answered 401.
    QCOMPARE(pushes.size(), 2);
    QCOMPARE(pushes[0].header("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(pushes[1].header("Authorization"), QByteArray("Bearer tok-2"));
    QVERIFY(fx.outbox().empty());
    QCOMPARE(runTaskValue(std::move(shared)).status, 200);
}

void SyncRunTest::unauthorizedRunRenewsTheToken_data()
{
    QTest::addColumn<bool>("renewalTaken");
    QTest::addColumn<bool>("sharedClientToo");
    // Regression: with the stored token expired every push answered 401 and nothing renewed it while the app sat idle.
    QTest::newRow("renewed, sync alone") << true << false;
    QTest::newRow("renewed, one renewal shared with the shared client") << true << true;
    QTest::newRow("renewal refused ends the session") << false << false;
}

void SyncRunTest::unauthorizedRunRenewsTheToken()
{
    QFETCH(bool, renewalTaken);
    QFETCH(bool, sharedClientToo);
    SyncFixture fx;
    fx.emptyPulls();
    // Set by hand so that there is a session for a refused renewal to end, which the last row
    // checks through isLoggedIn().
    ApiClient::instance().session().isLoggedIn = true;
    runTask(saveRefreshToken(QStringLiteral("r1")));
    FakeReply renewed = renewalTaken ? FakeReply::json(R"({"success":true,"access_token":"tok-2","refresh_token":"r2"})")
                                     : FakeReply::json(R"({"detail":"refresh token expired"})", 401);
    renewed.delayMs = 100;
    fx.backend().route("POST", QStringLiteral("/api/v1/auth/refresh"), renewed);
    auto onlyNewToken = [](const RecordedRequest &r, const QByteArray &ok) {
        return r.header("Authorization") == "Bearer tok-2" ? FakeReply::json(ok) : FakeReply::json(R"({"detail":"expired"})", 401);
    };
    fx.backend().route("GET", QStringLiteral("/api/v1/me"), [&](const RecordedRequest &r) { return onlyNewToken(r, "{}"); });
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"),
                       [&](const RecordedRequest &r) { return onlyNewToken(r, R"({"accepted":1})"); });
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), jsonObject({{"id", "k1"}}), DateTime::now());

    // The sync run meets its 401 first; the shared client's own 401 joins the renewal the run started.
    auto run = runSyncOnce();
    // Filled in one row only. The task is kept so that its answer can be awaited at the end, while
    // the backend is still there to give it.
    std::optional<QCoro::Task<HttpResponse>> shared;
    if (sharedClientToo) {
        QVERIFY(waitUntil([&] { return fx.backend().countTo(QStringLiteral("/api/v1/auth/refresh")) == 1; }));
        shared.emplace(ServiceLocator::sharedClient().get(QStringLiteral("/api/v1/me")));
    }
    const bool ok = runTaskValue(std::move(run));
    QCOMPARE(ok, renewalTaken);
    // One refresh request in each row, including the one where two clients met a 401.
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/auth/refresh")), 1);
    const auto pushes = fx.backend().requestsTo(QStringLiteral("/api/v1/sync/push"));
    // Without a new token there is nothing to try again with, so a refused renewal leaves it at
    // one push and the change stays queued for a later session.
    QCOMPARE(pushes.size(), renewalTaken ? 2 : 1);
    QCOMPARE(pushes[0].header("Authorization"), QByteArray("Bearer tok-1"));
    if (renewalTaken) {
        QCOMPARE(pushes[1].header("Authorization"), QByteArray("Bearer tok-2"));
        QVERIFY(fx.outbox().empty());
        QVERIFY(ApiClient::instance().isLoggedIn());
    } else {
        QCOMPARE(fx.outbox().size(), size_t(1));
        // The session may end a little after the run has returned, so this waits instead of
        // checking once.
        QVERIFY(waitUntil([] { return !ApiClient::instance().isLoggedIn(); }));
    }
    if (shared)
        QCOMPARE(runTaskValue(std::move(*shared)).status, 200);
}

void SyncRunTest::runStopsWithoutWritingAfterTenantSwitch()
{
    SyncFixture fx;
    fx.emptyPulls();
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), jsonObject({{"id", "k1"}}), DateTime::now());
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), [](const RecordedRequest &) {
        // The user switches space while the request is out.
        resetRepositoriesForTenant(QStringLiteral("t2"));
        return FakeReply::json(R"({"accepted":1})");
    });
    // The run gives false because the space it started in is no longer the open one. That is a
    // stop and not a failure: no failure time is kept, which would otherwise hold back the next
    // runs through the quiet period.
    QVERIFY(!runTaskValue(runSyncOnce()));
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/sync/pull/client")), 0);
    QVERIFY(!lastSyncFailureAt().has_value());
    // Back to t1 first, because the fixture reads the current tenant's database; asked while t2
    // was open, the next two checks would look at the wrong space.
    resetRepositoriesForTenant(QStringLiteral("t1"));
    // The backend had accepted k1, yet the row is still queued: after the switch the run writes
    // nothing, not even the clean-up of its own push. The change simply goes out once more with a
    // later run.
    QCOMPARE(fx.outbox().size(), size_t(1));
    QVERIFY(!fx.meta(QStringLiteral("last_sync_at")));
}

void SyncRunTest::keptOriginalsNeverLeaveTheDevice()
{
    // Thumbnail-only mode keeps originals on the device: a run used to upload
    // every row linked to a cloud id.
    SyncFixture fx;
    fx.emptyPulls();
    // The new id in the name gives each run of the test a directory of its own, which can be
    // removed whole at the end.
    const QString dir = QDir::temp().filePath(QStringLiteral("corvana-sync-") + newId());
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/a.png"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("PNGDATA");
    f.close();
    LocalScreenshotsCompanion row;
    row.set(LocalScreenshotsTable::id, QStringLiteral("s1"))
        .set(LocalScreenshotsTable::localPath, f.fileName())
        .set(LocalScreenshotsTable::hash, QStringLiteral("h1"))
        .set(LocalScreenshotsTable::sizeBytes, qint64(7))
        .set(LocalScreenshotsTable::createdAt, DateTime::utc(2024, 5, 1));
    fx.insert(row);
    // The route would take the upload. A run that did send the original would then be caught by
    // the count below and not by some failure further on.
    fx.backend().route("POST", QStringLiteral("/api/v1/parse/s1/original"), FakeReply::json("{}"));
    QVERIFY(runTaskValue(runSyncOnce()));
    QCOMPARE(fx.backend().countTo(QStringLiteral("/api/v1/parse/s1/original")), 0);
    const auto rows = runTaskValue(fx.db()->selectRows<LocalScreenshotsTable>(LocalQuery::of<LocalScreenshotsTable>()));
    QCOMPARE(rows.front().get(LocalScreenshotsTable::syncStatus), QStringLiteral("local"));
    // The time of the last sync shows that the run got to its end, so the upload is missing by
    // rule and not because the run stopped early.
    QVERIFY(fx.meta(QStringLiteral("last_sync_at")).has_value());
    QDir(dir).removeRecursively();
}

void SyncScreensTest::keepMineSettlesOrReportsSettled()
{
    SyncFixture fx;
    // A conflict without a row in the outbox: there is no local change left that could be pushed,
    // so the conflict is cleared and no request goes out.
    const auto lonely = storedConflict(fx, QStringLiteral("contact"), QStringLiteral("c0"), jsonObject({{"name", "甲"}}));
    // Regression: with nothing left to push it reported an overwrite of the cloud.
    QCOMPARE(runTaskValue(forcePushConflict(lonely)), ConflictOutcome::alreadySettled);
    QVERIFY(fx.conflicts().empty());
    QCOMPARE(fx.backend().requests().size(), 0);

    const DateTime t = DateTime::utc(2024, 5, 1, 9);
    // Two edits of one contact, a second apart, as two rows. The forced push must send the later
    // one alone in first place, which the check for v equal to 2 reads back from the request.
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("update"), jsonObject({{"id", "c1"}, {"v", 1}}), t, t);
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("update"), jsonObject({{"id", "c1"}, {"v", 2}}), t.addSeconds(1), t.addSeconds(1));
    const auto conflict = storedConflict(fx, QStringLiteral("contact"), QStringLiteral("c1"), jsonObject({{"name", "甲"}}));
    auto db = fx.db();
    fx.backend().routeSequence("POST", QStringLiteral("/api/v1/sync/push"),
                               {FakeReply::json(R"({"accepted":0,"rejected":1,"conflicts":[{"entity_id":"c1","reason":"project_not_synced"}]})")});
    QCOMPARE(runTaskValue(forcePushConflict(conflict)), ConflictOutcome::rejected);
    // The fresh conflict row counts no attempts, so one refusal makes it 1. The conflict stays in
    // the table, which is what lets the same one be pushed again below.
    QCOMPARE(fx.conflicts().front().get(LocalSyncConflictTable::attempts), qint64(1));
    const Json sent = *json::parse(fx.backend().requests().back().body);
    QVERIFY(sent["force"] == Json(true));
    QCOMPARE(sent["changes"][0]["v"].get<int>(), 2);

    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), [db, t](const RecordedRequest &) {
        // An edit queued while the forced push is out stays for the next run.
        auto task = db->insert(newOutboxEntry(t.addSeconds(5), QStringLiteral(R"({"id":"c1","v":3})"), QStringLiteral("c1"),
                                              QStringLiteral("contact"), QStringLiteral("later"), QStringLiteral("update"), t.addSeconds(5)));
        (void)task;
        FakeReply reply = FakeReply::json(R"({"accepted":1})");
        // The handler cannot wait for the insert it has started, so the answer is held for 100 ms
        // to let the new row land while the push is still out.
        reply.delayMs = 100;
        return reply;
    });
    QCOMPARE(runTaskValue(forcePushConflict(conflict)), ConflictOutcome::accepted);
    QVERIFY(fx.conflicts().empty());
    // The two rows with v 1 and v 2 are settled by the accepted push, while the row with v 3
    // stays. Clearing by entity id alone would have taken it along and lost an edit the cloud
    // never saw.
    const auto left = fx.outbox();
    QCOMPARE(left.size(), size_t(1));
    QCOMPARE(left.front().get(LocalSyncOutboxTable::id), QStringLiteral("later"));
}

void SyncScreensTest::takeCloudFetchesTheCloudVersion()
{
    SyncFixture fx;
    fx.setMeta(QStringLiteral("client_cursor"), QStringLiteral("2024-09-01T00:00:00Z"));
    LocalClientsCompanion local;
    local.set(LocalClientsTable::id, QStringLiteral("k1")).set(LocalClientsTable::name, QStringLiteral("本地改名"))
        .set(LocalClientsTable::createdAt, DateTime::now());
    fx.insert(local);
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"),
             jsonObject({{"id", "k1"}, {"updated_at", "2024-08-01T00:00:00Z"}}), DateTime::now());
    const auto conflict = storedConflict(fx, QStringLiteral("client"), QStringLiteral("k1"), jsonObject({{"name", "本地改名"}}));
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"), [](const RecordedRequest &r) {
        // The cloud's version is older than the cursor: only a pull from the start brings it.
        if (!r.query(QStringLiteral("since")).isEmpty())
            return FakeReply::json(pageJson(Json::array()));
        Json change = Json::object();
        change["op"] = "update";
        // The cloud's version is dated 1 July, before both the cursor of 1 September and the
        // queued local edit of 1 August. An ordinary pull would not bring it, and by age the local
        // edit would win.
        change["data"] = clientRecord(QStringLiteral("k1"), QStringLiteral("云端名"), QStringLiteral("2024-07-01T00:00:00Z"));
        return FakeReply::json(pageJson(Json::array({change})));
    });
    QCOMPARE(runTaskValue(takeCloudConflict(conflict)), ConflictOutcome::accepted);
    QVERIFY(fx.outbox().empty());
    QVERIFY(fx.conflicts().empty());
    const auto rows = runTaskValue(fx.db()->selectRows<LocalClientsTable>(LocalQuery::of<LocalClientsTable>()));
    // The cloud's name stands although the local edit was the later one: the user's choice
    // overrides the comparison of times.
    QCOMPARE(rows.front().get(LocalClientsTable::name), QStringLiteral("云端名"));
    // The cursor still stands at 1 September. Left at the start, or set to the time of the fetched
    // record, it would make the next run pull again what this device already has.
    QCOMPARE(fx.meta(QStringLiteral("client_cursor")), std::optional<QString>(QStringLiteral("2024-09-01T00:00:00Z")));
    // Settled elsewhere meanwhile: said so.
    const auto again = storedConflict(fx, QStringLiteral("client"), QStringLiteral("k1"), jsonObject({}));
    QCOMPARE(runTaskValue(takeCloudConflict(again)), ConflictOutcome::alreadySettled);
}

// Taking the cloud's side of a create it never accepted left a local-only row with nothing queued.
void SyncScreensTest::takeCloudOfARejectedCreateRemovesTheLocalRow()
{
    SyncFixture fx;
    LocalClientsCompanion local;
    local.set(LocalClientsTable::id, QStringLiteral("k9")).set(LocalClientsTable::name, QStringLiteral("仅本机"))
        .set(LocalClientsTable::createdAt, DateTime::now());
    fx.insert(local);
    LocalContractsCompanion contract;
    contract.set(LocalContractsTable::id, QStringLiteral("h9")).set(LocalContractsTable::clientId, QStringLiteral("k9"))
        .set(LocalContractsTable::title, QStringLiteral("合同"))
        .set(LocalContractsTable::createdAt, DateTime::now());
    fx.insert(contract);
    // The queued create is the sign that the cloud has never had k9; an update would mean that
    // there is a cloud version to go back to.
    fx.queue(QStringLiteral("client"), QStringLiteral("k9"), QStringLiteral("create"), jsonObject({{"id", "k9"}, {"name", "仅本机"}}),
             DateTime::now());
    const auto conflict = storedConflict(fx, QStringLiteral("client"), QStringLiteral("k9"), jsonObject({{"name", "仅本机"}}));
    // The page is not empty but holds another client. The missing k9 is thus an answer about k9
    // and not a sign of a pull that brought nothing, and k1 is stored on the way.
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"),
                       FakeReply::json(pageJson(Json::array({Json{{"op", "update"}, {"data", clientRecord(QStringLiteral("k1"), QStringLiteral("别的"))}}}))));
    QCOMPARE(runTaskValue(takeCloudConflict(conflict)), ConflictOutcome::accepted);
    QVERIFY(fx.outbox().empty());
    QVERIFY(fx.conflicts().empty());
    const auto clients = fx.rows(LocalClientsTable::def);
    QCOMPARE(clients.size(), size_t(1)); // only the cloud's k1
    // The contract belonged to k9 and goes with it; left behind, it would point at a client that
    // exists nowhere.
    QVERIFY(fx.rows(LocalContractsTable::def).empty());
}

// A never-accepted client goes with everything hanging off it, as a pulled delete
// takes it: nothing is queued for the cloud, which never had any of it.
void SyncScreensTest::takeCloudOfARejectedClientCreateCascadesLikeAPulledDelete()
{
    SyncFixture fx;
    addLocalOnlyClient(fx);
    LocalProjectsCompanion deal;
    deal.set(LocalProjectsTable::id, QStringLiteral("d9")).set(LocalProjectsTable::clientId, QStringLiteral("k9"))
        .set(LocalProjectsTable::name, QStringLiteral("默认商机")).set(LocalProjectsTable::createdAt, DateTime::now());
    fx.insert(deal);
    // Two pending items that differ in the contact they were matched to. p9 points at c9, which
    // goes with the client; p1 points at another contact and catches a clean-up that would empty
    // the whole table.
    for (const auto &[id, matched] : {std::pair{QStringLiteral("p9"), QStringLiteral("c9")}, std::pair{QStringLiteral("p1"), QStringLiteral("other")}}) {
        LocalPendingItemsCompanion item;
        item.set(LocalPendingItemsTable::id, id).set(LocalPendingItemsTable::screenshotId, QStringLiteral("s"))
            .set(LocalPendingItemsTable::status, QStringLiteral("pending")).set(LocalPendingItemsTable::createdAt, DateTime::now())
            .set(LocalPendingItemsTable::matchedContactId, std::optional<QString>(matched));
        fx.insert(item);
    }
    fx.queue(QStringLiteral("client"), QStringLiteral("k9"), QStringLiteral("create"), jsonObject({{"id", "k9"}, {"name", "仅本机"}}),
             DateTime::now());
    const auto conflict = storedConflict(fx, QStringLiteral("client"), QStringLiteral("k9"), jsonObject({{"name", "仅本机"}}));
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"),
                       FakeReply::json(pageJson(Json::array({Json{{"op", "update"}, {"data", clientRecord(QStringLiteral("k1"), QStringLiteral("别的"))}}}))));
    QCOMPARE(runTaskValue(takeCloudConflict(conflict)), ConflictOutcome::accepted);
    // Only the client's own create was queued, so an empty outbox shows two things: that create is
    // gone, and removing the contact, follow-up and deal has queued no deletes for the cloud.
    QVERIFY(fx.outbox().empty());
    QVERIFY(fx.conflicts().empty());
    const auto clients = runTaskValue(fx.db()->selectRows<LocalClientsTable>(LocalQuery::of<LocalClientsTable>()));
    QCOMPARE(clients.size(), size_t(1));
    QCOMPARE(clients.front().get(LocalClientsTable::id), QStringLiteral("k1"));
    QVERIFY(fx.rows(LocalContactsTable::def).empty());
    QVERIFY(fx.rows(LocalFollowupsTable::def).empty());
    QVERIFY(fx.rows(LocalProjectsTable::def).empty());
    // What was matched to the removed contact goes too; the rest stays.
    const auto items = runTaskValue(fx.db()->selectRows<LocalPendingItemsTable>(LocalQuery::of<LocalPendingItemsTable>()));
    QCOMPARE(items.size(), size_t(1));
    QCOMPARE(items.front().get(LocalPendingItemsTable::id), QStringLiteral("p1"));
    // The sales action stays, off the client and the follow-up, with the name to show.
    const auto actions = runTaskValue(fx.db()->selectRows<LocalSalesActionsTable>(LocalQuery::of<LocalSalesActionsTable>()));
    QCOMPARE(actions.size(), size_t(1));
    // The client and the follow-up are both gone, so the action must refer to neither. The name is
    // copied into the snapshot column because it can no longer be looked up by id.
    QVERIFY(!actions.front().get(LocalSalesActionsTable::clientId).has_value());
    QVERIFY(!actions.front().get(LocalSalesActionsTable::followupId).has_value());
    QCOMPARE(actions.front().get(LocalSalesActionsTable::clientNameSnapshot), std::optional<QString>(QStringLiteral("仅本机")));
}

// Regression: a child's own queued create stayed for good after its never-accepted client was taken from the cloud.
void SyncScreensTest::takeCloudOfAClientSettlesItsChildrenToo()
{
    SyncFixture fx;
    addLocalOnlyClient(fx);
    const DateTime t = DateTime::now().addSeconds(-10);
    // Here the children have creates of their own in the outbox, unlike in the test before. Pushed
    // after the client is gone, each would name a client_id the cloud does not know.
    fx.queue(QStringLiteral("client"), QStringLiteral("k9"), QStringLiteral("create"), jsonObject({{"id", "k9"}, {"name", "仅本机"}}), t);
    fx.queue(QStringLiteral("contact"), QStringLiteral("c9"), QStringLiteral("create"), jsonObject({{"id", "c9"}, {"client_id", "k9"}}), t);
    fx.queue(QStringLiteral("followup"), QStringLiteral("f9"), QStringLiteral("create"), jsonObject({{"id", "f9"}, {"client_id", "k9"}}), t);
    fx.queue(QStringLiteral("sales_action"), QStringLiteral("a9"), QStringLiteral("create"),
             jsonObject({{"id", "a9"}, {"client_id", "k9"}}), t);
    // An unrelated change stays queued.
    fx.queue(QStringLiteral("contact"), QStringLiteral("c1"), QStringLiteral("update"), jsonObject({{"id", "c1"}, {"client_id", "k1"}}), t);
    const auto conflict = storedConflict(fx, QStringLiteral("client"), QStringLiteral("k9"), jsonObject({{"name", "仅本机"}}));
    (void)storedConflict(fx, QStringLiteral("followup"), QStringLiteral("f9"), jsonObject({{"summary", "x"}}));
    fx.backend().route("GET", QStringLiteral("/api/v1/sync/pull/client"), FakeReply::json(pageJson(Json::array())));
    QCOMPARE(runTaskValue(takeCloudConflict(conflict)), ConflictOutcome::accepted);
    // The follow-up's own conflict goes together with the client's, although only the client's was
    // handed in.
    QVERIFY(fx.conflicts().empty());
    QStringList left;
    for (const auto &row : fx.outbox())
        left << row.get(LocalSyncOutboxTable::entityType) + QLatin1Char('/') + row.get(LocalSyncOutboxTable::entityId) + QLatin1Char('/')
                    + row.get(LocalSyncOutboxTable::op);
    // The creates of c9 and f9 went with their records. The update of c1 belongs to another client
    // and is untouched, and a9 keeps a create because its record stays on the device.
    QCOMPARE(left, (QStringList{QStringLiteral("contact/c1/update"), QStringLiteral("sales_action/a9/create")}));
    // The action that stays goes out as it now is, off the client.
    const auto requeued = *json::parse(fx.outbox().back().get(LocalSyncOutboxTable::dataJson));
    QVERIFY(requeued["client_id"].is_null());
    QVERIFY(requeued["client_name_snapshot"] == "仅本机");
    // Still a create and not an update, since the cloud has no a9 that could be updated.
    QVERIFY(requeued["op"] == "create");
}

void SyncScreensTest::oldConflictsArePurged()
{
    SyncFixture fx;
    (void)storedConflict(fx, QStringLiteral("contact"), QStringLiteral("old"), jsonObject({}), DateTime::now().addSeconds(-31LL * 86400));
    (void)storedConflict(fx, QStringLiteral("contact"), QStringLiteral("new"), jsonObject({}), DateTime::now().addSeconds(-3600));
    (void)storedConflict(fx, QStringLiteral("contact"), QStringLiteral("newest"), jsonObject({}));
    // The three conflicts are 31 days, one hour and no time old. Listing them leaves out the
    // first, and the order is newest first, so the front is the one stored last.
    const auto listed = runTaskValue(SyncConflictStore(fx.db()).list());
    QCOMPARE(listed.size(), size_t(2));
    QCOMPARE(listed.front().get(LocalSyncConflictTable::entityId), QStringLiteral("newest"));
}

void SyncScreensTest::statusLineTexts_data()
{
    // A value below zero stands for no last sync at all: the test then leaves lastSyncAt unset,
    // and the size of the number has no effect.
    QTest::addColumn<qint64>("agoSeconds");
    QTest::addColumn<qint64>("pending");
    QTest::addColumn<QString>("text");
    QTest::newRow("never, empty") << qint64(-1) << qint64(0) << QStringLiteral("尚未同步");
    QTest::newRow("never, two waiting") << qint64(-1) << qint64(2) << QStringLiteral("尚未同步 · 待同步 2 条");
    // One second short of a minute, the last value before minutes are counted.
    QTest::newRow("59 s") << qint64(59) << qint64(0) << QStringLiteral("刚刚 · 数据已同步");
    QTest::newRow("future") << qint64(-100) << qint64(0) << QStringLiteral("尚未同步");
    // 330 seconds are five and a half minutes; the half is cut off, not rounded up.
    QTest::newRow("5 min") << qint64(5 * 60 + 30) << qint64(0) << QStringLiteral("5 分钟前 · 数据已同步");
    // 3660 seconds are one hour and one minute, and the text keeps the whole hour alone.
    QTest::newRow("61 min") << qint64(61 * 60) << qint64(3) << QStringLiteral("1 小时前 · 待同步 3 条");
    // Past a day the text gives the date and time of the sync itself, here the fixed moment set in
    // the test, with month and day unpadded and the hour padded.
    QTest::newRow("25 h") << qint64(25 * 3600) << qint64(1) << QStringLiteral("3/5 09:07 · 待同步 1 条");
}

void SyncScreensTest::statusLineTexts()
{
    QFETCH(qint64, agoSeconds);
    QFETCH(qint64, pending);
    QFETCH(QString, text);
    // A local time, because the text for an older sync shows the local clock; built from UTC, the
    // expected 09:07 would depend on the machine's time zone.
    const DateTime last = DateTime::local(2024, 3, 5, 9, 7);
    // Negative values count as 0 here, so that now never lies before last.
    const DateTime now = last.addSeconds(std::max<qint64>(agoSeconds, 0));
    SyncStatus status;
    status.pendingCount = pending;
    if (agoSeconds >= 0)
        status.lastSyncAt = last;
    QCOMPARE(syncStatusLine(status, now), text);
    // A last sync ten seconds ahead of now, as after the clock was set back, reads as just now
    // instead of giving a negative number of minutes.
    QCOMPARE(formatLastSyncTime(last.addSeconds(10), last), QStringLiteral("刚刚"));
}

void SyncScreensTest::cardMarkFollowsTheState_data()
{
    // With read false the card has no status at all and the other columns are ignored, which
    // differs from a status that was read and says never synced.
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("synced");
    QTest::addColumn<qint64>("pending");
    QTest::addColumn<qint64>("unconfirmed");
    QTest::addColumn<qint64>("conflicts");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("mark");
    // The marks go through the table as plain ints, so the enum need not be known to Qt's
    // meta-type system.
    const int synced = int(SyncMark::synced);
    const int waiting = int(SyncMark::waiting);
    const int attention = int(SyncMark::attention);
    QTest::newRow("before the first read") << false << false << qint64(0) << qint64(0) << qint64(0) << false << waiting;
    QTest::newRow("never synced") << true << false << qint64(0) << qint64(0) << qint64(0) << false << waiting;
    QTest::newRow("never synced, one waiting") << true << false << qint64(1) << qint64(0) << qint64(0) << false << waiting;
    QTest::newRow("in step") << true << true << qint64(0) << qint64(0) << qint64(0) << false << synced;
    QTest::newRow("one waiting for its run") << true << true << qint64(1) << qint64(0) << qint64(0) << false << waiting;
    // One change is queued as in the row above, but it also stands as a conflict, and that
    // outranks waiting. Unconfirmed changes and a failed run do the same in the rows below, the
    // last of them even with nothing queued.
    QTest::newRow("a refused change parked") << true << true << qint64(1) << qint64(0) << qint64(1) << false << attention;
    QTest::newRow("a conflict, nothing queued") << true << true << qint64(0) << qint64(0) << qint64(1) << false << attention;
    QTest::newRow("unconfirmed by the cloud") << true << true << qint64(2) << qint64(2) << qint64(0) << false << attention;
    QTest::newRow("last run failed") << true << true << qint64(3) << qint64(0) << qint64(0) << true << attention;
    QTest::newRow("failed, nothing queued") << true << true << qint64(0) << qint64(0) << qint64(0) << true << attention;
}

// Regression: a change the cloud refused twice sat parked as a conflict while
// the card read "待同步 1 条" beside the green check of a synced state.
void SyncScreensTest::cardMarkFollowsTheState()
{
    QFETCH(bool, read);
    QFETCH(bool, synced);
    QFETCH(qint64, pending);
    QFETCH(qint64, unconfirmed);
    QFETCH(qint64, conflicts);
    QFETCH(bool, failed);
    QFETCH(int, mark);
    const DateTime now = DateTime::now();
    std::optional<SyncStatus> status;
    if (read) {
        status.emplace();
        if (synced)
            status->lastSyncAt = now.addSeconds(-120);
        status->pendingCount = pending;
        status->unconfirmedCount = unconfirmed;
        status->conflictCount = conflicts;
        if (failed)
            status->failedAt = now.addSeconds(-60);
    }
    // The card gets its status by hand, without a fixture or a database, so the mark has to follow
    // from the status alone.
    SyncStatusCard card;
    card.setStatus(status);
    QCOMPARE(int(card.mark()), mark);
    // The warning and the mark must agree in both directions: shown for attention, absent for
    // waiting and synced.
    QCOMPARE(card.showsWarning(), mark == int(SyncMark::attention));
}

// The title is the first usable text among the record's fields, trimmed. For a follow-up the
// summary comes before the name; a contract title of blanks is passed over for the name; a name
// that is the number 12 is no text, so the id is shown. A type without a label of its own is shown
// as it is written.
void SyncScreensTest::conflictTitles()
{
    QCOMPARE(conflictDisplayName(QStringLiteral("followup"), jsonObject({{"summary", "  电话回访  "}, {"name", "x"}}), QStringLiteral("f1")),
             QStringLiteral("电话回访"));
    QCOMPARE(conflictDisplayName(QStringLiteral("contract"), jsonObject({{"title", " "}, {"name", "甲"}}), QStringLiteral("ct")),
             QStringLiteral("甲"));
    QCOMPARE(conflictDisplayName(QStringLiteral("contact"), jsonObject({{"name", 12}}), QStringLiteral("c9")), QStringLiteral("c9"));
    QCOMPARE(conflictEntityLabel(QStringLiteral("schedule_event")), QStringLiteral("schedule_event"));
    QCOMPARE(formatConflictTime(DateTime::local(2024, 3, 5, 9, 7)), QStringLiteral("2024-03-05 09:07"));
}

void SyncScreensTest::cardsRender()
{
    // The fixture is declared before the page, so the widgets are destroyed while the database
    // they read is still open.
    SyncFixture fx;
    SyncCardsPage cards(AppThemeMode::dark);
    ThemeController &controller = cards.controller;
    QWidget &page = cards.page;
    SyncStatusCard *card = cards.card;
    SyncConflictsPanel *panel = cards.panel;
    fx.queue(QStringLiteral("followup"), QStringLiteral("f1"), QStringLiteral("update"), jsonObject({{"id", "f1"}}), DateTime::now());
    fx.setMeta(QStringLiteral("last_sync_at"), DateTime::now().addSeconds(-7 * 60).toIso8601String());
    (void)storedConflict(fx, QStringLiteral("followup"), QStringLiteral("f1"), jsonObject({{"summary", "周三电话沟通报价，客户希望下周给出正式方案和交付排期"}}));
    (void)storedConflict(fx, QStringLiteral("client"), QStringLiteral("k7"), jsonObject({{"name", "澜海科技"}}));
    // This stored count is where the card's line about unconfirmed changes gets its 1; nothing was
    // pushed in this test.
    fx.setMeta(QStringLiteral("push_unconfirmed"), QStringLiteral("1"));
    page.show();
    QVERIFY(waitUntil([&] { return card->statusText() == QStringLiteral("7 分钟前 · 待同步 1 条"); }));
    QCOMPARE(card->unconfirmedText(), QStringLiteral("云端未确认收到 1 条变更，将自动重试；多次未确认会列入下方同步冲突"));
    // conflicts() is empty-handed until the panel has loaded once, so the first half of the
    // condition guards the access to the list in the second.
    QVERIFY(waitUntil([&] { return panel->conflicts() && panel->conflicts()->size() == 2; }));
    ThemeProvider::restyleTree(&page);
    QTest::qWait(50);
    QVERIFY(page.grab().save(artifactPath(QStringLiteral("sync_cards.png"))));

    // Switching to light used to leave the cards' texts in the dark palette's near-white.
    controller.setMode(AppThemeMode::light);
    QCoreApplication::processEvents();
    const auto labels = page.findChildren<StyledLabel *>();
    // Makes sure that labels were found at all; with an empty list the loop below would pass
    // without having checked anything.
    QVERIFY(labels.size() >= 8);
    for (auto *label : labels)
        QVERIFY2(label->showsStyle(), qPrintable(label->plainText()));
    QVERIFY(page.grab().save(artifactPath(QStringLiteral("sync_cards-light.png"))));
}

// Regression: both cards read once per page lifetime, so three changes queued behind failing pushes still read
// "刚刚 · 数据已同步" with the green check ("刚刚" never aged), and a run that parked two changes left
// "无待处理冲突…" on the panel.
void SyncScreensTest::cardAndPanelFollowEveryRun()
{
    SyncFixture fx;
    fx.emptyPulls();
    // One hour, so no retry fires during the test and each run is one started here. It is also
    // where the 60 minutes in the failure text come from.
    setSyncRetryDelays(std::chrono::hours(1), std::chrono::hours(1));
    qint64 clock = DateTime::utc(2024, 5, 1, 9).microsecondsSinceEpoch();
    DateTime::setClockOverride([&clock] { return clock; });
    // Twenty seconds before the fixed clock, which is under a minute and so reads as just now.
    fx.setMeta(QStringLiteral("last_sync_at"), DateTime::now().addSeconds(-20).toLocal().toIso8601String());
    SyncCardsPage cards(AppThemeMode::light);
    QWidget &page = cards.page;
    SyncStatusCard *card = cards.card;
    SyncConflictsPanel *panel = cards.panel;
    page.show();
    QVERIFY(waitUntil([&] { return card->statusText() == QStringLiteral("刚刚 · 数据已同步"); }));
    QCOMPARE(card->mark(), SyncMark::synced);
    QVERIFY(waitUntil([&] { return panel->conflicts() && panel->conflicts()->empty(); }));

    // Three changes behind a failing push.
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), FakeReply::json(R"({"detail":"down"})", 503));
    for (const char *id : {"c1", "c2", "c3"})
        fx.queue(QStringLiteral("contact"), QString::fromLatin1(id), QStringLiteral("create"), jsonObject({{"id", id}}), DateTime::now());
    QVERIFY(!runTaskValue(runSyncOnce()));
    QVERIFY(waitUntil([&] { return card->statusText() == QStringLiteral("刚刚 · 待同步 3 条"); }));
    QVERIFY(card->showsWarning());
    // The 503 appears as a sentence for the user and not as a status code, followed by the time
    // left until the retry.
    QCOMPARE(card->failureText(), QStringLiteral("上次同步失败：服务暂不可用，请稍后重试 · 60 分钟后自动重试"));
    QVERIFY(page.grab().save(artifactPath(QStringLiteral("sync_cards-failed.png"))));

    // The time moves on while the card is shown.
    clock += 5 * 60 * 1'000'000LL;
    // The card's own timer, which must be running while the card is shown. Real time does not
    // follow the override, so its signal is sent by hand instead of waited for.
    auto *tick = card->findChild<QTimer *>();
    QVERIFY(tick && tick->isActive());
    QMetaObject::invokeMethod(tick, "timeout");
    QCOMPARE(card->statusText(), QStringLiteral("5 分钟前 · 待同步 3 条"));
    QCOMPARE(card->failureText(), QStringLiteral("上次同步失败：服务暂不可用，请稍后重试 · 55 分钟后自动重试"));

    // The backend refuses two of them twice over: they wait on the panel as refusals.
    fx.backend().route("POST", QStringLiteral("/api/v1/sync/push"), [](const RecordedRequest &r) {
        const Json body = *json::parse(r.body);
        // One change other than c3 is enough to have the whole request refused. c3 can get through
        // only in a request without the other two, so the run has to take the refused group apart
        // to find out which changes are at fault.
        for (const auto &c : body["changes"])
            if (c["id"] != "c3")
                return FakeReply::json(R"({"detail":"phone is not valid"})", 422);
        return FakeReply::json(json::dumpBytes(jsonObject({{"accepted", body["changes"].size()}})));
    });
    // Two runs, because one refusal does not yet make a conflict. By the end of the second, c3 has
    // been accepted and c1 and c2 are recorded for the user while their rows stay queued, hence
    // the 2 in both checks.
    QVERIFY(runTaskValue(runSyncOnce()));
    QVERIFY(runTaskValue(runSyncOnce()));
    QVERIFY(waitUntil([&] { return panel->conflicts() && panel->conflicts()->size() == 2; }));
    QVERIFY(waitUntil([&] { return card->statusText() == QStringLiteral("刚刚 · 待同步 2 条"); }));
    // Parked for the user: the card does not show the check of a synced state
    // (the conflicts' count comes with the panel's own reload).
    QVERIFY(waitUntil([&] { return card->showsWarning(); }));
    QVERIFY(card->failureText().isEmpty());
    QStringList texts;
    for (auto *label : panel->findChildren<StyledLabel *>())
        texts.append(label->plainText());
    QVERIFY2(texts.contains(QStringLiteral("以下 2 条变更被云端拒绝：")), qPrintable(texts.join(u'|')));
    // This counts whole entries of the list, so the heading above, which contains the same words,
    // is not counted: one label for each refused change.
    QCOMPARE(texts.count(QStringLiteral("云端拒绝")), 2);
    QVERIFY(page.grab().save(artifactPath(QStringLiteral("sync_cards-refused.png"))));

    // Shown again after a hide: read again.
    page.hide();
    (void)runTaskValue(runSyncOnce());
    // Written after the run, because a finished run stores a time of its own, and while the page
    // is hidden. The two hours can therefore only come from the read made when it is shown again.
    fx.setMeta(QStringLiteral("last_sync_at"), DateTime::now().addSeconds(-2 * 3600).toLocal().toIso8601String());
    page.show();
    QVERIFY(waitUntil([&] { return card->statusText() == QStringLiteral("2 小时前 · 待同步 2 条"); }));
    DateTime::setClockOverride({});
}

// Regression: after 以我的为准 had taken the last change out of the outbox, the card went on
// reading "待同步 1 条" under its warning mark until the next run or the next visit.
void SyncScreensTest::settlingAConflictUpdatesTheCard()
{
    SyncFixture fx;
    fx.acceptAllPushes();
    fx.setMeta(QStringLiteral("last_sync_at"), DateTime::now().toLocal().toIso8601String());
    // The queued row and the conflict are both needed: the row is the 1 the card counts and what
    // the button pushes, the conflict is what puts the button on the panel.
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), jsonObject({{"id", "k1"}, {"name", "甲"}}),
             DateTime::now());
    (void)storedConflict(fx, QStringLiteral("client"), QStringLiteral("k1"), jsonObject({{"name", "甲"}}));
    SyncCardsPage cards(AppThemeMode::light);
    QWidget &page = cards.page;
    SyncStatusCard *card = cards.card;
    SyncConflictsPanel *panel = cards.panel;
    page.show();
    QVERIFY(waitUntil([&] { return card->statusText() == QStringLiteral("刚刚 · 待同步 1 条"); }));
    QVERIFY(card->showsWarning());
    CorvanaButton *keep = nullptr;
    // The search is repeated inside the wait, since the panel has no such button before its list
    // is loaded. A button that is not visible is passed over, as a click could not reach it.
    QVERIFY(waitUntil([&] {
        for (auto *button : panel->findChildren<CorvanaButton *>())
            if (button->label() == QStringLiteral("以我的为准") && button->isVisible())
                keep = button;
        return keep != nullptr;
    }));
    QTest::mouseClick(keep, Qt::LeftButton, {}, keep->rect().center());
    // The click only starts the forced push; the list becomes empty once the answer is in and the
    // conflict is removed.
    QVERIFY(waitUntil([&] { return panel->conflicts() && panel->conflicts()->empty(); }));
    QVERIFY(fx.outbox().empty());
    // The test starts no run and does not hide the page, so the card has to learn from the
    // settling itself that nothing is waiting any more.
    QVERIFY(waitUntil([&] { return card->statusText() == QStringLiteral("刚刚 · 数据已同步"); }));
    QCOMPARE(card->mark(), SyncMark::synced);
}

// Regression: one click on 采纳云端 of a create the cloud never had removed the whole record, asked only
// about dropping "edits".
void SyncScreensTest::takeCloudOfANeverSyncedCreateSaysItDeletes()
{
    SyncFixture fx;
    ThemeController controller(AppThemeMode::light);
    QWidget page;
    ThemeProvider theme(&controller, &page);
    page.resize(520, 480);
    auto *column = new QVBoxLayout(&page);
    auto *panel = new SyncConflictsPanel(&page);
    column->addWidget(panel);
    page.show();
    // The two changes differ in what matters to the question asked: a create the cloud never had
    // against an update of a record it knows.
    fx.queue(QStringLiteral("client"), QStringLiteral("k9"), QStringLiteral("create"), jsonObject({{"id", "k9"}, {"name", "仅本机"}}),
             DateTime::now());
    fx.queue(QStringLiteral("client"), QStringLiteral("k1"), QStringLiteral("update"), jsonObject({{"id", "k1"}, {"name", "甲"}}),
             DateTime::now());
    // The conflict rows say nothing of create or update, so the panel must find that out from the
    // outbox before it words its question.
    const auto created = storedConflict(fx, QStringLiteral("client"), QStringLiteral("k9"), jsonObject({{"name", "仅本机"}}));
    const auto updated = storedConflict(fx, QStringLiteral("client"), QStringLiteral("k1"), jsonObject({{"name", "甲"}}));
    // Returns the title of the question and after it the texts of its labels, or an empty list if
    // no dialog came up in time; callers check for that before they take the front.
    auto titleOfTheAsk = [](const LocalSyncConflictData &conflict, SyncConflictsPanel *on) {
        // Kept as a task and not awaited yet: it cannot finish before the dialog is answered, and
        // the answer is given further down in this same function.
        auto asking = on->takeCloud(conflict);
        if (!waitUntil([] { return DialogRoute::topmost() && DialogRoute::topmost()->findChild<DialogFrame *>(); }))
            return QStringList();
        auto *frame = DialogRoute::topmost()->findChild<DialogFrame *>();
        // The title is put in first on purpose, so that front() is the title whatever order the
        // labels are found in.
        QStringList texts{frame->titleLabel()->text()};
        for (auto *label : frame->findChildren<StyledLabel *>())
            texts.append(label->plainText());
        // The lambda then waits for the task to end, so the first question is fully closed before
        // the second one is asked and topmost() cannot find the old dialog.
        DialogRoute::topmost()->finish(0); // cancelled: nothing happens
        (void)waitUntil([&] { return asking.isReady(); });
        return texts;
    };
    const QStringList deleting = titleOfTheAsk(created, panel);
    QVERIFY(!deleting.isEmpty());
    QCOMPARE(deleting.front(), QStringLiteral("删除「客户 · 仅本机」？"));
    QVERIFY2(deleting.contains(QStringLiteral("这条记录从未同步到云端，云端没有它的版本。采纳云端会删除本设备上的这条记录（连同其下的联系人、商机、跟进等），无法找回。")),
             qPrintable(deleting.join(u'|')));
    const QStringList discarding = titleOfTheAsk(updated, panel);
    QVERIFY(!discarding.isEmpty());
    QCOMPARE(discarding.front(), QStringLiteral("丢弃对「客户 · 甲」的本设备修改？"));
    // Both questions were cancelled, so both queued changes and both conflicts must still be
    // there, the deleting case included.
    QCOMPARE(fx.outbox().size(), size_t(2));
    QCOMPARE(fx.conflicts().size(), size_t(2));
}

void SyncScreensTest::registersSyncStartStep()
{
    // The settings page took the two cards over (its tests re-read them on show).
    SyncFixture fx;
    // The registry is one object for the whole process. It is emptied before the test so that the
    // checks see what registerSyncInto() adds and nothing else, and again at the end so that later
    // tests do not inherit the sync step.
    auto &registry = ShellRegistry::instance();
    registry.reset();
    registerSyncInto(registry);
    QVERIFY(registry.hasStartStep(StartStep::sync));
    QVERIFY(!registry.buildSection(SectionId::settings, QStringLiteral("settings_0")));
    registry.reset();
}

} // namespace corvana::test

#include "moc_sync_run_test.cpp"
