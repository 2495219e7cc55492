/*
 * Decides whether a tool may run under a policy's optional id list, and drops a fast-path route
 * whose tool may not. Without a list everything passes; an empty list still admits the names in
 * isAlwaysAllowed.
 */
#include "app/agent/engine/tools/react_tool_policy.h"

#include "app/agent/engine/routing/fast_path.h"
#include "app/agent/engine/tools/tool_aliases.h"

namespace corvana {

bool isAlwaysAllowed(const QString &tool)
{
    return tool == u"propose_write" || tool == u"clarify" || tool == u"spawn_sub_agents";
}

bool isToolAllowed(const ReactToolPolicy &policy, const QString &tool)
{
    if (!policy.tool_ids || isAlwaysAllowed(tool))
        return true;
    const QStringList &ids = *policy.tool_ids;
    if (ids.contains(tool))
        return true;
    for (const QString &id : ids) {
        if (const ToolAlias *alias = findToolAlias(id); alias && alias->grants.contains(tool))
            return true;
    }
    // An alias the executor turns into a listed tool runs nothing the partner lacks.
    const QString runs = toolRunFor(tool);
    // If only B is listed, a name that runs as B passes; one that resolves to itself was already
    // refused above.
    return runs != tool && ids.contains(runs);
}

std::optional<FastPathRoute> applyPartnerPolicy(std::optional<FastPathRoute> route,
                                                const std::optional<ReactToolPolicy> &policy)
{
    // Without a policy the route is returned unchanged.
    if (!route || !policy || isToolAllowed(*policy, route->tool))
        return route;
    return std::nullopt;
}

} // namespace corvana
