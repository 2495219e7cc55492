#pragma once

#include "app/core/date_time.h"
#include "app/core/http/http_types.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// True when the response's content-type names an HTML page (any letter case).
[[nodiscard]] bool isHtmlResponse(const HttpResponse &response);

enum class McpCommandLookup { found, notFound, unknown };

// A command with "/" must exist as a file; a bare name is looked up in PATH and
// the usual tool folders. Never fails.
[[nodiscard]] bool isCommandAvailable(const QString &command);
// unknown under the test runner (CORVANA_TEST_MODE=true) and for a blank command.
QCoro::Task<McpCommandLookup> probeMcpCommand(QString command);

// The running application object, or nullptr before it exists.
[[nodiscard]] QCoreApplication *bindingOrNull();

// Keychain back-off and the in-process mirror shared by the secure stores.
namespace keychain {
inline constexpr qint64 backoffSeconds = 300;
[[nodiscard]] std::optional<DateTime> backoffUntil();
void markUnavailable(); // now + 300 s
[[nodiscard]] bool isUsable();
[[nodiscard]] QHash<QString, QString> &mirror();
void resetForTests();
} // namespace keychain

[[nodiscard]] inline bool isKeychainUsable() { return keychain::isUsable(); }

} // namespace corvana
