/*
 * Seeds a local space with clients, a deal, sales actions and pending items, and points the
 * process-wide tool executor and report folder at it for the fixture's lifetime. The destructor
 * undoes that redirection before the database goes. The helpers below turn the tables and the
 * outbox into sorted or ordered text that tests can compare, and run a tool or an undo to its
 * result.
 */
#include "tests/agent/writes/writes_fixture.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/read_tools.h"
#include "app/crm/quotes/report_files.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/data/sync/outbox.h"
#include "tests/agent/engine/engine_fixture.h"
#include "tests/crm/deals/deal_fixture.h"

#include <algorithm>

namespace corvana::test {

namespace {

// The name resolver the write tools call: the read tools' client lookup.
class NameLookup : public LocalToolHooks
{
public:
    // The parameters are taken by value, so the coroutine owns them while it is suspended. No
    // match gives nullopt, which the tools report as an unknown client.
    QCoro::Task<std::optional<QString>> resolveClientId(std::shared_ptr<LocalDatabase> db, QString name) override
    {
        auto finding = findLocalClientIn(std::move(db), std::move(name));
        const auto client = co_await finding;
        if (!client)
            co_return std::nullopt;
        co_return client->get(LocalClientsTable::id);
    }
};

} // namespace

WritesFixture::WritesFixture()
    : m_fx(std::make_unique<SyncFixture>())
{
    auto &executor = LocalToolExecutor::instance();
    // The executor is a singleton, so two fixtures alive at once would overwrite each other's
    // hooks and undo list.
    executor.setHooks(std::make_unique<NameLookup>());
    executor.clearUndo();
    // Must be read before the assignment below, or the destructor would put back the temporary
    // folder's resolver.
    m_savedResolver = warReportDirResolver();
    const QString folder = m_reports.path();
    warReportDirResolver() = [folder]() -> QCoro::Task<QString> { co_return folder; };

    SyncFixture &fx = *m_fx;
    ClientSeed hx;
    hx.id = QStringLiteral("c-hx");
    hx.name = QStringLiteral("华兴机械");
    hx.stage = QStringLiteral("negotiating");
    hx.projectId = QStringLiteral("d-hx");
    addClient(fx, hx);
    // Its counter as the repositories keep it: the open default deal.
    LocalClientsCompanion counted;
    counted.set(LocalClientsTable::activeProjectCount, qint64(1));
    (void)runTaskValue(fx.db()->update(counted, byId(LocalClientsTable::id.index, hx.id)));
    // The stage has to equal the one on the client row above, which holds a copy of it.
    addProject(fx, QStringLiteral("d-hx"), QStringLiteral("c-hx"), QStringLiteral("默认商机"), QStringLiteral("negotiating"));
    ClientSeed yd;
    yd.id = QStringLiteral("c-yd");
    yd.name = QStringLiteral("远达科技");
    yd.industry = QStringLiteral("制造");
    addClient(fx, yd);
    // One action for each status that the completing and rescheduling tests need; they differ only
    // in id and status.
    for (const auto &[id, status] : {std::pair{"a-s", "scheduled"}, std::pair{"a-d", "doing"},
                                     std::pair{"a-draft", "draft"}, std::pair{"a-done", "done"}}) {
        ActionSeed action;
        action.id = QString::fromLatin1(id);
        action.title = QStringLiteral("拜访华兴");
        action.status = QString::fromLatin1(status);
        action.dueAt = DateTime::local(2024, 6, 20, 10);
        addAction(fx, action);
    }
    addPending(fx, QStringLiteral("p1"), QStringLiteral("华兴机械"), QStringLiteral("张三"), QStringLiteral("pending"));
    addPending(fx, QStringLiteral("p2"), QStringLiteral("华兴机械"), QStringLiteral("李四"), QStringLiteral("confirmed"));
    addPending(fx, QStringLiteral("p3"), QStringLiteral("远达科技"), QStringLiteral("王五"), QStringLiteral("archived"));
}

WritesFixture::~WritesFixture()
{
    warReportDirResolver() = m_savedResolver;
    LocalToolExecutor::instance().setHooks(nullptr);
    LocalToolExecutor::instance().clearUndo();
    // Members are destroyed in reverse order, which would delete the report folder first; the
    // reset ends the database while that folder still exists.
    m_fx.reset();
}

QStringList WritesFixture::snapshot() const
{
    QStringList lines;
    for (const localdb::TableDef *table :
         {&LocalClientsTable::def, &LocalProjectsTable::def, &LocalFollowupsTable::def, &LocalContractsTable::def,
          &LocalSalesActionsTable::def, &LocalPendingItemsTable::def}) {
        QStringList rows;
        for (const LocalRow &row : m_fx->rows(*table)) {
            Json fields = row.toJson();
            fields.erase("updatedAt");
            rows << QString::fromLatin1(table->name) + u' ' + json::dump(fields);
        }
        // Sorting within each table makes the storage order irrelevant, so a row deleted and
        // inserted again with the same values still compares equal.
        rows.sort();
        lines += rows;
    }
    return lines;
}

QStringList WritesFixture::nextPush() const
{
    const auto rows = m_fx->outbox();
    QStringList changes;
    // The groups hold positions in rows, so they are valid only for the very list that was passed
    // in.
    for (const auto &[type, indexes] : coalesceOutbox(rows))
        for (const size_t i : indexes)
            changes << type + u':' + rows[i].get(LocalSyncOutboxTable::op);
    return changes;
}

Json writeReply(const QString &tool, const Json &args)
{
    return runToolJson(tool, args);
}

QString undoLast()
{
    return runTaskValue(LocalToolExecutor::instance().undoLast());
}

} // namespace corvana::test
