#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace corvana {

// A tool name the model uses that is not a table row of its own, or a tool
// whose listing lets a partner use related ones. The one table the executor
// and every partner tool filter read, so that what a partner may call and
// what the executor runs never disagree.
struct ToolAlias
{
    QString name;
    // The tool the executor runs for `name`; empty when `name` is a tool itself.
    QString runs;
    // What a partner that lists `name` may also call (`runs` included).
    QStringList grants;
};

[[nodiscard]] inline const std::vector<ToolAlias> &toolAliases()
{
    static const std::vector<ToolAlias> aliases{
        {QStringLiteral("list_followups"), QStringLiteral("get_followups"),
         {QStringLiteral("get_followups"), QStringLiteral("list_followups_all")}},
        {QStringLiteral("list_pending"), QStringLiteral("list_pending_items"), {QStringLiteral("list_pending_items")}},
        {QStringLiteral("get_pending_context"), QStringLiteral("list_pending_items"),
         {QStringLiteral("list_pending_items")}},
        {QStringLiteral("get_client_summary"), QString(), {QStringLiteral("get_client_detail")}},
        {QStringLiteral("count_clients"), QString(), {QStringLiteral("get_sales_stats")}},
        {QStringLiteral("get_sales_funnel"), QString(), {QStringLiteral("get_sales_stats")}},
    };
    return aliases;
}

// The row for `name`, none when it has none.
[[nodiscard]] inline const ToolAlias *findToolAlias(const QString &name)
{
    for (const auto &alias : toolAliases())
        if (alias.name == name)
            return &alias;
    return nullptr;
}

// The tool the executor runs for a name: the alias's target, else the name.
[[nodiscard]] inline QString toolRunFor(const QString &name)
{
    const ToolAlias *alias = findToolAlias(name);
    return alias && !alias->runs.isEmpty() ? alias->runs : name;
}

} // namespace corvana
