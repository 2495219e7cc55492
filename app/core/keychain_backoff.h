#pragma once

#include "app/core/date_time.h"

#include <QHash>
#include <QString>

#include <optional>

namespace corvana {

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
