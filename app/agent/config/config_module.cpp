#include "app/agent/config/config_module.h"

#include "app/agent/config/models/local_model_store.h"
#include "app/agent/llm/clients/selected_local_model.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

void registerAgentConfigInto(ShellRegistry &registry)
{
    // The LLM route sits below this area; its direct model comes from the store here.
    installSelectedLocalModelReader(&local_models::selectedLocalModel);
}

} // namespace corvana
