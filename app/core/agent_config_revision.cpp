/*
 * Keeps an atomic counter, so raises from several threads are not lost.
 */
#include "app/core/agent_config_revision.h"

#include <atomic>

namespace corvana {

namespace {
std::atomic<int> revision{0};
}

int agentConfigRevision()
{
    return revision.load();
}

void raiseAgentConfigRevision()
{
    revision.fetch_add(1);
}

} // namespace corvana
