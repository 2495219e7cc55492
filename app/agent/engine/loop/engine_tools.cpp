#include "app/agent/engine/run/run_config.h"

#include "app/agent/engine/subagents/sub_agents.h"

namespace corvana {

namespace {

const QString draftsUnavailableText = QStringLiteral(
    "本地模式暂不能提交写操作草稿或追问，请直接根据已查到的数据回复用户。请勿向用户展示确认卡片，也不要声称已保存。");

} // namespace

// Proposals, questions and sub-agents do not run on the device yet: the model
// is told so and answers from what it has read.
QCoro::Task<EngineToolOutcome> EngineToolHandler::handle(EngineToolCall call) const
{
    EngineToolOutcome outcome;
    if (call.name == u"propose_write" || call.name == u"clarify") {
        call.memory->addNote(call.iteration, QStringLiteral("__system__"), draftsUnavailableText);
        Json blocked = *call.entry;
        blocked["action"] = json::toStd(call.name + QStringLiteral("_blocked"));
        call.trace->push_back(std::move(blocked));
        outcome.handled = true;
    } else if (call.name == u"spawn_sub_agents") {
        auto spawning = spawnSubAgents(std::move(call), runSubAgents);
        outcome = co_await spawning;
    }
    co_return outcome;
}

QCoro::Task<EngineToolOutcome> PartnerToolGuard::handle(EngineToolCall call) const
{
    auto handling = handler.handle(std::move(call));
    EngineToolOutcome outcome = co_await handling;
    co_return outcome;
}

} // namespace corvana
