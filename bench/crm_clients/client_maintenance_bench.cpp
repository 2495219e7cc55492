// Client maintenance, one run, medians of 5:
// - the CSV export of 20,000 local clients (two contacts each, the 12 default
//   columns) against its floor: the same rows read on the SQLite C API and the
//   same bytes written by one QSaveFile write. Goal: within 1.5x. Peak memory
//   of the process is reported before and after.
// - a batch delete of 1,000 local clients (two contacts, three follow-ups, a
//   deal, an action and an event each) through removeMany against its floor:
//   the statements the cascade runs for each client (its savepoint, reads,
//   detaching updates and deletes) and one outbox insert per change, prepared
//   on the SQLite C API in one transaction. Goal: within 1.5x.

#include "tests/data/sync/sync_fixture.h"

#include "app/crm/clients/list/client_columns.h"
#include "app/crm/clients/maintenance/client_export.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/data/local_db/local_database.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

using namespace corvana;
using namespace corvana::test;

namespace {

// An odd number of rounds gives the median a true middle sample: of 5 sorted times, index 2.
constexpr int rounds = 5;

// Takes its samples by value, so the sort leaves the caller's vector in round order. The vector
// must not be empty; an even count would yield the upper of the two middle values, not their mean.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Reads the highest resident memory the process has reached, in kB, from the Linux status file.
// The kernel's mark does not fall when memory is freed, so two readings show only how far the peak
// rose between them. Returns -1 if the file cannot be opened or has no such line.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   51200 kB" loses its 6-character label, is trimmed to "51200 kB" and
    // split at the space, which leaves 51200.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

// Zero-pads the index to six digits, so cid(42) is "k000042" and text order equals number order up
// to 999,999. The fixture rows, the batch to delete and the floor's bound ids all come from here
// and have to agree.
QString cid(int i)
{
    return QStringLiteral("k%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Inserts everything in one write job and waits for it. The id suffixes used here (-c, -f, -d, -a,
// -e) are spelled out again in floorDelete, so a change to them or to the number of children must
// be made in both places.
void fillClients(SyncFixture &fx, int clients, bool withCascade)
{
    LocalWriteJob job = [clients, withCascade](LocalDbSession &s) {
        const DateTime base = DateTime::local(2024, 1, 1);
        for (int i = 0; i < clients; ++i) {
            const QString id = cid(i);
            LocalClientsCompanion c;
            // Creation times lie 600 seconds apart, so a sort by created_at meets no ties between
            // clients. The index is widened to 64 bits before the multiplication. The address
            // holds a comma, which a CSV writer has to quote wherever that column is exported.
            c.set(LocalClientsTable::id, id)
                .set(LocalClientsTable::name, QStringLiteral("公司%1号").arg(i))
                .set(LocalClientsTable::city, std::optional<QString>(QStringLiteral("上海")))
                .set(LocalClientsTable::customerLevel, std::optional<QString>(QStringLiteral("A")))
                .set(LocalClientsTable::industry, std::optional<QString>(QStringLiteral("制造-%1").arg(i % 7)))
                .set(LocalClientsTable::phone, std::optional<QString>(QStringLiteral("+86 138 0000 %1").arg(i % 10000)))
                .set(LocalClientsTable::address, std::optional<QString>(QStringLiteral("浦东新区,世纪大道%1号").arg(i)))
                .set(LocalClientsTable::followupCount, qint64(i % 9))
                .set(LocalClientsTable::createdAt, base.addSeconds(qint64(i) * 600));
            s.insert(c);
            // Both contacts share one creation time, so a sort by created_at and id is settled by
            // the suffix: -c0 before -c1.
            for (int k = 0; k < 2; ++k) {
                LocalContactsCompanion contact;
                contact.set(LocalContactsTable::id, id + QStringLiteral("-c%1").arg(k))
                    .set(LocalContactsTable::name, QStringLiteral("联系人%1").arg(k))
                    .set(LocalContactsTable::clientId, std::optional<QString>(id))
                    .set(LocalContactsTable::createdAt, base);
                s.insert(contact);
            }
            // The export needs only clients and contacts; the rows below exist for the delete.
            if (!withCascade)
                continue;
            // The follow-ups are tied to the client alone. Their contact and deal columns are not
            // set here, so the detaching updates on those columns look for matches among rows that
            // carry none from this fill.
            for (int k = 0; k < 3; ++k) {
                LocalFollowupsCompanion f;
                f.set(LocalFollowupsTable::id, id + QStringLiteral("-f%1").arg(k))
                    .set(LocalFollowupsTable::companyId, std::optional<QString>(id))
                    .set(LocalFollowupsTable::createdAt, base);
                s.insert(f);
            }
            LocalProjectsCompanion p;
            p.set(LocalProjectsTable::id, id + QStringLiteral("-d"))
                .set(LocalProjectsTable::clientId, id)
                .set(LocalProjectsTable::name, QStringLiteral("默认商机"))
                .set(LocalProjectsTable::createdAt, base);
            s.insert(p);
            LocalSalesActionsCompanion a;
            a.set(LocalSalesActionsTable::id, id + QStringLiteral("-a"))
                .set(LocalSalesActionsTable::clientId, std::optional<QString>(id))
                .set(LocalSalesActionsTable::actionType, QStringLiteral("call"))
                .set(LocalSalesActionsTable::title, QStringLiteral("回访"))
                .set(LocalSalesActionsTable::createdAt, base);
            s.insert(a);
            LocalScheduleEventsCompanion e;
            e.set(LocalScheduleEventsTable::id, id + QStringLiteral("-e"))
                .set(LocalScheduleEventsTable::title, QStringLiteral("拜访"))
                .set(LocalScheduleEventsTable::clientId, std::optional<QString>(id))
                .set(LocalScheduleEventsTable::startTime, base)
                .set(LocalScheduleEventsTable::endTime, base.addSeconds(3600))
                .set(LocalScheduleEventsTable::createdAt, base);
            s.insert(e);
        }
        // Reporting no changes keeps the fill itself out of the outbox. The check after the floor
        // delete relies on that, since it expects exactly 8 rows per client.
        return std::vector<OutboxChange>{};
    };
    (void)runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("bench"), job));
}

// Runs one statement to its end and fetches each column as text, so the floor pays for decoding
// the values and not just for moving from row to row. The loop stops at the first result that is
// not a row.
void stepAll(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            (void)sqlite3_column_text(stmt, c);
    sqlite3_finalize(stmt);
}

// ---------------------------------------------------------------- export

int exportBench()
{
    SyncFixture fx;
    fillClients(fx, 20'000, false);
    auto repo = std::make_shared<LocalClientRepo>(fx.db());
    // The exports go to a temporary folder that is removed when this function ends. The folder
    // setting lives outside the function, so it is cleared again before returning.
    QTemporaryDir folder;
    setClientExportFolder(folder.path());
    ClientExportRequest request;
    request.columns = defaultClientColumns();
    // Taken after the fill, so the memory the fixture needed is already in the first reading. The
    // second reading covers the exports, but also the floor's reads and the copy of the file held
    // in bytes.
    const long before = peakKb();
    sqlite3 *raw = nullptr;
    // A second, plain connection to the fixture's database file, so that the floor reads the same
    // rows without going through the repository.
    sqlite3_open(LocalDatabase::filePathFor(QStringLiteral("t1")).toUtf8().constData(), &raw);
    // Each round runs ours, then the floor on ours' bytes: a load that comes
    // and goes on a shared machine then weighs on both alike.
    std::vector<double> ours;
    std::vector<double> floor;
    QByteArray bytes;
    qint64 rows = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const LocalExportFile file = runTaskValue(writeLocalClientsCsv(repo, request), std::chrono::minutes(5));
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Reading the file back and removing it happens after our time is recorded and before the
        // timer restarts, so neither side is charged for it. The bytes become the floor's payload.
        QFile written(file.path);
        (void)written.open(QIODevice::ReadOnly);
        bytes = written.readAll();
        rows = file.rows;
        written.close();
        QFile::remove(file.path);
        timer.restart();
        // The sorts belong to the floor as well: clients newest first, then contacts grouped by
        // client.
        stepAll(raw, "SELECT * FROM local_clients ORDER BY created_at DESC, id DESC");
        stepAll(raw, "SELECT * FROM local_contacts ORDER BY client_id, created_at, id");
        // QSaveFile writes to a temporary file and renames it on commit, so the floor's time
        // includes that replacement and not only the write.
        QSaveFile out(folder.filePath(QStringLiteral("floor.csv")));
        (void)out.open(QIODevice::WriteOnly);
        out.write(bytes);
        (void)out.commit();
        floor.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const long after = peakKb();
    sqlite3_close(raw);
    setClientExportFolder(std::nullopt);
    const double o = median(ours);
    const double f = median(floor);
    // The row count comes from the last round. An export that is quick but does not report 20,000
    // rows fails as well. On time alone, 140 ms against a floor of 100 ms passes and 160 ms does
    // not.
    const bool ok = rows == 20'000 && o <= f * 1.5;
    std::printf("csv export  20000 clients (%lld rows, %lld bytes)  ours %8.2f ms  floor %8.2f ms  ratio %.2f  %s\n",
                static_cast<long long>(rows), static_cast<long long>(bytes.size()), o, f, o / f, ok ? "ok" : "SLOW");
    std::printf("            peak memory (VmHWM) %ld kB before, %ld kB after the exports\n", before, after);
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------- batch delete

QStringList batchIds(int count)
{
    // Indices 0 to count - 1 name exactly the clients that fillClients creates for the same count,
    // so each id in the batch exists.
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(cid(i));
    return ids;
}

// The statements the cascade runs for one client of the fixture, in its order,
// each prepared once: its savepoint, the reads, the detaching updates (most of
// them scan a table without an index on the column), the deletes, the action's
// read-back, and one outbox insert per change.
double floorDelete(sqlite3 *db, int count)
{
    // Collects each statement so all can be finalized at the end; sqlite3_close refuses to close a
    // connection that still has open statements.
    std::vector<sqlite3_stmt *> prepared;
    // A statement that does not compile is named on stderr with SQLite's message. Its pointer
    // stays null, which sqlite3_finalize accepts.
    auto prepare = [db, &prepared](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "floor: %s: %s\n", sql, sqlite3_errmsg(db));
        prepared.push_back(stmt);
        return stmt;
    };
    // Binds the id to ?1, steps to the end reading each column, and resets the statement for the
    // next client. SQLite takes its own copy of the text because a binding outlives the reset,
    // while many ids passed in are temporaries. SAVEPOINT and RELEASE have no parameter; for them
    // the bind only returns a range error and changes nothing.
    auto run = [](sqlite3_stmt *stmt, const QByteArray &id) {
        sqlite3_bind_text(stmt, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                (void)sqlite3_column_text(stmt, c);
        sqlite3_reset(stmt);
    };
    // The timer starts before the statements are prepared, so compiling them counts, but only once
    // for the whole batch.
    QElapsedTimer timer;
    timer.start();
    // IMMEDIATE takes the write lock at the start instead of at the first change. One transaction
    // around all clients means a single commit.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // The savepoint nests inside the open transaction, so releasing it folds one client's changes
    // into that transaction and commits nothing. The name can be used again for the next client.
    sqlite3_stmt *savepoint = prepare("SAVEPOINT step_1");
    sqlite3_stmt *release = prepare("RELEASE step_1");
    sqlite3_stmt *contacts = prepare("SELECT * FROM local_contacts WHERE client_id = ?1 ORDER BY rowid");
    // Run for each contact, so 2 x 4 = 8 updates per client. The fixture links nothing to a
    // contact, so what is measured here is the search for matches.
    const std::vector<sqlite3_stmt *> detachContact{
        prepare("UPDATE local_followups SET customer_id = NULL WHERE customer_id = ?1"),
        prepare("UPDATE local_contracts SET contact_id = NULL WHERE contact_id = ?1"),
        prepare("UPDATE local_pending_items SET matched_contact_id = NULL WHERE matched_contact_id = ?1"),
        prepare("UPDATE local_sales_actions SET customer_id = NULL WHERE customer_id = ?1")};
    sqlite3_stmt *followups = prepare("SELECT * FROM local_followups WHERE company_id = ?1 ORDER BY rowid");
    // The three follow-up ids are built in SQL from the one bound client id: k000003 gives
    // k000003-f0, k000003-f1 and k000003-f2. That keeps a single parameter, which is all the run
    // helper binds.
    sqlite3_stmt *actionFollowup =
        prepare("UPDATE local_sales_actions SET followup_id = NULL WHERE followup_id IN (?1 || '-f0', ?1 || '-f1', ?1 || '-f2')");
    sqlite3_stmt *actionResult = prepare(
        "UPDATE local_sales_actions SET result_followup_id = NULL WHERE result_followup_id IN (?1 || '-f0', ?1 || '-f1', ?1 || '-f2')");
    sqlite3_stmt *shots = prepare(
        "SELECT * FROM local_screenshots WHERE followup_id IN (?1 || '-f0', ?1 || '-f1', ?1 || '-f2') OR id IN ('')");
    sqlite3_stmt *dropFollowup = prepare("DELETE FROM local_followups WHERE id = ?1");
    sqlite3_stmt *dropContact = prepare("DELETE FROM local_contacts WHERE id = ?1");
    sqlite3_stmt *contracts = prepare("SELECT * FROM local_contracts WHERE client_id = ?1 ORDER BY rowid");
    sqlite3_stmt *projects = prepare("SELECT * FROM local_projects WHERE client_id = ?1 ORDER BY rowid");
    // These are bound to the deal's id, the client id plus -d, and run before the deal is deleted.
    const std::vector<sqlite3_stmt *> detachProject{
        prepare("UPDATE local_clients SET default_project_id = NULL, default_project_stage = NULL "
                "WHERE default_project_id = ?1"),
        prepare("UPDATE local_contracts SET project_id = NULL WHERE project_id = ?1"),
        prepare("UPDATE local_followups SET project_id = NULL WHERE project_id = ?1"),
        prepare("UPDATE local_sales_actions SET project_id = NULL WHERE project_id = ?1")};
    sqlite3_stmt *dropProject = prepare("DELETE FROM local_projects WHERE id = ?1");
    sqlite3_stmt *client = prepare("SELECT * FROM local_clients WHERE id = ?1");
    sqlite3_stmt *actions = prepare("SELECT * FROM local_sales_actions WHERE client_id = ?1 ORDER BY rowid");
    // Fills the name snapshot only where it is still empty. The fixture leaves it unset, so this
    // changes one action per client.
    sqlite3_stmt *actionSnapshot = prepare("UPDATE local_sales_actions SET client_name_snapshot = 'x' "
                                           "WHERE id = ?1 || '-a' AND client_name_snapshot IS NULL");
    sqlite3_stmt *actionDetach =
        prepare("UPDATE local_sales_actions SET client_id = NULL, updated_at = '2024-01-01' WHERE id = ?1 || '-a'");
    // Looks the action up by its own id, because its client_id is already NULL by the time this
    // runs.
    sqlite3_stmt *actionReadBack = prepare("SELECT * FROM local_sales_actions WHERE id = ?1 || '-a' ORDER BY rowid");
    // Finds its rows through client_id, so it has to run before the update below clears that
    // column; afterwards it would match nothing.
    sqlite3_stmt *eventSnapshot = prepare(
        "UPDATE local_schedule_events SET client_name_snapshot = 'x' WHERE client_id = ?1 AND client_name_snapshot IS NULL");
    sqlite3_stmt *eventDetach = prepare("UPDATE local_schedule_events SET client_id = NULL WHERE client_id = ?1");
    sqlite3_stmt *dropClient = prepare("DELETE FROM local_clients WHERE id = ?1");
    // The bound value serves as both the row's id and its entity id. The callers add -o0 to -o7,
    // which keeps the ids distinct across the batch.
    sqlite3_stmt *outbox = prepare("INSERT INTO local_sync_outbox (id, entity_type, entity_id, op, data_json, updated_at, "
                                   "created_at) VALUES (?1, 'entity', ?1, 'delete', '{\"id\":\"x\"}', '2024-01-01', '2024-01-01')");
    // One pass runs 43 statements: 35 for the savepoint, reads, updates and deletes, and 8 outbox
    // inserts. For 1,000 clients that is 43,000 runs on statements prepared once.
    for (int i = 0; i < count; ++i) {
        const QByteArray id = cid(i).toUtf8();
        run(savepoint, id);
        run(contacts, id);
        for (int k = 0; k < 2; ++k)
            for (sqlite3_stmt *update : detachContact)
                run(update, id + "-c" + QByteArray::number(k));
        run(followups, id);
        run(actionFollowup, id);
        run(actionResult, id);
        run(shots, id);
        // The children are deleted one by one through their own ids, follow-ups first and then
        // contacts, each only after the updates that clear references to it.
        for (int k = 0; k < 3; ++k)
            run(dropFollowup, id + "-f" + QByteArray::number(k));
        for (int k = 0; k < 2; ++k)
            run(dropContact, id + "-c" + QByteArray::number(k));
        run(contracts, id);
        run(projects, id);
        for (sqlite3_stmt *update : detachProject)
            run(update, id + "-d");
        run(dropProject, id + "-d");
        // The order of this list matters: the actions are read while client_id still points to the
        // client, the snapshots are taken before the links are cleared, and the client row goes
        // last.
        for (sqlite3_stmt *step : {client, actions, actionSnapshot, actionDetach, actionReadBack, eventSnapshot,
                                   eventDetach, dropClient})
            run(step, id);
        run(release, id);
        // 3 follow-ups, 2 contacts, the deal, the action's update, the client.
        for (int k = 0; k < 8; ++k)
            run(outbox, id + "-o" + QByteArray::number(k));
    }
    // The commit is inside the measured time, so writing the changes out counts; finalizing the
    // statements comes after the reading and does not.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    for (sqlite3_stmt *s : prepared)
        sqlite3_finalize(s);
    return ms;
}

// Deleting uses up its rows, so each round fills a new fixture for our side and another for the
// floor, both outside the timed part. Running the two in turn within a round spreads outside load
// over both.
int deleteBench()
{
    // The result line spells out 1000 as text, so it has to change together with this value.
    constexpr int count = 1'000;
    std::vector<double> ours;
    std::vector<double> floor;
    std::size_t deleted = 0;
    for (int r = 0; r < rounds; ++r) {
        {
            // The inner scope ends this fixture and its repository before the floor's fixture is
            // created.
            SyncFixture fx;
            fillClients(fx, count, true);
            LocalClientRepo repo(fx.db());
            QElapsedTimer timer;
            timer.start();
            const std::vector<bool> answers = runTaskValue(repo.removeMany(batchIds(count)), std::chrono::minutes(5));
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Counts the ids answered with true. The value from the last round is the one that
            // enters the verdict.
            deleted = std::size_t(std::count(answers.begin(), answers.end(), true));
        }
        {
            SyncFixture fx;
            fillClients(fx, count, true);
            (void)runTaskValue(fx.db()->count(LocalClientsTable::def));
            sqlite3 *raw = nullptr;
            sqlite3_open(LocalDatabase::filePathFor(QStringLiteral("t1")).toUtf8().constData(), &raw);
            // The fixture's own connection is still open on this file. If it holds a lock, the
            // floor waits up to 5 seconds for it instead of getting a busy error at once.
            sqlite3_busy_timeout(raw, 5000);
            floor.push_back(floorDelete(raw, count));
            // The floor did the work: no client, 8 outbox rows each.
            sqlite3_stmt *left = nullptr;
            // Both counts come back in a single row; after 1,000 clients they should read 0 and
            // 8,000.
            sqlite3_prepare_v2(raw, "SELECT (SELECT COUNT(*) FROM local_clients), (SELECT COUNT(*) FROM local_sync_outbox)",
                               -1, &left, nullptr);
            if (sqlite3_step(left) == SQLITE_ROW && (sqlite3_column_int(left, 0) != 0 || sqlite3_column_int(left, 1) != 8 * count))
                std::fprintf(stderr, "floor left %d clients, %d outbox rows\n", sqlite3_column_int(left, 0),
                             sqlite3_column_int(left, 1));
            sqlite3_finalize(left);
            sqlite3_close(raw);
        }
    }
    const double o = median(ours);
    const double f = median(floor);
    // Passing takes both a complete delete and a median within 1.5 times the floor's.
    const bool ok = deleted == std::size_t(count) && o <= f * 1.5;
    std::printf("batch delete  1000 clients (%zu deleted)  ours %8.2f ms  floor %8.2f ms  ratio %.2f  %s\n", deleted, o, f,
                o / f, ok ? "ok" : "SLOW");
    return ok ? 0 : 1;
}

} // namespace

// The exit status is the number of halves that missed their goal, so 0 means that what ran passed.
int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    // An argument picks one half ("export" or "delete"), for a profiler.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int failures = 0;
    if (only.isEmpty() || only == u"export")
        failures += exportBench();
    if (only.isEmpty() || only == u"delete")
        failures += deleteBench();
    return failures;
}
