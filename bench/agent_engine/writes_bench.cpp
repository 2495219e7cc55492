// A confirmed save_followup and its undo over 2,000 clients (each with its
// default deal) and 100,000 follow-ups. Floor, same run: the bare repository
// create of the same follow-up and its remove. Goal: within 1.5x of the floor
// (median of 41 rounds, each against the floor next to it). Calls are awaited
// on a plain event loop.

#include "bench/agent_engine/agent_writes_bench.h"
#include "bench/bench_await.h"
#include "tests/data/sync/sync_fixture.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/data/local_db/local_database.h"
#include "app/data/sync/local_first_write.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvana;
using namespace corvana::test;

namespace {

// Seeds one database, then times two paths that write and take back a follow-up for the same
// client: the tool executor by name, and the repository directly. Both paths are lambdas that read
// one shared round counter, so the two sides of a round are paired. Seeding must come first, then
// an unrecorded pass of each path, then the measured rounds. The verdict rests on the ratios
// inside each round, and a path that fails ends the run with its own exit code.
constexpr int clientCount = 2'000;
constexpr int followupCount = 100'000;
constexpr int rounds = 41;
constexpr double goal = 1.5;

const DateTime base = DateTime::local(2024, 1, 1);

// Pads to five digits, so 7 gives k00007. Seeding and both timed paths build ids here and so agree
// on the format.
QString clientId(int i)
{
    return QStringLiteral("k%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Inserts all 104,000 rows in a single write job. Client i and project i name each other, and
// follow-ups are dealt round the clients by remainder: f002003 goes to k00003 and p3, which leaves
// 50 for each client.
void fill(SyncFixture &fx)
{
    LocalWriteJob job = [](LocalDbSession &s) {
        for (int i = 0; i < clientCount; ++i) {
            LocalClientsCompanion c;
            c.set(LocalClientsTable::id, clientId(i))
                .set(LocalClientsTable::name, QStringLiteral("公司%1号").arg(i))
                .set(LocalClientsTable::defaultProjectId, std::optional<QString>(QStringLiteral("p%1").arg(i)))
                .set(LocalClientsTable::defaultProjectStage, std::optional<QString>(QStringLiteral("negotiating")))
                .set(LocalClientsTable::createdAt, base);
            s.insert(c);
            LocalProjectsCompanion p;
            p.set(LocalProjectsTable::id, QStringLiteral("p%1").arg(i))
                .set(LocalProjectsTable::clientId, clientId(i))
                .set(LocalProjectsTable::name, QStringLiteral("默认商机"))
                .set(LocalProjectsTable::salesStage, QStringLiteral("negotiating"))
                .set(LocalProjectsTable::createdAt, base);
            s.insert(p);
        }
        for (int i = 0; i < followupCount; ++i) {
            LocalFollowupsCompanion f;
            f.set(LocalFollowupsTable::id, QStringLiteral("f%1").arg(i, 6, 10, QLatin1Char('0')))
                .set(LocalFollowupsTable::companyId, std::optional<QString>(clientId(i % clientCount)))
                .set(LocalFollowupsTable::projectId, std::optional<QString>(QStringLiteral("p%1").arg(i % clientCount)))
                .set(LocalFollowupsTable::summary, std::optional<QString>(QStringLiteral("第 %1 次跟进，客户询价").arg(i)))
                .set(LocalFollowupsTable::createdAt, base.addSeconds(qint64(i) * 300));
            s.insert(f);
        }
        // The seed rows are handed over with an empty change list.
        return std::vector<OutboxChange>{};
    };
    (void)runTaskValue(writeWithOutbox(fx.db(), QStringLiteral("bench"), job));
}

// Takes a copy, so the caller's rounds keep their order. Needs at least one value; with 41 it
// picks index 20, the true middle.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int followupWriteBench()
{
    SyncFixture fx;
    fill(fx);
    auto &executor = LocalToolExecutor::instance();
    LocalFollowupRepo repo(fx.db());

    // Captured by reference in both lambdas and reused as the loop variable below, so a round's
    // tool run and floor run pick the same client. The step of 37 reaches 1,480 at round 40, below
    // 2,000, so no measured round repeats a client.
    int round = 0;
    // The tool's write and undo; false when either did not go through.
    const auto runTool = [&](double &us) {
        const QString id = clientId((round * 37) % clientCount);
        const Json args{{"client_id", json::toStd(id)}, {"content", "电话沟通，客户确认下周来访"}};
        QElapsedTimer timer;
        timer.start();
        const QString reply = bench::await(executor.execute(QStringLiteral("save_followup"), args));
        // The undo names no id, so it has to follow its own write with no other tool write
        // between.
        const QString undone = bench::await(executor.undoLast());
        // The clock is read before the replies are inspected, which keeps the text checks out of
        // the figure.
        us = double(timer.nsecsElapsed()) / 1e3;
        if (!reply.contains(u"\"success\"") || !undone.startsWith(u"已撤销")) {
            std::fprintf(stderr, "the tool went astray: %s / %s\n", qPrintable(reply), qPrintable(undone));
            return false;
        }
        return true;
    };
    const auto runFloor = [&](double &us) {
        FollowupCreateRequest request;
        request.companyId = clientId((round * 37) % clientCount);
        request.summary = QStringLiteral("电话沟通，客户确认下周来访");
        request.source = QStringLiteral("ai_agent");
        QElapsedTimer timer;
        timer.start();
        const auto created = bench::await(repo.create(request));
        // A create that gave nothing short-circuits here, so its id is never read and the floor
        // counts as failed.
        const bool removed = created && bench::await(repo.remove(created->id));
        us = double(timer.nsecsElapsed()) / 1e3;
        return removed;
    };

    double us = 0;
    // Runs both paths once for client 0 and drops the times, so first-use costs stay out of the
    // rounds.
    if (!runTool(us) || !runFloor(us))
        return 2;
    std::vector<double> ours, floor, ratios;
    for (round = 0; round < rounds; ++round) {
        double tool = 0, bare = 0;
        // Each goes first in every other round, so neither gains from the order.
        const bool ok = round % 2 ? (runFloor(bare) && runTool(tool)) : (runTool(tool) && runFloor(bare));
        if (!ok)
            return 2;
        ours.push_back(tool);
        floor.push_back(bare);
        ratios.push_back(tool / bare);
    }
    // Median of the paired ratios, not the ratio of the two printed medians, so these can differ:
    // tool 10, 20, 30 against floor 10, 10, 30 has medians 20 and 10, yet the median ratio is 1.
    const double ratio = median(ratios);
    std::printf("save_followup + undo at %d follow-ups %9.1f us  floor %9.1f us  ratio %5.3f\n", followupCount,
                median(ours), median(floor), ratio);
    std::printf("%s\n", ratio <= goal ? "ok" : "SLOW");
    // 0 means within the goal, 1 too slow, 2 that a write or its removal failed.
    return ratio <= goal ? 0 : 1;
}
