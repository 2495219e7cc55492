/*
 * Routes engine tool calls by name to the coroutine that carries them out, with a guard in front
 * that can refuse a write proposal made for a partner. A call is moved from the guard to the
 * handler and on to the chosen coroutine, and its outcome comes back the same way.
 */
#include "app/agent/engine/run/run_config.h"

#include "app/agent/engine/proposals/write_proposals.h"
#include "app/agent/engine/routing/workspace_history.h"
#include "app/agent/engine/subagents/sub_agents.h"
#include "app/agent/engine/tools/react_tool_policy.h"
#include "app/agent/engine/working_memory.h"
#include "app/agent/llm/clients/llm_client.h"

namespace corvana {

QCoro::Task<EngineToolOutcome> EngineToolHandler::handle(EngineToolCall call) const
{
    // A name that matches no branch returns this default outcome unchanged.
    EngineToolOutcome outcome;
    if (call.name == u"propose_write") {
        auto proposing = proposeWrite(*this, std::move(call));
        outcome = co_await proposing;
    } else if (call.name == u"clarify") {
        auto asking = handleClarify(std::move(call));
        outcome = co_await asking;
    } else if (call.name == u"spawn_sub_agents") {
        auto spawning = spawnSubAgents(std::move(call), runSubAgents);
        outcome = co_await spawning;
    }
    co_return outcome;
}

QCoro::Task<EngineToolOutcome> PartnerToolGuard::handle(EngineToolCall call) const
{
    if (call.name == u"propose_write" && partner) {
        const auto it = call.arguments.find("write_tool");
        // A missing or falsy write_tool gives an empty name, which skips the refusal and leaves
        // the call to the handler.
        const QString writeTool = it != call.arguments.end() && isTruthy(*it) ? json::textOf(*it) : QString();
        if (!writeTool.isEmpty() && !isToolAllowed(*partner, writeTool)) {
            call.memory->addNote(call.iteration, QStringLiteral("__system__"),
                                 partnerToolDeniedNotice(writeTool)
                                     + QStringLiteral("请勿向用户展示确认卡片，也不要声称已保存。"));
            (*call.entry)["action"] = "propose_write_blocked_partner_tool";
            call.trace->push_back(*call.entry);
            EngineToolOutcome refused;
            // Reported as handled although the handler never ran, so the proposal goes no further
            // here.
            refused.handled = true;
            co_return refused;
        }
    }
    auto handling = handler.handle(std::move(call));
    EngineToolOutcome outcome = co_await handling;
    co_return outcome;
}

} // namespace corvana
