// A confirmed on-device write (ConfirmCardController's confirm entry over
// runLocalConfirm): save_followup into a space of 100,000 local follow-ups,
// with a 200-message conversation in the model and the undo banner shown
// offscreen, no resume. Floor in the same run: LocalToolExecutor::execute of
// the same arguments. The gap is what the workspace adds around the write.
// Run by hand: build/bench/agent_workspace/bench-local-confirm.

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/workspace/session/confirm_flow.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/local_write_undo_banner.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_tables.h"
#include "bench/bench_await.h"
#include "bench/bench_median.h"
#include "bench/bench_timing.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/test_main.h"

#include <QWidget>

#include <cstdio>
#include <vector>

using namespace corvana;
using namespace corvana::test;
using corvana::bench::await;
using corvana::bench::elapsedMs;

namespace {

constexpr int followupCount = 100000;
constexpr int messageCount = 200;
// Each round calls save_followup twice, so 22 writes in all go into the 100,000-row space, too few
// to change its size noticeably.
constexpr int rounds = 11;

// This and the next three functions answer without waiting on anything, so bootstrapWorkspace gets
// its data with no server involved.
QCoro::Task<std::optional<Json>> benchBrief()
{
    co_return Json::object();
}

QCoro::Task<Json> benchActions()
{
    co_return Json::array();
}

QCoro::Task<std::optional<std::vector<Partner>>> benchPartners()
{
    // One partner with nothing but an id, so the list isn't empty.
    Partner partner;
    partner.id = QStringLiteral("a");
    co_return std::vector<Partner>{partner};
}

QCoro::Task<ServerConversation> benchConversation(QString)
{
    // Marked as loaded but without messages; main fills the conversation itself.
    ServerConversation conversation;
    conversation.ok = true;
    co_return conversation;
}

QCoro::Task<std::optional<LocalAgentReply>> benchTurn(AgentRouter &, AgentTurn)
{
    // An empty optional means no reply, so a turn would add no answer to the conversation.
    co_return std::nullopt;
}

void seedFollowups(SyncFixture &fx)
{
    // The client goes in first because every follow-up below names it as its company, and so do
    // the arguments of the measured write.
    LocalClientsCompanion client;
    client.set(LocalClientsTable::id, QStringLiteral("c-1"))
        .set(LocalClientsTable::name, QStringLiteral("华兴机械"))
        .set(LocalClientsTable::createdAt, DateTime::local(2024, 5, 1, 9));
    fx.insert(client);
    // One transaction for all rows: committing 100,000 inserts one by one would make the setup far
    // slower.
    await(fx.db()->transaction([](LocalDbSession &s) {
        for (int i = 0; i < followupCount; ++i) {
            LocalFollowupsCompanion row;
            row.set(LocalFollowupsTable::id, QStringLiteral("f%1").arg(i))
                .set(LocalFollowupsTable::companyId, QStringLiteral("c-1"))
                .set(LocalFollowupsTable::summary, QStringLiteral("第 %1 次拜访，客户关心交期与价格").arg(i))
                .set(LocalFollowupsTable::createdAt, DateTime::local(2024, 5, 1, 9).addSeconds(i));
            s.insert(row);
        }
    }));
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    SyncFixture fx;
    seedFollowups(fx);

    // Declared before the session, which gets its address, so it is destroyed after it.
    QWidget window;
    window.resize(1200, 800);
    window.show();
    WorkspaceSession::Services services;
    services.fetchBrief = &benchBrief;
    services.listActions = &benchActions;
    services.listPartners = &benchPartners;
    services.loadServerConversation = &benchConversation;
    WorkspaceSession session(&window, services, &benchTurn);
    await(session.bootstrapWorkspace());
    QList<ChatMessage> messages;
    for (int i = 0; i < messageCount; ++i) {
        ChatMessage m(QStringLiteral("m%1").arg(i), i % 2 ? ChatMessageType::agentText : ChatMessageType::userText,
                      DateTime::now(), MessageStatus::sent);
        m.text = QStringLiteral("第 %1 条消息：先跟进华东区域的三位客户。").arg(i);
        messages.append(m);
    }
    // Done after the bootstrap, so whatever that loads can't replace the 200 messages.
    session.model()->replaceAllMessages(messages);

    LocalToolExecutor &executor = LocalToolExecutor::instance();
    // Both sides write these same arguments, so the difference between them is not in the data.
    const Json args{{"client_id", "c-1"}, {"content", "已拜访，下周报价"}};
    std::vector<double> floors, confirms, ratios;
    for (int r = 0; r < rounds; ++r) {
        auto floorRun = [&] {
            return elapsedMs([&] { (void)await(executor.execute(QStringLiteral("save_followup"), args)); });
        };
        auto confirmRun = [&] {
            const QString planId = QStringLiteral("local_bench_%1").arg(r);
            // The pending plan is set before the clock starts and carries the same plan_id that is
            // passed to onConfirmCard. The id changes every round, so no round confirms an earlier
            // round's plan.
            session.controller()->pendingLocalConfirmation =
                Json{{"plan_id", json::toStd(planId)}, {"tool", "save_followup"}, {"args", args}};
            // The clock covers the whole awaited confirm, the write included, which is why the
            // ratio can be read as the cost around the write.
            return elapsedMs([&] { await(session.confirmCards()->onConfirmCard(planId, args)); });
        };
        // Alternating which goes first keeps a warm cache from favouring one side.
        double floor = 0;
        double confirm = 0;
        // Odd rounds confirm first. Of the 11 rounds, 0 to 10, six start with the floor and five
        // with the confirm.
        if (r % 2) {
            confirm = confirmRun();
            floor = floorRun();
        } else {
            floor = floorRun();
            confirm = confirmRun();
        }
        floors.push_back(floor);
        confirms.push_back(confirm);
        ratios.push_back(confirm / floor);
    }
    // The last round, 10, is even, so its confirm is the last write before this check.
    const bool bannerShown = LocalWriteUndoBanner::current() != nullptr;
    std::printf("runLocalConfirm of save_followup, %d follow-ups, %d messages, banner %s: %.2f ms; floor "
                "(LocalToolExecutor::execute): %.2f ms: %.2fx (goal <= 1.2x)\n",
                followupCount, messageCount, bannerShown ? "shown" : "missing", bench::median(confirms),
                bench::median(floors), bench::median(ratios));
    // The executor comes from instance() and isn't owned by main, so its undo state is dropped
    // while the database fixture still exists.
    executor.clearUndo();
    // Without the banner the confirm times would lack part of the work they are meant to include,
    // so the run fails; a ratio above the goal doesn't.
    return bannerShown ? 0 : 1;
}
