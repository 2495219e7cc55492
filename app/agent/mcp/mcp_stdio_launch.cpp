/*
 * Reads the launch settings of a stdio connector out of its authConfig and checks which connector
 * rows name a command that cannot be found. The readers share authField and give none when their
 * setting is absent or unusable, except that a malformed "args" throws. The check keeps its
 * results in one process-wide cache, so a command it already holds is not probed again.
 */
#include "app/agent/mcp/mcp_stdio_launch.h"

#include <stdexcept>

namespace corvana {

namespace {

QHash<QString, McpCommandLookup> &stdioLookupCache()
{
    static QHash<QString, McpCommandLookup> cache;
    return cache;
}

// The pointer leads into the connector's own authConfig, so it holds only while that object lives
// unchanged.
const Json *authField(const McpConnectorConfig &connector, const char *key)
{
    if (!connector.authConfig.is_object())
        return nullptr;
    const auto it = connector.authConfig.find(key);
    return it == connector.authConfig.end() ? nullptr : &*it;
}

} // namespace

std::optional<QString> trimmedOrNull(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = json::toQString(value.get<std::string>()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// "args" is looked at only after a usable command was found, so a blank command gives none even
// beside a malformed "args". A null "args" counts as absent.
std::optional<StdioCommand> stdioCommandOf(const McpConnectorConfig &connector)
{
    const Json *command = authField(connector, "command");
    const auto text = command ? trimmedOrNull(*command) : std::nullopt;
    if (!text)
        return std::nullopt;
    StdioCommand out;
    out.command = *text;
    if (const Json *args = authField(connector, "args"); args && !args->is_null()) {
        if (!args->is_array())
            throw std::invalid_argument("stdio \"args\" must be a list");
        for (const Json &arg : *args)
            out.args.append(json::textOf(arg));
    }
    return out;
}

// An empty "env" object gives an empty hash, which is not the same as none.
std::optional<QHash<QString, QString>> stdioEnvOf(const McpConnectorConfig &connector)
{
    const Json *env = authField(connector, "env");
    if (!env || !env->is_object())
        return std::nullopt;
    QHash<QString, QString> out;
    for (const auto &[name, value] : env->items())
        out.insert(json::toQString(name), json::textOf(value));
    return out;
}

std::optional<QString> stdioCwdOf(const McpConnectorConfig &connector)
{
    const Json *cwd = authField(connector, "cwd");
    return cwd ? trimmedOrNull(*cwd) : std::nullopt;
}

QCoro::Task<> checkStdioCommands(std::function<bool()> isShown, QList<Json> rows,
                                 QHash<QString, McpCommandLookup> *missing)
{
    for (const Json &row : rows) {
        if (!row.is_object() || json::textOf(row.value("transport", Json())) != u"stdio")
            continue;
        QString command;
        if (const auto it = row.find("auth_config"); it != row.end() && it->is_object() && it->contains("command"))
            command = json::textOf((*it)["command"]).trimmed();
        if (command.isEmpty())
            continue;
        const QString id = json::textOf(row.value("id", Json()));
        auto &cache = stdioLookupCache();
        McpCommandLookup result = McpCommandLookup::unknown;
        if (const auto it = cache.constFind(command); it != cache.constEnd()) {
            result = *it;
        } else {
            result = co_await probeMcpCommand(command);
            // Stored before isShown() is asked, so a lookup that outlasts its page still serves
            // the next check. An unknown result is kept too.
            cache.insert(command, result);
        }
        // The page may have closed during the await, so `missing` is not touched before this
        // check.
        if (!isShown())
            co_return;
        // Only a definite notFound marks the row; unknown clears an earlier mark just as a found
        // command does.
        if (result == McpCommandLookup::notFound)
            missing->insert(id, McpCommandLookup::notFound);
        else
            missing->remove(id);
    }
}

void resetStdioLookupCacheForTests()
{
    stdioLookupCache().clear();
}

} // namespace corvana
