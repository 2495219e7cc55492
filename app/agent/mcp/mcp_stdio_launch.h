#pragma once

#include "app/agent/mcp/mcp_connector.h"
#include "app/core/command_lookup.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

struct StdioCommand
{
    QString command;
    QStringList args;
};

// A non-blank text, trimmed; anything else none.
[[nodiscard]] std::optional<QString> trimmedOrNull(const Json &value);
// Throws std::invalid_argument when "args" is present and not a list.
[[nodiscard]] std::optional<StdioCommand> stdioCommandOf(const McpConnectorConfig &connector);
[[nodiscard]] std::optional<QHash<QString, QString>> stdioEnvOf(const McpConnectorConfig &connector);
[[nodiscard]] std::optional<QString> stdioCwdOf(const McpConnectorConfig &connector);

// Looks up the command of every stdio row once per process (the cache never
// forgets: a runtime installed later is seen after a restart, as the
// missing-runtime texts tell the user). `missing` ends holding exactly the ids
// whose command was not found; nothing more is touched once isShown() is false.
QCoro::Task<> checkStdioCommands(std::function<bool()> isShown, QList<Json> rows, QHash<QString, McpCommandLookup> *missing);

// Tests: forget what the cache holds.
void resetStdioLookupCacheForTests();

} // namespace corvana
