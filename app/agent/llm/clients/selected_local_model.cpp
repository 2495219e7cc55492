#include "app/agent/llm/clients/selected_local_model.h"

namespace corvana {

namespace {

SelectedLocalModelReader &installedReader()
{
    static SelectedLocalModelReader reader;
    return reader;
}

} // namespace

QCoro::Task<std::optional<LocalModelConfig>> selectedLocalModel()
{
    const SelectedLocalModelReader reader = installedReader();
    if (!reader)
        co_return std::nullopt;
    co_return co_await reader();
}

void installSelectedLocalModelReader(SelectedLocalModelReader reader)
{
    installedReader() = std::move(reader);
}

} // namespace corvana
