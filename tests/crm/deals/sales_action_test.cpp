/*
 * Checks which status changes a sales action may go through, what each change queues for the
 * backend, and how the backend's own records and pages are read. The local tests put a row into
 * the database with addAction() or create one through LocalSalesActionRepo, then compare the
 * returned action with the outbox. The cloud test uses the api functions against faked routes.
 */
#include "deals_test.h"
#include "deal_fixture.h"

#include "app/core/json_reader.h"
#include "app/crm/deals/sales_action_repository.h"
#include "tests/support/fake_deal_routes.h"
#include "tests/support/zone_scope.h"

#include <QTest>

namespace corvana::test {

using A = LocalSalesActionsTable;

namespace {

// Both axes of the transition table, so the six values give 36 combinations; a status added here
// is tested against the others without further code.
const QStringList statuses{QStringLiteral("draft"), QStringLiteral("scheduled"), QStringLiteral("doing"),
                           QStringLiteral("done"),  QStringLiteral("skipped"),   QStringLiteral("rescheduled")};

// Writes the row directly, past the repository's rules, so a test can start from a status that a
// create would not give. This queues nothing, so the outbox stays empty until the repository acts.
void addAction(SyncFixture &fx, const QString &id, const QString &status,
               const std::optional<QString> &projectId = {}, const std::optional<QString> &clientId = {})
{
    LocalSalesActionsCompanion row;
    row.set(A::id, id)
        .set(A::status, status)
        .set(A::title, QStringLiteral("回访"))
        .set(A::actionType, QStringLiteral("call"))
        .set(A::clientId, clientId)
        .set(A::projectId, projectId)
        .set(A::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(row);
}

} // namespace

void SalesActionTest::transitionTable_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    // Statuses without an entry, done, skipped and rescheduled, get an empty list from value(), so
    // each move from them is expected to fail. The same goes for a move to the same status. Eight
    // of the 36 pairs are allowed.
    const QMap<QString, QStringList> allowed{
        {QStringLiteral("draft"), {QStringLiteral("scheduled"), QStringLiteral("skipped")}},
        {QStringLiteral("scheduled"),
         {QStringLiteral("doing"), QStringLiteral("done"), QStringLiteral("skipped"), QStringLiteral("rescheduled")}},
        {QStringLiteral("doing"), {QStringLiteral("done"), QStringLiteral("skipped")}},
    };
    for (const auto &from : statuses)
        for (const auto &to : statuses)
            QTest::newRow(qPrintable(from + QStringLiteral("→") + to)) << from << to << allowed.value(from).contains(to);
}

void SalesActionTest::transitionTable()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    SyncFixture fx;
    addAction(fx, QStringLiteral("a1"), from);
    LocalSalesActionRepo repo(fx.db());
    // The reason is passed with each move, which lets the check below show that it is kept for
    // skipped and dropped for the rest.
    const auto moved = runTaskValue(repo.transition(QStringLiteral("a1"), to, QStringLiteral("没空")));
    QCOMPARE(bool(moved), allowed);
    // A refused move logs both statuses and queues nothing. The early return is needed because
    // moved is empty then and must not be read.
    if (!allowed) {
        QCOMPARE(SyncFixture::logCount(QStringLiteral("local_sales_action_repo: 非法状态流转 ") + from
                                       + QStringLiteral(" → ") + to),
                 1);
        QVERIFY(fx.outbox().empty());
        return;
    }
    QCOMPARE(moved->status, to);
    // The completion time is set by a move to done and by no other move.
    QCOMPARE(moved->completedAt.has_value(), to == u"done");
    QCOMPARE(moved->skipReason, to == u"skipped" ? std::optional<QString>(QStringLiteral("没空")) : std::nullopt);
    QVERIFY(moved->updatedAt);
    QCOMPARE(outboxLines(fx), QStringList{QStringLiteral("sales_action:update")});
}

// The limit of 0.7 is inclusive: 0.69 stays a draft, 0.7 is scheduled. An action without a
// confidence is scheduled at once.
void SalesActionTest::createStatusFollowsConfidence_data()
{
    QTest::addColumn<std::optional<double>>("confidence");
    QTest::addColumn<QString>("status");
    QTest::newRow("0.69") << std::optional<double>(0.69) << "draft";
    QTest::newRow("0.7") << std::optional<double>(0.7) << "scheduled";
    QTest::newRow("0.95") << std::optional<double>(0.95) << "scheduled";
    QTest::newRow("none") << std::optional<double>() << "scheduled";
}

void SalesActionTest::createStatusFollowsConfidence()
{
    QFETCH(std::optional<double>, confidence);
    QFETCH(QString, status);
    SyncFixture fx;
    LocalSalesActionRepo repo(fx.db());
    SalesActionCreateRequest r;
    r.actionType = QStringLiteral("visit");
    r.title = QStringLiteral("拜访");
    r.aiConfidence = confidence;
    const auto created = runTaskValue(repo.create(r));
    QVERIFY(created);
    QCOMPARE(created->status, status);
    QCOMPARE(outboxLines(fx), QStringList{QStringLiteral("sales_action:create")});
}

// changeStatus() can take a finished action back, which transition() refuses: done to doing is
// allowed here and clears the completion time. A skipped action cannot return to scheduled.
void SalesActionTest::revertRules()
{
    SyncFixture fx;
    addAction(fx, QStringLiteral("s"), QStringLiteral("skipped"));
    addAction(fx, QStringLiteral("d"), QStringLiteral("draft"));
    LocalSalesActionRepo repo(fx.db());
    QVERIFY(!runTaskValue(repo.changeStatus(QStringLiteral("s"), QStringLiteral("scheduled"))));
    QCOMPARE(SyncFixture::logCount(QStringLiteral("local_sales_action_repo: 非法回退 skipped → scheduled")), 1);
    // A draft is confirmed before it can be completed.
    QVERIFY(!runTaskValue(repo.complete(QStringLiteral("d"))));
    QVERIFY(runTaskValue(repo.confirm(QStringLiteral("d"))));
    const auto done = runTaskValue(repo.complete(QStringLiteral("d")));
    QVERIFY(done && done->completedAt);
    const auto back = runTaskValue(repo.changeStatus(QStringLiteral("d"), QStringLiteral("doing")));
    QVERIFY(back);
    QCOMPARE(back->status, QStringLiteral("doing"));
    QCOMPARE(back->completedAt, std::nullopt);
    QVERIFY(runTaskValue(repo.remove(QStringLiteral("d"))));
    // The row is already gone, so a second delete reports false.
    QVERIFY(!runTaskValue(repo.remove(QStringLiteral("d"))));
    QCOMPARE(outboxLines(fx).last(), QStringLiteral("sales_action:delete"));
}

void SalesActionTest::payloadTimesInUtc()
{
    // Shanghai is eight hours ahead of UTC, so 10:00 on the device has to be queued as 02:00Z. The
    // zone must be set before the local time is built.
    ZoneScope zone("Asia/Shanghai");
    SyncFixture fx;
    LocalSalesActionRepo repo(fx.db());
    SalesActionCreateRequest r;
    r.title = QStringLiteral("会");
    r.dueAt = DateTime::local(2024, 6, 3, 10);
    r.estMinutes = 30;
    QVERIFY(runTaskValue(repo.create(r)));
    const Json p = outboxPayload(fx, 0);
    QCOMPARE(p["due_at"].get<std::string>(), std::string("2024-06-03T02:00:00.000Z"));
    // The repository sets this time itself, so only its UTC mark can be checked.
    QVERIFY(QString::fromStdString(p["created_at"].get<std::string>()).endsWith(u'Z'));
    QCOMPARE(p.begin().key(), std::string("op"));
    // Fixes the number of payload fields, so adding or dropping one has to be a deliberate change
    // here as well.
    QCOMPARE(p.size(), size_t(25));
    QVERIFY(!p.contains("score") && !p.contains("reason"));
}

// p1 is the default deal of k1, so the payload carries the word default instead of the id. An id
// known only to the device would mean nothing to the backend.
void SalesActionTest::actionOnTheDefaultDealQueuesTheReference()
{
    SyncFixture fx;
    addClient(fx, QStringLiteral("k1"), QStringLiteral("p1"));
    addProject(fx, QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("默认商机"));
    LocalSalesActionRepo repo(fx.db());
    SalesActionCreateRequest r;
    r.clientId = QStringLiteral("k1");
    r.projectId = QStringLiteral("p1");
    QVERIFY(runTaskValue(repo.create(r)));
    const Json p = outboxPayload(fx, 0);
    QVERIFY(!p.contains("project_id"));
    QCOMPARE(p["project_ref"].get<std::string>(), std::string("default"));
}

void SalesActionTest::readsTheBackendsRecord()
{
    // A record with just a numeric id: the number becomes text and the missing fields take their
    // defaults.
    const auto minimal = SalesAction::fromJson(Json{{"id", 7}});
    QCOMPARE(minimal.id, QStringLiteral("7"));
    QCOMPARE(minimal.actionType, QStringLiteral("other"));
    QCOMPARE(minimal.status, QStringLiteral("draft"));
    QCOMPARE(minimal.source, QStringLiteral("manual"));
    QVERIFY(minimal.title.isEmpty() && minimal.screenshotIds.isEmpty());
    const auto full = SalesAction::fromJson(*json::parse(QByteArray(
        R"({"id":"a","est_minutes":29.9,"screenshot_ids":["a",2],"ai_extracted_fields":"x","due_at":"明天","score":81.6})")));
    // Fractions are cut off and not rounded: 29.9 gives 29 and 81.6 gives 81.
    QCOMPARE(full.estMinutes, std::optional<qint64>(29));
    QCOMPARE(full.score, std::optional<qint64>(81));
    QCOMPARE(full.screenshotIds, (QStringList{QStringLiteral("a"), QStringLiteral("2")}));
    // Text in place of the extracted fields, or a due time that is no date, is read as empty. A
    // string for est_minutes is not forgiven and throws.
    QVERIFY(full.aiExtractedFields.isEmpty());
    QCOMPARE(full.dueAt, std::nullopt);
    QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)SalesAction::fromJson(Json{{"id", "a"}, {"est_minutes", "30"}}));
    QCOMPARE(salesActionTypeLabel(QStringLiteral("wechat_follow")), QStringLiteral("微信跟进"));
    // A type without a label of its own is shown by its code.
    QCOMPARE(salesActionTypeLabel(QStringLiteral("other")), QStringLiteral("other"));
    QVERIFY(decodeStringList(QStringLiteral(R"({"a":1})")).isEmpty());
}

// 450 actions need three requests, the last one at offset 400, so a page holds 200 and the last
// brings 50. The status filter has to be sent along.
void SalesActionTest::cloudListPages()
{
    SyncFixture fx;
    deal_routes::routeSalesActionPages(fx.backend(), 450);
    const auto all = runTaskValue(apiListAllSalesActions(QStringLiteral("draft,scheduled,doing")));
    QVERIFY(all);
    QCOMPARE(all->size(), size_t(450));
    const auto pages = fx.backend().requestsTo(QStringLiteral("/api/v1/agent/sales-actions"));
    QCOMPARE(pages.size(), 3);
    QCOMPARE(pages.at(2).query(QStringLiteral("offset")), QStringLiteral("400"));
    QCOMPARE(pages.at(0).query(QStringLiteral("status")), QStringLiteral("draft,scheduled,doing"));
    deal_routes::routeSalesActionPages(fx.backend(), 450, 200);
    // The fetch answers with no list at all here, not with part of one, so a caller cannot take a
    // broken result for the full set.
    QCOMPARE(runTaskValue(apiListAllSalesActions(std::nullopt)), std::nullopt);

    fx.backend().route("POST", QStringLiteral("/api/v1/agent/sales-actions"),
                       FakeReply::json(json::dumpBytes(deal_routes::salesActionJson(QStringLiteral("n1"))), 201));
    SalesActionCreateRequest r;
    r.title = QStringLiteral("拜访");
    r.dueAt = DateTime::utc(2024, 6, 3, 2);
    QVERIFY(runTaskValue(apiCreateSalesAction(r)));
    const auto body = *json::parse(fx.backend().requestsTo(QStringLiteral("/api/v1/agent/sales-actions")).last().body);
    // The request sets no source, so this value is added by the call itself.
    QCOMPARE(body["source"].get<std::string>(), std::string("agent_dialog"));
    QCOMPARE(body["due_at"].get<std::string>(), std::string("2024-06-03T02:00:00.000Z"));
    // An id with a slash must arrive in the path as a/1. Rescheduling makes a new action, whose id
    // is read from the answer.
    fx.backend().route("POST", QStringLiteral("/api/v1/agent/sales-actions/a/1/reschedule"),
                       FakeReply::json(R"({"old_action_id":"a/1","new_action_id":"a2","batch_id":null})"));
    const auto moved = runTaskValue(apiRescheduleSalesAction(QStringLiteral("a/1"), DateTime::now(), std::nullopt));
    QVERIFY(moved);
    QCOMPARE(moved->newActionId, std::optional<QString>(QStringLiteral("a2")));
}

} // namespace corvana::test
