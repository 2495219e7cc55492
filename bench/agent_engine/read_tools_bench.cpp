// Every read tool of the on-device agent, and the client lookup, over 5,000
// clients (one contact each), 50,000 follow-ups, 2,000 sales actions, 200
// pending items and 200 contracts. Floor, same run: the statements each tool
// runs, prepared and stepped on the SQLite C API over the same file. Goal:
// each within 1.5x of its floor (best of 15: a loaded machine slows a few
// rounds of a case). Calls are awaited on a plain event loop: the test
// helper's polling would add a millisecond per hop.

#include "bench/bench_await.h"
#include "tests/data/sync/sync_fixture.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_first_write.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

using namespace corvana;
using namespace corvana::test;

namespace {

constexpr int clientCount = 5'000;
// Ten follow-ups for each client, as fill() hands them out in turn.
constexpr int followupCount = 50'000;
constexpr int actionCount = 2'000;
constexpr int rounds = 15;

// Start of the seeded history. Clients are spaced 3,000 seconds apart and follow-ups 300, so both
// series run for about 173 days and end around 22 June, past the fixed present below.
const DateTime base = DateTime::local(2024, 1, 1);
// The present for the whole bench: main pins the clock to it and the due dates are seeded around
// it. The dates written out in cases() are worked out from it by hand, so moving it means moving
// them too.
const DateTime now = DateTime::local(2024, 6, 12, 12);

// Zero-padded to six digits, so text order equals number order: 4321 becomes k004321. Queries that
// break ties on the id rely on text order.
QString clientId(int i)
{
    return QStringLiteral("k%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Seeds every table in one write job and waits for it to finish. The row numbers decide all the
// values, so each run measures the same data and the match counts can be worked out in advance.
void fill(SyncFixture &fx)
{
    LocalWriteJob job = [](LocalDbSession &s) {
        // Six entries, matched by the modulo 6 where they are used; adding or removing one means
        // changing both places.
        const char *const stages[] = {"initial", "qualifying", "proposing", "negotiating", "won", "lost"};
        for (int i = 0; i < clientCount; ++i) {
            LocalClientsCompanion c;
            c.set(LocalClientsTable::id, clientId(i))
                .set(LocalClientsTable::name, QStringLiteral("公司%1号").arg(i))
                .set(LocalClientsTable::city, std::optional<QString>(QStringLiteral("城市%1").arg(i % 9)))
                .set(LocalClientsTable::customerLevel, std::optional<QString>(QString(QLatin1Char(char('A' + i % 4)))))
                .set(LocalClientsTable::industry, std::optional<QString>(QStringLiteral("制造-%1").arg(i % 7)))
                .set(LocalClientsTable::defaultProjectStage, std::optional<QString>(QString::fromLatin1(stages[i % 6])))
                .set(LocalClientsTable::defaultProjectId, std::optional<QString>(QStringLiteral("p%1").arg(i)))
                .set(LocalClientsTable::lastActivityAt, std::optional<DateTime>(base.addSeconds(qint64(i) * 3000)))
                .set(LocalClientsTable::createdAt, base.addSeconds(qint64(i) * 3000));
            s.insert(c);
            LocalContactsCompanion contact;
            contact.set(LocalContactsTable::id, clientId(i) + QStringLiteral("-c"))
                .set(LocalContactsTable::name, QStringLiteral("联系人%1").arg(i))
                .set(LocalContactsTable::company, std::optional<QString>(QStringLiteral("公司%1号").arg(i)))
                .set(LocalContactsTable::clientId, std::optional<QString>(clientId(i)))
                .set(LocalContactsTable::createdAt, base);
            s.insert(contact);
        }
        // Follow-up i goes to client i modulo 5,000. Client 4321 gets f004321, f009321 and so on
        // up to f049321, ten rows in all.
        for (int i = 0; i < followupCount; ++i) {
            LocalFollowupsCompanion f;
            f.set(LocalFollowupsTable::id, QStringLiteral("f%1").arg(i, 6, 10, QLatin1Char('0')))
                .set(LocalFollowupsTable::companyId, std::optional<QString>(clientId(i % clientCount)))
                .set(LocalFollowupsTable::summary, std::optional<QString>(QStringLiteral("第 %1 次跟进，客户询价").arg(i)))
                .set(LocalFollowupsTable::createdAt, base.addSeconds(qint64(i) * 300));
            // Gives 1,000 follow-ups a reminder. For multiples of 50, i % 20 is either 0 or 10, so
            // the dates fall ten days before the present or exactly on it, half of the rows each.
            if (i % 50 == 0)
                f.set(LocalFollowupsTable::nextAction, std::optional<QString>(QStringLiteral("回访")))
                    .set(LocalFollowupsTable::nextActionDate,
                         std::optional<DateTime>(now.addSeconds(qint64(i % 20 - 10) * 86400)));
            s.insert(f);
        }
        const char *const statuses[] = {"scheduled", "doing", "draft", "done", "skipped", "rescheduled"};
        // Due times run from 20 hours before the present to 19 hours after it, and the first three
        // of the six statuses are the ones the today list counts as open.
        for (int i = 0; i < actionCount; ++i) {
            LocalSalesActionsCompanion a;
            a.set(LocalSalesActionsTable::id, QStringLiteral("a%1").arg(i))
                .set(LocalSalesActionsTable::title, QStringLiteral("行动%1").arg(i))
                .set(LocalSalesActionsTable::status, QString::fromLatin1(statuses[i % 6]))
                .set(LocalSalesActionsTable::actionType, QStringLiteral("visit"))
                .set(LocalSalesActionsTable::dueAt, std::optional<DateTime>(now.addSeconds(qint64(i % 40 - 20) * 3600)))
                .set(LocalSalesActionsTable::createdAt, base);
            s.insert(a);
        }
        // Odd rows are pending, which leaves 100 of the 200 for the pending list. The contracts go
        // to the first 200 clients, one each.
        for (int i = 0; i < 200; ++i) {
            LocalPendingItemsCompanion p;
            p.set(LocalPendingItemsTable::id, QStringLiteral("pi%1").arg(i))
                .set(LocalPendingItemsTable::screenshotId, QStringLiteral("s%1").arg(i))
                .set(LocalPendingItemsTable::status, QString::fromLatin1(i % 2 ? "pending" : "archived"))
                .set(LocalPendingItemsTable::createdAt, base);
            s.insert(p);
            LocalContractsCompanion k;
            k.set(LocalContractsTable::id, QStringLiteral("ct%1").arg(i))
                .set(LocalContractsTable::clientId, clientId(i))
                .set(LocalContractsTable::title, QStringLiteral("合同%1").arg(i))
                .set(LocalContractsTable::createdAt, base);
            s.insert(k);
        }
        // The job hands back no outbox changes, only the rows it has inserted.
        return std::vector<OutboxChange>{};
    };
    (void)runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("bench"), job));
}

// One statement parameter. The kind says which of the two values counts; the other is left empty
// or zero.
struct Bind
{
    enum Kind { text, integer } kind;
    QString value;
    qint64 number;
};
Bind t(const QString &v) { return {Bind::text, v, 0}; }
Bind n(qint64 v) { return {Bind::integer, {}, v}; }
// Dates are bound as whole seconds since the epoch, so the floor compares them as integers.
Bind at(const DateTime &v) { return n(v.secondsSinceEpoch()); }

// Steps one statement; answers one column of each row as text.
QStringList step(sqlite3 *db, const QByteArray &sql, const std::vector<Bind> &binds = {}, int column = 0)
{
    sqlite3_stmt *stmt = nullptr;
    // Without a compiled statement there is no floor to compare with, so the process prints the
    // SQL and ends at once with status 2.
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor statement failed: %s\n%s\n", sqlite3_errmsg(db), sql.constData());
        std::exit(2);
    }
    // SQLite numbers its parameters from 1. A statement that repeats ?1 has a single parameter and
    // needs a single bind, however often it appears.
    int i = 1;
    for (const auto &b : binds) {
        if (b.kind == Bind::integer) {
            sqlite3_bind_int64(stmt, i++, b.number);
        } else {
            // The UTF-8 buffer dies at the end of this block, before the statement is stepped.
            // SQLITE_TRANSIENT makes SQLite take its own copy, and the length is in bytes, not
            // characters.
            const QByteArray utf8 = b.value.toUtf8();
            sqlite3_bind_text(stmt, i++, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
    }
    QStringList first;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Reads every column as text, so the floor also pays for fetching the whole row and not
        // just for finding it.
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            (void)sqlite3_column_text(stmt, c);
        // Keeps the chosen column for callers that feed it into a later statement; a NULL there
        // becomes an empty string.
        first.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column))));
    }
    sqlite3_finalize(stmt);
    return first;
}

// Builds the list inside IN (...): a count of 3 gives ?,?,?. A count of 0 still gives one mark,
// which stays unbound and so is NULL; the statement remains valid and matches no row.
QByteArray marks(qsizetype count)
{
    QByteArray out = "?";
    for (qsizetype i = 1; i < count; ++i)
        out += ",?";
    return out;
}

// A client-list page: its ids, the count, the rows and the contacts' briefs.
void clientPage(sqlite3 *db, const QByteArray &where, const std::vector<Bind> &binds, int limit)
{
    // The limit has to be the last bind. A bare ? takes the number after the highest one used so
    // far, so behind a condition on ?1 it becomes parameter 2.
    std::vector<Bind> paged = binds;
    paged.push_back(n(limit));
    const QStringList ids = step(db, "SELECT id FROM local_clients WHERE " + where
                                         + " ORDER BY created_at DESC, id DESC LIMIT ? OFFSET 0", paged);
    // The total ignores the page limit, so this statement takes the original binds without the
    // extra one.
    step(db, "SELECT COUNT(*) FROM local_clients WHERE " + where, binds);
    // The ids of the page drive the last two statements, which fetch the full client rows and then
    // all contacts of those clients.
    std::vector<Bind> idBinds;
    for (const auto &id : ids)
        idBinds.push_back(t(id));
    step(db, "SELECT * FROM local_clients WHERE id IN (" + marks(ids.size()) + ")", idBinds);
    step(db, "SELECT * FROM local_contacts WHERE client_id IN (" + marks(ids.size()) + ") ORDER BY created_at, id", idBinds);
}

// Tries the id, then the exact name, then names that contain the key or are contained in it, and
// stops at the first statement that finds a row. A key that matches only the last way therefore
// costs all three.
void lookup(sqlite3 *db, const QString &key)
{
    if (!step(db, "SELECT * FROM local_clients WHERE id = ? LIMIT 1", {t(key)}).isEmpty())
        return;
    if (!step(db, "SELECT * FROM local_clients WHERE name = ? ORDER BY rowid LIMIT 1", {t(key)}).isEmpty())
        return;
    // Two rows are enough to tell a single match from an ambiguous one. When only one exists the
    // limit is not reached, so the scan runs through the whole table.
    step(db, "SELECT * FROM local_clients WHERE name <> ? AND (instr(name, ?) > 0 OR instr(?, name) > 0) ORDER BY rowid LIMIT 2",
         {t(QString()), t(key), t(key)});
}

// Pairs a tool call with the statements that stand for its floor. The two are kept in step by
// hand: when a tool's SQL changes, its floor has to change too, or the ratio compares different
// work.
struct Case
{
    const char *name;
    // Both functions are called long after cases() has returned, so their lambdas capture its
    // locals by value.
    std::function<void()> ours;
    std::function<void(sqlite3 *)> floor;
};

void tool(const QString &name, const Json &args)
{
    (void)bench::await(LocalToolExecutor::instance().execute(name, args));
}

std::vector<Case> cases()
{
    // Neither an id nor an exact name, so the lookup reaches its third statement. There only
    // 公司4321号 is contained in the key, which makes the match unique.
    const QString near = QStringLiteral("公司4321号有限公司");
    // The client that the longer name above resolves to, so a floor can use the id directly where
    // the tool has to find it first.
    const QString id = clientId(4321);
    const DateTime dayStart = DateTime::local(2024, 6, 12);
    std::vector<Case> out;
    // 公司12 matches the clients 12, 120 to 129 and 1200 to 1299, so 111 rows are counted and ten
    // are shown.
    out.push_back({"search_clients query", [] { tool(QStringLiteral("search_clients"), {{"query", "公司12"}}); },
                   [](sqlite3 *db) {
                       clientPage(db, "(name LIKE ?1 ESCAPE '\\' OR industry LIKE ?1 ESCAPE '\\' OR city LIKE ?1 ESCAPE '\\' OR phone LIKE ?1 ESCAPE '\\')",
                                  {t(QStringLiteral("%公司12%"))}, 10);
                   }});
    // One industry out of seven, which makes 714 clients, with ten shown.
    out.push_back({"search_clients industry", [] { tool(QStringLiteral("search_clients"), {{"industry", "制造-3"}}); },
                   [](sqlite3 *db) { clientPage(db, "(industry LIKE ?1 ESCAPE '\\')", {t(QStringLiteral("%制造-3%"))}, 10); }});
    // The condition 1 is true for every row, so this is the unfiltered list: a count over all
    // clients and a page of 50.
    out.push_back({"list_clients", [] { tool(QStringLiteral("list_clients"), Json::object()); },
                   [](sqlite3 *db) { clientPage(db, "1", {}, 50); }});
    out.push_back({"get_client_detail", [id] { tool(QStringLiteral("get_client_detail"), {{"client_id", json::toStd(id)}}); },
                   [id](sqlite3 *db) {
                       step(db, "SELECT * FROM local_clients WHERE id IN (?)", {t(id)});
                       step(db, "SELECT * FROM local_contacts WHERE client_id IN (?) ORDER BY created_at, id", {t(id)});
                   }});
    out.push_back({"findLocalClient", [near] { (void)bench::await(LocalToolExecutor::instance().findLocalClient(near)); },
                   [near](sqlite3 *db) { lookup(db, near); }});
    // The lookup comes first, then the client's follow-up count and its newest summary. Sorting by
    // id after the creation time settles which one is newest if two share a time.
    out.push_back({"get_client_summary", [near] { tool(QStringLiteral("get_client_summary"), {{"client_name", json::toStd(near)}}); },
                   [near, id](sqlite3 *db) {
                       lookup(db, near);
                       step(db, "SELECT COUNT(*) FROM local_followups WHERE company_id = ?", {t(id)});
                       step(db, "SELECT summary FROM local_followups WHERE company_id = ? ORDER BY created_at DESC, id DESC LIMIT 1",
                            {t(id)});
                   }});
    out.push_back({"get_client_projects", [near] { tool(QStringLiteral("get_client_projects"), {{"client_name", json::toStd(near)}}); },
                   [near](sqlite3 *db) { lookup(db, near); }});
    // One total and two groupings, each a statement of its own over all 5,000 clients.
    out.push_back({"count_clients", [] { tool(QStringLiteral("count_clients"), Json::object()); },
                   [](sqlite3 *db) {
                       step(db, "SELECT COUNT(*) FROM local_clients");
                       step(db, "SELECT industry, COUNT(*) FROM local_clients GROUP BY industry");
                       step(db, "SELECT city, COUNT(*) FROM local_clients GROUP BY city");
                   }});
    out.push_back({"get_sales_funnel", [] { tool(QStringLiteral("get_sales_funnel"), Json::object()); },
                   [](sqlite3 *db) {
                       step(db, "SELECT COUNT(*) FROM local_clients");
                       step(db, "SELECT default_project_stage, COUNT(*) FROM local_clients GROUP BY default_project_stage");
                   }});
    out.push_back({"get_sales_stats", [] { tool(QStringLiteral("get_sales_stats"), Json::object()); },
                   [](sqlite3 *db) {
                       step(db, "SELECT COUNT(*) FROM local_clients");
                       // 13 May at noon is the fixed present less 30 days.
                       step(db, "SELECT COUNT(*) FROM local_clients WHERE created_at >= ?", {at(DateTime::local(2024, 5, 13, 12))});
                       step(db, "SELECT COUNT(*) FROM local_followups");
                       step(db, "SELECT customer_level, COUNT(*) FROM local_clients GROUP BY customer_level");
                   }});
    // The client has ten follow-ups, so the limit of 20 is not reached and all of them are read.
    out.push_back({"get_followups client", [id] { tool(QStringLiteral("get_followups"), {{"client_id", json::toStd(id)}}); },
                   [id](sqlite3 *db) {
                       step(db, "SELECT * FROM local_followups WHERE company_id = ? ORDER BY created_at DESC, id DESC LIMIT 20", {t(id)});
                   }});
    out.push_back({"get_followups recent", [] { tool(QStringLiteral("get_followups"), Json::object()); },
                   [](sqlite3 *db) { step(db, "SELECT * FROM local_followups ORDER BY created_at DESC, id DESC LIMIT 20"); }});
    out.push_back({"list_followups_all", [] { tool(QStringLiteral("list_followups_all"), Json::object()); },
                   [](sqlite3 *db) {
                       step(db, "SELECT COUNT(*) FROM local_followups");
                       step(db, "SELECT summary FROM local_followups ORDER BY created_at DESC, id DESC LIMIT 20");
                   }});
    out.push_back({"list_followup_reminders", [] { tool(QStringLiteral("list_followup_reminders"), Json::object()); },
                   [](sqlite3 *db) {
                       // Asks step() for column 1 rather than 0, because the values go on as
                       // client ids into the second statement. That ties the floor to the column
                       // order of the table. The date bound is the present plus seven days.
                       const QStringList companies = step(
                           db, "SELECT * FROM local_followups WHERE next_action_date IS NOT NULL AND next_action_date <= ? "
                               "ORDER BY next_action_date ASC, rowid ASC LIMIT 50",
                           {at(DateTime::local(2024, 6, 19, 12))}, 1);
                       std::vector<Bind> ids;
                       for (const auto &c : companies)
                           ids.push_back(t(c));
                       // The 50 earliest reminders belong to follow-ups 0, 100 and so on up to
                       // 4900, so this looks up 50 different clients.
                       step(db, "SELECT id, name FROM local_clients WHERE id IN (" + marks(companies.size()) + ")", ids);
                   }});
    out.push_back({"list_today_actions", [] { tool(QStringLiteral("list_today_actions"), Json::object()); },
                   [](sqlite3 *db) {
                       // An open action is scheduled, doing or draft, but a draft counts only when
                       // it is due before the second bound. A draft without a due date drops out,
                       // since comparing NULL is not true.
                       const QByteArray open = "status IN (?, ?, ?) AND (status <> ? OR due_at < ?)";
                       // Five values in the order of the marks: three statuses, the status singled
                       // out as draft, and the present plus one day.
                       const std::vector<Bind> binds{t(QStringLiteral("scheduled")), t(QStringLiteral("doing")),
                                                     t(QStringLiteral("draft")), t(QStringLiteral("draft")),
                                                     at(now.addSeconds(86400))};
                       // The overdue statements add one more mark after the shared condition, so
                       // the present goes at the end.
                       std::vector<Bind> late = binds;
                       late.push_back(at(now));
                       step(db, "SELECT COUNT(*) FROM local_sales_actions WHERE " + open, binds);
                       step(db, "SELECT COUNT(*) FROM local_sales_actions WHERE " + open + " AND due_at < ?", late);
                       const QStringList shown = step(
                           db, "SELECT * FROM local_sales_actions WHERE " + open + " AND due_at < ? ORDER BY due_at ASC, rowid ASC LIMIT 10",
                           late);
                       // Overdue actions come first, and later or undated ones only fill the
                       // places left up to ten. With this data the first 20 actions already hold
                       // 11 open overdue ones, so the list is full and this branch is not taken.
                       if (shown.size() < 10) {
                           std::vector<Bind> later = late;
                           // The last bind is the remaining room: seven overdue rows would leave a
                           // limit of three.
                           later.push_back(n(10 - shown.size()));
                           step(db, "SELECT * FROM local_sales_actions WHERE " + open
                                        + " AND (due_at IS NULL OR due_at >= ?) ORDER BY COALESCE(due_at, created_at) ASC, rowid ASC LIMIT ?",
                                later);
                       }
                   }});
    // 100 of the 200 items are pending, so the count reads them all while the list stops after
    // ten.
    out.push_back({"list_pending_items", [] { tool(QStringLiteral("list_pending_items"), Json::object()); },
                   [](sqlite3 *db) {
                       step(db, "SELECT COUNT(*) FROM local_pending_items WHERE status = ?", {t(QStringLiteral("pending"))});
                       step(db, "SELECT * FROM local_pending_items WHERE status = ? ORDER BY rowid LIMIT 10",
                            {t(QStringLiteral("pending"))});
                   }});
    out.push_back({"list_contracts", [] { tool(QStringLiteral("list_contracts"), Json::object()); },
                   [](sqlite3 *db) {
                       step(db, "SELECT COUNT(*) FROM local_contracts");
                       step(db, "SELECT * FROM local_contracts ORDER BY rowid LIMIT 10");
                   }});
    // Counts what was created since midnight, then picks three clients whose last activity lies
    // more than seven days before the present; 5 June at noon is that bound.
    out.push_back({"get_daily_brief", [] { tool(QStringLiteral("get_daily_brief"), Json::object()); },
                   [dayStart](sqlite3 *db) {
                       step(db, "SELECT COUNT(*) FROM local_clients WHERE created_at >= ?", {at(dayStart)});
                       step(db, "SELECT COUNT(*) FROM local_followups WHERE created_at >= ?", {at(dayStart)});
                       step(db, "SELECT name FROM local_clients WHERE last_activity_at IS NOT NULL AND last_activity_at < ? "
                                "ORDER BY rowid LIMIT 3",
                            {at(DateTime::local(2024, 6, 5, 12))});
                   }});
    // The keyword matches the contacts 12, 120 to 129 and 1200 to 1299 by name, 111 in all. They
    // have to be sorted before the newest 20 can be taken.
    out.push_back({"search_contacts", [] { tool(QStringLiteral("search_contacts"), {{"keyword", "联系人12"}}); },
                   [](sqlite3 *db) {
                       step(db, "SELECT * FROM local_contacts WHERE (name LIKE ?1 ESCAPE '\\' OR phone LIKE ?1 ESCAPE '\\' OR company "
                                "LIKE ?1 ESCAPE '\\') ORDER BY created_at DESC, id DESC LIMIT 20",
                            {t(QStringLiteral("%联系人12%"))});
                   }});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    SyncFixture fx;
    fill(fx);
    const qint64 clock = now.microsecondsSinceEpoch();
    // Pins the clock so that dates the tools take from it agree with the bounds written into the
    // floor statements. Without this, the two sides would select different rows as real time moves
    // on.
    DateTime::setClockOverride([clock] { return clock; });
    sqlite3 *raw = nullptr;
    // A second connection to the file that fill() has written. It is opened read-only, which
    // neither creates a missing file nor lets a floor statement change the data.
    sqlite3_open_v2(LocalDatabase::filePathFor(QStringLiteral("t1")).toUtf8().constData(), &raw, SQLITE_OPEN_READONLY,
                    nullptr);
    int failures = 0;
    for (const auto &c : cases()) {
        double ours = 1e9;
        double floor = 1e9;
        // Tool and floor alternate within a case, so a busy spell hits both. Taking the best round
        // also drops the first, slower one that finds cold caches.
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            c.ours();
            ours = std::min(ours, double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            c.floor(raw);
            floor = std::min(floor, double(timer.nsecsElapsed()) / 1e6);
        }
        // With a floor of 2 ms, 3 ms still passes. Both figures are the fastest rounds and need
        // not come from the same one.
        const bool ok = ours <= floor * 1.5;
        failures += ok ? 0 : 1;
        std::printf("%-26s ours %8.3f ms  floor %8.3f ms  ratio %5.2f  %s\n", c.name, ours, floor, ours / floor,
                    ok ? "ok" : "SLOW");
    }
    sqlite3_close(raw);
    // The exit status is the number of cases over their goal, so 0 means that every tool kept
    // within it.
    return failures;
}
