#include "app/agent/engine/engine_module.h"

#include "app/agent/config/agent_standin_page.h"
#include "app/agent/config/partners/partner_detail_cache.h"
#include "app/agent/engine/agent_router.h"
#include "app/agent/engine/local_agent_box.h"
#include "app/agent/engine/local_tool_executor.h"
#include "app/agent/engine/workspace_history.h"
#include "app/shell_api/shell_registry.h"

#include <QPointer>

namespace corvana {

namespace {

QCoro::Task<std::optional<PartnerConfig>> configFrom(QPointer<PartnerDetailCache> cache, QString partnerId)
{
    if (!cache)
        co_return std::nullopt;
    auto getting = cache->get(partnerId);
    std::optional<PartnerConfig> config = co_await getting;
    co_return config;
}

QWidget *makeLocalAgentBox(AgentStandinPage *page)
{
    QPointer<PartnerDetailCache> cache(page->partnerCache());
    auto *router = new AgentRouter(
        true, [cache](QString partnerId) { return configFrom(cache, std::move(partnerId)); });
    QPointer<AgentStandinPage> owner(page);
    return new LocalAgentBox([owner] { return owner ? owner->selectedId() : QString(); }, router, page);
}

} // namespace

void registerAgentEngineInto(ShellRegistry &registry)
{
    registry.setSlot<AreaSlot::localAgentEntry>(&makeLocalAgentBox);
    registry.setLogoutStep(LogoutStep::clearChatHistories, []() -> QCoro::Task<> {
        clearLocalChatHistories();
        // The next account must not undo this one's writes.
        LocalToolExecutor::instance().clearUndo();
        co_return;
    });
}

} // namespace corvana
