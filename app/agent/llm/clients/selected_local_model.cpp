#include "app/agent/llm/clients/selected_local_model.h"

namespace corvana {

QCoro::Task<std::optional<LocalModelConfig>> selectedLocalModel()
{
    co_return std::nullopt;
}

} // namespace corvana
