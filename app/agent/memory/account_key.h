#pragma once

#include <QString>

#include <optional>

namespace corvana {

// Device data that belongs to one account although the backend gives no user
// id for it: keyed by the personal space's tenant id. The first personal space
// that reads a key finds the value an older version kept unkeyed and takes it
// over once. Without a tenant (signed out) there is no key.
[[nodiscard]] std::optional<QString> accountPreferenceKey(const QString &base);

} // namespace corvana
