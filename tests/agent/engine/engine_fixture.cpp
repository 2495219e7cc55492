/*
 * Fills the local database tables with test rows, pins the clock and runs local tools to their
 * end, so that the agent tests can read known data at a known time. The seeding helpers share one
 * pattern: they set the columns on a companion object and hand it to the fixture's insert. The
 * seed structs bring their own default creation times, while the helpers with loose parameters
 * write 1 May 2024, 09:00 local time. Rows refer to one another by plain ids, and no helper
 * creates the client it points to.
 */
#include "engine_fixture.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/data/local_db/local_tables.h"

namespace corvana::test {

void addClient(SyncFixture &fx, const ClientSeed &seed)
{
    using T = LocalClientsTable;
    LocalClientsCompanion row;
    row.set(T::id, seed.id)
        .set(T::name, seed.name)
        .set(T::industry, seed.industry)
        .set(T::city, seed.city)
        .set(T::customerLevel, seed.level)
        .set(T::defaultProjectStage, seed.stage)
        .set(T::defaultProjectId, seed.projectId)
        .set(T::createdAt, seed.createdAt)
        .set(T::lastActivityAt, seed.lastActivityAt)
        .set(T::phone, seed.phone);
    fx.insert(row);
}

void addFollowup(SyncFixture &fx, const FollowupSeed &seed)
{
    using F = LocalFollowupsTable;
    LocalFollowupsCompanion row;
    row.set(F::id, seed.id)
        .set(F::companyId, seed.companyId)
        .set(F::summary, seed.summary)
        .set(F::createdAt, seed.createdAt)
        .set(F::nextAction, seed.nextAction)
        .set(F::nextActionDate, seed.nextActionDate);
    fx.insert(row);
}

void addDeal(SyncFixture &fx, const QString &id, const QString &clientId, const QString &name, const QString &stage)
{
    using P = LocalProjectsTable;
    LocalProjectsCompanion row;
    // The row is written as already synced and with a fixed creation time, so a test chooses only
    // the ids, the name and the stage.
    row.set(P::id, id)
        .set(P::clientId, clientId)
        .set(P::name, name)
        .set(P::salesStage, stage)
        .set(P::createdAt, DateTime::local(2024, 5, 1, 9))
        .set(P::syncStatus, QStringLiteral("synced"));
    fx.insert(row);
}

void addAction(SyncFixture &fx, const ActionSeed &seed)
{
    using A = LocalSalesActionsTable;
    LocalSalesActionsCompanion row;
    row.set(A::id, seed.id)
        .set(A::title, seed.title)
        .set(A::status, seed.status)
        .set(A::dueAt, seed.dueAt)
        .set(A::actionType, seed.actionType)
        .set(A::clientNameSnapshot, seed.clientName)
        .set(A::createdAt, seed.createdAt);
    fx.insert(row);
}

void addPending(SyncFixture &fx, const QString &id, const std::optional<QString> &company, const QString &customer,
                const QString &status)
{
    using P = LocalPendingItemsTable;
    LocalPendingItemsCompanion row;
    // The screenshot id is derived from the row id, for example "p1" gives "s-p1", so rows with
    // different ids also have different screenshots.
    row.set(P::id, id)
        .set(P::screenshotId, QStringLiteral("s-") + id)
        .set(P::company, company)
        .set(P::customerName, std::optional<QString>(customer))
        .set(P::status, status)
        .set(P::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(row);
}

void addContract(SyncFixture &fx, const QString &id, const QString &title, const std::optional<QString> &amount,
                 const QString &status)
{
    using C = LocalContractsTable;
    LocalContractsCompanion row;
    // The client is the same for all contracts made here; a test that needs it to exist must add a
    // client with this id itself.
    row.set(C::id, id)
        .set(C::clientId, QStringLiteral("c-hx"))
        .set(C::title, title)
        .set(C::amount, amount)
        .set(C::status, status)
        .set(C::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(row);
}

void addContact(SyncFixture &fx, const QString &id, const QString &name, const std::optional<QString> &phone,
                const std::optional<QString> &company, const QString &clientId)
{
    using C = LocalContactsTable;
    LocalContactsCompanion row;
    // An empty client id is stored as no value rather than as empty text. This is the path taken
    // when the caller leaves out the last argument.
    row.set(C::id, id)
        .set(C::name, name)
        .set(C::phone, phone)
        .set(C::company, company)
        .set(C::clientId, clientId.isEmpty() ? std::optional<QString>() : std::optional<QString>(clientId))
        .set(C::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(row);
}

void fixClock(const DateTime &now)
{
    const qint64 us = now.microsecondsSinceEpoch();
    // The lambda holds the microseconds by value, so it stays valid after this call returns. Time
    // stands still at that value: two readings in one test are equal.
    DateTime::setClockOverride([us] { return us; });
}

QString runTool(const QString &name, const Json &args)
{
    return runTaskValue(LocalToolExecutor::instance().execute(name, args));
}

Json runToolJson(const QString &name, const Json &args)
{
    // A reply that does not parse becomes JSON null instead of failing here, so a caller should
    // check the type before it looks up fields.
    return json::parse(runTool(name, args)).value_or(Json(nullptr));
}

} // namespace corvana::test
