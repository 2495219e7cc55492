#include "app/agent/llm/llm_module.h"

#include "app/agent/llm/clients/llm_diag.h"
#include "app/agent/llm/local_vector_store.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/core/logger.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerAgentLlmInto(ShellRegistry &registry)
{
    // One line per failed model call, at error level so it travels with feedback.
    setLlmDiagSink([](const QString &line) { Logger::error(line, QStringLiteral("LlmDiag")); });

    // Removing a row needs no model: a store without one drops it from the table.
    registry.setSlot<AreaSlot::recordVectorRemoval>([](QStringList ids) -> QCoro::Task<> {
        const auto store = LocalVectorStore::create();
        for (const QString &id : ids) {
            auto removing = store->remove(id);
            co_await removing;
        }
    });
}

} // namespace corvana
