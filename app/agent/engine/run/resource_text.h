#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace corvana {

// A bundled asset that is missing or does not hold what its reader needs.
class BundleAssetError : public std::runtime_error
{
public:
    explicit BundleAssetError(const QString &message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// The text of a bundled resource ("data/agent/…", read from ":/" + path),
// read once and kept for the process; none when the resource does not exist.
[[nodiscard]] std::optional<QString> resourceText(const QString &path);

// The resource's text decoded as a JSON object; throws BundleAssetError when it
// is missing, not JSON, or not an object.
[[nodiscard]] Json resourceJsonObject(const QString &path);

// Tests: answer this text (none: a missing resource) in place of the bundled
// one until the overrides are cleared.
void overrideResourceTextForTests(const QString &path, std::optional<QString> text);
void clearResourceTextOverrides();

} // namespace corvana
