#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvana {

enum class McpCommandLookup { found, notFound, unknown };

// A command with "/" must exist as a file; a bare name is looked up in PATH and
// the usual tool folders. Never fails.
[[nodiscard]] bool isCommandAvailable(const QString &command);
// unknown under the test runner (CORVANA_TEST_MODE=true) and for a blank command.
QCoro::Task<McpCommandLookup> probeMcpCommand(QString command);

} // namespace corvana
