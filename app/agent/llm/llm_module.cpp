#include "app/agent/llm/llm_module.h"

#include "app/agent/llm/local_vector_store.h"
#include "app/crm/clients/record/local_client_repo.h"

namespace corvana {

void registerAgentLlmInto(ShellRegistry &)
{
    // Removing a row needs no model: a store without one drops it from the table.
    setRecordVectorRemoval([](QStringList ids) -> QCoro::Task<> {
        const auto store = LocalVectorStore::create();
        for (const QString &id : ids) {
            auto removing = store->remove(id);
            co_await removing;
        }
    });
}

} // namespace corvana
